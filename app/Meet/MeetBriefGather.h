#pragma once

#include "core/Meet/MeetBrief.h"

#include <QFuture>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace mirovanti {

class ProjectHost;
struct Project;

namespace MeetBrief {

// The brief of a project as it stands: its board, last 15 commits, open
// threads with their last replies, waiting questions, current decisions and
// last three meetings. Called on the GUI thread; resolves there and never fails.
QFuture<QString> gather(const Project& project, ProjectHost& host, const std::optional<QUuid>& excluding = {});
// Up to 12 active decisions of a project on this machine, newest first; read
// on the host layer's waiting pool, never on the calling thread.
QFuture<QStringList> localDecisions(const QString& path);
// Up to 12 current decisions of a project read through its host, by file
// name; off the GUI thread, one file after another.
QFuture<QStringList> remoteDecisions(const QString& path, ProjectHost& host);

} // namespace MeetBrief
} // namespace mirovanti
