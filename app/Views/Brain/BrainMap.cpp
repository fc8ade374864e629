/*
 * Shows the brain picture, the leader lines with their dots, and the cards as stacked children,
 * and turns pointer and drag events into model changes. Events only write the hovered kind or a
 * role into the model; follow(), run on the model's changed signal, reads the state back, starts
 * the hover fade and hands colours and tickets to the picture and cards. resizeEvent() builds the
 * leaders and their outlines, which paintLines() and target() then read, so both match the current
 * size.
 */
#include "app/Views/Brain/BrainMap.h"

#include "app/Brain/BrainColor.h"
#include "app/Brain/BrainResources.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Engines/BrainModel.h"
#include "app/Style/AppPalette.h"
#include "app/Views/Brain/BrainAnchorDot.h"
#include "app/Views/Brain/BrainPicture.h"
#include "app/Views/Brain/BrainRegionCallout.h"
#include "app/Views/Brain/BrainRoleDrag.h"
#include "app/Views/Brain/BrainWindowActivity.h"
#include "app/Widgets/WorkingRing.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QVariantAnimation>
#include <cmath>

namespace mirovanti {

// The leader lines and anchor dots, over the picture and under the cards.
class BrainMap::Lines : public QWidget {
public:
    // The overlay covers the whole map, so without this attribute it would take the moves and
    // clicks that the map handles itself.
    explicit Lines(BrainMap* map) : QWidget(map), m_map(map) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_map->paintLines(painter);
    }

private:
    BrainMap* m_map;
};

// Siblings stack in order of creation: picture, lines, then the cards made in the body. The
// picture is given m_resources because the parameter has already been moved from.
BrainMap::BrainMap(BrainModel& model, std::function<void()> dismiss, std::shared_ptr<const BrainResources> resources,
                   QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_dismiss(std::move(dismiss)),
      m_resources(std::move(resources)),
      m_picture(new BrainPicture(m_resources, this)),
      m_lines(new Lines(this)),
      m_activity(new BrainWindowActivity(this)),
      m_reduceMotion(reduceMotion()),
      m_fade(new QVariantAnimation(this))
{
    m_fade->setDuration(200);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    // A fade step changes only leaders and dots, so only the overlay is repainted.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_fadeValue = value.toReal();
        m_lines->update();
    });
    setAccessibleName(QStringLiteral("Brain regions"));
    setMouseTracking(true);
    setAcceptDrops(true);
    for (const auto& [kind, name] : EnumNames<ThreadKind>::table)
        m_cards[kind] = new BrainRegionCallout(m_model, kind, this);
    connect(&m_model, &BrainModel::changed, this, &BrainMap::follow);
    connect(m_activity, &BrainWindowActivity::activeChanged, m_picture, &BrainPicture::setWindowActive);
    // Whether the map animates, for drivers from outside the program.
    connect(m_activity, &BrainWindowActivity::activeChanged, this, [](bool active) {
        Diagnostics::note(
            QStringLiteral("brainActivity"), active ? QStringLiteral("active") : QStringLiteral("background"));
    });
    // Brings colours, tickets and hover up to date before the first change signal; it needs the
    // cards to exist.
    follow();
}

BrainMap::~BrainMap() = default;

// A fade already under way runs on; follow() reads the flag when the hovered kind next changes.
void BrainMap::setReduceMotion(bool reduce)
{
    m_reduceMotion = reduce;
    m_picture->setReduceMotion(reduce);
    for (const auto& [kind, card] : m_cards)
        card->setReduceMotion(reduce);
}

QColor BrainMap::regionColor(ThreadKind kind) const
{
    return brainColor(m_model.role(kind).provider, kind);
}

// Three looks: the hovered kind is strong and wide, the others recede to 0.25 while some kind is
// hovered, and all rest at 0.5 when none is.
std::pair<qreal, qreal> BrainMap::leaderStyle(ThreadKind kind) const
{
    const std::optional<ThreadKind> hovered = m_model.hovered();
    if (hovered == kind)
        return {0.95, 2.25};
    return {hovered ? 0.25 : 0.5, 1};
}

