// Project memory of 200 decisions, each citing two files: a load with nothing
// changed (the briefing's and every tool call's case), a load after one file
// changed, a verification run over unchanged files, and a search.
#include "core/Host/LocalHost.h"
#include "core/Memory/MemoryIndex.h"
#include "core/Memory/MemoryStore.h"
#include "core/Memory/MemoryVerify.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

using namespace mirovanti;

namespace {

// Times four operations on a generated project memory, each against a BenchMemory of its own in a
// temporary folder. The constructor writes every source file before hashing it, since the decision
// that cites it stores that hash, and adds project.md last. Each benchmark then makes one untimed
// call of the operation, or for the search one index refresh, so the loop times repeated work and
// not the first pass.
constexpr int benchDecisions = 200;

class BenchMemory {
public:
    BenchMemory()
    {
        QDir().mkpath(path() + QStringLiteral("/src"));
        QDir().mkpath(MemoryStore::root(path()) + QStringLiteral("/decisions"));
        for (int i = 0; i < benchDecisions; ++i) {
            const QString source = QStringLiteral("src/file%1.c").arg(i);
            // The letter repeats every 26 files: 0 and 26 both hold 2,000 times 'a', so they
            // differ in path but not in content.
            put(path() + QLatin1Char('/') + source, QByteArray(2000, char('a' + i % 26)));
            MemoryEntry entry;
            entry.id = QStringLiteral("decision-%1").arg(i);
            entry.title = QStringLiteral("Decision %1 about the cache and the session store").arg(i);
            entry.date = entry.updated = QStringLiteral("2025-01-01");
            entry.tags = QStringList {QStringLiteral("cache"), QStringLiteral("tag%1").arg(i % 10)};
            // The first citation carries the hash of the file just written, so put() must have run
            // by now. The second names the next file with a fixed literal in place of a computed
            // hash; the modulo wraps it, so decision 199 cites src/file0.c.
            entry.sources = {MemoryFileSource {source, *MemoryVerify::blobSHA(path() + QLatin1Char('/') + source)},
                MemoryFileSource {QStringLiteral("src/file%1.c").arg((i + 1) % benchDecisions), QStringLiteral("000000000000")}};
            entry.body = QStringLiteral("## გადაწყვეტილება\nWe keep sessions in store %1 behind a small cache.\n\n"
                                        "## რატომ\nReads dominate; writes are rare.\n").arg(i);
            entry.relativePath = QStringLiteral("decisions/%1.md").arg(entry.id);
            put(MemoryStore::root(path()) + QLatin1Char('/') + entry.relativePath, MemoryStore::serialize(entry).toUtf8());
        }
        put(MemoryStore::root(path()) + QStringLiteral("/project.md"),
            "---\nid: project\nupdated: 2025-01-01\n---\n# Bench\n\n## შეჯამება\nA project for measuring.\n");
    }
    QString path() const { return m_dir.path(); }

private:
    static void put(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        // The QFile closes when put() returns, which flushes its buffer, so a hash or load that
        // follows reads the whole content.
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    QTemporaryDir m_dir;
};

void LoadUnchanged(benchmark::State& state)
{
    BenchMemory memory;
    MemoryStore::load(memory.path(), LocalHost::shared());
    for (auto _ : state)
        benchmark::DoNotOptimize(MemoryStore::load(memory.path(), LocalHost::shared()));
}

void LoadAfterOneFileChanged(benchmark::State& state)
{
    BenchMemory memory;
    const QByteArray file = QFile::encodeName(MemoryStore::root(memory.path()) + QStringLiteral("/decisions/decision-7.md"));
    MemoryStore::load(memory.path(), LocalHost::shared());
    long tick = 0;
    for (auto _ : state) {
        // Only the modification time moves; UTIME_OMIT leaves the access time alone and the bytes
        // stay the same. The second is fixed and the nanoseconds count up 1, 2, 3, so each pass
        // leaves a time the previous load has not seen. The touch itself is inside the timed loop.
        const timespec times[2] = {{0, UTIME_OMIT}, {1'800'000'000, ++tick}};
        ::utimensat(AT_FDCWD, file.constData(), times, 0);
        benchmark::DoNotOptimize(MemoryStore::load(memory.path(), LocalHost::shared()));
    }
}

void VerifyUnchangedFiles(benchmark::State& state)
{
    BenchMemory memory;
    // The first run hashes outside the timing, so the loop covers only runs over files that have
    // not changed since.
    MemoryVerify::run(std::nullopt, false, memory.path());
    for (auto _ : state)
        benchmark::DoNotOptimize(MemoryVerify::run(std::nullopt, false, memory.path()));
}

void Search(benchmark::State& state)
{
    BenchMemory memory;
    MemoryIndex& index = MemoryIndex::registry().shared(memory.path());
    // Wait for the refresh to end, or the first timed searches could overlap with it.
    index.refresh().waitForFinished();
    // result() blocks until the search has finished, so the time covers the whole search and not
    // just its start.
    for (auto _ : state)
        benchmark::DoNotOptimize(index.search(QStringLiteral("session cache store 42"), 5, false).result());
}

} // namespace

BENCHMARK(LoadUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadAfterOneFileChanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(VerifyUnchangedFiles)->Unit(benchmark::kMicrosecond);
BENCHMARK(Search)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
