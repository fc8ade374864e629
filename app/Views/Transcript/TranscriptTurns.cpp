/*
 * Builds the turns of a transcript and places their children by hand, without Qt layouts. Each
 * turn answers heightForWidth from its content's height plus fixed margins, and its placing code
 * uses the same numbers again, so the two must change together. A child that wants another size
 * makes Qt post a LayoutRequest to its turn, which places its children again and passes the
 * request up through updateGeometry. The fold of a thread message is kept in the shared row of the
 * transcript's context, and turns with a copy button tell it when the pointer enters or leaves.
 */
#include "app/Views/Transcript/TranscriptTurns.h"

#include "app/Style/SystemStyle.h"
#include "app/Harness/Session/HarnessSession.h"
#include "core/Transcript/PastedTextPages.h"
#include "app/Style/ComposerStyle.h"
#include "app/Views/Transcript/HarnessLargeUserText.h"
#include "app/Views/Transcript/HarnessMessageBubbleContent.h"
#include "app/Views/Transcript/MarkdownText.h"
#include "app/Views/Transcript/TranscriptParts.h"

#include <QEvent>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>

namespace mirovanti {

namespace {

// The person's bubble ends at the right edge, so its gap is on the left; a thread's bubble starts
// at x 0, so its gap is on the right.
constexpr int userBubbleMinimumGap = 64;
constexpr int threadBubbleMinimumGap = 40;

// "Read more" / "Show less" with its chevron, in teal.
class ReadMoreButton : public PlainButton {
public:
    explicit ReadMoreButton(QWidget* parent) : PlainButton(parent)
    {
        setFont(systemFont(10.5, QFont::DemiBold));
    }
    // Sets the title as well, so it has to run once before the button is measured. The two titles
    // differ in width, which is why the geometry is announced again.
    void setExpanded(bool expanded)
    {
        m_expanded = expanded;
        setText(expanded ? QStringLiteral("Show less") : QStringLiteral("Read more"));
        updateGeometry();
        update();
    }
    // Text, a gap of 4 and a symbol box of 10, the same split paintEvent uses: a text 52.3 wide
    // gives 66.3, rounded up to 67.
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        return {int(std::ceil(metrics.horizontalAdvance(text()) + 4 + 10)), int(std::ceil(metrics.height()))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(underMouse() ? 0.7 : 1.0);
        const QColor teal = systemColor(TintColor::teal, palette());
        painter.setPen(teal);
        const qreal textWidth = QFontMetricsF(font()).horizontalAdvance(text());
        painter.drawText(QRectF(0, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        ComposerStyle::drawSymbol(painter, QRectF(textWidth + 4, 0, 10, height()),
                                  m_expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), 8, teal,
                                  this);
    }

private:
    bool m_expanded = false;
};

} // namespace

// ---- copy button ------------------------------------------------------------------

MessageCopyButton::MessageCopyButton(TintColor tint, bool circle, QWidget* parent)
    : PlainButton(parent), m_tint(tint), m_circle(circle), m_fade(new QVariantAnimation(this))
{
    setFixedSize(22, 22);
    setToolTip(QStringLiteral("Copy this message"));
    setAccessibleName(QStringLiteral("Copy this message"));
    m_fade->setDuration(120);
    m_fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toReal();
        update();
    });
}

void MessageCopyButton::copyText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    m_didCopy = true;
    // The circle flag also chooses the motion: the round button of a reply fades, the bare one of
    // a thread message switches at once.
    applyOpacity(m_circle);
    // Every press starts its own wait; the first to end clears the mark.
    QTimer::singleShot(checkMarkMs, this, [this] {
        // The timer is bound to this button, so it does not fire once the button is deleted. If
        // the pointer is still over the message the opacity stays at 1 and just the symbol changes
        // back.
        m_didCopy = false;
        applyOpacity(m_circle);
    });
}

