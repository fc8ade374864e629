/*
 * Installs a provider's CLI by downloading its script with curl and running it in a shell, one
 * step after another on the event loop. install() holds m_task and starts performInstall();
 * preflight, download, script and verification follow, with a status refresh() ahead of each next
 * step. A step that fails goes to fail(), and finish() closes the attempt on either outcome.
 * EngineInstallerProcess runs one child at a time, writing to a log file that a timer polls, and
 * end() settles that run. Cancelling sets a flag shared by the steps and the runner.
 */
#include "app/Models/EngineInstaller.h"

#include "core/Agent/ShellEnvironment.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/System/ChildProcess.h"
#include "app/Models/GeminiProfiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QStringDecoder>
#include <QTimer>
#include <QUuid>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirovanti {

namespace {

// Counted in UTF-16 units, as QString counts.
constexpr qsizetype installerTailCharacters = 8192;
// The most one poll reads; at ten polls a second that is about 640 KiB per second.
constexpr qint64 installerReadBytes = 65536;
constexpr int installerPollMs = 100;
// How long a login just confirmed outranks what a refresh reports.
constexpr qint64 freshLoginSeconds = 60;

// The last `count` characters of `text`, never starting inside a surrogate pair.
QString installerTail(const QString& text, qsizetype count)
{
    if (text.size() <= count)
        return text;
    QString tail = text.right(count);
    // The cut fell between the two halves of a character, so the stray half goes too and 8191
    // units remain of 8192. The count must be above zero, since front() needs a character.
    if (tail.front().isLowSurrogate())
        tail.remove(0, 1);
    return tail;
}

// Where private files of an attempt go: the runtime folder when there is one.
QString installerScratchFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A runtime variable that is unset, or that names something other than a folder, gives the
    // temporary folder.
    return !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
}

EngineInstallFailure systemFailure(int error)
{
    // The number is kept beside the text so that isPermissionError() need not depend on the
    // system's wording.
    return { QString::fromLocal8Bit(std::strerror(error)), error };
}

// Missing write permission, as this system reports it.
bool isPermissionError(const EngineInstallFailure& failure)
{
    // A script that ran into missing rights gives no error number, only its output, so the text is
    // searched as well.
    return failure.systemError == EACCES || failure.systemError == EPERM || failure.systemError == EROFS
        || failure.message.contains(QLatin1String("EACCES"), Qt::CaseInsensitive)
        || failure.message.contains(QLatin1String("permission denied"), Qt::CaseInsensitive);
}

// Creates `path` and its missing parents; the error number of the failure, else 0.
int makeInstallFolders(const QString& path)
{
    // Absolute and cleaned, so the parts joined below contain no "." or "..".
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    QString built;
    for (const QString& part : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        built += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(built);
        if (::mkdir(name.constData(), 0755) == 0)
            continue;
        // Saved at once, because stat() below can overwrite errno.
        const int error = errno;
        struct stat info;
        // Folders that are already there are passed over, links to folders included. For
        // /home/u/.local/bin, /home is tried first and found to exist. A plain file in the way
        // returns EEXIST.
        if (error == EEXIST && ::stat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        return error;
    }
    return 0;
}

} // namespace

EngineInstallPlan EngineInstallPlan::of(HarnessProvider provider)
{
    switch (provider) {
    case HarnessProvider::claude:
        return { QStringLiteral("https://claude.ai/install.sh"), QStringLiteral("/bin/bash"), QStringLiteral("Claude"),
            QStringLiteral("npm install -g @anthropic-ai/claude-code") };
    case HarnessProvider::codex:
        return { QStringLiteral("https://chatgpt.com/codex/install.sh"), QStringLiteral("/bin/sh"),
            QStringLiteral("Codex"), QStringLiteral("npm install -g @openai/codex") };
    case HarnessProvider::gemini:
        break;
    }
    // Gemini leaves the switch and lands here; its plan has no npm command.
    return { QStringLiteral("https://antigravity.google/cli/install.sh"), QStringLiteral("/bin/bash"),
        QStringLiteral("Antigravity (agy)"), std::nullopt };
}

// ---- The default runner -------------------------------------------------------------

