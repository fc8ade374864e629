#pragma once

// The root view of a project's agent session: the header over the selected
// conversation, with a left column of panels and cards (orchestrator,
// changes, agent library, side threads, terminal), the thread view in the centre and a
// right column (browser, phone, editor, tasks, design). When the pane is too
// narrow for the columns it turns them into two strips of cards around the
// thread and shows one panel at a time in a sheet. Which panels are open is
// kept per conversation by HarnessPanels; the pane only reads it and hands
// out bindings.

#include "app/Harness/Session/HarnessPanels.h"
#include "app/Harness/Session/RemoteSessionLoading.h"
#include "core/Harness/ThreadOptions.h"
#include "app/Models/Project.h"
#include "app/Views/SessionPane/HarnessNavigation.h"
#include "app/Views/SessionPane/HarnessPaneLayout.h"
#include "app/Widgets/PanelBinding.h"
#include "app/Views/SessionPane/PanelCard.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class QVariantAnimation;

namespace mirovanti {

class ChangesModel;

class BrainPresentation;
class HarnessPaneHeader;
class HarnessPanelColumn;
class HarnessSession;
class HarnessThreadView;
class HarnessWorktreeReview;
class RemoteSessionsLoadingView;
class ProjectStore;
class SettingsModalSurface;

class HarnessPaneView : public QWidget {
    Q_OBJECT
public:
    using Panel = HarnessPanels::Panel;

    HarnessPaneView(ProjectStore& store, const Project& project, BrainPresentation* brainPresentation,
                    QWidget* parent = nullptr);
    ~HarnessPaneView() override;

    const Project& project() const { return m_project; }
    // The conversation shown: the project's selected one.
    HarnessSession* session() const;
    HarnessNavigation navigation(HarnessSession& session);

    // ---- View state -----------------------------------------------------------------------------
    // The child thread open in the orchestrator panel, and the side thread open in the threads panel.
    const std::optional<QUuid>& openThread() const { return m_openThread; }
    const std::optional<QUuid>& openSideThread() const { return m_openSideThread; }
    // The panel shown in the compact sheet.
    const std::optional<Panel>& compactPanel() const { return m_compactPanel; }
    bool isCompact() const { return m_compact; }
    // The width the columns and the thread share.
    int paneWidth() const;

    // ---- Thread actions the orchestrator and side-threads panels call ---------------------------
    // A child thread of the shown conversation, of a kind, sharing its context; it becomes the
    // open thread, and from the left column the orchestrator panel opens.
    HarnessSession& newChildThread(ThreadKind kind, bool fromColumn);
    // A side thread of the shown conversation; from the left column the threads panel opens.
    HarnessSession& newSideThread(bool sharesContext, bool fromColumn);
    void closeThread(const QUuid& id);
    // A worker whose last changes were never integrated closes only once the person says so (its work
    // is kept as a patch); false when the person keeps it.
    static bool mayCloseWorker(HarnessSession& worker);
    // The question, given the worker's title and its number of changed files; replaceable by tests.
    static std::function<bool(const QString& title, int files)>& closeUnintegratedQuestion();

    // ---- What is on screen ----------------------------------------------------------------------
    HarnessPaneHeader* header() const { return m_header; }
    // The leftover-worktree banner between the header and the columns.
    HarnessWorktreeReview* worktreeReview() const { return m_review; }
    HarnessThreadView* threadView() const { return m_thread; }
    // Over the thread of a remote project until its host's sessions and the
    // conversation's rows are read; none otherwise.
    RemoteSessionsLoadingView* loadingNotice() const { return m_notice; }
    // The expanded form's parts; none while compact or absent.
    HarnessPanelColumn* leftColumn() const { return m_left; }
    QWidget* wideChanges() const { return m_wideChanges; }
    HarnessPanelColumn* rightColumn() const { return m_right; }
    // The compact form's strips of cards.
    PanelPile* leftStrip() const { return m_leftStrip; }
    PanelPile* rightStrip() const { return m_rightStrip; }
    SettingsModalSurface* compactSheet() const;
    // Where the parts sit now, in the pane's coordinates.
    QRect threadRect() const;

    // Opens the panel and shows it in the compact sheet (none ends the sheet); the strips' cards call it.
    void setCompactPanel(std::optional<Panel> panel);

    // The two-way bindings of a panel of the shown conversation.
    PanelBinding openBinding(Panel panel);
    PanelBinding wideBinding(Panel panel);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct ColumnsKey {
        QUuid session;
        QSet<Panel> open;
        std::optional<Panel> wide;
        bool compact = false;
        // What the closed cards show: the strips' counts and dots, or the thread panels' pills.
        std::vector<std::pair<std::optional<int>, bool>> badges;
        friend bool operator==(const ColumnsKey&, const ColumnsKey&) = default;
    };