void MessageCopyButton::setHovering(bool hovering, bool animated)
{
    m_hovering = hovering;
    applyOpacity(animated);
}

// The button is shown while either reason holds, so leaving the message during the check mark does
// not hide it. A fade starts from the opacity reached so far: one interrupted at 0.4 goes back
// from 0.4 instead of jumping to 1 first.
void MessageCopyButton::applyOpacity(bool animated)
{
    const qreal target = m_hovering || m_didCopy ? 1.0 : 0.0;
    m_fade->stop();
    if (animated && target != m_opacity) {
        m_fade->setStartValue(m_opacity);
        m_fade->setEndValue(target);
        m_fade->start();
    } else {
        m_opacity = target;
    }
    update();
}

void MessageCopyButton::paintEvent(QPaintEvent*)
{
    // Only the drawing is skipped. The widget itself stays shown, so it keeps its place and still
    // receives the pointer.
    if (m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    if (m_circle)
        paintRoundedCard(painter, QRectF(rect()), 11, withOpacity(labelColor(LabelLevel::primary, palette()), 0.035), withOpacity(labelColor(LabelLevel::primary, palette()), 0.05));
    const QColor color = m_didCopy ? systemColor(m_tint, palette()) : withOpacity(labelColor(LabelLevel::secondary, palette()), 0.65);
    ComposerStyle::drawSymbol(painter, QRectF(rect()),
                              m_didCopy ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"), 9, color, this);
}

// ---- user turn ------------------------------------------------------------------------

UserTurn::UserTurn(const QString& text, const std::vector<HarnessMessageAttachment>& attachments, const QString& key,
                   const TranscriptContext& context, QWidget* parent)
    : QWidget(parent)
{
    // The row key matters for a large text alone: the paged view is handed the row's state, the
    // ordinary bubble is not.
    if (PastedTextPages::isLarge(text)) {
        m_content = new HarnessLargeUserText(text, context->row(key), this);
    } else {
        // The context is captured by value, and it is a shared pointer, so the view state lives at
        // least as long as this callback.
        const auto showsImage = [context](const QString& path) { return context->showsImageAt(path); };
        m_content = new HarnessMessageBubbleContent(HarnessMessageContent::split(text, attachments), showsImage, this);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The paged view has no ideal width, so it reports Qt's largest widget size and the bubble then
// takes all the width the gap leaves. Adding 24 to that value still fits an int.
int UserTurn::contentIdealWidth() const
{
    if (const auto* bubble = qobject_cast<HarnessMessageBubbleContent*>(m_content))
        return bubble->idealWidth();
    return QWIDGETSIZE_MAX;
}

// Padding is 12 at each side and 8 above and below. At width 600 with an ideal width of 200, the
// bubble is min(536, 224) = 224 wide and starts at x 376, and the content is measured at 200. In a
// very narrow turn the lower bound of 24 leaves the content a width of 0, not a negative one.
QRect UserTurn::bubbleRect(int width) const
{
    const int bubbleWidth = std::max(std::min(width - userBubbleMinimumGap, contentIdealWidth() + 24), 24);
    const int contentHeight = m_content->heightForWidth(bubbleWidth - 24);
    return {width - bubbleWidth, 5, bubbleWidth, contentHeight + 16};
}

int UserTurn::heightForWidth(int width) const
{
    // The 10 is the margin of 5 above the bubble, set in bubbleRect, and another 5 below it.
    return bubbleRect(width).height() + 10;
}

bool UserTurn::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) {
        // resizeEvent does not read its argument, so it can be called with null to place the
        // content again at the present width.
        resizeEvent(nullptr);
        updateGeometry();
        update();
    }
    return QWidget::event(event);
}

void UserTurn::resizeEvent(QResizeEvent*)
{
    m_bubble = bubbleRect(width());
    // These insets take off the 24 and 16 that bubbleRect added, so the content gets the width it
    // was measured at.
    m_content->setGeometry(m_bubble.adjusted(12, 8, -12, -8));
}

void UserTurn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintRoundedCard(painter, QRectF(m_bubble), 13, withOpacity(labelColor(LabelLevel::primary, palette()), 0.035),
                     withOpacity(labelColor(LabelLevel::primary, palette()), 0.05));
}

// ---- message from another thread ----------------------------------------------------------

ThreadMessageTurn::ThreadMessageTurn(HarnessItem::ThreadMessage message, const QString& key,
                                     const TranscriptContext& context, QWidget* parent)
    : QWidget(parent)
    , m_message(std::move(message))
    , m_context(context)
    , m_state(&context->row(key))
    , m_sender(new ComposerText(m_message.from, systemFont(10.5, QFont::DemiBold), ComposerStyle::primary, this))
    , m_thread(new ComposerText(QStringLiteral("\u00b7 thread"), systemFont(10),
                                [](const QWidget* w) { return withOpacity(labelColor(LabelLevel::secondary, w->palette()), 0.65); }, this))
    , m_copy(new MessageCopyButton(TintColor::teal, false, this))
    , m_body(new MarkdownText(m_message.body, 12, QFont::Normal, QColor(), this))
    , m_fade(new QGraphicsOpacityEffect(m_body))
    , m_readMore(new ReadMoreButton(this))
{
    m_body->setProjectRoot(context->projectRoot);
    m_body->setTint(systemColor(context->tint, palette()));
    // The widget takes ownership of the effect. It stays installed for good, and place() switches
    // it on and off with the fold.
    m_body->setGraphicsEffect(m_fade);
    // The cast holds because m_readMore is created as a ReadMoreButton above; the header knows it
    // as a plain QAbstractButton, since the class is local to this file.
    static_cast<ReadMoreButton*>(m_readMore)->setExpanded(m_state->expanded);
    connect(m_copy, &QAbstractButton::clicked, this, [this] { m_copy->copyText(m_message.body); });
    connect(m_readMore, &QAbstractButton::clicked, this, [this] {
        m_state->expanded = !m_state->expanded;
        static_cast<ReadMoreButton*>(m_readMore)->setExpanded(m_state->expanded);
        // Placing comes first so the body is cut or uncut at the present size; updateGeometry then
        // asks the parent for the new height, and the resize places everything once more.
        place();
        updateGeometry();
    });
    // A live thread is named as the Threads list names it, by its title as it
    // is now: the name the message was sent with may be its first words.
    if (HarnessSession* sender = m_message.thread.isEmpty() ? nullptr : HarnessSession::thread(QUuid::fromString(m_message.thread))) {
        // An empty title keeps the name the message came with, and an unchanged one returns early,
        // because the session's signal also arrives for changes that have nothing to do with the
        // title.
        const auto rename = [this, sender] {
            if (const QString title = sender->title(); !title.isEmpty() && title != m_sender->text()) {
                m_sender->setText(title);
                place();
            }
        };
        // Runs after all children exist, because place() moves every one of them.
        rename();
        // The raw session pointer in the lambda is covered by the connection, which ends when
        // either the session or this turn is deleted.
        connect(sender, &HarnessSession::changed, this, rename);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Four lines and the three gaps of 4.5 between them: with a line height of 15 this is 60 + 13.5 =
// 73.5. The size 12 has to match the one given to the body.
qreal ThreadMessageTurn::foldedHeight()
{
    return 4 * QFontMetricsF(systemFont(12)).height() + 3 * 4.5;
}

int ThreadMessageTurn::bubbleWidth(int width) const
{
    return std::max(width - threadBubbleMinimumGap, 60);
}

int ThreadMessageTurn::fullHeight(int width) const
{
    return m_body->heightForWidth(std::max(bubbleWidth(width) - 24, 1));
}

// The slack of 2 avoids a fold that would hide next to nothing: with a folded height of 73.5, a
// body of 75 is shown whole and one of 76 gets the button. The answer is for the present width, so
// it can change on a resize.
bool ThreadMessageTurn::offersReadMore() const
{
    return fullHeight(width()) > foldedHeight() + 2;
}

bool ThreadMessageTurn::isFolded() const
{
    return offersReadMore() && !m_state->expanded;
}

// Repeats the fold test for the width asked about, since a layout may ask before the turn has that
// width. With a folded height of 74, a full body of 200 and a button 13 high, the inner part is 22
// + 5 + 74 + 5 + 13 = 119 and the turn 147.
int ThreadMessageTurn::heightForWidth(int width) const
{
    const int full = fullHeight(width);
    const bool offers = full > foldedHeight() + 2;
    const int body = offers && !m_state->expanded ? int(std::ceil(foldedHeight())) : full;
    int inner = 22 + 5 + body;
    if (offers)
        inner += 5 + m_readMore->sizeHint().height();
    return 4 + 10 + inner + 10 + 4;
}

// Walks down from the top margin with y, using the same steps as heightForWidth. It is called for
// resizes, layout requests, the fold and a new sender name, so it has to give the same result when
// repeated.
void ThreadMessageTurn::place()
{
    const int bubble = bubbleWidth(width());
    const int innerWidth = bubble - 24;
    const int left = 12;
    int y = 4 + 10;
    // Leaves room for the 22 mark, its gap of 5 and 60 for the thread label and the copy button.
    // At width 400 the inner width is 336, so the name gets at most 249.
    const int senderWidth = std::min(m_sender->sizeHint().width(), innerWidth - 22 - 5 - 60);
    m_sender->setGeometry(left + 22 + 5, y, std::max(senderWidth, 0), 22);
    // QRect's right() is the last pixel inside the rectangle, so adding 6 leaves a gap of 5.
    m_thread->setGeometry(m_sender->geometry().right() + 6, y, m_thread->sizeHint().width(), 22);
    m_copy->move(left + innerWidth - 22, y);
    y += 22 + 5;
    const int full = m_body->heightForWidth(std::max(innerWidth, 1));
    const bool offers = full > foldedHeight() + 2;
    const bool folded = offers && !m_state->expanded;
    // A folded body shows its first four lines, fading out over the lowest 40 %.
    m_body->setGeometry(left, y, innerWidth, full);
    const int shown = folded ? int(std::ceil(foldedHeight())) : full;
    m_body->setVisible(true);
    if (folded) {
        QLinearGradient mask(0, 0, 0, shown);
        mask.setColorAt(0, Qt::black);
        mask.setColorAt(0.6, Qt::black);
        mask.setColorAt(1, Qt::transparent);
        m_fade->setOpacityMask(mask);
        m_fade->setEnabled(true);
        // The body keeps its full height, so folding does not lay out the text anew; the mask cuts
        // off what lies below the fold, and it must be cleared on unfolding or the rest would stay
        // hidden.
        m_body->setMask(QRegion(0, 0, innerWidth, shown));
    } else {
        m_fade->setEnabled(false);
        m_body->clearMask();
    }
    y += shown;
    m_readMore->setVisible(offers);
    if (offers)
        m_readMore->setGeometry(left, y + 5, m_readMore->sizeHint().width(), m_readMore->sizeHint().height());
}

bool ThreadMessageTurn::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) {
        place();
        updateGeometry();
        update();
    }
    return QWidget::event(event);
}

void ThreadMessageTurn::changeEvent(QEvent* event)
{
    // The Markdown text is given a finished colour, not a tint name, so it has to be told again
    // when the palette changes. The bar and the mark look up their teal at each paint.
    if (event->type() == QEvent::PaletteChange)
        m_body->setTint(systemColor(m_context->tint, palette()));
    QWidget::changeEvent(event);
}

void ThreadMessageTurn::resizeEvent(QResizeEvent*)
{
    place();
}

void ThreadMessageTurn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 4 at the top and the bottom are the outer margins counted in heightForWidth.
    const QRectF bubble(0, 4, bubbleWidth(width()), height() - 8);
    QPainterPath shape;
    shape.addRoundedRect(bubble, 6, 6);
    // The clip makes the square-ended bar follow the rounded corners. It is undone before the
    // outline is drawn, as it would cut off the outer half of the stroke.
    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(bubble, withOpacity(labelColor(LabelLevel::primary, palette()), 0.035));
    const QColor teal = systemColor(TintColor::teal, palette());
    painter.fillRect(QRectF(bubble.left(), bubble.top(), 2.5, bubble.height()), teal);
    painter.restore();
    painter.setPen(QPen(withOpacity(labelColor(LabelLevel::primary, palette()), 0.05), 0.5));
    painter.drawPath(shape);
    // The sender's mark: an arrow on a teal square.
    const QRectF mark(12, 4 + 10, 22, 22);
    // The square has to agree with place(), which puts the sender's name at x 39, 5 beyond the
    // mark's right edge.
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(teal, 0.14));
    painter.drawRoundedRect(mark, 6, 6);
    ComposerStyle::drawSymbol(painter, mark, QStringLiteral("arrow.turn.down.right"), 8.5, teal, this);
}

