#pragma once

#include <QString>
#include <QStringList>

namespace mirovanti::DesignLinkedFolders {

// The code folders linked to a design: its entry (by the root's folder name)
// in "projects.json" two levels above the root, "linkedFolders" else
// "linkedProjectPath". Empty for a missing or malformed file or no entry.
QStringList of(const QString& root);

} // namespace mirovanti::DesignLinkedFolders
