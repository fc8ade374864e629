// The core library's memory server: its protocol differences, its word search
// and its excerpts.
#include "core/Memory/MemoryMCPLite.h"

#include "core/Memory/MemoryMCP.h"
#include "tests/core/Memory/MemoryTestSupport.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// An entry file with front matter; `extra` adds lines to it (tags).
QString liteEntryText(const QString& id, const QString& title, const QString& body, const QString& extra = {},
    const QString& status = QStringLiteral("active"))
{
    // `extra` lands directly in front of `date:`, so it must bring its own line end, as in `tags:
    // [a]\n`; left empty, it adds no blank line. The body is joined on after the substitution, so
    // a percent sign in it stays as it is.
    return QStringLiteral("---\nid: %1\ntitle: %2\nstatus: %3\n%4date: 2025-01-01\nupdated: 2025-01-01\n---\n")
               .arg(id, title, status, extra)
        + body;
}

// Each helper call builds a new server, so nothing passes from one call to the next except what
// lies in the project folder.
class MemoryMCPLiteTest : public ::testing::Test {
protected:
    // Gives nullopt when the server has no reply, so callers that use `->` must send a message
    // with an id.
    std::optional<Json> answer(const char* message) const
    {
        return MemoryMCPLite::server(project.path()).answer(Json::parse(message));
    }
    // The text and error flag of one tool call.
    std::pair<QString, bool> callTool(const char* tool, const char* arguments) const
    {
        // The id is needed: without one the server stays silent and the optional below would be
        // empty.
        const Json request {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
            {"params", {{"name", tool}, {"arguments", Json::parse(arguments)}}}};
        // A refused tool call still has a `result`, with `isError` set. A protocol error has
        // `error` instead and makes `at` throw, so such cases go through answer().
        const Json result = MemoryMCPLite::server(project.path()).answer(request)->at("result");
        return {QString::fromStdString(result.at("content").at(0).at("text")), result.at("isError").get<bool>()};
    }
    // Calls the search directly, keeping its order and passing limits such as 0 and -3 unchanged.
    QStringList foundIDs(const QString& query, int limit = 5, bool includeSuperseded = false) const
    {
        QStringList ids;
        for (const MemoryEntry& entry : MemoryMCPLite::search(query, limit, includeSuperseded, project.path()))
            ids << entry.id;
        return ids;
    }

    MemoryProject project;
};

TEST_F(MemoryMCPLiteTest, SpeaksTheProtocolWithItsOwnDifferences)
{
    const Json initialized = answer(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"x"}})")
                                 ->at("result");
    EXPECT_EQ(initialized.at("serverInfo"), Json::parse(R"({"name":"memory","version":"hostd"})"));
    // The version the client asks for is echoed, even one that means nothing.
    EXPECT_EQ(initialized.at("protocolVersion"), "x");
    // Pins the length in UTF-8 bytes. The next comparison uses the constant itself and would not
    // notice an edit to the text.
    EXPECT_EQ(initialized.at("instructions").get<std::string>().size(), 324u);
    EXPECT_EQ(initialized.at("instructions"), MemoryMCPLite::instructions.toStdString());

    const Json listed = answer(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})")->at("result").at("tools");
    // Must stop the test on a mismatch, since the loop indexes three elements.
    ASSERT_EQ(listed.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(listed[i], MemoryMCP::tools()[i].listed);

    // memory_verify belongs to the full server's list but not to this one, and an unknown tool is
    // a protocol error, not a result with `isError`.
    EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"memory_verify"}})"),
        Json::parse(R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"unknown tool: memory_verify"}})"));
    // With an id even a notification's name is answered as an unknown method; the next check shows
    // that without an id an unknown method gets no reply.
    EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":4,"method":"notifications/initialized"})"),
        Json::parse(
            R"({"jsonrpc":"2.0","id":4,"error":{"code":-32601,"message":"unknown method: notifications/initialized"}})"));
    EXPECT_EQ(answer(R"({"jsonrpc":"2.0","method":"bogus"})"), std::nullopt);

    // A call without an id is not run at all.
    EXPECT_EQ(answer(R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"memory_remember","arguments":
                         {"kind":"fact","title":"Quiet","decision":"d","tags":["q"]}}})"),
        std::nullopt);
    // Must come before the next call, which creates the folder. That call differs in its title and
    // in having an id, which shows that the arguments above were good enough to store.
    EXPECT_FALSE(QFileInfo::exists(MemoryStore::root(project.path())));
    EXPECT_EQ(callTool("memory_remember", R"({"kind":"fact","title":"Loud","decision":"d","tags":["q"]})"),
        std::pair(QStringLiteral("Remembered fact loud at .mirovanti/memory/facts/loud.md"), false));
    EXPECT_EQ(callTool("memory_read", R"({"id":"quiet"})"), std::pair(QStringLiteral("No memory entry quiet"), true));
}

