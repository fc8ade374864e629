#include "core/System/ChildProcess.h"

#include "core/System/ChildKeeperWire.h"
#include "core/System/SystemError.h"
#include "core/System/UniqueFd.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>

#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <deque>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace mirovanti {

namespace {

using keeper::Step;
using keeper::StepExec;
using keeper::StepFolder;
using keeper::StepNone;
using keeper::StepPrepare;

// Everything the child needs, prepared by the program before the clone.
struct ChildPlan {
    const char* path = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    const char* folder = nullptr;
    int stdio[3] = { -1, -1, -1 };
    int terminal = -1;
    bool newGroup = false;
    bool setNiceness = false;
    int niceness = 0;
    // The signal the child gets when the program dies; 0: none.
    int deathSignal = 0;
    pid_t parent = 0;
    // The keeper's ends of its two pipes, which stay open across its exec.
    int keeperEnds[2] = { -1, -1 };
    // The descriptor limit the program was started with, when it raised its own.
    bool restoreFiles = false;
    rlimit files {};
    // Written by a child that fails before exec; read after it has exited.
    int failedStep = StepNone;
    int failedErrno = 0;
};

// Runs in the child on a stack of its own, sharing the program's memory until
// exec, with every signal blocked: only system calls from here on.
int childMain(void* argument)
{
    auto* plan = static_cast<ChildPlan*>(argument);
    const auto fail = [plan](int step) {
        plan->failedErrno = errno;
        plan->failedStep = step;
        _exit(127);
    };

    // The program's handlers must not run in the child, and SIGPIPE and
    // SIGXFSZ, which the program may ignore, are the default again for the new
    // program image, so a write past a closed pipe or the file size limit
    // ends it as it expects. A program on a terminal starts with every signal
    // at its default, so Control-C reaches it even when this program was
    // started ignoring SIGINT.
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction current { };
        if (sigaction(sig, nullptr, &current) != 0) {
            // The C library keeps two signals to itself and refuses to touch
            // them, yet an ignored one is still inherited. The kernel's record
            // of the default disposition is all zeros whatever its layout.
            if (plan->terminal >= 0) {
                const unsigned long defaultAction[4] = {};
                syscall(SYS_rt_sigaction, sig, defaultAction, nullptr, sizeof(unsigned long));
            }
            continue;
        }
        const bool reset = current.sa_handler == SIG_IGN ? sig == SIGPIPE || sig == SIGXFSZ || plan->terminal >= 0
                                                         : current.sa_handler != SIG_DFL;
        if (reset) {
            struct sigaction fallback { };
            fallback.sa_handler = SIG_DFL;
            sigaction(sig, &fallback, nullptr);
        }
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    if (plan->terminal >= 0) {
        if (setsid() < 0 || ioctl(plan->terminal, TIOCSCTTY, 0) < 0)
            fail(StepPrepare);
    } else if (plan->newGroup && setpgid(0, 0) < 0) {
        fail(StepPrepare);
    }
    if (plan->setNiceness && setpriority(PRIO_PROCESS, 0, plan->niceness) < 0)
        fail(StepPrepare);
    if (plan->restoreFiles && setrlimit(RLIMIT_NOFILE, &plan->files) < 0)
        fail(StepPrepare);
    if (plan->folder && chdir(plan->folder) < 0)
        fail(StepFolder);
    if (plan->deathSignal) {
        if (prctl(PR_SET_PDEATHSIG, plan->deathSignal) < 0)
            fail(StepPrepare);
        // The program died before the signal was set: nobody will send it.
        if (getppid() != plan->parent) {
            kill(getpid(), plan->deathSignal);
            _exit(127);
        }
    }

    // Sources among 0..2 move out of the way first, so no dup2 overwrites a
    // source that a later stream still needs.
    int source[3] = { plan->stdio[0], plan->stdio[1], plan->stdio[2] };
    for (int stream = 0; stream < 3; ++stream) {
        if (source[stream] >= 0 && source[stream] < 3 && source[stream] != stream) {
            source[stream] = fcntl(source[stream], F_DUPFD, 3);
            if (source[stream] < 0)
                fail(StepPrepare);
        }
    }
    for (int stream = 0; stream < 3; ++stream) {
        if (source[stream] == stream)
            fcntl(stream, F_SETFD, 0); // an inherited stream of the program stays open across exec
        else if (dup2(source[stream], stream) < 0)
            fail(StepPrepare);
    }
    // Descriptors that a library opened without close-on-exec end here too.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    for (const int end : plan->keeperEnds) {
        if (end >= 0 && fcntl(end, F_SETFD, 0) < 0)
            fail(StepPrepare);
    }

