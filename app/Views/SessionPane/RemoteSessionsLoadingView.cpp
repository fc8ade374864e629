#include "app/Views/SessionPane/RemoteSessionsLoadingView.h"

#include "app/Style/SystemStyle.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirovanti {

RemoteSessionsLoadingView::RemoteSessionsLoadingView(const QString& hostName, const RemoteSessionLoading::Phase& phase,
                                                     bool compact, std::function<void()> retry, QWidget* parent)
    : QWidget(parent)
{
    const bool failed = phase.kind == RemoteSessionLoading::Phase::Kind::failed;
    m_headline = failed ? QStringLiteral("Couldn’t load sessions from %1").arg(hostName)
                        : QStringLiteral("Loading sessions from %1…").arg(hostName);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(compact ? 12 : 24, compact ? 14 : 40, compact ? 12 : 24, compact ? 14 : 40);
    column->setSpacing(compact ? 6 : 10);
    auto* headline = new QLabel(m_headline, this);
    headline->setFont(systemFont(compact ? 12 : 14, QFont::DemiBold));
    headline->setAlignment(Qt::AlignCenter);
    headline->setWordWrap(true);
    column->addWidget(headline);
    if (failed && !phase.message.isEmpty()) {
        m_message = new QLabel(phase.message, this);
        m_message->setFont(systemFont(11));
        m_message->setAlignment(Qt::AlignCenter);
        m_message->setWordWrap(true);
        tintMessage();
        column->addWidget(m_message);
    }
    m_retry = new QPushButton(QStringLiteral("Retry"), this);
    m_retry->setEnabled(failed);
    connect(m_retry, &QPushButton::clicked, this, [retry = std::move(retry)] {
        if (retry)
            retry();
    });
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    if (!compact)
        column->addStretch(1);
}

void RemoteSessionsLoadingView::tintMessage()
{
    if (!m_message)
        return;
    QPalette ink = m_message->palette();
    ink.setColor(QPalette::WindowText, labelColor(LabelLevel::secondary, palette()));
    m_message->setPalette(ink);
}

void RemoteSessionsLoadingView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A view made under one appearance may be shown under the other.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        tintMessage();
}

QString RemoteSessionsLoadingView::headline() const
{
    return m_headline;
}

} // namespace mirovanti
