// The phone reads and changes a project's thread roles over a socket, as a
// paired phone would; a server project that serves this itself is asked.

#include "app/Models/Project.h"
#include "app/Store/ProjectStore.h"
#include "core/Foundation/Defaults.h"
#include "core/Host/HostdRoute.h"

#include "tests/app/PhoneAPI/PhoneRouteCall.h"
#include "tests/app/Registry/ConnectedHost.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// A Codex catalogue with one model that lists its efforts and one that lists none.
const char* codexCatalogue = R"({"models": [
    {"slug": "gpt-deep", "display_name": "GPT Deep", "supported_reasoning_levels": [{"effort": "low"}, {"effort": "high"}]},
    {"slug": "gpt-lean", "display_name": "GPT Lean"}]})";

// Writes a Codex catalogue into the test home and stores one project with Codex on and Gemini off.
// Requests then go through PhoneRouteCall, so status, reason and body are checked as a phone would
// get them.
class PhoneBrainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(home() + "/.codex");
        QFile catalogue(home() + "/.codex/models_cache.json");
        ASSERT_TRUE(catalogue.open(QIODevice::WriteOnly));
        catalogue.write(codexCatalogue);
        // Closing flushes the catalogue to disk, so it is complete before the first request can
        // cause it to be read.
        catalogue.close();
        shop.name = QStringLiteral("Shop");
        shop.path = home() + QStringLiteral("/Shop");
        // One engine is switched on and one off, so the tests can tell a model refused for its
        // engine from one that is unknown. The project is handed to the store only after both are
        // set.
        shop.agents(HarnessProvider::codex) = true;
        shop.agents(HarnessProvider::gemini) = false;
        store.setProjects({ shop });
    }

    PhoneAnswer change(const Json& body) { return call("POST", "project/brain?project=Shop", body); }
    // Index 2 is "build" in the fixed order of kinds that the first test checks. Reordering the
    // kinds would make this read another role.
    Json buildRole() { return call("GET", "project/brain?project=Shop").body["kinds"][2]["role"]; }

    ProjectStore store { home() + QStringLiteral("/projects.json") };
    Project shop;
    PhoneRouteCall call;
};

// Expected bodies go through the parser because comparing Json with a bare C string would compare
// it with one JSON string, not with the object the text describes.
Json parsed(const char* text)
{
    return Json::parse(text);
}

} // namespace

TEST_F(PhoneBrainTest, AReadListsTheSixKindsTheCatalogueAndTheSwitch)
{
    const PhoneAnswer read = call("GET", "project/brain?project=Shop");
    ASSERT_EQ(read.status, 200);
    const Json& kinds = read.body["kinds"];
    ASSERT_EQ(kinds.size(), 6u);
    const std::pair<const char*, const char*> expected[] = {
        { "orchestrate", "Orchestrate" }, { "research", "Research" }, { "build", "Build" }, { "long", "Long" },
        { "execute", "Execute" }, { "design", "Design" } };
    // The position matters as well as the content: other tests pick research by index 1 and build
    // by index 2.
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(kinds[i]["kind"], expected[i].first);
        EXPECT_EQ(kinds[i]["label"], expected[i].second);
        EXPECT_TRUE(kinds[i]["role"].contains("engine") && kinds[i]["role"].contains("label"));
    }
    EXPECT_EQ(kinds[0]["detail"], "Plans the work and drives the threads that do it.");
    EXPECT_EQ(kinds[5]["detail"], "Interfaces and visual design: screens, layout, styling.");
    EXPECT_EQ(read.body["agyOnly"], false);

    // Roles are found by model or engine, so their order in the answer is free. One that is
    // missing stays null, and looking up a field in it gives null, which fails the comparisons
    // below without a crash.
    Json deep, lean, opus, gemini;
    for (const Json& role : read.body["roles"]) {
        if (role["model"] == "gpt-deep")
            deep = role;
        if (role["model"] == "gpt-lean")
            lean = role;
        if (role["engine"] == "claude" && role["model"] == "opus")
            opus = role;
        if (role["engine"] == "gemini")
            gemini = role;
    }
    // This model names its own levels in the catalogue, so only low and high are offered beside
    // the blank entry.
    EXPECT_EQ(deep["efforts"], parsed(R"(["", "low", "high"])"));
    // The catalogue gives no levels for this model, so it gets a general list that reaches up to
    // xhigh. The later tests rely on that when they store xhigh for it.
    EXPECT_EQ(lean["efforts"], parsed(R"(["", "low", "medium", "high", "xhigh"])"));
    EXPECT_EQ(lean["enabled"], true);
    EXPECT_EQ(opus["efforts"], parsed(R"(["", "low", "medium", "high"])"));
    // A switched-off engine is still listed, marked as not enabled, rather than left out.
    EXPECT_EQ(gemini["enabled"], false) << "the project switched agy off";
    EXPECT_EQ(call("PUT", "project/brain?project=Shop").body, parsed(R"({"error": "Use GET or POST"})"));
    EXPECT_EQ(call("PUT", "project/brain?project=Shop").status, 405);
    EXPECT_EQ(call("GET", "project/brain?project=Nowhere").status, 404);
}

