#pragma once

// A request of the phone API and its answer, as far as the parts that forward
// phone requests to a host daemon read and build them.

#include "core/Foundation/Json.h"

#include <QByteArray>
#include <QString>

namespace mirovanti {

struct PhoneRequest {
    QString method;
    // Below the phone prefix, without a leading "/" ("harness/send").
    QString path;
    // The JSON body; an empty object when there is none.
    Json json = Json::object();
};

struct PhoneResponse {
    int status = 200;
    QByteArray reason;
    Json payload = Json::object(); // sent as the JSON body
};

} // namespace mirovanti
