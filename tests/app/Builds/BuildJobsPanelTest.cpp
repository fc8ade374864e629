// The Builds & tests panel, its Mac load row and the rail badge, driven by
// mouse and keys offscreen and drawn to pictures light and dark.
#include "app/Agent/AgentResourceMonitor.h"
#include "app/Agent/MacLoadSummary.h"
#include "core/Agent/BuildJob.h"
#include "core/Models/AppPaths.h"
#include "app/Models/AppSettings.h"
#include "tests/app/Builds/BuildsTestSupport.h"
#include "tests/support/PaintCount.h"
#include "tests/support/ProcessorTime.h"
#include "tests/support/TestEnvironment.h"
#include "app/Views/Builds/BuildJobRow.h"
#include "app/Views/Builds/BuildJobsBadge.h"
#include "app/Views/Builds/BuildJobsPanel.h"
#include "app/Views/Builds/BuildsStyle.h"
#include "app/Views/Builds/MacLoadRow.h"
#include "tests/support/WidgetPicture.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QThread>
#include <QToolButton>

using namespace mirovanti;

namespace {

// The jobs' shells take a signal at the next turn of their 0.05 s loop. No event tells
// of a signal never sent: a span of two turns, in which one that came would have landed.
constexpr unsigned long twoTurnsOfTheLoopMs = 100;

// Puts made-up or real jobs into BuildJobs and made-up loads into the shared monitor, then works
// the panel, its load row and the badge with clicks and keys. Label, layout and visibility tests
// use invented records; those about stopping a job or its processor use start real shells through
// GroupLeader. Rows are rebuilt when the panel redraws, so tests fetch them again from rows()
// after each change. The monitor and the settings are shared, so each test starts without load and
// TearDown clears what it set.
class BuildJobsPanelTest : public ::testing::Test {
protected:
    // An overload alone makes the panel and the badge visible, so a load left by another test must
    // not carry over.
    void SetUp() override { resources.apply({}); }
    void TearDown() override
    {
        // The refresh comes last, so the budget is worked out again from the cleared settings.
        resources.apply({});
        test::clearStandardDefaults();
        resources.refresh();
    }

    // Three jobs of one project: one running, two waiting.
    static std::vector<BuildJob> threeJobs()
    {
        BuildJob running = test::madeUpJob(QStringLiteral("r"), "running",
                                           {QStringLiteral("swift"), QStringLiteral("build"), QStringLiteral("-c"),
                                            QStringLiteral("release")}, 125);
        // The same folder as the fixture's project, which is how the job gets the project's name.
        // The two waiting jobs lie there as well.
        running.cwd = QStringLiteral("/work/app");
        running.jobs = 4;
        // Only this job has a thread name; the details of the others say "Unknown session".
        running.threadName = QStringLiteral("Fix the login flow");
        BuildJob first = test::madeUpJob(QStringLiteral("w1"), "waiting", {QStringLiteral("npm"), QStringLiteral("test")}, 40);
        first.waitReason = QStringLiteral("1 agent build already running across projects (limit 1)");
        BuildJob second = test::madeUpJob(QStringLiteral("w2"), "waiting", {QStringLiteral("cargo"), QStringLiteral("test")}, 8);
        // Tests rely on this order: row 0 is running, row 1 is queued first and row 2 second.
        return {running, first, second};
    }

    // Finds a dialog's button by its exact words, or returns null.
    static QAbstractButton* dialogButton(QMessageBox* dialog, const QString& text)
    {
        for (QAbstractButton* button : dialog->buttons())
            if (button->text() == text)
                return button;
        return nullptr;
    }

    // Opens a row's details; the panel redraws its rows on the next turn.
    void openRow(BuildJobsPanel& panel, int index)
    {
        // The click toggles, so use this only on a closed row. On an open one it would close the
        // details, and the wait below would fail.
        QTest::mouseClick(panel.rows()[size_t(index)]->summaryButton(), Qt::LeftButton);
        // The row is fetched anew on each try, because a pointer taken before the click may belong
        // to a row that has been replaced. A failed assertion here leaves only this helper, not
        // the test that called it.
        ASSERT_TRUE(test::waitUntil([&] { return panel.rows()[size_t(index)]->stopButton() != nullptr; }));
    }

