#include "Phone/ExpoProject.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class ExpoProjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = test::home() + QStringLiteral("/proj");
        QDir().mkpath(root);
    }

    void file(const QString& relative, const QByteArray& bytes = "{}")
    {
        const QString path = root + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    QString root;
};

const QByteArray expoApp = R"({"dependencies": {"expo": "~52.0.0"}})";

TEST_F(ExpoProjectTest, RootExpoAppWinsAndItsManagerComesFromLockFiles)
{
    file(QStringLiteral("package.json"), R"({"devDependencies": {"expo": "1"}, "scripts": {"start": "x"}})");
    EXPECT_EQ(ExpoProject::detect(root), (DevCommand {QStringLiteral("npx expo start --web"),
                                                      QStringLiteral("expo start --web"),
                                                      QStringLiteral("http://localhost:8081"), root, true}));
    file(QStringLiteral("package-lock.json"));
    file(QStringLiteral("bun.lock"));
    EXPECT_EQ(ExpoProject::detect(root)->line, QStringLiteral("bunx expo start --web"));
}

TEST_F(ExpoProjectTest, RootScriptIsTheFallback)
{
    file(QStringLiteral("package.json"), R"({"scripts": {"start": "a", "web": "b"}})");
    file(QStringLiteral("yarn.lock"));
    EXPECT_EQ(ExpoProject::detect(root),
              (DevCommand {QStringLiteral("yarn web"), QStringLiteral("yarn web"), std::nullopt, root, false}));
}

TEST_F(ExpoProjectTest, MonorepoAppBelowTheRootWinsOverTheRootScript)
{
    file(QStringLiteral("package.json"), R"({"scripts": {"dev": "x"}})");
    file(QStringLiteral("yarn.lock"));
    file(QStringLiteral("apps/mobile/package.json"), expoApp);
    file(QStringLiteral("apps/mobile/bun.lockb"));
    const auto command = ExpoProject::detect(root);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->directory, root + QStringLiteral("/apps/mobile"));
    EXPECT_EQ(command->line, QStringLiteral("bunx expo start --web"));
}

TEST_F(ExpoProjectTest, WhereTheSearchGoesAndWhereItDoesNot)
{
    struct Case {
        const char* place;
        bool found;
    };
    const Case cases[] = {
        {"node_modules/app", false}, {"ios/app", false}, {".hidden/app", false}, {"dist/app", false},
        {"apps/ios", true},          {"mobile", true},   {"a/b/c", true},      {"a/b/c/d", false},
        {"a/b/apps/d", true},
    };
    for (const Case& c : cases) {
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        file(QString::fromLatin1(c.place) + QStringLiteral("/package.json"), expoApp);
        const auto command = ExpoProject::detect(root);
        EXPECT_EQ(command.has_value(), c.found) << c.place;
        if (command) {
            EXPECT_EQ(command->directory, root + QLatin1Char('/') + QLatin1String(c.place)) << c.place;
        }
    }
}

TEST_F(ExpoProjectTest, BrokenPackageFilesAndEmptyFoldersGiveNothing)
{
    EXPECT_EQ(ExpoProject::detect(root), std::nullopt);
    file(QStringLiteral("package.json"), "[1]");
    file(QStringLiteral("app/package.json"), "{ not json");
    EXPECT_EQ(ExpoProject::detect(root), std::nullopt);
}

TEST_F(ExpoProjectTest, SearchStopsAfterItsFolderBudget)
{
    file(QStringLiteral("package.json"), R"({"scripts": {"dev": "x"}})");
    for (int i = 0; i < 130; ++i)
        QDir().mkpath(root + QStringLiteral("/f%1").arg(i, 3, 10, QLatin1Char('0')));
    file(QStringLiteral("f000/deep/package.json"), expoApp);
    EXPECT_FALSE(ExpoProject::detect(root)->isExpo);
}

TEST_F(ExpoProjectTest, NearestLockFileDecidesAndTheSearchStopsFourFoldersUp)
{
    file(QStringLiteral("yarn.lock"));
    QDir().mkpath(root + QStringLiteral("/a/b/c/d"));
    EXPECT_EQ(ExpoProject::packageManager(root + QStringLiteral("/a/b")), ExpoProject::Manager::yarn);
    EXPECT_EQ(ExpoProject::packageManager(root + QStringLiteral("/a/b/c")), ExpoProject::Manager::yarn);
    EXPECT_EQ(ExpoProject::packageManager(root + QStringLiteral("/a/b/c/d")), ExpoProject::Manager::npm);
    file(QStringLiteral("a/pnpm-lock.yaml"));
    EXPECT_EQ(ExpoProject::packageManager(root + QStringLiteral("/a/b")), ExpoProject::Manager::pnpm);
}

} // namespace
