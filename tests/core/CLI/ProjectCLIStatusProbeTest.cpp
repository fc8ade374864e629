// Status probes of project tools over fake tools on a private search path.

#include "core/CLI/ProjectCLIStatusProbe.h"
#include "core/CLI/ProjectCLIEnvironment.h"
#include "tests/support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <csignal>

using namespace mirovanti;
namespace probe = mirovanti::ProjectCLIStatusProbe;

namespace {

// Probes fake tools, which are shell scripts that each test writes into a temporary folder placed
// first on the search path. The function status decides from the record and the environment
// whether a tool has to run at all, run executes it under a time limit, and parse turns its exit
// code and text into a status. The tests cover these steps together and alone. The last two start
// real background processes and learn their ids from a file that the script writes.
ProjectCLIStatus signedIn(const char* account, std::optional<QString> detail = std::nullopt)
{
    return {ProjectCLIStatus::SignedIn {QString::fromUtf8(account), std::move(detail)}};
}

const ProjectCLIStatus signedOut {ProjectCLIStatus::SignedOut {}};
// Holds no warning, so it does not equal an unknown status that carries one.
const ProjectCLIStatus unknown {ProjectCLIStatus::Unknown {}};
const ProjectCLIStatus notInstalled {ProjectCLIStatus::NotInstalled {}};

// Each test has its own bin folder, deleted with the fixture, so one test's tools are not found by
// another.
class ProjectCLIStatusProbeTest : public ::testing::Test {
protected:
    // A fake tool: a shell script with this body.
    void tool(const QString& name, const QByteArray& body)
    {
        QFile file(bin.filePath(name));
        // ASSERT needs a void function, and a failure here leaves only this helper, not the test
        // that called it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body + "\n");
        // Closing flushes the script to disk; Linux also refuses to execute a file that is still
        // open for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    Environment environment(Environment extra = {}) const
    {
        // Inserted last, so a PATH among the extra variables is replaced. The system folders stay
        // on it because the scripts call programs such as touch and sleep.
        extra.insert(QStringLiteral("PATH"), bin.path() + QStringLiteral(":/usr/bin:/bin"));
        return extra;
    }

    QTemporaryDir bin;
};

} // namespace

TEST_F(ProjectCLIStatusProbeTest, StatusOfEachKindOfTool)
{
    // The fake gh and stripe create this file when they run, which shows afterwards whether status
    // started them.
    const QString marker = bin.filePath(QStringLiteral("ran"));
    tool("gh", "touch '" + marker.toUtf8() + "'; echo dev-user");
    tool("stripe", "touch '" + marker.toUtf8() + "'; exit 1");
    tool("vercel", "printf 'Banner\\nuser1\\n'");
    tool("wrangler", "echo 'You are logged in.'");
    tool("firebase", "echo 'No authorized accounts'");
    tool("heroku", "echo 'nobody here'");
    tool("mytool", "exit 0");

    const auto record = [](const char* id) { return ProjectCLIRecord {QString::fromLatin1(id)}; };
    const ProjectCLIRecord custom {"deploy", CustomCLI {"Deploy", "mytool", "mytool login", "DEPLOY_HOME"}};
    const ProjectCLIRecord missingCustom {"other", CustomCLI {"Other", "nothere", "nothere login", "OTHER_HOME"}};
    const QString placeholder = ProjectCLIEnvironment::signedOutToken;
    struct Case {
        const char* name;
        ProjectCLIRecord record;
        Environment environment;
        ProjectCLIStatus expected;
    };
    // Support is decided before the search path is looked at: docker has no PATH at all and is
    // still unsupported, while vercel without one is not installed. A tool that exits with 0 is
    // not thereby signed in: firebase's sentence means signed out, and heroku's text without an
    // address stays unknown. A custom tool has no probe of its own, so being installed tells no
    // more than unknown.
    const Case cases[] = {
        {"docker absent is unsupported", record("docker"), {},
         {ProjectCLIStatus::Unsupported {"Registry logins go to the system credential helper; DOCKER_CONFIG alone does "
                                         "not isolate them."}}},
        {"unknown id", record("nosuch"), environment(), {ProjectCLIStatus::Unsupported {"Unknown CLI"}}},
        {"no PATH", record("vercel"), {}, notInstalled},
        {"gh placeholder", record("gh"), environment({{"GH_TOKEN", placeholder}}), signedOut},
        {"gh empty token", record("gh"), environment({{"GH_TOKEN", ""}}), signedOut},
        {"stripe key saved", record("stripe"), environment({{"STRIPE_API_KEY", "sk"}}), signedIn("Signed in", "key saved")},
        {"vercel last line", record("vercel"), environment({{"VERCEL_TOKEN", "t"}}), signedIn("user1")},
        {"wrangler without sentence", record("wrangler"), environment({{"CLOUDFLARE_API_TOKEN", "t"}}),
         signedIn("Signed in")},
        {"firebase without account", record("firebase"), environment(), signedOut},
        {"heroku without e-mail", record("heroku"), environment({{"HEROKU_API_KEY", "k"}}), unknown},
        {"custom installed", custom, environment(), unknown},
        {"custom missing", missingCustom, environment(), notInstalled},
    };
    for (const Case& c : cases)
        EXPECT_EQ(probe::status(c.record, c.environment), c.expected) << c.name;
    // Has to stay ahead of the next check, where gh gets a real token, runs and creates the
    // marker.
    EXPECT_FALSE(QFile::exists(marker)) << "a signed-out or key-saved tool ran its command";

    EXPECT_EQ(probe::status(record("gh"), environment({{"GH_TOKEN", "T"}})), signedIn("dev-user"));
}

TEST_F(ProjectCLIStatusProbeTest, AToolsWarningsAreNotItsAnswer)
{
    // Warnings are skipped in either output stream, in any letter case, and before or after the
    // answer. They are kept only when no answer is left.
    const struct {
        const char* name;
        QByteArray body;
        ProjectCLIStatus expected;
    } cases[] = {
        {"warning lines before the answer", "echo 'WARNING: config is old' >&2; echo 'Warning: twice'; echo dev-user",
         signedIn("dev-user")},
        {"only warnings", "echo 'WARNING: config is old' >&2",
         {ProjectCLIStatus::Unknown {"WARNING: config is old"}}},
        {"a warning after the answer", "echo dev-user; echo 'warning: update available' >&2", signedIn("dev-user")},
    };
    for (const auto& c : cases) {
        // Opening the file for writing truncates it, so each round replaces the script of the one
        // before.
        tool("gh", c.body);
        // Without a token gh would be reported as signed out and the script would not run.
        EXPECT_EQ(probe::status(ProjectCLIRecord {"gh"}, environment({{"GH_TOKEN", "T"}})), c.expected) << c.name;
    }
    // The warning outlives a save and a load.
    const ProjectCLIStatus warned {ProjectCLIStatus::Unknown {"WARNING: config is old"}};
    const Json saved = warned.toJson();
    EXPECT_EQ(ProjectCLIStatus::fromJson(JsonDecoder(saved)), warned);
    EXPECT_EQ(warned.toJson().dump(), R"({"unknown":{"warning":"WARNING: config is old"}})");
    // With no warning the key is left out, so the plain unknown status keeps its empty object.
    EXPECT_EQ(unknown.toJson().dump(), R"({"unknown":{}})");
}

TEST_F(ProjectCLIStatusProbeTest, ParseByPattern)
{
    struct Case {
        const char* id;
        int code;
        const char* text;
        ProjectCLIStatus expected;
    };
    // A non-zero code means signed out whatever the text says, as in the third row. For vercel the
    // last line that is no warning counts: the node line is dropped, which leaves user1. In the
    // last row both lines are warnings, so they are trimmed and joined by a newline, and the
    // carriage return is lost.
    const Case cases[] = {
        {"gh", 0, "octo\n", signedIn("octo")},
        {"gh", 0, "a b", unknown},
        {"gh", 1, "octo", signedOut},
        {"firebase", 0, "Logged in as me@example.com", signedIn("me@example.com")},
        {"heroku", 0, "banner\nme@example.com\n", signedIn("me@example.com")},
        {"supabase", 0, "anything", signedIn("Signed in")},
        {"vercel", 0, "\n\n", unknown},
        {"nosuch", 0, "x", unknown},
        {"gh", 0, "WARNING: proceeding anyway\nocto\n", signedIn("octo")},
        {"vercel", 0, "Vercel CLI 39.1.0\nuser1\n(node:7) [DEP0040] DeprecationWarning: punycode\n", signedIn("user1")},
        {"gh", 0, "warning: a\r\n  [warn] b \n\n", {ProjectCLIStatus::Unknown {"warning: a\n[warn] b"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(probe::parse(QString::fromLatin1(c.id), {c.code, QString::fromUtf8(c.text)}), c.expected)
            << c.id << " " << c.text;
}

TEST_F(ProjectCLIStatusProbeTest, InstalledLooksOnTheSearchPathOrAtAPath)
{
    tool("here", "exit 0");
    // A missing folder and the empty entry between the two colons are passed over, and the search
    // goes on to the last one.
    EXPECT_TRUE(probe::installed("here", "/nonexistent::" + bin.path()));
    EXPECT_FALSE(probe::installed("here", ""));
    // A name with a slash is taken as a path and needs no search path; the next line shows that
    // its last part is not searched for either.
    EXPECT_TRUE(probe::installed(bin.filePath("here"), ""));
    EXPECT_FALSE(probe::installed(bin.filePath("nothere"), bin.path()));
    // A folder has execute permission as well, so that alone does not make something an installed
    // tool.
    EXPECT_FALSE(probe::installed("/bin", "/"));
}

TEST_F(ProjectCLIStatusProbeTest, RunCombinesOutputAndReportsTheCode)
{
    // The byte \377 never occurs in valid UTF-8, so it must come back as the replacement character
    // U+FFFD.
    tool("talk", "echo out; echo err >&2; printf '\\377'; exit 3");
    const probe::Output output = probe::run({"talk"}, environment(), std::chrono::seconds(20));
    EXPECT_EQ(output.code, 3);
    // Both streams arrive in the order in which they were written.
    EXPECT_EQ(output.text, QStringLiteral("out\nerr\n\uFFFD"));
    // An empty command has nothing to start and reports code 1 with no text.
    EXPECT_EQ(probe::run({}, environment(), std::chrono::seconds(20)), (probe::Output {1, ""}));
    // An option-like first argument is the command's name, not an option of env.
    EXPECT_NE(probe::run({"-i"}, environment(), std::chrono::seconds(20)).code, 0);
}

TEST_F(ProjectCLIStatusProbeTest, ABackgroundChildHoldingTheOutputHoldsNobody)
{
    const QString pidFile = bin.filePath(QStringLiteral("pid"));
    // The sleep inherits the tool's output and keeps it open for ten minutes, so reading until the
    // end of the output would wait for it. $! is the id of that background process.
    tool("daemonize", "sleep 600 &\necho $! > '" + pidFile.toUtf8() + "'\necho started");
    QElapsedTimer clock;
    clock.start();
    const probe::Output output = probe::run({"daemonize"}, environment(), std::chrono::seconds(20));
    EXPECT_EQ(output, (probe::Output {0, "started\n"}));
    // Well below the limit of 20 seconds, which shows that run returned when the tool exited and
    // not when its time was up.
    EXPECT_LT(clock.elapsed(), 10000);
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t daemon = file.readAll().trimmed().toInt();
    // toInt gives 0 for text that is no number, and kill with 0 would signal the test's own
    // process group.
    ASSERT_GT(daemon, 1);
    ::kill(daemon, SIGKILL);
}

TEST_F(ProjectCLIStatusProbeTest, AToolIgnoringTerminationIsKilledWithItsGroup)
{
    const QString pidFile = bin.filePath(QStringLiteral("pid"));
    // An ignored signal stays ignored in child processes, so TERM stops neither the shell nor its
    // sleeps. $$ is the shell's own id, which the check at the end uses as the id of the group.
    tool("stubborn", "trap '' TERM\nsleep 600 &\necho $$ > '" + pidFile.toUtf8() + "'\nwhile :; do sleep 1; done");
    QElapsedTimer clock;
    clock.start();
    const probe::Output output = probe::run({"stubborn"}, environment(), std::chrono::seconds(1));
    // Allows the one-second limit plus at most 2.5 seconds to get from TERM to KILL.
    EXPECT_LT(clock.elapsed(), 3500);
    // The code is the bare signal number, not 128 plus it as a shell would report.
    EXPECT_EQ(output.code, SIGKILL);
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t group = file.readAll().trimmed().toInt();
    // Negated below, 1 would address every process the test may signal, and 0 its own group.
    ASSERT_GT(group, 1);
    // Signal 0 sends nothing and only asks whether the target exists, and a negative id means the
    // whole group. The call fails once no member is left; it is polled because killed processes
    // remain until they are reaped.
    EXPECT_TRUE(test::waitUntil([&] { return ::kill(-group, 0) != 0; })) << "a process of the group is left";
}
