// Listing a project's engine sessions as the session archive does: 200 Claude
// transcripts of 1 MB (half with a stored title at their end) and 50 agy
// conversation databases of 8 MB, listed twice. The second listing must find
// every database's answer in the workspace cache; the bytes read say so.

#include "core/Sessions/EngineSessionDiscovery.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

using namespace mirovanti;

namespace {

constexpr int claudeSessions = 200;
constexpr int agyDatabases = 50;

// Creates the parent folders first, and aborts on a failed or short write, because a listing over
// incomplete files would give meaningless figures.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Bytes this process has read so far, from the kernel's own count.
qint64 bytesRead()
{
    // The rchar field counts bytes returned by read calls, including those served from the page
    // cache, so a repeated read still shows up. Its label with the colon and space is 7 characters
    // long, which is what mid(7) skips. A missing file or field gives -1.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar: "))
            return line.mid(7).toLongLong();
    return -1;
}

// The members depend on their order: project and homes are built from root's path, so root has to
// stay declared first. The constructor then fills both homes, using homes[0] for the transcripts
// and homes[1] for the databases.
struct ListingFixture {
    QTemporaryDir root;
    QString project = root.path() + QStringLiteral("/work/app");
    std::vector<EngineSessionHome> homes {{.provider = HarnessProvider::claude, .path = root.path() + QStringLiteral("/claude")},
                                          {.provider = HarnessProvider::gemini, .path = root.path() + QStringLiteral("/agy")}};
    QStringList databases;

    ListingFixture()
    {
        QDir().mkpath(project);
        const QByteArray cwd = project.toUtf8();
        const QByteArray filler = R"({"type":"assistant","message":{"content":")" + QByteArray(1000, 'a') + "\"}}\n";
        QByteArray body;
        // Adds whole lines until the body reaches 1,000,000 bytes, so it ends slightly above that
        // and never in the middle of a JSON line.
        while (body.size() < 1000000)
            body += filler;
        const QString slug = homes[0].path + QStringLiteral("/projects/") + EngineSessionDiscovery::claudeSlug(project);
        for (int i = 0; i < claudeSessions; ++i) {
            QByteArray transcript = R"({"type":"user","cwd":")" + cwd + R"(","message":{"content":"Fix the build"}})" "\n" + body;
            // Even-numbered transcripts get the title as their very last line, behind the whole
            // filler body, which makes 100 of the 200 titled.
            if (i % 2 == 0)
                transcript += R"({"type":"ai-title","aiTitle":"Fixing the nightly build"})" "\n";
            writeBytes(slug + QStringLiteral("/s%1.jsonl").arg(i), transcript);
        }
        const QString store = homes[1].path + QStringLiteral("/.gemini/antigravity-cli");
        const QByteArray pages(8 * 1000000, 'p');
        for (int i = 0; i < agyDatabases; ++i) {
            const QString id = QStringLiteral("c%1").arg(i);
            // Half name the project at their very end, the worst place for a scan.
            const QByteArray mention = i % 2 == 0 ? "Command Working Directory: " + cwd + "\n" : QByteArray("none\n");
            databases << store + QStringLiteral("/conversations/") + id + QStringLiteral(".db");
            // The filler is shortened by the length of the mention, so each database is exactly
            // 8,000,000 bytes whether or not it names the project.
            writeBytes(databases.back(), pages.left(pages.size() - mention.size()) + mention);
            writeBytes(store + QStringLiteral("/brain/") + id + QStringLiteral("/.system_generated/logs/transcript.jsonl"), "{}\n");
        }
    }

    // New modification times make every cached database answer stale.
    void touchDatabases(int round)
    {
        // Adding the round number moves the stamp forward by a further second each time, so two
        // rounds that fall within the same second still get different stamps.
        const QDateTime stamp = QDateTime::currentDateTimeUtc().addSecs(round);
        for (const QString& path : databases) {
            QFile file(path);
            if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(stamp, QFileDevice::FileModificationTime))
                qFatal("cannot touch %s", qPrintable(path));
        }
    }
};

void EngineSessionListing(benchmark::State& state)
{
    // Static because the fixture takes about 600 MB, 200 MB of transcripts and 400 MB of
    // databases, and is reused by later repetitions. The round counter is static too, so it goes
    // on rising across them.
    static ListingFixture fixture;
    static int round = 0;
    for (auto _ : state) {
        // Touched once, ahead of both passes: the first pass meets stale answers and the second
        // meets the ones the first has just stored. Touching between the passes would defeat the
        // comparison.
        fixture.touchDatabases(++round);
        double seconds[2];
        qint64 read[2];
        std::size_t listed = 0;
        for (int pass = 0; pass < 2; ++pass) {
            const qint64 before = bytesRead();
            const auto start = std::chrono::steady_clock::now();
            listed = EngineSessionDiscovery::sessions(fixture.project, fixture.homes, {}).size();
            seconds[pass] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // The kernel's count only grows, so the difference is what was read during this pass.
            read[pass] = bytesRead() - before;
        }
        // Reports the two listings together and leaves out the touching of the databases.
        state.SetIterationTime(seconds[0] + seconds[1]);
        state.counters["first_s"] = seconds[0];
        state.counters["second_s"] = seconds[1];
        state.counters["first_read_MB"] = double(read[0]) / 1e6;
        state.counters["second_read_MB"] = double(read[1]) / 1e6;
        // Holds the second pass's count, since each pass overwrites it.
        state.counters["sessions"] = double(listed);
    }
}
// Manual time makes the benchmark use the value set in the loop. With one iteration per
// repetition, the counters of a repetition describe a single round.
BENCHMARK(EngineSessionListing)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
