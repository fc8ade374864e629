#pragma once

#include "core/Host/SessionRuntime.h"

#include <QHash>
#include <QSet>
#include <deque>

namespace mirovanti {

class HarnessSession;
class ProjectStore;
struct Project;

// The session-runtime contract served over this machine's conversation
// registry: every operation finds the conversation in the registry and acts
// through it, so a client drives local conversations (and the mirrors of a
// server's) as it drives a host's. It keeps no conversation state of its own
// beyond the client turns it took and its event feed. Main thread; calls
// from other threads hop there.
class LocalSessionRuntime : public QObject, public SessionRuntime {
    Q_OBJECT
public:
    explicit LocalSessionRuntime(ProjectStore& store, QObject* parent = nullptr);
    ~LocalSessionRuntime() override;

    QFuture<SessionSummary> create(const SessionCreateRequest& request) override;
    QFuture<std::vector<SessionSummary>> list(const std::optional<QUuid>& project) override;
    QFuture<SessionPage> items(const QUuid& session, const std::optional<QString>& before, int limit) override;
    QFuture<void> say(const QUuid& session, const QString& text, const std::vector<UploadedAttachment>& attachments,
                      const QUuid& clientTurnID) override;
    QFuture<void> stop(const QUuid& session) override;
    QFuture<void> close(const QUuid& session) override;
    QFuture<IntegrationResult> integrate(const QUuid& session) override;
    QFuture<void> answer(const QUuid& session, const QString& questionID,
                         const QMap<QString, QString>& answers) override;
    std::shared_ptr<RuntimeFrameStream> events(const std::optional<quint64>& since,
                                               const std::optional<QString>& epoch) override;

    // The summary of one conversation: its phone card with the typed fields.
    static SessionSummary summary(const HarnessSession& session, const Project& project);
    // Every listed conversation (one project's when given), project by
    // project: the General project first, then the store's in its order.
    std::vector<SessionSummary> summaries(const std::optional<QUuid>& project) const;

    // Names one unbroken numbering of frames; a resuming subscriber presents it.
    const QString& epoch() const { return m_epoch; }
    // The number of the newest numbered frame.
    quint64 seq() const { return m_seq; }

    // The newest numbered frames kept for replay.
    static constexpr std::size_t ringSize = 500;

private:
    // The projects whose conversations are listed, in order.
    std::vector<Project> listedProjects() const;
    void attach(const QUuid& subscriber, const std::shared_ptr<RuntimeFrameStream>& stream,
                const std::optional<quint64>& since, const std::optional<QString>& epoch);
    void greet(RuntimeFrameStream& stream) const;
    void watch();
    void sweep();
    void follow(HarnessSession& session);
    void append(const QString& event, const Json& payload);

    ProjectStore& m_store;
    // Client turns `say` took; never pruned.
    QSet<QUuid> m_seenTurns;
    QString m_epoch;
    quint64 m_seq = 0;
    std::deque<RuntimeFrame> m_ring;
    QHash<QUuid, std::weak_ptr<RuntimeFrameStream>> m_subscribers;
    bool m_watching = false;
    QHash<QUuid, QMetaObject::Connection> m_followed;
    QSet<QUuid> m_pending;
    QHash<QUuid, QSet<QUuid>> m_known;
};

} // namespace mirovanti
