/*
 * These tests pin down how a list of session homes is put together from registered profiles, the
 * environment and folders on disk, and how a session is then matched to one of them. The matching
 * takes an id or path recorded with the session, or else the place of its transcript. Further
 * tests cover the text rules for session titles, and the JSON form, equality and hashing of the
 * records. Most work on literal paths and need no files; the one that lists the current homes
 * makes folders under the user's home path.
 */
#include "core/Sessions/EngineSessionHomes.h"
#include "core/Sessions/EngineSessionDiscovery.h"
#include "core/Sessions/SessionTitle.h"

#include <QDir>
#include <QSet>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::EngineSessionHomes;

namespace {

const QUuid first = QUuid::fromString(u"11111111-1111-4111-8111-111111111111");
const QUuid second = QUuid::fromString(u"22222222-2222-4222-8222-222222222222");

// Renders each home as "path|name" so that a whole list compares in one assertion, order included.
// A home without a name shows "-", which keeps it apart from an empty name.
QStringList homePaths(const std::vector<EngineSessionHome>& homes)
{
    QStringList paths;
    for (const EngineSessionHome& home : homes)
        paths << home.path + QLatin1Char('|') + home.profileName.value_or("-");
    return paths;
}

} // namespace

TEST(EngineSessionHomes, CollectKeepsOneHomePerFolder)
{
    // The rows differ in spelling on purpose: a trailing slash and a "/./" must not make a second
    // home. "/h/shared" is registered twice and the later row wins, while the codex row must be
    // left out of a claude list.
    const std::vector<EngineSessionHome> registered {
        {.provider = HarnessProvider::claude, .path = "/h/.claude-profiles/work/", .profileID = first, .profileName = "Work"},
        {.provider = HarnessProvider::claude, .path = "/h/shared", .profileID = first, .profileName = "Earlier"},
        {.provider = HarnessProvider::claude, .path = "/h/./shared", .profileID = second, .profileName = "Later"},
        {.provider = HarnessProvider::codex, .path = "/h/codex", .profileID = second, .profileName = "Other engine"},
    };
    // The folder "loose" comes both from the environment and from the disk list and appears once,
    // without a name. The folder "extra" is known from the disk list alone, so its folder name
    // becomes its profile name.
    const auto homes = collect(HarnessProvider::claude, "/h/.claude", registered,
                               {{"CLAUDE_CONFIG_DIR", "/h/.claude-profiles/loose"}},
                               {"/h/.claude-profiles/work", "/h/.claude-profiles/loose", "/h/.claude-profiles/extra"});
    EXPECT_EQ(homePaths(homes), (QStringList {"/h/.claude|-", "/h/.claude-profiles/extra|extra", "/h/.claude-profiles/loose|-",
                                              "/h/.claude-profiles/work|Work", "/h/shared|Later"}));
    // The environment naming a registered folder adds nothing.
    const auto named = collect(HarnessProvider::claude, "/h/.claude", registered, {{"CLAUDE_CONFIG_DIR", "/h/shared/"}}, {});
    EXPECT_EQ(homePaths(named), (QStringList {"/h/.claude|-", "/h/.claude-profiles/work|Work", "/h/shared|Later"}));
    // A variable that belongs to another engine is ignored, so gemini keeps just its shared home.
    EXPECT_EQ(homePaths(collect(HarnessProvider::gemini, "/h", {}, {{"CLAUDE_CONFIG_DIR", "/x"}}, {})), QStringList {"/h|-"});
}

