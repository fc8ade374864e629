/*
 * Draws one design as a clickable tile and offers its actions through an ellipsis button and a
 * context menu. The texts and the picture are worked out afresh from the inputs, the store and the
 * shots at each paint, so a repaint is enough to bring the tile up to date, and a new shots
 * revision asks for one. Size hint, text fitting and painting share the same constants and fonts
 * and have to change together. Hover and focus both lead to `refreshActionsOpacity`, which sets
 * the button's strength and repaints the tile. Both ways to the menu meet in `showActions`.
 */
#include "app/Views/DesignStudio/DesignProjectCard.h"

#include "app/Design/DesignProjectStore.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Design/DesignShots.h"
#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Style/PictureFill.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/SymbolButton.h"
#include "core/Foundation/RelativeDate.h"

#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace mirovanti {

namespace {

// Height of the picture area at the top; `sizeHint` adds the text area below it, and `paintEvent`
// starts the name under it.
constexpr int bandHeight = 96;
constexpr int infoPadding = 10;

// Presents the tile to assistive technology as a button whose name says what activating it does
// and whose value is the artboard count. Other kinds of text fall back to Qt's own answer.
class DesignProjectCardAccessible : public QAccessibleWidget {
public:
    explicit DesignProjectCardAccessible(DesignProjectCard* card)
        : QAccessibleWidget(card, QAccessible::Button)
    {
    }
    QString text(QAccessible::Text kind) const override
    {
        // The cast needs no check, since the constructor accepts nothing but a
        // `DesignProjectCard`.
        const auto* card = static_cast<const DesignProjectCard*>(widget());
        if (kind == QAccessible::Name)
            return QStringLiteral("Open ") + card->project().name;
        if (kind == QAccessible::Value)
            return card->accessibleValue();
        return QAccessibleWidget::text(kind);
    }
};

// Qt asks installed factories about objects of other classes too. Null means "not mine" and lets
// Qt go on looking.
QAccessibleInterface* cardAccessible(const QString&, QObject* object)
{
    if (auto* card = qobject_cast<DesignProjectCard*>(object))
        return new DesignProjectCardAccessible(card);
    return nullptr;
}

// Measuring and drawing both take their fonts from these two functions; a font set in one place
// alone would make the eliding and the row heights wrong.
QFont nameFont() { return systemFont(12.5, QFont::Medium); }
QFont metadataFont() { return systemFont(10); }

} // namespace