void ThreadMessageTurn::enterEvent(QEnterEvent*)
{
    // Moving on to a child does not count as leaving its parent in Qt, so the button stays visible
    // while the pointer is over the button itself.
    m_copy->setHovering(true, false);
}

void ThreadMessageTurn::leaveEvent(QEvent*)
{
    m_copy->setHovering(false, false);
}

// ---- assistant reply -----------------------------------------------------------------------

AssistantTurn::AssistantTurn(const QString& text, const TranscriptContext& context, QWidget* parent)
    : QWidget(parent)
    , m_markdown(new MarkdownText(text, 13, QFont::Normal, systemColor(context->tint, palette()), this))
    , m_tint(context->tint)
    , m_copy(new MessageCopyButton(context->tint, true, this))
{
    m_markdown->setProjectRoot(context->projectRoot);
    connect(m_copy, &QAbstractButton::clicked, this, [this] { m_copy->copyText(m_markdown->text()); });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AssistantTurn::setText(const QString& text)
{
    m_markdown->setText(text);
    updateGeometry();
}

QString AssistantTurn::text() const
{
    return m_markdown->text();
}

int AssistantTurn::heightForWidth(int width) const
{
    // An empty reply takes no height at all, not even its margins.
    if (m_markdown->text().isEmpty())
        return 0;
    return m_markdown->heightForWidth(width) + 8;
}

bool AssistantTurn::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) {
        resizeEvent(nullptr);
        updateGeometry();
    }
    return QWidget::event(event);
}

void AssistantTurn::changeEvent(QEvent* event)
{
    // m_tint is kept as a name so that it can be resolved again for the new palette.
    if (event->type() == QEvent::PaletteChange)
        m_markdown->setTint(systemColor(m_tint, palette()));
    QWidget::changeEvent(event);
}

void AssistantTurn::resizeEvent(QResizeEvent*)
{
    // The 4 above and below are the 8 added in heightForWidth. A turn lower than 8, such as an
    // empty one, gives the text height 0.
    m_markdown->setGeometry(0, 4, width(), std::max(height() - 8, 0));
    m_copy->move(width() - m_copy->width(), 4);
    // The button overlaps the text, so it has to be the upper of the two siblings to be seen and
    // pressed.
    m_copy->raise();
}

void AssistantTurn::enterEvent(QEnterEvent*)
{
    m_copy->setHovering(true, true);
}

void AssistantTurn::leaveEvent(QEvent*)
{
    m_copy->setHovering(false, true);
}

} // namespace mirovanti
