/*
 * Draws one build job as a rounded card from a copy of the job taken at construction, so a job
 * that changes needs a new row. The constructor lays out the two summary lines inside one button,
 * adds the detail block when asked to, and then fills in the elapsed time. Three things are still
 * updated afterwards: refreshClock rewrites the time when the owner calls it, the CPU label
 * repaints when new samples are published, and a palette change recolours the spinner. Clicks
 * change nothing here; they leave as signals, and the owner decides what to open, stop or rebuild.
 */
#include "app/Views/Builds/BuildJobRow.h"

#include "app/Agent/BuildJobProject.h"
#include "core/Foundation/PathText.h"
#include "app/Views/Builds/BuildsStyle.h"
#include "app/Widgets/WorkingRing.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

using ComposerStyle::secondary;

// The two summary lines as one plain button; what it holds takes no clicks.
class BuildJobSummaryButton : public BuildPlainButton {
public:
    using BuildPlainButton::BuildPlainButton;
    // The labels sit in a layout inside the button, so its size has to come from that layout;
    // before one is set, an invalid QSize says there is no preference.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
};

ComposerText* buildRowText(const QString& text, const QFont& font, ComposerText::Color color)
{
    auto* label = new ComposerText(text, font, std::move(color));
    // Clicks on the text fall through to the summary button below, so the whole of both lines
    // toggles the row.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// A detail line: secondary, and its text can be selected and copied.
QLabel* buildDetailLine(const QString& text, const QFont& font)
{
    auto* label = new QLabel(text);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    // Commands and folders are shown literally; with automatic format detection, a command that
    // holds angle-bracket tags could be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

QColor destructiveColor(const QWidget* widget)
{
    return systemColor(TintColor::red, widget->palette());
}

} // namespace

// ---- CPU label ---------------------------------------------------------------------

BuildJobCPULabel::BuildJobCPULabel(BuildJobUsage& usage, QString id, QWidget* parent)
    : QWidget(parent)
    , m_usage(usage)
    , m_id(std::move(id))
{
    // The font comes first because the fixed height on the next line is measured from it. The
    // fixed width keeps the neighbouring arguments from shifting as the figure goes from 7% to
    // 100%.
    setFont(systemFont(10));
    setFixedSize(34, QFontMetrics(font()).height());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&m_usage, &BuildJobUsage::cpuChanged, this, [this] { update(); });
}

QString BuildJobCPULabel::text() const
{
    // No figure is cached: each paint looks the job up again by its id, so cpuChanged only has to
    // trigger a repaint. A sample of 86.6 becomes "87%"; an id without a sample gives an empty
    // string.
    const auto figure = m_usage.cpu().constFind(m_id);
    return figure == m_usage.cpu().cend() ? QString() : QString::number(*figure, 'f', 0) + QLatin1Char('%');
}

void BuildJobCPULabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(secondary(this));
    painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, text());
}

// ---- Row ---------------------------------------------------------------------------

BuildJobRow::BuildJobRow(const BuildJob& job, const std::optional<Project>& project, BuildJobUsage& usage,
                         int queuePosition, bool expanded, QWidget* parent)
    : QWidget(parent)
    , m_job(job)
    , m_project(project)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(2);

    m_summary = new BuildJobSummaryButton(this);
    // The button is given no text of its own, and the visible line stops after three arguments, so
    // the accessible name carries the full command.
    m_summary->setAccessibleName(BuildJobProject::label(job, project) + QStringLiteral(" — ") + job.command());
    connect(m_summary, &QAbstractButton::clicked, this, &BuildJobRow::toggled);
    auto* lines = new QVBoxLayout(m_summary);
    lines->setContentsMargins(6, 4, 6, 4);
    lines->setSpacing(3);

    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    const TintColor tint = project ? project->tint : TintColor::gray;
    first->addWidget(new BuildDot([tint](const QWidget* w) { return systemColor(tint, w->palette()); }, 7));
    m_projectLabel = buildRowText(BuildJobProject::label(job, project), systemFont(12, QFont::Medium),
                                  ComposerStyle::primary);
    first->addWidget(m_projectLabel, 1);
    m_elapsed = buildRowText(QString(), systemFont(11), secondary);
    m_elapsed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_elapsed->setFixedWidth(48);
    first->addWidget(m_elapsed);
    lines->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(6);
    // Shows at most the first three arguments: cmake --build out --target app becomes "cmake
    // --build out". Shorter lists are shown whole.
    m_arguments = buildRowText(job.args.mid(0, 3).join(QLatin1Char(' ')), monospacedFont(10.5), ComposerStyle::primary);
    second->addWidget(m_arguments, 1);
    // Only one branch runs, so a running job has a spinner and a CPU label while any other has the
    // queue label. The members of the other branch stay null, which queueLabel and colourSpinner
    // check for.
    if (job.isRunning()) {
        m_spinner = new ActivityMarkView;
        m_spinner->setFixedSize(10, 10);
        colourSpinner();
        second->addWidget(m_spinner);
        m_cpu = new BuildJobCPULabel(usage, job.id);
        second->addWidget(m_cpu);
    } else {
        m_queue = buildRowText(QStringLiteral("queued #%1").arg(queuePosition), systemFont(10), secondary);
        m_queue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        second->addWidget(m_queue);
    }
    lines->addLayout(second);
    column->addWidget(m_summary);

    // While folded, the detail list stays empty and both detail buttons stay null, so callers of
    // openButton and stopButton must expect null.
    if (expanded)
        column->addWidget(makeDetails());
    refreshClock();
}