// Blends from the look stored in m_from to the target by m_fadeValue. Halfway from rest to
// hovered, opacity is 0.5 + 0.45 * 0.5 = 0.725 and width 1 + 1.25 * 0.5 = 1.625. Before the first
// hover change m_from is empty and the target is used as it is.
std::pair<qreal, qreal> BrainMap::presentedLeaderStyle(ThreadKind kind) const
{
    const auto [opacity, width] = leaderStyle(kind);
    const auto from = m_from.find(kind);
    if (from == m_from.end())
        return {opacity, width};
    return {from->second.opacity + (opacity - from->second.opacity) * m_fadeValue,
            from->second.width + (width - from->second.width) * m_fadeValue};
}

qreal BrainMap::presentedDotLight(ThreadKind kind) const
{
    const qreal light = m_model.hovered() == kind ? 1 : 0;
    const auto from = m_from.find(kind);
    return from == m_from.end() ? light : from->second.light + (light - from->second.light) * m_fadeValue;
}

// Runs on every model change, so the fade restarts only if the hovered kind differs from the one
// last shown; colours and tickets are passed on each time.
void BrainMap::follow()
{
    const std::optional<ThreadKind> hovered = m_model.hovered();
    if (hovered != m_shownHovered) {
        // Start from what is drawn, which may be halfway through a fade.
        std::map<ThreadKind, Look> from;
        // Keeps the kind shown until now in `current` while the new one is recorded.
        const std::optional<ThreadKind> current = std::exchange(m_shownHovered, hovered);
        for (const auto& [kind, card] : m_cards) {
            const qreal share = m_fadeValue;
            const auto previous = m_from.find(kind);
            // Where the interrupted fade was heading. leaderStyle() can't be asked, since it
            // already answers for the new hovered kind; its numbers are repeated here and must
            // stay equal to it.
            const std::pair<qreal, qreal> target = current == kind ? std::pair {0.95, 2.25}
                                                                   : std::pair {current ? 0.25 : 0.5, 1.0};
            const qreal light = current == kind ? 1 : 0;
            // With a start stored, the drawn value is worked out again: a leader going from 0.5 to
            // 0.95 and stopped at 0.4 of the way restarts from 0.68, so it doesn't jump.
            if (previous == m_from.end())
                from[kind] = {target.first, target.second, light};
            else
                from[kind] = {previous->second.opacity + (target.first - previous->second.opacity) * share,
                              previous->second.width + (target.second - previous->second.width) * share,
                              previous->second.light + (light - previous->second.light) * share};
        }
        // Replaced only after the loop, which still reads the old starts.
        m_from = std::move(from);
        m_fade->stop();
        // At 1 the blend gives the target itself, so the new look appears at once without an
        // animation.
        if (m_reduceMotion) {
            m_fadeValue = 1;
        } else {
            m_fadeValue = 0;
            m_fade->start();
        }
    }
    for (const auto& [kind, card] : m_cards) {
        const QColor color = regionColor(kind);
        m_picture->setColor(kind, color);
        m_picture->setTicket(kind, m_model.tickets().value(kind, 0));
        card->setTint(color);
        card->update();
    }
    m_picture->setHovered(hovered);
    m_lines->update();
}

void BrainMap::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_picture->setGeometry(rect());
    m_lines->setGeometry(rect());
    const BrainMapLayout current = layout();
    QPainterPathStroker stroker;
    // A leader is hit up to 5 units to either side of its line, far wider than it is drawn.
    stroker.setWidth(10);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    stroker.setMiterLimit(10);
    m_leaders.clear();
    m_leaderOutlines.clear();
    for (const auto& [kind, card] : m_cards) {
        card->setGeometry(current.card(kind).toRect());
        const QPainterPath leader = current.leader(kind, m_resources->geometry());
        // A kind without a leader gets no entry in either map, so it is neither painted nor hit as
        // a line.
        if (leader.isEmpty())
            continue;
        m_leaders[kind] = leader;
        QPainterPath outline = stroker.createStroke(leader);
        // A stroked outline can overlap itself at bends; under the default odd-even rule
        // contains() would miss points in those overlaps.
        outline.setFillRule(Qt::WindingFill);
        m_leaderOutlines[kind] = outline;
    }
}

