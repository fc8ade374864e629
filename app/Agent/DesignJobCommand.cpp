/*
 * Launches a command-line agent for an image job, reads both its pipes to the end and reports one
 * result through onFinish. start() takes the run from the subclass's prepare() and then waits for
 * two events that may come in either order: the exit status and the end of the pipes. Both lead to
 * collectWhenDone(), which lets the first pass and starts the collecting on the second. The other
 * methods help subclasses to build a run, read its output lines and find the images it wrote.
 */
#include "app/Agent/DesignJobCommand.h"

#include "app/CLI/ProjectCLIs.h"
#include "core/Agent/ShellEnvironment.h"
#include "core/Brisenta/ExecutableLookup.h"
#include "core/Design/DesignFiles.h"
#include "core/Design/DesignTheme.h"
#include "core/Design/DesignTokens.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Foundation/SupportFiles.h"
#include "core/System/ChildProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace mirovanti {

namespace {

// A line longer than this is dropped: no field the job reads is that long.
constexpr qsizetype jobLineLimit = 16 * 1024 * 1024;
// Standard error is logged once, at most this much of it.
constexpr qsizetype jobErrorLimit = 64 * 1024;

// Reads the descriptor to its end and closes it, handing over each chunk.
void drainDescriptor(int fd, const std::function<void(const char*, qsizetype)>& chunk)
{
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        // A read broken off by a signal is repeated. End of file and other errors both leave the
        // loop, so the descriptor is closed either way.
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        chunk(buffer, count);
    }
    ::close(fd);
}

} // namespace

DesignJobCommand::DesignJobCommand(DesignJob job, QString root, ThreadRole role)
    : m_job(std::move(job))
    , m_root(std::move(root))
    , m_role(std::move(role))
{
}

// Defined here because the header only declares ChildProcess, and the unique_ptr needs the whole
// type to delete it.
DesignJobCommand::~DesignJobCommand() = default;

QString DesignJobCommand::artDirection() const
{
    try {
        return DesignFiles(m_root).readText(QStringLiteral("art-direction.md"));
    } catch (const std::exception&) {
        return {};
    }
}

QString DesignJobCommand::palette() const
{
    return DesignTokens::tokensJSON(DesignTheme::read(m_root));
}

Environment DesignJobCommand::environment() const
{
    Environment environment = processEnvironment();
    environment.insert(QStringLiteral("PATH"), ShellEnvironment::pathForThisThread());
    ProjectCLIs::shared().apply(environment, m_root, true);
    return environment;
}

DesignJobCommand::Run DesignJobCommand::run(const QString& program, const QStringList& arguments,
                                            Environment environment, const QString& logName) const
{
    // A program that is not found is left to env, which searches the PATH of the run's
    // environment: codex then starts as /usr/bin/env codex followed by the arguments.
    const QString found = ExecutableLookup::which(program, std::nullopt, QDir::homePath()).value_or(program);
    Run run;
    run.executable = found.startsWith(u'/') ? found : QStringLiteral("/usr/bin/env");
    run.arguments = (found.startsWith(u'/') ? QStringList() : QStringList {found}) + arguments;
    run.environment = std::move(environment);
    run.folder = m_root;
    run.logName = logName;
    return run;
}

Json DesignJobCommand::lineObject(const QByteArray& line)
{
    try {
        // The round trip through QString replaces invalid bytes, so one bad byte inside a text
        // does not cost the whole line.
        Json object = parseJson(QString::fromUtf8(line).toUtf8());
        if (object.is_object())
            return object;
    } catch (const std::exception&) {
    }
    return {};
}

std::optional<QString> DesignJobCommand::textMember(const Json& object, const char* key)
{
    const auto member = object.find(key);
    if (member == object.end() || !member->is_string())
        return std::nullopt;
    return QString::fromStdString(member->get<std::string>());
}

DesignJobResult DesignJobCommand::failed(const QString& cause, const QString& lastMessage)
{
    return {{}, cause + u' ' + lastMessage.left(300)};
}

QStringList DesignJobCommand::freshImages(const QString& folder, const QStringList& extensions, const DesignJob& job)
{
    // A job without a start time is measured from its creation.
    const QDateTime since = job.started.value_or(job.created);
    QFileInfoList candidates;
    // isFile() follows links, so links need a test of their own.
    for (const QFileInfo& entry : supportFolderEntries(folder, QDir::Files | QDir::Hidden | QDir::System))
        if (!entry.isSymLink() && entry.isFile() && extensions.contains(entry.suffix().toLower())
            && entry.lastModified() >= since)
            candidates.append(entry);
    std::sort(candidates.begin(), candidates.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() < b.fileName(); });
    QStringList paths;
    for (const QFileInfo& entry : candidates)
        paths.append(entry.filePath());
    return paths;
}

