/*
 * Keeps two columns in step with a design workspace and its navigation level. Change signals from
 * the workspace, its store and the navigation all reach follow(), which replaces just the columns
 * whose content differs, and relayout() then places them around a draggable divider. Separately,
 * the section works out whether the open design is on screen from its visibility flag, its show
 * and hide events and showsDesign(), and passes the answer to the selected sessions through
 * report().
 */
#include "app/Views/DesignStudio/DesignSectionView.h"

#include "app/Design/DesignNewProjectRequest.h"
#include "app/Design/DesignProjectNavigation.h"
#include "app/Design/DesignProjectStore.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Harness/Workspaces/DesignAgentSessions.h"
#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Views/DesignStudio/DesignAgentChat.h"
#include "app/Views/DesignStudio/DesignPlainPanes.h"
#include "app/Views/DesignStudio/DesignProjectsWelcome.h"
#include "app/Style/AppPalette.h"
#include "app/Widgets/DialogCard.h"
#include "app/Widgets/ResizeHandle.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/NotificationCenter.h"

#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <QShowEvent>
#include <algorithm>
#include <cmath>

namespace mirovanti {

namespace {

// The chat's minimum wins when both cannot fit. At a width of 1000 the result lies between 280 and
// 640; at 500 the upper limit would be 140, so it is raised to 280 and the result is 280.
double bounded(double width, double proposed)
{
    return std::min(std::max(proposed, DesignSectionView::chatMinimum),
                    std::max(width - DesignSectionView::studioMinimum, DesignSectionView::chatMinimum));
}

} // namespace

DesignSectionView::Panes DesignSectionView::plainPanes()
{
    return {[](DesignSectionView& section) -> QWidget* { return new DesignPlainProjects(section); },
            [](DesignSectionView& section) -> QWidget* { return new DesignPlainStudio(section.workspace()); },
            [](DesignSectionView& section, std::function<void(const QUuid&)> onCreate) -> QDialog* {
                return new DesignPlainNewProjectSheet(section.workspace(), std::move(onCreate), &section);
            }};
}

// There is no upper limit here: a stored 2 passes through, and leftWidth() bounds the width that
// comes of it.
double DesignSectionView::usableFraction(double stored)
{
    return std::isfinite(stored) && stored > 0 ? stored : 1.0 / 3;
}

// A third of 900 gives 300; a third of 600 would give 200 and is raised to 280.
double DesignSectionView::leftWidth(double width, double fraction)
{
    return bounded(width, width * usableFraction(fraction));
}

// Starts from the bounded width, not the raw share, so the divider answers at once even when the
// stored share lies outside the limits. At a width of 1000, a third moved by 100 gives about 433,
// a share of 0.433. `across` is at least 1, which avoids dividing by zero before the section has a
// size.
double DesignSectionView::draggedFraction(double width, double fraction, double dx)
{
    const double across = std::max(width, 1.0);
    return bounded(width, width * (leftWidth(width, fraction) + dx) / across) / across;
}

// The workspace and defaults are held by reference and the migration by plain pointer, so they
// must outlive the section. An empty `onOpenLegacy` is replaced by a function that does nothing,
// so it can be called without a test.
DesignSectionView::DesignSectionView(DesignWorkspace& workspace, bool refreshAccounts, bool isVisible,
                                     Defaults& defaults, DesignMigration* migration,
                                     std::function<void(const QUuid&)> onOpenLegacy, bool allowsLegacyDeletion,
                                     Panes panes, QWidget* parent)
    : QWidget(parent)
    , reportOnScreen([](DesignAgentSessions& sessions, bool onScreen) { sessions.setOnScreen(onScreen); })
    , m_workspace(workspace)
    , m_refreshAccounts(refreshAccounts)
    , m_visible(isVisible)
    , m_defaults(defaults)
    , m_migration(migration)
    , m_onOpenLegacy(onOpenLegacy ? std::move(onOpenLegacy) : [](const QUuid&) {})
    , m_allowsLegacyDeletion(allowsLegacyDeletion)
    , m_panes(std::move(panes))
    , m_handle(new ResizeHandle(
          [this](double dx) {
              // Each drag step is stored first, because relayout() reads the share back from the
              // defaults.
              m_defaults.setValue(fractionKey, draggedFraction(width(), fraction(), dx));
              relayout();
          },
          true, this))
{
    setWindowTitle(QStringLiteral("Design"));
    const DesignProjectStore& store = workspace.store();
    // What is shown is kept per work project when the store has a work context, otherwise per
    // store directory. The object must exist before follow() runs, since showsDesign() reads its
    // level.
    if (const std::optional<WorkDesignContext>& context = store.workContext())
        m_navigation = std::make_unique<DesignProjectNavigation>(context->hostID, context->workProjectID, defaults);
    else
        m_navigation = std::make_unique<DesignProjectNavigation>(store.directory(), defaults);

    // The workspace also signals changes that leave the selection alone, so a report goes out here
    // just when the selected session differs from the last one reported.
    connect(&workspace, &DesignWorkspace::changed, this, [this] {
        follow();
        HarnessSession* session = m_workspace.selectedSession();
        const QUuid id = session ? session->id : QUuid();
        if (m_shown && id != m_reportedSession) {
            m_reportedSession = id;
            report(m_visible && showsDesign());
        }
    });
    connect(&workspace.store(), &DesignProjectStore::changed, this, &DesignSectionView::follow);
    // The lambda keeps the previous level in its own mutable copy, so changes within the same
    // level rebuild what they must but send no report.
    connect(m_navigation.get(), &DesignProjectNavigation::changed, this, [this, level = m_navigation->level()]() mutable {
        follow();
        if (m_navigation->level() == level)
            return;
        level = m_navigation->level();
        if (m_shown)
            report(m_visible && level == DesignProjectNavigation::Level::project && !currentMissing());
    });
    connect(&NotificationCenter::shared(), &NotificationCenter::posted, this, [this](const QString& name) {
        if (name == DesignNewProjectRequest::notification)
            takeNewProjectRequest();
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationActivated();
    });
    // Nothing has been built yet and m_builtShowsDesign is unset, which equals neither true nor
    // false, so this first call creates both columns.
    follow();
}

// Defined here because the unique_ptr needs the full DesignProjectNavigation type, which the
// header only declares.
DesignSectionView::~DesignSectionView() = default;

bool DesignSectionView::currentMissing() const
{
    const DesignProjectStore& store = m_workspace.store();
    return store.isMissing(store.currentID());
}

// The answer depends on what follow() last built: with its folder missing, the design already open
// still counts as shown, while another one does not.
bool DesignSectionView::showsDesign() const
{
    const HarnessSession* session = m_workspace.selectedSession();
    if (m_navigation->level() != DesignProjectNavigation::Level::project || !session)
        return false;
    // A design whose folder goes while it is open stays, and its studio says so and offers to close.
    return !currentMissing() || (m_builtShowsDesign == true && m_builtSession == session->id);
}

double DesignSectionView::fraction() const
{
    return usableFraction(m_defaults.storedDouble(fractionKey).value_or(1.0 / 3));
}

void DesignSectionView::setSectionVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    if (auto* column = chat())
        column->setSectionVisible(visible);
    if (m_shown)
        report(visible && showsDesign());
}