    AgentResourceMonitor& resources = AgentResourceMonitor::shared();
    AppSettings& settings = AppSettings::shared();
    const Project app = test::madeUpProject(QStringLiteral("Mirovanti"), QStringLiteral("/work/app"), TintColor::purple);
};

TEST_F(BuildJobsPanelTest, TheHeaderCountsAndWaitingRowsShowTheirPlace)
{
    BuildJobs jobs(QString(), threeJobs());
    BuildJobsPanel panel(jobs, resources, settings);
    panel.setProjects({app});
    panel.resize(280, 420);
    panel.show();
    EXPECT_EQ(panel.headerText(), QStringLiteral("Builds & tests · 1 running · 2 waiting"));
    ASSERT_EQ(panel.rows().size(), 3u);
    const BuildJobRow* running = panel.rows()[0];
    EXPECT_EQ(running->projectLabel(), QStringLiteral("Mirovanti"));
    // A row shows the first three words of the command, so "release" is missing here; the opened
    // details give it in full.
    EXPECT_EQ(running->argumentsLabel(), QStringLiteral("swift build -c"));
    EXPECT_EQ(running->elapsedLabel(), QStringLiteral("2:00"));
    EXPECT_EQ(running->queueLabel(), QString());
    ASSERT_NE(running->cpuLabel(), nullptr);
    EXPECT_EQ(running->cpuLabel()->text(), QString()) << "no sample yet";
    // Places are counted among the waiting jobs only: the running one in row 0 takes no number.
    EXPECT_EQ(panel.rows()[1]->queueLabel(), QStringLiteral("queued #1"));
    EXPECT_EQ(panel.rows()[2]->queueLabel(), QStringLiteral("queued #2"));
    EXPECT_EQ(panel.rows()[1]->projectLabel(), QStringLiteral("Mirovanti"));
    EXPECT_TRUE(panel.summaryLines().isEmpty()) << "one project only";
    EXPECT_EQ(panel.listHeight(), 171);

    // Folding leaves only the header, with current counts.
    QTest::mouseClick(panel.header(), Qt::LeftButton);
    EXPECT_TRUE(panel.isCollapsed());
    EXPECT_FALSE(panel.loadRow()->isVisible());
    // The list changes while the panel is folded, and the header has to follow all the same.
    jobs.setJobs({threeJobs()[0]});
    EXPECT_EQ(panel.headerText(), QStringLiteral("Builds & tests · 1 running · 0 waiting"));
    // The header answers to the keyboard too: Space unfolds what the click folded.
    QTest::keyClick(panel.header(), Qt::Key_Space);
    EXPECT_FALSE(panel.isCollapsed());
    EXPECT_TRUE(panel.loadRow()->isVisible());
}

TEST_F(BuildJobsPanelTest, ARowOpensItsDetailsOneAtATime)
{
    std::vector<BuildJob> list = threeJobs();
    // An argument with a space and an apostrophe needs quoting for the shell. The details close
    // the quote, add an escaped apostrophe and open it again, so the line can be pasted into a
    // terminal.
    list[0].args << QStringLiteral("it's here");
    BuildJobs jobs(QString(), list);
    BuildJobsPanel panel(jobs, resources, settings);
    panel.setProjects({app});
    panel.resize(280, 520);
    panel.show();
    openRow(panel, 0);
    EXPECT_EQ(panel.expandedJob(), QStringLiteral("r"));
    EXPECT_EQ(panel.rows()[0]->detailLines(),
              (QStringList {QStringLiteral("swift build -c release 'it'\\''s here'"), QStringLiteral("/work/app"),
                            QStringLiteral("PID 999999 · Fix the login flow"), QStringLiteral("4 jobs · utility priority")}));
    EXPECT_NE(panel.rows()[0]->openButton(), nullptr);
    // Three closed rows take 171; with details open the list stops growing at 240 and scrolls.
    EXPECT_EQ(panel.listHeight(), 240) << "three rows and open details exceed the limit";

    openRow(panel, 1);
    EXPECT_EQ(panel.expandedJob(), QStringLiteral("w1"));
    EXPECT_EQ(panel.rows()[0]->stopButton(), nullptr) << "only one row is open";
    // A waiting job's last line gives the reason it is queued, where the running one tells its
    // number of jobs and its priority.
    EXPECT_EQ(panel.rows()[1]->detailLines(),
              (QStringList {QStringLiteral("npm test"), QStringLiteral("/work/app"), QStringLiteral("PID 999999 · Unknown session"),
                            QStringLiteral("Queued: 1 agent build already running across projects (limit 1)")}));
    // The same row again closes it.
    QTest::mouseClick(panel.rows()[1]->summaryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !panel.expandedJob(); }));
    EXPECT_EQ(panel.listHeight(), 171);
}

