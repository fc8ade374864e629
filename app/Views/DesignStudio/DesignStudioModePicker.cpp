/*
 * Shows the studio's modes as a capsule of icon segments in which the selected one widens to show
 * its title. The picker holds the mode and the team's activity, and restyle() hands both to the
 * segments and sets the separators. A click does not change the mode: it emits modeChosen, and the
 * selection moves when setMode() is called. Each segment eases one number, from 0 for unselected
 * to 1 for selected, and takes its width, colours and title opacity from it. The functions in
 * DesignStudioModes turn a mode into its stored text, symbol and wording.
 */
#include "app/Views/DesignStudio/DesignStudioModePicker.h"

#include "app/Style/AppFonts.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "core/Foundation/Defaults.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>

namespace mirovanti {

namespace {

constexpr int kSegmentHeight = 24;
constexpr qreal kIconSize = 12;

// Used both to measure the title and to draw it; with two different fonts the title would not fit
// its segment.
QFont titleFont()
{
    return systemFont(12, QFont::DemiBold);
}

} // namespace

namespace DesignStudioModes {

DesignStudioMode stored(const Defaults& defaults)
{
    // A text that names no mode falls back to the preview.
    return enumFromString<DesignStudioMode>(defaults.value(key).toString()).value_or(DesignStudioMode::preview);
}

void store(Defaults& defaults, DesignStudioMode mode)
{
    defaults.setValue(key, toString(mode));
}

QString symbol(DesignStudioMode mode)
{
    switch (mode) {
    case DesignStudioMode::preview:
        return QStringLiteral("globe");
    case DesignStudioMode::assets:
        return QStringLiteral("photo.on.rectangle.angled");
    case DesignStudioMode::team:
        return QStringLiteral("person.2");
    }
    // The switch has no default, so a compiler can warn when a new mode is not handled; a value
    // outside the enum ends up here.
    return {};
}

QString title(DesignStudioMode mode)
{
    switch (mode) {
    case DesignStudioMode::preview:
        return QStringLiteral("Preview");
    case DesignStudioMode::assets:
        return QStringLiteral("Assets");
    case DesignStudioMode::team:
        return QStringLiteral("Team");
    }
    return {};
}

QString toolTip(DesignStudioMode mode, bool teamActive)
{
    switch (mode) {
    case DesignStudioMode::preview:
        return QStringLiteral("Preview — the page live at 100%");
    case DesignStudioMode::assets:
        return QStringLiteral("Assets — images the design team made");
    case DesignStudioMode::team:
        return QStringLiteral("Team — the jobs the agent delegated") + (teamActive ? QStringLiteral(" · a job is running") : QString());
    }
    return {};
}

QString accessibleName(DesignStudioMode mode, bool teamActive)
{
    return title(mode) + (mode == DesignStudioMode::team && teamActive ? QStringLiteral(", a job is running") : QString());
}

} // namespace DesignStudioModes

DesignStudioModeSegment::DesignStudioModeSegment(DesignStudioMode mode, QWidget* parent)
    : QAbstractButton(parent)
    , m_mode(mode)
    , m_animation(new QVariantAnimation(this))
{
    setCheckable(true);
    setAutoExclusive(false);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the segment, but a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    m_animation->setDuration(150);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // Each step changes the size hint, so the picker around the segment has to fit itself again on
    // each step too.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_selection = value.toReal();
        updateGeometry();
        update();
        if (parentWidget())
            parentWidget()->adjustSize();
    });
    setState(false, false);
    m_styled = false; // the picker's first styling is the first look
}

void DesignStudioModeSegment::setState(bool selected, bool teamActive)
{
    const qreal target = selected ? 1 : 0;
    // The first look is drawn at once; later changes ease, unless the desktop reduces motion.
    if (m_styled && target != m_selection && QApplication::isEffectEnabled(Qt::UI_General)) {
        m_animation->stop();
        // Starts from where the segment stands now: one turned back at 0.4 eases from 0.4 to 0
        // without a jump.
        m_animation->setStartValue(m_selection);
        m_animation->setEndValue(target);
        m_animation->start();
    } else if (m_animation->state() != QAbstractAnimation::Running || m_animation->endValue().toReal() != target) {
        // Also reached when the target equals the current value while an ease is leading away from
        // it, as when a selection is undone at its very first step; left running, that ease would
        // still end at 1. One already heading for the target may finish.
        m_animation->stop();
        m_selection = target;
    }
    m_styled = true;
    // Undoes the toggle that a click made in a checkable button, so the check follows the mode.
    setChecked(selected);
    m_dot = m_mode == DesignStudioMode::team && teamActive;
    // Emptied as soon as the segment is unselected; the title that still fades out is drawn from
    // the mode, not from this text.
    setText(selected ? DesignStudioModes::title(m_mode) : QString());
    setToolTip(DesignStudioModes::toolTip(m_mode, teamActive));
    setAccessibleName(DesignStudioModes::accessibleName(m_mode, teamActive));
    updateGeometry();
    update();
}

// The icon, the padding on both sides and the share of the title that shows so far, with its 6 px
// gap. For a title 50 px wide: 12 + 18 = 30 at 0, 12 + 20 + 28 = 60 at 0.5 and 12 + 22 + 56 = 90
// at 1.
int DesignStudioModeSegment::widthAt(qreal selection) const
{
    const qreal padding = 9 + 2 * selection;
    const qreal title = 6 + QFontMetrics(titleFont()).horizontalAdvance(DesignStudioModes::title(m_mode));
    return qRound(kIconSize + 2 * padding + selection * title);
}

