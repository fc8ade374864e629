#pragma once

#include "core/Harness/HarnessProvider.h"

#include <QString>
#include <optional>

namespace mirovanti {

struct Project;

// What to sign in on a host: one engine's account of a project that lives there.
struct RemoteEngineSignInTarget {
    HarnessProvider provider = HarnessProvider::claude;
    QString hostID;
    // The host's name from the host list; the id itself for a host not listed.
    QString hostName;
    // The profile the host runs for the project; none for its default account.
    std::optional<QString> profile;
    // The same sign-in from a terminal on this computer over ssh; none for a
    // host not listed (or one whose destination ssh would read as an option).
    std::optional<QString> fallbackCommand;
    // None while the host's capabilities are not known; else whether they
    // offer "engine-sign-in" (false for a daemon that reports none).
    std::optional<bool> hostSupportsSignIn;

    // None for a project on this computer.
    static std::optional<RemoteEngineSignInTarget> forProject(const Project& project, HarnessProvider provider);
    // "<host id>/<engine>/<profile>": equal for the same engine and profile on one host.
    QString id() const;

    bool operator==(const RemoteEngineSignInTarget&) const = default;
};

} // namespace mirovanti
