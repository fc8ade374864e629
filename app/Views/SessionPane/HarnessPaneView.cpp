#include "app/Views/SessionPane/HarnessPaneView.h"

#include "app/Harness/Phone/PhoneStage.h"
#include "app/Models/AgentLibrary.h"
#include "app/Views/SessionPane/RemoteSessionsLoadingView.h"
#include "app/Host/HostRegistry.h"
#include "app/Terminal/TerminalRegistry.h"

#include "app/Views/WorktreeReview/HarnessWorktreeReview.h"
#include "app/Diagnostics/Diagnostics.h"
#include "core/Agent/BuildJob.h"
#include "core/Foundation/Json.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Parts/HarnessThreads.h"
#include "app/Style/SystemStyle.h"
#include "app/Store/ProjectStore.h"
#include "app/Tasks/TaskStore.h"
#include "app/Views/SessionPane/HarnessPaneHeader.h"
#include "app/Views/SessionPane/HarnessPanelColumn.h"
#include "app/Views/Composer/HarnessComposer.h"
#include "app/Views/SessionPane/HarnessThreadView.h"
#include "app/Views/SessionPane/PanelCard.h"
#include "app/Widgets/SettingsModal.h"
#include "app/Widgets/WorkingRing.h"

#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace mirovanti {

namespace {

namespace PL = HarnessPaneLayout;

// The columns and card piles are placed by hand: they follow every change of
// the body's size, also one the pane itself does not see, as when the header
// made again for another project or the review banner takes another height.
class PaneBody : public QWidget {
public:
    PaneBody(std::function<void()> resized, QWidget* parent) : QWidget(parent), m_resized(std::move(resized)) {}

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        m_resized();
    }

private:
    std::function<void()> m_resized;
};

// Thread views kept for conversations shown before, so coming back finds them as they were.
constexpr std::size_t keptThreadViews = 6;
constexpr int stripPadding = 9;
// A pane too short for the strips' full cards, the composer and this much of the transcript between
// them (three lines of its text) draws the cards smaller and closer to its edges.
constexpr int compactTranscriptRoom = 66;
constexpr qreal shortStripScale = 0.75;
constexpr int shortStripPadding = 6;

// The fine line under the header.
class PaneDivider : public QWidget {
public:
    explicit PaneDivider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), withOpacity(palette().color(QPalette::Mid), 0.5));
    }
};

PL::Expanded paneMix(const PL::Expanded& from, const PL::Expanded& to, qreal progress)
{
    const auto mix = [progress](double a, double b) { return a + (b - a) * progress; };
    PL::Expanded parts = to;
    parts.leading = mix(from.leading, to.leading);
    parts.leadingDivider = mix(from.leadingDivider, to.leadingDivider);
    parts.trailingDivider = mix(from.trailingDivider, to.trailingDivider);
    parts.trailing = mix(from.trailing, to.trailing);
    return parts;
}

} // namespace

