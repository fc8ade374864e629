/*
 * Trims a hand-off summary to its limit and prepares the counter and escaped name shown with it.
 */
#include "app/Handoff/HandoffSummaryText.h"

#include <QTextBoundaryFinder>

namespace mirovanti::HandoffSummaryText {

QString cut(const QString& text)
{
    if (text.size() <= limit)
        return text;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(limit);
    // Position 4000 may fall inside a surrogate pair or a joined emoji; stepping back drops that
    // whole character.
    if (!graphemes.isAtBoundary())
        graphemes.toPreviousBoundary();
    return text.left(std::max<qsizetype>(graphemes.position(), 0));
}

QString counter(const QString& summary)
{
    return QString::number(summary.size()) + QStringLiteral(" / 4,000");
}

QString escapedName(const QString& name)
{
    return name.toHtmlEscaped();
}

} // namespace mirovanti::HandoffSummaryText
