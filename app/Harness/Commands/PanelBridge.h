#pragma once

#include "core/Foundation/Json.h"

#include <QFuture>

namespace mirovanti {

// The agents' panel command: opens, closes, widens and lists the side panels
// of the conversation that called. Only the current conversation of the
// project named by the caller's own credential is touched; every problem is
// an answer with an "error" text.
namespace PanelBridge {

// `command`: the path after "panel/"; `request` the JSON body, with the
// project of the caller's credential under "_project" (set by the control
// server). Runs on the main thread.
QFuture<Json> perform(const QString& command, const Json& request);
// Makes perform the owner of the control server's "panel/" route.
void install();

} // namespace PanelBridge
} // namespace mirovanti
