/*
 * Limits how often streamed text is published. Updates land in m_latest, and flush copies them to
 * m_text and signals the change. A final update skips the wait.
 */
#include "core/Transcript/StreamingTextBuffer.h"

#include <QTimer>

namespace mirovanti {

StreamingTextBuffer::StreamingTextBuffer(const QString& text, QObject* parent)
    : QObject(parent), m_text(text), m_latest(text), m_scheduled(new QTimer(this))
{
    m_scheduled->setSingleShot(true);
    m_scheduled->setTimerType(Qt::PreciseTimer);
    m_scheduled->setInterval(flushIntervalMs);
    connect(m_scheduled, &QTimer::timeout, this, &StreamingTextBuffer::flush);
}

bool StreamingTextBuffer::isFlushPending() const
{
    return m_scheduled->isActive();
}

void StreamingTextBuffer::update(const QString& text, bool streaming)
{
    m_latest = text;
    if (!streaming) {
        flush();
        return;
    }
    // A running timer is not restarted; steady updates would otherwise postpone the flush again
    // and again.
    if (m_scheduled->isActive() || m_text == m_latest)
        return;
    m_scheduled->start();
}

void StreamingTextBuffer::flush()
{
    // A direct flush also cancels the pending one.
    m_scheduled->stop();
    if (m_text == m_latest)
        return;
    m_text = m_latest;
    Q_EMIT textChanged(m_text);
}

} // namespace mirovanti
