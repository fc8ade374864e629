/*
 * These tests pin down how TasksMCPConfig edits the .mcp.json of a project folder, working on real
 * files below the test home. A test puts a file in place with writeProjectConfig, makes one call,
 * and reads the result back with readProjectConfig. It compares bytes where the file has to stay
 * as it was, and parsed JSON where only the content counts. Enabling throws on a file it cannot
 * use, while disabling and repairing leave such a file alone without an error. The launch repair
 * works through the global thread pool, so its test drains the pool before it looks at the files.
 */
#include "app/Tasks/TasksMCPConfig.h"

#include "core/Models/AppPaths.h"
#include "app/Models/Project.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// mkpath also succeeds when the folder is already there, so asking for one name twice gives the
// same folder with its files kept.
QString projectFolder(const QString& name = QStringLiteral("proj"))
{
    const QString folder = test::home() + QStringLiteral("/code/") + name;
    QDir().mkpath(folder);
    return folder;
}

QByteArray readProjectConfig(const QString& folder)
{
    QFile file(folder + QStringLiteral("/.mcp.json"));
    // The marker keeps a file that cannot be opened apart from an empty one, so a byte comparison
    // fails visibly when the file has vanished.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void writeProjectConfig(const QString& folder, const QByteArray& bytes)
{
    QFile file(folder + QStringLiteral("/.mcp.json"));
    // A failed ASSERT leaves only this helper, not the test that called it. The bytes reach the
    // disk when the local QFile closes at the end of the function, before the caller goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The tasks entry for `folder` as the file holds it.
Json tasksEntry(const QString& folder)
{
    // A braced list whose elements are all pairs starting with a string becomes an object; the
    // three strings of args do not fit that and become an array. The empty env is spelled out as
    // an object for the same reason: bare braces would not say which kind is meant.
    return { { "type", "stdio" }, { "command", AppPaths::executable().toStdString() },
        { "args", { "--mcp", "--project", folder.toStdString() } }, { "env", Json::object() } };
}

TEST(TasksMCPConfig, EnablingWritesOneIndentedFileAndKeepsTheRest)
{
    const QString folder = projectFolder();
    EXPECT_FALSE(TasksMCPConfig::isEnabled(folder));
    TasksMCPConfig::enable(folder);
    const QByteArray written = readProjectConfig(folder);
    // Compared as bytes, because indentation and the final newline are part of what is promised
    // for a new file.
    EXPECT_EQ(written, dumpJsonPretty(Json { { "mcpServers", { { "tasks", tasksEntry(folder) } } } }) + '\n');
    EXPECT_TRUE(written.contains("\n  \"mcpServers\": {\n"));
    EXPECT_TRUE(TasksMCPConfig::isEnabled(folder));
    // Enabling again must give the very same bytes, so a repeated call causes no change in the
    // user's project.
    TasksMCPConfig::enable(folder);
    EXPECT_EQ(readProjectConfig(folder), written);

    // An older tasks entry is replaced as a whole: the command "old" goes and the full entry takes
    // its place, while the linear server and the key x survive.
    writeProjectConfig(
        folder, R"({"mcpServers": {"tasks": {"command": "old"}, "linear": {"url": "https://l/mcp"}}, "x": 1})");
    TasksMCPConfig::enable(folder);
    Json expected = Json::parse(R"({"mcpServers": {"linear": {"url": "https://l/mcp"}}, "x": 1})");
    expected["mcpServers"]["tasks"] = tasksEntry(folder);
    EXPECT_EQ(Json::parse(readProjectConfig(folder).toStdString()), expected);
}

TEST(TasksMCPConfig, EnablingNeverOverwritesAFileItCannotRead)
{
    const QString folder = projectFolder();
    // Three ways to be unusable: JSON that breaks off, a top level that is an array, and servers
    // held in an array. Each has to throw with the path in the message and leave the bytes alone.
    for (const QByteArray& bytes :
        { QByteArray("{\"mcpServers\": "), QByteArray("[]"), QByteArray(R"({"mcpServers": []})") }) {
        writeProjectConfig(folder, bytes);
        try {
            TasksMCPConfig::enable(folder);
            ADD_FAILURE() << "enabled over " << bytes.constData();
        } catch (const Error& error) {
            EXPECT_TRUE(error.message().contains(folder + QStringLiteral("/.mcp.json")))
                << error.message().toStdString();
        }
        EXPECT_EQ(readProjectConfig(folder), bytes);
    }
}

TEST(TasksMCPConfig, DisablingRemovesTheEntryOrTheFile)
{
    const QString folder = projectFolder();
    struct Case {
        const char* name;
        QByteArray before;
        std::optional<Json> after; // none: the file is gone
    };
    // The file goes only when nothing but our entry was in it. With x beside it the file stays and
    // keeps an empty mcpServers object, and a file that had no servers gains that empty object
    // too.
    const Case cases[] = {
        { "only ours", R"({"mcpServers": {"tasks": {}}})", std::nullopt },
        { "other servers stay", R"({"mcpServers": {"tasks": {}, "linear": {}}})",
            Json::parse(R"({"mcpServers": {"linear": {}}})") },
        { "other keys stay", R"({"mcpServers": {"tasks": {}}, "x": 1})", Json::parse(R"({"mcpServers": {}, "x": 1})") },
        { "no servers at all", R"({"x": 1})", Json::parse(R"({"mcpServers": {}, "x": 1})") },
    };
    for (const Case& c : cases) {
        writeProjectConfig(folder, c.before);
        TasksMCPConfig::disable(folder);
        if (c.after)
            EXPECT_EQ(Json::parse(readProjectConfig(folder).toStdString()), *c.after) << c.name;
        else
            EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/.mcp.json"))) << c.name;
        EXPECT_FALSE(TasksMCPConfig::isEnabled(folder)) << c.name;
    }

    // Nothing to take out of no file, or of one that is no configuration.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/.mcp.json")));
    TasksMCPConfig::disable(folder);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/.mcp.json")));
    // Unlike enabling, disabling does not throw here: text that does not parse, or servers given
    // as a string, simply hold no entry to remove.
    for (const QByteArray& bytes : { QByteArray("not json"), QByteArray(R"({"mcpServers": "tasks"})") }) {
        writeProjectConfig(folder, bytes);
        TasksMCPConfig::disable(folder);
        EXPECT_EQ(readProjectConfig(folder), bytes);
    }
}

TEST(TasksMCPConfig, EnabledMeansAnEntryNamedTasks)
{
    const QString folder = projectFolder();
    // Only the key counts, not its value, so 5 is enough. The name is case-sensitive and must sit
    // directly in an mcpServers object, not in an array or at the top level.
    const std::pair<QByteArray, bool> cases[] = {
        { R"({"mcpServers": {"tasks": 5}})", true },
        { R"({"mcpServers": {"Tasks": {}}})", false },
        { R"({"mcpServers": [{"tasks": {}}]})", false },
        { R"({"tasks": {}})", false },
        { "", false },
    };
    for (const auto& [bytes, enabled] : cases) {
        writeProjectConfig(folder, bytes);
        EXPECT_EQ(TasksMCPConfig::isEnabled(folder), enabled) << bytes.constData();
    }
}

TEST(TasksMCPConfig, RepairFollowsTheProgramOnlyFromFormerCopies)
{
    const QString folder = projectFolder();
    const QString file = folder + QStringLiteral("/.mcp.json");
    // Only the command of tasks may change. Its args keep "/p", and memory stays although its
    // command ends in the program's name, because repair looks at our entry alone.
    writeProjectConfig(folder, R"({"mcpServers": {
        "tasks": {"type": "stdio", "command": "/Applications/Qelmar.app/Contents/MacOS/Qelmar", "args": ["--mcp", "--project", "/p"]},
        "memory": {"command": "/home/me/other/mirovanti"},
        "linear": {"url": "https://l/mcp"}}, "x": [1]})");
    EXPECT_TRUE(TasksMCPConfig::repair(file, QStringLiteral("/opt/mirovanti/mirovanti")));
    EXPECT_EQ(Json::parse(readProjectConfig(folder).toStdString()), Json::parse(R"({"mcpServers": {
        "tasks": {"type": "stdio", "command": "/opt/mirovanti/mirovanti", "args": ["--mcp", "--project", "/p"]},
        "memory": {"command": "/home/me/other/mirovanti"},
        "linear": {"url": "https://l/mcp"}}, "x": [1]})"));
    const QByteArray repaired = readProjectConfig(folder);
    EXPECT_TRUE(repaired.endsWith("}\n"));
    // The command now matches the given path, so the second run reports false and does not touch
    // the file.
    EXPECT_FALSE(TasksMCPConfig::repair(file, QStringLiteral("/opt/mirovanti/mirovanti")));
    EXPECT_EQ(readProjectConfig(folder), repaired);

    // The first file has a former path, but under x instead of mcpServers; the second is not valid
    // UTF-8. Neither counts as something to repair.
    for (const QByteArray& bytes :
        { QByteArray(R"({"x": {"command": "/Applications/Qelmar.app/Contents/MacOS/Qelmar"}})"),
            QByteArray("\xff\xfe") }) {
        writeProjectConfig(folder, bytes);
        EXPECT_FALSE(TasksMCPConfig::repair(file, QStringLiteral("/opt/mirovanti/mirovanti")));
        EXPECT_EQ(readProjectConfig(folder), bytes);
    }
    EXPECT_FALSE(TasksMCPConfig::repair(folder + QStringLiteral("/missing.json"), QStringLiteral("/x")));
}

TEST(TasksMCPConfig, CopyTextIsTheEntryAlone)
{
    const QString text = TasksMCPConfig::configJSON(QStringLiteral("/home/me/code/app"));
    EXPECT_TRUE(text.contains(QStringLiteral("\"/home/me/code/app\"")));
    // The text for copying has no final newline, unlike the file that enabling writes.
    EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
    EXPECT_EQ(Json::parse(text.toStdString()),
        (Json { { "mcpServers", { { "tasks", tasksEntry(QStringLiteral("/home/me/code/app")) } } } }));
}

TEST(TasksMCPConfig, LaunchRepairOfAnInstalledCopyTouchesOnlyThisMachinesProjects)
{
    const QByteArray former
        = R"({"mcpServers": {"tasks": {"command": "/Applications/Brisenta.app/Contents/MacOS/Brisenta"}}})";
    const QString local = projectFolder(QStringLiteral("local"));
    const QString remoteLookalike = projectFolder(QStringLiteral("remote"));
    writeProjectConfig(local, former);
    writeProjectConfig(remoteLookalike, former);
    Project here;
    here.path = local;
    Project there;
    there.path = remoteLookalike; // a server's path that happens to exist here too
    there.hostID = QStringLiteral("build-box");

    TasksMCPConfig::repairAtLaunch({ here, there }); // a build of the tests is no installed copy
    // Without this wait the check below could pass merely because the repair had not run yet.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(readProjectConfig(local), former);

    const QString installed = test::home() + QStringLiteral("/opt/mirovanti/mirovanti");
    QDir().mkpath(QFileInfo(installed).absolutePath());
    // From here on the program's path lies in an install location, which is what lets the second
    // launch repair act where the first did not.
    qputenv("MIROVANTI_EXECUTABLE", QFile::encodeName(installed));
    TasksMCPConfig::repairAtLaunch({ here, there });
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(
        Json::parse(readProjectConfig(local).toStdString())["mcpServers"]["tasks"]["command"], installed.toStdString());
    // The folder exists on this machine and holds the same former command, so the host ID alone
    // keeps it from being changed.
    EXPECT_EQ(readProjectConfig(remoteLookalike), former);
}

} // namespace
