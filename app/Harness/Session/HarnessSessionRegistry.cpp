// The registry of live conversations: every project's conversations in
// order with one selected, found by project and id, restored from the
// stored list on a local project's first use, and dropped with the project.

#include "app/Harness/Session/HarnessSessionRegistry.h"

#include "core/Foundation/Defaults.h"
#include "app/Harness/Session/HarnessPanels.h"
#include "app/Harness/Parts/HarnessThreads.h"
#include "app/Engines/ThreadRoleLabel.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Models/Project.h"
#include "app/PanelChat/AgentChatArchive.h"
#include "core/Sessions/SessionArchive.h"
#include "app/Store/ProjectStore.h"
#include "app/Trajectory/TrajectoryStore.h"
#include "app/Team/TeamPresence.h"

namespace mirovanti {

namespace {

// Holds the live conversations in one process-wide table keyed by project and answers lookups by
// project, id, parent or Claude session. session() restores a local project's list on first use,
// settles the selection and makes a conversation if none fits; currentSessionID and existing look
// without creating anything. Conversations reported by registered live sources join some lookups
// but are not owned here. Conversations leave through forget for one project or closeAll for every
// project, and both take steps in a fixed order, so that pending saves and lookups never meet a
// half-removed project.
std::vector<HarnessSession::LiveSource>& liveConversationSources()
{
    static std::vector<HarnessSession::LiveSource> sources;
    return sources;
}

} // namespace

// Built on the first call, which also installs the archive hooks. The constructor must not call
// registry() itself, because re-entering a static's initialisation is undefined; its lambdas may,
// since they run later.
HarnessSession::Registry& HarnessSession::registry()
{
    static Registry instance;
    return instance;
}

HarnessSession::Registry::Registry()
{
    // The session archives ask for unsaved records before they write, and
    // whether an open conversation still holds a record.
    SessionArchive::Conversations& archives = SessionArchive::conversations();
    archives.flushPersistence = &HarnessSession::flushPersistence;
    // A conversation that is closed but still listed does not count as open. A project without an
    // entry gives an empty list and so false.
    archives.isOpen = [](const QUuid& projectID, const QString& id) {
        const std::vector<HarnessSession*> list = conversations(projectID);
        return std::any_of(list.begin(), list.end(), [&](const HarnessSession* session) {
            return !session->isClosed && uuidText(session->id) == id;
        });
    };
    // A side chat works in the selected project's folder, but its record is the chat's own.
    archives.keptElsewhere = &AgentChatArchive::engineSessionIDs;
}

// Ownership passes from the pointer to Qt's event loop, so the conversation must already be out of
// every owning list. Null is ignored.
void HarnessSession::retire(std::unique_ptr<HarnessSession> conversation)
{
    // Views and the caller's own stack may still hold it for this turn of the event loop.
    if (conversation)
        conversation.release()->deleteLater();
}

namespace {

// Child threads and meetings sit in the same lists but are passed over when a conversation has to
// be picked as a fallback. A selection already stored is not put to this test.
bool isSelectableConversation(const HarnessSession& session)
{
    return !session.parentID && !session.isMeeting;
}

} // namespace

// The pointers are borrowed and the vector is a snapshot. Projects come in the order of their ids,
// conversations in list order; closed workers and drafts are held elsewhere in the registry and do
// not appear.
std::vector<HarnessSession*> HarnessSession::allConversations()
{
    std::vector<HarnessSession*> out;
    for (const auto& [project, list] : registry().instances)
        for (const auto& session : list)
            out.push_back(session.get());
    return out;
}

std::vector<HarnessSession*> HarnessSession::conversations(const QUuid& projectID)
{
    std::vector<HarnessSession*> out;
    // Looks up with find, not the index operator: that would create an empty entry, and session()
    // takes an entry as proof that the project was restored.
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

HarnessSession* HarnessSession::thread(const QUuid& id)
{
    // Sources are asked first, so if a source and the registry both know an id, the source's
    // conversation is returned.
    for (HarnessSession* session : sourcedConversations())
        if (session->id == id)
            return session;
    for (HarnessSession* session : allConversations())
        if (session->id == id)
            return session;
    return nullptr;
}

// The source is kept for the rest of the run and called anew on each lookup, so whatever it
// captures must live as long.
void HarnessSession::addLiveSource(LiveSource source)
{
    liveConversationSources().push_back(std::move(source));
}

std::vector<HarnessSession*> HarnessSession::sourcedConversations()
{
    std::vector<HarnessSession*> out;
    for (const LiveSource& source : liveConversationSources()) {
        const std::vector<HarnessSession*> sourced = source();
        out.insert(out.end(), sourced.begin(), sourced.end());
    }
    return out;
}

std::vector<HarnessSession*> HarnessSession::children(const QUuid& parentID, const QUuid& projectID)
{
    std::vector<HarnessSession*> out;
    for (HarnessSession* session : conversations(projectID))
        if (session->parentID == parentID)
            out.push_back(session);
    return out;
}

// Child threads are skipped, so a worker on the same Claude session is not returned as its holder.
// Null means no top-level conversation of the project has that id.
HarnessSession* HarnessSession::holder(const QString& claudeSessionID, const QUuid& projectID)
{
    for (HarnessSession* session : conversations(projectID))
        if (!session->parentID && session->m_claudeSessionID == claudeSessionID)
            return session;
    return nullptr;
}

HarnessSession& HarnessSession::add(std::unique_ptr<HarnessSession> conversation)
{
    // The reference is taken before the pointer moves. It stays valid when the list grows, because
    // the vector holds pointers and the conversation itself does not move.
    HarnessSession& added = *conversation;
    // This creates the project's entry if there is none, and from then on session() no longer
    // reads the project's stored list.
    registry().instances[added.projectID].push_back(std::move(conversation));
    return added;
}

void HarnessSession::follow(ProjectStore& store)
{
    // The store is both sender and context, so the connections end with it. Calling this twice for
    // one store would run each handler twice.
    QObject::connect(&store, &ProjectStore::projectForgotten, &store, &HarnessSession::forget);
    QObject::connect(&store, &ProjectStore::projectForgotten, &store, &TrajectoryStore::forget);
    QObject::connect(&store, &ProjectStore::projectForgotten, &store, &TeamPresence::forget);
}

// Not a plain lookup: it can restore the list, change the selection, create a conversation and use
// up pending notices. In return the caller gets a conversation in every case.
HarnessSession& HarnessSession::session(const Project& project)
{
    Registry& r = registry();
    if (project.hostID) {
        // A host keeps the conversations of its projects; until its binding
        // brings them, a placeholder mirror stands in.
        if (const auto current = currentSessionID(project.id))
            return *thread(*current, project.id);
        return makeRemote(project, std::nullopt, true, std::nullopt, false, true);
    }
    auto entry = r.instances.find(project.id);
    if (entry != r.instances.end())
        // The folder moved: its conversations follow it.
        for (const auto& session : entry->second)
            session->projectPath = project.path;
    if (entry == r.instances.end()) {
        // restore() finishes before the entry exists, so a lookup by project made during it still
        // finds nothing. That is why the workspace step waits for a second loop over the listed
        // conversations.
        entry = r.instances.emplace(project.id, restore(project)).first;
        // Listed first, so that a worker finds its owner's folder: each then works, shows and integrates
        // in its own worktree.
        for (const auto& session : entry->second)
            session->tellUnreadWorkspace();
    }
    Owned& list = entry->second;
    // Tries the stored selection, then the last selectable conversation, then makes a new one.
    // With A, a child of A and a meeting listed in that order, the search from the back passes the
    // meeting and the child and selects A. A stored id that no longer resolves is overwritten on
    // the way.
    const auto chosen = [&]() -> HarnessSession& {
        if (const auto selected = r.selection.constFind(project.id); selected != r.selection.cend())
            if (HarnessSession* session = thread(*selected, project.id))
                return *session;
        for (auto session = list.rbegin(); session != list.rend(); ++session)
            if (isSelectableConversation(**session)) {
                r.selection.insert(project.id, (*session)->id);
                return **session;
            }
        HarnessSession& made = *list.emplace_back(make(project, std::nullopt));
        r.selection.insert(project.id, made.id);
        return made;
    };
    HarnessSession& shown = chosen();
    // Its composer says it once; the side panels are shown beside it.
    QStringList told {shown.unreadableNotice, r.unreadableLists.take(project.id)};
    if (QString& panels = HarnessPanels::shared().unreadableValue; !panels.isEmpty())
        told << QStringLiteral("The side panels could not be read, so they start closed; they were kept in the "
                               "settings as %1.")
                    .arg(std::exchange(panels, QString()));
    // Notices that were not set are empty strings; dropping them keeps the join from leaving stray
    // spaces.
    told.removeAll(QString());
    shown.unreadableNotice = told.join(u' ');
    return shown;
}

// Makes the same choice as session() but neither stores it nor creates a conversation. It gives no
// value when the project is empty or holds only child threads and meetings.
std::optional<QUuid> HarnessSession::currentSessionID(const QUuid& projectID)
{
    const std::vector<HarnessSession*> list = conversations(projectID);
    if (list.empty())
        return std::nullopt;
    if (const auto selected = registry().selection.constFind(projectID); selected != registry().selection.cend())
        if (thread(*selected, projectID))
            return *selected;
    for (auto session = list.rbegin(); session != list.rend(); ++session)
        if (isSelectableConversation(**session))
            return (*session)->id;
    return std::nullopt;
}

// Returns the stored id unchecked, so it may name a conversation that is no longer listed. Use
// currentSessionID when the conversation has to exist.
std::optional<QUuid> HarnessSession::selectedThreadID(const QUuid& projectID)
{
    const auto selected = registry().selection.constFind(projectID);
    return selected == registry().selection.cend() ? std::nullopt : std::optional(*selected);
}

// A stored selection decides alone: if its conversation is gone the answer is null. Only without a
// selection does the last listed conversation stand in, whatever its kind.
HarnessSession* HarnessSession::existing(const QUuid& projectID)
{
    const std::vector<HarnessSession*> list = conversations(projectID);
    if (const auto selected = registry().selection.constFind(projectID); selected != registry().selection.cend())
        return thread(*selected, projectID);
    return list.empty() ? nullptr : list.back();
}

HarnessSession* HarnessSession::integrationOwner() const
{
    // The opener goes before the parent, and the parent serves when the opener is unset or no
    // longer listed. Comparing with the own id keeps a thread from becoming its own owner and
    // reporting to itself.
    for (const auto& candidate : {openedBy, parentID})
        if (candidate && *candidate != id)
            if (HarnessSession* owner = thread(*candidate, projectID))
                return owner;
    return nullptr;
}

// Writes one entry per thread kind, as kind, role label and provider. The text is added to the
// pending context of conversations already under way and starts no turn by itself.
void HarnessSession::announceRoster(const QUuid& projectID)
{
    QStringList entries;
    for (const ThreadKind kind : allCases<ThreadKind>()) {
        const ThreadRole role = EngineAvailability::role(kind, projectID);
        entries << toString(kind) + QStringLiteral(": ") + roleLabel(role) + QStringLiteral(" (") + label(role.provider)
                + QLatin1Char(')');
    }
    const QString reminder =
        QStringLiteral("<system-reminder summary=\"the agent roster changed\">Who runs which kind of thread has just "
                       "been changed. It is now — ")
        + entries.join(QStringLiteral(", "))
        + QStringLiteral(". A thread already running keeps what it started on; anything you open from now on uses "
                         "this. Nothing else about how you delegate has changed.</system-reminder>");
    // A conversation that never started gets the new roster in its first briefing.
    for (HarnessSession* session : conversations(projectID))
        if (session->m_processID || (session->remoteLink && !session->isClosed) || !session->m_items.empty())
            session->pendingContext << reminder;
}

void HarnessSession::forget(const QUuid& projectID)
{
    Registry& r = registry();
    // Dropping the ticket first leaves the pass's timer without a match, so it does not save a
    // project that is being removed.
    r.pendingPasses.remove(projectID);
    r.dirty.remove(projectID);
    Defaults& defaults = Defaults::standard();
    defaults.remove(QStringLiteral("harnessConversations.") + uuidText(projectID));
    defaults.remove(QStringLiteral("harnessSelected.") + uuidText(projectID));
    const auto entry = r.instances.find(projectID);
    if (entry != r.instances.end()) {
        QList<QUuid> ids;
        for (const auto& session : entry->second)
            ids << session->id;
        // Needs the ids while the conversations are still listed, hence the loop before it.
        HarnessPanels::shared().forget(ids);
        // The list is moved out and its entry erased before any workspace closes, so code running
        // during the close no longer finds these conversations by project.
        Owned removed = std::move(entry->second);
        r.instances.erase(entry);
        for (auto& session : removed) {
            session->closeWorkspace();
            retire(std::move(session));
        }
    }
    if (const auto kept = r.closedWorkers.find(projectID); kept != r.closedWorkers.end()) {
        Owned closed = std::move(kept->second);
        r.closedWorkers.erase(kept);
        for (auto& worker : closed)
            retire(std::move(worker));
    }
    r.selection.remove(projectID);
    // Comes last, so that anything reading the registry in response finds the project gone.
    HarnessThreads::shared().bump();
}

void HarnessSession::closeAll()
{
    Registry& r = registry();
    // The last changes reach the archives before the conversations go.
    for (const QUuid& projectID : r.pendingPasses.keys())
        flushPersistence(projectID);
    for (auto& [project, list] : r.instances)
        for (const auto& session : list) {
            session->saveDraft(); // what the pause after typing had not yet saved
            // Closed first, so the stopped turn drains nothing more; its
            // queued turns wait in the journal for the next launch. A host's
            // sessions run on without the app.
            session->isClosed = true;
            if (!session->remoteLink)
                session->stop(false);
        }
    // Destroys the conversations at once, unlike forget, which defers it to the event loop. No
    // caller may still hold a pointer to one.
    r.instances.clear();
    r.closedWorkers.clear();
    r.selection.clear();
    r.drafts.clear();
    r.dirty.clear();
    r.pendingPasses.clear();
    // The registry itself outlives this call, so the flag is lowered for any use that follows in
    // the same process.
    r.quitting = false;
}

void HarnessSession::beginQuit()
{
    registry().quitting = true;
}

bool HarnessSession::isQuitting()
{
    return registry().quitting;
}

// Leads from a conversation's separate working folder back to its project's folder. Conversations
// that work in the project folder itself are skipped, so asking for that folder alone finds
// nothing through them.
std::optional<QString> HarnessSession::projectFolderOf(const QString& folder)
{
    for (const HarnessSession* session : allConversations()) {
        const QString working = session->workingPath();
        // The added slash makes the match end at a folder name: a working folder /w/a matches /w/a
        // and /w/a/src but not /w/ab.
        if (!working.isEmpty() && working != session->projectPath
            && (folder == working || folder.startsWith(working + QLatin1Char('/'))))
            return session->projectPath;
    }
    return std::nullopt;
}

void HarnessSession::reclaimIdleProcesses(const QDateTime& now)
{
    // The list is gathered in full before the first process is reclaimed, and every conversation
    // is measured against the same moment.
    std::vector<HarnessSession*> all = allConversations();
    const std::vector<HarnessSession*> sourced = sourcedConversations();
    all.insert(all.end(), sourced.begin(), sourced.end());
    for (HarnessSession* session : all)
        session->reclaimIdleProcess(now);
}

} // namespace mirovanti
