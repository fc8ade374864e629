/*
 * Moves a local project folder to a server by a chain of asynchronous steps. move() has the folder
 * counted on a pool thread, check() resolves the destination and makes its parent, copy() streams
 * the folder through tar and ssh into a partial folder beside the destination, prune() runs git's
 * clean-up there, registerProject() records the copy at the daemon and complete() reports it. A
 * shared Run carries the state and the promise from step to step, and an error that ends the move
 * goes to failing(). A mover runs one move at a time.
 */
#include "app/Host/ProjectMover.h"

#include "app/Host/HostRegistry.h"
#include "app/Host/HostdClient.h"
#include "app/Host/RemoteHost.h"
#include "app/Host/SSHConnection.h"
#include "app/Models/Project.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Foundation/ShellQuote.h"
#include "core/Host/HostError.h"
#include "core/Host/HostFiles.h"
#include "core/Host/HostFutures.h"
#include "core/Host/HostdInfo.h"
#include "core/Host/HostdProjectRecord.h"
#include "core/Host/HostdRoute.h"
#include "core/Host/LocalHost.h"
#include "core/Host/ProjectHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPromise>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>

namespace mirovanti {

namespace {

using namespace std::chrono_literals;

// The short server commands of a move; the copy itself has no limit.
constexpr auto moverCommandLimit = std::chrono::milliseconds(60s);

// Matched as whole names at any depth. The list feeds both the count in plan() and tar's exclude
// patterns, so the progress total fits what is copied. The size is written out: one name too many
// does not compile, one too few leaves an empty name at the end.
constexpr std::array<std::string_view, 22> moverExcluded = {
    "node_modules", ".build", "build", "dist", "out", ".next", ".nuxt", ".turbo", ".cache", ".parcel-cache",
    "target", ".venv", "venv", "__pycache__", ".pytest_cache", ".mypy_cache", ".ruff_cache", "DerivedData",
    "Pods", ".gradle", "coverage", ".DS_Store"};

struct MoverInstallRow {
    const char* lockfile;
    const char* command;
};
// The order of the rows is the order of the commands in the plan. A command is taken once, from
// its first matching row: with both bun.lock and bun.lockb in the folder, only bun.lock is named.
constexpr MoverInstallRow moverInstallTable[] = {
    {"package-lock.json", "npm ci"},
    {"pnpm-lock.yaml", "pnpm install --frozen-lockfile"},
    {"yarn.lock", "yarn install --frozen-lockfile"},
    {"bun.lock", "bun install"},
    {"bun.lockb", "bun install"},
    {"poetry.lock", "poetry install"},
    {"uv.lock", "uv sync"},
    {"requirements.txt", "python3 -m venv .venv && .venv/bin/pip install -r requirements.txt"},
    {"Gemfile.lock", "bundle install"},
    {"composer.lock", "composer install"},
    {"go.sum", "go mod download"},
    {"Cargo.lock", "cargo fetch"},
};

// The index of an excluded name, or -1.
int moverExcludedIndex(const char* name)
{
    const std::string_view text(name);
    for (size_t i = 0; i < moverExcluded.size(); ++i)
        if (moverExcluded[i] == text)
            return int(i);
    return -1;
}

// Counts one folder's entries and descends into its subfolders, never into
// an excluded one and never through a symbolic link.
struct MoverWalk {
    MovePlan& plan;
    HostFiles& files;
    // Which excluded names were met, by index in moverExcluded. plan() turns the marks into names,
    // so a name is listed once however many folders hold it.
    std::array<bool, moverExcluded.size()> met {};
    QStringList topNames;

