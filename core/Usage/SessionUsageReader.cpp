/*
 * Works out a conversation's usage by parsing its transcript and its live engine lines into
 * separate event maps and reconciling them when a snapshot is asked for. The public calls post
 * work to the serial queue, and the functions ending in Now run there on the states. These reach
 * their state through state(), which creates or restarts the entry of a key. The first live line
 * brings the file reading up to date before it is parsed, so that usage from before the run is
 * known as the baseline. Changes stamp a revision, which lets an unchanged snapshot be handed out
 * again.
 */
#include "core/Usage/SessionUsageReader.h"

#include "core/Foundation/Json.h"
#include "core/Foundation/SerialQueue.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Harness/JsonFields.h"
#include "core/Host/HostFutures.h"
#include "core/Usage/UsageFile.h"

#include <QDir>
#include <QFileInfo>
#include <charconv>
#include <tuple>

namespace mirovanti {

namespace {

constexpr qint64 usageReadBudget = 32 * 1024 * 1024;
constexpr qint64 usageReadPiece = 256 * 1024;
// Has to stay below the read budget: a reading that spends all 32 MiB then either ends overlong or
// has moved the offset on by at least 24 MiB.
constexpr qsizetype usageLongestLine = 8 * 1024 * 1024;
constexpr std::chrono::seconds usageSearchInterval { 5 };

QString usageInternetDate(const QDateTime& date)
{
    return date.toUTC().toString(Qt::ISODate);
}

// agy's results say whether the engine reported usage at all.
void observeUsageAvailability(const Json& object, SessionUsageReader::State& state)
{
    // Other events leave the flag alone, so it keeps the answer of the last result.
    if (jsonField::string(object, "event") != QLatin1String("result"))
        return;
    const auto result = object.find("result");
    if (result == object.end() || !result->is_object())
        return;
    const auto usage = result->find("usage");
    state.usageUnavailable = usage == result->end() || !usage->is_object();
}

// "live-<run start in seconds>-<turn>": keeps the turns of different runs apart.
QString liveTurnID(const SessionUsageReader::State& state)
{
    // A run started at 1700000000500 ms gives "live-1700000000.5-3" in turn 3. Whole seconds come
    // out of to_chars without a point and get ".0"; a missing run start gives "0.0".
    const double started
        = state.descriptor.runStarted ? double(state.descriptor.runStarted->toMSecsSinceEpoch()) / 1000.0 : 0.0;
    char digits[64];
    const auto end = std::to_chars(digits, digits + sizeof digits, started, std::chars_format::fixed).ptr;
    QString text = QString::fromLatin1(digits, end - digits);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return QStringLiteral("live-") + text + QLatin1Char('-') + QString::number(state.turn);
}

void searchUsageFolder(const QString& folder, const SessionUsageDescriptor& descriptor, std::optional<QString>& found)
{
    const bool codex = descriptor.provider == QLatin1String("codex");
    const QString suffix = QLatin1Char('-') + *descriptor.session;
    // Without QDir::Hidden, hidden files and folders are left out.
    const QFileInfoList entries
        = supportFolderEntries(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, {}, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        // Also ends the outer levels of the recursion once a nested call has found the file.
        if (found)
            return;
        if (entry.isDir()) {
            // Linked folders are not entered, so a link back to a parent cannot make the recursion
            // endless.
            if (!entry.isSymLink())
                searchUsageFolder(entry.filePath(), descriptor, found);
            continue;
        }
        if (entry.suffix() != QLatin1String("jsonl"))
            continue;
        const QString name = entry.completeBaseName();
        // With session "abc", "abc.jsonl" matches for every provider and "run-abc.jsonl" for codex
        // only.
        if (name == *descriptor.session || (codex && name.endsWith(suffix)))
            found = entry.filePath();
    }
}

} // namespace

SessionUsageReader::SessionUsageReader()
    : m_ownQueue(std::make_unique<SerialQueue>(QStringLiteral("Mirovanti.session-usage")))
    , m_queue(*m_ownQueue)
{
}

SessionUsageReader::SessionUsageReader(SerialQueue& queue)
    : m_queue(queue)
{
}

SessionUsageReader::~SessionUsageReader() = default;

QFuture<SessionUsageSnapshot> SessionUsageReader::snapshot(std::vector<SessionUsageDescriptor> members)
{
    return runOnQueue(m_queue, [this, members = std::move(members)] { return snapshotNow(members); });
}

void SessionUsageReader::ingest(QByteArray line, SessionUsageDescriptor descriptor, QDateTime received)
{
    // The task holds its own line and descriptor but only a bare pointer to the reader, which
    // therefore has to outlive it.
    m_queue.post([this, line = std::move(line), descriptor = std::move(descriptor), received] {
        ingestNow(line, descriptor, received);
    });
}

void SessionUsageReader::geminiInit(QByteArray init, SessionUsageDescriptor descriptor)
{
    m_queue.post(
        [this, init = std::move(init), descriptor = std::move(descriptor)] { geminiInitNow(init, descriptor); });
}

void SessionUsageReader::drain()
{
    m_queue.drain();
}

// Takes the maximum of each count instead of a sum, so merging the same event again changes
// nothing. Input 100 and output 5 followed by 100 and 40 under one id give 100 and 40, not 200 and
// 45.
void SessionUsageReader::merge(const UsageEvent& event, EventMap& into)
{
    const auto found = into.find(event.id);
    if (found == into.end()) {
        into.insert(event.id, event);
        return;
    }
    UsageEvent& kept = *found;
    kept.input = std::max(kept.input, event.input);
    kept.output = std::max(kept.output, event.output);
    kept.cacheRead = std::max(kept.cacheRead, event.cacheRead);
    kept.cacheWrite = std::max(kept.cacheWrite, event.cacheWrite);
    kept.cache5m = std::max(kept.cache5m, event.cache5m);
    kept.cache1h = std::max(kept.cache1h, event.cache1h);
    kept.writesKnown = kept.writesKnown || event.writesKnown;
}

std::optional<QString> SessionUsageReader::locate(const SessionUsageDescriptor& descriptor)
{
    // The file is recognised by its session name, so without one there is nothing to search for.
    if (!descriptor.session || descriptor.session->isEmpty())
        return std::nullopt;
    std::optional<QString> found;
    for (const QString& root : descriptor.roots) {
        searchUsageFolder(root, descriptor, found);
        if (found)
            break;
    }
    return found;
}

// The result refers into m_states; a later insertion there may invalidate it, so it must not be
// kept across another call of this function.
SessionUsageReader::State& SessionUsageReader::state(const SessionUsageDescriptor& descriptor)
{
    const QString key = descriptor.key();
    auto found = m_states.find(key);
    // A new engine run reads the file again from its start.
    if (found == m_states.end() || found->descriptor.runStarted != descriptor.runStarted) {
        // Replaces the whole entry, live events, parsers and turn counts included. The search time
        // goes too, so the transcript is looked for again at once.
        found = m_states.insert(key, State { descriptor });
        changed(*found);
    }
    // What else a descriptor of the key says is read from the members a snapshot is asked for.
    found->descriptor = descriptor;
    return *found;
}

void SessionUsageReader::scan(State& state)
{
    // These four values show whether the reading moved. Stamping only on a difference is what
    // allows snapshotNow to reuse its last answer.
    const auto before = std::tuple(state.url, state.identity, state.offset, state.incomplete);
    read(state);
    if (std::tuple(state.url, state.identity, state.offset, state.incomplete) != before)
        changed(state);
}

void SessionUsageReader::read(State& state)
{
    const auto now = std::chrono::steady_clock::now();
    // A folder search can be costly, so a failed one is repeated after 5 seconds at the earliest.
    // A path once found is kept as long as the state.
    if (!state.url && (!state.lastSearch || now - *state.lastSearch >= usageSearchInterval)) {
        state.url = locate(state.descriptor);
        state.lastSearch = now;
    }
    const auto file = state.url ? UsageFile::at(*state.url) : std::nullopt;
    if (!file) {
        // A named session without a file counts as not fully read; a conversation that has no
        // session yet has nothing to wait for.
        state.incomplete = state.descriptor.session.has_value();
        return;
    }
    // The first reading comes through here as well, since the state's identity is still empty.
    if (file->identity != state.identity || file->size < state.offset) {
        // Replaced or cut short: read the new file from its start. The live side stays.
        state.offset = 0;
        state.diskParser = UsageParser();
        state.disk.clear();
        state.baseline.clear();
        state.diskTurn = 0;
        state.identity = file->identity;
    }
    // Many Linux file systems keep no creation date; the distant past would
    // make every undated agy line count as recorded before any request.
    const QDateTime dated = file->created.isValid() ? file->created
        : file->modified.isValid()                  ? file->modified
                                                    : distantPast();
    // Limits one reading, so a huge transcript does not hold up the queue in one go; the next scan
    // goes on from the offset.
    qint64 budget = usageReadBudget;
    QByteArray buffer;
    bool overlong = false;
    const bool read = readSupportFileInPieces(*state.url, qint64(state.offset), usageReadPiece, [&](const QByteArray& piece) {
        // Bytes beyond the budget are dropped here without loss: the offset counts finished lines
        // only, so they are read again next time.
        const QByteArray taken = piece.left(budget);
        budget -= taken.size();
        buffer += taken;
        qsizetype start = 0;
        for (qsizetype end; (end = buffer.indexOf('\n', start)) >= 0; start = end + 1) {
            // Counts the line break too: a line of 119 bytes moves the offset by 120. Lines that
            // fail to parse are passed over in the same way and never read twice.
            state.offset += quint64(end - start + 1);
            handleDiskLine(state, QByteArrayView(buffer).sliced(start, end - start), dated);
        }
        // Keeps the unfinished rest of a line, which the next piece completes.
        buffer.remove(0, start);
        // Every later reading stops at a line this long again.
        overlong = buffer.size() > usageLongestLine;
        return !overlong && budget > 0;
    });
    if (!read || overlong) {
        state.incomplete = true;
        return;
    }
    // A last line still without its line break stays unread.
    state.incomplete = state.offset < file->size;
}

void SessionUsageReader::handleDiskLine(State& state, QByteArrayView line, const QDateTime& dated)
{
    const SessionUsageDescriptor& descriptor = state.descriptor;
    std::optional<Json> original;
    QByteArray handed;
    if (descriptor.provider == QLatin1String("gemini")) {
        original = Json::parse(line.begin(), line.end(), nullptr, false);
        if (original->is_object()) {
            // Raised before the turn id is filled in below, so the init line already belongs to
            // its new turn: the first one gives "disk-1".
            if (jsonField::string(*original, "event") == QLatin1String("init"))
                ++state.diskTurn;
            observeUsageAvailability(*original, state);
            // agy's transcript lines lack what the parser needs to tell requests apart.
            Json filled = *original;
            if (!filled.contains("timestamp"))
                filled["timestamp"] = usageInternetDate(dated);
            if (!filled.contains("turn_id"))
                filled["turn_id"] = QStringLiteral("disk-") + QString::number(state.diskTurn);
            // The model held by the disk parser goes first; the descriptor's fills in while that
            // is still "unknown".
            if (!filled.contains("model"))
                filled["model"]
                    = state.diskParser.model == QLatin1String("unknown") ? descriptor.model : state.diskParser.model;
            handed = dumpJson(filled);
        }
    }
    // Lines of other engines, and agy lines that are no JSON object, go to the parser unaltered.
    if (handed.isEmpty())
        handed = line.toByteArray();
    const auto event
        = state.diskParser.parse(handed, descriptor.provider, 0, descriptor.session.value_or(QString()), true);
    if (event)
        merge(*event, state.disk);

    // Without a run start nothing can be told apart as earlier, so the baseline stays empty.
    if (!descriptor.runStarted)
        return;
    if (!original)
        original = Json::parse(line.begin(), line.end(), nullptr, false);
    if (!original->is_object())
        return;
    // Reads the line's own timestamp, not the one filled in above, so an undated line never enters
    // the baseline.
    const auto stamp = jsonField::string(*original, "timestamp");
    const auto recorded = stamp ? parseInternetDate(*stamp) : std::nullopt;
    if (!recorded || *recorded >= *descriptor.runStarted)
        return;
    if (event)
        merge(*event, state.baseline);
    // Copied after every earlier line, with or without an event, because the parser may carry
    // values from one line to the next.
    if (!state.initializedLive)
        state.liveParser = state.diskParser; // the live side goes on from the file's state before the run
}

void SessionUsageReader::ingestNow(
    const QByteArray& line, const SessionUsageDescriptor& descriptor, const QDateTime& received)
{
    // Parsed before the state is looked up, so a line that is no JSON object neither creates nor
    // restarts a state.
    Json object = Json::parse(line.begin(), line.end(), nullptr, false);
    if (!object.is_object())
        return;
    State& state = this->state(descriptor);
    if (!state.initializedLive) {
        // The live side starts from everything the file held before this run.
        quint64 before = 0;
        // One scan stops at its budget, so an 80 MiB transcript takes at least three. The offset
        // test ends the loop when a scan gains nothing, as with a missing file or an unfinished
        // last line.
        do {
            before = state.offset;
            scan(state);
        } while (state.incomplete && state.offset > before);
        state.live = state.baseline;
        state.initializedLive = true;
        // The parser copied from the file may bring this flag along; the live lines start with it
        // cleared.
        state.liveParser.sawTokenCount = false;
    }
    if (!object.contains("timestamp"))
        object["timestamp"] = usageInternetDate(received);
    if (jsonField::string(object, "type") == QLatin1String("turn.started")) {
        // Has to come before liveTurnID, which builds the id from this count.
        ++state.turn;
        state.liveParser.model = descriptor.model;
        if (!object.contains("turn_id"))
            object["turn_id"] = liveTurnID(state);
    }
    if (state.liveParser.model == QLatin1String("unknown"))
        state.liveParser.model = descriptor.model;
    if (descriptor.provider == QLatin1String("gemini")) {
        observeUsageAvailability(object, state);
        // The count was raised by the init event, so all lines of one turn that lack an id share
        // the same one.
        if (!object.contains("turn_id"))
            object["turn_id"] = liveTurnID(state);
        if (!object.contains("model"))
            object["model"] = state.geminiModel.value_or(descriptor.model);
    }
    const auto event = state.liveParser.parse(
        dumpJson(object), descriptor.provider, 0, descriptor.session.value_or(uuidText(descriptor.id)), true);
    if (event)
        merge(*event, state.live);
    // Stamped even without an event, as the line may have changed the turn, the model or the
    // availability flag.
    changed(state);
}

void SessionUsageReader::geminiInitNow(const QByteArray& init, const SessionUsageDescriptor& descriptor)
{
    const Json object = Json::parse(init.begin(), init.end(), nullptr, false);
    if (!object.is_object())
        return;
    State& state = this->state(descriptor);
    ++state.turn;
    const auto inner = object.find("init");
    // An init event without a model clears the previous one, and later lines fall back on the
    // descriptor's model.
    state.geminiModel = inner != object.end() && inner->is_object() ? jsonField::string(*inner, "model") : std::nullopt;
    changed(state);
}

std::vector<UsageEvent> SessionUsageReader::combined(State& state)
{
    // Later scans can add to the baseline after the live side was started from it. Repeating the
    // merge is harmless, since it takes maxima.
    for (const UsageEvent& event : std::as_const(state.baseline))
        merge(event, state.live);
    if (state.descriptor.provider == QLatin1String("codex") || state.descriptor.provider == QLatin1String("gemini")) {
        // The file and the live lines are alternatives here, never added.
        const auto volume = [](const EventMap& events) {
            qint64 sum = 0;
            for (const UsageEvent& event : events)
                sum += event.input + event.output;
            return sum;
        };
        // The side with more input and output wins as a whole: 900 in the file against 1200 live
        // picks the live events. On a tie the file is used.
        const EventMap& chosen = volume(state.disk) < volume(state.live) ? state.live : state.disk;
        return { chosen.begin(), chosen.end() };
    }
    // Claude's live message and transcript line share their event id.
    EventMap events = state.disk;
    // A request with output 50 in the file and 80 live stays one event with 80.
    for (const UsageEvent& event : std::as_const(state.live))
        merge(event, events);
    return { events.begin(), events.end() };
}

// Works in two passes: the first brings every member's state up to date and collects the
// revisions, the second combines events only if something differs from the last snapshot.
SessionUsageSnapshot SessionUsageReader::snapshotNow(const std::vector<SessionUsageDescriptor>& members)
{
    std::vector<quint64> revisions;
    for (const SessionUsageDescriptor& descriptor : members) {
        State& state = this->state(descriptor);
        scan(state);
        revisions.push_back(state.revision);
    }
    // Revisions come from one counter shared by all states, so a restarted state never repeats an
    // old number. Comparing the members as well catches a changed name, model or order.
    if (m_last && m_last->members == members && m_last->revisions == revisions)
        return m_last->snapshot;

    QHash<QString, std::vector<UsageEvent>> events;
    QSet<QString> unavailable;
    bool incomplete = false;
    for (const SessionUsageDescriptor& descriptor : members) {
        // The state the first pass left under the key: asking again could start a member's run over.
        State& state = *m_states.find(descriptor.key());
        events.insert(descriptor.key(), combined(state));
        if (state.usageUnavailable)
            unavailable.insert(descriptor.key());
        incomplete = incomplete || state.incomplete;
    }
    m_last = LastSnapshot {members, std::move(revisions),
                           SessionUsageSnapshot::aggregate(members, events, incomplete, unavailable)};
    return m_last->snapshot;
}

} // namespace mirovanti
