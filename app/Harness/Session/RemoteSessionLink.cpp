// The link of a mirror to its session on a host: the host calls that carry
// the mirror's turns and controls, the session's creation there, and the
// titles given here to a host that cannot keep them.

#include "app/Harness/Session/RemoteSessionLink.h"

#include "core/Foundation/Defaults.h"
#include "core/Foundation/ReceivedFuture.h"
#include "app/Harness/Parts/EngineWorkspace.h"
#include "app/Harness/Session/HarnessSession.h"
#include "core/Host/HostError.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/HostdClient.h"
#include "core/Host/HostdProjectRecord.h"
#include "core/Host/HostdSessionRecords.h"
#include "app/Host/RemoteEngineAccounts.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Harness/Session/RemoteSessionLoading.h"
#include "core/Host/SessionRuntimeError.h"
#include "app/Remote/RemoteAttachmentStore.h"
#include "app/Store/ProjectStore.h"
#include "core/Host/SessionRuntime.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace mirovanti {

namespace {

// A finished future is both the start value of the delivery and rename chains and the answer of a
// step that has nothing left to do.
QFuture<void> readyLinkFuture()
{
    return QtFuture::makeReadyFuture();
}

// The failure travels inside the future, so a caller that chains onto it meets early refusals and
// later host errors in the same handlers.
QFuture<void> failedLinkFuture(const std::exception_ptr& error)
{
    return QtFuture::makeExceptionalFuture(error);
}

// Removes a row by id both from the rows awaiting the host and from the visible transcript. The
// transcript is edited on a copy and set back only if a row went, so an id that is not there
// causes no change to the session.
void dropRows(HarnessSession& session, std::vector<HarnessItem>& pending, const QString& id)
{
    std::erase_if(pending, [&](const HarnessItem& row) { return row.id() == id; });
    std::vector<HarnessItem> rows = session.items();
    if (std::erase_if(rows, [&](const HarnessItem& row) { return row.id() == id; }))
        session.setItems(std::move(rows));
}

// A turn already taken back to the composer, its error shown.
struct TurnTakenBack : std::exception {
    const char* what() const noexcept override { return "turn taken back"; }
};

// Sends the files one after another, in order, each read and kept off this thread.
QFuture<std::vector<UploadedAttachment>> uploadAll(const std::shared_ptr<HostdClient>& client,
                                                   std::vector<HarnessAttachment> remaining,
                                                   std::vector<UploadedAttachment> sent = {})
{
    // The recursion ends here with the replies in the order of the files. For files a and b the
    // calls see remaining [a, b] with sent [], then [b] with [A], then [] with [A, B].
    if (remaining.empty())
        return QtFuture::makeReadyFuture(std::move(sent));
    // The path is copied out before the erase below destroys the element it comes from.
    const QString path = remaining.front().url.toLocalFile();
    remaining.erase(remaining.begin());
    // The application object is the context, so the steps between the background runs happen on
    // its thread and do not depend on a session staying alive.
    QObject* context = QCoreApplication::instance();
    // Through a promise: the run would hide an error that is not a QException.
    return receivedBy(context, QtConcurrent::run([path](QPromise<QByteArray>& promise) {
               try {
                   promise.addResult(RemoteAttachmentStore::readForUpload(path));
               } catch (...) {
                   // The exception pointer keeps the original error type, which the handlers
                   // further down the chain select on.
                   promise.setException(std::current_exception());
               }
           }))
        .then(context,
              [client, path, context](const QByteArray& data) {
                  return receivedBy(context, client->upload(QFileInfo(path).fileName(), data)
                      .then(QtFuture::Launch::Sync,
                            [data](const UploadedAttachment& reply) {
                                // Keeping the local copy is a second background run after the
                                // upload. It hands the host's reply on whether or not the copy
                                // could be kept, so a failure here does not fail the upload.
                                return QtConcurrent::run([data, reply] {
                                    // A copy that cannot be kept is downloaded when a page names it.
                                    try {
                                        RemoteAttachmentStore::shared().keep(data, reply);
                                    } catch (const std::exception&) {
                                    }
                                    return reply;
                                });
                            })
                      .unwrap());
              })
        .unwrap()
        .then(context, [client, remaining, sent](const UploadedAttachment& reply) mutable {
            // The next file starts only after this reply has arrived. A failed upload skips this
            // step, so the remaining files are not sent and the whole future fails.
            sent.push_back(reply);
            return uploadAll(client, std::move(remaining), std::move(sent));
        })
        .unwrap();
}

} // namespace

