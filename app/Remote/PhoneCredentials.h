#pragma once

#include "app/Remote/PhoneAuth.h"
#include "core/Foundation/Json.h"

#include <optional>

namespace mirovanti::PhoneAPI {

// What a newly paired phone keeps: its token, the push topic and its identity
// and keys at the call worker. `worker` defaults to the address setting, and
// an empty address to the worker's built-in one.
Json credentials(const PhoneAuth::Device& device, const QString& topic, const std::optional<QString>& worker = std::nullopt);

} // namespace mirovanti::PhoneAPI
