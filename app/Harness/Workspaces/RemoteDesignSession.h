#pragma once

// The chat sessions of a design whose Work project lives on a server: they
// run on the server and show here as mirror conversations. Listed from the
// server while it is connected, else from the local records. Main thread.

#include "core/Design/WorkDesignContext.h"
#include "core/Foundation/Json.h"

#include <QFuture>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

class HarnessSession;
class HostRegistry;
class RemoteSessionBinding;
struct Project;

namespace RemoteDesignSession {

// The design's conversations in order; fails with notConnected when the
// context names no design of a known server project, or nothing is known offline.
// `indexPath` replaces the design's local session index.
QFuture<std::vector<std::shared_ptr<HarnessSession>>> sessions(
    const WorkDesignContext& context, HostRegistry& registry, const std::optional<QString>& indexPath = std::nullopt);

// A new mirror of a conversation of the design's Work project on the host.
std::shared_ptr<HarnessSession> mirror(const QUuid& id, const Project& project, RemoteSessionBinding* binding,
    bool created, const WorkDesignContext& context);

// The conversation of a server's session record, the open one when there is
// one, bound to the binding, updated from the record and attached to the
// design's workspace while the host is live; none for a record without a session id.
std::shared_ptr<HarnessSession> adopt(const Json& record, const WorkDesignContext& context, const Project& project,
    RemoteSessionBinding* binding, HostRegistry& registry);

// Lets the session bindings hand a server's design conversations to their
// design's workspace; at launch, before any host connects.
void installAdoption();

} // namespace RemoteDesignSession

} // namespace mirovanti
