/*
 * Shows one turn as a clickable line that opens a list of its steps, with the notes below. refresh
 * is the one path for data: it runs when the activity changes and each second while the turn runs,
 * rereads the steps, hands changed ones to the notes and the open journal, and updates the header.
 * setExpanded drives opening and closing, through an animation unless motion is reduced, and rows
 * exist only while the journal is open or closing. Header and rows look up dot colours at each
 * paint and repaint when the browser changes.
 */
#include "app/Views/BrowserActivity/BrowserTurnSummary.h"

#include "app/Style/ComposerStyle.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/BrowserActivity/BrowserTabDot.h"
#include "app/Views/BrowserActivity/BrowserTurnNotes.h"
#include "app/Web/GlobalBrowser.h"
#include "app/Widgets/SettingsBlocks.h"
#include "app/Widgets/WorkingRing.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace mirovanti {

namespace {

constexpr int summaryGap = 8;
constexpr int summaryDotStep = 6; // an 8-point ringed dot, overlapping the next by 2
constexpr int stepSymbolColumn = 12;

QColor summaryFaint(const QPalette& palette) { return withOpacity(labelColor(LabelLevel::secondary, palette), 0.65); }

// The rule along the journal's leading edge.
class BrowserJournalColumn : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(0, 0, 1, height()), withOpacity(labelColor(LabelLevel::primary, palette()), 0.07));
    }
};

// One step of the journal; a press selects its tab in the app-wide browser.
class BrowserStepRow : public QAbstractButton {
public:
    // The row keeps its own copy of the step, so it does not depend on the summary's list, which
    // refresh replaces.
    BrowserStepRow(const BrowserAgentActivity::Step& step, TintColor tint, GlobalBrowser& browser, QWidget* parent)
        : QAbstractButton(parent), m_step(step), m_tint(tint), m_browser(browser)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        // A refused step shows the reason in its tooltip; otherwise the tooltip holds the detail,
        // which the row itself may cut short.
        setToolTip(plainTooltip(step.refusal.value_or(step.detail)));
        setAccessibleName(step.verb + QLatin1Char(' ') + step.detail);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(this, &QAbstractButton::clicked, this, [this] {
            // A step without a tab still makes a row, but pressing it does nothing.
            if (m_step.tabID)
                m_browser.select(*m_step.tabID);
        });
        connect(&browser, &GlobalBrowser::changed, this, qOverload<>(&QWidget::update));
    }

    QSize sizeHint() const override
    {
        // Verb and detail use different fonts, so the taller one sets the height, with 16 as the
        // least.
        const int height = int(std::ceil(std::max(QFontMetricsF(systemFont(12)).height(),
                                                  QFontMetricsF(monospacedFont(11)).height())));
        return {240, std::max(height, 16)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor secondary = labelColor(LabelLevel::secondary, palette());
        const QColor faint = summaryFaint(palette());
        const qreal h = height();
        // The marks are placed from the right edge inwards, and `right` is where the text must
        // stop. In a row 240 wide, a dot moves it to 226 and a failure mark to 206; without
        // either, the text may use the full width.
        qreal right = width();
        if (m_step.tabID) {
            BrowserTabDot::paint(painter, QPointF(right - 3, h / 2), BrowserTabDot::shownColor(*m_step.tabID, m_tint, m_browser, palette()),
                                 palette(), false);
            right -= 6 + summaryGap;
        }
        if (!m_step.ok) {
            ComposerStyle::drawSymbol(painter, QRectF(right - 12, 0, 12, h), QStringLiteral("exclamationmark.circle"), 11,
                                      systemColor(TintColor::orange, palette()), this);
            right -= 12 + summaryGap;
        }
        ComposerStyle::drawSymbol(painter, QRectF(0, 0, stepSymbolColumn, h), BrowserTurnSummary::symbol(m_step.verb), 11,
                                  faint, this);
        qreal x = stepSymbolColumn + summaryGap;
        const QFont verbFont = systemFont(12);
        painter.setFont(verbFont);
        painter.setPen(secondary);
        const QFontMetricsF verbMetrics(verbFont);
        // The verb is fitted first and may take all the room; the detail gets what is left.
        // Clamping at 0 keeps the width from turning negative in a narrow row.
        const QString verb = verbMetrics.elidedText(m_step.verb, Qt::ElideRight, std::max(0.0, right - x));
        painter.drawText(QRectF(x, 0, right - x, h), Qt::AlignVCenter | Qt::AlignLeft, verb);
        x += verbMetrics.horizontalAdvance(verb) + summaryGap;
        const QFont detailFont = monospacedFont(11);
        painter.setFont(detailFont);
        painter.setPen(faint);
        // The row is one line high, so line breaks in the detail become spaces.
        const QString detail = QString(m_step.detail).replace(QLatin1Char('\n'), QLatin1Char(' '));
        painter.drawText(QRectF(x, 0, std::max(0.0, right - x), h), Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetricsF(detailFont).elidedText(detail, Qt::ElideRight, std::max(0.0, right - x)));
    }

private:
    BrowserAgentActivity::Step m_step;
    TintColor m_tint;
    GlobalBrowser& m_browser;
};

} // namespace

