/*
 * Checks how a JSON map of MCP servers becomes a list of "mcp_servers.name.key=value" overrides
 * for codex, and how a profile's config.toml is read for the transport each server uses there. The
 * two halves meet in codexMCPConfig: its third argument has the same shape as the map
 * codexProfileTransports returns, and it decides which servers can be defined and how one is
 * switched off. The value helpers at the bottom do the quoting on which each override's validity
 * as TOML depends.
 */
#include "core/Agent/CodexMCPConfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <toml++/toml.h>

using namespace mirovanti;

namespace {

// Every override is "key=value" as codex reads a -c option: a TOML document.
void expectValidToml(const QStringList& overrides)
{
    // Each override is parsed as a document of its own. Joined into one document, a server that is
    // both defined and switched off would set "enabled" twice, which TOML rejects as a duplicate
    // key.
    for (const QString& text : overrides) {
        const std::string document = text.toStdString();
        EXPECT_NO_THROW((void)toml::parse(document)) << document;
    }
}

} // namespace

TEST(CodexMCPConfig, StdioEntryOfAnOwnServer)
{
    const Json servers = Json::parse(R"({"tasks":{"command":"/usr/local/bin/srv","args":["--port","8080"],
                                          "env":{"B":"2","A":"1"}}})");
    // The keys of env come out sorted, so A precedes B although the JSON has B first. The approval
    // mode line is there for "tasks"; the same kind of entry named "srv" below gets four
    // overrides, without that line.
    EXPECT_EQ(CodexMCPConfig::codexMCPConfig(servers, {}, {}),
              (QStringList {"mcp_servers.tasks.command=\"/usr/local/bin/srv\"",
                            "mcp_servers.tasks.args=[\"--port\", \"8080\"]",
                            "mcp_servers.tasks.env={\"A\" = \"1\", \"B\" = \"2\"}", "mcp_servers.tasks.enabled=true",
                            "mcp_servers.tasks.default_tools_approval_mode=\"approve\""}));
    expectValidToml(CodexMCPConfig::codexMCPConfig(servers, {}, {}));
    const Json other = Json::parse(R"({"srv":{"command":"/usr/local/bin/srv"}})");
    EXPECT_EQ(CodexMCPConfig::codexMCPConfig(other, {}, {}).size(), 4);
}

TEST(CodexMCPConfig, NamesThatAreNoBareKeyAreQuotedInSwitchOffs)
{
    const Json servers = Json::parse(R"({"my srv":{"command":"/bin/x"}})");
    // A name with a blank cannot be defined, so the entry yields nothing, yet the same name can
    // still be switched off, with the key quoted.
    EXPECT_TRUE(CodexMCPConfig::codexMCPConfig(servers, {}, {}).isEmpty());
    const QStringList off = CodexMCPConfig::codexMCPConfig(Json::object(), {"my srv"}, {});
    EXPECT_EQ(off, (QStringList {"mcp_servers.\"my srv\".command=\"/usr/bin/false\"", "mcp_servers.\"my srv\".enabled=false"}));
    expectValidToml(off);
    // The raw literal leaves the escapes to the JSON parser, so the command holds a real quote,
    // backslash, newline, DEL and control character. The names to switch off contain a quote, a
    // bracket and a dot, which would end or split an unquoted key.
    const Json tricky = Json::parse(R"({"t":{"command":"a\"b\\c\n\u007f/\u0001é","args":["]"],"env":{"k\"":"v\t"}}})");
    const QStringList overrides = CodexMCPConfig::codexMCPConfig(tricky, {"x\"]", "a.b"}, {});
    expectValidToml(overrides);
    EXPECT_EQ(overrides.first(), QString::fromUtf8("mcp_servers.t.command=\"a\\\"b\\\\c\\n\\u007f/\\u0001é\""));
}

TEST(CodexMCPConfig, TransportChoiceAndSkips)
{
    const Json servers = Json::parse(R"({
        "docs":{"command":"/bin/docs"},
        "http":{"type":"http","url":"http://127.0.0.1:1/mcp","headers":{"X":"y"}},
        "sse":{"type":"sse","url":"http://127.0.0.1:1/sse"},
        "num":{"command":5},
        "with space":{"command":"/bin/x"},
        "notobject":3,
        "both":{"command":"/bin/b","url":"http://127.0.0.1:2/"}})");
    const QMap<QString, QString> profile = {{"docs", "url"}, {"both", "url"}};
    // "docs" is left out because the profile reaches it by url while the entry has only a command.
    // "both" has the two and follows the profile to url. The sse entry, the numeric command, the
    // name with a blank and the value that is no object are skipped as well.
    EXPECT_EQ(CodexMCPConfig::codexMCPConfig(servers, {}, profile),
              (QStringList {"mcp_servers.both.url=\"http://127.0.0.1:2/\"", "mcp_servers.both.http_headers={}",
                            "mcp_servers.both.enabled=true", "mcp_servers.http.url=\"http://127.0.0.1:1/mcp\"",
                            "mcp_servers.http.http_headers={\"X\" = \"y\"}", "mcp_servers.http.enabled=true"}));
}

