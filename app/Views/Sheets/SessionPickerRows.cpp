/*
 * Provides the parts a session list is drawn from: the scope filter, the account label, and
 * hand-painted title, action and session rows. A session row owns its Content; a child button
 * paints most of it and reports clicks, while the row itself paints the background and places an
 * optional trailing widget. Hovering changes the row's fill and is passed on to the trailing
 * widget. Account labels are resolved against a list of homes that a caller can bind for the
 * current thread, and is otherwise gathered for each call.
 */
#include "app/Views/Sheets/SessionPickerRows.h"

#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/PaneChip.h"

#include <QEnterEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace mirovanti {

// For remote records the first three scopes split everything: not thread-like, thread-like without
// a kind, thread-like with a kind. For local ones the origin decides instead. A parentless record
// of origin app therefore counts under agents locally but under sessions when remote, and a local
// record with a parent is a thread whatever its origin.
bool sessionPickerScopeIncludes(SessionPickerScope scope, const SessionRecord& record, bool remote)
{
    using Origin = SessionRecord::Origin;
    const bool hasParent = record.parentID.has_value();
    const bool threadLike = record.origin == Origin::thread || hasParent;
    switch (scope) {
    case SessionPickerScope::sessions:
        return remote ? record.origin != Origin::thread && !hasParent
                      : (record.origin == Origin::pane || record.origin == Origin::terminal) && !hasParent;
    case SessionPickerScope::threads:
        return remote ? threadLike && !record.kind : threadLike;
    case SessionPickerScope::agents:
        return remote ? threadLike && record.kind.has_value() : record.origin == Origin::app && !hasParent;
    case SessionPickerScope::all:
        return true;
    }
    return false;
}

QLabel* sessionListNotice(const QString& text, QWidget* parent)
{
    auto* notice = new QLabel(text, parent);
    notice->setObjectName(QStringLiteral("sessionListNotice"));
    // Plain text, so any markup in the message is shown as it is and not interpreted.
    notice->setTextFormat(Qt::PlainText);
    notice->setFont(systemFont(11));
    notice->setWordWrap(true);
    notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    notice->setContentsMargins(8, 6, 8, 6);
    QPalette tinted = notice->palette();
    tinted.setColor(QPalette::WindowText, systemColor(TintColor::orange, notice->palette()));
    notice->setPalette(tinted);
    return notice;
}

// ---- Account labels ------------------------------------------------------------------------------

namespace SessionPickerLabels {

namespace {
// Not owned; null means that no list is bound on this thread.
thread_local const std::vector<EngineSessionHome>* boundPickerHomes = nullptr;
}

// Binds the list for the lifetime of this object and remembers the one before, so bindings can
// nest. Only a pointer is kept: the list must outlive the object, and the object must be destroyed
// on the same thread, in reverse order of creation.
BoundHomes::BoundHomes(const std::vector<EngineSessionHome>& homes)
    : m_previous(std::exchange(boundPickerHomes, &homes))
{
}

BoundHomes::~BoundHomes()
{
    boundPickerHomes = m_previous;
}

// A registered home's name wins over all else. Otherwise a record with a profile ID prefers its
// own profile name, then its account, and only then the resolved home; a record without one tries
// the resolved home first. With an unregistered home "A" and a profile name "B", the label is "B"
// if there is a profile ID and "A" if not.
std::optional<QString> profileLabel(const SessionRecord& record,
                                    const std::optional<EngineSessionHomes::Resolved>& resolved)
{
    if (resolved && resolved->isRegistered)
        return resolved->name;
    const auto& provenance = record.provenance;
    // Covers both a record without provenance and one whose provenance lacks a profile ID, so
    // provenance is tested again before its name is read.
    if (!provenance || !provenance->profileID) {
        if (resolved)
            return resolved->name;
        if (provenance && provenance->profileName)
            return provenance->profileName;
        return record.account;
    }
    if (provenance->profileName)
        return provenance->profileName;
    if (record.account)
        return record.account;
    if (resolved)
        return resolved->name;
    return std::nullopt;
}

// Without bound homes this collects the homes of all three providers on each call, so bind a list
// with BoundHomes before labelling many records.
std::optional<QString> profileLabel(const SessionRecord& record)
{
    std::vector<EngineSessionHome> listed;
    if (!boundPickerHomes)
        for (const HarnessProvider provider : {HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini})
            for (EngineSessionHome& home : EngineSessionHomes::current(provider))
                listed.push_back(std::move(home));
    // Refers to one of the two lists without copying it; listed stays empty when a list is bound.
    const auto& homes = boundPickerHomes ? *boundPickerHomes : listed;
    return profileLabel(record,
                        EngineSessionHomes::resolve(record.provenance, record.engine, record.transcriptPath, homes));
}

} // namespace SessionPickerLabels

