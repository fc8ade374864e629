#pragma once

// The working column of the session pane for one conversation: its
// transcript (or what an empty conversation shows) with the composer bar
// floating over the bottom edge: the dock for the agent's question, the
// notice about refused commands and the message box. It holds its
// conversation without observing it; only the few facts the observation
// announces redraw it, so streamed rows redraw the transcript alone.

#include "Harness/ThreadOptions.h"
#include "Models/Project.h"
#include "Views/HarnessNavigation.h"
#include "Views/HarnessPaneTab.h"

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QLabel;

namespace mirovanti {

class BrainPresentation;
class HarnessChatView;
class HarnessComposer;
class HarnessSession;
class HarnessThreadObservation;
class ProjectStore;
class SymbolView;
class UserQuestionDock;

class HarnessThreadView : public QWidget {
    Q_OBJECT
public:
    static constexpr int contentMinimum = 380;
    static constexpr int barMaximumWidth = 700;
    static constexpr int barSidePadding = 20;
    static constexpr int barBottomPadding = 10;
    static constexpr int transcriptGap = 16;

    HarnessThreadView(ProjectStore& store, const Project& project, HarnessSession& session,
                      BrainPresentation* brainPresentation, QWidget* parent = nullptr);
    ~HarnessThreadView() override;

    // None once the conversation is gone (the view then goes too).
    HarnessSession* session() const;
    const Project& project() const { return m_project; }
    void setNavigation(HarnessNavigation navigation) { m_navigation = std::move(navigation); }
    HarnessThreadObservation& observation() const { return *m_observation; }

    // The notice's text for `refused` commands blocked in mode `permission`.
    static QString permissionNoticeText(int refused, HarnessPermission permission);

    // ---- What is on screen --------------------------------------------------------------------
    HarnessPaneTab tab() const { return m_tab; }
    // The transcript; none before the conversation first has rows.
    HarnessChatView* chatView() const { return m_chat; }
    QWidget* emptyChat() const { return m_empty; }
    QLabel* startupErrorLabel() const { return m_startupError; }
    QWidget* bar() const { return m_bar; }
    UserQuestionDock* questionDock() const { return m_dock; }
    QWidget* permissionNotice() const { return m_notice; }
    QLabel* permissionNoticeLabel() const { return m_noticeText; }
    QAbstractButton* fullAccessButton() const { return m_fullAccess; }
    HarnessComposer* composer() const { return m_composer; }
    // The bar's height with its bottom padding, as the transcript keeps room for it.
    int barHeight() const { return m_barHeight; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectSession();
    void recolor();
    void refresh();
    void place();
    void startFullAccessConversation();
    void noteTranscript();

    ProjectStore& m_store;
    Project m_project;
    QPointer<HarnessSession> m_session;
    HarnessNavigation m_navigation;
    HarnessThreadObservation* m_observation;
    HarnessPaneTab m_tab;
    int m_barHeight = 96;

    HarnessChatView* m_chat = nullptr;
    QWidget* m_empty;
    SymbolView* m_sparkles;
    QLabel* m_startupError;
    QWidget* m_trajectory = nullptr;
    QWidget* m_bar;
    UserQuestionDock* m_dock;
    QWidget* m_notice;
    SymbolView* m_hand;
    QLabel* m_noticeText;
    QAbstractButton* m_fullAccess;
    HarnessComposer* m_composer;
};

} // namespace mirovanti
