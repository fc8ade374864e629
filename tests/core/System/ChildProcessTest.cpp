#include "core/Agent/AgentProcessPolicy.h"
#include "core/System/ChildProcess.h"
#include "core/System/ProcessTable.h"
#include "core/System/UniqueFd.h"
#include "tests/support/ModelStandIn.h"
#include "tests/support/RealPeer.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace mirovanti;
using Stdio = ChildProcess::Stdio;

namespace {

// Everything up to end of file (or EIO, which a terminal reports once the child side is gone).
QByteArray readToEnd(int fd)
{
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count > 0)
            bytes.append(buffer, count);
        else if (count == 0 || errno != EINTR)
            return bytes;
    }
}

// The bits of a "SigIgn:" line of /proc/<pid>/status.
quint64 ignoredSignalMask(const QByteArray& line)
{
    bool ok = false;
    const quint64 bits = line.mid(line.indexOf(':') + 1).trimmed().toULongLong(&ok, 16);
    EXPECT_TRUE(ok) << line.constData();
    return bits;
}

ChildProcess::Options shell(const QString& script, const QStringList& arguments = {})
{
    ChildProcess::Options options;
    options.executable = QStringLiteral("/bin/sh");
    options.arguments = QStringList { QStringLiteral("-c"), script, QStringLiteral("sh") } + arguments;
    options.environment = ChildProcess::currentEnvironment();
    options.stdoutMode = Stdio::pipe();
    return options;
}

} // namespace