TEST_F(BuildJobsPanelTest, OpenProjectHandsTheProjectAndTheJobToTheHost)
{
    std::vector<BuildJob> list = threeJobs();
    // A folder inside the project's still belongs to the project, so this job keeps its name and
    // its open button. The next one lies in no known project.
    list[0].cwd = QStringLiteral("/work/app/src");
    list[1].cwd = QStringLiteral("/elsewhere");
    BuildJobs jobs(QString(), list);
    BuildJobsPanel panel(jobs, resources, settings);
    panel.setProjects({app});
    std::vector<std::pair<QString, QString>> opened;
    // Only the name and the ID are recorded, so the check does not depend on how long the project
    // and the job passed in stay alive.
    panel.setOpenAction([&](const Project& project, const BuildJob& job) { opened.emplace_back(project.name, job.id); });
    panel.resize(280, 520);
    panel.show();
    openRow(panel, 0);
    QTest::mouseClick(panel.rows()[0]->openButton(), Qt::LeftButton);
    EXPECT_EQ(opened, (std::vector<std::pair<QString, QString>> {{QStringLiteral("Mirovanti"), QStringLiteral("r")}}));
    // A job without a project has no such button, a gray dot and its folder's name.
    openRow(panel, 1);
    EXPECT_EQ(panel.rows()[1]->openButton(), nullptr);
    EXPECT_EQ(panel.rows()[1]->projectLabel(), QStringLiteral("elsewhere"));
    // With two groups the summary lines appear. The third job still lies in "/work/app", which
    // makes one running and one waiting for Mirovanti.
    EXPECT_EQ(panel.summaryLines(), (QStringList {QStringLiteral("Mirovanti · 1 running · 1 waiting"),
                                                  QStringLiteral("elsewhere · 0 running · 1 waiting")}));
}

TEST_F(BuildJobsPanelTest, StopAsksThenTerminatesTheJobsGroup)
{
    // The first file is written by the shell when SIGTERM arrives, the second once it is ready to
    // receive it.
    const QString marker = test::home() + QStringLiteral("/got-term");
    const QString trapped = test::home() + QStringLiteral("/trap-set");
    // A file left from an earlier run would end the wait below before the trap is in place.
    QFile::remove(trapped);
    // The trap is set before the second file is created, so that file proves the handler is ready.
    // The sleeps are short because a shell runs its trap only when the command in hand has ended.
    test::GroupLeader leader(
        QStringLiteral("trap 'echo term > \"%1\"; exit 0' TERM; : > \"%2\"; while :; do sleep 0.05; done").arg(marker, trapped));
    // A signal that came before the trap was set would kill the shell without leaving the marker.
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(trapped); }));
    BuildJobs jobs(QString(), std::vector<BuildJob> {leader.job(QStringLiteral("mine"))});
    BuildJobsPanel panel(jobs, resources, settings);
    panel.resize(280, 420);
    panel.show();
    openRow(panel, 0);

    // Cancel first: nothing happens.
    QTest::mouseClick(panel.rows()[0]->stopButton(), Qt::LeftButton);
    // The click returns with the dialog open, so the test can look at it and press its buttons.
    ASSERT_NE(panel.stopDialog(), nullptr);
    EXPECT_EQ(panel.stopDialog()->text(), QStringLiteral("Stop this command?"));
    EXPECT_EQ(panel.stopDialog()->informativeText(), QStringLiteral("npm test"));
    EXPECT_EQ(panel.stoppingJob()->id, QStringLiteral("mine"));
    test::saveWidgetPicture(*panel.stopDialog(), QStringLiteral("builds-stop-dialog"));
    QTest::mouseClick(dialogButton(panel.stopDialog(), QStringLiteral("Cancel")), Qt::LeftButton);
    EXPECT_FALSE(panel.stoppingJob());
    QThread::msleep(twoTurnsOfTheLoopMs);
    EXPECT_FALSE(QFileInfo::exists(marker));

    QTest::mouseClick(panel.rows()[0]->stopButton(), Qt::LeftButton);
    // The list changes meanwhile; the copy taken at "Stop" is what is stopped.
    jobs.setJobs({});
    // By now the list is empty, so the process to signal can only come from the copy the panel
    // kept.
    QTest::mouseClick(dialogButton(panel.stopDialog(), QStringLiteral("Stop")), Qt::LeftButton);
    EXPECT_FALSE(panel.stoppingJob());
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(marker); })) << "the group got SIGTERM";
    // The log is opened again on each try until the line is there. The leader's PID serves as the
    // group's ID, since a group is numbered after its leader.
    ASSERT_TRUE(test::waitUntil([&] {
        QFile log(AppPaths::support(QStringLiteral("phone.log")));
        return log.open(QIODevice::ReadOnly)
            && log.readAll().contains(QStringLiteral("agent/terminate-group pgid=%1").arg(leader.pid()).toUtf8());
    }));
}

