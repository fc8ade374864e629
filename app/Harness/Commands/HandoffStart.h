#pragma once

// How the manager's "thread/handoff" reaches the hand-off sender, which sits
// above the conversations; the launch installs it.

#include <QString>
#include <functional>

namespace mirovanti {

class HarnessSession;
struct Project;

namespace HandoffStart {

// Starts the hand-off of `thread` to `to` (a member's user id or e-mail), or
// throws the refusal.
using Start = std::function<void(HarnessSession& thread, const QString& to, const Project& project)>;

void install(Start start);
// Throws "The app is not ready." before the launch installed the start.
void start(HarnessSession& thread, const QString& to, const Project& project);

} // namespace HandoffStart

} // namespace mirovanti