TEST(ChildProcess, RunsTheExecutableWithItsArgumentsEnvironmentAndFolder)
{
    QTemporaryDir folder;
    auto options
        = shell(QStringLiteral("printf '%s|%s|%s' \"$1\" \"$GREETING\" \"$(pwd)\""), { QStringLiteral("a b") });
    options.environment = { { QStringLiteral("GREETING"), QStringLiteral("hello there") },
        { QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin") } };
    options.workingDirectory = folder.path();
    auto child = ChildProcess::start(options);
    UniqueFd out(child->takeStdout());
    EXPECT_EQ(child->takeStdout(), -1);
    EXPECT_EQ(readToEnd(out.get()), QStringLiteral("a b|hello there|%1").arg(folder.path()).toUtf8());
    EXPECT_TRUE(child->waitForFinished());
    EXPECT_EQ(child->exitStatus(), (ChildProcess::ExitStatus { false, 0 }));
}

TEST(ChildProcess, ReportsHowTheChildEnded)
{
    const struct {
        const char* script;
        ChildProcess::ExitStatus status;
    } cases[] = {
        { "exit 0", { false, 0 } },
        { "exit 3", { false, 3 } },
        { "kill -TERM $$", { true, SIGTERM } },
        { "kill -KILL $$", { true, SIGKILL } },
    };
    for (const auto& c : cases) {
        auto child = ChildProcess::start(shell(QString::fromUtf8(c.script)));
        ASSERT_TRUE(child->waitForFinished(5000)) << c.script;
        EXPECT_EQ(child->exitStatus(), c.status) << c.script;
    }
}

TEST(ChildProcess, LaunchFailuresThrowAndLeaveNoDescriptorOpen)
{
    QTemporaryDir folder;
    const QString notExecutable = folder.filePath(QStringLiteral("data.txt"));
    QFile file(notExecutable);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    const struct {
        QString executable;
        QString folder;
        QStringList arguments;
        QString message;
    } cases[] = {
        { QStringLiteral("/no/such/program"), {}, {},
            QStringLiteral("Could not start /no/such/program: No such file or directory") },
        { notExecutable, {}, {}, QStringLiteral("Could not start %1: Permission denied").arg(notExecutable) },
        { QStringLiteral("/bin/true"), QStringLiteral("/no/such/folder"), {},
            QStringLiteral("Could not start /bin/true in /no/such/folder: No such file or directory") },
        { QStringLiteral("/bin/echo"), {}, { QStringLiteral("a") + QChar(0) + QStringLiteral("b") },
            QStringLiteral("Could not start /bin/echo: an argument holds a NUL character.") },
    };
    for (const auto& c : cases) {
        const qsizetype before = test::openDescriptorCount();
        ChildProcess::Options options;
        options.executable = c.executable;
        options.arguments = c.arguments;
        options.workingDirectory = c.folder;
        options.stdinMode = Stdio::pipe();
        options.stdoutMode = Stdio::pipe();
        options.stderrMode = Stdio::pipe();
        try {
            ChildProcess::start(options);
            ADD_FAILURE() << "started " << c.executable.toStdString();
        } catch (const ChildProcessError& e) {
            EXPECT_EQ(e.kind(), ChildProcessError::Kind::Launch);
            EXPECT_EQ(e.message(), c.message);
        }
        // Keepers of earlier tests may leave meanwhile, their pipes closed by the reaper.
        EXPECT_LE(test::openDescriptorCount(), before) << c.executable.toStdString();
    }
}

TEST(ChildProcess, EmitsFinishedOnTheOwningThread)
{
    auto child = ChildProcess::start(shell(QStringLiteral("exit 7")));
    std::optional<ChildProcess::ExitStatus> seen;
    QObject::connect(child.get(), &ChildProcess::finished, [&](ChildProcess::ExitStatus status) {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        seen = status;
    });
    ASSERT_TRUE(test::waitUntil([&] { return seen.has_value(); }));
    EXPECT_EQ(*seen, (ChildProcess::ExitStatus { false, 7 }));
    EXPECT_EQ(child->exitStatus(), seen);
}

TEST(ChildProcess, StdinWritesNeverBlockAndArriveInOrder)
{
    // The child reads nothing until every write has returned, so a write that
    // waited for the pipe would never return.
    QTemporaryDir folder;
    const QString go = folder.filePath(QStringLiteral("go"));
    auto options = shell(QStringLiteral("while [ ! -e \"$1\" ]; do sleep 0.01; done; cat"), {go});
    options.stdinMode = Stdio::pipe();
    auto child = ChildProcess::start(options);
    UniqueFd out(child->takeStdout());

    QByteArray expected;
    for (char letter = 'a'; letter <= 'h'; ++letter) {
        const QByteArray block(256 * 1024, letter);
        child->write(block);
        expected += block;
    }
    child->closeStdin();
    QFile(go).open(QIODevice::WriteOnly);

    // The buffer drains through this thread's event loop while another thread reads.
    QByteArray received;
    std::thread reader([&] { received = readToEnd(out.get()); });
    ASSERT_TRUE(test::waitUntil([&] { return child->exitStatus().has_value(); }));
    reader.join();
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
    EXPECT_EQ(child->exitStatus(), (ChildProcess::ExitStatus { false, 0 }));
}

TEST(ChildProcess, ClosingStdinEndsTheChildsInput)
{
    auto options = shell(QStringLiteral("cat; echo done"));
    options.stdinMode = Stdio::pipe();
    auto child = ChildProcess::start(options);
    UniqueFd out(child->takeStdout());
    child->write("line\n");
    child->closeStdin();
    EXPECT_EQ(readToEnd(out.get()), QByteArray("line\ndone\n"));
    EXPECT_TRUE(child->waitForFinished(5000));
    try {
        child->write("late");
        ADD_FAILURE() << "wrote after close";
    } catch (const ChildProcessError& e) {
        EXPECT_EQ(e.kind(), ChildProcessError::Kind::StdinClosed);
    }
}

TEST(ChildProcess, WriteToAChildThatClosedItsInputFailsAtOnce)
{
    auto options = shell(QStringLiteral("exec 0<&-; echo closed; sleep 5"));
    options.stdinMode = Stdio::pipe();
    auto child = ChildProcess::start(options);
    UniqueFd out(child->takeStdout());
    char buffer[16];
    ASSERT_GT(read(out.get(), buffer, sizeof buffer), 0);
    try {
        child->write("anyone there?");
        ADD_FAILURE() << "the write went through";
    } catch (const ChildProcessError& e) {
        EXPECT_EQ(e.kind(), ChildProcessError::Kind::StdinWrite);
        EXPECT_EQ(e.systemError(), EPIPE);
    }
    child->sendSignal(SIGKILL);
    EXPECT_TRUE(child->waitForFinished(5000));
}

TEST(ChildProcess, SignalsReachTheWholeProcessGroup)
{
    auto options = shell(QStringLiteral("sleep 30 & echo $!; wait"));
    options.newProcessGroup = true;
    auto child = ChildProcess::start(options);
    UniqueFd out(child->takeStdout());
    QByteArray line;
    char c;
    while (read(out.get(), &c, 1) == 1 && c != '\n')
        line += c;
    const qint32 grandchild = line.toInt();
    ASSERT_GT(grandchild, 0);
    EXPECT_EQ(ProcessTable::info(child->pid())->groupId, child->pid());
    EXPECT_EQ(ProcessTable::info(grandchild)->groupId, child->pid());
    EXPECT_EQ(ProcessTable::info(child->pid())->ownerUid, getuid());

    child->sendSignal(SIGTERM, true);
    ASSERT_TRUE(child->waitForFinished(5000));
    EXPECT_EQ(child->exitStatus(), (ChildProcess::ExitStatus { true, SIGTERM }));
    EXPECT_TRUE(test::waitUntil([&] { return test::processGone(grandchild); }));
}

TEST(ChildProcess, SetsThePriorityBeforeExec)
{
    auto options = shell(QStringLiteral("exec sleep 5"));
    options.niceness = 7;
    auto child = ChildProcess::start(options);
    EXPECT_EQ(ProcessTable::info(child->pid())->niceness, 7);
    child->sendSignal(SIGKILL);
    EXPECT_TRUE(child->waitForFinished(5000));
}

TEST(ChildProcess, ChildrenGetBackTheDescriptorLimitTheProgramStartedWith)
{
    rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    if (before.rlim_max <= 1024)
        GTEST_SKIP() << "the hard descriptor limit leaves nothing to raise";
    // As a desktop session starts the program.
    const rlimit desktop { 1024, before.rlim_max };
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &desktop), 0);
    EXPECT_EQ(ChildProcess::raiseDescriptorLimit(), before.rlim_max);
    rlimit now {};
    getrlimit(RLIMIT_NOFILE, &now);
    EXPECT_EQ(now.rlim_cur, before.rlim_max);
    auto child = ChildProcess::start(shell(QStringLiteral("ulimit -Sn; ulimit -Hn")));
    const UniqueFd out(child->takeStdout());
    const QByteArray limits = readToEnd(out.get());
    EXPECT_TRUE(child->waitForFinished(5000));
    EXPECT_EQ(limits, "1024\n" + QByteArray::number(qulonglong(before.rlim_max)) + "\n");
    setrlimit(RLIMIT_NOFILE, &before);
}

