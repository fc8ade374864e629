#pragma once

#include "core/Usage/SessionUsageDescriptor.h"
#include "core/Usage/SessionUsageSnapshot.h"
#include "core/Usage/UsageEvent.h"
#include "core/Usage/UsageParser.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

class SerialQueue;

// Follows each conversation's usage from two sources, its engine's transcript
// file (read incrementally) and the live event lines the conversation hands
// over, and combines them so that no request counts twice. Its states are
// touched only on its own queue: live lines and snapshots are served one at a
// time, in the order they were asked for. Nothing is stored on disk.
class SessionUsageReader {
public:
    using EventMap = QHash<QString, UsageEvent>; // by event id

    // The reading of one descriptor key.
    struct State {
        SessionUsageDescriptor descriptor;
        std::optional<QString> url; // the transcript file, once found
        std::optional<std::chrono::steady_clock::time_point> lastSearch;
        quint64 offset = 0; // bytes consumed, 0 or just after a line break
        QString identity; // of the file `offset` belongs to
        UsageParser diskParser;
        UsageParser liveParser;
        EventMap disk;
        EventMap baseline; // file events recorded before the present run started
        EventMap live; // the baseline and the live lines' events
        bool initializedLive = false;
        bool incomplete = false;
        qint64 turn = 0; // live turns: Codex "turn.started" lines and agy init events
        qint64 diskTurn = 0; // agy init events in the file
        std::optional<QString> geminiModel;
        bool usageUnavailable = false; // the last agy result carried no usage
        quint64 revision = 0; // the reader's change count when this state last changed
    };

    // A reader with a queue of its own.
    SessionUsageReader();
    // A reader working on the given queue, which outlives it.
    explicit SessionUsageReader(SerialQueue& queue);
    ~SessionUsageReader();
    SessionUsageReader(const SessionUsageReader&) = delete;
    SessionUsageReader& operator=(const SessionUsageReader&) = delete;

    // Brings each member's usage up to date and sums the family.
    QFuture<SessionUsageSnapshot> snapshot(std::vector<SessionUsageDescriptor> members);
    // One live engine line of the conversation (lines without usage count nothing).
    void ingest(QByteArray line, SessionUsageDescriptor descriptor, QDateTime received);
    // agy's init event, as JSON bytes.
    void geminiInit(QByteArray init, SessionUsageDescriptor descriptor);
    // Waits until the work asked for so far is done.
    void drain();

    // Adds the event; one already there keeps its texts and takes the larger counts.
    static void merge(const UsageEvent& event, EventMap& into);
    // The transcript of a descriptor: the first "<session>.jsonl" under its
    // roots (Codex: also "<anything>-<session>.jsonl"), hidden folders skipped.
    static std::optional<QString> locate(const SessionUsageDescriptor& descriptor);

private:
    State& state(const SessionUsageDescriptor& descriptor);
    // Reads what the transcript gained; a state whose reading changed anything is stamped.
    void scan(State& state);
    void read(State& state);
    // `dated`: the time a line without its own timestamp is taken to be recorded at.
    void handleDiskLine(State& state, QByteArrayView line, const QDateTime& dated);
    void ingestNow(const QByteArray& line, const SessionUsageDescriptor& descriptor, const QDateTime& received);
    void geminiInitNow(const QByteArray& init, const SessionUsageDescriptor& descriptor);
    SessionUsageSnapshot snapshotNow(const std::vector<SessionUsageDescriptor>& members);
    std::vector<UsageEvent> combined(State& state);
    void changed(State& state) { state.revision = ++m_changes; }

    // The last snapshot and what it was made of: asked again for the same
    // members with none of their states changed, it is the answer.
    struct LastSnapshot {
        std::vector<SessionUsageDescriptor> members;
        std::vector<quint64> revisions;
        SessionUsageSnapshot snapshot;
    };

    // Declared before the queue it may own, so that finishing the queue's
    // work never finds the states gone.
    QHash<QString, State> m_states;
    quint64 m_changes = 0;
    std::optional<LastSnapshot> m_last;
    std::unique_ptr<SerialQueue> m_ownQueue;
    SerialQueue& m_queue;
};

} // namespace mirovanti