// Both chains begin as finished futures, so the first turn and the first rename have nothing to
// wait for.
RemoteSessionLink::RemoteSessionLink(Project project, RemoteSessionBinding* binding, bool created)
    : project(std::move(project))
    , binding(binding)
    , created(created)
    , m_delivery(readyLinkFuture())
    , m_rename(readyLinkFuture())
{
}

RemoteSessionLink::~RemoteSessionLink() = default;

RemoteSessionBinding* RemoteSessionLink::connection() const
{
    // The binding given at construction wins while it is active; otherwise the registry is asked
    // by host id. The result may be null or not live, so callers that send check isLive()
    // themselves.
    if (binding && binding->active)
        return binding;
    if (!project.hostID)
        return nullptr;
    return RemoteSessionBinding::of(*project.hostID);
}

void RemoteSessionLink::prioritize(HarnessSession& session) const
{
    // Before creation the host has no such session to put first, so the call does nothing.
    if (created)
        if (RemoteSessionBinding* host = connection())
            host->prioritize(session);
}

Project RemoteSessionLink::currentProject() const
{
    // The member is a copy taken at construction and may be behind the store, so the store's
    // project is preferred. The copy serves when there is no store or it does not know the id.
    if (const ProjectStore* store = ProjectStore::current())
        if (auto known = store->project(project.id))
            return *known;
    return project;
}

std::optional<QStringList> RemoteSessionLink::capabilities() const
{
    // Nothing is returned until the host's capabilities are known, which keeps "not read yet"
    // apart from a known but empty list.
    const RemoteSessionBinding* host = connection();
    if (!host || host->capabilities().kind != RemoteSessionBinding::CapabilityState::Kind::known)
        return std::nullopt;
    QStringList names(host->capabilities().names.begin(), host->capabilities().names.end());
    // Sorting makes the same set of names give the same list, whatever order the host's set
    // yields.
    names.sort();
    return names;
}

QString RemoteSessionLink::titleKey(const QUuid& sessionID) const
{
    // The key joins host and session, so the same session id on two hosts has two titles. Host
    // "h1" gives "remoteSessionTitle.h1." and the session's id; a project without a host leaves
    // that middle part empty.
    return QStringLiteral("remoteSessionTitle.") + project.hostID.value_or(QString()) + QLatin1Char('.')
        + uuidText(sessionID);
}

std::optional<QString> RemoteSessionLink::localTitle(const QUuid& sessionID,
                                                     const std::optional<QString>& serverTitle) const
{
    // Decides whether a title stored here still overrides the host's. Despite being const, the
    // method may delete the stored title from the defaults.
    Defaults& defaults = Defaults::standard();
    const auto stored = defaults.storedString(titleKey(sessionID));
    if (!stored)
        return std::nullopt;
    const RemoteSessionBinding* host = connection();
    // The stored title is dropped once a host that keeps titles reports the same one; from then on
    // the host's title counts. With "B" stored and "A" reported, "B" stays in force. An absent
    // server title never equals a stored one, so it also leaves the override in place.
    if (serverTitle == stored && host && host->capabilities().has(QStringLiteral("session-titles"))) {
        defaults.remove(titleKey(sessionID));
        return std::nullopt;
    }
    return stored;
}

// ---- Creation ------------------------------------------------------------------------------

