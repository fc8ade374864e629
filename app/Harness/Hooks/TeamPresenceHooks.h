#pragma once

namespace mirovanti {

// Gives team presence what lives above its layer: the signed-in account's
// token, whether a conversation still works on the files it claimed, and the
// local threads' notice of a teammate's claim.
void installTeamPresenceHooks();

} // namespace mirovanti
