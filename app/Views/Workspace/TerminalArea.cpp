/*
 * Lays out the panes of a project and decides what each one shows: a session's terminal, or an
 * empty pane offering to start one. A refresh reads the workspace, rebuilds the slots if the pane
 * layout changed, then hands each slot the session at its own index. Slots keep their current view
 * when nothing relevant changed, so repeated refreshes do not recreate terminal views. A project
 * without sessions gets a single placeholder in place of the grid, and a banner floats above the
 * panes when the selected session's program is not running.
 */
#include "app/Views/Workspace/TerminalArea.h"

#include "app/Style/SystemStyle.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/TerminalController.h"
#include "app/Terminal/TerminalRegistry.h"
#include "app/Views/Workspace/ProjectWorkspace.h"
#include "app/Views/TerminalCard/TerminalHostView.h"
#include "app/Views/TerminalCard/ExitedBanner.h"
#include "app/Views/Workspace/WorkspacePaneViews.h"

#include <QApplication>
#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace mirovanti {

// The frame over a slot's content, drawn inside its bounds; it takes no input.
class PaneSlot::Frame : public QWidget {
public:
    explicit Frame(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Without a tint the frame is a thin neutral line; with one it is thicker and coloured.
    void set(const std::optional<QColor>& tint)
    {
        m_tint = tint;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal width = m_tint ? 1.5 : 1;
        const QColor color = m_tint ? withOpacity(*m_tint, 0.55) : withOpacity(labelColor(LabelLevel::primary, palette()), 0.09);
        painter.setPen(QPen(color, width));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on the path, so the path moves in by half the width to keep the
        // stroke inside the bounds. A tinted frame of 1.5 has an inset of 0.75 and a radius of
        // 9.25, which puts its outer corner at 10; the plain frame gives 0.5 and 9.5, so both
        // share the same outline.
        const qreal inset = width / 2;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 10 - inset, 10 - inset);
    }

private:
    std::optional<QColor> m_tint;
};

