/*
 * Finds the design bridge and sends it JSON requests over loopback HTTP. An endpoint comes either
 * from environment variables, for a remote session, or from a JSON file that names a port, a token
 * and optionally a process; resolve picks one source and doesn't fall back to the other. With that
 * endpoint, post builds the request, adding stage and design id for the remote case, and returns
 * the reply object. Failures of the exchange, unreadable replies and error statuses are thrown as
 * Failure with a text to show.
 */
#include "core/Design/DesignBridgeTransport.h"

#include "core/Design/DesignFiles.h"
#include "core/Foundation/StoredFile.h"
#include "core/Models/AppPaths.h"
#include "core/Net/LoopbackHttpClient.h"

#include <cerrno>
#include <csignal>
#include <cmath>
#include <limits>

namespace mirovanti::DesignBridgeTransport {

namespace {

// The first prefix whose variable exists decides, usable or not.
std::optional<QString> bridgeVariable(const QString& suffix, const Environment& environment)
{
    // Each suffix is looked up on its own, so the port may come from one prefix and the token from
    // another. An empty MIROVANTI_PORT hides a set BRISENTA_PORT and leaves no usable port.
    for (const char* prefix : {"MIROVANTI_", "BRISENTA_", "QELMAR_"}) {
        const auto found = environment.find(QLatin1String(prefix) + suffix);
        if (found != environment.end())
            return found.value();
    }
    return std::nullopt;
}

std::optional<qint64> wholeNumber(const Json& value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Accepts a whole number written as a float: 8080.0 gives 8080, 8080.5 gives nothing. The
        // bound lies below 2^53, up to which a double holds every whole number exactly, and keeps
        // the cast within range.
        if (std::isfinite(number) && number == std::floor(number) && std::abs(number) < 9.0e15)
            return qint64(number);
    }
    return std::nullopt;
}

std::optional<Endpoint> remoteEndpoint(const Environment& environment)
{
    const std::optional<QString> portText = bridgeVariable(QStringLiteral("PORT"), environment);
    bool parsed = false;
    const qint64 port = portText ? portText->toLongLong(&parsed) : 0;
    // A missing variable leaves parsed false, so it fails here just like text that isn't a number.
    // The upper bound only protects the cast to int; post checks the real port range.
    if (!parsed || port < 1 || port > std::numeric_limits<int>::max())
        return std::nullopt;
    const std::optional<QString> token = bridgeVariable(QStringLiteral("TOKEN"), environment);
    if (!token || token->isEmpty())
        return std::nullopt;
    // A missing stage is no obstacle: it becomes empty, and post then sends no stage header.
    return Endpoint {int(port), *token, bridgeVariable(QStringLiteral("STAGE"), environment).value_or(QString()), true};
}

std::optional<Endpoint> fileEndpoint(const QString& endpointFile)
{
    const std::optional<QByteArray> read = readRegularFile(endpointFile);
    if (!read)
        return std::nullopt;
    const QByteArray& bytes = *read;
    // With exceptions turned off, malformed text yields a discarded value, which fails the object
    // test below.
    const Json json = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    const std::optional<qint64> port = wholeNumber(json.value("port", Json()));
    const Json token = json.value("token", Json());
    if (!port || *port < 1 || *port > std::numeric_limits<int>::max() || !token.is_string()
        || token.get<std::string>().empty())
        return std::nullopt;
    // The process id is optional: when it is absent, not a whole number or outside 32 bits, the
    // endpoint is accepted without this check.
    if (const std::optional<qint64> pid = wholeNumber(json.value("pid", Json()));
        pid && *pid >= std::numeric_limits<qint32>::min() && *pid <= std::numeric_limits<qint32>::max()) {
        // Signal 0 delivers nothing and only tests whether the process exists. EPERM means it
        // exists but may not be signalled, so only other errors mark the file as left over from a
        // process that has ended.
        if (::kill(pid_t(*pid), 0) != 0 && errno != EPERM)
            return std::nullopt;
    }
    return Endpoint {int(*port), QString::fromStdString(token.get<std::string>()), QString(), false};
}

// The remote relay routes by stage and wants the design's id beside its root.
void addRemoteFields(Json& body, const QString& stage)
{
    // The body must be an object here, as indexing another kind of JSON value by key throws; a
    // null body turns into an object.
    body["stage"] = stage.toStdString();
    body["workProjectID"] = stage.toStdString();
    const auto root = body.find("root");
    if (root == body.end() || !root->is_string())
        return;
    try {
        const QByteArray bytes = DesignFiles(QString::fromStdString(root->get<std::string>())).read(QStringLiteral("design.json"));
        const Json design = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
        if (!design.is_object())
            return;
        // A readable design.json has the last word: its id replaces the caller's designID, and
        // without an id the caller's is removed. If the file can't be read or holds no object, the
        // caller's designID stays as it was.
        if (const auto id = design.find("id"); id != design.end())
            body["designID"] = *id;
        else
            body.erase("designID");
    } catch (const Error&) {
    }
}

} // namespace