    execve(plan->path, plan->argv, plan->envp);
    fail(StepExec);
    return 127;
}

// The soft descriptor limit the program was started with, once it raised its own.
std::optional<rlimit>& startingDescriptorLimit()
{
    static std::optional<rlimit> files;
    return files;
}

// A child let go, or a keeper with the pipe whose end would end its tree: the
// pipe is held until the keeper has left by itself.
struct Reaped {
    int pidfd = -1;
    int commands = -1;
};

void closeReaped(const Reaped& reaped)
{
    ::close(reaped.pidfd);
    if (reaped.commands >= 0)
        ::close(reaped.commands);
}

// Reaps children whose ChildProcess let them go: one thread waits on all their
// pidfds and collects each when it ends.
void reapInBackground(Reaped reaped)
{
    static const int epollFd = [] {
        const int fd = epoll_create1(EPOLL_CLOEXEC);
        try {
            std::thread([fd] {
                pthread_setname_np(pthread_self(), "child-reaper");
                epoll_event events[16];
                for (;;) {
                    const int count = epoll_wait(fd, events, 16, -1);
                    for (int i = 0; i < count; ++i) {
                        auto* child = static_cast<Reaped*>(events[i].data.ptr);
                        siginfo_t info {};
                        const int result = waitid(P_PIDFD, child->pidfd, &info, WEXITED | WNOHANG);
                        if ((result < 0 && errno == EINTR) || (result == 0 && info.si_pid == 0))
                            continue;
                        epoll_ctl(fd, EPOLL_CTL_DEL, child->pidfd, nullptr);
                        closeReaped(*child);
                        delete child;
                    }
                }
            }).detach();
            return fd;
        } catch (const std::system_error&) {
            ::close(fd);
            return -1;
        }
    }();
    auto* held = new Reaped(reaped);
    epoll_event event {};
    event.events = EPOLLIN;
    event.data.ptr = held;
    if (epollFd < 0 || epoll_ctl(epollFd, EPOLL_CTL_ADD, reaped.pidfd, &event) < 0) {
        // The zombie then stays until the program ends, and a keeper ends its tree now.
        closeReaped(reaped);
        delete held;
    }
}

// Runs `work` on a thread that lives as long as the program: this one when it
// is the main thread, else the one spawner thread, waiting for it to finish.
// A child's parent-death signal fires when the thread that made it ends.
void onLongLivedThread(const std::function<void()>& work)
{
    struct Task {
        const std::function<void()>* work;
        bool done = false;
    };
    struct Spawner {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Task*> tasks;
        bool running = false;
        Spawner()
        {
            try {
                std::thread([this] {
                    pthread_setname_np(pthread_self(), "child-spawner");
                    for (;;) {
                        std::unique_lock lock(mutex);
                        wake.wait(lock, [this] { return !tasks.empty(); });
                        Task* task = tasks.front();
                        tasks.pop_front();
                        lock.unlock();
                        (*task->work)();
                        lock.lock();
                        task->done = true;
                        wake.notify_all();
                    }
                }).detach();
                running = true;
            } catch (const std::system_error&) {
            }
        }
    };
    // Never destroyed: its thread waits on it until the program ends.
    static Spawner& spawner = *new Spawner;
    if (gettid() == getpid() || !spawner.running) {
        work();
        return;
    }
    Task task { &work };
    std::unique_lock lock(spawner.mutex);
    spawner.tasks.push_back(&task);
    spawner.wake.notify_all();
    spawner.wake.wait(lock, [&task] { return task.done; });
}

