// The project sidebar hosts the Builds & tests panel over the live job list:
// a running agent build shows under the projects and opens its project.
#include "core/Agent/AgentBuildTools.h"
#include "app/Agent/AgentResourceMonitor.h"
#include "tests/app/Builds/BuildsTestSupport.h"
#include "core/Foundation/Json.h"
#include "app/Models/AppSettings.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/TerminalRegistry.h"
#include "tests/support/TestEnvironment.h"
#include "app/Views/Builds/BuildJobRow.h"
#include "app/Views/Builds/BuildJobsPanel.h"
#include "app/Views/Sidebar/SidebarView.h"
#include "tests/support/WidgetPicture.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace mirovanti;

namespace {

TEST(SidebarBuilds, ARunningAgentBuildShowsUnderTheProjectsAndOpensItsProject)
{
    // The monitor is one instance shared by the process, so jobs left by another test would break
    // the check below that the panel starts hidden.
    AgentResourceMonitor::shared().apply({});
    ProjectStore store(test::home() + QStringLiteral("/projects.json"));
    const QString folder = test::home() + QStringLiteral("/shop");
    QDir().mkpath(folder + QStringLiteral("/web"));
    store.addProject(test::home() + QStringLiteral("/blog"), QStringLiteral("Blog"));
    const Project shop = store.addProject(folder, QStringLiteral("Shop"));
    TerminalRegistry terminals;
    SidebarView view(store, terminals, AppSettings::shared(), [] {});
    view.resize(280, 560);
    view.show();
    EXPECT_FALSE(view.buildsPanel()->isVisible());

    // The script loops until the destructor kills its whole group, so the process outlives every
    // check in this test.
    test::GroupLeader leader(QStringLiteral("while :; do sleep 0.05; done"));
    // `leader.job()` dereferences the process table entry after a mere EXPECT, so the entry must
    // exist before it is called.
    ASSERT_TRUE(test::waitUntil([&] { return ProcessTable::info(leader.pid()).has_value(); }));
    BuildJob job = leader.job(QStringLiteral("shop-build"));
    // A subfolder of the project: the label "Shop" expected below has to come from matching the
    // folder, as the record gets no project name.
    job.cwd = folder + QStringLiteral("/web");
    job.args = {QStringLiteral("npm"), QStringLiteral("run"), QStringLiteral("build")};
    job.jobs = 6;
    job.priority = QStringLiteral("utility");
    QDir().mkpath(AgentBuildTools::jobsFolder());
    QFile record(AgentBuildTools::jobsFolder() + QStringLiteral("/shop-build.json"));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(dumpJson(job.toJson()));
    // `QFile` buffers writes, so the record is sure to be whole on disk only after closing.
    record.close();

    BuildJobsPanel& panel = *view.buildsPanel();
    // The panel picks up the file in its own time. This must be an ASSERT, because the lines below
    // index the first row.
    ASSERT_TRUE(test::waitUntil([&] { return panel.rows().size() == 1; }));
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.rows()[0]->projectLabel(), QStringLiteral("Shop"));
    QTest::mouseClick(panel.rows()[0]->summaryButton(), Qt::LeftButton);
    // The open button is null until the click on the summary has unfolded the row.
    ASSERT_TRUE(test::waitUntil([&] { return panel.rows()[0]->openButton() != nullptr; }));
    test::saveWidgetPictures(view, QStringLiteral("builds-in-sidebar"));
    QTest::mouseClick(panel.rows()[0]->openButton(), Qt::LeftButton);
    EXPECT_EQ(store.selectedProjectID(), shop.id);

    // The record goes with its command.
    QFile::remove(record.fileName());
    // The leader is still running at this point, so removing the record alone must be enough to
    // hide the panel.
    ASSERT_TRUE(test::waitUntil([&] { return !panel.isVisible(); }));
}

} // namespace
