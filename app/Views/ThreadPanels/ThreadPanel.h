#pragma once

// The open form of the two thread panels beside a conversation: the
// orchestrator's helper threads and the person's own side threads. A header,
// the "Active" / "Done" tabs and the cards of the chosen scope, or the open
// thread's chat. The panel keeps only which scope it shows; the threads, the
// open thread and whether it is open belong to the session pane, and the
// lists are recomputed from the threads once per event-loop turn in which
// anything they show changed.

#include "app/Harness/Threads/ThreadPanelModel.h"
#include "app/Models/Project.h"
#include "app/Widgets/PanelBinding.h"

#include <QHash>
#include <QUuid>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QMenu;
class QScrollArea;
class QVBoxLayout;

namespace mirovanti {

class BuildJobs;
class ElidedLabel;
class HandoffBannerSlot;
class HarnessSession;
class HarnessThreadCard;
class HarnessThreadChat;
class PanelScopeTabs;
class StatusRing;
class SymbolView;
class ThreadPanelRefresh;
class TeamThreadRows;

class ThreadPanel : public QWidget {
    Q_OBJECT
public:
    // Notes where the new-thread button is, for drivers from outside the program;
    // again whenever something above the panel moved it.
    void notePlaces();
    using Kind = ThreadPanelModel::Kind;

    struct Inputs {
        Kind kind = Kind::orchestrator;
        Project project;
        // The threads to list, in the pane's order; asked again at every refresh.
        std::function<std::vector<HarnessSession*>()> threads;
        std::function<std::optional<QUuid>()> openThread;
        std::function<void(const std::optional<QUuid>&)> setOpenThread;
        PanelBinding isExpanded;
        std::function<void(const QUuid&)> onClose;
        // Side threads only: a new thread that shares the conversation's context, or not.
        std::function<void(bool sharesContext)> onNew;
    };

    ThreadPanel(Inputs inputs, BuildJobs& jobs, QWidget* parent = nullptr);
    ~ThreadPanel() override;

    // Recomputes the lists and what shows now.
    void refresh();
    const ThreadPanelModel& model() const { return m_model; }
    bool showingDone() const { return m_showingDone; }
    // The new-thread menu's entries: one on a project on a remote host, whose
    // host makes the same thread for both.
    static QStringList newThreadEntries(bool remoteProject);
    // The panel's face: "Orchestrator" or "Threads".
    QString label() const;

    // ---- Parts, for tests ---------------------------------------------------------------
    QLabel* headerLabel() const { return m_headerLabel; }
    QLabel* headerCount() const { return m_headerCount; }
    ElidedLabel* openTitle() const { return m_openTitle; }
    StatusRing* openRing() const { return m_openRing; }
    QAbstractButton* backButton() const { return m_back; }
    QAbstractButton* newButton() const { return m_new; }
    QMenu* newMenu() const { return m_menu; }
    QAbstractButton* foldButton() const { return m_fold; }
    PanelScopeTabs* tabs() const { return m_tabs; }
    // The cards shown, in order.
    std::vector<HarnessThreadCard*> cards() const;
    // The line of an empty scope, or the first line of an empty side panel; hidden otherwise.
    QLabel* emptyLine() const { return m_emptyLine; }
    QLabel* emptyHint() const { return m_emptyHint; }
    HarnessThreadChat* chat() const { return m_chat; }
    // Where a side panel shows the hand-offs teammates sent, above its cards.
    HandoffBannerSlot* handoffSlot() const { return m_handoffs; }
    // The teammates' threads below a side panel's list, once the project has a presence.
    TeamThreadRows* teamRows() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void makeHeader(QVBoxLayout* column);
    void showList(const std::vector<HarnessSession*>& threads);
    void showChat(HarnessSession& thread);
    void recolor();
    // Notes whether any panel of this kind is on screen: while the columns are made anew, the
    // old one can be hidden after the new one shows.
    void noteOnScreen(bool shown);

    Inputs m_inputs;
    bool m_onScreen = false;
    BuildJobs& m_jobs;
    ThreadPanelRefresh* m_refresh;
    ThreadPanelModel m_model;
    bool m_showingDone = false;
    bool m_scopeChosen = false;
    std::optional<QUuid> m_shownThread;

    QWidget* m_content;
    SymbolView* m_icon;
    QLabel* m_headerLabel;
    QLabel* m_headerCount = nullptr;
    QAbstractButton* m_back;
    StatusRing* m_openRing = nullptr;
    ElidedLabel* m_openTitle;
    QAbstractButton* m_new = nullptr;
    QMenu* m_menu = nullptr;
    QAbstractButton* m_fold;
    QWidget* m_tabsArea;
    HandoffBannerSlot* m_handoffs = nullptr;
    PanelScopeTabs* m_tabs;
    QScrollArea* m_scroll;
    QWidget* m_list;
    QVBoxLayout* m_listColumn;
    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_teamRows; // a TeamThreadRows
    QHash<QUuid, HarnessThreadCard*> m_cards;
    std::vector<HarnessThreadCard*> m_shownCards;
    QWidget* m_empty;
    QLabel* m_emptyLine;
    QLabel* m_emptyHint;
    QPalette m_emptyLinePalette;
    HarnessThreadChat* m_chat = nullptr;
};

} // namespace mirovanti
