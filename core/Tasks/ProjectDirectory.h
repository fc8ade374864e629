#pragma once

// A project's metadata folder: ".mirovanti" at the project's root, or the
// legacy ".qelmar" of projects set up under the former name, which is moved
// to the current name the first time it is resolved and safely can be.
// Nothing here creates the folder: whoever writes first does.

#include <QString>

namespace mirovanti {

class HostFiles;
class ProjectHost;

namespace ProjectDirectory {

inline const QString name = QStringLiteral(".mirovanti");
inline const QString legacyName = QStringLiteral(".qelmar");

// The folder of the root, moving a lone legacy folder to the current name.
// With both present the current one wins and the legacy one is left alone
// (said once per root in the log). When the move fails the legacy folder is
// used and the failure logged, unless another process has just made the
// current one. Resolutions of one root are serialised in this process.
// Never fails; for a server, call it where waiting is allowed (withHostFiles).
QString resolve(const QString& root, HostFiles& files);
// Which folder is in use now, from the host's quick answers alone: no move,
// no log, no wait. A host that cannot tell gets the current folder.
QString peek(const QString& root, ProjectHost& host);
// Whether anything is at the path. Only the host's not-found means no, so a
// server that cannot answer counts the path as present.
bool exists(const QString& path, HostFiles& files);

// The path of `entry` inside `folder`.
QString child(const QString& folder, const QString& entry);

// What the metadata folder's ".gitignore" names: the files that exist only
// while the program runs (the board's lock, the temporaries of memory
// entries and of atomic writes), never the person's records.
extern const QByteArray runtimeIgnoreText;
// Writes that ".gitignore" into the metadata folder when it has none, so git
// never shows those files as the person's changes. One the person made or
// edited is left alone. Never fails: a folder it cannot write is logged.
void ignoreRuntimeFiles(const QString& folder, HostFiles& files);

} // namespace ProjectDirectory
} // namespace mirovanti
