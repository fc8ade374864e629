#pragma once

#include "core/Phone/PhoneRequest.h"
#include "core/Remote/PhoneEventLog.h"

#include <optional>

namespace mirovanti::PhoneAPI {

// The client ids of the last 500 phone sends carried out, in memory only.
RecentIDs& sends();
// The answer to a send whose "clientId" was already carried out; none otherwise.
std::optional<PhoneResponse> alreadySent(const PhoneRequest& request);
// After a send was carried out: its "clientId", when it has one, counts as sent.
void remember(const PhoneRequest& request);

} // namespace mirovanti::PhoneAPI