// The summary's line: the tab dots, the text and the chevron; a press opens
// or closes the journal.
class BrowserTurnHeader : public QAbstractButton {
public:
    BrowserTurnHeader(TintColor tint, GlobalBrowser& browser, QWidget* parent)
        : QAbstractButton(parent), m_tint(tint), m_browser(browser)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        connect(&browser, &GlobalBrowser::changed, this, qOverload<>(&QWidget::update));
    }

    void setValues(std::vector<QUuid> tabs, const QString& text)
    {
        // refresh calls this every second during a running turn; unchanged values return here
        // without a new layout or repaint.
        if (tabs == m_tabs && text == this->text())
            return;
        m_tabs = std::move(tabs);
        setText(text);
        updateGeometry();
        update();
    }
    void setAngle(qreal angle)
    {
        m_angle = angle;
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(systemFont(12));
        // Each dot is 8 wide but advances 6, so the last one adds 2: three tabs take 18 + 2 + 8 =
        // 28 with the gap. paintEvent computes the same offset for the text, and the two must stay
        // equal or the text and chevron would not fit the hinted width.
        const qreal dots = m_tabs.empty() ? 0 : summaryDotStep * qreal(m_tabs.size()) + 2 + summaryGap;
        return {int(std::ceil(dots + metrics.horizontalAdvance(text()) + summaryGap + 10)),
                int(std::ceil(std::max(metrics.height(), 12.0)))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = summaryFaint(palette());
        const qreal h = height();
        // The loop tests the index before lowering it, so the unsigned count stops at 0 and an
        // empty list draws nothing. The centres lie at 4, 10, 16 and so on, which puts the first
        // ring's edge at the line's start.
        qreal x = 0;
        // Earlier dots lie over later ones.
        for (std::size_t at = m_tabs.size(); at-- > 0;)
            BrowserTabDot::paint(painter, QPointF(summaryDotStep * qreal(at) + 4, h / 2),
                                 withOpacity(BrowserTabDot::shownColor(m_tabs[at], m_tint, m_browser, palette()), 0.65), palette(),
                                 true);
        if (!m_tabs.empty())
            x = summaryDotStep * qreal(m_tabs.size()) + 2 + summaryGap;
        const QFont font = systemFont(12);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRectF(x, 0, width() - x, h), Qt::AlignVCenter | Qt::AlignLeft, text());
        x += QFontMetricsF(font).horizontalAdvance(text()) + summaryGap;
        painter.save();
        // The origin moves to the middle of the chevron's 10-point box, so that the rotation turns
        // it in place instead of swinging it around the header's corner.
        painter.translate(x + 5, h / 2);
        painter.rotate(m_angle);
        ComposerStyle::drawSymbol(painter, QRectF(-5, -5, 10, 10), QStringLiteral("chevron.down"), 9, color, this);
        painter.restore();
    }

private:
    TintColor m_tint;
    GlobalBrowser& m_browser;
    std::vector<QUuid> m_tabs;
    qreal m_angle = 0;
};

