#pragma once

#include "core/Models/TintColor.h"

#include <QWidget>

class QVBoxLayout;

namespace mirovanti {

class AgentChat;
class TaskText;

// A panel agent chat as far as it exists yet: its name, the messages asked
// of it, and a line on what is still to come. The full chat (replies, steps,
// the message box) takes its place when panel chats have an engine.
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
    QList<TaskText*> m_messageTexts;
    TaskText* m_note;
};

} // namespace mirovanti