TEST(ChildProcess, SendsStreamsWhereTheyAreAsked)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("out.txt"));
    UniqueFd file(open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    auto options = shell(QStringLiteral("read word; echo \"out $word\"; echo err >&2"));
    options.stdinMode = Stdio::null();
    options.stdoutMode = Stdio::descriptor(file.get());
    options.stderrMode = Stdio::toStdout();
    auto child = ChildProcess::start(options);
    EXPECT_EQ(child->takeStdout(), -1);
    ASSERT_TRUE(child->waitForFinished(5000));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("out \nerr\n"));
}

TEST(ChildProcess, ChildrenGetTheDefaultSigpipeAndNoStrayDescriptors)
{
    // The test program ignores SIGPIPE, as the application does, and holds a
    // descriptor without close-on-exec.
    UniqueFd stray(open("/dev/null", O_RDONLY));
    auto options = shell(QStringLiteral("yes | head -c 3 >/dev/null; ls /proc/$$/fd"));
    options.stderrMode = Stdio::pipe();
    auto child = ChildProcess::start(options);
    UniqueFd out(child->takeStdout()), err(child->takeStderr());
    const QList<QByteArray> descriptors = readToEnd(out.get()).split('\n');
    EXPECT_EQ(readToEnd(err.get()), QByteArray()); // no "Broken pipe" complaint from yes
    EXPECT_FALSE(descriptors.contains(QByteArray::number(stray.get())));
    EXPECT_TRUE(child->waitForFinished(5000));
}