// Members are initialised in the order the class declares them, so m_browser must stay declared
// before m_header, whose constructor receives it.
BrowserTurnSummary::BrowserTurnSummary(BrowserAgentActivity& activity, qint64 turn, TintColor tint, QWidget* parent)
    : QWidget(parent)
    , m_activity(activity)
    , m_turn(turn)
    , m_tint(tint)
    , m_browser(GlobalBrowser::shared())
    , m_header(new BrowserTurnHeader(tint, m_browser, this))
    , m_journal(new BrowserJournalColumn(this))
    , m_notes(new BrowserTurnNotes(this))
    , m_tick(new QTimer(this))
    , m_opening(new QVariantAnimation(this))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 5, 0, 5);
    stack->setSpacing(7);
    stack->addWidget(m_header, 0, Qt::AlignLeft);
    stack->addWidget(m_journal);
    stack->addWidget(m_notes);
    // rebuildRows and stepRows reach this layout through m_journal without a check, so it has to
    // exist before either runs.
    auto* rows = new QVBoxLayout(m_journal);
    rows->setContentsMargins(12, 3, 0, 3);
    rows->setSpacing(6);
    m_journal->hide();

    m_opening->setDuration(200);
    m_opening->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_opening, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const qreal progress = value.toReal();
        m_header->setAngle(180 * progress);
        // At full progress the limit is lifted, so rows that arrive while the journal is open are
        // not cut off.
        m_journal->setMaximumHeight(progress >= 1 ? QWIDGETSIZE_MAX
                                                  : int(progress * m_journal->heightForWidth(std::max(width(), 1))));
    });
    connect(m_opening, &QVariantAnimation::finished, this, [this] {
        // The signal also comes at the end of an opening, hence the test. When closing, the rows
        // are kept until now so that they stay in place during the animation.
        if (!m_expanded) {
            m_journal->hide();
            rebuildRows();
        }
    });
    connect(m_header, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded); });

    m_tick->setInterval(1000);
    connect(m_tick, &QTimer::timeout, this, &BrowserTurnSummary::refresh);
    connect(&activity, &BrowserAgentActivity::changed, this, &BrowserTurnSummary::refresh);
    // The first call fills the header and notes and starts the timer if the turn is already
    // running, without waiting for a signal.
    refresh();
}

std::vector<BrowserTurnSummary::Step> BrowserTurnSummary::steps(const BrowserAgentActivity& activity, qint64 turn)
{
    std::vector<Step> out;
    for (const Step& step : activity.steps())
        if (step.turn == turn)
            out.push_back(step);
    return out;
}

QString BrowserTurnSummary::summary(const BrowserAgentActivity& activity, qint64 turn, const QDateTime& now)
{
    const std::vector<Step> turnSteps = steps(activity, turn);
    const auto& turns = activity.turns();
    const auto journalTurn = std::find_if(turns.begin(), turns.end(), [&](const auto& t) { return t.index == turn; });
    // A turn missing from the activity's list starts at its first step; with no steps either,
    // start and end are both `now`, which reads as 0 seconds.
    const QDateTime start = journalTurn != turns.end() ? journalTurn->started
                            : !turnSteps.empty()     ? turnSteps.front().at
                                                     : now;
    // A finished turn is timed to its last step even when it ended later: with the last step 42
    // seconds after the start and the end at 60, the result is 42.
    QDateTime end;
    if (activity.currentTurn() == turn && activity.currentTurnStarted())
        end = now;
    else if (!turnSteps.empty())
        end = turnSteps.back().at;
    else if (journalTurn != turns.end() && journalTurn->ended)
        end = *journalTurn->ended;
    else
        end = start;
    return text(double(start.msecsTo(end)) / 1000.0, qint64(turnSteps.size()),
                qint64(activity.tabsTouched(turn).size()));
}

QString BrowserTurnSummary::text(double duration, qint64 actions, qint64 tabs)
{
    // Fractions are dropped, so 42.9 becomes 42. A negative span, as when a step's time lies
    // before the start, becomes 0.
    const qint64 seconds = std::max<qint64>(0, qint64(std::trunc(duration)));
    return QStringLiteral("Worked %1s \u00B7 %2 %3 in %4 %5")
        .arg(seconds)
        .arg(actions)
        .arg(actions == 1 ? QStringLiteral("action") : QStringLiteral("actions"))
        .arg(tabs)
        .arg(tabs == 1 ? QStringLiteral("tab") : QStringLiteral("tabs"));
}

