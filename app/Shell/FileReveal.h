#pragma once

#include <QString>

namespace mirovanti {

// Shows a file selected in the desktop's file manager
// (org.freedesktop.FileManager1), else opens the folder that holds it.
void revealInFileManager(const QString& path);

} // namespace mirovanti
