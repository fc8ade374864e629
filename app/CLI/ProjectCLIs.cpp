/*
 * Keeps a separate login per project for outside command-line tools: it records the tools, stores
 * their tokens, prepares their folders, builds the environments they run in, and probes, signs out
 * or installs them. Most actions look up the project and the record first, then hand a remote
 * project to the remote side and handle a local one here. Slow work runs on workers with copied
 * values, and its results come back through continuations bound to this object, where the status,
 * error and revision maps are changed. Each refresh, record change or saved token gives the
 * project a new revision, and a slower job compares the one it started with to learn whether its
 * result is stale. Launches take tokens from the copy in memory, so they don't wait for the
 * keychain.
 */
#include "app/CLI/ProjectCLIs.h"

#include "core/Agent/ShellEnvironment.h"
#include "core/Brisenta/EngineEnvironmentHooks.h"
#include "core/CLI/CLICatalog.h"
#include "core/CLI/ProjectCLIStatusProbe.h"
#include "core/Foundation/ArgumentSplit.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/Overloaded.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Foundation/StoredFile.h"
#include "core/Models/AppPaths.h"
#include "core/Host/HostError.h"
#include "core/Security/KeychainStore.h"
#include "app/Host/RemoteProjectCLIs.h"
#include "app/Store/ProjectStore.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace mirovanti {

