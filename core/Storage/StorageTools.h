#pragma once

// Writes the storage agent's `storage` command and the settings file that
// denies the agent the commands that remove data. Both are rewritten only
// when their text changed, so a launch leaves them untouched otherwise.

#include <QString>
#include <QStringList>

namespace mirovanti::StorageTools {

// The commands the agent may not run itself, in the settings file's order.
const QStringList& deniedCommands();

// The storage folder's "tools" folder, with the command and the settings
// file written; failures to write are ignored (the launch goes on with what
// is on disk). Any thread.
QString directory();
QString settingsFile();

// The script with the two paths (and the app's cleanup table) written in.
QString script(const QString& summaryPath, const QString& proposalsDirectory);
void writeTool(const QString& folder, const QString& summaryPath, const QString& proposalsDirectory);

} // namespace mirovanti::StorageTools
