// The session pane's panel column: the left column, the right column's
// slots, the cards of the compact strips, the compact sheet's content, the
// panels they hold and the thread actions those panels call back.

#include "core/Foundation/EnumNames.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Parts/HarnessThreads.h"
#include "app/Style/SystemStyle.h"
#include "app/Models/AppSettings.h"
#include "app/Host/HostRegistry.h"
#include "app/Terminal/TerminalController.h"
#include "app/Terminal/TerminalRegistry.h"
#include "app/Views/SessionPane/HarnessPaneView.h"
#include "app/Views/SessionPane/HarnessPanelColumn.h"
#include "app/Views/SessionPane/HarnessThreadView.h"
#include "app/Views/SessionPane/PanelCard.h"
#include "app/Views/TerminalCard/SideCardFrame.h"
#include "app/Design/DesignMigration.h"
#include "app/Design/WorkDesignStudioController.h"
#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Views/DesignPanel/HarnessDesignPanel.h"
#include "core/Design/DesignSelection.h"
#include "core/Foundation/Error.h"
#include "core/Models/AppPaths.h"
#include "core/Host/ProjectHost.h"
#include "app/Views/BrowserPanel/HarnessBrowserPanel.h"
#include "app/Web/WebRegistry.h"
#include "app/Views/PhonePanel/HarnessPhonePanel.h"
#include "app/Harness/Phone/PhoneStage.h"
#include "app/Web/BrowserSplit.h"
#include "app/Tasks/TaskStore.h"
#include "app/Views/TaskPane/HarnessTasksPanel.h"
#include "app/Views/AgentLibrary/AgentLibraryPanel.h"
#include "app/Views/EditorCard/HarnessEditorPanel.h"
#include "app/Views/ChangesCard/HarnessChangesPanel.h"
#include "app/Changes/ChangesModel.h"
#include "app/Store/ProjectStore.h"
#include "app/Views/TerminalCard/HarnessTerminalPanel.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Widgets/Alerts.h"
#include "app/Widgets/AppWindows.h"
#include "app/Widgets/SettingsModal.h"
#include "app/Views/ThreadPanels/ThreadPanel.h"
#include "core/Agent/BuildJob.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QGridLayout>
#include <QPainter>
#include <QWindow>

