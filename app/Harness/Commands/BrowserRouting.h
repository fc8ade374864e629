#pragma once

#include "app/Agent/BrowserBridge.h"

#include <functional>
#include <optional>

namespace mirovanti {

// The control server's browser route: a command reaches, by its stage, a
// project's browser, the app-wide browser (through the browser agent's gate
// and journal when that agent speaks) or the page of the pinned web app the
// person looks at, in the calling agent's own tab. Main thread.
namespace BrowserRouting {

// The answer of the phone preview when it takes an address of the
// project's own mobile app; none lets the browser open it. The preview
// claims nothing until one is set. Answers on the main thread.
using PhoneClaim = std::function<QFuture<std::optional<Json>>(const QString& address, const QUuid& projectID)>;
void setPhoneClaim(PhoneClaim claim);
// Whether an address is the project's own mobile app; a tab that shows it
// is moved to a blank page before a command drives it. None until set.
using PhoneAppAddress = std::function<bool(const QString& address, const QUuid& projectID)>;
void setPhoneAppAddress(PhoneAppAddress isAppAddress);

QFuture<Json> run(const QString& command, const Json& body, const BrowserBridge::BrowserTarget& target);
// Registers `run` as the browser route.
void install();

} // namespace BrowserRouting
} // namespace mirovanti
