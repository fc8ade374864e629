/*
 * Reads a folder's branch name and count of changed files through git and keeps the latest answer
 * for one tracked folder. track() or a posted notification leads to refresh(), which calls
 * GitSnapshot::read(); that runs rev-parse, then status, and setSnapshot() signals only a real
 * difference. Readings are shared process-wide by machine and folder: while one runs, later
 * callers wait together for a single follow-up. A lock guards that shared table, and the model's
 * own counter drops outdated answers.
 */
#include "app/Store/GitStatusModel.h"

#include "core/Foundation/NotificationCenter.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostFutures.h"
#include "core/Host/ProjectHost.h"

#include <QDir>
#include <QPromise>
#include <map>
#include <mutex>

namespace mirovanti {

// Failures come back as values, whether the call throws at once or the future fails later. A git
// that ran but did not succeed sets the failed flag without an error text; fromGit() relies on
// that difference.
QFuture<GitRun> HostGitRunner::run(const QStringList& arguments, const QString& folder)
{
    QFuture<HostGitResult> started;
    try {
        started = m_host->git(arguments, folder, {}, m_timeLimit);
    } catch (const std::exception& error) {
        return QtFuture::makeReadyFuture(GitRun {QString(), true, QString::fromUtf8(error.what())});
    }
    return started.then([](QFuture<HostGitResult> done) {
        try {
            const HostGitResult result = awaitHostResult(done);
            // Trimming can strip the leading space of the first porcelain line, which does not
            // alter the number of lines.
            return GitRun {result.out().trimmed(), !result.succeeded()};
        } catch (const std::exception& error) {
            return GitRun {QString(), true, QString::fromUtf8(error.what())};
        } catch (...) {
            return GitRun {QString(), true, QStringLiteral("git could not be run.")};
        }
    });
}

// A head of "main" and a status of two lines give {"main", 2}; an empty status gives 0. No
// snapshot results when the head is missing or status could not be run at all.
std::optional<GitSnapshot> GitSnapshot::fromGit(const GitRun& head, const GitRun& status)
{
    if (head.failed || head.output.isEmpty() || !status.error.isEmpty())
        return std::nullopt;
    // Whether status itself succeeded is not looked at.
    const auto lines = status.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return GitSnapshot {head.output, int(lines.size())};
}

namespace {

using GitReadingKey = std::pair<const void*, QString>;
using GitAnswer = std::shared_ptr<QPromise<std::optional<GitSnapshot>>>;

// The reading under way of each folder, and the one asked for meanwhile.
struct GitFolderReading {
    std::shared_ptr<GitRunner> runner; // the newest caller's
    GitAnswer again;
};

std::mutex& gitReadingsLock()
{
    static std::mutex lock;
    return lock;
}

std::map<GitReadingKey, GitFolderReading>& gitReadings()
{
    static std::map<GitReadingKey, GitFolderReading> readings;
    return readings;
}

QFuture<std::optional<GitSnapshot>> readGitOnce(const QString& folder, const std::shared_ptr<GitRunner>& runner)
{
    return runner->run({QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"), QStringLiteral("HEAD")}, folder)
        .then([runner, folder](const GitRun& head) {
            // Without a readable HEAD, as in a folder outside any repository, status is not run.
            if (head.failed || head.output.isEmpty())
                return QtFuture::makeReadyFuture(std::optional<GitSnapshot>());
            // Untracked files one by one, as the Changes card counts them.
            return runner->run({QStringLiteral("status"), QStringLiteral("--porcelain"),
                                   QStringLiteral("--untracked-files=all")}, folder)
                .then([head](const GitRun& status) { return GitSnapshot::fromGit(head, status); });
        })
        .unwrap();
}

void startGitReading(const GitReadingKey& key, const QString& folder, const std::shared_ptr<GitRunner>& runner,
    const GitAnswer& answer)
{
    // Takes the future rather than its value, so a failed reading also gets here, becomes an empty
    // snapshot, and still clears its table entry and finishes the answer.
    readGitOnce(folder, runner).then([key, folder, answer](QFuture<std::optional<GitSnapshot>> done) {
        std::optional<GitSnapshot> snapshot;
        try {
            snapshot = awaitHostResult(done);
        } catch (...) {
        }
        GitFolderReading next;
        {
            std::lock_guard lock(gitReadingsLock());
            const auto found = gitReadings().find(key);
            // With a follow-up waiting, the entry stays and only its promise is taken out, so
            // callers arriving from now on queue for yet another reading. Otherwise the entry goes
            // and the next caller starts afresh.
            if (found->second.again)
                next = std::exchange(found->second, {found->second.runner, nullptr});
            else
                gitReadings().erase(found);
        }
        // Started after the lock is released: a reading that finishes at once would take the same
        // non-recursive mutex again on this thread.
        if (next.again)
            startGitReading(key, folder, next.runner, next.again);
        answer->addResult(snapshot);
        answer->finish();
    });
}

} // namespace

QFuture<std::optional<GitSnapshot>> GitSnapshot::read(const QString& folder, const std::shared_ptr<GitRunner>& runner)
{
    // The cleaned path lets "/r" and "/r/" share one reading.
    const GitReadingKey key {runner->machine(), QDir::cleanPath(folder)};
    auto answer = std::make_shared<QPromise<std::optional<GitSnapshot>>>();
    answer->start();
    {
        std::lock_guard lock(gitReadingsLock());
        const auto found = gitReadings().find(key);
        // A late caller does not get the running answer, which may predate the change it asks
        // about. If B and C call while A's reading runs, both receive the one follow-up: three
        // calls, two readings, with the newest caller's runner.
        if (found != gitReadings().end()) {
            GitFolderReading& reading = found->second;
            reading.runner = runner;
            if (!reading.again)
                reading.again = answer;
            return reading.again->future();
        }
        gitReadings().emplace(key, GitFolderReading {runner, nullptr});
    }
    startGitReading(key, folder, runner, answer);
    return answer->future();
}

const QString GitStatusModel::workTreeChangedNotification = QStringLiteral("Mirovanti.workTreeChanged");
const QString GitStatusModel::changesReadNotification = QStringLiteral("Mirovanti.changesRead");

// True for the followed folder and anything below it: "/r/src" touches "/r", while "/r2" does not.
bool GitStatusModel::touches(const QString& folder, const QString& followed)
{
    const QString changed = QDir::cleanPath(folder);
    const QString root = QDir::cleanPath(followed);
    return changed == root || changed.startsWith(root + QLatin1Char('/'));
}

GitStatusModel::GitStatusModel(std::shared_ptr<GitRunner> localRunner, QObject* parent)
    : QObject(parent)
    , m_runner(std::move(localRunner))
{
    connect(&NotificationCenter::shared(), &NotificationCenter::posted, this,
        [this](const QString& name, const QVariant& folder) {
            if ((name == workTreeChangedNotification || name == changesReadNotification) && m_currentPath
                && touches(folder.toString(), *m_currentPath))
                refresh();
        });
}

void GitStatusModel::track(const std::optional<QString>& path, std::shared_ptr<GitRunner> runner)
{
    if (path == m_currentPath && runner == m_runner)
        return;
    m_currentPath = path;
    m_runner = std::move(runner);
    // Cleared before the new reading, so the old folder's branch and count are not shown for the
    // new one.
    setSnapshot(std::nullopt);
    refresh();
}

void GitStatusModel::refresh()
{
    const quint64 reading = ++m_reading; // drops the answer of any reading under way
    if (!m_currentPath)
        return;
    // Two refreshes in quick succession may both be answered, but only the one holding the latest
    // number reaches setSnapshot().
    receivedBy(this, GitSnapshot::read(*m_currentPath, m_runner))
        .then(this, [this, reading](const std::optional<GitSnapshot>& snapshot) {
            if (reading == m_reading)
                setSnapshot(snapshot);
        });
}

void GitStatusModel::setSnapshot(const std::optional<GitSnapshot>& snapshot)
{
    if (snapshot == m_snapshot)
        return;
    m_snapshot = snapshot;
    Q_EMIT snapshotChanged();
}

} // namespace mirovanti
