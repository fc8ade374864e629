#pragma once

// The person's answer when an agent asks leave for a command (a push): one
// question on screen at a time, later ones waiting behind it. A question
// still unanswered 180 s after it was asked is declined, whether on screen
// or waiting, and one asked while more than seven wait is declined at once.

#include "app/Harness/ManagerCommands.h"

class QMessageBox;

namespace mirovanti::AgentApprovals {

constexpr int timeoutMs = 180 * 1000;
constexpr int mostWaiting = 7;

// Makes this the manager commands' way of asking.
void install();
QFuture<bool> request(const ManagerCommands::ApprovalTexts& texts);
// The question on screen, if there is one.
QMessageBox* shown();

} // namespace mirovanti::AgentApprovals
