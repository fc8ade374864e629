// Agents follow and steer threads: list, read page by page, speak to within
// the peer budget, close what they opened, and share a session's context.

#include "app/Harness/Commands/ManagerCommands.h"

#include "app/Agent/HarnessPrompts.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/AgentLibrary.h"
#include "core/Agent/BuildJob.h"
#include "core/Sessions/SessionArchive.h"

namespace mirovanti::ManagerCommands {

namespace {

Json threadError(const char* sentence)
{
    return Json { { "error", sentence } };
}

// Resolves the "from" id to a thread; a missing id, one that doesn't parse and one that names no
// thread all come back as null, so callers can't tell these cases apart.
HarnessSession* liveCaller(const Json& body)
{
    const std::optional<QString> from = text(body, "from");
    const std::optional<QUuid> id = from ? parseUuid(*from) : std::nullopt;
    return id ? HarnessSession::thread(*id) : nullptr;
}

// A title is used only once the thread holds items; before that, the receiving side sees the
// neutral wording.
QString shownName(const HarnessSession& thread)
{
    return thread.items().empty() ? QStringLiteral("another thread") : thread.title();
}

// The text falls back to the item's summary when empty, so a row isn't blank just because an item
// has no text of its own. Tool details are added on request only, with input and result each
// clipped to the same limit so one large call can't swell the page.
Json transcriptRow(const HarnessItem& item, bool tools)
{
    Json row { { "kind", toString(item.kind()) }, { "text", item.text().isEmpty() ? item.summary() : item.text() } };
    if (tools && item.kind() == HarnessItem::Kind::tool) {
        constexpr qsizetype toolBytes = 2048;
        row["tool"] = item.name();
        row["input"] = clipped(item.argumentsJSON(), toolBytes);
        row["result"] = clipped(item.result().isEmpty() ? item.summary() : item.result(), toolBytes);
        row["status"] = toString(item.status());
    }
    return row;
}

} // namespace

Json threadList(const Project& project, const std::vector<AgentDefinition>& definitions)
{
    Json threads = Json::array();
    // Taken once, so that the activity times in all rows are measured against the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const HarnessSession* thread : HarnessSession::conversations(project.id)) {
        if (thread->isMeeting)
            continue;
        Json row { { "id", uuidText(thread->id) },
                   { "title", thread->items().empty() ? QStringLiteral("empty") : thread->title() },
                   { "turns", thread->turnCount() },
                   { "working", thread->isBusy() },
                   { "workspace", thread->workspaceLabel() },
                   { "kind", thread->parentID ? "thread" : "session" },
                   { "engine", toString(thread->provider()) } };
        // update overwrites keys already in the row, so its place matters: fields from the
        // activity win over those set above, while "for", "under", "doing" and "error" below win
        // over the activity.
        row.update(thread->threadActivity(BuildJobs::shared().jobs()).fields(now));
        // "kind" above only tells a child thread from a top session; the ThreadKind goes out under
        // "for".
        if (thread->kind)
            row["for"] = toString(*thread->kind);
        if (thread->parentID)
            row["under"] = uuidText(*thread->parentID);
        if (const std::optional<QString> doing = thread->activity())
            row["doing"] = *doing;
        if (const std::optional<QString> failure = thread->startupError(); failure && !failure->isEmpty())
            row["error"] = *failure;
        threads.push_back(std::move(row));
    }
    Json agents = Json::array();
    for (const AgentDefinition& agent : definitions)
        agents.push_back(Json { { "slug", agent.slug },
                                { "name", agent.name },
                                { "description", agent.description },
                                { "kind", toString(agent.kind) } });
    return Json { { "project", project.name }, { "threads", threads }, { "agents", agents } };
}

