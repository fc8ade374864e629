/*
 * Serves requests on conversations as futures and keeps a numbered event log that clients can
 * resume. Each request runs on the runtime's thread, and an exception thrown there ends its
 * future. The first subscriber starts the watching: a sweep follows conversations and logs changed
 * lists, and their change signals add frames. Every frame goes through append, which numbers it,
 * stores it in a bounded ring and passes it to the subscribers. A client returning with an epoch
 * and a position gets the frames it missed, or a greeting with a full snapshot when the ring no
 * longer reaches back that far.
 */
#include "app/Harness/Phone/LocalSessionRuntime.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Parts/HarnessThreads.h"
#include "core/Harness/HarnessWire.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostFutures.h"
#include "app/Harness/Session/RemoteSessionLoading.h"
#include "core/Host/SessionRuntimeError.h"
#include "app/Harness/Phone/HarnessBridge.h"
#include "app/Store/ProjectStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>
#include <QThread>

namespace mirovanti {

namespace {

// Runs `work` on the runtime's thread (at once when already there); its
// result or its exception ends the future.
template <typename Work>
auto onRuntimeThread(QObject* context, Work work) -> QFuture<std::invoke_result_t<Work>>
{
    using Result = std::invoke_result_t<Work>;
    // Shared because `run` is moved away when it is queued, while this function still needs the
    // promise for the returned future.
    auto promise = std::make_shared<QPromise<Result>>();
    promise->start();
    auto run = [promise, work = std::move(work)]() mutable {
        try {
            // A promise of void has no result to add; finishing it is enough.
            if constexpr (std::is_void_v<Result>)
                work();
            else
                promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        // Reached after success and failure alike, so a caller waiting on the future is released
        // in both cases.
        promise->finish();
    };
    // On the same thread the work is done before this returns, so the future is already finished.
    // From another thread it is queued; if the context is destroyed first, the work never runs and
    // the abandoned promise cancels the future.
    if (QThread::currentThread() == context->thread())
        run();
    else
        QMetaObject::invokeMethod(context, std::move(run), Qt::QueuedConnection);
    return promise->future();
}

// Meant for work run by onRuntimeThread, where the exception for an unknown id becomes the failure
// of the request's future.
HarnessSession& runtimeConversation(const QUuid& id)
{
    HarnessSession* session = HarnessSession::thread(id);
    if (!session)
        throw SessionRuntimeError::noSuchSession(id);
    return *session;
}

QByteArray runtimePayload(const Json& payload)
{
    // A payload that cannot be written as text becomes an empty object, so its frame still goes
    // out and the numbering keeps no hole.
    try {
        return QByteArray::fromStdString(payload.dump());
    } catch (const std::exception&) {
        return QByteArrayLiteral("{}");
    }
}

} // namespace

LocalSessionRuntime::LocalSessionRuntime(ProjectStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
    // A numbering no earlier runtime used: resuming across runtimes always greets.
    , m_epoch(uuidText(QUuid::createUuid()))
{
}

LocalSessionRuntime::~LocalSessionRuntime()
{
    // Cut here, while the members the connected lambdas use still exist; QObject's own disconnect
    // would come only after they are destroyed.
    for (const QMetaObject::Connection& connection : std::as_const(m_followed))
        QObject::disconnect(connection);
}

// ---- Summaries --------------------------------------------------------------------------------

SessionSummary LocalSessionRuntime::summary(const HarnessSession& session, const Project& project)
{
    // The bridge's card travels as JSON text beside the plain fields; greet parses that text again
    // for the snapshot.
    return {session.id, project.id, session.parentID, session.title(), session.isBusy(),
            runtimePayload(HarnessBridge::shared().summary(session, project))};
}

std::vector<Project> LocalSessionRuntime::listedProjects() const
{
    // The general project is put in front of the store's list, so its conversations are listed and
    // followed like those of the others.
    std::vector<Project> projects {m_store.general()};
    projects.insert(projects.end(), m_store.projects().begin(), m_store.projects().end());
    return projects;
}

std::vector<SessionSummary> LocalSessionRuntime::summaries(const std::optional<QUuid>& project) const
{
    std::vector<SessionSummary> out;
    // Without a project every one is listed. An id that matches none gives an empty result, which
    // is why list checks the id first.
    for (const Project& listed : listedProjects())
        if (!project || listed.id == *project)
            for (const HarnessSession* session : HarnessSession::conversations(listed.id))
                out.push_back(summary(*session, listed));
    return out;
}

// ---- Requests ---------------------------------------------------------------------------------

QFuture<SessionSummary> LocalSessionRuntime::create(const SessionCreateRequest& request)
{
    // The request is captured by value, as the work may run after the caller's own copy is gone.
    return onRuntimeThread(this, [this, request] {
        const std::optional<Project> project = m_store.project(request.projectID);
        if (!project)
            throw SessionRuntimeError::noSuchProject(request.projectID);
        HarnessSession* made = nullptr;
        // A local project opens a new conversation. For one on a host, a new remote conversation
        // is made only once its list is known; until then the project's session is taken.
        if (!request.parentID) {
            // A top-level conversation takes no kind.
            if (!project->hostID)
                made = &HarnessSession::open(*project, std::nullopt, false);
            else if (RemoteSessionLoading::state(project->id).knowsList)
                made = &HarnessSession::makeRemote(*project, std::nullopt, false, std::nullopt, false, false);
            else
                made = &HarnessSession::session(*project);
        } else {
            // Looked up within this project, so a parent that belongs to another project is
            // refused like an unknown one.
            if (!HarnessSession::thread(*request.parentID, project->id))
                throw SessionRuntimeError::noSuchSession(*request.parentID);
            if (project->hostID) {
                made = &HarnessSession::makeRemote(*project, request.parentID, false, request.kind, true, false);
            } else {
                made = &HarnessSession::open(*project, request.parentID, false);
                // Set by hand for a local child; the remote branch passes the kind and a true flag
                // to makeRemote instead.
                made->kind = request.kind;
                made->sharesContext = true;
            }
        }
        if (request.name)
            made->setName(request.name);
        // Without a prompt, or with an empty one, the conversation is made but nothing is sent.
        if (request.prompt && !request.prompt->isEmpty())
            made->send(*request.prompt, false, false);
        // Follows the new conversation and logs the changed list before the reply is ready,
        // without waiting for the registry's queued signal. It does nothing until a first
        // subscriber has started the watching.
        sweep();
        return summary(*made, *project);
    });
}

QFuture<std::vector<SessionSummary>> LocalSessionRuntime::list(const std::optional<QUuid>& project)
{
    return onRuntimeThread(this, [this, project] {
        // Tells an unknown project, which is an error, from one without conversations, which gives
        // an empty list.
        if (project && !m_store.project(*project))
            throw SessionRuntimeError::noSuchProject(*project);
        return summaries(project);
    });
}

QFuture<SessionPage> LocalSessionRuntime::items(const QUuid& session, const std::optional<QString>& before, int limit)
{
    return onRuntimeThread(this, [session, before, limit] {
        const HarnessSession& conversation = runtimeConversation(session);
        // Every row is converted first and the page is cut from the full array, so the cost grows
        // with the transcript and not with `limit`.
        Json rows = Json::array();
        for (const HarnessItem& row : conversation.items())
            rows.push_back(HarnessWire::fullItem(row));
        Json page = HarnessWire::page(rows, QString::number(limit), before, std::nullopt);
        // "id" holds the project's id; the conversation has a key of its own.
        page["id"] = conversation.projectID;
        page["conversation"] = conversation.id;
        page["parent"] = conversation.parentID ? Json(*conversation.parentID) : Json();
        page["title"] = conversation.title();
        page["busy"] = conversation.isBusy();
        page["queued"] = HarnessWire::queued(conversation.queuedUserTurns());
        // Read with defaults and checked by type below, so a page lacking either key counts as
        // zero items and no more pages instead of throwing.
        const Json items = page.value("items", Json());
        const Json more = page.value("hasMore", Json());
        return SessionPage {conversation.id, items.is_array() ? qint64(items.size()) : 0,
                            more.is_boolean() && more.get<bool>(), QByteArray::fromStdString(page.dump())};
    });
}

// Checks come in order: attachments, conversation, text, then the turn id. The inner work returns
// a future itself, so unwrap joins the two and the caller sees one future that ends with the
// send's outcome.
QFuture<void> LocalSessionRuntime::say(const QUuid& session, const QString& text,
                                       const std::vector<UploadedAttachment>& attachments, const QUuid& clientTurnID)
{
    return onRuntimeThread(this, [this, session, text, attachments, clientTurnID]() -> QFuture<void> {
        if (!attachments.empty())
            throw SessionRuntimeError::unsupported(QStringLiteral(
                "this computer's session runtime takes no attachments; send it from the conversation on the computer"));
        HarnessSession& conversation = runtimeConversation(session);
        if (text.isEmpty())
            throw SessionRuntimeError::unsupported(QStringLiteral("text is required"));
        // A turn delivered before is taken again without sending it twice.
        if (m_seenTurns.contains(clientTurnID))
            return QtFuture::makeReadyFuture();
        if (conversation.isStrandedRemote()) {
            // The person reads why in the transcript; the client learns it was not taken.
            conversation.send(text, false, false);
            throw HarnessSession::RemoteOnlyError();
        }
        // A running conversation, one without a Claude session id and one with a remote link all
        // use sendTaken, which reports later. Only an idle local one with a session id is queued
        // directly, and its answer is known at once.
        const QFuture<bool> taken = conversation.isRunning() || !conversation.claudeSessionID()
                || conversation.remoteLink
            ? conversation.sendTaken(text, false, false)
            // An idle conversation resumes its Claude session with the turn.
            : QtFuture::makeReadyFuture(
                  conversation.enqueueTurn(text, false, conversation.claudeSessionID(), std::nullopt, false));
        // Answered once the send's outcome is known: a restored conversation holds it until its agent is in.
        return receivedBy(this, taken)
            .then(this, [this, asked = QPointer(&conversation), clientTurnID](QFuture<bool> ended) {
                // Only a taken turn counts as delivered; a refused one may come again.
                if (!awaitHostResult(ended))
                    throw SessionRuntimeError::unsupported(asked && asked->startupError()
                            ? *asked->startupError()
                            : QStringLiteral("could not send the message"));
                // Recorded after the outcome and not before: an id stored for a refused turn would
                // make the client's retry look delivered.
                m_seenTurns.insert(clientTurnID);
            });
    }).unwrap();
}

QFuture<void> LocalSessionRuntime::stop(const QUuid& session)
{
    return onRuntimeThread(this, [session] { runtimeConversation(session).interrupt(); });
}

QFuture<void> LocalSessionRuntime::close(const QUuid& session)
{
    return onRuntimeThread(this, [session] {
        // The lookup comes first so that an unknown id fails the request; the ids passed on are
        // the conversation's own.
        HarnessSession& conversation = runtimeConversation(session);
        HarnessSession::close(conversation.id, conversation.projectID);
    });
}

QFuture<IntegrationResult> LocalSessionRuntime::integrate(const QUuid& session)
{
    return onRuntimeThread(this, [session] {
               // The continuation runs only if the integration succeeded. A failure passes by it
               // as the future's exception, so a returned result always has true.
               return runtimeConversation(session).integrateWorkspace().then(
                   [] { return IntegrationResult {true, std::nullopt}; });
           })
        .unwrap();
}

QFuture<void> LocalSessionRuntime::answer(const QUuid& session, const QString& questionID,
                                          const QMap<QString, QString>& answers)
{
    return onRuntimeThread(this, [this, session, questionID, answers] {
               HarnessSession& conversation = runtimeConversation(session);
               // A reference into the conversation's own list, so the iterator found in it is used
               // only before the answer is handed over, which may change that list.
               const auto& open = conversation.userQuestions();
               const auto question = std::find_if(open.begin(), open.end(), [&](const UserQuestionRequest& request) {
                   return request.id == questionID;
               });
               if (question == open.end())
                   throw SessionRuntimeError::noSuchQuestion(questionID);
               // Tested before anything is sent, so answers that do not fit leave the question
               // open for another try.
               if (!question->accepts(answers))
                   throw SessionRuntimeError::invalidAnswer();
               // The request succeeds only once delivery is confirmed; a result of false is turned
               // into an error for the caller.
               return receivedBy(this, conversation.answerQuestionDelivered(questionID, answers))
                   .then(this, [](bool delivered) {
                       if (!delivered)
                           throw SessionRuntimeError::unsupported(QStringLiteral("could not send the answer"));
                   });
           })
        .unwrap();
}

// ---- The event feed ---------------------------------------------------------------------------

std::shared_ptr<RuntimeFrameStream> LocalSessionRuntime::events(const std::optional<quint64>& since,
                                                                const std::optional<QString>& epoch)
{
    auto stream = std::make_shared<RuntimeFrameStream>();
    const QUuid subscriber = QUuid::createUuid();
    const QPointer<LocalSessionRuntime> self(this);
    // The removal is posted to the application object and not to the runtime, which may be gone
    // when the stream ends; the guarded pointer is then tested there.
    stream->onTermination = [self, subscriber] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, subscriber] {
                if (self)
                    self->m_subscribers.remove(subscriber);
            },
            Qt::QueuedConnection);
    };
    // Held weakly so that the queued attach does not keep alive a stream its reader has already
    // dropped.
    const std::weak_ptr<RuntimeFrameStream> weak = stream;
    // The stream is handed over at once; frames come once the subscriber is attached.
    QMetaObject::invokeMethod(
        this,
        [self, weak, subscriber, since, epoch] {
            if (const auto attached = weak.lock(); self && attached)
                self->attach(subscriber, attached, since, epoch);
        },
        Qt::QueuedConnection);
    return stream;
}

