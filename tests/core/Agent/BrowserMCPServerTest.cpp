/*
 * Checks how the browser tool server turns a batch's JSON answer into content items, which
 * addresses it agrees to open, and where the running app's port and token are found. The server
 * takes its endpoint lookup as a callback, so the address test hands it one that counts calls and
 * finds nothing. The endpoint tests go through BrowserMCP instead and share one endpoint file
 * under the support folder, so each writes the contents it needs before it reads.
 */
#include "core/Agent/BrowserMCP.h"

#include "core/Foundation/StoredFile.h"
#include "core/Models/AppPaths.h"
#include "core/System/ChildProcess.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

using Endpoint = BrowserMCPServer::Endpoint;

// The text item is the answer written out again with the pictures lifted out: a successful
// result's "png" turns into "image": "returned below", and the data follows as an image item of
// its own. A result with an error keeps its empty "png" and yields no image. One entry that is not
// an object empties the whole list, so the "AAA" beside the 3 is not returned either.
TEST(BrowserMCPServer, BatchAnswersBecomeTextAndImages)
{
    struct Case {
        const char* name;
        const char* answer;
        const char* text; // what the text item holds
        std::vector<std::string> images;
        bool isError;
    };
    const Case cases[] = {
        { "screenshots in result order",
            R"({"results": [{"ok": true, "png": "AAA"}, {"ok": true}, {"ok": true, "png": "BBB"}], "url": "https://a/b"})",
            R"({"results":[{"image":"returned below","ok":true},{"ok":true},{"image":"returned below","ok":true}],"url":"https://a/b"})",
            { "AAA", "BBB" }, false },
        { "a failed step", R"({"results": [{"ok": true}, {"error": "stale ref e4", "png": ""}]})",
            R"({"results":[{"ok":true},{"error":"stale ref e4","png":""}]})", {}, true },
        { "a refusal of the whole batch", R"({"error": "no tab"})", R"({"error":"no tab","results":[]})", {}, true },
        { "results that are not all objects", R"({"results": [{"png": "AAA"}, 3]})", R"({"results":[]})", {}, false },
        { "nothing at all", "{}", R"({"results":[]})", {}, false },
    };
    for (const Case& c : cases) {
        const Json result = BrowserMCPServer::content(Json::parse(c.answer));
        // This has to stop the test, because the loop below reads items up to the number of
        // images.
        ASSERT_EQ(result["content"].size(), 1 + c.images.size()) << c.name;
        EXPECT_EQ(result["content"][0], Json({ { "type", "text" }, { "text", c.text } })) << c.name;
        for (size_t i = 0; i < c.images.size(); ++i)
            EXPECT_EQ(result["content"][i + 1],
                Json({ { "type", "image" }, { "data", c.images[i] }, { "mimeType", "image/png" } }))
                << c.name;
        EXPECT_EQ(result["isError"], c.isError) << c.name;
    }
}

// Addresses outside the web and the previews are refused before the app is looked for.
TEST(BrowserMCPServer, OpensOnlyWebPagesAndPreviews)
{
    int lookups = 0;
    // The resolver finds no app, so every call ends in an error, whether or not the address was
    // accepted. What tells the two apart is the text and whether a lookup took place.
    BrowserMCPServer server({ .resolve = [&]() -> std::optional<Endpoint> { ++lookups; return std::nullopt; },
        .relearn = [](const Endpoint&) { return std::nullopt; }, .launchApp = {}, .pathPrefix = {},
        .unavailable = QStringLiteral("no app") });
    // Scheme names are matched without regard to case, hence "FILE:". "localhost:3000" has the
    // shape of a scheme and a path but must pass as a host and port, and an empty address passes
    // too.
    const std::pair<const char*, bool> addresses[] = {
        { "file:///etc/passwd", false }, { "FILE:///etc/passwd", false }, { "/etc/passwd", false },
        { "~/.ssh/id_rsa", false }, { "view-source:https://a.b", false }, { "javascript:alert(1)", false },
        { "data:text/html,<b>x</b>", false }, { "chrome://settings", false },
        { "https://example.com", true }, { "http://localhost:8081/app", true }, { "localhost:3000", true },
        { "example.com", true }, { "designrt://runtime/index.html", true }, { "about:blank", true }, { "", true },
    };
    for (const auto& [address, opens] : addresses) {
        // The counter runs on through all addresses, so each one is compared with the value just
        // before its own call.
        const int before = lookups;
        const Json steps = Json::array({ { { "cmd", "open" }, { "url", address } } });
        const Json result = server.callTool({ { "steps", steps } });
        EXPECT_EQ(result["isError"], true) << address;
        const std::string text = result["content"][0]["text"];
        if (opens) {
            EXPECT_EQ(text, "no app") << address;
            // Only a rise is required; how many lookups one call makes is left open.
            EXPECT_GT(lookups, before) << address;
        } else {
            EXPECT_EQ(text, std::string("refused: ") + address
                    + " — this browser opens http and https pages and the project's previews only");
            EXPECT_EQ(lookups, before) << address;
        }
    }
}