HarnessPaneView::HarnessPaneView(ProjectStore& store, const Project& project, BrainPresentation* brainPresentation,
                                 QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_project(project)
    , m_brainPresentation(brainPresentation)
    , m_arrangement(new QVariantAnimation(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new HarnessPaneHeader(store, project, this);
    column->addWidget(m_header);
    m_divider = new PaneDivider(this);
    column->addWidget(m_divider);
    m_review = new HarnessWorktreeReview(project, this);
    column->addWidget(m_review);
    m_body = new PaneBody([this] { layoutBody(); }, this);
    column->addWidget(m_body, 1);

    m_arrangement->setEasingCurve(QEasingCurve::OutCubic);
    m_arrangement->setStartValue(0.0);
    m_arrangement->setEndValue(1.0);
    connect(m_arrangement, &QVariantAnimation::valueChanged, this, &HarnessPaneView::layoutBody);
    connect(m_arrangement, &QAbstractAnimation::finished, this, &HarnessPaneView::layoutBody);

    connect(&HarnessThreads::shared(), &HarnessThreads::revisionChanged, this, &HarnessPaneView::refresh);
    connect(&HarnessPanels::shared(), &HarnessPanels::layoutsChanged, this, &HarnessPaneView::refresh);
    connect(&HarnessPanels::shared(), &HarnessPanels::openRequested, this, &HarnessPaneView::openRequested);
    // The General project changes apart from the others.
    for (auto signal : {&ProjectStore::projectsChanged, &ProjectStore::generalChanged})
        connect(&store, signal, this, &HarnessPaneView::followProject);
    // The orchestrator's pill counts threads waiting for a build slot as live.
    connect(&BuildJobs::shared(), &BuildJobs::jobsChanged, this, &HarnessPaneView::updatePills);
    // The tasks card counts the board's open tasks.
    connect(&TaskStore::store(project), &TaskStore::planChanged, this, &HarnessPaneView::updatePills);
    // The agents card counts the library's agents.
    connect(&AgentLibrary::library(project.path, ProjectStore::host(project)), &AgentLibrary::agentsChanged, this,
            &HarnessPaneView::updatePills);
    // The phone's card lights green while its server runs.
    connect(&PhoneStage::stage(project), &PhoneStage::changed, this, &HarnessPaneView::updatePills);
    // The terminal card counts the shells that run.
    connect(&TerminalRegistry::shared(), &TerminalRegistry::changed, this, &HarnessPaneView::updatePills);
    if (project.hostID) {
        connect(&HostRegistry::shared(), &HostRegistry::connectionChanged, this, &HarnessPaneView::updatePills);
        connect(&RemoteSessionLoading::state(project.id), &RemoteSessionLoading::changed, this,
                &HarnessPaneView::updateNotice);
        connect(&HostRegistry::shared(), &HostRegistry::connectionChanged, this, &HarnessPaneView::updateNotice);
        connect(&HostRegistry::shared(), &HostRegistry::connectionChanged, this, &HarnessPaneView::followHost);
        connect(&HostRegistry::shared(), &HostRegistry::connectionChanged, this, &HarnessPaneView::lookAtChanges);
    }
    refresh();
}

HarnessPaneView::~HarnessPaneView()
{
    if (m_lookedAtChanges)
        m_lookedAtChanges->stopAutoRefresh();
    if (m_notedMoving)
        Diagnostics::note(QStringLiteral("sessionPane"), QStringLiteral("columns"));
}

int HarnessPaneView::paneWidth() const
{
    return m_body->width();
}

HarnessNavigation HarnessPaneView::navigation(HarnessSession& session)
{
    HarnessNavigation navigation;
    navigation.sessions = HarnessSession::sessions(m_project);
    navigation.current = &session;
    navigation.newSession = [this]() -> HarnessSession& {
        return m_project.hostID ? HarnessSession::newRemoteSession(m_project, true)
                                : HarnessSession::open(m_project, std::nullopt, true);
    };
    navigation.newThread = [this]() -> HarnessSession& { return newChildThread(ThreadKind::build, false); };
    navigation.select = [projectID = m_project.id](const QUuid& id) { HarnessSession::select(id, projectID); };
    return navigation;
}

SettingsModalSurface* HarnessPaneView::compactSheet() const
{
    return static_cast<SettingsModalSurface*>(m_sheet.data());
}

QRect HarnessPaneView::threadRect() const
{
    return m_thread ? QRect(m_thread->mapTo(this, QPoint(0, 0)), m_thread->size()) : QRect();
}

// ---- Following the registry, the panels and the project ---------------------------------------------

void HarnessPaneView::followProject()
{
    const std::optional<Project> stored = m_store.project(m_project.id);
    if (!stored)
        return;
    const bool shown = stored->name != m_project.name || stored->path != m_project.path
        || stored->tint != m_project.tint;
    m_project = *stored;
    m_review->setProject(m_project);
    if (!shown) {
        // The terminal card counts the project's sessions.
        updatePills();
        return;
    }
    // What the project looks like is drawn into every part: they are made again.
    for (const auto& view : std::as_const(m_threads))
        delete view.data();
    m_threads.clear();
    m_recentThreads.clear();
    m_thread = nullptr;
    auto* column = static_cast<QVBoxLayout*>(layout());
    auto* header = new HarnessPaneHeader(m_store, m_project, this);
    column->replaceWidget(m_header, header);
    delete m_header;
    m_header = header;
    m_columnsKey.reset();
    refresh();
}

HarnessSession* HarnessPaneView::session() const
{
    return m_session;
}

void HarnessPaneView::refresh()
{
    // Making the selected conversation may change the registry while this runs.
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    // What was on screen when the refresh began, also for a pass made again (below).
    const HarnessPanels::Layout before = m_layout;
    const std::optional<QUuid> shownSession = m_columnsKey ? std::optional(m_columnsKey->session) : std::nullopt;
    bool decidedAgain = false;
    do {
        m_refreshAgain = false;
        HarnessSession& session = HarnessSession::session(m_project);
        m_session = &session;
        std::vector<QUuid> childIDs;
        m_agents.clear();
        for (HarnessSession* child : HarnessSession::children(session.id, m_project.id)) {
            childIDs.push_back(child->id);
            if (child->kind)
                m_agents.push_back(child);
        }
        // Closed workers stay among the panel's done threads until their opener goes.
        for (HarnessSession* closed : HarnessSession::closedChildren(session.id, m_project.id)) {
            childIDs.push_back(closed->id);
            m_agents.push_back(closed);
        }
        m_agentsWaiting = std::any_of(m_agents.begin(), m_agents.end(), [](const HarnessSession* agent) {
            return agent->hasUnseenReply() || agent->question().has_value();
        });
        m_mine.clear();
        for (HarnessSession* conversation : HarnessSession::conversations(m_project.id))
            if (conversation->parentID && !conversation->kind)
                m_mine.push_back(conversation);
        // Threads that left the lists are no longer open.
        if (m_openThread && std::find(childIDs.begin(), childIDs.end(), *m_openThread) == childIDs.end())
            m_openThread.reset();
        if (m_openSideThread
            && std::none_of(m_mine.begin(), m_mine.end(),
                            [&](const HarnessSession* thread) { return thread->id == *m_openSideThread; }))
            m_openSideThread.reset();

        const HarnessNavigation navigation = this->navigation(session);
        m_header->setSession(session, navigation);
        showThread(session, navigation);

        const HarnessPanels::Layout layout = shownLayout(session.id);
        const bool wasCompact = m_compact;
        const bool wasKnown = m_compactKnown;
        const std::optional<Panel> wasSheetPanel = m_compactPanel;
        // The decision waits for the pane's first real width; only later changes of it act.
        const bool known = paneWidth() > 0;
        const PL::Least least = this->least(layout);
        const bool compact = known ? PL::isCompact(layout, paneWidth(), least) : m_compact;
        if (known && !std::exchange(m_compactKnown, true)) {
            m_compact = compact;
            // A pane made in the compact form (the project back on its Agent view) shows in the sheet a panel
            // the layout holds open, such as one an agent opened while no pane was there to show it.
            if (compact)
                m_compactPanel = PL::broughtIntoView({}, layout);
        } else if (compact != m_compact) {
            m_compact = compact;
            // Entering the compact form shows in the sheet the panel that caused it (just opened, or
            // no longer wide), else an open terminal; leaving it ends the sheet.
            if (compact) {
                const bool sameSession = shownSession == session.id;
                const std::optional<Panel> asked = sameSession ? PL::broughtIntoView(before, layout) : std::nullopt;
                if (asked)
                    m_compactPanel = asked;
                else if (layout.open.contains(Panel::terminal))
                    m_compactPanel = Panel::terminal;
            } else {
                m_compactPanel.reset();
            }
        }
        // A panel closed elsewhere (the menu, an agent) leaves the sheet.
        if (m_compactPanel && !layout.open.contains(*m_compactPanel))
            m_compactPanel.reset();
        rebuildColumns(layout);
        // A panel made for the first time in its form may need more than the pane gave it: the pass is
        // made again from where it started, with that width known, once (the panels are made by then).
        if (known && !decidedAgain && this->least(layout) != least) {
            m_compact = wasCompact;
            m_compactKnown = wasKnown;
            m_compactPanel = wasSheetPanel;
            m_refreshAgain = decidedAgain = true;
            continue;
        }
        // Widened from the sheet, a panel that found no room beside the thread stays narrow there, made
        // again with its toggle saying why.
        if (m_compact && m_compactPanel && layout.wide == m_compactPanel && before.wide != layout.wide
            && shownSession == session.id) {
            HarnessPanels::shared().setWide(*m_compactPanel, false, session.id);
            m_sheetPanel.reset();
            m_refreshAgain = true;
            continue;
        }
        presentSheet();
        updateNotice();
    } while (m_refreshAgain);
    m_refreshing = false;
    // The columns kept from the first pass take the widths now known.
    if (decidedAgain)
        layoutBody();
}

void HarnessPaneView::showThread(HarnessSession& session, const HarnessNavigation& navigation)
{
    noteShown();
    // Views of conversations that went have gone with them.
    for (auto entry = m_threads.begin(); entry != m_threads.end();)
        entry = entry.value() ? std::next(entry) : m_threads.erase(entry);
    std::erase_if(m_recentThreads, [this](const QUuid& id) { return !m_threads.contains(id); });

    HarnessThreadView* view = m_threads.value(session.id);
    if (!view) {
        view = new HarnessThreadView(m_store, m_project, session, m_brainPresentation, m_body);
        m_threads.insert(session.id, view);
        // Its composer's row decides how narrow the thread can be.
        connect(view, &HarnessThreadView::leastWidthChanged, this, [this, view] {
            if (view == m_thread)
                refresh();
        });
    }
    view->setNavigation(navigation);
    std::erase(m_recentThreads, session.id);
    m_recentThreads.push_back(session.id);
    while (m_recentThreads.size() > keptThreadViews) {
        delete m_threads.take(m_recentThreads.front()).data();
        m_recentThreads.erase(m_recentThreads.begin());
    }
    if (m_thread == view)
        return;
    if (m_thread)
        m_thread->hide();
    m_thread = view;
    layoutBody();
    view->show();
}

void HarnessPaneView::rebuildColumns(const HarnessPanels::Layout& layout)
{
    // The strips' counts make them again; the left column's pills are brought up to date in place.
    std::vector<std::pair<std::optional<int>, bool>> badges;
    if (m_compact)
        badges = {{int(m_agents.size()), m_agentsWaiting}, {int(m_mine.size()), false}};
    const ColumnsKey key {m_session->id, layout.open, layout.wide, m_compact, std::move(badges)};
    watchChanges();
    if (m_columnsKey == key) {
        updatePills();
        return;
    }
    const bool sameSession = m_columnsKey && m_columnsKey->session == key.session && m_columnsKey->compact == m_compact;
    const HarnessPanels::Layout before = m_layout;
    m_columnsKey = key;
    m_layout = layout;

    for (QWidget* old : std::initializer_list<QWidget*> {m_left, m_wideChanges, m_right, m_leftStrip, m_rightStrip})
        if (old) {
            old->hide();
            old->deleteLater();
        }
    m_left = nullptr;
    m_wideChanges = nullptr;
    m_right = nullptr;
    m_leftStrip = nullptr;
    m_rightStrip = nullptr;

    if (m_compact) {
        m_leftStrip = makeStrip(PL::leftList());
        m_rightStrip = makeStrip(PL::rightList());
    } else {
        if (layout.wide == Panel::changes) {
            auto* changes = new HarnessPanelColumn(
                QMargins(int(PL::columnLeadingPadding), int(PL::columnEdgePadding), 0, int(PL::columnEdgePadding)),
                m_body);
            changes->setSlots({makeDocked(Panel::changes), HarnessPanelColumn::Slot::Kind::panel}, false, {});
            m_wideChanges = changes;
        } else if (!layout.wide) {
            m_left = makeLeftColumn();
        }
        if (layout.wide != Panel::changes)
            m_right = makeRightColumn(layout);
    }
    // Placed before they show: never drawn, nor noted, where a new widget starts.
    if (sameSession && !m_compact)
        animateTo(before, layout);
    else
        layoutBody();
    for (QWidget* part : std::initializer_list<QWidget*> {m_left, m_wideChanges, m_right, m_leftStrip, m_rightStrip})
        if (part)
            part->show();
}

void HarnessPaneView::updatePills()
{
    for (PanelCard* card : m_body->findChildren<PanelCard*>()) {
        const std::optional<Panel> panel = enumFromString<Panel>(card->face().id);
        if ((panel && countsInPlace(*panel))
            || (m_left && m_left->isAncestorOf(card) && (panel == Panel::orchestrator || panel == Panel::threads))) {
            const PanelCard::Values pill = pillValues(*panel);
            card->setBadge(pill.count, pill.dot);
        }
    }
}

void HarnessPaneView::animateTo(const HarnessPanels::Layout& before, const HarnessPanels::Layout& after)
{
    // Opening and widening panels move the columns with an ease-out; the browser opens in place.
    static const QList<Panel> opening {Panel::orchestrator, Panel::library, Panel::threads, Panel::terminal,
                                       Panel::phone, Panel::editor, Panel::tasks, Panel::design, Panel::changes};
    static const QList<Panel> widening {Panel::design, Panel::changes, Panel::editor, Panel::tasks, Panel::browser,
                                        Panel::phone};
    const bool opened = std::any_of(opening.begin(), opening.end(), [&](Panel panel) {
        return before.open.contains(panel) != after.open.contains(panel);
    });
    const bool widened = std::any_of(widening.begin(), widening.end(), [&](Panel panel) {
        return (before.wide == panel) != (after.wide == panel);
    });
    // From where the columns are now, also in the middle of a move.
    m_from = m_shown;
    m_arrangement->stop();
    if ((!opened && !widened) || reduceMotion() || !isVisible()) {
        layoutBody();
        return;
    }
    m_arrangement->setDuration(widened ? 200 : 180);
    m_arrangement->start();
    // The first run starts at the value it already has and reports none.
    layoutBody();
}

void HarnessPaneView::layoutBody()
{
    const QRect area = m_body->rect();
    if (m_compact) {
        const int bar = m_thread ? m_thread->barHeight() + HarnessThreadView::transcriptGap : 0;
        const bool low = area.height() - 2 * (PanelCard::side + 2 * stripPadding) - bar < compactTranscriptRoom;
        const int padding = low ? shortStripPadding : stripPadding;
        const int side = low ? int(std::lround(PanelCard::side * shortStripScale)) : PanelCard::side;
        const int strip = side + 2 * padding;
        const auto placeStrip = [&](PanelPile* pile, int top) {
            if (!pile)
                return;
            pile->setScale(low ? shortStripScale : 1);
            pile->setGeometry(padding - PanelCard::margin, top + padding - PanelCard::margin,
                              area.width() - 2 * padding + 2 * PanelCard::margin, side + 2 * PanelCard::margin);
        };
        placeStrip(m_leftStrip, 0);
        placeStrip(m_rightStrip, area.height() - strip);
        noteArrangement();
        if (m_thread)
            m_thread->setGeometry(0, strip, area.width(), std::max(0, area.height() - 2 * strip));
        if (m_notice && m_thread)
            m_notice->setGeometry(m_thread->geometry());
        return;
    }
    PL::Expanded parts = PL::expanded(m_layout, area.width(), least(m_layout));
    if (m_arrangement->state() == QAbstractAnimation::Running) {
        parts = paneMix(m_from, parts, m_arrangement->currentValue().toReal());
        parts.thread = std::max(0.0, area.width() - parts.leading - parts.leadingDivider - parts.trailingDivider
                                          - parts.trailing);
    }
    m_shown = parts;
    noteArrangement();
    double x = 0;
    const auto place = [&](QWidget* widget, double width) {
        if (widget)
            widget->setGeometry(int(std::round(x)), 0, int(std::round(x + width)) - int(std::round(x)), area.height());
        x += width;
    };
    place(m_left ? static_cast<QWidget*>(m_left) : m_wideChanges, parts.leading);
    x += parts.leadingDivider;
    place(m_thread, parts.thread);
    x += parts.trailingDivider;
    place(m_right, parts.trailing);
    if (m_notice && m_thread)
        m_notice->setGeometry(m_thread->geometry());
}

void HarnessPaneView::updateNotice()
{
    const RemoteSessionLoading::Phase phase = RemoteSessionLoading::presentation(m_project, m_session);
    // Its own Retry may be what changed the phase: a notice goes later.
    const auto dropNotice = [this] {
        if (QWidget* old = std::exchange(m_notice, nullptr)) {
            old->hide();
            old->deleteLater();
        }
        m_noticePhase.reset();
    };
    if (phase.kind == RemoteSessionLoading::Phase::Kind::ready) {
        dropNotice();
        return;
    }
    if (!m_notice || m_noticePhase != phase) {
        dropNotice();
        const Project project = m_project;
        m_notice = new RemoteSessionsLoadingView(RemoteSessionLoading::hostName(project), phase, false,
                                                 [project] { RemoteSessionLoading::retry(project); }, m_body);
        m_noticePhase = phase;
    }
    if (m_thread)
        m_notice->setGeometry(m_thread->geometry());
    m_notice->show();
    m_notice->raise();
}

void HarnessPaneView::followHost(const QString& hostID)
{
    // The panel reads the designs through the host it was made with.
    if (m_project.hostID != hostID || !HostRegistry::shared().liveHost(hostID)
        || !m_layout.open.contains(Panel::design))
        return;
    m_columnsKey.reset();
    if (m_sheetPanel == Panel::design)
        m_sheetPanel.reset();
    refresh();
}

void HarnessPaneView::lookAtChanges()
{
    const bool known = !m_project.hostID || HostRegistry::shared().liveHost(*m_project.hostID);
    ChangesModel* wanted = isVisible() && known && m_session ? &changesModel() : nullptr;
    if (wanted == m_lookedAtChanges)
        return;
    if (m_lookedAtChanges)
        m_lookedAtChanges->stopAutoRefresh();
    m_lookedAtChanges = wanted;
    if (wanted)
        wanted->startAutoRefresh();
}

void HarnessPaneView::noteArrangement()
{
    // For drivers from outside: places noted while the columns move are passing. Noted after the replaced
    // cards noted that they went, so a card drawn after "columns" is drawn in them.
    // A pane that noted a move notes its end, shown or not.
    if (!isVisible() && !m_notedMoving)
        return;
    const bool moving = m_arrangement->state() == QAbstractAnimation::Running;
    m_notedMoving = moving && !m_compact;
    Diagnostics::note(QStringLiteral("sessionPane"), m_compact ? QStringLiteral("strips")
                                                     : moving  ? QStringLiteral("moving")
                                                               : QStringLiteral("columns"));
}

void HarnessPaneView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), appSurface(colorScheme(palette())));
}