TEST(ChildProcess, IgnoredPipeAndFileSizeSignalsAreTheDefaultInTheChild)
{
    // Ignored dispositions survive exec unless the launcher resets them.
    std::signal(SIGXFSZ, SIG_IGN);
    ChildProcess::Options options;
    options.executable = QStringLiteral("/bin/grep");
    options.arguments = { QStringLiteral("^SigIgn:"), QStringLiteral("/proc/self/status") };
    options.stdoutMode = Stdio::pipe();
    auto child = ChildProcess::start(options);
    UniqueFd out(child->takeStdout());
    const QByteArray line = readToEnd(out.get());
    std::signal(SIGXFSZ, SIG_DFL);
    const quint64 ignored = ignoredSignalMask(line);
    EXPECT_EQ(ignored & (quint64(1) << (SIGPIPE - 1)), 0u);
    EXPECT_EQ(ignored & (quint64(1) << (SIGXFSZ - 1)), 0u);
    EXPECT_TRUE(child->waitForFinished(5000));
}

TEST(ChildProcess, RunsOnAPseudoTerminal)
{
    auto options = shell(QStringLiteral("stty size; test -t 0 && test -t 1 && echo terminal"));
    options.pty = ChildProcess::PtySize { 100, 30 };
    auto child = ChildProcess::start(options);
    EXPECT_EQ(child->takeStdout(), -1);
    UniqueFd master(child->takePty());
    ASSERT_TRUE(master.valid());
    ASSERT_TRUE(child->waitForFinished(5000));
    EXPECT_EQ(readToEnd(master.get()), QByteArray("30 100\r\nterminal\r\n"));
    EXPECT_EQ(child->exitStatus(), (ChildProcess::ExitStatus { false, 0 }));
}

// Ignored signals are inherited through exec, but a program on a terminal
// must still stop at Control-C when this program was started ignoring SIGINT.
TEST(ChildProcess, APseudoTerminalChildStartsWithEverySignalAtItsDefault)
{
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous { };
    sigaction(SIGINT, &ignore, &previous);
    // One of the signals the C library keeps to itself, ignored as some
    // runners start their children.
    const int reserved = SIGRTMIN - 1;
    const unsigned long ignoreReserved[4] = { reinterpret_cast<unsigned long>(SIG_IGN) };
    unsigned long previousReserved[4] = {};
    ASSERT_EQ(syscall(SYS_rt_sigaction, reserved, ignoreReserved, previousReserved, sizeof(unsigned long)), 0);
    auto onTerminal = shell(QStringLiteral("exec grep SigIgn /proc/self/status"));
    onTerminal.pty = ChildProcess::PtySize {};
    auto terminalChild = ChildProcess::start(onTerminal);
    UniqueFd master(terminalChild->takePty());
    auto piped = ChildProcess::start(shell(QStringLiteral("exec grep SigIgn /proc/self/status")));
    UniqueFd out(piped->takeStdout());
    sigaction(SIGINT, &previous, nullptr);
    syscall(SYS_rt_sigaction, reserved, previousReserved, nullptr, sizeof(unsigned long));
    ASSERT_TRUE(terminalChild->waitForFinished(5000));
    // The runner may start this test with more signals ignored: only the
    // terminal child's mask is fixed; the piped one keeps what it inherits.
    EXPECT_EQ(ignoredSignalMask(readToEnd(master.get())), 0u);
    EXPECT_NE(ignoredSignalMask(readToEnd(out.get())) & (quint64(1) << (SIGINT - 1)), 0u);
}