// A fatal assertion needs a function returning void, and it leaves only this helper, not the test
// that called it.
void writeEndpointFile(const std::string& text)
{
    ASSERT_TRUE(makePrivateFolder(AppPaths::support(QStringLiteral("mcp"))));
    writeFileAtomically(AppPaths::support(QStringLiteral("mcp/endpoint.json")), QByteArray::fromStdString(text));
}

TEST(BrowserMCPServer, EnvironmentNamesTheAppBeforeTheFile)
{
    // The port and token here differ from those in the variables, so the result shows which source
    // was used.
    writeEndpointFile(R"({"port": 4100, "token": "FILE"})");
    struct Case {
        Environment env;
        int port;
        QString token;
        QString stage;
    };
    // A leading plus sign is accepted in a port, but a leading space, zero, a negative number or a
    // word is not, and an empty token spoils a good port. Port and token then come from the file
    // as a pair. The stage is looked up on its own: with MIROVANTI_PORT at "0" the answer is 4100
    // and "FILE" from the file, yet "design" still comes from BRISENTA_STAGE.
    const Case cases[] = {
        { { { "MIROVANTI_PORT", "+4200" }, { "MIROVANTI_TOKEN", "ENV" }, { "MIROVANTI_STAGE", "browser" } }, 4200,
            "ENV", "browser" },
        { { { "QELMAR_PORT", "4300" }, { "QELMAR_TOKEN", "OLD" } }, 4300, "OLD", "" },
        // The first prefix present decides, even when it is unusable.
        { { { "MIROVANTI_PORT", "x" }, { "BRISENTA_PORT", "4200" }, { "MIROVANTI_TOKEN", "ENV" } }, 4100, "FILE", "" },
        { { { "MIROVANTI_PORT", "0" }, { "MIROVANTI_TOKEN", "ENV" }, { "BRISENTA_STAGE", "design" } }, 4100, "FILE",
            "design" },
        { { { "MIROVANTI_PORT", "-5" }, { "MIROVANTI_TOKEN", "ENV" } }, 4100, "FILE", "" },
        { { { "MIROVANTI_PORT", "4200" }, { "MIROVANTI_TOKEN", "" } }, 4100, "FILE", "" },
        { { { "MIROVANTI_PORT", " 4200" }, { "MIROVANTI_TOKEN", "ENV" } }, 4100, "FILE", "" },
    };
    for (const Case& c : cases) {
        const std::optional<Endpoint> endpoint = BrowserMCP::resolve(c.env);
        ASSERT_TRUE(endpoint) << c.env.keys().join(',').toStdString();
        EXPECT_EQ(endpoint->port, c.port) << c.env.keys().join(',').toStdString();
        EXPECT_EQ(endpoint->token, c.token);
        EXPECT_EQ(endpoint->stage, c.stage);
    }
}

TEST(BrowserMCPServer, EndpointFileOfARunningAppOnly)
{
    // A process that has ended and been collected.
    ChildProcess::Options options;
    options.executable = QStringLiteral("/bin/true");
    auto ended = ChildProcess::start(options);
    // The wait must succeed before the number is used, or it could still belong to a live process.
    ASSERT_TRUE(ended->waitForFinished(30000));
    const qint64 self = QCoreApplication::applicationPid();

    const std::string gone = std::to_string(ended->pid());
    const std::string running = std::to_string(self);
    const std::string files[] = {
        R"({"port": 4100, "token": "T", "pid": )" + running + R"(, "app": "/opt/mirovanti/mirovanti"})",
        R"({"port": 4100, "token": "T"})",
        R"({"port": 4100, "token": "T", "pid": )" + gone + "}",
        R"({"port": 4100, "token": "T", "pid": 0})",
        R"({"port": 4100, "token": "T", "pid": 99999999999})", // not a process number: not probed
        R"({"port": 0, "token": "T"})",
        R"({"port": "4100", "token": "T"})",
        R"({"port": 4100, "token": ""})",
        R"({"port": 4100})",
        R"([4100])",
        "not json",
    };
    // Same order as the files above. A missing pid is accepted, a pid of 0 is refused, and a port
    // given as a string does not count as a number.
    const std::optional<int> expected[] = { 4100, 4100, std::nullopt, std::nullopt, 4100, std::nullopt, std::nullopt,
        std::nullopt, std::nullopt, std::nullopt, std::nullopt };
    for (size_t i = 0; i < std::size(files); ++i) {
        writeEndpointFile(files[i]);
        const std::optional<Endpoint> endpoint = BrowserMCP::fromFile(QStringLiteral("project:X"));
        EXPECT_EQ(endpoint ? std::optional(endpoint->port) : std::nullopt, expected[i]) << files[i];
        if (endpoint) {
            // The stage is the caller's argument handed back; none of the files holds one.
            EXPECT_EQ(endpoint->stage, QStringLiteral("project:X"));
        }
    }
}

} // namespace
