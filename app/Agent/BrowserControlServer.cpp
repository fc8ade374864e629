#include "app/Agent/BrowserControlServer.h"

#include "core/Agent/ControlCallers.h"
#include "core/Foundation/ConstantTime.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Models/AppPaths.h"
#include "core/Net/LoopbackHttpServer.h"
#include "app/Store/ProjectStore.h"

#include <QCoreApplication>
#include <QMessageAuthenticationCode>
#include <QtDebug>

namespace mirovanti {

// One request as the control server reads it.
struct BrowserControlServer::HTTPRequest {
    // The target without its leading slashes; a query stays part of it.
    QString path;
    QString token;
    QString credential;
    QString stage;
    QString tab;

    explicit HTTPRequest(const HttpRequest& request)
    {
        qsizetype start = 0;
        while (start < request.target.size() && request.target[start] == QLatin1Char('/'))
            ++start;
        path = request.target.mid(start);
        // Former products' headers count when ours is absent.
        const auto header = [&](const char* name) {
            for (const char* product : { "mirovanti", "brisenta", "qelmar" })
                if (auto value
                    = request.header(QStringLiteral("x-%1-%2").arg(QLatin1String(product), QLatin1String(name))))
                    return *value;
            return QString();
        };
        token = header("token");
        credential = header("credential");
        stage = header("stage");
        tab = header("tab");
    }
};

namespace {

HttpResponse controlAnswer(const Json& answer)
{
    const QByteArray body = answer.is_object() ? dumpJson(answer) : QByteArrayLiteral("{}");
    return { .headers = { { "Content-Type", "application/json" }, { "Content-Length", QByteArray::number(body.size()) },
                 { "Connection", "close" } },
        .body = body };
}

Json controlRefusal(const char* message)
{
    return Json { { "error", message } };
}

} // namespace

BrowserControlServer& BrowserControlServer::shared()
{
    static BrowserControlServer server;
    return server;
}

BrowserControlServer::BrowserControlServer(HttpLimits limits)
    : m_token(uuidText(QUuid::createUuid()))
    , m_limits(limits)
{
}

QString BrowserControlServer::projectCredential(const QUuid& projectID) const
{
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(uuidText(projectID).toUtf8(), m_token.toUtf8(), QCryptographicHash::Sha256)
            .toHex());
}

BrowserControlServer::~BrowserControlServer()
{
    delete m_listener.data();
}

void BrowserControlServer::start()
{
    if (m_listener)
        return;
    // The application object owns it, so it goes before the event loop does.
    // A call without the token is refused from its head, on the server's I/O thread.
    auto* listener = new LoopbackHttpServer(
        [this](const HttpRequest& request, const HttpReply& reply) { respond(request, reply); },
        [token = m_token, refusal = controlAnswer(controlRefusal("unauthorized"))](const HttpRequest& head) {
            return HttpHeadVerdict::requiringToken(HTTPRequest(head).token, token, refusal);
        },
        m_limits, QCoreApplication::instance());
    if (!listener->listen()) {
        qWarning(
            "%s", qPrintable(QStringLiteral("browser control server failed to start: ") + listener->errorString()));
        delete listener;
        return;
    }
    m_listener = listener;
    ready();
}

void BrowserControlServer::ready()
{
    m_port = static_cast<LoopbackHttpServer*>(m_listener.data())->port();
    writeHelperTool();
    writeEndpoint();
    refreshProjectTools();
}

void BrowserControlServer::writeEndpoint() const
{
    // Private from creation: the file holds the token.
    makePrivateFolder(AppPaths::support(QStringLiteral("mcp")));
    const Json endpoint { { "app", AppPaths::executable() }, { "pid", QCoreApplication::applicationPid() },
        { "port", m_port }, { "token", m_token } };
    try {
        writeSupportFile(AppPaths::support(QStringLiteral("mcp/endpoint.json")), dumpJsonPretty(endpoint), 0600);
    } catch (const Error&) {
        // Clients that need the file fail to find the app; the server runs on.
    }
}

void BrowserControlServer::respond(const HttpRequest& raw, const HttpReply& reply) const
{
    const HTTPRequest request(raw);
    if (!m_handler) {
        reply.send(controlAnswer(controlRefusal("no handler")));
        return;
    }
    // Only a caller that holds the token gets here, its body read.
    Json argument = raw.jsonObject();
    // Only the server says which project a credential belongs to, and which caller it is.
    argument.erase("_project");
    argument.erase("_caller");
    if (!request.credential.isEmpty())
        if (const ProjectStore* store = ProjectStore::current())
            for (const Project& project : store->projects())
                if (constantTimeEqual(request.credential.toUtf8(), projectCredential(project.id).toUtf8()))
                    argument["_project"] = project.id;
    if (!request.stage.isEmpty())
        argument["_stage"] = request.stage;
    if (!request.tab.isEmpty())
        argument["_tab"] = request.tab;

    const QString caller = ControlCallers::shared().arrive();
    argument["_caller"] = caller.toStdString();
    reply.onClientGone([caller] { ControlCallers::shared().markGone(caller); });
    const auto send = [reply, caller](const Json& result) {
        ControlCallers::shared().leave(caller);
        reply.send(controlAnswer(result));
    };

    QFuture<Json> answer;
    try {
        answer = m_handler(request.path, argument);
    } catch (const std::exception& error) {
        answer = QtFuture::makeReadyFuture(Json { { "error", error.what() } });
    }
    QObject* context = m_listener.data();
    receivedBy(context, answer).then(context, send)
        .onFailed(context, [send](const std::exception& error) { send({ { "error", error.what() } }); })
        .onFailed(context, [send] { send(controlRefusal("the request failed")); })
        .onCanceled(context, [send] { send(controlRefusal("the request was cancelled")); });
}

} // namespace mirovanti
