// A project's trajectory opened from cold: listing a project whose folder
// holds 200 transcripts of 10 MB each, then loading the newest, of 50 MB,
// into events (target: under 2 s together, median). The store lists and
// reads on the thread pool; the time runs until its events are published.
// The 200 transcripts are hard links of one file, so the figure holds only
// while the index reads its byte windows rather than whole files.
#include "bench/AppBenchmarkMain.h"

#include "app/Trajectory/TrajectoryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <unistd.h>

using namespace mirovanti;

namespace {

// A realistic mix of lines: prompts, thoughts, replies, tool calls and results.
QByteArray trajectoryBytes(const QString& project, qint64 size)
{
    const QByteArray cwd = project.toUtf8();
    const QByteArray words = QByteArray("the quick brown fox jumps over the lazy dog ").repeated(12);
    QByteArray bytes;
    bytes.reserve(size + 4096);
    for (int i = 0; bytes.size() < size; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray time = "2025-01-01T10:" + QByteArray::number(10 + (i / 60) % 50) + ":"
            + QByteArray::number(10 + i % 50) + ".000Z";
        const QByteArray common
            = R"("timestamp":")" + time + R"(","cwd":")" + cwd + R"(","sessionId":"s","isSidechain":false,)";
        bytes += R"({"type":"user","uuid":"u)" + n + R"(",)" + common + R"("promptId":"p)" + n
            + R"(","message":{"role":"user","content":"Please look at )" + words + "\"}}\n";
        bytes += R"({"type":"assistant","uuid":"a)" + n + R"(",)" + common
            + R"("message":{"model":"claude","usage":{"input_tokens":120,"output_tokens":40},"content":[)"
              R"({"type":"thinking","thinking":")"
            + words + R"("},{"type":"text","text":")" + words + R"("},{"type":"tool_use","id":"t)" + n
            + R"(","name":"Bash","input":{"command":"ls -la src/)" + n + "\"}}]}}\n";
        bytes += R"({"type":"user","uuid":"r)" + n + R"(",)" + common
            + R"("message":{"content":[{"type":"tool_result",)" + R"("tool_use_id":"t)" + n + R"(","content":")"
            + words.repeated(4) + "\"}]}}\n";
    }
    bytes += R"({"type":"ai-title","aiTitle":"Looking at the sources"})"
             "\n";
    return bytes;
}

void writeTrajectoryFile(const QString& path, const QByteArray& bytes, const QDateTime& modified)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    file.flush();
    file.setFileTime(modified, QFileDevice::FileModificationTime);
}

void writeTranscripts(const QString& project, const QString& folder)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString first = folder + QStringLiteral("/00000000-0000-0000-0000-000000000000.jsonl");
    writeTrajectoryFile(first, trajectoryBytes(project, 10 << 20), now.addSecs(-3600));
    for (int i = 1; i < 200; ++i) {
        const QString name
            = folder + QStringLiteral("/00000000-0000-0000-0000-%1.jsonl").arg(i, 12, 10, QLatin1Char('0'));
        if (::link(first.toLocal8Bit().constData(), name.toLocal8Bit().constData()) != 0)
            qFatal("cannot link %s: %s", qPrintable(name), strerror(errno));
    }
    writeTrajectoryFile(folder + QStringLiteral("/ffffffff-0000-0000-0000-000000000000.jsonl"),
        trajectoryBytes(project, 50 << 20), now);
}

void TrajectoryListAndLoad(benchmark::State& state)
{
    const QString project = QDir::homePath() + QStringLiteral("/code/My App.v2");
    const QString folder = QDir::homePath() + QStringLiteral("/.claude/projects/") + ClaudeSessionIndex::slug(project);
    // Each repetition calls this again; the transcripts are written once.
    static const bool written = [&] {
        QDir().mkpath(folder);
        writeTranscripts(project, folder);
        return true;
    }();
    (void)written;

    std::size_t events = 0;
    for (auto _ : state) {
        const QUuid projectID = QUuid::createUuid();
        TrajectoryStore& store = TrajectoryStore::store(projectID, project);
        QEventLoop loop;
        QObject::connect(&store, &TrajectoryStore::eventsChanged, &loop, [&] {
            if (!store.events().empty())
                loop.quit();
        });
        loop.exec();
        events = store.events().size();
        state.PauseTiming();
        if (store.sessions().size() != 201)
            state.SkipWithError("the listing missed transcripts");
        TrajectoryStore::forget(projectID);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["events"] = double(events);
}

} // namespace

BENCHMARK(TrajectoryListAndLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);

int main(int argc, char** argv)
{
    return runAppBenchmarks(argc, argv);
}
