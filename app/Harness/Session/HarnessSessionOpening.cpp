// Opening, drafting, selecting, closing and folding a project's
// conversations: the changes to the registry the person makes.

#include "app/Harness/Session/HarnessSessionRegistry.h"
#include "app/Harness/Session/RemoteSessionBinding.h"

#include "core/Foundation/Defaults.h"
#include "app/Harness/Session/HarnessPanels.h"
#include "app/Harness/Parts/HarnessThreads.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "core/Sessions/SessionArchive.h"

namespace mirovanti {

// Builds a conversation without registering it; the caller owns it. One without a parent takes the
// project's stored main role, a thread below another only the project's model.
std::unique_ptr<HarnessSession> HarnessSession::make(const Project& project, const std::optional<QUuid>& parentID,
                                                     const QUuid& id)
{
    auto made = std::make_unique<HarnessSession>(project.id, project.path, id);
    made->parentID = parentID;
    made->setModel(project.agentModel);
    if (!parentID)
        if (const auto stored = Defaults::standard().storedString(QStringLiteral("harnessMainRole.") + uuidText(project.id))) {
            // A stored Claude role overrides the project's model, with opus when it names none.
            // With another provider the project's model set above stays.
            const ThreadRole role = ThreadRole::fromStored(*stored);
            made->setMainRole(role);
            if (role.provider == HarnessProvider::claude)
                made->setModel(role.claudeModel().value_or(HarnessModel::opus));
        }
    // Every conversation runs with full access, whatever the project asks.
    made->setPermission(HarnessPermission::bypassPermissions);
    return made;
}

// Registers a new conversation at the end of the project's list, selects it if asked, and saves.
HarnessSession& HarnessSession::open(const Project& project, const std::optional<QUuid>& parentID, bool select,
                                     const QUuid& id)
{
    session(project); // restores first, so the new one comes after the restored ones
    Registry& r = registry();
    // The list holds owning pointers, so this reference stays valid when the list grows and moves
    // them.
    HarnessSession& opened = *r.instances[project.id].emplace_back(make(project, parentID, id));
    if (select)
        r.selection.insert(project.id, opened.id);
    persist(project.id, std::nullopt);
    HarnessThreads::shared().bump();
    return opened;
}

// Prepares a thread for an agent. For a local project it waits among the drafts, outside the
// project's list, until registerDraft() moves it there or discardDraft() retires it.
HarnessSession& HarnessSession::draft(const AgentDefinition& agent, const Project& project, const QUuid& parentID)
{
    if (project.hostID) {
        // A host runs a server's agents: the draft is a mirror, registered at once.
        HarnessSession& mirror = makeRemote(project, parentID, false, agent.kind, false, false);
        mirror.agent = agent;
        mirror.setName(agent.name);
        mirror.remoteLink->engine = agent.role.provider;
        mirror.remoteLink->model = agent.role.model;
        return mirror;
    }
    // The parent given here keeps the stored main role out; the agent's own role picks the model
    // below.
    std::unique_ptr<HarnessSession> made = make(project, parentID);
    made->draftProject = project;
    made->agent = agent;
    made->setPermission(HarnessPermission::bypassPermissions);
    made->kind = agent.kind;
    made->setName(agent.name);
    if (agent.role.provider == HarnessProvider::claude)
        made->setModel(agent.role.claudeModel().value_or(HarnessModel::opus));
    // Taken before the move: ownership changes hands, the object stays where it is.
    HarnessSession& drafted = *made;
    registry().drafts[drafted.id] = std::move(made);
    return drafted;
}

void HarnessSession::discardDraft(const QUuid& id)
{
    // An id that is not among the drafts, such as one already registered, yields an empty node and
    // nothing happens.
    if (auto node = registry().drafts.extract(id))
        retire(std::move(node.mapped()));
}

// Moves this draft into the project's list, keeping its id and address. On a conversation that is
// no draft, or no longer one, it does nothing.
void HarnessSession::registerDraft()
{
    if (!draftProject)
        return;
    // Copied because the member is reset before the project is last used.
    const Project project = *draftProject;
    // Restores the stored conversations first, so the check for a taken id below sees them and the
    // draft lands behind them.
    session(project);
    draftProject.reset();
    Registry& r = registry();
    auto node = r.drafts.extract(id);
    if (!node || thread(id, project.id))
        return;
    r.instances[project.id].push_back(std::move(node.mapped()));
    persistSession();
    HarnessThreads::shared().bump();
}

void HarnessSession::select(const QUuid& id, const QUuid& projectID)
{
    Registry& r = registry();
    // An unknown id, or the one already selected, changes nothing and saves nothing.
    if (!thread(id, projectID) || r.selection.value(projectID) == id)
        return;
    // Looked up before the insert below, which overwrites the id of the conversation being left.
    if (const auto previous = r.selection.constFind(projectID); previous != r.selection.cend())
        if (HarnessSession* left = thread(*previous, projectID))
            left->dropEarlier(0);
    r.selection.insert(projectID, id);
    rememberRemoteSelection(projectID);
    persist(projectID, std::nullopt);
    // A host conversation opened now reads its rows ahead of the others.
    if (HarnessSession* chosen = thread(id, projectID); chosen->remoteLink)
        chosen->remoteLink->prioritize(*chosen);
    HarnessThreads::shared().bump();
}

std::optional<QUuid> HarnessSession::close(const QUuid& id, const QUuid& projectID)
{
    // With false, a worker is retired at once and not kept among the closed ones.
    return closeConversation(id, projectID, false);
}

// Closes a worker in two stages: the first call takes it out of the open list and may keep it for
// its opener, a second call with the same id retires it for good.
std::optional<QUuid> HarnessSession::closeWorker(const QUuid& id, const QUuid& projectID)
{
    Owned& kept = registry().closedWorkers[projectID];
    if (const auto found = std::find_if(kept.begin(), kept.end(), [&](const auto& s) { return s->id == id; });
        found != kept.end()) {
        // The move leaves a null entry behind, which the erase takes out of the list.
        retire(std::move(*found));
        kept.erase(found);
        HarnessThreads::shared().bump();
        return selectedThreadID(projectID);
    }
    return closeConversation(id, projectID, true);
}

// Finds the kept workers directly below one parent, not those deeper down. The list still owns
// them, so the pointers hold only until a worker is retired.
std::vector<HarnessSession*> HarnessSession::closedChildren(const QUuid& parentID, const QUuid& projectID)
{
    std::vector<HarnessSession*> out;
    if (const auto entry = registry().closedWorkers.find(projectID); entry != registry().closedWorkers.end())
        for (const auto& worker : entry->second)
            if (worker->parentID == parentID)
                out.push_back(worker.get());
    return out;
}

// Retires kept workers whose opener is no longer open. It has to run after conversations left the
// project's list, or their openers would still be found.
void HarnessSession::dropClosedWorkers(const QUuid& projectID)
{
    Registry& r = registry();
    const auto entry = r.closedWorkers.find(projectID);
    if (entry == r.closedWorkers.end())
        return;
    // The parent is read unchecked: closeConversation() keeps only workers that have one.
    for (auto& worker : entry->second)
        if (!thread(*worker->parentID, projectID))
            retire(std::move(worker));
    std::erase(entry->second, nullptr);
}

// Closes a conversation with all threads below it, moves the selection if it was among them, and
// returns the id selected afterwards. An id not in the list gives nullopt and changes nothing.
std::optional<QUuid> HarnessSession::closeConversation(const QUuid& id, const QUuid& projectID, bool keepWorker)
{
    Registry& r = registry();
    if (HarnessSession* mirror = thread(id, projectID); mirror && mirror->remoteLink) {
        // The host closes its session; the mirror goes when the host says so.
        if (mirror->remoteLink->created || mirror->remoteLink->creating())
            mirror->remoteLink->close(*mirror);
        else
            removeRemote(*mirror);
        return selectedThreadID(projectID);
    }
    const auto entry = r.instances.find(projectID);
    if (entry == r.instances.end())
        return std::nullopt;
    Owned& list = entry->second;
    const auto closing = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s->id == id; });
    if (closing == list.end())
        return std::nullopt;
    // Copied now, as the closing conversation leaves the list before these values are used for the
    // selection, a replacement and the kept worker.
    const qsizetype closingIndex = closing - list.begin();
    const std::optional<QUuid> closingParent = (*closing)->parentID;
    const std::optional<ThreadKind> closingKind = (*closing)->kind;
    const QString closingPath = (*closing)->projectPath;
    const HarnessModel closingModel = (*closing)->m_model;
    const std::optional<ThreadRole> closingRole = (*closing)->m_mainRole;
    const HarnessPermission closingPermission = (*closing)->m_permission;

    // The conversation and every thread below it, however deep.
    QSet<QUuid> closed {id};
    // The list need not hold parents before children, so it is walked until a pass adds nothing.
    // With C below B below A, listed as C, B, A, closing A adds B in the first pass and C in the
    // second; the third ends the loop.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& session : list)
            if (session->parentID && closed.contains(*session->parentID) && !closed.contains(session->id)) {
                closed.insert(session->id);
                grew = true;
            }
    }
    // Every workspace closes before the first pointer is moved out, while the whole group is still
    // in the list.
    for (const auto& session : list)
        if (closed.contains(session->id))
            session->closeWorkspace();
    // Holds the closed conversations until the end, so none is retired before the selection is
    // settled and it is known which one to keep.
    Owned removed;
    for (auto& session : list)
        if (closed.contains(session->id))
            removed.push_back(std::move(session));
    std::erase(list, nullptr);
    HarnessPanels::shared().forget(closed.values());

    // The parent is preferred, then whatever now stands at the old place. Closing the last of four
    // without threads gives min(3, 2) = 2, the new last one; a selection outside the closed group
    // stays.
    if (!list.empty() && closed.contains(r.selection.value(projectID))) {
        const auto parent = closingParent ? thread(*closingParent, projectID) : nullptr;
        r.selection.insert(projectID, parent ? parent->id
                                             : list[std::min(closingIndex, qsizetype(list.size()) - 1)]->id);
    }
    // The project keeps at least one conversation: when the last one closes, an empty one with the
    // same model, role and permission takes its place and is selected.
    if (list.empty()) {
        auto fresh = std::make_unique<HarnessSession>(projectID, closingPath);
        fresh->setModel(closingModel);
        fresh->setMainRole(closingRole);
        fresh->setPermission(closingPermission);
        r.selection.insert(projectID, fresh->id);
        list.push_back(std::move(fresh));
    }
    // A worker whose opener stays is kept, closed, for the opener's list of done threads.
    const bool keep = keepWorker && closingParent && closingKind && thread(*closingParent, projectID);
    // Only the worker asked for can be kept. The threads below it are retired even then.
    for (auto& session : removed)
        if (keep && session->id == id)
            r.closedWorkers[projectID].push_back(std::move(session));
        else
            retire(std::move(session));
    // Workers closed earlier may have had an opener in the group that just went.
    dropClosedWorkers(projectID);
    persist(projectID, std::nullopt);
    HarnessThreads::shared().bump();
    return selectedThreadID(projectID);
}

