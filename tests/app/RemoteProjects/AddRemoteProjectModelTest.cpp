/*
 * Checks how a typed location and project name become a target path, a default name, a one-line
 * failure and a created project. The path, name and message functions are called directly with
 * small tables. Creation runs against a server whose files lie in a temporary folder, except in
 * the last test, which uses this machine and a real git. A helper waits for the asynchronous
 * result and folds success and failure into one variant, so a test reads either the created
 * project or the line a user would see.
 */
#include "app/Views/RemoteProjects/AddRemoteProjectModel.h"

#include "core/Host/HostError.h"
#include "core/Host/LocalHost.h"
#include "tests/app/RemoteProjects/RemoteProjectServer.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
namespace Model = AddRemoteProjectModel;

namespace {

// The folder is declared before the server because the server's constructor takes its path, and
// members are built in declaration order.
class AddRemoteProjectModelTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    std::shared_ptr<test::RemoteProjectServer> server
        = std::make_shared<test::RemoteProjectServer>(QStringLiteral("build-box"), root.path());

    // Paths such as /srv are the server's own, and local() maps them to the folder under root. A
    // failed assertion here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(server->local(QStringLiteral("/srv")))); }

    // The created project, or the failure's line on the host.
    std::variant<Model::Created, QString> create(const QString& name, const QString& location,
                                                 const std::shared_ptr<ProjectHost>& host = {})
    {
        // A null host, the default, falls back to the fixture's server.
        QFuture<Model::Created> future = Model::createProject(host ? host : server, name, location);
        EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }));
        try {
            // result() rethrows the exception kept in the future, so a failed creation lands in
            // the catch below.
            return future.result();
        } catch (const std::exception& error) {
            return Model::message(error, QStringLiteral("build-box"));
        }
    }
};

} // namespace

TEST_F(AddRemoteProjectModelTest, TargetPathsJoinTheLocationAsTypedWithOneSlash)
{
    // " /srv/work/// " loses its outer blanks, then its trailing slashes, and gains "/app". Root
    // in any spelling and an empty location both give "/app". A tilde or relative start is kept as
    // typed, and the no-break space counts as a blank.
    const std::vector<std::pair<QString, QString>> cases {
        {QStringLiteral(" /srv/work/// "), QStringLiteral("/srv/work/app")},
        {QStringLiteral("/"), QStringLiteral("/app")},
        {QStringLiteral("///"), QStringLiteral("/app")},
        {QString(), QStringLiteral("/app")},
        {QStringLiteral("~"), QStringLiteral("~/app")},
        {QStringLiteral("~/code/"), QStringLiteral("~/code/app")},
        {QStringLiteral("projects"), QStringLiteral("projects/app")},
        {QStringLiteral("\u00a0/srv\t"), QStringLiteral("/srv/app")},
    };
    for (const auto& [location, path] : cases)
        EXPECT_EQ(Model::targetPath(location, QStringLiteral("app")), path) << location.toStdString();
}

