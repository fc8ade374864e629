// What the session usage badge asks once a second: a snapshot of a
// conversation whose Claude transcript is long, read the first time from its
// start and then again with nothing new in it.

#include "core/Usage/SessionUsageReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

// A transcript of `lines` lines of about 1.5 KB: user turns, tool results and
// assistant messages with usage, as Claude Code writes them.
QString usageBenchTranscript(const QTemporaryDir& home, int lines)
{
    // The folder lies under projects, the root that usageBenchDescriptor hands the reader. The
    // base name bench-session is also the sessionId in every line and the descriptor's session, so
    // keep the three equal.
    const QString folder = home.filePath("projects/-work-app");
    QDir().mkpath(folder);
    const QString path = folder + "/bench-session.jsonl";
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const QByteArray text(1200, 't');
    for (int i = 0; i < lines; ++i) {
        QByteArray line;
        if (i % 3 == 2)
            line = QStringLiteral(
                R"({"type":"assistant","sessionId":"bench-session","cwd":"/work/app","timestamp":"2026-01-05T10:00:%1Z","message":{"id":"msg_%2","model":"claude-sonnet-4-5","role":"assistant","content":[{"type":"text","text":"%3"}],"usage":{"input_tokens":12,"output_tokens":340,"cache_read_input_tokens":41000,"cache_creation_input_tokens":800,"cache_creation":{"ephemeral_5m_input_tokens":800}}}})")
                       .arg(i % 60, 2, 10, QLatin1Char('0'))
                       .arg(i)
                       .arg(QString::fromLatin1(text))
                       .toUtf8();
        else
            line = QStringLiteral(
                R"({"type":"user","sessionId":"bench-session","cwd":"/work/app","timestamp":"2026-01-05T10:00:00Z","message":{"role":"user","content":[{"type":"tool_result","tool_use_id":"t%1","content":"%2"}]}})")
                       .arg(i)
                       .arg(QString::fromLatin1(text))
                       .toUtf8();
        file.write(line + '\n');
    }
    return path;
}

SessionUsageDescriptor usageBenchDescriptor(const QTemporaryDir& home)
{
    SessionUsageDescriptor descriptor;
    // Each call makes a new id, so a caller that wants the same conversation twice has to keep its
    // descriptor.
    descriptor.id = QUuid::createUuid();
    descriptor.provider = QStringLiteral("claude");
    descriptor.session = QStringLiteral("bench-session");
    descriptor.roots = { home.filePath("projects") };
    return descriptor;
}

void FirstReadOfATranscript(benchmark::State& state)
{
    QTemporaryDir home;
    const QString path = usageBenchTranscript(home, int(state.range(0)));
    const qint64 bytes = QFileInfo(path).size();
    for (auto _ : state) {
        // A new reader in each pass, so nothing held in an earlier reader shortens this read.
        // result() waits for the queued work, so the pass ends once the snapshot is there.
        SessionUsageReader reader;
        const SessionUsageSnapshot snapshot = reader.snapshot({ usageBenchDescriptor(home) }).result();
        benchmark::DoNotOptimize(snapshot.total.requests);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
// 3000 lines come to a little over 4 MB. Wall time is used because the benchmark thread mostly
// waits for the reader's queue, and its own CPU time would miss that work.
BENCHMARK(FirstReadOfATranscript)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();

void SnapshotOfAnUnchangedTranscript(benchmark::State& state)
{
    QTemporaryDir home;
    usageBenchTranscript(home, int(state.range(0)));
    SessionUsageReader reader;
    const SessionUsageDescriptor descriptor = usageBenchDescriptor(home);
    // The full read happens here, untimed; the loop then asks the same reader with the same
    // descriptor while the file stays as it is.
    reader.snapshot({ descriptor }).result();
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.snapshot({ descriptor }).result().total.requests);
}
BENCHMARK(SnapshotOfAnUnchangedTranscript)->Arg(3000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A family of ten conversations, a main one and nine threads of it, whose
// Claude transcripts hold `events` assistant messages with usage in all.
std::vector<SessionUsageDescriptor> usageBenchFamily(const QTemporaryDir& home, int events)
{
    const QString folder = home.filePath("projects/-work-app");
    QDir().mkpath(folder);
    std::vector<SessionUsageDescriptor> family;
    for (int member = 0; member < 10; ++member) {
        const QString session = QStringLiteral("family-%1").arg(member);
        QFile file(folder + "/" + session + ".jsonl");
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QByteArray lines;
        // Each member takes every tenth event: member 3 writes events 3, 13, 23 and so on, and
        // since i is also the message id, none occurs twice in the family. Minutes and seconds
        // follow i too, so event 3661 is stamped 10:01:01. Only events divisible by 4 name the
        // second model, which puts them all in even-numbered members.
        for (int i = member; i < events; i += 10)
            lines += QStringLiteral(
                R"({"type":"assistant","sessionId":"%1","cwd":"/work/app","timestamp":"2026-01-05T10:%2:%3Z","message":{"id":"msg_%4","model":"%5","role":"assistant","content":[{"type":"text","text":"done"}],"usage":{"input_tokens":12,"output_tokens":340,"cache_read_input_tokens":41000,"cache_creation_input_tokens":800}}})")
                         .arg(session)
                         .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                         .arg(i % 60, 2, 10, QLatin1Char('0'))
                         .arg(i)
                         .arg(i % 4 ? QStringLiteral("claude-sonnet-4-5") : QStringLiteral("claude-opus-4-1"))
                         .toUtf8()
                + '\n';
        file.write(lines);
        SessionUsageDescriptor descriptor;
        descriptor.id = QUuid::createUuid();
        // Member 0 is pushed first and has no parent, so family.front() exists by now and is the
        // main conversation.
        if (member > 0)
            descriptor.parentID = family.front().id;
        descriptor.name = session;
        descriptor.provider = QStringLiteral("claude");
        descriptor.session = session;
        descriptor.roots = { home.filePath("projects") };
        family.push_back(descriptor);
    }
    return family;
}

// Ten members share this evenly, 20000 messages each. It is also the request total that
// SessionUsageFamilySnapshot expects, one per message.
constexpr int familyEvents = 200000;

// Reported beside the snapshot, without a target of its own.
void SessionUsageFamilyFirstRead(benchmark::State& state)
{
    QTemporaryDir home;
    const std::vector<SessionUsageDescriptor> family = usageBenchFamily(home, familyEvents);
    for (auto _ : state) {
        SessionUsageReader reader;
        benchmark::DoNotOptimize(reader.snapshot(family).result().total.requests);
    }
}
BENCHMARK(SessionUsageFamilyFirstRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The badge's once-a-second snapshot of a large family with nothing new on disk; under 5 ms.
void SessionUsageFamilySnapshot(benchmark::State& state)
{
    QTemporaryDir home;
    const std::vector<SessionUsageDescriptor> family = usageBenchFamily(home, familyEvents);
    SessionUsageReader reader;
    // The untimed first read has to count every message. Any total but 200000 is reported as an
    // error, since a family read only in part would make the snapshot look cheaper than it is.
    if (reader.snapshot(family).result().total.requests != familyEvents)
        state.SkipWithError("the family was not read whole");
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.snapshot(family).result().total.requests);
}
// Each repetition calls the function again, so it writes and reads a new family before its timed
// loop.
BENCHMARK(SessionUsageFamilySnapshot)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    // The reader's queue runs its work only while an application object exists.
    QCoreApplication app(argc, argv);
    // These are the steps BENCHMARK_MAIN would run, spelled out so that app exists until the last
    // benchmark has finished.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
