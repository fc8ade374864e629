// Finding the command that serves a project's app for the phone frame.
#include "app/Phone/ExpoProject.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "tests/support/FakeRemoteHost.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Expo stands under devDependencies here, so a search of dependencies alone would miss this app.
// It also has a start script, which must lose to the Expo command.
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

    // Replaces a file that is already there, so a test can rewrite package.json between calls. The
    // bytes are on disk by the return, when QFile closes itself. A failed assertion in here leaves
    // just this helper, not the test that called it.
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
    // No lock file is written, so the manager falls back to npm, and an Expo app under npm is
    // started through npx.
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
    // With both scripts present, web is taken before start. The web script in site is no rival:
    // that folder has no expo dependency, so the root keeps the command. The expected value sets
    // neither a URL nor isExpo, so both must stay at their defaults.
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
    // Three levels down is still searched and four is not: a/b/c is found, a/b/c/d is missed. Yet
    // a/b/apps/d is found on the fourth level, where the parent is an apps folder. Likewise an app
    // below a root folder named ios is passed over, while apps/ios is itself taken as an app.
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
        // The app of the case before would otherwise still be found in this one. The root goes
        // too, so it has to be made again.
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        // This root has a script but no Expo, so detect gives a command in both outcomes, and
        // isExpo and directory tell them apart.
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
    HostFiles files(LocalHost::shared(), root);
    write(QStringLiteral("yarn.lock"));
    write(QStringLiteral("apps/mobile/bun.lockb"));
    write(QStringLiteral("apps/mobile/package.json"), expoApp);
    write(QStringLiteral("apps/web/package.json"), expoApp);
    EXPECT_EQ(ExpoProject::packageManager(files, root + QStringLiteral("/apps/mobile")), ExpoProject::Manager::bun);
    // Neither apps/web nor apps holds a lock file, so the climb ends at yarn.lock in the root.
    EXPECT_EQ(ExpoProject::packageManager(files, root + QStringLiteral("/apps/web")), ExpoProject::Manager::yarn);
    EXPECT_EQ(ExpoProject::packageManager(files, root + QStringLiteral("/apps/web/../mobile/")), ExpoProject::Manager::bun);
    write(QStringLiteral("both/bun.lock"));
    write(QStringLiteral("both/package-lock.json"));
    // With two lock files in one folder, bun goes before npm.
    EXPECT_EQ(ExpoProject::packageManager(files, root + QStringLiteral("/both")), ExpoProject::Manager::bun);
    // Four folders at most: the folder and three above it.
    write(QStringLiteral("a/b/c/d/keep"));
    // From a/b/c the climb takes c, b, a and then the root, the fourth and last folder, which
    // holds yarn.lock. From a/b/c/d the fourth is a, so the root is not reached and npm is the
    // default.
    EXPECT_EQ(ExpoProject::packageManager(files, root + QStringLiteral("/a/b/c")), ExpoProject::Manager::yarn);
    EXPECT_EQ(ExpoProject::packageManager(files, root + QStringLiteral("/a/b/c/d")), ExpoProject::Manager::npm);
}

TEST_F(ExpoProjectTest, UnusablePackageFilesAreIgnored)
{
    EXPECT_EQ(ExpoProject::detect(root), std::nullopt);
    // Broken JSON, an array in place of the object, and an object whose dependencies and scripts
    // have the wrong types. The array holding "expo" must not pass for a dependency on it.
    for (const QByteArray& bytes : {QByteArray("{not json"), QByteArray(R"(["expo"])"),
             QByteArray(R"({"dependencies": ["expo"], "scripts": "web"})")}) {
        write(QStringLiteral("package.json"), bytes);
        EXPECT_EQ(ExpoProject::detect(root), std::nullopt) << bytes.toStdString();
    }
}

TEST_F(ExpoProjectTest, SearchStopsAfterOneHundredTwentyFolders)
{
    write(QStringLiteral("package.json"), R"({"scripts": {"start": "s"}})");
    // The search goes level by level, so these folders use up the limit before depth 2 has its
    // turn. Zero padding puts f000 first by name: a search that went deep first would meet the app
    // at once.
    for (int i = 0; i < 130; ++i)
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/f%1").arg(i, 3, 10, QLatin1Char('0'))));
    write(QStringLiteral("f000/deep/package.json"), expoApp); // at depth 2, behind 130 folders at depth 1
    const auto command = ExpoProject::detect(root);
    ASSERT_TRUE(command);
    EXPECT_FALSE(command->isExpo);
    EXPECT_EQ(command->line, QStringLiteral("npm run start"));
}

TEST_F(ExpoProjectTest, ThroughAHostEachFolderIsListedOnceAndOnlyFilesAreRead)
{
    write(QStringLiteral("package.json"), R"({"scripts": {"dev": "next"}})");
    write(QStringLiteral("locked/package.json"), expoApp); // its listing is refused
    write(QStringLiteral("named/package.json/inner"), expoApp); // a folder named package.json
    write(QStringLiteral("a/b/mobile/package.json"), expoApp);
    // A link to a folder whose app would be found first, were it entered.
    ASSERT_TRUE(QDir().mkpath(outer.filePath(QStringLiteral("elsewhere"))));
    QFile other(outer.filePath(QStringLiteral("elsewhere/package.json")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write(expoApp);
    other.close();
    ASSERT_TRUE(QFile::link(outer.filePath(QStringLiteral("elsewhere")), root + QStringLiteral("/link")));

    // The host serves outer as its root, so /p on the host is the project folder and paths in the
    // recorded calls start there.
    auto host = std::make_shared<test::FakeRemoteHost>(QStringLiteral("box"), outer.path());
    host->unlistable = {QStringLiteral("/p/locked")};
    QFuture<std::optional<DevCommand>> found = withHostFiles(
        std::shared_ptr<ProjectHost>(host), QStringLiteral("/p"), [](HostFiles& files) { return ExpoProject::detect(files, QStringLiteral("/p")); });
    ASSERT_TRUE(test::waitUntil([&] { return found.isFinished(); }));
    ASSERT_TRUE(found.result());
    EXPECT_EQ(*found.result(),
        (DevCommand {.line = QStringLiteral("npx expo start --web"),
            .label = QStringLiteral("expo start --web"),
            .expectedURL = QStringLiteral("http://localhost:8081"),
            .directory = QStringLiteral("/p/a/b/mobile"),
            .isExpo = true}));

    const QStringList calls = host->calls();
    QStringList listed;
    for (const QString& call : calls)
        if (call.startsWith(QLatin1String("list ")))
            listed << call.mid(5);
    // Equal sizes of the list and the set mean that no folder was listed twice.
    EXPECT_EQ(listed.size(), QSet<QString>(listed.begin(), listed.end()).size()) << listed.join(QLatin1Char(' ')).toStdString();
    // The refused folder was tried, so its app was missed because of the refusal, and the search
    // still went on to a/b/mobile.
    EXPECT_TRUE(listed.contains(QStringLiteral("/p/locked")));
    EXPECT_FALSE(listed.contains(QStringLiteral("/p/link")));
    EXPECT_FALSE(calls.contains(QStringLiteral("read /p/named/package.json")));
    EXPECT_FALSE(calls.contains(QStringLiteral("read /p/link/package.json")));
    EXPECT_TRUE(calls.contains(QStringLiteral("read /p/a/b/mobile/package.json")));
}

} // namespace
