/*
 * Lays a panel over its parent widget, paints the dimming and a blurred shadow behind it, and runs
 * the given close action on Escape or on a click beside the panel. A resize, a show or a card's
 * layout request leads to layoutPanel, which takes its place from panelRect, moves content and
 * edge together and rebuilds the cached shadow when the panel's size differs. Painting and hit
 * testing ask panelRect again, so they agree with the layout. Escape comes by another path, an
 * event filter on the whole application that lives as long as the surface.
 */
#include "app/Widgets/SettingsModal.h"

#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"

#include <algorithm>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace mirovanti {

namespace {

constexpr qreal kShadowBlur = 30;
constexpr int kShadowOffset = 12;
// Three blurs of radius 10 spread the shape by at most 30, so a pad of 45 leaves them room on each
// side.
constexpr int kShadowPad = int(kShadowBlur * 1.5);

// Where the shadow of a panel at that place is drawn.
QRect shadowRect(const QRect& panel)
{
    // Reaches 33 above the panel, 57 below and 45 to either side; the size must stay that of
    // panelShadow's image, which is drawn here unscaled.
    return panel.adjusted(-kShadowPad, -kShadowPad + kShadowOffset, kShadowPad, kShadowPad + kShadowOffset);
}

// Three passes of a box blur come close to a Gaussian of the same reach.
void boxBlurAlpha(QImage& image, int radius)
{
    const int width = image.width();
    const int height = image.height();
    // Serves rows and columns alike, so it is as long as the longer of them. Each line is copied
    // here first, because the sliding window still needs values that have already been overwritten
    // in the image.
    std::vector<int> line(std::max(width, height));
    const auto blurLine = [&](uchar* first, int count, int stride) {
        for (int i = 0; i < count; ++i)
            line[i] = first[i * stride];
        int sum = 0;
        // The window starts centred on the first pixel; places beyond an end count as the end
        // pixel.
        for (int i = -radius; i <= radius; ++i)
            sum += line[std::clamp(i, 0, count - 1)];
        for (int i = 0; i < count; ++i) {
            first[i * stride] = uchar(sum / (2 * radius + 1));
            // One value enters and one leaves, so the cost of a pixel does not grow with the
            // radius.
            sum += line[std::min(i + radius + 1, count - 1)] - line[std::max(i - radius, 0)];
        }
    };
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y)
            blurLine(image.scanLine(y), width, 1);
        // Alpha8 has one byte per pixel, so a step down a column is the bytes per line, row
        // padding included.
        for (int x = 0; x < width; ++x)
            blurLine(image.scanLine(0) + x, height, int(image.bytesPerLine()));
    }
}

QImage panelShadow(QSize panel)
{
    const int pad = kShadowPad;
    QImage image(panel + QSize(2 * pad, 2 * pad), QImage::Format_Alpha8);
    // A new QImage has undefined pixels, which the blur would spread.
    image.fill(0);
    {
        // The inner block ends the painter before the blur writes to the pixels directly.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(0.30 * 255)));
        painter.drawRoundedRect(QRectF(pad, pad, panel.width(), panel.height()), SettingsModalSurface::panelRadius,
                                SettingsModalSurface::panelRadius);
    }
    boxBlurAlpha(image, int(kShadowBlur / 3));
    return image;
}

// The 1-point edge drawn over the panel, above whatever the content draws.
class SettingsPanelEdge : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withOpacity(labelColor(LabelLevel::primary, palette()), 0.16), 1));
        painter.setBrush(Qt::NoBrush);
        // The 1-wide stroke is centred on its path, so the path lies half a point inside the
        // widget and its radius shrinks by the same half.
        const qreal r = SettingsModalSurface::panelRadius - 0.5;
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }
};

// Where typing happens: the first Escape only ends it.
bool isTextEntry(const QWidget* widget)
{
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    // A read-only text view takes no typing, so Escape there closes at once.
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    return false;
}

} // namespace

