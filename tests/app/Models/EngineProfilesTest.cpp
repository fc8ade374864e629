/*
 * Runs the Claude, Codex and Gemini profile stores against a real Defaults domain and real folders
 * under the test home. A store takes its list from Defaults while it is constructed, so a test
 * that needs a prepared list writes it first, and one that checks persistence builds a second
 * store on the same Defaults. Results are checked in three places: the JSON list read back past
 * the store, the environment that apply edits, and the files and permissions left on disk.
 * Defaults and the home folder outlive a single test, which is why the fixture clears them before
 * each one.
 */
#include "app/Models/EngineProfiles.h"

#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/JsonConfigFile.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirovanti;

namespace {

// The same id is spelled out in the JSON payloads below, so a lookup by this constant finds their
// "Work" record. Change both together. Some tests declare a local of the same name that hides it.
const QUuid work = QUuid::fromString(u"11111111-2222-4333-8444-555555555555");

// Reads the saved bytes directly, so a test sees what was persisted and not the list a store holds
// in memory. A key that was never written gives empty bytes, which do not parse as JSON.
Json storedList(Defaults& defaults, const char* key)
{
    return Json::parse(defaults.value(QString::fromLatin1(key)).toByteArray().toStdString());
}

// Writes the payload unchecked, which lets a test plant malformed lists. Call it before
// constructing the store, since the list is read there.
void store(Defaults& defaults, const char* key, const char* payload)
{
    defaults.setValue(QString::fromLatin1(key), QByteArray(payload));
}

// The tests of a process share its home: each starts without the accounts and
// the account homes an earlier one added.
class EngineProfiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Opens the domain by the name the tests use, so clearing it here also empties what their
        // own Defaults objects will read.
        Defaults defaults(QStringLiteral("test.profiles"));
        test::clearDefaults(defaults);
        // Removing a folder that does not exist is harmless. Other folders that tests make in the
        // home, such as .codex or .ssh, are not removed here, so later tests cannot assume they
        // are absent.
        for (const char* folder : {"/.claude-profiles", "/.codex-profiles", "/.gemini-profiles"})
            QDir(QDir::homePath() + QLatin1String(folder)).removeRecursively();
    }
};

TEST_F(EngineProfiles, FirstStartSavesTheDefaultProfileAlone)
{
    Defaults defaults(QStringLiteral("test.profiles"));
    // The stores are const and no method is called before the saved lists are read, so the saving
    // has to happen during construction.
    const ClaudeProfiles claude(defaults);
    const CodexProfiles codex(defaults);
    const GeminiProfiles gemini(defaults);
    // Parsed values are compared, so key order and spacing in the saved text do not matter.
    EXPECT_EQ(storedList(defaults, "claudeProfiles"),
              Json::parse(R"({"profiles": [{"id": "C1ADE000-0000-4000-A000-000000000001", "name": "Default",
                              "tint": "gray", "configDirectory": ""}]})"));
    EXPECT_EQ(storedList(defaults, "codexProfiles"),
              Json::parse(R"({"profiles": [{"id": "C0DE0000-0000-4000-A000-000000000001", "name": "Default",
                              "tint": "gray", "configDirectory": ""}]})"));
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments.
    EXPECT_EQ(codex.profiles(), (std::vector {EngineProfile {CodexProfiles::defaultProfileIdentifier,
                                                             QStringLiteral("Default"), TintColor::gray, QString()}}));
    EXPECT_EQ(storedList(defaults, "geminiProfiles")["profiles"][0]["id"], "6E310000-0000-4000-A000-000000000001");
    EXPECT_EQ(claude.profile(std::nullopt).id, ClaudeProfiles::defaultProfileIdentifier);
}

TEST_F(EngineProfiles, StoredProfilesLoadTolerantly)
{
    Defaults defaults(QStringLiteral("test.profiles"));
    // The first record has no id or tint. The second has a tint name that is not known and no
    // directory.
    store(defaults, "claudeProfiles", R"({"profiles": [{"name": "Loose", "configDirectory": "/x"},
        {"id": "11111111-2222-4333-8444-555555555555", "name": "Work", "tint": "mauve"}]})");
    store(defaults, "codexProfiles", R"({"profiles": [{"id": "11111111-2222-4333-8444-555555555555", "name": "Work"}]})");
    const ClaudeProfiles claude(defaults);
    ASSERT_EQ(claude.profiles().size(), 2u);
    // The missing id is filled with a new one, so the record can still be addressed.
    EXPECT_FALSE(claude.profiles()[0].id.isNull());
    // The fallback tint depends on the engine: "mauve" becomes blue for Claude, while the Codex
    // record without a tint becomes green.
    EXPECT_EQ(claude.profiles()[1].tint, TintColor::blue);
    EXPECT_EQ(claude.profiles()[1].configDirectory, QString());
    EXPECT_EQ(CodexProfiles(defaults).profile(work).tint, TintColor::green);
    // A list without the Default profile: unknown ids fall back to its first.
    EXPECT_EQ(claude.profile(QUuid::createUuid()).name, QStringLiteral("Loose"));
}

