#include "core/Host/HostdBridgeWire.h"

#include "core/Host/HostdWire.h"

#include <cmath>

namespace mirovanti::HostdBridgeWire {

namespace {

const QString designPick = QStringLiteral("design/pick");

std::optional<Json> parsedObject(QByteArrayView bytes)
{
    Json json = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    return json;
}

QString textOr(const Json& object, const char* key, std::optional<QString> fallback)
{
    const auto it = object.find(key);
    if (it != object.end() && it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return fallback.value_or(QString());
}

bool hasText(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string();
}

Json objectOrEmpty(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? *it : Json::object();
}

// A body is a map: an empty one may come as null.
Json bodyObject(const Json& body)
{
    return body.is_null() ? Json::object() : body;
}

} // namespace

QString macNotConnectedMessage()
{
    return QStringLiteral("this computer is not connected");
}

QString timeoutMessage()
{
    return QStringLiteral("this computer did not answer in time");
}

QString tooLargeMessage()
{
    return QStringLiteral("reply too large");
}

QString pageNotAnsweringMessage()
{
    return QStringLiteral("the page did not answer in time — it may be busy or hung; try reload");
}

int timeout(const QString& requestPath)
{
    return requestPath == designPick ? 650 : requestTimeout;
}

int macTimeout(const QString& requestPath)
{
    return requestPath == designPick ? 640 : macHandlerTimeout;
}

QByteArray requestFrame(const QString& id, const QString& path, const QString& stage, const QString& tab,
                        const Json& body)
{
    return HostdWire::encode({{"id", id}, {"path", path}, {"stage", stage}, {"tab", tab}, {"body", bodyObject(body)}});
}

QByteArray replyFrame(const QString& id, int status, const Json& body)
{
    return HostdWire::encode({{"id", id}, {"status", status}, {"body", bodyObject(body)}});
}

std::optional<Request> parseRequest(QByteArrayView bytes)
{
    const auto json = parsedObject(bytes);
    if (!json || !hasText(*json, "id") || !hasText(*json, "path"))
        return std::nullopt;
    return Request {textOr(*json, "id", {}), textOr(*json, "path", {}), textOr(*json, "stage", {}),
                    textOr(*json, "tab", {}), objectOrEmpty(*json, "body")};
}

std::optional<Reply> parseReply(QByteArrayView bytes)
{
    const auto json = parsedObject(bytes);
    if (!json || !hasText(*json, "id"))
        return std::nullopt;
    int status = 200;
    if (const auto it = json->find("status"); it != json->end() && it->is_number()) {
        const double value = std::trunc(it->get<double>());
        status = value >= -2147483648.0 && value <= 2147483647.0 ? int(value) : 500;
    }
    return Reply {textOr(*json, "id", {}), status, objectOrEmpty(*json, "body")};
}

} // namespace mirovanti::HostdBridgeWire