// The main thread's loop runs (or will); another thread counts when it is
// inside its loop now, as a SerialQueue's work is, unlike a pool worker's.
bool eventLoopRunsHere()
{
    QThread* thread = QThread::currentThread();
    if (!QAbstractEventDispatcher::instance(thread))
        return false;
    const QCoreApplication* application = QCoreApplication::instance();
    return (application && application->thread() == thread) || thread->loopLevel() > 0;
}

bool holdsNul(const QString& text)
{
    return text.contains(QChar(0));
}

ChildProcessError launchError(const QString& message, int error)
{
    return ChildProcessError(ChildProcessError::Kind::Launch, message, error);
}

// The argument and environment vectors in the form execve takes.
class ExecVector {
public:
    void add(const QString& text) { m_bytes.push_back(text.toLocal8Bit()); }
    void add(const QByteArray& bytes) { m_bytes.push_back(bytes); }
    char* const* data()
    {
        m_pointers.clear();
        for (QByteArray& bytes : m_bytes)
            m_pointers.push_back(bytes.data());
        m_pointers.push_back(nullptr);
        return m_pointers.data();
    }

private:
    std::vector<QByteArray> m_bytes;
    std::vector<char*> m_pointers;
};

class ChildStack {
public:
    static constexpr size_t kSize = 64 * 1024;
    ChildStack()
        : m_base(mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0))
    {
    }
    ~ChildStack()
    {
        if (m_base != MAP_FAILED)
            munmap(m_base, kSize);
    }
    ChildStack(const ChildStack&) = delete;
    ChildStack& operator=(const ChildStack&) = delete;
    bool valid() const { return m_base != MAP_FAILED; }
    void* top() const { return static_cast<char*>(m_base) + kSize; }

private:
    void* m_base;
};

// The keeper beside the program, else the one of the build folder (a test or
// benchmark runs from a folder of its own); empty when there is none.
const QByteArray& keeperPath()
{
    static const QByteArray path = [] {
        const QString beside
            = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath() + QStringLiteral("/mirovanti-keeper");
        for (const QByteArray& candidate : { QFile::encodeName(beside), QByteArray(MIROVANTI_BUILT_KEEPER) }) {
            if (::access(candidate.constData(), X_OK) == 0)
                return candidate;
        }
        qWarning("Mirovanti: no mirovanti-keeper beside the program: a child's descendants may outlive it");
        return QByteArray();
    }();
    return path;
}

ChildProcessError failedStart(const QString& executable, const QString& folder, int step, int error)
{
    const QString reason = systemErrorText(error);
    switch (step) {
    case StepFolder:
        return launchError(QStringLiteral("Could not start %1 in %2: %3").arg(executable, folder, reason), error);
    case StepPrepare:
        return launchError(QStringLiteral("Could not prepare %1 to start: %2").arg(executable, reason), error);
    default:
        return launchError(QStringLiteral("Could not start %1: %2").arg(executable, reason), error);
    }
}

bool readReport(int fd, keeper::Report& report)
{
    ssize_t count;
    while ((count = ::read(fd, &report, sizeof report)) < 0 && errno == EINTR) { }
    return count == ssize_t(sizeof report);
}

} // namespace

QMap<QString, QString> ChildProcess::currentEnvironment()
{
    QMap<QString, QString> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        if (const char* equals = std::strchr(*entry, '='))
            environment.insert(QString::fromLocal8Bit(*entry, equals - *entry), QString::fromLocal8Bit(equals + 1));
    }
    return environment;
}

