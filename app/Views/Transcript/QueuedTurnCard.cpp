/*
 * Draws one queued-message card: a tinted clock mark, a column with a header line and the message,
 * an optional attachment badge and a row of round icon buttons. The constructor lays everything
 * out once; after that only hovering changes the look. Enter and leave events start a fade that
 * moves m_hover between 0 and 1, and each value it delivers sets the buttons' opacity and repaints
 * the card's fill and border. Clicks go straight to the callbacks handed in at construction.
 */
#include "app/Views/Transcript/QueuedTurnCard.h"

#include "app/Style/ComposerStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVariantAnimation>

namespace mirovanti {

using namespace ComposerStyle;

// The help text serves as tooltip and as accessible name, so a caller that wants another spoken
// name has to set it afterwards. Without a focus policy, a click leaves keyboard focus where it
// was.
ComposerIconButton::ComposerIconButton(QString symbol, QString help, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(std::move(symbol))
{
    setToolTip(help);
    setAccessibleName(help);
    setFixedSize(22, 22);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

// Used as painter opacity for disc and symbol together, so the value belongs in 0 to 1.
void ComposerIconButton::setStrength(qreal strength)
{
    m_strength = strength;
    update();
}

void ComposerIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_strength);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(primary(this), 0.035));
    painter.drawEllipse(QRectF(rect()));
    drawSymbol(painter, QRectF(rect()), m_symbol, 9.5, secondary(this), this);
}

namespace {

// The queue mark and the attachment badge are drawn, not laid out.
class QueuedCardMark : public QWidget {
public:
    QueuedCardMark(QColor tint, QWidget* parent)
        : QWidget(parent)
        , m_tint(std::move(tint))
    {
        setFixedSize(22, 22);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(m_tint, 0.14));
        painter.drawEllipse(QRectF(rect()));
        drawSymbol(painter, QRectF(rect()), QStringLiteral("clock"), 10, m_tint, this);
    }

private:
    QColor m_tint;
};

class QueuedCardBadge : public QWidget {
public:
    // The fixed size is the sum paintEvent draws by: 7 padding, 11 paperclip, 3 gap, the digits, 7
    // padding. Digits 6 px wide give 34 by 20. The font here must stay the one used for painting,
    // or the count no longer fits.
    QueuedCardBadge(int count, QWidget* parent)
        : QWidget(parent)
        , m_count(QString::number(count))
    {
        setToolTip(QStringLiteral("%1 attached").arg(count));
        const int text = QFontMetrics(systemFont(10.5, QFont::Medium)).horizontalAdvance(m_count);
        setFixedSize(7 + 11 + 3 + text + 7, 3 + 14 + 3);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(primary(this), 0.05));
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        drawSymbol(painter, QRectF(7, 0, 11, height()), QStringLiteral("paperclip"), 10.5, secondary(this), this);
        painter.setFont(systemFont(10.5, QFont::Medium));
        painter.setPen(secondary(this));
        painter.drawText(QRectF(7 + 11 + 3, 0, width(), height()), Qt::AlignVCenter, m_count);
    }

private:
    QString m_count;
};

} // namespace

// onEdit and onRemove must be callable, since their buttons are added in every case. onSendNow may
// be empty, and then the card has no send button.
QueuedTurnCard::QueuedTurnCard(QString text, int attachments, QColor tint, std::function<void()> onEdit,
                               std::function<void()> onRemove, std::function<void()> onSendNow, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_tint(std::move(tint))
    , m_fade(new QVariantAnimation(this))
{
    setToolTip(m_text);
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 7, 6, 7);
    row->setSpacing(10);
    row->addWidget(new QueuedCardMark(m_tint, this), 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    QFont queued = systemFont(9, QFont::DemiBold);
    queued.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    header->addWidget(new ComposerText(QStringLiteral("QUEUED"), queued, [tint = m_tint](const QWidget*) { return tint; }, this));
    auto* when = new ComposerText(QStringLiteral("sends when the agent finishes"), systemFont(10.5),
                                  [](const QWidget* w) { return withOpacity(secondary(w), 0.65); }, this);
    // The Ignored policy lets the text shrink below its natural width, so a narrow card cuts this
    // line instead of being pushed wider. The message below relies on the same policy.
    when->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    header->addWidget(when, 1);
    column->addLayout(header);
    m_message = new ComposerText(m_text, systemFont(12), primary, this);
    m_message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(m_message);
    row->addLayout(column, 1);

    if (attachments >= 1)
        row->addWidget(new QueuedCardBadge(attachments, this), 0, Qt::AlignVCenter);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(4);
    // Replaces the accessible name the button took from its help text: the tooltip says "Send
    // now", the spoken name "Send queued message now". The click handler owns its moved copy of
    // the action, because the parameter is gone once the lambda returns.
    const auto addAction = [&](const QString& symbol, const QString& help, const QString& name,
                               std::function<void()> action) {
        auto* button = new ComposerIconButton(symbol, help, this);
        button->setAccessibleName(name);
        connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
        actions->addWidget(button);
        m_actions << button;
    };
    if (onSendNow)
        addAction(QStringLiteral("arrow.up"), QStringLiteral("Send now"), QStringLiteral("Send queued message now"),
                  std::move(onSendNow));
    addAction(QStringLiteral("pencil"), QStringLiteral("Edit"), QStringLiteral("Edit"), std::move(onEdit));
    addAction(QStringLiteral("xmark"), QStringLiteral("Remove"), QStringLiteral("Remove queued message"),
              std::move(onRemove));
    row->addLayout(actions);

    m_fade->setDuration(120);
    m_fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hover = value.toReal();
        applyStrength();
    });
    // The fade has not delivered a value yet, so without this call the buttons would start at full
    // strength instead of the resting 0.55.
    applyStrength();
}

// Maps the fade to opacity: 0.55 at rest, 0.775 halfway, 1 under the pointer.
void QueuedTurnCard::applyStrength()
{
    for (ComposerIconButton* button : std::as_const(m_actions))
        button->setStrength(0.55 + 0.45 * m_hover);
    update();
}

// Starts from the current m_hover rather than from 0 or 1, so a pointer that leaves halfway turns
// the fade round without a jump. The old run is stopped first, as changing the end values of a
// running animation would deliver a value mixed from both runs.
void QueuedTurnCard::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_fade->stop();
    m_fade->setStartValue(m_hover);
    m_fade->setEndValue(hovering ? 1.0 : 0.0);
    m_fade->start();
}

void QueuedTurnCard::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void QueuedTurnCard::leaveEvent(QEvent* event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void QueuedTurnCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the 1 px pen wholly inside the widget; on the bare rectangle its
    // outer half would be cut off.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor faint = withOpacity(primary(this), 0.05);
    painter.setBrush(withOpacity(faint, 0.7 + 0.3 * m_hover));
    // The faint border fades out until m_hover reaches 0.5, then the tint takes over, from a
    // factor of about 0.175 up to 0.35 at full hover.
    const QColor border = m_hover > 0.5 ? withOpacity(m_tint, 0.35 * m_hover) : withOpacity(faint, 1 - m_hover);
    painter.setPen(QPen(border, 1));
    painter.drawRoundedRect(box, 6, 6);
}

} // namespace mirovanti