// The button's label reads the name from `m_inputs`, not `inputs`, which has been moved from by
// then. This relies on `m_inputs` being declared before `m_actions`.
DesignProjectCard::DesignProjectCard(Inputs inputs, DesignShots& shots, DesignWorkspace& workspace, QWidget* parent)
    : QAbstractButton(parent)
    , m_inputs(std::move(inputs))
    , m_shots(shots)
    , m_workspace(workspace)
    , m_actions(new SymbolButton(QStringLiteral("ellipsis"), QStringLiteral("Actions for ") + m_inputs.project.name, 24, 12,
                                 this))
{
    // A static initialiser runs once, so the factory is installed with the first card and not
    // again for each further one.
    static const bool installed = [] {
        QAccessible::installFactory(cardAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("design-project-card"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_actions->setObjectName(QStringLiteral("design-project-actions"));
    m_actions->setAccessibleName(QStringLiteral("Actions for ") + m_inputs.project.name);
    // Must come before the `refreshActionsOpacity` call below, which uses this effect without a
    // null check.
    m_actions->setGraphicsEffect(new QGraphicsOpacityEffect(m_actions));
    connect(m_actions, &QAbstractButton::clicked, this, [this] {
        showActions(m_actions->mapToGlobal(QPoint(0, m_actions->height())));
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_inputs.open)
            m_inputs.open();
    });
    // A shot may become available after the tile was first painted; the repaint asks for the
    // thumbnail again.
    connect(&shots, &DesignShots::revisionChanged, this, qOverload<>(&QWidget::update));
    refreshActionsOpacity();
}

QString DesignProjectCard::countText() const
{
    // Without card data the count is 0, so the line reads "0 artboards".
    const int count = m_inputs.data ? int(m_inputs.data->artboards.size()) : 0;
    return count == 1 ? QStringLiteral("1 artboard") : QStringLiteral("%1 artboards").arg(count);
}

QString DesignProjectCard::accessibleValue() const
{
    return QStringLiteral("%1 artboards").arg(m_inputs.data ? int(m_inputs.data->artboards.size()) : 0);
}

QString DesignProjectCard::ageText(const QDateTime& date, const QDateTime& now)
{
    // `secsTo` is negative for a date ahead of `now`, so clock differences between machines also
    // end up here.
    if (date.secsTo(now) < 60)
        return QStringLiteral("Just now");
    return abbreviatedRelativeDate(date, now);
}

QString DesignProjectCard::shortAgeText(const QDateTime& date, const QDateTime& now)
{
    const qint64 seconds = date.secsTo(now);
    if (seconds < 60)
        return QStringLiteral("Just now");
    constexpr qint64 day = 86400;
    // Ordered from longest to shortest, because the first unit that fits wins and the division
    // drops the rest. 200000 seconds is under a week but over a day, and 200000 / 86400 gives "2d
    // ago". 360 days is short of a year, so it becomes "12mo ago".
    static const std::pair<qint64, const char*> units[] {
        {365 * day, "y"}, {30 * day, "mo"}, {7 * day, "w"}, {day, "d"}, {3600, "h"}, {60, "m"}};
    for (const auto& [length, unit] : units)
        if (seconds >= length)
            return QStringLiteral("%1%2 ago").arg(seconds / length).arg(QLatin1String(unit));
    // At least 60 seconds have passed here, so the minute row matches at the latest; this return
    // just gives the function an end.
    return QStringLiteral("Just now");
}

// Asked of the store at each call and not cached, so a folder that comes back shows at the next
// repaint.
bool DesignProjectCard::isMissing() const { return m_workspace.store().isMissing(m_inputs.project.id); }

QString DesignProjectCard::metadataText() const
{
    if (isMissing())
        return QStringLiteral("Folder missing");
    // The card data's own modification time comes first; the design record's `updated` stands in
    // while there is no data.
    const QDateTime modified = m_inputs.data ? m_inputs.data->modified : m_inputs.project.updated;
    return countText() + QStringLiteral(" · ") + ageText(modified, QDateTime::currentDateTimeUtc());
}

QString DesignProjectCard::shownMetadata() const
{
    const QFontMetrics metrics(metadataFont());
    // The 14 is the missing-folder symbol, 10 wide, with a gap of 4, and must match the shift in
    // `paintEvent`. A card 220 wide leaves 200 for the text, or 186 when the folder is missing.
    const int room = width() - 2 * infoPadding - (isMissing() ? 14 : 0);
    const QString full = metadataText();
    // Text that fits passes through `elidedText` unchanged; in effect this cuts only "Folder
    // missing", which has no age to shorten.
    if (isMissing() || metrics.horizontalAdvance(full) <= room)
        return metrics.elidedText(full, Qt::ElideRight, room);
    // Only the age gives way, shortened and then whole: the count is what the card is for, and "1 min." or "J…"
    // reads as nothing.
    const QDateTime modified = m_inputs.data ? m_inputs.data->modified : m_inputs.project.updated;
    const QString shortened = countText() + QStringLiteral(" · ") + shortAgeText(modified, QDateTime::currentDateTimeUtc());
    if (metrics.horizontalAdvance(shortened) <= room)
        return shortened;
    // Returned without measuring, so on a very narrow card it may be wider than the room.
    return countText();
}

QImage DesignProjectCard::thumbnail() const
{
    // A null image tells `paintEvent` to draw the placeholder symbol instead.
    return m_inputs.data ? m_inputs.data->thumbnail(m_inputs.root, m_shots) : QImage();
}

void DesignProjectCard::fillActions(QMenu& menu)
{
    // Without a catalog, the list has to allow actions on the design explicitly; otherwise the
    // menu is left as it came.
    if (!m_workspace.store().catalog() && !m_inputs.allowsLegacyDeletion)
        return;
    DesignProjectActions::fill(menu, m_workspace, m_inputs.project, m_inputs.request, window());
}

void DesignProjectCard::showActions(const QPoint& at)
{
    // `popup` returns at once, so the menu cannot live on the stack; it is made on the heap and
    // deletes itself on closing.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu, &QMenu::aboutToShow, this, [] { Diagnostics::note(QStringLiteral("designCardMenu"), QStringLiteral("open")); });
    connect(menu, &QMenu::aboutToHide, this, [] { Diagnostics::note(QStringLiteral("designCardMenu"), QStringLiteral("closed")); });
    fillActions(*menu);
    menu->popup(at);
}

void DesignProjectCard::contextMenuEvent(QContextMenuEvent* event) { showActions(event->globalPos()); }

QSize DesignProjectCard::sizeHint() const
{
    // Padding above and below, the two text rows and the gap of 5 between them, the same steps
    // `paintEvent` takes. Apart from the font heights this comes to 96 + 20 + 5 = 121.
    const int info = infoPadding * 2 + QFontMetrics(nameFont()).height() + 5 + QFontMetrics(metadataFont()).height();
    return {220, bandHeight + info};
}

// The small width lets a layout squeeze the card, while the height stays that of the size hint.
QSize DesignProjectCard::minimumSizeHint() const { return {10, sizeHint().height()}; }

void DesignProjectCard::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    // Level with the name line.
    m_actions->move(width() - 8 - m_actions->width(), height() - 28 - m_actions->height());
}

void DesignProjectCard::refreshActionsOpacity()
{
    // Hover is kept in a field by the enter and leave events, while focus is read from Qt. Either
    // one brings the button to full strength, so keyboard users see it too.
    static_cast<QGraphicsOpacityEffect*>(m_actions->graphicsEffect())->setOpacity(m_hovered || hasFocus() ? 1.0 : 0.35);
    update();
}

void DesignProjectCard::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    refreshActionsOpacity();
}

