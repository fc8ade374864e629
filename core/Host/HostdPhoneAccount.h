#pragma once

// A host daemon's phone account (GET "/phone/account", POST
// "/phone/account/register"), and the list of its waiting phone links.

#include "core/Foundation/Json.h"
#include "core/Phone/PhoneLinkSummary.h"

#include <optional>
#include <vector>

namespace mirovanti {

struct HostdPhoneAccount {
    struct Tunnel {
        QString status;
        std::optional<QString> error;

        bool operator==(const Tunnel&) const = default;
        static Tunnel fromJson(const JsonDecoder& decoder);
    };

    QString computerID;
    QString name;
    bool registered = false;
    std::optional<QString> hostname;
    QString workerURL;
    Tunnel tunnel;
    qint64 devices = 0;
    qint64 pendingLinks = 0;

    bool operator==(const HostdPhoneAccount&) const = default;
    static HostdPhoneAccount fromJson(const JsonDecoder& decoder);
};

// The reply of GET "/phone/account/links": {"links": [...]}.
struct HostdPhoneLinks {
    std::vector<PhoneLinkSummary> links;

    static HostdPhoneLinks fromJson(const JsonDecoder& decoder);
};

} // namespace mirovanti