void RemoteSessionLink::beginCreate(HarnessSession& session)
{
    // Starts creation ahead of the first turn. Without an active, live host it returns quietly,
    // whereas create() would fail with a not-connected error that the handler below would show.
    RemoteSessionBinding* host = binding && binding->active ? binding.data() : nullptr;
    if (!host && project.hostID)
        if (RemoteSessionBinding* registered = RemoteSessionBinding::of(*project.hostID);
            registered && registered->active)
            host = registered;
    if (!host || !host->isLive())
        return;
    const std::weak_ptr<RemoteSessionLink> weak = weak_from_this();
    const QPointer<HarnessSession> mirror(&session);
    create(session).onFailed(&session, [weak, mirror](const std::exception& error) {
        const auto link = weak.lock();
        // The creation may fail after the session was closed here; its error is then not shown.
        if (link && mirror && !link->closed)
            mirror->remoteError(error);
    });
}

QFuture<void> RemoteSessionLink::create(HarnessSession& session)
{
    // Creates the session on the host at most once at a time. The checks run in order: a closed
    // link refuses, a created one is done, a running creation is joined, and only then is a new
    // one started.
    if (closed)
        return failedLinkFuture(std::make_exception_ptr(HostError::cancelled()));
    if (created)
        return readyLinkFuture();
    if (m_creating)
        return m_creationWaiters.wait();
    // The project's session list must have been read first, except for a session with a design
    // context, which may be created without it.
    RemoteSessionBinding* host = connection();
    if (!host || !host->isLive()
        || (!RemoteSessionLoading::state(project.id).knowsList && !session.designContext))
        return failedLinkFuture(std::make_exception_ptr(SessionRuntimeError::notConnected()));
    m_creating = true;
    // The caller's own wait is taken before the steps start, so it is among those told of the
    // outcome, as are callers that join later.
    QFuture<void> made = m_creationWaiters.wait();
    const std::weak_ptr<RemoteSessionLink> weak = weak_from_this();
    // Done either way: after a failure the next turn tries again.
    creationSteps(session, *host).then(&session, [weak](QFuture<void> steps) {
        const auto link = weak.lock();
        if (!link)
            return;
        // The flag is cleared before the waiters hear of the result. A waiter that calls create()
        // again after a failure then starts a new attempt instead of joining the one that just
        // ended.
        link->m_creating = false;
        try {
            // The steps are already finished here, so this does not block; it rethrows their
            // error, if there was one, for the catch below to pass to the waiters.
            steps.waitForFinished();
            link->m_creationWaiters.finish();
        } catch (...) {
            link->m_creationWaiters.fail(std::current_exception());
        }
    });
    return made;
}

