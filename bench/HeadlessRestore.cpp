// Bringing a headless session back from a folder whose archive holds 100,000
// rows and whose transcript holds 150 live rows: the archive is read from its
// end, never whole (target: under 50 ms, median).

#include "core/Session/HeadlessSession.h"
#include "core/Session/HeadlessSessionRecord.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

// Not a multiple of three, so the archive ends inside a turn: 33,333 whole turns give 99,999 rows,
// and one more request completes the count.
constexpr int kArchivedRows = 100000;
constexpr int kLiveTurns = 50; // three rows each

const QUuid kSessionID = QUuid::fromString(QStringLiteral("{0F0F0F0F-1111-2222-3333-444444444444}"));
const QUuid kProjectID = QUuid::fromString(QStringLiteral("{0E0E0E0E-1111-2222-3333-444444444444}"));

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// One turn: the request, a tool call under it and the reply.
std::vector<HarnessItem> restoreBenchTurn(int turn)
{
    // Ids run on across turns, three to a turn: turn 0 gives h1 to h3 and turn 2 gives h7 to h9.
    // The tool row names the request's id as its parent, so the two must stay in step.
    const QString user = QStringLiteral("h%1").arg(turn * 3 + 1);
    return {HarnessItem(user, HarnessItem::Kind::user, QStringLiteral("Please run the tests again and tell me what failed.")),
            HarnessItem({.id = QStringLiteral("h%1").arg(turn * 3 + 2), .kind = HarnessItem::Kind::tool, .name = "Bash",
                         .input = Json::parse(R"({"command":"ninja -C build test"})"),
                         .status = HarnessItem::Status::ok, .result = QString(300, 'r'), .parentID = user}),
            HarnessItem(QStringLiteral("h%1").arg(turn * 3 + 3), HarnessItem::Kind::assistant, QString(200, 'a'))};
}

// Written once per run.
const QString& restoreBenchFolder()
{
    // Both statics are set up on the first call. The temporary folder is declared first because
    // the lambda needs its path, and it lives until the program ends, so the returned path stays
    // valid for later repetitions.
    static QTemporaryDir root;
    static const QString folder = [] {
        const QString path = root.filePath(QStringLiteral("session"));
        QDir().mkpath(path);
        // Rounds up to 33,334 turns, enough for 100,002 rows, so the row limit and not the turn
        // limit ends the loop.
        const int archivedTurns = kArchivedRows / 3 + 1;
        QByteArray archive;
        int written = 0;
        QString lastID;
        for (int turn = 0; written < kArchivedRows && turn < archivedTurns; ++turn)
            for (const HarnessItem& item : restoreBenchTurn(turn)) {
                // Leaves only the inner loop; the outer condition then stops as well. The last row
                // archived is h100000, the request of turn 33,333.
                if (written == kArchivedRows)
                    break;
                // One JSON object per line, each closed by a newline.
                archive += dumpJson(TranscriptArchiveRow(item).toJson()) + '\n';
                lastID = item.id();
                ++written;
            }
        writeBytes(path + QStringLiteral("/archived.jsonl"), archive);

        Json items = Json::array();
        // Live turns start after the last archived turn, at h100003, so no id appears in both
        // files.
        for (int turn = archivedTurns; turn < archivedTurns + kLiveTurns; ++turn)
            for (const HarnessItem& item : restoreBenchTurn(turn))
                items.push_back(HeadlessStoredItem::toJson(item));
        writeBytes(path + QStringLiteral("/items.json"), dumpJson(items));

        // The record's row count and last id have to agree with the archive written above, which
        // is why lastID is tracked row by row.
        HeadlessRecord record {.id = kSessionID, .projectID = kProjectID, .provider = QStringLiteral("claude"),
                               .title = QStringLiteral("Tests"), .createdAt = QDateTime::currentDateTimeUtc(),
                               .archivedRows = kArchivedRows, .archivedLastID = lastID};
        writeBytes(path + QStringLiteral("/record.json"), dumpJson(record.toJson()));
        return path;
    }();
    return folder;
}

void HeadlessRestore(benchmark::State& state)
{
    const QString& folder = restoreBenchFolder();
    // One folder serves as project, working path and storage; the restore finds its three files
    // through the storage path.
    const HeadlessSession::Config config {.id = kSessionID, .projectID = kProjectID, .projectPath = folder,
                                          .workingPath = folder, .storage = folder};
    for (auto _ : state) {
        HeadlessSession session(config);
        // Expects 150 live rows and 100,000 archived ones, so a restore that loses rows or shifts
        // them between the two is reported as an error instead of a good time.
        if (session.items().size() != std::size_t(kLiveTurns * 3) || session.archivedRows() != kArchivedRows)
            state.SkipWithError("the restore moved rows");
        benchmark::DoNotOptimize(session.items().data());
    }
    // Read after the loop, so looking up the file size is not part of the timing.
    state.counters["archive_MB"] = double(QFile(folder + QStringLiteral("/archived.jsonl")).size()) / 1e6;
}
BENCHMARK(HeadlessRestore)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