TEST(CodexMCPConfig, SwitchOffList)
{
    const Json servers = Json::parse(R"({"a":{"command":"/bin/a"}})");
    // The names to switch off are sorted and repeats dropped, and they follow the definitions, so
    // "a" is first enabled and then disabled. "b" already has a command in the profile and needs
    // only enabled=false; names the profile lacks also get a command.
    EXPECT_EQ(CodexMCPConfig::codexMCPConfig(servers, {"b", "a", "b", "with space", ""}, {{"b", "command"}}),
              (QStringList {"mcp_servers.a.command=\"/bin/a\"", "mcp_servers.a.args=[]", "mcp_servers.a.env={}",
                            "mcp_servers.a.enabled=true", "mcp_servers.\"\".command=\"/usr/bin/false\"",
                            "mcp_servers.\"\".enabled=false", "mcp_servers.a.command=\"/usr/bin/false\"",
                            "mcp_servers.a.enabled=false", "mcp_servers.b.enabled=false",
                            "mcp_servers.\"with space\".command=\"/usr/bin/false\"",
                            "mcp_servers.\"with space\".enabled=false"}));
    EXPECT_TRUE(CodexMCPConfig::codexMCPConfig(Json::object(), {}, {}).isEmpty());
}

TEST(CodexMCPConfig, TomlValuesCannotBreakOut)
{
    // Quote, backslash, newline and DEL are escaped, while the slash and the accented letter pass
    // through unchanged.
    EXPECT_EQ(CodexMCPConfig::tomlString(QString::fromUtf8("a\"b\\c\n\x7f/é")),
              QString::fromUtf8("\"a\\\"b\\\\c\\n\\u007f/é\""));
    EXPECT_EQ(CodexMCPConfig::tomlArray({}), "[]");
    EXPECT_EQ(CodexMCPConfig::tomlTable({}), "{}");
    // Unquoted, the dot would make this two nested keys, a and b.
    EXPECT_EQ(CodexMCPConfig::tomlKey("a.b"), "\"a.b\"");
    EXPECT_EQ(CodexMCPConfig::tomlKey("a-b_9"), "a-b_9");
    EXPECT_FALSE(CodexMCPConfig::isValidServerName(QString::fromUtf8("café")));
    EXPECT_FALSE(CodexMCPConfig::isValidServerName(""));
}

TEST(CodexMCPConfig, ProfileTransports)
{
    QTemporaryDir dir;
    QFile file(dir.path() + "/config.toml");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Only tables directly under mcp_servers count: the env subtables, the array of tables and
    // [other] add nothing, so "q" is absent. Indentation, a quoted name and a CRLF ending are
    // accepted, and url wins where a table has both keys.
    file.write("model = \"x\"\n"
               "[mcp_servers.docs]\n"
               "  url = \"http://127.0.0.1/\"\n"
               "[mcp_servers.\"a.b\"]\r\n"
               "command = \"/bin/ab\"\n"
               "[mcp_servers.docs.env]\n"
               "command = \"ignored\"\n"
               "[mcp_servers.\"q\".env]\n"
               "url = \"ignored\"\n"
               "[mcp_servers.both]\n"
               "command = \"/bin/x\"\n"
               "url = \"http://127.0.0.1/\"\n"
               "[[mcp_servers.arr]]\n"
               "command = \"ignored\"\n"
               "[other]\n"
               "command = \"ignored\"\n");
    // Closing flushes the buffered text, which the next call reads back from disk by path.
    file.close();
    EXPECT_EQ(CodexMCPConfig::codexProfileTransports(dir.path()),
              (QMap<QString, QString> {{"docs", "url"}, {"a.b", "command"}, {"both", "url"}}));
    EXPECT_TRUE(CodexMCPConfig::codexProfileTransports(dir.path() + "/missing").isEmpty());
}
