#pragma once

// The reverse bridge between a host daemon and this computer: one websocket
// on which the daemon sends requests this computer answers. Its constants and
// the JSON of its request and reply frames; readers never throw.

#include "core/Foundation/Json.h"

#include <optional>

namespace mirovanti::HostdBridgeWire {

inline constexpr char path[] = "/bridge";
inline constexpr qint64 maxMessageBytes = 67108864;
// Seconds.
inline constexpr int requestTimeout = 180;
inline constexpr int macHandlerTimeout = 170;
inline constexpr int pageStepTimeout = 25;
inline constexpr int serverPingInterval = 15;
inline constexpr int clientPingInterval = 20;
inline constexpr int sweepInterval = 5;
inline constexpr int staleAfter = 45;
inline constexpr int probeTimeout = 10;

QString macNotConnectedMessage();
QString timeoutMessage();
QString tooLargeMessage();
QString pageNotAnsweringMessage();

// The daemon's wait for one request, and this computer's handler limit
// (10 s shorter); "design/pick" waits longest.
int timeout(const QString& requestPath);
int macTimeout(const QString& requestPath);

struct Request {
    QString id;
    QString path;
    QString stage;
    QString tab;
    Json body; // an object

    bool operator==(const Request&) const = default;
};

struct Reply {
    QString id;
    int status = 200;
    Json body; // an object

    bool operator==(const Reply&) const = default;
};

// Written by the wire coder; throws HostdWire::EncodeError for a body that
// is no JSON. A null body is the empty map.
QByteArray requestFrame(const QString& id, const QString& path, const QString& stage, const QString& tab,
                        const Json& body);
QByteArray replyFrame(const QString& id, int status, const Json& body);
std::optional<Request> parseRequest(QByteArrayView bytes);
// A status that is no number reads 200; one outside 32 bits 500.
std::optional<Reply> parseReply(QByteArrayView bytes);

} // namespace mirovanti::HostdBridgeWire