TEST_F(EngineProfiles, UnreadableListIsReplacedByTheDefaultProfile)
{
    // A list whose one profile cannot be read keeps it beside the Default profile.
    const std::pair<const char*, std::size_t> payloads[] = {
        {"not json", 1}, {R"({"other": []})", 1}, {R"({"profiles": [{"configDirectory": "/x"}]})", 2}};
    for (const auto& [payload, stored] : payloads) {
        // Recovery happens at construction, so each payload needs a new store; the planted text
        // replaces the list saved by the previous round.
        Defaults defaults(QStringLiteral("test.profiles"));
        store(defaults, "geminiProfiles", payload);
        const GeminiProfiles gemini(defaults);
        ASSERT_EQ(gemini.profiles().size(), 1u) << payload;
        EXPECT_EQ(gemini.profiles()[0].id, GeminiProfiles::defaultProfileIdentifier);
        // The saved count can exceed the loaded one. In the third payload the record lacks a name,
        // so one profile is loaded, yet two records are saved: the Default profile and the
        // unreadable one.
        EXPECT_EQ(storedList(defaults, "geminiProfiles")["profiles"].size(), stored) << payload;
    }
}

TEST_F(EngineProfiles, ResolvedDirectoryTrimsAndExpandsTheHome)
{
    // Blank text counts as no directory at all. The tilde is expanded when it stands alone or
    // comes before a slash, so "~other/x" passes through unchanged. The paths need not exist.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"", std::nullopt},
        {" \t ", std::nullopt},
        {"  ~/x\t", QDir::homePath() + QStringLiteral("/x")},
        {"~", QDir::homePath()},
        {"/srv/a ", QStringLiteral("/srv/a")},
        {"~other/x", QStringLiteral("~other/x")},
    };
    for (const auto& [folder, expected] : cases)
        EXPECT_EQ((EngineProfile {work, QStringLiteral("W"), TintColor::blue, QString::fromLatin1(folder)}.resolvedDirectory()),
                  expected)
            << folder;
}