QFuture<void> RemoteSessionLink::creationSteps(HarnessSession& session, RemoteSessionBinding& host)
{
    // Runs the requests in sequence: capabilities where needed, project registration, session
    // creation, then the reply applied to the mirror. The link, mirror and binding are held
    // weakly, because any of them may go away between two replies, and each step checks those it
    // uses.
    const std::weak_ptr<RemoteSessionLink> weak = weak_from_this();
    const QPointer<HarnessSession> mirror(&session);
    const QPointer<RemoteSessionBinding> held(&host);
    // Only an agy session's account depends on the host's capabilities.
    QFuture<std::optional<QStringList>> capabilityList;
    if (session.provider() == HarnessProvider::gemini) {
        capabilityList = host.readCapabilities(false).then(&session, [](const RemoteSessionBinding::CapabilityState& state) {
            // An unknown state means the account cannot be chosen, so creation stops before
            // anything is registered on the host.
            if (state.kind == RemoteSessionBinding::CapabilityState::Kind::unknown)
                throw SessionRuntimeError::notConnected();
            QStringList names(state.names.begin(), state.names.end());
            names.sort();
            return std::optional(names);
        });
    } else {
        // The empty optional tells the profile lookup that no capabilities were read, as opposed
        // to a host that reported none.
        capabilityList = QtFuture::makeReadyFuture(std::optional<QStringList>());
    }
    // One copy serves both requests, so the session is created under the same project id that was
    // registered, even if the link's project changes in between.
    const Project announced = project;
    return capabilityList
        .then(&session,
              [weak, mirror, held, announced](const std::optional<QStringList>& capabilities) {
                  const auto link = weak.lock();
                  if (!link || !mirror || !held || !held->client)
                      throw HostError::cancelled();
                  const HostdProjectRegisterRequest registration {announced.path, announced.name,
                                                                  QStringLiteral("project")};
                  HarnessSession& session = *mirror;
                  // The account comes from a project's settings: a design agent with a work
                  // project uses that one, and other sessions use the store's current version of
                  // their own.
                  const Project accounts = session.isDesignAgent && session.designWorkProject()
                      ? *session.designWorkProject()
                      : link->currentProject();
                  const std::optional<QString> profile
                      = RemoteEngineAccounts::profileName(session.provider(), accounts, capabilities);
                  // Optional fields are set only when the session has a value for them, so an
                  // empty model or effort, for example, is left out of the request rather than
                  // sent as an empty string.
                  HostdSessionCreateRequest request;
                  request.engine = toString(session.provider());
                  request.id = session.id;
                  request.parent = session.parentID;
                  if (session.kind)
                      request.kind = toString(*session.kind);
                  request.name = session.name();
                  if (const QString model = session.effectiveRole().model; !model.isEmpty())
                      request.model = model;
                  request.permission = toString(session.permission());
                  request.profile = profile;
                  request.replyLanguage = session.userLanguage();
                  if (session.designContext)
                      request.designID = session.designContext->designID;
                  if (session.isMeeting)
                      request.meeting = true;
                  const ProjectStore* store = ProjectStore::current();
                  const auto stored = store ? store->project(session.projectID) : std::nullopt;
                  // The session's own override comes first, then the stored project's setting. If
                  // the store does not hold the project, the request carries an explicit false.
                  request.profileConnectors = session.profileConnectorsOverride
                      ? session.profileConnectorsOverride
                      : stored ? stored->profileConnectors : std::optional(false);
                  if (const QString effort = session.selectedMainRole().effort; !effort.isEmpty())
                      request.effort = effort;
                  HostdClient& client = *held->client;
                  // The project must be registered before the session, since the second request
                  // names the project's id.
                  return client
                      .send(HostdRoutes::registerProject(announced.id, registration))
                      .then(mirror.data(),
                            [held, announced, request](const QByteArray&) {
                                // The connection can be lost while the registration is under way,
                                // so the binding and its client are checked again before the
                                // second request.
                                if (!held || !held->client)
                                    throw HostError::notConnected();
                                return held->client->createSession(announced.id, request, std::nullopt);
                            })
                      .unwrap()
                      .then(mirror.data(), [weak, mirror, profile](const Json& object) {
                          const auto link = weak.lock();
                          if (!link || !mirror)
                              return;
                          // The link counts as created only after the host's reply. An error in an
                          // earlier step leaves the flag false, so a later create() runs the steps
                          // again.
                          link->created = true;
                          link->isPlaceholder = false;
                          // The outer optional is set even if the profile itself is empty, so
                          // "created without a profile" can be told from "no profile recorded
                          // yet".
                          link->profile = std::optional<std::optional<QString>>(std::in_place, profile);
                          mirror->applyRemote(object);
                      });
              })
        .unwrap();
}

void RemoteSessionLink::didClose()
{
    // From here on say() and create() refuse. Finishing the waiters releases whatever is still
    // held up on them, which would otherwise wait on a session that is gone.
    closed = true;
    m_designIdleWaiters.finish();
}

// ---- Turns ---------------------------------------------------------------------------------