    void folder(const QString& path, bool top)
    {
        std::vector<HostFileEntry> entries;
        try {
            entries = files.list(path);
        } catch (const HostError&) {
            // The walk goes on with the other folders. The counts are then too low, so copy()
            // shows no total when this flag is set.
            plan.countFailed = true;
            return;
        }
        for (const HostFileEntry& entry : entries) {
            // Comes before the exclusion test, so topNames holds every name at the top; plan()
            // searches it for lock files and project markers.
            if (top)
                topNames << entry.name;
            if (const int excluded = moverExcludedIndex(entry.name.toUtf8().constData()); excluded >= 0) {
                met[size_t(excluded)] = true;
                continue;
            }
            ++plan.entryCount;
            if (entry.attributes.kind == HostFileKind::Directory) {
                folder(path + QLatin1Char('/') + entry.name, false);
                continue;
            }
            // Whatever is not a folder counts as a file, but only regular files add bytes. A
            // folder with src/a.txt of 10 bytes and a symbolic link b gives entryCount 3,
            // fileCount 2 and bytes 10.
            ++plan.fileCount;
            if (entry.attributes.kind == HostFileKind::File)
                plan.bytes += entry.attributes.size;
        }
    }
};

// Spaces, tabs and line breaks cut from both ends.
QString moverTrimmed(const QString& text, bool lineBreaks)
{
    const auto blank = [lineBreaks](QChar c) {
        return c == u' ' || c == u'\t' || (lineBreaks && (c == u'\n' || c == u'\r'));
    };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Quotes each word by itself, so that a path with spaces stays one argument in the shell line of
// transferScript().
QString moverQuotedWords(const QString& program, const QStringList& arguments)
{
    QStringList words {shellQuoted(program)};
    for (const QString& argument : arguments)
        words << shellQuoted(argument);
    return words.join(QLatin1Char(' '));
}

// A status with another reason, such as HostLost, is a failure whatever its code.
bool moverSucceeded(const HostExitStatus& status)
{
    return status.reason == HostExitStatus::Reason::Exit && status.code == 0;
}

QString moverDescribe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return HostRegistry::describe(thrown);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Hands the finished future to `handler` on the context's thread, a cancelled
// one too. Always from the event loop, as after an await: never inside the
// call that asked, even when the future has finished already.
template <typename T, typename Handler> void moverSettled(QObject* context, QFuture<T> future, Handler handler)
{
    const auto later = [context, handler](QFuture<T> done) {
        QMetaObject::invokeMethod(context, [done, handler]() mutable { handler(done); }, Qt::QueuedConnection);
    };
    // then() is skipped for a future cancelled without an exception, so onCanceled() posts the
    // original future instead. Without it the handler would not run and the move would never end.
    receivedBy(context, future).then(context, [later](QFuture<T> done) { later(done); })
        .onCanceled(context, [future, later] { later(future); });
}

// Continues with the future's value on the context's thread; its failure,
// its cancellation or an exception of `next` goes to `failed`.
template <typename T, typename Next>
void moverAfter(QObject* context, QFuture<T> future, std::function<void(std::exception_ptr)> failed, Next next)
{
    moverSettled(context, future, [failed, next](QFuture<T> done) mutable {
        // The try covers `next` as well, so a step can end the move by throwing a MoveError; an
        // exception must not escape into Qt's event loop. It covers only what `next` does
        // directly: a future started there needs its own moverAfter() with the same `failed`.
        try {
            if constexpr (std::is_void_v<T>) {
                awaitHostResult(done);
                next();
            } else {
                next(awaitHostResult(done));
            }
        } catch (...) {
            failed(std::current_exception());
        }
    });
}

} // namespace

QString moveWarningMessage(MoveWarning warning)
{
    switch (warning) {
    case MoveWarning::apple:
        return QStringLiteral("This looks like an Apple/Swift project. It cannot build on a Linux server; agents can "
                              "still edit and commit there.");
    case MoveWarning::linkedWorktree:
        return QStringLiteral("This folder is a git worktree; its .git points to a repository on this computer, so "
                              "git will not work in the copy.");
    }
    return {};
}

// ---- TarListing ---------------------------------------------------------------

void TarListing::feed(const QByteArray& chunk)
{
    // A chunk can end in the middle of a line or of a UTF-8 character, so the part after the last
    // line break waits in `pending`. The chunks "a ./x\na ./" and "y\n" give the lines "a ./x" and
    // "a ./y".
    pending += chunk;
    qsizetype start = 0;
    for (qsizetype end; (end = pending.indexOf('\n', start)) >= 0; start = end + 1)
        take(QString::fromUtf8(pending.constData() + start, end - start));
    pending.remove(0, start);
}

void TarListing::finish()
{
    // The last line may come without a line break, and it can be the message that explains a
    // failure.
    if (!pending.isEmpty())
        take(QString::fromUtf8(pending));
    pending.clear();
}

void TarListing::take(const QString& line)
{
    // tar's verbose lines for added entries begin with "a " and share the stream with error
    // messages. "a ." is the folder itself, which entryCount leaves out too, so both numbers count
    // the same things.
    if (line.startsWith(QLatin1String("a "))) {
        if (line != QLatin1String("a ."))
            ++count;
        return;
    }
    // ssh ends some lines with a carriage return as well.
    const QString text = moverTrimmed(line, true);
    // At most 20 messages are kept, the earliest ones; copied() joins them into the error text.
    if (!text.isEmpty() && messages.size() < 20)
        messages << text;
}

// ---- The mover ------------------------------------------------------------------

struct ProjectMover::Run {
    Project project;
    QString hostID;
    // The destination as it was typed. It becomes `destination` in check(), once the server's home
    // folder is known.
    QString typed;
    QElapsedTimer clock;
    // Ended by complete() with a result or by failing() with an error.
    QPromise<MoveResult> promise;
    // The client and the connection are held for the whole move, so they outlive a change in the
    // registry.
    std::shared_ptr<HostdClient> client;
    std::shared_ptr<SSHConnection> ssh;
    MovePlan plan;
    QString destination;
    QStringList warnings;
};

// One set of callbacks for the whole process, returned by reference so that it can be filled in.
// Each is tested before use: without workingCount there is no check for running agents, without
// completeMove the result goes to the future alone.
ProjectMover::Lookups& ProjectMover::lookups()
{
    static Lookups installed;
    return installed;
}

const QStringList& ProjectMover::excludedNames()
{
    // Built once, in the order of moverExcluded; plan() relies on that order to turn an index into
    // a name.
    static const QStringList names = [] {
        QStringList list;
        for (const std::string_view name : moverExcluded)
            list << QString::fromLatin1(name.data(), qsizetype(name.size()));
        return list;
    }();
    return names;
}

ProjectMover::ProjectMover(QObject* store, HostRegistry* registry, ProjectHost& runner, QObject* parent)
    : QObject(parent)
    , store(store)
    , registry(registry ? *registry : HostRegistry::shared())
    , runner(runner)
{
}

ProjectMover::~ProjectMover() = default;

// move() runs this on a pool thread and without an object, so it must stay free of the mover's
// state.
MovePlan ProjectMover::plan(const QString& localPath)
{
    MovePlan plan;
    HostFiles files(LocalHost::shared(), localPath);
    MoverWalk walk {plan, files};
    walk.folder(QDir::cleanPath(localPath), true);
    for (size_t i = 0; i < moverExcluded.size(); ++i)
        if (walk.met[i])
            plan.excludedPresent << excludedNames()[qsizetype(i)];

    const QStringList& top = walk.topNames;
    if (std::any_of(top.begin(), top.end(), [](const QString& name) {
            return name == QLatin1String("Package.swift") || name.endsWith(QLatin1String(".xcodeproj"))
                || name.endsWith(QLatin1String(".xcworkspace"));
        }))
        plan.warnings.push_back(MoveWarning::apple);
    if (top.contains(QStringLiteral(".git"))) {
        plan.hasGit = true;
        // In a linked worktree `.git` is a file with a path to the main repository, and the copy
        // carries that path along unchanged. isDir() follows symbolic links, so a link to a folder
        // gives no warning.
        if (!QFileInfo(localPath + QStringLiteral("/.git")).isDir())
            plan.warnings.push_back(MoveWarning::linkedWorktree);
    }
    for (const MoverInstallRow& row : moverInstallTable) {
        const QString command = QString::fromLatin1(row.command);
        const bool taken = std::any_of(plan.installCommands.begin(), plan.installCommands.end(),
                                       [&](const InstallCommand& added) { return added.command == command; });
        if (!taken && top.contains(QLatin1String(row.lockfile)))
            plan.installCommands.push_back({QString::fromLatin1(row.lockfile), command});
    }
    return plan;
}

QString ProjectMover::defaultDestination(const QString& localPath, const std::optional<HostInfo>& info)
{
    // Cleaned first, because fileName() gives an empty text for "/work/app/" but "app" for
    // "/work/app".
    const QString name = QFileInfo(QDir::cleanPath(localPath)).fileName();
    return moveDestination(info ? std::optional(HostdInfo {*info, {}, 0, std::nullopt}) : std::nullopt, name);
}

// Gives the absolute server folder for the typed text, or nothing when it cannot be used. With the
// home "/home/u", "~/apps/x/" becomes "/home/u/apps/x"; an empty text, "apps/x", "/", "/a//b" and
// "/a/../b" are refused.
std::optional<QString> ProjectMover::resolve(const QString& typed, const QString& home)
{
    QString text = moverTrimmed(typed, true);
    if (text == QLatin1String("~"))
        text = home;
    else if (text.startsWith(QLatin1String("~/")))
        text = home + text.mid(1);
    // Stops at one character, so that "///" ends as "/" and is refused below instead of becoming
    // empty.
    while (text.size() >= 2 && text.endsWith(QLatin1Char('/')))
        text.chop(1);
    if (!text.startsWith(QLatin1Char('/')) || text == QLatin1String("/") || text.contains(QLatin1Char('\n'))
        || text.contains(QChar(0)))
        return std::nullopt;
    const QStringList components = text.mid(1).split(QLatin1Char('/'));
    // Later steps treat the path as plain text: the parent is what stands before the last slash,
    // and the partial folder's name is made by appending to the path. After a "." or ".."
    // component both would name a different place.
    for (const QString& component : components)
        if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String(".."))
            return std::nullopt;
    return text;
}

QStringList ProjectMover::excludeArguments()
{
    QStringList arguments;
    for (const QString& name : excludedNames())
        arguments << QStringLiteral("--exclude=./") + name << QStringLiteral("--exclude=*/") + name;
    return arguments;
}

// The archive goes to standard output, so the verbose listing comes on standard error, where
// transfer() counts it. Entering the folder with -C and adding "." keeps the local path out of the
// archive. The tar program must know the --no-... options, as bsdtar does.
QStringList ProjectMover::tarCreateArguments(const QString& localPath)
{
    return QStringList {QStringLiteral("-c"),           QStringLiteral("-v"),         QStringLiteral("-f"),
                        QStringLiteral("-"),            QStringLiteral("--no-mac-metadata"),
                        QStringLiteral("--no-xattrs"), QStringLiteral("--no-acls"), QStringLiteral("--no-fflags")}
        << excludeArguments() << QStringLiteral("-C") << localPath << QStringLiteral(".");
}

// With pipefail a failing tar fails the whole pipeline. Without it the status would be that of ssh
// alone, and a folder read only in part could pass for a full copy. The shell that runs this line
// must therefore know pipefail.
QString ProjectMover::transferScript(const QString& localPath, const QStringList& sshArguments, const Programs& programs)
{
    return QStringLiteral("set -o pipefail; ") + moverQuotedWords(programs.tar, tarCreateArguments(localPath))
        + QStringLiteral(" | ") + moverQuotedWords(programs.ssh, sshArguments);
}

// Puts the partial folder in the destination's place. An empty destination has to go first, or mv
// would move the partial folder into it. rmdir removes empty folders only, so files that appeared
// there during the copy make the command fail and are kept.
QString ProjectMover::finishCommand(const QString& partial, const QString& destination)
{
    // Both texts go into one arg() call, which replaces in a single pass; with two calls a "%2"
    // inside a path would be replaced as well.
    return QStringLiteral("if [ -d %1 ]; then rmdir -- %1; fi && mv -- %2 %1")
        .arg(shellQuoted(destination), shellQuoted(partial));
}

QString ProjectMover::outputText(const HostProcessResult& result)
{
    const QString text = moverTrimmed(QString::fromUtf8(result.stderr) + QString::fromUtf8(result.stdout), true);
    return text.isEmpty() ? QStringLiteral("exit status %1").arg(result.status.code) : text;
}

void ProjectMover::setProgress(const MoveProgress& progress)
{
    if (m_progress == progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

// Changes the phase and keeps the counts, so the finishing phase still carries the number of
// copied entries.
void ProjectMover::setPhase(MoveProgress::Phase phase)
{
    MoveProgress next = m_progress;
    next.phase = phase;
    setProgress(next);
}

void ProjectMover::setMoving(bool moving)
{
    if (m_moving == moving)
        return;
    m_moving = moving;
    Q_EMIT isMovingChanged();
}

std::function<void(std::exception_ptr)> ProjectMover::failing(const std::shared_ptr<Run>& run)
{
    return [this, run](std::exception_ptr error) {
        // A promise can end only once. A late error of a finished move must also not clear the
        // moving state of the move after it.
        if (run->promise.future().isFinished())
            return;
        // Cleared before the promise ends, so that whoever waits on the future can start another
        // move at once.
        setMoving(false);
        m_transferProcess.reset();
        run->promise.setException(error);
        run->promise.finish();
    };
}

QFuture<MoveResult> ProjectMover::move(const Project& project, const QString& hostID, const QString& destination)
{
    if (m_moving)
        return QtFuture::makeExceptionalFuture<MoveResult>(std::make_exception_ptr(MoveError::busy()));
    auto run = std::make_shared<Run>();
    run->project = project;
    run->hostID = hostID;
    run->typed = destination;
    run->promise.start();
    const QFuture<MoveResult> future = run->promise.future();

    setMoving(true);
    // A cancel belongs to one move; a flag left from the last one would stop this one.
    m_cancelRequested = false;
    run->clock.start();
    setProgress({MoveProgress::Phase::counting, 0, std::nullopt});
    try {
        if (project.hostID)
            throw MoveError::notLocal();
        const auto remote = std::dynamic_pointer_cast<RemoteHost>(registry.liveHost(hostID));
        run->ssh = registry.connections.value(hostID);
        if (!remote || !remote->client() || !run->ssh)
            throw MoveError::notConnected();
        run->client = remote->client();
        if (lookups().workingCount && lookups().workingCount(project.id) != 0)
            throw MoveError::agentsRunning();
    } catch (...) {
        // The error goes through failing() because the moving state is already set and has to be
        // cleared again. The returned future is then finished.
        failing(run)(std::current_exception());
        return future;
    }
    const QString path = project.path;
    moverAfter(this, runOnPool([path] { return plan(path); }), failing(run), [this, run](const MovePlan& counted) {
        run->plan = counted;
        // While the folder is counted there is no process to stop, so cancel() only sets the flag.
        // It is read here, in copy(), when the pipeline has started and when it has ended.
        if (m_cancelRequested)
            throw MoveError::cancelled();
        check(run);
    });
    return future;
}

void ProjectMover::check(const std::shared_ptr<Run>& run)
{
    setPhase(MoveProgress::Phase::checking);
    moverAfter(this, run->client->info(), failing(run), [this, run](const HostdInfo& info) {
        // A leading "~" needs the home folder from the server's info, so a bad destination shows
        // only now and not in move().
        const std::optional<QString> resolved = resolve(run->typed, info.host.home);
        if (!resolved)
            throw MoveError::invalidDestination(run->typed);
        run->destination = *resolved;
        moverAfter(this, requireEmptyOrMissing(*resolved, run->client), failing(run), [this, run] {
            // Only the parent is made, with its missing ancestors. The destination itself appears
            // through the rename in finishCommand().
            const QString parent = QFileInfo(run->destination).path();
            moverAfter(this, run->client->send(HostdRoutes::makeDirectory(parent, true)), failing(run),
                       [this, run](const QByteArray&) { copy(run); });
        });
    });
}

void ProjectMover::copy(const std::shared_ptr<Run>& run)
{
    if (m_cancelRequested)
        throw MoveError::cancelled();
    const MovePlan& plan = run->plan;
    setProgress({MoveProgress::Phase::copying, 0,
                 plan.countFailed ? std::nullopt : std::optional<std::int64_t>(plan.entryCount)});
    moverAfter(this, transfer(run->project.path, run->destination, run->ssh), failing(run),
               [this, run] { prune(run); });
}

void ProjectMover::prune(const std::shared_ptr<Run>& run)
{
    setPhase(MoveProgress::Phase::finishing);
    for (const MoveWarning warning : run->plan.warnings)
        run->warnings << moveWarningMessage(warning);
    if (!run->plan.hasGit) {
        registerProject(run);
        return;
    }
    const QString prefix = QStringLiteral("git worktree prune failed on the server: ");
    // The copied repository may still list linked worktrees by their paths on this computer; git
    // drops the records whose folders do not exist on the server.
    const QString command = QStringLiteral("cd ") + shellQuoted(run->destination) + QStringLiteral(" && git worktree prune");
    // Uses moverSettled() and not moverAfter(), since a failure must not end the move here: the
    // copy is already in place, so the failure becomes a warning and the registration follows.
    moverSettled(this, run->ssh->runRemote(command, moverCommandLimit), [this, run, prefix](QFuture<HostProcessResult> done) {
        try {
            const HostProcessResult result = awaitHostResult(done);
            if (!moverSucceeded(result.status))
                run->warnings << prefix + outputText(result);
        } catch (...) {
            run->warnings << prefix + QStringLiteral("ssh failed");
        }
        registerProject(run);
    });
}

void ProjectMover::registerProject(const std::shared_ptr<Run>& run)
{
    // The id is chosen here and sent with the request, so complete() can pass it on without
    // reading the reply.
    const QUuid id = QUuid::createUuid();
    const HostdProjectRegisterRequest request {run->destination, run->project.name, QStringLiteral("project")};
    moverSettled(this, run->client->send(HostdRoutes::registerProject(id, request)), [this, run, id](QFuture<QByteArray> done) {
        try {
            awaitHostResult(done);
        } catch (...) {
            const QString detail = moverDescribe(std::current_exception());
            // The copy is removed before the error is reported. removeRemote() finishes whatever
            // rm returns, so the caller gets the registration's error. No second removal is
            // needed, because the copy's tar has ended.
            moverAfter(this, removeRemote(run->destination, run->ssh, false), failing(run),
                       [detail] { throw MoveError::registerFailed(detail); });
            return;
        }
        complete(run, id);
    });
}

void ProjectMover::complete(const std::shared_ptr<Run>& run, const QUuid& id)
{
    const MovePlan& plan = run->plan;
    // Filled by position, so the order must follow the fields of MoveResult. The clock's
    // nanoseconds become seconds: 2500000000 gives 2.5.
    const MoveResult result {id,
                             run->hostID,
                             run->destination,
                             plan.fileCount,
                             plan.bytes,
                             plan.excludedPresent,
                             double(run->clock.nsecsElapsed()) / 1e9,
                             run->warnings,
                             plan.installCommands};
    // Called before the moving state is cleared and the promise ends, so the callback has run when
    // a waiting caller hears of the result.
    if (lookups().completeMove)
        lookups().completeMove(store.data(), run->project.id, run->hostID, run->destination, result);
    setPhase(MoveProgress::Phase::idle);
    setMoving(false);
    m_transferProcess.reset();
    run->promise.addResult(result);
    run->promise.finish();
}

// Only asks for the end: the future fails later, after the partial folder's removal if the copy
// had begun. Once copied() has read the flag and gone on to the rename, a cancel has no effect and
// the move runs to its end.
void ProjectMover::cancel()
{
    if (!m_moving)
        return;
    m_cancelRequested = true;
    // The signal is sent from the event loop, not inside the caller. The lambda holds the process,
    // so it stays valid even if m_transferProcess is reset before the timer fires.
    if (const std::shared_ptr<HostProcess> process = m_transferProcess)
        QTimer::singleShot(0, this, [process] { process->signal(HostSignal::Terminate); });
}

QFuture<void> ProjectMover::requireEmptyOrMissing(const QString& path, const std::shared_ptr<HostdClient>& client)
{
    // Shared because the replies arrive after this function has returned, and a QPromise cannot be
    // copied into the continuations.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // On the client's thread, where its replies arrive.
    client->stat(path).then(QtFuture::Launch::Sync, [promise, path, client](QFuture<HostFileAttributes> done) {
        try {
            if (awaitHostResult(done).kind != HostFileKind::Directory)
                throw MoveError::destinationNotEmpty(path);
        } catch (const HostError& error) {
            // A missing destination is a good answer: the promise finishes without an error and no
            // listing is asked for. Other host errors are passed on.
            if (error.kind() != HostError::Kind::NotFound)
                promise->setException(std::current_exception());
            promise->finish();
            return;
        } catch (...) {
            promise->setException(std::current_exception());
            promise->finish();
            return;
        }
        client->list(path).then(QtFuture::Launch::Sync, [promise, path](QFuture<std::vector<HostFileEntry>> listed) {
            try {
                if (!awaitHostResult(listed).empty())
                    throw MoveError::destinationNotEmpty(path);
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
    });
    return promise->future();
}

QFuture<void> ProjectMover::removeRemote(const QString& path, const std::shared_ptr<SSHConnection>& ssh, bool settle)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const QString command = QStringLiteral("rm -rf -- ") + shellQuoted(path);
    // The application object is the context, not the mover, so the removal goes on when the mover
    // is destroyed.
    QObject* main = QCoreApplication::instance();
    // Ignores the result, so the promise finishes without an error even when the removal failed.
    // Callers throw their own error afterwards.
    const auto done = [promise](QFuture<HostProcessResult>) { promise->finish(); };
    moverSettled(main, ssh->runRemote(command, moverCommandLimit), [=](QFuture<HostProcessResult> first) {
        if (!settle) {
            done(first);
            return;
        }
        // A stopped copy's remote tar may still be writing: remove once more after it.
        QTimer::singleShot(1000, main, [=] { moverSettled(main, ssh->runRemote(command, moverCommandLimit), done); });
    });
    return promise->future();
}

// ---- The copy ---------------------------------------------------------------------

// What the copy pipeline's outputs and exit have brought so far.
struct ProjectMover::Copy {
    QString destination;
    QString partial;
    TarListing listing;
    // The two ends and the status arrive in no fixed order; the exit can be reported before the
    // last output has been read. copied() waits for all three.
    bool stdoutEnded = false;
    bool stderrEnded = false;
    std::optional<HostExitStatus> status;
    QPromise<void> promise;
};

QFuture<void> ProjectMover::transfer(const QString& localPath, const QString& destination,
                                     const std::shared_ptr<SSHConnection>& ssh)
{
    auto copy = std::make_shared<Copy>();
    copy->promise.start();
    const QFuture<void> future = copy->promise.future();
    copy->destination = destination;
    // Unpacking beside the destination keeps a half-finished copy from appearing under the final
    // name, and the same parent normally lets mv do a plain rename. "/srv/app" gives a name such
    // as "/srv/app.partial-1a2b3c4d".
    copy->partial = destination + QStringLiteral(".partial-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().left(8);
    const QString command = QStringLiteral("mkdir -p -- %1 && tar -x -f - -C %1").arg(shellQuoted(copy->partial));
    HostProcessSpec spec(programs.shell);
    spec.arguments = {QStringLiteral("-c"),
                      transferScript(localPath, SSHConnection::shellArguments(ssh->record(), ssh->controlPath(), command),
                                     programs)};
    // Without this variable the tar of macOS can add "._" files that hold metadata.
    spec.environment.insert(QStringLiteral("COPYFILE_DISABLE"), QStringLiteral("1"));
    // The process is a shell with tar and ssh under it; a signal to the shell alone could leave
    // those two running.
    spec.killProcessGroup = true;

    moverSettled(this, runner.spawn(spec), [this, copy, ssh](QFuture<std::shared_ptr<HostProcess>> started) {
        std::shared_ptr<HostProcess> process;
        try {
            process = awaitHostResult(started);
        } catch (...) {
            copy->promise.setException(
                std::make_exception_ptr(MoveError::transferFailed(moverDescribe(std::current_exception()))));
            copy->promise.finish();
            return;
        }
        m_transferProcess = process;
        // A cancel that came while the process was starting found nothing to signal, so it is made
        // up for here.
        if (m_cancelRequested)
            process->signal(HostSignal::Terminate);
        const auto settle = [this, copy, ssh] {
            if (copy->stdoutEnded && copy->stderrEnded && copy->status)
                copied(copy, ssh);
        };
        // Standard output is read and dropped, because a full pipe that nobody reads would block
        // the pipeline.
        process->stdout()->consume(this, [](const QByteArray&) {}, [copy, settle] {
            copy->stdoutEnded = true;
            settle();
        });
        process->stderr()->consume(
            this,
            [this, copy](const QByteArray& chunk) {
                copy->listing.feed(chunk);
                if (m_progress.filesDone != copy->listing.count) {
                    MoveProgress next = m_progress;
                    next.filesDone = copy->listing.count;
                    setProgress(next);
                }
            },
            [copy, settle] {
                // Comes before settle(), so that the last line is in the listing when copied()
                // builds its error text.
                copy->listing.finish();
                copy->stderrEnded = true;
                settle();
            });
        moverSettled(this, process->wait(), [copy, settle](QFuture<HostExitStatus> ended) {
            try {
                copy->status = awaitHostResult(ended);
            } catch (...) {
                // copied() does not run without a status, so a failed wait is recorded as one that
                // moverSucceeded() refuses.
                copy->status = HostExitStatus {-1, HostExitStatus::Reason::HostLost};
            }
            settle();
        });
    });
    return future;
}

void ProjectMover::copied(const std::shared_ptr<Copy>& copy, const std::shared_ptr<SSHConnection>& ssh)
{
    m_transferProcess.reset();
    const auto failed = [copy](std::exception_ptr error) {
        copy->promise.setException(error);
        copy->promise.finish();
    };
    if (m_cancelRequested || !moverSucceeded(*copy->status)) {
        // Fixed at this point: a cancel during the removal does not turn a failed transfer into a
        // cancelled one.
        const bool cancelled = m_cancelRequested;
        const QString detail = copy->listing.messages.isEmpty()
            ? QStringLiteral("tar or ssh exited with status %1").arg(copy->status->code)
            : copy->listing.messages.join(QLatin1Char('\n'));
        // The error is thrown once the removal is over, so the move does not end while the partial
        // folder is still being removed.
        moverAfter(this, removeRemote(copy->partial, ssh, true), failed, [cancelled, detail] {
            if (cancelled)
                throw MoveError::cancelled();
            throw MoveError::transferFailed(detail);
        });
        return;
    }
    moverSettled(this, ssh->runRemote(finishCommand(copy->partial, copy->destination), moverCommandLimit),
                 [this, copy, ssh, failed](QFuture<HostProcessResult> done) {
            QString detail;
            try {
                const HostProcessResult result = awaitHostResult(done);
                if (moverSucceeded(result.status)) {
                    copy->promise.finish();
                    return;
                }
                detail = outputText(result);
            } catch (...) {
                detail = moverDescribe(std::current_exception());
            }
            // Everything was unpacked but could not be put in place, for example because the
            // destination is no longer empty. One removal is enough, since the remote tar has
            // ended.
            moverAfter(this, removeRemote(copy->partial, ssh, false), failed,
                       [detail] { throw MoveError::finishFailed(detail); });
        });
}

} // namespace mirovanti
