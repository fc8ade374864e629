/*
 * Lays out and paints a ring of segments, a hub with up to two lines of text and the round
 * bubbles. relayout() reads the controller and the settings and turns them into paths, pixmaps,
 * text rectangles, colours and a window mask; paintEvent() draws from those members without asking
 * the controller again. A change signal from the controller runs relayout(), then starts the
 * closing fade or puts the wheel back to full size, then asks for a repaint. The mask is brought
 * up to date at the end of relayout() and again when the view is shown.
 */
#include "app/SectionWheel/SectionWheelView.h"

#include "app/Models/AppSettings.h"
#include "app/SectionWheel/SectionWheelController.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegion>
#include <QShowEvent>
#include <cmath>

namespace mirovanti {

namespace {

// The highlight's fill, outline and ink, made once.
const QColor& litColor()
{
    static const QColor colour = withOpacity(Brand::accent, 0.12);
    return colour;
}
const QColor& litEdgeColor()
{
    static const QColor colour = withOpacity(Brand::accent, 0.7);
    return colour;
}

// Screen y grows downwards, so angles turn clockwise from the right: polar({100, 100}, 50, pi / 2)
// gives (100, 150), straight below the centre.
QPointF polar(QPointF centre, double radius, double angle)
{
    return centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
}

} // namespace

SectionWheelView::SectionWheelView(SectionWheelController& controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    resize(int(SectionWheelController::panelSide), int(SectionWheelController::panelSide));
    // An explicit hide keeps a child view hidden when its parent is shown; it appears once it is
    // shown itself.
    hide();
    m_fade.setDuration(160);
    // InQuad starts slowly: halfway, at 80 ms, the eased progress is 0.25, so m_shown is still
    // 0.75.
    m_fade.setEasingCurve(QEasingCurve::InQuad);
    m_fade.setStartValue(1.0);
    m_fade.setEndValue(0.0);
    QObject::connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shown = value.toDouble();
        update();
    });
    QObject::connect(&controller, &SectionWheelController::changed, this, [this] {
        // relayout() overwrites m_open, so the old state is kept first; closing shows only as the
        // step from true to false. A change that arrives during the fade finds both false and lets
        // the fade run on.
        const bool wasOpen = m_open;
        relayout();
        if (wasOpen && !m_open && fades()) {
            m_fade.start();
        } else if (m_open) {
            // Reopened in mid-fade, the animation has to stop, or its next frame would set m_shown
            // below 1 again and shrink the open wheel.
            m_fade.stop();
            m_shown = 1;
        }
        update();
    });
    QObject::connect(&AppSettings::shared(), &AppSettings::changed, this, [this] {
        // The current section comes from the settings, so its dot and the hub may need a new
        // layout. A closed wheel skips this, as the next controller change lays it out afresh.
        if (m_controller.isOpen()) {
            relayout();
            update();
        }
    });
    relayout();
}

void SectionWheelView::makeFloating(bool cutToShape)
{
    m_cutToShape = cutToShape;
    const Qt::WindowFlags floating
        = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
    // Changing the flags makes Qt hide the window, so a second call with the same flags leaves a
    // visible wheel alone.
    if (windowFlags() != floating)
        setWindowFlags(floating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void SectionWheelView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyShape();
}

// A panel that went before the fade's last frame (a busy loop) leaves nothing running.
void SectionWheelView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // m_shown keeps the value it had; the change that opens the wheel again sets it back to 1.
    m_fade.stop();
}

// Without a compositor the window's clear parts would show black: it is cut to what it draws.
void SectionWheelView::applyShape()
{
    // Both conditions can change after the constructor's first layout, through a new parent or
    // makeFloating(), which is why showEvent() decides again. Inside another widget the mask is
    // cleared.
    if (isWindow() && m_cutToShape)
        setMask(m_shape);
    else
        clearMask();
}

