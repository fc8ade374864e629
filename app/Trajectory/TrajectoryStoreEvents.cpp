/*
 * Derives what is shown from the events already loaded, and reads single events back from the
 * transcript on disk. Backfilling and durations are pure passes over an event list, so a one-off
 * read of another session can run them on a pool thread without a store. Filters, totals and
 * lookups walk the loaded events afresh at each call, so there is no derived state to keep in
 * step. Reading back goes to the thread pool with copies of the path and the event; only the
 * continuation, back on the store's thread, touches the detail cache.
 */
#include "app/Trajectory/TrajectoryStore.h"

#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/ProjectHost.h"

#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

namespace mirovanti {

namespace {

// Takes all it needs as arguments because it runs on pool threads, where the store's members must
// not be read. A host that throws, an empty range and bytes that are not UTF-8 all come back as
// none, so callers cannot tell them apart.
std::optional<QString> readTrajectoryLine(
    BlockingProjectHost& host, const QString& transcript, const TrajectoryEvent& event)
{
    QByteArray bytes;
    try {
        bytes = host.readFileBlocking(transcript, HostByteRange { event.offset, event.offset + event.length });
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (bytes.isEmpty())
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    // The decoder replaces invalid bytes instead of stopping, so only this check tells a damaged
    // line from a good one. The decoding happens on the conversion to QString above, so the check
    // must stay after it.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QFuture<std::vector<TrajectoryEvent>> TrajectoryStore::eventsForSession(
    const QString& sessionID, const QString& projectPath)
{
    // Backfilling comes before the durations: an event still at the distant past would otherwise
    // seem to have lasted until the first real timestamp.
    return QtConcurrent::run([sessionID, projectPath] {
        for (const ClaudeSessionLog& log : ClaudeSessionIndex::sessions(projectPath))
            if (log.id == sessionID)
                return applyDurations(backfillTimestamps(TrajectoryParser::parse(log.url, {}).events));
        return std::vector<TrajectoryEvent> {};
    });
}

// Gives each event without a time the first known one, wherever it stands: unknown, 10:00, unknown
// becomes 10:00 three times. When no event has a time, the list comes back unchanged.
std::vector<TrajectoryEvent> TrajectoryStore::backfillTimestamps(std::vector<TrajectoryEvent> events)
{
    const QDateTime unknown = distantPast();
    const auto first = std::find_if(
        events.begin(), events.end(), [&](const TrajectoryEvent& event) { return event.timestamp > unknown; });
    if (first == events.end())
        return events;
    const QDateTime known = first->timestamp;
    for (TrajectoryEvent& event : events)
        if (event.timestamp == unknown)
            event.timestamp = known;
    return events;
}

// A tool call lasts until its result, any other event until the one after it. With a call at
// second 0, a message at second 1 and the result at second 4, the call gets 4 s and the message 3
// s. A call with no result yet falls back to the next event, and times that run backwards give 0.
// The last event has no duration unless it is an answered call.
std::vector<TrajectoryEvent> TrajectoryStore::applyDurations(std::vector<TrajectoryEvent> events)
{
    QHash<QString, QDateTime> answered; // tool-use id → its last result's time
    for (const TrajectoryEvent& event : events)
        if (event.source == Source::result && event.toolUseID)
            answered.insert(*event.toolUseID, event.timestamp);
    const auto seconds
        = [](const QDateTime& from, const QDateTime& to) { return std::max(0.0, double(from.msecsTo(to)) / 1000.0); };
    for (std::size_t i = 0; i < events.size(); ++i) {
        TrajectoryEvent& event = events[i];
        const auto result = event.source == Source::tool && event.toolUseID ? answered.constFind(*event.toolUseID)
                                                                            : answered.constEnd();
        if (result != answered.constEnd())
            event.duration = seconds(event.timestamp, *result);
        else if (i + 1 < events.size())
            event.duration = seconds(event.timestamp, events[i + 1].timestamp);
        else
            event.duration.reset();
    }
    return events;
}

// ---- What the views read ---------------------------------------------------------------

void TrajectoryStore::setSelectedEventID(const std::optional<QString>& eventID)
{
    // An unchanged value emits nothing, here and in the setters below, so a view that writes back
    // what it was just told does not set off a loop.
    if (eventID == m_selectedEventID)
        return;
    m_selectedEventID = eventID;
    Q_EMIT selectedEventChanged();
}

void TrajectoryStore::setSearch(const QString& search)
{
    if (search == m_search)
        return;
    m_search = search;
    Q_EMIT filtersChanged();
}

void TrajectoryStore::setShowsChatter(bool shows)
{
    if (shows == m_showsChatter)
        return;
    m_showsChatter = shows;
    Q_EMIT filtersChanged();
}

void TrajectoryStore::setHiddenSources(std::set<Source> sources)
{
    if (sources == m_hiddenSources)
        return;
    m_hiddenSources = std::move(sources);
    Q_EMIT filtersChanged();
}

// None also when the selected id matches no loaded event; the id itself is left as it is.
std::optional<TrajectoryEvent> TrajectoryStore::selectedEvent() const
{
    if (!m_selectedEventID)
        return std::nullopt;
    for (const TrajectoryEvent& event : m_events)
        if (event.id == *m_selectedEventID)
            return event;
    return std::nullopt;
}

std::vector<TrajectoryEvent> TrajectoryStore::visibleEvents() const
{
    // Spaces and tabs around the query go; line breaks stay.
    QString query = m_search;
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (!query.isEmpty() && blank(query.front()))
        query.remove(0, 1);
    while (!query.isEmpty() && blank(query.back()))
        query.chop(1);
    query = query.toLower();
    std::vector<TrajectoryEvent> visible;
    for (const TrajectoryEvent& event : m_events) {
        // Meta events have to pass both tests: with chatter on they still stay out when their
        // source is hidden.
        if ((!m_showsChatter && event.source == Source::meta) || m_hiddenSources.count(event.source))
            continue;
        // Matches the preview and the tool name only, not the whole text in the transcript. A
        // query of nothing but blanks is empty by now and lets everything through.
        if (!query.isEmpty() && !event.preview.toLower().contains(query) && !event.toolName.toLower().contains(query))
            continue;
        visible.push_back(event);
    }
    return visible;
}

TrajectoryUsage TrajectoryStore::totalUsage() const
{
    TrajectoryUsage total;
    for (const TrajectoryEvent& event : m_events)
        if (event.usage) {
            total.input += event.usage->input;
            total.output += event.usage->output;
            total.cacheRead += event.usage->cacheRead;
            total.cacheCreation += event.usage->cacheCreation;
        }
    return total;
}

int TrajectoryStore::toolCallCount() const
{
    return int(std::count_if(
        m_events.begin(), m_events.end(), [](const TrajectoryEvent& event) { return event.source == Source::tool; }));
}

// Compares the first and last events by position, so a single event, or a last one that is not
// later, gives none.
std::optional<double> TrajectoryStore::elapsed() const
{
    if (m_events.empty() || m_events.back().timestamp <= m_events.front().timestamp)
        return std::nullopt;
    return double(m_events.front().timestamp.msecsTo(m_events.back().timestamp)) / 1000.0;
}

// ---- Reading events back ---------------------------------------------------------------

QFuture<std::optional<QString>> TrajectoryStore::rawLine(const TrajectoryEvent& event) const
{
    const auto session = selectedSession();
    if (!session)
        return QtFuture::makeReadyFuture(std::optional<QString>());
    // The path and the event are copied, so a later change of selection does not disturb the read.
    // The host is held by reference and must outlive it.
    return QtConcurrent::run(
        [&host = m_host, path = session->url, event] { return readTrajectoryLine(host, path, event); });
}

QFuture<TrajectoryDetail> TrajectoryStore::inspect(const TrajectoryEvent& event)
{
    if (const auto cached = m_detailCache.constFind(event.id); cached != m_detailCache.constEnd())
        return QtFuture::makeReadyFuture(*cached);
    const auto session = selectedSession();
    if (!session)
        return QtFuture::makeReadyFuture(TrajectoryDetail { .isError = event.isError });
    // A call is answered by the first result of its tool-use id.
    std::optional<TrajectoryEvent> answer;
    if (event.source == Source::tool && event.toolUseID)
        for (const TrajectoryEvent& candidate : m_events)
            if (candidate.source == Source::result && candidate.toolUseID == event.toolUseID) {
                answer = candidate;
                break;
            }
    // A call without a tool-use id can never be matched to a result, so it does not count as
    // waiting and its detail may be kept.
    const bool awaitsResult = event.source == Source::tool && event.toolUseID && !answer;
    struct Read {
        TrajectoryDetail detail;
        bool complete = false;
    };
    return receivedBy(this, QtConcurrent::run([&host = m_host, path = session->url, event, answer, awaitsResult] {
        Read read { .detail = { .isError = event.isError } };
        const auto raw = readTrajectoryLine(host, path, event);
        // Leaves the detail with only the error flag and not complete, so the next call reads the
        // file again.
        if (!raw)
            return read;
        read.detail = TrajectoryDetail::of(event, *raw);
        read.complete = !awaitsResult;
        if (answer) {
            const auto answerRaw = readTrajectoryLine(host, path, *answer);
            // If the result's line cannot be read, the call's own texts are still returned, with
            // an empty result, but the detail is not kept.
            read.detail.result = answerRaw ? TrajectoryDetail::resultOf(*answer, *answerRaw) : QString();
            read.detail.isError = answer->isError;
            read.complete = answerRaw.has_value();
        }
        return read;
    })).then(this, [this, id = event.id, reloads = m_reloads](const Read& read) {
        // Runs on the store's thread, which makes the insert possible without a lock. The caller
        // gets the detail even when it is not kept.
        if (read.complete && reloads == m_reloads)
            m_detailCache.insert(id, read.detail);
        return read.detail;
    });
}

} // namespace mirovanti
