/*
 * Asks for a project's settings and checks what the phone is told: branch, uncommitted files,
 * area, and the accounts of each engine with their limits. The fixture keeps one folder without
 * git and one repository with a single commit, so both kinds of answer come from real git runs.
 * Most checks go through the route; usage limits are tested on the payload directly, with readings
 * made up here. For a project on a server, a fake host runs git in a local folder that stands for
 * the server's path.
 */
#include "app/PhoneAPI/PhoneProjectSettings.h"
#include "app/Host/HostRecord.h"
#include "app/Host/HostRegistry.h"
#include "app/Models/Area.h"
#include "app/Models/ClaudeProfiles.h"
#include "app/Models/EngineUsageState.h"
#include "app/Models/Project.h"
#include "app/Store/ProjectStore.h"

#include "tests/app/PhoneAPI/PhoneRouteCall.h"
#include "tests/support/FakeRemoteHost.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// A server whose processes run here, in the folder its path stands for.
class GitServer : public test::FakeRemoteHost {
public:
    using FakeRemoteHost::FakeRemoteHost;
    // Translates the folder after git's -C from the server's path to the local one and hands the
    // process to the local host. Other arguments pass unchanged.
    QFuture<std::shared_ptr<HostProcess>> spawn(const HostProcessSpec& spec) override
    {
        HostProcessSpec here = spec;
        // indexOf gives -1 when there is no -C, so adding 1 makes 0 and "folder > 0" means it was
        // found. With { "-C", "/srv/app", "status" } the index is 0 and folder is 1, the path. The
        // upper bound covers a -C that comes last.
        const qsizetype folder = here.arguments.indexOf(QStringLiteral("-C")) + 1;
        if (folder > 0 && folder < here.arguments.size())
            here.arguments[folder] = local(here.arguments[folder]);
        return LocalHost::shared().spawn(here);
    }
};

class PhoneProjectSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plain.name = QStringLiteral("Plain");
        plain.path = QDir::homePath() + QStringLiteral("/settings-plain");
        repository.name = QStringLiteral("Repository");
        repository.path = QDir::homePath() + QStringLiteral("/settings-repository");
        repository.areaID = area.id;
        area.name = QStringLiteral("Work");
        for (const Project& project : { plain, repository }) {
            // The folder names are the same for each test, so files and history from the one
            // before are cleared first. Without this the uncommitted count would not start at 0.
            QDir(project.path).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(project.path));
        }
        // Naming the branch makes the expected text independent of the default branch set on the
        // machine.
        git({ "init", "--quiet", "-b", "trunk" });
        // Gives the branch a first commit without adding files, so the repository starts with
        // nothing uncommitted.
        git({ "-c", "user.name=T", "-c", "user.email=t@example.com", "commit", "--quiet", "--allow-empty", "-m",
            "start" });
        projects.setAreas({ area });
        projects.setProjects({ plain, repository });
    }

    // Runs git in the repository folder only, which has to exist by then. A failure shows git's
    // own error output.
    void git(const QStringList& arguments)
    {
        QProcess process;
        process.setWorkingDirectory(repository.path);
        process.start(QStringLiteral("git"), arguments);
        ASSERT_TRUE(process.waitForFinished());
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    // Takes either a project's name or its id; the encoding keeps a name with spaces in one piece.
    static QByteArray settingsOf(const QString& project)
    {
        return "project/settings?project=" + QUrl::toPercentEncoding(project);
    }

    ProjectStore projects { test::home() + QStringLiteral("/projects.json") };
    Area area;
    Project plain;
    Project repository;
    test::PhoneRouteCall call;
};