// ---- SessionPickerTitle --------------------------------------------------------------------------

SessionPickerTitle::SessionPickerTitle(QString detail, QWidget* parent)
    : QWidget(parent)
    , m_detail(std::move(detail))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The size hint does not depend on the detail, so a repaint is enough and no new layout is needed.
void SessionPickerTitle::setDetail(QString detail)
{
    m_detail = std::move(detail);
    update();
}

QSize SessionPickerTitle::sizeHint() const
{
    return {240, QFontMetrics(systemFont(13, QFont::DemiBold)).height() + 4};
}

void SessionPickerTitle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(systemFont(13, QFont::DemiBold));
    painter.setPen(labelColor(LabelLevel::primary, palette()));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Sessions"));
    painter.setFont(systemFont(11));
    painter.setPen(labelColor(LabelLevel::secondary, palette()));
    painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, m_detail);
}

// ---- SessionActionRow ----------------------------------------------------------------------------

SessionActionRow::SessionActionRow(const QString& title, QString systemImage, std::function<void()> perform,
                                   QWidget* parent)
    : QAbstractButton(parent)
    , m_systemImage(std::move(systemImage))
{
    setText(title);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // The callback may be empty; the click then does nothing.
    connect(this, &QAbstractButton::clicked, this, [perform = std::move(perform)] {
        if (perform)
            perform();
    });
}

QSize SessionActionRow::sizeHint() const
{
    return {240, 28};
}

void SessionActionRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before any drawing, so it dims symbol and text alike.
    if (!isEnabled())
        painter.setOpacity(0.4);
    const QColor primary = labelColor(LabelLevel::primary, palette());
    // Hover is tracked even while the row is disabled, so the highlight must also check isEnabled.
    if (m_hovered && isEnabled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(primary, 0.07));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    const qreal dpr = devicePixelRatioF();
    const QPixmap symbol = symbolPixmap(m_systemImage, labelColor(LabelLevel::secondary, palette()), 12, dpr);
    // Centres the 12-point symbol in a 16-point column starting at 8, so it is drawn at x = 10;
    // the title starts at 32.
    painter.drawPixmap(QPointF(8 + (16 - 12) / 2.0, (height() - 12) / 2.0), symbol);
    painter.setFont(systemFont(12));
    painter.setPen(primary);
    painter.drawText(QRect(32, 0, width() - 36, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

void SessionActionRow::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    update();
}

void SessionActionRow::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

// ---- SessionPickerRow ----------------------------------------------------------------------------

namespace {

constexpr int pickerRowHeight = 42;

// Takes 0 to 7; 7 falls to the default. The number of colours must match the modulus in
// SessionPickerRow::tint.
QColor pickerRowPaletteColor(int index, const QPalette& palette)
{
    const bool dark = colorScheme(palette) == ColorScheme::dark;
    switch (index) {
    case 0: return systemColor(TintColor::blue, palette);
    case 1: return systemColor(TintColor::purple, palette);
    case 2: return systemColor(TintColor::pink, palette);
    case 3: return systemColor(TintColor::orange, palette);
    case 4: return systemColor(TintColor::teal, palette);
    case 5: return dark ? QColor(94, 92, 230) : QColor(88, 86, 214); // indigo
    case 6: return systemColor(TintColor::green, palette);
    default: return systemColor(TintColor::red, palette);
    }
}

// The row's main area: monogram, title over detail and badge, and the check.
class SessionMonogramButton : public QAbstractButton {
public:
    SessionMonogramButton(const SessionPickerRow::Content& content, SessionPickerRow* row)
        : QAbstractButton(row)
        , m_content(content)
    {
        setAccessibleName(content.title);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor tint = SessionPickerRow::tint(m_content.id, palette());
        // At a height of 42 the circle starts at y = (42 - 26) / 2 = 8, the same as its left
        // margin.
        const QRectF circle(8, (height() - 26) / 2.0, 26, 26);
        QLinearGradient gradient(circle.topLeft(), circle.bottomLeft());
        gradient.setColorAt(0, tint);
        gradient.setColorAt(1, withOpacity(tint, 0.72));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(circle);
        painter.setFont(systemFont(11, QFont::Bold));
        painter.setPen(Qt::white);
        painter.drawText(circle, Qt::AlignCenter, SessionPickerRow::initial(m_content.title));

        const qreal left = circle.right() + 10;
        const qreal checkWidth = m_content.isActive ? 20 : 0;
        // Room for the check is taken only from an active row. With a button 300 wide the text
        // starts at 44, leaving 300 - 44 - 4 - 20 = 232 when active and 252 otherwise. The lower
        // bound of 0 covers very narrow rows.
        const qreal textWidth = std::max<qreal>(0, width() - left - 4 - checkWidth);
        const QFont titleFont = systemFont(12.5, QFont::Medium);
        const QFont detailFont = systemFont(11);
        // Centres the title and detail lines together as one block.
        const qreal top = (height() - QFontMetricsF(titleFont).height() - QFontMetricsF(detailFont).height()) / 2;
        painter.setFont(titleFont);
        painter.setPen(labelColor(LabelLevel::primary, palette()));
        const QRectF titleRect(left, top, textWidth, QFontMetricsF(titleFont).height());
        painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(titleFont).elidedText(m_content.title, Qt::ElideRight, textWidth));
        painter.setFont(detailFont);
        painter.setPen(labelColor(LabelLevel::secondary, palette()));
        const QRectF detailRect(left, titleRect.bottom(), textWidth, QFontMetricsF(detailFont).height());
        // Kept in a variable because the badge is placed after the width of the text as drawn, not
        // of the full detail.
        const QString detail = QFontMetricsF(detailFont).elidedText(m_content.detail, Qt::ElideRight, textWidth);
        painter.drawText(detailRect, Qt::AlignLeft | Qt::AlignVCenter, detail);
        if (m_content.badge) {
            const QFont badgeFont = systemFont(9, QFont::Bold);
            const qreal badgeWidth = QFontMetricsF(badgeFont).horizontalAdvance(*m_content.badge) + 10;
            const QRectF badge(left + QFontMetricsF(detailFont).horizontalAdvance(detail) + 6,
                               detailRect.center().y() - 7, badgeWidth, 14);
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.09));
            painter.drawRoundedRect(badge, 7, 7);
            painter.setFont(badgeFont);
            painter.setPen(labelColor(LabelLevel::secondary, palette()));
            painter.drawText(badge, Qt::AlignCenter, *m_content.badge);
        }
        if (m_content.isActive)
            painter.drawPixmap(QPointF(width() - 18, (height() - 12) / 2.0),
                               symbolPixmap(QStringLiteral("checkmark"), tint, 12, devicePixelRatioF()));
    }