quint64 ChildProcess::raiseDescriptorLimit()
{
    rlimit files {};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0)
        return 0;
    if (files.rlim_cur < files.rlim_max) {
        const rlimit raised { files.rlim_max, files.rlim_max };
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            if (!startingDescriptorLimit())
                startingDescriptorLimit() = files;
            files = raised;
        }
    }
    return files.rlim_cur == RLIM_INFINITY ? std::numeric_limits<quint64>::max() : quint64(files.rlim_cur);
}

std::unique_ptr<ChildProcess> ChildProcess::start(const Options& options)
{
    const QString& executable = options.executable;
    bool nul = holdsNul(executable) || holdsNul(options.workingDirectory);
    for (const QString& argument : options.arguments)
        nul = nul || holdsNul(argument);
    for (auto it = options.environment.begin(); it != options.environment.end(); ++it)
        nul = nul || holdsNul(it.key()) || holdsNul(it.value());
    if (nul)
        throw launchError(QStringLiteral("Could not start %1: an argument holds a NUL character.").arg(executable), 0);

    const QByteArray path = executable.toLocal8Bit();
    const QByteArray folder = options.workingDirectory.toLocal8Bit();
    ExecVector argv;
    argv.add(executable);
    for (const QString& argument : options.arguments)
        argv.add(argument);
    ExecVector envp;
    for (auto it = options.environment.begin(); it != options.environment.end(); ++it)
        envp.add(it.key() + QLatin1Char('=') + it.value());

    ChildPlan plan;
    if (const std::optional<rlimit>& files = startingDescriptorLimit()) {
        plan.restoreFiles = true;
        plan.files = *files;
    }
    plan.path = path.constData();
    plan.argv = argv.data();
    plan.envp = envp.data();
    plan.folder = folder.isEmpty() ? nullptr : folder.constData();
    plan.newGroup = options.newProcessGroup;
    plan.setNiceness = options.niceness.has_value();
    plan.niceness = options.niceness.value_or(0);
    // Under a keeper the clone runs the keeper, which makes the group, enters
    // the folder and runs the child, and tells how that went on its report
    // pipe. The program alone holds the command pipe's writing end, so the
    // keeper reads its end however the program ends.
    const bool kept = !options.pty && options.lifetime == Lifetime::WholeTree && !keeperPath().isEmpty();
    // A shell on a terminal is hung up, as when its terminal closes; a child
    // that alone ends with the program ends at once.
    if (options.lifetime != Lifetime::Detached && !kept)
        plan.deathSignal = options.pty ? SIGHUP : SIGKILL;
    plan.parent = getpid();

    // The child's ends close when this function returns; the program's ends
    // move into the ChildProcess.
    UniqueFd devNull, childEnds[3], ownEnds[3], terminalMaster, terminalSlave;
    if (options.pty) {
        winsize size {};
        size.ws_col = static_cast<unsigned short>(options.pty->columns);
        size.ws_row = static_cast<unsigned short>(options.pty->rows);
        int master = -1, slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, &size) < 0)
            throw launchError(QStringLiteral("could not open a terminal: %1").arg(systemErrorText(errno)), errno);
        terminalMaster.reset(master);
        terminalSlave.reset(slave);
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        plan.terminal = slave;
        plan.stdio[0] = plan.stdio[1] = plan.stdio[2] = slave;
    } else {
        const Stdio* modes[3] = { &options.stdinMode, &options.stdoutMode, &options.stderrMode };
        for (int stream = 0; stream < 3; ++stream) {
            switch (modes[stream]->mode) {
            case Stdio::Mode::Null:
                if (!devNull.valid()) {
                    devNull.reset(::open("/dev/null", O_RDWR | O_CLOEXEC));
                    if (!devNull.valid())
                        throw launchError(
                            QStringLiteral("could not open /dev/null: %1").arg(systemErrorText(errno)), errno);
                }
                plan.stdio[stream] = devNull.get();
                break;
            case Stdio::Mode::Pipe: {
                int ends[2];
                if (pipe2(ends, O_CLOEXEC) < 0)
                    throw launchError(QStringLiteral("could not create a pipe: %1").arg(systemErrorText(errno)), errno);
                // stdin: the child reads ends[0]; outputs: the child writes ends[1].
                childEnds[stream].reset(stream == 0 ? ends[0] : ends[1]);
                ownEnds[stream].reset(stream == 0 ? ends[1] : ends[0]);
                plan.stdio[stream] = childEnds[stream].get();
                break;
            }
            case Stdio::Mode::Inherit:
                plan.stdio[stream] = stream;
                break;
            case Stdio::Mode::Descriptor:
                plan.stdio[stream] = modes[stream]->fd;
                break;
            case Stdio::Mode::Stdout:
                plan.stdio[stream] = plan.stdio[1];
                break;
            }
        }
    }

    UniqueFd commands[2], reports[2];
    ExecVector keeperArgv;
    if (kept) {
        int ends[2][2];
        if (pipe2(ends[0], O_CLOEXEC) < 0)
            throw launchError(QStringLiteral("could not create a pipe: %1").arg(systemErrorText(errno)), errno);
        commands[0].reset(ends[0][0]);
        commands[1].reset(ends[0][1]);
        if (pipe2(ends[1], O_CLOEXEC) < 0)
            throw launchError(QStringLiteral("could not create a pipe: %1").arg(systemErrorText(errno)), errno);
        reports[0].reset(ends[1][0]);
        reports[1].reset(ends[1][1]);
        keeperArgv.add(keeperPath());
        keeperArgv.add(QByteArray::number(commands[0].get()));
        keeperArgv.add(QByteArray::number(reports[1].get()));
        keeperArgv.add(QByteArray(options.newProcessGroup ? "g" : "-"));
        keeperArgv.add(folder);
        keeperArgv.add(path);
        keeperArgv.add(executable);
        for (const QString& argument : options.arguments)
            keeperArgv.add(argument);
        plan.path = keeperPath().constData();
        plan.argv = keeperArgv.data();
        plan.folder = nullptr;
        plan.newGroup = false;
        plan.keeperEnds[0] = commands[0].get();
        plan.keeperEnds[1] = reports[1].get();
    }

    ChildStack stack;
    if (!stack.valid())
        throw launchError(QStringLiteral("Could not start %1: %2").arg(executable, systemErrorText(errno)), errno);

    // With every signal blocked no handler of the program can run in the
    // child before it has reset them.
    int pidfd = -1;
    pid_t pid = -1;
    int cloneError = 0;
    const auto spawn = [&] {
        sigset_t all, previous;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous);
        pid = clone(childMain, stack.top(), CLONE_VM | CLONE_VFORK | CLONE_PIDFD | SIGCHLD, &plan, &pidfd);
        cloneError = errno;
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    };
    if (plan.deathSignal)
        onLongLivedThread(spawn);
    else
        spawn();
    if (pid < 0)
        throw launchError(
            QStringLiteral("Could not start %1: %2").arg(executable, systemErrorText(cloneError)), cloneError);

    UniqueFd pidfdOwner(pidfd);
    const auto collectFailed = [pidfd] {
        siginfo_t info {};
        while (waitid(P_PIDFD, pidfd, &info, WEXITED) < 0 && errno == EINTR) { }
    };
    if (plan.failedStep != StepNone) {
        collectFailed();
        throw failedStart(executable, options.workingDirectory, plan.failedStep, plan.failedErrno);
    }

    pid_t childPid = pid;
    if (kept) {
        commands[0].reset();
        reports[1].reset();
        keeper::Report report;
        const bool told = readReport(reports[0].get(), report);
        if (!told || report.kind != keeper::Report::Started) {
            collectFailed();
            if (told && report.kind == keeper::Report::Failed)
                throw failedStart(executable, options.workingDirectory, report.first, report.second);
            throw launchError(QStringLiteral("Could not start %1: its keeper ended first.").arg(executable), 0);
        }
        childPid = report.first;
        fcntl(reports[0].get(), F_SETFL, O_NONBLOCK);
        fcntl(commands[1].get(), F_SETFL, O_NONBLOCK);
    }

    std::unique_ptr<ChildProcess> child(new ChildProcess);
    child->m_pid = childPid;
    child->m_pidfd = pidfdOwner.release();
    if (kept) {
        child->m_keeperPid = pid;
        child->m_reports = reports[0].release();
        child->m_commands = commands[1].release();
    }
    child->m_pty = terminalMaster.release();
    child->m_stdout = ownEnds[1].release();
    child->m_stderr = ownEnds[2].release();
    if (ownEnds[0].valid()) {
        child->m_stdin = ownEnds[0].release();
        child->m_stdinOpen = true;
        fcntl(child->m_stdin, F_SETFL, fcntl(child->m_stdin, F_GETFL) | O_NONBLOCK);
    }
    child->m_hasEventLoop = eventLoopRunsHere();
    child->watchExit();
    return child;
}

