#pragma once

// The panel agent chats and the agent definitions as the phone reaches
// them: list, open, read, send to and stop a chat, and a project's agent
// library. GUI thread.

#include "core/Phone/PhoneRequest.h"

#include <QFuture>

namespace mirovanti::PhoneAgents {

PhoneResponse agents(const PhoneRequest& request);
// The project's definitions, once its folders and the global one were read.
QFuture<PhoneResponse> agentsLibrary(const PhoneRequest& request);
PhoneResponse agentOpen(const PhoneRequest& request);
PhoneResponse agentMessages(const PhoneRequest& request);
PhoneResponse agentSend(const PhoneRequest& request);
PhoneResponse agentStop(const PhoneRequest& request);

} // namespace mirovanti::PhoneAgents
