// The phone's system screen: this computer's readings and the build jobs.

#include "app/PhoneAPI/PhoneSystem.h"
#include "core/Agent/BuildJob.h"
#include "core/System/SystemMonitor.h"

#include "tests/app/PhoneAPI/PhoneRouteCall.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace mirovanti;

namespace {

// Just the method is set, which is enough for the handlers the tests call directly.
PhoneRequest request(const QString& method)
{
    PhoneRequest made;
    made.method = method;
    return made;
}

// A folder laid out like / with what the monitor reads, on an uptime the test moves.
struct SampledMachine {
    QTemporaryDir root;
    // In seconds. The monitor reads it through the lambda in sources(), so a test can age a lease
    // without waiting.
    double now = 1000;

    SampledMachine()
    {
        // The total of 1000 kB comes back as 1024000 bytes in the snapshot's memoryTotal.
        write("proc/meminfo", "MemTotal: 1000 kB\nMemAvailable: 250 kB\nSwapTotal: 100 kB\nSwapFree: 40 kB\n");
        write("proc/loadavg", "0.75 0.5 0.25 1/100 4242\n");
        write("proc/stat", "cpu 100 0 0 100 0 0 0 0\n");
        write("proc/net/dev", "Inter-| Receive\n face |bytes\n");
        write("proc/self/stat", "1 (app) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 5 0 25\n");
    }

    // A void function because ASSERT_TRUE returns from it, which can't be done in a constructor; a
    // failure ends this write and not the constructor. The file closes on return, so its text is
    // there before a monitor reads it.
    void write(const QString& relative, const QByteArray& text) const
    {
        const QString path = root.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // Temperature, disk and core count are fixed, so they don't depend on the real machine. The
    // uptime lambda keeps a pointer to this object, which must therefore outlive the monitor and
    // not be moved: declare the machine first.
    SystemMonitor::Sources sources()
    {
        SystemMonitor::Sources sources;
        sources.root = root.path();
        sources.uptime = [this] { return now; };
        sources.temperature = [] { return std::optional<double>(); };
        sources.disk = [] { return std::pair<uint64_t, uint64_t>(60, 100); };
        sources.cores = 2;
        return sources;
    }
};

TEST(PhoneSystem, TheSnapshotHasItsEighteenKeysAndTheNewestThirtyCPUValues)
{
    // More memory used than there is must pass through unclamped, while NaN and infinity, which
    // JSON can't express, must become null.
    SystemSnapshot snapshot;
    snapshot.cpuUsage = 0.25;
    snapshot.memoryUsed = std::numeric_limits<uint64_t>::max();
    snapshot.memoryTotal = 16;
    snapshot.loadAverage = std::numeric_limits<double>::quiet_NaN();
    snapshot.networkUp = std::numeric_limits<double>::infinity();
    snapshot.thermalState = MacLoadPolicy::Thermal::serious;
    std::vector<double> history;
    // 40 values from 0.00 to 0.39: dropping the oldest ten leaves 0.10 at the front and 0.39 at
    // the back.
    for (int i = 0; i < 40; ++i)
        history.push_back(i / 100.0);

    const Json answer = PhoneSystem::payload(snapshot, history, QStringLiteral("Studio"));
    EXPECT_EQ(answer["name"], "Studio");
    ASSERT_EQ(answer["history"].size(), 30u);
    EXPECT_EQ(answer["history"].front(), 0.10);
    EXPECT_EQ(answer["history"].back(), 0.39);
    const Json& shown = answer["snapshot"];
    std::vector<std::string> keys;
    for (const auto& [key, value] : shown.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string> { "appCPU", "appMemory", "batteryCharging", "batteryLevel",
                  "batteryMinutesRemaining", "cpuUsage", "diskTotal", "diskUsed", "loadAverage", "memoryTotal",
                  "memoryUsed", "networkDown", "networkUp", "swapTotal", "swapUsed", "temperature", "thermalState",
                  "uptime" }));
    EXPECT_EQ(shown["cpuUsage"], 0.25);
    EXPECT_EQ(shown["memoryUsed"], std::numeric_limits<uint64_t>::max());
    EXPECT_TRUE(shown["loadAverage"].is_null()) << "a reading that is not a number";
    EXPECT_TRUE(shown["networkUp"].is_null());
    EXPECT_EQ(shown["thermalState"], "serious");
    // Without a battery or a sensor.
    EXPECT_TRUE(shown["batteryLevel"].is_null());
    EXPECT_TRUE(shown["batteryMinutesRemaining"].is_null());
    EXPECT_TRUE(shown["temperature"].is_null());
    EXPECT_EQ(shown["batteryCharging"], false);
    EXPECT_TRUE(dumpJson(answer).size() > 0) << "the answer can be written";

