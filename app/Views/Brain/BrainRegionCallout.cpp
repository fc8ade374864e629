/*
 * Draws the card of one thread kind and turns clicks, keys, accessibility actions and drops into
 * assignments on a shared model. The model holds the truth: activate and dropEvent change it, its
 * changed signal runs refresh, and refresh updates the texts and the effort menu and starts the
 * fades that paintEvent draws. Hover lives in the model too, so a card can light up when something
 * else hovers its kind. Whatever alters an input of lit has to reach followLight and then update,
 * directly or through refresh, because the border's brightness is a separate animated value.
 */
#include "app/Views/Brain/BrainRegionCallout.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Engines/BrainModel.h"
#include "app/Engines/ThreadRoleLabel.h"
#include "app/Style/AppFonts.h"
#include "app/Style/ProviderChipLogo.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Brain/BrainRoleDrag.h"
#include "app/Widgets/WorkingRing.h"
#include "core/Engines/CodexModels.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVariantAnimation>

namespace mirovanti {

namespace {

constexpr qreal calloutPaddingX = 11;
constexpr qreal calloutPaddingY = 7;
constexpr qreal calloutRadius = 11;
constexpr qreal calloutMarkSize = 28;

QString calloutSymbol(ThreadKind kind)
{
    // With no default case, compilers can warn when a new kind lacks a symbol. The empty result
    // after the switch fails hasSymbol in paintEvent, which then starts the title at the left
    // edge.
    switch (kind) {
    case ThreadKind::orchestrate: return QStringLiteral("sparkles");
    case ThreadKind::research: return QStringLiteral("magnifyingglass");
    case ThreadKind::build: return QStringLiteral("shippingbox");
    case ThreadKind::long_: return QStringLiteral("infinity");
    case ThreadKind::execute: return QStringLiteral("bolt");
    case ThreadKind::design: return QStringLiteral("chevron.left.forwardslash.chevron.right");
    }
    return {};
}

// The efforts a role's engine offers; none for Claude, whose card has no menu.
QStringList calloutEfforts(const ThreadRole& role)
{
    switch (role.provider) {
    case HarnessProvider::claude: return {};
    // Codex efforts depend on the model, so the menu has to be rebuilt when the role changes;
    // refresh does that.
    case HarnessProvider::codex: return CodexModels::efforts(role.model, std::nullopt);
    case HarnessProvider::gemini: return {QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high")};
    }
    return {};
}

QString capitalised(const QString& text)
{
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

// Presents the card to assistive technology as a button whose one action is the assignment, routed
// through the same activate as a click.
class CalloutAccessible : public QAccessibleWidget {
public:
    explicit CalloutAccessible(BrainRegionCallout* callout) : QAccessibleWidget(callout, QAccessible::Button) {}
    QStringList actionNames() const override { return {BrainRegionCallout::assignActionName()}; }
    void doAction(const QString& name) override
    {
        if (name == BrainRegionCallout::assignActionName())
            static_cast<BrainRegionCallout*>(widget())->activate();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* calloutAccessible(const QString&, QObject* object)
{
    // Returning null for other objects lets Qt go on to the other installed factories.
    if (auto* callout = qobject_cast<BrainRegionCallout*>(object))
        return new CalloutAccessible(callout);
    return nullptr;
}

} // namespace

BrainRegionCallout::BrainRegionCallout(BrainModel& model, ThreadKind kind, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_kind(kind),
      m_effort(new QToolButton(this)),
      m_reduceMotion(reduceMotion()),
      m_lightFade(new QVariantAnimation(this)),
      m_roleFade(new QVariantAnimation(this))
{
    // Close to a spring of 0.42 s response with some bounce damped away.
    m_roleFade->setDuration(420);
    m_roleFade->setEasingCurve(QEasingCurve::OutCubic);
    m_roleFade->setStartValue(0.0);
    m_roleFade->setEndValue(1.0);
    // Reaching 1 drops the old role, which ends the cross-fade: from then on paintEvent draws the
    // current role alone at full opacity.
    connect(m_roleFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_roleFadeValue = value.toReal();
        if (m_roleFadeValue >= 1)
            m_fadingRole.reset();
        update();
    });
    m_lightFade->setDuration(200);
    m_lightFade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_lightFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_light = value.toReal();
        update();
    });
    // The static initialiser installs the factory once per process, however many cards are built.
    // It runs before the accessible texts are set, since an interface Qt created earlier would be
    // the plain widget one.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&calloutAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleDescription(accessibleHint());

    m_effort->setAutoRaise(true);
    m_effort->setPopupMode(QToolButton::InstantPopup);
    m_effort->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The button takes no focus, so Tab stops at the card itself and opening the menu by mouse
    // leaves the keyboard focus where it was.
    m_effort->setFocusPolicy(Qt::NoFocus);
    QFont font = monospacedFont(9);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    m_effort->setFont(font);
    m_effort->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"
                                           "QToolButton::menu-indicator { image: none; width: 0; }"));
    m_effort->setMenu(new QMenu(m_effort));

