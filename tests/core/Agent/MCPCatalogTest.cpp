/*
 * These tests pin the catalog of MCP servers and the way one entry becomes a server configuration
 * for a given engine. An entry is looked up by id, its support for the engine decides whether
 * OAuth, a token or nothing is needed, and server() then turns the token and placeholder values
 * into a URL, headers, arguments or environment. Unusable input ends in a Refusal, whose message
 * the tests compare word for word. The counts, id order and captions are fixed here too, so a
 * change to the catalog's data has to be matched in these expectations.
 */
#include "core/Agent/EngineMCPServers.h"
#include "core/Agent/MCPCatalog.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// An unknown id is reported by name. The reference points at the catalog's own entry, so a test
// that wants to alter one takes a copy first, as the refusal test does with github.
const MCPCatalogEntry& catalogEntry(const char* id)
{
    const MCPCatalogEntry* entry = MCPCatalog::entry(QString::fromLatin1(id));
    EXPECT_NE(entry, nullptr) << id;
    return *entry;
}

// An empty result means that server() accepted the input, which lets a table row state "no
// refusal" as {}. Only Refusal is caught; another exception type escapes and fails the calling
// test.
QString refusalOf(const MCPCatalogEntry& entry, HarnessProvider provider, const QString& token,
                  const QMap<QString, QString>& values)
{
    try {
        entry.server(provider, token, values);
    } catch (const EngineMCPServers::Refusal& refusal) {
        return refusal.message();
    }
    return {};
}

TEST(MCPCatalog, EntriesAreThirtyEightServersForEveryEngine)
{
    const auto& entries = MCPCatalog::entries();
    ASSERT_EQ(entries.size(), 38u);
    // A set drops duplicates, so reaching 38 ids at the end proves that no two entries share one.
    QSet<QString> ids;
    int hosted = 0;
    for (const MCPCatalogEntry& entry : entries) {
        ids.insert(entry.id);
        // An entry has a support record even for an engine that it refuses. The token-only test
        // relies on this when it dereferences support() without a check.
        EXPECT_EQ(entry.engines.size(), 3u) << entry.id.toStdString();
        EXPECT_FALSE(entry.docs.isEmpty()) << entry.id.toStdString();
        for (const QUrl& doc : entry.docs)
            EXPECT_TRUE(doc.isValid() && doc.scheme() == QLatin1String("https")) << entry.id.toStdString();
        if (entry.transport == ClaudeMCPServers::Transport::http) {
            ++hosted;
            EXPECT_TRUE(entry.url && entry.url->startsWith(QLatin1String("https://"))) << entry.id.toStdString();
        } else {
            // What this machine fetches and runs is pinned, and "-y" comes only with a pin.
            const auto package = entry.package();
            // This has to be an ASSERT, because the next lines dereference the package.
            ASSERT_TRUE(package) << entry.id.toStdString();
            EXPECT_TRUE(package->lastIndexOf(QLatin1Char('@')) > 0) << package->toStdString();
            EXPECT_TRUE(entry.caption(HarnessProvider::claude).contains(*package)) << entry.id.toStdString();
        }
    }
    EXPECT_EQ(ids.size(), 38);
    // With 38 entries in all, this leaves 6 that run on this machine.
    EXPECT_EQ(hosted, 32);
    EXPECT_EQ(MCPCatalog::signInVariables(), QStringList {"BRAVE_API_KEY"});
}

TEST(MCPCatalog, LookupByIdOrServerName)
{
    // The server name "memory-reference" leads to the entry with id "memory". Matching is
    // case-sensitive, so "Memory" finds nothing.
    EXPECT_EQ(MCPCatalog::entry("memory-reference")->id, QStringLiteral("memory"));
    EXPECT_EQ(MCPCatalog::entry("Memory"), nullptr);
    EXPECT_EQ(MCPCatalog::entry("nothing"), nullptr);
}

TEST(MCPCatalog, TokenOnlyEnginesSendTheTokenAsABearerHeader)
{
    const QStringList tokenOnly {"linear", "supabase", "stripe", "cloudflare", "cloudflare-browser", "cloudflare-casb",
                                 "context7", "atlassian", "huggingface", "neon", "planetscale", "firecrawl", "postman",
                                 "intercom"};
    // Collected in catalog order and compared as a list, so moving an entry fails this test just
    // as adding one does.
    QStringList found;
    for (const MCPCatalogEntry& entry : MCPCatalog::entries())
        if (entry.support(HarnessProvider::gemini)->kind == MCPCatalogSupport::Kind::tokenOnly)
            found << entry.id;
    EXPECT_EQ(found, tokenOnly);

    const MCPCatalogEntry& linear = catalogEntry("linear");
    EXPECT_EQ(linear.caption(HarnessProvider::gemini), QStringLiteral("Remote \u00b7 API key"));
    EXPECT_EQ(linear.caption(HarnessProvider::claude), QStringLiteral("Remote \u00b7 OAuth"));
    // The same blank token would be refused for an engine that needs one.
    EXPECT_TRUE(linear.server(HarnessProvider::claude, " \n", {}).headers.isEmpty()) << "OAuth ignores a token";
    // Outer whitespace is trimmed before the token is checked and prefixed, so the newline of a
    // pasted key does no harm, while one inside the token is refused.
    EXPECT_EQ(linear.server(HarnessProvider::gemini, "  tok\n", {}).headers,
              (QMap<QString, QString> {{"Authorization", "Bearer tok"}}));
    // A value that already carries the "Basic" scheme is sent as it stands. Lower-case "bearer" is
    // not taken for a scheme, so the next case gets the prefix in front of the whole text.
    EXPECT_EQ(linear.server(HarnessProvider::gemini, "Basic abc", {}).headers.value("Authorization"), QStringLiteral("Basic abc"));
    EXPECT_EQ(linear.server(HarnessProvider::gemini, "bearer abc", {}).headers.value("Authorization"),
              QStringLiteral("Bearer bearer abc"));

    // One entry can have different endpoints by engine: the OAuth engines get the sign-in address,
    // the token engine the plain one.
    EXPECT_EQ(catalogEntry("huggingface").server(HarnessProvider::gemini, "t", {}).url, QStringLiteral("https://huggingface.co/mcp"));
    EXPECT_EQ(catalogEntry("huggingface").server(HarnessProvider::codex, "", {}).url, QStringLiteral("https://huggingface.co/mcp?login"));
    EXPECT_TRUE(catalogEntry("firecrawl").server(HarnessProvider::gemini, "t", {}).url->endsWith("/v2/mcp"));
    EXPECT_TRUE(catalogEntry("firecrawl").server(HarnessProvider::claude, "", {}).url->endsWith("/v2/mcp-oauth"));
}

