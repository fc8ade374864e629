#pragma once

#include "app/Models/BrowserTab.h"
#include "core/Foundation/Json.h"

#include <QFuture>
#include <QString>
#include <optional>

namespace mirovanti {

class AgentBrowser;
class BrowserAgentActivity;
class WebController;

namespace BrowserBridge {

// One browser command on its way to the command switch. The browser agent's
// (with an activity) passes the action gate and the person's approval and is
// journaled; any other command goes to the switch unchanged. Main thread.
QFuture<Json> perform(const QString& command, const Json& arguments, WebController* controller,
                      const std::optional<BrowserTab>& tab, AgentBrowser* browser, BrowserAgentActivity* activity,
                      const QString& agentLabel);

} // namespace BrowserBridge
} // namespace mirovanti
