#pragma once

#include "core/Models/TintColor.h"

#include <QWidget>

class QVBoxLayout;

namespace mirovanti {

class AgentChat;
class TaskText;

// A panel agent chat in its least form: its name, its messages (steps as
// their summaries, one a line) and a line while the agent works.
class AgentChatView : public QWidget {
    Q_OBJECT
public:
    AgentChatView(AgentChat& chat, TintColor tint, QWidget* parent = nullptr);

    // The messages shown, in order.
    QStringList shownMessages() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    AgentChat& m_chat;
    TintColor m_tint;
    QVBoxLayout* m_messages;
    QList<QWidget*> m_bubbles;
    QList<TaskText*> m_messageTexts;
    TaskText* m_note;
};

} // namespace mirovanti