struct EngineInstallerProcess::Run {
    QPromise<std::optional<EngineInstallFailure>> done;
    QString logPath;
    // -1 means not open, and end() closes only what was opened.
    int writeFd = -1;
    int readFd = -1;
    // Also the offset at which the next pread() starts.
    qint64 readBytes = 0;
    QStringDecoder decoder { QStringDecoder::Utf8 };
    QString tail;
    std::unique_ptr<ChildProcess> child;
    QDeadlineTimer deadline;
    Output output;
    Cancelled cancelled;
};

namespace {

// SIGKILL to the child's group when it leads one of its own, else to the child alone.
void killInstallChild(ChildProcess& child)
{
    // Once the exit status has been collected, the system may give the pid to another process.
    if (child.exitStatus())
        return;
    const pid_t pid = child.pid();
    const pid_t group = ::getpgid(pid);
    // The group is used only if the child leads it and it is not the application's own, which the
    // signal would otherwise end too.
    child.sendSignal(SIGKILL, group == pid && group != ::getpgrp());
}

} // namespace

EngineInstallerProcess::EngineInstallerProcess() = default;

EngineInstallerProcess::~EngineInstallerProcess()
{
    // Settles the promise, so whoever holds the future gets a cancelled result instead of waiting
    // on.
    if (m_run)
        end(EngineInstallFailure { EngineInstaller::cancelledMessage(), 0, true });
}

QFuture<std::optional<EngineInstallFailure>> EngineInstallerProcess::run(const QString& executable,
    const QStringList& arguments, const Environment& environment, Output output, Cancelled cancelled)
{
    // Cancelled before the start: neither a log file nor a child is made.
    if (cancelled && cancelled())
        return QtFuture::makeReadyFuture(
            std::optional(EngineInstallFailure { EngineInstaller::cancelledMessage(), 0, true }));
    // There is one m_run, so a second call is answered at once and the first run goes on
    // untouched.
    if (m_run)
        return QtFuture::makeReadyFuture(std::optional(EngineInstallFailure { QStringLiteral("Installer is busy."), EBUSY }));
    auto run = std::make_unique<Run>();
    run->done.start();
    QFuture<std::optional<EngineInstallFailure>> future = run->done.future();
    run->output = std::move(output);
    run->cancelled = std::move(cancelled);
    run->logPath = installerScratchFolder() + QStringLiteral("/mirovanti-install-") + QUuid::createUuid().toString(QUuid::WithoutBraces)
        + QStringLiteral(".log");
    const QByteArray name = QFile::encodeName(run->logPath);
    // O_EXCL refuses a name that already exists, and 0600 keeps the log to this user. With
    // O_APPEND each write lands at the end, and O_CLOEXEC keeps the descriptor out of other
    // programs started meanwhile.
    run->writeFd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (run->writeFd < 0) {
        const int error = errno;
        run->done.addResult(systemFailure(error));
        run->done.finish();
        return future;
    }
    // Reading has a descriptor of its own. With a file instead of a pipe, the child does not block
    // when polling is slow, and a process it leaves behind cannot hold up the end of the run.
    run->readFd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    // From here on end() can do the cleaning up, which is why the failures below go through it.
    m_run = std::move(run);
    if (m_run->readFd < 0) {
        end(systemFailure(errno));
        return future;
    }
    ChildProcess::Options options;
    options.executable = executable;
    options.arguments = arguments;
    options.environment = environment;
    options.stdinMode = ChildProcess::Stdio::null();
    options.stdoutMode = ChildProcess::Stdio::descriptor(m_run->writeFd);
    options.stderrMode = ChildProcess::Stdio::toStdout();
    // Its group goes with it: a download or a package manager it started.
    options.newProcessGroup = true;
    try {
        m_run->child = ChildProcess::start(options);
    } catch (const ChildProcessError& e) {
        end(EngineInstallFailure { e.message(), e.systemError() });
        return future;
    }
    m_run->deadline = QDeadlineTimer(timeLimit.count(), Qt::PreciseTimer);
    // Made once and reused: connecting again on each run would call poll() several times per tick.
    if (!m_poll) {
        m_poll = new QTimer(this);
        m_poll->setInterval(installerPollMs);
        connect(m_poll, &QTimer::timeout, this, &EngineInstallerProcess::poll);
    }
    m_poll->start();
    return future;
}

