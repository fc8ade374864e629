#pragma once

// What the leftover-worktree review of a session pane shows: the candidates of
// the project's repository, whether a clean-up runs and what it could not
// remove. Lives on the main thread; every scan and removal runs on the thread
// pool, with the paths the conversations still use read just before it.

#include "app/Harness/Parts/WorktreeCleanup.h"
#include "core/Foundation/NewestAnswer.h"

#include <QFuture>
#include <QObject>
#include <functional>
#include <memory>

namespace mirovanti {

class WorktreeReviewModel : public QObject {
    Q_OBJECT
public:
    using Candidate = WorktreeCleanup::Candidate;
    // How the model scans and removes; tests put others here.
    struct Operations {
        std::function<QList<Candidate>(const QString& repository, const QSet<QString>& protectedPaths)> scan;
        std::function<void(const Candidate&, const QString& repository, const QSet<QString>& protectedPaths)> remove;
    };

    explicit WorktreeReviewModel(QObject* parent = nullptr);

    const QList<Candidate>& candidates() const { return m_candidates; }
    bool isCleaning() const { return m_cleaning; }
    const std::optional<QString>& error() const { return m_error; }

    // Replaces the candidates with a fresh scan; a failed scan lists none. A
    // refresh whose `dropped` flag is set by the time the scan ends changes nothing.
    QFuture<void> refresh(const QString& repository, std::shared_ptr<bool> dropped = {});
    // Removes every listed candidate, one after another, then refreshes; the
    // failures' messages become the error, one per line. Does nothing while
    // a clean-up runs.
    QFuture<void> clean(const QString& repository);

    void setOperations(Operations operations) { m_operations = std::move(operations); }

Q_SIGNALS:
    void changed();

private:
    struct Cleaning;
    void removeNext(const std::shared_ptr<Cleaning>& cleaning);

    Operations m_operations;
    QList<Candidate> m_candidates;
    bool m_cleaning = false;
    NewestAnswer m_scans;
    std::optional<QString> m_error;
};

} // namespace mirovanti
