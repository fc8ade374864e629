/*
 * Lists the build jobs of all projects under a foldable header, with the machine's load above
 * them. The centre is rebuild(): a changed job list, a new project list, a crossing of the
 * overload limit and a click on a row all lead there, and it throws away the old rows and makes
 * new ones. What must outlive a rebuild, such as the expanded job's id and the job being stopped,
 * is kept in the panel and not in the rows. A one-second timer advances the clocks, and stopping
 * goes through a dialog before stop() checks the process and signals its group.
 */
#include "app/Views/Builds/BuildJobsPanel.h"

#include "core/Agent/AgentProcessPolicy.h"
#include "app/Agent/AgentResourceMonitor.h"
#include "app/Agent/BuildJobProject.h"
#include "app/Agent/MacLoadSummary.h"
#include "app/Views/Builds/BuildJobRow.h"
#include "app/Views/Builds/BuildsStyle.h"
#include "app/Views/Builds/MacLoadRow.h"
#include "app/Widgets/Alerts.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <unistd.h>

namespace mirovanti {

namespace {

// Assumed heights in pixels from which listHeight works out the scroll area; the rows are not
// measured, so a changed row layout needs these changed too.
constexpr int buildRowHeight = 57;
constexpr int buildOpenDetailsHeight = 145;
constexpr int buildListLimit = 240;

// The panel's header: a chevron (down while open, right while folded) and
// the counts, wrapping to at most two lines.
class BuildsHeaderButton : public BuildPlainButton {
public:
    explicit BuildsHeaderButton(QWidget* parent)
        : BuildPlainButton(parent)
    {
        setFont(systemFont(11, QFont::DemiBold));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Without this flag the layout would not ask heightForWidth, and a wrapped header would
        // not get its second line.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setOpen(bool open)
    {
        m_open = open;
        update();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QFontMetrics metrics(font());
        // The width left for text must match the rectangle in paintEvent, with the left inset and
        // 4 on the right. With a line spacing of 14, two lines give a height of 36; a third line
        // is not given room.
        const int lines = std::min(2, textLines(metrics, width - textLeft - 4));
        return lines * metrics.lineSpacing() + 8;
    }
    QSize sizeHint() const override { return {240, heightForWidth(240)}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintBackdrop(painter, ComposerStyle::primary(this));
        const QFontMetrics metrics(font());
        const qreal middle = 4 + metrics.lineSpacing() / 2.0;
        QPainterPath chevron;
        if (m_open) {
            chevron.moveTo(5, middle - 2);
            chevron.lineTo(8.5, middle + 1.5);
            chevron.lineTo(12, middle - 2);
        } else {
            chevron.moveTo(7, middle - 3.5);
            chevron.lineTo(10.5, middle);
            chevron.lineTo(7, middle + 3.5);
        }
        painter.setPen(QPen(ComposerStyle::secondary(this), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(chevron);
        painter.setPen(ComposerStyle::primary(this));
        const QRect textArea(textLeft, 4, width() - textLeft - 4, height() - 8);
        painter.drawText(textArea, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text());
    }

private:
    static constexpr int textLeft = 18;

    int textLines(const QFontMetrics& metrics, int width) const
    {
        const QRect bounds = metrics.boundingRect(QRect(0, 0, std::max(1, width), 1000), Qt::TextWordWrap, text());
        // Rounds to the nearest whole line so that a few stray pixels in the bounds do not add
        // one: with a spacing of 14, a height of 30 gives (30 + 7) / 14 = 2. Empty text still
        // counts as one line.
        return std::max(1, (bounds.height() + metrics.lineSpacing() / 2) / metrics.lineSpacing());
    }

    bool m_open = true;
};

// The left-over elements of a layout go; widgets are deleted.
void clearBuildLayout(QVBoxLayout* layout)
{
    // takeAt hands over ownership, so both the item and its widget are deleted here. For a stretch
    // widget() is null, and deleting null does nothing. The widgets go at once, so this must not
    // run inside a signal sent by one of them.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

BuildJobsPanel::BuildJobsPanel(BuildJobs& monitor, AgentResourceMonitor& resources, AppSettings& settings,
                               QWidget* parent)
    : QWidget(parent)
    , m_monitor(monitor)
    , m_resources(resources)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 6, 8, 8);
    column->setSpacing(6);

    auto* header = new BuildsHeaderButton(this);
    m_header = header;
    connect(m_header, &QAbstractButton::clicked, this, [this, header] {
        // Focus inside the content that folds away stays on the header, quietly.
        if (m_content->isAncestorOf(QApplication::focusWidget()))
            m_header->setFocus(Qt::OtherFocusReason);
        m_collapsed = !m_collapsed;
        header->setOpen(!m_collapsed);
        m_content->setVisible(!m_collapsed);
    });
    column->addWidget(m_header);

    m_content = new QWidget(this);
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(8);
    m_loadRow = new MacLoadRow(resources, settings);
    content->addWidget(m_loadRow);
    m_summary = new QWidget;
    m_summaryLines = new QVBoxLayout(m_summary);
    m_summaryLines->setContentsMargins(0, 0, 0, 0);
    m_summaryLines->setSpacing(1);
    content->addWidget(m_summary);

    m_list = new QScrollArea;
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    auto* rows = new QWidget;
    rows->setAutoFillBackground(false);
    m_listRows = new QVBoxLayout(rows);
    m_listRows->setContentsMargins(0, 0, 0, 0);
    m_listRows->setSpacing(6);
    m_list->setWidget(rows);
    rows->setAutoFillBackground(false); // setWidget turned it on
    content->addWidget(m_list);
    column->addWidget(m_content);

    m_clock = new QTimer(this);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, [this] {
        for (BuildJobRow* row : m_rows)
            row->refreshClock();
    });

    connect(&m_monitor, &BuildJobs::jobsChanged, this, &BuildJobsPanel::rebuild);
    connect(&m_resources, &AgentResourceMonitor::loadChanged, this, &BuildJobsPanel::followLoad);
    m_overloaded = MacLoadSummary::overloaded(m_resources.load(), m_resources.cores());
    rebuild();
}

void BuildJobsPanel::setProjects(std::vector<Project> projects)
{
    if (projects == m_projects)
        return;
    m_projects = std::move(projects);
    rebuild();
}

void BuildJobsPanel::followLoad()
{
    const bool overloaded = MacLoadSummary::overloaded(m_resources.load(), m_resources.cores());
    if (overloaded == m_overloaded)
        return;
    m_overloaded = overloaded;
    rebuild();
}

QString BuildJobsPanel::headerText() const
{
    return m_header->text();
}

int BuildJobsPanel::listHeight() const
{
    const int rows = buildRowHeight * int(m_monitor.jobs().size());
    // Two folded jobs give 114. With one of them open that is 114 + 145 = 259, which is cut to
    // 240, and the list scrolls.
    return std::min(buildListLimit, rows + (m_expanded ? buildOpenDetailsHeight : 0));
}

QStringList BuildJobsPanel::summaryLines() const
{
    QStringList lines;
    for (int i = 0; i < m_summaryLines->count(); ++i)
        if (const auto* line = qobject_cast<ComposerText*>(m_summaryLines->itemAt(i)->widget()))
            lines << line->text();
    return lines;
}

void BuildJobsPanel::rebuild()
{
    const std::vector<BuildJob>& jobs = m_monitor.jobs();
    const auto running = std::ranges::count_if(jobs, &BuildJob::isRunning);
    const auto waiting = std::ranges::count_if(jobs, &BuildJob::isWaiting);
    m_header->setText(QStringLiteral("Builds & tests · %1 running · %2 waiting").arg(running).arg(waiting));
    m_header->setAccessibleName(m_header->text());
    m_header->updateGeometry();

    // Distinct projects among the jobs. With a single one the per-project lines would repeat the
    // header's counts, so they appear from two keys on.
    QSet<QString> keys;
    for (const BuildJob& job : jobs)
        keys.insert(BuildJobProject::key(job, BuildJobProject::of(job, m_projects)));
    clearBuildLayout(m_summaryLines);
    if (keys.size() >= 2)
        for (const MacLoadSummary::ProjectCount& entry : MacLoadSummary::projects(jobs, m_projects)) {
            auto* line = new ComposerText(
                QStringLiteral("%1 · %2 running · %3 waiting").arg(entry.name).arg(entry.running).arg(entry.waiting),
                systemFont(10.5), ComposerStyle::secondary);
            m_summaryLines->addWidget(line);
            line->show(); // made while the panel may be on screen
        }
    m_summary->setVisible(keys.size() >= 2);

    clearBuildLayout(m_listRows);
    m_rows.clear();
    QStringList waitingIDs;
    for (const BuildJob& job : jobs)
        if (job.isWaiting())
            waitingIDs << job.id;
    for (const BuildJob& job : jobs) {
        const std::optional<Project> project = BuildJobProject::of(job, m_projects);
        // Positions count waiting jobs alone, from 1: the second waiting job has index 1 and shows
        // "queued #2". A job not in the list has index -1, raised to 0, which gives 1; a running
        // row does not show it.
        const int position = std::max<qsizetype>(0, waitingIDs.indexOf(job.id)) + 1;
        auto* row = new BuildJobRow(job, project, m_monitor.usage(), int(position), m_expanded == job.id);
        // The id is captured by value since the job list may be replaced before the click. One id
        // is stored, so opening a row closes the one that was open, and clicking the open row
        // clears it.
        connect(row, &BuildJobRow::toggled, this, [this, id = job.id] {
            m_expanded = m_expanded == id ? std::nullopt : std::optional(id);
            // Rebuilt on the next turn: the row that asked is still in its click.
            QMetaObject::invokeMethod(this, &BuildJobsPanel::rebuild, Qt::QueuedConnection);
        });
        connect(row, &BuildJobRow::openRequested, this, [this, job, project] {
            if (project)
                m_onOpen(*project, job);
        });
        connect(row, &BuildJobRow::stopRequested, this, [this, job] { confirmStop(job); });
        m_listRows->addWidget(row);
        row->show();
        m_rows.push_back(row);
    }
    m_listRows->addStretch(1);
    m_list->setFixedHeight(listHeight());
    m_list->setVisible(!jobs.empty());

    setVisible(!jobs.empty() || m_overloaded);
    // isVisible is also false while a parent is hidden, even after setVisible(true); showEvent
    // then starts the clock later.
    if (isVisible() && !m_rows.empty())
        m_clock->start();
    else
        m_clock->stop();
}

void BuildJobsPanel::confirmStop(const BuildJob& job)
{
    m_stopping = job;
    delete m_stopDialog;
    m_stopDialog = new QMessageBox(this);
    m_stopDialog->setWindowTitle(QStringLiteral("Stop this command?"));
    m_stopDialog->setText(QStringLiteral("Stop this command?"));
    m_stopDialog->setInformativeText(job.command());
    QPushButton* stopButton = m_stopDialog->addButton(QStringLiteral("Stop"), QMessageBox::DestructiveRole);
    m_stopDialog->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    markDestructiveButtons(m_stopDialog);
    if (auto* title = m_stopDialog->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        title->setFont(systemFont(13, QFont::DemiBold));
    connect(m_stopDialog, &QMessageBox::finished, this, [this, dialog = m_stopDialog, stopButton] {
        // The copy taken when "Stop" was chosen, even when the list changed since.
        if (dialog->clickedButton() == stopButton && m_stopping)
            stop(*m_stopping);
        m_stopping.reset();
        dialog->deleteLater();
        // Cleared only while it still points at this dialog, since a later confirmation may have
        // taken its place.
        if (m_stopDialog == dialog)
            m_stopDialog = nullptr;
    });
    // open() returns at once, so jobs can change and rows be rebuilt while the question is on
    // screen.
    m_stopDialog->open();
}

bool BuildJobsPanel::stop(const BuildJob& job)
{
    const auto identity = AgentProcessPolicy::Identity::of(job.pid);
    // A pid can be reused once its process has ended, so the start time must match to the
    // microsecond. The record and the live system must also both name the pid as leader of its own
    // group; otherwise the signal could reach unrelated processes. If pid 500 now belongs to a
    // process started later, nothing is signalled and the result is false. A failed getpgid
    // returns -1 and is refused the same way.
    if (!identity || quint64(identity->started) != job.processStarted
        || quint64(identity->microseconds) != job.processMicroseconds || job.pgid != job.pid
        || ::getpgid(job.pid) != job.pid)
        return false;
    AgentProcessPolicy::terminateGroup(*identity);
    return true;
}

void BuildJobsPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_rows.empty())
        m_clock->start();
}

void BuildJobsPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden panel needs no ticking; showEvent starts the timer again if there are rows.
    m_clock->stop();
}

} // namespace mirovanti
