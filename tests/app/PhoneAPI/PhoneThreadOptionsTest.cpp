// A thread's options as a paired phone reads and changes them over a socket.

#include "app/Engines/EngineAvailability.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Models/Project.h"
#include "app/Store/ProjectStore.h"

#include "tests/app/PhoneAPI/PhoneRouteCall.h"
#include "tests/app/Registry/ConnectedHost.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/SignedInEngines.h"

#include <QDir>
#include <QFile>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Drives the thread/options route through PhoneRouteCall and checks both the answer and the
// session left behind. SetUp installs an availability in which all three engines are ready, writes
// a one-model codex catalogue under the test home, stores the Shop project and selects one
// conversation in it. of() builds the query that names a conversation and its project, and
// choose() posts a model to the fixture's own pair. Sessions and engine availability are reached
// through static calls and outlive a test, so TearDown closes the former and replaces the latter.
std::vector<EngineStatus> readyEngines()
{
    std::vector<EngineStatus> statuses;
    for (const HarnessProvider provider : { HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini }) {
        EngineStatus status = EngineStatus::notInstalled(provider);
        status.executable = "/usr/bin/" + toString(provider);
        status.accounts.push_back({ QUuid::createUuid(), EngineStatus::SignIn::yes });
        statuses.push_back(status);
    }
    return statuses;
}

class PhoneThreadOptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Replaces the shared availability, so the answers don't depend on which engines the
        // machine has.
        EngineAvailability::install(std::make_unique<EngineAvailability>(readyEngines()));
        QDir().mkpath(home() + "/.codex");
        QFile catalogue(home() + "/.codex/models_cache.json");
        ASSERT_TRUE(catalogue.open(QIODevice::WriteOnly));
        // One model with one effort: the listing then shows exactly two codex rows, the default
        // and gpt-deep, and "low" is the only named effort gpt-deep accepts.
        catalogue.write(R"({"models": [{"slug": "gpt-deep", "supported_reasoning_levels": [{"effort": "low"}]}]})");
        // Closed here so that the bytes are on disk before a test makes the route read the
        // catalogue.
        catalogue.close();
        shop.name = QStringLiteral("Shop");
        shop.path = home() + QStringLiteral("/Shop");
        QDir().mkpath(shop.path);
        // Both engines are ready, but only codex is on for this project. Gemini is therefore still
        // listed, with "enabled" false, and choosing it is refused.
        shop.agents(HarnessProvider::codex) = true;
        shop.agents(HarnessProvider::gemini) = false;
        store.setProjects({ shop });
        // The session list takes ownership and hands back a reference; the raw pointer kept here
        // is good until closeAll() in TearDown.
        conversation = &HarnessSession::add(std::make_unique<HarnessSession>(shop.id, shop.path));
        HarnessSession::select(conversation->id, shop.id);
    }
    void TearDown() override
    {
        HarnessSession::closeAll();
        test::installSignedInEngines();
    }

    QByteArray of(const HarnessSession& session, const Project& project) const
    {
        return "thread/options?project=" + uuidText(project.id).toUtf8() + "&conversation="
            + uuidText(session.id).toUtf8();
    }
    // The value goes under "model" unchecked, so a test can also send a wrong shape, such as a
    // bare string.
    PhoneAnswer choose(const Json& model) { return call("POST", of(*conversation, shop), Json { { "model", model } }); }

    ProjectStore store { home() + QStringLiteral("/projects.json") };
    Project shop;
    HarnessSession* conversation = nullptr;
    PhoneRouteCall call;
};

} // namespace

