#pragma once

#include "app/Models/BrowserTab.h"
#include "app/Web/BrowserPageCalls.h"

#include <optional>

namespace mirovanti {

class AgentBrowser;
class BrowserAgentActivity;

namespace BrowserBridge {

// Up to 24 steps in order, each through the single-command path (gated and
// journaled like a request of its own); by default the first step answering
// `error` ends the batch. A tab command moves the following steps to the
// agent's tab. Answers `results`, `ran` and `of`.
void batch(const Json& arguments, WebController* controller, const std::optional<BrowserTab>& tab,
           AgentBrowser* browser, BrowserAgentActivity* activity, const QString& agentLabel, Done<Json> done);

} // namespace BrowserBridge
} // namespace mirovanti