TEST_F(BuildJobsPanelTest, ARecordWhosePidWasReusedIsNeverSignalled)
{
    test::GroupLeader leader(QStringLiteral("while :; do sleep 0.05; done"));
    // The record is made only when the process table knows the shell, so the changes below are the
    // only things wrong with it.
    ASSERT_TRUE(test::waitUntil([&] { return ProcessTable::info(leader.pid()).has_value(); }));
    BuildJob reused = leader.job(QStringLiteral("old"));
    // The PID matches, but the start time is a minute earlier, as if an older process had once had
    // the same number. The start time is what tells the two apart.
    reused.processStarted -= 60;
    EXPECT_FALSE(BuildJobsPanel::stop(reused));
    BuildJob notALeader = leader.job(QStringLiteral("other-group"));
    // The group's number no longer equals the PID. Signalling it would reach a group that the job
    // does not lead.
    notALeader.pgid = 1;
    EXPECT_FALSE(BuildJobsPanel::stop(notALeader));
    BuildJob gone = leader.job(QStringLiteral("gone"));
    // Both numbers agree here, but they point to a process that is not there.
    gone.pid = gone.pgid = 0x7ffffff0;
    EXPECT_FALSE(BuildJobsPanel::stop(gone));
    QThread::msleep(twoTurnsOfTheLoopMs);
    // No exit status yet means that none of the three refused stops reached the shell.
    EXPECT_FALSE(leader.process().exitStatus()) << "still running";
}

TEST_F(BuildJobsPanelTest, ABusyJobShowsItsCpuFromTheSecondStep)
{
    // The loop uses only the shell's own empty command and never sleeps, so it keeps about one
    // core busy.
    test::GroupLeader busy(QStringLiteral("while :; do :; done"));
    ASSERT_TRUE(test::waitUntil([&] { return ProcessTable::info(busy.pid()).has_value(); }));
    const QString folder = test::home() + QStringLiteral("/cpu-jobs");
    QDir().mkpath(folder);
    // This test lets BuildJobs read a record from a folder, as the other tests do not. The file is
    // closed before the reader is made, so that it is complete.
    QFile record(folder + QStringLiteral("/busy.json"));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(dumpJson(busy.job(QStringLiteral("busy")).toJson()));
    record.close();
    BuildJobs jobs(folder);
    BuildJobsPanel panel(jobs, resources, settings);
    panel.resize(280, 300);
    panel.show();
    ASSERT_EQ(panel.rows().size(), 1u);
    jobs.tick();
    // A percentage needs the difference between two readings, and after the first step there is
    // only one.
    EXPECT_EQ(panel.rows()[0]->cpuLabel()->text(), QString());
    // Waits for processor time used and not for time passed: on a crowded machine the loop might
    // get hardly any in a fixed pause, and the figure would round to 0%.
    ASSERT_TRUE(test::waitForProcessorTime(busy.pid(), 500'000'000));
    jobs.tick();
    const QString shown = panel.rows()[0]->cpuLabel()->text();
    ASSERT_TRUE(shown.endsWith(QLatin1Char('%'))) << shown.toStdString();
    // Drops the percent sign. Text that is no number turns into 0 and fails the next check.
    const int percent = shown.chopped(1).toInt();
    EXPECT_GT(percent, 0);
    // One endless loop cannot fill more than one core; the 10 above 100 allow for inexact timing.
    EXPECT_LE(percent, 110);
    std::printf("busy loop: %s of one core\n", qPrintable(shown));
}

