/*
 * Gives tests their paths, shells, ports, waits and process checks. Much of it rests on state
 * outside the function called: the home directory, the environment, lock files under /tmp and
 * /proc. A port slot is taken on the first request and kept until the process ends, while the
 * clearing functions reset what tests sharing one home would otherwise inherit. Failures are
 * reported through gtest from inside the helpers, and most of them still return a value, so a
 * caller may go on with an empty one.
 */
#include "tests/support/TestEnvironment.h"
#include "tests/support/HermeticShell.h"

#include "core/Foundation/Defaults.h"
#include "core/Models/AppPaths.h"
#include "core/System/ProcessTable.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <condition_variable>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace mirovanti::test {

QString sourceDir() { return QStringLiteral(MIROVANTI_TEST_SOURCE_DIR); }

QString fixture(const QString& relative) { return sourceDir() + QStringLiteral("/fixtures/") + relative; }

QStringList fixtureLines(const QString& relative)
{
    QFile file(fixture(relative));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read the fixture " << relative.toStdString();
        return {};
    }
    QStringList lines;
    // Splitting on newlines leaves an empty last piece when the file ends in one; the check drops
    // it along with blank lines.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            lines << QString::fromUtf8(line);
    return lines;
}

QString fake(const QString& name) { return sourceDir() + QStringLiteral("/fakes/") + name; }

QString mirovantiExecutable()
{
    const QString fromEnv = qEnvironmentVariable("MIROVANTI_EXECUTABLE");
    // A variable set to nothing counts as unset here.
    return fromEnv.isEmpty() ? QStringLiteral(MIROVANTI_BINARY_DIR "/mirovanti") : fromEnv;
}

QString home() { return QDir::homePath(); }

