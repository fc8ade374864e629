// Every recorded line of the three engines decodes to the case it stands for.

#include "core/Harness/CLIEvents/CLIEvent.h"
#include "core/Harness/CLIEvents/LineReader.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

using Case = CLIEvent::Case;

// One recorded file with its expected outcome. The keys of unknown are zero-based line indexes,
// and a line not listed there must decode without a diagnostic.
struct Recording {
    const char* file;
    // One entry for each line, in file order.
    std::vector<Case> cases;
    // Lines that are not events of ours: each gives `unknown` with this diagnostic.
    std::map<int, const char*> unknown = {};
};

// Reads a fixture through the same LineReader class the program code provides. A file that cannot
// be opened gives an empty list, which the size check in the first test turns into a failure.
QList<QByteArray> linesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    LineReader reader;
    auto lines = reader.lines(file.readAll());
    // Has to follow lines(), so that anything the reader still holds at the end of the file is
    // added last and the indexes keep file order.
    lines += reader.finish();
    return lines;
}

// The count must not be negative, since the cast to an unsigned type would turn it into a huge
// size.
std::vector<Case> repeat(Case kind, int count) { return std::vector<Case>(std::size_t(count), kind); }

// Flattens the parts in order, so runs and single cases can be mixed. For codex/exec.jsonl that is
// 2 + 12 + 4, or 18 expected lines.
std::vector<Case> join(std::initializer_list<std::vector<Case>> parts)
{
    std::vector<Case> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(Fixtures, EveryRecordedLineDecodesToItsCase)
{
    // The lists follow the recordings line by line, so adding or removing a fixture line means
    // changing the matching run. The claude/stream.jsonl entry adds up to 61 lines.
    const Recording recordings[] = {
        {"claude/stream.jsonl",
         join({{Case::system, Case::message},
               repeat(Case::stream, 10), // message start, thinking block
               {Case::message},
               repeat(Case::stream, 5), // tool call block
               {Case::message, Case::stream, Case::stream, Case::toolProgress, Case::message},
               repeat(Case::stream, 20), // message start, reply block
               {Case::message},
               repeat(Case::stream, 3), // sub-agent call block
               {Case::message, Case::message, Case::toolProgress, Case::message, Case::message, Case::rateLimit,
                Case::commandLifecycle, Case::system, Case::system, Case::message, Case::message, Case::stream,
                Case::result, Case::result}})},
        {"claude/control.jsonl", repeat(Case::control, 5)},
        {"claude/broker-events.jsonl", repeat(Case::local, 7)},
        {"codex/exec.jsonl",
         join({{Case::thread, Case::turn}, repeat(Case::item, 12), {Case::turn, Case::failure, Case::failure, Case::failure}})},
        {"codex/rollout.jsonl",
         {Case::context, Case::context, Case::unknown, Case::unknown, Case::usage, Case::unknown, Case::usage, Case::usage},
         {{2, "unknown event: response_item"},
          {3, "unknown event: event_msg.user_message"},
          {5, "unknown event: event_msg.agent_message"}}},
        // JSON-RPC messages of the app server carry neither tag.
        {"codex/app-server.jsonl", repeat(Case::unknown, 3),
         {{0, "missing key at event"}, {1, "missing key at event"}, {2, "missing key at event"}}},
        {"agy/turn.jsonl", repeat(Case::gemini, 12)},
    };
    for (const auto& recording : recordings) {
        SCOPED_TRACE(recording.file);
        const auto lines = linesOf(test::fixture(QString::fromUtf8(recording.file)));
        // This has to be fatal, because the loop below indexes cases by line number and would read
        // past its end if the file had more lines.
        ASSERT_EQ(std::size_t(lines.size()), recording.cases.size());
        for (int i = 0; i < lines.size(); ++i) {
            // The start of the line is enough to recognise it and keeps failure output short.
            SCOPED_TRACE(lines[i].left(120).toStdString());
            const auto decoded = CLIEvent::decode(lines[i]);
            EXPECT_EQ(decoded.event.kind(), recording.cases[std::size_t(i)]) << "line " << i;
            const auto unknown = recording.unknown.find(i);
            if (unknown != recording.unknown.end())
                EXPECT_EQ(decoded.diagnostic, QString::fromUtf8(unknown->second));
            else
                EXPECT_FALSE(decoded.diagnostic) << decoded.diagnostic.value_or(QString()).toStdString();
        }
    }
}

// What the engines print passes through decode and re-encode without losing
// a value the records keep.
TEST(Fixtures, ReencodedEventsDecodeToTheSameObject)
{
    // codex/app-server.jsonl is left out because all of its lines are expected to be unknown and
    // would be skipped below.
    for (const char* file : {"claude/stream.jsonl", "claude/control.jsonl", "claude/broker-events.jsonl",
                             "codex/exec.jsonl", "codex/rollout.jsonl", "agy/turn.jsonl"}) {
        for (const QByteArray& line : linesOf(test::fixture(QString::fromUtf8(file)))) {
            const auto decoded = CLIEvent::decode(line);
            // A line with a diagnostic did not become a full record, so there is nothing to carry
            // through a round trip.
            if (decoded.diagnostic)
                continue;
            const Json written = decoded.event.toJson();
            const auto again = CLIEvent::decode(QByteArray::fromStdString(written.dump()));
            EXPECT_FALSE(again.diagnostic) << written.dump();
            // Compares with the first written form and not with the recorded line, since keys
            // outside the records are already gone after the first pass. A second pass must change
            // nothing more.
            EXPECT_EQ(again.event.toJson(), written);
        }
    }
}

} // namespace
