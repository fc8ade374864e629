#pragma once

// "thread/options": the engines, models, efforts and the one permission mode
// a conversation can use, and the change of its main model. A server
// conversation is answered by its host.

#include "core/Foundation/Json.h"
#include "core/Harness/ThreadOptions.h"
#include "core/Phone/PhoneRequest.h"

#include <QFuture>
#include <vector>

namespace mirovanti {

class HarnessSession;

namespace PhoneThreadOptions {

QFuture<PhoneResponse> route(const PhoneRequest& request);
// A POST with "model" changes the main model; anything else reads.
PhoneResponse handle(const PhoneRequest& request, HarnessSession& session);
Json payload(const HarnessSession& session);
// Claude's families, then Codex's default and catalogue, then Gemini's.
std::vector<ThreadRole> models(const HarnessSession& session);

} // namespace PhoneThreadOptions
} // namespace mirovanti
