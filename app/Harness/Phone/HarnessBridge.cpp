/*
 * Turns the state of conversations into JSON events and push alerts for the phone. A sweep
 * compares each project's conversations with the set seen before, follows the new ones and drops
 * those that are gone. A change of a followed conversation arms one delayed publish, which sends
 * streamed text first, then the change event, then an alert if a turn has ended. The maps in Feed
 * carry what was last sent or seen from one call to the next. The stall test writes to Feed as
 * well, so building a card or a row can start the stall clock and arm a re-check.
 */
#include "app/Harness/Phone/HarnessBridge.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Parts/HarnessThreads.h"
#include "app/Models/AgentLibrary.h"
#include "app/Models/Project.h"
#include "app/Remote/PhoneServer.h"
#include "app/Remote/PushCenter.h"
#include "app/Store/ProjectStore.h"
#include "core/Harness/HarnessText.h"
#include "core/Harness/HarnessWire.h"

#include <QPointer>
#include <algorithm>

namespace mirovanti {

// State kept between calls, keyed by conversation except for `known`, which is keyed by project. A
// new map keyed by conversation must also be cleared in forget, or its entry outlives the
// conversation.
struct HarnessBridge::Feed {
    // The context of every connection of the feed, so they end with it.
    QObject context;
    // Doubles as the set of conversations already followed: sweep connects only ids missing here,
    // so one change never arrives twice.
    QHash<QUuid, QMetaObject::Connection> followed;
    // Whether the conversation was busy at its last publish, or at follow before the first one. An
    // alert needs this old value to see the step from busy to idle.
    QHash<QUuid, bool> wasBusy;
    // The one publish a burst of changes waits for.
    QHash<QUuid, std::shared_ptr<void>> pending;
    // Has an entry only while the server lists the conversation among those whose text is
    // streamed.
    QHash<QUuid, HarnessItemDeltas> deltas;
    // A missing entry means nothing was published yet, which differs from an empty list: the first
    // publish carries the field even when there are no questions. The queue ids below work the
    // same way.
    QHash<QUuid, QStringList> publishedQuestionIDs;
    QHash<QUuid, QList<QUuid>> publishedQueueIDs;
    // Each project's conversations as the last sweep saw them.
    QHash<QUuid, QSet<QUuid>> known;
    // When each stalled queue was first seen stalled, and its pending re-check.
    QHash<QUuid, QDateTime> continuationSince;
    QHash<QUuid, std::shared_ptr<void>> continuationTasks;
    std::shared_ptr<void> poll;
    bool started = false;
};

namespace {

constexpr std::chrono::milliseconds sweepInterval { 1000 };
// The wait runs from the first change of a burst and later changes do not extend it, so a steadily
// streaming conversation publishes about 1000 / 125 = 8 times a second at most through schedule.
constexpr std::chrono::milliseconds publishDelay { 125 };
constexpr std::chrono::milliseconds recheckDelay { 1000 };
constexpr qsizetype alertCharacters = 240;

} // namespace

HarnessBridge& HarnessBridge::shared()
{
    // Never destroyed: its timers must not outlive the event loop's end.
    static HarnessBridge* bridge = new HarnessBridge({ []() -> PhoneServer& { return PhoneServer::shared(); },
                                                       []() -> PushCenter& { return PushCenter::shared(); } });
    return *bridge;
}

HarnessBridge::HarnessBridge(Services services)
    : m_services(std::move(services))
    , m_feed(std::make_unique<Feed>())
{
}

// Defined here because the header only declares Feed, and the unique_ptr needs the complete type
// to delete it.
HarnessBridge::~HarnessBridge() = default;

void HarnessBridge::start()
{
    // A second call would add a second connection and a second chain of timers.
    if (m_feed->started)
        return;
    m_feed->started = true;
    armSweep();
    // Queued, so the sweep reads the registry after the code that changed it has returned to the
    // event loop.
    QObject::connect(&HarnessThreads::shared(), &HarnessThreads::revisionChanged, &m_feed->context,
                     [this] { sweep(); }, Qt::QueuedConnection);
    // Fills `known` at once, so a conversation added before the first timer tick is already
    // reported as a change.
    sweep();
}

void HarnessBridge::armSweep()
{
    // Each firing arms the next before it sweeps, so the one-shot timer repeats even when the
    // sweep returns early for lack of a store.
    m_feed->poll = m_services.clock.after(sweepInterval, [this] {
        armSweep();
        sweep();
    });
}

void HarnessBridge::sweep()
{
    const ProjectStore* store = ProjectStore::current();
    if (!store)
        return;
    Feed& feed = *m_feed;
    // Collects the ids of every project before anything is dropped; testing against one project's
    // ids would forget the conversations of the others.
    QSet<QUuid> all;
    for (const Project& project : store->projects()) {
        const std::vector<HarnessSession*> conversations = HarnessSession::conversations(project.id);
        QSet<QUuid> ids;
        for (const HarnessSession* conversation : conversations)
            ids.insert(conversation->id);
        all.unite(ids);
        // A project seen for the first time is only recorded. After that a different set is
        // announced: {A, B} becoming {A} or {A, C} broadcasts, while a new order of the same ids
        // does not, as sets are compared.
        if (const auto seen = feed.known.constFind(project.id); seen != feed.known.cend() && *seen != ids)
            m_services.server().broadcast(QStringLiteral("harness.threads"), Json { { "harness", project.id } });
        feed.known.insert(project.id, ids);
        for (HarnessSession* conversation : conversations)
            if (!feed.followed.contains(conversation->id))
                follow(*conversation, project);
    }
    // keys() returns a copy, so forget can remove entries from the map during the loop.
    for (const QUuid& id : feed.followed.keys())
        if (!all.contains(id))
            forget(id);
}

void HarnessBridge::follow(HarnessSession& session, const Project& project)
{
    // The answer is not used: the call starts the stall clock for a conversation that is already
    // stalled when first seen, and which might send no further change.
    queueNeedsContinuation(session, m_services.clock.now());
    // Seeded with the present state, so a turn already running now still raises its alert when it
    // ends.
    m_feed->wasBusy.insert(session.id, session.isBusy());
    // Queued, so the state read is the one after the change.
    m_feed->followed.insert(session.id,
                            QObject::connect(&session, &HarnessSession::changed, &m_feed->context,
                                             [this, conversation = QPointer(&session), project] {
                                                 if (!conversation)
                                                     return;
                                                 // Done at once and not left to the delayed publish,
                                                 // so the stall is timed from the change and not from
                                                 // up to 125 ms later.
                                                 queueNeedsContinuation(*conversation, m_services.clock.now());
                                                 schedule(*conversation, project);
                                             }, Qt::QueuedConnection));
}

// Clears everything held for the id. If the same id turns up again, it is followed as new and its
// first publish carries queue and questions in full.
void HarnessBridge::forget(const QUuid& id)
{
    Feed& feed = *m_feed;
    QObject::disconnect(feed.followed.take(id));
    feed.wasBusy.remove(id);
    feed.continuationSince.remove(id);
    feed.continuationTasks.remove(id);
    feed.pending.remove(id);
    feed.deltas.remove(id);
    feed.publishedQueueIDs.remove(id);
    feed.publishedQuestionIDs.remove(id);
}

void HarnessBridge::schedule(HarnessSession& session, const Project& project)
{
    // Changes at 0, 50 and 120 ms give one publish at about 125 ms, with the state of that moment;
    // a change at 130 ms arms the next.
    if (m_feed->pending.contains(session.id))
        return;
    // The id is captured beside the pointer because the entry must be cleared even when the
    // conversation is gone by the time the timer fires.
    m_feed->pending.insert(session.id, m_services.clock.after(publishDelay, [this, conversation = QPointer(&session),
                                                                             id = session.id, project] {
                               // Taking the entry out first lets a change made during publish arm
                               // a new one, and the local keeps the handle alive until this
                               // callback returns.
                               const std::shared_ptr<void> firing = m_feed->pending.take(id);
                               if (conversation)
                                   publish(*conversation, project);
                           }));
}

void HarnessBridge::publish(HarnessSession& session, const Project& project)
{
    Feed& feed = *m_feed;
    PhoneServer& server = m_services.server();
    const QUuid& id = session.id;
    const std::vector<HarnessItem>& rows = session.items();

    const QString filter = uuidText(id);
    if (std::find(server.conversations().cbegin(), server.conversations().cend(), filter)
        != server.conversations().cend()) {
        // The subscript makes a fresh tracker for the first flush after streaming begins; later
        // flushes continue from what that tracker has recorded.
        HarnessItemDeltas& deltas = feed.deltas[id];
        for (const Json& delta : deltas.flush(rows, id))
            server.itemDelta(delta, id);
    } else {
        // Dropping the tracker makes the next watcher start from a new one and not from a position
        // reached for an earlier watcher.
        feed.deltas.remove(id);
    }

    const bool busy = session.isBusy();
    // The phone is told that text is streaming only if the conversation is busy and its newest row
    // is reply or thinking text; any other newest row gives false.
    const bool textLast = !rows.empty()
        && (rows.back().kind() == HarnessItem::Kind::assistant || rows.back().kind() == HarnessItem::Kind::thinking);
    Json payload = { { "harness", project.id },
                     { "conversation", id },
                     { "parent", session.parentID ? Json(*session.parentID) : Json() },
                     { "busy", busy },
                     { "queueNeedsContinuation", queueNeedsContinuation(session, m_services.clock.now()) },
                     { "items", qint64(rows.size()) },
                     { "latest", rows.empty() ? Json() : Json(rows.back().id()) },
                     { "streamingText", busy && textLast },
                     { "turn", session.turnCount() } };

    const std::vector<EngineTurn> queued = session.queuedUserTurns();
    // Ids are compared in order, so a reordered queue counts as changed, but a turn whose content
    // changes under the same id does not.
    QList<QUuid> queueIDs;
    for (const EngineTurn& turn : queued)
        queueIDs.append(turn.id);
    if (const auto published = feed.publishedQueueIDs.constFind(id);
        published == feed.publishedQueueIDs.cend() || *published != queueIDs) {
        // The field is sent only when the ids differ from those last published; its absence from
        // an event means the queue is unchanged, not empty.
        payload["queued"] = HarnessWire::queued(queued);
        feed.publishedQueueIDs.insert(id, queueIDs);
    }
    QStringList questionIDs;
    for (const UserQuestionRequest& request : session.userQuestions())
        questionIDs.append(request.id);
    if (const auto published = feed.publishedQuestionIDs.constFind(id);
        published == feed.publishedQuestionIDs.cend() || *published != questionIDs) {
        payload["userQuestions"] = HarnessWire::questions(session.userQuestions());
        // Overrides the value set above whenever the questions are sent, which includes the first
        // publish of a conversation, as it has no entry yet.
        payload["streamingText"] = false;
        feed.publishedQuestionIDs.insert(id, questionIDs);
    }
    server.broadcast(QStringLiteral("harness.changed"), payload);

    // Only the step from busy to idle alerts. An id without an entry reads as false, so publishing
    // a conversation that was never followed raises none.
    if (feed.wasBusy.value(id) && !session.isBusy()) {
        // Searches from the end, so rows of other kinds after the last reply do not hide it.
        const auto reply = std::find_if(rows.crbegin(), rows.crend(), [](const HarnessItem& row) {
            return row.kind() == HarnessItem::Kind::assistant;
        });
        // A turn that leaves no reply text ends silently. A child conversation's alert is headed
        // by project name and its own title, a top-level one by the project name alone.
        if (reply != rows.crend() && !reply->text().isEmpty())
            m_services.push().notify(uuidText(project.id),
                                     session.parentID ? project.name + QStringLiteral(" · ") + session.title()
                                                      : project.name,
                                     text::leadingCharacters(reply->text(), alertCharacters));
        feed.wasBusy.insert(id, false);
        return;
    }
    feed.wasBusy.insert(id, session.isBusy());
}

// Asking has effects: the first call that finds a stall stores `now` and returns false, and later
// calls measure from it. With a first sight at 10.000 s, a call at 10.400 s gives false and one at
// 11.000 s gives true.
bool HarnessBridge::queueNeedsContinuation(const HarnessSession& session, const QDateTime& now)
{
    Feed& feed = *m_feed;
    const bool stalled = !session.isBusy() && !session.queuedUserTurns().empty() && session.uncertainTurns().empty();
    // Any break in the stall clears both clock and re-check, so the next stall has to last a full
    // second of its own.
    if (!stalled) {
        feed.continuationSince.remove(session.id);
        feed.continuationTasks.remove(session.id);
        return false;
    }
    const auto since = feed.continuationSince.constFind(session.id);
    if (since != feed.continuationSince.cend())
        return since->msecsTo(now) >= recheckDelay.count();
    // Stored before the timer is armed; later calls find it and return above, so a stall arms a
    // single re-check.
    feed.continuationSince.insert(session.id, now);
    // Needed because a stalled conversation may send no further change, and then nothing else
    // would tell the phone that the second has passed.
    feed.continuationTasks.insert(session.id, m_services.clock.after(recheckDelay, [this, id = session.id,
                                                                                    conversation = QPointer(&session)] {
                                      const std::shared_ptr<void> firing = m_feed->continuationTasks.take(id);
                                      if (conversation)
                                          recheck(*conversation);
                                  }));
    return false;
}

// Runs when the armed second is over and reads the state afresh. Unlike publish, it sends the
// queue every time and leaves the record of published queue ids untouched.
void HarnessBridge::recheck(const HarnessSession& session)
{
    // Without a "harness" key: the phone matches it by conversation.
    m_services.server().broadcast(
        QStringLiteral("harness.changed"),
        Json { { "conversation", session.id },
               { "busy", session.isBusy() },
               { "queueNeedsContinuation", queueNeedsContinuation(session, m_services.clock.now()) },
               { "queued", HarnessWire::queued(session.queuedUserTurns()) } });
}

namespace {

// Keeps a missing text apart from an empty one: the first becomes null, the second an empty
// string.
Json nullable(const std::optional<QString>& text)
{
    return text ? Json(*text) : Json();
}

// The number of user and assistant rows, and the first 140 characters of the
// last assistant row.
std::pair<qint64, QString> messages(const std::vector<HarnessItem>& rows)
{
    qint64 count = 0;
    // Points into `rows` and is used only before this function returns; the caller gets its own
    // string.
    const HarnessItem* last = nullptr;
    for (const HarnessItem& row : rows) {
        if (row.kind() != HarnessItem::Kind::user && row.kind() != HarnessItem::Kind::assistant)
            continue;
        ++count;
        if (row.kind() == HarnessItem::Kind::assistant)
            last = &row;
    }
    return {count, last ? text::leadingCharacters(last->text(), 140) : QString()};
}

} // namespace

// Not const, since the stall test may write to the feed. "turns" counts user and assistant rows
// while "items" counts every row: user, thinking, assistant gives 2 and 3.
Json HarnessBridge::summary(const HarnessSession& session, const Project& project)
{
    const std::vector<HarnessItem>& rows = session.items();
    const auto [turns, last] = messages(rows);
    return {{"id", project.id},
            {"conversation", session.id},
            {"parent", session.parentID ? Json(*session.parentID) : Json()},
            {"project", project.name},
            {"path", project.displayPath()},
            {"title", session.title()},
            {"busy", session.isBusy()},
            {"queueNeedsContinuation", queueNeedsContinuation(session, m_services.clock.now())},
            {"turns", turns},
            {"items", qint64(rows.size())},
            {"queued", HarnessWire::queued(session.queuedUserTurns())},
            {"model", toString(session.model())},
            {"permission", toString(session.permission())},
            {"claudeSession", nullable(session.claudeSessionID())},
            {"last", last},
            {"error", nullable(session.startupError())}};
}

Json HarnessBridge::row(const HarnessSession& session)
{
    const std::vector<HarnessItem>& rows = session.items();
    const auto [turns, last] = messages(rows);
    Json row = {{"conversation", session.id},
                {"parent", session.parentID ? Json(*session.parentID) : Json()},
                {"title", session.title()},
                {"kind", session.kind ? Json(toString(*session.kind)) : Json()},
                {"busy", session.isBusy()},
                {"queueNeedsContinuation", queueNeedsContinuation(session, m_services.clock.now())},
                {"turns", turns},
                {"items", qint64(rows.size())},
                {"queued", HarnessWire::queued(session.queuedUserTurns())},
                {"loading", m_restoring.contains(session.id)},
                {"last", last},
                {"openedBy", session.openedBy ? Json(*session.openedBy) : Json()},
                {"error", nullable(session.startupError())}};
    const std::vector<UserQuestionRequest>& requests = session.userQuestions();
    // Only the first question of the first open request is shown. Both lists are tested, as a
    // request may hold no questions and front() on an empty list is undefined.
    const std::optional<QString> pending = !requests.empty() && !requests.front().questions.empty()
        ? std::optional(requests.front().questions.front().question)
        : std::nullopt;
    const Json fields = cardFields(toString(session.provider()),
                                   session.agent ? std::optional(session.agent->slug) : std::nullopt, session.activity(),
                                   session.integrating(), session.isolatedWorkspace().has_value(),
                                   session.latestWorkerReport(), pending, session.question());
    // Adds the seven card keys to the thirteen above. update overwrites equal keys, so a name used
    // in both places would lose the value set here.
    row.update(fields);
    return row;
}

Json HarnessBridge::cardFields(const QString& engine, const std::optional<QString>& agent,
                               const std::optional<QString>& doing, bool integrating, bool workspace,
                               const std::optional<EngineWorkerReport>& report,
                               const std::optional<QString>& pendingQuestion, const std::optional<QString>& question)
{
    // Stays null without a worker report, so the key is present either way.
    Json reportObject;
    if (report)
        reportObject = {{"status", toString(report->status)},
                        {"summary", text::leadingCharacters(report->summary, 200)},
                        {"files", qint64(report->changedFiles.size())},
                        {"question", nullable(report->unresolvedQuestion)}};
    return {{"engine", engine},
            {"agent", nullable(agent)},
            {"doing", nullable(doing)},
            {"integrating", integrating},
            {"workspace", workspace},
            {"report", std::move(reportObject)},
            {"question", nullable(pendingQuestion ? pendingQuestion : question)}};
}

// Repeated calls with the same value change nothing. forget leaves this set alone, so a
// conversation reads as loading until a call with false.
void HarnessBridge::setRestoring(const QUuid& conversationID, bool restoring)
{
    if (restoring)
        m_restoring.insert(conversationID);
    else
        m_restoring.remove(conversationID);
}

} // namespace mirovanti
