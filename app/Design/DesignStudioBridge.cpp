/*
 * Answers local HTTP calls by passing a JSON body to a named route and sending the route's JSON
 * reply back. Routes are registered before listening starts; then the port and token are written
 * to the endpoint file so that a client can find the bridge. Each request passes a token check on
 * its head, then a length check, then a route lookup by path. The two built-in routes wait on the
 * shot renderer or a picker, so a reply may be sent long after the handler has returned.
 */
#include "app/Design/DesignStudioBridge.h"

#include "app/Design/DesignPicker.h"
#include "app/Design/DesignShots.h"
#include "core/Design/DesignFiles.h"
#include "core/Design/DesignPickOptionPayload.h"
#include "core/Design/DesignShotMetadata.h"
#include "core/Design/DesignStudioMCP.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Models/AppPaths.h"
#include "core/Net/LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>

namespace mirovanti {

namespace {

// A function-local static, empty until a lookup is installed; callers must test it before calling
// it.
DesignStudioBridge::PickerLookup& installedPickerLookup()
{
    static DesignStudioBridge::PickerLookup lookup;
    return lookup;
}

HttpLimits bridgeLimits()
{
    HttpLimits limits = HttpLimits::reachableByAnyProgram();
    limits.maxHead = 64 * 1024;
    // Head and body together stay within 4 MiB.
    limits.maxBody = 4 * 1024 * 1024 - limits.maxHead;
    // The body limit above works out at 4,194,304 - 65,536 = 4,128,768 bytes.
    limits.idle = std::chrono::seconds(30);
    limits.refuseNegativeLength = true;
    return limits;
}

// Builds the complete response. A reply that is not an object, or that cannot be serialised, is
// sent as {}, so the client still receives valid JSON.
HttpResponse bridgeAnswer(const Json& reply)
{
    QByteArray body = QByteArrayLiteral("{}");
    try {
        if (reply.is_object())
            body = dumpJson(reply);
    } catch (const std::exception&) {
        // Goes out as the empty object.
    }
    return { .headers = { { "Content-Type", "application/json" },
                          { "Content-Length", QByteArray::number(body.size()) },
                          { "Connection", "close" } },
             .body = body };
}

Json bridgeFailure(const QString& message)
{
    return Json { { "error", message.toStdString() } };
}

// A member of the wrong type counts as missing, so callers handle one case and no conversion
// throws.
std::optional<QString> stringMember(const Json& body, const char* name)
{
    const auto member = body.find(name);
    if (member == body.end() || !member->is_string())
        return std::nullopt;
    return QString::fromStdString(member->get<std::string>());
}

// A member as text trimmed of spaces, tabs and line breaks; none when nothing is left.
std::optional<QString> trimmedMember(const Json& body, const char* name)
{
    const std::optional<QString> value = stringMember(body, name);
    if (!value)
        return std::nullopt;
    // Matches a run at either end, and removing every match trims both: "  Bold look\n" becomes
    // "Bold look", with the inner space kept.
    static const QRegularExpression ends(QStringLiteral("^[ \\t\\r\\n]+|[ \\t\\r\\n]+$"));
    QString trimmed = *value;
    trimmed.remove(ends);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString bridgeToken(const HttpRequest& request)
{
    return request.header(QStringLiteral("x-mirovanti-token")).value_or(QString());
}

// A Content-Length that is present must be a whole number.
bool readableLength(const HttpRequest& request)
{
    const std::optional<QString> length = request.header(QStringLiteral("content-length"));
    // No header passes, and so does a signed number; "12a" or an empty value does not.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    return !length || number.match(*length).hasMatch();
}

} // namespace

// The token is made here and never changes, so the endpoint file stays valid for as long as this
// object listens.
DesignStudioBridge::DesignStudioBridge(QString endpoint)
    : m_endpoint(std::move(endpoint))
    , m_token(uuidText(QUuid::createUuid()))
{
}

DesignStudioBridge::~DesignStudioBridge()
{
    // The application object owns the listener and may have deleted it already. The QPointer is
    // then null and the delete does nothing; otherwise the listener goes now, before the members
    // its handler uses.
    delete m_listener.data();
}

DesignStudioBridge& DesignStudioBridge::shared()
{
    static DesignStudioBridge bridge(AppPaths::support(QStringLiteral("design/bridge.json")));
    return bridge;
}

void DesignStudioBridge::install()
{
    DesignStudioBridge& bridge = shared();
    // Routes are set before the start, so the first request to arrive already finds them.
    bridge.setRoute(QStringLiteral("shot"),
                    [](const Json& body, Reply reply) { shot(body, DesignShots::shared(), reply); });
    bridge.setRoute(QStringLiteral("pick"), [](const Json& body, Reply reply) {
        DesignPicker* picker = nullptr;
        // Looked up for each request, since the workspace showing a root can change between calls.
        // A missing root, no installed lookup or no match falls back to the shared picker.
        if (const std::optional<QString> root = stringMember(body, "root"); root && installedPickerLookup())
            picker = installedPickerLookup()(*root);
        pick(body, picker ? *picker : DesignPicker::shared(), reply);
    });
    bridge.start();
}

void DesignStudioBridge::setPickerLookup(PickerLookup lookup)
{
    installedPickerLookup() = std::move(lookup);
}

void DesignStudioBridge::setRoute(const QString& name, Route route)
{
    m_routes.insert(name, std::move(route));
}

void DesignStudioBridge::start()
{
    if (m_listener)
        return;
    // The application object owns it, so it goes before the event loop does.
    // A call without the token is refused from its head, on the server's I/O thread.
    auto* listener = new LoopbackHttpServer(
        [this](const HttpRequest& request, const HttpReply& reply) { respond(request, reply); },
        [token = m_token, refusal = bridgeAnswer(bridgeFailure(QStringLiteral("unauthorized")))](
            const HttpRequest& head) { return HttpHeadVerdict::requiringToken(bridgeToken(head), token, refusal); },
        bridgeLimits(), QCoreApplication::instance());
    if (!listener->listen()) {
        qWarning("%s", qPrintable(QStringLiteral("design-studio bridge failed to start: ") + listener->errorString()));
        // The listener member stays null after a failure, so a later start tries again.
        delete listener;
        return;
    }
    m_listener = listener;
    m_port = listener->port();
    // Must follow the port assignment, because the file publishes that port.
    writeEndpoint();
}

void DesignStudioBridge::writeEndpoint() const
{
    // Private from creation: the file holds the token.
    makePrivateFolder(QFileInfo(m_endpoint).absolutePath());
    const Json endpoint { { "pid", QCoreApplication::applicationPid() }, { "port", m_port },
                          { "token", m_token.toStdString() } };
    try {
        // Mode 0600 lets only the file's owner read the token.
        writeSupportFile(m_endpoint, dumpJsonPretty(endpoint), 0600);
    } catch (const std::exception&) {
        // The server then finds no bridge; the app runs on.
    }
}

void DesignStudioBridge::respond(const HttpRequest& request, const HttpReply& reply) const
{
    if (!readableLength(request)) {
        // A malformed length gets no JSON answer; the connection is just closed.
        reply.close();
        return;
    }
    // Holds its own copy of the reply handle, because a route may answer after this method has
    // returned.
    auto send = [reply](const Json& body) { reply.send(bridgeAnswer(body)); };
    QString path = request.target;
    // Drops every leading slash, so "/shot" and "//shot" both reach the route "shot".
    path.remove(0, std::find_if(path.cbegin(), path.cend(), [](QChar c) { return c != u'/'; }) - path.cbegin());
    const auto route = m_routes.constFind(path);
    if (route == m_routes.cend()) {
        send(bridgeFailure(QStringLiteral("unknown call: ") + path));
        return;
    }
    (*route)(request.jsonObject(), send);
}

// Checks everything that can be refused cheaply before asking for a render, and gives each refusal
// its own message.
void DesignStudioBridge::shot(const Json& body, DesignShots& shots, const Reply& reply)
{
    const std::optional<QString> root = stringMember(body, "root");
    const std::optional<QString> artboard = stringMember(body, "artboard");
    if (!root || root->isEmpty() || !artboard || artboard->isEmpty()) {
        reply(bridgeFailure(QStringLiteral("root and artboard are required")));
        return;
    }
    const auto width = body.find("width");
    // Only a JSON integer is taken as a width; a missing one, "800" as text or 800.0 falls back to
    // 1200.
    const long long requested = width != body.end() && width->is_number_integer() ? width->get<long long>() : 1200;
    const std::vector<int>& widths = DesignShotMetadata::widths;
    // Compared as long long, before the cast to int below: 4294968496 would narrow to 1200 and
    // pass as a supported width.
    if (std::find(widths.begin(), widths.end(), requested) == widths.end()) {
        reply(bridgeFailure(QStringLiteral("unsupported width ") + QString::number(requested)));
        return;
    }
    bool present = false;
    try {
        // The project check comes first, so the artboard is not looked up in a folder that is no
        // design.
        present = DesignStudioMCP::isDesignProject(*root) && DesignFiles(*root).exists(*artboard);
    } catch (const std::exception&) {
        // A path the root refuses names no artboard.
    }
    if (!present) {
        reply(bridgeFailure(QStringLiteral("no artboard ") + *artboard + QStringLiteral(" in ") + *root));
        return;
    }
    // Runs immediately for a fresh shot, otherwise after the render. No path covers a failed or
    // timed-out render, a result dropped by a forced pass and a file that could not be saved.
    shots.captureNow(*root, *artboard, static_cast<int>(requested), [reply](const std::optional<QString>& path) {
        if (!path)
            reply(bridgeFailure(QStringLiteral("the artboard did not render — check design_lint and the preview's error")));
        else
            reply(Json { { "path", QFileInfo(*path).absoluteFilePath().toStdString() } });
    });
}

std::optional<QString> DesignStudioBridge::text(const Json& body, const char* name)
{
    return trimmedMember(body, name);
}

Json DesignStudioBridge::failure(const QString& message)
{
    return bridgeFailure(message);
}

void DesignStudioBridge::pick(const Json& body, DesignPicker& picker, const Reply& reply)
{
    const std::optional<QString> imageRoot = trimmedMember(body, "root");
    std::vector<DesignPickOption> options;
    const auto listed = body.find("options");
    if (listed != body.end() && listed->is_array()) {
        // Entries that are not objects, or lack an id or label after trimming, are skipped without
        // an error.
        for (const Json& option : *listed) {
            if (!option.is_object())
                continue;
            const std::optional<QString> id = trimmedMember(option, "id");
            const std::optional<QString> label = trimmedMember(option, "label");
            if (!id || !label)
                continue;
            std::optional<QUrl> image;
            if (const std::optional<QString> address = DesignPickOptionPayload::imageURL(trimmedMember(option, "image"), imageRoot))
                image = address->startsWith(u'/') ? QUrl::fromLocalFile(*address) : QUrl(*address);
            options.push_back({ *id, *label, trimmedMember(option, "note"), image });
        }
    }
    // Counts what survived the filter: three options with one unusable still go ahead, two with
    // one unusable do not.
    if (options.size() < 2) {
        reply(bridgeFailure(QStringLiteral("design_pick needs at least two usable options")));
        return;
    }
    const QString title = trimmedMember(body, "title").value_or(QStringLiteral("Which direction?"));
    // The options are captured by value, because this function's vector is gone by the time the
    // user answers.
    picker.present(title, options, 600, [reply, options](const DesignPicker::Outcome& outcome) {
        using Kind = DesignPicker::Outcome::Kind;
        switch (outcome.kind) {
        case Kind::chose: {
            // The picker reports only an id, so the label is found again here. With duplicate ids
            // the first one's label is used, and an unknown id stands in for its own label.
            const auto kept = std::find_if(options.begin(), options.end(),
                                           [&](const DesignPickOption& option) { return option.id == outcome.id; });
            const QString label = kept != options.end() ? kept->label : outcome.id;
            reply(Json { { "outcome", "chose" }, { "id", outcome.id.toStdString() }, { "label", label.toStdString() } });
            return;
        }
        case Kind::cancelled:
            reply(Json { { "outcome", "cancelled" } });
            return;
        case Kind::superseded:
            reply(Json { { "outcome", "superseded" } });
            return;
        case Kind::timedOut:
            reply(Json { { "outcome", "timedOut" } });
            return;
        }
    });
}

} // namespace mirovanti