bool EngineInstallerProcess::isRunning() const
{
    return m_run && m_run->child && !m_run->child->exitStatus();
}

void EngineInstallerProcess::kill()
{
    // Only sends the signal; the next poll() notices the exit and settles the run.
    if (m_run && m_run->child)
        killInstallChild(*m_run->child);
}

void EngineInstallerProcess::poll()
{
    // end() destroys this run, so every call to it below returns at once and `run` is not touched
    // again.
    Run& run = *m_run;
    const auto drain = [&]() -> std::optional<EngineInstallFailure> {
        QByteArray bytes(installerReadBytes, Qt::Uninitialized);
        // Reads at an explicit offset. Zero bytes means nothing new so far, not that the output is
        // over.
        const ssize_t count = ::pread(run.readFd, bytes.data(), size_t(bytes.size()), run.readBytes);
        if (count < 0)
            return systemFailure(errno);
        bytes.truncate(count);
        run.readBytes += count;
        // One decoder for the whole run: a character split between two reads stays whole.
        const QString piece = run.decoder.decode(bytes);
        run.tail = installerTail(run.tail + piece, installerTailCharacters);
        // A read that stops inside a character can decode to nothing; such an empty piece is not
        // passed on.
        if (!piece.isEmpty() && run.output)
            run.output(piece);
        return std::nullopt;
    };
    // A timeout of zero asks without waiting, so the event loop is not held up. It is asked before
    // the log is read, so what an ended child wrote is already in the file.
    const bool ended = run.child->waitForFinished(0);
    if (!ended) {
        // Checked before the time limit, so a run that is both cancelled and late reports the
        // cancellation.
        if (run.cancelled && run.cancelled())
            return end(EngineInstallFailure { EngineInstaller::cancelledMessage(), 0, true });
        if (run.deadline.hasExpired())
            return end(EngineInstallFailure { QStringLiteral("Installation timed out. Check your network and retry.") });
        if (auto failure = drain())
            return end(failure);
        // What the child wrote counts, not what was read: a flood is stopped at once.
        struct stat info;
        if (::fstat(run.readFd, &info) == 0 && std::max<qint64>(info.st_size, run.readBytes) > outputLimit)
            return end(
                EngineInstallFailure { QStringLiteral("Installer output exceeded its limit. Retry the installation.") });
        return;
    }
    // A cancelled run stays cancelled even if the child managed to exit with status 0.
    if (run.cancelled && run.cancelled())
        return end(EngineInstallFailure { EngineInstaller::cancelledMessage(), 0, true });
    if (auto failure = drain())
        return end(failure);
    const ChildProcess::ExitStatus status = *run.child->exitStatus();
    // The installer's own last words serve as the message, and fail() searches them for signs of
    // missing rights. The status number is used only when nothing was printed.
    if (status.code != 0 || status.signaled)
        return end(EngineInstallFailure { !run.tail.isEmpty()
                ? run.tail
                : QStringLiteral("Installer exited with status %1.").arg(status.code) });
    end(std::nullopt);
}

void EngineInstallerProcess::end(std::optional<EngineInstallFailure> failure)
{
    // Moved out first, so that code reacting to the result can start a new run without being told
    // the installer is busy.
    std::unique_ptr<Run> run = std::move(m_run);
    if (m_poll)
        m_poll->stop();
    // A timeout, a flood of output or a cancellation arrives here with the child still running;
    // after a normal exit this does nothing.
    if (run->child)
        killInstallChild(*run->child);
    if (run->writeFd >= 0)
        ::close(run->writeFd);
    if (run->readFd >= 0)
        ::close(run->readFd);
    QFile::remove(run->logPath);
    // The result is given last, when the descriptors are closed and the log is gone.
    run->done.addResult(std::move(failure));
    run->done.finish();
}

// ---- The installer ------------------------------------------------------------------

