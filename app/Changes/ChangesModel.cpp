/*
 * Reads a working folder's git state and, when the GitHub CLI is signed in for its project, the
 * pull request of its branch, and keeps the result for views to show. A refresh is a chain of
 * asynchronous steps: branch, GitHub availability, pull request, base and merge base, file
 * listings, then the checks, comments and reviews. The steps pass one shared RefreshRun along, and
 * its findings are copied into the members together at the end, so views keep the previous result
 * until then. Two promises order overlapping refreshes: one for the run in progress and one for
 * the single run that follows it. Diffs are fetched on demand against the merge base of the last
 * refresh and are cached until the next.
 */
#include "app/Changes/ChangesModel.h"

#include "app/CLI/ProjectCLIs.h"
#include "app/Store/GitStatusModel.h"
#include "app/Store/ProjectStore.h"
#include "core/Agent/ShellEnvironment.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/NotificationCenter.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Git/GitRefName.h"
#include "core/Host/HostFutures.h"
#include "core/Host/LocalHost.h"

#include <QDir>
#include <QGuiApplication>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent>
#include <map>

namespace mirovanti {

namespace {

// The map holds pointers, so a model keeps its address while other folders are added, and
// references handed out by model() stay valid until that folder's entry is replaced.
std::map<QString, std::unique_ptr<ChangesModel>>& changesModelCache()
{
    static std::map<QString, std::unique_ptr<ChangesModel>> cache;
    return cache;
}

QString changesTimedOutText(std::chrono::milliseconds limit)
{
    // Four significant digits without trailing zeros: 60000 ms reads "60" and 1500 ms reads "1.5".
    return QStringLiteral("git timed out after %1 seconds.").arg(QString::number(double(limit.count()) / 1000, 'g', 4));
}

// What a run of git or gh said; one that ended cancelled, as one still queued when its host went away, failed.
ChangesModel::Output ended(const QFuture<ChangesModel::Output>& run)
{
    try {
        return awaitHostResult(run);
    } catch (const std::exception& failure) {
        return {-1, {}, QString::fromUtf8(failure.what())};
    }
}

bool isJsonList(const QByteArray& bytes)
{
    // Parsing with exceptions off turns malformed or empty input into a discarded value, so such
    // bytes count as no list instead of throwing.
    const Json json = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    return !json.is_discarded() && json.is_array();
}

} // namespace

// What one refresh has found so far.
struct ChangesModel::RefreshRun {
    // Filled only when GitHub is ready. The later pull-request queries reuse it, and they run only
    // if that first query found a pull request.
    Environment environment;
    std::optional<PullRequest> pr;
    // Kept apart from listingFailure because it takes precedence when the two are reduced to one
    // error.
    std::optional<QString> prError;
    // The ref the branch is compared with. It can be set while mergeBase is empty, when the two
    // histories share no commit or git failed.
    std::optional<QString> base;
    std::optional<QString> mergeBase;
    std::optional<Output> listingFailure;
    std::optional<GitOperation> operation;
    std::vector<ChangedFile> files;
    std::vector<FileTreeNode> tree;
    std::vector<PRCheck> checks;
    std::vector<PRReviewComment> comments;
    std::vector<PRReview> reviews;
    std::optional<QString> error;
};

const QString ChangesModel::noLogText = QStringLiteral("No log available for this check. Open it on GitHub.");
const QString ChangesModel::noFailedStepsText = QStringLiteral("No failed steps in this job's log. Open it on GitHub.");

QString ChangesModel::Output::message() const
{
    const QString error = err.trimmed();
    return error.isEmpty() ? out.trimmed() : error;
}

ChangesModel& ChangesModel::model(const Project& project, const QString& path)
{
    // Different spellings of a folder share one key: "/work/app/" and "/work/lib/../app" both
    // become "/work/app". Symbolic links are not resolved, so a linked path gets a model of its
    // own.
    const QString key = QDir::cleanPath(QDir(path).absolutePath());
    auto& cache = changesModelCache();
    auto found = cache.find(key);
    if (found != cache.end() && found->second->project().id == project.id)
        return *found->second;
    auto model = std::make_unique<ChangesModel>(project, path);
    ChangesModel& made = *model;
    // For a folder that already had a model of another project, this assignment destroys the old
    // one. No reference to it may be used after this call.
    cache[key] = std::move(model);
    return made;
}

ChangesModel::ChangesModel(Project project, QString path, QObject* parent)
    : QObject(parent)
    , m_project(std::move(project))
    , m_path(std::move(path))
    , m_hostFor([](const Project& live) { return ProjectStore::host(live); })
{
    const auto stored = Defaults::standard().storedString(mergeMethodKey(m_project.id));
    // Squash stands in both when nothing is stored and when the stored text names no known method.
    m_mergeMethod = stored ? enumFromString<MergeMethod>(*stored).value_or(MergeMethod::squash) : MergeMethod::squash;
    m_gitHub = availability();
    // Queued, so followToolStatus runs from the event loop once the code that emitted the signal
    // has returned.
    connect(&ProjectCLIs::shared(), &ProjectCLIs::statusChanged, this, &ChangesModel::followToolStatus,
        Qt::QueuedConnection);
    // A model read once is shown somewhere (a card, its folded count): it follows the agents' edits.
    connect(&NotificationCenter::shared(), &NotificationCenter::posted, this,
        [this](const QString& name, const QVariant& folder) {
            if (name == GitStatusModel::workTreeChangedNotification && m_lastRefresh
                && GitStatusModel::touches(folder.toString(), m_path))
                refresh();
        });
}

ChangesModel::~ChangesModel() = default;

QString ChangesModel::mergeMethodKey(const QUuid& projectID)
{
    return QStringLiteral("changes.mergeMethod.") + uuidText(projectID);
}

void ChangesModel::setMergeMethod(MergeMethod method)
{
    // Stored before the comparison: choosing squash while squash is merely the default still
    // records the choice, though nothing visible changes and no signal is sent.
    Defaults::standard().setValue(mergeMethodKey(m_project.id), toString(method));
    if (method == m_mergeMethod)
        return;
    m_mergeMethod = method;
    Q_EMIT changed();
}

void ChangesModel::clearError()
{
    if (!m_error)
        return;
    m_error.reset();
    Q_EMIT changed();
}

void ChangesModel::followToolStatus()
{
    const GitHubAvailability now = availability();
    // The comparison includes the account, so signing in as someone else is announced even though
    // the kind stays ready.
    if (now == m_gitHub)
        return;
    m_gitHub = now;
    Q_EMIT changed();
}

// ---- Project, environment, runners --------------------------------------------

Project ChangesModel::liveProject() const
{
    // The store's project is preferred because its settings can change after this model copied
    // them. The copy serves when there is no store or the project is no longer in it.
    if (const ProjectStore* store = ProjectStore::current())
        if (auto live = store->project(m_project.id))
            return *live;
    return m_project;
}

GitHubAvailability ChangesModel::availability() const
{
    const Project live = liveProject();
    // Decided before anything about gh: gh runs on this machine, so a project that lives on
    // another host never reaches ready.
    if (live.hostID)
        return {GitHubAvailability::Kind::remoteProject, {}};
    const ProjectStore* store = ProjectStore::current();
    // Looked up in the store again rather than taken from the live project, whose fallback copy
    // could still list gh for a project the store no longer has.
    const std::optional<Project> listed = store ? store->project(m_project.id) : std::nullopt;
    if (!listed
        || std::none_of(listed->clis.begin(), listed->clis.end(),
            [](const ProjectCLIRecord& record) { return record.id == QLatin1String("gh"); }))
        return {GitHubAvailability::Kind::notConnected, {}};
    const auto statuses = ProjectCLIs::shared().status().value(m_project.id);
    const auto found = statuses.constFind(QStringLiteral("gh"));
    // No status yet and an unknown status both mean loading, which makes a refresh ask for a
    // probe. A known status other than signed in means not connected.
    if (found == statuses.constEnd())
        return {GitHubAvailability::Kind::loading, {}};
    if (const auto* in = std::get_if<ProjectCLIStatus::SignedIn>(&found->value))
        return GitHubAvailability::ready(in->account);
    if (std::holds_alternative<ProjectCLIStatus::Unknown>(found->value))
        return {GitHubAvailability::Kind::loading, {}};
    return {GitHubAvailability::Kind::notConnected, {}};
}

Environment ChangesModel::ghEnvironment() const
{
    // Later entries overwrite earlier ones, so the order counts: the process's own variables, the
    // shell's PATH, what the project's tools add, and last the four settings that keep gh and git
    // from prompting and from mixing colour codes or update notices into output that is parsed.
    Environment environment = processEnvironment();
    environment.insert(QStringLiteral("PATH"), ShellEnvironment::availablePath());
    ProjectCLIs::shared().apply(environment, liveProject().path, false);
    environment.insert(QStringLiteral("GH_PROMPT_DISABLED"), QStringLiteral("1"));
    environment.insert(QStringLiteral("GH_NO_UPDATE_NOTIFIER"), QStringLiteral("1"));
    environment.insert(QStringLiteral("NO_COLOR"), QStringLiteral("1"));
    environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    return environment;
}

QFuture<ChangesModel::Output> ChangesModel::git(
    const QStringList& arguments, const Environment& environment, HostTimeLimit limit)
{
    // The call does not throw for a run that cannot start or fails; it becomes an Output with code
    // -1 or -2, so callers only have to look at the code. The continuation has no context object
    // and may run on another thread, which is why it uses its captured values and not the model.
    // It also holds the host until the run has been read.
    std::shared_ptr<ProjectHost> host = m_hostFor(liveProject());
    QFuture<HostGitResult> run;
    try {
        run = host->git(arguments, m_path, environment, limit);
    } catch (const std::exception& failure) {
        return QtFuture::makeReadyFuture(Output {-1, {}, QString::fromUtf8(failure.what())});
    }
    // Read through the host's own await: Qt's onFailed reads a run that ended cancelled as a result that is not there.
    return run.then([host, limit](QFuture<HostGitResult> done) {
        HostGitResult result;
        try {
            result = awaitHostResult(done);
        } catch (const HostError& failure) {
            // A run past its limit gets a code of its own and a text naming that limit. Other host
            // errors keep their own message.
            if (failure.kind() == HostError::Kind::RanPastTimeLimit)
                return Output {-2, {}, changesTimedOutText(limit)};
            return Output {-1, {}, failure.message()};
        } catch (const std::exception& failure) {
            return Output {-1, {}, QString::fromUtf8(failure.what())};
        } catch (...) {
            return Output {-1, {}, QStringLiteral("git could not be run.")};
        }
        return Output {result.exitCode, result.out(), result.err()};
    });
}

QFuture<ChangesModel::Output> ChangesModel::gh(const QStringList& arguments, const Environment& environment)
{
    // env finds gh through the PATH in the environment passed here. As nothing is inherited, that
    // environment has to be complete, as the one from ghEnvironment is.
    HostProcessSpec spec(QStringLiteral("/usr/bin/env"));
    spec.arguments = QStringList {QStringLiteral("gh")} + arguments;
    spec.environment = environment;
    spec.inheritEnvironment = false;
    spec.workingDirectory = m_path;
    spec.timeout = std::chrono::milliseconds(ghTimeLimit);
    QFuture<HostProcessResult> run;
    try {
        run = LocalHost::shared().run(spec);
    } catch (const std::exception& failure) {
        return QtFuture::makeReadyFuture(Output {-1, {}, QString::fromUtf8(failure.what())});
    }
    return run.then([](QFuture<HostProcessResult> done) {
        HostProcessResult result;
        try {
            result = awaitHostResult(done);
        } catch (const HostError& failure) {
            if (failure.kind() == HostError::Kind::RanPastTimeLimit)
                return Output {-2, {}, QStringLiteral("GitHub did not answer in time.")};
            return Output {-1, {}, failure.message()};
        } catch (const std::exception& failure) {
            return Output {-1, {}, QString::fromUtf8(failure.what())};
        } catch (...) {
            return Output {-1, {}, QStringLiteral("gh could not be run.")};
        }
        return Output {result.status.code, QString::fromUtf8(result.stdout), QString::fromUtf8(result.stderr)};
    });
}

QFuture<bool> ChangesModel::verify(const QString& ref)
{
    // The suffix asks for a commit: a branch or a tag pointing to one passes, a name that leads to
    // a file or a tree does not. A run that failed or timed out has a negative code and so counts
    // as not found.
    return git({QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"), ref + QStringLiteral("^{commit}")},
        {}, m_refreshTimeLimit)
        .then([](const Output& output) { return output.code == 0; });
}

QFuture<std::optional<QString>> ChangesModel::firstVerified(QStringList candidates)
{
    if (candidates.isEmpty())
        return QtFuture::makeReadyFuture(std::optional<QString>());
    // Tries one name at a time and stops at the first that exists, so the order of the list is the
    // order of preference. For {"origin/dev", "dev"}, "dev" is asked about only if "origin/dev" is
    // missing; when both are, the empty list ends the recursion with no value.
    const QString first = candidates.takeFirst();
    return receivedBy(this, verify(first))
        .then(this, [this, first, candidates](bool found) {
            return found ? QtFuture::makeReadyFuture(std::optional(first)) : firstVerified(candidates);
        })
        .unwrap();
}

// The names in the folder's own git folder, which tell an operation in progress.
QFuture<QStringList> ChangesModel::gitFolderNames(const Output& gitFolder)
{
    // An empty list means no operation can be told. A failed query, a listing that cannot start
    // and one that fails later all give it, so the refresh goes on without this detail.
    const QString folder = gitFolder.out.trimmed();
    if (gitFolder.code != 0 || folder.isEmpty())
        return QtFuture::makeReadyFuture(QStringList());
    QFuture<std::vector<HostFileEntry>> listing;
    try {
        // Listed through the project's host, as the path git reported belongs to the machine git
        // ran on.
        listing = m_hostFor(liveProject())->listDirectory(folder);
    } catch (const std::exception&) {
        return QtFuture::makeReadyFuture(QStringList());
    }
    return listing
        .then([](const std::vector<HostFileEntry>& entries) {
            QStringList names;
            for (const HostFileEntry& entry : entries)
                names << entry.name;
            return names;
        })
        .onFailed([] { return QStringList(); });
}

QFuture<std::optional<QString>> ChangesModel::defaultBranch()
{
    // The remote's own default, such as "origin/trunk", wins when a clone recorded it. Otherwise
    // the usual names are tried, main before master and the remote-tracking branch before the
    // local one of the same name.
    return receivedBy(this, git({QStringLiteral("symbolic-ref"), QStringLiteral("--short"),
        QStringLiteral("refs/remotes/origin/HEAD")}, {},
        m_refreshTimeLimit))
        .then(this, [this](const Output& output) {
            const QString name = output.out.trimmed();
            if (output.code == 0 && !name.isEmpty())
                return QtFuture::makeReadyFuture(std::optional(name));
            return firstVerified({QStringLiteral("origin/main"), QStringLiteral("main"), QStringLiteral("origin/master"),
                QStringLiteral("master")});
        })
        .unwrap();
}

// ---- Refresh -------------------------------------------------------------------

QFuture<void> ChangesModel::refresh()
{
    if (m_refreshTask) {
        // The running refresh may have read git before what this caller
        // changed: one more follows it, and every caller meanwhile waits for
        // that one.
        if (!m_nextRefreshTask) {
            m_nextRefreshTask = std::make_shared<QPromise<void>>();
            m_nextRefreshTask->start();
        }
        return m_nextRefreshTask->future();
    }
    m_refreshTask = std::make_shared<QPromise<void>>();
    m_refreshTask->start();
    // Taken before the work begins, because endRefresh empties m_refreshTask.
    QFuture<void> future = m_refreshTask->future();
    performRefresh();
    return future;
}

void ChangesModel::refreshUnlessRunning()
{
    if (!m_refreshTask)
        refresh();
}

void ChangesModel::performRefresh()
{
    m_isRefreshing = true;
    Q_EMIT changed();
    // Each step's callback holds this pointer, which keeps the findings alive from one
    // asynchronous step to the next.
    auto run = std::make_shared<RefreshRun>();
    receivedBy(this, git({QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"), QStringLiteral("HEAD")}, {},
        m_refreshTimeLimit))
        .then(this, [this, run](const Output& output) {
            // The only early end of the chain. publish is skipped, so the files and pull request
            // of the last successful refresh stay while the error is shown.
            if (output.code != 0) {
                const QString message = output.message();
                m_error = message.isEmpty() ? QStringLiteral("This folder is not a git repository.") : message;
                endRefresh();
                return;
            }
            // The branch is shown at once, before the slower steps. On a detached HEAD git answers
            // with the word "HEAD".
            m_branch = output.out.trimmed();
            Q_EMIT changed();
            refreshAfterBranch(run);
        });
}

void ChangesModel::refreshAfterBranch(std::shared_ptr<RefreshRun> run)
{
    const GitHubAvailability now = availability();
    const ProjectStore* store = ProjectStore::current();
    const std::optional<Project> listed = store ? store->project(m_project.id) : std::nullopt;
    const bool hasGh = listed
        && std::any_of(listed->clis.begin(), listed->clis.end(),
            [](const ProjectCLIRecord& record) { return record.id == QLatin1String("gh"); });
    if (now.kind != GitHubAvailability::Kind::loading || !hasGh) {
        m_gitHub = now;
        refreshPullRequest(run);
        return;
    }
    // While the sign-in state is unknown, the refresh waits for a probe of the project's tools
    // before it decides whether to ask GitHub.
    ProjectCLIs::shared().refresh(m_project.id).then(this, [this, run] {
        GitHubAvailability probed = availability();
        // Still unknown after the probe is treated as not connected, so this refresh goes on with
        // git alone instead of waiting again.
        if (probed.kind == GitHubAvailability::Kind::loading)
            probed = {GitHubAvailability::Kind::notConnected, {}};
        m_gitHub = probed;
        refreshPullRequest(run);
    });
}

void ChangesModel::refreshPullRequest(std::shared_ptr<RefreshRun> run)
{
    Q_EMIT changed();
    if (!m_gitHub.isReady()) {
        refreshBase(run);
        return;
    }
    run->environment = ghEnvironment();
    receivedBy(this, gh({QStringLiteral("pr"), QStringLiteral("view"), QStringLiteral("--json"),
        PullRequest::jsonFields}, run->environment))
        .then(this, [this, run](const Output& output) {
            if (output.code != 0) {
                // A branch without a pull request is an ordinary state, but gh reports it as a
                // failure, so it is recognised by its text and leaves no error. After any other
                // failure the git steps still run, and the message is shown at the end.
                if (!output.message().toLower().contains(QLatin1String("no pull requests found")))
                    run->prError = output.message();
            } else {
                try {
                    run->pr = PullRequest::decode(output.out.toUtf8());
                } catch (const DecodeError&) {
                    run->prError = QStringLiteral("Could not read the pull request from GitHub.");
                }
            }
            refreshBase(run);
        });
}

void ChangesModel::refreshBase(std::shared_ptr<RefreshRun> run)
{
    // For a base named "main" this tries "origin/main", then "main". Without a usable pull request
    // the list stays empty, firstVerified yields nothing and the default branch is used.
    QStringList candidates;
    // A base name from GitHub reaches git only in the form of a ref name.
    if (run->pr && isValidGitRefName(run->pr->baseRefName))
        candidates << QStringLiteral("origin/") + run->pr->baseRefName << run->pr->baseRefName;
    firstVerified(candidates)
        .then(this, [this](const std::optional<QString>& base) {
            return base ? QtFuture::makeReadyFuture(base) : defaultBranch();
        })
        .unwrap()
        .then(this, [this, run](const std::optional<QString>& base) {
            run->base = base;
            // A made-up failure takes the place of a merge-base run, so the next step leaves
            // mergeBase empty without git being asked.
            if (!base)
                return QtFuture::makeReadyFuture(Output {1, {}, {}});
            return receivedBy(this, git({QStringLiteral("merge-base"), *base, QStringLiteral("HEAD")}, {},
                m_refreshTimeLimit));
        })
        .unwrap()
        .then(this, [this, run](const Output& output) {
            if (run->base && output.code == 0)
                run->mergeBase = output.out.trimmed();
            refreshListings(run);
        });
}

void ChangesModel::refreshListings(std::shared_ptr<RefreshRun> run)
{
    // A diff given one commit compares it with the working tree. From the merge base it shows what
    // the branch committed together with uncommitted edits; from HEAD, used when there is no merge
    // base, only the uncommitted ones.
    const QString point = run->mergeBase.value_or(QStringLiteral("HEAD"));
    // The results are read by position below: 0 numstat, 1 name-status, 2 untracked, 3 tracked, 4
    // unmerged, 5 git folder. A new query changes these indexes and the bound of the failure loop.
    QList<QFuture<Output>> listings {
        git({QStringLiteral("diff"), QStringLiteral("--numstat"), point}, {}, m_refreshTimeLimit),
        git({QStringLiteral("diff"), QStringLiteral("--name-status"), point}, {}, m_refreshTimeLimit),
        git({QStringLiteral("ls-files"), QStringLiteral("--others"), QStringLiteral("--exclude-standard")}, {},
            m_refreshTimeLimit),
        git({QStringLiteral("ls-files")}, {}, m_refreshTimeLimit),
        // A diff against a commit names a conflicted path "M"; the index knows it is unmerged.
        git({QStringLiteral("diff"), QStringLiteral("--name-only"), QStringLiteral("--diff-filter=U")}, {},
            m_refreshTimeLimit),
        git({QStringLiteral("rev-parse"), QStringLiteral("--absolute-git-dir")}, {}, m_refreshTimeLimit),
    };
    receivedBy(this, QtFuture::whenAll(listings.begin(), listings.end()))
        .then(this,
            [this, run](const QList<QFuture<Output>>& done) {
                // The first listing that failed is the refresh's error (a FIFO git must read stops one at its limit).
                for (qsizetype index = 0; index < 5 && !run->listingFailure; ++index)
                    if (const Output listed = ended(done[index]); listed.code != 0)
                        run->listingFailure = listed;
                // The git folder query stands outside the failure check above: without it only the
                // operation in progress is lost, not the file list.
                return receivedBy(this, gitFolderNames(ended(done[5])))
                    .then(this, [this, run, done](const QStringList& gitFolder) {
                        run->operation = gitOperationInProgress(gitFolder);
                        // A conflicted stash pop, squash merge or checkout -m records no operation.
                        if (!run->operation && !ChangeSetParser::listedPaths(ended(done[4]).out).isEmpty())
                            run->operation = GitOperation::conflicts;
                        // Parsing and building the tree run on a pool thread, since they grow with
                        // the repository. The task gets copies of the output texts and does not
                        // touch the model, which belongs to the main thread.
                        return receivedBy(this,
                            QtConcurrent::run([numstat = ended(done[0]).out, nameStatus = ended(done[1]).out,
                                                  untracked = ended(done[2]).out, tracked = ended(done[3]).out,
                                                  unmerged = ended(done[4]).out] {
                            // Needed twice: as changed files, which a diff against a commit leaves
                            // out, and as tree entries, which the plain ls-files leaves out.
                            const QStringList untrackedPaths = ChangeSetParser::listedPaths(untracked);
                            std::vector<ChangedFile> files = ChangeSetParser::markUnmerged(
                                ChangeSetParser::merge(ChangeSetParser::parseNumstat(numstat),
                                    ChangeSetParser::parseNameStatus(nameStatus), untrackedPaths),
                                ChangeSetParser::listedPaths(unmerged));
                            std::vector<FileTreeNode> tree
                                = FileTreeNode::build(ChangeSetParser::listedPaths(tracked) + untrackedPaths, files);
                            return std::pair {std::move(files), std::move(tree)};
                        }));
                    })
                    .unwrap();
            })
        .unwrap()
        .then(this, [this, run](std::pair<std::vector<ChangedFile>, std::vector<FileTreeNode>> built) {
            run->files = std::move(built.first);
            run->tree = std::move(built.second);
            // One message is shown, and the pull request's comes first. The listing failure is
            // used only when GitHub gave no error.
            if (run->listingFailure && !run->prError)
                run->error = run->listingFailure->message();
            else
                run->error = run->prError;
            refreshPullRequestLists(run);
        });
}

void ChangesModel::refreshPullRequestLists(std::shared_ptr<RefreshRun> run)
{
    // With no pull request the run's checks, comments and reviews are still empty, so publishing
    // it clears those of an earlier one.
    if (!run->pr) {
        publish(*run);
        endRefresh();
        return;
    }
    const QString number = QString::number(run->pr->number);
    // Read by position as well: 0 checks, 1 line comments, 2 reviews. gh fills in {owner} and
    // {repo} from the repository in the working folder, and the comments are one page of up to
    // 100.
    QList<QFuture<Output>> queries {
        gh({QStringLiteral("pr"), QStringLiteral("checks"), number, QStringLiteral("--json"), PRCheck::jsonFields},
            run->environment),
        gh({QStringLiteral("api"), QStringLiteral("repos/{owner}/{repo}/pulls/") + number + QStringLiteral("/comments?per_page=100")},
            run->environment),
        gh({QStringLiteral("pr"), QStringLiteral("view"), number, QStringLiteral("--json"), QStringLiteral("reviews")},
            run->environment),
    };
    receivedBy(this, QtFuture::whenAll(queries.begin(), queries.end()))
        .then(this, [this, run](const QList<QFuture<Output>>& done) {
            // Judged by the output and not by the exit code, because gh also exits with a nonzero
            // code when checks have failed or are pending, with a valid list printed.
            const QByteArray checks = ended(done[0]).out.toUtf8();
            // An older gh has no JSON form of its checks: the rollup tells them then.
            run->checks = isJsonList(checks) ? PRCheck::decodeList(checks)
                                             : PRCheck::fromRollup(
                                                 run->pr->statusCheckRollup.value_or(std::vector<CheckRun>()));
            // A failure here is reported only if no earlier step left an error, so the first cause
            // stays visible.
            const Output comments = ended(done[1]);
            if (comments.code == 0)
                run->comments = PRReviewComment::decodeList(comments.out.toUtf8());
            else if (!run->error)
                run->error = comments.message();
            const Output reviews = ended(done[2]);
            if (reviews.code == 0)
                run->reviews = PRReview::decodeList(reviews.out.toUtf8());
            publish(*run);
            endRefresh();
        });
}

void ChangesModel::publish(RefreshRun& run)
{
    // Moves the lists out of the run, so the run must not be read afterwards. It sends no signal
    // itself; endRefresh, called right after it, does.
    m_mergeBase = run.mergeBase;
    // The base is named only when a merge base was found. Otherwise the files were compared with
    // HEAD and naming a base would mislabel them.
    m_baseRef = run.mergeBase ? run.base : std::nullopt;
    m_operation = run.operation;
    m_files = std::move(run.files);
    m_tree = std::make_shared<const std::vector<FileTreeNode>>(std::move(run.tree));
    m_pr = run.pr;
    m_checks = std::move(run.checks);
    m_reviewComments = std::move(run.comments);
    m_reviews = std::move(run.reviews);
    // Derived from the members, so it has to follow the assignments of m_pr and m_checks.
    m_state = PRStates::derive(m_pr, m_checks);
    // Logs are kept across refreshes for checks that are still listed. Those whose id is gone are
    // dropped from both containers, so that they stay in step.
    QSet<QString> listed;
    for (const PRCheck& check : m_checks)
        listed.insert(check.id());
    m_logs.removeIf([&](const auto& entry) { return !listed.contains(entry.key()); });
    m_logTails.removeIf([&](const QString& key) { return !listed.contains(key); });
    m_diffCache.clear();
    m_error = run.error;
}

void ChangesModel::endRefresh()
{
    m_isRefreshing = false;
    // Set after a failed refresh too. The time is part of the diff cache key, so diffs are read
    // anew from here on.
    m_lastRefresh = QDateTime::currentDateTimeUtc();
    Q_EMIT changed();
    // The header's badge reads the folder at the same moment, so the two counts agree.
    NotificationCenter::shared().post(GitStatusModel::changesReadNotification, m_path);
    // The member is emptied before the promise finishes, so a waiting caller that calls refresh()
    // in response starts a new run rather than joining the one that just ended.
    if (auto task = std::move(m_refreshTask)) {
        m_refreshTask.reset();
        task->finish();
    }
    // The second condition covers such a caller: if finishing the promise already started a run,
    // the queued one stays queued and follows that run's end.
    if (m_nextRefreshTask && !m_refreshTask) {
        m_refreshTask = std::move(m_nextRefreshTask);
        m_nextRefreshTask.reset();
        performRefresh();
    }
}

// ---- Periodic refresh --------------------------------------------------------------

void ChangesModel::startAutoRefresh()
{
    // Views are counted: the first starts the timer and the refresh, later ones only raise the
    // count. Each start needs one matching stop.
    if (m_visibleCount++ > 0)
        return;
    refresh();
    m_timer = new QTimer(this);
    m_timer->setInterval(m_autoRefreshInterval);
    connect(m_timer, &QTimer::timeout, this, &ChangesModel::refreshUnlessRunning);
    m_timer->start();
    // The cast gives null in a program without a GUI application, and then only the timer drives
    // the refresh.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        m_activeObserver = connect(application, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    refreshUnlessRunning();
            });
}

void ChangesModel::setAutoRefreshInterval(std::chrono::milliseconds interval)
{
    m_autoRefreshInterval = interval;
    if (m_timer)
        m_timer->setInterval(interval);
}

void ChangesModel::stopAutoRefresh()
{
    // Kept from going below zero, so a surplus stop cannot swallow the next start. After two
    // starts and one stop the count is 1 and the timer runs on.
    m_visibleCount = std::max(0, m_visibleCount - 1);
    if (m_visibleCount > 0 || !m_timer)
        return;
    delete m_timer;
    m_timer = nullptr;
    // This connection is independent of the timer. Left in place, it would refresh a hidden model
    // at every activation, and the next start would add a second one.
    disconnect(m_activeObserver);
    m_activeObserver = {};
}

// ---- Diffs ---------------------------------------------------------------------------

QFuture<QString> ChangesModel::diff(const ChangedFile& file)
{
    // The refresh time is part of the key, so a diff begun before a refresh ended is not found
    // under the new key. The 17 digits matter: with the default of 6, times many seconds apart
    // would give the same text.
    const QString key = file.path + QLatin1Char('|')
        + (m_lastRefresh ? QString::number(double(m_lastRefresh->toMSecsSinceEpoch()) / 1000.0, 'g', 17) : QString());
    if (const auto cached = m_diffCache.constFind(key); cached != m_diffCache.constEnd())
        return QtFuture::makeReadyFuture(*cached);
    // A second request for the same file during a run gets the same future instead of starting git
    // again.
    if (const auto running = m_diffRuns.constFind(key); running != m_diffRuns.constEnd())
        return *running;
    QStringList arguments;
    // Git has nothing to compare an untracked file with, so it is set against the empty /dev/null
    // and its whole text shows as added.
    if (file.kind == ChangeKind::untracked) {
        arguments = {QStringLiteral("diff"), QStringLiteral("--no-index"), QStringLiteral("--"), QStringLiteral("/dev/null"), file.path};
    } else {
        // For a rename from a.cpp to b.cpp both paths are passed, as git can pair them only when
        // it sees both; with b.cpp alone the file would look entirely new. The "--" makes git read
        // what follows as paths even if one resembles an option or a branch.
        arguments = {QStringLiteral("diff"), QStringLiteral("-M"), m_mergeBase.value_or(QStringLiteral("HEAD")), QStringLiteral("--")};
        if (file.oldPath && *file.oldPath != file.path)
            arguments << *file.oldPath;
        arguments << file.path;
    }
    QFuture<QString> run = receivedBy(this, git(arguments, {}, m_refreshTimeLimit))
        .then(this, [this, key](const Output& output) {
            // With --no-index git exits with 1 when the sides differ.
            const QString text = output.code == 0 || output.code == 1 ? output.out : QString();
            // Other codes, the negative ones included, give an empty text, which is cached like
            // any other until a refresh publishes.
            m_diffCache.insert(key, text);
            m_diffRuns.remove(key);
            return text;
        });
    m_diffRuns.insert(key, run);
    return run;
}

} // namespace mirovanti
