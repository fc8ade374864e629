#pragma once

// One working folder's changes against its base branch and its GitHub pull
// request, read with git through the project's host and with the GitHub CLI
// on this machine. One model per folder; lives on the main thread.

#include "app/Models/Project.h"
#include "core/Foundation/Environment.h"
#include "core/Git/FileTreeNode.h"
#include "core/Git/GitHubPR.h"
#include "core/Git/GitOperation.h"
#include "core/Git/PRState.h"
#include "core/Host/HostValues.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <functional>
#include <memory>

class QTimer;

namespace mirovanti {

class ProjectHost;

// Whether the pull-request features can be used for a project.
struct GitHubAvailability {
    enum class Kind { ready, notConnected, remoteProject, loading };
    Kind kind = Kind::loading;
    QString account; // for ready: the account the tool status reports

    static GitHubAvailability ready(QString account) { return {Kind::ready, std::move(account)}; }
    bool isReady() const { return kind == Kind::ready; }
    bool operator==(const GitHubAvailability&) const = default;
};

class ChangesModel : public QObject {
    Q_OBJECT
public:
    // One run of git or gh: code -1 when the run failed, -2 when it ran past its time limit.
    struct Output {
        qint32 code = 0;
        QString out;
        QString err;
        // err trimmed, else out trimmed.
        QString message() const;
    };
    using HostLookup = std::function<std::shared_ptr<ProjectHost>(const Project&)>;

    static constexpr std::chrono::seconds ghTimeLimit {25};
    static constexpr std::chrono::seconds refreshGitTimeLimit {60};
    static constexpr std::chrono::seconds pushTimeLimit {120};
    static constexpr std::chrono::seconds autoRefreshInterval {30};

    // The model of a folder (its standardized path), made on first use; a
    // model of another project for the same folder is replaced.
    static ChangesModel& model(const Project& project, const QString& path);

    ChangesModel(Project project, QString path, QObject* parent = nullptr);
    ~ChangesModel() override;

