/*
 * Keeps the live conversations of each project in one process-wide table, which owns them and
 * remembers which one is selected. Callers get borrowed pointers or references, found by a linear
 * walk over a project's list. Changes reach disk in two steps: persist marks ids and starts a
 * timer, then flushPersistence hands the marked conversations to archiveSession. Closing runs the
 * other way, so pending passes must be flushed while the conversations are still in the table.
 */
#include "Harness/HarnessSession.h"

#include "Harness/HarnessThreads.h"
#include "Host/RemoteSessionLink.h"
#include "Models/Project.h"
#include "Sessions/SessionArchive.h"

#include <QTimer>
#include <map>

namespace mirovanti {

// The live conversations of each project, in registry order, and the
// selected one. A project without an entry has not been restored yet.
struct HarnessSession::Registry {
    // Each conversation sits behind its own pointer, so references handed out survive growth of
    // the vector but not the clearing of the list.
    std::map<QUuid, std::vector<std::unique_ptr<HarnessSession>>> instances;
    QHash<QUuid, QUuid> selection;
    // Conversations whose records wait for the project's next archive pass.
    QHash<QUuid, QSet<QUuid>> dirty;
    // The ticket of each project's pending pass: the timer of a pass that
    // already ran finds another ticket or none.
    QHash<QUuid, quint64> pendingPasses;
    // Shared by all projects and incremented before use, so the first ticket is 1. Zero, which a
    // lookup returns for a project with no pending pass, matches no ticket.
    quint64 lastPass = 0;

