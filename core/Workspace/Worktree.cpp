/*
 * Converts a worktree record to and from JSON and maps the project folder into the checkout. Only
 * `record` is stored as a file URL, the other paths as plain strings, and both directions must
 * agree on that.
 */
#include "core/Workspace/Worktree.h"

#include <QUrl>

namespace mirovanti {

Json Worktree::toJson() const
{
    return {{"path", path},
            {"repository", repository},
            {"projectPath", projectPath},
            {"baseline", baseline},
            {"record", QUrl::fromLocalFile(record).toString(QUrl::FullyEncoded)}};
}

Worktree Worktree::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    const QUrl record(keyed.decode<QString>("record"));
    // A plain path has no "file" scheme and is refused here.
    if (!record.isLocalFile())
        keyed.at("record").fail(DecodeError::Kind::DataCorrupted, QStringLiteral("not a file URL"));
    return {keyed.decode<QString>("path"), keyed.decode<QString>("repository"), keyed.decode<QString>("projectPath"),
            keyed.decode<QString>("baseline"), record.toLocalFile()};
}

QString Worktree::workingPath() const
{
    // Only the length of `repository` is used, so `projectPath` must begin with it: "/r" and
    // "/r/app/" leave "app".
    QString relative = projectPath.mid(repository.size());
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    while (relative.endsWith(QLatin1Char('/')))
        relative.chop(1);
    return relative.isEmpty() ? path : path + QLatin1Char('/') + relative;
}

} // namespace mirovanti
