// The real `mirovanti --mcp-design-knowledge` over its pipes, its state folder
// in a support folder of its own and its documentation sites on loopback.
#include "tests/core/Design/DesignKnowledgeStandIn.h"
#include "tests/support/MCPProcess.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace mirovanti;
using test::DocumentationStandIn;
using test::MCPProcess;

namespace {

// Compared word for word with the end of a search answer, so it has to change together with the
// server's own text.
const char* const stillDownloading = "(GSAP and Motion docs are still downloading — these are from the guides only.)";

// Runs the server as a child process against two local sites and a temporary data folder. A test
// first prepares the stamp, the stored pages and the sites' answers, then calls start, talks to
// the process and finishes it. The sites record their requests, which is how a test tells whether
// a fetch took place.
class DesignKnowledgeServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both page lists exist but are empty, so by default a fetch reaches the sites and finds
        // no page to store. Tests that need pages replace these answers.
        gsap.answers["/llms.txt"] = {200, "text/plain", ""};
        motion.answers["/llms.txt"] = {200, "text/plain", ""};
    }

    QProcessEnvironment environment() const
    {
        // Built anew for each start from the current members, so a test can redirect the origins
        // as long as it does so before starting the server.
        QProcessEnvironment env = test::mcpModeEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("MIROVANTI_DESIGN_KNOWLEDGE_GSAP_ORIGIN"), gsapOrigin);
        env.insert(QStringLiteral("MIROVANTI_DESIGN_KNOWLEDGE_MOTION_ORIGIN"), motionOrigin);
        return env;
    }
    std::unique_ptr<MCPProcess> start() const
    {
        return std::make_unique<MCPProcess>(QStringList {QStringLiteral("--mcp-design-knowledge")}, environment());
    }
    // The sync stamp, `age` seconds old.
    void stamp(qint64 age) const
    {
        QDir().mkpath(root);
        QFile file(root + QStringLiteral("/synced-at"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The time is set while the file is open and nothing is written afterwards, since a later
        // write would make the stamp look new again.
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-age), QFileDevice::FileModificationTime));
    }
    void page(const QString& path, const QByteArray& text) const
    {
        // Pages go straight into the stored corpus, as if fetched earlier. The path begins with
        // the source's folder, such as gsap/ or motion/.
        const QString file = root + QStringLiteral("/corpus/") + path;
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
    static Json request(int id, const char* method, const Json& params = Json::object())
    {
        return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
    }
    static std::pair<QString, bool> answer(const Json& result)
    {
        // A result without an isError field counts as a success.
        return {MCPProcess::resultText(result), result.value("isError", false)};
    }

    // The order of these members matters: the origins are read from the two sites, and data and
    // root are derived from folder, so each must follow what it is built from.
    DocumentationStandIn gsap;
    DocumentationStandIn motion;
    QString gsapOrigin = gsap.origin();
    QString motionOrigin = motion.origin();
    QTemporaryDir folder;
    QString data = folder.path();
    QString root = data + QStringLiteral("/Mirovanti/design-knowledge");
};