void LocalSessionRuntime::attach(const QUuid& subscriber, const std::shared_ptr<RuntimeFrameStream>& stream,
                                 const std::optional<quint64>& since, const std::optional<QString>& epoch)
{
    // Comes before the position is read, so the lists are known and the conversations followed by
    // the time the client is told where it stands.
    watch();
    // A `since` ahead of the log's own position is not a place in this log.
    if (since && epoch && *epoch == m_epoch && *since <= m_seq) {
        // Compared as since + 1 < oldest without overflowing at the largest value.
        const bool gap = m_ring.empty() ? *since < m_seq : *since < m_ring.front().seq - 1;
        // With frames 5 to 9 in the ring, a client at 4 misses nothing (4 < 5 - 1 is false) and
        // gets 5 to 9. A client at 3 lacks frame 4, which is gone, so it is told to resync and
        // receives a snapshot.
        if (gap) {
            stream->yield({m_seq, QStringLiteral("resync"),
                           runtimePayload({{"epoch", m_epoch}, {"resync", true}, {"seq", m_seq}})});
            greet(*stream);
        } else {
            // A client already at the newest number matches no frame and receives nothing until
            // the next change.
            for (const RuntimeFrame& frame : m_ring)
                if (frame.seq > *since)
                    stream->yield(frame);
        }
    } else {
        greet(*stream);
    }
    // Added last, so missed frames or the greeting come ahead of new ones. Nothing is lost
    // between, as append runs on this same thread.
    m_subscribers.insert(subscriber, stream);
}