struct EngineInstaller::Attempt {
    // The same flag as m_task when started by install(), which is how cancel() reaches an attempt
    // under way.
    std::shared_ptr<bool> cancelled;
    QPromise<void> done;
    // Empty until the folder has been made; finish() relies on that.
    QString workFolder;
    Environment environment;
    EngineInstallProcess::Cancelled isCancelled() const
    {
        // Holds its own share of the flag, so the check stays valid after the attempt is gone.
        return [flag = cancelled] { return *flag; };
    }
};

EngineInstaller::EngineInstaller(HarnessProvider provider, StatusSource refresh, Options options, QObject* parent)
    : QObject(parent)
    , m_state(std::move(options.state))
    , m_status(options.status.value_or(EngineStatus::notInstalled(provider)))
    , m_prefix(options.prefix.value_or(QDir::homePath() + QStringLiteral("/.local/bin")))
    , m_runner(options.runner ? std::move(options.runner) : std::make_shared<EngineInstallerProcess>())
    , m_refreshStatus(std::move(refresh))
    , m_preparePrefix(options.preparePrefix ? std::move(options.preparePrefix) : &defaultPreparePrefix)
    , m_plan(options.plan.value_or(EngineInstallPlan::of(provider)))
    , m_clock(options.clock ? std::move(options.clock) : [] { return QDateTime::currentDateTimeUtc(); })
{
    // A status passed in the options may name another provider; the constructor's argument
    // decides.
    m_status.provider = provider;
}

EngineInstaller::~EngineInstaller()
{
    // The runner is shared and may outlive this object, so its child is stopped here.
    cancel();
}

QString EngineInstaller::cancelledMessage()
{
    return QStringLiteral("Installation cancelled. You can retry or refresh to check what was installed.");
}

bool EngineInstaller::isBusy() const
{
    return std::holds_alternative<Preflight>(m_state) || std::holds_alternative<Installing>(m_state)
        || std::holds_alternative<Verifying>(m_state);
}

void EngineInstaller::setState(State state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT changed();
}

void EngineInstaller::setStatus(EngineStatus status)
{
    if (status == m_status)
        return;
    m_status = std::move(status);
    Q_EMIT changed();
}

void EngineInstaller::setLoginRequested(bool requested)
{
    if (requested == m_loginRequested)
        return;
    m_loginRequested = requested;
    Q_EMIT changed();
}

void EngineInstaller::appendOutput(const QString& piece)
{
    // The old text is cut before the piece is added, so the length can pass the limit by one
    // piece: 8192 plus 500 gives 8692 until the next call.
    m_output = installerTail(m_output, installerTailCharacters) + piece;
    Q_EMIT changed();
}

EngineInstaller::State EngineInstaller::settledState() const
{
    // Any answer other than a clear yes counts as installed but not signed in.
    if (m_status.signedIn() == EngineStatus::SignIn::yes)
        return LoggedIn {};
    return Installed {};
}

void EngineInstaller::install()
{
    // m_task is taken before the timer fires, so a second call in between does nothing. It is held
    // until the attempt finishes, after a cancel() too.
    if (m_task)
        return;
    auto cancelled = std::make_shared<bool>(false);
    m_task = cancelled;
    // The task starts on the event loop, as a task does: held from now on.
    QTimer::singleShot(0, this, [this, cancelled] {
        performInstall().then(this, [this, cancelled] {
            if (m_task == cancelled)
                m_task.reset();
        });
    });
}

void EngineInstaller::cancel()
{
    // The flag goes up before the kill, so poll() reports a cancellation and not a child ended by
    // a signal. Other kinds of runner learn of it only through the callback they were given.
    if (m_task)
        *m_task = true;
    if (auto* process = dynamic_cast<EngineInstallerProcess*>(m_runner.get()))
        process->kill();
}

QFuture<void> EngineInstaller::refresh()
{
    // A status source that throws leaves m_status as it was, and the future still completes, so
    // the steps chained on refresh() run all the same.
    return receivedBy(this, m_refreshStatus()).then(this, [this](EngineStatus status) {
        // For a minute after a confirmed Gemini login the source's answer on accounts is replaced.
        // With a login at 12:00:00, a refresh at 12:00:59 still shows signed in; at 12:01:00 the
        // source's answer stands.
        if (status.provider == HarnessProvider::gemini && status.executable && m_freshLoginAt
            && m_freshLoginAt->secsTo(m_clock()) < freshLoginSeconds) {
            status.accounts = { { GeminiProfiles::defaultProfileIdentifier, EngineStatus::SignIn::yes } };
            status.checkedAt = m_freshLoginAt;
        }
        setStatus(std::move(status));
    }).onFailed(this, [] {});
}