TEST_F(DesignKnowledgeServer, AnswersTheHandshakeAndListsItsFourTools)
{
    // A stamp one minute old keeps the background fetch from starting, so the handshake is tested
    // without traffic to the sites.
    stamp(60);
    auto server = start();
    server->send(request(1, "initialize", {{"protocolVersion", "2024-11-05"}}));
    // Without a requested version the server names its own default, while the request above gets
    // back the version it asked for.
    server->send(request(2, "initialize"));
    server->send(request(3, "tools/list"));
    server->send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    server->send(request(4, "no/such"));
    // Replies are picked by id, so the checks need not follow the order of sending. If no reply
    // comes, the empty Json lets the expectation fail instead of dereferencing nothing.
    const Json first = server->replyTo(1).value_or(Json())["result"];
    EXPECT_EQ(first["protocolVersion"], "2024-11-05");
    EXPECT_EQ(first["serverInfo"]["name"], "design-knowledge");
    // The host shown comes from the configured origin, which is why the loopback address stands
    // here.
    EXPECT_TRUE(first["instructions"].get<std::string>().find("Motion (127.0.0.1, MIT)") != std::string::npos);
    EXPECT_EQ(server->replyTo(2).value_or(Json())["result"]["protocolVersion"], "2025-06-18");
    // -32601 is JSON-RPC's code for an unknown method.
    EXPECT_EQ(server->replyTo(4).value_or(Json())["error"]["code"], -32601);

    const Json tools = server->replyTo(3).value_or(Json())["result"]["tools"];
    std::vector<std::string> names;
    for (const Json& tool : tools)
        names.push_back(tool["name"]);
    EXPECT_EQ(names, (std::vector<std::string> {"search", "get", "status", "sync"}));
    const Json search = tools[0]["inputSchema"];
    EXPECT_EQ(search["required"], Json::array({"query"}));
    EXPECT_EQ(search["properties"]["limit"], Json::parse(R"({"type":"integer","minimum":1,"maximum":30,"default":6})"));
    EXPECT_EQ(search["properties"]["kind"]["enum"],
              Json::parse(R"(["doc","recipe","pattern","mapping","principle","license"])"));
    EXPECT_EQ(tools[1]["inputSchema"]["required"], Json::array({"id"}));
    EXPECT_EQ(tools[2]["inputSchema"], Json::parse(R"({"type":"object","properties":{}})"));
    EXPECT_TRUE(tools[3]["description"].get<std::string>().find("from 127.0.0.1 and 127.0.0.1 (about 700 pages")
                != std::string::npos);

    ASSERT_TRUE(server->finish());
    EXPECT_EQ(server->exitCode(), 0);
    // Five messages went out, but only the four with an id are owed a reply. Counting after finish
    // also catches a late extra line.
    EXPECT_EQ(server->lines.size(), 4) << "the notification gets no answer";
    EXPECT_TRUE(server->errors().contains("[design-knowledge-mcp] design-knowledge MCP ready — " + root.toUtf8() + "\n"))
        << server->errors().toStdString();
    EXPECT_TRUE(gsap.requests.empty()) << "a fresh stamp fetches nothing";
}

