#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace mirovanti {

// The app's folder for files handed to a terminal or a chat by drag or paste
// when their source may vanish (a temporary file) or exists only as data (an
// image): each is kept under a fresh time-stamped name, so the path typed or
// attached stays valid. Flat; pruned of week-old entries at every launch.
namespace DropInbox {

// "drops" in the support folder, created when missing (a failure is ignored).
QString directory();
// A path in the folder that names no existing item: the name's base, "-", the
// local time as yyyyMMdd-HHmmss, "-2", "-3"… while taken, then its extension.
// Only the name's last path component counts.
QString uniqueURL(const QString& name, const QDateTime& now = QDateTime::currentDateTime());
// Copies the item (a folder whole) into the folder under a unique name and
// gives the copy's path; its modification time is the staging time, so
// pruning counts from now. None when the copy fails.
std::optional<QString> stage(const QString& path);
// The path lies in a place the system empties on its own (and not in the inbox).
bool needsStaging(const QString& path);
// Removes entries last modified more than `days` days ago.
void prune(int days, const QDateTime& now = QDateTime::currentDateTime());

} // namespace DropInbox
} // namespace mirovanti