QWidget* BuildJobRow::makeDetails()
{
    auto* details = new QWidget;
    auto* column = new QVBoxLayout(details);
    column->setContentsMargins(10, 2, 6, 4);
    column->setSpacing(3);
    QStringList lines = {m_job.command(), homeAbbreviated(m_job.cwd),
                         QStringLiteral("PID %1 · %2").arg(m_job.pid).arg(threadLabel(m_job))};
    if (m_job.isWaiting() && m_job.waitReason)
        lines << QStringLiteral("Queued: ") + *m_job.waitReason;
    if (m_job.jobs)
        lines << QStringLiteral("%1 jobs · %2 priority").arg(*m_job.jobs).arg(m_job.priority.value_or(QStringLiteral("utility")));
    for (const QString& line : lines) {
        // The list is still empty on the first pass, so only the command gets the monospaced font.
        m_details << buildDetailLine(line, m_details.isEmpty() ? monospacedFont(10) : systemFont(10.5));
        column->addWidget(m_details.last());
    }

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 2, 0, 0);
    if (m_project) {
        m_open = new BuildTextButton(QStringLiteral("Open project"), ComposerStyle::primary);
        connect(m_open, &QAbstractButton::clicked, this, &BuildJobRow::openRequested);
        buttons->addWidget(m_open);
    }
    buttons->addStretch(1);
    m_stop = new BuildTextButton(QStringLiteral("Stop"), destructiveColor);
    connect(m_stop, &QAbstractButton::clicked, this, &BuildJobRow::stopRequested);
    buttons->addWidget(m_stop);
    column->addLayout(buttons);
    return details;
}

QString BuildJobRow::threadLabel(const BuildJob& job)
{
    return job.threadName.value_or(job.threadID.value_or(QStringLiteral("Unknown session")));
}

QString BuildJobRow::projectLabel() const
{
    return m_projectLabel->text();
}

QString BuildJobRow::elapsedLabel() const
{
    return m_elapsed->text();
}

QString BuildJobRow::argumentsLabel() const
{
    return m_arguments->text();
}

QString BuildJobRow::queueLabel() const
{
    return m_queue ? m_queue->text() : QString();
}

QStringList BuildJobRow::detailLines() const
{
    QStringList lines;
    for (const QLabel* label : m_details)
        lines << label->text();
    return lines;
}

void BuildJobRow::refreshClock()
{
    // Seconds since the epoch, with fractions. Once started, a job counts from its start and no
    // longer from when it was queued: queued at 1000, started at 1030.5 and read at 1042.9 gives
    // 12.4, cut to 12 whole seconds; still waiting, it would give 42.
    const double since = m_job.startedAt.value_or(m_job.queuedAt);
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
    m_elapsed->setText(BuildsStyle::elapsedText(qint64(now - since)));
}

void BuildJobRow::colourSpinner()
{
    if (m_spinner)
        m_spinner->setMark(secondary(this), 1.5, 0.7, ActivityRotation {1});
}

void BuildJobRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The spinner takes a colour, not the palette: it follows light and dark here.
    if (event->type() == QEvent::PaletteChange)
        colourSpinner();
}

void BuildJobRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(BuildsStyle::cardColor(this));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -0.5), 8, 8);
}

} // namespace mirovanti
