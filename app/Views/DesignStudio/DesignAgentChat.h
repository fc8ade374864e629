#pragma once

#include <QWidget>
#include <functional>

class QLabel;

namespace mirovanti {

class DesignAgentHeader;
class DesignAgentSessions;
class DesignTurnGuardBanner;
class DesignWorkspace;
class HarnessChatView;
class HarnessComposer;
class HarnessSession;
class UserQuestionDock;

// The left column of an open design: its header, the agent's transcript
// with an invitation while it is empty, the start-up error, the account
// line, the turn-guard banner, the agent's questions and the message box.
// On screen it rebuilds an empty Claude transcript from Claude Code's own
// file, then warms the engine; going away releases the warm process.
class DesignAgentChat : public QWidget {
    Q_OBJECT
public:
    // How the column warms and releases the conversation's process.
    struct Warmth {
        std::function<void(HarnessSession&)> warmUp;
        std::function<void(HarnessSession&)> cancelPrewarm;
    };
    static Warmth sessionWarmth();

    // Without `sessions` the header is a plain back row with the design's name.
    DesignAgentChat(DesignWorkspace& workspace, DesignAgentSessions* sessions, HarnessSession& session,
                    bool sectionVisible, std::function<void()> onBack, Warmth warmth = sessionWarmth(),
                    QWidget* parent = nullptr);
    ~DesignAgentChat() override;

    // Whether the section is the visible content of its window; Escape leaves only then.
    void setSectionVisible(bool visible) { m_sectionVisible = visible; }

    HarnessSession& session() const { return m_session; }
    // None without sessions.
    DesignAgentHeader* header() const { return m_header; }
    QWidget* backRow() const { return m_backRow; }
    QLabel* backRowName() const { return m_backRowName; }
    QWidget* emptyState() const { return m_empty; }
    QLabel* startupErrorLabel() const { return m_error; }
    QLabel* accountLabel() const { return m_account; }
    DesignTurnGuardBanner* banner() const { return m_banner; }
    UserQuestionDock* questionDock() const { return m_questions; }
    HarnessChatView* transcript() const { return m_chat; }
    HarnessComposer* composer() const { return m_composer; }
    // Claude Code's transcript of the session's Claude session; empty without
    // one, and when the stored id is not a canonical UUID.
    QString claudeTranscriptPath() const;

Q_SIGNALS:
    // An opening job ended with its warm-up.
    void startupFinished();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    QString jobKey() const;
    void startJob();

    DesignWorkspace& m_workspace;
    HarnessSession& m_session;
    bool m_sectionVisible;
    std::function<void()> m_onBack;
    Warmth m_warmth;
    DesignAgentHeader* m_header = nullptr;
    QWidget* m_backRow = nullptr;
    QLabel* m_backRowName = nullptr;
    HarnessChatView* m_chat;
    QWidget* m_empty;
    QLabel* m_error;
    QLabel* m_account;
    DesignTurnGuardBanner* m_banner;
    UserQuestionDock* m_questions;
    HarnessComposer* m_composer;
    // The job running now; a new run or leaving the screen moves it on, and
    // a job whose number is no longer current does nothing more.
    int m_job = 0;
    QString m_jobKey;
    bool m_onScreen = false;
};

} // namespace mirovanti