    // The second round covers a thermal value that comes out as unknown, a battery that is
    // present, and a history shorter than thirty, which is returned as it is and not padded.
    snapshot.cpuUsage = std::numeric_limits<double>::quiet_NaN();
    snapshot.thermalState = MacLoadPolicy::Thermal(7);
    snapshot.batteryLevel = 0.5;
    snapshot.batteryMinutesRemaining = 90;
    const Json odd = PhoneSystem::payload(snapshot, { 0.5, 0.25 }, QStringLiteral("Studio"));
    EXPECT_TRUE(odd["snapshot"]["cpuUsage"].is_null());
    EXPECT_EQ(odd["snapshot"]["thermalState"], "unknown");
    EXPECT_EQ(odd["snapshot"]["batteryLevel"], 0.5);
    EXPECT_EQ(odd["snapshot"]["batteryMinutesRemaining"], 90);
    EXPECT_EQ(odd["history"], Json::parse("[0.5,0.25]"));
}

TEST(PhoneSystem, AReadingKeepsSamplingWhileThePhoneLooksAndAPostRenewsNothing)
{
    SampledMachine machine;
    SystemMonitor monitor(machine.sources());
    const PhoneResponse refused = PhoneSystem::system(request(QStringLiteral("POST")), monitor, "Studio");
    EXPECT_EQ(refused.status, 405);
    EXPECT_EQ(refused.payload, Json({ { "error", "Use GET" } }));
    // The method is compared by case, so get is refused like POST. Both refusals come before the
    // lease is touched.
    EXPECT_EQ(PhoneSystem::system(request(QStringLiteral("get")), monitor, "Studio").status, 405);
    EXPECT_FALSE(monitor.isSampling()) << "a refused request renews no lease";

    const PhoneResponse answered = PhoneSystem::system(request(QStringLiteral("GET")), monitor, "Studio");
    EXPECT_EQ(answered.status, 200);
    EXPECT_TRUE(monitor.isSampling());
    EXPECT_EQ(answered.payload["history"].size(), 1u) << "sampling started with one sample";
    EXPECT_EQ(answered.payload["snapshot"]["memoryTotal"], 1024000u);

    // The lease runs 20 s from the GET at 1000: at 1019.5 sampling goes on, at exactly 1020 it
    // ends. Moving the clock does nothing by itself; updateSampling() acts on it.
    machine.now += 19.5;
    monitor.updateSampling();
    EXPECT_TRUE(monitor.isSampling());
    machine.now += 0.5;
    monitor.updateSampling();
    EXPECT_FALSE(monitor.isSampling()) << "20 s after the phone looked, with no window showing";
    // A slow read may still be using the sources, so it has to finish before the machine goes out
    // of scope.
    ASSERT_TRUE(test::waitUntil([&] { return !monitor.slowReadInFlight(); }));
}

TEST(PhoneSystem, BuildsListTheQueuedAndRunningJobsWithHomeShortened)
{
    // The last argument has both the home folder and a space in it, and must come out as '~/x y'.
    // Names and start time stay unset, to bring out the fallbacks.
    const auto job = [](const QString& id, const QString& state) {
        BuildJob made;
        made.id = id;
        made.state = state;
        made.cwd = QStringLiteral("/home/u/shop");
        made.args = { QStringLiteral("make"), QStringLiteral("-C"), QStringLiteral("/home/u/x y") };
        made.queuedAt = 1700000000.5;
        return made;
    };
    BuildJob running = job("b1", "running");
    running.projectName = QStringLiteral("Shop");
    running.threadName = QStringLiteral("Fix /home/u/login");
    running.startedAt = 1700000001;
    const BuildJob queued = job("b2", "queued");
    const BuildJob finished = job("b3", "finished");
    BuildJob wild = job("b4", "running");
    // The order given is kept, without the finished job. Load is rounded, 123.6 to 124, and
    // becomes 0 when it is absent (b2) or infinite (b4). Without a project name the last folder of
    // cwd stands in, here shop. Home has a trailing slash in this call and none in the later ones.
    const Json answer = PhoneSystem::buildPayload({ running, finished, queued, wild },
        { { "b1", 123.6 }, { "b4", std::numeric_limits<double>::infinity() } }, QStringLiteral("/home/u/"));

    EXPECT_EQ(answer, Json::parse(R"({"jobs":[
        {"id":"b1","command":"make -C '~/x y'","projectName":"Shop","threadName":"Fix ~/login","state":"running",
         "queuedAt":1700000000.5,"startedAt":1700000001.0,"cpu":124},
        {"id":"b2","command":"make -C '~/x y'","projectName":"shop","threadName":"Thread","state":"queued",
         "queuedAt":1700000000.5,"startedAt":null,"cpu":0},
        {"id":"b4","command":"make -C '~/x y'","projectName":"shop","threadName":"Thread","state":"running",
         "queuedAt":1700000000.5,"startedAt":null,"cpu":0}]})"));
    EXPECT_EQ(PhoneSystem::buildPayload({}, {}, QStringLiteral("/home/u")), Json::parse(R"({"jobs":[]})"));

