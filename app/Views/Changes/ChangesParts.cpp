/*
 * Builds the small widgets that the Changes views share and keeps their colours in step with the
 * light or dark scheme. Labels get their colour from setChangesInk, which hangs one event filter
 * on the widget and works the colour out again when a palette change arrives; the capsule and the
 * link button work theirs out at each paint instead. Sizes are measured on whole texts, and the
 * cut to the room at hand comes later, at resize or paint. Clicks leave through a callback or the
 * replaceable opener.
 */
#include "app/Views/Changes/ChangesParts.h"

#include "app/Style/AppFonts.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/Brand.h"
#include "app/Views/ProjectSettings/ProjectSettingsChrome.h"
#include "app/Widgets/WorkingRing.h"

#include <QDesktopServices>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace mirovanti {

// The result is a plain colour taken from the widget's palette at this moment. It follows the
// scheme only if asked for again, as the paint events here do.
QColor changesSecondary(const QWidget& widget, qreal opacity)
{
    return withOpacity(labelColor(LabelLevel::secondary, widget.palette()), opacity);
}

QColor changesPrimary(const QWidget& widget, qreal opacity)
{
    return withOpacity(labelColor(LabelLevel::primary, widget.palette()), opacity);
}

QColor changesTint(const QWidget& widget, TintColor tint)
{
    return systemColor(tint, widget.palette());
}

// For use as an ink: it reads the palette handed to it, not the widget's, whose text roles the ink
// has already overwritten.
QColor changesSecondaryInk(const QPalette& palette, qreal opacity)
{
    return withOpacity(labelColor(LabelLevel::secondary, palette), opacity);
}

namespace {

// A child of the widget it colours, so it goes when the widget goes. It has no Q_OBJECT, so a
// search by type alone would match other QObjects too: the object name is what finds it, and no
// other direct child may carry that name.
class ChangesInkFilter : public QObject {
public:
    ChangesInkFilter(QWidget* widget, std::function<QColor(const QPalette&)> ink)
        : QObject(widget)
        , m_widget(widget)
        , m_ink(std::move(ink))
    {
        setObjectName(QStringLiteral("changesInk"));
        widget->installEventFilter(this);
        apply();
    }
    void setInk(std::function<QColor(const QPalette&)> ink)
    {
        m_ink = std::move(ink);
        apply();
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
            apply();
        // False lets the widget handle the palette change as well.
        return false;
    }

private:
    void apply()
    {
        // Starts from the application's palette, because the widget's own already holds the last
        // ink in its text roles.
        const QColor color = m_ink(QGuiApplication::palette());
        QPalette colors = m_widget->palette();
        // setPalette() below sends the widget another PaletteChange, which leads back here through
        // eventFilter. Leaving when the three roles already match ends that loop.
        if (colors.color(QPalette::WindowText) == color && colors.color(QPalette::Text) == color
            && colors.color(QPalette::ButtonText) == color)
            return;
        // A label inside a button draws in the button's text role.
        colors.setColor(QPalette::WindowText, color);
        colors.setColor(QPalette::Text, color);
        colors.setColor(QPalette::ButtonText, color);
        m_widget->setPalette(colors);
    }

    QWidget* m_widget;
    std::function<QColor(const QPalette&)> m_ink;
};

} // namespace

// One filter per widget: a second call swaps the ink in the filter already there. Two filters with
// different inks would each answer the other's palette change without end.
void setChangesInk(QWidget* widget, std::function<QColor(const QPalette&)> ink)
{
    if (auto* filter = widget->findChild<ChangesInkFilter*>(QStringLiteral("changesInk"), Qt::FindDirectChildrenOnly))
        filter->setInk(std::move(ink));
    else
        new ChangesInkFilter(widget, std::move(ink));
}

// ---- ChangesLine ----------------------------------------------------------------

ChangesLine::ChangesLine(const QString& text, const QFont& font, Qt::TextElideMode mode, QWidget* parent)
    : QLabel(parent)
    , m_text(text)
    , m_mode(mode)
{
    setFont(font);
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The primary colour is only the start; setColor() and setSecondary() replace this ink.
    setChangesInk(this, [](const QPalette& palette) { return labelColor(LabelLevel::primary, palette); });
    relayout();
}

