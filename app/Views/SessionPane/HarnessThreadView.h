#pragma once

// The working column of the session pane for one conversation: its
// transcript (or what an empty conversation shows) with the composer bar
// floating over the bottom edge: the dock for the agent's question, the
// notice about refused commands and the message box. It holds its
// conversation without observing it; only the few facts the observation
// announces redraw it, so streamed rows redraw the transcript alone. While
// the project's stage shows a browser and there is room, the stage stands in
// a resizable column on the right.

#include "core/Harness/ThreadOptions.h"
#include "app/Models/Project.h"
#include "app/Views/SessionPane/HarnessNavigation.h"
#include "app/Models/HarnessPaneTab.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QAbstractButton;
class QLabel;
class QVariantAnimation;

namespace mirovanti {

class BrainPresentation;
class HarnessChatView;
class HarnessComposer;
class HarnessSession;
class HarnessStage;
class HarnessThreadObservation;
class LiveVoiceChatContent;
class ProjectStore;
class ResizeHandle;
class SymbolView;
class TrajectoryStore;
class TrajectoryTabView;
class UserQuestionDock;

class HarnessThreadView : public QWidget {
    Q_OBJECT
public:
    static constexpr int contentMinimum = 380;
    static constexpr int barMaximumWidth = 700;
    static constexpr int barSidePadding = 20;
    static constexpr int barBottomPadding = 10;
    static constexpr int transcriptGap = 16;
    // The stage column: shown from 721 points (the content's minimum, the
    // handle's line and the stage's own minimum), dragged between 340 and 1100.
    static constexpr int stageShownFrom = contentMinimum + 1 + 340;
    static constexpr double stageMinimum = 340;
    static constexpr double stageMaximum = 1100;
    static constexpr double stageWidthDefault = 520;

    HarnessThreadView(ProjectStore& store, const Project& project, HarnessSession& session,
                      BrainPresentation* brainPresentation, QWidget* parent = nullptr);
    ~HarnessThreadView() override;

    // None once the conversation is gone (the view then goes too).
    HarnessSession* session() const;
    const Project& project() const { return m_project; }
    void setNavigation(HarnessNavigation navigation) { m_navigation = std::move(navigation); }
    HarnessThreadObservation& observation() const { return *m_observation; }

    // The wanted stage width, kept in the user defaults for every thread view.
    static double storedStageWidth();
    static void setStoredStageWidth(double width);
    // The stage's width beside the chat in `available` points, or none when it does not fit: the chat
    // keeps `contentLeast`.
    static std::optional<int> stageWidth(double stored, int available, int contentLeast = contentMinimum);
    // The chat's least width: its minimum, or more where the composer's row needs it whole.
    int leastWidth() const;

    // The notice's text for `refused` commands blocked in mode `permission`.
    static QString permissionNoticeText(int refused, HarnessPermission permission);

    // ---- What is on screen --------------------------------------------------------------------
    HarnessPaneTab tab() const { return m_tab; }
    // The transcript; none before the conversation first has rows.
    HarnessChatView* chatView() const;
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
    // The stage column's parts; hidden while the stage is left out.
    QWidget* stageView() const { return m_stageView; }
    ResizeHandle* stageHandle() const { return m_stageHandle; }
    // The width the conversation's content takes, the stage beside it.
    int contentWidth() const { return m_contentWidth; }

Q_SIGNALS:
    // The composer's row came to need another width (another model's name, say).
    void leastWidthChanged();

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
    void dragStage(double dx);
    void startFullAccessConversation();
    void noteTranscript();
    // The project's trajectory store; none for a project on a server.
    TrajectoryStore* trajectoryStore() const;
    // Has the store follow the conversation's Claude session, or unfollow
    // while it has none; once per session shown.
    void followClaudeSession();
    // A new conversation's tab shows nothing of the session another one left followed.
    void withholdOthersTrajectory();

    ProjectStore& m_store;
    Project m_project;
    QPointer<HarnessSession> m_session;
    HarnessNavigation m_navigation;
    HarnessThreadObservation* m_observation;
    HarnessPaneTab m_tab;
    int m_barHeight = 96;
    int m_leastWidth = contentMinimum;

    LiveVoiceChatContent* m_content;
    QWidget* m_empty;
    SymbolView* m_sparkles;
    QLabel* m_startupError;
    TrajectoryTabView* m_trajectory = nullptr;
    // The Claude session last followed while shown: none before, then the session or its absence.
    std::optional<std::optional<QString>> m_followed;
    QWidget* m_bar;
    UserQuestionDock* m_dock;
    QWidget* m_notice;
    SymbolView* m_hand;
    QLabel* m_noticeText;
    QAbstractButton* m_fullAccess;
    HarnessComposer* m_composer;

    QPointer<HarnessStage> m_stage;
    QWidget* m_stageView;
    ResizeHandle* m_stageHandle;
    // How far the stage column has moved in: 0 out at the trailing edge, 1 in place.
    QVariantAnimation* m_stageSlide;
    bool m_stageIn = false;
    int m_contentWidth = 0;
};

} // namespace mirovanti
