/*
 * Lists the files that recent successful tool calls named, as a short tagged block to add to a
 * prompt. block walks the rows from newest to oldest and asks paths for each tool row's
 * references; paths picks the file or shell reading by tool name. Shell commands are cut into
 * segments and only a few reading commands are understood. Repeats are dropped and the text is
 * kept within limits on rows, lines and characters.
 */
#include "core/Harness/AlreadyReadContext.h"

#include "core/Harness/HarnessText.h"
#include "core/Harness/JsonFields.h"

#include <QRegularExpression>
#include <QSet>
#include <cmath>

namespace mirovanti::AlreadyReadContext {

namespace {

const QString prefix = QStringLiteral("\n\n<already-read>\nthe opener already read these; start from them instead of rediscovering.\n");
const QString suffix = QStringLiteral("\n</already-read>");
constexpr qsizetype maximumLength = 1500;
constexpr qsizetype maximumLines = 30;
constexpr qsizetype maximumRows = 300;
constexpr int userTurnsLooked = 3;

// Entries must be in lower case, because paths lower-cases the tool name before looking it up here
// and in shellTools.
const QStringList fileTools = {
    QStringLiteral("read"), QStringLiteral("edit"), QStringLiteral("write"), QStringLiteral("multiedit"),
    QStringLiteral("grep"), QStringLiteral("read_file"), QStringLiteral("view_file"), QStringLiteral("grep_search"),
    QStringLiteral("replace_file_content"), QStringLiteral("multi_replace_file_content"), QStringLiteral("write_to_file"),
};
const QStringList shellTools = {QStringLiteral("bash"), QStringLiteral("run_command"), QStringLiteral("exec_command"),
                                QStringLiteral("shell_command")};

std::optional<qint64> wholeNumberAt(const Json& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const auto it = object.find(key);
        if (it == object.end() || !it->is_number())
            continue;
        if (it->is_number_integer())
            return it->get<qint64>();
        const double value = it->get<double>();
        if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 9e15)
            return qint64(value);
    }
    return std::nullopt;
}

bool hasExtension(const QString& path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The dot must be neither first nor last in the name: "main.cpp" passes, while ".gitignore"
    // and "notes." do not.
    return dot > 0 && dot < name.size() - 1;
}

QStringList fileToolPaths(const QString& name, const Json& input)
{
    // An input with a "changes" list names several files, and these are returned without line
    // ranges.
    if (const Json* changes = jsonField::objects(input, "changes")) {
        QStringList paths;
        for (const Json& change : *changes)
            if (const auto path = jsonField::string(change, "path"))
                paths << *path;
        return paths;
    }
    std::optional<QString> path;
    for (const char* key : {"file_path", "path", "TargetFile", "AbsolutePath", "FilePath", "File", "SearchPath"})
        if ((path = jsonField::string(input, key)))
            break;
    // A grep tool may be pointed at a folder, so its path is kept only when it looks like a file.
    if (!path || (name.contains(QLatin1String("grep")) && !hasExtension(*path)))
        return {};
    const auto start = wholeNumberAt(input, {"offset", "StartLine", "start_line"});
    auto end = wholeNumberAt(input, {"EndLine", "end_line"});
    // A limit counts lines, so the last one is start + limit - 1: offset 10 with limit 5 gives
    // "path:10-14". Without a start, neither limit nor end is used.
    if (!end && start)
        if (const auto limit = wholeNumberAt(input, {"limit"}))
            end = *start + *limit - 1;
    QString reference = *path;
    if (start) {
        reference += QLatin1Char(':') + QString::number(*start);
        if (end)
            reference += QLatin1Char('-') + QString::number(*end);
    }
    return {reference};
}