// Merges idle top-level conversations with the same Claude session id into the target and returns
// the ids removed. Selection, panels and saving are left to the caller; an empty set means nothing
// changed.
QSet<QUuid> HarnessSession::fold(Owned& list, HarnessSession& target)
{
    // Without the session id check, two conversations that both lack one would compare equal and
    // be merged.
    if (target.parentID || !target.m_claudeSessionID)
        return {};
    QSet<QUuid> twins;
    // A running twin stays in the list, as does one that is itself a thread.
    for (const auto& session : list)
        if (session->id != target.id && !session->parentID && !session->isRunning()
            && session->m_claudeSessionID == target.m_claudeSessionID)
            twins.insert(session->id);
    if (twins.isEmpty())
        return {};
    // The twins' threads and workers move to the conversation that stays.
    for (const auto& session : list) {
        // Parent and opener are moved separately, since either may point to a twin while the other
        // does not.
        if (session->parentID && twins.contains(*session->parentID))
            session->parentID = target.id;
        if (session->openedBy && twins.contains(*session->openedBy))
            session->openedBy = target.id;
    }
    // By now the twins have no threads left in the list, so closing them orphans none.
    for (const auto& session : list)
        if (twins.contains(session->id))
            session->closeWorkspace();
    for (auto& session : list)
        if (session && twins.contains(session->id))
            retire(std::move(session));
    std::erase(list, nullptr);
    return twins;
}

