#pragma once

#include "core/Foundation/Json.h"

#include <QString>
#include <optional>

namespace mirovanti {

// The body of POST "/sessions/<id>/profile": the host's name of the account
// to move the session to (none: the host's default account), and whether a
// running turn may be stopped for it. Absent keys are left out.
struct HostdSessionProfileRequest {
    std::optional<QString> profile;
    std::optional<bool> stop;

    bool operator==(const HostdSessionProfileRequest&) const = default;
    Json toJson() const;
    static HostdSessionProfileRequest fromJson(const JsonDecoder& decoder);
};

// The daemon's reply to that request.
struct HostdSessionProfileSwitch {
    QString mode; // "native": the engine session continued on the new account
    std::optional<QString> profile; // the account the session now uses; none: the default
    std::optional<QString> reason;

    bool operator==(const HostdSessionProfileSwitch&) const = default;
    // `profile` is written as null when absent.
    Json toJson() const;
    static HostdSessionProfileSwitch fromJson(const JsonDecoder& decoder);
};

} // namespace mirovanti