void DesignSectionView::report(bool onScreen)
{
    if (DesignAgentSessions* sessions = m_workspace.selectedSessions())
        reportOnScreen(*sessions, onScreen);
}

void DesignSectionView::goBack()
{
    m_navigation->showProjects();
}

// The cast tells which kind of column is in place; it gives null for a projects pane and for a
// column already deleted.
DesignAgentChat* DesignSectionView::chat() const
{
    return qobject_cast<DesignAgentChat*>(m_left.data());
}

DesignProjectsWelcome* DesignSectionView::welcome() const
{
    return qobject_cast<DesignProjectsWelcome*>(m_right.data());
}

// Compares the wanted state with the built one and returns if they agree, so it can be called on
// any signal without losing scroll positions or typed text.
void DesignSectionView::follow()
{
    const bool design = showsDesign();
    HarnessSession* session = design ? m_workspace.selectedSession() : nullptr;
    const QUuid sessionID = session ? session->id : QUuid();
    if (m_builtShowsDesign == design && m_builtSession == sessionID)
        return;
    // Going from one session to another with a design open replaces the chat but keeps the studio.
    const bool rightChanged = m_builtShowsDesign != design;
    // Recorded before the new columns are built, so a follow() set off while building finds the
    // state current and returns.
    m_builtShowsDesign = design;
    m_builtSession = sessionID;
    Diagnostics::note(QStringLiteral("designSection"), design ? QStringLiteral("design") : QStringLiteral("projects"));

    // Later: the old column may be the one whose click got here.
    const auto retire = [](QWidget* column) {
        if (column) {
            column->hide();
            column->deleteLater();
        }
    };
    retire(m_left);
    if (design) {
        m_left = new DesignAgentChat(m_workspace, m_workspace.selectedSessions(), *session, m_visible,
                                     [this] { goBack(); }, DesignAgentChat::sessionWarmth(), m_allowsLegacyDeletion,
                                     m_panes.protectedFolders, this);
    } else {
        m_left = m_panes.projects(*this);
        // A pane may be made without a parent; this makes the section own it. Changing the parent
        // hides a widget, hence the show() further down.
        m_left->setParent(this);
    }
    if (rightChanged) {
        retire(m_right);
        if (design) {
            m_right = m_panes.studio(*this);
            m_right->setParent(this);
        } else {
            m_right = new DesignProjectsWelcome([this] { showNewProjectSheet(); }, this);
        }
        m_right->show();
    }
    relayout();
    m_left->show();
    // Focus moves to a new chat only when the section is on screen, so building it in the
    // constructor takes no focus.
    if (design && isVisible())
        m_left->setFocus(Qt::OtherFocusReason);
}