// A watch opened on the pid once the child has gone finds nothing, or a
// stranger that took the pid; the exit descriptor still tells of the end.
TEST(ChildProcess, TheExitDescriptorTellsOfAnEndThatCameBeforeItWasAsked)
{
    for (const auto lifetime : { ChildProcess::Lifetime::WholeTree, ChildProcess::Lifetime::ChildOnly }) {
        ChildProcess::Options options = shell(QStringLiteral("exit 4"));
        options.lifetime = lifetime;
        auto child = ChildProcess::start(options);
        const pid_t pid = child->pid();
        // Reaped by its keeper, or a zombie of ours.
        ASSERT_TRUE(test::waitUntil([&] { return test::processGone(pid); }));
        pollfd ended { child->exitDescriptor(), POLLIN, 0 };
        ASSERT_GE(ended.fd, 0);
        EXPECT_EQ(poll(&ended, 1, test::eventTimeoutMs), 1) << (child->keeperPid() > 0 ? "kept" : "unkept");
        EXPECT_TRUE(child->waitForFinished(0));
        EXPECT_EQ(child->exitStatus(), (ChildProcess::ExitStatus { false, 4 }));
        child->detach();
        EXPECT_EQ(child->exitDescriptor(), -1);
    }
}

TEST(ChildProcess, DetachLetsTheChildRunAndReapsItLater)
{
    auto child = ChildProcess::start(shell(QStringLiteral("exec sleep 0.3")));
    const pid_t pid = child->pid();
    bool finished = false;
    QObject::connect(child.get(), &ChildProcess::finished, [&] { finished = true; });
    child->detach();
    EXPECT_FALSE(child->waitForFinished(0));
    child.reset();
    ASSERT_TRUE(ProcessTable::info(pid).has_value());
    EXPECT_NE(ProcessTable::info(pid)->state, 'Z');
    // Gone from the table entirely: reaped, not left a zombie.
    EXPECT_TRUE(test::waitUntil([&] { return !ProcessTable::info(pid); }));
    EXPECT_FALSE(finished);
}

TEST(ChildProcess, WorksOnAThreadWithoutAnEventLoop)
{
    QByteArray output;
    std::optional<ChildProcess::ExitStatus> status;
    std::thread worker([&] {
        auto options = shell(QStringLiteral("sleep 0.2; wc -c"));
        options.stdinMode = Stdio::pipe();
        auto child = ChildProcess::start(options);
        UniqueFd out(child->takeStdout());
        // Nothing would drain a buffer here, so the write waits for the pipe.
        child->write(QByteArray(1 << 20, 'x'));
        child->closeStdin();
        output = readToEnd(out.get()).trimmed();
        child->waitForFinished();
        status = child->exitStatus();
    });
    worker.join();
    EXPECT_EQ(output, QByteArray("1048576"));
    EXPECT_EQ(status, (ChildProcess::ExitStatus { false, 0 }));
}