    // Runs inside the first registry() call. The hooks may only be called after it returns, since
    // they go through registry() themselves.
    Registry()
    {
        // The session archives ask for unsaved records before they write,
        // and whether an open conversation still holds a record.
        SessionArchive::Conversations& archives = SessionArchive::conversations();
        archives.flushPersistence = &HarnessSession::flushPersistence;
        archives.isOpen = [](const QUuid& projectID, const QString& id) {
            const std::vector<HarnessSession*> list = conversations(projectID);
            return std::any_of(list.begin(), list.end(), [&](const HarnessSession* session) {
                return !session->isClosed && uuidText(session->id) == id;
            });
        };
    }
};

HarnessSession::Registry& HarnessSession::registry()
{
    static Registry instance;
    return instance;
}

namespace {

// Limits the automatic choice of a conversation; select() does not apply it, so a child or a
// meeting can still be selected by id.
bool isSelectable(const HarnessSession& session)
{
    return !session.parentID && !session.isMeeting;
}

} // namespace

std::vector<HarnessSession*> HarnessSession::allConversations()
{
    std::vector<HarnessSession*> out;
    for (const auto& [project, list] : registry().instances)
        for (const auto& session : list)
            out.push_back(session.get());
    return out;
}

// Uses find rather than operator[], because a mere question must not create the entry that marks a
// project as restored. The result is a snapshot: the list may change while a caller walks it, but
// the pointers die with their conversations.
std::vector<HarnessSession*> HarnessSession::conversations(const QUuid& projectID)
{
    std::vector<HarnessSession*> out;
    if (const auto entry = registry().instances.find(projectID); entry != registry().instances.end())
        for (const auto& session : entry->second)
            out.push_back(session.get());
    return out;
}

HarnessSession* HarnessSession::thread(const QUuid& id, const QUuid& projectID)
{
    for (HarnessSession* session : conversations(projectID))
        if (session->id == id)
            return session;
    return nullptr;
}

// The reference is taken before the move, which leaves the parameter null. Neither selects nor
// persists the conversation.
HarnessSession& HarnessSession::add(std::unique_ptr<HarnessSession> conversation)
{
    HarnessSession& added = *conversation;
    registry().instances[added.projectID].push_back(std::move(conversation));
    return added;
}

// Returns the selected conversation, else the newest selectable one, else a new one, and stores
// whichever fallback it picked.
HarnessSession& HarnessSession::session(const Project& project)
{
    Registry& r = registry();
    auto entry = r.instances.find(project.id);
    if (entry != r.instances.end() && !entry->second.empty()
        && entry->second.front()->projectPath != project.path) {
        // The project moved: its conversations belong to the old folder.
        for (const auto& session : entry->second)
            session->closeWorkspace();
        // Cleared only after the loop, because closeWorkspace looks up an owner in this same list.
        // With the list empty and the selection gone, the code below makes a new conversation at
        // the new path.
        entry->second.clear();
        r.selection.remove(project.id);
    }
    if (entry == r.instances.end())
        // Stored conversations are brought back by the registry's restore;
        // nothing is stored yet, so the project starts with none.
        entry = r.instances.emplace(project.id, std::vector<std::unique_ptr<HarnessSession>> {}).first;
    auto& list = entry->second;
    if (const auto selected = r.selection.constFind(project.id); selected != r.selection.cend())
        if (HarnessSession* session = thread(*selected, project.id))
            return *session;
    // Walks from the newest back. With A, then a child of A, then a meeting, and no usable
    // selection, A is chosen.
    for (auto session = list.rbegin(); session != list.rend(); ++session)
        if (isSelectable(**session)) {
            r.selection.insert(project.id, (*session)->id);
            return **session;
        }
    auto made = std::make_unique<HarnessSession>(project.id, project.path);
    made->setModel(project.agentModel);
    HarnessSession& session = *made;
    list.push_back(std::move(made));
    r.selection.insert(project.id, session.id);
    return session;
}

// Follows the order of session() but creates and stores nothing. A selected id that no longer
// resolves is passed over.
std::optional<QUuid> HarnessSession::currentSessionID(const QUuid& projectID)
{
    const std::vector<HarnessSession*> list = conversations(projectID);
    if (list.empty())
        return std::nullopt;
    if (const auto selected = registry().selection.constFind(projectID); selected != registry().selection.cend())
        if (thread(*selected, projectID))
            return *selected;
    for (auto session = list.rbegin(); session != list.rend(); ++session)
        if (isSelectable(**session))
            return (*session)->id;
    return std::nullopt;
}

// Gives the stored id without checking that its conversation still exists.
std::optional<QUuid> HarnessSession::selectedThreadID(const QUuid& projectID)
{
    const auto selected = registry().selection.constFind(projectID);
    return selected == registry().selection.cend() ? std::nullopt : std::optional(*selected);
}

void HarnessSession::select(const QUuid& id, const QUuid& projectID)
{
    if (!thread(id, projectID) || registry().selection.value(projectID) == id)
        return;
    registry().selection.insert(projectID, id);
    persist(projectID, std::nullopt);
    HarnessThreads::shared().bump();
}

// The conversation must be added first, since select ignores an id that thread() cannot find. The
// parameter hides the method, hence the qualified call.
HarnessSession& HarnessSession::open(const Project& project, bool select)
{
    auto made = std::make_unique<HarnessSession>(project.id, project.path);
    made->setModel(project.agentModel);
    HarnessSession& opened = add(std::move(made));
    if (select)
        HarnessSession::select(opened.id, project.id);
    return opened;
}

// The opener wins over the parent. An id that is its own or is not found in this project is
// skipped.
HarnessSession* HarnessSession::integrationOwner() const
{
    for (const auto& candidate : {openedBy, parentID})
        if (candidate && *candidate != id)
            if (HarnessSession* owner = thread(*candidate, projectID))
                return owner;
    return nullptr;
}

HarnessSession* HarnessSession::existing(const QUuid& projectID)
{
    const std::vector<HarnessSession*> list = conversations(projectID);
    if (const auto selected = registry().selection.constFind(projectID); selected != registry().selection.cend())
        return thread(*selected, projectID);
    return list.empty() ? nullptr : list.back();
}

void HarnessSession::closeWorkspace()
{
    retractPendingCompletion();
    if (remoteLink) {
        remoteLink->close(*this);
        return;
    }
    // Set before the archive calls, so the isOpen hook already answers false for this conversation
    // while they run.
    isClosed = true;
    if (HarnessSession* owner = integrationOwner())
        owner->threadHumanQuestions.remove(id);
    archiveSession(true);
    // Archived rows of a record deleted while this conversation was open go now.
    if (isArchived())
        SessionArchive::store(projectID, projectPath).conversationClosed(uuidText(id));
    if (m_workspaceMode == WorkerWorkspaceMode::shared) {
        stop(true);
        return;
    }
    closingWorktrees().insert(engineFolder() + QStringLiteral("/workspace/checkout"));
    // The argument is evaluated first, so stop(true) is called before the cleanup starts.
    startWorkspaceCleanup(stop(true));
}

void HarnessSession::closeAll()
{
    // The last changes reach the archives before the conversations go.
    for (const QUuid& projectID : registry().pendingPasses.keys())
        flushPersistence(projectID);
    for (auto& [project, list] : registry().instances)
        for (const auto& session : list) {
            session->isClosed = true;
            session->stop(true);
        }
    // Timers still running find no ticket after this and do nothing.
    registry().instances.clear();
    registry().selection.clear();
    registry().dirty.clear();
    registry().pendingPasses.clear();
}

// Without an id, every conversation of the project is marked.
void HarnessSession::persist(const QUuid& projectID, const std::optional<QUuid>& dirty)
{
    const std::vector<HarnessSession*> list = conversations(projectID);
    // A host keeps the conversations of its projects.
    if (std::any_of(list.begin(), list.end(), [](const HarnessSession* session) { return session->remoteLink; }))
        return;
    Registry& r = registry();
    if (dirty)
        r.dirty[projectID].insert(*dirty);
    else
        for (const HarnessSession* session : list)
            r.dirty[projectID].insert(session->id);
    // The ids are already marked here, so a change during the wait joins the pending pass. The
    // delay is not restarted: changes at 0 and 300 ms are both written at about 400 ms.
    if (r.pendingPasses.contains(projectID))
        return;
    const quint64 ticket = ++r.lastPass;
    r.pendingPasses.insert(projectID, ticket);
    // Every change within 0.4 s shares one archive pass.
    QTimer::singleShot(400, [projectID, ticket] {
        if (registry().pendingPasses.value(projectID) == ticket)
            flushPersistence(projectID);
    });
}

// May be called ahead of the timer; removing the ticket turns that timer into a no-op. Ticket and
// ids are taken out before archiving, so a change made meanwhile schedules a new pass.
void HarnessSession::flushPersistence(const QUuid& projectID)
{
    Registry& r = registry();
    if (!r.pendingPasses.remove(projectID))
        return;
    const QSet<QUuid> dirty = r.dirty.take(projectID);
    for (HarnessSession* session : conversations(projectID))
        if (dirty.contains(session->id))
            session->archiveSession(false);
}

} // namespace mirovanti
