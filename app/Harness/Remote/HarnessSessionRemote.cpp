// The mirrors of a remote project's conversations: made, registered,
// selected and removed here; the host runs them and its binding keeps them
// in step. Nothing of them is stored here but the remembered selection.

#include "app/Harness/Session/HarnessSessionRegistry.h"

#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "core/Foundation/Defaults.h"
#include "app/Harness/Session/HarnessPanels.h"
#include "app/Harness/Parts/HarnessThreads.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/HostdClient.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Harness/Session/RemoteSessionLoading.h"
#include "app/Harness/Parts/HarnessTextImports.h"

namespace mirovanti {

namespace {

QString remoteSelectionKey(const QUuid& projectID)
{
    return QStringLiteral("harnessSelected.") + uuidText(projectID);
}

// Notes do not count, so a conversation that holds just the offline note is still treated as
// unspoken.
bool hasSpokenRows(const HarnessSession& session)
{
    return std::any_of(session.items().begin(), session.items().end(), [](const HarnessItem& row) {
        return row.kind() == HarnessItem::Kind::user || row.kind() == HarnessItem::Kind::assistant;
    });
}

} // namespace

// Has no QObject parent, since the registry's list owns the mirror. Context retrieval answers at
// once with an empty string, so a caller that waits for it is never held up.
HarnessSession::HarnessSession(const QUuid& remoteID, const Project& project, const std::optional<QUuid>& parent,
                               std::shared_ptr<RemoteSessionLink> link,
                               const std::optional<WorkDesignContext>& designContext)
    : QObject(nullptr)
    , id(remoteID)
    , remoteLink(std::move(link))
    , parentID(parent)
    , projectID(project.id)
    , projectPath(project.path)
    , activityClock(QDateTime::currentDateTimeUtc())
    , retrieveContext([](const QString&, const QString&) { return QtFuture::makeReadyFuture(QString()); })
{
    setModel(project.agentModel);
    // Every conversation runs with full access, whatever the project asks.
    setPermission(HarnessPermission::bypassPermissions);
    isDesignAgent = designContext.has_value();
    this->designContext = designContext;
    designLinkedFolders = designContext ? designContext->referenceDirs() : QStringList();
    observeDesignProject();
}

HarnessItem HarnessSession::remoteOfflineNote()
{
    return HarnessItem(QStringLiteral("remote-offline"), HarnessItem::Kind::note,
                       QStringLiteral("Host offline — connect it in Settings → Hosts"));
}

// Builds the mirror and its link locally, then registers it. The host is asked to create the
// conversation only when create is set; otherwise the mirror stays a local draft.
HarnessSession& HarnessSession::makeRemote(const Project& project, const std::optional<QUuid>& parentID, bool select,
                                           const std::optional<ThreadKind>& kind, bool create, bool placeholder)
{
    RemoteSessionBinding* binding = nullptr;
    // A project whose host has a registered binding uses that one. Otherwise an active binding is
    // borrowed from another mirror of the same project. The binding may still be null after this,
    // and the code below allows for it.
    if (project.hostID && HostRegistry::shared().sessionBindings.contains(*project.hostID)) {
        binding = RemoteSessionBinding::of(*project.hostID);
    } else {
        for (const HarnessSession* session : conversations(project.id))
            if (session->remoteLink && session->remoteLink->binding && session->remoteLink->binding->active) {
                binding = session->remoteLink->binding;
                break;
            }
    }
    auto link = std::make_shared<RemoteSessionLink>(project, binding, false);
    link->isPlaceholder = placeholder;
    auto mirror = std::make_unique<HarnessSession>(QUuid::createUuid(), project, parentID, link, std::nullopt);
    mirror->kind = kind;

    // The engine and model of the parent, else of the selected conversation,
    // else of the project's saved main role.
    const HarnessSession* source = parentID ? thread(*parentID, project.id) : nullptr;
    // A parent id that finds no conversation falls back to the selected one, just as having no
    // parent does.
    if (!parentID || !source)
        if (const auto current = currentSessionID(project.id))
            source = thread(*current, project.id);
    if (source) {
        const ThreadRole role = source->effectiveRole();
        link->engine = source->provider();
        // An empty model name is stored as none, so the link tells an unset model from a named
        // one.
        link->model = role.model.isEmpty() ? std::nullopt : std::optional(role.model);
    } else if (const auto stored
               = Defaults::standard().storedString(QStringLiteral("harnessMainRole.") + uuidText(project.id))) {
        const ThreadRole role = ThreadRole::fromStored(*stored);
        link->engine = role.provider;
        link->model = role.model.isEmpty() ? std::nullopt : std::optional(role.model);
    }
    // The note is the mirror's whole content until rows arrive, and it does not stop the mirror
    // from counting as an unused draft.
    if (!binding || !binding->isLive())
        mirror->setItems({remoteOfflineNote()});
    // From here on the returned session must be used: the local pointer has been moved away, and
    // the registry may have kept another instance with the same id.
    HarnessSession& made = insertRemote(std::move(mirror), select);
    if (create)
        made.remoteLink->beginCreate(made);
    return made;
}

HarnessSession& HarnessSession::newRemoteSession(const Project& project, bool select)
{
    // Until the host's list arrives the project's current conversation serves.
    if (!RemoteSessionLoading::state(project.id).knowsList)
        return session(project);
    // Only a request that selects may reuse a draft. The search runs from the end of the list, so
    // the last unused draft is taken, and repeated requests do not pile up empty conversations.
    if (select) {
        const std::vector<HarnessSession*> list = conversations(project.id);
        for (auto candidate = list.rbegin(); candidate != list.rend(); ++candidate)
            if ((*candidate)->isUnusedRemoteDraft()) {
                (*candidate)->remoteLink->isPlaceholder = false;
                // The selection is set before it is remembered, because rememberRemoteSelection
                // reads it back. The placeholder mark had to go first too, as placeholders are not
                // remembered.
                registry().selection.insert(project.id, (*candidate)->id);
                rememberRemoteSelection(project.id);
                HarnessThreads::shared().bump();
                return **candidate;
            }
    }
    return makeRemote(project, std::nullopt, select, std::nullopt, false, false);
}

// True only for an open root conversation that the host has neither created nor is creating, with
// no draft text, attachments or spoken rows. Each condition keeps a conversation that already
// holds something from being handed out as new.
bool HarnessSession::isUnusedRemoteDraft() const
{
    return !parentID && remoteLink && !remoteLink->created && !remoteLink->creating() && !isClosed
        && m_draft.isEmpty() && m_attachments.empty() && !hasSpokenRows(*this);
}

// Keeps ids unique within a project: when the id is already there, the existing instance stays and
// the incoming one is retired. Callers must go on with the returned reference, not with what they
// passed in.
HarnessSession& HarnessSession::insertRemote(std::unique_ptr<HarnessSession> mirror, bool select)
{
    Registry& r = registry();
    const QUuid projectID = mirror->projectID;
    HarnessSession* kept = thread(mirror->id, projectID);
    if (!kept) {
        // The raw pointer is read before the move empties the unique pointer.
        kept = mirror.get();
        r.instances[projectID].push_back(std::move(mirror));
    } else {
        retire(std::move(mirror));
    }
    if (select && kept->remoteLink) {
        r.selection.insert(projectID, kept->id);
        if (!kept->remoteLink->isPlaceholder)
            rememberRemoteSelection(projectID);
    }
    HarnessThreads::shared().bump();
    publishLive(projectID);
    return *kept;
}

// Stores the selection only when it is a remote conversation and no placeholder, so an earlier
// remembered choice survives while a placeholder is selected.
void HarnessSession::rememberRemoteSelection(const QUuid& projectID)
{
    const auto selected = selectedThreadID(projectID);
    const HarnessSession* session = selected ? thread(*selected, projectID) : nullptr;
    if (session && session->remoteLink && !session->remoteLink->isPlaceholder)
        Defaults::standard().setValue(remoteSelectionKey(projectID), uuidText(session->id));
}

bool HarnessSession::hasRemoteSessions(const QUuid& projectID)
{
    const std::vector<HarnessSession*> list = conversations(projectID);
    return std::any_of(list.begin(), list.end(), [](const HarnessSession* session) { return session->remoteLink; });
}

// Tries the remembered conversation, then the used root with the latest time, then the last root,
// then whatever comes first. Meetings are left out from the start. The remembered one may be a
// child conversation, since roots are required only after that step.
HarnessSession* HarnessSession::preferredRemote(const QUuid& projectID)
{
    std::vector<HarnessSession*> candidates = conversations(projectID);
    std::erase_if(candidates, [](const HarnessSession* session) { return session->isMeeting; });
    if (const auto remembered = Defaults::standard().storedString(remoteSelectionKey(projectID)))
        for (HarnessSession* candidate : candidates)
            if (uuidText(candidate->id) == *remembered)
                return candidate;
    HarnessSession* latest = nullptr;
    QDateTime latestTime;
    HarnessSession* lastRoot = nullptr;
    for (HarnessSession* candidate : candidates) {
        if (candidate->parentID)
            continue;
        lastRoot = candidate;
        const RemoteSessionLink* link = candidate->remoteLink.get();
        // The item count from the host lets a conversation count as used before its rows have been
        // loaded here.
        const bool used = (link && link->itemCount.value_or(0) > 0) || hasSpokenRows(*candidate);
        if (!used)
            continue;
        // The last activity is preferred, then the creation time, then the distant past. With A
        // used at 10:00, B used at 10:00 and an unused C, in that order, B is chosen; were all
        // three unused, it would be C.
        const QDateTime time = link ? link->activeAt.value_or(link->createdAt.value_or(distantPast())) : distantPast();
        // On equal times the later one in the list wins.
        if (!latest || time >= latestTime) {
            latest = candidate;
            latestTime = time;
        }
    }
    if (latest)
        return latest;
    if (lastRoot)
        return lastRoot;
    return candidates.empty() ? nullptr : candidates.front();
}

// A selection that still names an existing conversation is left alone. The replacement is not
// written to Defaults, so an automatic choice does not overwrite the one the user made.
void HarnessSession::selectFirstRemoteIfNeeded(const QUuid& projectID)
{
    Registry& r = registry();
    if (const auto selected = selectedThreadID(projectID); selected && thread(*selected, projectID))
        return;
    if (HarnessSession* preferred = preferredRemote(projectID))
        r.selection.insert(projectID, preferred->id);
    else
        r.selection.remove(projectID);
    HarnessThreads::shared().bump();
}

void HarnessSession::removeRemote(HarnessSession& mirror)
{
    if (!mirror.remoteLink)
        return;
    // Marked closed before the link and the design workspace are told, so whatever they run in
    // response already sees a closed conversation.
    mirror.isClosed = true;
    mirror.remoteLink->didClose();
    if (mirror.designContext)
        DesignWorkspace::removeRemote(mirror);
    // Copied now because the mirror may be destroyed once it is retired below, and its reference
    // must not be read after that.
    const QUuid id = mirror.id;
    const QUuid projectID = mirror.projectID;
    Registry& r = registry();
    if (const auto entry = r.instances.find(projectID); entry != r.instances.end()) {
        Owned& list = entry->second;
        // Retiring moves the pointer out and leaves a null entry. The nulls are erased after the
        // loop, since erasing inside it would invalidate the iteration.
        for (auto& session : list)
            if (session && session->id == id)
                retire(std::move(session));
        std::erase(list, nullptr);
    }
    HarnessPanels::shared().forget({id});
    // Has to follow the erase: while the mirror was still in the list, its selection would look
    // valid and be kept.
    selectFirstRemoteIfNeeded(projectID);
    publishLive(projectID);
}

} // namespace mirovanti