TEST_F(BuildJobsPanelTest, NothingShowsUntilThereAreJobsOrTheMachineIsOverloaded)
{
    BuildJobs jobs(QString(), std::vector<BuildJob> {});
    QWidget host;
    // The panel hides and shows itself inside a host that stays visible. Were the host hidden,
    // isVisible would be false whatever the panel decided. The host owns and deletes it.
    auto* panel = new BuildJobsPanel(jobs, resources, settings, &host);
    host.resize(280, 300);
    host.show();
    EXPECT_FALSE(panel->isVisible());
    // The limit itself does not count as overload: with 8 cores a load of 8.0 shows nothing, and
    // 8.5 brings up the panel.
    resources.apply({.load = double(resources.cores())});
    EXPECT_FALSE(panel->isVisible()) << "at the core count the machine is not overloaded";
    resources.apply({.load = resources.cores() + 0.5});
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->isOverloaded());
    EXPECT_EQ(panel->headerText(), QStringLiteral("Builds & tests · 0 running · 0 waiting"));
    EXPECT_TRUE(panel->loadRow()->isVisible());
    EXPECT_EQ(panel->loadRow()->dotColor(), systemColor(TintColor::red, panel->palette()));
    resources.apply({});
    EXPECT_FALSE(panel->isVisible());
    // A single waiting job is enough to show the panel, without any load.
    jobs.setJobs({threeJobs()[2]});
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(BuildJobsPanelTest, FiveRowsScrollWithinTheLimit)
{
    std::vector<BuildJob> five;
    for (int i = 0; i < 5; ++i)
        five.push_back(test::madeUpJob(QStringLiteral("j%1").arg(i), "waiting", {QStringLiteral("make")}, 10 - i));
    BuildJobs jobs(QString(), five);
    BuildJobsPanel panel(jobs, resources, settings);
    panel.resize(280, 600);
    panel.show();
    // Going by the 171 that three closed rows take, five would need about 285, so the limit
    // applies.
    EXPECT_EQ(panel.listHeight(), 240);
    // The scroll area itself must have the height that listHeight reports.
    EXPECT_EQ(panel.findChild<QScrollArea*>()->height(), 240);
    EXPECT_EQ(panel.rows()[4]->queueLabel(), QStringLiteral("queued #5"));
}