QString SectionWheelView::outline(const QString& symbol)
{
    // Whole parts are compared: "folder.fill.badge.plus" becomes "folder.badge.plus", while a part
    // such as "filled" would stay.
    QStringList parts = symbol.split(u'.');
    parts.removeAll(QStringLiteral("fill"));
    return parts.join(u'.');
}

QPainterPath SectionWheelView::segmentPath(const SectionWheel& wheel, int index, double gap, double hubGap)
{
    // The floor of 1 keeps an empty wheel from dividing by zero. With four sections a step is a
    // quarter turn, and index 1 is centred a quarter turn clockwise from the top.
    const double step = 2 * std::numbers::pi / std::max(wheel.count, 1);
    const double mid = SectionWheel::top + step * index;
    const double half = wheel.count < 2 ? 0 : gap / 2;
    const double rIn = wheel.innerRadius + hubGap;
    const double rOut = wheel.outerRadius;
    const auto degrees = [](double radians) { return radians * 180 / std::numbers::pi; };
    // Half the gap is a length along the arc, so it is divided by the radius to get an angle. With
    // a gap of 6, an outer radius of 150 and an inner one of 60, the edges move in by 3 / 150 =
    // 0.02 and 3 / 60 = 0.05 radians. The larger angle inside keeps the gap about equally wide
    // from hub to rim.
    const double outStart = mid - step / 2 + half / rOut;
    const double outEnd = mid + step / 2 - half / rOut;
    const double inStart = mid + step / 2 - half / rIn;
    const double inEnd = mid - step / 2 + half / rIn;
    const QRectF outer(wheel.center - QPointF(rOut, rOut), QSizeF(2 * rOut, 2 * rOut));
    const QRectF inner(wheel.center - QPointF(rIn, rIn), QSizeF(2 * rIn, 2 * rIn));
    QPainterPath path;
    path.moveTo(polar(wheel.center, rOut, outStart));
    // Qt's angles turn counter-clockwise with y up; the wheel's turn clockwise with y down.
    path.arcTo(outer, -degrees(outStart), -degrees(outEnd - outStart));
    path.lineTo(polar(wheel.center, rIn, inStart));
    // The inner arc runs back to where the segment began, so its sweep has the opposite sign to
    // the outer one. With the same sign the outline would go the long way round the hub.
    path.arcTo(inner, -degrees(inStart), degrees(inStart - inEnd));
    path.closeSubpath();
    // A full turn has no side edges to cut, so the path built above is dropped in favour of two
    // circles.
    if (wheel.count < 2) {
        // The whole annulus: the inner circle is a hole.
        QPainterPath ring;
        ring.addEllipse(outer);
        QPainterPath hole;
        hole.addEllipse(inner);
        return ring.subtracted(hole);
    }
    return path;
}

