/*
 * Shows a design's team jobs as cards and its stored assets as thumbnails, or an empty page when
 * there is nothing to tell. Being shown, or given another root, first loads the runner's jobs for
 * the root, then reads the assets and rebuilds the whole column. The runner's jobsChanged signal
 * leads to the same rebuild, but only when this root's jobs differ from those last drawn. The card
 * buttons pass a job's id and the root to the runner and alter nothing here themselves.
 */
#include "app/Views/DesignStudio/DesignTeamStrip.h"

#include "app/Agent/DesignTeamRunner.h"
#include "app/Engines/ThreadRoleLabel.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/DesignStudio/DesignTeamGrid.h"
#include "app/Views/DesignStudio/DesignTeamImage.h"
#include "app/Views/DesignStudio/DesignTeamViewParts.h"
#include "app/Widgets/ElapsedTicker.h"
#include "app/Widgets/Spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <algorithm>

namespace mirovanti {

namespace {

struct StatusLook {
    QString text;
    QColor colour;
};

// Queued and stopped share grey, failed and interrupted share red, so the text has to tell them
// apart. A status without a case would get an empty text and an invalid colour.
StatusLook statusLook(DesignJob::Status status)
{
    switch (status) {
    case DesignJob::Status::queued:
        return {QStringLiteral("Queued"), DesignTeamLook::grey};
    case DesignJob::Status::running:
        return {QStringLiteral("Running"), Brand::textSecondary};
    case DesignJob::Status::done:
        return {QStringLiteral("Done"), DesignTeamLook::green};
    case DesignJob::Status::failed:
        return {QStringLiteral("Failed"), DesignTeamLook::red};
    case DesignJob::Status::stopped:
        return {QStringLiteral("Stopped"), DesignTeamLook::grey};
    case DesignJob::Status::interrupted:
        return {QStringLiteral("Interrupted"), DesignTeamLook::red};
    }
    return {};
}

// The status text on a capsule of its own colour.
class StatusPill : public QLabel {
public:
    StatusPill(const StatusLook& look, QWidget* parent)
        : QLabel(look.text, parent)
        , m_colour(look.colour)
    {
        setTextFormat(Qt::PlainText);
        setFont(systemFont(12));
        setContentsMargins(5, 2, 5, 2);
        setStyleSheet(QStringLiteral("color: %1;").arg(look.colour.name()));
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_colour;
        fill.setAlphaF(0.1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        // A radius of half the height makes the ends full half circles at any text size.
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        // Ended before the label paints its text, since QLabel opens a painter of its own and a
        // widget can have only one active at a time.
        painter.end();
        QLabel::paintEvent(event);
    }

private:
    QColor m_colour;
};

// A running job's time, advanced by the shared beat only while on screen.
class RunningTime : public QLabel {
public:
    // Keeps a copy of the job as it was when running, so the time counts up to now until a rebuild
    // replaces this label.
    RunningTime(const DesignJob& job, QWidget* parent)
        : QLabel(parent)
        , m_job(job)
    {
        setTextFormat(Qt::PlainText);
        advance();
        connect(&ElapsedTicker::shared(), &ElapsedTicker::tick, this, [this] {
            if (isVisible())
                advance();
        });
    }
    ~RunningTime() override
    {
        // A label destroyed while on screen gets no hideEvent of its own class any more, so its
        // hold on the ticker is given back here.
        if (m_holding)
            ElapsedTicker::shared().release();
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        // Ticks are ignored while hidden, so the text is brought up to date before it is seen
        // again.
        advance();
        // The flag keeps holds and releases paired: at most one hold for each label, even if show
        // events repeat.
        if (!m_holding)
            ElapsedTicker::shared().hold();
        m_holding = true;
        QLabel::showEvent(event);
    }
    void hideEvent(QHideEvent* event) override
    {
        if (m_holding)
            ElapsedTicker::shared().release();
        m_holding = false;
        QLabel::hideEvent(event);
    }

private:
    void advance() { setText(DesignTeamStrip::duration(m_job, QDateTime::currentDateTimeUtc())); }