void HarnessPaneView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The body has its new size once the layout ran.
    QWidget::layout()->activate();
    refresh();
    layoutBody();
}

void HarnessPaneView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    noteShown();
    lookAtChanges();
}

void HarnessPaneView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    lookAtChanges();
}

void HarnessPaneView::noteShown()
{
    // Once for each conversation the pane comes to show.
    if (!m_session || m_notedSession == m_session->id || !isVisible())
        return;
    m_notedSession = m_session->id;
    Diagnostics::note(QStringLiteral("project"), m_project.name);
    Diagnostics::note(QStringLiteral("session"), uuidText(m_session->id).left(8));
}

// ---- The compact sheet --------------------------------------------------------------------------------

void HarnessPaneView::openRequested(Panel panel, const QUuid& conversationID)
{
    // While compact, a panel opened in the shown conversation comes up in the sheet.
    if (m_compact && m_session && conversationID == m_session->id)
        setCompactPanel(panel);
}

void HarnessPaneView::setCompactPanel(std::optional<Panel> panel)
{
    // The sheet shows only an open panel, and one at a time: the panel it
    // covers is closed, so what the panels say is open is what is on screen.
    if (panel && !m_layout.open.contains(*panel))
        openBinding(*panel).set(true);
    if (const std::optional<Panel> covered = std::exchange(m_compactPanel, panel); covered && panel && covered != panel)
        openBinding(*covered).set(false);
    presentSheet();
}