    // The signal covers later changes only; the refresh call below fills in the first state.
    connect(&m_model, &BrainModel::changed, this, &BrainRegionCallout::refresh);
    followPalette();
    refresh();
}

void BrainRegionCallout::followPalette()
{
    // The style sheet sets no text colour, so the button takes it from this palette role. It is
    // computed from the card's palette and must be set again when that changes.
    QPalette palette = m_effort->palette();
    palette.setColor(QPalette::ButtonText, labelColor(LabelLevel::secondary, this->palette()));
    m_effort->setPalette(palette);
}

void BrainRegionCallout::followLight()
{
    const qreal target = lit() ? 1 : 0;
    // refresh calls this on each model change, so an unchanged target must return here or the
    // running fade would restart again and again.
    if (target == m_lightTarget)
        return;
    m_lightTarget = target;
    m_lightFade->stop();
    // No repaint is requested on this path; the callers call update right after.
    if (m_reduceMotion) {
        m_light = target;
        return;
    }
    // Starting from the brightness now shown avoids a jump when the target flips midway: leaving
    // at 0.6 fades from 0.6 to 0, not from 1.
    m_lightFade->setStartValue(m_light);
    m_lightFade->setEndValue(target);
    m_lightFade->start();
}

void BrainRegionCallout::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        followPalette();
    QWidget::changeEvent(event);
}

QString BrainRegionCallout::title(ThreadKind kind)
{
    return label(kind);
}

QString BrainRegionCallout::accessibleHint()
{
    return QStringLiteral("Select a library model, then activate to assign");
}

QString BrainRegionCallout::assignActionName()
{
    return QStringLiteral("Assign selected model");
}