void DesignJobCommand::start()
{
    Run run = prepare();
    ChildProcess::Options options;
    options.executable = run.executable;
    options.arguments = run.arguments;
    options.environment = run.environment;
    options.workingDirectory = run.folder;
    options.stdinMode = ChildProcess::Stdio::null();
    options.stdoutMode = ChildProcess::Stdio::pipe();
    options.stderrMode = ChildProcess::Stdio::pipe();
    options.newProcessGroup = true;
    try {
        m_child = ChildProcess::start(options);
    } catch (const std::exception& error) {
        // No reader thread has been started and no signal connected yet, so this is the only
        // report of the run.
        onFinish({{}, QString::fromUtf8(error.what())});
        return;
    }
    AgentProcessPolicy::remember(m_child->pid(), m_child->keeperPid());
    m_identity = AgentProcessPolicy::Identity::of(m_child->pid());
    // Set before either event can arrive, since collectWhenDone() does nothing while it is empty.
    m_collect = std::move(run.collect);
    connect(m_child.get(), &ChildProcess::finished, this, [this](const ChildProcess::ExitStatus& status) {
        m_exitStatus = status.code;
        collectWhenDone();
    });

    const int output = m_child->takeStdout();
    const int errors = m_child->takeStderr();
    // The reader thread only carries this pointer along. It is tested and used in the queued call
    // on the application's thread.
    QPointer<DesignJobCommand> self(this);
    std::thread([output, errors, self, readLine = std::move(run.readLine), logName = run.logName] {
        // Standard error has its own thread so that the child cannot block on one full pipe while
        // we wait for the other.
        std::thread errorReader([errors, logName] {
            QByteArray text;
            drainDescriptor(errors, [&](const char* bytes, qsizetype count) {
                // Only what still fits is kept: with 65000 bytes held, a chunk of 4096 adds 536.
                // The pipe is read on after that, or the child would block once it was full.
                text.append(bytes, std::min(count, jobErrorLimit - text.size()));
            });
            if (!text.isEmpty())
                qWarning("Mirovanti design %s stderr: %s", qPrintable(logName), qPrintable(QString::fromUtf8(text)));
        });
        QByteArray line;
        bool overlong = false;
        drainDescriptor(output, [&](const char* bytes, qsizetype count) {
            // A chunk can hold several lines or part of one. For "ab\ncd" the first pass stops at
            // 2, hands over "ab" and moves on to 3; "cd" then stays in the line until a later
            // chunk or the end completes it.
            for (qsizetype at = 0; at < count;) {
                const char* end = static_cast<const char*>(std::memchr(bytes + at, '\n', size_t(count - at)));
                const qsizetype stop = end ? end - bytes : count;
                if (!overlong)
                    line.append(bytes + at, stop - at);
                // The flag makes the rest of the line be skipped, however many chunks it spans,
                // until its newline clears the flag.
                if (line.size() > jobLineLimit) {
                    line.clear();
                    overlong = true;
                }
                at = stop;
                if (end) {
                    if (!line.isEmpty())
                        readLine(line);
                    line.clear();
                    overlong = false;
                    ++at;
                }
            }
        });
        // The last line may come without a newline.
        if (!line.isEmpty() && !overlong)
            readLine(line);
        // Joined first, so that m_drained stands for the end of both pipes.
        errorReader.join();
        // Sent through the application object because this one may already be gone.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self] {
            if (!self)
                return;
            self->m_drained = true;
            self->collectWhenDone();
        }, Qt::QueuedConnection);
    }).detach();
}

void DesignJobCommand::collectWhenDone()
{
    if (!m_drained || !m_exitStatus || !m_collect)
        return;
    // Taking m_collect out keeps a further call from collecting twice. The worker gets copies and
    // does not touch this object.
    receivedBy(this,
        QtConcurrent::run([collect = std::exchange(m_collect, {}), status = *m_exitStatus] { return collect(status); }))
        .then(this, [this](const DesignJobResult& result) { onFinish(result); });
}

void DesignJobCommand::terminate()
{
    // A child known to have exited is not signalled, as its process id may have been given to
    // another process.
    if (m_child && !m_child->exitStatus() && m_identity)
        AgentProcessPolicy::terminateGroup(*m_identity);
}

} // namespace mirovanti
