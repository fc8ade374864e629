#include "core/Host/HostdEngineAccount.h"

#include "core/Foundation/Json.h"

namespace mirovanti {

HostdEngineAccount HostdEngineAccount::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    HostdEngineAccount account;
    account.directory = keyed.decode<QString>("directory");
    account.exists = keyed.decode<bool>("exists");
    account.loggedIn = keyed.decodeIfPresent<bool>("loggedIn");
    account.email = keyed.decodeIfPresent<QString>("email");
    account.plan = keyed.decodeIfPresent<QString>("plan");
    account.signInCommand = keyed.decode<QString>("signInCommand");
    return account;
}

HostdEngineAccounts HostdEngineAccounts::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decodeIfPresent<HostdEngineAccount>("claude"), keyed.decodeIfPresent<HostdEngineAccount>("codex"),
            keyed.decodeIfPresent<HostdEngineAccount>("gemini")};
}

} // namespace mirovanti