// Pages backwards from the newest item. Reading can also change the thread: an idle one with an
// empty transcript is refilled from its archived copy first.
Json threadRead(const Json& body, const ThreadReadHooks& hooks)
{
    HarnessSession* thread = namedThread(body);
    if (!thread)
        return threadError("no such thread");
    const qint64 size = std::clamp<qint64>(number(body, "limit").value_or(12), 1, 100);
    // Counts items to skip from the newest end. If "before" is present it wins over "offset", even
    // when it holds no usable number and so counts as 0; negative values become 0 too.
    const qint64 skip = std::max<qint64>(
        body.contains("before") ? number(body, "before").value_or(0) : number(body, "offset").value_or(0), 0);
    const auto toolsFlag = body.find("tools");
    const bool tools = toolsFlag != body.end() && toolsFlag->is_boolean() && toolsFlag->get<bool>();

    std::vector<HarnessItem> transcript = thread->fullTranscript();
    bool restored = false;
    bool loading = false;
    // The archive is consulted only for a thread that has nothing in memory, isn't working or
    // running, and has an engine id to look the copy up by.
    if (transcript.empty() && !thread->isBusy() && !thread->isRunning())
        if (const std::optional<QString> engineID = cliID(*thread)) {
            std::optional<std::vector<HarnessItem>> copy;
            if (hooks.archive) {
                copy = hooks.archive(*thread);
            } else {
                copy = SessionArchive::store(thread->projectID, thread->projectPath)
                           .copiedTranscript(thread->provider(), *engineID, uuidText(thread->id));
            }
            if (copy && !copy->empty()) {
                thread->restoreTranscript(*copy);
                // Read back after restoring so the page shows what the thread now holds; if that
                // is still empty, the copy itself serves this reply.
                transcript = thread->fullTranscript();
                if (transcript.empty())
                    transcript = *copy;
                restored = true;
            } else {
                // With no copy to use, the restore hook may take over; "loading" then tells the
                // reader that the empty page isn't the final answer.
                loading = hooks.restore && hooks.restore(*thread);
            }
        }

    const qint64 total = qint64(transcript.size());
    // With 50 items, a limit of 12 and 12 skipped, end is 38 and start 26, so items 26 to 37 go
    // out, oldest first, and "truncated" is true because 38 - 12 is above 0. Skipping 50 or more
    // gives an empty page.
    const qint64 end = std::max<qint64>(total - skip, 0);
    const qint64 start = std::max<qint64>(end - size, 0);
    Json items = Json::array();
    for (qint64 at = start; at < end; ++at)
        items.push_back(transcriptRow(transcript[size_t(at)], tools));
    Json reply { { "working", thread->isBusy() },
                 { "items", items },
                 { "workspace", thread->workingPath() },
                 { "queued", qint64(thread->queuedTurns().size()) },
                 { "engine", toString(thread->provider()) },
                 { "total", total },
                 { "shown", end - start },
                 { "truncated", end - size > 0 },
                 { "loading", loading } };
    if (restored)
        reply["restored"] = true;
    if (const auto& workspace = thread->isolatedWorkspace()) {
        reply["integration_target"] = workspace->repository;
        reply["baseline"] = workspace->baseline;
    }
    if (const auto& report = thread->latestWorkerReport())
        reply["report"] = report->toJson();
    return reply;
}

