/*
 * Decides a turn's effort with plain text tests, run in a fixed order. A selected effort wins
 * outright; then come the limits that rule a prompt out, then the heavy cues, and only then the
 * light ones that give "low". Prompts are lower-cased before matching, so every cue must be in
 * lower case.
 */
#include "core/Harness/TurnEffortPolicy.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace mirovanti::TurnEffortPolicy {

namespace {

constexpr int maxCharacters = 320;
constexpr int maxWords = 60;
constexpr int maxLines = 3;

// Cue words in English and Georgian; a cue may sit inside a longer word.
const QStringList& heavyCues()
{
    // Several are stems, so "migrat" covers both "migrate" and "migration".
    static const QStringList cues {
        QStringLiteral("architect"), QStringLiteral("refactor"),  QStringLiteral("migrat"),
        QStringLiteral("security"),  QStringLiteral("implement"), QStringLiteral("design"),
        QStringLiteral("არქიტექტ"),  QStringLiteral("რეფაქტორ"),  QStringLiteral("მიგრაცი"),
        QStringLiteral("უსაფრთხო"),  QStringLiteral("დანერგ"),    QStringLiteral("დაგეგმე"),
    };
    return cues;
}

const QStringList& lightCues()
{
    // The space at the end of a cue is part of it: "what " matches "what is this" but not
    // "whatever".
    static const QStringList cues {
        QStringLiteral("what "),   QStringLiteral("where "),    QStringLiteral("explain"), QStringLiteral("summarize"),
        QStringLiteral("rename"),  QStringLiteral("typo"),      QStringLiteral("git status"), QStringLiteral("რას "),
        QStringLiteral("სად "),    QStringLiteral("ამიხსენი"),  QStringLiteral("ახსენი"),  QStringLiteral("მოკლედ"),
        QStringLiteral("გადაარქვი"),
    };
    return cues;
}

bool containsAny(const QString& text, const QStringList& cues)
{
    for (const QString& cue : cues)
        if (text.contains(cue))
            return true;
    return false;
}

// User-perceived characters, counted only up to the first one past `limit`.
bool longerThan(const QString& text, int limit)
{
    // A character takes at least one UTF-16 unit, so a text this short cannot exceed the limit and
    // needs no walk.
    if (text.size() <= limit)
        return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        if (++count > limit)
            return true;
    return false;
}

} // namespace

std::optional<QString> resolve(const std::optional<QString>& prompt, const std::optional<QString>& selected,
                               bool enabled, bool hasAttachments)
{
    // Holds even when automatic effort is off or files are attached; an empty selection counts as
    // none.
    if (selected && !selected->isEmpty())
        return selected;
    if (!enabled || hasAttachments || !prompt)
        return std::nullopt;
    const QString text = prompt->trimmed().toLower();
    if (text.isEmpty() || longerThan(text, maxCharacters))
        return std::nullopt;
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    // The limits are inclusive: 60 words pass, 61 do not.
    if (text.split(whiteSpace, Qt::SkipEmptyParts).size() > maxWords)
        return std::nullopt;
    // Empty lines are not counted, but a line of spaces is.
    if (text.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size() > maxLines)
        return std::nullopt;
    if (text.contains(QStringLiteral("```")) || text.contains(QLatin1Char('<')))
        return std::nullopt;
    // Must come before the light cues: "explain the design" holds one of each and keeps the
    // default.
    if (containsAny(text, heavyCues()))
        return std::nullopt;
    if (containsAny(text, lightCues()))
        return QStringLiteral("low");
    // All three parts are needed: "add one test only" gives "low", while "add one test" does not.
    if (text.contains(QStringLiteral("test"))
        && (text.contains(QStringLiteral("add")) || text.contains(QStringLiteral("დაამატე")))
        && (text.contains(QStringLiteral("only")) || text.contains(QStringLiteral("სხვა არაფერი"))))
        return QStringLiteral("low");
    return std::nullopt;
}

} // namespace mirovanti::TurnEffortPolicy
