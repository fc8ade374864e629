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

// Runs one browser command on the page and answers one object: failures of
// the command are `error`, failures inside the page come back as text.
// Without an activity the shared agent policy guards scripts and element
// actions; with one, its gate already has. `tab` and `browser` are absent
// for a single page without tabs. Main thread.
QFuture<Json> execute(const QString& command, const Json& arguments, WebController* controller,
                      const std::optional<BrowserTab>& tab, AgentBrowser* browser, BrowserAgentActivity* activity,
                      const QString& agentLabel);

// Page text cut to 12,000 characters and marked.
QString truncated(const QString& text, int limit = 12000);

} // namespace BrowserBridge
} // namespace mirovanti