namespace mirovanti {

namespace {

namespace PPL = HarnessPaneLayout;
using PanelSlot = HarnessPanelColumn::Slot;

// The panels that can take the wide place.
bool panelCanBeWide(HarnessPanels::Panel panel)
{
    using P = HarnessPanels::Panel;
    // Orchestrator, threads, terminal and library are left out: makeDocked and compactPanelContent
    // pass makePanel no wide binding for them.
    return panel == P::changes || panel == P::browser || panel == P::phone || panel == P::editor || panel == P::tasks
        || panel == P::design;
}

// The compact sheet's card: the panel on the app surface, padded 12.
class CompactSheetCard : public QWidget {
public:
    explicit CompactSheetCard(QWidget* panel)
    {
        auto* stack = new QGridLayout(this);
        stack->setContentsMargins(12, 12, 12, 12);
        // Adding the panel to the layout makes this card its parent, so the panel is destroyed
        // together with the card.
        stack->addWidget(panel, 0, 0);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintSurfaceCard(painter, QRectF(rect()), SettingsModalSurface::panelRadius, palette(), 0);
    }
};

} // namespace

// Pairs a getter and a setter for a panel's open state. The library's state lives in this pane, so
// its binding captures the pane and must not be used after it. The other panels go through the
// shared HarnessPanels, keyed by session.
PanelBinding HarnessPaneView::openBinding(Panel panel)
{
    if (panel == Panel::library)
        return {[this] { return m_libraryOpen; }, [this](bool open) { setLibraryOpen(open); }};
    // The id is copied now, so a binding keeps addressing the session it was made for even if
    // m_session changes later; a panel that must follow the new session needs a new binding.
    // Without a session the id is null.
    const QUuid id = m_session ? m_session->id : QUuid();
    return {[panel, id] { return HarnessPanels::shared().isOpen(panel, id); },
            [panel, id](bool open) { HarnessPanels::shared().setOpen(panel, open, id); }};
}

PanelBinding HarnessPaneView::wideBinding(Panel panel)
{
    // Copied for the same reason as in openBinding: the wide state read and written later is that
    // of the session present when the binding was made.
    const QUuid id = m_session ? m_session->id : QUuid();
    return {[panel, id] { return HarnessPanels::shared().isWide(panel, id); },
            [panel, id](bool wide) { HarnessPanels::shared().setWide(panel, wide, id); }};
}

QWidget* HarnessPaneView::makePanel(Panel panel, PanelBinding isExpanded, std::optional<PanelBinding> isWide,
                                    bool fromColumn)
{
    // The terminal panel takes no binding, just a callback that writes false to the open state.
    if (panel == Panel::terminal)
        return new HarnessTerminalPanel(m_store, TerminalRegistry::shared(), AppSettings::shared(), m_project,
                                        [set = isExpanded.set] { set(false); });
    if (panel == Panel::orchestrator || panel == Panel::threads)
        return makeThreadPanel(panel, std::move(isExpanded), fromColumn);
    if (panel == Panel::tasks)
        return new HarnessTasksPanel(m_store, m_project, std::move(isExpanded),
                                     isWide.value_or(PanelBinding {[] { return false; }, [](bool) {}}));
    if (panel == Panel::editor)
        return new HarnessEditorPanel(m_store, m_project, std::move(isExpanded),
                                      isWide.value_or(PanelBinding {[] { return false; }, [](bool) {}}));
    if (panel == Panel::changes)
        return new HarnessChangesPanel(m_store, m_project, changesModel().path(), std::move(isExpanded),
                                       isWide.value_or(PanelBinding {[] { return false; }, [](bool) {}}));
    if (panel == Panel::library)
        return new AgentLibraryPanel({m_project, m_session ? m_session->id : QUuid(), std::move(isExpanded),
                                      ProjectStore::host(m_project)},
                                     m_store);
    // The last argument lets the panel ask for its closed card; each call builds a new one with
    // the values of that moment.
    if (panel == Panel::browser)
        return new HarnessBrowserPanel(m_store, WebRegistry::shared(), m_project, std::move(isExpanded),
                                       isWide.value_or(PanelBinding {[] { return false; }, [](bool) {}}),
                                       [this] { return closedCard(Panel::browser); });
    if (panel == Panel::phone) {
        const QUuid projectID = m_project.id;
        return new HarnessPhonePanel(
            m_project, std::move(isExpanded), isWide.value_or(PanelBinding {[] { return false; }, [](bool) {}}),
            PhoneStage::stage(m_project), [this] { return closedCard(Panel::phone); },
            [store = QPointer(&m_store), projectID](const QString& address) {
                // The callback holds the store through a QPointer and the project by id, because
                // either may be gone when an address arrives. A tab is added only if both still
                // exist.
                BrowserSplit::shared().open(projectID);
                if (store && store->project(projectID))
                    store->addBrowserTab(projectID, address, true);
            });
    }
    return makeDesignPanel(std::move(isExpanded),
                           isWide.value_or(PanelBinding {[] { return false; }, [](bool) {}}));
}

// Gathers what the design panel needs as callbacks, so it does not reach into the store itself.
// They capture values, the shared host and a QPointer to the store rather than the pane; the
// closed card callback at the end is the one that captures the pane.
QWidget* HarnessPaneView::makeDesignPanel(PanelBinding isExpanded, PanelBinding isWide)
{
    const std::shared_ptr<ProjectHost> host = ProjectStore::host(m_project);
    const QUuid projectID = m_project.id;
    const QString path = m_project.path;
    const QPointer<ProjectStore> store(&m_store);
    HarnessDesignPanel::Services services;
    services.workspace = &DesignWorkspace::workspace(path, host, projectID);
    services.hostID = host->id();
    services.isRemote = host->isRemote();
    // A remote project's path is kept as it is, because QFileInfo would look it up on this
    // machine. A local one has its symlinks resolved; canonicalFilePath is empty for a path that
    // does not exist, and then the plain path is used.
    services.resolvedWorkRoot = host->isRemote() || QFileInfo(path).canonicalFilePath().isEmpty()
        ? path
        : QFileInfo(path).canonicalFilePath();
    services.setDesignProject = [store, projectID, host](const std::optional<WorkDesignContext>& context,
                                                         const std::optional<QString>& legacyRoot) {
        // With the store gone, the caller still gets a finished future to wait on instead of one
        // that never completes.
        return store ? store->setDesignProject(context, projectID, host, legacyRoot) : QtFuture::makeReadyFuture();
    };
    // Looks the project up again on each call, since the copy held by the pane would not show a
    // link made later. A missing store or project reads as no link.
    services.linkedID = [store, projectID]() -> std::optional<QUuid> {
        const std::optional<Project> project = store ? store->project(projectID) : std::nullopt;
        return project ? project->designProjectID : std::nullopt;
    };
    services.savedSelection = [projectID] { return WorkDesignStudioController::shared().state(projectID).selectedID; };
    const QString legacyFolder = AppPaths::support(QStringLiteral("design"), true);
    // The migration object is built anew per call, so it works on the store's current projects;
    // without a store it gets an empty list.
    services.unlinked = [store, legacyFolder] {
        return DesignMigration(legacyFolder, store ? store->projects() : std::vector<Project>()).unlinked();
    };
    services.sourceRoot = [store, legacyFolder](const DesignProject& design) {
        return DesignMigration(legacyFolder, store ? store->projects() : std::vector<Project>()).sourceRoot(design);
    };
    services.userUnlinked = [path, remote = host->isRemote()] {
        // Answered before the selection is read, because the path of a remote project does not
        // name a folder on this machine.
        if (remote)
            return false;
        try {
            return DesignSelection::state(path).kind == DesignSelection::State::Kind::cleared;
        } catch (const Error&) {
            // A selection file that cannot be read or decoded records no unlinking.
            return false;
        }
    };
    return new HarnessDesignPanel(m_project, std::move(isExpanded), std::move(isWide), std::move(services),
                                  [this] { return closedCard(Panel::design); });
}

// Sets up one panel class for two lists: the orchestrator shows m_agents and remembers its open
// thread in m_openThread, the side panel uses m_mine and m_openSideThread. The callbacks read
// these members when called, so the panel sees current lists without being rebuilt, but they must
// not run after the pane is gone. Only the side panel gets an onNew callback.
QWidget* HarnessPaneView::makeThreadPanel(Panel panel, PanelBinding isExpanded, bool fromColumn)
{
    ThreadPanel::Inputs inputs;
    inputs.project = m_project;
    inputs.isExpanded = std::move(isExpanded);
    if (panel == Panel::orchestrator) {
        inputs.kind = ThreadPanel::Kind::orchestrator;
        inputs.onClose = [projectID = m_project.id](const QUuid& id) {
            // The question can be asked only where the worker's session is found. When the lookup
            // gives null, the condition is false and the close goes ahead by id.
            if (HarnessSession* worker = HarnessSession::thread(id, projectID); worker && !mayCloseWorker(*worker))
                return;
            HarnessSession::closeWorker(id, projectID);
        };
        inputs.threads = [this] { return m_agents; };
        inputs.openThread = [this] { return m_openThread; };
        inputs.setOpenThread = [this](const std::optional<QUuid>& id) { m_openThread = id; };
    } else {
        inputs.kind = ThreadPanel::Kind::side;
        inputs.onClose = [this](const QUuid& id) { closeThread(id); };
        inputs.threads = [this] { return m_mine; };
        inputs.openThread = [this] { return m_openSideThread; };
        inputs.setOpenThread = [this](const std::optional<QUuid>& id) { m_openSideThread = id; };
        inputs.onNew = [this, fromColumn](bool sharesContext) { newSideThread(sharesContext, fromColumn); };
    }
    return new ThreadPanel(std::move(inputs), BuildJobs::shared());
}

// Computes the face, count, dot and help of a closed panel's card. It starts with values common to
// all panels, then each block overrides what its panel knows better; editor and design keep the
// common ones. closedCard uses the whole result, while makeStrip takes parts of it, so a change
// here shows in both forms of the pane.
PanelCard::Values HarnessPaneView::pillValues(Panel panel) const
{
    const QString label = HarnessPanels::label(panel);
    PanelCard::Values card;
    card.face = {toString(panel), HarnessPanels::icon(panel), label};
    card.tint = systemColor(m_project.tint, palette());
    card.help = QStringLiteral("Open ") + label;
    if (panel == Panel::terminal) {
        // The terminals that run: one never opened, or whose shell ended (a server's, when its host went), is not.
        card.count = int(std::count_if(m_project.sessions.begin(), m_project.sessions.end(), [](const SessionSpec& spec) {
            // existingController is only asked for what is already there; a null result means the
            // session has no controller and is not counted. Three sessions with one running shell
            // therefore give 1.
            const TerminalController* shell = TerminalRegistry::shared().existingController(spec.id);
            return shell && shell->isRunning();
        }));
        card.help = QStringLiteral("This project's terminal sessions");
    }
    if (panel == Panel::tasks)
        card.count = HarnessTasksPanel::openCount(TaskStore::store(m_project).plan());
    if (panel == Panel::browser) {
        card.count = int(m_project.browserTabs.size());
        card.help = QString::fromUtf8(HarnessBrowserPanel::help);
    }
    if (panel == Panel::phone) {
        const PhoneStage& phone = PhoneStage::stage(m_project);
        // The dot appears only in the running state; in the server's other states the card keeps
        // its default.
        if (phone.server().state().kind == DevServer::State::Kind::running)
            card.dot = systemColor(TintColor::green, palette());
        card.help = QString::fromUtf8(HarnessPhonePanel::help);
    }
    // A server's changes are not known while its host is away.
    if (panel == Panel::changes && (!m_project.hostID || HostRegistry::shared().liveHost(*m_project.hostID)))
        card.count = HarnessChangesPanel::count(changesModel());
    if (panel == Panel::library) {
        card.count = int(AgentLibrary::library(m_project.path, ProjectStore::host(m_project)).agents().size());
        card.help = QStringLiteral("The agents you have defined for this project");
    }
    // The thread panels' pills count their live threads and light on a reply or a question.
    if (panel == Panel::orchestrator || panel == Panel::threads) {
        // Chooses the model's kind and the matching list together: a mismatch would count one
        // panel's threads on the other's card.
        const bool orchestrator = panel == Panel::orchestrator;
        const ThreadPanelModel model =
            ThreadPanelModel::make(orchestrator ? ThreadPanelModel::Kind::orchestrator : ThreadPanelModel::Kind::side,
                                   orchestrator ? m_agents : m_mine, std::nullopt, BuildJobs::shared().jobs());
        card.count = int(model.live.size());
        if (model.attention)
            card.dot = systemColor(TintColor::orange, palette());
        card.help = orchestrator ? QStringLiteral("The agents working on pieces of this session")
                                 : QStringLiteral("Your own threads \u2014 a second question without losing your place");
    }
    return card;
}

// The model depends on the session's working path, falling back to the project's own path without
// a session. A change of session can therefore yield a different model, and watchChanges has to
// run again to follow it.
ChangesModel& HarnessPaneView::changesModel() const
{
    return ChangesModel::model(m_project, m_session ? m_session->workingPath() : m_project.path);
}

void HarnessPaneView::watchChanges()
{
    // Drops the previous connection first. Otherwise repeated calls would pile up connections, and
    // a model no longer shown would still trigger updatePills.
    disconnect(m_changesWatch);
    m_changesWatch = connect(&changesModel(), &ChangesModel::changed, this, &HarnessPaneView::updatePills);
    lookAtChanges();
}

// Tells makeStrip which cards take their count and dot from pillValues. Orchestrator and threads
// are counted there directly, and the rest show no count in the strip.
bool HarnessPaneView::countsInPlace(Panel panel)
{
    return panel == Panel::tasks || panel == Panel::terminal || panel == Panel::changes || panel == Panel::phone
        || panel == Panel::library;
}

PanelCard* HarnessPaneView::closedCard(Panel panel)
{
    PanelCard::Values card = pillValues(panel);
    // Copies only the setter out of the binding; the card needs to open the panel, not to read its
    // state.
    card.open = [set = openBinding(panel).set] { set(true); };
    return new PanelCard(card);
}

// Builds a panel for a column and records its minimum width, which least() later uses to decide
// whether the columns fit. A panel that was never docked has no record.
QWidget* HarnessPaneView::makeDocked(Panel panel)
{
    QWidget* docked = makePanel(panel, openBinding(panel),
                                panelCanBeWide(panel) ? std::optional(wideBinding(panel)) : std::nullopt, true);
    // The key includes whether the panel is wide, since the same panel may need a different width
    // in each form; docking it again overwrites the earlier figure.
    m_panelLeast[{panel, m_layout.wide == panel}] = docked->minimumSizeHint().width();
    return docked;
}

// Gathers the minimum widths that the layout functions take for a given layout, which need not be
// the current one: roomToWiden passes a trial layout. It builds no panels and relies on what
// makeDocked measured.
PPL::Least HarnessPaneView::least(const HarnessPanels::Layout& layout) const
{
    PPL::Least least;
    // The thread can raise its minimum above the default of 420 but not lower it.
    if (m_thread)
        least.thread = std::max(least.thread, double(m_thread->leastWidth()));
    const auto docked = [&](std::optional<Panel> panel) {
        const auto known = panel ? m_panelLeast.find({*panel, layout.wide == panel}) : m_panelLeast.end();
        // An unmeasured panel counts as 0, leaving just the column's padding, so the fixed widths
        // in the layout functions decide until it has been docked in that form.
        return known == m_panelLeast.end() ? 0.0 : double(known->second);
    };
    if (layout.wide == Panel::changes) {
        least.leading = PPL::columnLeadingPadding + docked(Panel::changes);
    } else if (!layout.wide) {
        // The slots are stacked, so the wider one sets the need. Panels of 300 and 340 give 26 +
        // 340 = 366, which pushes the left column past its usual 364. With a panel other than
        // changes wide, the left column is not shown and leading stays 0.
        const PPL::LeftColumn left = PPL::leftColumn(layout);
        least.leading = PPL::columnLeadingPadding + std::max(docked(left.top), docked(left.bottom));
    }
    const PPL::RightColumn right = PPL::rightColumn(layout);
    // The top counts only if hasTop is set, as rightColumn may name a top panel that is not shown.
    // While changes is wide this figure has no effect, because rightColumnWidth then reads leading
    // alone.
    least.trailing = PPL::columnEdgePadding + std::max(docked(right.hasTop ? right.top : std::nullopt), docked(right.bottom));
    return least;
}

// Tries the widening on a copy of the layout and asks whether the pane would be compact, leaving
// m_layout untouched.
bool HarnessPaneView::roomToWiden(Panel panel) const
{
    HarnessPanels::Layout widened = m_layout;
    // The siblings are closed in the trial so that they neither take the slot nor add to the least
    // width.
    for (const Panel sibling : HarnessPanels::siblings(panel))
        widened.open.remove(sibling);
    widened.open.insert(panel);
    widened.wide = panel;
    // With a thread least of 420 and a panel that needs no more than 320, the limit is a pane of
    // 740: there 420 + 320 just fits, while 739 is too narrow.
    return !PPL::isCompact(widened, paneWidth(), least(widened));
}

HarnessPanelColumn* HarnessPaneView::makeLeftColumn()
{
    const PPL::LeftColumn slots = PPL::leftColumn(m_layout);
    // An open slot holds its docked panel alone; the cards of the slot's other panels are built
    // only when none of them is open.
    const auto slotFor = [this](std::optional<Panel> open, QList<Panel> closed) -> PanelSlot {
        if (open)
            return {makeDocked(*open), PanelSlot::Kind::panel};
        std::vector<PanelCard*> cards;
        for (const Panel panel : closed)
            cards.push_back(closedCard(panel));
        return {new PanelPile(std::move(cards), false), PanelSlot::Kind::pile};
    };
    auto* column = new HarnessPanelColumn(QMargins(int(PPL::columnLeadingPadding), int(PPL::columnEdgePadding), 0,
                                                   int(PPL::columnEdgePadding)),
                                          m_body);
    // The middle argument is the flexible space between the slots, which makeRightColumn takes
    // from its layout; the left column has it in every case.
    column->setSlots(slotFor(slots.top, {Panel::orchestrator, Panel::changes, Panel::library}), true,
                     slotFor(slots.bottom, {Panel::threads, Panel::terminal}));
    return column;
}

HarnessPanelColumn* HarnessPaneView::makeRightColumn(const HarnessPanels::Layout& layout)
{
    const PPL::RightColumn slots = PPL::rightColumn(layout);
    PanelSlot top;
    // hasTop is tested before top, since a top panel can be named while tasks or design is wide.
    // The slot then stays empty and that panel is not built.
    if (slots.hasTop) {
        if (slots.top)
            top = {makeDocked(*slots.top), PanelSlot::Kind::panel, !slots.topUnlimited};
        else
            top = {new PanelPile({closedCard(Panel::browser), closedCard(Panel::phone), closedCard(Panel::editor)},
                                 true),
                   PanelSlot::Kind::pile};
    }
    PanelSlot bottom;
    // Unlike the top, the bottom slot is filled in every case, by a panel or by the pile of its
    // two cards. The third field is the negation of the unlimited flag, as for the top.
    if (slots.bottom)
        bottom = {makeDocked(*slots.bottom), PanelSlot::Kind::panel, !slots.bottomUnlimited};
    else
        bottom = {new PanelPile({closedCard(Panel::tasks), closedCard(Panel::design)}, true), PanelSlot::Kind::pile};
    auto* column = new HarnessPanelColumn(
        QMargins(0, int(PPL::columnEdgePadding), int(PPL::columnEdgePadding), int(PPL::columnEdgePadding)), m_body);
    column->setSlots(top, slots.spacer, bottom);
    return column;
}

// Builds the cards that stand in for a column in the compact form. They look like the column's
// closed cards but lead to the sheet instead of opening the panel in its column.
PanelPile* HarnessPaneView::makeStrip(const QList<Panel>& panels)
{
    std::vector<PanelCard*> cards;
    for (const Panel panel : panels) {
        PanelCard::Values card;
        const QString label = HarnessPanels::label(panel);
        card.face = {toString(panel), HarnessPanels::icon(panel), label};
        card.tint = systemColor(m_project.tint, palette());
        if (panel == Panel::orchestrator) {
            // Thread cards count their whole list here, whereas pillValues counts the live threads
            // of the model. Only the orchestrator's card can get a dot, from m_agentsWaiting.
            card.count = int(m_agents.size());
            if (m_agentsWaiting)
                card.dot = systemColor(TintColor::orange, palette());
        } else if (panel == Panel::threads) {
            card.count = int(m_mine.size());
        } else if (countsInPlace(panel)) {
            // As the column's cards count, so the count does not change with the pane's form.
            const PanelCard::Values pill = pillValues(panel);
            card.count = pill.count;
            card.dot = pill.dot;
        }
        // The library's card says what it holds in either form.
        card.help = panel == Panel::library ? pillValues(panel).help : QStringLiteral("Open ") + label;
        // Hands the panel to setCompactPanel, while closedCard writes the open state through
        // openBinding.
        card.open = [this, panel] { setCompactPanel(panel); };
        cards.push_back(new PanelCard(card));
    }
    return new PanelPile(std::move(cards), false, PanelPile::Form::strip, m_body);
}

// Wraps a panel for the compact sheet with a binding of its own, so that the panel's close button
// also ends the sheet. Where widening would not fit, the panel's frame is told to refuse it with a
// reason; the frame is looked for among the panel's direct children, and a panel without one there
// is left as it is.
QWidget* HarnessPaneView::compactPanelContent(Panel panel)
{
    // The panel stays open while the sheet shows it; closing it ends the sheet.
    PanelBinding sheet {[] { return true; },
                        [this, close = openBinding(panel).set](bool open) {
                            // The panel already counts as open in the sheet, so a request to open
                            // it changes nothing.
                            if (open)
                                return;
                            close(false);
                            setCompactPanel(std::nullopt);
                        }};
    const bool canBeWide = panelCanBeWide(panel);
    // Passing false for fromColumn means that a side thread started in the sheet does not open the
    // threads panel in the column as well.
    QWidget* shown = makePanel(panel, std::move(sheet), canBeWide ? std::optional(wideBinding(panel)) : std::nullopt,
                               false);
    // Widened, it would stay in the sheet: the toggle says so instead of lighting up for nothing.
    if (canBeWide && !roomToWiden(panel))
        if (auto* frame = shown->findChild<SideCardFrame*>(QString(), Qt::FindDirectChildrenOnly))
            frame->refuseWidening(QStringLiteral("The window is too narrow to give %1 most of the pane beside the "
                                                 "conversation: widen the window or fold the sidebar.")
                                      .arg(pillValues(panel).face.label));
    return new CompactSheetCard(shown);
}

// ---- Thread actions ------------------------------------------------------------------------------------

HarnessSession& HarnessPaneView::newThread(std::optional<ThreadKind> kind, bool sharesContext)
{
    // The project's current session becomes the parent of the new thread in both branches below.
    HarnessSession& parent = HarnessSession::session(m_project);
    if (m_project.hostID) {
        // A project on a server runs its threads there: a mirror made on the host, unselected. The
        // host decides what the thread shares.
        HarnessSession& mirror = HarnessSession::makeRemote(m_project, parent.id, false, kind, true, false);
        // Both branches bump the shared HarnessThreads once the thread exists, so a new way of
        // creating threads should do the same.
        HarnessThreads::shared().bump();
        return mirror;
    }
    HarnessSession& thread = HarnessSession::open(m_project, parent.id, false);
    // Kind and context sharing are set before persist, so that the saved thread includes them.
    thread.kind = kind;
    thread.sharesContext = sharesContext;
    HarnessSession::persist(m_project.id, thread.id);
    HarnessThreads::shared().bump();
    return thread;
}

HarnessSession& HarnessPaneView::newChildThread(ThreadKind kind, bool fromColumn)
{
    // Taken before the thread is created, so the id is certain to name the session it was started
    // from, which is the one whose panel is opened below.
    const QUuid parent = HarnessSession::session(m_project).id;
    HarnessSession& thread = newThread(kind, true);
    // The orchestrator panel reads this member through its openThread callback, which is how the
    // new thread becomes the one it shows.
    m_openThread = thread.id;
    if (fromColumn)
        HarnessPanels::shared().open(Panel::orchestrator, parent);
    return thread;
}

// The counterpart of newChildThread for the user's own threads: it has no kind, lets the caller
// choose whether context is shared, and selects the thread in m_openSideThread so the two panels
// keep separate selections.
HarnessSession& HarnessPaneView::newSideThread(bool sharesContext, bool fromColumn)
{
    const QUuid parent = HarnessSession::session(m_project).id;
    HarnessSession& thread = newThread(std::nullopt, sharesContext);
    m_openSideThread = thread.id;
    // Opened only for a request from the column; from the compact sheet the thread is selected
    // without touching the column's layout.
    if (fromColumn)
        HarnessPanels::shared().open(Panel::threads, parent);
    return thread;
}

void HarnessPaneView::closeThread(const QUuid& id)
{
    // Side threads close without a question; mayCloseWorker guards the orchestrator's workers
    // alone.
    HarnessSession::close(id, m_project.id);
}

// Returns true when the close may go ahead: at once if no unintegrated files are found, otherwise
// as the user answers. It can block on a dialog, and it closes nothing itself.
bool HarnessPaneView::mayCloseWorker(HarnessSession& worker)
{
    // What the checkout holds now: a turn cut off by a crash left no list of its files.
    QStringList unintegrated = worker.unintegratedFiles();
    // The workspace is read back before it is looked at below. The recorded list taken above
    // remains the answer if there is no workspace.
    worker.readBackWorkspace();
    if (const std::optional<EngineWorkspace>& workspace = worker.isolatedWorkspace()) {
        try {
            // The checkout's list replaces the recorded one rather than adding to it: none
            // recorded but two changed files asks about 2, and three recorded but a checkout
            // without changes asks nothing. If changes() throws, the assignment never happens and
            // the recorded list stands.
            unintegrated = workspace->changes().files;
        } catch (const std::exception& error) {
            qInfo("Mirovanti: the worktree's changes could not be listed: %s", error.what());
        }
    }
    return unintegrated.isEmpty() || closeUnintegratedQuestion()(worker.title(), int(unintegrated.size()));
}

// Hands out a reference to one function object kept for the whole run, so assigning to it replaces
// the dialog for all later calls. A replacement must return true to allow the close.
std::function<bool(const QString& title, int files)>& HarnessPaneView::closeUnintegratedQuestion()
{
    static std::function<bool(const QString&, int)> question = [](const QString& title, int files) {
        std::unique_ptr<QMessageBox> box(makeWarningAlert(
            QStringLiteral("Close “%1”?").arg(title),
            (files == 1 ? QStringLiteral("Its change to 1 file was never integrated.")
                        : QStringLiteral("Its changes to %1 files were never integrated.").arg(files))
                + QStringLiteral(" Closing removes its worktree; the changes are kept as a patch."),
            AppWindows::shared().mainWindow()));
        // The title is part of the text, and the default format would render anything in it that
        // looks like rich text.
        box->setTextFormat(Qt::PlainText);
        QPushButton* close = box->addButton(QStringLiteral("Close Thread"), QMessageBox::DestructiveRole);
        QPushButton* keep = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        // Return and Escape both lead to Cancel, so closing the thread takes a deliberate choice.
        box->setDefaultButton(keep);
        box->setEscapeButton(keep);
        // Noted once the box has the keyboard, which is when Escape answers it.
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, box.get(), [&box, title](QWindow* focused) {
            if (focused && focused == box->windowHandle())
                Diagnostics::note(QStringLiteral("close unintegrated question"), title);
        });
        // Runs a nested event loop until the box is answered, so other events are handled before
        // this function returns.
        box->exec();
        // Replaces the noted title with an empty text once the question is over.
        Diagnostics::note(QStringLiteral("close unintegrated question"), QString());
        // Compares with the one button that agrees, so dismissing the box in another way counts as
        // a refusal.
        return box->clickedButton() == close;
    };
    return question;
}

} // namespace mirovanti
