#pragma once

#include "app/Remote/PhoneAuth.h"
#include "core/Foundation/Json.h"

#include <optional>

namespace mirovanti::PhoneAPI {

// Why no phone is paired while this computer's push topic is unknown: the
// keychain that holds it, and would hold the phone's secrets, does not answer.
inline const QString cannotKeepPhoneText = QStringLiteral(
    "this computer cannot keep a phone now: no Secret Service answers, so its secrets would be lost; start one, "
    "such as gnome-keyring, and pair again");

// What a newly paired phone keeps: its token, the push topic and its identity
// and keys at the call worker. `worker` defaults to the address setting, and
// an empty address to the worker's built-in one.
Json credentials(const PhoneAuth::Device& device, const QString& topic, const std::optional<QString>& worker = std::nullopt);

} // namespace mirovanti::PhoneAPI
