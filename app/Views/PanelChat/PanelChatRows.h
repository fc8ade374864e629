#pragma once

// What a panel chat's transcript and its approval card are made of: one row
// per message (the person's words in a bubble, a reply in Markdown, a run of
// tool steps that folds, an error on pale orange), the thinking row at the end
// of a running chat, and the card that asks whether an agent may go ahead.

#include "app/PanelChat/AgentMessage.h"
#include "core/Agent/AgentPolicy.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace mirovanti {

class MarkdownText;
enum class LabelLevel;

// A plain-text label in a label colour that follows the colour scheme (see `recolourLabels`).
QLabel* levelLabel(const QString& text, const QFont& font, LabelLevel level, QWidget* parent);
// Gives every such label under `root` its colour in the root's palette again.
void recolourLabels(QWidget* root);

// A run of tool steps: the latest step as its headline, the count from two
// steps on, and the whole list with each command under its summary once unfolded.
class StepsRow : public QWidget {
    Q_OBJECT
public:
    StepsRow(QColor tint, QWidget* parent = nullptr);

    void setSteps(const std::vector<AgentMessage::Step>& steps);
    // "Working" without steps, else the last summary with its first letter in upper case.
    static QString headline(const std::vector<AgentMessage::Step>& steps);

    QAbstractButton* header() const { return m_header; }
    bool isExpanded() const { return m_expanded; }
    QString shownHeadline() const;
    QString shownBadge() const; // empty without one
    // The unfolded list's summaries as stored; empty while folded.
    QStringList shownSummaries() const;
    // The unfolded list's details as cut to the row's width; empty while folded.
    QStringList shownDetails() const;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void toggle();
    void fill();

    QColor m_tint;
    std::vector<AgentMessage::Step> m_steps;
    bool m_expanded = false;
    QAbstractButton* m_header;
    QLabel* m_chevron;
    QLabel* m_headline;
    QLabel* m_badge;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
};

// One message of the chat. Its role is fixed; its text and steps follow the message.
class MessageRow : public QWidget {
    Q_OBJECT
public:
    MessageRow(const AgentMessage& message, QColor tint, QWidget* parent = nullptr);

    void setMessage(const AgentMessage& message);
    AgentMessage::Role role() const { return m_role; }
    // What the row shows as text (the Markdown source of a reply).
    QString shownText() const;
    StepsRow* steps() const { return m_steps; }
    MarkdownText* markdown() const { return m_markdown; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A bubble as wide as its text, never wider than the row allows.
    void fitBubble();

    AgentMessage::Role m_role;
    QColor m_tint;
    QLabel* m_plain = nullptr;
    MarkdownText* m_markdown = nullptr;
    StepsRow* m_steps = nullptr;
    QWidget* m_bubble = nullptr;
};

// Three marks, the outer two breathing against each other, and what the agent is doing.
class ThinkingRow : public QWidget {
    Q_OBJECT
public:
    ThinkingRow(QColor tint, QWidget* parent = nullptr);
    void setStatus(const std::optional<QString>& status);
    QString shownStatus() const;

private:
    QLabel* m_status;
};

// The policy's shown request: "Approve this action?", how many wait behind
// it, its summary and detail, and "Allow" and "Deny". Each answer names the
// request it was shown for.
class ApprovalCard : public QWidget {
    Q_OBJECT
public:
    explicit ApprovalCard(QWidget* parent = nullptr);

    void setRequest(const AgentPolicy::ApprovalRequest& request, int waiting);
    const QUuid& requestID() const { return m_request; }
    // The answer for the request with that id.
    std::function<void(const QUuid& request, bool approved)> decide;

    QAbstractButton* allowButton() const { return m_allow; }
    QAbstractButton* denyButton() const { return m_deny; }
    QString shownWaiting() const;
    QString shownSummary() const;
    QString shownDetail() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QUuid m_request;
    QLabel* m_waiting;
    QLabel* m_summary;
    QLabel* m_detail;
    QAbstractButton* m_allow;
    QAbstractButton* m_deny;
};

} // namespace mirovanti
