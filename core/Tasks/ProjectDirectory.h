#pragma once

// A project's metadata folder: ".mirovanti" at the project's root, or the
// legacy ".qelmar" of projects set up under the former name, which is moved
// to the current name the first time it is resolved and safely can be.
// Nothing here creates the folder: whoever writes first does.

#include "Host/ProjectHost.h"

#include <QFuture>
#include <memory>

namespace mirovanti {

class HostFileCalls;

namespace ProjectDirectory {

inline const QString currentName = QStringLiteral(".mirovanti");
inline const QString legacyName = QStringLiteral(".qelmar");

// The folder of the root, moving a lone legacy folder to the current name.
// With both present the current one wins and the legacy one is left alone
// (said once per root in the log); when the move fails the legacy folder is
// used, unless another writer has just made the current one. Resolutions of
// one root are serialised in this process; never fails.
QString resolve(const QString& root, BlockingProjectHost& host);
QFuture<QString> resolveAsync(const QString& root, std::shared_ptr<ProjectHost> host);
// The same decision made on the calling thread with the given calls.
QString resolveWith(const QString& root, const HostFileCalls& calls);
// Which folder is in use now, from the host's quick answers alone: no move,
// no log, no wait. A host that cannot tell gets the current folder.
QString peek(const QString& root, ProjectHost& host);
// Whether anything is at the path: only the host's not-found means no.
QFuture<bool> exists(const QString& path, std::shared_ptr<ProjectHost> host);

// The path of `name` inside `folder`.
QString child(const QString& folder, const QString& name);

} // namespace ProjectDirectory
} // namespace mirovanti