TEST_F(MemoryMCPLiteTest, SearchWithoutMemoryOrMeaningfulWordsFindsNothing)
{
    const auto none = std::pair(QStringLiteral("No memory entries match."), false);
    EXPECT_EQ(callTool("memory_search", R"({"query":"cache"})"), none);
    // An empty memory folder must give the same answer as a missing one.
    QDir().mkpath(MemoryStore::root(project.path()) + QStringLiteral("/decisions"));
    EXPECT_EQ(callTool("memory_search", R"({"query":"cache"})"), none);
    // Every word in this entry and in the query below is a single letter, so the query has no word
    // to search for. That counts as no match, while an empty query is an error.
    project.putMemory(QStringLiteral("decisions/a.md"), liteEntryText("a-b", "A b c", "a b c\n"));
    EXPECT_EQ(callTool("memory_search", R"({"query":"a, b! c?"})"), none);
    EXPECT_EQ(callTool("memory_search", R"({"query":""})"), std::pair(QStringLiteral("`query` is required"), true));

    // One unreadable entry fails the whole search here and is named in the message; the full
    // server answers the same situation with no matches.
    project.putMemory(QStringLiteral("decisions/bad.md"), QStringLiteral("no front matter\n"));
    EXPECT_EQ(callTool("memory_search", R"({"query":"front"})"),
        std::pair(QStringLiteral("Invalid memory entry: Missing frontmatter: decisions/bad.md"), true));
}

TEST_F(MemoryMCPLiteTest, RanksByWordsInHeadAndBodyThenById)
{
    project.putMemory(QStringLiteral("decisions/motion-not-gsap.md"),
        liteEntryText("motion-not-gsap", "Motion everywhere", "Motion is lighter.\n", "tags: [animation, gsap]\n"));
    project.putMemory(QStringLiteral("decisions/cache-policy.md"),
        liteEntryText("cache-policy", "Cache policy", "Spinners use motion too.\n"));
    project.putMemory(QStringLiteral("decisions/auth-tokens.md"),
        liteEntryText("auth-tokens", "Auth tokens", "A motion of tokens.\n"));
    project.putMemory(QStringLiteral("decisions/old-way.md"),
        liteEntryText("old-way", "Motion the old way", "motion\n", {}, "superseded"));
    project.putMemory(QStringLiteral("facts/checked.md"),
        liteEntryText("checked", "Motion checked", "x\n", {}, "needs-review"));

    // 4 for title and body, 3 for the title alone, 1 for the body alone; ties by id.
    EXPECT_EQ(foundIDs(QStringLiteral("motion")),
        (QStringList {"motion-not-gsap", "checked", "auth-tokens", "cache-policy"}));
    // old-way scores 4 as well, in title and body, and comes second only because its id sorts
    // after motion-not-gsap.
    EXPECT_EQ(foundIDs(QStringLiteral("motion"), 5, true),
        (QStringList {"motion-not-gsap", "old-way", "checked", "auth-tokens", "cache-policy"}));
    // The word stands in the id and the tags but not in the title or body, and its case does not
    // matter.
    EXPECT_EQ(foundIDs(QStringLiteral("GSAP")), QStringList {"motion-not-gsap"});
    // Each word counts once, however often the query repeats it.
    EXPECT_EQ(foundIDs(QStringLiteral("motion-not-gsap motion")).first(), QStringLiteral("motion-not-gsap"));
    // A limit below 1 is raised to 1, so the best hit is still returned.
    EXPECT_EQ(foundIDs(QStringLiteral("motion"), 0), QStringList {"motion-not-gsap"});
    EXPECT_EQ(foundIDs(QStringLiteral("motion"), -3), QStringList {"motion-not-gsap"});
    EXPECT_EQ(foundIDs(QStringLiteral("motion"), 2), (QStringList {"motion-not-gsap", "checked"}));

    // A limit far beyond the range of int must not fail or wrap. The entry text has no kind line,
    // yet `decision` is reported here and `fact` for the entry under facts/ in the excerpt test.
    EXPECT_EQ(callTool("memory_search", R"({"query":"tokens","limit":1e300})"),
        std::pair(QStringLiteral("auth-tokens · decision · active · Auth tokens\nA motion of tokens."), false));
}

TEST_F(MemoryMCPLiteTest, ExcerptDropsHeadingsAndEmptyLines)
{
    // Only a `#` at the very start of a line makes a heading. The indented one stays, and its two
    // spaces plus the joining one make the three in the result; the vertical tab and U+2028 each
    // become one space.
    EXPECT_EQ(MemoryMCPLite::excerpt(QStringLiteral("## Decision\nUse motion.\r\n\r\n## Why\n  # kept\vSmaller\u2028end\n")),
        QStringLiteral("Use motion.   # kept Smaller end"));
    EXPECT_EQ(MemoryMCPLite::excerpt(QStringLiteral("\t lone \t")), QStringLiteral("lone"));

    // The heading goes before the cut, so it uses up none of the 300. The cut counts characters:
    // 300 of `é` are 600 bytes in UTF-8.
    project.putMemory(QStringLiteral("facts/long.md"),
        liteEntryText("long", "Long", QStringLiteral("# Heading\n") + QStringLiteral("é").repeated(400) + u'\n'));
    const auto [text, isError] = callTool("memory_search", R"({"query":"long"})");
    EXPECT_FALSE(isError);
    EXPECT_EQ(text, QStringLiteral("long · fact · active · Long\n") + QStringLiteral("é").repeated(300));
}

TEST_F(MemoryMCPLiteTest, WordsAreLetterMarkAndNumberRunsOfTwoCharacters)
{
    // Hyphen, comma, space and underscore all end a word. `a` and `1` are too short and drop out,
    // while `x9` has two characters and stays.
    EXPECT_EQ(MemoryMCPLite::words(QStringLiteral("Motion-not-GSAP, a 1 x9 Über_all")),
        (QStringList {"motion", "not", "gsap", "x9", "über", "all"}));
    // A combining accent belongs to its word and adds no character.
    EXPECT_EQ(MemoryMCPLite::words(QStringLiteral("cafe\u0301 e\u0301 e\u0301e")),
        (QStringList {QStringLiteral("cafe\u0301"), QStringLiteral("e\u0301e")}));
}

} // namespace
