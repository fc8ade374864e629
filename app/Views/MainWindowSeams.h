#pragma once

#include <QWidget>
#include <functional>

namespace mirovanti {

class BrainPresentation;
class ProjectStore;
struct Project;

// The one place where the project sidebar and a project's workspace plug
// into the main window. Until those views are part of the app, plain
// stand-ins take their places (MainWindowPlaceholders).
namespace MainWindowSeams {

// The sidebar; `onToggleSidebar` is its own hide control.
QWidget* makeSidebar(ProjectStore& store, std::function<void()> onToggleSidebar);
// The workspace of one project; the main window makes a new one when the
// selected project changes.
QWidget* makeProjectDetail(ProjectStore& store, const Project& project, bool refreshAccounts,
                           BrainPresentation& brainPresentation);

} // namespace MainWindowSeams
} // namespace mirovanti