void BrainRegionCallout::setTint(const QColor& tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

bool BrainRegionCallout::lit() const
{
    // The focus term needs both parts, so focus gained by a click does not light the border. An
    // empty hover compares unequal to any kind.
    return m_targeted || (hasFocus() && m_keyboardFocus) || m_model.hovered() == m_kind;
}

void BrainRegionCallout::activate()
{
    // Without a selection this does nothing. The card's own display is not touched here; it
    // follows when the model signals the change.
    if (const std::optional<ThreadRole> selected = m_model.selected())
        m_model.assign(*selected, m_kind);
}

std::optional<qreal> BrainRegionCallout::roleFade() const
{
    return m_fadingRole ? std::optional(m_roleFadeValue) : std::nullopt;
}

void BrainRegionCallout::refresh()
{
    const ThreadRole role = m_model.role(m_kind);
    // No role has been shown on the first call, so a new card appears without a fade. Comparing
    // the stored forms keeps unrelated model changes, such as hover, from starting one.
    if (m_shownRole && m_shownRole->stored() != role.stored() && !m_reduceMotion) {
        m_fadingRole = m_shownRole;
        // Zero goes in before the animation starts, so a paint in between shows the old role in
        // full and not the new one.
        m_roleFadeValue = 0;
        m_roleFade->stop();
        m_roleFade->start();
    }
    m_shownRole = role;
    setAccessibleName(title(m_kind) + QStringLiteral(" \u2014 ") + roleLabel(role));
    setToolTip(detailText(m_kind) + QLatin1Char('\n') + roleLabel(role));

    const std::optional<QString> effortLabel = BrainModel::effortLabel(role);
    m_effort->setVisible(effortLabel.has_value());
    if (effortLabel) {
        m_effort->setText(*effortLabel);
        QMenu* menu = m_effort->menu();
        // clear also deletes the old actions, which the menu owns, so repeated refreshes do not
        // pile up entries.
        menu->clear();
        const ThreadKind kind = m_kind;
        BrainModel* model = &m_model;
        menu->addAction(QStringLiteral("Model default"), this, [model, kind] { model->effort(QString(), kind); });
        // The entry shows "Medium" while the model receives "medium". The effort is captured by
        // copy because the action fires long after the loop variable is gone.
        for (const QString& effort : calloutEfforts(role))
            menu->addAction(capitalised(effort), this, [model, kind, effort] { model->effort(effort, kind); });
        m_effort->adjustSize();
        // The new label may have changed the button's height, so it is placed again. The handler
        // ignores its argument, which makes null fine here.
        resizeEvent(nullptr);
    }
    followLight();
    update();
}

void BrainRegionCallout::resizeEvent(QResizeEvent*)
{
    // Anchors the button to the bottom left, 2 points beyond the padding both ways. With a card
    // 100 high and a button 14 high its top is 100 - 7 - 14 + 2 = 81.
    m_effort->move(int(calloutPaddingX) - 2, height() - int(calloutPaddingY) - m_effort->height() + 2);
}

void BrainRegionCallout::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = labelColor(LabelLevel::primary, palette());
    const QColor secondary = labelColor(LabelLevel::secondary, palette());
    // The border grows from 1 to 2 with the light. The outline is inset by half of that, 0.5 to 1,
    // so the stroke's outer edge stays on the widget's edge and is not clipped.
    const qreal border = 1 + m_light;
    const QRectF card = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath shape;
    shape.addRoundedRect(card, calloutRadius, calloutRadius);
    painter.fillPath(shape, withOpacity(primary, 0.035));
    const QColor idle = withOpacity(primary, 0.09);
    // Until a valid tint is set, the lit colour equals the idle one and lighting shows by width
    // alone.
    const QColor lit = m_tint.isValid() ? m_tint : idle;
    // Blends the four channels by the animated light, alpha included: at 0.5 an idle alpha of 0.09
    // and an opaque tint give about 0.55.
    const auto mix = [&](float a, float b) { return a + (b - a) * float(m_light); };
    painter.setPen(QPen(QColor::fromRgbF(mix(idle.redF(), lit.redF()), mix(idle.greenF(), lit.greenF()),
                                         mix(idle.blueF(), lit.blueF()), mix(idle.alphaF(), lit.alphaF())),
                        border));
    painter.drawPath(shape);

    const ThreadRole role = m_model.role(m_kind);
    const QRectF content = QRectF(rect()).adjusted(calloutPaddingX, calloutPaddingY, -calloutPaddingX, -calloutPaddingY);
    qreal y = content.top();

    // Title with its symbol.
    const QFont titleFont = systemFont(10, QFont::Medium);
    const QFontMetricsF titleMetrics(titleFont);
    qreal x = content.left();
    const QString symbol = calloutSymbol(m_kind);
    if (hasSymbol(symbol)) {
        const QPixmap glyph = symbolPixmap(symbol, secondary, 10, devicePixelRatioF());
        painter.drawPixmap(QPointF(x, y + (titleMetrics.height() - 10) / 2), glyph);
        x += 14;
    }
    painter.setFont(titleFont);
    painter.setPen(secondary);
    painter.drawText(QRectF(x, y, content.right() - x, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(title(m_kind), Qt::ElideRight, content.right() - x));
    y += titleMetrics.height() + 7;

    // Both roles of a cross-fade use this fixed top, so their marks and names overlap exactly
    // while one replaces the other.
    const qreal markTop = y;
    const auto drawRole = [&](const ThreadRole& shown, qreal opacity) {
        painter.setOpacity(opacity);
        ProviderChipLogo::paint(painter,
                                QRectF(content.center().x() - calloutMarkSize / 2, markTop, calloutMarkSize, calloutMarkSize),
                                shown.provider, palette());
        const qreal nameTop = markTop + calloutMarkSize + 7;
        // The model's name shrinks to four fifths of its size before it is cut.
        const QString name = BrainModel::name(shown);
        QFont nameFont = systemFont(12, QFont::DemiBold);
        // Tries 12, 11.6 and so on down to 9.6 and stops at the first size that fits. The 0.01
        // keeps rounding in the repeated subtraction from losing the last step. If none fits, the
        // name stays at 9.6 and is elided below.
        for (qreal size = 12; size >= 12 * 0.8 - 0.01; size -= 0.4) {
            nameFont = systemFont(size, QFont::DemiBold);
            if (QFontMetricsF(nameFont).horizontalAdvance(name) <= content.width())
                break;
        }
        const QFontMetricsF nameMetrics(nameFont);
        painter.setFont(nameFont);
        painter.setPen(primary);
        painter.drawText(QRectF(content.left(), nameTop, content.width(), nameMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, nameMetrics.elidedText(name, Qt::ElideRight, content.width()));
    };
    // The two opacities add up to 1: at a fade value of 0.25 the old role is drawn at 0.75, then
    // the new one over it at 0.25.
    if (m_fadingRole)
        drawRole(*m_fadingRole, 1 - m_roleFadeValue);
    drawRole(role, m_fadingRole ? m_roleFadeValue : 1);
    painter.setOpacity(1);
}

void BrainRegionCallout::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the card cancels the click, as on an ordinary button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
    event->accept();
}

void BrainRegionCallout::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        activate();
        // Accepting keeps the key from also reaching the parent widgets; other keys go to the base
        // class, which lets them through.
        event->accept();
        return;
    default: QWidget::keyPressEvent(event);
    }
}

