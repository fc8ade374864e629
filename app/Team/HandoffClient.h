#pragma once

#include "app/Team/HandoffServing.h"
#include "core/Foundation/Error.h"

#include <QUrl>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace mirovanti {

// The team service's hand-off API under `origin`, with the bearer token its
// creator read. Keeps no state between calls and never retries. Main thread.
class HandoffClient : public HandoffServing {
public:
    // An answer of the service outside 2xx (status 0 when it was not HTTP),
    // or a transcript too large to travel (413).
    struct Failure : Error {
        Failure(int status, const QString& message) : Error(message), status(status) {}
        int status;
    };

    // Transcripts travel up to this many bytes each way.
    static constexpr qint64 transcriptLimit = 10 * 1024 * 1024;

    HandoffClient(QString teamID, QString token, QUrl origin);
    ~HandoffClient() override;

    const QString& teamID() const { return m_teamID; }
    const QUrl& origin() const { return m_origin; }

    QFuture<QString> create(const HandoffCreate& handoff) override;
    QFuture<QList<Handoff>> list() override;
    QFuture<Handoff> get(const QString& id) override;
    QFuture<void> putTranscript(const QString& id, const QByteArray& data) override;
    QFuture<QByteArray> transcript(const QString& id) override;
    QFuture<void> accept(const QString& id) override;
    QFuture<void> remove(const QString& id) override;

    // The message of an answer outside 2xx: the service's `error` when the
    // body is a JSON object of strings only, otherwise the standard text.
    static QString failureMessage(int status, const QByteArray& body);

private:
    struct Call {
        QByteArray method;
        std::optional<QString> id;
        QString action;
        std::optional<QByteArray> body;
        bool markdown = false;
        bool list = false;
    };
    QFuture<QByteArray> request(const Call& call);

    QString m_teamID;
    QString m_token;
    QUrl m_origin;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace mirovanti
