/*
 * These handlers look up the project or conversation a request names, refuse with a 400 or 409
 * when it is missing or cannot do what is asked, and otherwise act on the session and answer in
 * JSON. Closing, integrating and compacting share one strict lookup, while opening picks a parent
 * to hang the new thread under. Work that has to wait continues on the application object's
 * thread. What was found before a wait may be gone after it, so opening an agent thread looks the
 * project up again and compaction holds its conversation through a guarded pointer.
 */
#include "app/PhoneAPI/PhoneThreadLifecycle.h"

#include "app/Harness/Parts/FutureOutcome.h"
#include "app/Harness/Phone/HarnessBridge.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Models/AgentLibrary.h"
#include "app/Models/Project.h"
#include "app/PhoneAPI/PhoneAPI.h"
#include "app/PhoneAPI/PhoneUploads.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Harness/HarnessWire.h"
#include "core/Host/HostFutures.h"
#include "core/Phone/PhoneInput.h"

#include <QCoreApplication>
#include <QPointer>

namespace mirovanti::PhoneAPI {

namespace {

// The newest root rows a phone compaction keeps in the transcript.
constexpr int keptRootRows = 120;

PhoneResponse noSuchConversation()
{
    return PhoneResponse::error(400, QStringLiteral("no such conversation"));
}

PhoneResponse notQueued()
{
    return PhoneResponse::error(400, QStringLiteral("This message is no longer queued"));
}

// Only the conversation "conversation" names, never the selected one instead.
HarnessSession* namedConversation(const PhoneRequest& request)
{
    const Project* project = PhoneAPI::project(request);
    const std::optional<QUuid> id = parseUuid(request.string("conversation").value_or(QString()));
    // The lookup takes the project's id too. A missing project, an absent or malformed id and an
    // unknown conversation all come out as null.
    return project && id ? HarnessSession::thread(*id, project->id) : nullptr;
}

// An empty string counts as absent: "agent": "" opens a plain thread, and "title": "" leaves the
// name untouched.
std::optional<QString> nonEmpty(const PhoneRequest& request, const char* name)
{
    std::optional<QString> value = request.string(name);
    return value && !value->isEmpty() ? value : std::nullopt;
}

// The conversation a new thread hangs under: the named parent's own parent
// when it is a thread, so choosing a thread opens a sibling of it.
QUuid parentFor(const PhoneRequest& request, const Project& project)
{
    HarnessSession* chosen = nullptr;
    if (const std::optional<QUuid> named = parseUuid(request.string("parent").value_or(QString())))
        chosen = HarnessSession::thread(*named, project.id);
    // An absent, malformed or unknown "parent" is not an error: the first root stands in, or the
    // project's session when the list of roots is empty, so the pointer is set from here on.
    if (!chosen) {
        const std::vector<HarnessSession*> roots = HarnessSession::sessions(project);
        chosen = roots.empty() ? &HarnessSession::session(project) : roots.front();
    }
    // With root R and its thread T, "parent": T gives R, and "parent": R gives R itself because a
    // root has no parent id.
    return chosen->parentID.value_or(chosen->id);
}

Json compactAnswer(const HarnessSession& conversation, bool compacted, bool handoff)
{
    const std::optional<TranscriptCompaction>& record = conversation.archive().compaction;
    const qint64 archived = conversation.archivedRowCount();
    // Either sign of older rows is enough: with 0 archived rows, "hasEarlier" is still true when
    // the archive itself reports more. "compaction" is null until a compaction is on record.
    return { { "conversation", uuidText(conversation.id).toStdString() }, { "compacted", compacted },
        { "handoff", handoff }, { "compaction", record ? record->wireObject() : Json(nullptr) },
        { "archivedRows", archived }, { "hasEarlier", conversation.archive().hasMoreEarlier || archived > 0 } };
}

} // namespace

QFuture<PhoneResponse> threadOpen(const PhoneRequest& request)
{
    const Project* found = PhoneAPI::project(request);
    if (!found)
        return QtFuture::makeReadyFuture(PhoneResponse::error(400, QStringLiteral("no such project")));
    const Project project = *found;
    std::vector<HarnessAttachment> uploads;
    // Attachments are resolved before any thread exists, so a bad one answers 400 and leaves no
    // empty thread behind.
    try {
        uploads = PhoneUploads::resolve(request, project.id);
    } catch (const PhoneInput::Problem& problem) {
        return QtFuture::makeReadyFuture(PhoneResponse::error(400, problem.message()));
    }
    const QString text = request.string("text").value_or(QString());
    const std::optional<QString> title = nonEmpty(request, "title");

    if (const std::optional<QString> agentName = nonEmpty(request, "agent")) {
        // The definitions are read on the host layer's pool; the thread opens on the window's thread.
        return AgentLibrary::library(project.path)
            .read()
            .then(qApp, [request, agentName = *agentName, text, title, uploads](
                            const std::vector<AgentDefinition>& agents) {
                // An unknown agent or an empty text ends here, before a thread is drafted.
                // Attachments alone do not do for an agent, though they are enough for a plain
                // thread.
                const std::optional<AgentDefinition> agent = AgentLibrary::resolve(agentName, agents);
                if (!agent)
                    return PhoneResponse::error(400, QStringLiteral("no such agent"));
                if (text.isEmpty())
                    return PhoneResponse::error(400, QStringLiteral("text is required for an agent"));
                // The project and the parent as they are now: either may have gone while the files were read.
                const Project* still = PhoneAPI::project(request);
                if (!still)
                    return PhoneResponse::error(400, QStringLiteral("no such project"));
                const Project project = *still;
                HarnessSession& thread = HarnessSession::draft(*agent, project, parentFor(request, project));
                thread.setPermission(HarnessPermission::bypassPermissions);
                PhoneUploads::send(text, uploads, thread, false);
                if (title)
                    thread.setName(title);
                return PhoneResponse::ok(HarnessBridge::shared().row(thread));
            });
    }

    const QUuid parent = parentFor(request, project);
    const ThreadKind kind = threadKindTolerant(request.string("kind"));
    HarnessSession* thread = nullptr;
    // A remote thread gets its kind as it is made; a local one is opened first and has its kind
    // and context sharing set afterwards.
    if (project.isRemote()) {
        thread = &HarnessSession::makeRemote(project, parent, false, kind, true, false);
    } else {
        thread = &HarnessSession::open(project, parent, false);
        thread->kind = kind;
        thread->sharesContext = true;
    }
    thread->setPermission(HarnessPermission::bypassPermissions);
    // Saved only after kind and permission are set, so that the stored session can carry them.
    thread->persistSession();
    if (title)
        thread->setName(title);
    // Text or an attachment alone is enough to send a first message; with neither, the thread
    // opens and stays empty.
    if (!text.isEmpty() || !uploads.empty())
        PhoneUploads::send(text, uploads, *thread, false);
    return QtFuture::makeReadyFuture(PhoneResponse::ok(HarnessBridge::shared().row(*thread)));
}

PhoneResponse threadClose(const PhoneRequest& request)
{
    HarnessSession* conversation = namedConversation(request);
    if (!conversation)
        return noSuchConversation();
    // The id is copied first because the answer needs it after the close, when the conversation
    // may no longer exist.
    const QUuid id = conversation->id;
    const std::optional<QUuid> selected = HarnessSession::close(id, conversation->projectID);
    return PhoneResponse::ok({ { "closed", uuidText(id).toStdString() },
        { "selected", selected ? Json(uuidText(*selected).toStdString()) : Json(nullptr) } });
}

QFuture<PhoneResponse> threadIntegrate(const PhoneRequest& request)
{
    HarnessSession* conversation = namedConversation(request);
    if (!conversation)
        return QtFuture::makeReadyFuture(noSuchConversation());
    // The continuation takes the future rather than a value, so it also runs when the integration
    // failed and can turn the failure into a 400 with its text.
    return receivedBy(qApp, conversation->integrateWorkspace()).then(qApp, [](QFuture<void> done) {
        if (const std::exception_ptr failure = futureFailure(done))
            return PhoneResponse::error(400, failureText(failure));
        return PhoneResponse::ok({ { "integrated", true } });
    });
}

QFuture<PhoneResponse> threadCompact(const PhoneRequest& request)
{
    HarnessSession* conversation = namedConversation(request);
    if (!conversation)
        return QtFuture::makeReadyFuture(noSuchConversation());
    // A running turn and a compaction already under way both refuse the request, before any row is
    // touched.
    if (conversation->isBusy() || conversation->transcriptCompactionInProgress())
        return QtFuture::makeReadyFuture(
            PhoneResponse::error(409, QStringLiteral("The conversation is running. Stop it before compacting.")));
    QPointer<HarnessSession> held(conversation);
    // Shared by both paths below: the counts are read when the work has ended, and a conversation
    // destroyed meanwhile answers like an unknown one.
    const auto answer = [held](bool compacted, bool handoff) {
        return held ? PhoneResponse::ok(compactAnswer(*held, compacted, handoff)) : noSuchConversation();
    };
    if (conversation->remoteLink) {
        RemoteSessionBinding* binding = conversation->remoteLink->connection();
        // No connection, a dead one and a host without the "compaction" capability all get the
        // same 409.
        if (!binding || !binding->isLive() || !binding->capabilities().has(QStringLiteral("compaction")))
            return QtFuture::makeReadyFuture(
                PhoneResponse::error(409, QStringLiteral("Update Mirovanti on the server to compact this conversation.")));
        return receivedBy(qApp, conversation->compactRemote()).then(qApp, [answer](QFuture<bool> done) {
            // A failed remote compaction is reported as "compacted": false, not as an error. The
            // result is read only once no failure was found, and "handoff" stays false on this
            // path.
            return answer(!futureFailure(done) && awaitHostResult(done), false);
        });
    }
    // Two stages in order: the transcript is cut down to its newest root rows, then the engine's
    // context is compacted. A failure in the first does not stop the second, so "compacted": false
    // with "handoff": true is a possible answer. The first continuation returns a future itself,
    // which is why the chain ends by unwrapping it.
    return receivedBy(qApp, conversation->compactTranscript(keptRootRows))
        .then(qApp,
            [held, answer](QFuture<bool> transcript) -> QFuture<PhoneResponse> {
                const bool compacted = !futureFailure(transcript) && awaitHostResult(transcript);
                // The conversation can go away between the stages, so it is checked again before
                // the second one uses it.
                if (!held)
                    return QtFuture::makeReadyFuture(noSuchConversation());
                return receivedBy(qApp, held->compactEngineContext(std::nullopt)).then(qApp,
                    [answer, compacted](QFuture<EngineCompactOutcome> engine) {
                        const bool handoff = !futureFailure(engine)
                            && awaitHostResult(engine).kind == EngineCompactOutcome::Kind::compacted;
                        return answer(compacted, handoff);
                    });
            })
        .unwrap();
}

PhoneResponse harnessUnqueue(const PhoneRequest& request)
{
    const auto found = harness(request);
    if (!found)
        return noSuchConversation();
    HarnessSession& conversation = *found->first;
    const std::optional<QUuid> id = parseUuid(request.string("id").value_or(QString()));
    // This dereferences the id, so the id must be tested first, as the condition below does.
    const auto holds = [&id](const std::vector<EngineTurn>& turns) {
        return std::any_of(turns.begin(), turns.end(), [&id](const EngineTurn& turn) { return turn.id == *id; });
    };
    if (!id || !holds(conversation.queuedUserTurns()))
        return notQueued();
    conversation.cancelQueuedTurn(*id);
    // The queue is read again to see whether the cancel took effect. With A and B queued, removing
    // A answers with B alone; if A is still there, the phone gets a 400.
    const std::vector<EngineTurn> left = conversation.queuedUserTurns();
    if (holds(left))
        return PhoneResponse::error(400, QStringLiteral("Could not remove the queued message"));
    return PhoneResponse::ok({ { "removed", true }, { "queued", HarnessWire::queued(left) } });
}

} // namespace mirovanti::PhoneAPI
