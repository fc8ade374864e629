/*
 * These tests cover the store that keeps MCP tokens per project and hands them to a launched
 * process as environment variables. A save writes one JSON record per project, grouped by server,
 * to the keychain; apply first strips token variables from an inherited environment and then adds
 * those of the given project. Most tests use an in-memory vault whose items can be inspected
 * directly, while the last one goes through the shared store and the real keychain. The path
 * lookup is global to the class, so the test that sets it must also clear it.
 */
#include "core/Agent/ProjectMCPTokens.h"

#include "tests/core/Agent/MCPTestSupport.h"

#include "core/Foundation/Error.h"
#include "core/Foundation/Json.h"
#include "core/Security/KeychainStore.h"
#include "tests/support/TestEnvironment.h"

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

using Vault = test::TokenVault;

TEST(ProjectMCPTokens, VariableNamesAreStableDigestsOfServerAndHeader)
{
    const QString name = ProjectMCPTokens::variable(QStringLiteral("linear"), QStringLiteral("Authorization"));
    // 14 characters of prefix and the 64 hex digits of a SHA-256.
    EXPECT_EQ(name.size(), 78);
    EXPECT_TRUE(name.startsWith(QStringLiteral("MIROVANTI_MCP_")));
    EXPECT_EQ(name, name.toUpper());
    EXPECT_EQ(name, ProjectMCPTokens::variable(QStringLiteral("linear"), QStringLiteral("Authorization")));
    // Server and header are hashed in that order, so swapping them must give another variable.
    EXPECT_NE(name, ProjectMCPTokens::variable(QStringLiteral("Authorization"), QStringLiteral("linear")));
    // SHA-256 of "a/b"
    EXPECT_EQ(ProjectMCPTokens::variable(QStringLiteral("a"), QStringLiteral("b")),
              QStringLiteral("MIROVANTI_MCP_C14CDDC033F64B9DEA80EA675CF280A015E672516090A5626781153DC68FEA11"));
}

TEST(ProjectMCPTokens, ApplyStripsEveryTokenAndAddsOnlyTheProjectsOwn)
{
    Vault vault;
    const QUuid mine = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    vault.tokens.save({{QStringLiteral("MIROVANTI_MCP_A"), QStringLiteral("mine-a")}}, QStringLiteral("linear"), mine);
    vault.tokens.save({{QStringLiteral("MIROVANTI_MCP_B"), QStringLiteral("other-b")}}, QStringLiteral("docs"), other);

    // MIROVANTI_MCP_B belongs to another project and MIROVANTI_MCP_OLD to none in the vault. Both
    // must go, so stripping works by the name's prefix and not by what is stored.
    const Environment inherited = {{QStringLiteral("PATH"), QStringLiteral("/usr/bin")},
                                   {QStringLiteral("MIROVANTI_MCP_B"), QStringLiteral("leaked")},
                                   {QStringLiteral("MIROVANTI_MCP_OLD"), QStringLiteral("stale")}};
    Environment env = inherited;
    vault.tokens.apply(env, mine);
    EXPECT_EQ(env, (Environment {{QStringLiteral("PATH"), QStringLiteral("/usr/bin")},
                                 {QStringLiteral("MIROVANTI_MCP_A"), QStringLiteral("mine-a")}}));
    env = inherited;
    // Without a project the stripping still happens and nothing is added.
    vault.tokens.apply(env, std::nullopt);
    EXPECT_EQ(env, (Environment {{QStringLiteral("PATH"), QStringLiteral("/usr/bin")}}));
}

TEST(ProjectMCPTokens, CatalogSignInVariablesAreTokensToo)
{
    Vault vault;
    const QUuid project = QUuid::createUuid();
    vault.tokens.save({{QStringLiteral("BRAVE_API_KEY"), QStringLiteral("mine")}}, QStringLiteral("brave-search"), project);
    // This name lacks the MIROVANTI_MCP_ prefix, so the prefix rule alone would let the app's own
    // key through to a process of another project.
    Environment env {{QStringLiteral("BRAVE_API_KEY"), QStringLiteral("from-the-app")}};
    vault.tokens.apply(env, std::nullopt);
    EXPECT_TRUE(env.isEmpty());
    env = {{QStringLiteral("BRAVE_API_KEY"), QStringLiteral("from-the-app")}};
    vault.tokens.apply(env, project);
    EXPECT_EQ(env.value(QStringLiteral("BRAVE_API_KEY")), QStringLiteral("mine"));
}

