/*
 * Turns teammates' names and claims into what a list can show: initials, and one row per thread
 * with its number of files. The functions keep no state of their own and work only on what they
 * are passed.
 */
#include "app/Team/TeamPresencePresentation.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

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
    // Middle words are skipped: "Ann Mary Lee" gives "AL", and "Ann" alone gives "A".
    if (words.size() > 1)
        letters += first(words.last());
    return letters.toUpper();
}

QString ThreadRow::label() const
{
    return user.name + QStringLiteral(" — ") + thread.name + QStringLiteral(" (") + thread.kind
        + QStringLiteral(") · %1 files").arg(files);
}

QList<ThreadRow> threads(const QHash<QString, RemoteClaim>& claims)
{
    QStringList paths = claims.keys();
    // Compares normalised code points, so the order depends neither on how accents are encoded nor
    // on the hash's changing key order.
    std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
        return a.normalized(QString::NormalizationForm_C).toUcs4() < b.normalized(QString::NormalizationForm_C).toUcs4();
    });
    QList<ThreadRow> rows;
    for (const QString& path : paths) {
        const RemoteClaim& claim = claims[path];
        // Rows are matched by ids, not names. The names shown come from the first path met, which
        // is why the paths are sorted beforehand.
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const ThreadRow& known) {
            return known.user.id == claim.user.id && known.thread.id == claim.thread.id;
        });
        if (row == rows.end())
            rows << ThreadRow { claim.user, claim.thread, 1 };
        else
            ++row->files;
    }
    std::sort(rows.begin(), rows.end(), [](const ThreadRow& a, const ThreadRow& b) {
        return std::tie(a.user.name, a.user.id, a.thread.name, a.thread.id)
            < std::tie(b.user.name, b.user.id, b.thread.name, b.thread.id);
    });
    return rows;
}

} // namespace mirovanti::TeamPresencePresentation
