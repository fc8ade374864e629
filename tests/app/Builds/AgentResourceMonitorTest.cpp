// The monitor keeps the heavy-slot settings in step with the build settings
// and the machine, and publishes the load.
#include "core/Agent/AgentBuildTools.h"
#include "app/Agent/AgentResourceMonitor.h"
#include "app/Agent/BuildToolsInstall.h"
#include "core/Foundation/Json.h"
#include "core/Brisenta/BrisentaAgent.h"
#include "app/Models/AppSettings.h"
#include "app/Shell/AppDelegate.h"
#include "app/Store/ProjectStore.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>
#include <utime.h>

using namespace mirovanti;

namespace {

using Memory = MacLoadPolicy::Memory;
using Thermal = MacLoadPolicy::Thermal;

// Feeds made-up machine samples and build settings to the shared AgentResourceMonitor and checks
// the budget it works out, the signals it sends and the settings file it writes for the build
// queue. A change arrives either through apply, which takes a whole sample, or through
// AppSettings; both end in the same file, read back here with settingsFile. The monitor and the
// settings are shared with other tests, so TearDown brings them back to an unstrained machine and
// default settings.
class AgentResourceMonitorTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The strain is lifted and the stored settings cleared before the refresh, so the file is
        // last written from the defaults.
        monitor.apply({});
        test::clearStandardDefaults();
        monitor.refresh();
    }

    // Gives an empty Json when the file cannot be opened, so a missing file shows up as a failed
    // comparison.
    static Json settingsFile()
    {
        QFile file(AgentBuildTools::configurationPath());
        return file.open(QIODevice::ReadOnly) ? parseJson(file.readAll()) : Json();
    }
    // Sets the file's times to a fixed moment long past. Any rewrite then shows as a newer time,
    // with no need to sleep until the clock has moved on.
    static void backdateSettings()
    {
        const utimbuf old {1000000000, 1000000000};
        ASSERT_EQ(::utime(QFile::encodeName(AgentBuildTools::configurationPath()).constData(), &old), 0);
    }
    static qint64 settingsModified()
    {
        return QFileInfo(AgentBuildTools::configurationPath()).lastModified().toSecsSinceEpoch();
    }

    AgentResourceMonitor& monitor = AgentResourceMonitor::shared();
    AppSettings& settings = AppSettings::shared();
};

TEST_F(AgentResourceMonitorTest, TheBuildSettingsRewriteTheQueueSettingsAtOnce)
{
    // With no strain and default settings the budget depends on the number of cores alone.
    monitor.refresh();
    EXPECT_EQ(settingsFile(), AgentBuildTools::configuration(MacLoadPolicy::budget({.cores = monitor.cores()})));

    QSignalSpy budgets(&monitor, &AgentResourceMonitor::budgetChanged);
    settings.setAgentBuildConcurrency(3);
    EXPECT_EQ(budgets.count(), 1);
    EXPECT_EQ(monitor.budget().concurrency, 3);
    EXPECT_EQ(settingsFile()["concurrency"], 3);

    // The same value again: no announcement, and the file keeps its time.
    backdateSettings();
    // Two things must stay as they are: the signal count remains 1 and the file keeps its
    // backdated time, so it was not even rewritten with equal contents.
    settings.setAgentBuildConcurrency(3);
    EXPECT_EQ(budgets.count(), 1);
    EXPECT_EQ(settingsModified(), 1000000000);

    settings.setAgentBuildLimitEnabled(false);
    EXPECT_EQ(settingsFile()["enabled"], false);
}

