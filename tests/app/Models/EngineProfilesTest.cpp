#include "Models/EngineProfiles.h"

#include "Foundation/Defaults.h"
#include "Foundation/Json.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

const QUuid work = QUuid::fromString(u"11111111-2222-4333-8444-555555555555");

Json storedList(Defaults& defaults, const char* key)
{
    return Json::parse(defaults.value(QString::fromLatin1(key)).toByteArray().toStdString());
}

void store(Defaults& defaults, const char* key, const char* payload)
{
    defaults.setValue(QString::fromLatin1(key), QByteArray(payload));
}

TEST(EngineProfiles, FirstStartSavesTheDefaultProfileAlone)
{
    Defaults defaults(QStringLiteral("test.profiles"));
    const ClaudeProfiles claude(defaults);
    const CodexProfiles codex(defaults);
    const GeminiProfiles gemini(defaults);
    EXPECT_EQ(storedList(defaults, "claudeProfiles"),
              Json::parse(R"({"profiles": [{"id": "C1ADE000-0000-4000-A000-000000000001", "name": "Default",
                              "tint": "gray", "configDirectory": ""}]})"));
    EXPECT_EQ(storedList(defaults, "codexProfiles")["profiles"][0]["id"], "C0DE0000-0000-4000-A000-000000000001");
    EXPECT_EQ(storedList(defaults, "geminiProfiles")["profiles"][0]["id"], "6E310000-0000-4000-A000-000000000001");
    EXPECT_EQ(claude.profile(std::nullopt).id, ClaudeProfiles::defaultProfileIdentifier);
}

TEST(EngineProfiles, StoredProfilesLoadTolerantly)
{
    Defaults defaults(QStringLiteral("test.profiles"));
    store(defaults, "claudeProfiles", R"({"profiles": [{"name": "Loose", "configDirectory": "/x"},
        {"id": "11111111-2222-4333-8444-555555555555", "name": "Work", "tint": "mauve"}]})");
    store(defaults, "codexProfiles", R"({"profiles": [{"id": "11111111-2222-4333-8444-555555555555", "name": "Work"}]})");
    const ClaudeProfiles claude(defaults);
    ASSERT_EQ(claude.profiles().size(), 2u);
    EXPECT_FALSE(claude.profiles()[0].id.isNull());
    EXPECT_EQ(claude.profiles()[1].tint, TintColor::blue);
    EXPECT_EQ(claude.profiles()[1].configDirectory, QString());
    EXPECT_EQ(CodexProfiles(defaults).profile(work).tint, TintColor::green);
    // A list without the Default profile: unknown ids fall back to its first.
    EXPECT_EQ(claude.profile(QUuid::createUuid()).name, QStringLiteral("Loose"));
}

TEST(EngineProfiles, UnreadableListIsReplacedByTheDefaultProfile)
{
    for (const char* payload : {"not json", R"({"other": []})", R"({"profiles": [{"configDirectory": "/x"}]})"}) {
        Defaults defaults(QStringLiteral("test.profiles"));
        store(defaults, "geminiProfiles", payload);
        const GeminiProfiles gemini(defaults);
        ASSERT_EQ(gemini.profiles().size(), 1u) << payload;
        EXPECT_EQ(gemini.profiles()[0].id, GeminiProfiles::defaultProfileIdentifier);
        EXPECT_EQ(storedList(defaults, "geminiProfiles")["profiles"].size(), 1u);
    }
}

TEST(EngineProfiles, ResolvedDirectoryTrimsAndExpandsTheHome)
{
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
TEST(EngineProfiles, ApplyMergesTheHomeOrClearsTheEnginesVariables)
{
    Defaults defaults(QStringLiteral("test.profiles"));
    const QString folder = test::home() + QStringLiteral("/profiles/work");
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
    const Environment start = {{QStringLiteral("CLAUDE_CONFIG_DIR"), QStringLiteral("/old")},
                               {QStringLiteral("CLAUDE_SECURESTORAGE_CONFIG_DIR"), QStringLiteral("/old")},
                               {QStringLiteral("CODEX_HOME"), QStringLiteral("/old")},
                               {QStringLiteral("HOME"), QStringLiteral("/home/me")}};
    struct Case {
        const EngineProfileStore& store;
        std::optional<QUuid> id;
        Environment expected;
    };
    Environment noClaude = start, noCodex = start, claudeSet = start, codexSet = start, geminiSet = start;
    noClaude.remove(QStringLiteral("CLAUDE_CONFIG_DIR"));
    noClaude.remove(QStringLiteral("CLAUDE_SECURESTORAGE_CONFIG_DIR"));
    noCodex.remove(QStringLiteral("CODEX_HOME"));
    claudeSet.insert(QStringLiteral("CLAUDE_CONFIG_DIR"), folder);
    codexSet.insert(QStringLiteral("CODEX_HOME"), folder);
    geminiSet.insert(QStringLiteral("HOME"), folder);
    const Case cases[] = {
        {claude, std::nullopt, noClaude}, {claude, QUuid::createUuid(), noClaude}, {claude, work, claudeSet},
        {codex, std::nullopt, noCodex},   {codex, work, codexSet},
        {gemini, std::nullopt, start},    {gemini, work, geminiSet},
    };
    for (const Case& c : cases) {
        Environment env = start;
        c.store.apply(c.id, env);
        EXPECT_EQ(env, c.expected);
    }
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST(EngineProfiles, CodexHomeGetsTheSharedConfigOnlyWhenFirstMade)
{
    const QString shared = QDir::homePath() + QStringLiteral("/.codex");
    QDir().mkpath(shared);
    QFile config(shared + QStringLiteral("/config.toml"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("model = \"gpt\"\n");
    config.close();

    const QString fresh = test::home() + QStringLiteral("/codex-fresh");
    CodexProfiles::prepareDirectory(fresh);
    EXPECT_EQ(QDir(fresh).entryList(QDir::Files), QStringList {QStringLiteral("config.toml")});

    const QString existing = test::home() + QStringLiteral("/codex-existing");
    QDir().mkpath(existing);
    CodexProfiles::prepareDirectory(existing);
    EXPECT_TRUE(QDir(existing).entryList(QDir::Files).isEmpty());
}

TEST(EngineProfiles, GeminiHomeLinksThePersonsDotfilesWithoutReplacingAnything)
{
    const QString real = QDir::homePath();
    QDir().mkpath(real + QStringLiteral("/.ssh"));
    QFile(real + QStringLiteral("/.gitconfig")).open(QIODevice::WriteOnly);
    QFile(real + QStringLiteral("/.npmrc")).open(QIODevice::WriteOnly);
    const QString home = test::home() + QStringLiteral("/agy-work");
    QDir().mkpath(home);
    QFile(home + QStringLiteral("/.npmrc")).open(QIODevice::WriteOnly); // the profile's own
    ASSERT_TRUE(QFile::link(QStringLiteral("/nowhere"), home + QStringLiteral("/.gitconfig")));

    GeminiProfiles::prepareDirectory(home);
    EXPECT_EQ(QFileInfo(home + QStringLiteral("/.ssh")).symLinkTarget(), real + QStringLiteral("/.ssh"));
    EXPECT_EQ(QFileInfo(home + QStringLiteral("/.gitconfig")).symLinkTarget(), QStringLiteral("/nowhere"));
    EXPECT_FALSE(QFileInfo(home + QStringLiteral("/.npmrc")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/.aws")));
}

} // namespace