TEST_F(PhoneBrainTest, ARefusedChangeSaysWhyAndChangesNothing)
{
    // Taken before the refusals and compared after all of them, so a change that was refused but
    // stored anyway would show up.
    const Json before = buildRole();
    // Each row breaks one rule. A request may set the switch or assign a kind, not both. A model
    // must belong to the engine named with it: gpt-deep exists, but not under claude. The effort
    // must be in that model's own list, so medium fails for gpt-deep, which lists low and high.
    // Gemini is refused because the project has it off.
    const std::pair<const char*, const char*> refused[] = {
        { R"({"agyOnly": 1})", "agyOnly must be a boolean" },
        { R"({"agyOnly": true, "kind": "build"})", "Supply agyOnly or a kind assignment" },
        { R"({"engine": "claude", "model": "opus"})", "Unknown thread kind" },
        { R"({"kind": "nap", "engine": "claude", "model": "opus"})", "Unknown thread kind" },
        { R"({"kind": "build", "engine": "claude", "model": "opus", "effort": "max"})", "Unknown effort for this model" },
        { R"({"kind": "build", "engine": "claude", "model": "opus", "effort": 5})", "effort must be a string" },
        { R"({"kind": "build", "engine": "claude", "model": "gpt-deep", "effort": "high"})", "Unknown or disabled model" },
        { R"({"kind": "build", "engine": "gemini", "model": "", "effort": "low"})", "Unknown or disabled model" },
        { R"({"kind": "build", "engine": "codex", "model": "gpt-deep", "effort": "medium"})",
            "Unknown effort for this model" },
        { R"({"kind": "build", "engine": "robot", "model": ""})", "Unknown or disabled model" },
    };
    for (const auto& [body, error] : refused) {
        const PhoneAnswer answer = change(parsed(body));
        EXPECT_EQ(answer.status, 400) << body;
        EXPECT_EQ(answer.reason, "Bad Request");
        EXPECT_EQ(answer.body, (Json { { "error", error } })) << body;
    }
    // A method is only the one the route names, as written: a lower-case post is no read.
    const PhoneAnswer lowerCase = call("post", "project/brain?project=Shop",
        parsed(R"({"kind": "build", "engine": "codex", "model": "gpt-lean", "effort": "xhigh"})"));
    // The same body is accepted as "POST" in the next test, so only the spelling of the method can
    // be the cause here.
    EXPECT_EQ(lowerCase.status, 405);
    EXPECT_EQ(lowerCase.body, parsed(R"({"error": "Use GET or POST"})"));
    EXPECT_EQ(buildRole(), before);
    EXPECT_EQ(call("GET", "project/brain?project=Shop").body["agyOnly"], false);
}