bool RemoteSessionLink::say(HarnessSession& session, const QString& text, bool fromPeer, bool requiresFullAccess)
{
    // Queues a turn and returns at once. True means the turn was accepted into the delivery chain,
    // not that the host has it; later failures appear on the session. False leaves the draft and
    // attachments as they were.
    if (closed)
        return false;
    RemoteSessionBinding* host = connection();
    if (!host || !host->isLive()) {
        // The refusal is shown as an error note in the transcript, and the text stays in the
        // composer to be sent again.
        HarnessItem note(uuidText(QUuid::createUuid()), HarnessItem::Kind::note,
                         QStringLiteral("Not sent — host offline"));
        note.setIsError(true);
        session.appendItem(std::move(note));
        return false;
    }
    // Until the host's list is read the pane shows it loading, not the conversation.
    if (!RemoteSessionLoading::state(project.id).knowsList && !session.designContext)
        return false;
    // A turn from a peer does not carry the attachments waiting in the composer; those belong to
    // the user's next message.
    Turn turn {QUuid::createUuid(), text, fromPeer ? std::vector<HarnessAttachment>() : session.attachments(),
               session.userLanguage(), requiresFullAccess};
    // Blank text is refused only without attachments, so a message made of files alone still goes
    // out.
    if (text.trimmed().isEmpty() && turn.attachments.empty())
        return false;
    // The row is shown before the host answers. Its id comes from the turn, which is how
    // delivered() and rollBack() find it again in both lists.
    const HarnessItem row(turn.rowID(), HarnessItem::Kind::user, HarnessSession::transcript(text, turn.attachments));
    session.remoteUpsert(row);
    pendingItems.push_back(row);
    // Only the user's own message empties the composer; one from a peer must not erase what the
    // user is typing.
    if (!fromPeer) {
        session.setAttachments({});
        session.setDraft(QString());
    }
    const std::weak_ptr<RemoteSessionLink> weak = weak_from_this();
    const QPointer<HarnessSession> mirror(&session);
    const QPointer<RemoteSessionBinding> held(host);
    // Each delivery waits for the one before it, failed or not.
    m_delivery = m_delivery
                     .then(&session,
                           [weak, mirror, held, turn] {
                               // A turn whose link or mirror has gone by the time its place comes
                               // is skipped with a finished future, so the chain still ends
                               // normally.
                               const auto link = weak.lock();
                               return link && mirror ? link->deliver(*mirror, held, turn) : readyLinkFuture();
                           })
                     .unwrap()
                     .onFailed([] {})
                     .onCanceled([] {});
    return true;
}

QFuture<void> RemoteSessionLink::deliver(HarnessSession& session, const QPointer<RemoteSessionBinding>& host,
                                         const Turn& turn)
{
    // The host was live when the turn was queued, but earlier deliveries may have taken long
    // enough for it to drop out, so it is checked again.
    if (!host || !host->isLive()) {
        session.remoteError(SessionRuntimeError::notConnected());
        return readyLinkFuture();
    }
    const std::weak_ptr<RemoteSessionLink> weak = weak_from_this();
    const QPointer<HarnessSession> mirror(&session);
    // The shared pointer keeps this client alive through the uploads and the send, even if the
    // binding lets go of it meanwhile.
    const std::shared_ptr<HostdClient> client = host->client;
    const auto failed = [mirror](const std::exception& error) {
        if (mirror)
            mirror->remoteError(error);
    };
    // This is immediate for a session that exists and joins a creation already running. If
    // creation fails, the steps below are skipped and the last handler shows the error.
    return create(session)
        .then(&session,
              [weak, mirror, client, host, turn, failed]() -> QFuture<void> {
                  const auto link = weak.lock();
                  if (!link || !mirror || !client)
                      return readyLinkFuture();
                  // What fails before the say takes the turn back to the composer.
                  return link->prepareDesignProfile(*mirror)
                      .then(mirror.data(), [client, turn] { return uploadAll(client, turn.attachments); })
                      .unwrap()
                      .onFailed(mirror.data(),
                                [weak, mirror, turn](const std::exception& error) -> std::vector<UploadedAttachment> {
                                    const auto owner = weak.lock();
                                    if (owner && mirror)
                                        owner->rollBack(*mirror, turn, error);
                                    // Throwing again keeps the send from running with no uploads.
                                    // The distinct type lets the end of the chain swallow it, as
                                    // rollBack() has already shown the real error, and it would
                                    // otherwise appear twice.
                                    throw TurnTakenBack();
                                })
                      .then(mirror.data(),
                            [weak, mirror, client, host, turn](const std::vector<UploadedAttachment>& uploads) {
                                HostdSayRequest request;
                                request.text = turn.text;
                                for (const UploadedAttachment& upload : uploads)
                                    request.attachments.push_back(HostdUploadRef {upload.upload});
                                request.clientTurnID = turn.id;
                                request.replyLanguage = turn.language;
                                if (turn.requiresFullAccess)
                                    request.requiresFullAccess = true;
                                // From here on a failure only shows its error and does not put the
                                // turn back in the composer: a lost reply does not prove that the
                                // host never received the message.
                                return client->send(HostdRoutes::say(mirror->id, request))
                                    .then(mirror.data(), [weak, mirror, host, turn](const QByteArray&) {
                                        const auto owner = weak.lock();
                                        if (owner && mirror)
                                            return owner->delivered(*mirror, host, turn);
                                        return readyLinkFuture();
                                    })
                                    .unwrap();
                            })
                      .unwrap();
              })
        .unwrap()
        .onFailed(&session, [](const TurnTakenBack&) {})
        .onFailed(&session, failed);
}

