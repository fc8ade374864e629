#include "core/Host/HostdPhoneAccount.h"

namespace mirovanti {

HostdPhoneAccount::Tunnel HostdPhoneAccount::Tunnel::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decode<QString>("status"), keyed.decodeIfPresent<QString>("error")};
}

HostdPhoneAccount HostdPhoneAccount::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    HostdPhoneAccount account;
    account.computerID = keyed.decode<QString>("computerID");
    account.name = keyed.decode<QString>("name");
    account.registered = keyed.decode<bool>("registered");
    account.hostname = keyed.decodeIfPresent<QString>("hostname");
    account.workerURL = keyed.decode<QString>("workerURL");
    account.tunnel = keyed.decode<Tunnel>("tunnel");
    account.devices = keyed.decode<qint64>("devices");
    account.pendingLinks = keyed.decode<qint64>("pendingLinks");
    return account;
}

HostdPhoneLinks HostdPhoneLinks::fromJson(const JsonDecoder& decoder)
{
    return {decoder.keyed().decode<std::vector<PhoneLinkSummary>>("links")};
}

} // namespace mirovanti
