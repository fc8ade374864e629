#include "core/Sessions/CodexSessionIndex.h"

#include "core/Harness/HarnessText.h"
#include "core/Sessions/SessionJSONLines.h"

#include <QRegularExpression>

namespace mirovanti::CodexSessionIndex {

namespace {

const Json* codexMember(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<QString> codexString(const Json& object, const char* key)
{
    const Json* value = codexMember(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get_ref<const std::string&>());
}

// The "text" strings of the content's objects; a string content is not a
// Codex message form and gives none.
QString codexMessage(const Json& payload)
{
    const Json* content = codexMember(payload, "content");
    return content && content->is_array() ? SessionJSONLines::messageText(content) : QString();
}

// Codex sends the project's AGENTS.md and its environment as a user message
// of its own; the person never wrote it, and the conversation never showed it.
bool isCodexContext(const Json& payload)
{
    const Json* content = codexMember(payload, "content");
    if (!content || !content->is_array() || content->empty())
        return false;
    return std::all_of(content->begin(), content->end(), [](const Json& item) {
        const auto text = item.is_object() ? codexString(item, "text") : std::nullopt;
        return text
            && (text->startsWith(QLatin1String("<environment_context>"))
                || text->startsWith(QLatin1String("# AGENTS.md instructions for ")));
    });
}

// The app's briefing leads the first prompt it sends Codex, a blank line
// before the person's words: the row is those words alone, the last
// paragraph once the app's blocks are left out (the briefing carries no mark
// of its end). Other messages are as they are.
QString codexPersonsWords(const QString& text)
{
    static const QString opening = QStringLiteral("<how-this-thread-works>");
    static const QString closing = QStringLiteral("</how-this-thread-works>");
    if (!text.trimmed().startsWith(opening))
        return text;
    const qsizetype end = text.indexOf(closing);
    if (end < 0)
        return {};
    const QString rest = HarnessItem::strippingHarnessContext(text.mid(end + closing.size()));
    const QStringList paragraphs = rest.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    for (auto paragraph = paragraphs.crbegin(); paragraph != paragraphs.crend(); ++paragraph)
        if (const QString words = paragraph->trimmed(); !words.isEmpty())
            return words;
    return {};
}

// What a shell command printed and how it ended, from the output Codex
// recorded for it: the current form ("Process exited with code N" … "Output:"
// then the text), the older JSON form ({"output", "metadata": {"exit_code"}}),
// else the text itself.
struct CodexCommandOutput {
    QString text;
    std::optional<qint64> exitCode;
};

CodexCommandOutput codexCommandOutput(const QString& output)
{
    static const QRegularExpression exited(QStringLiteral("^Process exited with code (-?\\d+)$"),
                                           QRegularExpression::MultilineOption);
    static const QRegularExpression printed(QStringLiteral("^Output:\n"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch header = printed.match(output);
    if (header.hasMatch()) {
        CodexCommandOutput result {.text = output.mid(header.capturedEnd())};
        if (const QRegularExpressionMatch code = exited.match(output.left(header.capturedStart())); code.hasMatch())
            result.exitCode = code.captured(1).toLongLong();
        return result;
    }
    const QByteArray bytes = output.toUtf8();
    const Json parsed = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (parsed.is_object())
        if (const auto text = codexString(parsed, "output")) {
            CodexCommandOutput result {.text = *text};
            if (const Json* metadata = codexMember(parsed, "metadata"); metadata && metadata->is_object())
                if (const Json* code = codexMember(*metadata, "exit_code"); code && code->is_number_integer())
                    result.exitCode = code->get<qint64>();
            return result;
        }
    return {.text = output};
}

// A shell command reads as the live conversation showed it: a Bash row with
// its command, and what it printed once its output is there.
HarnessItem codexCommandRow(const QString& id, const Json& payload)
{
    const QString arguments = codexString(payload, "arguments").value_or(QString());
    const QByteArray bytes = arguments.toUtf8();
    const Json parsed = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    Json input = Json::object();
    if (parsed.is_object())
        if (const auto command = codexString(parsed, "cmd"))
            input["command"] = command->toStdString();
    return HarnessItem({.id = id, .kind = HarnessItem::Kind::tool, .name = QStringLiteral("Bash"), .input = input,
                        .status = HarnessItem::Status::pending});
}

void settleCodexCommand(HarnessItem& row, const QString& output)
{
    const CodexCommandOutput printed = codexCommandOutput(output);
    const bool failed = printed.exitCode.value_or(0) != 0;
    row.setResult(printed.text);
    row.setIsError(failed);
    row.setStatus(failed ? HarnessItem::Status::error : HarnessItem::Status::ok);
}

} // namespace

std::optional<std::vector<HarnessItem>> transcript(const QString& path)
{
    std::vector<HarnessItem> rows;
    QHash<QString, std::size_t> commands; // call id → its Bash row
    const auto nextID = [&] { return QStringLiteral("codex-%1").arg(rows.size()); };
    const bool loaded = SessionJSONLines::read(path, [&](const Json& line) {
        const Json* payload = codexMember(line, "payload");
        if (codexString(line, "type") != QLatin1String("response_item") || !payload || !payload->is_object())
            return true;
        const auto role = codexString(*payload, "role");
        if (role == QLatin1String("user") || role == QLatin1String("assistant")) {
            if (role == QLatin1String("user") && isCodexContext(*payload))
                return true;
            const QString text = role == QLatin1String("user") ? codexPersonsWords(codexMessage(*payload))
                                                               : codexMessage(*payload);
            if (!text.isEmpty())
                rows.push_back(HarnessItem(nextID(),
                                           role == QLatin1String("user") ? HarnessItem::Kind::user
                                                                         : HarnessItem::Kind::assistant,
                                           text));
            return true;
        }
        const auto type = codexString(*payload, "type");
        const auto callID = codexString(*payload, "call_id");
        if (type == QLatin1String("function_call") && codexString(*payload, "name") == QLatin1String("exec_command")) {
            if (callID)
                commands.insert(*callID, rows.size());
            rows.push_back(codexCommandRow(nextID(), *payload));
            return true;
        }
        if (type == QLatin1String("function_call_output") && callID) {
            if (const auto command = commands.constFind(*callID); command != commands.constEnd())
                if (const auto output = codexString(*payload, "output"))
                    settleCodexCommand(rows[*command], *output);
            return true;
        }
        if (type == QLatin1String("function_call") || type == QLatin1String("custom_tool_call")) {
            const QString name = codexString(*payload, "name").value_or(QStringLiteral("Tool"));
            const QString arguments
                = codexString(*payload, "arguments").value_or(codexString(*payload, "input").value_or(name));
            rows.push_back(HarnessItem({.id = nextID(), .kind = HarnessItem::Kind::tool, .name = name,
                                        .summary = text::leadingCharacters(arguments, 240),
                                        .status = HarnessItem::Status::ok}));
        }
        return true;
    });
    if (!loaded)
        return std::nullopt;
    return rows;
}

} // namespace mirovanti::CodexSessionIndex