ChildProcess::~ChildProcess()
{
    detach();
    for (int fd : { m_stdout, m_stderr, m_pty }) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool ChildProcess::onOwningThread() const
{
    return QThread::currentThread() == thread();
}

// With a keeper its report of the child's end, else the child's own pidfd.
int ChildProcess::endWatch() const
{
    return m_keeperPid > 0 ? m_reports : m_pidfd;
}

void ChildProcess::watchExit()
{
    if (!m_hasEventLoop)
        return;
    m_exitNotifier = new QSocketNotifier(endWatch(), QSocketNotifier::Read, this);
    connect(m_exitNotifier, &QSocketNotifier::activated, this, [this] { collect(); });
}

int ChildProcess::takeStdout()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_stdout, -1);
}

int ChildProcess::takeStderr()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_stderr, -1);
}

int ChildProcess::takePty()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_pty, -1);
}

void ChildProcess::collect()
{
    ExitStatus status;
    {
        std::lock_guard lock(m_mutex);
        if (m_status || m_pidfd < 0) {
            // Collected elsewhere: the pidfd stays readable, so stop watching.
            if (m_exitNotifier && onOwningThread())
                m_exitNotifier->setEnabled(false);
            return;
        }
        if (m_keeperPid > 0) {
            keeper::Report report;
            ssize_t count;
            while ((count = ::read(m_reports, &report, sizeof report)) < 0 && errno == EINTR) { }
            if (count < 0 && errno == EAGAIN)
                return; // still running
            // A keeper that ended without a word took the status with it.
            status = count == ssize_t(sizeof report) && report.kind == keeper::Report::Exited
                ? ExitStatus { report.first != 0, report.second }
                : ExitStatus { false, -1 };
        } else {
            siginfo_t info {};
            int result;
            do {
                result = waitid(P_PIDFD, m_pidfd, &info, WEXITED | WNOHANG);
            } while (result < 0 && errno == EINTR);
            if (result < 0 && errno != ECHILD)
                return;
            if (result == 0 && info.si_pid == 0)
                return; // still running
            // ECHILD: someone else reaped it (SIGCHLD ignored), so its status is lost.
            status = result < 0 ? ExitStatus { false, -1 } : ExitStatus { info.si_code != CLD_EXITED, info.si_status };
        }
        m_status = status;
        if (m_exitNotifier && onOwningThread())
            m_exitNotifier->setEnabled(false);
        m_stdinOpen = false;
        clearStdinBuffer();
        releaseStdin();
    }
    Q_EMIT finished(status);
}

