#include "app/Views/DesignStudio/DesignStudioModePicker.h"

#include "app/Style/AppFonts.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "core/Foundation/Defaults.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>

namespace mirovanti {

namespace {

constexpr int kSegmentHeight = 24;
constexpr qreal kIconSize = 12;

QFont titleFont()
{
    return systemFont(12, QFont::DemiBold);
}

} // namespace

namespace DesignStudioModes {

DesignStudioMode stored(const Defaults& defaults)
{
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
{
    setCheckable(true);
    setAutoExclusive(false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setState(false, false);
}

void DesignStudioModeSegment::setState(bool selected, bool teamActive)
{
    setChecked(selected);
    m_dot = m_mode == DesignStudioMode::team && teamActive;
    setText(selected ? DesignStudioModes::title(m_mode) : QString());
    setToolTip(DesignStudioModes::toolTip(m_mode, teamActive));
    setAccessibleName(DesignStudioModes::accessibleName(m_mode, teamActive));
    updateGeometry();
    update();
}

QSize DesignStudioModeSegment::sizeHint() const
{
    const int padding = isChecked() ? 11 : 9;
    int width = static_cast<int>(kIconSize) + 2 * padding;
    if (isChecked())
        width += 6 + QFontMetrics(titleFont()).horizontalAdvance(text());
    return QSize(width, kSegmentHeight);
}

void DesignStudioModeSegment::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    const QColor ink = selected ? Brand::accent : Brand::textSecondary;
    if (selected) {
        QColor fill = Brand::accent;
        fill.setAlphaF(0.16);
        QColor stroke = Brand::accent;
        stroke.setAlphaF(0.5);
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(stroke, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    }
    const int padding = selected ? 11 : 9;
    const QRectF icon(padding, (height() - kIconSize) / 2, kIconSize, kIconSize);
    painter.drawPixmap(icon.topLeft(), symbolPixmap(DesignStudioModes::symbol(m_mode), ink, kIconSize, devicePixelRatioF()));
    if (m_dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Brand::accent);
        painter.drawEllipse(QRectF(icon.right() - 2.5 + 3, icon.top() - 2.5 - 2, 5, 5));
    }
    if (selected) {
        painter.setPen(ink);
        painter.setFont(titleFont());
        painter.drawText(QRectF(icon.right() + 6, 0, width() - icon.right() - 6 - padding, height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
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
    for (DesignStudioModeSegment* segment : m_segments)
        segment->setState(segment->mode() == m_mode, m_teamActive);
    // A separator stands only between two unselected segments.
    for (int i = 0; i < m_separators.size(); ++i)
        m_separators[i]->setVisible(DesignStudioModes::all[i] != m_mode && DesignStudioModes::all[i + 1] != m_mode);
    if (layout())
        layout()->invalidate();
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
