#pragma once

#include "app/Models/PaneLayout.h"
#include "app/Models/SessionSpec.h"
#include "core/Models/TintColor.h"

#include <QWidget>
#include <optional>
#include <vector>

class QGridLayout;

namespace mirovanti {

class EmptyPane;
class ExitedBanner;
class NoSessionsView;
class ProjectWorkspace;
class TerminalController;
class TerminalHostView;

// One slot of the pane grid: the terminal of its session, or an empty pane,
// framed in the project's tint while it has the focus.
class PaneSlot : public QWidget {
    Q_OBJECT
public:
    PaneSlot(ProjectWorkspace& workspace, int slot, QWidget* parent = nullptr);

    // Shows the session's terminal (its controller exists) or an empty pane.
    void present(const std::optional<SessionSpec>& session, TerminalController* controller, TintColor tint,
                 bool focused, bool framed);
    TerminalHostView* hostView() const { return m_host; }
    EmptyPane* emptyPane() const { return m_empty; }
    bool isFocused() const { return m_focused; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Frame;
    void setContent(QWidget* content);

    ProjectWorkspace& m_workspace;
    const int m_slot;
    TerminalHostView* m_host = nullptr;
    TerminalController* m_controller = nullptr;
    EmptyPane* m_empty = nullptr;
    std::optional<TintColor> m_emptyTint;
    Frame* m_frame;
    bool m_focused = false;
};

// The terminals mode's content: the project's first sessions in the slots of
// its pane layout, with the banner of the selected session once its program
// ended; a project without sessions offers to start one.
class TerminalArea : public QWidget {
    Q_OBJECT
public:
    explicit TerminalArea(ProjectWorkspace& workspace, QWidget* parent = nullptr);

    // Redraws from the workspace: its project, selection and terminals.
    void refresh();

    const std::vector<PaneSlot*>& slots() const { return m_slots; }
    NoSessionsView* noSessionsView() const { return m_noSessions; }
    // Shown while the selected session's program has ended.
    ExitedBanner* banner() const { return m_banner; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(PaneLayout layout);
    void placeBanner();

    ProjectWorkspace& m_workspace;
    QWidget* m_grid;
    QGridLayout* m_gridLayout;
    std::vector<PaneSlot*> m_slots;
    std::optional<PaneLayout> m_layout;
    NoSessionsView* m_noSessions = nullptr;
    std::optional<TintColor> m_noSessionsTint;
    ExitedBanner* m_banner;
};

} // namespace mirovanti