    DesignJob m_job;
    bool m_holding = false;
};

// The faint square behind a thumbnail: the text colour of what it lies on at 4%.
class ThumbnailFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.04));
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
};

} // namespace

DesignTeamStrip::DesignTeamStrip(const QString& root, DesignTeamRunner& runner, QWidget* parent)
    : QWidget(parent)
    , m_root(root)
    , m_runner(runner)
{
    m_stack = new QStackedLayout(this);
    // Page 0 is the empty state and page 1 the scrolling column; rebuild picks between them by
    // index, so the order of these two additions matters. Nothing is loaded here, as showEvent
    // does that.
    m_stack->addWidget(DesignTeamLook::emptyState(
        QStringLiteral("person.2"), QStringLiteral("No team jobs yet"),
        QStringLiteral("Ask the agent for illustrations, photos or backdrops — it delegates them to the design team "
                       "with design_delegate, and the jobs appear here."),
        this));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(20, 20, 20, 20);
    m_column->setSpacing(12);
    scroll->setWidget(m_content);
    scroll->viewport()->setAutoFillBackground(false);
    m_stack->addWidget(scroll);
    connect(&m_runner, &DesignTeamRunner::jobsChanged, this, &DesignTeamStrip::jobsMayHaveChanged);
}

void DesignTeamStrip::setRoot(const QString& root)
{
    if (root == m_root)
        return;
    m_root = root;
    // The notice was about the former root and must go before loadRoot, which replaces it only
    // when there is a new one.
    m_notice.reset();
    loadRoot();
    refreshAssets();
}

QString DesignTeamStrip::dragPath(const QString& path)
{
    qsizetype start = 0;
    // Any run of leading slashes becomes one, and a path without any gains one: "a.png" and
    // "//a.png" both give "/a.png", and an empty path gives "/".
    while (start < path.size() && path[start] == QLatin1Char('/'))
        ++start;
    return QLatin1Char('/') + path.mid(start);
}

QString DesignTeamStrip::duration(const DesignJob& job, const QDateTime& now)
{
    if (!job.started)
        return {};
    // Only a running job counts up to now. Another one needs its finish time, and without it the
    // text stays empty, as it does for a job that never started.
    std::optional<QDateTime> end = job.status == DesignJob::Status::running ? std::optional(now) : job.finished;
    if (!end)
        return {};
    // Whole seconds, rounded down: 12,900 ms reads "12 s". An end before the start, as after a
    // clock change, reads "0 s" and not a negative time.
    const qint64 seconds = std::max<qint64>(0, job.started->msecsTo(*end) / 1000);
    return QString::number(seconds) + QStringLiteral(" s");
}

void DesignTeamStrip::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    loadRoot();
    refreshAssets();
}

void DesignTeamStrip::loadRoot()
{
    m_runner.load(m_root);
    // An earlier notice stays when this load brings none, so showing the strip again does not wipe
    // it.
    if (std::optional<QString> told = m_runner.takeNotice(m_root))
        m_notice = std::move(told);
}

std::vector<DesignJob> DesignTeamStrip::jobs() const
{
    return DesignTeamFiles::jobsOf(m_runner, m_root);
}

void DesignTeamStrip::jobsMayHaveChanged()
{
    // The signal is not tied to this root here, so the lists are compared first. A needless
    // rebuild would make every thumbnail anew and decode its image again.
    if (jobs() != m_shownJobs)
        refreshAssets();
}

void DesignTeamStrip::refreshAssets()
{
    m_assets = DesignTeamFiles::newestAssets(m_root);
    rebuild();
}

