#pragma once

#include <QString>
#include <optional>

namespace mirovanti {

class JsonDecoder;

// An engine account on a host, as its daemon describes it.
struct HostdEngineAccount {
    QString directory; // the account's folder on the host
    bool exists = false;
    std::optional<bool> loggedIn;
    std::optional<QString> email;
    std::optional<QString> plan;
    QString signInCommand; // what signs the engine in, run on the host

    static HostdEngineAccount fromJson(const JsonDecoder& decoder);
    bool operator==(const HostdEngineAccount&) const = default;
};

// The reply of GET /host/engines: one account per engine asked about.
struct HostdEngineAccounts {
    std::optional<HostdEngineAccount> claude;
    std::optional<HostdEngineAccount> codex;
    std::optional<HostdEngineAccount> gemini;

    static HostdEngineAccounts fromJson(const JsonDecoder& decoder);
};

} // namespace mirovanti
