// The call brief of a large project: 5,000 commits in its 48-hour history
// from 40 threads, 300 decisions and 50 conversations. The brief is built
// off the GUI thread; the GUI thread only reads the conversations.
#include "AppBenchmarkMain.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/Project.h"
#include "app/PhoneAPI/PhoneBrief.h"
#include "app/PhoneAPI/PhoneStatusSummary.h"
#include "app/Store/ProjectStore.h"
#include "core/Harness/HarnessText.h"
#include "core/Host/LocalHost.h"
#include "core/Memory/MemoryStore.h"
#include "core/System/ChildProcess.h"

#include <QDir>
#include <QFile>

using namespace mirovanti;

namespace {

// 5,000 commits of the last day, through one git fast-import.
bool fillHistory(const QString& path)
{
    LocalHost::shared().gitBlocking(
        { QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main") }, path, {});
    QByteArray stream;
    // Commit times start one day ago and rise by 10 seconds. The last, i = 4999, comes 49,990
    // seconds after the start, about 10 hours before now, so the whole history fits in 48 hours
    // and nothing lies in the future.
    const qint64 start = QDateTime::currentSecsSinceEpoch() - 86400;
    for (int i = 0; i < 5000; ++i) {
        // i % 40 gives 125 commits to a thread: 7, 47 and 87 all name thread-7. The blank line
        // puts the thread line in a last paragraph of its own, where git looks for trailers.
        const QByteArray message = QStringLiteral("Change the checkout flow, step %1\n\nMirovanti-Thread: thread-%2\n")
                                       .arg(i)
                                       .arg(i % 40)
                                       .toUtf8();
        // fast-import takes exactly as many bytes as the data line says, so the size is that of
        // the UTF-8 text. No parent is named, so a commit goes on top of the branch's last one,
        // and no file is listed, so the commits are empty.
        stream += "commit refs/heads/main\ncommitter N <n@example.org> " + QByteArray::number(start + i * 10)
            + " +0000\ndata " + QByteArray::number(message.size()) + "\n" + message;
        stream += "\n";
    }
    // Beside the project folder, not in it, so the stream is no untracked file of the repository.
    QFile input(path + QStringLiteral(".import"));
    // git reads through this same open file, so the stream must have left Qt's buffer and the
    // position must be back at 0. Without the seek it would start at the end and import nothing.
    if (!input.open(QIODevice::ReadWrite | QIODevice::Truncate) || input.write(stream) != stream.size()
        || !input.flush() || !input.seek(0))
        return false;
    ChildProcess::Options options;
    options.executable = QStringLiteral("/usr/bin/env");
    options.arguments = { QStringLiteral("git"), QStringLiteral("-C"), path, QStringLiteral("fast-import"),
        QStringLiteral("--quiet") };
    options.environment = ChildProcess::currentEnvironment();
    options.stdinMode = ChildProcess::Stdio::descriptor(input.handle());
    const std::unique_ptr<ChildProcess> git = ChildProcess::start(options);
    git->waitForFinished();
    const auto status = git->exitStatus();
    // A missing status, death by a signal and a nonzero code all count as failure.
    return status && !status->signaled && status->code == 0;
}

MemoryEntry memoryEntry(MemoryKind kind, const QString& id, const QString& title, const QString& body)
{
    MemoryEntry made;
    made.id = id;
    made.kind = kind;
    made.title = title;
    made.date = QStringLiteral("2026-05-01");
    made.body = body;
    made.relativePath = kind == MemoryKind::project ? QStringLiteral("project.md") : "decisions/" + id + ".md";
    return made;
}

void fillMemory(const QString& path)
{
    MemoryStore::write(memoryEntry(MemoryKind::project, QStringLiteral("project"), QStringLiteral("Shop"),
                           QStringLiteral("## Summary\nAn online shop.\n## Goals\nSell more.\n")),
        path, LocalHost::shared());
    for (int i = 0; i < 300; ++i) {
        // Padded to three digits: 7 gives decision-007, so file names sort in number order.
        const QString id = QStringLiteral("decision-%1").arg(i, 3, 10, QLatin1Char('0'));
        MemoryStore::write(memoryEntry(MemoryKind::decision, id, QStringLiteral("Decision %1").arg(i),
                               QStringLiteral("# Decision\nWe keep the cart in the session for release "
                                              "2.%1. It is simpler.\n")
                                   .arg(i)),
            path, LocalHost::shared());
    }
}

struct Fixture {
    Fixture()
    {
        shop.name = QStringLiteral("Shop");
        shop.path = QDir::homePath() + QStringLiteral("/Shop");
        QDir().mkpath(shop.path);
        ready = fillHistory(shop.path);
        fillMemory(shop.path);
        store.setProjects({ shop });
        for (int i = 0; i < 50; ++i)
            HarnessSession::add(std::make_unique<HarnessSession>(shop.id, shop.path));
    }

    ProjectStore store { QDir::homePath() + QStringLiteral("/projects.json") };
    Project shop;
    bool ready = false;
};

Fixture& fixture()
{
    // Kept past the application's end: conversations are not let go after it.
    static Fixture* shared = new Fixture;
    return *shared;
}

// The body under a heading, up to the next section.
QString section(const QString& brief, const QString& heading)
{
    // A missing heading makes start -1 and a missing glossary makes end -1; both give an empty
    // string. The slice begins with the heading itself, so a heading with two lines under it holds
    // two line breaks, and history_lines is 2.
    const qsizetype start = brief.indexOf(heading + QLatin1Char('\n'));
    const qsizetype end = brief.indexOf(QStringLiteral("\n\nGLOSSARY\n"));
    return start < 0 || end < start ? QString() : brief.mid(start, end - start);
}

void PhoneBriefLargeProject(benchmark::State& state)
{
    // Whichever benchmark runs first builds the fixture here, before its timed loop; later
    // repetitions reuse it.
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("git fast-import failed");
        return;
    }
    // Read once outside the loop, so only the building of the brief is timed.
    const std::vector<PhoneStatus::Entry> entries = PhoneStatus::entries(f.shop);
    QString brief;
    for (auto _ : state)
        brief = PhoneBrief::build(f.shop, entries, QDateTime::currentDateTime());
    state.counters["characters"] = double(text::characterCount(brief));
    state.counters["history_lines"] = double(section(brief, QStringLiteral("LAST 48 HOURS")).count(QLatin1Char('\n')));
    state.counters["conversations"] = double(entries.size());
}

void PhoneBriefLargeProjectGuiThread(benchmark::State& state)
{
    Fixture& f = fixture();
    std::size_t count = 0;
    for (auto _ : state)
        count = PhoneStatus::entries(f.shop).size();
    state.counters["conversations"] = double(count);
}

} // namespace

BENCHMARK(PhoneBriefLargeProject)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(PhoneBriefLargeProjectGuiThread)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    return runAppBenchmarks(argc, argv);
}