private:
    // Refers to the row's own m_content. Child widgets are deleted in the QWidget destructor,
    // after the row's members are gone, so a destructor added to this class must not read it.
    const SessionPickerRow::Content& m_content;
};

} // namespace

SessionPickerRow::SessionPickerRow(Content content, QWidget* parent)
    : QWidget(parent)
    , m_content(std::move(content))
{
    setToolTip(m_content.title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Passes the member and not the parameter, which has been moved from and ends with the
    // constructor.
    m_button = new SessionMonogramButton(m_content, this);
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        if (m_content.action)
            m_content.action();
    });
    // The row is given to the factory as its argument, and the new widget is put into its
    // unhovered state at once, since setHovered reports only changes.
    if (m_content.trailing) {
        m_trailing = m_content.trailing(this);
        if (m_content.updateTrailing)
            m_content.updateTrailing(m_trailing, false);
    }
}

// Adds up the code points of the id, so the same id gets the same colour index every time. For
// "ab" the sum is 97 + 98 = 195, and 195 % 8 = 3 picks orange. The order of characters plays no
// part: "ba" gives the same.
QColor SessionPickerRow::tint(const QString& id, const QPalette& palette)
{
    quint64 sum = 0;
    for (const char32_t scalar : id.toUcs4())
        sum += scalar;
    return pickerRowPaletteColor(int(sum % 8), palette);
}

// Takes the first letter or number and skips everything before it: "#42 fix" gives "4". A title
// without one, or an empty title, gives the bullet. The result can be two characters long.
QString SessionPickerRow::initial(const QString& title)
{
    // Works on whole code points, so a letter stored as a surrogate pair is not cut in half.
    const QList<uint> scalars = title.toUcs4();
    for (qsizetype i = 0; i < scalars.size(); ++i) {
        const char32_t scalar = scalars[i];
        // Combining marks belong to the character before them.
        if (QChar::isMark(scalar))
            continue;
        if (QChar::isLetter(scalar) || QChar::isNumber(scalar)) {
            const QString one = QString::fromUcs4(&scalar, 1);
            // The full mapping: a sharp s becomes "SS".
            return one == QStringLiteral("ß") ? QStringLiteral("SS") : one.toUpper();
        }
    }
    return QStringLiteral("•");
}

// An active row keeps its tint without the pointer and deepens it on hover; an inactive one is
// transparent until hovered.
QColor SessionPickerRow::fill() const
{
    if (m_content.isActive)
        return withOpacity(tint(m_content.id, palette()), m_hovered ? 0.22 : 0.15);
    return m_hovered ? withOpacity(labelColor(LabelLevel::primary, palette()), 0.07) : QColor(Qt::transparent);
}

QSize SessionPickerRow::sizeHint() const
{
    return {300, pickerRowHeight};
}

void SessionPickerRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill());
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

// Places the children by hand, as there is no layout. At a width of 300 with a trailing widget 24
// wide, the button gets 300 - 24 - 6 = 270 and the trailing widget starts at 270, leaving 6 at the
// right. A changed size hint of the trailing widget takes effect only at the next resize.
void SessionPickerRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int trailingWidth = m_trailing ? m_trailing->sizeHint().width() : 0;
    m_button->setGeometry(0, 0, width() - trailingWidth - (m_trailing ? 6 : 0), height());
    if (m_trailing)
        m_trailing->setGeometry(width() - trailingWidth - 6, (height() - m_trailing->sizeHint().height()) / 2,
                                trailingWidth, m_trailing->sizeHint().height());
}

// Returns early on an unchanged state, so the trailing widget is updated only when hover really
// changes.
void SessionPickerRow::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    if (m_trailing && m_content.updateTrailing)
        m_content.updateTrailing(m_trailing, hovered);
    update();
}

void SessionPickerRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

// Qt sends no leave event when the pointer moves from a widget onto its child, so the row stays
// hovered over its button and trailing widget.
void SessionPickerRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

} // namespace mirovanti
