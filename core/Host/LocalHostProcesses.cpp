/*
 * Runs programs on this machine and gathers what they print. spawn starts a child on the process
 * queue and hands back a live handle with streams, while runBlocking starts one on the calling
 * thread and returns once it has ended and its output is collected. Both build their options in
 * makeProcess. The git and lsof calls only shape a spec, pass it to run or runBlocking, and reduce
 * the result to what their callers need.
 */
#include "core/Host/LocalHost.h"

#include "core/Foundation/SerialQueue.h"
#include "core/Host/HostFutures.h"
#include "core/Host/LocalPipeReader.h"
#include "core/Host/LocalProcess.h"

#include <QSet>
#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>

namespace mirovanti {

namespace {

// Live children belong to this thread: its event loop sees them end and keeps their time limits.
SerialQueue& processQueue()
{
    // Not deleted anywhere here, so no static destructor stops the thread at exit while children
    // still belong to it.
    static SerialQueue* queue = new SerialQueue(QStringLiteral("mirovanti.localhost.process"));
    return *queue;
}

// Turns ChildProcessError into HostError, so callers of runPiped have one error type to catch.
std::unique_ptr<ChildProcess> startChild(const ChildProcess::Options& options)
{
    try {
        return ChildProcess::start(options);
    } catch (const ChildProcessError& e) {
        throw HostError::transport(e.message());
    }
}

// Call only once the child has ended, since the status is dereferenced without a test; runPiped
// waits for the child on both of its paths first.
HostExitStatus exitStatusOf(const ChildProcess& child)
{
    const ChildProcess::ExitStatus status = *child.exitStatus();
    return { status.code, status.signaled ? HostExitStatus::Reason::Signal : HostExitStatus::Reason::Exit };
}

// A decimal integer with an optional sign and nothing else.
std::optional<qint64> strictInteger(QStringView text)
{
    const QStringView digits
        = text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')) ? text.mid(1) : text;
    // toLongLong alone would skip surrounding spaces, and isDigit also accepts digits of other
    // scripts, so both are ruled out first. "+80" gives 80, while "-", " 80" and "8a" give
    // nothing.
    if (digits.isEmpty()
        || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // Digits that do not fit 64 bits clear ok and count as no number.
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

// An absolute path is started directly; other names go through env, which searches PATH. "git"
// with "status" becomes "/usr/bin/env git status". A name env cannot find therefore shows up as a
// failing exit status of env, not as a failed start.
ChildProcess::Options LocalHost::makeProcess(const HostProcessSpec& spec)
{
    ChildProcess::Options options;
    if (spec.executable.startsWith(QLatin1Char('/'))) {
        options.executable = spec.executable;
        options.arguments = spec.arguments;
    } else {
        options.executable = QStringLiteral("/usr/bin/env");
        options.arguments = QStringList { spec.executable } + spec.arguments;
    }
    if (spec.inheritEnvironment)
        options.environment = ChildProcess::currentEnvironment();
    // Inserted after the inherited variables, so a value from the spec replaces one of the same
    // name.
    options.environment.insert(spec.environment);
    options.workingDirectory = spec.workingDirectory.value_or(QString());
    options.newProcessGroup = spec.killProcessGroup;
    // Everything a run starts ends with the program; a detached one (a
    // project's dev server) alone does, and what it started is adopted at the
    // next start.
    if (spec.lifetime == HostProcessSpec::Lifetime::Detached)
        options.lifetime = ChildProcess::Lifetime::ChildOnly;
    return options;
}

QFuture<std::shared_ptr<HostProcess>> LocalHost::spawn(const HostProcessSpec& spec)
{
    // The launch has to happen on the queue's thread, because the child's exit and its timers are
    // delivered by that thread's event loop. The spec is captured by value, as the caller's may be
    // gone by then.
    return runOnQueue(processQueue(),
        [spec]() -> std::shared_ptr<HostProcess> { return LocalProcess::launch(spec, makeProcess(spec)); });
}

QFuture<std::shared_ptr<HostPTY>> LocalHost::openPTY(const HostPTYSpec&)
{
    return QtFuture::makeExceptionalFuture<std::shared_ptr<HostPTY>>(std::make_exception_ptr(
        HostError::unsupported(QStringLiteral("openPTY lands with hostd (architecture.md §4.2)"))));
}

HostProcessResult LocalHost::runBlocking(const HostProcessSpec& spec)
{
    // A copy, so the caller's spec keeps its own input and group settings.
    HostProcessSpec withoutInput = spec;
    withoutInput.stdin = HostStdin::None;
    // Its limit ends the run's whole group.
    withoutInput.killProcessGroup = true;
    return runPiped(makeProcess(withoutInput), withoutInput);
}

// Reader threads append to the boxes while this thread waits for the child. After the exit or the
// time limit the readers are stopped, and only then is it decided whether the run failed or its
// output is returned.
HostProcessResult LocalHost::runPiped(ChildProcess::Options options, const HostProcessSpec& spec)
{
    options.stdoutMode = ChildProcess::Stdio::pipe();
    options.stderrMode = spec.mergeStderr ? ChildProcess::Stdio::toStdout() : ChildProcess::Stdio::pipe();
    const std::unique_ptr<ChildProcess> child = startChild(options);
    const qint64 cap = spec.runOutputLimit();

    // Shared with the reader threads, which may outlive a failure here.
    struct Box {
        std::mutex lock;
        QByteArray bytes;
    };
    const auto out = std::make_shared<Box>();
    const auto err = std::make_shared<Box>();
    const auto overflowed = std::make_shared<std::atomic_bool>(false);
    std::vector<std::shared_ptr<LocalPipeReader>> readers;
    // The child lives until the readers have ended, below.
    const auto collect = [&child, cap, overflowed](const std::shared_ptr<Box>& box, int fd) {
        return LocalPipeReader::start(
            fd,
            [box, cap, overflowed, child = child.get()](const QByteArray& chunk) {
                std::lock_guard lock(box->lock);
                // The flag is shared by both outputs: once either is over the limit, later chunks
                // of both are dropped, but the readers go on emptying the pipes.
                if (overflowed->load())
                    return;
                // The limit holds for each output separately and may be reached exactly. With a
                // cap of 10 and 8 bytes held, a chunk of 2 is kept and one of 3 ends the run.
                if (box->bytes.size() + chunk.size() <= cap) {
                    box->bytes += chunk;
                    return;
                }
                overflowed->store(true);
                box->bytes.clear();
                child->endTree();
            },
            [] {});
    };
    readers.push_back(collect(out, child->takeStdout()));
    if (!spec.mergeStderr)
        readers.push_back(collect(err, child->takeStderr()));

    const std::chrono::milliseconds limit = spec.runTimeLimit();
    // The wait takes an int, so the limit is capped before the cast: 3000000000 ms becomes
    // 2147483647 instead of wrapping round.
    const bool timedOut = !child->waitForFinished(int(std::min<qint64>(limit.count(), INT_MAX)));
    if (timedOut) {
        // With a grace period the group is first asked to stop. endTree follows even when the
        // child obeys, because others it started may still be running, and the last wait makes the
        // exit status available.
        if (spec.killGrace) {
            child->sendSignal(SIGTERM, true);
            child->waitForFinished(int(spec.killGrace->count()));
        }
        child->endTree();
        child->waitForFinished();
    }
    // A grandchild may hold the outputs open: read what is there, then stop.
    const auto deadline = LocalPipeReader::Clock::now() + std::chrono::seconds(timedOut ? 0 : 2);
    // Both readers get the same point in time, so two outputs held open cost about 2 seconds
    // together, not 4. After waitEnded no callback can run any more, which is why the boxes are
    // read below without their locks.
    for (const auto& reader : readers) {
        reader->setDeadline(deadline);
        reader->waitEnded();
    }
    // Tested before the time limit, so a run that broke both is reported for its output.
    if (overflowed->load())
        throw HostError::printedPastLimit(spec.commandName(), cap);
    if (timedOut)
        throw HostError::ranPastTimeLimit(spec.commandName(), limit);
    return { exitStatusOf(*child), out->bytes, err->bytes };
}

// ---- Git ---------------------------------------------------------------------------

HostProcessSpec LocalHost::gitSpec(
    const QStringList& arguments, const QString& directory, const QMap<QString, QString>& environment)
{
    HostProcessSpec spec(QStringLiteral("/usr/bin/env"));
    spec.arguments = QStringList { QStringLiteral("git") } + arguments;
    // A repository or index named for the program must not redirect this git.
    spec.environment = ChildProcess::currentEnvironment();
    spec.environment.removeIf([](const auto& variable) { return variable.key().startsWith(QLatin1String("GIT_")); });
    // Added after the removal, so a GIT_ variable the caller passes on purpose still reaches git.
    spec.environment.insert(environment);
    // The environment is already complete. Inheriting again in makeProcess would bring back the
    // GIT_ variables just removed.
    spec.inheritEnvironment = false;
    spec.workingDirectory = directory;
    return spec;
}

QFuture<HostGitResult> LocalHost::git(const QStringList& arguments, const QString& directory,
    const QMap<QString, QString>& environment, HostTimeLimit timeLimit)
{
    HostProcessSpec spec = gitSpec(arguments, directory, environment);
    spec.timeout = timeLimit;
    // A non-zero exit code is a result here, not an error; the reason for the exit is dropped.
    return run(spec).then([](const HostProcessResult& result) {
        return HostGitResult { result.status.code, result.stdout, result.stderr };
    });
}

// Same result as git, but on the calling thread, with failures thrown directly.
HostGitResult LocalHost::gitBlocking(const QStringList& arguments, const QString& directory,
    const QMap<QString, QString>& environment, HostTimeLimit timeLimit)
{
    HostProcessSpec spec = gitSpec(arguments, directory, environment);
    spec.timeout = timeLimit;
    const HostProcessResult result = runBlocking(spec);
    return { result.status.code, result.stdout, result.stderr };
}

// ---- Listening ports --------------------------------------------------------------------

QFuture<std::vector<HostListeningPort>> LocalHost::listeningPorts()
{
    HostProcessSpec spec(QStringLiteral("/usr/bin/lsof"));
    // The ports must be printed as numbers, since a service name after the colon would be rejected
    // by parseLsof.
    spec.arguments = { QStringLiteral("-nP"), QStringLiteral("-iTCP"), QStringLiteral("-sTCP:LISTEN"),
        QStringLiteral("-F"), QStringLiteral("pcn") };
    // With nothing listening lsof prints nothing and fails, which is an empty list.
    return run(spec).then([](const HostProcessResult& result) { return parseLsof(QString::fromUtf8(result.stdout)); });
}

// Each line is one field led by its letter, and a process's p and c lines hold for the n lines
// after them. "p412", "cnode", "n*:3000", "n[::1]:3000" give one entry: port 3000, pid 412, node.
std::vector<HostListeningPort> LocalHost::parseLsof(const QString& text)
{
    std::optional<qint32> pid;
    std::optional<QString> command;
    QSet<int> seen;
    std::vector<HostListeningPort> ports;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringView value = QStringView(line).mid(1);
        switch (line.at(0).unicode()) {
        case 'p': {
            const auto number = strictInteger(value);
            // An unreadable or oversized pid becomes none; the ports below it are still listed.
            pid = number && *number >= INT32_MIN && *number <= INT32_MAX ? std::optional(qint32(*number))
                                                                         : std::nullopt;
            // Otherwise a process without a c line would be listed under the name of the one
            // before.
            command.reset();
            break;
        }
        case 'c':
            command = value.toString();
            break;
        case 'n': {
            // The last colon, because an IPv6 address has colons of its own.
            const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
            const auto port = colon < 0 ? std::nullopt : strictInteger(value.mid(colon + 1));
            // A port listens once per address or process that holds it; the first one found is
            // kept.
            if (!port || *port < INT_MIN || *port > INT_MAX || seen.contains(int(*port)))
                break;
            seen.insert(int(*port));
            ports.emplace_back(int(*port), pid, command);
            break;
        }
        default:
            break; // descriptor lines and the like
        }
    }
    return ports;
}

} // namespace mirovanti
