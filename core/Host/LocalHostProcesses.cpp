#include "core/Host/LocalHost.h"

#include "core/Foundation/SerialQueue.h"
#include "core/Host/HostFutures.h"
#include "core/Host/LocalPipeReader.h"
#include "core/Host/LocalProcess.h"
#include "core/System/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace mirovanti {

namespace {

// Live children belong to this thread: its event loop sees them end and keeps their time limits.
SerialQueue& processQueue()
{
    static SerialQueue* queue = new SerialQueue(QStringLiteral("mirovanti.localhost.process"));
    return *queue;
}

std::unique_ptr<ChildProcess> startChild(const ChildProcess::Options& options)
{
    try {
        return ChildProcess::start(options);
    } catch (const ChildProcessError& e) {
        throw HostError::transport(e.message());
    }
}

HostExitStatus exitStatusOf(const ChildProcess& child, bool timedOut)
{
    const ChildProcess::ExitStatus status = *child.exitStatus();
    const auto reason = timedOut ? HostExitStatus::Reason::TimedOut
        : status.signaled        ? HostExitStatus::Reason::Signal
                                 : HostExitStatus::Reason::Exit;
    return { status.code, reason };
}

// A file for a timed run's output, private to this user (0600) and created
// afresh; its name is removed at once, so nothing is left behind.
UniqueFd captureFile()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
    const QByteArray name = QFile::encodeName(folder + QLatin1Char('/') + uuidText(uuidFromSystemRandom()));
    UniqueFd fd(open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.valid())
        unlink(name.constData());
    return fd;
}

QByteArray readCapture(int fd, std::optional<qint64> limit)
{
    QByteArray bytes;
    char buffer[64 * 1024];
    for (off_t offset = 0;;) {
        const size_t wanted = limit ? size_t(std::min<qint64>(sizeof buffer, *limit - offset)) : sizeof buffer;
        if (wanted == 0)
            return bytes;
        const ssize_t count = pread(fd, buffer, wanted, offset);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return bytes; // an unreadable capture counts as empty
        bytes.append(buffer, count);
        offset += count;
    }
}

// A decimal integer with an optional sign and nothing else.
std::optional<qint64> strictInteger(QStringView text)
{
    const QStringView digits
        = text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')) ? text.mid(1) : text;
    if (digits.isEmpty()
        || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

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
    HostProcessSpec withoutInput = spec;
    withoutInput.stdin = HostStdin::None;
    ChildProcess::Options options = makeProcess(withoutInput);
    return withoutInput.timeout ? runCaptured(std::move(options), withoutInput)
                                : runPiped(std::move(options), withoutInput);
}

HostProcessResult LocalHost::runPiped(ChildProcess::Options options, const HostProcessSpec& spec)
{
    options.stdoutMode = ChildProcess::Stdio::pipe();
    options.stderrMode = spec.mergeStderr ? ChildProcess::Stdio::toStdout() : ChildProcess::Stdio::pipe();
    const std::unique_ptr<ChildProcess> child = startChild(options);

    // Shared with the reader threads, which may outlive a failure here.
    struct Box {
        std::mutex lock;
        QByteArray bytes;
    };
    const auto out = std::make_shared<Box>();
    const auto err = std::make_shared<Box>();
    std::vector<std::shared_ptr<LocalPipeReader>> readers;
    const auto collect = [](const std::shared_ptr<Box>& box, int fd) {
        return LocalPipeReader::start(
            fd,
            [box](const QByteArray& chunk) {
                std::lock_guard lock(box->lock);
                box->bytes += chunk;
            },
            [] {});
    };
    readers.push_back(collect(out, child->takeStdout()));
    if (!spec.mergeStderr)
        readers.push_back(collect(err, child->takeStderr()));

    child->waitForFinished();
    // A grandchild may hold the outputs open: read what is there, then stop.
    const auto deadline = LocalPipeReader::Clock::now() + std::chrono::seconds(2);
    for (const auto& reader : readers) {
        reader->setDeadline(deadline);
        reader->waitEnded();
    }
    return { exitStatusOf(*child, false), out->bytes, err->bytes };
}

HostProcessResult LocalHost::runCaptured(ChildProcess::Options options, const HostProcessSpec& spec)
{
    const UniqueFd out = captureFile();
    const UniqueFd err = captureFile();
    if (!out.valid() || !err.valid())
        throw HostError::transport(QStringLiteral("could not create output files"));
    options.stdoutMode = ChildProcess::Stdio::descriptor(out.get());
    options.stderrMode
        = spec.mergeStderr ? ChildProcess::Stdio::toStdout() : ChildProcess::Stdio::descriptor(err.get());
    const std::unique_ptr<ChildProcess> child = startChild(options);

    const bool timedOut = !child->waitForFinished(int(spec.timeout->count()));
    if (timedOut) {
        child->sendSignal(SIGTERM, spec.killProcessGroup);
        if (!child->waitForFinished(spec.killGrace ? int(spec.killGrace->count()) : 0))
            child->sendSignal(SIGKILL, spec.killProcessGroup);
        child->waitForFinished();
    }
    return { exitStatusOf(*child, timedOut), readCapture(out.get(), spec.readLimit),
        spec.mergeStderr ? QByteArray() : readCapture(err.get(), spec.readLimit) };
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
    spec.environment.insert(environment);
    spec.inheritEnvironment = false;
    spec.workingDirectory = directory;
    return spec;
}

QFuture<HostGitResult> LocalHost::git(const QStringList& arguments, const QString& directory,
    const QMap<QString, QString>& environment, HostTimeLimit timeLimit)
{
    HostProcessSpec spec = gitSpec(arguments, directory, environment);
    spec.timeout = timeLimit;
    return run(spec).then([](const HostProcessResult& result) {
        return HostGitResult { result.status.code, result.stdout, result.stderr,
            result.status.reason == HostExitStatus::Reason::TimedOut };
    });
}

HostGitResult LocalHost::gitBlocking(
    const QStringList& arguments, const QString& directory, const QMap<QString, QString>& environment)
{
    const HostProcessResult result = runBlocking(gitSpec(arguments, directory, environment));
    return { result.status.code, result.stdout, result.stderr };
}

// ---- Listening ports --------------------------------------------------------------------

QFuture<std::vector<HostListeningPort>> LocalHost::listeningPorts()
{
    HostProcessSpec spec(QStringLiteral("/usr/bin/lsof"));
    spec.arguments = { QStringLiteral("-nP"), QStringLiteral("-iTCP"), QStringLiteral("-sTCP:LISTEN"),
        QStringLiteral("-F"), QStringLiteral("pcn") };
    // With nothing listening lsof prints nothing and fails, which is an empty list.
    return run(spec).then([](const HostProcessResult& result) { return parseLsof(QString::fromUtf8(result.stdout)); });
}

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
            pid = number && *number >= INT32_MIN && *number <= INT32_MAX ? std::optional(qint32(*number))
                                                                         : std::nullopt;
            command.reset();
            break;
        }
        case 'c':
            command = value.toString();
            break;
        case 'n': {
            const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
            const auto port = colon < 0 ? std::nullopt : strictInteger(value.mid(colon + 1));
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