QSize DesignStudioModeSegment::sizeHint() const
{
    return QSize(widthAt(m_selection), kSegmentHeight);
}

void DesignStudioModeSegment::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal on = m_selection;
    // Blends each colour channel in a straight line, from the first colour at 0 to the second at
    // 1.
    const auto mix = [on](const QColor& from, const QColor& to) {
        return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * on, from.greenF() + (to.greenF() - from.greenF()) * on,
                                from.blueF() + (to.blueF() - from.blueF()) * on);
    };
    const QColor ink = mix(Brand::textSecondary, Brand::accent);
    if (on > 0) {
        QColor fill = Brand::accent;
        fill.setAlphaF(0.16 * on);
        QColor stroke = Brand::accent;
        stroke.setAlphaF(0.5 * on);
        // The half pixel inset keeps the 1 px outline whole within the widget.
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(stroke, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    }
    // Has to match the padding in widthAt(), or the title's space would not come out right: at 1,
    // with a width of 90, the icon ends at 23 and the title gets 90 - 23 - 6 - 11 = 50 px.
    const qreal padding = 9 + 2 * on;
    const QRectF icon(padding, (height() - kIconSize) / 2, kIconSize, kIconSize);
    painter.drawPixmap(icon.topLeft(), symbolPixmap(DesignStudioModes::symbol(m_mode), ink, kIconSize, devicePixelRatioF()));
    if (m_dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Brand::accent);
        // A 5 px dot centred 3 px right of the icon's top right corner and 2 px above it.
        painter.drawEllipse(QRectF(icon.right() - 2.5 + 3, icon.top() - 2.5 - 2, 5, 5));
    }
    if (on > 0) {
        // The title comes and goes with the capsule, clipped to the width it has so far.
        const QRectF title(icon.right() + 6, 0, width() - icon.right() - 6 - padding, height());
        painter.setOpacity(on);
        painter.setClipRect(title);
        painter.setPen(ink);
        painter.setFont(titleFont());
        // The text's rectangle is 100 px wider than the clip, so the clip alone decides where a
        // partly open title is cut.
        painter.drawText(title.adjusted(0, 0, 100, 0), Qt::AlignLeft | Qt::AlignVCenter, DesignStudioModes::title(m_mode));
    }
}

DesignStudioModePicker::DesignStudioModePicker(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(2);
    for (DesignStudioMode mode : DesignStudioModes::all) {
        // Adds a separator before each segment but the first, so m_separators[i] stands between
        // all[i] and all[i + 1]; separators() and restyle() count on that.
        if (mode != DesignStudioModes::all.front()) {
            auto* separator = new QWidget(this);
            separator->setFixedSize(1, 14);
            separator->setAutoFillBackground(true);
            QPalette palette = separator->palette();
            palette.setColor(QPalette::Window, Brand::line);
            separator->setPalette(palette);
            row->addWidget(separator, 0, Qt::AlignVCenter);
            m_separators << separator;
        }
        auto* segment = new DesignStudioModeSegment(mode, this);
        connect(segment, &QAbstractButton::clicked, this, [this, mode] {
            restyle(); // a click toggles the check; the mode alone decides it
            Q_EMIT modeChosen(mode);
        });
        row->addWidget(segment, 0, Qt::AlignVCenter);
        m_segments << segment;
    }
    // Uses up the segments' first look, drawn at once; a setMode() after this can ease.
    restyle();
}

void DesignStudioModePicker::setMode(DesignStudioMode mode)
{
    m_mode = mode;
    restyle();
}

void DesignStudioModePicker::setTeamActive(bool active)
{
    m_teamActive = active;
    restyle();
}

DesignStudioModeSegment* DesignStudioModePicker::segment(DesignStudioMode mode) const
{
    // Takes the enum's value as the index, so the modes in all must stand in the order of their
    // values. An index out of range gives null.
    return m_segments.value(static_cast<int>(mode));
}

QList<std::pair<DesignStudioMode, DesignStudioMode>> DesignStudioModePicker::separators() const
{
    QList<std::pair<DesignStudioMode, DesignStudioMode>> shown;
    for (int i = 0; i < m_separators.size(); ++i)
        if (m_separators[i]->isVisibleTo(this))
            shown << std::pair {DesignStudioModes::all[i], DesignStudioModes::all[i + 1]};
    return shown;
}

void DesignStudioModePicker::restyle()
{
    // Comes before the layout is touched, as it changes the segments' size hints. With three
    // modes, selecting the middle one hides both separators, and selecting the first leaves only
    // the second.
    for (DesignStudioModeSegment* segment : m_segments)
        segment->setState(segment->mode() == m_mode, m_teamActive);
    // A separator stands only between two unselected segments.
    for (int i = 0; i < m_separators.size(); ++i)
        m_separators[i]->setVisible(DesignStudioModes::all[i] != m_mode && DesignStudioModes::all[i + 1] != m_mode);
    if (layout())
        layout()->invalidate();
    // Fits the picker to the hints of this moment; for a segment that eases, its animation goes on
    // resizing the picker.
    adjustSize();
    update();
}

void DesignStudioModePicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Brand::line, 1));
    painter.setBrush(Brand::surface);
    painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
}

} // namespace mirovanti