TEST_F(PhoneBrainTest, AnAcceptedChangeIsStoredForTheProject)
{
    const PhoneAnswer lean = change(parsed(R"({"kind": "build", "engine": "codex", "model": "gpt-lean", "effort": "xhigh"})"));
    ASSERT_EQ(lean.status, 200) << lean.body.dump();
    // The answer to a change carries the kinds with the new role already in place, so a phone
    // needs no second read. The label is the catalogue's display name, not the slug that was sent.
    EXPECT_EQ(lean.body["kinds"][2]["role"],
        parsed(R"({"engine": "codex", "model": "gpt-lean", "effort": "xhigh", "label": "GPT Lean"})"));
    // Leaves the effort out altogether, which is allowed; the read below shows how that is stored.
    const Json plain = parsed(R"({"kind": "research", "engine": "claude", "model": "haiku"})");
    EXPECT_EQ(change(plain).status, 200);
    EXPECT_EQ(change(plain).status, 200) << "the same role twice";
    const Json read = call("GET", "project/brain?project=Shop").body;
    EXPECT_EQ(read["kinds"][1]["role"]["model"], "haiku");
    EXPECT_EQ(read["kinds"][1]["role"]["effort"], "") << "no effort is the engine's default";
    // Assigning research must leave the earlier build role alone.
    EXPECT_EQ(read["kinds"][2]["role"]["model"], "gpt-lean");

    const PhoneAnswer agy = change(parsed(R"({"agyOnly": true})"));
    EXPECT_EQ(agy.status, 200);
    EXPECT_EQ(agy.body["agyOnly"], true);
    // Looks past the route at the stored value: the switch is kept under a key that ends in the
    // project's id, so it applies to this project and not to others.
    EXPECT_EQ(Defaults::standard().storedBool("agyOnly." + uuidText(shop.id)), true);
}

// Adds a second project that lives on a connected host, to check when the phone's request is
// passed on to that host and when it is answered here.
class PhoneBrainServerTest : public PhoneBrainTest {
protected:
    void SetUp() override
    {
        // The base has to run first because it fills in shop. The setProjects call below then
        // replaces the stored list, so shop must be in it again.
        PhoneBrainTest::SetUp();
        server = serverProject(host.hostID);
        store.setProjects({ shop, server });
    }
    // Builds the request line the host would receive. The same text is used to script the host's
    // answer and to count its requests, so both follow HostdRoute's own encoding.
    QString target(const char* method) const
    {
        HostdRoute route;
        route.method = method;
        route.path = QStringLiteral("/phone/project/brain");
        route.query = { { "project", uuidText(server.id) } };
        return route.target();
    }
    QByteArray asked() const { return "project/brain?project=" + uuidText(server.id).toUtf8(); }

    ConnectedHost host;
    Project server;
};

TEST_F(PhoneBrainServerTest, AHostThatServesRolesAnswersForItsProject)
{
    // This capability decides who answers. It is the only difference in setup, besides the
    // scripted answer, from the test that gets the local list.
    host.daemon.capabilities(QStringList { "phone-brain-models" });
    const QByteArray hostAnswer = R"({"kinds": [], "roles": [{"engine": "codex", "model": "on-the-host"}], "agyOnly": true})";
    host.daemon.answer(target("GET"), { { 200, hostAnswer } });
    const PhoneAnswer read = call("GET", asked());
    EXPECT_EQ(read.status, 200);
    // The host's body comes back unchanged. Its empty kinds and its "on-the-host" model could not
    // come from the local catalogue.
    EXPECT_EQ(read.body, Json::parse(hostAnswer.toStdString()));
    EXPECT_EQ(host.daemon.requestsFor(target("GET")).size(), 1u);
}

TEST_F(PhoneBrainServerTest, AHostWithoutTheCapabilityGetsTheLocalAnswer)
{
    host.daemon.capabilities(QStringList { "session-archive" });
    const PhoneAnswer read = call("GET", asked());
    EXPECT_EQ(read.status, 200);
    EXPECT_EQ(read.body["kinds"].size(), 6u);
    // The host must not even be asked, since it has not said that it serves this path.
    EXPECT_TRUE(host.daemon.requestsFor(target("GET")).empty());
}