void DesignProjectCard::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    refreshActionsOpacity();
}

void DesignProjectCard::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    refreshActionsOpacity();
}

void DesignProjectCard::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    refreshActionsOpacity();
}

void DesignProjectCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor primary = labelColor(LabelLevel::primary, palette());
    // Moved in by half a pixel so that the outline, 1 wide, covers whole pixels and is not cut at
    // the widget's edge.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, 8, 8);
    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(rect(), withOpacity(primary, m_hovered ? 0.055 : 0.025));

    const QRect band(0, 0, width(), bandHeight);
    const QImage image = thumbnail();
    if (!image.isNull()) {
        // Intersected with the rounded shape, so the picture keeps the rounded top corners and
        // cannot run into the text area, whatever rectangle `pictureFill` returns.
        painter.setClipRect(band, Qt::IntersectClip);
        painter.drawImage(pictureFill(image.deviceIndependentSize(), band.size()), image);
        painter.setClipPath(shape);
    } else {
        painter.fillRect(band, withOpacity(primary, 0.035));
        const QPixmap symbol = symbolPixmap(QStringLiteral("rectangle.3.group"),
                                            withOpacity(labelColor(LabelLevel::secondary, palette()), 0.5), 24,
                                            devicePixelRatioF());
        painter.drawPixmap(QPointF(band.center().x() - 12, band.center().y() - 12), symbol);
    }
    painter.restore();

    const int left = infoPadding;
    const int textWidth = width() - 2 * infoPadding;
    painter.setFont(nameFont());
    painter.setPen(primary);
    const QFontMetrics nameMetrics(nameFont());
    const int nameTop = bandHeight + infoPadding;
    // The name gives up 24 on the right for the actions button. On a card 220 wide it ends at 10 +
    // 200 - 24 = 186, and a button 24 wide starts at 220 - 8 - 24 = 188.
    painter.drawText(QRect(left, nameTop, textWidth - 24, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(m_inputs.project.name, Qt::ElideRight, textWidth - 24));
    painter.setFont(metadataFont());
    const QColor secondary = labelColor(LabelLevel::secondary, palette());
    painter.setPen(secondary);
    const QFontMetrics metaMetrics(metadataFont());
    const int metaTop = nameTop + nameMetrics.height() + 5;
    int textLeft = left;
    if (isMissing()) {
        painter.drawPixmap(QPointF(left, metaTop + (metaMetrics.height() - 10) / 2.0),
                           symbolPixmap(QStringLiteral("folder.badge.questionmark"), secondary, 10, devicePixelRatioF()));
        // The text moves right by the symbol and its gap, and its rectangle below narrows by the
        // same amount.
        textLeft += 14;
    }
    const QString metadata = metadataText();
    painter.drawText(QRect(textLeft, metaTop, textWidth - (textLeft - left), metaMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, shownMetadata());
    // Notes the full line, even where the drawn one has a shortened age or none.
    Diagnostics::note(QStringLiteral("designCardInfo.") + m_inputs.project.name, metadata);

    painter.setClipping(false);
    const bool focused = hasFocus();
    // Drawn last so that the picture cannot cover it; the colour alone marks keyboard focus on the
    // outline.
    painter.setPen(QPen(focused ? systemColor(TintColor::pink, palette()) : withOpacity(primary, 0.09), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

} // namespace mirovanti
