#pragma once

namespace mirovanti {

// Gives the remote engine accounts what the conversations know: the hosts'
// capabilities their bindings read and the profile each running remote
// conversation uses.
void installRemoteEngineAccountsLookups();

} // namespace mirovanti
