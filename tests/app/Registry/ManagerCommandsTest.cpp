// The agents' manager command: dispatch, project resolution and the request readers.

#include "tests/app/Registry/RegistryFixture.h"

#include "app/Agent/BrowserBridge.h"
#include "app/Harness/Commands/ManagerCommands.h"
#include "app/Store/ProjectStore.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Commands go through the manager's dispatcher with a JSON body, and a failure comes back as an
// `error` field in an ordinary reply, not as an exception. The dispatcher gets no store from the
// caller, so the fixture's own has to be alive while a command runs; one test drops it on purpose.
// The resolver and the readers of the request are called directly, without a dispatch. The name
// web is part of website, which gives the resolver both an exact match and an ambiguous one.
class ManagerCommand : public RegistryFixture {
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        store = std::make_unique<ProjectStore>(dir.path() + "/projects.json");
        QDir().mkpath(dir.path() + "/web");
        web = store->addProject(dir.path() + "/web");
        website = store->addProject(dir.path() + "/website");
        api = store->addProject(dir.path() + "/api");
    }
    void TearDown() override
    {
        RegistryFixture::TearDown();
        // The test without a store has already dropped it; resetting an empty pointer does
        // nothing.
        store.reset();
    }

    static Json ask(const QString& command, const Json& body)
    {
        QFuture<Json> answer = ManagerCommands::perform(command, body);
        EXPECT_TRUE(waitUntil([&] { return answer.isFinished(); }, 30000));
        // A command that never finishes gives null, since asking the future for its result would
        // block. errorOf reads that as no error, but the expectation above has failed by then.
        return answer.isFinished() ? answer.result() : Json();
    }
    QString resolved(const Json& query) const
    {
        // The query travels through a body as in a real request: a value that isn't text, such as
        // 5 or null, becomes nullopt and is treated like a missing project.
        const Json body { { "project", query } };
        const auto outcome = ManagerCommands::resolve(
            body["project"].is_string() ? std::optional(QString::fromStdString(body["project"].get<std::string>()))
                                        : std::nullopt,
            *store);
        if (const auto* failed = std::get_if<ManagerCommands::Failed>(&outcome))
            return "error: " + failed->error;
        return std::get<Project>(outcome).name;
    }

    std::unique_ptr<ProjectStore> store;
    Project web, website, api;
};

std::string errorOf(const Json& reply)
{
    return reply.contains("error") ? reply["error"].get<std::string>() : std::string();
}

} // namespace

TEST_F(ManagerCommand, WithoutAStoreEveryCommandIsNotReady)
{
    store.reset();
    EXPECT_EQ(errorOf(ask("projects", Json::object())), "the app isn't ready yet");
    // Whether the app is ready is checked before the command is looked up, so even an unknown
    // command gets this answer.
    EXPECT_EQ(errorOf(ask("no/such", Json::object())), "the app isn't ready yet");
}

TEST_F(ManagerCommand, CommandsMatchExactly)
{
    // Neither a capital letter nor a trailing slash is forgiven, and the error repeats the command
    // as it was sent.
    for (const char* command : { "Projects", "thread/integrate/", "nothing" })
        EXPECT_EQ(errorOf(ask(command, Json::object())), std::string("unknown command: ") + command) << command;
}

TEST_F(ManagerCommand, TheControlServerRouteReachesTheDispatcher)
{
    ManagerCommands::install();
    for (const char* prefix : { "mirovanti/", "brisenta/", "qelmar/" }) {
        // The prefix is cut off before the dispatch, so the error names only the rest. An unknown
        // command is enough to show that the dispatcher was reached, without running anything.
        QFuture<Json> answer = BrowserBridge::perform(QString(prefix) + "Projects", Json::object());
        ASSERT_TRUE(waitUntil([&] { return answer.isFinished(); }, 30000));
        EXPECT_EQ(errorOf(answer.result()), "unknown command: Projects") << prefix;
    }
    // The route isn't part of the fixture, so an empty one is put in place of what install set up.
    BrowserBridge::setRoute(BrowserBridge::RouteOwner::manager, {});
}

