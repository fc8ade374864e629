/*
 * Draws and runs the panel for choosing an engine's account: a header with a count, one row per
 * profile, an optional sign-in action and a manage action. The constructor builds all of it once
 * from the given fields, and nothing here rebuilds it, so a changed account list needs a new
 * picker. Rows and actions paint themselves and report clicks; the picker turns these into the
 * callbacks in its fields. Choosing an account goes through EngineProfileSwitch::select, which
 * receives copies of the callbacks because the panel may be gone before the choice is settled.
 */
#include "app/Views/AccountPickers/EngineProfilePicker.h"
#include "app/Diagnostics/Diagnostics.h"

#include "app/Style/Brand.h"
#include "app/Style/ComposerStyle.h"
#include "app/Style/ProviderChipLogo.h"
#include "app/Style/SystemStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace mirovanti {

namespace {

// The rows and actions derive their own widths from this one: 320 less the margins of 8 on each
// side gives 304.
constexpr int pickerWidth = 320;
constexpr qreal rowAvatar = 32;

QString pickerEngineName(HarnessProvider provider)
{
    switch (provider) {
    case HarnessProvider::claude: return QStringLiteral("Claude");
    case HarnessProvider::codex: return QStringLiteral("Codex");
    case HarnessProvider::gemini: return QStringLiteral("Gemini");
    }
    // There is no default case, so compilers can warn about a provider added without a name; a
    // value outside the enum gives an empty title.
    return {};
}

QFont rowNameFont() { return systemFont(12, QFont::DemiBold); }

// Rows and actions also take focus on a click, so the focus ring is tied to the reason: only Tab
// and Shift+Tab turn it on.
bool pickerKeyboardFocus(const QFocusEvent& event)
{
    return event.reason() == Qt::TabFocusReason || event.reason() == Qt::BacktabFocusReason;
}
QFont rowDetailFont() { return systemFont(11); }

// A row is read as one element: its name, detail and sign-in, and whether it is the chosen one.
class EngineProfileRowAccessible : public QAccessibleWidget {
public:
    explicit EngineProfileRowAccessible(EngineProfileRow* row)
        : QAccessibleWidget(row, QAccessible::Button)
    {
    }
    QString text(QAccessible::Text kind) const override
    {
        // The cast holds because the constructor accepts nothing but an EngineProfileRow.
        const auto* row = static_cast<const EngineProfileRow*>(widget());
        if (kind == QAccessible::Name)
            return row->accessibleText();
        if (kind == QAccessible::Value)
            return row->accessibleValue();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* engineProfileRowAccessible(const QString&, QObject* object)
{
    // Qt offers objects of all kinds to an installed factory; the null for anything that is not a
    // row lets it go on to its other factories.
    if (auto* row = qobject_cast<EngineProfileRow*>(object))
        return new EngineProfileRowAccessible(row);
    return nullptr;
}

// The engine's mark on its tile, the engine's name and how many accounts are signed in.
class EngineProfilePickerHeader : public QWidget {
public:
    EngineProfilePickerHeader(HarnessProvider provider, QString count, QWidget* parent)
        : QWidget(parent)
        , m_provider(provider)
        , m_count(std::move(count))
    {
        // The tile of 36 with 16 above and below gives a height of 68; the tile rectangle in
        // paintEvent() uses the same numbers.
        setFixedHeight(16 + 36 + 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = labelColor(LabelLevel::primary, palette());
        const QRectF tile(16, 16, 36, 36);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(primary, 0.04));
        painter.drawRoundedRect(tile, 10, 10);
        ProviderChipLogo::paint(painter, QRectF(tile.center() - QPointF(11.5, 11.5), QSizeF(23, 23)), m_provider,
                                palette());
        const QFont title = systemFont(15, QFont::DemiBold);
        const QFont count = systemFont(11);
        const qreal titleHeight = QFontMetricsF(title).height();
        const qreal countHeight = QFontMetricsF(count).height();
        // The two lines and the gap of 3 are centred on the tile as one block. With line heights
        // of 18 and 13 the block is 34 high, and around the tile's centre at 34 it starts at 17.
        const qreal top = tile.center().y() - (titleHeight + 3 + countHeight) / 2;
        const qreal x = tile.right() + 10;
        painter.setFont(title);
        painter.setPen(primary);
        painter.drawText(QRectF(x, top, width() - x - 16, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         pickerEngineName(m_provider));
        painter.setFont(count);
        painter.setPen(labelColor(LabelLevel::secondary, palette()));
        painter.drawText(QRectF(x, top + titleHeight + 3, width() - x - 16, countHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, m_count);
    }

private:
    HarnessProvider m_provider;
    QString m_count;
};

// A hairline across the panel, inset on both sides.
class EngineProfilePickerDivider : public QWidget {
public:
    explicit EngineProfilePickerDivider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(16, 0, width() - 32, 1), withOpacity(labelColor(LabelLevel::primary, palette()), 0.1));
    }
};

} // namespace

QString EngineProfileItem::initialOf(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return {};
    // A character outside the basic plane, such as an emoji, takes two QChars, and cutting after
    // the first would leave half of it. So " anna" gives "A", while a name starting with an emoji
    // keeps the whole pair.
    return trimmed.left(trimmed.at(0).isHighSurrogate() ? 2 : 1).toUpper();
}

// ---- Row ------------------------------------------------------------------------------------

EngineProfileRow::EngineProfileRow(EngineProfileItem profile, bool selected, QWidget* parent)
    : QAbstractButton(parent)
    , m_profile(std::move(profile))
    , m_selected(selected)
{
    // The static makes the factory register once for the process, when the first row is built,
    // however many rows and pickers follow.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&engineProfileRowAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString EngineProfileRow::accessibleText() const
{
    // Gives one phrase for a screen reader, for example "Work, Team, Signed in" for a profile
    // named Work with the detail Team.
    return m_profile.name + QStringLiteral(", ") + m_profile.detail + QStringLiteral(", ")
         + (m_profile.isSignedIn ? QStringLiteral("Signed in") : QStringLiteral("Not signed in"));
}

QSize EngineProfileRow::sizeHint() const
{
    const qreal lines = QFontMetricsF(rowNameFont()).height() + 4 + QFontMetricsF(rowDetailFont()).height();
    // The avatar sets the least height: 10 + 32 + 10 = 52. Only when the two text lines and their
    // gap are taller than 32 does the row grow.
    return {pickerWidth - 16, int(std::ceil(10 + std::max(rowAvatar, lines) + 10))};
}

// Shortens the texts and places the seal here rather than while painting, because the tooltip
// needs the seal's place as well. The distances repeat those in paintEvent(), so the two have to
// be changed together.
void EngineProfileRow::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    const qreal textLeft = 10 + rowAvatar + 10;
    // A selected row keeps 11 for the checkmark and 10 for the gap before it. At a width of 304
    // the text ends at 294, or at 273 when selected; as it starts at 52, the room is 242 or 221.
    const qreal textRight = width() - 10 - (m_selected ? 11 + 10 : 0);
    const qreal room = std::max<qreal>(0, textRight - textLeft);
    const QFontMetricsF name(rowNameFont());
    const qreal seal = m_profile.isSignedIn ? 5 + 10 : 0;
    // The seal follows the name directly, so its 10 and the gap of 5 are taken off before the name
    // is shortened; otherwise a long name would push the seal out of its room. The lower bound of
    // 0 covers a very narrow row.
    m_shownName = name.elidedText(m_profile.name, Qt::ElideRight, std::max<qreal>(0, room - seal));
    // The detail is cut in the middle so that both its beginning and its end stay readable. It has
    // its own line and needs no room for the seal.
    m_shownDetail = QFontMetricsF(rowDetailFont()).elidedText(m_profile.detail, Qt::ElideMiddle, room);
    const qreal lines = name.height() + 4 + QFontMetricsF(rowDetailFont()).height();
    const qreal top = (height() - lines) / 2;
    // The seal is placed after the shortened name, not the full one. A row that is not signed in
    // gets a null rectangle, which contains no point and which paintEvent() takes as nothing to
    // draw.
    m_sealRect = m_profile.isSignedIn
        ? QRectF(textLeft + name.horizontalAdvance(m_shownName) + 5, top, 10, name.height())
        : QRectF();
}

bool EngineProfileRow::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The tooltip belongs to the seal and not to the row: elsewhere a showing tip is hidden.
        // Passing the seal's rectangle makes Qt hide the tip once the pointer leaves it.
        if (m_sealRect.contains(help->pos()))
            QToolTip::showText(help->globalPos(), QStringLiteral("Signed in"), this, m_sealRect.toAlignedRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractButton::event(event);
}

void EngineProfileRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = labelColor(LabelLevel::primary, palette());
    const QColor secondary = labelColor(LabelLevel::secondary, palette());
    const bool hovered = underMouse();
    const QRectF box(rect());
    // Selection comes before hover: a selected row keeps the accent colour and only gets stronger
    // under the pointer, from 0.10 to 0.18. An unselected row without the pointer gets no fill.
    std::optional<QColor> fill;
    if (m_selected)
        fill = withOpacity(Brand::accent, hovered ? 0.18 : 0.10);
    else if (hovered)
        fill = withOpacity(primary, 0.05);
    if (fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*fill);
        painter.drawRoundedRect(box, 10, 10);
    }
    if (hasFocus() && m_keyboardFocus) {
        painter.setPen(QPen(withOpacity(Brand::accent, 0.8), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Half the pen's width of 1.5 is taken off each side, so the whole ring lies inside the
        // row and is not cut at its edges.
        painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
    }

    const QRectF avatar(10, (height() - rowAvatar) / 2, rowAvatar, rowAvatar);
    const QColor tint = systemColor(m_profile.tint, palette());
    QLinearGradient gradient(avatar.topLeft(), avatar.bottomRight());
    // The gradient runs from a lighter shade of the profile's tint at the top left to the tint
    // itself at the bottom right.
    gradient.setColorAt(0, tint.lighter(125));
    gradient.setColorAt(1, tint);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(avatar);
    painter.setFont(systemFont(14, QFont::DemiBold));
    painter.setPen(Qt::white);
    painter.drawText(avatar, Qt::AlignCenter, m_profile.initial);

    const QFontMetricsF nameMetrics(rowNameFont());
    const qreal lines = nameMetrics.height() + 4 + QFontMetricsF(rowDetailFont()).height();
    const qreal top = (height() - lines) / 2;
    const qreal textLeft = avatar.right() + 10;
    const qreal textRight = width() - 10 - (m_selected ? 11 + 10 : 0);
    painter.setFont(rowNameFont());
    painter.setPen(primary);
    // Uses the text shortened in resizeEvent(); drawing the profile's full name here would run
    // under the seal and the checkmark.
    painter.drawText(QRectF(textLeft, top, textRight - textLeft, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     m_shownName);
    if (!m_sealRect.isNull())
        ComposerStyle::drawSymbol(painter, m_sealRect, QStringLiteral("checkmark.seal.fill"), 10, secondary, this);
    painter.setFont(rowDetailFont());
    painter.setPen(secondary);
    painter.drawText(QRectF(textLeft, top + nameMetrics.height() + 4, textRight - textLeft,
                            QFontMetricsF(rowDetailFont()).height()),
                     Qt::AlignLeft | Qt::AlignVCenter, m_shownDetail);
    if (m_selected)
        ComposerStyle::drawSymbol(painter, QRectF(width() - 10 - 11, 0, 11, height()), QStringLiteral("checkmark"), 11,
                                  primary, this);
}

void EngineProfileRow::focusInEvent(QFocusEvent* event)
{
    // The reason is kept because hasFocus() alone cannot tell a click from the Tab key when the
    // row is painted.
    m_keyboardFocus = pickerKeyboardFocus(*event);
    QAbstractButton::focusInEvent(event);
}

// ---- Action ---------------------------------------------------------------------------------

EnginePickerAction::EnginePickerAction(const QString& title, const QString& icon, QWidget* parent)
    : QAbstractButton(parent)
    , m_title(title)
    , m_icon(icon)
{
    setAccessibleName(title);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize EnginePickerAction::sizeHint() const
{
    // The height is one text line plus 7 above and below; the width is that of the rows, so both
    // end at the same edge.
    return {pickerWidth - 16, int(std::ceil(QFontMetricsF(systemFont(11)).height())) + 14};
}

void EnginePickerAction::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = labelColor(LabelLevel::primary, palette());
    const QColor secondary = labelColor(LabelLevel::secondary, palette());
    // One call draws both the fill and the ring: without keyboard focus the pen is NoPen and only
    // the fill remains.
    painter.setPen(hasFocus() && m_keyboardFocus ? QPen(withOpacity(Brand::accent, 0.8), 1.5) : QPen(Qt::NoPen));
    painter.setBrush(withOpacity(primary, underMouse() ? 0.06 : 0.025));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 7, 7);
    ComposerStyle::drawSymbol(painter, QRectF(10, 0, 16, height()), m_icon, 11, secondary, this);
    painter.setFont(systemFont(11));
    painter.setPen(primary);
    // The title starts after the margin of 10, the icon's 16 and a gap of 9, at 35. On the right
    // the margin, the chevron's 9 and a gap of 6 are kept free, so at a width of 304 it ends at
    // 279.
    const qreal left = 10 + 16 + 9;
    const qreal right = width() - 10 - 9 - 6;
    painter.drawText(QRectF(left, 0, right - left, height()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    ComposerStyle::drawSymbol(painter, QRectF(width() - 10 - 9, 0, 9, height()), QStringLiteral("chevron.right"), 9,
                              secondary, this);
}

void EnginePickerAction::focusInEvent(QFocusEvent* event)
{
    m_keyboardFocus = pickerKeyboardFocus(*event);
    QAbstractButton::focusInEvent(event);
}

// ---- Picker ---------------------------------------------------------------------------------

EngineProfilePicker::EngineProfilePicker(Fields fields, QWidget* parent)
    : QWidget(parent)
    , m_fields(std::move(fields))
{
    setFixedWidth(pickerWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // countLine() reads m_fields, which is filled by now; the parameter fields has been moved from
    // and must not be used in this body.
    column->addWidget(new EngineProfilePickerHeader(m_fields.provider, countLine(), this));
    column->addWidget(new EngineProfilePickerDivider(this));

    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(8, 8, 8, 8);
    rows->setSpacing(4);
    for (const EngineProfileItem& item : m_fields.profiles) {
        // The mark follows the id alone, so no row is marked if activeID matches no profile.
        auto* row = new EngineProfileRow(item, item.id == m_fields.activeID, this);
        // The item is captured by value: the loop variable is a reference and the click comes long
        // after the loop.
        connect(row, &QAbstractButton::clicked, this, [this, item] { choose(item); });
        rows->addWidget(row);
        m_rows.push_back(row);
    }
    column->addLayout(rows);

    auto* actions = new QVBoxLayout;
    actions->setContentsMargins(8, 0, 8, 8);
    actions->setSpacing(2);
    // The sign-in action exists only if the account in question is not signed in, so the panel has
    // either one or two actions.
    if (const auto candidate = signInCandidate()) {
        auto* signIn = new EnginePickerAction(QStringLiteral("Sign in to ") + candidate->name + QStringLiteral("…"),
                                              QStringLiteral("person.badge.key"), this);
        connect(signIn, &QAbstractButton::clicked, this, [this, id = candidate->id] {
            // The action runs first and dismiss last. m_fields is read again in between, so the
            // action has to leave the picker alive; only dismiss may end it. Either callback may
            // be empty. The manage action follows the same order.
            if (m_fields.onSignIn)
                m_fields.onSignIn(id);
            if (m_fields.dismiss)
                m_fields.dismiss();
        });
        actions->addWidget(signIn);
        m_actions.push_back(signIn);
    }
    auto* manage = new EnginePickerAction(QStringLiteral("Manage Accounts…"), QStringLiteral("slider.horizontal.3"), this);
    connect(manage, &QAbstractButton::clicked, this, [this] {
        if (m_fields.onManage)
            m_fields.onManage();
        if (m_fields.dismiss)
            m_fields.dismiss();
    });
    actions->addWidget(manage);
    // Manage is added after the sign-in action, and showEvent() relies on this order to find the
    // sign-in action at the front.
    m_actions.push_back(manage);
    column->addLayout(actions);
}

QString EngineProfilePicker::countLine() const
{
    const auto signedIn = std::count_if(m_fields.profiles.begin(), m_fields.profiles.end(),
                                        [](const EngineProfileItem& item) { return item.isSignedIn; });
    // Two signed-in profiles out of three give "2 of 3 accounts signed in"; an empty list gives "0
    // of 0".
    return QStringLiteral("%1 of %2 accounts signed in").arg(signedIn).arg(m_fields.profiles.size());
}

std::optional<EngineProfileItem> EngineProfilePicker::signInCandidate() const
{
    if (m_fields.profiles.empty())
        return std::nullopt;
    const auto active = std::find_if(m_fields.profiles.begin(), m_fields.profiles.end(),
                                     [this](const EngineProfileItem& item) { return item.id == m_fields.activeID; });
    // The active account is the one to sign in to; if activeID matches none, the first profile
    // stands in. The empty list is ruled out above because front() needs an element. Only this one
    // account is looked at: if it is signed in there is no candidate, even when others are not.
    const EngineProfileItem& candidate = active == m_fields.profiles.end() ? m_fields.profiles.front() : *active;
    return candidate.isSignedIn ? std::nullopt : std::optional(candidate);
}

void EngineProfilePicker::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Where the sign-in action is on the screen, once the popover has its place, for a driver from outside.
    QTimer::singleShot(0, this, [this] {
        // Fewer than two actions means there is only the manage action. The visibility is tested
        // again because the panel may have been hidden since the timer was set.
        if (m_actions.size() < 2 || !m_actions.front()->isVisible())
            return;
        const QPoint centre = m_actions.front()->mapToGlobal(m_actions.front()->rect().center());
        Diagnostics::note(QStringLiteral("screen.signInAction"), QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y()));
    });
}

void EngineProfilePicker::choose(const EngineProfileItem& item)
{
    // The flow outlives the picker: it closes the menu before asking.
    const auto onSelect = m_fields.onSelect;
    const auto onSelectScope = m_fields.onSelectScope;
    const auto impact = m_fields.switchImpact;
    const auto dismiss = m_fields.dismiss;
    // The flag is true only for the active account of the provider in use. The active row of
    // another provider gives false, so picking it still counts as a change.
    EngineProfileSwitch::select(item.name, m_fields.isCurrentProvider && item.id == m_fields.activeID,
                                m_fields.provider, impact, dismiss,
                                [onSelect, onSelectScope, id = item.id](EngineProfileSwitch::Scope scope) {
                                    // The handler that takes a scope wins and the plain one is
                                    // used only without it, so one choice never runs both. It
                                    // works on the captured copies and never touches the picker.
                                    if (onSelectScope)
                                        onSelectScope(id, scope);
                                    else if (onSelect)
                                        onSelect(id);
                                });
}

} // namespace mirovanti
