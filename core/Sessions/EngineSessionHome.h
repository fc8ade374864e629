#pragma once

// The records through which the system speaks of the engines' own sessions:
// a configuration home of one engine, and where a conversation was made.

#include "core/Foundation/Json.h"
#include "core/Harness/HarnessProvider.h"

#include <QUuid>
#include <optional>

namespace mirovanti {

// One configuration folder ("home") of an engine, with the account profile
// that owns it when one does.
struct EngineSessionHome {
    HarnessProvider provider = HarnessProvider::claude;
    QString path;
    std::optional<QUuid> profileID;
    std::optional<QString> profileName;

    Json toJson() const;
    static EngineSessionHome fromJson(const JsonDecoder& decoder);

    friend bool operator==(const EngineSessionHome&, const EngineSessionHome&) = default;
};

// A home with a profile hashes apart from the same path without one.
inline size_t qHash(const EngineSessionHome& home, size_t seed = 0)
{
    seed = qHashMulti(seed, toString(home.provider), home.path, home.profileID.has_value());
    if (home.profileID)
        seed = qHashMulti(seed, *home.profileID);
    seed = qHashMulti(seed, home.profileName.has_value());
    return home.profileName ? qHashMulti(seed, *home.profileName) : seed;
}

// Where an engine session was made: the account and home it was launched
// with, and the host for a session made on a remote host.
struct SessionProvenance {
    std::optional<QUuid> profileID;
    std::optional<QString> profileName;
    std::optional<QString> home;
    std::optional<QString> hostID;

    // Each member only when present; the profile id in upper case.
    Json toJson() const;
    static SessionProvenance fromJson(const JsonDecoder& decoder);

    friend bool operator==(const SessionProvenance&, const SessionProvenance&) = default;
};

} // namespace mirovanti
