/*
 * Gives the phone side a copied view of a conversation and delivers its messages to a project's
 * main conversation, taken as the first in the project's session list. Reading fills a plain
 * record from the live session. Sending refuses when there is no main conversation or it is busy,
 * and otherwise picks the route by whether a Claude session id exists.
 */
#include "app/Harness/Phone/HarnessPhoneConversations.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Session/RemoteSessionLink.h"

#include <ranges>

namespace mirovanti {

namespace {

HarnessSession* mainConversation(const Project& project)
{
    const std::vector<HarnessSession*> sessions = HarnessSession::sessions(project);
    return sessions.empty() ? nullptr : sessions.front();
}

} // namespace

void HarnessPhoneConversations::install() { PhoneConversationAccess::install(std::make_shared<HarnessPhoneConversations>()); }

PhoneConversation HarnessPhoneConversations::read(const HarnessSession& session)
{
    PhoneConversation read;
    read.id = session.id;
    read.parentID = session.parentID;
    read.projectID = session.projectID;
    read.projectPath = session.projectPath;
    read.isHiddenBrowserSession = session.isHiddenBrowserSession;
    read.title = session.title();
    read.question = session.question();
    read.asksUser = !session.userQuestions().empty();
    read.refusedByPermissions = session.refusedByPermissions();
    read.latestWorkerReport = session.latestWorkerReport();
    read.startupError = session.startupError();
    // Walks from the newest row back and skips empty replies, so lastReply stays at its default
    // only if no reply has text.
    for (const HarnessItem& row : std::views::reverse(session.items()))
        if (row.kind() == HarnessItem::Kind::assistant && !row.text().isEmpty()) {
            read.lastReply = row.text();
            break;
        }
    return read;
}

std::optional<PhoneConversation> HarnessPhoneConversations::conversation(const QUuid& id) const
{
    const HarnessSession* session = HarnessSession::thread(id);
    return session ? std::optional(read(*session)) : std::nullopt;
}

bool HarnessPhoneConversations::sendToMain(const Project& project, const QString& text)
{
    HarnessSession* main = mainConversation(project);
    if (!main || main->isBusy())
        return false; // the message waits at the worker for a later drain
    // With a session id the text goes over the remote link if there is one, becomes a note on a
    // stranded remote conversation, or else is queued to resume that session. Without an id, the
    // plain send below is used.
    if (const std::optional<QString> resuming = main->claudeSessionID()) {
        if (main->remoteLink)
            main->remoteLink->say(*main, text, false, false);
        else if (main->isStrandedRemote())
            main->appendNote(HarnessSession::RemoteOnlyError().message(), true);
        else
            main->enqueueTurn(text, false, resuming, std::nullopt, false);
        return true;
    }
    main->send(text, false, false);
    return true;
}

bool HarnessPhoneConversations::noteInMain(const Project& project, const QString& text)
{
    HarnessSession* main = mainConversation(project);
    if (!main)
        return false;
    // Unlike sendToMain, this does not test for busy: a note is added even while a turn runs.
    main->appendNote(text, true);
    return true;
}

} // namespace mirovanti