SettingsModalEscape::SettingsModalEscape(QWidget* view, std::function<void()> close, Field field)
    : m_view(view)
    , m_close(std::move(close))
    , m_field(field)
{
    // On the application, the filter sees the key before the focused widget can use it up.
    qApp->installEventFilter(this);
}

SettingsModalEscape::~SettingsModalEscape() { qApp->removeEventFilter(this); }

bool SettingsModalEscape::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !m_view)
        return false;
    if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
        return false;
    // Qt hands a key to the QWindow first and then to a widget; the cast is null for the former,
    // so one press is handled once.
    const auto* target = qobject_cast<QWidget*>(watched);
    QWidget* window = m_view->window();
    if (!target || !m_view->isVisible() || target->window() != window)
        return false;
    // A dialog over the window handles its own Escape.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window)
        return false;
    if (QWidget* focus = window->focusWidget();
        m_field == Field::endsEditingFirst && focus && isTextEntry(focus)) {
        // With the focus gone, the next Escape finds no text entry and goes on to close.
        focus->clearFocus();
        return true;
    }
    if (m_close)
        m_close();
    // The key is used up even when there is no close action.
    return true;
}

SettingsModalSurface::SettingsModalSurface(QWidget* content, std::function<void()> close, QWidget* parent)
    : SettingsModalSurface(content, std::move(close), parent, Panel {})
{
}

// The order of the members matters: m_close copies the action before m_escape moves it away, and
// both read m_panel, which is set before them. Without closesBeside, m_close is empty and the
// Escape filter has no view, so neither does anything.
SettingsModalSurface::SettingsModalSurface(QWidget* content, std::function<void()> close, QWidget* parent,
                                           Panel panel)
    : QWidget(parent)
    , m_content(content)
    , m_frame(new SettingsPanelEdge(this))
    , m_panel(std::move(panel))
    , m_close(m_panel.closesBeside ? close : nullptr)
    , m_escape(m_panel.closesBeside ? this : nullptr, std::move(close), m_panel.escape)
{
    // The program's accent tints every control on the surface: switches, selections and focus rings.
    QPalette tinted;
    // Only these two roles are set; the others are still inherited.
    tinted.setColor(QPalette::Highlight, Brand::accent);
    tinted.setColor(QPalette::HighlightedText, Brand::onAccent);
    setPalette(tinted);
    m_content->setParent(this);
    // A card that grows or shrinks is laid out again around its new size.
    if (m_panel.size)
        m_content->installEventFilter(this);
    m_frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The edge became a child before the content did, so without this it would lie beneath it.
    m_frame->raise();
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    // A hidden widget gets its resize event only when shown, so the first layout is made here.
    layoutPanel();
}

QSize SettingsModalSurface::panelSize(QSize area)
{
    // An area of 1000 × 700 gives 900 × 652; one smaller than the margins gives 0 rather than a
    // negative size.
    return {std::max(0, std::min(area.width() - 48, 900)), std::max(0, std::min(area.height() - 48, 760))};
}

QRect SettingsModalSurface::panelRect() const
{
    const QSize panel = m_panel.size ? m_panel.size(size()) : panelSize(size());
    int top = (height() - panel.height()) / 2;
    // The kept top counts only for the surface size it was stored with. In a height of 600, a card
    // of 200 stands at 200 and stays there when it grows to 300; at 450 it is pushed up to 150 to
    // fit.
    if (m_cardTop && m_cardTop->first == size())
        top = std::clamp(m_cardTop->second, 0, std::max(0, height() - panel.height()));
    return {QPoint((width() - panel.width()) / 2, top), panel};
}