    void refresh();
    void followProject();
    void showThread(HarnessSession& session, const HarnessNavigation& navigation);
    void noteShown();
    void rebuildColumns(const HarnessPanels::Layout& layout);
    // The left column's closed thread panels count their live threads anew.
    void updatePills();
    void layoutBody();
    // Shows, replaces or ends the loading notice as the host's reading goes.
    void updateNotice();
    // The project's host connected: an open design panel, made over the offline
    // or an earlier host, is made again over the live one.
    void followHost(const QString& hostID);
    // The Changes tile counts the model's files: while the pane is on screen
    // it keeps the model fresh as a shown card does (a server's only while its
    // host is live), before the card was ever opened.
    void lookAtChanges();
    void noteArrangement();
    void animateTo(const HarnessPanels::Layout& before, const HarnessPanels::Layout& after);
    void openRequested(Panel panel, const QUuid& conversationID);
    void presentSheet();
    // The sheet was dismissed beside it: its panel closes, as from its own control, so no panel stays
    // open out of sight keeping the pane compact.
    void dismissSheet();
    // The stored layout of the conversation, with the agent library while it is open.
    HarnessPanels::Layout shownLayout(const QUuid& conversationID);
    void setLibraryOpen(bool open);

    // The panel column (left column, compact strips, sheet content and the panels they hold).
    // An open panel in a column of the expanded form; its least width is kept for the pane's next decision.
    QWidget* makeDocked(Panel panel);
    // The least widths of the thread and of the columns' open panels, as far as they are known.
    HarnessPaneLayout::Least least(const HarnessPanels::Layout& layout) const;
    // Whether giving the panel the wide place would dock it beside the thread at the pane's width.
    bool roomToWiden(Panel panel) const;
    HarnessPanelColumn* makeLeftColumn();
    HarnessPanelColumn* makeRightColumn(const HarnessPanels::Layout& layout);
    PanelPile* makeStrip(const QList<Panel>& panels);
    QWidget* compactPanelContent(Panel panel);
    PanelCard* closedCard(Panel panel);
    // `fromColumn`: in the left column, where a new side thread also opens the threads panel.
    QWidget* makePanel(Panel panel, PanelBinding isExpanded, std::optional<PanelBinding> isWide,
                       bool fromColumn = true);
    QWidget* makeDesignPanel(PanelBinding isExpanded, PanelBinding isWide);
    QWidget* makeThreadPanel(Panel panel, PanelBinding isExpanded, bool fromColumn);
    // A closed panel's card, without its open action.
    PanelCard::Values pillValues(Panel panel) const;
    // The closed cards whose count or dot, taken from `pillValues` wherever
    // the card shows, follow what they count in place.
    static bool countsInPlace(Panel panel);
    // The changes of the folder the shown conversation works in; its card's count follows them.
    ChangesModel& changesModel() const;
    void watchChanges();
    HarnessSession& newThread(std::optional<ThreadKind> kind, bool sharesContext);

    ProjectStore& m_store;
    Project m_project;
    BrainPresentation* m_brainPresentation;
    QPointer<HarnessSession> m_session;
    std::vector<HarnessSession*> m_agents;
    // An agent has a reply not looked at or an open question.
    bool m_agentsWaiting = false;
    std::vector<HarnessSession*> m_mine;
    std::optional<QUuid> m_openThread;
    std::optional<QUuid> m_openSideThread;
    std::optional<Panel> m_compactPanel;
    // The stored layouts have no place for the agent library (they read it as changes): the pane
    // keeps whether it is open, in the place of the orchestrator and changes.
    bool m_libraryOpen = false;
    bool m_compact = false;
    bool m_compactKnown = false;
    std::optional<QUuid> m_notedSession;
    // The least width of each panel made in a column, in its narrow and its wide form: the pane turns
    // compact where a panel would get less.
    std::map<std::pair<Panel, bool>, int> m_panelLeast;
    bool m_refreshing = false;
    bool m_refreshAgain = false;

    HarnessPaneHeader* m_header = nullptr;
    QWidget* m_divider;
    HarnessWorktreeReview* m_review;
    QWidget* m_body;
    HarnessThreadView* m_thread = nullptr;
    // Thread views of recently shown conversations, kept with their scroll place.
    QHash<QUuid, QPointer<HarnessThreadView>> m_threads;
    std::vector<QUuid> m_recentThreads;
    RemoteSessionsLoadingView* m_notice = nullptr;
    std::optional<RemoteSessionLoading::Phase> m_noticePhase;

    std::optional<ColumnsKey> m_columnsKey;
    QMetaObject::Connection m_changesWatch;
    // The model this pane keeps fresh, if any.
    QPointer<ChangesModel> m_lookedAtChanges;
    HarnessPanels::Layout m_layout;
    HarnessPanelColumn* m_left = nullptr;
    QWidget* m_wideChanges = nullptr;
    HarnessPanelColumn* m_right = nullptr;
    PanelPile* m_leftStrip = nullptr;
    PanelPile* m_rightStrip = nullptr;
    QPointer<QWidget> m_sheet;
    std::optional<Panel> m_sheetPanel;

    // The expanded arrangement moves from one layout's widths to the next.
    HarnessPaneLayout::Expanded m_from;
    HarnessPaneLayout::Expanded m_shown;
    QVariantAnimation* m_arrangement;
    bool m_notedMoving = false;
};

} // namespace mirovanti
