/*
 * Draws a fixed row of tabs and a capsule that slides behind the selected one. A left click
 * released inside a tab makes its button emit the switcher's selected signal; the selection stays
 * as it is until setSelection() is called, which repaints the buttons and moves the capsule. The
 * buttons keep no selection of their own but read the switcher's when they paint or report their
 * accessible value. Live state flows the other way: a MeetPresence change for this project makes
 * the switcher update the dot of its buttons.
 */
#include "app/Views/Workspace/WorkModeSwitcher.h"

#include "app/Meet/MeetPresence.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/SpringAnimation.h"
#include "app/Widgets/WorkingRing.h"

#include <QAccessibleWidget>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace mirovanti {

namespace {

// Buttons and switcher both take their fixed size from this, so four tabs make a row of 344 by 26.
constexpr QSize tabSize {86, 26};
constexpr int symbolSize = 12;
constexpr int labelSpacing = 5;
constexpr int dotSize = 6;

QFont tabFont() { return systemFont(12, QFont::Medium); }

// Asks the button at the time of each query, so selection and live state are current without a
// copy being kept here.
class WorkTabAccessible : public QAccessibleWidget {
public:
    explicit WorkTabAccessible(WorkTabButton* button)
        : QAccessibleWidget(button, QAccessible::Button)
    {
    }
    QString text(QAccessible::Text kind) const override
    {
        const auto* button = static_cast<const WorkTabButton*>(widget());
        if (kind == QAccessible::Name)
            return WorkModeSwitcher::title(button->tab());
        if (kind == QAccessible::Value)
            return button->accessibleValue();
        if (kind == QAccessible::Help)
            return WorkModeSwitcher::helpText(button->tab());
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* workTabAccessible(const QString&, QObject* object)
{
    // Qt offers other kinds of objects to this factory too; null tells it to look elsewhere.
    if (auto* button = qobject_cast<WorkTabButton*>(object))
        return new WorkTabAccessible(button);
    return nullptr;
}

// A red circle, read as one element.
class LiveDot : public QWidget {
public:
    explicit LiveDot(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(dotSize, dotSize);
        setObjectName(QStringLiteral("work-tab-meet-live"));
        setAccessibleName(QStringLiteral("In a meeting"));
        // Lets a click on the dot reach the tab beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(systemColor(TintColor::red, palette()));
        painter.drawEllipse(rect());
    }
};

QPainterPath capsulePath(const QRectF& rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    return path;
}

} // namespace

QString WorkModeSwitcher::title(WorkTab tab)
{
    switch (tab) {
    case WorkTab::agent:
        return QStringLiteral("Agent");
    case WorkTab::terminal:
        return QStringLiteral("Terminal");
    case WorkTab::design:
        return QStringLiteral("Design");
    case WorkTab::meet:
        return QStringLiteral("Meet");
    }
    return {};
}

QString WorkModeSwitcher::symbol(WorkTab tab)
{
    switch (tab) {
    case WorkTab::agent:
        return QStringLiteral("sparkles");
    case WorkTab::terminal:
        return QStringLiteral("terminal");
    case WorkTab::design:
        return QStringLiteral("paintpalette");
    case WorkTab::meet:
        return QStringLiteral("person.wave.2");
    }
    return {};
}

QString WorkModeSwitcher::helpText(WorkTab tab)
{
    if (tab == WorkTab::agent)
        return QStringLiteral("Agent (%1)").arg(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J).toString(QKeySequence::NativeText));
    return title(tab);
}

// Derived from the title, so renaming a tab also changes its button's object name; Agent gives
// work-tab-agent.
QString WorkModeSwitcher::identifier(WorkTab tab) { return QStringLiteral("work-tab-") + title(tab).toLower(); }

// The selection is read from m_tabs, not from the moved-from parameter, which relies on m_tabs
// being declared before it. An empty list selects agent, which then has no button, so the capsule
// stays null and paintEvent() draws nothing.
WorkModeSwitcher::WorkModeSwitcher(std::vector<WorkTab> tabs, std::optional<QUuid> projectID, QWidget* parent)
    : QWidget(parent)
    , m_tabs(std::move(tabs))
    , m_projectID(std::move(projectID))
    , m_selection(m_tabs.empty() ? WorkTab::agent : m_tabs.front())
{
    // The static local makes this run once per process, however many switchers are created.
    static const bool installed = [] {
        QAccessible::installFactory(workTabAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setFont(tabFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    for (size_t index = 0; index < m_tabs.size(); ++index) {
        auto* button = new WorkTabButton(m_tabs[index], *this);
        button->setGeometry(QRect(QPoint(int(index) * tabSize.width(), 0), tabSize));
        m_buttons.push_back(button);
    }
    setFixedSize(sizeHint());
    // Must follow the loop above, because the capsule takes its rectangle from the geometry of a
    // button.
    m_capsule = capsuleRect(m_selection);
    refreshLive();
    connect(&MeetPresence::shared(), &MeetPresence::changed, this, [this](const QUuid& id) {
        if (m_projectID && id == *m_projectID)
            refreshLive();
    });
}

QSize WorkModeSwitcher::sizeHint() const { return {int(m_tabs.size()) * tabSize.width(), tabSize.height()}; }

WorkTabButton* WorkModeSwitcher::button(WorkTab tab) const
{
    for (WorkTabButton* button : m_buttons)
        if (button->tab() == tab)
            return button;
    return nullptr;
}

// Only the meet tab can be live, and without a project the presence is not even asked.
bool WorkModeSwitcher::isLive(WorkTab tab) const
{
    return tab == WorkTab::meet && m_projectID && MeetPresence::shared().isLive(*m_projectID);
}

void WorkModeSwitcher::refreshLive()
{
    for (WorkTabButton* button : m_buttons)
        button->setLive(isLive(button->tab()));
}

// A tab that is not in the row yields a null rectangle, which callers take as nothing to draw or
// slide to.
QRectF WorkModeSwitcher::capsuleRect(WorkTab tab) const
{
    const WorkTabButton* target = button(tab);
    return target ? QRectF(target->geometry()) : QRectF();
}

void WorkModeSwitcher::setSelection(WorkTab tab)
{
    const bool changed = tab != m_selection;
    m_selection = tab;
    // The ink of a tab depends on the selection, so the old and the new one both need repainting.
    for (WorkTabButton* button : m_buttons)
        button->update();
    if (!changed)
        return;
    const QRectF target = capsuleRect(tab);
    // Stopping leaves m_capsule where the last step put it, so a new slide starts from there
    // instead of jumping back to a tab.
    if (m_slide)
        m_slide->stop();
    // Jumps instead of sliding when motion is reduced, when nobody would see it, or when one end
    // of the slide has no rectangle.
    if (reduceMotion() || !isVisible() || m_capsule.isNull() || target.isNull()) {
        m_capsule = target;
        update();
        return;
    }
    auto* slide = new SpringAnimation(0.28, 0.85, this);
    slide->setStartValue(m_capsule);
    slide->setEndValue(target);
    connect(slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_capsule = value.toRectF();
        update();
    });
    // The animation deletes itself once stopped, which clears this QPointer; resizeEvent() reads
    // null as no slide in progress.
    m_slide = slide;
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void WorkModeSwitcher::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // While a slide runs it owns m_capsule, and its next step would overwrite a value set here.
    if (!m_slide)
        m_capsule = capsuleRect(m_selection);
}

// Child widgets paint after their parent, so the capsule lies behind the symbols and titles of the
// buttons.
void WorkModeSwitcher::paintEvent(QPaintEvent*)
{
    if (m_capsule.isNull() || !button(m_selection))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = colorScheme(palette()) == ColorScheme::dark;
    painter.fillPath(capsulePath(m_capsule), withOpacity(Brand::accent, dark ? 0.18 : 0.22));
    QPen edge(withOpacity(Brand::accent, 0.25), 0.5);
    painter.setPen(edge);
    painter.setBrush(Qt::NoBrush);
    // The inset is half the 0.5 wide pen, which keeps the outline within the edge of the fill.
    painter.drawPath(capsulePath(m_capsule.adjusted(0.25, 0.25, -0.25, -0.25)));
}

// ---- Tab button ------------------------------------------------------------------------------

WorkTabButton::WorkTabButton(WorkTab tab, WorkModeSwitcher& switcher)
    : QWidget(&switcher)
    , m_tab(tab)
    , m_switcher(switcher)
    , m_dot(new LiveDot(this))
{
    setObjectName(WorkModeSwitcher::identifier(tab));
    setToolTip(WorkModeSwitcher::helpText(tab));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(tabSize);
    // Without an explicit hide the dot would appear together with its button; it also makes
    // isVisibleTo() report false from the start.
    m_dot->hide();
}

QString WorkTabButton::accessibleValue() const
{
    QStringList parts;
    if (m_switcher.selection() == m_tab)
        parts << QStringLiteral("Selected");
    // isVisibleTo() ignores whether the switcher itself is on screen, so the dot's own shown or
    // hidden state serves as the live flag.
    if (m_dot->isVisibleTo(this))
        parts << QStringLiteral("In a meeting");
    return parts.join(QStringLiteral(", "));
}

void WorkTabButton::setLive(bool live)
{
    if (live == m_dot->isVisibleTo(this))
        return;
    m_dot->setVisible(live);
    placeDot();
    // The title shifts to make room for the dot or to take it back, so the whole tab is redrawn.
    update();
}

// Repeats the layout of paintEvent() for a live tab, and the two must agree. With a title 40 wide
// the group is 12 + 5 + 40 + 5 + 6 = 68, starts at (86 - 68) / 2 = 9, and the dot goes to x 71, y
// 10.
void WorkTabButton::placeDot()
{
    // The title with its symbol and the dot, centred together.
    const QFontMetrics metrics(font());
    const int title = metrics.horizontalAdvance(WorkModeSwitcher::title(m_tab));
    const int label = symbolSize + labelSpacing + title + labelSpacing + dotSize;
    m_dot->move((width() - label) / 2 + label - dotSize, (height() - dotSize) / 2);
}

void WorkTabButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.4);
    const QColor primary = labelColor(LabelLevel::primary, palette());
    // A press outranks the hover fade, whatever opacity that has reached.
    const qreal feedback = m_pressed ? 0.12 : m_hoverOpacity;
    if (feedback > 0)
        painter.fillPath(capsulePath(QRectF(rect())), withOpacity(primary, feedback));

    const bool selected = m_switcher.selection() == m_tab;
    const bool dark = colorScheme(palette()) == ColorScheme::dark;
    const QColor ink = selected ? (dark ? Brand::accentSoft : Brand::onAccent) : withOpacity(primary, 0.65);
    const QString title = WorkModeSwitcher::title(m_tab);
    const QFontMetrics metrics(font());
    const int titleWidth = metrics.horizontalAdvance(title);
    const bool live = m_dot->isVisibleTo(this);
    // Only a live tab reserves the 11 pixels for gap and dot. A title 40 wide thus starts its
    // group at 9 when live and at 14.5 otherwise.
    const int label = symbolSize + labelSpacing + titleWidth + (live ? labelSpacing + dotSize : 0);
    const qreal left = (width() - label) / 2.0;
    const QPixmap symbol = symbolPixmap(WorkModeSwitcher::symbol(m_tab), ink, symbolSize, devicePixelRatioF());
    painter.drawPixmap(QPointF(left, (height() - symbolSize) / 2.0), symbol);
    painter.setPen(ink);
    painter.drawText(QRectF(left + symbolSize + labelSpacing, 0, titleWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     title);
}

void WorkTabButton::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void WorkTabButton::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

// Fades from the current opacity, so a pointer that leaves halfway through the fade in goes back
// down from there without a jump.
void WorkTabButton::setHovering(bool hovering)
{
    const qreal target = hovering ? 0.06 : 0;
    if (m_fade)
        m_fade->stop();
    if (reduceMotion()) {
        m_hoverOpacity = target;
        update();
        return;
    }
    auto* fade = new QVariantAnimation(this);
    fade->setDuration(120);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    fade->setStartValue(m_hoverOpacity);
    fade->setEndValue(target);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hoverOpacity = value.toReal();
        update();
    });
    m_fade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void WorkTabButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // The event stays accepted because the base handler is not called, so the matching release
    // comes to this button.
    m_pressed = true;
    update();
}

void WorkTabButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A release counts only after a left press that began on this tab.
    if (event->button() != Qt::LeftButton || !m_pressed)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    update();
    // Qt delivers the release here even when the pointer has moved off the tab, so dragging out
    // before letting go cancels the choice.
    if (rect().contains(event->position().toPoint()))
        Q_EMIT m_switcher.selected(m_tab);
}

void WorkTabButton::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The width of the title depends on the font, and the dot's position on that width.
    if (event->type() == QEvent::FontChange)
        placeDot();
}

} // namespace mirovanti
