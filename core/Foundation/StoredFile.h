#pragma once

#include <QByteArray>
#include <QString>

namespace mirovanti {

// A stored file that exists but cannot be read or decoded is never
// overwritten: it is renamed to "<name>.unreadable-<time>" and logged.
// Returns the new path (empty when the rename failed).
QString setAsideUnreadable(const QString& path, const QString& what);

// Writes a file atomically: a temporary sibling created exclusively, flushed
// to disk and renamed over the target. An existing file keeps its permission
// bits; a new one gets `newFileMode` (octal, e.g. 0644). Throws Error.
void writeFileAtomically(const QString& path, const QByteArray& bytes, int newFileMode = 0644);

} // namespace mirovanti
