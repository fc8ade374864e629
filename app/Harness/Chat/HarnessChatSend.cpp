/*
 * Chooses the route for a text by the chat's state, and the order of the tests matters. Running
 * chats and those without a Claude session leave first, so the later branches can count on an idle
 * chat with an id.
 */
#include "app/Harness/Chat/HarnessChatSend.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Workspaces/HarnessStage.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "core/Session/SessionCore.h"
#include "app/Models/HarnessPaneTab.h"

namespace mirovanti::HarnessChatSend {

void send(const QString& text, HarnessSession& session, const Project& project)
{
    HarnessStage::stage(project).noticePrompt(text);
    const std::optional<QString> claudeSession = session.claudeSessionID();
    if (session.isRunning() || !claudeSession) {
        session.send(text, false, false);
    } else if (session.remoteLink) {
        session.remoteLink->say(session, text, false, false);
    } else if (session.isStrandedRemote()) {
        // The text is not sent here; an error row in the transcript says why.
        HarnessItem note(session.core().nextID(), HarnessItem::Kind::note, HarnessSession::RemoteOnlyError().message());
        note.setIsError(true);
        session.core().append(std::move(note));
    } else {
        session.enqueueTurn(text, false, claudeSession, std::nullopt, false);
    }
    // Reached from each branch, so an error row comes into view too.
    HarnessPaneTabSetting::shared().setValue(HarnessPaneTab::chat);
}

} // namespace mirovanti::HarnessChatSend