void SettingsModalSurface::layoutPanel()
{
    const QRect panel = panelRect();
    // Stored after panelRect has used the old value, so a card that was pushed up stays there when
    // it shrinks again.
    if (m_panel.size)
        m_cardTop = std::pair(size(), panel.top());
    const QRect before = m_content->geometry();
    m_content->setGeometry(panel);
    m_frame->setGeometry(panel);
    // The blur is costly, so a panel that only moves keeps its image.
    if (m_shadow.size() != panel.size() + QSize(2 * kShadowPad, 2 * kShadowPad))
        m_shadow = panel.isEmpty() ? QImage() : panelShadow(panel.size());
    // The shadow reaches beyond the card, where no child's move repaints: both where it was and where it is now.
    if (before != panel)
        update(shadowRect(before) | shadowRect(panel));
}

bool SettingsModalSurface::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    else if (watched == m_content && event->type() == QEvent::LayoutRequest)
        layoutPanel();
    // The filter only watches; parent and content still get their events.
    return false;
}

void SettingsModalSurface::resizeEvent(QResizeEvent*) { layoutPanel(); }

void SettingsModalSurface::showEvent(QShowEvent*)
{
    // Centred as it comes on screen, with the height it has then.
    m_cardTop.reset();
    layoutPanel();
}

void SettingsModalSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, int(0.48 * 255)));
    if (!m_shadow.isNull())
        painter.drawImage(shadowRect(panelRect()).topLeft(), m_shadow);
}

void SettingsModalSurface::mousePressEvent(QMouseEvent* event)
{
    // Presses that the content ignores arrive here too, hence the test against the panel.
    m_pressedBeside = !panelRect().contains(event->position().toPoint());
    event->accept();
}

void SettingsModalSurface::mouseReleaseEvent(QMouseEvent* event)
{
    const bool beside = !panelRect().contains(event->position().toPoint());
    // Press and release must both be beside the panel, so dragging a text selection out of it does
    // not close it. The exchange stands first to clear the flag on each release.
    if (std::exchange(m_pressedBeside, false) && beside && m_close)
        m_close();
    event->accept();
}

SettingsModalCloseButton::SettingsModalCloseButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setToolTip(QStringLiteral("Close (Esc)"));
    // Repaints on enter and leave, which the hover fill in paintEvent relies on.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFont(monospacedFont(10.5));
}

QSize SettingsModalCloseButton::sizeHint() const
{
    // The same measures as in paintEvent: 10 before the text, 8 between, a circle of 24 and 3
    // after it. Change them together.
    return {10 + fontMetrics().horizontalAdvance(QStringLiteral("esc")) + 8 + 24 + 3, 30};
}

void SettingsModalCloseButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = capsule.height() / 2;
    painter.setPen(QPen(withOpacity(labelColor(LabelLevel::primary, palette()), 0.09), 1));
    painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), isDown() ? 0.10 : underMouse() ? 0.075 : 0.05));
    painter.drawRoundedRect(capsule, radius, radius);

    const QColor secondary = labelColor(LabelLevel::secondary, palette());
    painter.setPen(secondary);
    const QRectF text(10, 0, fontMetrics().horizontalAdvance(QStringLiteral("esc")), height());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("esc"));

    // At the hinted height of 30 the circle has a gap of 3 above, below and at the trailing edge.
    const QRectF circle(width() - 3 - 24, (height() - 24) / 2.0, 24, 24);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.07));
    painter.drawEllipse(circle);
    const int glyph = 10;
    painter.drawPixmap(QPointF(circle.center().x() - glyph / 2.0, circle.center().y() - glyph / 2.0),
                       symbolPixmap(QStringLiteral("xmark"), secondary, glyph, devicePixelRatioF()));
}

void paintPanelCard(QWidget& card)
{
    // A widget can be painted only during its paint event, so call this from the card's own. The
    // corners outside the rounding stay unpainted.
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(appSurface(colorScheme(card.palette())));
    painter.drawRoundedRect(QRectF(card.rect()), SettingsModalSurface::panelRadius, SettingsModalSurface::panelRadius);
}

} // namespace mirovanti
