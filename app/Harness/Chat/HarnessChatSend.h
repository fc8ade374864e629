#pragma once

#include <QString>

namespace mirovanti {

class HarnessSession;
struct Project;

// Delivers a text into a chat the way a typed message goes in: the thread
// view's message box sends through it. A chat that runs, or has no Claude
// session yet, takes it as a turn; an idle one resumes its Claude session,
// on its host for a mirror. Afterwards the pane shows the chat tab.
namespace HarnessChatSend {

void send(const QString& text, HarnessSession& session, const Project& project);

} // namespace HarnessChatSend
} // namespace mirovanti