TEST_F(AddRemoteProjectModelTest, TheDefaultNameIsTheLastComponent)
{
    // Blanks and a trailing slash are dropped before the last component is taken, so "
    // /home/dev/shop/ " gives "shop". Root and an empty path have no component and give an empty
    // name.
    const std::vector<std::pair<QString, QString>> cases {
        {QStringLiteral("/home/dev/shop/"), QStringLiteral("shop")},
        {QStringLiteral(" /home/dev/shop/ "), QStringLiteral("shop")},
        {QStringLiteral("app"), QStringLiteral("app")},
        {QStringLiteral("/"), QString()},
        {QString(), QString()},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(Model::defaultName(path), name) << path.toStdString();
}

TEST_F(AddRemoteProjectModelTest, FailuresReadAsOneLineNamingTheHost)
{
    const QString host = QStringLiteral("build-box");
    // The path /x held by the error is left out of the line; the reader gets the host's name
    // instead.
    EXPECT_EQ(Model::message(HostError::notFound(QStringLiteral("/x")), host), QStringLiteral("No such folder on build-box"));
    EXPECT_EQ(Model::message(HostError::permissionDenied(QStringLiteral("/x")), host),
              QStringLiteral("Permission denied on build-box"));
    EXPECT_EQ(Model::message(HostError::notADirectory(QStringLiteral("/x")), host), QStringLiteral("That path is a file"));
    EXPECT_EQ(Model::message(HostError::notConnected(), host), QStringLiteral("Not connected"));
    EXPECT_EQ(Model::message(HostError::timedOut(), host), QStringLiteral("The host daemon did not answer within 60 seconds."));
    // A Problem carries finished wording, which passes through unchanged and without the host's
    // name.
    EXPECT_EQ(Model::message(Model::Problem(QStringLiteral("A folder with that name already exists")), host),
              QStringLiteral("A folder with that name already exists"));
}

TEST_F(AddRemoteProjectModelTest, ANameWithoutLettersOrDigitsAsksNothingOfTheHost)
{
    // "!!!" leaves no character for a folder name. The location is valid, so the name alone causes
    // the refusal, and it comes before the first stat.
    const auto result = create(QStringLiteral("!!!"), QStringLiteral("/srv"));
    EXPECT_EQ(std::get<QString>(result), QStringLiteral("Enter a name using letters or digits (a–z, 0–9)"));
    EXPECT_TRUE(server->calls().isEmpty());
    EXPECT_TRUE(server->gitCalls.isEmpty());
}

TEST_F(AddRemoteProjectModelTest, AnythingAtTheTargetIsAFolderThatExists)
{
    // A plain file stands where the folder would go, since "My App" becomes my-app.
    QFile file(server->local(QStringLiteral("/srv/my-app")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const auto result = create(QStringLiteral("My App"), QStringLiteral("/srv"));
    EXPECT_EQ(std::get<QString>(result), QStringLiteral("A folder with that name already exists"));
    // The single stat is the whole conversation: nothing is made once the target is found to
    // exist.
    EXPECT_EQ(server->calls(), QStringList {QStringLiteral("stat /srv/my-app")});
}

TEST_F(AddRemoteProjectModelTest, AnAttributeFailureOtherThanMissingReachesTheCaller)
{
    // Only a missing target lets creation go on. Denied permission says nothing about whether the
    // target is free, so it must end the attempt.
    server->statAnswer = [](const QString& path) {
        return QtFuture::makeExceptionalFuture<HostFileAttributes>(std::make_exception_ptr(HostError::permissionDenied(path)));
    };
    EXPECT_EQ(std::get<QString>(create(QStringLiteral("My App"), QStringLiteral("/srv"))),
              QStringLiteral("Permission denied on build-box"));
    EXPECT_FALSE(QFileInfo::exists(server->local(QStringLiteral("/srv/my-app"))));
}

TEST_F(AddRemoteProjectModelTest, AFailedGitInitKeepsTheFolderAndBecomesTheWarning)
{
    struct Case {
        std::function<QFuture<HostGitResult>()> answer;
        QString warning;
    };
    // With no error text the exit code is reported. Otherwise the text is used without its
    // newline, and a git call that fails outright gives its reason in lower case.
    const std::vector<Case> cases {
        {[] { return test::gitExit(128, {}); }, QStringLiteral("git init failed: exit 128")},
        {[] { return test::gitExit(128, "fatal: cannot init\n"); }, QStringLiteral("git init failed: fatal: cannot init")},
        {[] {
             return QtFuture::makeExceptionalFuture<HostGitResult>(std::make_exception_ptr(HostError::notConnected()));
         },
         QStringLiteral("git init failed: not connected")},
    };
    int n = 0;
    for (const Case& each : cases) {
        server->gitAnswer = each.answer;
        // Each round needs its own name, because the folder of the round before is kept and would
        // be refused as existing. "App 1" gives /srv/app-1.
        const QString name = QStringLiteral("App %1").arg(++n);
        const auto result = create(name, QStringLiteral("/srv/"));
        // The streamed text is evaluated only when the assertion fails, which is when the variant
        // holds a string.
        ASSERT_TRUE(std::holds_alternative<Model::Created>(result)) << std::get<QString>(result).toStdString();
        const Model::Created created = std::get<Model::Created>(result);
        EXPECT_EQ(created.path, QStringLiteral("/srv/app-%1").arg(n));
        EXPECT_EQ(created.warning, each.warning);
        EXPECT_TRUE(QFileInfo(server->local(created.path)).isDir());
    }
    // git is handed the server's path, not the local folder behind it.
    EXPECT_EQ(server->gitCalls.front(), QStringLiteral("init in /srv/app-1"));
}

TEST_F(AddRemoteProjectModelTest, OnThisMachineARealGitRepositoryIsMade)
{
    QTemporaryDir location;
    const std::shared_ptr<ProjectHost> local = LocalHost::sharedHost();
    // The nested folder does not exist yet, so creation has to make the parent as well.
    const auto result = create(QStringLiteral("My App"), location.path() + QStringLiteral("/nested/"), local);
    ASSERT_TRUE(std::holds_alternative<Model::Created>(result)) << std::get<QString>(result).toStdString();
    const Model::Created created = std::get<Model::Created>(result);
    EXPECT_EQ(created.path, location.path() + QStringLiteral("/nested/my-app"));
    EXPECT_EQ(created.warning, std::nullopt);
    QProcess git;
    // git itself confirms the repository: inside a work tree rev-parse prints "true" and a
    // newline, which is trimmed.
    git.start(QStringLiteral("git"), {QStringLiteral("-C"), created.path, QStringLiteral("rev-parse"),
                                      QStringLiteral("--is-inside-work-tree")});
    ASSERT_TRUE(git.waitForFinished(30000));
    EXPECT_EQ(git.exitCode(), 0);
    EXPECT_EQ(git.readAllStandardOutput().trimmed(), QByteArray("true"));
}
