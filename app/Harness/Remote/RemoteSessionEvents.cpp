// The host's events applied to the app, strictly one at a time in arrival
// order: project lists, epochs and resyncs, and each conversation's rows,
// streamed text arriving as deltas at byte offsets.

#include "app/Harness/Session/RemoteSessionBinding.h"

#include "app/Harness/Parts/FutureOutcome.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Harness/Session/RemoteSessionLoading.h"
#include "app/Host/HostdClient.h"
#include "app/Models/Project.h"
#include "app/Models/RemoteRoster.h"
#include "core/Foundation/Defaults.h"
#include "core/Harness/HarnessWire.h"
#include "core/Host/HostdBrainCatalog.h"
#include "core/Host/HostdEvents.h"
#include "core/Host/HostdProjectRoles.h"

#include <QStringDecoder>

namespace mirovanti {

namespace {

QFuture<void> eventDone()
{
    return QtFuture::makeReadyFuture();
}

// A missing key or a value that is not a string gives none, so callers can treat malformed events
// like events about something unknown here.
std::optional<QUuid> eventUuid(const Json& data, const char* key)
{
    const auto value = data.find(key);
    if (value == data.end() || !value->is_string())
        return std::nullopt;
    return parseUuid(QString::fromStdString(value->get<std::string>()));
}

// Reads "rev" from any JSON number. A negative one counts as absent, since the cast would
// otherwise turn it into a huge revision that blocks later deltas.
std::optional<quint64> eventRevision(const Json& object)
{
    const auto rev = object.find("rev");
    if (rev == object.end() || !rev->is_number())
        return std::nullopt;
    // Tested first because the library's is_number_integer also holds for unsigned values, and
    // reading a large one as qint64 could make it negative.
    if (rev->is_number_unsigned())
        return rev->get<quint64>();
    if (rev->is_number_integer())
        return rev->get<qint64>() < 0 ? std::nullopt : std::optional(quint64(rev->get<qint64>()));
    // A fractional number is cut, not rounded: 7.9 gives 7.
    const double value = rev->get<double>();
    return value < 0 ? std::nullopt : std::optional(quint64(value));
}

// The last row with the id, searched from the newest.
std::optional<std::size_t> eventRowIndex(const std::vector<HarnessItem>& rows, const QString& id)
{
    // The index runs one above the row it looks at, because an unsigned counter cannot go below
    // zero to end the loop.
    for (std::size_t index = rows.size(); index > 0; --index)
        if (rows[index - 1].id() == id)
            return index - 1;
    return std::nullopt;
}

} // namespace

// Takes events from the front of the queue until one does not finish at once. m_receiving then
// bars any other call from going on, and that event's callback resumes the queue, which is what
// keeps events in arrival order.
void RemoteSessionBinding::pump()
{
    // A loop, not a chain: events handled at once do not deepen the stack.
    while (!m_receiving && active && !m_events.empty()) {
        const HostdEvent event = std::move(m_events.front());
        m_events.pop_front();
        QFuture<void> applied = receive(event);
        if (applied.isFinished())
            continue;
        m_receiving = true;
        const quint64 run = m_run;
        // The exception is ignored on purpose of order: a failed event still lets the next one
        // through.
        whenFinished(applied, this, [this, run](const std::exception_ptr&) {
            // A callback left from an ended run must not clear the flag or drive the queue of the
            // run that replaced it.
            if (run != m_run)
                return;
            m_receiving = false;
            pump();
        });
    }
}

// Decodes an event and routes it by name. The returned future ends when the event's work has
// ended, and both pump and replay wait on it before the next event. Data that cannot be parsed
// counts as handled, so it cannot hold up the queue.
QFuture<void> RemoteSessionBinding::receive(const HostdEvent& event)
{
    if (!active)
        return eventDone();
    Json data;
    try {
        data = Json::parse(event.data.constBegin(), event.data.constEnd());
    } catch (const Json::exception&) {
        return eventDone();
    }
    if (!data.is_object() && !data.is_array())
        return eventDone();
    // Only the session snapshot reads an array, through `data`. The other handlers get an empty
    // object in that case, so their lookups find nothing.
    const Json payload = data.is_object() ? data : Json::object();
    const QString& name = event.name;
    const quint64 run = m_run;

    if (name == QLatin1String(HostdEventName::projectsChanged))
        return discoverAndRefresh();
    if (name == QLatin1String(HostdBrainCatalog::changedEvent)) {
        const std::optional<QUuid> id = eventUuid(payload, "project");
        if (!id || !project(*id) || !client)
            return eventDone();
        // The host's roster, merged by the later stamps; a failed read changes nothing.
        return client->projectRoles(*id)
            .then(this, [id](const HostdProjectRoles& roster) { RemoteRoster::accept(roster, *id, Defaults::standard()); })
            .onFailed([] {});
    }
    if (name == QLatin1String(HostdEventName::hello))
        return changedEpoch(payload);
    if (name == QLatin1String(HostdEventName::resync))
        return discoverAndRefresh()
            .then(this, [this, run] {
                if (!current(run))
                    return eventDone();
                // Forgotten only after the projects are refreshed and the run is confirmed.
                // Revisions kept from before could make applyDelta drop new deltas as old ones.
                revisions.clear();
                loaded.clear();
                return refreshAll(false);
            })
            .unwrap();
    if (name == QLatin1String(HostdEventName::sessionSnapshot))
        return snapshot(data);
    if (name == QLatin1String(HostdEventName::harnessThreads)) {
        const std::optional<Project> named = projectFor(payload);
        if (!named)
            return eventDone();
        const QUuid projectID = named->id;
        // Receives the future itself, so a failed refresh becomes the project's failed list phase
        // and the event still ends normally.
        return refresh(*named).then(this, [this, run, projectID](QFuture<void> done) {
            if (const std::exception_ptr failure = futureFailure(done); failure && current(run))
                RemoteSessionLoading::state(projectID).setList(RemoteSessionLoading::Phase::failed(failureText(failure)));
        });
    }
    return dispatchConversation(name, payload, event);
}

// Compares the announced epoch with the last one. The projects are refreshed on each hello, while
// the conversations are read again only after a change.
QFuture<void> RemoteSessionBinding::changedEpoch(const Json& data)
{
    const auto announced = data.find("epoch");
    const std::optional<QString> next = announced != data.end() && announced->is_string()
        ? std::optional(QString::fromStdString(announced->get<std::string>()))
        : std::nullopt;
    // The first hello of a binding never counts as a change.
    const bool changed = epoch && next != epoch;
    // Stored before the asynchronous work, so a following hello compares with this one. A hello
    // without an epoch counts as a change if one was known, and the hello after it then does not.
    epoch = next;
    const quint64 run = m_run;
    return discoverAndRefresh()
        .then(this, [this, run, changed] {
            if (!changed || !current(run))
                return eventDone();
            // Revisions are comparable only within one epoch. With 40 on record for a row, a delta
            // numbered 1 from a restarted count would be dropped, because 40 >= 1.
            revisions.clear();
            loaded.clear();
            return refreshAll(false);
        })
        .unwrap();
}

QFuture<void> RemoteSessionBinding::snapshot(const Json& listed)
{
    if (!listed.is_array())
        return eventDone();
    // The whole list is checked before any project is reconciled, so one malformed entry rejects
    // the snapshot instead of leaving it half applied.
    for (const Json& object : listed)
        if (!object.is_object())
            return eventDone();
    // Nothing of a reconcile waits on the host, so the projects go in one pass.
    for (const Project& project : remoteProjects()) {
        std::vector<Json> own;
        for (const Json& object : listed) {
            // A session belongs to the project named by "harness", or by its own "id" when that
            // key is absent. A "harness" that is present but not a string matches no project, with
            // no falling back to "id".
            const auto harness = object.find("harness");
            const std::optional<QUuid> id = harness != object.end() ? eventUuid(object, "harness")
                                                                    : eventUuid(object, "id");
            if (id == project.id)
                own.push_back(object);
        }
        // Called even when `own` is empty, so a project the snapshot does not mention is
        // reconciled against no sessions.
        reconcile(own, project);
    }
    return eventDone();
}

// Finds the mirror an event is for and either applies the event or holds it. Events for a
// conversation without a mirror, or with one linked to another host, are dropped.
QFuture<void> RemoteSessionBinding::dispatchConversation(const QString& name, const Json& data, const HostdEvent& event)
{
    const std::optional<QUuid> id = eventUuid(data, "conversation");
    HarnessSession* mirror = id ? HarnessSession::thread(*id) : nullptr;
    if (!mirror || !mirror->remoteLink || mirror->remoteLink->project.hostID != hostID)
        return eventDone();
    // While the first page is being read, events wait for it, because the page replaces the rows
    // and would undo them. A close needs no rows and goes through at once.
    if (!isLoaded(*mirror) && name != QLatin1String(HostdEventName::sessionClosed)) {
        const RemoteSessionLoading& loading = RemoteSessionLoading::state(mirror->projectID);
        const auto phase = loading.transcripts().constFind(*id);
        if (phase != loading.transcripts().cend() && phase->kind == RemoteSessionLoading::Phase::Kind::loading) {
            // Kept in arrival order; loadItems replays them through receive once its page is in
            // place.
            m_pendingEvents[*id].push_back(event);
            return eventDone();
        }
    }
    return applyConversation(name, data, *mirror);
}

QFuture<void> RemoteSessionBinding::applyConversation(const QString& name, const Json& data, HarnessSession& mirror)
{
    if (name == QLatin1String(HostdEventName::harnessChanged)) {
        mirror.applyRemote(data);
        const auto compacted = data.find("compacted");
        if (compacted == data.end() || !compacted->is_boolean() || !compacted->get<bool>())
            return eventDone();
        // A compaction changes which rows the host holds, so the newest page is read afresh and
        // replaces the mirror's rows instead of being merged.
        return noteFailure(readItems(mirror), mirror);
    }
    if (name == QLatin1String(HostdEventName::itemUpsert)) {
        const auto item = data.find("item");
        if (item == data.end() || !item->is_object())
            return eventDone();
        const std::optional<HarnessItem> row = HarnessWire::itemFromWire(*item);
        if (!row)
            return eventDone();
        mirror.remoteUpsert(localized(*row));
        if (const std::optional<quint64> rev = eventRevision(*item))
            revisions[mirror.id].insert(row->id(), *rev);
        return eventDone();
    }
    if (name == QLatin1String(HostdEventName::itemDelta))
        return applyDelta(data, mirror);
    if (name == QLatin1String(HostdEventName::sessionIdle)) {
        mirror.applyRemote(Json::parse(R"({"busy": false, "phase": "idle"})"));
        return eventDone();
    }
    if (name == QLatin1String(HostdEventName::sessionClosed)) {
        HarnessSession::removeRemote(mirror);
        return eventDone();
    }
    if (name == QLatin1String(HostdEventName::sessionReport)) {
        if (const auto report = data.find("report"); report != data.end() && report->is_object())
            mirror.applyRemoteReport(*report, false);
    }
    return eventDone();
}

// Applies streamed text at a byte offset into the row's UTF-8 form. For a row "Hé", 3 bytes long,
// "y" at offset 3 gives "Héy", at 0 it replaces the text with "y", and at 4 it shows a gap and
// causes a reread. An offset inside the text is only compared with what is there and never
// written.
QFuture<void> RemoteSessionBinding::applyDelta(const Json& data, HarnessSession& mirror)
{
    const auto idValue = data.find("id");
    const auto textValue = data.find("text");
    const auto offsetValue = data.find("offset");
    if (idValue == data.end() || !idValue->is_string() || textValue == data.end() || !textValue->is_string()
        || offsetValue == data.end() || !offsetValue->is_number_integer())
        return eventDone();
    // Refused before the cast below, where a negative offset would become a huge one.
    if (offsetValue->is_number_unsigned() ? false : offsetValue->get<qint64>() < 0)
        return eventDone();
    const std::size_t offset = offsetValue->get<std::size_t>();
    const QString rowID = QString::fromStdString(idValue->get<std::string>());
    const std::string& added = textValue->get_ref<const std::string&>();
    const std::optional<quint64> rev = eventRevision(data);
    const QUuid sessionID = mirror.id;
    // A delta numbered no higher than the row's recorded revision is already included: with 5 on
    // record, 5 is dropped and 6 goes on. Without a revision only the offset decides.
    if (rev) {
        const auto known = revisions.constFind(sessionID);
        if (known != revisions.cend()) {
            const auto last = known->constFind(rowID);
            if (last != known->cend() && *last >= *rev)
                return eventDone();
        }
    }
    const std::optional<std::size_t> index = eventRowIndex(mirror.items(), rowID);
    // A missing row counts as empty text, so only a delta at offset 0 can begin one; a larger
    // offset leads to a reread.
    const QByteArray present = index ? mirror.items()[*index].text().toUtf8() : QByteArray();
    const std::size_t length = std::size_t(present.size());
    // Called only once the delta's text is accounted for, not before a reread, so a failed reread
    // does not mark missed text as received.
    const auto record = [&] {
        if (rev)
            revisions[sessionID].insert(rowID, *rev);
    };

    if (offset > length)
        return refreshOrNote(mirror); // deltas were missed
    if (offset > 0 && offset < length) {
        // Overlapping text already there is a delta applied before.
        const QByteArrayView tail = QByteArrayView(present).sliced(qsizetype(offset));
        // With "Hello" present and offset 3, "lo" matches and is taken as a repeat. "lo!" runs
        // past the end and "xx" differs, so either one leads to a reread.
        if (!tail.startsWith(QByteArrayView(added.data(), qsizetype(added.size()))))
            return refreshOrNote(mirror);
        record();
        return eventDone();
    }
    // Here the offset is either 0 or the full length, so this keeps nothing of the old text or all
    // of it.
    QByteArray joined = present.left(qsizetype(offset));
    joined.append(added.data(), qsizetype(added.size()));
    // An offset that cut a character leaves bytes that are not UTF-8.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(joined);
    if (decoder.hasError())
        return refreshOrNote(mirror);
    if (index) {
        mirror.updateItem(*index, [&](HarnessItem& row) { row.setText(text); });
    } else {
        // The new row is built in wire form so it passes through the same reader as the host's own
        // rows. It is of kind "assistant" unless the delta names another.
        Json wire = {{"id", rowID.toStdString()}, {"kind", "assistant"}, {"text", text.toStdString()}};
        if (const auto kind = data.find("kind"); kind != data.end())
            wire["kind"] = *kind;
        if (const std::optional<HarnessItem> row = HarnessWire::itemFromWire(wire))
            mirror.remoteUpsert(*row);
    }
    record();
    return eventDone();
}

// The way out for a delta that does not fit the text here: the newest rows are read again. The
// event ends only with that read, so later deltas wait for it.
QFuture<void> RemoteSessionBinding::refreshOrNote(HarnessSession& mirror)
{
    return noteFailure(refreshItems(mirror), mirror);
}

QFuture<void> RemoteSessionBinding::noteFailure(QFuture<void> reread, HarnessSession& mirror)
{
    const QPointer<HarnessSession> held(&mirror);
    const quint64 run = m_run;
    // The returned future ends normally even when the reread failed; the failure goes to the
    // mirror instead, if it still exists and the run is current.
    return reread.then(this, [this, held, run](QFuture<void> done) {
        const std::exception_ptr failure = futureFailure(done);
        if (!failure || !held || !current(run))
            return;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            held->remoteError(error);
        }
    });
}

} // namespace mirovanti
