#pragma once

// The person's answer when an agent asks leave (a manager push, an action
// the policy holds back): a message box over the window shows the request
// the agents' one approval queue shows now and answers it there. A request
// answered elsewhere, or timed out, takes its box away.

class QMessageBox;

namespace mirovanti::AgentApprovals {

// Follows the queue from now on.
void install();
// The box on screen, if there is one.
QMessageBox* shown();

} // namespace mirovanti::AgentApprovals
