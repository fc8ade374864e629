#pragma once

// The records through which the system speaks of the engines' own sessions:
// a configuration home of one engine, and where a conversation was made.

#include "Foundation/Json.h"
#include "Harness/HarnessProvider.h"

#include <QUuid>
#include <optional>

namespace mirovanti {

// One configuration home of an engine, tied to an account profile or not.
struct EngineSessionHome {
    HarnessProvider provider = HarnessProvider::claude;
    QString path;
    std::optional<QUuid> profileID;
    std::optional<QString> profileName;

    Json toJson() const;
    static EngineSessionHome fromJson(const JsonDecoder& decoder);

    friend bool operator==(const EngineSessionHome&, const EngineSessionHome&) = default;
};

// Which account, home and host a conversation's engine session was made with.
struct SessionProvenance {
    std::optional<QUuid> profileID;
    std::optional<QString> profileName;
    std::optional<QString> home;
    std::optional<QString> hostID;

    Json toJson() const;
    static SessionProvenance fromJson(const JsonDecoder& decoder);

    friend bool operator==(const SessionProvenance&, const SessionProvenance&) = default;
};

} // namespace mirovanti