TEST(MCPCatalog, RefusalsComeInTheOrderSupportPlaceholdersToken)
{
    struct Case {
        const char* id;
        HarnessProvider provider;
        QString token;
        QMap<QString, QString> values;
        QString refusal;
    };
    const QString absolute = QStringLiteral("<ABSOLUTE_ALLOWED_DIRECTORY>");
    // The google-drive and asana rows pass a usable token and are still refused, which shows that
    // support is checked first. A blank placeholder counts as not entered, but " /srv" keeps its
    // leading space and so is not absolute. The last row expects no refusal: a server without
    // sign-in never looks at the token, even a malformed one.
    const std::vector<Case> cases {
        {"postgres", HarnessProvider::claude, {}, {}, "Archived reference server; no longer maintained"},
        {"google-drive", HarnessProvider::codex, "t", {}, "Requires your own OAuth client configuration"},
        {"asana", HarnessProvider::gemini, "t", {}, "Claude/Codex only \u2014 no agy OAuth sign-in"},
        {"filesystem", HarnessProvider::claude, {}, {}, "Enter Absolute allowed directory."},
        {"filesystem", HarnessProvider::claude, {}, {{absolute, "  \n"}}, "Enter Absolute allowed directory."},
        {"filesystem", HarnessProvider::claude, {}, {{absolute, " /srv"}},
         "Absolute allowed directory must be an absolute path."},
        {"github", HarnessProvider::codex, " ", {}, "Enter a valid API key or token."},
        {"github", HarnessProvider::codex, "a\nb", {}, "Enter a valid API key or token."},
        {"brave-search", HarnessProvider::gemini, {}, {}, "Enter a valid API key or token."},
        {"linear", HarnessProvider::gemini, {}, {}, "Enter a valid API key or token."},
        {"cloudflare-docs", HarnessProvider::gemini, "a\nb", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusalOf(catalogEntry(c.id), c.provider, c.token, c.values), c.refusal) << c.id;

    // Work on a copy, since erasing an engine from the catalog's entry would leak into the other
    // tests. The caption still has an answer for an engine without a record.
    MCPCatalogEntry unlisted = catalogEntry("github");
    unlisted.engines.erase(HarnessProvider::codex);
    EXPECT_EQ(refusalOf(unlisted, HarnessProvider::codex, "t", {}), QStringLiteral("Not supported by this engine"));
    EXPECT_EQ(unlisted.caption(HarnessProvider::codex), QStringLiteral("Remote \u00b7 API key"));
}

TEST(MCPCatalog, ServersAreBuiltFromTheEntry)
{
    const auto files = catalogEntry("filesystem")
                           .server(HarnessProvider::codex, {}, {{"<ABSOLUTE_ALLOWED_DIRECTORY>", "/srv/data "}});
    EXPECT_EQ(files.name, QStringLiteral("filesystem"));
    EXPECT_EQ(files.command, QStringLiteral("npx"));
    // The trailing space survives: placeholder values are trimmed only to see whether they are
    // blank, because a path may end in a space.
    EXPECT_EQ(files.args.last(), QStringLiteral("/srv/data "));
    EXPECT_EQ(files.scope, ClaudeMCPServers::Scope::user);

    const auto memory = catalogEntry("memory").server(HarnessProvider::gemini, {}, {{"<ABSOLUTE_PROJECT_MEMORY_JSONL>", "/m.jsonl"}});
    EXPECT_EQ(memory.name, QStringLiteral("memory-reference"));
    // Here the placeholder stands in the environment, not in the arguments; both places are filled
    // in.
    EXPECT_EQ(memory.env, (QMap<QString, QString> {{"MEMORY_FILE_PATH", "/m.jsonl"}}));

    // A local server has no headers to carry a token, so the trimmed key goes into its sign-in
    // variable.
    const auto brave = catalogEntry("brave-search").server(HarnessProvider::claude, " key ", {});
    EXPECT_EQ(brave.env, (QMap<QString, QString> {{"BRAVE_API_KEY", "key"}}));
    EXPECT_EQ(catalogEntry("brave-search").caption(HarnessProvider::claude),
              QStringLiteral("Local \u00b7 API key \u00b7 @brave/brave-search-mcp-server@2.1.4"));
    EXPECT_EQ(catalogEntry("github").server(HarnessProvider::claude, "T", {}).headers,
              (QMap<QString, QString> {{"Authorization", "Bearer T"}}));
    EXPECT_EQ(catalogEntry("cloudflare-docs").caption(HarnessProvider::codex), QStringLiteral("Remote \u00b7 No sign-in"));
    EXPECT_TRUE(catalogEntry("playwright").server(HarnessProvider::gemini, {}, {}).headers.isEmpty());
}

} // namespace
