/*
 * Implements the working line and the pill for earlier messages. The working line pairs a pulsing
 * dot with an optional label that reads "working" or describes a retry; a one-second timer redraws
 * the label, but only while a retry delay is still running. The pill centres a button that paints
 * itself, and its label, tooltip and action can be replaced together at any time.
 */
#include "app/Views/Transcript/TranscriptMarks.h"

#include "app/Style/SystemStyle.h"
#include "app/Style/ComposerStyle.h"
#include "app/Views/Transcript/TranscriptParts.h"
#include "app/Widgets/WorkingRing.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace mirovanti {

namespace {

const ActivityPulse workingPulse {0.7, {0.3, 1.0}, {1.0, 1.0}, false, false};

// The pill's capsule: a chevron and the count, drawn in the secondary colour.
class EarlierPillButton : public PlainButton {
public:
    explicit EarlierPillButton(QWidget* parent) : PlainButton(parent)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // Adds up what paintEvent draws: 13 padding, 9 chevron, 6 gap, the text, 13 padding, so a text
    // 100 px wide gives 141. Both methods name the font themselves instead of using font(), and
    // have to change together.
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(systemFont(11, QFont::Medium));
        return {int(std::ceil(13 + 9 + 6 + metrics.horizontalAdvance(text()) + 13)),
                int(std::ceil(metrics.height() + 12))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(isEnabled() ? 1.0 : 0.5);
        const QRectF box = QRectF(rect());
        paintRoundedCard(painter, box, box.height() / 2, withOpacity(labelColor(LabelLevel::primary, palette()), 0.05), withOpacity(labelColor(LabelLevel::primary, palette()), 0.05));
        const QColor color = labelColor(LabelLevel::secondary, palette());
        ComposerStyle::drawSymbol(painter, QRectF(13, 0, 9, box.height()), QStringLiteral("chevron.up"), 9, color,
                                  this);
        painter.setPen(color);
        painter.setFont(systemFont(11, QFont::Medium));
        painter.drawText(box.adjusted(13 + 9 + 6, 0, -13, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

} // namespace

// Without showsLabel, m_label stays null, and the other methods check for that. The timer is only
// prepared here; showLabel starts it when there is a wait to count down.
WorkingLine::WorkingLine(TintColor tint, bool showsLabel, QWidget* parent)
    : QWidget(parent), m_tint(tint), m_mark(new ActivityMarkView(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(6);
    m_mark->setFixedSize(5, 5);
    row->addWidget(m_mark, 0, Qt::AlignVCenter);
    if (showsLabel) {
        m_label = new ComposerText(QStringLiteral("working"), systemFont(11), [](const QWidget* w) {
            return withOpacity(labelColor(LabelLevel::secondary, w->palette()), 0.65);
        });
        row->addWidget(m_label);
    }
    row->addStretch(1);
    applyMark();
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &WorkingLine::showLabel);
}

// Setting an equal retry again changes nothing: a running countdown goes on, since it is worked
// out from announcedAt and not from the time of this call.
void WorkingLine::setRetry(std::optional<EngineRetry> retry)
{
    if (retry == m_retry)
        return;
    m_retry = std::move(retry);
    showLabel();
}

QString WorkingLine::label() const
{
    return m_label ? m_label->text() : QString();
}

// Depends only on its arguments, with the current time passed in. Attempt 2 of 5 with a delay of
// 8000 ms, seen 2500 ms after it was announced and with status 429, gives "Retrying — attempt 2 of
// 5, in 6 s · rate limited".
QString WorkingLine::retryLabel(const EngineRetry& retry, const QDateTime& now)
{
    QStringList parts;
    if (retry.attempt && retry.attempts)
        parts << QStringLiteral("attempt %1 of %2").arg(*retry.attempt).arg(*retry.attempts);
    else if (retry.attempt)
        parts << QStringLiteral("attempt %1").arg(*retry.attempt);
    if (retry.delayMs && retry.announcedAt.isValid()) {
        // Seconds are rounded up, so 5500 ms left reads 6 and 1 ms left reads 1. Once the delay is
        // over the part is dropped, so the label does not show 0 s.
        const qint64 left = now.msecsTo(retry.announcedAt.addMSecs(*retry.delayMs));
        if (left > 0)
            parts << QStringLiteral("in %1 s").arg((left + 999) / 1000);
    }
    QString text = retry.reconnects ? QStringLiteral("Reconnecting") : QStringLiteral("Retrying");
    if (!parts.isEmpty())
        text += QStringLiteral(" — ") + parts.join(QStringLiteral(", "));
    // An empty status compares unequal to 429, so no check is needed here. This case comes first
    // because the last branch would otherwise take 429 as a plain error; 503 becomes "server error
    // 503" and 404 "error 404".
    if (retry.status == 429)
        text += QStringLiteral(" · rate limited");
    else if (retry.status && *retry.status >= 500)
        text += QStringLiteral(" · server error %1").arg(*retry.status);
    else if (retry.status)
        text += QStringLiteral(" · error %1").arg(*retry.status);
    return text;
}

void WorkingLine::showLabel()
{
    // One reading of the clock serves both the text and the timer decision. The tick that finds
    // the delay over thus draws the label without its countdown and then stops the timer.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (m_label)
        m_label->setText(m_retry ? retryLabel(*m_retry, now) : QStringLiteral("working"));
    const bool waiting = m_label && m_retry && m_retry->delayMs && m_retry->announcedAt.isValid()
        && now < m_retry->announcedAt.addMSecs(*m_retry->delayMs);
    // An active timer is left alone, because starting it again would begin a new full second.
    if (waiting && !m_tick.isActive())
        m_tick.start();
    else if (!waiting)
        m_tick.stop();
}

void WorkingLine::setTint(TintColor tint)
{
    m_tint = tint;
    applyMark();
}

// The tint is resolved to a colour against the palette of the moment, so this has to run again
// whenever either of them changes.
void WorkingLine::applyMark()
{
    m_mark->setMark(systemColor(m_tint, palette()), 0, 1, workingPulse);
}

void WorkingLine::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        applyMark();
    QWidget::changeEvent(event);
}

EarlierMessagesPill::EarlierMessagesPill(int count, int step, std::function<void()> action, QWidget* parent)
    : QWidget(parent), m_button(new EarlierPillButton(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 6);
    row->addStretch(1);
    row->addWidget(m_button);
    row->addStretch(1);
    // Connected once; the handler looks at m_action on each click, so it calls the action set
    // last, and an empty one makes the click do nothing.
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    setValues(count, step, std::move(action));
}

void EarlierMessagesPill::setValues(int count, int step, std::function<void()> action)
{
    m_action = std::move(action);
    m_button->setText(label(count));
    m_button->setToolTip(tooltip(count, step));
    m_button->setAccessibleName(m_button->text());
    m_button->updateGeometry();
}

void EarlierMessagesPill::setActionEnabled(bool enabled)
{
    m_button->setEnabled(enabled);
}

QString EarlierMessagesPill::text() const
{
    return m_button->text();
}

QString EarlierMessagesPill::label(int count)
{
    return QStringLiteral("%1 earlier message%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

// Names what one click can reveal: with a step of 50, 80 earlier messages give "Show 50 more" and
// 12 give "Show 12 more".
QString EarlierMessagesPill::tooltip(int count, int step)
{
    return QStringLiteral("Show %1 more").arg(std::min(count, step));
}

} // namespace mirovanti