QFuture<void> RemoteSessionLink::delivered(HarnessSession& session, const QPointer<RemoteSessionBinding>& host,
                                           const Turn& turn)
{
    // The host's copy of the row may have replaced it already.
    const bool pending = std::any_of(pendingItems.begin(), pendingItems.end(),
                                     [&](const HarnessItem& row) { return row.id() == turn.rowID(); });
    // No pending row means there is nothing left to swap, so no refresh is asked for.
    if (!pending)
        return readyLinkFuture();
    // The local row goes first, and the refresh then brings in the host's items. Without the
    // removal the message could stand in the transcript twice under different ids.
    dropRows(session, pendingItems, turn.rowID());
    if (!host)
        return readyLinkFuture();
    return host->refreshItems(session);
}

void RemoteSessionLink::rollBack(HarnessSession& session, const Turn& turn, const std::exception& error)
{
    // Undoes what say() did: the row leaves both lists, and text and attachments return to the
    // composer.
    dropRows(session, pendingItems, turn.rowID());
    // Text typed since the turn was sent is not overwritten.
    if (session.draft().isEmpty())
        session.setDraft(turn.text);
    // The turn's files come first, then those added since. A turn with [a, b] and a composer now
    // holding [c] gives [a, b, c].
    std::vector<HarnessAttachment> attachments = turn.attachments;
    for (const HarnessAttachment& added : session.attachments())
        attachments.push_back(added);
    session.setAttachments(std::move(attachments));
    // The error must be reported before the check below, which looks for it as the last row of the
    // transcript.
    session.remoteError(error);
    // The note stays through transcript reloads, as every pending row does.
    if (!session.items().empty() && session.items().back().isError())
        pendingItems.push_back(session.items().back());
}

// ---- Host calls ----------------------------------------------------------------------------

void RemoteSessionLink::perform(HarnessSession& session,
                                const std::function<QFuture<void>(const std::shared_ptr<HostdClient>&)>& action)
{
    // Common path of the controls that return nothing: it requires a live host, hands its client
    // to the action and shows the error if the action's future fails. The action is called before
    // perform() returns; only its replies come later.
    RemoteSessionBinding* host = connection();
    if (!host || !host->isLive()) {
        session.remoteError(SessionRuntimeError::notConnected());
        return;
    }
    const QPointer<HarnessSession> mirror(&session);
    action(host->client).onFailed(&session, [mirror](const std::exception& error) {
        if (mirror)
            mirror->remoteError(error);
    });
}

void RemoteSessionLink::stop(HarnessSession& session)
{
    // The action runs within this call, so the reference to the session is still valid when the id
    // is read. Replies that touch the session later go through a QPointer instead.
    perform(session, [&session](const std::shared_ptr<HostdClient>& client) {
        return client->send(HostdRoutes::sessionCommand(session.id, "stop")).then([](const QByteArray&) {});
    });
}

void RemoteSessionLink::drain(HarnessSession& session)
{
    perform(session, [&session](const std::shared_ptr<HostdClient>& client) {
        return client->send(HostdRoutes::sessionCommand(session.id, "drain")).then([](const QByteArray&) {});
    });
}