void BrainRegionCallout::focusInEvent(QFocusEvent* event)
{
    // This must be set before followLight, which reads it through lit. A click, a window switch or
    // focus set by code leaves it false.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QWidget::focusInEvent(event);
    followLight();
    update();
}

void BrainRegionCallout::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QWidget::focusOutEvent(event);
    followLight();
    update();
}

void BrainRegionCallout::enterEvent(QEnterEvent* event)
{
    // followLight is not called here: the border follows through refresh when the model signals a
    // change.
    m_model.setHovered(m_kind);
    QWidget::enterEvent(event);
}

void BrainRegionCallout::leaveEvent(QEvent* event)
{
    // Another kind may have become hovered by the time this event arrives; the check keeps this
    // card from wiping that out.
    if (m_model.hovered() == m_kind)
        m_model.setHovered(std::nullopt);
    QWidget::leaveEvent(event);
}

void BrainRegionCallout::setTargeted(bool targeted)
{
    m_targeted = targeted;
    // A drag marks the kind as hovered in the model as well, so views that follow the hover react
    // to it as they do to the mouse.
    m_model.setHovered(targeted ? std::optional(m_kind) : std::nullopt);
    followLight();
    update();
}

void BrainRegionCallout::dragEnterEvent(QDragEnterEvent* event)
{
    const bool takes = takesBrainRoleDrag(*event, m_model);
    // Whether a drag over the card would be taken, for drivers from outside the program.
    Diagnostics::note(QStringLiteral("brainDrag"),
        toString(m_kind) + (takes ? QStringLiteral(" taken") : QStringLiteral(" refused")));
    if (!takes) {
        // A refused card never becomes targeted, so its border gives no sign that a drop would
        // work.
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setTargeted(true);
}

void BrainRegionCallout::dragLeaveEvent(QDragLeaveEvent* event)
{
    setTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void BrainRegionCallout::dropEvent(QDropEvent* event)
{
    // The drag is tested again at the drop, and the short circuit keeps the text of a foreign drag
    // from reaching the model.
    const bool taken = takesBrainRoleDrag(*event, m_model) && m_model.accept(event->mimeData()->text(), m_kind);
    // Qt sends no leave event after a drop, so the highlight has to be cleared here, whether or
    // not the model took the text.
    setTargeted(false);
    if (taken)
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace mirovanti
