#pragma once

#include "app/Agent/DesignJobProcess.h"
#include "core/Design/DesignTeam.h"
#include "core/Harness/ThreadOptions.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QUuid>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace mirovanti {

// The one owner of the design team's image jobs in the running app: queues
// them per design root, runs at most two at a time across all designs,
// checks and records each finished job's PNG files and saves every change to
// the root's assets/jobs.json, and nothing else there. Main thread only.
class DesignTeamRunner : public QObject {
    Q_OBJECT
public:
    using Launch = std::function<DesignJobProcess*(const DesignJob& job, const QString& root, const ThreadRole& role)>;

    DesignTeamRunner();
    static DesignTeamRunner& shared();

    // Per standardized root, its jobs in creation order.
    const std::map<QString, std::vector<DesignJob>>& jobs() const { return m_jobs; }

    void load(const QString& root);
    // What the team strip says of a root's jobs file as it was read: set
    // aside, left as it is, or records of it kept. Given once.
    std::optional<QString> takeNotice(const QString& root);
    std::optional<DesignJob> job(const QUuid& id, const QString& root);
    // Never fails: a refused request comes back, and is stored, already ended.
    DesignJob enqueue(const QString& root, DesignRole role, const QString& brief, const std::optional<QString>& name,
                      int count, const QString& size, const QString& model);
    void stop(const QUuid& id, const QString& root);
    // A design's folder moved: its loaded jobs go with it, so nothing is saved under the old one.
    void rename(const QString& from, const QString& to);
    DesignJob retry(const QUuid& id, const QString& root);
    // The quit: active jobs become interrupted, the roots that had any are
    // saved and the processes are asked to end.
    void interruptAll();

    static inline const QString closedText = QStringLiteral("Mirovanti closed before this job finished.");
    static inline const QString incompleteText = QStringLiteral("The image job did not produce all requested PNG files.");

    // The runner reaches processes, engine switches and the clock only through these.
    Launch launch;
    std::function<bool()> codexEnabled;
    std::function<bool()> geminiEnabled;
    std::function<QDateTime()> now;

Q_SIGNALS:
    void jobsChanged();

private:
    static QString key(const QString& root);
    void update(const QUuid& id, const QString& root, const std::function<void(DesignJob&)>& change);
    void end(const QUuid& id, const QString& root, DesignJob::Status status, const QString& error);
    void drain();
    void finish(const DesignJob& launched, const QString& root, const DesignJobResult& result);
    // The error text that fails the job, or none once its assets are recorded.
    std::optional<QString> record(const DesignJob& job, const QString& root, const DesignJobResult& result);
    // The error's text when the root's jobs could not be saved.
    std::optional<QString> persist(const QString& root);
    // Whether any job was queued or running; those are now interrupted.
    bool interruptActive(std::vector<DesignJob>& list) const;

    std::map<QString, std::vector<DesignJob>> m_jobs;
    // Per root, its file as read and the records of it kept.
    std::map<QString, KeptRecordFile> m_files;
    std::map<QString, QString> m_notices;
    QHash<QUuid, DesignJobProcess*> m_running;
    bool m_draining = false;
    bool m_shuttingDown = false;
};

} // namespace mirovanti
