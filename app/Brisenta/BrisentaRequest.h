#pragma once

#include "core/Foundation/Json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class QObject;

namespace mirovanti {

// The one origin of the maker's canvas design service (no trailing slash):
// the account, the sign-in and publishing all append their paths to it.
QUrl designServiceOrigin();

// What the design service answered to one request.
struct BrisentaAnswer {
    // The HTTP status; 0 when no HTTP answer came.
    int status = 0;
    // The body when it is a JSON object, else the empty object.
    Json object = Json::object();
    // Why no answer came (no connection, the time limit, TLS), in the
    // platform's words.
    std::optional<QString> transportError;

    bool succeeded() const { return !transportError && status >= 200 && status <= 299; }
    // The service's "error" text, else `fallback` + " (" + status + ")".
    QString failure(const QString& fallback) const;
};

using BrisentaHeaders = QList<std::pair<QByteArray, QByteArray>>;

// One request to the design service at `origin` + `path`, with a 60 s limit;
// a body goes as compact JSON with "content-type: application/json". `done`
// runs on `context`'s thread, not at all when `context` is gone.
void sendBrisentaRequest(QNetworkAccessManager& network, QObject* context, const QUrl& origin, const QString& path,
                         const QByteArray& method, const BrisentaHeaders& headers, const std::optional<Json>& body,
                         std::function<void(const BrisentaAnswer&)> done);

// An id the service gave, as one percent-encoded path segment; none for the
// empty text, "." and "..", which would name another resource.
std::optional<QString> brisentaPathSegment(const QString& id);

} // namespace mirovanti
