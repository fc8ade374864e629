/*
 * Checks how one line of Codex stderr is sorted into a sign-in request or anything else, and which
 * server name comes with it. The table compares whole Classification values, so both the kind and
 * the name have to match. The last test fixes the sentence shown to the user for such a name.
 */
#include "core/Harness/CLIEvents/CodexStderrClassifier.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

using Classification = CodexStderrClassifier::Classification;

const Classification kOther {};
// The name used when a line asks for sign-in but yields no host.
const Classification kUnnamed {Classification::Kind::needsSignIn, QStringLiteral("an MCP server")};
Classification server(const char* host) { return {Classification::Kind::needsSignIn, QString::fromUtf8(host)}; }

TEST(CodexStderrClassifier, RecognisesSignInRecords)
{
    // A line without a leading timestamp is kOther, as are the DEBUG and TRACE rows. The offset
    // +02:00 is accepted, +0200 is not. The rmcp rows count at INFO, WARN or ERROR whatever their
    // text, while the codex_core rows need AuthRequired in exactly that case. The host is taken
    // from a double-quoted URL and lowercased, so Auth.Example.COM gives auth.example.com; single
    // quotes, no quotes, a space in the URL or a bare path fall back to kUnnamed.
    const struct {
        const char* line;
        Classification expected;
    } cases[] = {
        {R"(AuthRequired resource_metadata="https://auth.example.com/x")", kOther},
        {R"(2025-12-30T21:14:09.512Z DEBUG rmcp::transport: handshake)", kOther},
        {R"(2025-12-30T21:14:09.512Z TRACE codex_core: AuthRequired)", kOther},
        {R"(2025-12-30T21:14:09Z WARN rmcp::transport::worker: connection closed)", kUnnamed},
        {R"(2025-12-30t21:14:09.123456789z ERROR rmcp::service: anything at all)", kUnnamed},
        {R"(2025-12-30T21:14:09+02:00 INFO rmcp::client: ready)", kUnnamed},
        {R"(2025-12-30T21:14:09+0200 INFO rmcp::client: ready)", kOther},
        {"2025-12-30T21:14:09Z WARN rmcp::client: closed\r", kUnnamed},
        {R"(2025-12-30T21:14:09Z INFO codex_core::mcp: AuthRequired resource_metadata="https://Auth.Example.COM/.well-known/oauth")",
         server("auth.example.com")},
        {R"(2025-12-30T21:14:09Z ERROR codex_core::mcp: AuthRequired(resource_metadata: "https://mcp.linear.app/meta"))",
         server("mcp.linear.app")},
        {R"(2025-12-30T21:14:09Z INFO codex_core::mcp: server ready resource_metadata="https://a.example.com")", kOther},
        {R"(2025-12-30T21:14:09Z INFO codex_core::mcp: AuthRequired resource_metadata='https://a.example.com')", kUnnamed},
        {R"(2025-12-30T21:14:09Z INFO codex_core::mcp: AuthRequired resource_metadata=https://a.example.com)", kUnnamed},
        {R"(2025-12-30T21:14:09Z INFO codex_core::mcp: AuthRequired resource_metadata="https://a.example.com/a b")", kUnnamed},
        {R"(2025-12-30T21:14:09Z INFO codex_core::mcp: AuthRequired resource_metadata="/.well-known/oauth")", kUnnamed},
        {R"(2025-12-30T21:14:09Z WARN codex_core::mcp: authrequired)", kOther},
    };
    for (const auto& c : cases) {
        // The check below is shared by all rows, so the trace is what tells which line failed.
        SCOPED_TRACE(c.line);
        EXPECT_EQ(CodexStderrClassifier::classify(QString::fromUtf8(c.line)), c.expected);
    }
}

TEST(CodexStderrClassifier, NoteNamesTheServer)
{
    EXPECT_EQ(CodexStderrClassifier::note(QStringLiteral("an MCP server")),
              QStringLiteral("An MCP server in your Codex account (an MCP server) needs sign-in — it's skipped for this thread."));
}

} // namespace
