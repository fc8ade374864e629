#include "core/Agent/AgentBuildTools.h"
#include "app/Agent/BrowserControlServer.h"

#include "core/Host/LocalHost.h"
#include "core/Models/AppPaths.h"
#include "app/Store/ProjectStore.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirovanti;

namespace {

QStringList folderFiles(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t modeOf(const QString& path)
{
    struct stat info { };
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

TEST(ToolFolders, StartingWritesEveryProjectsTools)
{
    ProjectStore store(test::home() + QStringLiteral("/projects.json"));
    const QUuid first = store.addProject(test::home() + QStringLiteral("/one")).id;
    const QUuid second = store.addProject(test::home() + QStringLiteral("/two")).id;
    const QString stageFolder = AppPaths::support(QStringLiteral("agent/stage/") + uuidText(first));
    // A tool of a former version.
    ASSERT_TRUE(QDir().mkpath(stageFolder));
    QFile leftover(stageFolder + QStringLiteral("/image"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    BrowserControlServer server;
    server.start();
    const QString port = QStringLiteral("PORT=%1\n").arg(server.port());

    EXPECT_EQ(folderFiles(AppPaths::support(QStringLiteral("agent/bin"))),
              (QStringList { "brisenta", "browser", "ctx", "mac", "mirovanti", "qelmar" }));
    for (const QUuid& project : { first, second }) {
        const QString id = uuidText(project);
        const QString projectFolder = AppPaths::support(QStringLiteral("agent/project/") + id);
        const QString stage = AppPaths::support(QStringLiteral("agent/stage/") + id);
        EXPECT_EQ(folderFiles(projectFolder),
                  (QStringList { "agent", "brisenta", "browser", "ctx", "mirovanti", "qelmar", "thread" }));
        // Beside the control scripts, the build tools that queue the stage's heavy commands.
        QStringList stageFiles = QStringList { "agent", "brisenta", "browser", "credential", "ctx",    "mac",
                                               "mirovanti", "panel", "phone",  "qelmar",     "thread" }
            + AgentBuildTools::names() + QStringList { AgentBuildTools::wrapperName };
        stageFiles.sort();
        EXPECT_EQ(folderFiles(stage), stageFiles);
        EXPECT_TRUE(fileBytes(projectFolder + QStringLiteral("/browser"))
                        .contains("'X-Mirovanti-Stage: project:" + id.toUtf8() + "'"));
        EXPECT_TRUE(fileBytes(stage + QStringLiteral("/phone")).contains("'X-Mirovanti-Stage: " + id.toUtf8() + "'"));
        EXPECT_TRUE(fileBytes(stage + QStringLiteral("/agent")).contains("PROJECT=" + id.toUtf8() + "\n"));
        // The context tool answers for the project its folder belongs to.
        for (const QString& folder : { projectFolder, stage })
            EXPECT_TRUE(fileBytes(folder + QStringLiteral("/ctx")).contains("'X-Mirovanti-Stage: " + id.toUtf8() + "'"));
        EXPECT_EQ(fileBytes(stage + QStringLiteral("/agent")), fileBytes(stage + QStringLiteral("/thread")));
    }
    EXPECT_FALSE(fileBytes(AppPaths::support(QStringLiteral("agent/bin/browser"))).contains("X-Mirovanti-Stage"));
    EXPECT_FALSE(fileBytes(AppPaths::support(QStringLiteral("agent/bin/ctx"))).contains("X-Mirovanti-Stage"));

    // Every folder and script is the person's alone, and none holds the token.
    QStringList scripts;
    // (The stage folder's parents were made above, as a former version made them.)
    for (const QString& relative : { QStringLiteral("agent/bin"), QStringLiteral("agent/project"),
             QStringLiteral("agent/project/") + uuidText(second), QStringLiteral("agent/stage/") + uuidText(first) })
        EXPECT_EQ(modeOf(AppPaths::support(relative)), 0700u) << relative.toStdString();
    for (const char* name : { "agent", "browser", "ctx", "mac", "mirovanti", "panel", "phone", "thread" }) {
        const QString path = stageFolder + QLatin1Char('/') + QLatin1String(name);
        EXPECT_EQ(modeOf(path), 0700u) << name;
        EXPECT_TRUE(fileBytes(path).contains(port.toUtf8())) << name;
        EXPECT_FALSE(fileBytes(path).contains(server.token().toUtf8())) << name;
    }
    // The panel tool's proof of its project, readable by the person alone.
    EXPECT_EQ(modeOf(stageFolder + QStringLiteral("/credential")), 0600u);
    EXPECT_EQ(fileBytes(stageFolder + QStringLiteral("/credential")), server.projectCredential(first).toUtf8());
}

TEST(ToolFolders, AskingAgainWritesTheSameFiles)
{
    BrowserControlServer server;
    server.start();
    const QUuid project = QUuid::createUuid();
    const QString folder = server.stageToolDirectory(project);
    EXPECT_EQ(folder, AppPaths::support(QStringLiteral("agent/stage/") + uuidText(project)));
    QHash<QString, QByteArray> before;
    QHash<QString, ino_t> inodes;
    for (const QString& name : folderFiles(folder)) {
        before.insert(name, fileBytes(folder + QLatin1Char('/') + name));
        struct stat info { };
        ::stat(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), &info);
        inodes.insert(name, info.st_ino);
    }
    EXPECT_EQ(server.stageToolDirectory(project), folder);
    for (const QString& name : folderFiles(folder)) {
        EXPECT_EQ(fileBytes(folder + QLatin1Char('/') + name), before.value(name)) << name.toStdString();
        struct stat info { };
        ::stat(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), &info);
        // Unchanged scripts are left in place, not rewritten.
        EXPECT_EQ(info.st_ino, inodes.value(name)) << name.toStdString();
    }

    // The next launch's server rewrites them for its own port.
    BrowserControlServer next;
    next.start();
    ASSERT_NE(next.port(), server.port());
    next.stageToolDirectory(project);
    EXPECT_TRUE(
        fileBytes(folder + QStringLiteral("/browser")).contains(QStringLiteral("PORT=%1\n").arg(next.port()).toUtf8()));
}

TEST(ToolFolders, BrowserAgentAndDesignFolders)
{
    const BrowserControlServer& server = BrowserControlServer::shared();
    const QString browserAgent = server.browserAgentToolDirectory();
    EXPECT_EQ(browserAgent, AppPaths::support(QStringLiteral("browser-agent/bin")));
    EXPECT_TRUE(fileBytes(browserAgent + QStringLiteral("/browser")).contains("'X-Mirovanti-Stage: browser'"));
    const QUuid project = QUuid::createUuid();
    const QString design = server.designToolDirectory(project);
    EXPECT_EQ(modeOf(design), 0700u);
    // Every tool folder holds the context tool.
    EXPECT_EQ(modeOf(browserAgent + QStringLiteral("/ctx")), 0700u);
    EXPECT_TRUE(fileBytes(design + QStringLiteral("/ctx")).contains("'X-Mirovanti-Stage: " + uuidText(project).toUtf8() + "'"));
    EXPECT_EQ(modeOf(browserAgent), 0700u);
    // The manager's helper is in the design's folder too.
    EXPECT_EQ(modeOf(design + QStringLiteral("/mirovanti")), 0700u);
    EXPECT_TRUE(fileBytes(design + QStringLiteral("/qelmar")).contains("exec \"$(dirname \"$0\")/mirovanti\" \"$@\""));
}

TEST(ToolFolders, EveryAgentFolderDrivesThisComputer)
{
    BrowserControlServer server;
    QStringList paths;
    server.setHandler([&paths](const QString& path, const Json&) {
        paths << path;
        return QtFuture::makeReadyFuture(Json { { "ok", "TestApp" } });
    });
    server.start();
    const QUuid project = QUuid::createUuid();
    const QString folders[]
        = { AppPaths::support(QStringLiteral("agent/bin")), server.stageToolDirectory(project),
              server.designToolDirectory(project) };
    for (const QString& folder : folders) {
        const QString tool = folder + QStringLiteral("/mac");
        EXPECT_EQ(modeOf(tool), 0700u) << tool.toStdString();
        EXPECT_FALSE(fileBytes(tool).contains(server.token().toUtf8())) << tool.toStdString();
        HostProcessSpec spec(tool);
        spec.arguments = { QStringLiteral("front") };
        QFuture<HostProcessResult> running = LocalHost::shared().run(spec);
        ASSERT_TRUE(test::waitUntil([&] { return running.isFinished(); }, 60000));
        EXPECT_EQ(running.result().stdout, "TestApp\n") << tool.toStdString();
    }
    EXPECT_EQ(paths, QStringList(3, QStringLiteral("mac/front")));
}

} // namespace
