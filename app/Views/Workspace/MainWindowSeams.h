#pragma once

#include <QWidget>
#include <functional>

namespace mirovanti {

class BrainPresentation;
class ProjectStore;
struct Project;

// The one place where the project sidebar and the session pane of a
// project's agent view plug into the main window.
namespace MainWindowSeams {

// The sidebar; `onToggleSidebar` is its own hide control.
QWidget* makeSidebar(ProjectStore& store, std::function<void()> onToggleSidebar);
// The agent view of one project: the session pane of its selected conversation.
QWidget* makeSessionPane(
    ProjectStore& store, const Project& project, BrainPresentation* brainPresentation, QWidget* parent);

} // namespace MainWindowSeams
} // namespace mirovanti
