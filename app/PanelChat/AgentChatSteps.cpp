/*
 * Turns what an agent did into the short lines a chat panel shows. A shell command is reduced to
 * its first segment and worded by its program, with separate wording for `browser` and `curl`; any
 * other tool is named with the file or pattern it works on. AgentChat::step makes one step from a
 * JSON call, AgentChat::mirror a list of messages from item rows. Both go through stepOf and fill
 * in the id it leaves null; the mirror takes ids and dates over from its previous result by
 * position.
 */
#include "app/PanelChat/AgentChat.h"

#include "core/Brisenta/BrisentaItem.h"
#include "core/Foundation/BlankTrimming.h"

#include <QRegularExpression>
#include <QUrl>

namespace mirovanti {

namespace {

// The ellipsis that cut adds comes on top: a text of 60 becomes 49.
constexpr qsizetype longestSummary = 48;

QString cut(const QString& text)
{
    return text.size() <= longestSummary ? text : text.left(longestSummary) + QChar(0x2026);
}

// The host of an address the agent typed, quotes and spaces trimmed, "www." left out.
QString hostOf(QString address)
{
    while (!address.isEmpty() && (address.front() == '"' || address.front() == '\'' || address.front() == ' '))
        address.remove(0, 1);
    while (!address.isEmpty() && (address.back() == '"' || address.back() == '\'' || address.back() == ' '))
        address.chop(1);
    return QUrl(address).host().remove(QStringLiteral("www."));
}

// Needs at least two words, the program and its command; summarise checks this before the call.
QString browserSummary(const QStringList& words)
{
    const QString& command = words[1];
    const QString argument = words.mid(2).join(QLatin1Char(' '));
    static const QHash<QString, QString> fixed {
        {QStringLiteral("snapshot"), QStringLiteral("reading the page")},
        {QStringLiteral("text"), QStringLiteral("reading the text")},
        {QStringLiteral("html"), QStringLiteral("reading the markup")},
        {QStringLiteral("url"), QStringLiteral("checking the browser")},
        {QStringLiteral("tabs"), QStringLiteral("checking the browser")},
        {QStringLiteral("newtab"), QStringLiteral("opening a new tab")},
        {QStringLiteral("fill"), QStringLiteral("filling in a field")},
        {QStringLiteral("select"), QStringLiteral("choosing an option")},
        {QStringLiteral("back"), QStringLiteral("going back")},
        {QStringLiteral("reload"), QStringLiteral("reloading")},
        {QStringLiteral("screenshot"), QStringLiteral("taking a screenshot")},
        {QStringLiteral("js"), QStringLiteral("inspecting the page")},
    };
    if (const auto found = fixed.constFind(command); found != fixed.cend())
        return *found;
    if (command == QLatin1String("open")) {
        const QString host = hostOf(argument);
        return QStringLiteral("opening ") + (host.isEmpty() ? cut(argument) : host);
    }
    if (command == QLatin1String("click"))
        return QStringLiteral("clicking ") + argument;
    return QStringLiteral("browser ") + command;
}

} // namespace

// Goes by the first segment alone: `rg foo src | head` is cut down to `rg foo src` and reads
// "looking through files".
QString AgentChat::summarise(const QString& command)
{
    static const QRegularExpression separators(QStringLiteral("[\n;|&]"));
    const QStringList pieces = command.split(separators, Qt::SkipEmptyParts);
    const QString segment = pieces.isEmpty() ? command : trimmedSpacesAndTabs(pieces.front());
    const QStringList words = segment.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Blank input ends here, which keeps front() below off an empty list.
    if (words.isEmpty())
        return cut(segment);
    const QString& first = words.front();
    if (first == QLatin1String("browser") && words.size() > 1)
        return browserSummary(words);
    if (first == QLatin1String("curl")) {
        for (const QString& word : words)
            if (word.startsWith(QLatin1String("http"))) {
                const QString host = hostOf(word);
                return QStringLiteral("fetching ") + (host.isEmpty() ? QStringLiteral("a URL") : host);
            }
        return QStringLiteral("fetching a URL");
    }
    static const QHash<QString, QString> byProgram {
        {QStringLiteral("cat"), QStringLiteral("reading a file")},
        {QStringLiteral("head"), QStringLiteral("reading a file")},
        {QStringLiteral("tail"), QStringLiteral("reading a file")},
        {QStringLiteral("less"), QStringLiteral("reading a file")},
        {QStringLiteral("ls"), QStringLiteral("looking through files")},
        {QStringLiteral("find"), QStringLiteral("looking through files")},
        {QStringLiteral("rg"), QStringLiteral("looking through files")},
        {QStringLiteral("grep"), QStringLiteral("looking through files")},
        {QStringLiteral("python3"), QStringLiteral("running a script")},
        {QStringLiteral("node"), QStringLiteral("running a script")},
        {QStringLiteral("swift"), QStringLiteral("running a script")},
        {QStringLiteral("git"), QStringLiteral("checking git")},
    };
    // The program has to match exactly: `/usr/bin/git status` is not in the table and is shown as
    // it stands, cut if long.
    return byProgram.value(first, cut(segment));
}

namespace {

// The step of a tool with its input; the id is the caller's.
AgentMessage::Step stepOf(const QString& name, const Json& input)
{
    // None for a missing key and for a value that is not a string alike, so odd input falls
    // through to the next choice.
    const auto text = [&input](const char* key) -> std::optional<QString> {
        const auto found = input.find(key);
        if (found == input.end() || !found->is_string())
            return std::nullopt;
        return QString::fromStdString(found->get<std::string>());
    };
    if (const std::optional<QString> command = text("command")) {
        const QString line = command->trimmed();
        return {QUuid(), AgentChat::summarise(line), line};
    }
    QString target;
    // `/src/main.cpp` gives `main.cpp`, so a tool called `Read` shows "read main.cpp"; a path that
    // ends in a slash leaves the target empty and the name stands alone.
    if (const std::optional<QString> file = text("file_path"))
        target = file->section(QLatin1Char('/'), -1);
    else if (const std::optional<QString> pattern = text("pattern"))
        target = *pattern;
    const QString summary = target.isEmpty() ? name.toLower() : name.toLower() + QLatin1Char(' ') + target;
    return {QUuid(), summary, name};
}

} // namespace

// Copes with malformed calls: without a string `name` the step is called "tool", and an input that
// is not an object counts as an empty one.
AgentMessage::Step AgentChat::step(const Json& call)
{
    const Json* nameValue = call.is_object() && call.contains("name") ? &call.at("name") : nullptr;
    const QString name = nameValue && nameValue->is_string() ? QString::fromStdString(nameValue->get<std::string>())
                                                             : QStringLiteral("tool");
    const Json* inputValue = call.is_object() && call.contains("input") ? &call.at("input") : nullptr;
    AgentMessage::Step made = stepOf(name, inputValue && inputValue->is_object() ? *inputValue : Json::object());
    made.id = QUuid::createUuid();
    return made;
}

// Message i of the result answers to previous[previousFrom + i]; previousFrom has to be zero or
// more, as only the upper end is checked. A negative `from` counts as 0, and one past the last row
// gives an empty result.
std::vector<AgentMessage> AgentChat::mirror(const std::vector<BrisentaItem>& rows, qsizetype from,
                                            const std::vector<AgentMessage>& previous, qsizetype previousFrom)
{
    std::vector<AgentMessage> built;
    // A message at a position the previous mirror had with the same role keeps its id and date;
    // so does a step at a position its message had.
    const auto settled = [&](AgentMessage::Role role) -> const AgentMessage* {
        // The size of `built` is the place the next message will take, so this is asked before
        // push_back.
        const qsizetype at = previousFrom + qsizetype(built.size());
        return at < qsizetype(previous.size()) && previous[size_t(at)].role == role ? &previous[size_t(at)] : nullptr;
    };
    const auto add = [&](AgentMessage::Role role, const QString& text) -> AgentMessage& {
        const AgentMessage* before = settled(role);
        // Text and steps are built anew from the rows. The reference add returns holds only until
        // the next message is added.
        built.push_back(before ? AgentMessage {before->id, role, text, {}, before->date} : AgentMessage::make(role, text));
        return built.back();
    };
    for (qsizetype index = std::max<qsizetype>(from, 0); index < qsizetype(rows.size()); ++index) {
        const BrisentaItem& row = rows[size_t(index)];
        switch (row.kind) {
        case BrisentaItem::Kind::assistant:
            // Replies in a row become one message with a blank line between them. A reply also
            // joins a note shown in the assistant's role, while a note starts a message of its
            // own.
            if (!built.empty() && built.back().role == AgentMessage::Role::assistant)
                built.back().text += QStringLiteral("\n\n") + row.text;
            else
                add(AgentMessage::Role::assistant, row.text);
            break;
        case BrisentaItem::Kind::tool: {
            AgentMessage& steps = !built.empty() && built.back().role == AgentMessage::Role::steps
                                      ? built.back()
                                      : add(AgentMessage::Role::steps, QString());
            static const Json noInput = Json::object();
            AgentMessage::Step made = stepOf(row.name, row.input.is_object() ? row.input : noInput);
            // The steps message is already in `built`, hence the minus one: with previousFrom 2
            // and one message built, `at` is 2. Equal ids show that settled kept that message. If
            // it had 3 steps, places 0 to 2 keep their ids and a fourth step gets a new one.
            const qsizetype at = previousFrom + qsizetype(built.size()) - 1;
            if (at < qsizetype(previous.size()) && previous[size_t(at)].id == steps.id
                && steps.steps.size() < previous[size_t(at)].steps.size())
                made.id = previous[size_t(at)].steps[steps.steps.size()].id;
            else
                made.id = QUuid::createUuid();
            steps.steps.push_back(std::move(made));
            break;
        }
        // Adds nothing and so ends no run: replies on both sides of such a row join into one
        // message.
        case BrisentaItem::Kind::userMessage: break;
        case BrisentaItem::Kind::note:
            add(row.tone == BrisentaItem::Tone::stderr_ ? AgentMessage::Role::error : AgentMessage::Role::assistant,
                row.text);
            break;
        }
    }
    return built;
}

} // namespace mirovanti