// The frame is a child but not part of the layout: resizeEvent sizes it and setContent keeps it on
// top. The slot has no content until the first present.
PaneSlot::PaneSlot(ProjectWorkspace& workspace, int slot, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_slot(slot)
    , m_frame(new Frame(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

// Replaces whatever the slot shows and forgets it. The caller stores the new widget in m_host or
// m_empty only afterwards; stored earlier, the pointer to the old widget would be lost and that
// widget would stay in the layout.
void PaneSlot::setContent(QWidget* content)
{
    // The old content may be running the click that replaced it: it goes from
    // the screen now and from memory once that returns.
    for (QWidget* old : {static_cast<QWidget*>(m_host), static_cast<QWidget*>(m_empty)})
        if (old && old != content) {
            layout()->removeWidget(old);
            old->hide();
            old->deleteLater();
        }
    if (content != m_host) {
        m_host = nullptr;
        m_controller = nullptr;
    }
    if (content != m_empty) {
        m_empty = nullptr;
        m_emptyTint.reset();
    }
    if (content->parentWidget() != this || layout()->indexOf(content) < 0)
        layout()->addWidget(content);
    content->show();
    // A newly added child is stacked above its siblings and would cover the frame.
    m_frame->raise();
}

void PaneSlot::present(const std::optional<SessionSpec>& session, TerminalController* controller, TintColor tint,
                       bool focused, bool framed)
{
    if (session && controller) {
        // The view is tied to its controller, so the same controller keeps its view, with only
        // focus and frame updated below.
        if (controller != m_controller) {
            const QUuid sessionID = session->id;
            auto* host = new TerminalHostView(controller, [this, sessionID] { m_workspace.focusSession(sessionID); });
            setContent(host);
            m_host = host;
            m_controller = controller;
        }
    } else if (!m_empty || m_emptyTint != tint) {
        auto* empty = new EmptyPane(tint, [this](const SessionSpec::Kind& kind) { m_workspace.addSessionFromEmptyPane(kind); });
        empty->onClick = [this] {
            m_workspace.focusEmptySlot(m_slot);
            // Takes the keyboard from the widget that had it, so typing no longer goes to a
            // terminal in another slot.
            if (QWidget* focus = QApplication::focusWidget())
                focus->clearFocus();
        };
        setContent(empty);
        m_empty = empty;
        m_emptyTint = tint;
    }
    m_focused = focused;
    // The tint marks the focused pane only when the caller asks for framing, which it does for
    // layouts other than the single one.
    m_frame->set(focused && framed ? std::optional(systemColor(tint, palette())) : std::nullopt);
}

void PaneSlot::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_frame->setGeometry(rect());
}

// ---- TerminalArea -----------------------------------------------------------------------

TerminalArea::TerminalArea(ProjectWorkspace& workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_grid(new QWidget(this))
    , m_gridLayout(new QGridLayout(m_grid))
    , m_banner(new ExitedBanner([&workspace] { workspace.restartSelected(); }, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_grid);
    m_gridLayout->setContentsMargins(10, 4, 10, 10);
    m_gridLayout->setSpacing(8);
    m_banner->hide();
    refresh();
}

// Slots are rebuilt only on a change of layout, since rebuilding discards the terminal views
// inside them.
void TerminalArea::arrange(PaneLayout layout)
{
    if (m_layout == layout)
        return;
    m_layout = layout;
    for (PaneSlot* slot : m_slots) {
        m_gridLayout->removeWidget(slot);
        slot->hide();
        slot->deleteLater();
    }
    m_slots.clear();
    // A grid layout remembers the stretch of rows and columns that have become empty. Without the
    // reset, going from the grid to a single pane would leave half the area blank.
    for (int i = 0; i < 2; ++i) {
        m_gridLayout->setRowStretch(i, 0);
        m_gridLayout->setColumnStretch(i, 0);
    }
    for (int i = 0; i < paneCount(layout); ++i) {
        auto* slot = new PaneSlot(m_workspace, i, m_grid);
        // In the grid, slots fill row by row: slot 1 goes to row 0, column 1, and slot 2 to row 1,
        // column 0. Rows use only the first column, columns only the first row, and a single pane
        // sits at 0, 0.
        const int row = layout == PaneLayout::rows ? i : layout == PaneLayout::grid ? i / 2 : 0;
        const int column = layout == PaneLayout::columns ? i : layout == PaneLayout::grid ? i % 2 : 0;
        m_gridLayout->addWidget(slot, row, column);
        m_gridLayout->setRowStretch(row, 1);
        m_gridLayout->setColumnStretch(column, 1);
        m_slots.push_back(slot);
    }
}

void TerminalArea::refresh()
{
    const auto project = m_workspace.project();
    const bool hasSessions = project && !project->sessions.empty();
    // The grid is only hidden when there are no sessions; its slots remain for the next time.
    m_grid->setVisible(hasSessions);
    if (!hasSessions) {
        const TintColor tint = project ? project->tint : TintColor::blue;
        // Like the empty pane, the placeholder is made for one tint and is replaced when the tint
        // changes. Without a project it is blue.
        if (!m_noSessions || m_noSessionsTint != tint) {
            if (m_noSessions) {
                m_noSessions->hide();
                m_noSessions->deleteLater();
            }
            m_noSessions = new NoSessionsView(tint, [this](const SessionSpec::Kind& kind) { m_workspace.addSession(kind); }, this);
            m_noSessionsTint = tint;
            layout()->addWidget(m_noSessions);
        }
        m_noSessions->show();
        m_banner->hide();
        return;
    }
    if (m_noSessions)
        m_noSessions->hide();

    arrange(project->layout);
    // Slot i shows session i. With four slots and three sessions the last slot gets none and shows
    // the empty pane; sessions beyond the last slot are not shown.
    for (int i = 0; i < int(m_slots.size()); ++i) {
        const std::optional<SessionSpec> session
            = i < int(project->sessions.size()) ? std::optional(project->sessions[i]) : std::nullopt;
        TerminalController* controller = session ? m_workspace.terminals().existingController(session->id) : nullptr;
        m_slots[i]->present(session, controller, project->tint, m_workspace.isPaneFocused(i, session),
                            project->layout != PaneLayout::single);
    }

    const TerminalController* selected = m_workspace.selectedController();
    if (selected && !selected->isRunning()) {
        // The exit code is set before placing, because the banner is placed by its size hint,
        // which may depend on the text.
        m_banner->setExitCode(selected->exitCode());
        m_banner->show();
        m_banner->raise();
        placeBanner();
    } else {
        m_banner->hide();
    }
}

// Centred, with its lower edge 14 pixels above the bottom. In an area of 800 by 600, a banner of
// 300 by 40 lands at x 250, y 546.
void TerminalArea::placeBanner()
{
    const QSize size = m_banner->sizeHint();
    m_banner->setGeometry((width() - size.width()) / 2, height() - 14 - size.height(), size.width(), size.height());
}

void TerminalArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The banner is in no layout, so it has to be moved by hand whenever the area changes size.
    placeBanner();
}

} // namespace mirovanti
