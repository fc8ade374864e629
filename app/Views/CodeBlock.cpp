/*
 * Draws a block of code in a rounded box, with a header for its language and copy button, and
 * colours the lines of a diff. Whether the content is a diff is settled once, in the constructor.
 * restyle fills in texts, fonts and colours and ends in arrange, which places the children by
 * hand, as there is no layout. A palette change or a copy goes through restyle; hovering and
 * resizing need only arrange.
 */
#include "Views/CodeBlock.h"

#include "Shell/Symbols.h"
#include "Shell/SystemStyle.h"

#include <QPaintEvent>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>

namespace mirovanti {

namespace {

constexpr int codeSidePadding = 9;
constexpr int codeBodyPadding = 7;

// Makes one paragraph per line, with the line's colours written into its style. The code is
// escaped, and an empty line gets a non-breaking space so its paragraph has content.
QString codeDiffHtml(const QString& content, const QPalette& palette)
{
    QString html = QStringLiteral("<div>");
    for (const QString& line : content.split(QLatin1Char('\n'))) {
        const QColor wash = CodeBlock::wash(line, palette);
        // The three values go into a single arg call, which fills all places in one pass. Chained
        // calls would also replace a %1 or %2 that occurs in the code itself.
        html += QStringLiteral("<p style=\"margin:0; white-space:pre; color:%1;%2\">%3</p>")
                    .arg(CodeBlock::tint(line, palette).name(QColor::HexArgb),
                         wash.isValid() ? QStringLiteral(" background-color:%1;").arg(wash.name(QColor::HexArgb)) : QString(),
                         line.isEmpty() ? QStringLiteral("&nbsp;") : line.toHtmlEscaped());
    }
    return html + QStringLiteral("</div>");
}

} // namespace

CodeBlock::CodeBlock(const QString& content, const QString& language, qreal size, QWidget* parent)
    : QWidget(parent),
      m_content(content),
      m_language(language),
      m_size(size),
      m_diff(isDiff(content, language)),
      m_label(new QLabel(this)),
      m_copyButton(new QToolButton(this)),
      m_scroll(new QScrollArea(this)),
      m_body(new QLabel)
{
    m_label->setObjectName(QStringLiteral("codeLanguage"));
    m_copyButton->setObjectName(QStringLiteral("codeCopy"));
    m_copyButton->setAutoRaise(true);
    m_copyButton->setToolTip(QStringLiteral("Copy"));
    m_copyButton->setCursor(Qt::PointingHandCursor);
    m_copyButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    connect(m_copyButton, &QToolButton::clicked, this, &CodeBlock::copy);

    m_body->setObjectName(QStringLiteral("codeBody"));
    m_body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_body->setContentsMargins(codeSidePadding, codeBodyPadding, codeSidePadding, codeBodyPadding);
    m_body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_scroll->setObjectName(QStringLiteral("codeScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    // The body was made without a parent; the scroll area takes ownership of it here.
    m_scroll->setWidget(m_body);
    m_body->setAutoFillBackground(false); // the scroll area turned it on
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    restyle();
}

// A diff tag in any letter case decides at once, and any other tag rules a diff out. Untagged
// content must have at least two non-blank lines, each starting with a plus, minus, space or at
// sign, and at least one plus or minus. So +a over -b is a diff, while +a alone is not.
bool CodeBlock::isDiff(const QString& content, const QString& language)
{
    if (language.toLower() == QLatin1String("diff"))
        return true;
    if (!language.isEmpty())
        return false;
    int lines = 0;
    bool signed_ = false;
    for (const QStringView line : QStringView(content).split(QLatin1Char('\n'))) {
        // Blank lines neither count nor disqualify, and skipping them keeps front from being
        // called on an empty view.
        if (line.trimmed().isEmpty())
            continue;
        ++lines;
        const QChar first = line.front();
        if (first == QLatin1Char('+') || first == QLatin1Char('-'))
            signed_ = true;
        else if (first != QLatin1Char(' ') && first != QLatin1Char('@'))
            return false;
    }
    return lines >= 2 && signed_;
}

QColor CodeBlock::tint(QStringView line, const QPalette& palette)
{
    // An empty line has no first character; the null one matches no sign and falls through to the
    // primary colour.
    const QChar first = line.isEmpty() ? QChar() : line.front();
    if (first == QLatin1Char('+'))
        return systemColor(TintColor::green, palette);
    if (first == QLatin1Char('-'))
        return systemColor(TintColor::red, palette);
    if (first == QLatin1Char('@'))
        return systemColor(TintColor::purple, palette);
    return labelColor(LabelLevel::primary, palette);
}

// Returns an invalid colour for lines without a wash, which codeDiffHtml tests for. Lines starting
// with an at sign get a tint but no wash.
QColor CodeBlock::wash(QStringView line, const QPalette& palette)
{
    const QChar first = line.isEmpty() ? QChar() : line.front();
    if (first == QLatin1Char('+'))
        return withOpacity(systemColor(TintColor::green, palette), 0.1);
    if (first == QLatin1Char('-'))
        return withOpacity(systemColor(TintColor::red, palette), 0.1);
    return {};
}

QString CodeBlock::headerLabel() const
{
    if (!headerShown())
        return {};
    return m_label->text();
}

void CodeBlock::copy()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // Copies the raw content, not the HTML a diff is shown as.
    clipboard->setText(m_content);
    m_didCopy = true;
    restyle();
}

void CodeBlock::restyle()
{
    const QPalette& palette = this->palette();
    m_label->setText(!m_language.isEmpty() ? m_language : m_diff ? QStringLiteral("diff") : QStringLiteral("code"));
    m_label->setFont(systemFont(m_size - 1.5, QFont::Medium));
    QPalette labelPalette = m_label->palette();
    labelPalette.setColor(QPalette::WindowText, labelColor(LabelLevel::tertiary, palette));
    m_label->setPalette(labelPalette);

    const QColor buttonColor = m_didCopy ? systemColor(TintColor::green, palette) : labelColor(LabelLevel::secondary, palette);
    // Rounded to whole pixels, so the int casts below lose nothing: a size of 12 gives 10.5, then
    // 11.
    const qreal iconSide = std::round(m_size - 1.5);
    m_copyButton->setIcon(symbolPixmap(m_didCopy ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"), iconSide,
                                       buttonColor, devicePixelRatioF()));
    m_copyButton->setIconSize(QSize(int(iconSide), int(iconSide)));

    m_body->setFont(monospacedFont(m_size));
    if (m_diff) {
        m_body->setTextFormat(Qt::RichText);
        // The colours are baked into the HTML, so a new palette means building it again.
        m_body->setText(codeDiffHtml(m_content, palette));
    } else {
        m_body->setTextFormat(Qt::PlainText);
        m_body->setText(m_content);
    }
    // Comes last because arrange reads size hints that depend on the fonts and texts set above.
    arrange();
}

int CodeBlock::headerHeight() const
{
    if (!headerShown())
        return 0;
    // Six above, two below and the taller of label and icon between: 14 and 11 give 22. arrange
    // takes the 8 off again to get the 14.
    return 6 + std::max(m_label->sizeHint().height(), m_copyButton->iconSize().height()) + 2;
}

// The width does not matter because the body does not wrap its lines.
int CodeBlock::heightForWidth(int) const
{
    return headerHeight() + m_body->sizeHint().height();
}

QSize CodeBlock::sizeHint() const
{
    return {m_body->sizeHint().width(), heightForWidth(0)};
}

void CodeBlock::arrange()
{
    const int header = headerHeight();
    m_label->setVisible(header > 0);
    m_copyButton->setVisible(m_hovering);
    if (header > 0) {
        const QSize label = m_label->sizeHint();
        m_label->setGeometry(codeSidePadding, 6, label.width(), header - 8);
        const QSize button = m_copyButton->sizeHint();
        // Centres the button in the row: with a header of 22 and a button 12 high, its top is 6 +
        // (14 - 12) / 2 = 7.
        m_copyButton->setGeometry(width() - codeSidePadding - button.width(), 6 + (header - 8 - button.height()) / 2,
                                  button.width(), button.height());
    }
    // The body gets what the header leaves, never a negative height while the widget is still very
    // small.
    m_scroll->setGeometry(0, header, width(), std::max(0, height() - header));
}

void CodeBlock::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    arrange();
    // The header of an untagged block comes and goes with the pointer.
    if (m_language.isEmpty())
        updateGeometry();
}

void CodeBlock::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void CodeBlock::leaveEvent(QEvent* event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void CodeBlock::changeEvent(QEvent* event)
{
    // restyle sets palettes on child widgets only, so it does not set off this event again.
    if (event->type() == QEvent::PaletteChange)
        restyle();
    QWidget::changeEvent(event);
}

void CodeBlock::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void CodeBlock::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = labelColor(LabelLevel::primary, palette());
    // The half-pixel inset keeps the one-pixel outline inside the widget and on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withOpacity(primary, 0.08), 1));
    painter.setBrush(withOpacity(primary, 0.055));
    painter.drawRoundedRect(box, 8, 8);
}

} // namespace mirovanti