TEST(EngineSessionHomes, Attribution)
{
    // Homes nest here: "/h/.codex/nested" lies inside "/h/.codex", and "/h" contains every other
    // path. A plain prefix test would therefore match several homes, and the deepest fitting one
    // has to win.
    const std::vector<EngineSessionHome> homes {
        {.provider = HarnessProvider::codex, .path = "/h/.codex"},
        {.provider = HarnessProvider::codex, .path = "/h/.codex/nested", .profileID = first, .profileName = "Nested"},
        {.provider = HarnessProvider::gemini, .path = "/h"},
        {.provider = HarnessProvider::gemini, .path = "/h/.gemini-profiles/g", .profileID = second, .profileName = "G"},
        {.provider = HarnessProvider::claude, .path = "/h/.claude", .profileID = second, .profileName = "C"},
    };
    // Each row gives the provenance, the engine, the transcript and the expected home. Provenance
    // with a host ID yields no home even when that ID is empty and the profile is known, and a
    // profile of another engine does not match either.
    const struct {
        const char* name;
        std::optional<SessionProvenance> provenance;
        HarnessProvider provider;
        std::optional<QString> transcript;
        std::optional<QString> home; // none: no attribution
        QString label;
    } cases[] = {
        {"by profile", SessionProvenance {.profileID = first}, HarnessProvider::codex, std::nullopt, "/h/.codex/nested", "Nested"},
        {"by home with a trailing slash", SessionProvenance {.home = "/h/.codex/"}, HarnessProvider::codex, std::nullopt, "/h/.codex", "Default"},
        {"a remote session", SessionProvenance {.profileID = first, .hostID = ""}, HarnessProvider::codex, std::nullopt, std::nullopt, {}},
        {"archived sessions folder", std::nullopt, HarnessProvider::codex, "/h/.codex/archived_sessions/r.jsonl", "/h/.codex", "Default"},
        {"the deepest home", std::nullopt, HarnessProvider::codex, "/h/.codex/nested/sessions/r.jsonl", "/h/.codex/nested", "Nested"},
        {"gemini shared home", std::nullopt, HarnessProvider::gemini, "/h/.gemini/tmp/x/chats/s.json", "/h", "Default"},
        {"gemini profile", std::nullopt, HarnessProvider::gemini, "/h/.gemini-profiles/g/.gemini/a", "/h/.gemini-profiles/g", "G"},
        {"outside the session folders", std::nullopt, HarnessProvider::claude, "/h/.claude/s.jsonl", std::nullopt, {}},
        {"another engine's profile", SessionProvenance {.profileID = second}, HarnessProvider::codex, std::nullopt, std::nullopt, {}},
        {"nothing to go by", std::nullopt, HarnessProvider::claude, std::nullopt, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const auto resolved = resolve(c.provenance, c.provider, c.transcript, homes);
        // This has to be an ASSERT, since the lines below read both optionals once the result is
        // known to be present.
        ASSERT_EQ(resolved.has_value(), c.home.has_value()) << c.name;
        if (!resolved)
            continue;
        EXPECT_EQ(resolved->home, *c.home) << c.name;
        EXPECT_EQ(resolved->name, c.label) << c.name;
        EXPECT_EQ(resolved->isRegistered, resolved->profileID.has_value()) << c.name;
    }
}

TEST(EngineSessionHomes, CurrentListsTheSharedHomeAndProfileFolders)
{
    // The folder is made under whatever QDir::homePath() returns, and the expected list holds as
    // long as no other codex profile folder exists there.
    QDir().mkpath(QDir::homePath() + "/.codex-profiles/spare");
    // The link leads to a folder that is already listed, so it must not show up as a second
    // profile.
    QFile::link(QDir::homePath() + "/.codex-profiles/spare", QDir::homePath() + "/.codex-profiles/link");
    EXPECT_EQ(homePaths(current(HarnessProvider::codex)),
              (QStringList {QDir::homePath() + "/.codex|-", QDir::homePath() + "/.codex-profiles/spare|spare"}));
}

TEST(SessionTitle, CleanAndFallback)
{
    // The tagged block goes together with its content, and the first real line becomes the title.
    EXPECT_EQ(SessionTitle::fallback("<system-reminder>x</system-reminder>\nFix the login"), "Fix the login");
    // When attachment headings and paths are all there is, nothing remains and the result is none
    // rather than an empty string. The heading matches in either case.
    EXPECT_EQ(SessionTitle::fallback("Attached:\n/tmp/a.png\nATTACHED: b"), std::nullopt);
    // Paths are cut out but the spaces around them stay, hence the double spaces.
    EXPECT_EQ(SessionTitle::fallback("see /src/main.cpp and ~/notes please"), "see  and  please");
    EXPECT_EQ(SessionTitle::fallback(QString(61, 'x')), QString(60, 'x'));
    // Besides the block spanning several lines, a line holding just a tag and the orchestrator
    // line are dropped; the kept lines stay in order.
    EXPECT_EQ(SessionTitle::clean("<project-context a=\"b\">\nignored\n</project-context>\nKeep\n  <tag>\nyou are the orchestrator now\nAlso"),
              "Keep\nAlso");
}

TEST(EngineSessionRecords, HomesReadWriteAndHash)
{
    const auto read = [](const char* text) { return JsonDecoder(Json::parse(text)).decode<EngineSessionHome>(); };
    const EngineSessionHome bare = read(R"({"provider":"codex","path":"/h"})");
    EXPECT_EQ(bare.provider, HarnessProvider::codex);
    // Absent optional fields are left out of the JSON, not written as null.
    EXPECT_EQ(bare.toJson(), Json::parse(R"({"provider":"codex","path":"/h"})"));

    // The two IDs differ in letter case alone, and must give equal records with equal hashes or a
    // QSet would hold both.
    const EngineSessionHome lower = read(R"({"provider":"codex","path":"/h","profileID":"6f1c2e0a-93b4-4c2d-8e7f-0123456789ab"})");
    const EngineSessionHome upper = read(R"({"provider":"codex","path":"/h","profileID":"6F1C2E0A-93B4-4C2D-8E7F-0123456789AB"})");
    EXPECT_EQ(lower, upper);
    EXPECT_EQ(qHash(lower), qHash(upper));
    EXPECT_NE(bare, lower);
    EXPECT_NE(qHash(bare), qHash(lower));
    // A name that is present but null must hash differently from no name at all.
    EXPECT_NE(qHash(EngineSessionHome {.path = "/h", .profileName = QString()}), qHash(EngineSessionHome {.path = "/h"}));
    EXPECT_EQ(QSet<EngineSessionHome>({bare, lower, upper}).size(), 2);

    // In turn: no provider, an unknown provider, no path, and an ID that does not parse.
    for (const char* broken : {R"({"path":"/h"})", R"({"provider":"agy","path":"/h"})", R"({"provider":"codex"})",
                               R"({"provider":"codex","path":"/h","profileID":"not-a-uuid"})"})
        EXPECT_THROW(read(broken), DecodeError) << broken;
}

TEST(EngineSessionRecords, TheOrderOfFilesTellsSessionsApart)
{
    // Both sessions hold the same two files, so their order is the sole difference.
    DiscoveredSession a {.provider = HarnessProvider::claude, .cliID = "s", .files = {"/h/a", "/h/b"}};
    DiscoveredSession b = a;
    b.files = {"/h/b", "/h/a"};
    EXPECT_NE(a, b);
    // An empty entry point, another letter case and a longer word are all rejected, so the match
    // is exact.
    for (const char* entrypoint : {"", "CLI", "cli-wrapper"}) {
        a.entrypoint = QString::fromLatin1(entrypoint);
        EXPECT_FALSE(a.isTerminal()) << entrypoint;
    }
}