void SectionWheelView::relayout()
{
    const SectionWheelController& c = m_controller;
    m_open = c.isOpen();
    const SectionWheel& wheel = c.wheel();
    m_centre = wheel.center;
    m_discRadius = wheel.outerRadius + 6;
    m_hubRadius = wheel.innerRadius;
    m_hovered = c.hovered();
    const std::vector<AppSection>& sections = c.sections();
    // Segments and glyphs are rebuilt in the order of the sections, so one index means the same
    // section in both, in m_hovered and in dotIndex().
    m_segments.clear();
    m_glyphs.clear();
    const AppSection current = AppSection::current(AppSettings::shared());
    const double ratio = devicePixelRatioF();
    for (std::size_t i = 0; i < sections.size(); ++i) {
        m_segments.push_back(segmentPath(wheel, int(i), 6, 6));
        const bool hovered = m_hovered == int(i);
        const bool isCurrent = sections[i] == current;
        // Hover wins over the current section: the current one is white until the pointer is on
        // it, then takes the accent. An empty m_hovered equals no index.
        const QColor ink = hovered ? Brand::accent : isCurrent ? QColor(Qt::white) : Brand::textSecondary;
        const double angle = SectionWheel::top + double(i) * 2 * std::numbers::pi / std::max(wheel.count, 1);
        const double middle = (wheel.innerRadius + wheel.outerRadius) / 2;
        // The 4 points down go with the 4.25 that paintEvent() takes off again, so the symbol ends
        // up 0.25 above the middle of the ring. Change the two together.
        m_glyphs.push_back({ polar(wheel.center, middle, angle) + QPointF(0, 4),
            symbolPixmap(outline(sections[i].symbol()), ink, 20, ratio), isCurrent });
    }

    // The hub: the bubble under the pointer, then the section.
    std::optional<QString> sectionName;
    // Without a hovered section the hub falls back to the current one, but not if that section has
    // no segment on the wheel.
    if (const std::optional<AppSection> hovered = c.hoveredSection())
        sectionName = hovered->title();
    else if (std::find(sections.begin(), sections.end(), current) != sections.end())
        sectionName = current.title();
    std::optional<QString> projectName;
    const int shown = c.shownProjects();
    const int slotCount = int(c.slots().size());
    // Slots run in a fixed order: the shown projects, the create bubble if there is one, then the
    // overflow. With 3 projects shown, creating allowed and 5 slots, 0 to 2 are projects, 3
    // creates and 4 reads "more". The range check comes first because the index is used on
    // projects() below. The bubble loop further down follows the same order and has to change
    // along with this.
    if (const std::optional<int> d = c.hoveredBubble(); d && *d >= 0 && *d < slotCount) {
        if (c.canCreate() && shown < slotCount && *d == shown) {
            if (c.hoveredSection() == AppSection::work())
                projectName = QStringLiteral("New Project");
            else if (c.hoveredSection() == AppSection::browser())
                projectName = QStringLiteral("New Tab");
        } else if (*d < shown) {
            projectName = c.projects()[std::size_t(*d)].title;
        } else {
            projectName = QStringLiteral("%1 more").arg(c.overflow().value_or(0));
        }
    }
    m_hub.clear();
    // The text stays 14 points clear of the hub's edge on both sides: a hub radius of 54 leaves a
    // width of 80.
    const double width = 2 * (m_hubRadius - 14);
    if (projectName)
        m_hub.push_back({ *projectName, systemFont(14, QFont::DemiBold), Qt::white, {} });
    if (sectionName) {
        if (projectName)
            m_hub.push_back({ *sectionName, systemFont(11), Brand::textSecondary, {} });
        else
            m_hub.push_back({ *sectionName, systemFont(14, QFont::DemiBold),
                c.hoveredSection() ? QColor(Qt::white) : Brand::textSecondary, {} });
    }
    // The heights are summed first so that the block can be centred as a whole. Lines of 17 and 13
    // with the gap of 3 make 33, so the first starts 16.5 above the centre and the second 20 below
    // that start.
    double height = 0;
    for (const HubLine& line : m_hub)
        height += QFontMetricsF(line.font).height();
    height += m_hub.size() > 1 ? 3 : 0;
    double top = m_centre.y() - height / 2;
    for (HubLine& line : m_hub) {
        const QFontMetricsF metrics(line.font);
        // The shortened text replaces the full one, so hubTexts() returns what is drawn, ellipsis
        // included.
        line.text = metrics.elidedText(line.text, Qt::ElideRight, width);
        line.rect = QRectF(m_centre.x() - width / 2, top, width, metrics.height());
        top += metrics.height() + 3;
    }

    // The bubbles, by slot: projects, then the create bubble, then the rest.
    m_bubbles.clear();
    const double radius = c.lane().radius;
    for (int i = 0; i < slotCount; ++i) {
        const bool hovered = c.hoveredBubble() == i;
        Bubble bubble;
        bubble.centre = c.slots()[std::size_t(i)].center;
        bubble.radius = radius;
        bubble.fill = Brand::surface;
        // The create bubble carries a pixmap and no label; paintEvent() and bubbleLabels() tell it
        // from the others by that pixmap.
        if (c.canCreate() && shown < slotCount && i == shown) {
            bubble.plus = symbolPixmap(QStringLiteral("plus"), hovered ? Brand::accent : Brand::textSecondary, 18, ratio);
            bubble.border = hovered ? litEdgeColor() : Brand::line;
            bubble.tint = hovered ? std::optional(litColor()) : std::nullopt;
        } else {
            // A slot past the shown projects has no project, so the pointer stays null and the
            // label becomes the overflow count, such as "+4".
            const NotchProject* project = i < shown ? &c.projects()[std::size_t(i)] : nullptr;
            bubble.label = project ? NotchProject::initial(project->title)
                                   : QStringLiteral("+%1").arg(c.overflow().value_or(0));
            const bool tinted = project && project->tint;
            // One character gets 18 points; anything longer, such as "+4", gets 15 to fit the same
            // circle.
            bubble.font = systemFont(bubble.label.size() < 2 ? 18 : 15, tinted ? QFont::DemiBold : QFont::Medium);
            // On a project's own tint the letter stays white even under the pointer, where hover
            // shows as a full tint and a 2 point accent border. Without a tint the letter itself
            // turns to the accent.
            bubble.ink = tinted || !hovered ? QColor(Qt::white) : Brand::accent;
            if (tinted)
                bubble.tint = withOpacity(*project->tint, hovered ? 1 : 0.85);
            else if (hovered)
                bubble.tint = litColor();
            bubble.border = !hovered ? Brand::line : tinted ? Brand::accent : litEdgeColor();
            bubble.borderWidth = hovered && tinted ? 2 : 1;
        }
        m_bubbles.push_back(bubble);
    }

    // Cut to the disc and the bubbles: without a compositor a shadow would draw black.
    const double reach = m_discRadius + 1;
    // A region has whole pixels and hard edges, so it reaches 1 beyond the disc: a disc radius of
    // 156 gives a square of 314. The bubbles are added because they may lie outside the disc,
    // where the mask would cut them off.
    m_shape = QRegion(QRect((m_centre - QPointF(reach, reach)).toPoint(), QSize(int(2 * reach), int(2 * reach))),
        QRegion::Ellipse);
    for (const Bubble& bubble : m_bubbles)
        m_shape += QRegion(QRect((bubble.centre - QPointF(radius + 1, radius + 1)).toPoint(),
                               QSize(int(2 * radius) + 2, int(2 * radius) + 2)),
            QRegion::Ellipse);
    applyShape();
}