// Makes this conversation the only idle one for its Claude session, then brings selection, panels
// and the saved state in line with what fold() removed.
void HarnessSession::absorbTwins()
{
    Registry& r = registry();
    const auto entry = r.instances.find(projectID);
    if (entry == r.instances.end())
        return;
    const QSet<QUuid> removed = fold(entry->second, *this);
    if (removed.isEmpty())
        return;
    // Closed workers live in a list of their own that fold() does not walk; those opened by a twin
    // are retired here.
    dropClosedWorkers(projectID);
    HarnessPanels::shared().forget(removed.values());
    // The selection moves here only if it stood on a twin.
    if (removed.contains(r.selection.value(projectID)))
        r.selection.insert(projectID, id);
    rememberRemoteSelection(projectID);
    persist(projectID, std::nullopt);
    // A host conversation opened now reads its rows ahead of the others.
    if (HarnessSession* chosen = thread(id, projectID); chosen->remoteLink)
        chosen->remoteLink->prioritize(*chosen);
    HarnessThreads::shared().bump();
}

// Ends what a conversation has running and archives it, but leaves it in its list for the caller
// to remove. A mirror skips the local steps, as its session lives on the host.
void HarnessSession::closeWorkspace()
{
    retractPendingCompletion();
    if (remoteLink) {
        // With nothing created on the host and nothing under way there, no answer would come back,
        // so the mirror is removed directly.
        if (remoteLink->created || remoteLink->creating())
            remoteLink->close(*this);
        else
            removeRemote(*this);
        return;
    }
    isClosed = true;
    // The owner would otherwise go on holding questions from a thread that has closed.
    if (HarnessSession* owner = integrationOwner())
        owner->threadHumanQuestions.remove(id);
    archiveSession(true);
    // Archived rows of a record deleted while this conversation was open go now.
    if (isArchived())
        SessionArchive::store(projectID, projectPath).conversationClosed(uuidText(id));
    // A shared workspace is not this conversation's own, so it is stopped without any cleanup of
    // the folder.
    if (m_workspaceMode == WorkerWorkspaceMode::shared) {
        stop(true);
        return;
    }
    // Marked as closing before the stop, so the mark is in place by the time the cleanup starts.
    closingWorktrees().insert(engineFolder() + QStringLiteral("/workspace/checkout"));
    startWorkspaceCleanup(stop(true));
}

int HarnessSession::turnCount() const
{
    // Counts the rows of kind user afresh on each call, so the cost grows with the length of the
    // conversation.
    return int(std::count_if(m_items.begin(), m_items.end(),
                             [](const HarnessItem& row) { return row.kind() == HarnessItem::Kind::user; }));
}

} // namespace mirovanti
