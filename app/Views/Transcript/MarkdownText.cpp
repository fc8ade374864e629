/*
 * Shows Markdown text as a selectable widget, leaving parsing, measuring, placing and painting to
 * one MarkdownContent. Setters change the content and go through contentChanged(), which marks the
 * placement stale and asks for a new layout and repaint; ensurePlaced() then places the blocks
 * when a resize, paint or pointer event needs them. The mouse handlers share an anchor and a press
 * point, which tell a selecting drag from a click on a link.
 */
#include "app/Views/Transcript/MarkdownText.h"

#include "app/Models/ReadingEmphasisSetting.h"

#include <QPaintEvent>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace mirovanti {

MarkdownText::MarkdownText(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    // Keys reach the widget only with focus, so a click must give it for Copy and Select All to
    // work.
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&ReadingEmphasisSetting::shared(), &ReadingEmphasisSetting::changed, this, [this] {
        m_content.restyle();
        contentChanged();
    });
}

MarkdownText::MarkdownText(const QString& text, qreal size, QFont::Weight weight, const QColor& tint, QWidget* parent)
    : MarkdownText(parent)
{
    // Starts from the content's present style, so fields not given here keep their defaults.
    MarkdownContent::Style style = m_content.style();
    style.size = size;
    style.weight = weight;
    style.tint = tint;
    m_content.setStyle(style);
    setText(text);
}

void MarkdownText::setText(const QString& text)
{
    // Compared before the call, while the old text is still there. Setting the same text again
    // causes no new layout.
    const bool changed = text != m_content.text();
    m_content.setText(text);
    if (changed)
        contentChanged();
}

// The shared route for size, weight and tint: each setter copies the current style, changes one
// field and passes the whole back.
void MarkdownText::setStyle(const MarkdownContent::Style& style)
{
    m_content.setStyle(style);
    contentChanged();
}

void MarkdownText::setSize(qreal size)
{
    MarkdownContent::Style style = m_content.style();
    style.size = size;
    setStyle(style);
}

void MarkdownText::setWeight(QFont::Weight weight)
{
    MarkdownContent::Style style = m_content.style();
    style.weight = weight;
    setStyle(style);
}

void MarkdownText::setTint(const QColor& tint)
{
    MarkdownContent::Style style = m_content.style();
    style.tint = tint;
    setStyle(style);
}

void MarkdownText::setProjectRoot(const QString& root)
{
    m_content.setProjectRoot(root);
    contentChanged();
}

// Only marks the placement as stale. Several changes in a row thus cost one placement, made by the
// next ensurePlaced().
void MarkdownText::contentChanged()
{
    m_placed = false;
    updateGeometry();
    update();
}

int MarkdownText::heightForWidth(int width) const
{
    // Rounded up, so a fractional height does not cut off the last line: 120.2 asks for 121.
    return int(std::ceil(m_content.sizeThatFits(qreal(width)).height()));
}

QSize MarkdownText::sizeHint() const
{
    // Measured at the width the view has, so asking costs nothing more.
    const int width = this->width() > 0 ? this->width() : 480;
    return {width, heightForWidth(width)};
}

QSize MarkdownText::minimumSizeHint() const
{
    // Lets a layout make the view narrower than its size hint; the text then takes more height.
    return {0, 0};
}

void MarkdownText::ensurePlaced()
{
    // Without a width nothing is placed and the flag stays false, so the first real resize does
    // the work.
    if (m_placed || width() <= 0)
        return;
    // Set before place(), so a call that comes back here meanwhile returns at once.
    m_placed = true;
    m_content.place(QRectF(0, 0, width(), height()));
}

QList<QRectF> MarkdownText::blockFrames()
{
    // Placed first, so the frames match the current text and width even before a paint.
    ensurePlaced();
    return m_content.blockFrames();
}

bool MarkdownText::event(QEvent* event)
{
    // A code block or table wants another size (its header shows on hover).
    if (event->type() == QEvent::LayoutRequest) {
        // Embedded sizes are dropped before the new layout is asked for, so heightForWidth() does
        // not answer from old ones. Placing follows at once instead of waiting for the next paint.
        m_content.invalidateEmbedded();
        contentChanged();
        ensurePlaced();
    }
    return QWidget::event(event);
}

void MarkdownText::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        m_content.restyle();
        contentChanged();
    }
    QWidget::changeEvent(event);
}

void MarkdownText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The placement uses both width and height, so a change of either makes it stale.
    m_placed = false;
    ensurePlaced();
}

void MarkdownText::paintEvent(QPaintEvent* event)
{
    // A text or style change that leaves the widget's size alone brings no resize, so the
    // placement is made up here.
    ensurePlaced();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    m_content.paint(painter, event->rect());
}

void MarkdownText::copySelection() const
{
    // With nothing selected the clipboard keeps what it had.
    if (m_content.hasSelection())
        QGuiApplication::clipboard()->setText(m_content.selectedText());
}

void MarkdownText::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        // Selecting works on placed blocks, so a stale placement is renewed first.
        ensurePlaced();
        m_content.selectAll();
        update();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MarkdownText::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("Copy"), this, &MarkdownText::copySelection);
    copy->setEnabled(m_content.hasSelection());
    menu.exec(event->globalPos());
}

void MarkdownText::mousePressEvent(QMouseEvent* event)
{
    ensurePlaced();
    if (event->button() == Qt::LeftButton) {
        m_pressPoint = event->position();
        // Empty when the press hits no text position; the following drag then selects nothing. The
        // old selection goes on every left press.
        m_selectionAnchor = m_content.positionAt(event->position());
        m_content.clearSelection();
        update();
    }
    QWidget::mousePressEvent(event);
}

void MarkdownText::mouseMoveEvent(QMouseEvent* event)
{
    ensurePlaced();
    if ((event->buttons() & Qt::LeftButton) && m_selectionAnchor) {
        // A point without a text position leaves the selection as it was at the last valid one.
        if (const auto focus = m_content.positionAt(event->position())) {
            m_content.setSelection(*m_selectionAnchor, *focus);
            update();
        }
    }
    if (m_content.linkAt(event->position()))
        setCursor(Qt::PointingHandCursor);
    else
        setCursor(Qt::IBeamCursor);
    QWidget::mouseMoveEvent(event);
}

void MarkdownText::mouseReleaseEvent(QMouseEvent* event)
{
    ensurePlaced();
    // Ends the drag, whichever button was released.
    m_selectionAnchor.reset();
    // A click, not the end of a drag, follows a link.
    const bool click = (event->position() - m_pressPoint).manhattanLength() < QApplication::startDragDistance();
    if (event->button() == Qt::LeftButton && click && !m_content.hasSelection()) {
        if (const auto url = m_content.linkAt(event->position())) {
            QDesktopServices::openUrl(*url);
            Q_EMIT linkActivated(*url);
            return;
        }
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace mirovanti
