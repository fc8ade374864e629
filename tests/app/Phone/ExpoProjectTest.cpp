// Finding the command that serves a project's app for the phone frame.
#include "app/Phone/ExpoProject.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

const char* expoApp
    = R"({"dependencies": {"react": "18"}, "devDependencies": {"expo": "~51"}, "scripts": {"start": "x"}})";

class ExpoProjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Lock files above the project must not decide anything.
        ASSERT_TRUE(QDir().mkpath(outer.filePath(QStringLiteral("p"))));
        root = outer.filePath(QStringLiteral("p"));
    }

    void write(const QString& relative, const QByteArray& bytes = {})
    {
        const QString path = root + QLatin1Char('/') + relative;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir outer;
    QString root;
};

TEST_F(ExpoProjectTest, ExpoAppAtTheRoot)
{
    write(QStringLiteral("package.json"), expoApp);
    const auto command = ExpoProject::detect(root);
    ASSERT_TRUE(command);
    EXPECT_EQ(*command,
        (DevCommand {.line = QStringLiteral("npx expo start --web"),
            .label = QStringLiteral("expo start --web"),
            .expectedURL = QStringLiteral("http://localhost:8081"),
            .directory = root,
            .isExpo = true}));
}

TEST_F(ExpoProjectTest, RootScriptWhenNoAppIsFound)
{
    write(QStringLiteral("package.json"), R"({"scripts": {"start": "a", "web": "b"}})");
    write(QStringLiteral("site/package.json"), R"({"scripts": {"web": "c"}})");
    write(QStringLiteral("pnpm-lock.yaml"));
    const auto command = ExpoProject::detect(root);
    ASSERT_TRUE(command);
    EXPECT_EQ(*command,
        (DevCommand {
            .line = QStringLiteral("pnpm run web"), .label = QStringLiteral("pnpm run web"), .directory = root}));
}

TEST_F(ExpoProjectTest, NestedAppsAreFoundWhereTheSearchMayGo)
{
    struct Case {
        const char* app; // folder of the Expo app below the root
        bool found;
    };
    const Case cases[] = {
        {"apps/mobile", true},
        {"apps/ios", true},
        {"mobile", true},
        {"a/b/apps/d", true},
        {"a/b/c", true},
        {"a/b/c/d", false},
        {"node_modules/app", false},
        {"ios/app", false},
        {".hidden/app", false},
        {"dist/app", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.app);
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        write(QStringLiteral("package.json"), R"({"scripts": {"dev": "next"}})");
        write(QString::fromUtf8(c.app) + QStringLiteral("/package.json"), expoApp);
        const auto command = ExpoProject::detect(root);
        ASSERT_TRUE(command);
        EXPECT_EQ(command->isExpo, c.found);
        EXPECT_EQ(command->directory, c.found ? root + QLatin1Char('/') + QString::fromUtf8(c.app) : root);
    }
}

TEST_F(ExpoProjectTest, NearestLockFileChoosesTheManager)
{
    HostFiles files(LocalHost::shared());
    write(QStringLiteral("yarn.lock"));
    write(QStringLiteral("apps/mobile/bun.lockb"));
    write(QStringLiteral("apps/mobile/package.json"), expoApp);
    write(QStringLiteral("apps/web/package.json"), expoApp);
    EXPECT_EQ(ExpoProject::packageManager(files, root + QStringLiteral("/apps/mobile")), ExpoProject::Manager::bun);
    EXPECT_EQ(ExpoProject::packageManager(files, root + QStringLiteral("/apps/web")), ExpoProject::Manager::yarn);
    EXPECT_EQ(ExpoProject::packageManager(files, root + QStringLiteral("/apps/web/../mobile/")), ExpoProject::Manager::bun);
    write(QStringLiteral("both/bun.lock"));
    write(QStringLiteral("both/package-lock.json"));
    EXPECT_EQ(ExpoProject::packageManager(files, root + QStringLiteral("/both")), ExpoProject::Manager::bun);
    // Four folders at most: the folder and three above it.
    write(QStringLiteral("a/b/c/d/keep"));
    EXPECT_EQ(ExpoProject::packageManager(files, root + QStringLiteral("/a/b/c")), ExpoProject::Manager::yarn);
    EXPECT_EQ(ExpoProject::packageManager(files, root + QStringLiteral("/a/b/c/d")), ExpoProject::Manager::npm);
}

TEST_F(ExpoProjectTest, UnusablePackageFilesAreIgnored)
{
    EXPECT_EQ(ExpoProject::detect(root), std::nullopt);
    for (const QByteArray& bytes : {QByteArray("{not json"), QByteArray(R"(["expo"])"),
             QByteArray(R"({"dependencies": ["expo"], "scripts": "web"})")}) {
        write(QStringLiteral("package.json"), bytes);
        EXPECT_EQ(ExpoProject::detect(root), std::nullopt) << bytes.toStdString();
    }
}

TEST_F(ExpoProjectTest, SearchStopsAfterOneHundredTwentyFolders)
{
    write(QStringLiteral("package.json"), R"({"scripts": {"start": "s"}})");
    for (int i = 0; i < 130; ++i)
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/f%1").arg(i, 3, 10, QLatin1Char('0'))));
    write(QStringLiteral("f000/deep/package.json"), expoApp); // at depth 2, behind 130 folders at depth 1
    const auto command = ExpoProject::detect(root);
    ASSERT_TRUE(command);
    EXPECT_FALSE(command->isExpo);
    EXPECT_EQ(command->line, QStringLiteral("npm run start"));
}

} // namespace