Json threadSay(const Json& body)
{
    HarnessSession* target = namedThread(body);
    if (!target)
        return threadError("no such thread");
    const std::optional<QString> message = text(body, "text");
    if (!message)
        return threadError("nothing to say");
    // Read before delivery, since handing over the message may itself make the target busy.
    const bool wasBusy = target->isBusy();

    // Only a live sender other than the target goes through receive, which can refuse the message.
    // With no such sender, it is delivered as a direct turn further down.
    if (HarnessSession* sender = liveCaller(body); sender && sender != target) {
        const QString name = shownName(*sender);
        if (!target->receive(name, sender->id, *message)) {
            // The refusal itself comes from receive; this number only words the reply and has to
            // agree with the limit applied there.
            const int budget = target->kind == ThreadKind::orchestrate ? 60 : 8;
            return Json { { "error", QStringLiteral("that thread has taken %1 messages from other threads since the "
                                                    "person last spoke. Say what you have to them instead.")
                                         .arg(budget) } };
        }
        // Set only after receive accepted the message, so a refused report doesn't count as having
        // told the opener.
        if (sender->openedBy == target->id)
            sender->toldOpener = true;
        if (const auto& steered = target->lastSteeredTurnID())
            return Json { { "sent", uuidText(*steered) }, { "note", "delivered after its current tool call" } };
        // The last enqueued turn counts as this message only if the target was already busy. An
        // uncertain turn is reported as an error, not as queued, so the sender looks before
        // sending it twice.
        if (const auto& queued = target->lastEnqueuedTurnID(); wasBusy && queued) {
            const auto& uncertain = target->uncertainTurns();
            if (std::any_of(uncertain.begin(), uncertain.end(), [&](const EngineTurn& turn) { return turn.id == *queued; }))
                return Json { { "uncertain", uuidText(*queued) },
                              { "error", "delivery is uncertain; inspect the thread before retrying" } };
            return Json { { "queued", uuidText(*queued) }, { "note", "delivered when its current turn ends" } };
        }
        return Json { { "sent", uuidText(target->id) }, { "as", name } };
    }

    // A local thread with a Claude session id gets the message enqueued for that session;
    // remote-linked, stranded and other threads take the plain send.
    if (const std::optional<QString> session = target->claudeSessionID(); session && !target->remoteLink
        && !target->isStrandedRemote())
        target->enqueueTurn(*message, false, *session, std::nullopt, false);
    else
        target->send(*message, false, false);
    return Json { { "sent", uuidText(target->id) } };
}

Json threadClose(const Json& body)
{
    HarnessSession* thread = namedThread(body);
    if (!thread)
        return threadError("no such thread");
    if (!thread->parentID)
        return threadError("that is a session, not a thread — the person closes those");
    const std::optional<QString> from = text(body, "from");
    const std::optional<QUuid> caller = from ? parseUuid(*from) : std::nullopt;
    // threadStart records the caller's id here, so none means the start named no usable caller.
    // This must precede the comparison below: two empty optionals compare equal, and a caller
    // without an id would then pass as the opener.
    if (!thread->openedBy)
        return threadError("the person opened that thread — leave it to them to close");
    if (caller != thread->openedBy)
        return threadError("another agent opened that thread — only its opener closes it");
    // Copied first, so the reply doesn't read through the thread pointer after the close.
    const QUuid id = thread->id;
    HarnessSession::closeWorker(id, thread->projectID);
    return Json { { "closed", uuidText(id) } };
}

Json threadContext(const Json& body, const Project& project)
{
    const HarnessSession* caller = liveCaller(body);
    if (!caller || caller->projectID != project.id)
        return threadError("shared context requires a calling session");
    const std::optional<QString> shared = text(body, "text");
    // It stands in front of every later thread's first turn, so it stays a briefing, not a dump.
    constexpr qsizetype sharedContextLimit = 20000;
    // Checked before writing, so an oversized text leaves the earlier context in place: 20000
    // passes, 20001 is refused. QString counts UTF-16 units, so an emoji may count as two.
    if (shared && shared->size() > sharedContextLimit)
        return Json { { "error", QStringLiteral("a shared context holds at most %1 characters; this one has %2 — keep "
                                                "it to what every thread needs and point to files for the rest")
                                     .arg(sharedContextLimit)
                                     .arg(shared->size()) } };
    // Stored under the parent's id, or the caller's own if it has none, so a session and its child
    // threads write the same context and the last write wins. Without "text" an empty string is
    // written, which the reply reports as cleared.
    if (!HarnessPrompts::setSharedContext(shared.value_or(QString()), project.path,
                                          caller->parentID.value_or(caller->id)))
        return threadError("couldn't write the shared context");
    if (!shared)
        return Json { { "cleared", true } };
    return Json { { "written", shared->size() },
                  { "note", "every thread started under this session begins with this, read from one cached copy "
                            "however many there are. Threads already running keep the briefing they were given." } };
}

} // namespace mirovanti::ManagerCommands
