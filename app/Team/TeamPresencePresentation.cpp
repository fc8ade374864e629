#include "app/Team/TeamPresencePresentation.h"

#include <QRegularExpression>
#include <QStringList>

namespace mirovanti::TeamPresencePresentation {

QString initials(const QString& name)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    const QStringList words = name.split(whiteSpace, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("?");
    // Whole characters, so a name that starts outside the basic plane keeps its letter.
    const auto first
        = [](const QString& word) { return word.left(word.at(0).isHighSurrogate() && word.size() > 1 ? 2 : 1); };
    QString letters = first(words.first());
    if (words.size() > 1)
        letters += first(words.last());
    return letters.toUpper();
}

} // namespace mirovanti::TeamPresencePresentation