    const Project& project() const { return m_project; }
    const QString& path() const { return m_path; }
    const std::vector<ChangedFile>& files() const { return m_files; }
    const std::optional<QString>& baseRef() const { return m_baseRef; }
    const std::optional<QString>& branch() const { return m_branch; }
    // The merge, rebase, cherry-pick or revert the folder is in the middle of.
    const std::optional<GitOperation>& operation() const { return m_operation; }
    const std::optional<PullRequest>& pr() const { return m_pr; }
    PRState state() const { return m_state; }
    const std::vector<PRCheck>& checks() const { return m_checks; }
    const std::vector<PRReviewComment>& reviewComments() const { return m_reviewComments; }
    const std::vector<PRReview>& reviews() const { return m_reviews; }
    const GitHubAvailability& gitHub() const { return m_gitHub; }
    bool isRefreshing() const { return m_isRefreshing; }
    bool isMerging() const { return m_isMerging; }
    bool isCreatingPR() const { return m_isCreatingPR; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QDateTime>& lastRefresh() const { return m_lastRefresh; }
    const std::vector<FileTreeNode>& tree() const { return *m_tree; }
    // The same tree, shared with snapshots instead of copied.
    const std::shared_ptr<const std::vector<FileTreeNode>>& sharedTree() const { return m_tree; }
    const QHash<QString, QString>& logs() const { return m_logs; }
    MergeMethod mergeMethod() const { return m_mergeMethod; }
    // Every assignment is remembered for the project.
    void setMergeMethod(MergeMethod method);
    void clearError();

    // Brings everything up to date. Callers during a refresh wait for one
    // more after it, so what they changed before calling is read.
    QFuture<void> refresh();
    // A view showing the model (a card, or the count on its tile) asks for
    // periodic refresh while on screen.
    void startAutoRefresh();
    void stopAutoRefresh();
    int visibleCount() const { return m_visibleCount; }
    bool isAutoRefreshing() const { return m_timer != nullptr; }
    // The unified diff of one file ("" when git gives none), cached per refresh.
    QFuture<QString> diff(const ChangedFile& file);

    // Pull-request actions.
    QFuture<void> merge();
    QFuture<void> createPR();
    QFuture<void> loadLog(const PRCheck& check);
    QString fixRequest(const PRCheck& check) const;
    QString fixRequest(const PRReviewComment& comment) const;
    // Into the unsent draft of the project's current conversation, whose
    // composer then takes the keyboard focus.
    void sendToAgent(const QString& text);

    // Seams for tests: where git runs, and the time limits of a refresh's and the push's runs.
    void setHostLookup(HostLookup lookup) { m_hostFor = std::move(lookup); }
    void setRefreshTimeLimit(std::chrono::milliseconds limit) { m_refreshTimeLimit = limit; }
    void setPushTimeLimit(std::chrono::milliseconds limit) { m_pushTimeLimit = limit; }
    void setAutoRefreshInterval(std::chrono::milliseconds interval);

    static QString mergeMethodKey(const QUuid& projectID);
    static const QString noLogText;
    static const QString noFailedStepsText;

Q_SIGNALS:
    // Any published field changed.
    void changed();

private:
    struct RefreshRun;

    Project liveProject() const;
    GitHubAvailability availability() const;
    Environment ghEnvironment() const;
    QFuture<Output> git(const QStringList& arguments, const Environment& environment, HostTimeLimit limit);
    QFuture<Output> gh(const QStringList& arguments, const Environment& environment);
    QFuture<bool> verify(const QString& ref);
    QFuture<std::optional<QString>> defaultBranch();
    QFuture<std::optional<QString>> firstVerified(QStringList candidates);
    QFuture<QStringList> gitFolderNames(const Output& gitFolder);

    void performRefresh();
    // A periodic look: joins a refresh that is running.
    void refreshUnlessRunning();
    void refreshAfterBranch(std::shared_ptr<RefreshRun> run);
    void refreshPullRequest(std::shared_ptr<RefreshRun> run);
    void refreshBase(std::shared_ptr<RefreshRun> run);
    void refreshListings(std::shared_ptr<RefreshRun> run);
    void refreshPullRequestLists(std::shared_ptr<RefreshRun> run);
    void publish(RefreshRun& run);
    void endRefresh();
    void onActivation();
    void followToolStatus();

    Project m_project;
    QString m_path;
    std::vector<ChangedFile> m_files;
    std::optional<QString> m_baseRef;
    std::optional<QString> m_branch;
    std::optional<GitOperation> m_operation;
    std::optional<PullRequest> m_pr;
    PRState m_state = PRState::none;
    std::vector<PRCheck> m_checks;
    std::vector<PRReviewComment> m_reviewComments;
    std::vector<PRReview> m_reviews;
    GitHubAvailability m_gitHub;
    bool m_isRefreshing = false;
    bool m_isMerging = false;
    bool m_isCreatingPR = false;
    std::optional<QString> m_error;
    std::optional<QDateTime> m_lastRefresh;
    std::shared_ptr<const std::vector<FileTreeNode>> m_tree = std::make_shared<const std::vector<FileTreeNode>>();
    QHash<QString, QString> m_logs;
    QSet<QString> m_logTails; // logs that are the tail of a successful query
    MergeMethod m_mergeMethod = MergeMethod::squash;
    std::optional<QString> m_mergeBase;
    std::shared_ptr<QPromise<void>> m_refreshTask;
    std::shared_ptr<QPromise<void>> m_nextRefreshTask;
    QHash<QString, QString> m_diffCache;
    QHash<QString, QFuture<QString>> m_diffRuns;
    QTimer* m_timer = nullptr;
    QMetaObject::Connection m_activeObserver;
    int m_visibleCount = 0;
    HostLookup m_hostFor;
    std::chrono::milliseconds m_refreshTimeLimit = refreshGitTimeLimit;
    std::chrono::milliseconds m_pushTimeLimit = pushTimeLimit;
    std::chrono::milliseconds m_autoRefreshInterval = autoRefreshInterval;
};

} // namespace mirovanti
