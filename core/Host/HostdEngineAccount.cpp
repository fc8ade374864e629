#include "core/Host/HostdEngineAccount.h"

#include "core/Host/HostdWire.h"

namespace mirovanti {

Json HostdEngineAccount::toJson() const
{
    Json json = {{"engine", engine}, {"directory", directory}, {"exists", exists}, {"signInCommand", signInCommand}};
    putIfPresent(json, "profile", profile);
    putIfPresent(json, "loggedIn", loggedIn);
    putIfPresent(json, "email", email);
    putIfPresent(json, "plan", plan);
    putIfPresent(json, "loginExpiresAt", loginExpiresAt);
    return json;
}

HostdEngineAccount HostdEngineAccount::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    HostdEngineAccount account;
    account.engine = keyed.decode<QString>("engine");
    account.profile = keyed.decodeIfPresent<QString>("profile");
    account.directory = HostdWire::hostPath(keyed.decode<QString>("directory"));
    account.exists = keyed.decode<bool>("exists");
    account.loggedIn = keyed.decodeIfPresent<bool>("loggedIn");
    account.email = keyed.decodeIfPresent<QString>("email");
    account.plan = keyed.decodeIfPresent<QString>("plan");
    account.loginExpiresAt = keyed.decodeIfPresent<QString>("loginExpiresAt");
    account.signInCommand = keyed.decode<QString>("signInCommand");
    return account;
}

Json HostdEngineAccounts::toJson() const
{
    Json json = Json::object();
    putIfPresent(json, "claude", claude);
    putIfPresent(json, "codex", codex);
    putIfPresent(json, "gemini", gemini);
    return json;
}

HostdEngineAccounts HostdEngineAccounts::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decodeIfPresent<HostdEngineAccount>("claude"), keyed.decodeIfPresent<HostdEngineAccount>("codex"),
            keyed.decodeIfPresent<HostdEngineAccount>("gemini")};
}

Json HostdEngineUsage::toJson() const
{
    Json json = Json::object();
    putIfPresent(json, "claude", claude);
    putIfPresent(json, "codex", codex);
    putIfPresent(json, "gemini", gemini);
    return json;
}

HostdEngineUsage HostdEngineUsage::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decodeIfPresent<EngineUsageReport>("claude"), keyed.decodeIfPresent<EngineUsageReport>("codex"),
            keyed.decodeIfPresent<EngineUsageReport>("gemini")};
}

} // namespace mirovanti