namespace {

// Waits until the process has ended; false when it still runs at the guard.
bool endsWithin(pid_t pid, int guardMs)
{
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return errno == ESRCH; // gone already
    pollfd ended { pidfd, POLLIN, 0 };
    const int ready = poll(&ended, 1, guardMs);
    close(pidfd);
    return ready == 1;
}

// The pids a child wrote on one line of its output.
std::vector<pid_t> pidsFrom(int fd)
{
    QByteArray line;
    char byte = 0;
    while (read(fd, &byte, 1) == 1 && byte != '\n')
        line.append(byte);
    std::vector<pid_t> pids;
    for (const QByteArray& word : line.split(' '))
        if (const int pid = word.toInt())
            pids.push_back(pid);
    return pids;
}

// A program of its own (a fork of this test, one thread) starts the child as
// asked and is then killed: what of its children still runs.
struct KilledParent {
    std::vector<pid_t> started; // what the child reported
    std::vector<pid_t> leftOver;
};

// `lasting`: how long a survivor is watched; a child that is to end is given far longer.
KilledParent killParentOf(const std::function<void(ChildProcess::Options&)>& adjust, const QString& script,
                          int lastingMs = 10000)
{
    int report[2];
    EXPECT_EQ(pipe2(report, O_CLOEXEC), 0);
    const pid_t parent = fork();
    if (parent == 0) {
        ChildProcess::Options options = shell(script);
        options.stdoutMode = Stdio::descriptor(report[1]);
        adjust(options);
        try {
            ChildProcess::start(options).release();
        } catch (...) {
            _exit(1);
        }
        for (;;)
            pause();
    }
    close(report[1]);
    KilledParent result;
    result.started = pidsFrom(report[0]);
    close(report[0]);
    kill(parent, SIGKILL);
    waitpid(parent, nullptr, 0);
    for (const pid_t pid : result.started)
        if (!endsWithin(pid, lastingMs))
            result.leftOver.push_back(pid);
    for (const pid_t pid : result.leftOver)
        kill(pid, SIGKILL);
    return result;
}

} // namespace

TEST(ChildProcess, AChildEndsWhenTheProgramDies)
{
    const KilledParent killed = killParentOf([](ChildProcess::Options&) {}, QStringLiteral("echo $$; exec sleep 300"));
    ASSERT_EQ(killed.started.size(), 1u);
    EXPECT_TRUE(killed.leftOver.empty());
}

TEST(ChildProcess, ADetachedDesktopProgramOutlivesTheProgram)
{
    const KilledParent killed = killParentOf(
        [](ChildProcess::Options& options) {
            options.newProcessGroup = true;
            options.lifetime = ChildProcess::Lifetime::Detached;
        },
        QStringLiteral("echo $$; exec sleep 300"), 1000);
    ASSERT_EQ(killed.started.size(), 1u);
    EXPECT_EQ(killed.leftOver, killed.started);
}

TEST(ChildProcess, AGroupThatEndsWithTheProgramLeavesNothingOfItsOwnBehind)
{
    // An engine's tool step in the background of its group, as a Bash step below an engine.
    const auto group = [](ChildProcess::Options& options) { options.newProcessGroup = true; };
    const QString script = QStringLiteral("sleep 300 & echo $$ $!; wait");
    const KilledParent killed = killParentOf(group, script);
    ASSERT_EQ(killed.started.size(), 2u);
    EXPECT_TRUE(killed.leftOver.empty());

    // A child that alone ends with the program leaves the step, re-parented.
    const KilledParent alone = killParentOf(
        [](ChildProcess::Options& options) {
            options.newProcessGroup = true;
            options.lifetime = ChildProcess::Lifetime::ChildOnly;
        },
        script, 1000);
    ASSERT_EQ(alone.started.size(), 2u);
    EXPECT_EQ(alone.leftOver, std::vector<pid_t> {alone.started[1]});
}

TEST(ChildProcess, AGroupWhoseProgramDiesAsTheChildStartsLeavesNothingBehind)
{
    // The program is killed by the child's first step, while it may still be
    // in the start of the child: the keeper holds its pipe from before the
    // exec. On one core the child runs on after its exec while the program waits.
    const auto group = [](ChildProcess::Options& options) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof one, &one);
        options.newProcessGroup = true;
        options.environment.insert(QStringLiteral("PROGRAM"), QString::number(getpid()));
    };
    const KilledParent killed = killParentOf(group, QStringLiteral("echo $$; kill -KILL $PROGRAM; exec sleep 300"));
    ASSERT_EQ(killed.started.size(), 1u);
    EXPECT_TRUE(killed.leftOver.empty());
}

