#include "app/Store/GitStatusModel.h"

#include "core/Foundation/NotificationCenter.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/ProjectHost.h"

#include <QDir>

namespace mirovanti {

QFuture<GitRun> HostGitRunner::run(const QStringList& arguments, const QString& folder)
{
    return m_host->git(arguments, folder, {})
        .then([](const HostGitResult& result) { return GitRun {result.out().trimmed(), !result.succeeded()}; })
        .onFailed([] { return GitRun {QString(), true}; });
}

std::optional<GitSnapshot> GitSnapshot::fromGit(const GitRun& head, const GitRun& status)
{
    if (head.failed || head.output.isEmpty())
        return std::nullopt;
    // Whether status itself succeeded is not looked at.
    const auto lines = status.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return GitSnapshot {head.output, int(lines.size())};
}

QFuture<std::optional<GitSnapshot>> GitSnapshot::read(const QString& folder, const std::shared_ptr<GitRunner>& runner)
{
    return runner->run({QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"), QStringLiteral("HEAD")}, folder)
        .then([runner, folder](const GitRun& head) {
            if (head.failed || head.output.isEmpty())
                return QtFuture::makeReadyFuture(std::optional<GitSnapshot>());
            // Untracked files one by one, as the Changes card counts them.
            return runner->run({QStringLiteral("status"), QStringLiteral("--porcelain"),
                                   QStringLiteral("--untracked-files=all")}, folder)
                .then([head](const GitRun& status) { return fromGit(head, status); });
        })
        .unwrap()
        .onFailed([] { return std::optional<GitSnapshot>(); });
}

const QString GitStatusModel::workTreeChangedNotification = QStringLiteral("Mirovanti.workTreeChanged");
const QString GitStatusModel::changesReadNotification = QStringLiteral("Mirovanti.changesRead");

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
    setSnapshot(std::nullopt);
    refresh();
}

void GitStatusModel::refresh()
{
    const quint64 reading = ++m_reading; // drops the answer of any reading under way
    if (!m_currentPath)
        return;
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
