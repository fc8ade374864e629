#pragma once

// One panel agent chat on screen: a header with the chat's title and its one
// action, the transcript (an empty chat shows its invitation and examples),
// the shared policy's approval card while an agent waits, the project mention
// list while one is typed in the manager chat, and the composer. The view owns
// no conversation: it shows the chat's and the policy's state and calls their
// operations. Main thread only.

#include "core/Models/TintColor.h"

#include <QColor>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>

class QAbstractButton;
class QGraphicsOpacityEffect;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

namespace mirovanti {

class AgentChat;
class ApprovalCard;
class MessageRow;
class ProjectMentionList;
class SendStopButton;
class ThinkingRow;
struct Project;

class AgentChatView : public QWidget {
    Q_OBJECT
public:
    AgentChatView(AgentChat& chat, TintColor tint, QWidget* parent = nullptr);
    ~AgentChatView() override;

    AgentChat& chat() const { return m_chat; }

    // Asks for an image; none when the person cancels. The system's open panel by default.
    std::function<std::optional<QString>()> chooseImage;

    // What the view shows, for its hosts and tests.
    QString shownTitle() const;
    // The panel's colour as the view draws it (mark, bubbles, send button, focus ring).
    QColor shownTint() const { return m_color; }
    bool showsWorking() const;
    QAbstractButton* newConversationButton() const { return m_newConversation; }
    std::vector<MessageRow*> rows() const;
    ThinkingRow* thinkingRow() const { return m_thinking; }
    QWidget* emptyState() const { return m_empty; }
    QList<QAbstractButton*> exampleButtons() const;
    QString shownWarning() const; // empty when hidden
    ApprovalCard* approvalCard() const { return m_card; }
    // The card's way in and out; the slot it rises into and how far it shows (0 to 1).
    QVariantAnimation* approvalMotion() const { return m_cardMotion; }
    QWidget* approvalSlot() const { return m_cardSlot; }
    qreal approvalShown() const { return m_cardShown; }
    ProjectMentionList* mentionList() const { return m_mentionList; }
    QPlainTextEdit* field() const { return m_field; }
    QAbstractButton* sendButton() const;
    QAbstractButton* attachButton() const { return m_attach; }
    QScrollArea* transcript() const { return m_scroll; }

    // The projects offered for the mention being typed; empty without a list.
    std::vector<Project> mentions() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void refreshCard();
    void showCard(qreal shown);
    void refreshMentions();
    void syncField();
    void draftEdited();
    void complete(const Project& project);
    void attach();
    void fitField();
    void scrollToEnd();
    // Where the composer's field and the new-conversation button are, for a driver from outside.
    void notePlaces();
    // Colours that follow the colour scheme.
    void restyle();

    AgentChat& m_chat;
    TintColor m_tint;
    QColor m_color;
    QLabel* m_title;
    QLabel* m_working;
    QAbstractButton* m_newConversation;
    QScrollArea* m_scroll;
    QVBoxLayout* m_rows;
    QWidget* m_empty;
    QLabel* m_warning;
    QList<QAbstractButton*> m_examples;
    std::map<QUuid, MessageRow*> m_rowsByID;
    std::vector<MessageRow*> m_ordered;
    ThinkingRow* m_thinking;
    ApprovalCard* m_card;
    QWidget* m_cardSlot;
    QGraphicsOpacityEffect* m_cardFade;
    QVariantAnimation* m_cardMotion;
    qreal m_cardShown = 0;
    ProjectMentionList* m_mentionList = nullptr;
    QVBoxLayout* m_mentionSlot;
    QWidget* m_box;
    QPlainTextEdit* m_field = nullptr;
    QAbstractButton* m_attach;
    SendStopButton* m_send;
    int m_mentionIndex = 0;
    std::optional<QString> m_dismissedTerm;
    size_t m_shownCount = 0;
    bool m_shownRunning = false;
    bool m_syncing = false;
};

} // namespace mirovanti