int ChildProcess::exitDescriptor() const
{
    std::lock_guard lock(m_mutex);
    return m_pidfd < 0 ? -1 : endWatch();
}

std::optional<ChildProcess::ExitStatus> ChildProcess::exitStatus() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

bool ChildProcess::waitForFinished(int msecs)
{
    int pidfd;
    {
        std::lock_guard lock(m_mutex);
        if (m_status)
            return true;
        if (m_pidfd < 0)
            return false;
        pidfd = endWatch();
    }
    const QDeadlineTimer deadline = msecs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(msecs);
    pollfd readable { pidfd, POLLIN, 0 };
    while (poll(&readable, 1, deadline.isForever() ? -1 : int(deadline.remainingTime())) < 0 && errno == EINTR) { }
    collect();
    std::lock_guard lock(m_mutex);
    return m_status.has_value();
}

void ChildProcess::sendSignal(int signal, bool toGroup)
{
    std::lock_guard lock(m_mutex);
    // Until the child is collected its pid, and so its group id, cannot be reused.
    if (m_status || m_pidfd < 0)
        return;
    if (m_keeperPid > 0)
        command(toGroup ? keeper::SignalGroup : keeper::SignalChild, signal);
    else if (toGroup)
        ::kill(-m_pid, signal);
    else
        syscall(SYS_pidfd_send_signal, m_pidfd, signal, nullptr, 0);
}