QStringList SectionWheelView::hubTexts() const
{
    QStringList texts;
    for (const HubLine& line : m_hub)
        texts << line.text;
    return texts;
}

std::optional<int> SectionWheelView::dotIndex() const
{
    for (std::size_t i = 0; i < m_glyphs.size(); ++i)
        if (m_glyphs[i].dot)
            return int(i);
    return std::nullopt;
}

QStringList SectionWheelView::bubbleLabels() const
{
    // The labels come out in slot order, with "+" standing for the create bubble, whose own label
    // is empty.
    QStringList labels;
    for (const Bubble& bubble : m_bubbles)
        labels << (bubble.plus.isNull() ? bubble.label : QStringLiteral("+"));
    return labels;
}

void SectionWheelView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Closing, the whole wheel shrinks towards 0.55 about its centre as it fades.
    if (m_shown < 1) {
        // With m_shown at 0.5 the wheel is drawn at 0.775 of its size and half its opacity.
        const double scale = 0.55 + 0.45 * m_shown;
        painter.setOpacity(m_shown);
        // Scaling works from the painter's origin, so the centre is moved there and back;
        // otherwise the wheel would slide towards the top left corner as it shrinks.
        painter.translate(m_centre);
        painter.scale(scale, scale);
        painter.translate(-m_centre);
    }
    // A soft shadow under the disc.
    for (int i = 1; i <= 6; ++i) {
        // Six faint discs with radii 2 to 12 beyond the wheel lie on top of one another. The
        // outermost rim gets one layer, about 7% black, and the inner part all six, about 36%,
        // which gives the soft falloff without a blur.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 18));
        painter.drawEllipse(m_centre + QPointF(0, 8), m_discRadius + i * 2, m_discRadius + i * 2);
    }
    painter.setBrush(Brand::base);
    painter.setPen(QPen(Brand::line, 1));
    // A 1 point pen straddles its path, so half a point less keeps the outline within the disc
    // radius.
    painter.drawEllipse(m_centre, m_discRadius - 0.5, m_discRadius - 0.5);
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        const bool hovered = m_hovered == int(i);
        painter.fillPath(m_segments[i], Brand::surface);
        // The highlight is translucent and goes over the plain surface, not in place of it.
        if (hovered)
            painter.fillPath(m_segments[i], litColor());
        painter.strokePath(m_segments[i], QPen(hovered ? litEdgeColor() : Brand::line, 1));
    }
    for (const Glyph& glyph : m_glyphs) {
        // The pixmap holds device pixels; the size in points places it, and its full pixel
        // rectangle is the source, so it stays sharp on dense screens.
        const QSizeF size = glyph.symbol.deviceIndependentSize();
        const QPointF symbolCentre = glyph.centre - QPointF(0, (3.5 + 5) / 2);
        painter.drawPixmap(QRectF(symbolCentre - QPointF(size.width() / 2, size.height() / 2), size), glyph.symbol,
            QRectF(glyph.symbol.rect()));
        if (glyph.dot) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Brand::accent);
            // The dot's top edge sits 16 points below the symbol's centre; its radius of 1.75 is
            // added to get the dot's own centre.
            painter.drawEllipse(symbolCentre + QPointF(0, 11 + 5 + 1.75), 1.75, 1.75);
        }
    }
    painter.setBrush(Brand::base);
    painter.setPen(QPen(Brand::line, 1));
    painter.drawEllipse(m_centre, m_hubRadius - 0.5, m_hubRadius - 0.5);
    for (const HubLine& line : m_hub) {
        painter.setFont(line.font);
        painter.setPen(line.color);
        painter.drawText(line.rect, Qt::AlignCenter, line.text);
    }
    for (const Bubble& bubble : m_bubbles) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 60));
        painter.drawEllipse(bubble.centre + QPointF(0, 4), bubble.radius + 1, bubble.radius + 1);
        // The opaque fill goes under the tint, which is translucent except on a hovered project
        // with a tint of its own.
        painter.setBrush(bubble.fill);
        painter.drawEllipse(bubble.centre, bubble.radius, bubble.radius);
        if (bubble.tint) {
            painter.setBrush(*bubble.tint);
            painter.drawEllipse(bubble.centre, bubble.radius, bubble.radius);
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(bubble.border, bubble.borderWidth));
        // The border is moved in by half its width, so a hovered bubble with a 2 point border is
        // no larger than the rest.
        const double inset = bubble.borderWidth / 2;
        painter.drawEllipse(bubble.centre, bubble.radius - inset, bubble.radius - inset);
        const QRectF square(bubble.centre - QPointF(bubble.radius, bubble.radius),
            QSizeF(2 * bubble.radius, 2 * bubble.radius));
        if (!bubble.plus.isNull()) {
            const QSizeF size = bubble.plus.deviceIndependentSize();
            painter.drawPixmap(QRectF(bubble.centre - QPointF(size.width() / 2, size.height() / 2), size),
                bubble.plus, QRectF(bubble.plus.rect()));
        } else {
            painter.setFont(bubble.font);
            painter.setPen(bubble.ink);
            painter.drawText(square, Qt::AlignCenter, bubble.label);
        }
    }
}

} // namespace mirovanti
