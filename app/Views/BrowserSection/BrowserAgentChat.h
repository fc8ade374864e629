#pragma once

#include <QWidget>
#include <functional>

class QLabel;

namespace mirovanti {

class BrowserAgentSessions;
class BrowserApprovalCard;
class HarnessChatView;
class HarnessComposer;
class HarnessSession;

// The browser agent's conversation beside the app-wide browser: transcript,
// an invitation while it is empty, its start-up error, the approval card,
// the engine's question and the message box. On screen it rebuilds an empty Claude conversation
// from Claude Code's own session file, then warms a process for the next
// turn; off screen it lets the warm process go.
class BrowserAgentChat : public QWidget {
    Q_OBJECT
public:
    // How the column warms and releases the conversation's process.
    struct Warmth {
        std::function<void(HarnessSession&)> warmUp;
        std::function<void(HarnessSession&)> cancelPrewarm;
    };
    static Warmth sessionWarmth();

    BrowserAgentChat(BrowserAgentSessions& sessions, HarnessSession& session, Warmth warmth = sessionWarmth(),
                     QWidget* parent = nullptr);
    ~BrowserAgentChat() override;

    HarnessSession& session() const { return m_session; }
    QWidget* emptyState() const { return m_empty; }
    QLabel* startupErrorLabel() const { return m_error; }
    HarnessChatView* transcript() const { return m_chat; }
    HarnessComposer* composer() const { return m_composer; }
    // The gate's card; none without a journal.
    BrowserApprovalCard* approvalCard() const { return m_approval; }
    // Claude Code's transcript of the conversation's Claude session; empty without one.
    QString claudeTranscriptPath() const;

Q_SIGNALS:
    // A start-up job ended with its warm-up.
    void startupFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    QString jobKey() const;
    void startJob();

    BrowserAgentSessions& m_sessions;
    HarnessSession& m_session;
    Warmth m_warmth;
    HarnessChatView* m_chat;
    QWidget* m_empty;
    QLabel* m_error;
    HarnessComposer* m_composer;
    BrowserApprovalCard* m_approval = nullptr;
    // The job running now; a new run or leaving the screen moves it on, and
    // a job whose number is no longer current does nothing more.
    int m_job = 0;
    QString m_jobKey;
    bool m_onScreen = false;
};

} // namespace mirovanti
