/*
 * Carries a request to choose between options from a loopback HTTP call to the picker, and the
 * outcome back as JSON. `start` opens the listener under this launch's token, then publishes port
 * and token in the endpoint file. A request whose head passes the token check loses its leading
 * slashes and goes to `handler`, which `install` points at the shared picker. The reply travels in
 * a callback, so a call can stay open until the person has decided.
 */
#include "core/Brisenta/BrisentaDesignBridge.h"

#include "core/Brisenta/BrisentaPicker.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Models/AppPaths.h"
#include "core/Net/LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>
#include <unistd.h>

namespace mirovanti {

namespace {

// A pick body is a few options; a bigger or slower request is no pick.
HttpLimits bridgeLimits()
{
    HttpLimits limits = HttpLimits::reachableByAnyProgram();
    limits.maxHead = 16 * 1024;
    limits.maxBody = 1024 * 1024;
    limits.idle = std::chrono::seconds(10);
    return limits;
}

// A missing member, a value that isn't a string and a blank one all come back as nothing, so
// callers test once: " A " gives "A" and "  " gives no text.
std::optional<QString> bridgeText(const Json& object, const char* key)
{
    const auto member = object.find(key);
    if (member == object.end() || !member->is_string())
        return std::nullopt;
    QString text = QString::fromStdString(member->get<std::string>()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

Json bridgeError(const QString& message)
{
    return { { "error", message } };
}

HttpResponse bridgeResponse(const Json& answer)
{
    // The body has to be set before the headers, because Content-Length is read from its size.
    HttpResponse response;
    response.body = dumpJson(answer);
    response.headers = { { "Content-Type", "application/json" },
        { "Content-Length", QByteArray::number(response.body.size()) }, { "Connection", "close" } };
    return response;
}

// The token of the current name, else of the former ones.
QString bridgeToken(const HttpRequest& request)
{
    // The first header present decides, whatever its value; a wrong token under the current name
    // is not made good by a right one under a former name.
    for (const char* name : { "x-mirovanti-token", "x-brisenta-token", "x-qelmar-token" })
        if (const std::optional<QString> token = request.header(QString::fromLatin1(name)))
            return *token;
    return {};
}

void bridgePick(BrisentaPicker& picker, const Json& body, const BrisentaDesignBridge::Answer& answer)
{
    std::vector<BrisentaPickOption> options;
    if (const auto list = body.find("options"); list != body.end() && list->is_array()) {
        // An unusable element is dropped, not refused: of three options, one without a label, two
        // cards remain. Only id and label are required; note and image may be absent.
        for (const Json& element : *list) {
            if (!element.is_object())
                continue;
            const std::optional<QString> id = bridgeText(element, "id");
            const std::optional<QString> label = bridgeText(element, "label");
            if (id && label)
                options.push_back({ *id, *label, bridgeText(element, "note"), bridgeText(element, "imageUrl") });
        }
    }
    // With nothing to show, the caller is answered at once and the picker is not opened.
    if (options.empty()) {
        answer(bridgeError(QStringLiteral("no usable options")));
        return;
    }
    const QString title = bridgeText(body, "title").value_or(QStringLiteral("Which direction?"));
    // The options and the answer are captured by copy, since the outcome can arrive after this
    // function has returned and `body` is gone.
    picker.present(title, options, 600, [options, answer](const BrisentaPicker::Outcome& outcome) {
        using Kind = BrisentaPicker::Outcome::Kind;
        switch (outcome.kind) {
        case Kind::chose: {
            // The outcome carries only an id, so the label is looked up here. With duplicate ids
            // the first option's label is used, and an id not in the list stands in for its own
            // label.
            const auto option = std::find_if(options.begin(), options.end(),
                [&](const BrisentaPickOption& candidate) { return candidate.id == outcome.id; });
            answer({ { "outcome", "chose" }, { "id", outcome.id },
                { "label", option != options.end() ? option->label : outcome.id } });
            return;
        }
        case Kind::cancelled:
            answer({ { "outcome", "cancelled" } });
            return;
        case Kind::superseded:
            answer({ { "outcome", "superseded" } });
            return;
        case Kind::timedOut:
            answer({ { "outcome", "timedOut" } });
            return;
        }
    });
}

} // namespace

BrisentaDesignBridge& BrisentaDesignBridge::shared()
{
    // Created on first use and not deleted, so the bridge lives until the process ends.
    static BrisentaDesignBridge* bridge
        = new BrisentaDesignBridge(AppPaths::support(QStringLiteral("mcp/design-endpoint.json")));
    return *bridge;
}

// The token is fixed here for the object's whole life, so the copy `start` hands to the head check
// and the one in the endpoint file agree.
BrisentaDesignBridge::BrisentaDesignBridge(QString endpointFile, QObject* parent)
    : QObject(parent)
    , m_endpointFile(std::move(endpointFile))
    , m_token(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
}

// Defined here because the header only declares LoopbackHttpServer, and destroying the unique_ptr
// needs the complete type.
BrisentaDesignBridge::~BrisentaDesignBridge() = default;

void BrisentaDesignBridge::install()
{
    // Can run before or after `start`: the listener looks at `handler` afresh on each request.
    handler = pickHandler(BrisentaPicker::shared());
}

BrisentaDesignBridge::Handler BrisentaDesignBridge::pickHandler(BrisentaPicker& picker)
{
    // The picker is held by reference, so it must outlive the handler.
    return [&picker](const QString& route, const Json& body, Answer answer) {
        if (route == QLatin1String("pick"))
            bridgePick(picker, body, answer);
        else
            answer(bridgeError(QStringLiteral("unknown call: ") + route));
    };
}

void BrisentaDesignBridge::start()
{
    // `m_server` is set only once listening has succeeded, so a failed start leaves it null and
    // can be tried again.
    if (m_server)
        return;
    auto server = std::make_unique<LoopbackHttpServer>(
        [this](const HttpRequest& request, const HttpReply& reply) {
            if (!handler) {
                reply.send(bridgeResponse(bridgeError(QStringLiteral("no handler"))));
                return;
            }
            QString route = request.target;
            // "/pick" and "//pick" both become "pick", the form the handler compares with.
            while (route.startsWith(QLatin1Char('/')))
                route.remove(0, 1);
            handler(route, request.jsonObject(), [reply](const Json& answer) { reply.send(bridgeResponse(answer)); });
        },
        // A call without the token is refused from its head, on the server's I/O thread.
        [token = m_token, refusal = bridgeResponse(bridgeError(QStringLiteral("unauthorized")))](
            const HttpRequest& head) { return HttpHeadVerdict::requiringToken(bridgeToken(head), token, refusal); },
        bridgeLimits(), this);
    if (!server->listen()) {
        qWarning("design bridge failed to start: %s", qUtf8Printable(server->errorString()));
        return;
    }
    // The port is read before the server is moved into the member, and the endpoint file is
    // written last, so it names a port that is already listening.
    m_port = server->port();
    m_server = std::move(server);
    writeEndpoint();
}

void BrisentaDesignBridge::writeEndpoint() const
{
    makePrivateFolder(QFileInfo(m_endpointFile).path());
    const Json endpoint = { { "app", QCoreApplication::applicationFilePath() }, { "pid", qint64(::getpid()) },
        { "port", m_port }, { "token", m_token } };
    try {
        writeSupportFile(m_endpointFile, dumpJsonPretty(endpoint), 0600);
    } catch (const Error&) {
        // The design server then finds no app and says the canvas isn't open.
    }
}

} // namespace mirovanti
