#pragma once

// Engine accounts and their usage limits on a host (GET /host/engines,
// GET /host/usage).

#include "core/Engines/EngineUsage.h"
#include "core/Foundation/Json.h"

#include <QString>
#include <optional>

namespace mirovanti {

// An engine account on a host, as its daemon describes it.
struct HostdEngineAccount {
    QString engine;
    std::optional<QString> profile; // none: the engine's default account
    QString directory;              // the account's folder on the host
    bool exists = false;
    std::optional<bool> loggedIn;   // none: the daemon could not tell
    std::optional<QString> email;
    std::optional<QString> plan;
    // An internet date-time text (not seconds like other wire dates).
    std::optional<QString> loginExpiresAt;
    QString signInCommand; // what signs the engine in, run on the host

    bool operator==(const HostdEngineAccount&) const = default;
    Json toJson() const;
    static HostdEngineAccount fromJson(const JsonDecoder& decoder);
};

// The reply of GET /host/engines: one account per engine asked about.
struct HostdEngineAccounts {
    std::optional<HostdEngineAccount> claude;
    std::optional<HostdEngineAccount> codex;
    std::optional<HostdEngineAccount> gemini;

    bool operator==(const HostdEngineAccounts&) const = default;
    Json toJson() const;
    static HostdEngineAccounts fromJson(const JsonDecoder& decoder);
};

// The reply of GET /host/usage: one report per engine asked about.
struct HostdEngineUsage {
    std::optional<EngineUsageReport> claude;
    std::optional<EngineUsageReport> codex;
    std::optional<EngineUsageReport> gemini;

    bool operator==(const HostdEngineUsage&) const = default;
    Json toJson() const;
    static HostdEngineUsage fromJson(const JsonDecoder& decoder);
};

} // namespace mirovanti
