#include "core/Sessions/CodexSessionIndex.h"

#include "core/Harness/HarnessText.h"
#include "core/Sessions/SessionJSONLines.h"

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

} // namespace

std::optional<std::vector<HarnessItem>> transcript(const QString& path)
{
    std::vector<HarnessItem> rows;
    const auto nextID = [&] { return QStringLiteral("codex-%1").arg(rows.size()); };
    const bool loaded = SessionJSONLines::read(path, [&](const Json& line) {
        const Json* payload = codexMember(line, "payload");
        if (codexString(line, "type") != QLatin1String("response_item") || !payload || !payload->is_object())
            return true;
        const auto role = codexString(*payload, "role");
        if (role == QLatin1String("user") || role == QLatin1String("assistant")) {
            if (role == QLatin1String("user") && isCodexContext(*payload))
                return true;
            const QString text = codexMessage(*payload);
            if (!text.isEmpty())
                rows.push_back(HarnessItem(nextID(),
                                           role == QLatin1String("user") ? HarnessItem::Kind::user
                                                                         : HarnessItem::Kind::assistant,
                                           text));
            return true;
        }
        const auto type = codexString(*payload, "type");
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