std::optional<ThreadKind> BrainMap::target(QPointF point) const
{
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
        return std::nullopt;
    // Walks the table rather than the map of outlines, so where two leaders overlap the kind
    // listed first wins.
    for (const auto& [kind, name] : EnumNames<ThreadKind>::table) {
        const auto outline = m_leaderOutlines.find(kind);
        if (outline != m_leaderOutlines.end() && outline->second.contains(point))
            return kind;
    }
    return m_resources->geometry().hit(point, layout().transform());
}

// Moves arrive far more often than the kind changes, so the model is told only of a different
// kind.
void BrainMap::hover(std::optional<ThreadKind> kind)
{
    if (m_model.hovered() != kind)
        m_model.setHovered(kind);
}

void BrainMap::mouseMoveEvent(QMouseEvent* event)
{
    hover(target(event->position()));
}

void BrainMap::mousePressEvent(QMouseEvent* event)
{
    // Pressing another button clears the flag, so the left release that follows does not count as
    // a click.
    m_pressed = event->button() == Qt::LeftButton;
}

void BrainMap::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    // The release point decides, not the press: pressing on one region and releasing on another
    // assigns to the second.
    const std::optional<ThreadKind> kind = target(event->position());
    if (!kind) {
        if (m_dismiss)
            m_dismiss();
        return;
    }
    // With no model selected, a click on a region changes nothing.
    if (const std::optional<ThreadRole> selected = m_model.selected())
        m_model.assign(*selected, *kind);
}

void BrainMap::leaveEvent(QEvent* event)
{
    hover(std::nullopt);
    QWidget::leaveEvent(event);
}

void BrainMap::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends move events only for a drag whose enter was accepted, so a foreign drag is turned
    // away here once.
    if (takesBrainRoleDrag(*event, m_model))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Only the region polygons take a drop; the leaders are too thin to aim at.
void BrainMap::dragMoveEvent(QDragMoveEvent* event)
{
    // Ordinary mouse moves stop during a drag, so the highlight is driven from here.
    const std::optional<ThreadKind> kind = m_resources->geometry().hit(event->position(), layout().transform());
    hover(kind);
    if (kind) {
        // Sets copy explicitly, whatever action the source proposed.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void BrainMap::dragLeaveEvent(QDragLeaveEvent* event)
{
    hover(std::nullopt);
    QWidget::dragLeaveEvent(event);
}

void BrainMap::dropEvent(QDropEvent* event)
{
    const std::optional<ThreadKind> kind = m_resources->geometry().hit(event->position(), layout().transform());
    // The position and the payload are both tested again, since the drop is judged by its own
    // event.
    if (!kind || !takesBrainRoleDrag(*event, m_model)) {
        hover(std::nullopt);
        event->ignore();
        return;
    }
    // Taken whatever the text names: a text that is no roster role assigns nothing.
    m_model.accept(event->mimeData()->text(), *kind);
    // No drag leave event follows a drop, so the highlight has to be cleared on both ways out of
    // this method.
    hover(std::nullopt);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void BrainMap::paintLines(QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const BrainTransform transform = layout().transform();
    const QColor surface = appSurface(colorScheme(palette()));
    for (const auto& [kind, leader] : m_leaders) {
        const auto [opacity, width] = presentedLeaderStyle(kind);
        QColor color = regionColor(kind);
        color.setAlphaF(float(opacity));
        QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(leader);
    }
    // Dots are painted after all leaders, so no line crosses over a dot.
    for (const BrainRegion& region : m_resources->geometry().regions())
        BrainAnchorDot::paint(painter, transform.toView(region.calloutAnchor), regionColor(region.kind),
                              presentedDotLight(region.kind), surface);
}

} // namespace mirovanti