void HarnessPaneView::dismissSheet()
{
    if (const std::optional<Panel> shown = std::exchange(m_compactPanel, std::nullopt))
        openBinding(*shown).set(false);
    presentSheet();
}

HarnessPanels::Layout HarnessPaneView::shownLayout(const QUuid& conversationID)
{
    HarnessPanels::Layout layout = HarnessPanels::shared().layout(conversationID);
    // The orchestrator or changes opened takes the library's place.
    if (layout.open.contains(Panel::orchestrator) || layout.open.contains(Panel::changes))
        m_libraryOpen = false;
    if (m_libraryOpen)
        layout.open.insert(Panel::library);
    return layout;
}

void HarnessPaneView::setLibraryOpen(bool open)
{
    if (open == m_libraryOpen || !m_session)
        return;
    if (open) {
        const QUuid id = m_session->id;
        for (const Panel sibling : HarnessPanels::siblings(Panel::library))
            if (HarnessPanels::shared().isOpen(sibling, id))
                HarnessPanels::shared().setOpen(sibling, false, id);
    }
    m_libraryOpen = open;
    refresh();
}

void HarnessPaneView::presentSheet()
{
    if (m_sheet && m_sheetPanel == m_compactPanel)
        return;
    if (m_sheet) {
        // The sheet may be handling the event that ended it.
        m_sheet->hide();
        m_sheet->deleteLater();
        m_sheet = nullptr;
        if (!m_compactPanel && m_thread && m_thread->isVisible())
            m_thread->composer()->setFocused();
    }
    m_sheetPanel = m_compactPanel;
    // For drivers from outside: which panel the sheet shows.
    Diagnostics::note(QStringLiteral("sessionSheet"), m_compactPanel ? toString(*m_compactPanel) : QStringLiteral("none"));
    if (!m_compactPanel)
        return;
    SettingsModalSurface::Panel frame;
    frame.size = [this](QSize) {
        return QSize(std::min(620, std::max(width() - 40, 380)), 380);
    };
    // The panel's own text fields (a thread chat's message box) hold the keys: Escape closes it from there too.
    frame.escape = SettingsModalEscape::Field::closes;
    m_sheet = new SettingsModalSurface(compactPanelContent(*m_compactPanel), [this] { dismissSheet(); }, this, frame);
    m_sheet->show();
    m_sheet->raise();
    // Keys go to the sheet, never to the message box behind it.
    m_sheet->setFocusPolicy(Qt::StrongFocus);
    m_sheet->setFocus();
}

} // namespace mirovanti