TEST_F(DesignKnowledgeServer, ToolsAnswerInTheirOwnWords)
{
    stamp(3600);
    // Read back from the file because stamp works from the current time, which a second
    // calculation here would not hit exactly.
    const QDateTime stamped = QFileInfo(root + QStringLiteral("/synced-at")).lastModified().toUTC();
    // "quokka " takes 7 characters, so the paragraph has 1801, one more than a search result
    // shows. The next page has exactly 1800 and must come back whole.
    page(QStringLiteral("gsap/docs/long.md"), "# Long\n\nquokka " + QByteArray(1801 - 7, 'x'));
    page(QStringLiteral("gsap/docs/whole.md"), "# Whole\n\nwombat " + QByteArray(1800 - 7, 'y'));
    for (int i = 0; i < 8; ++i)
        page(QStringLiteral("motion/docs/numbat-%1.md").arg(i), "# Numbat " + QByteArray::number(i) + "\n\nA numbat page.");
    QByteArray big = "# Big\n\n";
    // Each part is long enough to be a chunk of its own, giving #0 to #14.
    for (int i = 0; i < 15; ++i)
        big += "## Part " + QByteArray::number(i) + "\n\n" + QByteArray(3000, 'z') + "\n\n";
    page(QStringLiteral("gsap/docs/big.md"), big);
    auto server = start();

    // Counts results by the rule between them: two separators mean three results. An answer
    // without a separator counts as 1, even if it is only a message.
    const auto blocks = [](const QString& text) { return text.count(QStringLiteral("\n\n---\n\n")) + 1; };
    const std::pair<QString, bool> required {QStringLiteral("`query` is required."), true};
    EXPECT_EQ(answer(server->callTool("search", {{"query", "  \n\t"}})), required);
    // An explicit null is treated like a missing query, whereas a number is reported as a wrong
    // type.
    EXPECT_EQ(answer(server->callTool("search", {{"query", nullptr}})), required);
    EXPECT_EQ(answer(server->callTool("search", {{"query", 5}})),
        std::pair(QStringLiteral("`query` must be a string — got a number"), true));

    const auto [cut, cutError] = answer(server->callTool("search", {{"query", "quokka"}}));
    EXPECT_FALSE(cutError);
    EXPECT_TRUE(cut.startsWith(QStringLiteral("## Long\n`gsap:docs/long.md#0` · gsap/doc · %1/docs/long\n\nquokka ")
                                   .arg(gsapOrigin)))
        << cut.toStdString();
    // The cut text keeps 1800 characters, 7 for the first word and its space and 1793 x's, then
    // names the id that fetches the rest.
    EXPECT_TRUE(cut.endsWith(QString(1800 - 7, u'x') + QStringLiteral("\n… (truncated — `get` gsap:docs/long.md#0)")))
        << cut.right(80).toStdString();
    const QString whole = answer(server->callTool("search", {{"query", "wombat"}})).first;
    EXPECT_TRUE(whole.endsWith(QStringLiteral("wombat ") + QString(1800 - 7, u'y'))) << whole.right(80).toStdString();

    EXPECT_EQ(blocks(answer(server->callTool("search", {{"query", "numbat"}, {"limit", 3}})).first), 3);
    EXPECT_EQ(answer(server->callTool("search", {{"query", "numbat"}, {"limit", "3"}})),
        std::pair(QStringLiteral("`limit` must be a whole number from 1 to 30"), true));
    EXPECT_EQ(answer(server->callTool("search", {{"query", "numbat"}, {"limit", 0}})),
        std::pair(QStringLiteral("`limit` must be a whole number from 1 to 30"), true));
    EXPECT_EQ(answer(server->callTool("search", {{"query", "numbat"}, {"limit", 31}})),
        std::pair(QStringLiteral("`limit` must be a whole number from 1 to 30"), true));
    // 5.0 is accepted because its value is whole, although JSON carries it as a floating-point
    // number. The string "3" above is refused.
    EXPECT_EQ(blocks(answer(server->callTool("search", {{"query", "numbat"}, {"limit", 5.0}})).first), 5);
    // The limit is an upper bound: only eight pages match, so eight results come back.
    EXPECT_EQ(blocks(answer(server->callTool("search", {{"query", "numbat"}, {"limit", 30}})).first), 8);
    // A blank library is refused and echoed as it was sent, not taken as a missing filter.
    EXPECT_EQ(answer(server->callTool("search", {{"query", "numbat"}, {"library", " \t"}})),
        std::pair(QStringLiteral("`library` must be guide, motion or gsap, not  \t"), true));
    EXPECT_EQ(answer(server->callTool("search", {{"query", "numbat"}, {"kind", "nope"}})),
        std::pair(QStringLiteral("`kind` must be doc, recipe, pattern, mapping, principle or license, not nope"), true));
    EXPECT_TRUE(answer(server->callTool("search", {{"query", "numbat"}, {"library", "gsap"}})).first.startsWith("No match for \"numbat\"."));
    EXPECT_FALSE(answer(server->callTool("search", {{"query", "numbat"}})).first.contains(stillDownloading));

    EXPECT_EQ(answer(server->callTool("get", {{"id", "x"}})),
              (std::pair {QStringLiteral("Nothing stored under `x`."), true}));
    EXPECT_EQ(answer(server->callTool("get", {{"id", " "}})), (std::pair {QStringLiteral("`id` is required."), true}));
    // A huge id comes back in part, with its length.
    EXPECT_EQ(answer(server->callTool("get", {{"id", std::string(1'000'000, 'i')}})),
              (std::pair {QStringLiteral("Nothing stored under `") + QString(200, u'i')
                              + QStringLiteral("\u2026(1000000 characters)`."), true}));
    // The blanks around the id are trimmed before the lookup.
    const auto [one, oneError] = answer(server->callTool("get", {{"id", " gsap:docs/big.md#14\t"}}));
    EXPECT_FALSE(oneError);
    EXPECT_EQ(one, QStringLiteral("Source: %1/docs/big\n\n## Big › Part 14\n`gsap:docs/big.md#14`\n\n## Part 14\n\n%2\n\n")
                       .arg(gsapOrigin, QString(3000, u'z')));
    const QString bigPage = answer(server->callTool("get", {{"id", "gsap:docs/big.md"}})).first;
    EXPECT_TRUE(bigPage.endsWith(QStringLiteral("\n\n… (page continues — `get` a single `#n` id for the rest)")));
    // The page text is cut to about 40000 characters, and the extra 60 leave room for the closing
    // note. Thirteen parts of 3000 z's make 39000 and still fit with their headings; a fourteenth
    // would pass 42000. So #12 is the last one shown, and chunks are left out whole.
    EXPECT_LE(bigPage.size(), 40000 + 60);
    EXPECT_TRUE(bigPage.contains(QStringLiteral("`gsap:docs/big.md#12`")));
    EXPECT_FALSE(bigPage.contains(QStringLiteral("`gsap:docs/big.md#13`")));

    const QString status = answer(server->callTool("status", Json::object())).first;
    // The gsap count is 15 chunks of big.md plus one each for long.md and whole.md. The guide
    // count is left open, as those pages do not come from this test.
    const QRegularExpression shape(QStringLiteral("^(\\d+) entries from (\\d+) files\\.\n- gsap: 17\n- guide: \\d+\n- motion: 8\n"
                                                  "Docs fetched (.+)\\.$"));
    const auto match = shape.match(status);
    ASSERT_TRUE(match.hasMatch()) << status.toStdString();
    EXPECT_EQ(match.captured(3), stamped.toString(Qt::ISODate));
    EXPECT_TRUE(match.captured(3).endsWith(u'Z'));
    ASSERT_TRUE(server->finish());
    EXPECT_TRUE(gsap.requests.empty());
}

