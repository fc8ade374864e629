#pragma once

// The phone API's route table: it answers "pair" and "ping" to anyone, checks
// the device token of every other request, and hands each path to its one
// endpoint. Every endpoint runs on the GUI thread and answers; none throws.

#include "core/Foundation/Json.h"
#include "core/Phone/PhoneRequest.h"
#include "core/Voice/LiveVoiceKey.h"
#include "core/Voice/LiveVoiceToken.h"

#include <QFuture>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

namespace mirovanti {

class HarnessSession;
class KeychainStore;
class PhoneAuth;
class PhoneCaller;
class PhoneServer;
class PushCenter;
struct Project;

namespace PhoneAPI {

// What the routes reach besides the live project store.
struct Context {
    PhoneAuth& auth;
    const KeychainStore& keychain;
    // How voice tokens are minted; none: over the network.
    LiveVoiceToken::Transport tokenTransport = {};
    // Who rings the phones for "call/now"; none: the program's caller.
    PhoneCaller* caller = nullptr;
    // Whose topic a paired phone follows; none: the program's.
    const PushCenter* push = nullptr;
    // Whether the keychain holds a voice key, shared by the copies of the context.
    std::shared_ptr<LiveVoiceKeyPresence> voiceKey = std::make_shared<LiveVoiceKeyPresence>(keychain);
};

// Makes the route table the server's handler.
void install(PhoneServer& server, Context context);
QFuture<PhoneResponse> route(const PhoneRequest& request, const Context& context);

// {"ok", "app", "version", "voiceKey"}: whether the live voice key is kept,
// as the program last read or wrote it.
QFuture<PhoneResponse> ping(const std::shared_ptr<LiveVoiceKeyPresence>& voiceKey);
PhoneResponse pingAnswer(bool voiceKeySaved);
// Without a keychain the phone is kept in memory, until quit, like its secrets.
PhoneResponse pair(const PhoneRequest& request, PhoneAuth& auth, const PushCenter& push);
// The application's version, "dev" when the build has none.
QString version();
PhoneResponse projects();
// The areas as given; the projects area by area, then those without one.
// A project of an area that is not listed is left out.
Json projectCatalog(const Json& areas, const Json& projects);

// The project the request names by "project", else "harness": its name or its id.
const Project* project(const PhoneRequest& request);
// The conversation "conversation" names in that project, else the project's
// selected live one.
std::optional<std::pair<HarnessSession*, const Project*>> harness(const PhoneRequest& request);

} // namespace PhoneAPI
} // namespace mirovanti
