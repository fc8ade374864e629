/*
 * Sits between a growing reply and the AssistantTurn that draws it. Text and streaming state go
 * into the buffer, and what the buffer lets through comes back by textChanged to the drawn turn.
 * The turn is placed by hand, not by a layout, so size changes are passed on here in both
 * directions.
 */
#include "app/Views/Transcript/StreamingAssistantTurn.h"

#include "core/Transcript/StreamingTextBuffer.h"
#include "app/Views/Transcript/TranscriptTurns.h"

#include <QEvent>

namespace mirovanti {

StreamingAssistantTurn::StreamingAssistantTurn(const QString& text, bool streaming, const TranscriptContext& context,
                                               QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_streaming(streaming)
    , m_buffer(new StreamingTextBuffer(text, this))
    , m_turn(new AssistantTurn(text, context, this))
{
    connect(m_buffer, &StreamingTextBuffer::textChanged, this, [this](const QString& shown) {
        m_turn->setText(shown);
        updateGeometry();
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// m_text is the newest full text, which may be ahead of what the turn shows.
void StreamingAssistantTurn::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_buffer->update(m_text, m_streaming);
}

void StreamingAssistantTurn::setStreaming(bool streaming)
{
    if (streaming == m_streaming)
        return;
    m_streaming = streaming;
    m_buffer->update(m_text, m_streaming);
}

int StreamingAssistantTurn::heightForWidth(int width) const
{
    return m_turn->heightForWidth(width);
}

bool StreamingAssistantTurn::event(QEvent* event)
{
    // The turn has changed its size needs: refit it, then let the outer layout ask for the height
    // again. The null event is fine because resizeEvent ignores its argument.
    if (event->type() == QEvent::LayoutRequest) {
        resizeEvent(nullptr);
        updateGeometry();
    }
    return QWidget::event(event);
}

void StreamingAssistantTurn::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_buffer->update(m_text, m_streaming);
}

void StreamingAssistantTurn::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_buffer->flush();
}

void StreamingAssistantTurn::resizeEvent(QResizeEvent*)
{
    m_turn->setGeometry(rect());
}

} // namespace mirovanti
