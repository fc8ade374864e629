#pragma once

#include "core/Host/HostValues.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace mirovanti {

// What git answered in a folder: its standard output decoded as UTF-8 and
// trimmed, and whether it exited with a non-zero status. A git that could
// not run or did not finish within its limit has failed and says why.
struct GitRun {
    QString output;
    bool failed = false;
    QString error;
};

// Runs git ("git -C <folder> <arguments>") on the machine a folder lives on.
// One runner stands for one machine and connection.
class GitRunner {
public:
    virtual ~GitRunner() = default;
    virtual QFuture<GitRun> run(const QStringList& arguments, const QString& folder) = 0;
    // The machine and connection it stands for: readings of one folder there are one at a time.
    virtual const void* machine() const { return this; }
};

class ProjectHost;

// Runs git through a project's host, each run within the time limit.
class HostGitRunner : public GitRunner {
public:
    explicit HostGitRunner(std::shared_ptr<ProjectHost> host, HostTimeLimit timeLimit = defaultRunTimeLimit)
        : m_host(std::move(host))
        , m_timeLimit(timeLimit)
    {
    }
    QFuture<GitRun> run(const QStringList& arguments, const QString& folder) override;
    const void* machine() const override { return m_host.get(); }

private:
    std::shared_ptr<ProjectHost> m_host;
    HostTimeLimit m_timeLimit;
};

// A project's current branch and how many files differ from it.
struct GitSnapshot {
    QString branch; // as git prints the abbreviated name of HEAD
    int changedFiles = 0;

    bool operator==(const GitSnapshot&) const = default;

    // From `rev-parse --abbrev-ref HEAD` and `status --porcelain
    // --untracked-files=all`; none when the first failed or printed nothing
    // (no work tree, no commit yet), or the second could not run or finish.
    static std::optional<GitSnapshot> fromGit(const GitRun& head, const GitRun& status);
    // One reading: the two commands one after the other. Never fails. One
    // reading of a folder on a machine runs at a time: a read asked for
    // meanwhile gets the one that follows it, which every such read shares.
    static QFuture<std::optional<GitSnapshot>> read(const QString& folder, const std::shared_ptr<GitRunner>& runner);
};

// The git badge of a folder: follows one folder at a time and reads it when
// the folder or machine changes, when agents changed its files and when
// asked to refresh. A newer reading
// always wins over an older one still under way.
class GitStatusModel : public QObject {
    Q_OBJECT
public:
    explicit GitStatusModel(std::shared_ptr<GitRunner> localRunner, QObject* parent = nullptr);

    // None while unknown or when the folder is no git work tree.
    const std::optional<GitSnapshot>& snapshot() const { return m_snapshot; }
    const std::optional<QString>& currentPath() const { return m_currentPath; }

    // Follows another folder or machine: the old folder's badge goes at once.
    void track(const std::optional<QString>& path, std::shared_ptr<GitRunner> runner);
    void refresh();

    // Posted on the notification centre with a folder's path when agents may
    // have changed its files (a turn there ended, a worktree was applied to it).
    static const QString workTreeChangedNotification;
    // Posted with a folder's path when its changes were just read for the
    // Changes card: the badge reads the folder again, so both tell one moment.
    static const QString changesReadNotification;
    // Whether a change in `folder` reaches the followed folder `followed`.
    static bool touches(const QString& folder, const QString& followed);

Q_SIGNALS:
    void snapshotChanged();

private:
    void setSnapshot(const std::optional<GitSnapshot>& snapshot);

    std::optional<GitSnapshot> m_snapshot;
    std::optional<QString> m_currentPath;
    std::shared_ptr<GitRunner> m_runner;
    quint64 m_reading = 0; // the reading whose answer is still wanted
};

} // namespace mirovanti