void LocalSessionRuntime::greet(RuntimeFrameStream& stream) const
{
    // Both greeting frames repeat the current number without using up a new one, so the next
    // logged frame is m_seq + 1 and a client can resume from the number it got here.
    stream.yield({m_seq, QStringLiteral("hello"), runtimePayload({{"epoch", m_epoch}, {"resync", false}, {"seq", m_seq}})});
    Json cards = Json::array();
    for (const SessionSummary& summary : summaries(std::nullopt)) {
        try {
            // Parsed back so that the snapshot is an array of objects and not of strings that hold
            // JSON.
            cards.push_back(parseJson(summary.json));
        } catch (const DecodeError&) {
            // A card that does not read back is left out.
        }
    }
    stream.yield({m_seq, QStringLiteral("session.snapshot"), runtimePayload(cards)});
}

void LocalSessionRuntime::watch()
{
    // A second connection would run the sweep twice for each registry change.
    if (m_watching)
        return;
    m_watching = true;
    // The sweep runs after the change that was announced.
    connect(&HarnessThreads::shared(), &HarnessThreads::revisionChanged, this,
            [this] { QMetaObject::invokeMethod(this, &LocalSessionRuntime::sweep, Qt::QueuedConnection); });
    // Runs directly, so the present lists are recorded before the first subscriber is greeted and
    // later differences can be told from them.
    sweep();
}

