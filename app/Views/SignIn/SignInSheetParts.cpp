/*
 * Widgets for the sign-in sheets that paint themselves or restyle a child from the current
 * palette. The badge, the field's box and the disclosure look their colours up while painting, so
 * a switch between light and dark needs no stored state there. The spinner's mark and the field's
 * inner line edit hold colours that were set on them, so those are set again on a palette change.
 * The elided label and the disclosure keep a derived value, the shown text and the size, worked
 * out again on resize and on a font change.
 */
#include "app/Views/SignIn/SignInSheetParts.h"

#include "core/Harness/HarnessText.h"
#include "app/Style/AppFonts.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/WorkingRing.h"

#include <QEvent>
#include <QFontMetrics>
#include <algorithm>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace mirovanti {

SignInBadge::SignInBadge(const QString& name, TintColor tint, QWidget* parent)
    : QWidget(parent)
    , m_initial(initialOf(name))
    , m_tint(tint)
{
    setFixedSize(34, 34);
}

// Upper-casing can lengthen the text: a name that starts with "ß" gives "SS", so the result is not
// bound to one character.
QString SignInBadge::initialOf(const QString& name)
{
    const QString trimmed = text::trimmedSpacesAndTabs(name);
    return text::leadingCharacters(trimmed, 1).toUpper();
}

void SignInBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(systemColor(m_tint, palette()));
    painter.drawEllipse(rect());
    QFont font = systemFont(15, QFont::Bold);
    painter.setFont(font);
    // drawText uses the pen, which was switched off for the circle; without this line the letter
    // would not appear.
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, m_initial);
}

SignInElidedLabel::SignInElidedLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
    , m_fullText(text)
{
    setToolTip(text);
    // The Ignored width keeps the text's own length out of the layout, so the label can become
    // narrower than its text and resizeEvent then shortens it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(0);
}

// Shortens m_fullText rather than text(), which may already be cut, so the dropped start comes
// back when the label grows. The comparison spares a setText, and the new layout it asks for, when
// the visible text stays the same.
void SignInElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    const QString shown = fontMetrics().elidedText(m_fullText, Qt::ElideLeft, width());
    if (shown != text())
        setText(shown);
}

SignInSpinner::SignInSpinner(QWidget* parent)
    : QWidget(parent)
    , m_mark(new ActivityMarkView(this))
{
    setFixedSize(14, 14);
    // A 12 by 12 mark at (1, 1) leaves one pixel free on each side of the 14 by 14 widget.
    m_mark->setGeometry(1, 1, 12, 12);
    colour();
}

void SignInSpinner::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        colour();
}

void SignInSpinner::colour()
{
    m_mark->setMark(labelColor(LabelLevel::secondary, palette()), 1.5, 0.7, ActivityRotation {1});
}

SignInField::SignInField(const QString& placeholder, TintColor tint, bool secret, QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_tint(tint)
{
    m_edit->setPlaceholderText(placeholder);
    m_edit->setFrame(false);
    m_edit->setFont(monospacedFont(12));
    clearBase();
    if (secret)
        m_edit->setEchoMode(QLineEdit::Password);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->addWidget(m_edit);
    // The outline is painted by this widget and not by the line edit, so a change of text must
    // repaint the parent, or the outline would lag behind isOutlined().
    connect(m_edit, &QLineEdit::textChanged, this, [this] { update(); });
}

void SignInField::clearBase()
{
    // Starting from the edit's own palette keeps its other roles. The text colours are copied from
    // this widget because colours set on a child stop following the parent.
    QPalette clear = m_edit->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    clear.setColor(QPalette::Text, palette().color(QPalette::Text));
    clear.setColor(QPalette::PlaceholderText, palette().color(QPalette::PlaceholderText));
    m_edit->setPalette(clear);
}

void SignInField::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        clearBase();
}

void SignInField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the middle of the 1-wide outline on 0.5, so at the left edge it
    // covers exactly 0 to 1 and is neither blurred nor clipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(isOutlined() ? QPen(withOpacity(systemColor(m_tint, palette()), 0.5), 1) : QPen(Qt::NoPen));
    painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.06));
    painter.drawRoundedRect(box, 7, 7);
}

} // namespace mirovanti

namespace mirovanti {

SignInDisclosure::SignInDisclosure(const QString& text, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFont(systemFont(11));
    measure();
}

QSize SignInDisclosure::sizeHint() const
{
    return m_size;
}

// The width is 14 for the chevron, the text, and 2 spare: a text 60 wide gives 76. The height is
// the font's plus 4 but at least 16, so a font 13 high gives 17. Layouts learn of the new hint
// through updateGeometry.
void SignInDisclosure::measure()
{
    const QFontMetrics metrics(font());
    m_size = QSize(14 + metrics.horizontalAdvance(text()) + 2, std::max(16, metrics.height() + 4));
    updateGeometry();
}

void SignInDisclosure::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        measure();
}

void SignInDisclosure::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = labelColor(underMouse() ? LabelLevel::primary : LabelLevel::secondary, palette());
    // The chevron: right while closed, down while open.
    const QPointF centre(5, height() / 2.0);
    // Around x = 5 the open chevron reaches from 1.5 to 8.5 and the closed one from 3.25 to 6.75,
    // so both stay clear of the text, which starts at 14.
    QPainterPath chevron;
    if (isChecked()) {
        chevron.moveTo(centre + QPointF(-3.5, -1.75));
        chevron.lineTo(centre + QPointF(0, 1.75));
        chevron.lineTo(centre + QPointF(3.5, -1.75));
    } else {
        chevron.moveTo(centre + QPointF(-1.75, -3.5));
        chevron.lineTo(centre + QPointF(1.75, 0));
        chevron.lineTo(centre + QPointF(-1.75, 3.5));
    }
    painter.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(chevron);
    painter.setPen(colour);
    painter.drawText(rect().adjusted(14, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace mirovanti
