#pragma once

#include "core/Models/TintColor.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace mirovanti {

class HarnessChatView;
class HarnessComposer;
class HarnessSession;
class UserQuestionDock;

// The chat column of an agent that works beside a section's own surface (the
// browser agent, the design agent): the transcript with an invitation while it
// is empty, the start-up error, the agent's questions and the message box, in
// the agent's tint; each column adds its own parts around these as it builds.
// On screen it rebuilds an empty Claude conversation from Claude Code's own
// file, then warms a process for the next turn; off screen or gone, it lets
// the warm process go.
class AgentChatColumn : public QWidget {
    Q_OBJECT
public:
    // How the column warms and releases the conversation's process.
    struct Warmth {
        std::function<void(HarnessSession&)> warmUp;
        std::function<void(HarnessSession&)> cancelPrewarm;
    };
    static Warmth sessionWarmth();

    ~AgentChatColumn() override;

    HarnessSession& session() const { return m_session; }
    QWidget* emptyState() const { return m_empty; }
    QLabel* startupErrorLabel() const { return m_error; }
    UserQuestionDock* questionDock() const { return m_questions; }
    HarnessChatView* transcript() const { return m_chat; }
    HarnessComposer* composer() const { return m_composer; }
    // Claude Code's transcript of the session's Claude session; empty without
    // one, and when the stored id is not a canonical UUID.
    QString claudeTranscriptPath() const;

Q_SIGNALS:
    // A start-up job ended with its warm-up.
    void startupFinished();

protected:
    // What the empty transcript shows: a symbol in the tint, a title and a line.
    struct Invitation {
        QString symbol;
        QString title;
        QString line;
    };

    // `name` marks the column's notes in the diagnostics.
    AgentChatColumn(HarnessSession& session, TintColor tint, QString name, Warmth warmth, QWidget* parent);

    // The column's vertical stack, for the parts a column puts above the transcript.
    QVBoxLayout* column() const { return m_column; }
    // Adds the transcript under `invitation`, then the start-up error.
    void addTranscript(const Invitation& invitation);
    // Adds the bottom stack: `parts`, the agent's questions and the message
    // box. Called last: from then on the column follows the session.
    void addBottom(const QMargins& margins, std::initializer_list<QWidget*> parts);
    // What a column's own parts show of the session, before a start-up job may start.
    virtual void refreshParts() {}

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Notes where the message box is, for a driver from outside.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    QString jobKey() const;
    void startJob();

    HarnessSession& m_session;
    // Cleared when the conversation goes: the column may be hidden or deleted after it.
    QPointer<HarnessSession> m_live;
    TintColor m_tint;
    QString m_name;
    Warmth m_warmth;
    QVBoxLayout* m_column;
    HarnessChatView* m_chat = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_error = nullptr;
    UserQuestionDock* m_questions = nullptr;
    HarnessComposer* m_composer = nullptr;
    // The job running now; a new run or leaving the screen moves it on, and
    // a job whose number is no longer current does nothing more.
    int m_job = 0;
    QString m_jobKey;
    bool m_onScreen = false;
};

} // namespace mirovanti