TEST(ProjectMCPTokens, APathGetsTheTokensOfItsLocalProjectOnly)
{
    Vault vault;
    const QUuid local = QUuid::createUuid();
    const QUuid remote = QUuid::createUuid();
    vault.tokens.save({{QStringLiteral("MIROVANTI_MCP_L"), QStringLiteral("l")}}, QStringLiteral("s"), local);
    vault.tokens.save({{QStringLiteral("MIROVANTI_MCP_R"), QStringLiteral("r")}}, QStringLiteral("s"), remote);
    // The lambda captures both ids by reference, so it may be used only while this test runs. The
    // second field of PathProject marks a remote project, whose tokens are withheld from processes
    // on this machine.
    ProjectMCPTokens::setProjectLookup([&](const QString& path) -> std::optional<ProjectMCPTokens::PathProject> {
        if (path.startsWith(QStringLiteral("/work/local")))
            return ProjectMCPTokens::PathProject {local, false};
        if (path.startsWith(QStringLiteral("/work/remote")))
            return ProjectMCPTokens::PathProject {remote, true};
        return std::nullopt;
    });
    const Environment inherited {{QStringLiteral("MIROVANTI_MCP_X"), QStringLiteral("inherited")}};
    struct Case {
        std::optional<QString> path;
        Environment expected;
    };
    // Each case starts with an inherited token, and the empty expectations show that it is
    // stripped even when the path belongs to no project or there is no path at all.
    const std::vector<Case> cases {
        {QStringLiteral("/work/local/src"), {{QStringLiteral("MIROVANTI_MCP_L"), QStringLiteral("l")}}},
        {QStringLiteral("/work/remote"), {}},
        {QStringLiteral("/elsewhere"), {}},
        {std::nullopt, {}},
    };
    for (const Case& c : cases) {
        Environment env = inherited;
        vault.tokens.applyForPath(env, c.path);
        EXPECT_EQ(env, c.expected) << c.path.value_or(QStringLiteral("(none)")).toStdString();
    }
    // The lookup outlives this test and refers to its locals, so leaving it set would have later
    // callers read ids that no longer exist.
    ProjectMCPTokens::setProjectLookup({});
}

TEST(ProjectMCPTokens, SavingNothingForTheLastServerDeletesTheItem)
{
    Vault vault;
    const QUuid project = QUuid::createUuid();
    vault.tokens.save({{QStringLiteral("V1"), QStringLiteral("one")}}, QStringLiteral("s1"), project);
    vault.tokens.save({{QStringLiteral("V2"), QStringLiteral("two")}}, QStringLiteral("s2"), project);
    EXPECT_EQ(vault.tokens.environment(project).size(), 2);
    // Comparing parsed JSON pins the record's shape, server then variable then token, without
    // depending on spacing or key order.
    EXPECT_EQ(Json::parse(vault.items.value(uuidText(project)).toStdString()),
              Json::parse(R"({"s1": {"V1": "one"}, "s2": {"V2": "two"}})"));
    // Saving an empty map removes that server's part. Only when the second server goes too is the
    // whole item deleted, so no empty record stays behind.
    vault.tokens.save({}, QStringLiteral("s1"), project);
    vault.tokens.save({}, QStringLiteral("s2"), project);
    EXPECT_FALSE(vault.items.contains(uuidText(project)));
    EXPECT_TRUE(vault.tokens.environment(project).isEmpty());
}

TEST(ProjectMCPTokens, UnreadableRecordIsEmptyForLaunchesAndRefusedForSaving)
{
    Vault vault;
    const QUuid project = QUuid::createUuid();
    // Three ways to be unreadable: no JSON at all, JSON that is not an object, and a token that is
    // not a string.
    for (const QString& record : {QStringLiteral("not json"), QStringLiteral("[]"), QStringLiteral(R"({"s": {"V": 1}})")}) {
        vault.items.insert(uuidText(project), record);
        EXPECT_TRUE(vault.tokens.environment(project).isEmpty()) << record.toStdString();
        // A save rewrites the project's whole record, so going on from one it cannot read would
        // destroy the tokens of its other servers. It throws instead, and the record must stay
        // exactly as it was.
        EXPECT_THROW(vault.tokens.save({{QStringLiteral("V"), QStringLiteral("x")}}, QStringLiteral("s"), project), Error)
            << record.toStdString();
        EXPECT_EQ(vault.items.value(uuidText(project)), record);
    }
}

// The program's store keeps the record in the keychain (the Secret Service of
// the session bus, as .ci/run starts it), and nowhere in the clear.
TEST(ProjectMCPTokens, SharedStoreKeepsTokensInTheKeychainOnly)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        SKIP_MISSING("no session bus: run under dbus-run-session with an unlocked gnome-keyring, as .ci/run does");
    const QUuid project = QUuid::createUuid();
    // A random secret cannot match something left on disk by an earlier run.
    const QString secret = QStringLiteral("secret-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    ProjectMCPTokens::shared().save({{QStringLiteral("V"), secret}}, QStringLiteral("s"), project);
    EXPECT_EQ(ProjectMCPTokens::shared().environment(project).value(QStringLiteral("V")), secret);
    const std::optional<QString> stored
        = KeychainStore::shared().get(QStringLiteral("Mirovanti.ProjectMCP"), uuidText(project));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->contains(secret));
    // Hidden entries are included because configuration and caches usually live in dot directories
    // of the home folder.
    QDirIterator files(test::home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(file.readAll().contains(secret.toUtf8())) << file.fileName().toStdString();
        }
    }

    // The real keychain outlasts the process, so this also cleans up after the test.
    ProjectMCPTokens::shared().save({}, QStringLiteral("s"), project);
    EXPECT_EQ(KeychainStore::shared().get(QStringLiteral("Mirovanti.ProjectMCP"), uuidText(project)), std::nullopt)
        << "the record goes with its last server";
}

} // namespace
