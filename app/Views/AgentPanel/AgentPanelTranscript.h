#pragma once

// The middle of the desktop agent panel's card: the transcript of the
// computer chat (the invitation with example prompts while it is empty, then
// one row per message) and the card that asks whether the agent may go ahead.

#include "app/PanelChat/AgentMessage.h"
#include "core/Agent/AgentPolicy.h"

#include <QScrollArea>
#include <QUuid>
#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QVBoxLayout;
class QVariantAnimation;

namespace mirovanti {

class AgentChat;

// A run of steps folded under "N steps"; unfolded, each step's detail.
class PanelStepsRow : public QWidget {
public:
    explicit PanelStepsRow(QWidget* parent = nullptr);
    void setSteps(const std::vector<AgentMessage::Step>& steps);
    QAbstractButton* header() const { return m_header; }
    QString shownLabel() const;
    // The details listed while unfolded; empty while folded.
    QStringList shownDetails() const;

private:
    void fill();

    std::vector<AgentMessage::Step> m_steps;
    QAbstractButton* m_header;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
};

class AgentPanelTranscript : public QScrollArea {
public:
    AgentPanelTranscript(AgentChat& chat, QWidget* parent = nullptr);

    // Told when an example prompt was chosen (after it filled the draft).
    std::function<void()> exampleChosen;

    // What is shown, for tests: "user:…", "assistant:…", "steps:N", "error:…".
    QStringList shownRows() const;
    QList<QAbstractButton*> exampleButtons() const;
    QString shownInvitation() const;
    PanelStepsRow* stepsRow(int index) const;
    // How many messages have their row made (rows are made near the visible part).
    int builtRowCount() const;
    // The glide to a new last message.
    QVariantAnimation* scrollMotion() const { return m_scroll; }
    static const QStringList& exampleSymbols();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void buildNearViewLater();
    void buildNearView();
    QWidget* makePlaceholder();

    AgentChat& m_chat;
    QWidget* m_column;
    QVBoxLayout* m_rows;
    QWidget* m_placeholder = nullptr;
    // The rows shown, by message id, with what they were made from.
    std::vector<std::pair<AgentMessage, QWidget*>> m_shown;
    std::optional<QUuid> m_lastID;
    bool m_refreshed = false;
    bool m_followEnd = false;
    bool m_settled = true;
    QVariantAnimation* m_scroll;
    bool m_buildQueued = false;
};

// The pending request: its summary, how many wait behind it, its detail,
// and "Don't" and "Allow" for the request shown.
class PanelApprovalCard : public QWidget {
public:
    explicit PanelApprovalCard(AgentPolicy& policy, QWidget* parent = nullptr);

    QAbstractButton* allowButton() const { return m_allow; }
    QAbstractButton* denyButton() const { return m_deny; }
    QString shownSummary() const;
    QString shownWaiting() const;
    QString shownDetail() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void answer(bool approved);

    AgentPolicy& m_policy;
    QUuid m_shown;
    QLabel* m_summary;
    QLabel* m_waiting;
    QLabel* m_detail;
    QAbstractButton* m_allow;
    QAbstractButton* m_deny;
};

} // namespace mirovanti