TEST_F(ManagerCommand, ProjectsResolveByIdNameOrUniquePart)
{
    // Spaces and a leading @ are dropped and case is ignored. An exact name wins over a part, so
    // WEB gives web although website contains it too. A part must fit one project only: `sit` fits
    // website, `we` fits two and the error lists both. A path may end in a slash.
    const struct {
        Json query;
        QString expected;
    } cases[] = {
        { " @web ", "web" },
        { "WEB", "web" },
        { "@", "error: which project?" },
        { "   ", "error: which project?" },
        { 5, "error: which project?" },
        { Json(), "error: which project?" },
        { "we", "error: \"we\" matches web, website" },
        { "zz", "error: no project called \"zz\"" },
        { "pi", "api" },
        { "sit", "website" },
        { (dir.path() + "/api/").toStdString(), "api" },
        { uuidText(website.id).toStdString(), "website" },
        // An unknown id is read as text.
        { QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(), "error: no project called" },
    };
    for (const auto& c : cases) {
        // The temporary folder's own random name could hold a short query.
        if (c.query.is_string() && c.query.get<std::string>().size() <= 3
            && dir.path().toLower().contains(QString::fromStdString(c.query.get<std::string>()).trimmed().toLower())
            && !c.query.get<std::string>().starts_with("@"))
            continue;
        const QString got = resolved(c.query);
        // Only the start is compared, because the error for an unknown id goes on with an id that
        // is new in each run.
        EXPECT_TRUE(got.startsWith(c.expected)) << c.query.dump() << " → " << got.toStdString();
    }
}

TEST_F(ManagerCommand, ReadersOfTheRequest)
{
    const Json body = parseJson(R"({"a":"  x \n","b":"   ","c":3,"n":12,"s":"12","p":"+7","m":"-3",
        "bad1":"12abc","bad2":" 1","bad3":"3.5","bad4":"+","bad5":"99999999999999999999"})");
    // Text is trimmed, and blank text counts as missing, just like a value of another type.
    EXPECT_EQ(ManagerCommands::text(body, "a"), QString("x"));
    EXPECT_EQ(ManagerCommands::text(body, "b"), std::nullopt);
    EXPECT_EQ(ManagerCommands::text(body, "c"), std::nullopt);
    EXPECT_EQ(ManagerCommands::text(body, "none"), std::nullopt);

    // A number may come as JSON or as text with an optional sign. The text must be a number from
    // end to end: a leading space, a fraction, a lone sign or a value too large for 64 bits gives
    // nothing, not a part or a clipped value.
    EXPECT_EQ(ManagerCommands::number(body, "n"), 12);
    EXPECT_EQ(ManagerCommands::number(body, "s"), 12);
    EXPECT_EQ(ManagerCommands::number(body, "p"), 7);
    EXPECT_EQ(ManagerCommands::number(body, "m"), -3);
    for (const char* key : { "bad1", "bad2", "bad3", "bad4", "bad5", "a", "none" })
        EXPECT_EQ(ManagerCommands::number(body, key), std::nullopt) << key;

    // 90m is 90 × 60 and 1.5h is 1.5 × 3600, both 5400 seconds. An unit that isn't known, a
    // missing unit, a missing number or no text at all falls back to one day, 86400.
    const struct {
        std::optional<QString> text;
        qint64 seconds;
    } spans[] = { { "90m", 5400 }, { "1.5h", 5400 }, { "2d", 172800 }, { "2w", 86400 },
                  { "45", 86400 },  { "h", 86400 },    { "", 86400 },     { std::nullopt, 86400 } };
    for (const auto& span : spans)
        EXPECT_EQ(ManagerCommands::interval(span.text), span.seconds) << span.text.value_or("nil").toStdString();
}

TEST_F(ManagerCommand, ClippingKeepsWholeCharacters)
{
    // The limit counts UTF-8 bytes. The é takes bytes two and three, so a limit of 2 would cut it
    // in half and stops after h, while 3 keeps it. The ellipsis comes on top of the limit and is
    // added only when something was cut; a limit of 0 gives empty text without it.
    EXPECT_EQ(ManagerCommands::clipped(QString::fromUtf8("héllo"), 2), QString::fromUtf8("h…"));
    EXPECT_EQ(ManagerCommands::clipped(QString::fromUtf8("héllo"), 3), QString::fromUtf8("hé…"));
    EXPECT_EQ(ManagerCommands::clipped("abc", 0), QString());
    EXPECT_EQ(ManagerCommands::clipped("abc", 3), QString("abc"));
    EXPECT_EQ(ManagerCommands::clipped("abcd", 3), QString::fromUtf8("abc…"));
}

TEST_F(ManagerCommand, HandoffAndIntegrationNeedAKnownThread)
{
    const std::string unknown = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    EXPECT_EQ(errorOf(ask("thread/handoff", Json { { "thread", unknown }, { "to", "a@b.c" } })),
              "a hand-off needs a thread and recipient");
    // This thread is real, so only the blank recipient can cause the second refusal. In the first
    // it was the thread, with a recipient given; both share one message.
    HarnessSession& thread = HarnessSession::session(web);
    EXPECT_EQ(errorOf(ask("thread/handoff", Json { { "thread", uuidText(thread.id) }, { "to", "  " } })),
              "a hand-off needs a thread and recipient");
    EXPECT_EQ(errorOf(ask("thread/integrate", Json { { "thread", unknown } })), "no such thread");
    // A missing thread is answered like an unknown one.
    EXPECT_EQ(errorOf(ask("thread/integrate", Json::object())), "no such thread");
}