    // Starts with the one queued job, so a GET has exactly one to list.
    BuildJobs jobs(test::home() + QStringLiteral("/jobs"), std::vector<BuildJob> { queued });
    EXPECT_EQ(PhoneSystem::builds(request(QStringLiteral("POST")), jobs, QStringLiteral("/home/u")).payload,
        Json({ { "error", "Use GET" } }));
    EXPECT_EQ(PhoneSystem::builds(request(QStringLiteral("GET")), jobs, QStringLiteral("/home/u")).payload["jobs"].size(), 1u);
}

TEST(PhoneSystem, TheComputerIsCalledByItsPrettyName)
{
    const QString info = test::home() + QStringLiteral("/machine-info");
    QFile file(info);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The outer quotes must go, the escaped ones lose their backslashes, and the apostrophe stays
    // as it is.
    file.write("CHASSIS=laptop\nPRETTY_HOSTNAME=\"Ada's \\\"Studio\\\"\"\n");
    file.close();
    EXPECT_EQ(PhoneSystem::computerName(info), QStringLiteral("Ada's \"Studio\""));
    // A missing file falls back to the host name, or to a fixed text where that is empty, so the
    // expected value depends on the machine running the test.
    const QString fallback = QSysInfo::machineHostName().isEmpty() ? QStringLiteral("This computer")
                                                                   : QSysInfo::machineHostName();
    EXPECT_EQ(PhoneSystem::computerName(info + QStringLiteral(".missing")), fallback);
}

TEST(PhoneSystem, BothRoutesAnswerAPairedPhone)
{
    test::PhoneRouteCall call;
    // The test sets no readings or jobs itself, so it checks their shape and not their values: 18
    // keys, a name that is a string, an array of jobs.
    const test::PhoneAnswer system = call("GET", "system");
    EXPECT_EQ(system.status, 200);
    EXPECT_EQ(system.body["snapshot"].size(), 18u);
    EXPECT_TRUE(system.body["name"].is_string());
    const test::PhoneAnswer refused = call("DELETE", "system/builds");
    EXPECT_EQ(refused.status, 405);
    EXPECT_EQ(refused.reason, "Bad Request");
    EXPECT_EQ(refused.body, Json({ { "error", "Use GET" } }));
    EXPECT_TRUE(call("GET", "system/builds").body["jobs"].is_array());
}

} // namespace
