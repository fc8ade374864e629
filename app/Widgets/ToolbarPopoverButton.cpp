#include "app/Widgets/ToolbarPopoverButton.h"

#include "app/Style/Brand.h"
#include "app/Style/SystemStyle.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace mirovanti {

// The transient window of a popover. A click outside closes it; a click on
// the view that opened it only closes it, so that click does not open it again.
class ToolbarPopover : public QWidget {
public:
    ToolbarPopover(QWidget* anchor, QWidget* content)
        : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint)
        , m_anchor(anchor)
    {
        setAttribute(Qt::WA_DeleteOnClose, false);
        // The appearance of the view it opens from, with the brand's accent.
        QPalette colours = anchor->palette();
        colours.setColor(QPalette::Highlight, Brand::accent);
        setPalette(colours);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->addWidget(content);
    }

    // Under the view, centred on it, within its window's width where it fits;
    // above it when there is no room below.
    void showUnder()
    {
        adjustSize();
        const QRect anchor(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size());
        QPoint at(anchor.center().x() - width() / 2, anchor.bottom() + 1);
        const QWidget* window = m_anchor->window();
        const QRect frame(window->mapToGlobal(QPoint(0, 0)), window->size());
        if (frame.width() >= width())
            at.setX(std::clamp(at.x(), frame.left(), frame.right() + 1 - width()));
        if (const QScreen* screen = m_anchor->screen()) {
            const QRect room = screen->availableGeometry();
            if (at.y() + height() > room.bottom() && anchor.top() - height() >= room.top())
                at.setY(anchor.top() - height());
            at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width())));
        }
        move(at);
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The panel, edged so it stands off what lies under it.
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        painter.setPen(withOpacity(labelColor(LabelLevel::primary, palette()), 0.18));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        const QPoint global = event->globalPosition().toPoint();
        if (!rect().contains(event->position().toPoint()) && m_anchor
            && QRect(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size()).contains(global))
            setAttribute(Qt::WA_NoMouseReplay);
        QWidget::mousePressEvent(event);
    }

private:
    QPointer<QWidget> m_anchor;
};

ToolbarPopoverPresenter::~ToolbarPopoverPresenter()
{
    delete m_popover.data();
}

void ToolbarPopoverPresenter::update(ContentBuilder content, const QVariant& contextID)
{
    const bool same = m_contextID.isValid() == contextID.isValid() && (!contextID.isValid() || m_contextID == contextID);
    if (!same && m_popover) {
        // At once, without the closing fade.
        m_popover->hide();
        m_popover->deleteLater();
        m_popover = nullptr;
    }
    m_contextID = contextID;
    m_content = std::move(content);
}

void ToolbarPopoverPresenter::toggle(QWidget* view)
{
    if (!m_content)
        return;
    if (m_popover && m_popover->isVisible()) {
        m_popover->close();
        return;
    }
    delete m_popover.data();
    const auto close = [presenter = QPointer(this)] {
        if (presenter && presenter->m_popover)
            presenter->m_popover->close();
    };
    auto* popover = new ToolbarPopover(view, m_content(close));
    m_popover = popover;
    popover->showUnder();
}

QWidget* ToolbarPopoverPresenter::popover() const
{
    return m_popover;
}

bool ToolbarPopoverPresenter::isShown() const
{
    return m_popover && m_popover->isVisible();
}

namespace {

// Laid over the label: takes the press itself and passes nothing on.
class PopoverClickView : public QWidget {
public:
    PopoverClickView(ToolbarPopoverPresenter& presenter, QWidget* parent)
        : QWidget(parent)
        , m_presenter(presenter)
    {
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        if (event->button() == Qt::LeftButton)
            m_presenter.toggle(this);
    }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }

private:
    ToolbarPopoverPresenter& m_presenter;
};

} // namespace

ToolbarPopoverButton::ToolbarPopoverButton(QWidget* label, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    m_clickView = new PopoverClickView(m_presenter, this);
    m_clickView->raise();
    setFocusPolicy(Qt::NoFocus);
}

void ToolbarPopoverButton::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_clickView->setGeometry(rect());
    m_clickView->raise();
}

} // namespace mirovanti