TEST_F(PhoneProjectSettingsTest, TheBranchAndUncommittedCountComeFromGit)
{
    const test::PhoneAnswer missing = call("GET", "project/settings");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body.dump(), R"({"error":"no such endpoint"})");
    // Ids are compared with case, so the lowercased text finds no project.
    EXPECT_EQ(call("GET", settingsOf(uuidText(repository.id).toLower())).status, 404);
    const test::PhoneAnswer posted = call("POST", settingsOf(repository.name));
    EXPECT_EQ(posted.status, 405);
    EXPECT_EQ(posted.body.dump(), R"({"error":"Use GET"})");

    // Without a repository, branch and count are null, not an empty text and 0. The phone can tell
    // "no git" from "nothing changed".
    const test::PhoneAnswer none = call("GET", settingsOf(plain.name));
    ASSERT_EQ(none.status, 200) << none.body.dump();
    EXPECT_TRUE(none.body["branch"].is_null());
    EXPECT_TRUE(none.body["dirty"].is_null());
    EXPECT_TRUE(none.body["area"].is_null());
    // A local path under home is shortened to start with "~".
    EXPECT_EQ(none.body["path"], "~/settings-plain");

    const test::PhoneAnswer clean = call("GET", settingsOf(uuidText(repository.id)));
    ASSERT_EQ(clean.status, 200) << clean.body.dump();
    EXPECT_EQ(clean.body["branch"], "trunk");
    EXPECT_EQ(clean.body["dirty"], 0);
    EXPECT_EQ(clean.body["area"], "Work");
    EXPECT_EQ(clean.body["color"], "blue");
    EXPECT_EQ(clean.body["activeThreads"], 0);
    EXPECT_EQ(clean.body["activeSessions"], 0);
    EXPECT_EQ(clean.body["conversations"], Json::parse(R"({"claude":0,"codex":0,"gemini":0})"));

    // Two new files that were never added to git: untracked files count as uncommitted, so the
    // answer goes from 0 to 2.
    for (const char* name : { "a.txt", "b.txt" }) {
        QFile file(repository.path + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(call("GET", settingsOf(repository.name)).body["dirty"], 2);

    // A server's project whose host is not connected: git runs there, not here.
    Project remote = repository;
    // The copy needs an id of its own, or it would be the same project as the repository.
    remote.id = QUuid::createUuid();
    remote.name = QStringLiteral("Remote");
    // The copied path still points to the local repository, so git run here would answer "trunk".
    // Null shows that it wasn't asked.
    remote.hostID = QStringLiteral("server-offline");
    projects.setProjects({ plain, repository, remote });
    const test::PhoneAnswer offline = call("GET", settingsOf(remote.name));
    ASSERT_EQ(offline.status, 200) << offline.body.dump();
    EXPECT_TRUE(offline.body["branch"].is_null());
    EXPECT_TRUE(offline.body["dirty"].is_null());
}

// The plain project has no account chosen, so in each engine's list the default has to be the
// selected one.
TEST_F(PhoneProjectSettingsTest, EachEngineListsItsAccountsWithTheProjectsOneSelected)
{
    const Json settings = call("GET", settingsOf(plain.name)).body;
    for (const char* engine : { "claude", "codex", "gemini" }) {
        const Json& rows = settings["profiles"][engine];
        ASSERT_FALSE(rows.empty()) << engine;
        // Counted rather than searched for, so that two selected rows fail just as none does.
        int selected = 0;
        for (const Json& row : rows)
            selected += row["selected"].get<bool>() ? 1 : 0;
        EXPECT_EQ(selected, 1) << engine;
    }
    const Json& claude = settings["profiles"]["claude"];
    const auto defaultRow = std::find_if(claude.begin(), claude.end(),
        [](const Json& row) { return row["id"] == uuidText(ClaudeProfiles::defaultProfileIdentifier).toStdString(); });
    ASSERT_NE(defaultRow, claude.end());
    EXPECT_EQ((*defaultRow)["selected"], true);
    EXPECT_TRUE((*defaultRow)["label"].is_null());
    // Without a usage reading the key is left out altogether, not set to null.
    EXPECT_FALSE(defaultRow->contains("limits"));

    // Only a weekly reading: one "7d" entry.
    EngineUsageReading reading;
    EngineUsageWindow weekly;
    weekly.kind = QStringLiteral("weekly_all");
    weekly.group = QStringLiteral("weekly");
    weekly.percent = 42;
    // The half second checks that the time is sent in whole seconds: 10:00:00.500 becomes
    // "10:00:00Z".
    weekly.resetsAt = QDateTime(QDate(2025, 3, 4), QTime(10, 0, 0, 500), Qt::UTC);
    // Differs from the weekly window only in its kind. It shares the group, so code that went by
    // the group alone would report it too.
    EngineUsageWindow scoped = weekly;
    scoped.kind = QStringLiteral("weekly_scoped");
    // The scoped window comes first, so taking the right one can't be a matter of order. Two
    // windows go in and one "7d" entry comes out.
    reading.windows = { scoped, weekly };
    QHash<QUuid, EngineUsageState> usage;
    usage.insert(ClaudeProfiles::defaultProfileIdentifier, EngineUsageState::loaded(reading));
    // Calls the payload directly because the usage states are an argument there and can be chosen
    // freely. Gives null both when the account's row is missing and when it has no limits.
    const auto limitsOf = [&](const QHash<QUuid, EngineUsageState>& states) {
        const Json payload = PhoneProjectSettings::payload(plain, std::nullopt, std::nullopt, &states);
        for (const Json& row : payload["profiles"]["claude"])
            if (row["id"] == uuidText(ClaudeProfiles::defaultProfileIdentifier).toStdString())
                return row.value("limits", Json());
        return Json();
    };
    EXPECT_EQ(limitsOf(usage).dump(), R"([{"percent":42,"resetsAt":"2025-03-04T10:00:00Z","window":"7d"}])");
    // With the scoped window alone there is nothing to show, so it isn't used as a substitute for
    // the weekly one.
    reading.windows = { scoped };
    usage.insert(ClaudeProfiles::defaultProfileIdentifier, EngineUsageState::loaded(reading));
    EXPECT_TRUE(limitsOf(usage).is_null());
    usage.insert(ClaudeProfiles::defaultProfileIdentifier, EngineUsageState::unavailable(QStringLiteral("no")));
    EXPECT_TRUE(limitsOf(usage).is_null());
}

TEST_F(PhoneProjectSettingsTest, AServersProjectGivesTheBranchOnItsHost)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const auto server = std::make_shared<GitServer>(QStringLiteral("git-server"), root.path());
    ASSERT_TRUE(QDir().mkpath(server->local(QStringLiteral("/srv/app"))));
    // The fixture's git helper works only in the local repository, so these two commands run as
    // processes of their own in the server's folder.
    QProcess init;
    init.setWorkingDirectory(server->local(QStringLiteral("/srv/app")));
    init.start(QStringLiteral("git"), { "init", "--quiet", "-b", "far" });
    ASSERT_TRUE(init.waitForFinished());
    QProcess commit;
    commit.setWorkingDirectory(server->local(QStringLiteral("/srv/app")));
    commit.start(QStringLiteral("git"),
        { "-c", "user.name=T", "-c", "user.email=t@example.com", "commit", "--quiet", "--allow-empty", "-m", "s" });
    ASSERT_TRUE(commit.waitForFinished());
    Project remote;
    remote.name = QStringLiteral("On server");
    remote.path = QStringLiteral("/srv/app");
    remote.hostID = server->id();
    projects.setProjects({ remote });
    // The host has to be registered as connected before the request; the project refers to it only
    // by its id.
    HostRegistry::shared().setConnection(server->id(), { HostConnectionState::Kind::connected, {} }, server);
    const test::PhoneAnswer answer = call("GET", settingsOf(remote.name));
    // Disconnected before the first check, because a failed ASSERT leaves the test at once and the
    // registry would keep a server whose folder is deleted.
    HostRegistry::shared().setConnection(server->id(), { HostConnectionState::Kind::disconnected, {} });
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    // The branch is named "far" so that it can't be mistaken for the fixture's own "trunk".
    EXPECT_EQ(answer.body["branch"], "far");
    EXPECT_EQ(answer.body["dirty"], 0);
    // The server's path is given in full, as the project holds it.
    EXPECT_EQ(answer.body["path"], "/srv/app");
}

} // namespace