void DesignSectionView::relayout()
{
    const int left = int(leftWidth(width(), fraction()));
    if (m_left)
        m_left->setGeometry(0, 0, left, height());
    m_handle->setGeometry(left, 0, ResizeHandle::stripWidth, height());
    const int rightX = left + ResizeHandle::stripWidth;
    if (m_right)
        m_right->setGeometry(rightX, 0, std::max(0, width() - rightX), height());
    // A newly made column is stacked above the older handle and would cover it, so the handle is
    // raised each time.
    m_handle->raise();
}

// One sheet at a time. It deletes itself on close, which clears the QPointer and lets the next one
// open.
void DesignSectionView::showNewProjectSheet()
{
    if (m_sheet)
        return;
    m_sheet = m_panes.newProjectSheet(*this, [this](const QUuid& id) {
        // A design just created is opened straight away.
        m_navigation->open(id, QDateTime::currentDateTimeUtc());
    });
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    openAsCard(*m_sheet, *window());
}

void DesignSectionView::takeNewProjectRequest()
{
    // A hidden section leaves the request for a visible one.
    if (!m_visible || !isVisible())
        return;
    const bool asked = DesignNewProjectRequest::pending;
    // Cleared before the sheet opens, so the request is served once even if several sections hear
    // the notification.
    DesignNewProjectRequest::pending = false;
    if (asked)
        showNewProjectSheet();
}

// The signal runs follow() and the other direct listeners before the check below. If the open
// design's folder is gone by then, the section goes back to the projects.
void DesignSectionView::applicationActivated()
{
    // Both columns look at the disk again.
    Q_EMIT m_workspace.changed();
    if (!currentMissing())
        return;
    report(false);
    m_navigation->showProjects();
}

void DesignSectionView::paintEvent(QPaintEvent*)
{
    // Under the divider's strip.
    QPainter(this).fillRect(rect(), appSurface(colorScheme(palette())));
}

void DesignSectionView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void DesignSectionView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, as when a minimised window is restored; they
    // do not change what the section reports.
    if (event->spontaneous() || m_shown)
        return;
    m_shown = true;
    HarnessSession* session = m_workspace.selectedSession();
    // Noted so that the next workspace change does not report the same session again.
    m_reportedSession = session ? session->id : QUuid();
    report(m_visible && showsDesign());
    // Picks up a request made while the section was hidden.
    takeNewProjectRequest();
}

void DesignSectionView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous() || !m_shown)
        return;
    m_shown = false;
    report(false);
}

} // namespace mirovanti