QString BrowserTurnSummary::symbol(const QString& verb)
{
    if (verb.startsWith(QLatin1String("Filled")) || verb.startsWith(QLatin1String("Selected")))
        return QStringLiteral("keyboard");
    if (verb == QLatin1String("Clicked") || verb == QLatin1String("Submitted"))
        return QStringLiteral("cursorarrow.click");
    if (verb == QLatin1String("Screenshot") || verb == QLatin1String("Snapshot"))
        return QStringLiteral("camera");
    if (verb == QLatin1String("Read"))
        return QStringLiteral("doc.text");
    if (verb == QLatin1String("Ran script"))
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    // Any other verb gets the globe, including "Opened" and the tab verbs, so a new verb needs no
    // entry here to be drawn.
    return QStringLiteral("globe");
}

void BrowserTurnSummary::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    // Set before the rows are rebuilt, because rebuildRows reads it to decide between filling the
    // journal and only emptying it.
    m_expanded = expanded;
    m_header->setAccessibleDescription(expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
    // A running animation would go on changing the chevron's angle and the journal's height limit
    // after the new state is set.
    m_opening->stop();
    if (expanded) {
        rebuildRows();
        m_journal->show();
    }
    // Without the animation its handlers do not run, so their end state is set here: the chevron's
    // angle, no height limit (an interrupted animation may have left one), and for closing, a
    // hidden journal without rows.
    if (reduceMotion()) {
        m_header->setAngle(expanded ? 180 : 0);
        m_journal->setMaximumHeight(QWIDGETSIZE_MAX);
        if (!expanded) {
            m_journal->hide();
            rebuildRows();
        }
    } else {
        m_opening->setStartValue(expanded ? 0.0 : 1.0);
        m_opening->setEndValue(expanded ? 1.0 : 0.0);
        m_opening->start();
    }
    updateGeometry();
}

bool BrowserTurnSummary::isTicking() const { return m_tick->isActive(); }

QAbstractButton* BrowserTurnSummary::header() const { return m_header; }

QList<QAbstractButton*> BrowserTurnSummary::stepRows() const
{
    QList<QAbstractButton*> rows;
    // During a closing animation the rows are still in the layout, so they are still returned
    // although isExpanded is already false.
    for (int at = 0; at < m_journal->layout()->count(); ++at)
        if (auto* row = qobject_cast<QAbstractButton*>(m_journal->layout()->itemAt(at)->widget()))
            rows << row;
    return rows;
}

void BrowserTurnSummary::refresh()
{
    std::vector<Step> now = steps(m_activity, m_turn);
    // Most ticks change only the elapsed time, so rows and notes are left alone unless the steps
    // differ. A closed journal just stores the steps; setExpanded builds its rows on opening.
    if (now != m_steps) {
        m_steps = std::move(now);
        m_notes->setSteps(m_steps);
        if (m_expanded)
            rebuildRows();
    }
    m_header->setAccessibleName(QStringLiteral("Action journal for turn ") + QString::number(m_turn));
    // Only the first call finds this empty; from then on setExpanded keeps it in step with the
    // state.
    if (m_header->accessibleDescription().isEmpty())
        m_header->setAccessibleDescription(QStringLiteral("Collapsed"));
    m_header->setValues(m_activity.tabsTouched(m_turn), summary(m_activity, m_turn, QDateTime::currentDateTimeUtc()));
    const bool running = m_activity.currentTurnStarted() && m_activity.currentTurn() == m_turn;
    // Starting an active QTimer restarts its interval, so without this test activity changes less
    // than a second apart would keep putting off the next tick.
    if (running && !m_tick->isActive())
        m_tick->start();
    else if (!running)
        m_tick->stop();
}

void BrowserTurnSummary::rebuildRows()
{
    QLayout* rows = m_journal->layout();
    // takeAt hands the item over to the caller and leaves its widget alive, so both are deleted
    // here. The loop ends when takeAt returns null.
    while (QLayoutItem* item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Emptying comes before this test, so a call in the closed state frees the rows and builds
    // none.
    if (!m_expanded)
        return;
    for (const Step& step : m_steps)
        rows->addWidget(new BrowserStepRow(step, m_tint, m_browser, m_journal));
}

} // namespace mirovanti
