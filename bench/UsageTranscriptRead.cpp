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
        SessionUsageReader reader;
        const SessionUsageSnapshot snapshot = reader.snapshot({ usageBenchDescriptor(home) }).result();
        benchmark::DoNotOptimize(snapshot.total.requests);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(FirstReadOfATranscript)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();

void SnapshotOfAnUnchangedTranscript(benchmark::State& state)
{
    QTemporaryDir home;
    usageBenchTranscript(home, int(state.range(0)));
    SessionUsageReader reader;
    const SessionUsageDescriptor descriptor = usageBenchDescriptor(home);
    reader.snapshot({ descriptor }).result();
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.snapshot({ descriptor }).result().total.requests);
}
BENCHMARK(SnapshotOfAnUnchangedTranscript)->Arg(3000)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The reader's queue runs its work only while an application object exists.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
