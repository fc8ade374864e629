#include "Agent/ProjectMCPTokens.h"

#include "Foundation/Error.h"
#include "Foundation/Json.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// An in-memory stand-in for the keychain, by account.
struct Vault {
    QMap<QString, QString> items;
    ProjectMCPTokens tokens {[this](const QString& account) -> std::optional<QString> {
                                 const auto it = items.constFind(account);
                                 return it == items.constEnd() ? std::nullopt : std::optional(*it);
                             },
                             [this](const std::optional<QString>& text, const QString& account) {
                                 if (text)
                                     items.insert(account, *text);
                                 else
                                     items.remove(account);
                             }};
};

TEST(ProjectMCPTokens, VariableNamesAreStableDigestsOfServerAndHeader)
{
    const QString name = ProjectMCPTokens::variable(QStringLiteral("linear"), QStringLiteral("Authorization"));
    EXPECT_EQ(name.size(), 78);
    EXPECT_TRUE(name.startsWith(QStringLiteral("MIROVANTI_MCP_")));
    EXPECT_EQ(name, name.toUpper());
    EXPECT_EQ(name, ProjectMCPTokens::variable(QStringLiteral("linear"), QStringLiteral("Authorization")));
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

    const Environment inherited = {{QStringLiteral("PATH"), QStringLiteral("/usr/bin")},
                                   {QStringLiteral("MIROVANTI_MCP_B"), QStringLiteral("leaked")},
                                   {QStringLiteral("MIROVANTI_MCP_OLD"), QStringLiteral("stale")}};
    Environment env = inherited;
    vault.tokens.apply(env, mine);
    EXPECT_EQ(env, (Environment {{QStringLiteral("PATH"), QStringLiteral("/usr/bin")},
                                 {QStringLiteral("MIROVANTI_MCP_A"), QStringLiteral("mine-a")}}));
    env = inherited;
    vault.tokens.apply(env, std::nullopt);
    EXPECT_EQ(env, (Environment {{QStringLiteral("PATH"), QStringLiteral("/usr/bin")}}));
}

TEST(ProjectMCPTokens, SavingNothingForTheLastServerDeletesTheItem)
{
    Vault vault;
    const QUuid project = QUuid::createUuid();
    vault.tokens.save({{QStringLiteral("V1"), QStringLiteral("one")}}, QStringLiteral("s1"), project);
    vault.tokens.save({{QStringLiteral("V2"), QStringLiteral("two")}}, QStringLiteral("s2"), project);
    EXPECT_EQ(vault.tokens.environment(project).size(), 2);
    EXPECT_EQ(Json::parse(vault.items.value(uuidText(project)).toStdString()),
              Json::parse(R"({"s1": {"V1": "one"}, "s2": {"V2": "two"}})"));
    vault.tokens.save({}, QStringLiteral("s1"), project);
    vault.tokens.save({}, QStringLiteral("s2"), project);
    EXPECT_FALSE(vault.items.contains(uuidText(project)));
    EXPECT_TRUE(vault.tokens.environment(project).isEmpty());
}

TEST(ProjectMCPTokens, UnreadableRecordIsEmptyForLaunchesAndRefusedForSaving)
{
    Vault vault;
    const QUuid project = QUuid::createUuid();
    for (const QString& record : {QStringLiteral("not json"), QStringLiteral("[]"), QStringLiteral(R"({"s": {"V": 1}})")}) {
        vault.items.insert(uuidText(project), record);
        EXPECT_TRUE(vault.tokens.environment(project).isEmpty()) << record.toStdString();
        EXPECT_THROW(vault.tokens.save({{QStringLiteral("V"), QStringLiteral("x")}}, QStringLiteral("s"), project), Error)
            << record.toStdString();
        EXPECT_EQ(vault.items.value(uuidText(project)), record);
    }
}

TEST(ProjectMCPTokens, SharedStoreNeverKeepsTokensInTheClear)
{
    const QUuid project = QUuid::createUuid();
    EXPECT_THROW(ProjectMCPTokens::shared().save({{QStringLiteral("V"), QStringLiteral("secret")}},
                                                 QStringLiteral("s"), project),
                 Error);
    EXPECT_TRUE(ProjectMCPTokens::shared().environment(project).isEmpty());
}

} // namespace