TEST_F(AgentResourceMonitorTest, MemoryPressureLowersTheBudgetAndItsEndRestoresIt)
{
    settings.setAgentBuildConcurrency(4);
    // The whole file is kept, so the end of the strain has to bring back each entry and not just
    // the concurrency.
    const Json before = settingsFile();
    // Critical memory overrides the user's setting: the 4 builds allowed fall to 1.
    monitor.apply({.memory = Memory::critical});
    const Json strained = settingsFile();
    EXPECT_EQ(strained["concurrency"], 1);
    EXPECT_EQ(strained["reason"], "memory");
    EXPECT_EQ(strained["background"], true);
    EXPECT_EQ(strained["jobs"], 2);
    // Each sample replaces the one before it; fields left out go back to their defaults.
    monitor.apply({.memory = Memory::warning, .thermal = Thermal::serious, .lowPower = true});
    EXPECT_EQ(settingsFile()["reason"], "memory") << "memory names the reason over heat and power";
    monitor.apply({});
    EXPECT_EQ(settingsFile(), before);
}

TEST_F(AgentResourceMonitorTest, TheLoadIsPublishedToOneDecimalWhenItChanges)
{
    // One decimal, with a half going up: 8.04 becomes 8.0 and 8.05 becomes 8.1.
    EXPECT_DOUBLE_EQ(AgentResourceMonitor::roundedLoad(8.04), 8.0);
    EXPECT_DOUBLE_EQ(AgentResourceMonitor::roundedLoad(8.05), 8.1);
    EXPECT_DOUBLE_EQ(AgentResourceMonitor::roundedLoad(0), 0.0);
    QSignalSpy loads(&monitor, &AgentResourceMonitor::loadChanged);
    QSignalSpy budgets(&monitor, &AgentResourceMonitor::budgetChanged);
    monitor.apply({.load = 3.2});
    // The same load a second time sends no signal, so the count stays at 1.
    monitor.apply({.load = 3.2});
    EXPECT_EQ(loads.count(), 1);
    EXPECT_EQ(budgets.count(), 0) << "the load alone leaves the budget";
    EXPECT_DOUBLE_EQ(monitor.load(), 3.2);
}

TEST_F(AgentResourceMonitorTest, StartingTwiceStartsOnceAndTheMachineCanBeRead)
{
    // Its own monitor: the shared one's readings of the real machine would reach the other tests.
    AgentResourceMonitor started(monitor.cores());
    const auto releaseNothing = [](const QDateTime&) {};
    started.start(releaseNothing);
    // The timers are counted after the first start; the second one must add none, or the machine
    // would be sampled twice as often.
    const qsizetype timers = started.findChildren<QTimer*>().size();
    started.start(releaseNothing);
    EXPECT_EQ(started.findChildren<QTimer*>().size(), timers);
    // What the sampler reads of the real machine.
    const AgentResourceMonitor::Sample reading = AgentResourceMonitor::sample(monitor.cores());
    EXPECT_GE(reading.load, 0.0);
    // A sample comes already rounded, so rounding it again changes nothing.
    EXPECT_DOUBLE_EQ(reading.load, AgentResourceMonitor::roundedLoad(reading.load));
}

TEST_F(AgentResourceMonitorTest, InstallingBuildToolsBringsTheSettingsFirst)
{
    // Removed first, so that the file found afterwards can only have come from the install.
    QFile::remove(AgentBuildTools::configurationPath());
    const QString folder = test::home() + QStringLiteral("/agent-tools");
    AgentBuildTools::install(folder);
    EXPECT_TRUE(QFileInfo::exists(AgentBuildTools::configurationPath()));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/make")).isExecutable());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/_mirovanti-heavy.py")));

    // A folder that cannot be made is logged, never thrown.
    QFile blocker(test::home() + QStringLiteral("/blocker"));
    // A plain file now stands where the parent folder would have to be, so "/blocker/tools" cannot
    // be created.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AgentBuildTools::install(blocker.fileName() + QStringLiteral("/tools"));
}

TEST_F(AgentResourceMonitorTest, TheLaunchStartsTheMonitorFirst)
{
    ProjectStore store(test::home() + QStringLiteral("/projects.json"));
    AppDelegate delegate(store);
    // Only the list of steps is asked for; this test runs none of them.
    const std::vector<AppDelegate::LaunchStep> steps = delegate.launchSequence();
    // The list must not be empty, since front() on an empty vector is undefined.
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front().name, QStringLiteral("AgentResourceMonitor.start"));
}

} // namespace
