// What lists of projects ask of a project's conversations: its top-level
// ones, its design chats, how many work and since when one waits.
#include "app/Harness/Session/HarnessSession.h"

namespace mirovanti {

namespace {

// The project's conversations followed by its design chats.
std::vector<HarnessSession*> conversationsWithDesigns(const QUuid& projectID)
{
    std::vector<HarnessSession*> all = HarnessSession::conversations(projectID);
    const std::vector<HarnessSession*> designs = HarnessSession::designSessions(projectID);
    all.insert(all.end(), designs.begin(), designs.end());
    return all;
}

} // namespace

std::vector<HarnessSession*> HarnessSession::sessions(const Project& project)
{
    // The call comes before the list is read and its result is unused; a project with a host skips
    // it and is listed as it stands.
    if (!project.hostID)
        session(project);
    std::vector<HarnessSession*> topLevel = conversations(project.id);
    std::erase_if(topLevel, [](const HarnessSession* s) { return s->parentID || s->isMeeting; });
    return topLevel;
}

std::vector<HarnessSession*> HarnessSession::designSessions(const QUuid& projectID)
{
    std::vector<HarnessSession*> designs;
    // A design chat is matched by the work project in its design context, not by its own project
    // id.
    for (HarnessSession* session : sourcedConversations())
        if (session->designContext && session->designContext->workProjectID == projectID)
            designs.push_back(session);
    return designs;
}

int HarnessSession::workingCount(const QUuid& projectID)
{
    const std::vector<HarnessSession*> all = conversationsWithDesigns(projectID);
    return int(std::count_if(all.begin(), all.end(), [](const HarnessSession* s) {
        return !s->isMeeting && !s->isClosed && s->isWorking();
    }));
}

bool HarnessSession::isWorking() const
{
    // Queued turns count as work only while no turn is uncertain: an idle session with two queued
    // turns and one uncertain one is not working.
    return isBusy() || (!queuedTurns().empty() && uncertainTurns().empty());
}

std::optional<QDateTime> HarnessSession::waitingSince(const QUuid& projectID, const QDateTime& now)
{
    std::optional<QDateTime> latest;
    for (const HarnessSession* s : conversationsWithDesigns(projectID)) {
        if (s->isMeeting || s->isClosed || s->isBusy() || !s->finishedAt)
            continue;
        // The limit is 900,000 ms, so a finish 14 minutes ago counts and one exactly 15 minutes
        // ago does not. Of two finishes 10 and 3 minutes ago, the one 3 minutes ago is returned.
        if (s->finishedAt->msecsTo(now) < 900 * 1000 && (!latest || *s->finishedAt > *latest))
            latest = s->finishedAt;
    }
    return latest;
}

} // namespace mirovanti