QStringList segmentPaths(const QString& segment)
{
    static const QRegularExpression tokenPattern(QStringLiteral("'([^']*)'|\"([^\"]*)\"|(\\S+)"),
                                                 QRegularExpression::UseUnicodePropertiesOption);
    // Asks for a name with an extension, with an optional line or range: "src/a.cpp:10-20"
    // matches, "Makefile" does not.
    static const QRegularExpression filePattern(
        QStringLiteral("^(?:[\\w ./~-]+/)?[\\w .-]+\\.[A-Za-z0-9]+(?::\\d+(?:-\\d+)?)?$"),
        QRegularExpression::UseUnicodePropertiesOption);
    QStringList tokens;
    for (auto it = tokenPattern.globalMatch(segment); it.hasNext();) {
        const auto match = it.next();
        // Tests where the group starts, not whether its text is empty, so that '' still counts as
        // a token and keeps its place as an argument.
        for (int group = 1; group <= 3; ++group)
            if (match.capturedStart(group) >= 0) {
                tokens << match.captured(group);
                break;
            }
    }
    if (tokens.isEmpty())
        return {};
    const QString command = tokens.first();
    qsizetype first = 1;
    if (command == QLatin1String("ctx")) {
        if (tokens.size() < 2 || tokens[1] != QLatin1String("read"))
            return {};
        first = 2;
    } else if (!QStringList {QStringLiteral("cat"), QStringLiteral("head"), QStringLiteral("tail"), QStringLiteral("sed"),
                             QStringLiteral("rg"), QStringLiteral("grep")}
                    .contains(command)) {
        return {};
    }
    static const QStringList patternOptions = {QStringLiteral("-e"), QStringLiteral("--regexp"), QStringLiteral("-f"), QStringLiteral("--file")};
    static const QStringList countOptions = {QStringLiteral("-n"), QStringLiteral("-c")};
    static const QStringList valueOptions = {QStringLiteral("-g"), QStringLiteral("--glob"), QStringLiteral("-t"), QStringLiteral("--type"),
                                             QStringLiteral("-A"), QStringLiteral("-B"), QStringLiteral("-C"), QStringLiteral("--max-count")};
    const bool headOrTail = command == QLatin1String("head") || command == QLatin1String("tail");
    // For these commands the first plain argument is a script or pattern, not a file: `rg foo.bar
    // src/a.cpp` yields only src/a.cpp.
    bool patternPending = command == QLatin1String("sed") || command == QLatin1String("rg") || command == QLatin1String("grep");
    bool skipNext = false;
    QStringList paths;
    for (qsizetype i = first; i < tokens.size(); ++i) {
        const QString& argument = tokens[i];
        if (skipNext) {
            skipNext = false;
        } else if (patternOptions.contains(argument)) {
            skipNext = true;
            patternPending = false;
        } else if ((headOrTail && countOptions.contains(argument)) || valueOptions.contains(argument)) {
            skipNext = true;
        } else if (!argument.startsWith(QLatin1Char('-'))) {
            if (!patternPending && !argument.contains(QLatin1Char('*')) && filePattern.match(argument).hasMatch())
                paths << argument;
            patternPending = false;
        }
    }
    return paths;
}

QStringList shellToolPaths(const Json& input)
{
    for (const char* key : {"command", "cmd", "CommandLine"}) {
        const auto it = input.find(key);
        if (it == input.end())
            continue;
        if (!it->is_string())
            return {};
        const QString command = QString::fromStdString(it->get<std::string>());
        // With an expansion the written text may not be the real path, and with ">" a named file
        // may be output, so the whole command is dropped.
        if (command.contains(QLatin1Char('$')) || command.contains(QLatin1Char('`')) || command.contains(QLatin1Char('>')))
            return {};
        QStringList paths;
        // Each part of a pipe or chain is read as a command of its own. "&&" leaves an empty
        // segment between its halves, which yields no paths.
        static const QRegularExpression separators(QStringLiteral("[;|&\\n]"));
        for (const QString& segment : command.split(separators))
            paths << segmentPaths(segment);
        return paths;
    }
    return {};
}

QStringList paths(const HarnessItem& row)
{
    const QString name = row.name().toLower();
    if (fileTools.contains(name))
        return fileToolPaths(name, row.input());
    if (shellTools.contains(name))
        return shellToolPaths(row.input());
    return {};
}

QString escaped(QString reference)
{
    // "&" must go first; otherwise the "&" of a fresh "&lt;" would be escaped again.
    return reference.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"));
}

} // namespace

QString block(const std::vector<HarnessItem>& items)
{
    // The wrapper is paid for up front, so the limit holds for the finished block.
    qsizetype budget = text::characterCount(prefix) + text::characterCount(suffix);
    QStringList lines;
    QSet<QString> seen;
    int users = 0;
    const qsizetype oldest = std::max<qsizetype>(qsizetype(items.size()) - maximumRows, 0);
    for (qsizetype i = qsizetype(items.size()) - 1; i >= oldest && lines.size() < maximumLines; --i) {
        const HarnessItem& row = items[std::size_t(i)];
        if (row.kind() == HarnessItem::Kind::user) {
            // Rows before the third-latest user turn are still looked at, down to the fourth,
            // which ends the walk.
            if (++users > userTurnsLooked)
                break;
            continue;
        }
        if (row.kind() != HarnessItem::Kind::tool || row.status() != HarnessItem::Status::ok || row.isError())
            continue;
        for (const QString& found : paths(row)) {
            const QString reference = found.trimmed();
            if (reference.isEmpty() || reference.contains(QLatin1Char('\n')) || reference.contains(QLatin1Char('\r')))
                continue;
            if (seen.contains(reference))
                continue;
            // Marked before the size check, so a reference that does not fit is not tried again.
            // "a.cpp" and "a.cpp:1-5" count as different.
            seen.insert(reference);
            const QString line = QStringLiteral("- ") + escaped(reference);
            // The extra 1 pays for the line break that joins the lines.
            const qsizetype cost = text::characterCount(line) + 1;
            if (budget + cost > maximumLength)
                continue; // a shorter reference found later may still fit
            lines << line;
            budget += cost;
            if (lines.size() == maximumLines)
                break;
        }
    }
    if (lines.isEmpty())
        return {};
    return prefix + lines.join(QLatin1Char('\n')) + suffix;
}

} // namespace mirovanti::AlreadyReadContext