void ChildProcess::endTree()
{
    std::lock_guard lock(m_mutex);
    if (m_keeperPid > 0) {
        command(keeper::EndTree, 0);
        return;
    }
    if (m_status || m_pidfd < 0)
        return;
    if (::getpgid(m_pid) == m_pid)
        ::kill(-m_pid, SIGKILL);
    syscall(SYS_pidfd_send_signal, m_pidfd, SIGKILL, nullptr, 0);
}

// With the lock held. The keeper reads what the pipe holds; a keeper gone or
// not reading loses the command, as a signal to an ended child is lost.
void ChildProcess::command(char kind, int number)
{
    if (m_commands < 0)
        return;
    const char bytes[2] = { kind, char(number) };
    while (::write(m_commands, bytes, sizeof bytes) < 0 && errno == EINTR) { }
}

void ChildProcess::detach()
{
    std::lock_guard lock(m_mutex);
    if (m_exitNotifier)
        m_exitNotifier->setEnabled(false);
    m_stdinOpen = false;
    clearStdinBuffer();
    releaseStdin();
    if (m_pidfd >= 0) {
        if (m_keeperPid > 0)
            letKeeperGo();
        else if (m_status)
            ::close(m_pidfd);
        else
            reapInBackground({ m_pidfd });
        m_pidfd = -1;
    }
}

// With the lock held. The keeper keeps what runs below it until nothing does,
// or until the program ends: its command pipe stays open until it has left.
void ChildProcess::letKeeperGo()
{
    ::close(m_reports);
    m_reports = -1;
    siginfo_t info {};
    int result;
    while ((result = waitid(P_PIDFD, m_pidfd, &info, WEXITED | WNOHANG)) < 0 && errno == EINTR) { }
    if (result == 0 && info.si_pid != 0)
        closeReaped({ m_pidfd, m_commands });
    else
        reapInBackground({ m_pidfd, m_commands });
    m_commands = -1;
}

// ---- Standard input ---------------------------------------------------------------

