// The rows of a host's conversations: the newest page read once per
// conversation however many ask, events held back meanwhile replayed
// after it, refreshes merged where they overlap, older pages on request.

#include "app/Harness/Session/RemoteSessionBinding.h"

#include "app/Harness/Parts/FutureOutcome.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Harness/Session/RemoteSessionLoading.h"
#include "app/Host/HostdClient.h"
#include "core/Harness/HarnessWire.h"
#include "core/Harness/TranscriptCompaction.h"

namespace mirovanti {

namespace {

// The newest rows a mirror is filled with.
constexpr int latestPageSize = 200;

QFuture<void> itemsFailed(const HostError& error)
{
    return QtFuture::makeExceptionalFuture(std::make_exception_ptr(error));
}

Json pageItems(const Json& page)
{
    const auto items = page.is_object() ? page.find("items") : page.end();
    return items != page.end() && items->is_array() ? *items : Json::array();
}

// Entries that are not objects or cannot be read as rows are left out, so one bad entry does not
// cost the page.
std::vector<HarnessItem> pageRows(const Json& page)
{
    std::vector<HarnessItem> rows;
    for (const Json& object : pageItems(page))
        if (object.is_object())
            if (auto row = HarnessWire::itemFromWire(object))
                rows.push_back(std::move(*row));
    return rows;
}

// Whether the host holds rows older than the page's.
bool pageHasMore(const Json& page)
{
    const auto more = page.find("hasMore");
    return more != page.end() && more->is_boolean() && more->get<bool>();
}

// How many of the session's rows the host archived, when the page says.
void notePageArchive(const Json& page, HarnessSession& session)
{
    if (const auto archived = page.find("archivedRows"); archived != page.end() && archived->is_number())
        if (session.remoteLink)
            session.remoteLink->archivedRows = archived->get<qint64>();
}

} // namespace

// Takes over what a page says about rows before it. The compaction record is cleared only when the
// page gives null or reports 0 archived rows; a page silent on both leaves it as it was. `reset`
// is for pages that replaced the transcript, where earlier rows loaded before no longer join on.
void RemoteSessionBinding::applyEarlier(const Json& page, HarnessSession& session, bool reset)
{
    notePageArchive(page, session);
    const auto compaction = page.find("compaction");
    std::optional<TranscriptCompaction> record
        = compaction != page.end() ? TranscriptCompaction::fromWire(*compaction) : std::nullopt;
    const auto archived = page.find("archivedRows");
    const bool noneArchived = archived != page.end() && archived->is_number() && archived->get<double>() == 0;
    if (record)
        session.setRemoteCompaction(record);
    else if ((compaction != page.end() && compaction->is_null()) || noneArchived)
        session.setRemoteCompaction(std::nullopt);
    if (!reset)
        return;
    if (!session.archive().earlierItems.empty())
        session.dropEarlier(0);
    if (session.archive().hasMoreEarlier != pageHasMore(page))
        session.setHasMoreEarlier(pageHasMore(page));
}

// Reads one page older than `before` and hands its rows to the caller. The mirror's rows are not
// touched here, only its archived count, and the rows are returned even if the mirror has gone
// meanwhile.
QFuture<RemoteSessionBinding::EarlierPage> RemoteSessionBinding::earlierPage(HarnessSession& session,
                                                                               const QString& before, int limit)
{
    if (!client)
        return QtFuture::makeExceptionalFuture<EarlierPage>(std::make_exception_ptr(HostError::notConnected()));
    const QPointer<HarnessSession> mirror(&session);
    return client->items(session.id, before, limit).then(this, [this, mirror](const Json& page) {
        ++pagesRead;
        if (mirror)
            notePageArchive(page, *mirror);
        std::vector<HarnessItem> rows = pageRows(page);
        for (HarnessItem& row : rows)
            row = localized(row);
        return EarlierPage {std::move(rows), pageHasMore(page)};
    });
}

// Reads the newest page and replaces the mirror's transcript with it. It does not guard against
// parallel reads or hold events back; loadItems adds both.
QFuture<void> RemoteSessionBinding::readItems(HarnessSession& session)
{
    if (!client)
        return itemsFailed(HostError::notConnected());
    const QPointer<HarnessSession> mirror(&session);
    const QUuid id = session.id;
    const quint64 run = m_run;
    return client->items(id, std::nullopt, latestPageSize).then(this, [this, mirror, id, run](const Json& page) {
        ++pagesRead;
        // The page is for the mirror that asked, while it is still the registered one.
        if (!current(run) || !mirror || HarnessSession::thread(id) != mirror)
            return;
        std::vector<HarnessItem> rows = pageRows(page);
        for (HarnessItem& row : rows)
            row = localized(row);
        mirror->restoreTranscript(std::move(rows));
        mirror->applyRemote(page);
        applyEarlier(page, *mirror, true);
        remember(pageItems(page), *mirror);
        // Set only after the page has been applied. A page that came too late returns above and
        // leaves the conversation unmarked.
        loaded.insert(id, mirror);
    });
}

QFuture<void> RemoteSessionBinding::loadItems(HarnessSession& session)
{
    // A closed conversation or an inactive binding is refused as cancelled, without a phase being
    // shown.
    if (!active || (session.remoteLink && session.remoteLink->closed))
        return itemsFailed(HostError::cancelled());
    const QUuid id = session.id;
    // A read already under way is joined: each further caller gets a future of its own that ends
    // with that read.
    if (const auto running = m_itemLoads.constFind(id); running != m_itemLoads.cend())
        return (*running)->wait();
    auto load = std::make_shared<FutureWaiters<void>>();
    m_itemLoads.insert(id, load);
    QFuture<void> ended = load->wait();
    const QUuid projectID = session.projectID;
    // Must precede the read, since this phase is what makes dispatchConversation hold events back.
    RemoteSessionLoading::state(projectID).setTranscript(id, RemoteSessionLoading::Phase::loading());
    const quint64 run = m_run;
    whenFinished(readItems(session), this, [this, load, id, projectID, run](const std::exception_ptr& failure) {
        const auto settle = [this, load, id](const std::exception_ptr& outcome) {
            // Removes the entry only while it is still this load's, so a late end cannot drop a
            // newer load registered for the same conversation.
            if (m_itemLoads.value(id) == load)
                m_itemLoads.remove(id);
            if (outcome)
                load->fail(outcome);
            else
                load->finish();
        };
        if (failure) {
            // The held events have no page to build on, so they are dropped; a later load reads
            // the rows afresh.
            m_pendingEvents.remove(id);
            if (active)
                RemoteSessionLoading::state(projectID).setTranscript(id, RemoteSessionLoading::Phase::failed(failureText(failure)));
            settle(failure);
            return;
        }
        // The waiters are released without an error here, so a normal end does not prove that the
        // rows were loaded.
        if (!current(run)) {
            settle({});
            return;
        }
        // Leaves the loading phase before the replay, or dispatchConversation could put the same
        // events back on hold.
        RemoteSessionLoading::state(projectID).setTranscript(id, RemoteSessionLoading::Phase {});
        // What arrived during the read goes through the dispatch now, in order.
        std::vector<HostdEvent> held = m_pendingEvents.take(id);
        // The waiters are released only after the replay, so they see the page with the held
        // events applied.
        replay(std::deque<HostdEvent>(held.begin(), held.end()), [settle] { settle({}); });
    });
    return ended;
}

// Feeds the events to receive one at a time. When one does not finish at once, the rest move into
// its callback and go on from there. Failures do not stop it, and an empty list calls `finished`
// directly.
void RemoteSessionBinding::replay(std::deque<HostdEvent> events, std::function<void()> finished)
{
    while (!events.empty()) {
        QFuture<void> applied = receive(events.front());
        events.pop_front();
        if (applied.isFinished())
            continue;
        whenFinished(applied, this, [this, events = std::move(events), finished](const std::exception_ptr&) {
            replay(events, finished);
        });
        return;
    }
    finished();
}

// Rereads the newest page of a conversation already loaded, keeping older rows where it can. One
// not yet loaded goes through loadItems, which also joins a read under way.
QFuture<void> RemoteSessionBinding::refreshItems(HarnessSession& session)
{
    if (!isLoaded(session))
        return loadItems(session);
    if (!client)
        return itemsFailed(HostError::notConnected());
    const QPointer<HarnessSession> mirror(&session);
    const QUuid id = session.id;
    const quint64 run = m_run;
    return client->items(id, std::nullopt, latestPageSize)
        .then(this,
              [this, mirror, id, run](const Json& page) -> QFuture<void> {
                  ++pagesRead;
                  if (!current(run) || !mirror || HarnessSession::thread(id) != mirror)
                      return QtFuture::makeReadyFuture();
                  std::vector<HarnessItem> rows = pageRows(page);
                  for (HarnessItem& row : rows)
                      row = localized(row);
                  bool reset = true;
                  if (pageHasMore(page)) {
                      // Only the newest part: joined where it overlaps, else read afresh.
                      if (!mirror->mergeRemoteTail(rows))
                          return loadItems(*mirror);
                      // After a merge the earlier rows still join on, so applyEarlier must not
                      // drop them.
                      reset = false;
                  } else {
                      // With nothing older on the host the page is the whole conversation and can
                      // replace the transcript.
                      mirror->restoreTranscript(std::move(rows));
                  }
                  applyEarlier(page, *mirror, reset);
                  mirror->applyRemote(page);
                  remember(pageItems(page), *mirror);
                  return QtFuture::makeReadyFuture();
              })
        .unwrap();
}

void RemoteSessionBinding::prioritize(HarnessSession& session)
{
    if (!active || isLoaded(session))
        return;
    const QPointer<HarnessSession> mirror(&session);
    // Queued, so the load starts from the event loop after the caller has returned. The mirror may
    // be deleted before then, hence the guarded pointer.
    QMetaObject::invokeMethod(
        this,
        [this, mirror] {
            if (mirror)
                loadItems(*mirror).onFailed([] {}); // the failure shows as the transcript's phase
        },
        Qt::QueuedConnection);
}

} // namespace mirovanti
