#include "Sessions/SessionTitle.h"

#include "Harness/HarnessItem.h"
#include "Harness/HarnessText.h"

#include <QRegularExpression>

namespace mirovanti::SessionTitle {

namespace {

// Line feed, carriage return, vertical tab, form feed, next line, line and
// paragraph separators.
const QRegularExpression& titleLineBreaks()
{
    static const QRegularExpression breaks(QStringLiteral("[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"));
    return breaks;
}

bool isDroppedLine(const QString& line)
{
    const QString trimmed = text::trimmedSpacesAndTabs(line);
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('<')) || trimmed.startsWith(QLatin1Char('/'))
        || trimmed.startsWith(QLatin1String("~/")))
        return true;
    const QString lower = trimmed.toLower();
    for (const char* prefix : {"continuing the previous session", "attached:", "repo:", "you are the orchestrator"})
        if (lower.startsWith(QLatin1String(prefix)))
            return true;
    return trimmed.startsWith(QStringLiteral("შენ ხარ ორკესტრატორი"));
}

} // namespace

QString clean(const QString& text)
{
    static const std::vector<QRegularExpression> blocks = [] {
        std::vector<QRegularExpression> list;
        for (const char* tag : {"thread-message", "how-this-thread-works", "environment_context", "session-handoff",
                                "system-reminder", "project-context", "attachments", "system", "developer"})
            list.emplace_back(QStringLiteral("(?s)<%1\\b[^>]*>.*?</%1>").arg(QLatin1String(tag)),
                              QRegularExpression::UseUnicodePropertiesOption);
        return list;
    }();
    static const QRegularExpression paths(QStringLiteral("(?<!\\S)(?:file://|~/|/)[^\\s<>]+"),
                                          QRegularExpression::UseUnicodePropertiesOption);

    QString result = HarnessItem(QStringLiteral("title"), HarnessItem::Kind::user, text).spokenText();
    for (const QRegularExpression& block : blocks)
        result.remove(block);
    result.remove(paths);
    QStringList kept;
    for (const QString& line : result.split(titleLineBreaks()))
        if (!isDroppedLine(line))
            kept << line;
    return kept.join(QLatin1Char('\n')).trimmed();
}

std::optional<QString> fallback(const QString& request)
{
    const QString first = clean(request).section(titleLineBreaks(), 0, 0);
    if (first.isEmpty())
        return std::nullopt;
    return text::leadingCharacters(first, 60);
}

} // namespace mirovanti::SessionTitle