void RemoteSessionLink::resolve(HarnessSession& session, const QUuid& turnID, bool retry)
{
    const QPointer<HarnessSession> mirror(&session);
    perform(session, [&session, mirror, turnID, retry](const std::shared_ptr<HostdClient>& client) {
        return client->send(HostdRoutes::resolve(session.id, turnID, retry))
            .then(&session, [mirror, turnID](const QByteArray&) {
                // The mirror may have been destroyed or have lost its link while the host
                // answered, and is then left alone.
                if (mirror && mirror->remoteLink)
                    mirror->didResolveRemoteTurn(turnID);
            });
    });
}

void RemoteSessionLink::cancelQueued(HarnessSession& session, const EngineTurn& turn, bool editing)
{
    const std::weak_ptr<RemoteSessionLink> weak = weak_from_this();
    const QPointer<HarnessSession> mirror(&session);
    perform(session, [&session, weak, mirror, turn, editing](const std::shared_ptr<HostdClient>& client) {
        const auto link = weak.lock();
        // One request per turn while it runs.
        if (!link || link->m_cancelling.contains(turn.id))
            return readyLinkFuture();
        // The id is entered before the request goes out and removed by settled() on each outcome.
        // An id left behind would make later attempts to cancel the same turn do nothing.
        link->m_cancelling.insert(turn.id);
        const auto settled = [weak, id = turn.id] {
            if (const auto owner = weak.lock())
                owner->m_cancelling.remove(id);
        };
        return client
            ->sendProfileRequest(HostdRoutes::cancelQueued(session.id, turn.id))
            .then(&session,
                  [mirror, turn, editing, settled](const QByteArray&) {
                      settled();
                      if (mirror)
                          mirror->didCancelRemoteQueuedTurn(turn, editing);
                  })
            .onFailed(&session, [mirror, settled](const HostdClient::Failure& failure) {
                settled();
                // Other failures are passed to the next handler, which rethrows them so that
                // perform() shows them. settled() then runs a second time, which is harmless since
                // removing an absent id has no effect.
                if (failure.kind() != HostdClient::Failure::Kind::hostUpdateRequired)
                    throw failure;
                // This case ends as handled, so the user sees the request to update and not a
                // second error from perform().
                if (mirror)
                    mirror->remoteError(HostError::remote(
                        QStringLiteral("host_update_required"),
                        QStringLiteral("Update Mirovanti host on this server to remove or edit queued messages.")));
            })
            .onFailed(&session, [settled](const std::exception&) {
                settled();
                throw;
            });
    });
}

void RemoteSessionLink::close(HarnessSession& session)
{
    const std::weak_ptr<RemoteSessionLink> weak = weak_from_this();
    const QPointer<HarnessSession> mirror(&session);
    perform(session, [&session, weak, mirror](const std::shared_ptr<HostdClient>& client) {
        const auto link = weak.lock();
        // A creation still running finishes first; its failure ends the close.
        QFuture<void> made = link && link->m_creating ? link->m_creationWaiters.wait() : readyLinkFuture();
        // If the awaited creation fails, the step below is skipped, nothing is sent, and perform()
        // shows the error.
        return made
            .then(&session,
                  [client, mirror] {
                      if (!mirror)
                          return readyLinkFuture();
                      return client->send(HostdRoutes::sessionCommand(mirror->id, "close"))
                          .then(mirror.data(), [mirror](const QByteArray&) {
                              // The mirror is removed only after the host has accepted the close,
                              // so a failed close leaves the session in place.
                              if (mirror)
                                  HarnessSession::removeRemote(*mirror);
                          });
                  })
            .unwrap();
    });
}

