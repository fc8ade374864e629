/*
 * Covers the decisions a server process makes from its environment and from single messages, with
 * no files involved. One part looks up a value under the MIROVANTI_ and then the BRISENTA_ prefix,
 * another decides from such a list whether a named server is live in this session. A server that
 * is not live still answers its client, as one that has no tools, and the last test pins those
 * replies byte for byte.
 */
#include "core/Engines/GeminiMCPConfigCore.h"

#include <gtest/gtest.h>

using namespace mirovanti;
namespace Config = GeminiMCPConfigCore;

namespace {

TEST(GeminiMCPConfigCore, IdentityTakesTheFirstPresentPrefix)
{
    // Present but empty is not the same as absent: the empty MIROVANTI_ value ends the search and
    // gives no identity, although the BRISENTA_ one holds /b.
    EXPECT_EQ(Config::identity(QStringLiteral("MCP_PROJECT"), {{QStringLiteral("MIROVANTI_MCP_PROJECT"), QString()},
                                                               {QStringLiteral("BRISENTA_MCP_PROJECT"), QStringLiteral("/b")}}),
              std::nullopt);
    EXPECT_EQ(Config::identity(QStringLiteral("MCP_PROJECT"), {{QStringLiteral("BRISENTA_MCP_PROJECT"), QStringLiteral("/b")}}),
              QStringLiteral("/b"));
}

TEST(GeminiMCPConfigCore, ServesWhatTheSessionListed)
{
    struct Case {
        std::optional<const char*> mirovanti, brisenta;
        bool sessionScoped;
        bool serves;
    };
    // Without any list, a session-scoped server stays off and an unscoped one is on. Once a list
    // is present it decides alone, whatever the scope: names are split at commas, empty pieces do
    // no harm, and a name must match in full, so "task" does not serve "tasks".
    const Case cases[] = {
        {std::nullopt, std::nullopt, true, false},
        {std::nullopt, std::nullopt, false, true},
        {"memory,tasks", std::nullopt, true, true},
        {",tasks,,", std::nullopt, true, true},
        {"tasks ", std::nullopt, true, false}, // no trimming
        {"task", std::nullopt, false, false},
        {"", "tasks", true, false},            // the first present decides
        {std::nullopt, "tasks", true, true},
    };
    for (const auto& c : cases) {
        Environment env;
        // Inserted only when the case has a value, since an empty variable and a missing one lead
        // to different results.
        if (c.mirovanti)
            env.insert(QStringLiteral("MIROVANTI_MCP_SERVERS"), QString::fromLatin1(*c.mirovanti));
        if (c.brisenta)
            env.insert(QStringLiteral("BRISENTA_MCP_SERVERS"), QString::fromLatin1(*c.brisenta));
        EXPECT_EQ(Config::serves(QStringLiteral("tasks"), c.sessionScoped, env), c.serves)
            << c.mirovanti.value_or("-") << " / " << c.brisenta.value_or("-") << " scoped " << c.sessionScoped;
    }
}

TEST(GeminiMCPConfigCore, AnswersAsAServerWithoutTools)
{
    // Turns a missing reply into a text of its own, so silence can be compared like any answer.
    const auto answer = [](const char* message) {
        const auto reply = Config::answerAsDisabled(QStringLiteral("memory"), Json::parse(message));
        return reply ? reply->dump() : std::string("<none>");
    };
    // The client's version is echoed whatever it says; without one, ours.
    EXPECT_EQ(answer(R"({"id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})"),
              R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"protocolVersion":"2024-11-05","serverInfo":{"name":"memory","version":"1"}}})");
    EXPECT_EQ(answer(R"({"id":"a","method":"initialize","params":{"protocolVersion":""}})"),
              R"({"id":"a","jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"protocolVersion":"","serverInfo":{"name":"memory","version":"1"}}})");
    // A version that is not a string counts as none, so 7 gives 2025-06-18, while the empty string
    // above is echoed. An id of null is still an id and gets its reply.
    EXPECT_EQ(answer(R"({"id":null,"method":"initialize","params":{"protocolVersion":7}})"),
              R"({"id":null,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"protocolVersion":"2025-06-18","serverInfo":{"name":"memory","version":"1"}}})");
    EXPECT_EQ(answer(R"({"id":2,"method":"tools/list"})"), R"({"id":2,"jsonrpc":"2.0","result":{"tools":[]}})");
    EXPECT_EQ(answer(R"({"id":3,"method":"ping"})"), R"({"id":3,"jsonrpc":"2.0","result":{}})");
    // -32601 is JSON-RPC's "method not found". The message names the server, so the client can
    // tell which one is off.
    EXPECT_EQ(answer(R"({"id":4,"method":"tools/call"})"),
              R"({"error":{"code":-32601,"message":"memory is not enabled for this session"},"id":4,"jsonrpc":"2.0"})");
    // The id alone calls for a reply, even with no method; the notification below has no id and
    // gets none.
    EXPECT_EQ(answer(R"({"id":5})"),
              R"({"error":{"code":-32601,"message":"memory is not enabled for this session"},"id":5,"jsonrpc":"2.0"})");
    EXPECT_EQ(answer(R"({"method":"notifications/initialized"})"), "<none>");
}

} // namespace
