#include "app/Widgets/WindowNotice.h"

#include "app/Style/SystemStyle.h"
#include "app/Widgets/ActionButton.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// The card stands clear of the window's edges and of the content below it.
const QMargins cardInset { 12, 8, 12, 4 };

} // namespace

WindowNotice::WindowNotice(const QString& title, const QString& text, QMainWindow& window)
    : m_title(new QLabel(title))
    , m_text(new QLabel(text))
{
    setObjectName(QStringLiteral("windowNotice"));
    setAttribute(Qt::WA_DeleteOnClose);
    // As tall as its texts need, however much room the content has.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_title->setFont(systemFont(13, QFont::DemiBold));
    m_title->setWordWrap(true);
    m_text->setFont(systemFont(12));
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* close = new ActionButton(QStringLiteral("Close"), ActionButton::Size::regular);
    close->setObjectName(QStringLiteral("windowNoticeClose"));
    connect(close, &QAbstractButton::clicked, this, &QWidget::close);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(m_title);
    texts->addWidget(m_text);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(cardInset.left() + 16, cardInset.top() + 12, cardInset.right() + 12, cardInset.bottom() + 12);
    row->setSpacing(12);
    row->addLayout(texts, 1);
    row->addWidget(close, 0, Qt::AlignTop);

    // The first row of the content's own layout, so the content gives it room
    // and takes it back when it goes.
    auto* content = qobject_cast<QBoxLayout*>(window.centralWidget()->layout());
    Q_ASSERT(content);
    content->insertWidget(0, this);
}

QString WindowNotice::title() const
{
    return m_title->text();
}

QString WindowNotice::text() const
{
    return m_text->text();
}

void WindowNotice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSurfaceCard(painter, QRectF(rect().marginsRemoved(cardInset)).adjusted(0.5, 0.5, -0.5, -0.5), 10, palette(), 0.15);
}

} // namespace mirovanti