TEST_F(PhoneThreadOptionsTest, AReadListsClaudeThenEachEngineDefaultBeforeItsCatalogue)
{
    const PhoneAnswer read = call("GET", of(*conversation, shop));
    ASSERT_EQ(read.status, 200) << read.body.dump();
    QStringList order;
    for (const Json& role : read.body["models"])
        order << QString::fromStdString(role["engine"].get<std::string>() + "/" + role["model"].get<std::string>());
    // The seven rows compared next, plus at least one after "gemini/", whose name is left open.
    ASSERT_GE(order.size(), 8);
    EXPECT_EQ(order.mid(0, 7), (QStringList { "claude/opus", "claude/fable", "claude/sonnet", "claude/haiku", "codex/",
                                   "codex/gpt-deep", "gemini/" }));
    // Row 5 is codex/gpt-deep: the empty effort comes first, then the levels from the catalogue
    // written in SetUp.
    EXPECT_EQ(read.body["models"][5]["efforts"], Json::parse(R"(["", "low"])"));
    EXPECT_EQ(read.body["models"][0]["efforts"], Json::parse(R"(["", "low", "medium", "high"])"));
    // Row 6 is gemini's default, the engine switched off for Shop.
    EXPECT_EQ(read.body["models"][6]["enabled"], false);
    EXPECT_EQ(read.body["conversation"], uuidText(conversation->id).toStdString());
    EXPECT_EQ(read.body["busy"], false);
    EXPECT_EQ(read.body["canChooseModel"], true);
    EXPECT_EQ(read.body["permissions"].size(), 1u);
    EXPECT_EQ(read.body["permission"], Json::parse(R"({"id": "bypassPermissions", "label": "Full Access"})"));
    EXPECT_EQ(read.body["planMode"], false);
    EXPECT_EQ(read.body["canPlan"], false);

    // A body without "model" is no error: it is answered with the full options, equal field for
    // field to the earlier read, so the "permission" sent had no effect.
    EXPECT_EQ(call("POST", of(*conversation, shop), Json { { "permission", "plan" } }).body, read.body)
        << "only a model is changed here";
    const PhoneAnswer put = call("PUT", of(*conversation, shop));
    EXPECT_EQ(put.status, 405);
    EXPECT_EQ(put.body, Json::parse(R"({"error": "Use GET or POST"})"));
    // Neither value is an id here: the project is given by its name and the conversation is not a
    // UUID.
    EXPECT_EQ(call("GET", "thread/options?project=Shop&conversation=nope").status, 404);
}

TEST_F(PhoneThreadOptionsTest, AnIdleMainConversationMovesToTheChosenModel)
{
    // An empty model means the engine's default, the "codex/" row of the listing. It comes back as
    // "" and is not resolved to a catalogue name.
    const PhoneAnswer codex = choose(Json::parse(R"({"engine": "codex", "model": ""})"));
    ASSERT_EQ(codex.status, 200) << codex.body.dump();
    EXPECT_EQ(codex.body["model"]["engine"], "codex");
    EXPECT_EQ(codex.body["model"]["model"], "");
    EXPECT_EQ(codex.body["permission"]["id"], "bypassPermissions");
    // Looks at the session itself, not only the answer. This conversation has no history, so the
    // same session changes engine; the last test covers the other case.
    EXPECT_EQ(conversation->selectedMainRole().provider, HarnessProvider::codex);
}

TEST_F(PhoneThreadOptionsTest, ARefusedChangeLeavesTheModelAsItWas)
{
    // A copy, taken before the first attempt and compared after the refusals and the busy attempt.
    const ThreadRole before = conversation->selectedMainRole();
    // Each row breaks one rule: an effort that is a number, an engine off for this project, an
    // effort outside gpt-deep's "" and "low", and a string where an object is expected.
    const std::pair<const char*, const char*> refused[] = {
        { R"({"engine": "claude", "model": "opus", "effort": 5})", "effort must be a string" },
        { R"({"engine": "gemini", "model": ""})", "Unknown or disabled model" },
        { R"({"engine": "codex", "model": "gpt-deep", "effort": "high"})", "Unknown effort for this model" },
        { R"("opus")", "This conversation cannot choose a model" },
    };
    for (const auto& [model, error] : refused) {
        const PhoneAnswer answer = choose(Json::parse(model));
        EXPECT_EQ(answer.status, 400) << model;
        EXPECT_EQ(answer.body, (Json { { "error", error } })) << model;
    }
    // The model sent next is a listed one, so the 409 comes from the running state and not from
    // the choice.
    conversation->setBusy(true);
    const PhoneAnswer busy = choose(Json::parse(R"({"engine": "claude", "model": "haiku"})"));
    EXPECT_EQ(busy.status, 409);
    EXPECT_EQ(busy.body, Json::parse(R"({"error": "The conversation is running. Stop it before changing options."})"));
    conversation->setBusy(false);
    EXPECT_EQ(conversation->selectedMainRole(), before);

    HarnessSession& research = HarnessSession::open(shop, conversation->id, false);
    // The thread is idle and the model is listed, yet it is refused: its kind alone settles that,
    // with the same error as a malformed model.
    research.kind = ThreadKind::research;
    const PhoneAnswer fixed = call("POST", of(research, shop), Json { { "model", { { "engine", "claude" }, { "model", "haiku" } } } });
    EXPECT_EQ(fixed.status, 400);
    EXPECT_EQ(fixed.body, Json::parse(R"({"error": "This conversation cannot choose a model"})"));
}