QString hermeticShell()
{
    // Each call rewrites the file from scratch, so whatever a test added to .bashrc before is
    // lost.
    QFile rc(QDir::homePath() + QStringLiteral("/.bashrc"));
    if (!rc.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot write " << rc.fileName().toStdString();
    rc.write(QByteArray("PS1='") + shellPrompt + " '\nPS2='> '\nunset PROMPT_COMMAND\n");
    return fake(QStringLiteral("home-bash"));
}

namespace {

// Below the system's own choices (from 32768), with room for the dev servers' 21 tries each.
constexpr int portSlots = 400;
// With 400 slots the phone ports run from 20000 to 20399 and the dev server ports from 20400 to
// 28799 (20400 + 399 * 21 + 20), so the two ranges never overlap.
constexpr int firstPhonePort = 20000;
constexpr int firstDevServerPort = firstPhonePort + portSlots;
constexpr int devServerPortsPerSlot = 21;

// The slot's lock goes with the process, however it ends; the program it starts does not inherit it.
int portSlot()
{
    // The static initializer runs once per process, so each later call gets the same slot, or the
    // same -1.
    static const int taken = [] {
        const QString folder = QStringLiteral("/tmp/mirovanti-test-ports");
        QDir().mkpath(folder);
        for (int slot = 0; slot < portSlots; ++slot) {
            const QByteArray path = QFile::encodeName(folder + QStringLiteral("/%1.lock").arg(slot));
            const int lock = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (lock < 0)
                continue;
            // LOCK_NB makes a held slot fail at once, and the loop moves to the next. On success
            // the descriptor stays open on purpose: closing it would release the lock.
            if (::flock(lock, LOCK_EX | LOCK_NB) == 0)
                return slot;
            ::close(lock);
        }
        return -1;
    }();
    return taken;
}

} // namespace

QMap<QString, QString> programPorts()
{
    const int slot = portSlot();
    if (slot < 0) {
        ADD_FAILURE() << "every port slot under /tmp/mirovanti-test-ports is held";
        return {};
    }
    // Slot 3, for example, gives phone port 20003 and dev ports from 20463 up to 20483; slot 4
    // starts at 20484.
    return {{QStringLiteral("MIROVANTI_PHONE_PORT"), QString::number(firstPhonePort + slot)},
            {QStringLiteral("MIROVANTI_DEV_PORT"), QString::number(firstDevServerPort + slot * devServerPortsPerSlot)}};
}

void clearDefaults(Defaults& defaults)
{
    for (const QString& key : defaults.keys())
        defaults.remove(key);
}

void clearStandardDefaults()
{
    clearDefaults(Defaults::standard());
    // Has to follow the clearing, which would remove it.
    Defaults::standard().setValue(QStringLiteral("mirovanti.onboarding.googleStepDone"), true);
}

void clearSavedProjects()
{
    const QString saved = AppPaths::support(QStringLiteral("projects.json"));
    ASSERT_TRUE(!QFile::exists(saved) || QFile::remove(saved)) << saved.toStdString();
}

bool waitedOnFifo(const QString& path, const std::function<void()>& work)
{
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    bool waited = false;
    std::thread watchdog([&] {
        std::unique_lock held(lock);
        // The predicate covers work that finishes before the watchdog starts waiting, when the
        // notification would reach nobody.
        if (finished.wait_for(held, std::chrono::seconds(60), [&] { return done; }))
            return;
        // Written without a race: the caller reads it only after the join.
        waited = true;
        // A reader blocked in its open counts as one: this open succeeds and frees it.
        const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
    });
    work();
    {
        const std::lock_guard held(lock);
        done = true;
    }
    finished.notify_one();
    watchdog.join();
    return waited;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Without it, WaitForMoreEvents could sleep past the deadline in an idle loop.
    QTimer tick; // wakes the wait below when nothing else does
    tick.start(10);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

qsizetype openDescriptorCount()
{
    // System is needed for pipes, sockets and devices, which Files alone leaves out.
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot).size();
}

bool processGone(qint32 pid)
{
    const auto info = ProcessTable::info(pid);
    return !info || info->state == 'Z';
}

// Whether this process started `pid`, directly or through the keeper a child runs under.
static bool startedByThisProcess(const ProcessInfo& info)
{
    std::optional<ProcessInfo> ancestor = info;
    // Looks at up to three parents: a direct child matches at depth 0, one under a keeper at depth
    // 1. Reaching pid 1 ends the climb.
    for (int depth = 0; ancestor && ancestor->parentPid > 1 && depth < 3; ++depth) {
        if (ancestor->parentPid == qint32(::getpid()))
            return true;
        ancestor = ProcessTable::info(ancestor->parentPid);
    }
    return false;
}

QList<qint32> runningChildrenIn(const QString& command, const QString& folder)
{
    // The kernel reports a working directory with symlinks resolved, so the folder must be
    // resolved too before comparing.
    const QString wanted = QFileInfo(folder).canonicalFilePath();
    QList<qint32> found;
    for (const qint32 pid : ProcessTable::pids()) {
        // A process can end between the listing and this lookup, hence the check for an empty
        // result.
        const auto info = ProcessTable::info(pid);
        if (info && startedByThisProcess(*info) && info->command == command && info->state != 'Z'
            && QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid)) == wanted)
            found << pid;
    }
    return found;
}

bool inARunOfItsOwn()
{
    static const char* const marker = "MIROVANTI_TEST_OWN_RUN";
    if (qEnvironmentVariableIsSet(marker))
        return true;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(marker), QStringLiteral("1"));
    // Its own home, not this process's; the one test once, whatever gtest settings this run took from
    // its environment (a repeat, a report file of its own).
    environment.remove(QStringLiteral("MIROVANTI_TEST_HOME"));
    for (const QString& name : environment.keys())
        if (name.startsWith(QLatin1String("GTEST_")))
            environment.remove(name);
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(test->test_suite_name()),
                                                         QString::fromUtf8(test->name()))});
    const bool ran = run.waitForStarted(-1) && run.waitForFinished(-1);
    const QByteArray output = run.readAll();
    // The exit code alone is not enough: a filter that matches nothing, or a skipped test, also
    // exits with 0 but reports no passed test.
    EXPECT_TRUE(ran && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0
                && output.contains("[  PASSED  ] 1 test"))
        << output.toStdString();
    return false;
}

bool onCI() { return qgetenv("CI").compare("true", Qt::CaseInsensitive) == 0; }

} // namespace mirovanti::test