void LocalSessionRuntime::sweep()
{
    if (!m_watching)
        return;
    // The ids of all listed projects, needed in full before the loop at the end decides which
    // conversations are gone.
    QSet<QUuid> all;
    for (const Project& project : listedProjects()) {
        const std::vector<HarnessSession*> list = HarnessSession::conversations(project.id);
        QSet<QUuid> ids;
        for (const HarnessSession* session : list)
            ids.insert(session->id);
        all.unite(ids);
        // The first sweep that sees a project makes no frame for it.
        if (const auto known = m_known.constFind(project.id); known != m_known.cend() && *known != ids)
            append(QStringLiteral("harness.threads"), {{"harness", project.id}});
        m_known.insert(project.id, ids);
        for (HarnessSession* session : list)
            if (!m_followed.contains(session->id))
                follow(*session);
    }
    // The step is made inside the loop because erase already returns the next entry; a further
    // step in the header would skip one.
    for (auto followed = m_followed.begin(); followed != m_followed.end();) {
        if (all.contains(followed.key())) {
            ++followed;
            continue;
        }
        QObject::disconnect(followed.value());
        // A frame still queued for this id finds it no longer followed and is dropped. Clearing
        // the mark lets the id be scheduled again should it come back.
        m_pending.remove(followed.key());
        followed = m_followed.erase(followed);
    }
}

