#pragma once

#include "app/Phone/PhoneDevice.h"
#include "core/Foundation/Json.h"

#include <QFuture>
#include <QString>
#include <QUuid>
#include <chrono>
#include <optional>

namespace mirovanti {

// The agents' `phone` command: the control server's "phone/" routes act on
// the project's phone preview and its dev server, the page verbs go to the
// browser command executor with the phone's page as the target, and an
// agent's browser asked for the project's own app is sent to the phone.
// Keeps nothing between calls. Main thread.
namespace PhoneBridge {

// Answers one object; every failure is {"error": text}.
QFuture<Json> perform(const QString& verb, const Json& arguments);
// Whether the address is the project's own Expo app, by origin, as far as
// the search of the project's files has answered: no until then.
bool isAppAddress(const QString& address, const QUuid& projectID);
// Shows the project's app address in the phone once the search has answered;
// none for any other address.
QFuture<std::optional<Json>> claim(const QString& address, const QUuid& projectID);
// Registers the "phone/" route and the browser's two phone hooks.
void install();

// "scheme://host[:port]", with 127.0.0.1 and 0.0.0.0 read as localhost.
std::optional<QString> origin(const QString& address);
// The device an agent names: its id, else its name, else a name containing it.
std::optional<PhoneDevice> match(const QString& name);

// How "open" waits for the server: polls, one per interval.
struct Wait {
    int polls = 90;
    std::chrono::milliseconds interval {1000};
};
Wait& serverWait();

} // namespace PhoneBridge
} // namespace mirovanti
