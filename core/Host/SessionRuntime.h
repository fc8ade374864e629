#pragma once

// The session-runtime contract: what a client needs to drive the agent
// sessions of a machine without knowing how they run. The host daemon serves
// it for a server's projects, `LocalSessionRuntime` for this machine's.

#include "core/Foundation/Json.h"
#include "core/Harness/ThreadOptions.h"

#include <QFuture>
#include <QMap>
#include <QObject>
#include <QUuid>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace mirovanti {

struct SessionCreateRequest {
    QUuid projectID;
    std::optional<QUuid> parentID;
    std::optional<ThreadKind> kind;
    std::optional<QString> name;
    std::optional<QString> prompt;
    std::optional<QUuid> designID;
};

// One session as a list shows it; `json` is the whole summary object.
struct SessionSummary {
    QUuid id;
    QUuid projectID;
    std::optional<QUuid> parentID;
    QString title;
    bool isBusy = false;
    QByteArray json;
};

// One page of a session's items; `json` is the page object.
struct SessionPage {
    QUuid session;
    qint64 count = 0;
    bool hasMore = false;
    QByteArray json;
};

// The reply of POST /uploads: the upload's name and its file on the host.
struct UploadedAttachment {
    QString upload;
    QString path;
    friend bool operator==(const UploadedAttachment&, const UploadedAttachment&) = default;
    Json toJson() const { return {{"upload", upload}, {"path", path}}; }
    static UploadedAttachment fromJson(const JsonDecoder& decoder);
};

struct IntegrationResult {
    bool succeeded = false;
    std::optional<QString> message;
};

// One numbered event of the runtime; `json` is the payload, serialised once.
struct RuntimeFrame {
    quint64 seq = 0;
    QString event;
    QByteArray json;

    // "json" as base64 text, as the wire encoder writes bytes.
    Json toJson() const;
    static RuntimeFrame fromJson(const JsonDecoder& decoder);
    friend bool operator==(const RuntimeFrame&, const RuntimeFrame&) = default;
};

// The frames of one subscription, buffered without bound until the consumer
// takes them. It ends only when the consumer lets go of it (or cancels).
// Frames may be added from any thread; `arrived` is emitted in the stream's
// thread.
class RuntimeFrameStream : public QObject {
    Q_OBJECT
public:
    ~RuntimeFrameStream() override;

    // The oldest frame not taken yet; none when none waits.
    std::optional<RuntimeFrame> take();
    // Every frame waiting, oldest first.
    std::vector<RuntimeFrame> takeAll();
    // Ends the subscription; later frames are dropped.
    void cancel();
    bool isCancelled() const;

    // Called by the runtime: false once the consumer ended the stream.
    bool yield(RuntimeFrame frame);
    // Told once when the stream ends.
    std::function<void()> onTermination;

Q_SIGNALS:
    void arrived();

private:
    mutable std::mutex m_lock;
    std::deque<RuntimeFrame> m_frames;
    bool m_cancelled = false;
};

class SessionRuntime {
public:
    virtual ~SessionRuntime() = default;

    virtual QFuture<SessionSummary> create(const SessionCreateRequest& request) = 0;
    virtual QFuture<std::vector<SessionSummary>> list(const std::optional<QUuid>& project) = 0;
    virtual QFuture<SessionPage> items(const QUuid& session, const std::optional<QString>& before, int limit) = 0;
    // `clientTurnID` makes it idempotent: a turn id already taken is not sent again.
    virtual QFuture<void> say(const QUuid& session, const QString& text,
                              const std::vector<UploadedAttachment>& attachments, const QUuid& clientTurnID) = 0;
    virtual QFuture<void> stop(const QUuid& session) = 0;
    virtual QFuture<void> close(const QUuid& session) = 0;
    virtual QFuture<IntegrationResult> integrate(const QUuid& session) = 0;
    virtual QFuture<void> answer(const QUuid& session, const QString& questionID,
                                 const QMap<QString, QString>& answers) = 0;
    // A subscription from the frame after `since` within `epoch`, or a fresh
    // one; frames arrive once the runtime attached it.
    virtual std::shared_ptr<RuntimeFrameStream> events(const std::optional<quint64>& since,
                                                       const std::optional<QString>& epoch) = 0;
};

} // namespace mirovanti