QString endpointURL()
{
    return AppPaths::support(QStringLiteral("design/bridge.json"));
}

std::optional<Endpoint> resolve(const QString& endpointFile, const Environment& environment)
{
    // Only the exact value "1" selects the remote bridge. If its variables are then unusable, the
    // result is empty even when the endpoint file is valid.
    if (environment.value(QStringLiteral("MIROVANTI_DESIGN_REMOTE")) == u"1")
        return remoteEndpoint(environment);
    return fileEndpoint(endpointFile);
}

QString timeoutText(double timeoutSeconds)
{
    // The cast drops fractions, so a limit of 12.9 is shown as 12 s.
    return QStringLiteral("Design bridge did not reply within ") + QString::number(qint64(timeoutSeconds))
        + QStringLiteral(" s");
}

Json post(Json body, const QString& route, const Endpoint& endpoint, double timeoutSeconds)
{
    // Must come before the narrowing to quint16 below, which would turn 65536 into 0. Both
    // endpoint sources let through ports up to the int maximum.
    if (endpoint.port < 1 || endpoint.port > 65535)
        throw Failure(QStringLiteral("Invalid design bridge URL"));
    // The body was passed by value, so the added fields don't show up in the caller's JSON.
    if (endpoint.remote)
        addRemoteFields(body, endpoint.stage);
    LoopbackHttpRequest request;
    request.port = quint16(endpoint.port);
    request.target = (endpoint.remote ? QStringLiteral("/bridge/design/") : QStringLiteral("/")).toUtf8() + route.toUtf8();
    request.headers = {{"Content-Type", "application/json"}, {"X-Mirovanti-Token", endpoint.token.toUtf8()}};
    if (!endpoint.stage.isEmpty())
        request.headers.append({"X-Mirovanti-Stage", endpoint.stage.toUtf8()});
    request.body = QByteArray::fromStdString(body.dump());
    // Multiplies before the cast so that fractions of a second count: 1.5 becomes 1500 ms.
    request.timeout = std::chrono::milliseconds(qint64(timeoutSeconds * 1000));
    LoopbackHttpAnswer answer;
    try {
        answer = exchangeLoopback(request);
    } catch (const LoopbackHttpTimeout&) {
        throw Failure(timeoutText(timeoutSeconds));
    } catch (const LoopbackHttpError&) {
        throw Failure(unavailable);
    }
    // Parsed before the status is looked at, because an error reply carries its message in the
    // JSON. An error status with a body that isn't an object is therefore reported as invalid
    // JSON.
    const Json reply = Json::parse(answer.body.constData(), answer.body.constData() + answer.body.size(), nullptr, false);
    if (!reply.is_object())
        throw Failure(QStringLiteral("Design bridge returned invalid JSON"));
    // Prefers the bridge's own "error" text, falling back to the general message when it is
    // missing or not a string. Any status below 400 counts as success.
    if (answer.status >= 400) {
        const auto error = reply.find("error");
        throw Failure(error != reply.end() && error->is_string() ? QString::fromStdString(error->get<std::string>())
                                                                   : unavailable);
    }
    return reply;
}

} // namespace mirovanti::DesignBridgeTransport