TEST_F(PhoneThreadOptionsTest, AServerConversationIsAnsweredByItsHost)
{
    // No binding at all for this host: it is offline.
    Project offline = serverProject(QStringLiteral("gone"));
    ConnectedHost host;
    Project connected = serverProject(host.hostID);
    store.setProjects({ shop, offline, connected });
    // Builds a session that stands for one on a server: its link carries the project and the
    // binding to the host, and a null binding leaves the host unreachable.
    const auto mirror = [](const Project& project, RemoteSessionBinding* binding) -> HarnessSession& {
        auto link = std::make_shared<RemoteSessionLink>(project, binding, true);
        return HarnessSession::insertRemote(
            std::make_unique<HarnessSession>(QUuid::createUuid(), project, std::nullopt, link, std::nullopt), false);
    };
    const PhoneAnswer away = call("GET", of(mirror(offline, nullptr), offline));
    EXPECT_EQ(away.status, 503);
    EXPECT_EQ(away.body, Json::parse(R"({"error": "Host disconnected"})"));

    // The host is connected but announces only an unrelated capability. That gives 501 with
    // "macOnly", which a phone can tell from the 503 of a host that is away.
    host.daemon.capabilities(QStringList { "session-archive" });
    const PhoneAnswer old = call("GET", of(mirror(connected, &host.binding), connected));
    EXPECT_EQ(old.status, 501);
    EXPECT_EQ(old.reason, "Not Implemented");
    EXPECT_EQ(old.body, Json::parse(R"({"error": "Not available on the server", "macOnly": true})"));
}

TEST_F(PhoneThreadOptionsTest, AnotherEngineForAConversationWithHistoryAnswersForTheNewOne)
{
    // An engine session id is enough to make the conversation count as one with history; no engine
    // has to run.
    conversation->setClaudeSessionID(QStringLiteral("11111111-2222-4333-8444-555555555555"));
    const PhoneAnswer moved = choose(Json::parse(R"({"engine": "codex", "model": "gpt-deep", "effort": "low"})"));
    ASSERT_EQ(moved.status, 200) << moved.body.dump();
    const std::optional<QUuid> answered = parseUuid(QString::fromStdString(moved.body["conversation"].get<std::string>()));
    ASSERT_TRUE(answered);
    EXPECT_NE(*answered, conversation->id) << "the history stays with the old conversation";
    // Looks the new conversation up by the answered id, which shows that it exists in Shop and is
    // not just named in the answer.
    HarnessSession* fresh = HarnessSession::thread(*answered, shop.id);
    ASSERT_NE(fresh, nullptr);
    // It has no parent, so it is a main conversation of its own and not a thread under the old
    // one.
    EXPECT_FALSE(fresh->parentID);
    EXPECT_EQ(fresh->selectedMainRole(), (ThreadRole { HarnessProvider::codex, "gpt-deep", "low" }));
    EXPECT_EQ(moved.body["model"]["model"], "gpt-deep");
}