std::vector<DesignJob> DesignTeamStrip::sorted(std::vector<DesignJob> jobs)
{
    // Works on a copy, so m_shownJobs keeps the runner's order for the comparison in
    // jobsMayHaveChanged. The id settles equal creation times, because std::sort may otherwise
    // swap such jobs from one rebuild to the next.
    std::sort(jobs.begin(), jobs.end(), [](const DesignJob& a, const DesignJob& b) {
        if (a.created != b.created)
            return a.created > b.created;
        return a.id.toString(QUuid::WithoutBraces).toUpper() < b.id.toString(QUuid::WithoutBraces).toUpper();
    });
    return jobs;
}

void DesignTeamStrip::rebuild()
{
    // Recorded before the early return below, so the next comparison is right for the empty page
    // as well.
    m_shownJobs = jobs();
    DesignTeamLook::clear(*m_column);
    if (m_notice) {
        QLabel* line = DesignTeamLook::label(*m_notice, 12, QFont::Normal, DesignTeamLook::red, m_content);
        line->setObjectName(QStringLiteral("jobsNotice"));
        line->setWordWrap(true);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_column->addWidget(line);
    }
    // A notice alone is enough to keep the column page, or its line would never be seen.
    if (m_shownJobs.empty() && m_assets.empty() && !m_notice) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (!m_shownJobs.empty()) {
        m_column->addWidget(heading(QStringLiteral("Jobs · %1").arg(m_shownJobs.size())));
        // Cards stretch between 280 and 420: a width of 900 gives 914 / 294 = 3 columns of (900 -
        // 28) / 3 = 290.
        auto* grid = new DesignTeamGrid(280, 420, 14);
        for (const DesignJob& job : sorted(m_shownJobs))
            grid->addWidget(card(job));
        m_column->addLayout(grid);
    }
    if (!m_assets.empty()) {
        if (!m_shownJobs.empty())
            m_column->addSpacing(8);
        m_column->addWidget(heading(QStringLiteral("Assets · %1").arg(m_assets.size())));
        // Equal bounds keep each column at the thumbnail's 96, with any spare width left at the
        // trailing edge.
        auto* grid = new DesignTeamGrid(96, 96, 10);
        for (const DesignAsset& asset : m_assets)
            grid->addWidget(thumbnail(asset.path, 96,
                                      asset.prompt + QLatin1Char('\n')
                                          + QStringLiteral("%1 × %2").arg(asset.width).arg(asset.height),
                                      m_content));
        m_column->addLayout(grid);
    }
    // Takes up the spare height, so a short list stays at the top and its rows are not spread out.
    m_column->addStretch(1);
    m_stack->setCurrentIndex(1);
}

QWidget* DesignTeamStrip::heading(const QString& text)
{
    return DesignTeamLook::label(text, 12, QFont::DemiBold, Brand::textSecondary, m_content);
}