void ChildProcess::write(QByteArrayView data)
{
    std::lock_guard lock(m_mutex);
    if (m_stdinError)
        throw stdinFailure();
    if (!m_stdinOpen)
        throw ChildProcessError(
            ChildProcessError::Kind::StdinClosed, QStringLiteral("The standard input of the process is closed."));
    qsizetype written = 0;
    // Bytes already waiting go first.
    if (m_stdinBuffer.isEmpty()) {
        while (written < data.size()) {
            const ssize_t count = ::write(m_stdin, data.data() + written, size_t(data.size() - written));
            if (count >= 0)
                written += count;
            else if (errno == EAGAIN)
                break;
            else if (errno != EINTR) {
                breakStdin(errno);
                throw stdinFailure();
            }
        }
    }
    if (written == data.size())
        return;
    m_stdinBuffer.append(data.data() + written, data.size() - written);
    if (!m_hasEventLoop) {
        // No event loop drains the buffer on this thread: wait for the pipe here.
        while (!m_stdinBuffer.isEmpty()) {
            pollfd writable { m_stdin, POLLOUT, 0 };
            poll(&writable, 1, -1);
            writeBuffered();
            if (m_stdinError)
                throw stdinFailure();
        }
    } else if (onOwningThread()) {
        enableStdinNotifier();
    } else {
        QMetaObject::invokeMethod(
            this,
            [this] {
                std::lock_guard lock(m_mutex);
                enableStdinNotifier();
            },
            Qt::QueuedConnection);
    }
}

void ChildProcess::closeStdin()
{
    std::lock_guard lock(m_mutex);
    if (!m_stdinOpen)
        return;
    m_stdinOpen = false;
    if (m_stdinBuffer.isEmpty())
        releaseStdin();
}

// Called with the lock held: the pipe is broken, so the buffer is dropped and
// every later write fails with the same reason.
void ChildProcess::breakStdin(int error)
{
    m_stdinError = error;
    m_stdinOpen = false;
    clearStdinBuffer();
    releaseStdin();
}

ChildProcessError ChildProcess::stdinFailure() const
{
    return ChildProcessError(ChildProcessError::Kind::StdinWrite, systemErrorText(m_stdinError), m_stdinError);
}

// Called with the lock held.
void ChildProcess::writeBuffered()
{
    while (m_stdinOffset < m_stdinBuffer.size()) {
        const ssize_t count
            = ::write(m_stdin, m_stdinBuffer.constData() + m_stdinOffset, size_t(m_stdinBuffer.size() - m_stdinOffset));
        if (count >= 0) {
            m_stdinOffset += count;
        } else if (errno == EAGAIN) {
            break;
        } else if (errno != EINTR) {
            breakStdin(errno);
            return;
        }
    }
    if (m_stdinOffset < m_stdinBuffer.size()) {
        // Written bytes leave the front now and then, not on every partial write.
        if (m_stdinOffset > (1 << 20) && m_stdinOffset > m_stdinBuffer.size() / 2) {
            m_stdinBuffer.remove(0, m_stdinOffset);
            m_stdinOffset = 0;
        }
        return;
    }
    clearStdinBuffer();
    if (m_stdinNotifier)
        m_stdinNotifier->setEnabled(false);
    if (!m_stdinOpen)
        releaseStdin();
}

void ChildProcess::clearStdinBuffer()
{
    m_stdinBuffer.clear();
    m_stdinOffset = 0;
}

// On the owning thread, with the lock held.
void ChildProcess::enableStdinNotifier()
{
    if (m_stdin < 0 || m_stdinBuffer.isEmpty())
        return;
    if (!m_stdinNotifier) {
        m_stdinNotifier = new QSocketNotifier(m_stdin, QSocketNotifier::Write, this);
        connect(m_stdinNotifier, &QSocketNotifier::activated, this, [this] {
            std::lock_guard lock(m_mutex);
            writeBuffered();
        });
    }
    m_stdinNotifier->setEnabled(true);
}

// With the lock held. A descriptor that the owning thread's notifier watches
// is closed there, after the notifier lets go of it.
void ChildProcess::releaseStdin()
{
    if (m_stdin < 0)
        return;
    if (m_stdinNotifier) {
        if (!onOwningThread()) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    std::lock_guard lock(m_mutex);
                    releaseStdin();
                },
                Qt::QueuedConnection);
            return;
        }
        m_stdinNotifier->setEnabled(false);
    }
    ::close(m_stdin);
    m_stdin = -1;
}

} // namespace mirovanti