void LocalSessionRuntime::follow(HarnessSession& session)
{
    // Guarded, and the id copied, because the queued frame may run after the conversation is
    // destroyed.
    const QPointer<HarnessSession> followed(&session);
    const QUuid id = session.id;
    m_followed.insert(id, connect(&session, &HarnessSession::changed, this, [this, followed, id] {
        // Many changes in one turn of the event loop make one frame, after them.
        if (m_pending.contains(id))
            return;
        // Three changes before control returns to the event loop find this mark after the first,
        // so one frame is made with the state after the third.
        m_pending.insert(id);
        QMetaObject::invokeMethod(
            this,
            [this, followed, id] {
                // Cleared before the frame is built, so a change from here on schedules a frame of
                // its own.
                m_pending.remove(id);
                if (!followed || !m_followed.contains(id))
                    return;
                append(QStringLiteral("harness.changed"),
                       {{"conversation", id},
                        {"busy", followed->isBusy()},
                        {"queued", HarnessWire::queued(followed->queuedUserTurns())}});
            },
            Qt::QueuedConnection);
    }));
}

void LocalSessionRuntime::append(const QString& event, const Json& payload)
{
    // The number is raised before use and only here, so frames in the ring are consecutive. The
    // gap test in attach relies on that when it looks at the oldest frame alone.
    const RuntimeFrame frame {++m_seq, event, runtimePayload(payload)};
    // Stored even when nobody listens, so that a client which was away can catch up.
    m_ring.push_back(frame);
    // The oldest frames go first; a client whose position falls behind them gets a resync in
    // attach.
    while (m_ring.size() > ringSize)
        m_ring.pop_front();
    for (auto subscriber = m_subscribers.begin(); subscriber != m_subscribers.end();) {
        const auto stream = subscriber->lock();
        // A subscriber is dropped when its stream is gone or no longer accepts the frame, so the
        // list is tidied even before a queued removal arrives.
        if (stream && stream->yield(frame))
            ++subscriber;
        else
            subscriber = m_subscribers.erase(subscriber);
    }
}

} // namespace mirovanti
