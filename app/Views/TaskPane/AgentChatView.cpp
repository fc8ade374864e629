/*
 * Shows a chat as a scrolling column of message bubbles under a title, with a note below while the
 * chat is running. When the chat signals a change, refresh matches the widgets to its messages by
 * position: it drops surplus bubbles, adds missing ones and then rewrites them all. m_bubbles and
 * m_messageTexts run in parallel, so the same index in both belongs to one message.
 */
#include "app/Views/TaskPane/AgentChatView.h"

#include "app/PanelChat/AgentChat.h"
#include "app/Style/SystemStyle.h"
#include "app/Tasks/TaskPresentation.h"
#include "app/Views/TaskViews/TaskViewParts.h"
#include "app/Widgets/BareScrollArea.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// One message; the person's on a faint ground of the tint.
class AgentChatBubble : public QWidget {
public:
    AgentChatBubble(TintColor tint, QWidget* parent)
        : QWidget(parent)
        , m_tint(tint)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!filled)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(systemColor(m_tint, palette()), 0.12));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }

public:
    // Setting this does not repaint by itself; refresh calls update() after writing it.
    bool filled = true;

private:
    TintColor m_tint;
};

} // namespace

// The chat is held by reference and read at each refresh, so it has to outlive this view's use of
// it.
AgentChatView::AgentChatView(AgentChat& chat, TintColor tint, QWidget* parent)
    : QWidget(parent)
    , m_chat(chat)
    , m_tint(tint)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* title = new QWidget(this);
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(12, 9, 12, 9);
    titleRow->setSpacing(6);
    titleRow->addWidget(new TaskSymbol(QStringLiteral("sparkle"), 11,
                            [tint](const QPalette& palette) { return systemColor(tint, palette); }, title),
        0, Qt::AlignVCenter);
    titleRow->addWidget(new TaskText(QStringLiteral("Planner"), systemFont(12, QFont::Medium),
                            [](const QPalette& palette) { return labelColor(LabelLevel::primary, palette); }, title),
        1);
    column->addWidget(title);

    auto* content = new QWidget;
    m_messages = new QVBoxLayout(content);
    m_messages->setContentsMargins(12, 8, 12, 8);
    m_messages->setSpacing(8);
    // This stretch stays the last item and pushes the messages to the top; refresh inserts bubbles
    // in front of it.
    m_messages->addStretch(1);
    column->addWidget(bareScrollArea(content, this), 1);

    auto* noteBox = new QWidget(this);
    auto* noteInset = new QVBoxLayout(noteBox);
    noteInset->setContentsMargins(12, 8, 12, 12);
    m_note = new TaskText(QString(), systemFont(11), taskMutedColor, noteBox);
    m_note->setWrapping(true);
    noteInset->addWidget(m_note);
    column->addWidget(noteBox);

    connect(&chat, &AgentChat::changed, this, &AgentChatView::refresh);
    // Shows the messages the chat already holds, without waiting for a change.
    refresh();
}

QStringList AgentChatView::shownMessages() const
{
    QStringList texts;
    for (const TaskText* text : m_messageTexts)
        texts << text->text();
    return texts;
}

void AgentChatView::refresh()
{
    const std::vector<AgentMessage>& messages = m_chat.messages();
    // Deleting a bubble also deletes the text inside it, so its pointer must leave m_messageTexts
    // in the same step.
    while (m_bubbles.size() > qsizetype(messages.size())) {
        delete m_bubbles.takeLast();
        m_messageTexts.removeLast();
    }
    // With 3 bubbles and 5 messages this adds those for indexes 3 and 4.
    for (qsizetype index = m_bubbles.size(); index < qsizetype(messages.size()); ++index) {
        auto* bubble = new AgentChatBubble(m_tint, m_messages->parentWidget());
        auto* inset = new QVBoxLayout(bubble);
        inset->setContentsMargins(10, 7, 10, 7);
        auto* text = new TaskText(QString(), systemFont(11.5),
            [](const QPalette& palette) { return labelColor(LabelLevel::primary, palette); }, bubble);
        text->setWrapping(true);
        inset->addWidget(text);
        // The place just before the stretch: index 0 when the stretch is alone, 1 after one
        // bubble.
        m_messages->insertWidget(m_messages->count() - 1, bubble);
        m_bubbles << bubble;
        m_messageTexts << text;
    }
    // Kept bubbles are rewritten too, since the message at their position may have another role or
    // text by now.
    for (qsizetype index = 0; index < qsizetype(messages.size()); ++index) {
        const AgentMessage& message = messages[size_t(index)];
        QStringList steps;
        for (const AgentMessage::Step& step : message.steps)
            steps << step.summary;
        static_cast<AgentChatBubble*>(m_bubbles[index])->filled = message.role == AgentMessage::Role::user;
        m_bubbles[index]->update();
        // A message of steps shows their summaries, one to a line, in place of its own text.
        m_messageTexts[index]->setText(message.role == AgentMessage::Role::steps ? steps.join(QLatin1Char('\n'))
                                                                                 : message.text);
    }
    // While running, the latest step is shown, or a general sentence if there is none yet;
    // otherwise the note is emptied.
    m_note->setText(m_chat.isRunning() ? m_chat.latestStep().value_or(QStringLiteral("The planner is working on the board\u2026"))
                                       : QString());
    // Hides the surrounding box and not just the text, so its margins take no room while there is
    // no note.
    m_note->parentWidget()->setVisible(!m_note->text().isEmpty());
}

void AgentChatView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), appSurface(colorScheme(palette())));
}

} // namespace mirovanti