void ChangesLine::setFullText(const QString& text)
{
    m_text = text;
    updateGeometry();
    relayout();
}

QSize ChangesLine::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    return {metrics.horizontalAdvance(m_text) + 2 + margins.left() + margins.right(),
        metrics.height() + margins.top() + margins.bottom()};
}

// Shrinks to the width of three ellipses, but asks for no more than the full text needs. With an
// ellipsis 10 wide, a text whose full width is 200 may shrink to 30, and one of 22 stays at 22.
QSize ChangesLine::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    const QSize full = sizeHint();
    return {std::min(full.width(), metrics.horizontalAdvance(QStringLiteral("…")) * 3), full.height()};
}

void ChangesLine::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    relayout();
}

void ChangesLine::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // Another font changes how much text fits, so the cut is made anew.
    if (event->type() == QEvent::FontChange)
        relayout();
}

void ChangesLine::setFixedToolTip(const QString& text)
{
    m_fixedTip = text;
    relayout();
}

void ChangesLine::setColor(QColor color)
{
    setChangesInk(this, [color](const QPalette&) { return color; });
}

void ChangesLine::setSecondary(qreal opacity)
{
    setChangesInk(this, [opacity](const QPalette& palette) { return changesSecondaryInk(palette, opacity); });
}

// Cuts the text to the present width and picks the tooltip. It may run inside a resize, since
// sizeHint() depends on m_text and not on the text set here, so a cut cannot feed back into the
// width asked for.
void ChangesLine::relayout()
{
    const QFontMetrics metrics(font());
    const QString shown = metrics.elidedText(m_text, m_mode, std::max(0, contentsRect().width()));
    setText(width() > 0 ? shown : m_text);
    // A fixed tooltip wins; otherwise the whole text shows only when it was cut, and a line that
    // fits has none.
    setToolTip(!m_fixedTip.isEmpty() ? m_fixedTip : shown != m_text && width() > 0 ? m_text : QString());
}

// ---- ChangesCapsule -------------------------------------------------------------

ChangesCapsule::ChangesCapsule(const QString& text, Color color, const QFont& font, qreal fillOpacity, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(std::move(color))
    , m_fill(fillOpacity)
{
    setFont(font);
    setToolTip(text);
    // Maximum lets a layout squeeze the capsule but not stretch it beyond its text; paintEvent
    // elides what no longer fits.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize ChangesCapsule::sizeHint() const
{
    const QFontMetrics metrics(font());
    // 16 is the 8 at each side that paintEvent keeps free, so the two must change together. A text
    // 40 wide and 14 high gives 56 by 20, with round ends of radius 10.
    return {metrics.horizontalAdvance(m_text) + 16, metrics.height() + 6};
}

void ChangesCapsule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    const QColor color = m_color(*this);
    painter.fillPath(capsule, withOpacity(color, m_fill));
    painter.setPen(color);
    const QFontMetrics metrics(font());
    painter.drawText(box.adjusted(8, 0, -8, 0), Qt::AlignCenter, metrics.elidedText(m_text, Qt::ElideRight, width() - 16));
}

// ---- ChangesExternalLink --------------------------------------------------------

std::optional<QUrl> ChangesExternalLink::webAddress(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Only web schemes pass, so a "file:" or "mailto:" address never reaches the opener.
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return std::nullopt;
    return url;
}

// Returns a reference to one function shared by all links: assigning to it redirects them all.
// Clicks read it when they happen, so links made earlier follow too.
std::function<void(const QUrl&)>& ChangesExternalLink::opener()
{
    static std::function<void(const QUrl&)> open = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return open;
}

ChangesExternalLink::ChangesExternalLink(const QString& url, const QString& label, QWidget* parent)
    : PlainButton(parent)
    , m_url(webAddress(url))
{
    setToolTip(label);
    setAccessibleName(label);
    setFixedSize(20, 20);
    setCursor(Qt::PointingHandCursor);
    // An explicit hide lasts when the parent is shown later, and a layout gives a hidden widget no
    // room.
    if (!m_url)
        setVisible(false);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_url)
            opener()(*m_url);
    });
}