TEST_F(DesignKnowledgeServer, WithoutAStampTheDocsAreFetchedInTheBackground)
{
    // Holding back the page list keeps the fetch unfinished, so the search and the status below
    // are answered while it is still running.
    gsap.held.insert(QStringLiteral("/llms.txt"));
    auto server = start();
    const QString found = answer(server->callTool("search", {{"query", "pin a section while scrolling"}})).first;
    EXPECT_TRUE(found.startsWith(QStringLiteral("## Pin a section while scrolling"))) << found.left(200).toStdString();
    EXPECT_TRUE(found.endsWith(QStringLiteral("\n\n") + stillDownloading)) << found.right(200).toStdString();
    // Waits for the request itself, because the fetch runs beside the tool calls and may start
    // after the search was answered.
    EXPECT_TRUE(test::waitUntil([&] { return gsap.count("/llms.txt") == 1; }));
    EXPECT_TRUE(answer(server->callTool("status", Json::object())).first.endsWith("\nDocs are downloading now."));
    gsap.release();
    ASSERT_TRUE(server->finish());
}

TEST_F(DesignKnowledgeServer, AFetchThatStoredNothingIsNotTriedAgainByTheNextStartThatDay)
{
    // The sites give nothing: no page stored, no stamp.
    {
        auto first = start();
        EXPECT_FALSE(answer(first->callTool("status", Json::object())).first.isEmpty());
        // Ends the first session only after its fetch has got as far as the motion site. The final
        // count then shows that gsap was asked once, by this session.
        EXPECT_TRUE(test::waitUntil([&] { return motion.count("/llms.txt") == 1; }));
        ASSERT_TRUE(first->finish());
    }
    // A fetch the second start made would still be waiting on the held list.
    gsap.held.insert(QStringLiteral("/llms.txt"));
    auto second = start();
    // Had this start begun a fetch, the held list would keep it running and the status would say
    // so.
    EXPECT_FALSE(answer(second->callTool("status", Json::object())).first.endsWith("\nDocs are downloading now."));
    gsap.release();
    ASSERT_TRUE(second->finish());
    EXPECT_EQ(gsap.count("/llms.txt"), 1);
}

TEST_F(DesignKnowledgeServer, OnlyAStampOlderThanThirtyDaysStartsAFetch)
{
    const qint64 days30 = 30 * 24 * 3600;
    // The ages lie on either side of the limit: 29 days is 2505600 seconds, and the other is
    // 2592001, one second past 30 days. Only gsap's requests are cleared per round, so the wait
    // for a motion count of 1 works because just one age fetches.
    for (const qint64 age : {qint64(29 * 24 * 3600), days30 + 1}) {
        SCOPED_TRACE(age);
        gsap.requests.clear();
        stamp(age);
        auto server = start();
        EXPECT_FALSE(answer(server->callTool("status", Json::object())).first.isEmpty());
        if (age > days30)
            EXPECT_TRUE(test::waitUntil([&] { return motion.count("/llms.txt") == 1; }));
        // The process is finished before counting, so a request made late in the session is
        // included.
        ASSERT_TRUE(server->finish());
        EXPECT_EQ(gsap.count("/llms.txt"), age > days30 ? 1 : 0);
    }
}

