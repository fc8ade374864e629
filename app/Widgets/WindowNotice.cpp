#include "app/Widgets/WindowNotice.h"

#include "app/Style/SystemStyle.h"
#include "app/Widgets/ActionButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

constexpr int noticeMargin = 12;
constexpr int noticeMaxWidth = 560;

} // namespace

WindowNotice::WindowNotice(const QString& title, const QString& text, QWidget& window)
    : QWidget(&window)
    , m_title(new QLabel(title))
    , m_text(new QLabel(text))
{
    setObjectName(QStringLiteral("windowNotice"));
    setAttribute(Qt::WA_DeleteOnClose);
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
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(12);
    row->addLayout(texts, 1);
    row->addWidget(close, 0, Qt::AlignTop);

    window.installEventFilter(this);
    place();
    raise();
    show();
}

QString WindowNotice::title() const
{
    return m_title->text();
}

QString WindowNotice::text() const
{
    return m_text->text();
}

bool WindowNotice::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        place();
    return QWidget::eventFilter(watched, event);
}

void WindowNotice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSurfaceCard(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, palette(), 0.15);
}

void WindowNotice::place()
{
    const QWidget* window = parentWidget();
    const int width = std::min(noticeMaxWidth, window->width() - 2 * noticeMargin);
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    // Below the menu bar, where one is.
    const auto* main = qobject_cast<const QMainWindow*>(window);
    const int top = noticeMargin + (main && main->centralWidget() ? main->centralWidget()->y() : 0);
    setGeometry((window->width() - width) / 2, top, width, height);
}

} // namespace mirovanti