// Each engine names its home in its own variable and clears only its own.
TEST_F(EngineProfiles, ApplyMergesTheHomeOrClearsTheEnginesVariables)
{
    Defaults defaults(QStringLiteral("test.profiles"));
    const QString folder = test::home() + QStringLiteral("/profiles/work");
    // Builds a list with a Default record that has no directory and a Work record whose directory
    // starts with a space, so apply has to trim the path before using it.
    const auto payload = [&](const QUuid& defaultID) {
        return QByteArray(R"({"profiles": [{"id": ")") + uuidText(defaultID).toLatin1()
               + R"(", "name": "Default"}, {"id": "11111111-2222-4333-8444-555555555555", "name": "Work", "configDirectory": " )"
               + folder.toUtf8() + "\"}]}";
    };
    defaults.setValue(QStringLiteral("claudeProfiles"), payload(ClaudeProfiles::defaultProfileIdentifier));
    defaults.setValue(QStringLiteral("codexProfiles"), payload(CodexProfiles::defaultProfileIdentifier));
    defaults.setValue(QStringLiteral("geminiProfiles"), payload(GeminiProfiles::defaultProfileIdentifier));
    const ClaudeProfiles claude(defaults);
    const CodexProfiles codex(defaults);
    const GeminiProfiles gemini(defaults);
    // Each variable starts with an old value, so the test can tell a cleared or replaced variable
    // from one left alone.
    const Environment start = {{QStringLiteral("CLAUDE_CONFIG_DIR"), QStringLiteral("/old")},
                               {QStringLiteral("CLAUDE_SECURESTORAGE_CONFIG_DIR"), QStringLiteral("/old")},
                               {QStringLiteral("CODEX_HOME"), QStringLiteral("/old")},
                               {QStringLiteral("HOME"), QStringLiteral("/home/me")}};
    // Holds the store by reference to the base type, so the same call has to produce the behaviour
    // of each engine. The stores must outlive the table.
    struct Case {
        const EngineProfileStore& store;
        std::optional<QUuid> id;
        Environment expected;
    };
    Environment noClaude = start, noCodex = start, claudeSet = start, codexSet = start, geminiSet = start;
    noClaude.remove(QStringLiteral("CLAUDE_CONFIG_DIR"));
    noClaude.remove(QStringLiteral("CLAUDE_SECURESTORAGE_CONFIG_DIR"));
    noCodex.remove(QStringLiteral("CODEX_HOME"));
    // With a directory set, CLAUDE_CONFIG_DIR alone is replaced; CLAUDE_SECURESTORAGE_CONFIG_DIR
    // is expected to keep "/old". Without one, both are removed.
    claudeSet.insert(QStringLiteral("CLAUDE_CONFIG_DIR"), folder);
    codexSet.insert(QStringLiteral("CODEX_HOME"), folder);
    // Gemini is redirected through HOME, which is never cleared: its Default profile leaves the
    // environment exactly as it was.
    geminiSet.insert(QStringLiteral("HOME"), folder);
    const Case cases[] = {
        {claude, std::nullopt, noClaude}, {claude, QUuid::createUuid(), noClaude}, {claude, work, claudeSet},
        {codex, std::nullopt, noCodex},   {codex, work, codexSet},
        {gemini, std::nullopt, start},    {gemini, work, geminiSet},
    };
    for (const Case& c : cases) {
        // apply edits the environment in place, so each case starts from a new copy. The random
        // Claude id has no profile and must act like the Default one.
        Environment env = start;
        c.store.apply(c.id, env);
        EXPECT_EQ(env, c.expected);
    }
    // The test only named this folder, so applying a profile must also create its directory,
    // parents included.
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(EngineProfiles, CodexHomeGetsTheSharedConfigOnlyWhenFirstMade)
{
    const QString shared = QDir::homePath() + QStringLiteral("/.codex");
    QDir().mkpath(shared);
    QFile config(shared + QStringLiteral("/config.toml"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("model = \"gpt\"\n");
    // Closing flushes the buffered text, so the file is complete on disk before it is used as the
    // source of the copy.
    config.close();

    const QString fresh = test::home() + QStringLiteral("/codex-fresh");
    CodexProfiles::prepareDirectory(fresh);
    EXPECT_EQ(QDir(fresh).entryList(QDir::Files), QStringList {QStringLiteral("config.toml")});

    // A folder that already exists counts as set up even when empty, so nothing is added to it.
    const QString existing = test::home() + QStringLiteral("/codex-existing");
    QDir().mkpath(existing);
    CodexProfiles::prepareDirectory(existing);
    EXPECT_TRUE(QDir(existing).entryList(QDir::Files).isEmpty());
}

TEST_F(EngineProfiles, GeminiHomeLinksThePersonsDotfilesWithoutReplacingAnything)
{
    const QString real = QDir::homePath();
    QDir().mkpath(real + QStringLiteral("/.ssh"));
    // Opening for writing creates an empty file, and the temporary closes it at the end of the
    // statement.
    QFile(real + QStringLiteral("/.gitconfig")).open(QIODevice::WriteOnly);
    QFile(real + QStringLiteral("/.npmrc")).open(QIODevice::WriteOnly);
    const QString home = test::home() + QStringLiteral("/agy-work");
    QDir().mkpath(home);
    QFile(home + QStringLiteral("/.npmrc")).open(QIODevice::WriteOnly); // the profile's own
    // A dangling link is the awkward case: QFile::exists reports false for it because the target
    // is missing, so an ordinary existence check would not notice that the name is taken.
    ASSERT_TRUE(QFile::link(QStringLiteral("/nowhere"), home + QStringLiteral("/.gitconfig")));

    GeminiProfiles::prepareDirectory(home);
    EXPECT_EQ(QFileInfo(home + QStringLiteral("/.ssh")).symLinkTarget(), real + QStringLiteral("/.ssh"));
    EXPECT_EQ(QFileInfo(home + QStringLiteral("/.gitconfig")).symLinkTarget(), QStringLiteral("/nowhere"));
    EXPECT_FALSE(QFileInfo(home + QStringLiteral("/.npmrc")).isSymLink());
    // The real home has no .aws here, and a missing source must not leave a dangling link behind.
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/.aws")));
}

} // namespace

namespace {

// Returns the permission bits without the file type. A failed stat gives 0, which can never equal
// the 0700 the tests expect, so a missing folder fails the check.
mode_t profileFolderMode(const QString& path)
{
    struct stat item {};
    return ::stat(QFile::encodeName(path).constData(), &item) == 0 ? item.st_mode & 0777 : 0;
}

TEST_F(EngineProfiles, SlugsMakeFolderNames)
{
    // Letters become lower case, and a run of other characters becomes one hyphen, dropped at
    // either end: "Team_2 / Ops" gives "team_2-ops". Underscores, digits and letters outside ASCII
    // stay.
    const std::pair<const char*, const char*> cases[] = {
        {"Work Account", "work-account"}, {"Team_2 / Ops", "team_2-ops"}, {"Café", "café"},
        {"  --Ünïcode--  ", "ünïcode"},   {"../..", ""},                  {"東京 チーム", "東京-チーム"},
    };
    // An empty expected slug marks a name with nothing usable in it. Its result is random, so it
    // is skipped here and matched by pattern below.
    for (const auto& [name, slug] : cases)
        if (*slug) {
            EXPECT_EQ(EngineProfileStore::slug(QString::fromUtf8(name)), QString::fromUtf8(slug)) << name;
        }
    // Nothing left of the name: eight random hexadecimal digits.
    for (const char* name : {"!!!", "../.."}) {
        const QString slug = EngineProfileStore::slug(QString::fromUtf8(name));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}$")).match(slug).hasMatch()) << slug.toStdString();
    }
}

TEST_F(EngineProfiles, AddedAccountsGetPrivateHomesOfTheirOwn)
{
    Defaults defaults(QStringLiteral("test.profiles"));
    ClaudeProfiles claude(defaults);
    const QString profiles = QDir::homePath() + QStringLiteral("/.claude-profiles");
    // A removed account's home stays on disk with its sign-in.
    QDir().mkpath(profiles + QStringLiteral("/work-2"));

    EXPECT_FALSE(claude.addProfile(QStringLiteral(" \n\t ")));
    // The profile is copied out of the result, so later changes to the list do not alter this
    // value.
    const EngineProfile first = *claude.addProfile(QStringLiteral("  Work "));
    // Another name, the same folder name: the next free one.
    const EngineProfile second = *claude.addProfile(QStringLiteral("work!"));
    EXPECT_EQ(first.name, QStringLiteral("Work"));
    EXPECT_EQ(first.configDirectory, profiles + QStringLiteral("/work"));
    // "work!" also reduces to "work". That folder belongs to the first account and work-2 is
    // already on disk, so the search ends at work-3.
    EXPECT_EQ(second.configDirectory, profiles + QStringLiteral("/work-3"));
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.tint, TintColor::purple);
    EXPECT_EQ(second.tint, TintColor::pink);
    EXPECT_EQ(profileFolderMode(first.configDirectory), 0700u);
    EXPECT_EQ(claude.displayDirectory(first), QStringLiteral("~/.claude-profiles/work"));
    // The Default profile has no directory of its own, so the label names the engine's shared home
    // instead.
    EXPECT_EQ(claude.displayDirectory(claude.profile(std::nullopt)), QStringLiteral("~/.claude (shared)"));

    // A profile pointed at a folder that an added one would take.
    claude.setDirectory(QStringLiteral("~/.claude-profiles/ops"), second.id);
    // The second profile holds this folder under its tilde spelling, and it must still count as
    // taken, which gives ops-2.
    EXPECT_EQ(claude.addProfile(QStringLiteral("Ops"))->configDirectory, profiles + QStringLiteral("/ops-2"));
    // The tints go round the nine colours.
    for (int i = claude.profiles().size(); i < 9; ++i)
        claude.addProfile(QStringLiteral("More %1").arg(i));
    // The tint follows the number of profiles already present, modulo nine. One gave purple and
    // two gave pink above; nine wraps to zero, which is blue.
    EXPECT_EQ(claude.addProfile(QStringLiteral("Tenth"))->tint, TintColor::blue);
}

TEST_F(EngineProfiles, AnAddedOrRepointedClaudeHomeGetsTheBrowserServer)
{
    Defaults defaults(QStringLiteral("test.profiles"));
    ClaudeProfiles claude(defaults);
    // A missing file and a missing entry both come back as a null value.
    const auto browserEntry = [](const QString& home) {
        const auto config = JsonConfigFile::read(home + QStringLiteral("/.claude.json"));
        return config ? config->root.value("/mcpServers/mirovanti-browser"_json_pointer, Json()) : Json();
    };
    const EngineProfile work = *claude.addProfile(QStringLiteral("Work"));
    const Json entry = browserEntry(*work.resolvedDirectory());
    EXPECT_EQ(entry.value("args", Json()), Json::parse(R"(["--mcp-browser"])"));

    const QString elsewhere = QDir::homePath() + QStringLiteral("/elsewhere");
    // Changing the directory is enough to write the entry; no launch or further add comes in
    // between.
    claude.setDirectory(elsewhere, work.id);
    // Two null values would also be equal, so this comparison depends on the args check above
    // having shown that the entry exists.
    EXPECT_EQ(browserEntry(elsewhere), entry);
}

TEST_F(EngineProfiles, ACodexHomeStartsWithACopyOfTheSharedConfigOnly)
{
    QDir().mkpath(QDir::homePath() + QStringLiteral("/.codex"));
    for (const char* name : {"config.toml", "auth.json", "history.jsonl"}) {
        QFile file(QDir::homePath() + QStringLiteral("/.codex/") + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each file contains its own name, so the text read back later identifies which file was
        // copied. The QFile closes at the end of each round, before the account is added.
        file.write(name);
    }
    Defaults defaults(QStringLiteral("test.profiles"));
    CodexProfiles codex(defaults);
    const EngineProfile work = *codex.addProfile(QStringLiteral("Work"));
    EXPECT_EQ(work.configDirectory, QDir::homePath() + QStringLiteral("/.codex-profiles/work"));
    EXPECT_EQ(profileFolderMode(QDir::homePath() + QStringLiteral("/.codex-profiles")), 0700u);
    EXPECT_EQ(profileFolderMode(work.configDirectory), 0700u);
    // Hidden entries are listed too, so a stray dotfile would fail the check. The sign-in and
    // history files must stay behind in the shared home.
    EXPECT_EQ(QDir(work.configDirectory).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList {QStringLiteral("config.toml")});
    QFile copy(work.configDirectory + QStringLiteral("/config.toml"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "config.toml");
    EXPECT_EQ(codex.displayDirectory(codex.profile(std::nullopt)), QStringLiteral("~/.codex (shared)"));

    // A launch under a home deleted meanwhile makes it again, with the copy.
    QDir(work.configDirectory).removeRecursively();
    // The resulting variables do not matter here; the call is made for its effect on disk.
    Environment environment;
    codex.apply(work.id, environment);
    EXPECT_TRUE(QFile::exists(work.configDirectory + QStringLiteral("/config.toml")));
}

TEST_F(EngineProfiles, ChangesAreSavedAndTheDefaultProfileStays)
{
    Defaults defaults(QStringLiteral("test.profiles"));
    QUuid work, gone;
    QString goneHome;
    {
        // This store is gone before the next one is built, so what the second one shows can only
        // have come from Defaults.
        CodexProfiles codex(defaults);
        work = codex.addProfile(QStringLiteral("Work"))->id;
        const EngineProfile removed = *codex.addProfile(QStringLiteral("Old"));
        gone = removed.id;
        goneHome = removed.configDirectory;
        codex.rename(work, QStringLiteral("  Client "));
        // A blank name is ignored, so "Client" from the line before remains.
        codex.rename(work, QStringLiteral("   "));
        codex.setTint(TintColor::teal, work);
        codex.setDirectory(QStringLiteral(" ~/elsewhere "), work);
        codex.rename(CodexProfiles::defaultProfileIdentifier, QStringLiteral("Personal"));
        codex.setTint(TintColor::red, CodexProfiles::defaultProfileIdentifier);
        // The Default profile accepts a new name and tint, but its directory stays empty and
        // removing it has no effect.
        codex.setDirectory(QStringLiteral("/tmp/x"), CodexProfiles::defaultProfileIdentifier);
        codex.remove(CodexProfiles::defaultProfileIdentifier);
        codex.remove(gone);
    }
    const CodexProfiles codex(defaults);
    ASSERT_EQ(codex.profiles().size(), 2u);
    EXPECT_EQ(codex.profiles()[0], (EngineProfile {CodexProfiles::defaultProfileIdentifier, QStringLiteral("Personal"),
                                                   TintColor::red, QString()}));
    // The directory is saved as typed, spaces included; trimming and tilde expansion happen when
    // it is resolved.
    EXPECT_EQ(codex.profiles()[1], (EngineProfile {work, QStringLiteral("Client"), TintColor::teal,
                                                   QStringLiteral(" ~/elsewhere ")}));
    EXPECT_EQ(codex.profile(work).resolvedDirectory(), QDir::homePath() + QStringLiteral("/elsewhere"));
    EXPECT_TRUE(QFileInfo(QDir::homePath() + QStringLiteral("/elsewhere")).isDir());
    // The removed account's home stays with everything in it, and its id
    // means the Default account from now on.
    EXPECT_TRUE(QFileInfo(goneHome).isDir());
    EXPECT_EQ(codex.profile(gone).id, CodexProfiles::defaultProfileIdentifier);
}

TEST_F(EngineProfiles, RemovalDropsTheMeasuredSizeOnlyForCodex)
{
    Defaults defaults(QStringLiteral("test.profiles"));
    ClaudeProfiles claude(defaults);
    CodexProfiles codex(defaults);
    const EngineProfile claudeWork = *claude.addProfile(QStringLiteral("Work"));
    const EngineProfile codexWork = *codex.addProfile(QStringLiteral("Work"));
    QFile file(claudeWork.configDirectory + QStringLiteral("/settings.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(10000, 'x'));
    // The bytes must reach the disk before the folder is measured.
    file.close();
    // /usr is far larger than the upper bound below, so following the link would break the check.
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr"), claudeWork.configDirectory + QStringLiteral("/linked")));
    claude.refreshDirectorySize(claudeWork.id);
    codex.refreshDirectorySize(codexWork.id);
    // Sizes may arrive after the refresh call returns, so both are awaited before they are read or
    // a profile is removed.
    ASSERT_TRUE(waitUntil([&] { return claude.directorySize().contains(claudeWork.id) && codex.directorySize().contains(codexWork.id); }));
    // Allocated blocks of the regular files; the link is not followed.
    EXPECT_GE(claude.directorySize().value(claudeWork.id), 10000);
    // Whole blocks are counted: with 4096-byte blocks, 10000 bytes take three, or 12288. The wide
    // bound leaves room for other block sizes and the small files in the home.
    EXPECT_LT(claude.directorySize().value(claudeWork.id), 64 * 1024);
    EXPECT_EQ(EngineProfileStore::directoryBytes(QDir::homePath() + QStringLiteral("/nowhere")), 0);

    claude.remove(claudeWork.id);
    codex.remove(codexWork.id);
    // Claude keeps the last measured size under the removed id, while Codex forgets it.
    EXPECT_TRUE(claude.directorySize().contains(claudeWork.id));
    EXPECT_FALSE(codex.directorySize().contains(codexWork.id));
}

TEST_F(EngineProfiles, AProfileThatCannotBeReadIsKeptInTheListThroughAnAdd)
{
    Defaults defaults(QStringLiteral("test.profiles"));
    store(defaults, "claudeProfiles", R"({"profiles": [{"configDirectory": "/x"},
        {"id": "11111111-2222-4333-8444-555555555555", "name": "Work", "configDirectory": "/w"}]})");
    ClaudeProfiles claude(defaults);
    // One readable record is enough, so no Default profile is added, unlike a list in which
    // nothing can be read.
    ASSERT_EQ(claude.profiles().size(), 1u);
    EXPECT_EQ(claude.profiles()[0].name, QStringLiteral("Work"));
    // Records are numbered from one in the notice, so the first entry of the list is record 1.
    EXPECT_TRUE(claude.keptNotice.contains(QStringLiteral("Record 1 (damaged): name is missing")))
        << claude.keptNotice.toStdString();
    // The damaged record stays in the list itself, so no separate copy is saved under another key.
    EXPECT_TRUE(defaults.keys().filter(QStringLiteral("claudeProfiles.unreadable-")).isEmpty());
    // Adding saves the list again, which is when a record missing from the loaded profiles could
    // be lost.
    ASSERT_TRUE(claude.addProfile(QStringLiteral("Home")));
    const Json stored = storedList(defaults, "claudeProfiles")["profiles"];
    ASSERT_EQ(stored.size(), 3u);
    // The readable profiles, Work and Home, are written first and the damaged record moves from
    // index 0 to the end, its content unchanged.
    EXPECT_EQ(stored[2], Json::parse(R"({"configDirectory": "/x"})"));
}

} // namespace
