/*
 * Keeps the list of worktrees that can be cleaned up. refresh() scans on a pool thread and takes
 * the answer back on this object's side, while clean() removes the listed candidates one by one
 * and then refreshes. Tickets from m_scans let only a current scan replace the list, and
 * m_cleaning bars a second clean-up until the closing refresh is done.
 */
#include "app/Harness/Threads/WorktreeReviewModel.h"

#include "app/Harness/Session/HarnessSession.h"
#include "core/Foundation/ReceivedFuture.h"

#include <QPromise>
#include <QtConcurrent>

namespace mirovanti {

// The state of one clean-up, kept alive by the shared pointer that each step captures. It has its
// own copy of the candidates, so `next` stays valid if the model's list is replaced meanwhile.
struct WorktreeReviewModel::Cleaning {
    QString repository;
    QList<Candidate> candidates;
    qsizetype next = 0;
    QStringList failures;
    QPromise<void> done;
};

WorktreeReviewModel::WorktreeReviewModel(QObject* parent)
    : QObject(parent)
    , m_operations {[](const QString& repository, const QSet<QString>& protectedPaths) {
                        return WorktreeCleanup::scan(repository, protectedPaths);
                    },
                    &WorktreeCleanup::remove}
{
}

// `dropped` is read when the answer arrives, so a caller can still set it during the scan; a null
// pointer drops nothing.
QFuture<void> WorktreeReviewModel::refresh(const QString& repository, std::shared_ptr<bool> dropped)
{
    const QSet<QString> protectedPaths = HarnessSession::protectedWorktreePaths();
    const NewestAnswer::Ticket ticket = m_scans.ask();
    return receivedBy(this,
        QtConcurrent::run([scan = m_operations.scan, repository, protectedPaths]() -> QList<Candidate> {
               try {
                   return scan(repository, protectedPaths);
               } catch (const std::exception&) {
                   return {};
               }
           }))
        .then(this, [this, dropped, ticket](const QList<Candidate>& candidates) {
            // A scan begun before a clean-up lists what it removed.
            if ((dropped && *dropped) || !m_scans.isCurrent(ticket))
                return;
            m_candidates = candidates;
            Q_EMIT changed();
        });
}

QFuture<void> WorktreeReviewModel::clean(const QString& repository)
{
    // A second call gets a finished future at once and does not wait for the clean-up under way.
    if (m_cleaning)
        return QtFuture::makeReadyFuture();
    m_cleaning = true;
    m_scans.change();
    m_error.reset();
    auto cleaning = std::make_shared<Cleaning>();
    cleaning->repository = repository;
    cleaning->candidates = m_candidates;
    cleaning->done.start();
    Q_EMIT changed();
    removeNext(cleaning);
    return cleaning->done.future();
}

void WorktreeReviewModel::removeNext(const std::shared_ptr<Cleaning>& cleaning)
{
    // Each step starts one removal and returns, and its continuation calls the next, so removals
    // do not overlap. With two candidates, the third call finds `next` at 2 and goes on to the
    // refresh.
    if (cleaning->next < cleaning->candidates.size()) {
        const Candidate candidate = cleaning->candidates.at(cleaning->next++);
        // Read again for each candidate, because the protected paths can change while earlier
        // removals run.
        const QSet<QString> protectedPaths = HarnessSession::protectedWorktreePaths();
        receivedBy(this,
            QtConcurrent::run([remove = m_operations.remove, candidate, cleaning, protectedPaths]() -> QString {
            try {
                remove(candidate, cleaning->repository, protectedPaths);
                // An empty string stands for success; a failure is collected and the remaining
                // candidates are still tried.
                return {};
            } catch (const std::exception& error) {
                return QString::fromUtf8(error.what());
            }
        })).then(this, [this, cleaning](const QString& failure) {
            if (!failure.isEmpty())
                cleaning->failures << failure;
            removeNext(cleaning);
        });
        return;
    }
    refresh(cleaning->repository).then(this, [this, cleaning] {
        if (!cleaning->failures.isEmpty())
            m_error = cleaning->failures.join(QLatin1Char('\n'));
        // Cleared before the future finishes, so code waiting on it can start another clean-up.
        m_cleaning = false;
        Q_EMIT changed();
        cleaning->done.finish();
    });
}

} // namespace mirovanti
