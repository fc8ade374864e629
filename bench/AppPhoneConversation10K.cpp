// A 10,000-row conversation as the phone sees it, on the GUI thread: a page
// of "harness/items" with the JSON the server writes there (the newest 40
// rows, as the phone opens a conversation, and the whole list, whose rows
// are built on the pool), and one "harness.changed" of the conversation
// publisher.
#include "AppBenchmarkMain.h"

#include "app/Harness/Phone/HarnessBridge.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/Project.h"
#include "app/PhoneAPI/PhoneConversations.h"
#include "app/Remote/PhoneAuth.h"
#include "app/Remote/PhoneServer.h"
#include "app/Remote/PushCenter.h"
#include "app/Store/ProjectStore.h"
#include "core/Phone/PhoneJSONEncoding.h"

#include <QCoreApplication>
#include <QDir>

using namespace mirovanti;

namespace {

std::vector<HarnessItem> conversationRows(int count)
{
    std::vector<HarnessItem> rows;
    rows.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("r%1").arg(i);
        switch (i % 4) {
        case 0:
            rows.emplace_back(id, HarnessItem::Kind::user, QStringLiteral("Please run the tests again, row %1.").arg(i));
            break;
        case 1:
            rows.emplace_back(id, HarnessItem::Kind::thinking, QString(200, QLatin1Char('t')));
            break;
        case 2:
            rows.push_back(HarnessItem({ .id = id, .kind = HarnessItem::Kind::tool, .name = QStringLiteral("Bash"),
                .input = { { "command", "ninja -C build -j4" } }, .status = HarnessItem::Status::ok,
                .result = QString(3000, QLatin1Char('r')) }));
            break;
        default:
            rows.emplace_back(id, HarnessItem::Kind::assistant, QString(400 + i % 100, QLatin1Char('a')));
        }
    }
    return rows;
}

struct Fixture {
    Fixture()
    {
        shop.name = QStringLiteral("Shop");
        shop.path = QDir::homePath() + QStringLiteral("/Shop");
        QDir().mkpath(shop.path);
        store.setProjects({ shop });
        conversation = &HarnessSession::add(std::make_unique<HarnessSession>(shop.id, shop.path));
        conversation->setItems(conversationRows(10000));
    }

    PhoneRequest items(bool paged) const
    {
        PhoneRequest request;
        request.method = QStringLiteral("GET");
        request.path = QStringLiteral("harness/items");
        request.query = { { QStringLiteral("project"), QStringLiteral("Shop") },
            { QStringLiteral("conversation"), uuidText(conversation->id) } };
        if (paged)
            request.query.insert(QStringLiteral("limit"), QStringLiteral("40"));
        return request;
    }

    ProjectStore store { QDir::homePath() + QStringLiteral("/projects.json") };
    Project shop;
    HarnessSession* conversation = nullptr;
    PhoneAuth auth;
    PhoneServer server { auth, { .port = 0 } };
    PushCenter push { PushCenter::Services {} }; // off: the benchmark publishes, it notifies nobody
    HarnessBridge bridge { { [this]() -> PhoneServer& { return server; }, [this]() -> PushCenter& { return push; } } };
};

Fixture& fixture()
{
    // Kept past the application's end: conversations are not let go after it.
    static Fixture* shared = new Fixture;
    return *shared;
}

// What the GUI thread spends: the request's own part and the body the server
// encodes there; a whole list's rows are built on the pool meanwhile, which
// is not timed.
void itemsAnswer(benchmark::State& state, bool paged)
{
    Fixture& f = fixture();
    const PhoneRequest request = f.items(paged);
    qsizetype bytes = 0;
    for (auto _ : state) {
        QFuture<PhoneResponse> answer = PhoneAPI::harnessItems(request);
        if (paged != answer.isFinished()) {
            state.SkipWithError(paged ? "a page in memory is answered at once" : "the whole list was built here");
            break;
        }
        state.PauseTiming();
        while (!answer.isFinished())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.ResumeTiming();
        bytes = PhoneJSONEncoding::plainBody(answer.result().payload).size();
    }
    state.counters["body_bytes"] = double(bytes);
    state.counters["rows"] = double(f.conversation->items().size());
}

void PhoneItems10K(benchmark::State& state)
{
    itemsAnswer(state, true);
}

void PhoneItems10KWhole(benchmark::State& state)
{
    itemsAnswer(state, false);
}

void PhonePublish10K(benchmark::State& state)
{
    Fixture& f = fixture();
    f.bridge.publish(*f.conversation, f.shop); // the first one carries the queue and questions
    for (auto _ : state)
        f.bridge.publish(*f.conversation, f.shop);
    state.counters["rows"] = double(f.conversation->items().size());
}

} // namespace

BENCHMARK(PhoneItems10K)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(PhoneItems10KWhole)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(PhonePublish10K)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    return runAppBenchmarks(argc, argv);
}