TEST(ChildProcess, TheKeeperLeavesOnceNothingRunsBelowIt)
{
    // The child's background step outlives it; the keeper stays for the step.
    ChildProcess::Options options = shell(QStringLiteral("sleep 300 </dev/null >/dev/null 2>&1 & echo $!; read line"));
    options.stdinMode = Stdio::pipe();
    options.newProcessGroup = true;
    const auto child = ChildProcess::start(options);
    const pid_t keeper = child->keeperPid();
    ASSERT_GT(keeper, 0);
    EXPECT_EQ(ProcessTable::info(child->pid())->parentPid, keeper);
    const UniqueFd out(child->takeStdout());
    const std::vector<pid_t> step = pidsFrom(out.get());
    ASSERT_EQ(step.size(), 1u);
    child->write("done\n");
    ASSERT_TRUE(child->waitForFinished(10000));
    EXPECT_EQ(child->exitStatus(), (ChildProcess::ExitStatus {false, 0}));
    EXPECT_FALSE(test::processGone(keeper));
    EXPECT_FALSE(test::processGone(step[0]));

    // Told to, it ends the step and then leaves.
    child->endTree();
    EXPECT_TRUE(endsWithin(step[0], 10000));
    EXPECT_TRUE(endsWithin(keeper, 10000));
}

TEST(ChildProcess, AChildStartedFromAThreadThatEndsKeepsRunning)
{
    // The parent-death signal follows the thread that made the child.
    std::unique_ptr<ChildProcess> child;
    std::thread([&child] {
        ChildProcess::Options options = shell(QStringLiteral("read line; exit 3"));
        options.stdinMode = Stdio::pipe();
        child = ChildProcess::start(options);
    }).join();
    ASSERT_TRUE(child);
    child->write("go on\n");
    ASSERT_TRUE(child->waitForFinished(10000));
    EXPECT_EQ(child->exitStatus(), (ChildProcess::ExitStatus {false, 3}));
}

namespace {

// What a kind of child left once the program that started it was killed.
struct KindOfChild {
    const char* kind;
    // How many pids its scripts note, and which of them are to live on.
    size_t noted;
    std::vector<size_t> livesOn;
};

void PrintTo(const KindOfChild& row, std::ostream* out)
{
    *out << row.kind;
}

std::vector<pid_t> notedPids(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::vector<pid_t> pids;
    for (const QByteArray& word : file.readAll().simplified().split(' '))
        if (const int pid = word.toInt())
            pids.push_back(pid);
    return pids;
}

} // namespace

class ChildProcessKinds : public testing::TestWithParam<KindOfChild> { };

