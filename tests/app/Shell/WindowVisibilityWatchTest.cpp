/*
 * Checks that a window's visibility reaches a SystemMonitor through WindowVisibilityWatch: showing
 * starts sampling, minimising or hiding stops it. The callback logs each report and passes it to
 * the monitor, which reads from stub sources under an empty folder. The monitor is declared before
 * the watch, so it outlives the callback that uses it.
 */
#include "app/Shell/WindowVisibilityWatch.h"
#include "core/System/SystemMonitor.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

using namespace mirovanti;

TEST(WindowVisibilityWatch, AMinimisedWindowStopsSamplingAndARestoredOneStartsIt)
{
    // Only this test's window counts.
    for (QWidget* other : QApplication::topLevelWidgets())
        other->hide();
    QTemporaryDir root;
    double now = 100;
    SystemMonitor::Sources sources;
    sources.root = root.path();
    sources.uptime = [&now] { return now; };
    sources.temperature = [] { return std::optional<double>(); };
    sources.disk = [] { return std::pair<uint64_t, uint64_t>(); };
    SystemMonitor monitor(sources);
    std::vector<bool> reports;
    WindowVisibilityWatch watch([&](bool visible) {
        reports.push_back(visible);
        monitor.setAppVisible(visible);
    });
    EXPECT_EQ(reports, std::vector<bool> { false });

    QWidget window;
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return monitor.isSampling(); }));

    window.showMinimized();
    ASSERT_TRUE(test::waitUntil([&] { return !monitor.isSampling(); }));
    window.showNormal();
    ASSERT_TRUE(test::waitUntil([&] { return monitor.isSampling(); }));
    window.hide();
    ASSERT_TRUE(test::waitUntil([&] { return !monitor.isSampling(); }));
    // One report a change and no repeats, beginning with the false sent on construction.
    EXPECT_EQ(reports, (std::vector<bool> { false, true, false, true, false }));
    // Waited for so that no read is under way when the monitor and the folder are torn down.
    ASSERT_TRUE(test::waitUntil([&] { return !monitor.slowReadInFlight(); }));
}
