#pragma once

// Stand-ins for what the phone caller talks to: a transport that records
// every request and answers from a script, a worker on loopback, a clock moved
// by hand and conversations kept in a table.

#include "app/Remote/PhoneCallerTransport.h"
#include "app/Remote/PhoneConversationAccess.h"
#include "app/Models/Project.h"
#include "core/Foundation/Error.h"
#include "core/Net/LoopbackHttpServer.h"
#include "core/Phone/PairedPhone.h"
#include "core/Phone/CallCrypto.h"

#include <QHash>
#include <QString>
#include <functional>
#include <map>
#include <vector>

namespace mirovanti::test {

// A request as the worker received it.
struct WorkerCall {
    QString method;
    QString url; // the whole address
    QHash<QString, QString> headers; // lower-case names
    std::optional<QByteArray> body;
};

class RecordingTransport : public PhoneCallerTransport {
public:
    // The answer to a request; an empty status fails it as a transport error.
    std::function<std::optional<PhoneHttpAnswer>(const WorkerCall&)> answer
        = [](const WorkerCall&) { return PhoneHttpAnswer { 200, "{\"sent\":true}" }; };

    QFuture<PhoneHttpAnswer> perform(const PhoneHttpRequest& request) override
    {
        WorkerCall call { QString::fromLatin1(request.method), request.url.toString(QUrl::FullyEncoded), {},
            request.body };
        for (const auto& [name, value] : request.headers)
            call.headers.insert(QString::fromLatin1(name).toLower(), QString::fromUtf8(value));
        calls.push_back(call);
        timeouts.push_back(request.timeoutMs);
        const std::optional<PhoneHttpAnswer> answered = answer(call);
        if (!answered)
            return QtFuture::makeExceptionalFuture<PhoneHttpAnswer>(
                std::make_exception_ptr(Error(QStringLiteral("Connection refused"))));
        return QtFuture::makeReadyFuture(*answered);
    }

    std::vector<WorkerCall> calls;
    std::vector<int> timeouts;
};

// A worker on 127.0.0.1 that records what it is sent and answers from a script.
class LoopbackWorker {
public:
    LoopbackWorker()
        : server(
            [this](const HttpRequest& request, const HttpReply& reply) {
                calls.push_back(request);
                const auto [status, body] = answer(request);
                reply.send({ status, "X", { { "Content-Length", QByteArray::number(body.size()) } }, body });
            },
            HttpHeadVerdict::readOn)
    {
        server.listen();
    }

    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.port()); }

    std::function<std::pair<int, QByteArray>(const HttpRequest&)> answer
        = [](const HttpRequest&) { return std::pair<int, QByteArray>(200, "{}"); };
    std::vector<HttpRequest> calls;
    LoopbackHttpServer server;
};

class TableConversations : public PhoneConversationAccess {
public:
    std::optional<PhoneConversation> conversation(const QUuid& id) const override
    {
        const auto found = table.find(id);
        return found == table.end() ? std::nullopt : std::optional(found->second);
    }
    bool sendToMain(const Project& project, const QString& text) override
    {
        if (busy.contains(project.id))
            return false;
        sent.push_back({ project.name, text });
        return true;
    }
    bool noteInMain(const Project& project, const QString& text) override
    {
        notes.push_back({ project.name, text });
        return true;
    }

    std::map<QUuid, PhoneConversation> table;
    QSet<QUuid> busy;
    std::vector<std::pair<QString, QString>> sent;
    std::vector<std::pair<QString, QString>> notes;
};

inline PairedPhone phone(const QString& name, bool withKey = true)
{
    PairedPhone device;
    device.id = QUuid::createUuid();
    device.name = name;
    device.token = QStringLiteral("t");
    if (withKey)
        device.callKey = QString::fromLatin1(CallCrypto::randomKey().toBase64());
    device.deviceSecret = QStringLiteral("d-secret");
    return device;
}

} // namespace mirovanti::test