namespace {

namespace env = ProjectCLIEnvironment;

// The bracketed suffix for one tool in briefingLine, for example " (not signed in)" or, with an
// account and a detail, both joined by a middle dot.
QString loginText(const std::optional<ProjectCLIStatus>& status)
{
    if (!status)
        return QStringLiteral(" (status not checked)");
    // The last, generic lambda takes each alternative not named above it, so an unknown status
    // reads the same as one that was never stored. A new alternative would also land there
    // silently.
    return std::visit(Overloaded {
                          [](const ProjectCLIStatus::SignedIn& in) {
                              // The two values go into one arg call, which fills both places in a
                              // single pass. With chained calls, an account containing "%2" would
                              // itself be replaced by the detail.
                              return in.detail
                                  ? QStringLiteral(" (signed in as %1 \u00B7 %2)").arg(in.account, *in.detail)
                                  : QStringLiteral(" (signed in as %1)").arg(in.account);
                          },
                          [](const ProjectCLIStatus::NotInstalled&) { return QStringLiteral(" (not installed)"); },
                          [](const ProjectCLIStatus::SignedOut&) { return QStringLiteral(" (not signed in)"); },
                          [](const auto&) { return QStringLiteral(" (status not checked)"); },
                      },
        status->value);
}

// The error number is a parameter so that the caller hands over errno right after the failed call,
// before building the message can change it.
Error systemError(const QString& what, const QString& path, int number)
{
    return Error(QStringLiteral("%1 “%2”: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(number))));
}

// Deletes what is at the path, never following a symbolic link out of the root:
// a link is removed itself, and a path that leads out of the root through a
// linked parent is left alone.
void removeItem(const QString& path, const QString& root)
{
    struct stat info {};
    // lstat looks at the link itself, so a dangling link still counts as present and gets deleted.
    // When nothing can be found at the path there is nothing to do, which lets a folder that was
    // never created pass without an error.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return;
    // The parent is resolved, not the path itself: resolving the path would follow a final link to
    // its target, while here the link is what has to go. canonicalFilePath is empty for something
    // that doesn't exist, hence the check for an empty root.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonicalParent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    // The added slash keeps a sibling with the same beginning out: for the root /s/cli/A, the
    // parent /s/cli/A/xdg passes, but /s/cli/AB does not.
    if (canonicalRoot.isEmpty()
        || (canonicalParent != canonicalRoot && !canonicalParent.startsWith(canonicalRoot + QLatin1Char('/'))))
        return;
    // The mode comes from lstat, so a link to a folder is not a directory here and is unlinked,
    // leaving the folder it points to untouched.
    if (!S_ISDIR(info.st_mode)) {
        if (::unlink(QFile::encodeName(path).constData()) != 0)
            throw systemError(QStringLiteral("Could not delete"), path, errno);
        return;
    }
    if (!QDir(path).removeRecursively())
        throw Error(QStringLiteral("Could not delete “%1”.").arg(path));
}

// A token from outside: trimmed, and none when it cannot be a token.
std::optional<QString> acceptedToken(const QString& token)
{
    // Trimming comes first, so a line break at the end of a pasted token does no harm: "abc\n"
    // becomes "abc", while "a\nb" is refused. The placeholder is refused because forTool uses it
    // to mean "signed out", and a stored copy could not be told from that.
    const QString trimmed = token.trimmed();
    if (trimmed.isEmpty() || trimmed == env::signedOutToken || trimmed.contains(QLatin1Char('\n'))
        || trimmed.contains(QLatin1Char('\r')) || trimmed.contains(QChar(0)))
        return std::nullopt;
    return trimmed;
}

// A name appears twice when two tools share a variable. forTool can live with that, as it only
// sets the same value again.
QStringList allTokenVariables(const std::vector<ProjectCLIRecord>& records)
{
    QStringList names;
    for (const ProjectCLIRecord& record : records)
        names << record.isolation().tokenVariables();
    return names;
}

// The environment of a run on behalf of one tool: every token variable of the
// project's other tools holds the placeholder, the folders stay.
Environment forTool(Environment environment, const std::vector<ProjectCLIRecord>& records, const ProjectCLIRecord& tool)
{
    // A variable that the tool shares with another one stays untouched. If this tool uses X and Y
    // and another uses Y and Z, only Z gets the placeholder.
    const QStringList own = tool.isolation().tokenVariables();
    for (const QString& name : allTokenVariables(records))
        if (!own.contains(name))
            environment.insert(name, env::signedOutToken);
    return environment;
}

} // namespace

ProjectCLIs& ProjectCLIs::shared()
{
    // Built on the first call and kept until the program exits. The two lambdas run on the token
    // worker and not on the main thread, so they must not touch this object's maps; what they
    // throw comes back from the token store as a failed read or as the error text of a write.
    static ProjectCLIs service(
        &ProjectCLIs::defaultRoot,
        [](const QString& key) { return KeychainStore::shared().get(keychainService, key); },
        [](const std::optional<QString>& token, const QString& key) {
            const KeychainStore& store = KeychainStore::shared();
            const KeychainItem item {keychainService, key};
            if (token)
                store.backend().write(token->toUtf8(), item, store.protected_());
            else
                store.backend().remove(item, store.protected_());
        });
    return service;
}

ProjectCLIs::ProjectCLIs(RootProvider rootProvider, ReadToken readToken, WriteToken writeToken, QObject* parent)
    : QObject(parent)
    , m_rootProvider(std::move(rootProvider))
    , m_tokens(std::move(readToken), std::move(writeToken))
{
    // A plain function that tests or callers may replace. It is called anew for each environment,
    // so a search path that becomes known later is picked up, and it must not be left empty.
    searchPath = &ShellEnvironment::availablePath;
}

// Replaces the project's whole set, so a tool missing from the new statuses loses its old one.
// setOneStatus changes a single entry and keeps the rest.
void ProjectCLIs::setStatus(const QUuid& projectID, Statuses statuses)
{
    m_status.insert(projectID, std::move(statuses));
    Q_EMIT statusChanged();
}

void ProjectCLIs::setOneStatus(const QUuid& projectID, const QString& cliID, const ProjectCLIStatus& status)
{
    // The index operator creates an empty set for a project that has not been refreshed yet, so a
    // status can be stored before the first refresh.
    m_status[projectID].insert(cliID, status);
    Q_EMIT statusChanged();
}

void ProjectCLIs::setHostNeedsUpdate(const QUuid& projectID, bool needsUpdate)
{
    // Nothing is emitted when the flag already has this value, so repeated reports from the remote
    // side don't wake the listeners.
    if (m_hostNeedsUpdate.contains(projectID) == needsUpdate)
        return;
    if (needsUpdate)
        m_hostNeedsUpdate.insert(projectID);
    else
        m_hostNeedsUpdate.remove(projectID);
    Q_EMIT hostNeedsUpdateChanged();
}

void ProjectCLIs::setError(const QUuid& projectID, const std::optional<QString>& text)
{
    // A text is stored and announced even when it equals the last one. None clears the entry, and
    // the signal is sent only if there was one to clear.
    if (text)
        m_errors.insert(projectID, *text);
    else if (!m_errors.remove(projectID))
        return;
    Q_EMIT errorsChanged();
}

QString ProjectCLIs::defaultRoot(const QUuid& projectID)
{
    return AppPaths::support(QStringLiteral("cli/") + uuidText(projectID));
}

QString ProjectCLIs::tokenKey(const QUuid& projectID, const QString& cliID)
{
    // tokens() gets the tool id back by cutting at the first slash, so the project part must not
    // contain one.
    return uuidText(projectID) + QLatin1Char('/') + cliID;
}

void ProjectCLIs::directory(const QString& path)
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    QString built;
    // Creates one level at a time: for /a/b/c it tries /a, then /a/b, then /a/b/c. A level that
    // exists already is accepted with the mode it has; only the last folder is tightened below, so
    // shared parents such as the home folder keep theirs.
    for (const QString& part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        built += QLatin1Char('/') + part;
        if (::mkdir(QFile::encodeName(built).constData(), 0700) != 0 && errno != EEXIST)
            throw systemError(QStringLiteral("Could not create"), built, errno);
    }
    if (::chmod(QFile::encodeName(absolute).constData(), 0700) != 0)
        throw systemError(QStringLiteral("Could not protect"), absolute, errno);
}

std::optional<Project> ProjectCLIs::project(const QUuid& projectID) const
{
    // Without a current store each project counts as unknown, and the callers then take their "no
    // such project" path.
    const ProjectStore* store = ProjectStore::current();
    return store ? store->project(projectID) : std::nullopt;
}

std::optional<ProjectCLIRecord> ProjectCLIs::record(const QUuid& projectID, const QString& cliID) const
{
    const std::optional<Project> found = project(projectID);
    if (!found)
        return std::nullopt;
    for (const ProjectCLIRecord& candidate : found->clis)
        if (candidate.id == cliID)
            return candidate;
    return std::nullopt;
}

// Makes running work for the project stale. refresh and signOut keep the returned value and
// compare it with the map later; a random id cannot match an older one by accident, as a reset
// counter could.
QUuid ProjectCLIs::newRevision(const QUuid& projectID)
{
    const QUuid revision = QUuid::createUuid();
    m_revisions.insert(projectID, revision);
    return revision;
}

void ProjectCLIs::installRemote(RemoteProjectCLIs& remote)
{
    m_remote = &remote;
    // Both sides hold each other through guarded pointers, so either may be destroyed first. The
    // callbacks then do nothing or answer with none or false.
    const QPointer<ProjectCLIs> self(this);
    remote.install({
        [self](const QUuid& projectID) { return self ? self->project(projectID) : std::nullopt; },
        [self](const QUuid& projectID) { return self && self->hostNeedsUpdate().contains(projectID); },
        [self](const QUuid& projectID, bool needsUpdate) {
            if (self)
                self->setHostNeedsUpdate(projectID, needsUpdate);
        },
        [self](const QUuid& projectID, const QString& text) {
            if (self)
                self->setError(projectID, text);
        },
        [self](const QUuid& projectID) {
            if (self)
                self->refresh(projectID);
        },
    });
    const QPointer<RemoteProjectCLIs> link(&remote);
    // A vanished link gives a failed future and not an empty set of statuses: refresh then shows
    // the error and keeps the old statuses, where an empty set would have wiped them.
    remoteStatusProvider = [link](const QUuid& projectID) {
        if (!link)
            return QtFuture::makeExceptionalFuture<Statuses>(
                std::make_exception_ptr(HostError::transport(QStringLiteral("CLI connection unavailable"))));
        return link->status(projectID);
    };
    onRecordsChanged = [link](const QUuid& projectID, const std::vector<ProjectCLIRecord>& records) {
        if (link)
            link->recordsChanged(projectID, records);
    };
}

void ProjectCLIs::changed(const QUuid& projectID)
{
    // Comes before the callback, so a refresh started from inside it has the newest revision and
    // is not dropped as stale.
    newRevision(projectID);
    if (onRecordsChanged) {
        const std::optional<Project> found = project(projectID);
        onRecordsChanged(projectID, found ? found->clis : std::vector<ProjectCLIRecord> {});
    }
}

void ProjectCLIs::add(const QString& cliID, const std::optional<CustomCLI>& custom, const QUuid& projectID)
{
    // The id becomes a folder name and a part of the token key, so it is checked before anything
    // is built from it.
    if (!env::validID(cliID))
        return;
    const std::optional<Project> found = project(projectID);
    if (!found)
        return;
    for (const ProjectCLIRecord& existing : found->clis)
        if (existing.id == cliID)
            return;
    const ProjectCLIRecord added {cliID, custom, true};
    const CLIIsolation isolation = added.isolation();
    if (isolation.unsupportedReason) {
        setError(projectID, *isolation.unsupportedReason);
        return;
    }
    if (custom && !CustomCLI::validConfigVariable(custom->configEnvVar)) {
        setError(projectID, QStringLiteral("Enter a valid configuration environment variable."));
        return;
    }
    // The folders are made before the record is stored, so a failure here leaves an error and no
    // record of a tool that has nowhere to keep its login. A remote project gets no folders on
    // this machine.
    if (!found->isRemote()) {
        const QString root = m_rootProvider(projectID);
        try {
            directory(root);
            directory(root + QLatin1Char('/') + cliID);
            if (!isolation.xdgSubfolders().isEmpty())
                directory(root + QStringLiteral("/xdg"));
        } catch (const std::exception& error) {
            setError(projectID, QString::fromUtf8(error.what()));
            return;
        }
    }
    if (ProjectStore* store = ProjectStore::current())
        store->addCLI(added, projectID);
    setError(projectID, std::nullopt);
    changed(projectID);
}

QFuture<void> ProjectCLIs::remove(const QString& cliID, const QUuid& projectID)
{
    const std::optional<ProjectCLIRecord> removed = record(projectID, cliID);
    if (!removed)
        return QtFuture::makeReadyFuture();
    // The last step of a removal, for both kinds of project. It runs after the token and the
    // folders are gone for a local one; changed() at its end also makes a refresh that still
    // probes the removed tool stale.
    const auto finish = [this, cliID, projectID] {
        if (ProjectStore* store = ProjectStore::current())
            store->removeCLI(cliID, projectID);
        if (auto statuses = m_status.find(projectID); statuses != m_status.end() && statuses->remove(cliID))
            Q_EMIT statusChanged();
        changed(projectID);
    };
    // The project surely exists, since record() found the tool in it. For a remote one the request
    // is sent while the record is still in the store, and the record is then dropped without
    // waiting for the answer.
    if (project(projectID)->isRemote()) {
        if (m_remote)
            m_remote->action(QStringLiteral("remove"), cliID, projectID);
        finish();
        return QtFuture::makeReadyFuture();
    }
    // A failed clear skips finish and goes straight to the error handler, so the tool stays listed
    // and the removal can be tried again.
    return clear(*removed, projectID).then(this, finish).onFailed(this, [this, projectID](const std::exception& error) {
        setError(projectID, QString::fromUtf8(error.what())); // the record stays
    });
}

QFuture<void> ProjectCLIs::clear(const ProjectCLIRecord& record, const QUuid& projectID)
{
    // A tool without token variables has no keychain item, so its keychain step is replaced by a
    // finished success.
    QFuture<std::optional<QString>> deleted = record.isolation().tokenVariables().isEmpty()
        ? QtFuture::makeReadyFuture(std::optional<QString>())
        : m_tokens.write(std::nullopt, tokenKey(projectID, record.id));
    // Throwing here fails the returned future before any folder is touched, so a token that could
    // not be deleted keeps its tool's folders too.
    return receivedBy(this, deleted).then(this, [this, record, projectID](const std::optional<QString>& failure) {
        if (failure)
            throw Error(*failure);
        // Read from the store only now, after the keychain call, so a tool added in the meantime
        // keeps a folder it shares. The record being cleared is usually still in the store at this
        // point and has to be left out by its id.
        std::vector<ProjectCLIRecord> remaining;
        if (const std::optional<Project> found = project(projectID))
            for (const ProjectCLIRecord& other : found->clis)
                if (other.id != record.id)
                    remaining.push_back(other);
        const QString root = m_rootProvider(projectID);
        for (const QString& folder : env::removalDirectories(record, remaining, root))
            removeItem(folder, root);
    });
}

QStringList ProjectCLIs::tokenKeys(const QUuid& projectID, bool agentsOnly) const
{
    QStringList keys;
    const std::optional<Project> found = project(projectID);
    if (!found || found->isRemote())
        return keys;
    for (const ProjectCLIRecord& record : found->clis)
        if ((!agentsOnly || record.agents) && !record.isolation().tokenVariables().isEmpty())
            keys << tokenKey(projectID, record.id);
    return keys;
}

ProjectCLIEnvironment::Tokens ProjectCLIs::tokens(const QUuid& projectID, bool agentsOnly) const
{
    ProjectCLIEnvironment::Tokens out;
    QStringList unread;
    for (const QString& key : tokenKeys(projectID, agentsOnly)) {
        // The outer none means unread, the inner none means read and without a token. Only the
        // first is worth a read; the second is simply left out of the result.
        const std::optional<std::optional<QString>> known = m_tokens.known(key);
        if (!known)
            unread << key;
        else if (*known)
            out.insert(key.mid(key.indexOf(QLatin1Char('/')) + 1), **known);
    }
    // The read is started and not waited for: this call returns without those tokens, and a later
    // one finds them. loadTokens is the way to wait.
    if (!unread.isEmpty())
        m_tokens.load(unread);
    return out;
}

QFuture<void> ProjectCLIs::loadTokens(const QUuid& projectID) const
{
    return m_tokens.load(tokenKeys(projectID, false));
}

void ProjectCLIs::amendEngineHooks(EngineEnvironmentHooks& hooks)
{
    const QPointer<ProjectCLIs> self(this);
    // Each hook is replaced by one that calls the former hook first and then adds the project's
    // logins on top. Call this once per set of hooks, since a second call would wrap them again.
    for (EngineEnvironmentHooks::Amend* amend : {&hooks.claude, &hooks.codex, &hooks.gemini})
        *amend = [previous = *amend, self](const std::optional<QUuid>& profileID,
                                           const std::optional<QString>& projectPath, Environment& environment) {
            previous(profileID, projectPath, environment);
            if (self)
                self->apply(environment, projectPath, true);
        };
}

void ProjectCLIs::apply(Environment& environment, const std::optional<QString>& path, bool agentsOnly) const
{
    const std::optional<Project> found = ProjectStore::cliProject(path);
    if (!found || found->isRemote())
        return;
    env::apply(environment, found->clis, m_rootProvider(found->id), tokens(found->id, agentsOnly), agentsOnly);
}

Environment ProjectCLIs::processEnvironment(const QUuid& projectID) const
{
    // The namespace is spelled out because this method has the same name and would hide the free
    // function.
    Environment environment = mirovanti::processEnvironment();
    environment.insert(QStringLiteral("PATH"), searchPath());
    const std::optional<Project> found = project(projectID);
    env::apply(environment, found ? found->clis : std::vector<ProjectCLIRecord> {}, m_rootProvider(projectID),
               tokens(projectID, false), false);
    return environment;
}

Environment ProjectCLIs::toolEnvironment(const QUuid& projectID, const QString& cliID) const
{
    const std::optional<Project> found = project(projectID);
    const std::optional<ProjectCLIRecord> tool = record(projectID, cliID);
    Environment environment = processEnvironment(projectID);
    // For an unknown project or tool there is nothing to mask, so the project's environment is
    // returned as it is.
    return found && tool ? forTool(std::move(environment), found->clis, *tool) : environment;
}

QFuture<void> ProjectCLIs::refresh(const QUuid& projectID)
{
    // Taken before any work starts, so of two overlapping refreshes only the later one may store
    // its result.
    const QUuid revision = newRevision(projectID);
    const std::optional<Project> found = project(projectID);
    const std::vector<ProjectCLIRecord> snapshot = found ? found->clis : std::vector<ProjectCLIRecord> {};
    const QPointer<ProjectCLIs> self(this);
    // Shared by the local and the remote path. The revision is checked when the result arrives: a
    // tool added, removed or given a token while the probes ran makes this result describe an
    // older state, and it is dropped.
    const auto store = [self, projectID, revision](const Statuses& statuses, bool remote) {
        if (!self || self->m_revisions.value(projectID) != revision)
            return;
        self->setStatus(projectID, statuses);
        if (remote)
            self->setHostNeedsUpdate(projectID, false);
    };

    if (found && found->isRemote()) {
        // With no way to ask the host, the project is marked as needing a host update and the old
        // statuses stay.
        if (!remoteStatusProvider) {
            setHostNeedsUpdate(projectID, true);
            return QtFuture::makeReadyFuture();
        }
        return receivedBy(this, remoteStatusProvider(projectID))
            .then(this, [store](const Statuses& statuses) { store(statuses, true); })
            .onFailed(this, [self, projectID](const std::exception& error) {
                if (self)
                    self->setError(projectID, QString::fromUtf8(error.what()));
            });
    }
    // The probes need the tokens in the environment: read them first.
    return receivedBy(this, loadTokens(projectID))
        .then(this,
              [this, projectID, snapshot] {
                  const Environment base = processEnvironment(projectID);
                  // The environments are built here because they read the store and the tokens in
                  // memory. The worker gets finished copies and does not touch this object.
                  std::vector<std::pair<ProjectCLIRecord, Environment>> runs;
                  for (const ProjectCLIRecord& tool : snapshot)
                      runs.emplace_back(tool, forTool(base, snapshot, tool));
                  // This continuation returns a future itself; unwrapping it below makes the outer
                  // one wait for the probes and not just for their start.
                  return receivedBy(this, QtConcurrent::run([runs] {
                      Statuses statuses;
                      for (const auto& [tool, environment] : runs)
                          statuses.insert(tool.id, ProjectCLIStatusProbe::status(tool, environment));
                      return statuses;
                  }));
              })
        .unwrap()
        .then(this, [store](const Statuses& statuses) { store(statuses, false); });
}

std::optional<QString> ProjectCLIs::briefingLine(const QUuid& projectID) const
{
    const std::optional<Project> found = project(projectID);
    if (!found)
        return std::nullopt;
    // Empty when the project has not been refreshed yet; its tools are then listed as "status not
    // checked" and not left out.
    const Statuses statuses = m_status.value(projectID);
    QStringList parts;
    for (const ProjectCLIRecord& record : found->clis) {
        if (!record.agents)
            continue;
        QString part = record.custom ? record.custom->name : record.id;
        if (const std::optional<QString> reason = record.isolation().unsupportedReason) {
            part += QStringLiteral(" (unavailable: %1)").arg(*reason);
        } else {
            const auto status = statuses.constFind(record.id);
            part += loginText(status == statuses.constEnd() ? std::nullopt : std::optional(*status));
        }
        parts << part;
    }
    if (parts.isEmpty())
        return std::nullopt;
    return QStringLiteral("Project CLIs: ") + parts.join(QStringLiteral(", "))
        + QStringLiteral(". They use this project's own logins; the same accounts apply in the project's terminals.");
}

// ---- Sign-in, sign-out, install ----------------------------------------------------------

ProjectCLIs::SignInLaunch ProjectCLIs::signInLaunch(const QString& cliID, const QUuid& projectID) const
{
    const std::optional<Project> found = project(projectID);
    const std::optional<ProjectCLIRecord> tool = record(projectID, cliID);
    if (found && found->isRemote() && tool && m_remote) {
        RemoteProjectCLIs::Launch launch = m_remote->signInLaunch(cliID, projectID);
        return {launch.executable, launch.arguments, launch.environment};
    }
    // A default launch runs /usr/bin/false, so the sign-in terminal ends with a failure at once.
    // This also covers a remote project with no remote side installed.
    if (!found || found->isRemote() || !tool)
        return {};
    const CLIIsolation isolation = tool->isolation();
    if (isolation.unsupportedReason)
        return {};
    Environment environment = toolEnvironment(projectID, cliID);
    // The tool's own token variables go too, so that an old token in the environment can't stand
    // in for the new sign-in.
    for (const QString& name : isolation.tokenVariables())
        environment.remove(name);
    QStringList arguments;
    if (tool->custom) {
        arguments = splitArguments(tool->custom->signInCommand);
        // env would read such a first word as an option or an assignment.
        if (!arguments.isEmpty()
            && (arguments.first().startsWith(QLatin1Char('-')) || arguments.first().contains(QLatin1Char('='))))
            return {};
    } else if (const CLICatalogEntry* entry = CLICatalog::entry(cliID)) {
        // The folder is put in after the command has been split into arguments, so a path with
        // spaces stays one argument. The loop copies each argument because replace changes it in
        // place.
        const QString folder = m_rootProvider(projectID) + QLatin1Char('/') + cliID;
        for (QString argument : entry->signInCommand())
            arguments << argument.replace(QStringLiteral("<cliDir>"), folder);
    }
    if (arguments.isEmpty())
        return {};
    // env looks the command up in the PATH of the environment passed along, which is the project's
    // search path, so the tool needs no absolute path here.
    return {QStringLiteral("/usr/bin/env"), arguments, environment};
}

QFuture<bool> ProjectCLIs::captureToken(const QString& cliID, const QUuid& projectID)
{
    const std::optional<Project> found = project(projectID);
    const std::optional<ProjectCLIRecord> tool = record(projectID, cliID);
    if (found && found->isRemote() && tool && m_remote)
        return m_remote->action(QStringLiteral("capture"), cliID, projectID);
    if (!found || found->isRemote() || !tool)
        return QtFuture::makeReadyFuture(false);
    const CLIIsolation isolation = tool->isolation();
    if (isolation.unsupportedReason)
        return QtFuture::makeReadyFuture(false);
    const QString folder = m_rootProvider(projectID) + QLatin1Char('/') + cliID;
    // The first token variable whose file can be read and matches wins. A missing file, a bad
    // pattern or no match moves on to the next variable, and false comes back when none is left.
    for (const CLIVariable& variable : isolation.variables) {
        const auto* token = std::get_if<CLIVariable::Token>(&variable.value);
        const auto* capture = token ? std::get_if<CLITokenCapture::File>(&token->capture.value) : nullptr;
        if (!capture)
            continue;
        const QString path = folder + QLatin1Char('/') + capture->relativePath;
        const std::optional<QByteArray> bytes = readRegularFile(path);
        if (!bytes)
            continue;
        const QString text = QString::fromUtf8(*bytes);
        const QRegularExpression pattern(capture->pattern);
        const QRegularExpressionMatch match = pattern.isValid() ? pattern.match(text) : QRegularExpressionMatch();
        // The token is the pattern's first group, so a match alone is not enough: "key=(.+)" on
        // "key=abc" gives "abc", while "key=.+" matches but has no group and is passed over.
        if (!match.hasMatch() || match.capturedStart(1) < 0)
            continue;
        // The file is the token's only other copy: it goes once the keychain has the token.
        return saveToken(match.captured(1), cliID, projectID).then(this, [this, path, projectID](bool stored) {
            // Deletes the file only after a successful store, so a failed write leaves the token
            // where the tool put it. A file that is already gone is fine, and a failed deletion is
            // reported though the result stays true.
            if (stored && ::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
                setError(projectID, QString::fromLocal8Bit(std::strerror(errno)));
            return stored;
        });
    }
    return QtFuture::makeReadyFuture(false);
}

// Doesn't check that the project or the tool exists; captureToken and storePastedToken do that
// before they call it.
QFuture<bool> ProjectCLIs::saveToken(const QString& token, const QString& cliID, const QUuid& projectID)
{
    const std::optional<QString> accepted = acceptedToken(token);
    if (!accepted)
        return QtFuture::makeReadyFuture(false);
    // The write is requested before the new revision is taken. Launches see the token from here
    // on, and a refresh that probed with the former one can no longer overwrite the unknown status
    // set next.
    QFuture<std::optional<QString>> written = m_tokens.write(*accepted, tokenKey(projectID, cliID));
    newRevision(projectID);
    setOneStatus(projectID, cliID, {});
    return receivedBy(this, written).then(this, [this, projectID](const std::optional<QString>& failure) {
        if (failure)
            setError(projectID, *failure);
        return !failure;
    });
}

QFuture<bool> ProjectCLIs::storePastedToken(const QString& token, const QString& cliID, const QUuid& projectID)
{
    const std::optional<Project> found = project(projectID);
    const std::optional<ProjectCLIRecord> tool = record(projectID, cliID);
    if (found && found->isRemote() && tool && m_remote)
        return QtFuture::makeReadyFuture(m_remote->token(token, cliID, projectID));
    if (!found || found->isRemote() || !tool)
        return QtFuture::makeReadyFuture(false);
    const CLIIsolation isolation = tool->isolation();
    if (isolation.unsupportedReason)
        return QtFuture::makeReadyFuture(false);
    // One pasted token variable is enough. The token is stored once per tool and not per variable,
    // so the loop stops at the first.
    for (const CLIVariable& variable : isolation.variables)
        if (const auto* pasted = std::get_if<CLIVariable::Token>(&variable.value);
            pasted && std::holds_alternative<CLITokenCapture::Pasted>(pasted->capture.value))
            return saveToken(token, cliID, projectID);
    return QtFuture::makeReadyFuture(false);
}

std::optional<QFuture<void>> ProjectCLIs::signOut(const QString& cliID, const QUuid& projectID)
{
    const std::optional<Project> found = project(projectID);
    const std::optional<ProjectCLIRecord> tool = record(projectID, cliID);
    if (found && found->isRemote() && tool && m_remote)
        return m_remote->action(QStringLiteral("signout"), cliID, projectID).then([](bool) {});
    if (!found || found->isRemote() || !tool)
        return std::nullopt;
    // Remembered so the deletion can be called off if the project changes while the tool's own
    // command runs, for example when a new token is saved.
    const QUuid revision = newRevision(projectID);
    const CLICatalogEntry* entry = tool->custom ? nullptr : CLICatalog::entry(cliID);
    // A custom tool, or one whose catalog entry has no sign-out command, counts as a success at
    // once, and signing out is then just the deletion of its token and folders.
    const std::optional<QStringList> command = entry ? entry->signOutCommand : std::nullopt;
    const Environment environment = toolEnvironment(projectID, cliID);
    const std::chrono::milliseconds limit = commandTimeLimit;
    // A command that can't start or run to its end is turned into false, the same as a nonzero
    // exit code, and the token and folders then stay.
    QFuture<bool> ran = command ? QtConcurrent::run([command, environment, limit] {
        try {
            return ProjectCLIStatusProbe::run(*command, environment, limit).code == 0;
        } catch (const std::exception&) {
            return false;
        }
    })
                                      : QtFuture::makeReadyFuture(true);
    return receivedBy(this, ran)
        .then(this,
              [this, projectID, cliID, revision, tool = *tool](bool succeeded) {
                  if (!succeeded) {
                      setError(projectID, QStringLiteral("Sign out failed."));
                      return QtFuture::makeReadyFuture();
                  }
                  // Any newer revision stops the sign-out here without an error; deleting now
                  // could remove a token saved while the command ran.
                  if (m_revisions.value(projectID) != revision)
                      return QtFuture::makeReadyFuture();
                  // Once the token is being deleted, the sign-out goes to its end.
                  return clear(tool, projectID)
                      .then(this,
                            [this, projectID, cliID] {
                                // clear may have removed the tool's folder, and the tool stays in
                                // the project, so it gets an empty one for its next run.
                                directory(m_rootProvider(projectID) + QLatin1Char('/') + cliID);
                                setOneStatus(projectID, cliID, {ProjectCLIStatus::SignedOut {}});
                                // Drops a refresh that began while the token and folders were
                                // being deleted, as it could still report the old login.
                                newRevision(projectID);
                            })
                      .onFailed(this, [this, projectID](const std::exception& error) {
                          setError(projectID, QString::fromUtf8(error.what()));
                      });
              })
        .unwrap();
}

std::optional<QStringList> ProjectCLIs::installCommand(const QString& cliID, const QUuid& projectID) const
{
    const std::optional<Project> found = project(projectID);
    const CLICatalogEntry* entry = CLICatalog::entry(cliID);
    // The check for an empty command has to come before command.first() below, which needs at
    // least one word.
    if (!found || found->isRemote() || !entry || !entry->isSupported() || !entry->installCommand
        || entry->installCommand->isEmpty())
        return std::nullopt;
    // Casks are applications of macOS only; brew and npm must be on the project's search path.
    const QStringList& command = *entry->installCommand;
    if (command.contains(QStringLiteral("--cask"))
        || !ProjectCLIStatusProbe::installed(command.first(), searchPath()))
        return std::nullopt;
    return command;
}

bool ProjectCLIs::canInstall(const QString& cliID, const QUuid& projectID) const
{
    return installCommand(cliID, projectID).has_value();
}

QFuture<void> ProjectCLIs::install(const QString& cliID, const QUuid& projectID)
{
    const std::optional<QStringList> command = installCommand(cliID, projectID);
    // The caller gets a failed future with code 1, the same kind of error as a failed command, so
    // one handler serves both.
    if (!command)
        return QtFuture::makeExceptionalFuture(
            std::make_exception_ptr(ProjectCLIError(1, QStringLiteral("Installation is unavailable."))));
    const Environment environment = toolEnvironment(projectID, cliID);
    const std::chrono::milliseconds limit = installTimeLimit;
    const QPointer<ProjectCLIs> self(this);
    return receivedBy(this, QtConcurrent::run([command, environment, limit] {
               // An exception from the run passes through the future to the caller, skipping the
               // exit code check. So a command that never started fails with its own error and not
               // with a ProjectCLIError.
               return ProjectCLIStatusProbe::run(*command, environment, limit).code;
           }))
        .then(this, [self, projectID](int code) {
            // The install command's exit code travels in the error: an exit with 2 fails the
            // future with code 2. On success the refresh is only started, so the future ends
            // before the new statuses are in.
            if (code != 0)
                throw ProjectCLIError(code, QStringLiteral("CLI installation failed."));
            if (self)
                self->refresh(projectID);
        });
}

} // namespace mirovanti