TEST_P(ChildProcessKinds, AKilledProgramLeavesNoDescendantButWhatATerminalDetached)
{
    const KindOfChild& row = GetParam();
    QTemporaryDir folder;
    const QString noted = folder.filePath(QStringLiteral("pids"));
    ChildProcess::Options options;
    options.executable = QCoreApplication::applicationDirPath() + QStringLiteral("/child-process-harness");
    options.arguments = { QString::fromLatin1(row.kind), noted };
    options.environment = ChildProcess::currentEnvironment();
    // The harness is the program here: this test's process stays out of its children's way.
    options.lifetime = ChildProcess::Lifetime::ChildOnly;
    const auto program = ChildProcess::start(options);
    std::vector<pid_t> pids;
    ASSERT_TRUE(test::waitUntil([&] {
        pids = notedPids(noted);
        return pids.size() >= row.noted || program->exitStatus();
    }));
    ASSERT_EQ(pids.size(), row.noted) << "the harness ended early";

    program->sendSignal(SIGKILL);
    ASSERT_TRUE(program->waitForFinished(test::eventTimeoutMs));
    std::vector<pid_t> leftOver;
    for (size_t i = 0; i < pids.size(); ++i) {
        const bool lives = std::find(row.livesOn.begin(), row.livesOn.end(), i) != row.livesOn.end();
        if (!lives && !endsWithin(pids[i], test::eventTimeoutMs))
            leftOver.push_back(pids[i]);
    }
    for (const size_t i : row.livesOn)
        EXPECT_FALSE(endsWithin(pids[i], 1000)) << "what a person detached in a terminal lives on";
    EXPECT_TRUE(leftOver.empty()) << row.kind << " left " << leftOver.size() << " of its descendants";
    for (const pid_t pid : pids)
        kill(pid, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, ChildProcessKinds,
    testing::Values(
        // The engine, its tool's shell and the step that shell started in a session of its own.
        KindOfChild { "engine", 3, {} },
        // A run's shell and what its script started in a session of its own.
        KindOfChild { "spawn", 2, {} },
        // Below git's alias shell, a step in a session of its own, left when git has ended.
        KindOfChild { "git", 2, {} },
        // The shell is hung up; the job started under nohup lives on.
        KindOfChild { "terminal", 2, { 1 } }),
    [](const testing::TestParamInfo<KindOfChild>& info) { return std::string(info.param.kind); });

TEST(ChildProcessRealPeer, AKilledProgramLeavesNothingOfAClaudeBashStepWorkingInItsFolder)
{
    const QString cli = test::realPeerCLI(QStringLiteral("claude"));
    if (cli.isEmpty())
        SKIP_MISSING(test::realPeerMissing(QStringLiteral("claude")));
    test::isolateRealPeers();
    // The Bash tool starts its command in a session of its own; it notes its shell, then waits long.
    test::ModelStandIn standIn(Json::parse(R"([{"tool": {"name": "Bash", "input": {"command":
        "echo $$ >> \"$PIDS\"; sleep 100; echo late > written.txt", "description": "Wait, then write"}}},
        {"text": "Done."}])"));
    ASSERT_NE(standIn.port(), 0);
    QTemporaryDir scratch;
    const QString checkout = QFileInfo(scratch.path()).canonicalFilePath() + QStringLiteral("/checkout");
    ASSERT_TRUE(QDir().mkpath(checkout));
    const QString noted = scratch.filePath(QStringLiteral("pids"));
    ChildProcess::Options options;
    options.executable = QCoreApplication::applicationDirPath() + QStringLiteral("/child-process-harness");
    options.arguments = { QStringLiteral("claude"), noted, cli, standIn.url(), checkout };
    options.environment = ChildProcess::currentEnvironment();
    options.lifetime = ChildProcess::Lifetime::ChildOnly;
    const auto program = ChildProcess::start(options);
    // A real CLI's turn takes many times its quiet seconds with every core busy.
    ASSERT_TRUE(test::waitUntil([&] { return !notedPids(noted).empty() || program->exitStatus(); }, 120000));
    ASSERT_FALSE(program->exitStatus()) << "the harness ended early";
    EXPECT_EQ(ProcessTable::workingFolder(notedPids(noted).front()), checkout) << "the step works in the checkout";

    program->sendSignal(SIGKILL);
    ASSERT_TRUE(program->waitForFinished(test::eventTimeoutMs));
    // Within 5 s nothing works in the checkout any more, so nothing can write there later.
    std::optional<ProcessInfo> left;
    EXPECT_TRUE(test::waitUntil([&] { return !(left = AgentProcessPolicy::leftRunningIn(checkout)); }, 5000))
        << left->command.toStdString() << " " << left->pid << " still works in the checkout";
    for (int tries = 0; left && tries < 16; ++tries) {
        kill(left->pid, SIGKILL);
        left = AgentProcessPolicy::leftRunningIn(checkout);
    }
    EXPECT_FALSE(QFile::exists(checkout + QStringLiteral("/written.txt")));
}
