/*
 * Maps an event source to its capitalised label and its colour, and draws the two as a small
 * capsule. The static size and paint functions hold all the measuring and drawing, so a view that
 * paints its own rows can use them without a widget. The widget itself only stores a source and
 * forwards to them.
 */
#include "app/Views/Trajectory/SourceTag.h"

#include "app/Style/SystemStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace mirovanti {

namespace {

using Source = TrajectoryEvent::Source;

} // namespace

QString sourceLabel(Source source) { return toString(source).toUpper(); }

QColor sourceColor(Source source, const QPalette& palette)
{
    const bool dark = colorScheme(palette) == ColorScheme::dark;
    // No default branch: meta breaks out to the secondary label colour below, and so would a value
    // without a case.
    switch (source) {
    case Source::system: return systemColor(TintColor::gray, palette);
    case Source::user: return systemColor(TintColor::blue, palette);
    case Source::context: return systemColor(TintColor::teal, palette);
    case Source::assistant: return systemColor(TintColor::purple, palette);
    case Source::thinking: return dark ? QColor(94, 92, 230) : QColor(88, 86, 214); // indigo
    case Source::tool: return systemColor(TintColor::orange, palette);
    case Source::result: return systemColor(TintColor::green, palette);
    case Source::meta: break;
    }
    return labelColor(LabelLevel::secondary, palette);
}

SourceTag::SourceTag(Source source, QWidget* parent)
    : QWidget(parent)
    , m_source(source)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SourceTag::setSource(Source source)
{
    m_source = source;
    // Labels differ in width, so the layout has to ask for the fixed size again.
    updateGeometry();
    update();
}

QFont SourceTag::font() { return monospacedFont(8.5, QFont::Bold); }

QSizeF SourceTag::size(Source source)
{
    // Measured on the first call and kept for the process. The lookup below indexes by enum value,
    // so allCases must list the sources in value order from zero.
    static const std::vector<QSizeF> sizes = [] {
        const QFontMetricsF metrics(font());
        std::vector<QSizeF> all;
        for (const Source each : allCases<Source>())
            all.push_back({ std::ceil(metrics.horizontalAdvance(sourceLabel(each))) + 8, std::ceil(metrics.height()) + 3 });
        return all;
    }();
    return sizes[std::size_t(source)];
}

QSize SourceTag::sizeHint() const { return size(m_source).toSize(); }

void SourceTag::paint(QPainter& painter, const QRectF& rect, Source source, const QPalette& palette)
{
    const QColor color = sourceColor(source, palette);
    // Save and restore keep the pen, brush, font and antialiasing of a caller's painter unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(color, 0.14));
    painter.drawRoundedRect(rect, 3, 3);
    painter.setFont(font());
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, sourceLabel(source));
    painter.restore();
}

void SourceTag::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_source, palette());
}

} // namespace mirovanti