void ChangesExternalLink::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
        QPainterPath hover;
        hover.addRoundedRect(QRectF(rect()), 5, 5);
        painter.fillPath(hover, changesPrimary(*this, 0.07));
    }
    const qreal size = 12;
    painter.drawPixmap(QPointF((width() - size) / 2, (height() - size) / 2),
        symbolPixmap(QStringLiteral("arrow.up.right"), changesSecondary(*this, 0.65), size, devicePixelRatioF()));
}

// ---- Empty state and availability -----------------------------------------------

ChangesEmpty::ChangesEmpty(const QString& message, const std::optional<QString>& detail, QWidget* parent)
    : QWidget(parent)
    , m_message(message)
    , m_detail(detail)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    // This stretch and the equal one at the end keep the text in the middle of any height.
    column->addStretch(1);
    auto* text = new QLabel(message, this);
    text->setObjectName(QStringLiteral("changesEmptyMessage"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setFont(systemFont(12));
    setChangesInk(text, [](const QPalette& palette) { return changesSecondaryInk(palette); });
    column->addWidget(text);
    if (detail) {
        auto* below = new QLabel(*detail, this);
        below->setObjectName(QStringLiteral("changesEmptyDetail"));
        below->setWordWrap(true);
        below->setAlignment(Qt::AlignCenter);
        below->setFont(monospacedFont(10.5));
        setChangesInk(below, [](const QPalette& palette) { return changesSecondaryInk(palette, 0.65); });
        column->addWidget(below);
    }
    column->addStretch(1);
}

// Null is accepted, for a caller that has built nothing yet. Losing the parent also takes the
// widget out of the parent's findChild() at once, so a replacement with the same object names is
// not mixed up with it while deletion waits. It is hidden first because a widget without a parent
// is a window.
void retireChangesWidget(QWidget* widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

QWidget* changesProgress(qreal diameter, QWidget* parent)
{
    // The third argument is an eighth of the diameter but at least 1.5: 12 gives 1.5 and 24 gives
    // 3.
    auto* ring = new WorkingRing(labelColor(LabelLevel::secondary, parent ? parent->palette() : QPalette()), diameter,
        std::max(1.5, diameter / 8), parent);
    ring->setFixedSize(int(diameter), int(diameter));
    return ring;
}

ChangesAvailability::ChangesAvailability(const GitHubAvailability& availability, std::function<void()> settings, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    // When GitHub is ready the notice stays empty with a height of 0, so a host can add it without
    // asking first.
    if (availability.isReady()) {
        setFixedHeight(0);
        return;
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    QString message;
    if (availability.kind == GitHubAvailability::Kind::loading) {
        row->addWidget(changesProgress(12, this));
        message = QStringLiteral("Checking GitHub…");
    } else {
        auto* symbol = new SymbolView(QStringLiteral("link"), 13, this);
        row->addWidget(symbol);
        // Any kind other than loading and remoteProject gets the text about connecting, but the
        // button below is for notConnected alone.
        message = availability.kind == GitHubAvailability::Kind::remoteProject
            ? QStringLiteral("GitHub is available for local projects in this version.")
            : QStringLiteral("Connect GitHub in Project Settings → CLIs");
    }
    auto* text = new QLabel(message, this);
    text->setObjectName(QStringLiteral("changesAvailabilityMessage"));
    text->setWordWrap(true);
    text->setFont(systemFont(12));
    setChangesInk(text, [](const QPalette& palette) { return changesSecondaryInk(palette); });
    row->addWidget(text, 1);
    column->addLayout(row);
    if (availability.kind == GitHubAvailability::Kind::notConnected) {
        auto* open = new ProjectSettingsPillButton(QStringLiteral("Open Project Settings"), {}, Brand::accent, this);
        // The callback is captured by value, as the parameter is gone by the time of a click; with
        // an empty one the button does nothing.
        connect(open, &QAbstractButton::clicked, this, [settings] {
            if (settings)
                settings();
        });
        column->addWidget(open, 0, Qt::AlignLeft);
    }
}

} // namespace mirovanti
