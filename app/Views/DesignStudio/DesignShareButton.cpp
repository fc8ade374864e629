/*
 * Draws the toolbar's share control as a flat button with an icon, a label and a dot, and opens
 * the share popover on a click. What it knows of sharing comes from the controller: its changed
 * signal runs refresh(), which sets the dot and tooltip again, and the popover gets the same
 * controller. The button itself paints just the hover and press background; its child widgets
 * paint the rest.
 */
#include "app/Views/DesignStudio/DesignShareButton.h"

#include "app/Design/DesignShareController.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/DesignStudio/DesignSharePopover.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace mirovanti {

namespace {

class LiveDot : public QWidget {
public:
    explicit LiveDot(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(6, 6);
        setAccessibleName(QStringLiteral("Shared"));
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Brand::accent);
        painter.drawEllipse(rect());
    }
};

} // namespace

DesignShareButton::DesignShareButton(DesignShareController& controller, QWidget* parent)
    : QAbstractButton(parent)
    , m_controller(controller)
{
    setText(QStringLiteral("Share"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 3, 6, 3);
    row->setSpacing(5);
    auto* symbol = new SymbolView(QStringLiteral("square.and.arrow.up"), 12, this);
    auto* title = new QLabel(QStringLiteral("Share"), this);
    title->setFont(systemFont(12));
    m_dot = new LiveDot(this);
    // The parts let the mouse through, so a press on the icon or the label reaches the button.
    for (QWidget* part : {static_cast<QWidget*>(symbol), static_cast<QWidget*>(title), m_dot}) {
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(part, 0, Qt::AlignVCenter);
    }
    // Each call of this factory makes a new popover without a parent; m_popover is a QPointer, so
    // it turns null once that widget is destroyed.
    m_presenter.update([this](std::function<void()>) -> QWidget* {
        m_popover = new DesignSharePopover(m_controller);
        return m_popover;
    });
    connect(this, &QAbstractButton::clicked, this, [this] { m_presenter.toggle(this); });
    connect(&m_controller, &DesignShareController::changed, this, &DesignShareButton::refresh);
    refresh();
}

DesignSharePopover* DesignShareButton::popover() const
{
    // Asking the presenter first keeps back a popover that is closed but not yet destroyed.
    return m_presenter.isShown() ? m_popover.data() : nullptr;
}

QSize DesignShareButton::sizeHint() const
{
    return layout()->totalSizeHint();
}

void DesignShareButton::refresh()
{
    m_dot->setVisible(m_controller.isSharing());
    setToolTip(m_controller.isSharing() ? QStringLiteral("Shared · updates automatically")
                                        : QStringLiteral("Share a public preview link"));
    // A hidden dot leaves the row together with its gap, so the size hint changes by 6 + 5 = 11
    // px.
    updateGeometry();
}

void DesignShareButton::paintEvent(QPaintEvent*)
{
    // At rest nothing is painted, so what lies behind the button shows through.
    if (!m_hovered && !isDown())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), isDown() ? 0.14 : 0.08));
    painter.drawRoundedRect(QRectF(rect()), 5, 5);
}

void DesignShareButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void DesignShareButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace mirovanti
