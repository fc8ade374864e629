/*
 * Turns a cleanup into the text a person confirms, and into stored JSON and back; nothing is run
 * here. Summaries, protection checks and JSON output visit the variant, and a sequence applies the
 * same method to its steps, so sequences may nest. Paths, command words and descriptions go
 * through the display helpers before they enter a summary, so a control character in them can't
 * break its layout. Reading goes the other way: storageCaseKey picks the one case key, and that
 * key decides how the body is decoded.
 */
#include "core/Storage/CleanupAction.h"

#include "core/Foundation/Overloaded.h"
#include "core/Storage/StorageCatalog.h"

namespace mirovanti {

namespace {

// Covers more than newlines: the control category holds U+0000 to U+001F and U+007F to U+009F, and
// the two separator categories add U+2028 and U+2029.
bool isLineBreaking(QChar c)
{
    return c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
        || c.category() == QChar::Separator_Paragraph;
}

bool needsDisplayQuotes(QChar c)
{
    return c.isSpace() || c == QLatin1Char('\'') || c == QLatin1Char('"') || isLineBreaking(c);
}

QString escapedControl(QChar c)
{
    if (c == QLatin1Char('\n'))
        return QStringLiteral("\\n");
    if (c == QLatin1Char('\t'))
        return QStringLiteral("\\t");
    // Padded to a fixed two digits, so U+0007 gives \x07 and U+001B gives \x1b.
    if (c.unicode() < 0x100)
        return QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    return QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
}

} // namespace

QString storageDisplayWord(const QString& word)
{
    if (std::none_of(word.begin(), word.end(), needsDisplayQuotes))
        return word;
    QString quoted = QStringLiteral("'");
    // An inner quote closes the quoted run, adds an escaped quote and opens a new run, so it's
    // becomes 'it'\''s'. A plain space stays as it is, since the outer quotes already hold the
    // word together.
    for (const QChar c : word) {
        if (c == QLatin1Char('\''))
            quoted += QStringLiteral("'\\''");
        else if (isLineBreaking(c))
            quoted += escapedControl(c);
        else
            quoted += c;
    }
    return quoted + QLatin1Char('\'');
}

QString storageDisplayLine(const QString& text)
{
    QString shown;
    for (const QChar c : text)
        shown += isLineBreaking(c) ? escapedControl(c) : QString(c);
    return shown;
}

QStringList storageStringList(const JsonDecoder& decoder)
{
    QStringList strings;
    for (const QString& s : decoder.decode<std::vector<QString>>())
        strings << s;
    return strings;
}

Json storageJsonStrings(const QStringList& strings)
{
    Json array = Json::array();
    for (const QString& s : strings)
        array.push_back(s.toStdString());
    return array;
}

std::string storageCaseKey(const JsonDecoder& decoder, std::initializer_list<const char*> cases)
{
    const KeyedDecoder keyed = decoder.keyed();
    std::string found;
    int count = 0;
    // Only the listed names are counted, so an extra key the caller didn't list doesn't make the
    // object invalid.
    for (const char* name : cases)
        if (keyed.contains(name)) {
            found = name;
            ++count;
        }
    // Both no match and several matches end here; with two keys present, found would merely hold
    // the one listed last.
    if (count != 1)
        decoder.fail(DecodeError::Kind::DataCorrupted, QStringLiteral("Invalid number of keys found, expected one."));
    return found;
}

QString CleanupAction::summary() const
{
    return summary(StorageCatalog::homeFolder());
}

QString CleanupAction::summary(const QString& home) const
{
    return std::visit(
        Overloaded {
            [&](const MoveToTrash& trash) {
                QStringList lines;
                for (const QString& path : trash.paths)
                    lines << QStringLiteral("  ") + storageDisplayWord(StorageCatalog::displayPath(path, home));
                const QString count = trash.paths.size() == 1 ? QStringLiteral("1 item")
                                                              : QStringLiteral("%1 items").arg(trash.paths.size());
                // Both values go into one arg() call, which replaces the markers in a single pass.
                // Chained calls would also replace a "%2" that happens to be part of a file name.
                return QStringLiteral("Move %1 to the Trash:\n%2\nThe space comes back when the Trash is emptied.")
                    .arg(count, lines.join(QLatin1Char('\n')));
            },
            [&](const Command& command) {
                // commandLine() reads the same variant, which holds a Command in this branch, so
                // the optional has a value.
                return storageDisplayLine(command.description) + QStringLiteral("\nRuns: ") + *commandLine();
            },
            [&](const Sequence& sequence) {
                QStringList parts;
                for (const CleanupAction& step : sequence.steps)
                    parts << step.summary(home);
                return parts.join(QStringLiteral("\n\n"));
            },
        },
        step);
}

std::optional<QString> CleanupAction::commandLine() const
{
    // The display text is built from the stored words each time and is never parsed back into a
    // command.
    const auto* command = std::get_if<Command>(&step);
    if (!command)
        return std::nullopt;
    QStringList words { storageDisplayWord(command->executable) };
    for (const QString& argument : command->arguments)
        words << storageDisplayWord(argument);
    return words.join(QLatin1Char(' '));
}

bool CleanupAction::touchesProtectedPath(const QString& home) const
{
    // Only moves to the Trash are compared with the protected places; a command's arguments are
    // not examined. One protected path is enough to mark the whole action, and an empty list of
    // paths or steps gives false.
    return std::visit(Overloaded {
                          [&](const MoveToTrash& trash) {
                              return std::any_of(trash.paths.begin(), trash.paths.end(), [&](const QString& path) {
                                  return StorageCatalog::isProtected(path, home);
                              });
                          },
                          [](const Command&) { return false; },
                          [&](const Sequence& sequence) {
                              return std::any_of(sequence.steps.begin(), sequence.steps.end(),
                                                 [&](const CleanupAction& s) { return s.touchesProtectedPath(home); });
                          },
                      },
                      step);
}

Json CleanupAction::toJson() const
{
    // The keys written here must stay the same as those fromJson looks up, or stored actions can
    // no longer be read.
    return std::visit(Overloaded {
                          [](const MoveToTrash& trash) {
                              return Json { { "moveToTrash", { { "paths", storageJsonStrings(trash.paths) } } } };
                          },
                          [](const Command& command) {
                              return Json { { "command",
                                              { { "executable", command.executable },
                                                { "arguments", storageJsonStrings(command.arguments) },
                                                { "description", command.description } } } };
                          },
                          [](const Sequence& sequence) {
                              Json steps = Json::array();
                              for (const CleanupAction& s : sequence.steps)
                                  steps.push_back(s.toJson());
                              return Json { { "sequence", { { "_0", steps } } } };
                          },
                      },
                      step);
}

CleanupAction CleanupAction::fromJson(const JsonDecoder& decoder)
{
    // The kind must be known before the body is opened, because the body is nested under that very
    // key.
    const std::string kind = storageCaseKey(decoder, { "moveToTrash", "command", "sequence" });
    const KeyedDecoder body = decoder.keyed().nested(kind.c_str());
    if (kind == "moveToTrash")
        return moveToTrash(storageStringList(body.at("paths")));
    if (kind == "command")
        return command(body.decode<QString>("executable"), storageStringList(body.at("arguments")),
                       body.decode<QString>("description"));
    // The two other kinds have returned above, so what remains is a sequence, whose list of steps
    // sits under "_0" as toJson wrote it.
    return sequence(body.decode<std::vector<CleanupAction>>("_0"));
}

} // namespace mirovanti
