#pragma once

#include <QString>

namespace mirovanti {

struct Project;

// Actions on the desktop around the app that several views offer.
namespace AppActions {

// Starts the desktop's terminal (`x-terminal-emulator` on the search path)
// in the project's folder. Nothing is reported when there is none.
void openInTerminalApp(const Project& project);
// Shows the file or folder selected in the desktop's file manager, or opens
// the folder holding it when no file manager answers that request.
void revealInFileManager(const QString& path);

} // namespace AppActions
} // namespace mirovanti