TEST_F(BuildJobsPanelTest, TheLoadRowOffersTheParallelBuildsSetting)
{
    MacLoadRow row(resources, settings);
    row.resize(280, 60);
    row.show();
    // At 0.95 of the cores the dot is orange: busy, but not yet overloaded.
    resources.apply({.load = resources.cores() * 0.95});
    EXPECT_EQ(row.loadText(), MacLoadSummary::loadText(AgentResourceMonitor::roundedLoad(resources.cores() * 0.95),
                                                       resources.cores()));
    EXPECT_EQ(row.dotColor(), systemColor(TintColor::orange, row.palette()));
    EXPECT_EQ(row.menuButton()->text(), QStringLiteral("Auto"));
    EXPECT_EQ(row.menuButton()->toolTip(), QStringLiteral("How many agent builds and tests may run at once across all projects"));
    QStringList items;
    QString checked;
    // The menu's title is an action like the others, so it is counted in the positions used below.
    for (QAction* action : row.menuButton()->menu()->actions()) {
        items << action->text();
        if (action->isChecked())
            checked = action->text();
    }
    EXPECT_EQ(items, (QStringList {QStringLiteral("Parallel builds"), QStringLiteral("Auto (recommended)"), QStringLiteral("1"),
                                   QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));
    EXPECT_EQ(checked, QStringLiteral("Auto (recommended)"));
    EXPECT_TRUE(row.budgetText().startsWith(QStringLiteral("Now: ")));

    // Position 0 is the title, 1 is Auto and 2 is "1", so position 4 is the choice of 3 builds.
    row.menuButton()->menu()->actions()[4]->trigger();
    EXPECT_EQ(settings.agentBuildConcurrency(), 3);
    EXPECT_EQ(row.menuButton()->text(), QStringLiteral("Max 3"));
    EXPECT_TRUE(row.budgetText().startsWith(QStringLiteral("Now: 3 builds at a time")));
    EXPECT_TRUE(row.menuButton()->menu()->actions()[4]->isChecked());
    resources.apply({.load = resources.cores() * 0.5});
    EXPECT_EQ(row.dotColor(), systemColor(TintColor::green, row.palette()));

    // The menu's chevron keeps a gap from the word before it: drawn, the columns between them are empty.
    settings.setAgentBuildConcurrency(0);
    QToolButton& button = *row.menuButton();
    const QImage drawn = button.grab().toImage();
    // The corner pixel is taken as the background; whatever differs from it counts as ink.
    const QColor ground = drawn.pixelColor(0, 0);
    // One flag for each column: a single pixel unlike the background is enough to mark it.
    std::vector<bool> inked(size_t(drawn.width()), false);
    for (int x = 0; x < drawn.width(); ++x)
        for (int y = 0; y < drawn.height(); ++y)
            if (drawn.pixelColor(x, y) != ground)
                inked[size_t(x)] = true;
    // Runs of inked columns, left to right: the word's letters, then the chevron last.
    int widestGap = 0;
    // Stays at -1 until the first inked column, so the left margin is not counted as a gap.
    int lastInk = -1;
    int gapBeforeLast = 0;
    for (int x = 0; x < drawn.width(); ++x) {
        if (!inked[size_t(x)])
            continue;
        if (lastInk >= 0) {
            // The number of empty columns between two inked ones: ink at 10 and then at 14 gives
            // 3, and neighbouring columns give 0.
            gapBeforeLast = x - lastInk - 1;
            widestGap = std::max(widestGap, gapBeforeLast);
        }
        lastInk = x;
    }
    // The gaps between letters enter the maximum too, so the check rests on the one before the
    // chevron being the widest.
    EXPECT_GE(widestGap, 3) << "the chevron touches Auto";
    test::saveWidgetPictures(row, QStringLiteral("builds-load-row"));
}

TEST_F(BuildJobsPanelTest, TheLoadRowShowsTheMonitorsRoundedLoadOnAnyNumberOfCores)
{
    // 0.95 of the cores lands on a half at 1, 5, 13 and 15 cores, and just under one at 3.
    const struct {
        int cores;
        const char* text;
    } cases[] = {
        {1, "Load 1.0 on 1 core"},   {2, "Load 1.9 on 2 cores"},   {3, "Load 2.8 on 3 cores"},
        {5, "Load 4.8 on 5 cores"},  {13, "Load 12.4 on 13 cores"}, {15, "Load 14.3 on 15 cores"},
    };
    for (const auto& c : cases) {
        // A monitor of its own with an invented number of cores, so the result does not depend on
        // the machine running the test.
        AgentResourceMonitor machine(c.cores);
        // The row exists before the load is applied, so it has to take up the change.
        MacLoadRow row(machine, settings);
        machine.apply({.load = c.cores * 0.95});
        EXPECT_DOUBLE_EQ(machine.load(), AgentResourceMonitor::roundedLoad(c.cores * 0.95)) << c.cores;
        EXPECT_EQ(row.loadText(), c.text);
        // The text must come from the rounded load. Formatting the raw value could give another
        // last digit where it lies close to a half.
        EXPECT_TRUE(row.loadText().startsWith(QStringLiteral("Load ") + QString::number(machine.load(), 'f', 1) + " "))
            << c.cores;
        // On 1 core the load of 0.95 is rounded to 1.0, which equals the core count. It is still
        // orange, since red begins only above it.
        EXPECT_EQ(row.dotColor(), systemColor(TintColor::orange, row.palette())) << c.cores;
    }
}

TEST_F(BuildJobsPanelTest, TheBadgeShowsJobsOrOverloadAndOpensTheSidebar)
{
    BuildJobs jobs(QString(), std::vector<BuildJob> {});
    int opened = 0;
    QWidget rail;
    auto* badge = new BuildJobsBadge(jobs, resources, [&] { ++opened; }, &rail);
    rail.resize(60, 40);
    rail.show();
    EXPECT_FALSE(badge->isVisible());
    resources.apply({.load = resources.cores() + 1.0});
    EXPECT_TRUE(badge->isVisible());
    // An overload without jobs shows the badge with no number.
    EXPECT_EQ(badge->countText(), QString());
    EXPECT_TRUE(badge->toolTip().startsWith(QStringLiteral("Builds & tests · Load ")));
    resources.apply({});
    jobs.setJobs(threeJobs());
    EXPECT_TRUE(badge->isVisible());
    // Running and waiting jobs are counted together: one and two make 3.
    EXPECT_EQ(badge->countText(), QStringLiteral("3"));
    QTest::mouseClick(badge, Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    // No layout sizes the badge in its rail, so it gets its preferred size before the picture is
    // taken.
    badge->resize(badge->sizeHint());
    test::saveWidgetPictures(*badge, QStringLiteral("builds-badge"));
}

TEST_F(BuildJobsPanelTest, TheBadgeRepaintsOnlyWhenItsLevelOrCountChanges)
{
    BuildJobs jobs(QString(), std::vector<BuildJob> {});
    QWidget rail;
    auto* badge = new BuildJobsBadge(jobs, resources, [] {}, &rail);
    rail.resize(60, 40);
    resources.apply({.load = resources.cores() + 1.0});
    // The first paints have to be over before the counter is attached, or they would be counted as
    // repaints.
    test::paintsAtRest(rail, 0);
    ASSERT_TRUE(badge->isVisible());
    // New readings every few seconds: the tenths change, the level shown does not.
    test::PaintCounter counter(*badge);
    for (const double over : {1.3, 2.0, 4.5})
        resources.apply({.load = resources.cores() + over});
    // A whole paint pass must go by first; without it, a count of zero could merely mean that
    // nothing had been painted yet.
    ASSERT_TRUE(test::nextPaintPass(rail));
    EXPECT_EQ(counter.paints().count, 0) << counter.paints().describe().toStdString();
    // The tooltip does follow each reading, although the badge is not painted again: with 8 cores
    // it now contains 12.5.
    EXPECT_TRUE(badge->toolTip().contains(QString::number(resources.cores() + 4.5)));

    jobs.setJobs(threeJobs());
    ASSERT_TRUE(test::waitUntil([&] { return counter.paints().count > 0; }));
    const int shown = counter.paints().count;
    // The three jobs stay, so the number on the badge is the same and a further paint can come
    // only from the lower load level.
    resources.apply({.load = resources.cores() * 0.8});
    ASSERT_TRUE(test::waitUntil([&] { return counter.paints().count > shown; }));
}

TEST_F(BuildJobsPanelTest, PicturesLightAndDark)
{
    std::vector<BuildJob> list = threeJobs();
    // Moves the last job to a second project, known only from the name in its record, so the
    // picture has summary lines too.
    list[2].cwd = QStringLiteral("/work/site");
    list[2].projectName = QStringLiteral("Website");
    BuildJobs jobs(QString(), list);
    // Usage is entered by hand, because no process stands behind the made-up job and nothing could
    // be measured.
    jobs.usage().update({{QStringLiteral("r"), 187}});
    resources.apply({.load = resources.cores() * 0.8});
    BuildJobsPanel panel(jobs, resources, settings);
    panel.setProjects({app});
    panel.resize(280, 520);
    panel.show();
    openRow(panel, 0);
    // Fits the height to the opened details, so the picture neither cuts them off nor leaves empty
    // space below.
    panel.resize(280, panel.sizeHint().height());
    test::saveWidgetPictures(panel, QStringLiteral("builds-panel"));
    QTest::mouseClick(panel.header(), Qt::LeftButton);
    // Folding only marks the layout as out of date. Activating it here makes the size hint that of
    // the folded panel without waiting for the event loop.
    panel.layout()->activate();
    panel.resize(280, panel.sizeHint().height());
    test::saveWidgetPictures(panel, QStringLiteral("builds-panel-collapsed"));
}

} // namespace