QFuture<bool> RemoteSessionLink::answer(HarnessSession& session, const QString& questionID,
                                        const QMap<QString, QString>& answers)
{
    RemoteSessionBinding* host = connection();
    if (!host || !host->isLive()) {
        // The error goes two ways, to the session for display and into the future, so the caller
        // knows the answer did not get through.
        const SessionRuntimeError error = SessionRuntimeError::notConnected();
        session.remoteError(error);
        return QtFuture::makeExceptionalFuture<bool>(std::make_exception_ptr(error));
    }
    const QPointer<HarnessSession> mirror(&session);
    return host->client
        ->send(HostdRoutes::answer(session.id, HostdAnswerRequest {questionID, answers}))
        .then(&session,
              [mirror, questionID](const QByteArray&) {
                  if (mirror) {
                      // The question is taken off only once the host has the answer. It is matched
                      // by id, so others that are open stay.
                      std::vector<UserQuestionRequest> open = mirror->userQuestions();
                      std::erase_if(open, [&](const UserQuestionRequest& request) { return request.id == questionID; });
                      mirror->setUserQuestions(std::move(open));
                      mirror->activityClock.lastActivity = QDateTime::currentDateTimeUtc();
                  }
                  return true;
              })
        .onFailed(&session, [mirror](const std::exception& error) -> bool {
            if (mirror)
                mirror->remoteError(error);
            // Rethrowing keeps the returned future failed; without it the caller would take the
            // answer as delivered.
            throw;
        });
}

QFuture<void> RemoteSessionLink::integrate(HarnessSession& session)
{
    // Unlike the controls above, this does not show errors on the session; they reach the caller
    // through the future alone.
    RemoteSessionBinding* host = connection();
    if (!host || !host->isLive())
        return failedLinkFuture(std::make_exception_ptr(SessionRuntimeError::notConnected()));
    return host->client->send(HostdRoutes::integrate(session.id))
        .then(&session, [](const QByteArray& reply) {
            const Json object = parseJson(reply);
            // A reply that is not an object or lacks a boolean "succeeded" counts as an error, so
            // a malformed answer is not mistaken for a finished integration.
            if (!object.is_object() || !object.contains("succeeded") || !object["succeeded"].is_boolean())
                throw HostError::remote(QStringLiteral("bad_response"),
                                        QStringLiteral("could not decode HostdIntegrateResponse: missing succeeded"));
            // The request itself can succeed while the integration does not. A reply with
            // succeeded false and message "conflict" fails with "conflict"; without a text message
            // the general wording is used.
            if (!object["succeeded"].get<bool>()) {
                const auto message = object.contains("message") && object["message"].is_string()
                    ? QString::fromStdString(object["message"].get<std::string>())
                    : QStringLiteral("Integration failed");
                throw EngineWorkspace::Failure(message);
            }
        });
}

void RemoteSessionLink::rename(HarnessSession& session, const QString& name)
{
    // The title is stored here first, so it holds even if the host is away or cannot keep titles.
    // After quick renames to "A" and "B", "B" is stored at once while the host receives "A", then
    // "B"; localTitle() drops the stored one when the host reports "B".
    Defaults::standard().setValue(titleKey(session.id), name);
    const std::weak_ptr<RemoteSessionLink> weak = weak_from_this();
    const QPointer<HarnessSession> mirror(&session);
    // Renames reach the host one after another, in the order they were made.
    m_rename = m_rename
                   .then(&session,
                         [weak, mirror, name] {
                             // The connection is looked up when this rename's place in the chain
                             // comes, not when it was made, so a host that reconnected in the
                             // meantime is used.
                             const auto link = weak.lock();
                             RemoteSessionBinding* host = link ? link->connection() : nullptr;
                             if (!mirror || !host)
                                 return readyLinkFuture();
                             const QPointer<RemoteSessionBinding> held(host);
                             return host->readCapabilities(false)
                                 .then(mirror.data(),
                                       [mirror, held, name](const RemoteSessionBinding::CapabilityState& state) {
                                           // A host without title support is sent nothing and no
                                           // error is shown; the title stored above goes on
                                           // serving.
                                           if (!mirror || !held || !held->client
                                               || !state.has(QStringLiteral("session-titles")))
                                               return readyLinkFuture();
                                           return held->client
                                               ->send(HostdRoutes::renameSession(mirror->id, name))
                                               .then([](const QByteArray&) {});
                                       })
                                 .unwrap()
                                 .onFailed(mirror.data(), [mirror](const std::exception& error) {
                                     // The error is shown and the failure ends here, so the next
                                     // rename in the chain still runs.
                                     if (mirror)
                                         mirror->remoteError(error);
                                 });
                         })
                   .unwrap()
                   .onFailed([] {})
                   .onCanceled([] {});
}

} // namespace mirovanti
