// The chat transcript of a conversation of 10,000 rows: opening it, laying
// out all of them when they arrive while it is open, scrolling through it,
// and one streaming fragment of the last reply (target: under 2 ms, so a
// reply streaming at many fragments a second never stutters; only the last
// row is laid out again).
#include "bench/AppBenchmarkMain.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Views/Transcript/HarnessChatView.h"
#include "app/Views/Transcript/StreamingAssistantTurn.h"
#include "core/Transcript/StreamingTextBuffer.h"

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

constexpr int transcriptRows = 10000;

// The next fragment of a streaming reply: words, and now and then the end
// of a paragraph.
QStringView replyFragment(int n)
{
    return n % 12 == 11 ? u" done.\n\nNext" : u" and some more words";
}

// A working conversation: requests, replies with Markdown, runs of tool
// calls with results, notes.
std::vector<HarnessItem> conversationRows(int count)
{
    std::vector<HarnessItem> rows;
    rows.reserve(std::size_t(count));
    for (int n = 0; rows.size() < std::size_t(count); ++n) {
        const QString turn = QString::number(n);
        rows.emplace_back("u" + turn, HarnessItem::Kind::user, "Please look at module " + turn + " and fix its tests.");
        rows.emplace_back("a" + turn, HarnessItem::Kind::assistant,
                          "Looking at **module " + turn + "** now.\n\n- read the sources\n- run `make test`\n");
        for (int call = 0; call < 3; ++call) {
            HarnessItem::Fields fields {.id = "t" + turn + "-" + QString::number(call), .kind = HarnessItem::Kind::tool,
                                        .name = call == 1 ? "Read" : "Bash", .status = HarnessItem::Status::ok,
                                        .result = "ok\nall " + turn + " tests passed"};
            fields.input["command"] = "make test MODULE=" + turn;
            rows.emplace_back(std::move(fields));
        }
        rows.emplace_back("r" + turn, HarnessItem::Kind::assistant,
                          "Module " + turn + " passes again. The fix was a missing check for empty input.");
        rows.emplace_back("n" + turn, HarnessItem::Kind::note, "turn " + turn + " finished in 12 s");
    }
    rows.erase(rows.begin() + count, rows.end());
    return rows;
}

QString benchProject()
{
    static QTemporaryDir project;
    return project.path();
}

// A view over the rows, every one of them in its window.
std::unique_ptr<HarnessChatView> openWithEveryRow(HarnessSession& session)
{
    auto view = std::make_unique<HarnessChatView>(session, TintColor::blue, 12);
    view->resize(760, 900);
    view->show();
    view->flush();
    session.setItems(conversationRows(transcriptRows));
    view->flush();
    return view;
}

// A new view of a conversation that already has 10,000 rows.
void TranscriptOpen(benchmark::State& state)
{
    HarnessSession session(QUuid::createUuid(), benchProject());
    session.setItems(conversationRows(transcriptRows));
    for (auto _ : state) {
        HarnessChatView view(session, TintColor::blue, 12);
        view.resize(760, 900);
        view.show();
        view.flush();
        benchmark::DoNotOptimize(view.builtRowCount());
    }
}
BENCHMARK(TranscriptOpen)->Unit(benchmark::kMillisecond);

// 10,000 rows arriving at an open view: all of them in the window at once.
void TranscriptOpenEveryRow(benchmark::State& state)
{
    int built = 0;
    for (auto _ : state) {
        HarnessSession session(QUuid::createUuid(), benchProject());
        const auto view = openWithEveryRow(session);
        built = view->builtRowCount();
        benchmark::DoNotOptimize(built);
    }
    state.counters["rows"] = transcriptRows;
    state.counters["built rows"] = built;
}
BENCHMARK(TranscriptOpenEveryRow)->Unit(benchmark::kMillisecond);

// One page of scrolling through 10,000 rows towards the top.
void TranscriptScrollPage(benchmark::State& state)
{
    HarnessSession session(QUuid::createUuid(), benchProject());
    const auto view = openWithEveryRow(session);
    QScrollBar* bar = view->verticalScrollBar();
    for (auto _ : state) {
        if (bar->value() == 0)
            bar->setValue(bar->maximum());
        bar->setValue(std::max(0, bar->value() - bar->pageStep()));
    }
    state.counters["built rows"] = view->builtRowCount();
}
BENCHMARK(TranscriptScrollPage)->Unit(benchmark::kMillisecond);

// One fragment of the reply streaming at the end of 10,000 rows: the
// conversation's change, the window's blocks and the layout.
void TranscriptStreamDelta(benchmark::State& state)
{
    HarnessSession session(QUuid::createUuid(), benchProject());
    const auto view = openWithEveryRow(session);
    session.setBusy(true);
    session.appendItem(HarnessItem("live", HarnessItem::Kind::assistant, "Starting"));
    view->flush();
    view->resetRowUpdates();
    const std::size_t last = session.items().size() - 1;
    int fragment = 0;
    for (auto _ : state) {
        session.updateItem(last, [&](HarnessItem& item) { item.appendText(replyFragment(fragment++)); });
        view->flush();
    }
    const auto& updates = view->rowUpdates();
    state.counters["rows updated"] = double(updates.size());
    state.counters["last row updates"] = double(updates.value("live"));
}
BENCHMARK(TranscriptStreamDelta)->Unit(benchmark::kMicrosecond)->Iterations(1000);

// What the reply shows once per 16 ms while streaming: its Markdown laid out
// again with the newest text, the column moved and the window painted.
void TranscriptStreamFlush(benchmark::State& state)
{
    HarnessSession session(QUuid::createUuid(), benchProject());
    const auto view = openWithEveryRow(session);
    session.setBusy(true);
    session.appendItem(HarnessItem("live", HarnessItem::Kind::assistant, "Starting"));
    view->flush();
    auto* reply = qobject_cast<StreamingAssistantTurn*>(view->rowWidget("live"));
    const std::size_t last = session.items().size() - 1;
    int fragment = 0;
    for (auto _ : state) {
        session.updateItem(last, [&](HarnessItem& item) { item.appendText(replyFragment(fragment++)); });
        view->flush();
        reply->buffer()->flush();
        QApplication::processEvents();
        view->flush();
    }
}
BENCHMARK(TranscriptStreamFlush)->Unit(benchmark::kMicrosecond)->Iterations(1000);

} // namespace

int main(int argc, char** argv)
{
    return runAppBenchmarks(argc, argv);
}
