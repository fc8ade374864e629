#include "app/PhoneAPI/PhoneSends.h"

namespace mirovanti::PhoneAPI {

RecentIDs& sends()
{
    static RecentIDs ids(500);
    return ids;
}

std::optional<PhoneResponse> alreadySent(const PhoneRequest& request)
{
    const std::optional<QString> id = request.string("clientId");
    if (!id || id->isEmpty() || !sends().contains(*id))
        return std::nullopt;
    return PhoneResponse::ok({ { "ok", true }, { "duplicate", true }, { "sent", true } });
}

void remember(const PhoneRequest& request)
{
    const std::optional<QString> id = request.string("clientId");
    if (id && !id->isEmpty())
        sends().remember(*id);
}

} // namespace mirovanti::PhoneAPI