void EngineInstaller::login()
{
    if (m_status.executable)
        setLoginRequested(true);
}

QFuture<void> EngineInstaller::loginFinished()
{
    // The state is set after the refresh because settledState() reads the new m_status.
    return refresh().then(this, [this] { setState(settledState()); });
}

void EngineInstaller::confirmedFreshLogin()
{
    const QDateTime now = m_clock();
    // Starts the minute in which refresh() keeps this login.
    m_freshLoginAt = now;
    EngineStatus status = m_status;
    status.accounts = { { GeminiProfiles::defaultProfileIdentifier, EngineStatus::SignIn::yes } };
    status.checkedAt = now;
    setStatus(std::move(status));
    setState(LoggedIn {});
}

std::optional<EngineInstallFailure> EngineInstaller::defaultPreparePrefix(const QString& prefix)
{
    if (const int error = makeInstallFolders(prefix))
        return systemFailure(error);
    // Creating folders succeeds for one that already exists, whoever may write to it, so write
    // access is tested separately.
    if (::access(QFile::encodeName(prefix).constData(), W_OK) != 0)
        return EngineInstallFailure { QStringLiteral("EACCES: ") + prefix, EACCES };
    return std::nullopt;
}

Environment EngineInstaller::childEnvironment(const QString& prefix)
{
    Environment environment = processEnvironment();
    // The project tokens are for the agents, never for a downloaded script.
    environment.removeIf([](const auto& variable) { return variable.key().startsWith(QLatin1String("MIROVANTI_MCP_")); });
    environment.insert(QStringLiteral("PATH"), ShellEnvironment::availablePath());
    environment.insert(QStringLiteral("CODEX_NON_INTERACTIVE"), QStringLiteral("true"));
    // Points the script at the prefix that was prepared; the variable is set whichever provider is
    // being installed.
    environment.insert(QStringLiteral("CODEX_INSTALL_DIR"), prefix);
    return environment;
}

QFuture<void> EngineInstaller::performInstall()
{
    // install() already guards with m_task; this also covers a state passed in through the
    // options.
    if (isBusy())
        return QtFuture::makeReadyFuture();
    setState(Preflight {});
    m_output.clear();
    // setState() has already signalled, but with the old output still in place; this one lets
    // views drop it.
    Q_EMIT changed();
    auto attempt = std::make_shared<Attempt>();
    attempt->cancelled = m_task ? m_task : std::make_shared<bool>(false);
    attempt->done.start();
    QFuture<void> done = attempt->done.future();
    refresh().then(this, [this, attempt] { afterPreflight(attempt); });
    return done;
}

