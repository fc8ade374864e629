#pragma once

#include <QString>

namespace mirovanti {

// The app's folder for files handed to a terminal or a chat by drag or paste
// whose source would not last (temporary files, pasteboard data): they are
// kept here under fresh time-stamped names. Only the owner may read it: the
// folder is 0700 and what is put into it 0600.
namespace DropInbox {

// "<support>/drops", created when missing (a failure is left to the writer).
QString directory();
// A path in the folder that names nothing yet: "<stem>-yyyyMMdd-HHmmss[-n].<ext>",
// the stem "drop" when the name has none. Creates nothing.
QString uniqueURL(const QString& name);
// Copies the file into the folder under a unique name (mode 0600); the copy's
// path, empty when the copy failed.
QString stage(const QString& path);
// True for a file in a place the system empties on its own.
bool needsStaging(const QString& path);
// Removes entries last modified before now minus `days` days.
void prune(int days);

} // namespace DropInbox
} // namespace mirovanti