// Builds the card from a job that lives only as long as the loop in rebuild, so whatever a button
// needs later is captured by value.
QWidget* DesignTeamStrip::card(const DesignJob& job)
{
    auto* card = new DesignTeamLook::Card(10, m_content);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    header->addWidget(DesignTeamLook::label(QStringLiteral("Assets"), 13, QFont::DemiBold, DesignTeamLook::primary, card));
    header->addStretch(1);
    QLabel* model = DesignTeamLook::label(roleLabel(ThreadRole::fromStored(job.model)), 12, QFont::Normal,
                                          Brand::textSecondary, card);
    header->addWidget(model);
    column->addLayout(header);

    QLabel* brief = DesignTeamLook::label(job.brief, 12, QFont::Normal, DesignTeamLook::primary, card);
    DesignTeamLook::wrapLines(*brief, 3);
    column->addWidget(brief);

    auto* status = new QHBoxLayout;
    status->setSpacing(6);
    if (job.status == DesignJob::Status::running) {
        auto* spinner = new Spinner(12, card);
        spinner->setObjectName(QStringLiteral("spinner"));
        status->addWidget(spinner);
    }
    status->addWidget(new StatusPill(statusLook(job.status), card));
    status->addStretch(1);
    // Only a running job needs the label that follows the ticker; the time of any other is fixed
    // and is worked out once here.
    QLabel* elapsed = job.status == DesignJob::Status::running
                          ? new RunningTime(job, card)
                          : DesignTeamLook::label(duration(job, QDateTime::currentDateTimeUtc()), 12, QFont::Normal,
                                                  Brand::textSecondary, card);
    elapsed->setObjectName(QStringLiteral("elapsed"));
    // RunningTime sets neither font nor colour itself, so both kinds of label get them here and
    // look alike.
    elapsed->setFont(systemFont(12));
    elapsed->setStyleSheet(QStringLiteral("color: %1;").arg(Brand::textSecondary.name()));
    status->addWidget(elapsed);
    column->addLayout(status);

    if (!job.outputs.isEmpty()) {
        auto* strip = new QScrollArea(card);
        strip->setFrameShape(QFrame::NoFrame);
        strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // As high as the thumbnails in it, so nothing is cut off vertically. A row wider than the
        // card scrolls within this area and does not widen the card.
        strip->setFixedHeight(64);
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(6);
        for (const QString& output : job.outputs)
            rowLayout->addWidget(thumbnail(output, 64, QString(), row));
        rowLayout->addStretch(1);
        strip->setWidget(row);
        strip->setWidgetResizable(true);
        strip->viewport()->setAutoFillBackground(false);
        row->setAutoFillBackground(false);
        column->addWidget(strip);
    }

    if (job.error && !job.error->isEmpty()) {
        QLabel* error = DesignTeamLook::label(*job.error, 12, QFont::Normal, DesignTeamLook::red, card);
        DesignTeamLook::wrapLines(*error, 3);
        error->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(error);
    }

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton* action = nullptr;
    const QUuid id = job.id;
    // Each case has to make a button, since it is added to the layout below without a check. The
    // root is read at the click, which fits the card because setRoot rebuilds all cards.
    switch (job.status) {
    case DesignJob::Status::queued:
    case DesignJob::Status::running:
        action = DesignTeamLook::borderless(QStringLiteral("Stop"), card);
        connect(action, &QPushButton::clicked, this, [this, id] { m_runner.stop(id, m_root); });
        break;
    case DesignJob::Status::failed:
    case DesignJob::Status::stopped:
    case DesignJob::Status::interrupted:
        action = DesignTeamLook::borderless(QStringLiteral("Retry"), card);
        connect(action, &QPushButton::clicked, this, [this, id] { (void)m_runner.retry(id, m_root); });
        break;
    case DesignJob::Status::done:
        action = DesignTeamLook::borderless(QStringLiteral("Show in File Manager"), card);
        // Without outputs there is no file to select, so the button stays visible but disabled.
        action->setEnabled(!job.outputs.isEmpty());
        connect(action, &QPushButton::clicked, this,
                [this, outputs = job.outputs] { DesignTeamFiles::reveal(m_root, outputs); });
        break;
    }
    actions->addWidget(action);
    column->addLayout(actions);
    return card;
}

QWidget* DesignTeamStrip::thumbnail(const QString& path, int side, const QString& toolTip, QWidget* parent)
{
    auto* frame = new ThumbnailFrame(parent);
    frame->setFixedSize(side, side);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    // The placeholder symbol takes a third of the side: 32 for an asset of 96, 21 for a job output
    // of 64.
    auto* image = new DesignTeamImage(m_root, path, side / 3, frame);
    layout->addWidget(image);
    if (!toolTip.isEmpty())
        image->setToolTip(DesignTeamLook::plainToolTip(toolTip));
    image->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(image, &QWidget::customContextMenuRequested, this, [this, image](const QPoint& at) {
        QMenu menu(image);
        // The path and its refusal are asked of the image when the menu opens, so the actions
        // match the thumbnail under the pointer.
        DesignTeamLook::addPathActions(menu, m_root, image->path(), image->isRefused());
        menu.exec(image->mapToGlobal(at));
    });
    return frame;
}

} // namespace mirovanti