TEST_F(DesignKnowledgeServer, TwoSessionsSyncingAtOnceFetchOnce)
{
    // The fresh stamp rules out background fetches, leaving the two sync calls as the only cause
    // of traffic.
    stamp(60);
    gsap.answers["/llms.txt"] = {200, "text/plain", "[Flip](/docs/v3/Plugins/Flip.md)\n"};
    gsap.answers["/docs/v3/Plugins/Flip.md"] = {200, "text/markdown", "# Flip\n\nFlip animates layout changes."};
    gsap.held.insert(QStringLiteral("/llms.txt"));
    auto first = start();
    auto second = start();
    const Json call {{"name", "sync"}, {"arguments", Json::object()}};
    // Sent without waiting for the reply: the first answer depends on the held list, so a blocking
    // call would never get as far as the second session. Both can use id 1 because each process
    // has its own pipes.
    first->send({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"}, {"params", call}});
    second->send({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"}, {"params", call}});
    const QString lock = root + QStringLiteral("/sync.lock");
    // Releases the list only once one session is stuck in its fetch and the other is queued on the
    // lock. Without this wait the sessions might run one after the other and never overlap.
    ASSERT_TRUE(test::waitUntil([&] { return gsap.waiting.size() == 1 && test::someoneWaitsForLock(lock); }, 60000));
    gsap.release();
    const Json a = first->replyTo(1).value_or(Json())["result"];
    const Json b = second->replyTo(1).value_or(Json())["result"];
    // Either session may win the lock, so the answers are told apart by their text: the one that
    // fetched begins with its page counts.
    const auto [fetched, refreshed] = answer(a).first.startsWith("gsap:") ? std::pair {a, b} : std::pair {b, a};
    const auto [fetchedText, fetchedError] = answer(fetched);
    EXPECT_FALSE(fetchedError);
    // The single link in gsap's list gives 1/1, and motion's empty list gives 0/0.
    EXPECT_TRUE(fetchedText.startsWith(QStringLiteral("gsap: 1/1 pages\nmotion: 0/0 pages\n\n"))) << fetchedText.toStdString();
    const auto [refreshedText, refreshedError] = answer(refreshed);
    EXPECT_FALSE(refreshedError);
    EXPECT_TRUE(refreshedText.startsWith(QStringLiteral("Another session fetched the docs; index refreshed.\n\n")))
        << refreshedText.toStdString();
    EXPECT_TRUE(refreshedText.contains(QStringLiteral("\n- gsap: 1\n"))) << refreshedText.toStdString();
    EXPECT_EQ(gsap.count("/llms.txt"), 1);
    EXPECT_EQ(gsap.count("/docs/v3/Plugins/Flip.md"), 1);
    EXPECT_TRUE(first->finish());
    EXPECT_TRUE(second->finish());
}

TEST_F(DesignKnowledgeServer, SitesThatCannotBeReachedStoreNothing)
{
    {
        // Listens only to obtain a port number. When the block ends the server is destroyed, and
        // the address then leads to a port where nothing answers.
        LoopbackHttpServer gone([](const HttpRequest&, const HttpReply&) {}, HttpHeadVerdict::readOn);
        ASSERT_TRUE(gone.listen());
        gsapOrigin = motionOrigin = QStringLiteral("http://127.0.0.1:%1").arg(gone.port());
    }
    auto server = start();
    const auto [text, isError] = answer(server->callTool("sync", Json::object()));
    EXPECT_TRUE(isError);
    // Why nothing came, and not to call the tool just called again at once.
    EXPECT_TRUE(text.contains(QStringLiteral("\ngsap: its page list %1/llms.txt could not be fetched\nmotion: its page "
                                             "list %1/llms.txt could not be fetched\n")
                                  .arg(gsapOrigin)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Do not call `sync` again now"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("— call `sync`"))) << text.toStdString();
    // Without a stamp, a failed sync cannot pass for a recent download.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/synced-at")));
    ASSERT_TRUE(server->finish());
}

TEST_F(DesignKnowledgeServer, ALockThatCannotBeOpenedIsSaidSo)
{
    stamp(60);
    // A folder in place of the lock file makes opening it fail, and the system's reason has to
    // reach the caller in the tool's answer.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/sync.lock")));
    auto server = start();
    EXPECT_EQ(answer(server->callTool("sync", Json::object())),
              (std::pair {QStringLiteral("Could not open the sync lock: Is a directory."), true}));
    ASSERT_TRUE(server->finish());
    // The sync stops at the lock, before any request goes out.
    EXPECT_TRUE(gsap.requests.empty());
}

} // namespace