void EngineInstaller::afterPreflight(const std::shared_ptr<Attempt>& attempt)
{
    if (*attempt->cancelled)
        return fail(attempt, { cancelledMessage(), 0, true });
    // The CLI is already there, so nothing is downloaded and the attempt ends as a success.
    if (m_status.executable) {
        setState(settledState());
        return finish(attempt);
    }
    // Tried before the download, so a prefix that cannot be written to fails before anything is
    // fetched.
    if (auto failure = m_preparePrefix(m_prefix))
        return fail(attempt, *failure);
    QByteArray folder = QFile::encodeName(installerScratchFolder() + QStringLiteral("/mirovanti-install-XXXXXX"));
    // mkdtemp() replaces the X characters in place, so `folder` then holds the real name. The
    // folder is open to this user only.
    if (!::mkdtemp(folder.data()))
        return fail(attempt, systemFailure(errno));
    attempt->workFolder = QFile::decodeName(folder);
    attempt->environment = childEnvironment(m_prefix);
    setState(Installing { QStringLiteral("Downloading installer…") });
    // HTTPS only, redirects too, with the server's certificate checked.
    const QStringList arguments { QStringLiteral("--fail"), QStringLiteral("--silent"), QStringLiteral("--show-error"),
        QStringLiteral("--location"), QStringLiteral("--proto"), QStringLiteral("=https"),
        QStringLiteral("--proto-redir"), QStringLiteral("=https"), QStringLiteral("--connect-timeout"),
        QStringLiteral("10"), QStringLiteral("--max-time"), QStringLiteral("60"), m_plan.scriptAddress,
        QStringLiteral("--output"), attempt->workFolder + QStringLiteral("/install.sh") };
    // With --fail an HTTP error ends curl with a failing status instead of saving the error page
    // as the script. The script goes to a file, so only curl's messages reach the output.
    receivedBy(this,
        m_runner->run(QStringLiteral("/usr/bin/curl"), arguments, attempt->environment,
            [this](const QString& piece) { appendOutput(piece); }, attempt->isCancelled()))
        .then(this, [this, attempt](const std::optional<EngineInstallFailure>& failure) {
            if (failure)
                return fail(attempt, *failure);
            refresh().then(this, [this, attempt] { afterDownload(attempt); });
        });
}

void EngineInstaller::afterDownload(const std::shared_ptr<Attempt>& attempt)
{
    // Read again because a cancellation during the refresh had no child to stop and left only the
    // flag.
    if (*attempt->cancelled)
        return fail(attempt, { cancelledMessage(), 0, true });
    setState(Installing { QStringLiteral("Installing ") + m_plan.name + QStringLiteral("…") });
    // The shell gets the script as an argument, so the file needs no execute permission.
    receivedBy(this,
        m_runner->run(m_plan.shell, { attempt->workFolder + QStringLiteral("/install.sh") }, attempt->environment,
            [this](const QString& piece) { appendOutput(piece); }, attempt->isCancelled()))
        .then(this, [this, attempt](const std::optional<EngineInstallFailure>& failure) {
            if (failure)
                return fail(attempt, *failure);
            // Exit status 0 is not taken as proof; afterVerify() looks for the CLI itself.
            setState(Verifying {});
            refresh().then(this, [this, attempt] { afterVerify(attempt); });
        });
}

void EngineInstaller::afterVerify(const std::shared_ptr<Attempt>& attempt)
{
    if (*attempt->cancelled)
        return fail(attempt, { cancelledMessage(), 0, true });
    if (!m_status.executable)
        return fail(attempt,
            { QStringLiteral("Installation finished, but the CLI was not found. Add ") + m_prefix
                + QStringLiteral(" to your shell PATH, then Refresh. Check any custom Claude command in Settings.") });
    // An executable that gives no version may not run at all, so finding it is not enough.
    if (!m_status.version)
        return fail(attempt,
            { QStringLiteral("The CLI was found, but --version could not be verified. Refresh or check the executable "
                             "before signing in.") });
    setState(settledState());
    finish(attempt);
}

void EngineInstaller::fail(const std::shared_ptr<Attempt>& attempt, EngineInstallFailure failure)
{
    // Refreshed first, so the status shows what a half-finished install left behind by the time
    // the failure appears.
    refresh().then(this, [this, attempt, failure] {
        QString message = failure.message;
        // Cancellation comes before the permission test, as a stopped script may have printed
        // anything. Reading the flag also catches a cancel() made during the refresh.
        if (failure.cancelled || *attempt->cancelled)
            message = cancelledMessage();
        else if (isPermissionError(failure))
            message = QStringLiteral("Cannot write to ") + m_prefix
                + QStringLiteral(". Choose a user-owned install prefix or fix its permissions, then retry. "
                                 "Administrator access is not required.");
        setState(Failed { message, true });
        finish(attempt);
    });
}

void EngineInstaller::finish(const std::shared_ptr<Attempt>& attempt)
{
    // An empty path would make QDir mean the current directory, which would then be removed.
    if (!attempt->workFolder.isEmpty())
        QDir(attempt->workFolder).removeRecursively();
    // Completes the future of performInstall(), upon which install() releases m_task. It must run
    // once per attempt.
    attempt->done.finish();
}

} // namespace mirovanti
