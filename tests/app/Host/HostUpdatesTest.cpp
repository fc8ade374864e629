// Daemon updates against a connected host: the fake ssh of tests/fakes as its
// master, whose commands run in a temporary server home with fake `uname`,
// `getconf` and updater scripts, and the fake daemon behind it, which also
// serves the release manifest.

#include "app/Host/HostRegistry.h"
#include "app/Host/HostUpdates.h"
#include "app/Host/SSHConnection.h"
#include "app/Host/BridgeClient.h"
#include "core/Foundation/Defaults.h"
#include "core/Host/HostdInfo.h"
#include "core/Host/HostdProjectRecord.h"
#include "core/Host/LocalHost.h"
#include "core/Security/KeychainStore.h"
#include "tests/support/FakeHostDaemon.h"
#include "tests/support/MemoryKeychain.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace hostupdates_test {

using StateKind = HostConnectionState::Kind;
using namespace std::chrono_literals;

// Waits up to 30 seconds and returns false on a timeout, so a caller that needs the future done
// has to check the result.
bool finished(QFuture<void> future)
{
    return waitUntil([&] { return future.isFinished(); }, 30000);
}

// A file that is missing or cannot be opened reads as empty, so an ssh log that does not exist yet
// yields no commands instead of an error.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// 6 + 58 = 64 characters, the length of a SHA-256 in hex. The capitals matter: the update test
// expects the command to carry them in lower case.
const QString updateDigest = QStringLiteral("ABCDEF") + QString(58, QLatin1Char('0'));

// The version fills both places marked %1, the version field and the end of the URL. The release
// asks for x86_64 and glibc 2.39, which the fake `uname` and `getconf` of SetUp just satisfy.
QByteArray manifest(const QString& version)
{
    return QStringLiteral(R"({"version": "%1", "files": [{"arch": "x86_64", "url": "https://updates.mirovanti.app/hostd/%1",
        "sha256": "%2", "size": 42, "glibc": "2.39"}]})")
        .arg(version, updateDigest)
        .toUtf8();
}

// A test normally calls connect(), check(), prepared() and runUpdate() in that order: the check
// finds the release, the preparation fixes the versions to confirm, and the update acts on them.
// Results are read from the public fields of `updates`, since the helpers only wait for the work
// to end.
class HostUpdatesTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid() && serverHome.isValid() && serverBin.isValid());
        clearStandardDefaults();
        savedPath = qgetenv("PATH");
        // The temporary directory goes first, so its `uname` and `getconf` shadow the real ones
        // while other programs are still found. TearDown puts the saved value back.
        qputenv("PATH", serverBin.path().toUtf8() + ':' + savedPath);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        qputenv("FAKE_SSH_LOG", runtime.filePath(QStringLiteral("ssh.log")).toUtf8());
        qputenv("FAKE_SSH_HOME", serverHome.path().toUtf8());
        qunsetenv("FAKE_SSH_MASTER");
        serverCommand(QStringLiteral("uname"), QStringLiteral("echo Linux x86_64"));
        serverCommand(QStringLiteral("getconf"), QStringLiteral("echo glibc 2.39"));
        // The installed version is 1.9.9 and the release is 1.10.0. Compared as text 1.10.0 would
        // come first, so an offer also proves that the parts are compared as numbers.
        reportVersion(QStringLiteral("1.9.9"));
        daemon.greetEvents();
        daemon.answer(QStringLiteral("/hostd.json"), {{200, manifest(QStringLiteral("1.10.0"))}});

        HostRecord host {QStringLiteral("box"), QStringLiteral("Build box"), QStringLiteral("h"), QStringLiteral("u")};
        // The fake daemon's port differs from run to run, so the record is built after the daemon
        // exists.
        host.hostdPort = daemon.address().port();
        registry.hosts = {host};
        registry.secrets = &store;
        // Both factories must be replaced before connect(): this one starts the fake ssh, and the
        // next one ignores the URL it is given and talks to the fake daemon's bridge address.
        registry.makeSSH = [](const HostRecord& record) {
            SSHConnection::Options options;
            options.sshPath = fake(QStringLiteral("ssh"));
            return std::make_shared<SSHConnection>(record, LocalHost::shared(), options);
        };
        registry.makeBridge = [this](const QUrl&, const QString& token, const QString& id) {
            return std::make_unique<BridgeClient>(daemon.bridgeAddress(), token, id);
        };
        QDir(serverHome.path()).mkpath(QStringLiteral(".config/mirovanti"));
        // Lies below FAKE_SSH_HOME, the home in which the remote commands run, so it has to be
        // written before the first connection.
        writeFile(serverHome.filePath(QStringLiteral(".config/mirovanti/mac-token")), QByteArray(64, 'a') + '\n');

        updates.manifestURL = QUrl(daemon.address().toString() + QStringLiteral("/hostd.json"));
        // Without a pause, the test in which all eight reconnect attempts fail does not have to
        // sit through the waits between them.
        updates.reconnectPause = 0ms;
        updates.scriptPath = serverBin.filePath(QStringLiteral("update.sh"));
        // The quoted apostrophe is there to test how the app quotes the script for the remote
        // shell. `$3` is the version: after `bash -c script --` the URL is `$1`, the digest `$2`,
        // the version `$3` and the glibc version `$4`.
        writeFile(*updates.scriptPath, "printf 'it'\\''s installing\\n'\necho \"MIROVANTI_HOSTD_RESULT ok $3\"\n");
    }
    void TearDown() override
    {
        // The connection is closed while the daemon, the registry and the temporary directories
        // still exist; they are destroyed after TearDown.
        if (registry.connections.contains(QStringLiteral("box")))
            finished(registry.disconnect(QStringLiteral("box")));
        // Work still on the global thread pool could use the environment or the fixture's members,
        // so the pool must be idle before the variables change.
        EXPECT_TRUE(waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 30000));
        qputenv("PATH", savedPath);
        qunsetenv("XDG_RUNTIME_DIR");
        qunsetenv("FAKE_SSH_MASTER");
    }

    // Replaces the whole content, which lets a test rewrite a script between two runs. It is
    // static because the HostUpdaterScript fixture uses it too. A failed ASSERT leaves just this
    // function, and the caller goes on.
    static void writeFile(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // A program of the server's search path that runs the shell text.
    void serverCommand(const QString& name, const QString& body)
    {
        const QString path = serverBin.filePath(name);
        writeFile(path, "#!/bin/sh\n" + body.toUtf8() + "\n");
        // A newly written file is not executable, and the shell's path search would pass over it
        // and run the real program instead.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Changes what the daemon answers from now on. Called before runUpdate(), it plays the part of
    // the installed build, because the fake updater script installs nothing.
    void reportVersion(const QString& version)
    {
        const HostdInfo info {HostInfo(QStringLiteral("box"), QStringLiteral("Build box"), QStringLiteral("Linux"),
                                       QStringLiteral("x86_64"), QStringLiteral("/home/dev"), version),
                              QStringLiteral("e1"), 7, QStringList {}};
        daemon.reply(HostdRoutes::info(), info.toJson());
    }
    // Returns on the first state other than connecting, which may be a failure, so tests assert
    // the kind they get.
    HostConnectionState::Kind connect()
    {
        registry.connect(QStringLiteral("box"));
        EXPECT_TRUE(waitUntil([&] { return registry.states.value(QStringLiteral("box")).kind != StateKind::connecting; }, 30000));
        return registry.states.value(QStringLiteral("box")).kind;
    }
    // A finished future does not mean an offer was found. The outcome is in `available`,
    // `reasons`, `failures` and `notices`.
    void check()
    {
        QFuture<void> done = updates.check(QStringLiteral("box"));
        ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }, 30000));
    }
    // Projects "one" and "two" with these sessions each.
    void serveSessions(const std::vector<Json>& one, const std::vector<Json>& two)
    {
        // New ids on each call: the project list is replaced, so sessions served under earlier ids
        // are no longer reached through it.
        const QUuid first = QUuid::createUuid(), second = QUuid::createUuid();
        Json projects = Json::array();
        for (const auto& [id, name] : {std::pair {first, "one"}, std::pair {second, "two"}})
            projects.push_back(HostdProjectRecord {id, QString::fromLatin1(name), QStringLiteral("/srv/") + QString::fromLatin1(name)}.toJson());
        daemon.reply(HostdRoutes::projects(), projects);
        daemon.reply(HostdRoutes::sessions(first), Json(one));
        daemon.reply(HostdRoutes::sessions(second), Json(two));
    }
    // Opens the update for the host with one idle session, so the working count is 0. It needs a
    // connected host, and must come before runUpdate(), which acts on the host and versions chosen
    // here.
    void prepared()
    {
        serveSessions({Json {{"busy", false}}}, {});
        updates.prepare(QStringLiteral("box"));
        ASSERT_TRUE(waitUntil([&] { return !updates.preparing; }, 30000));
    }
    void runUpdate()
    {
        // Waits twice as long as the other helpers, since this covers the script's run and the
        // reconnect attempts after it.
        QFuture<void> done = updates.update();
        ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }, 60000));
    }
    // Reads the fake ssh's log, where a line is a JSON array of the arguments of one call, and
    // takes the last argument, where a remote command stands. Lines that do not parse, such as the
    // empty piece after the final newline, are skipped.
    QStringList remoteCommands() const
    {
        QStringList commands;
        for (const QByteArray& line : readAll(runtime.filePath(QStringLiteral("ssh.log"))).split('\n'))
            if (const QJsonDocument entry = QJsonDocument::fromJson(line); entry.isArray() && !entry.array().isEmpty())
                commands << entry.array().last().toString();
        return commands;
    }

    QTemporaryDir runtime;
    QTemporaryDir serverHome;
    QTemporaryDir serverBin;
    QTemporaryDir support;
    QByteArray savedPath;
    FakeHostDaemon daemon;
    // The registry keeps a pointer to this store, so it is declared first and destroyed after the
    // registry.
    const KeychainStore store {std::make_shared<MemoryKeychain>(), false};
    HostRegistry registry {support.filePath(QStringLiteral("hosts.json"))};
    // Declared last and so destroyed first, while the registry it was built on still exists.
    HostUpdates updates {registry};
};

TEST_F(HostUpdatesTest, ANewerCompatibleReleaseIsOfferedAndAnnouncedOncePerVersion)
{
    ASSERT_EQ(connect(), StateKind::connected);
    check();
    ASSERT_TRUE(updates.available.contains(QStringLiteral("box")));
    EXPECT_EQ(updates.available.value(QStringLiteral("box")).version, QStringLiteral("1.10.0"));
    EXPECT_EQ(updates.reasons.value(QStringLiteral("box")), QStringLiteral("Hostd 1.10.0 is available."));
    EXPECT_EQ(updates.notices, QStringList {QStringLiteral("box")});
    // The announcement is remembered in the defaults under host id and version. That is what keeps
    // it from being repeated by a later check or by another HostUpdates object.
    EXPECT_EQ(Defaults::standard().storedBool(QStringLiteral("hostd.notice.box.1.10.0")), true);
    // System and glibc are asked for in one remote command, not two.
    EXPECT_TRUE(remoteCommands().contains(QStringLiteral("uname -sm; getconf GNU_LIBC_VERSION")));

    // Dismissed, then checked again (as after a restart): offered, not announced.
    updates.dismissNotice(QStringLiteral("box"));
    check();
    EXPECT_TRUE(updates.available.contains(QStringLiteral("box")));
    EXPECT_TRUE(updates.notices.isEmpty());
    // A second object starts with empty lists but shares the registry and the defaults, as a
    // restarted app would. SetUp gave the manifest address to `updates` alone, so it is copied
    // here.
    HostUpdates afterRestart(registry);
    afterRestart.manifestURL = updates.manifestURL;
    QFuture<void> done = afterRestart.check(QStringLiteral("box"));
    ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }, 30000));
    EXPECT_TRUE(afterRestart.available.contains(QStringLiteral("box")));
    EXPECT_TRUE(afterRestart.notices.isEmpty());

    // A newer version is a new notice.
    daemon.answer(QStringLiteral("/hostd.json"), {{200, manifest(QStringLiteral("1.11.0"))}});
    check();
    EXPECT_EQ(updates.notices, QStringList {QStringLiteral("box")});
}

TEST_F(HostUpdatesTest, EachCheckDecidesItsStatusLineOrKeepsThePreviousOne)
{
    ASSERT_EQ(connect(), StateKind::connected);
    // 2.4 is older than 2.39 because 4 is less than 39. Read as a decimal number or as text, 2.4
    // would count as newer and the release would be offered.
    serverCommand(QStringLiteral("getconf"), QStringLiteral("echo glibc 2.4"));
    check();
    EXPECT_FALSE(updates.available.contains(QStringLiteral("box")));
    EXPECT_EQ(updates.reasons.value(QStringLiteral("box")), QStringLiteral("Updates require glibc 2.39 or newer (host: 2.4)."));
    EXPECT_TRUE(updates.notices.isEmpty());

    // `getconf` still answers 2.4, so two reasons apply now, and the line about the system wins
    // over the one about glibc.
    serverCommand(QStringLiteral("uname"), QStringLiteral("echo Linux aarch64"));
    check();
    EXPECT_EQ(updates.reasons.value(QStringLiteral("box")), QStringLiteral("Updates require Linux x86_64."));

    // The host is still aarch64 with an old glibc, but with no newer release neither matters: the
    // version is decided before the platform.
    daemon.answer(QStringLiteral("/hostd.json"), {{200, manifest(QStringLiteral("1.9.9"))}});
    check();
    EXPECT_EQ(updates.reasons.value(QStringLiteral("box")), QStringLiteral("Hostd is up to date."));

    EXPECT_FALSE(updates.failures.contains(QStringLiteral("box")));

    // A manifest that is missing, or is no manifest, decides nothing, and says why.
    for (const auto& [answer, why] :
         {std::pair {FakeHostDaemon::Answer {404, {}}, QStringLiteral("The release list answered HTTP 404.")},
          {FakeHostDaemon::Answer {200, "nope"}, QStringLiteral("The release list could not be read.")}}) {
        daemon.answer(QStringLiteral("/hostd.json"), {answer});
        check();
        EXPECT_FALSE(updates.available.contains(QStringLiteral("box")));
        // The status line from the last successful check stays, while the cause of the failure is
        // kept apart in `failures`.
        EXPECT_EQ(updates.reasons.value(QStringLiteral("box")), QStringLiteral("Hostd is up to date."));
        EXPECT_EQ(updates.failures.value(QStringLiteral("box")), why);
    }
    // A check that reads the manifest again clears it.
    daemon.answer(QStringLiteral("/hostd.json"), {{200, manifest(QStringLiteral("1.9.9"))}});
    check();
    EXPECT_FALSE(updates.failures.contains(QStringLiteral("box")));

    // No connection, no check.
    finished(registry.disconnect(QStringLiteral("box")));
    // The count before and after shows that a check of a disconnected host ends without fetching
    // the manifest at all.
    const int before = int(daemon.requestsFor(QStringLiteral("/hostd.json")).size());
    check();
    EXPECT_EQ(int(daemon.requestsFor(QStringLiteral("/hostd.json")).size()), before);
}

TEST_F(HostUpdatesTest, PreparingCountsTheBusySessionsOfEveryProject)
{
    ASSERT_EQ(connect(), StateKind::connected);
    check();
    // One busy session of two in the first project and one in the second make 2. A count that
    // stopped after the first project would give 1.
    serveSessions({Json {{"busy", true}}, Json {{"busy", false}}}, {Json {{"busy", true}, {"id", "x"}}});
    updates.prepare(QStringLiteral("box"));
    // These four are set before prepare() returns; only the counting goes on in the background.
    // The wait for `preparing` to turn false relies on that, as it could otherwise end before the
    // work began.
    EXPECT_EQ(updates.selected, QStringLiteral("box"));
    EXPECT_TRUE(updates.preparing);
    EXPECT_EQ(updates.fromVersion, QStringLiteral("1.9.9"));
    EXPECT_EQ(updates.targetVersion, QStringLiteral("1.10.0"));
    ASSERT_TRUE(waitUntil([&] { return !updates.preparing; }, 30000));
    EXPECT_EQ(updates.workingCount, 2);
    EXPECT_FALSE(updates.workingUnknown);

    // A session that does not say whether it is busy: unknown, and the update can start.
    serveSessions({Json {{"busy", true}}}, {Json {{"id", "x"}}});
    updates.prepare(QStringLiteral("box"));
    ASSERT_TRUE(waitUntil([&] { return !updates.preparing; }, 30000));
    // One silent session makes the whole count unknown. The busy one in the other project is not
    // reported as 1, which would look like a complete total.
    EXPECT_EQ(updates.workingCount, std::nullopt);
    EXPECT_TRUE(updates.workingUnknown);
    runUpdate();
    EXPECT_TRUE(updates.finished);
}

TEST_F(HostUpdatesTest, OnlyTheLatestPreparationIsShown)
{
    ASSERT_EQ(connect(), StateKind::connected);
    const QUuid project = QUuid::createUuid();
    daemon.reply(HostdRoutes::projects(), Json::array({HostdProjectRecord {project, "one", "/srv/one"}.toJson()}));
    const HostdRoute sessions = HostdRoutes::sessions(project);
    // The two answers differ so that the count tells which preparation it came from: 1 from the
    // first, 2 from the second.
    daemon.answer(sessions, {{200, HostdWire::encode(Json::array({Json {{"busy", true}}}))},
                             {200, HostdWire::encode(Json::array({Json {{"busy", true}}, Json {{"busy", true}}}))}});
    daemon.hold(sessions.target());
    updates.prepare(QStringLiteral("box"));
    // The second preparation starts once the first request has reached the daemon. Both are then
    // held open together, and the older one has to be discarded when they are released.
    ASSERT_TRUE(waitUntil([&] { return daemon.requestsFor(sessions.target()).size() == 1; }, 30000));
    updates.prepare(QStringLiteral("box"));
    ASSERT_TRUE(waitUntil([&] { return daemon.requestsFor(sessions.target()).size() == 2; }, 30000));
    daemon.release(sessions.target());
    ASSERT_TRUE(waitUntil([&] { return !updates.preparing; }, 30000));
    EXPECT_EQ(updates.workingCount, 2);
}

TEST_F(HostUpdatesTest, ADisconnectWhileCountingLeavesTheCountUnknown)
{
    ASSERT_EQ(connect(), StateKind::connected);
    const QUuid first = QUuid::createUuid(), second = QUuid::createUuid();
    daemon.reply(HostdRoutes::projects(), Json::array({HostdProjectRecord {first, "one", "/srv/one"}.toJson(),
                                                       HostdProjectRecord {second, "two", "/srv/two"}.toJson()}));
    daemon.reply(HostdRoutes::sessions(first), Json::array({Json {{"busy", true}}}));
    daemon.reply(HostdRoutes::sessions(second), Json::array());
    daemon.hold(HostdRoutes::sessions(first).target());
    updates.prepare(QStringLiteral("box"));
    // The disconnect must fall in the middle of the count, after the first project's request has
    // arrived and before it is answered.
    ASSERT_TRUE(waitUntil([&] { return daemon.requestsFor(HostdRoutes::sessions(first).target()).size() == 1; }, 30000));
    ASSERT_TRUE(finished(registry.disconnect(QStringLiteral("box"))));
    daemon.release(HostdRoutes::sessions(first).target());
    ASSERT_TRUE(waitUntil([&] { return !updates.preparing; }, 30000));
    EXPECT_TRUE(updates.workingUnknown);
    EXPECT_EQ(updates.workingCount, std::nullopt);
    // The count stops at the lost connection and does not go on to ask for the second project's
    // sessions.
    EXPECT_TRUE(daemon.requestsFor(HostdRoutes::sessions(second).target()).empty());
}

TEST_F(HostUpdatesTest, TheUpdateRunsOurScriptOverSshThenReconnectsAndConfirms)
{
    ASSERT_EQ(connect(), StateKind::connected);
    check();
    prepared();
    EXPECT_EQ(updates.workingCount, 0);
    // Set after the preparation, which recorded 1.9.9 as the version to update from. The reconnect
    // after the script then finds 1.10.0.
    reportVersion(QStringLiteral("1.10.0"));
    runUpdate();

    const QString script = QString::fromUtf8(readAll(*updates.scriptPath));
    // Inside single quotes an apostrophe is written as '\'': close the quote, add an escaped
    // apostrophe, open it again. The arguments come from the manifest, with the digest in lower
    // case, and `--` takes the place of `$0`.
    const QString expected = QStringLiteral("bash -c ") + QStringLiteral("'") + QString(script).replace(QStringLiteral("'"), QStringLiteral("'\\''"))
                             + QStringLiteral("' -- 'https://updates.mirovanti.app/hostd/1.10.0' '") + updateDigest.toLower()
                             + QStringLiteral("' '1.10.0' '2.39'");
    EXPECT_TRUE(remoteCommands().contains(expected)) << remoteCommands().join(QStringLiteral("\n")).toStdString();
    // The whole log is compared: the script's output with the quoting undone, its result line, and
    // then the app's own lines about the reconnect.
    EXPECT_EQ(updates.log, QStringLiteral("it's installing\nMIROVANTI_HOSTD_RESULT ok 1.10.0\n\nReconnecting\u2026\n"
                                          "Reconnected: hostd 1.10.0."));
    EXPECT_FALSE(updates.running);
    EXPECT_TRUE(updates.finished);
    // Once the host has confirmed the target version, both the offer and its notice are withdrawn.
    EXPECT_FALSE(updates.available.contains(QStringLiteral("box")));
    EXPECT_TRUE(updates.notices.isEmpty());
    EXPECT_EQ(registry.states.value(QStringLiteral("box")).kind, StateKind::connected);
}

TEST_F(HostUpdatesTest, AFailedRunSaysSoInTheLogAndKeepsTheOffer)
{
    ASSERT_EQ(connect(), StateKind::connected);
    check();
    const struct {
        QByteArray script;
    } cases[] = {
        {"echo \"MIROVANTI_HOSTD_RESULT ok $3\"\nexit 1\n"},
        {"echo 'MIROVANTI_HOSTD_RESULT ok 1.2.3'\n"},
        {"echo \"MIROVANTI_HOSTD_RESULT ok $3 extra\"\n"},
    };
    for (const auto& c : cases) {
        writeFile(*updates.scriptPath, c.script);
        prepared();
        runUpdate();
        EXPECT_TRUE(updates.log.endsWith(QStringLiteral("\nHost update failed; see the log above."))) << updates.log.toStdString();
        EXPECT_TRUE(updates.finished);
        // The offer stays, so the next round can prepare the same update again without another
        // check.
        EXPECT_TRUE(updates.available.contains(QStringLiteral("box")));
        EXPECT_EQ(registry.states.value(QStringLiteral("box")).kind, StateKind::connected);
        updates.close();
    }

    // The updater missing from the program.
    updates.scriptPath = serverBin.filePath(QStringLiteral("missing.sh"));
    prepared();
    runUpdate();
    // The log is compared whole, so it also shows that no script output came before the message.
    EXPECT_EQ(updates.log, QStringLiteral("\nUpdater resource is missing"));
}

TEST_F(HostUpdatesTest, AVersionChangedSinceTheDialogOpenedRunsNothing)
{
    ASSERT_EQ(connect(), StateKind::connected);
    check();
    prepared();
    // The preparation recorded 1.9.9. Changing the registry's version behind it makes what the
    // user confirmed differ from what would now be updated.
    registry.hostVersions.insert(QStringLiteral("box"), QStringLiteral("1.9.10"));
    const qsizetype commands = remoteCommands().size();
    runUpdate();
    EXPECT_EQ(updates.log, QStringLiteral("Host or release version changed. Close this window and confirm again."));
    EXPECT_TRUE(updates.finished);
    EXPECT_FALSE(updates.running);
    // An unchanged number of logged ssh calls proves that the refusal comes before anything is
    // sent to the host.
    EXPECT_EQ(remoteCommands().size(), commands);
}

TEST_F(HostUpdatesTest, AfterTheRunTheHostMustComeBackOnTheNewVersion)
{
    ASSERT_EQ(connect(), StateKind::connected);
    check();
    prepared();
    runUpdate(); // the daemon still says 1.9.9
    // The script reported success for 1.10.0, yet that is not enough: the version the daemon gives
    // after the reconnect decides.
    EXPECT_TRUE(updates.log.endsWith(QStringLiteral("\nThe host reports hostd 1.9.9 instead of 1.10.0."))) << updates.log.toStdString();

    // The master cannot come back: eight attempts, then the registry's reason.
    reportVersion(QStringLiteral("1.9.9"));
    updates.close();
    check();
    prepared();
    // Set this late because the check, the preparation and the script itself need the working
    // connection. Only a master started afterwards, for the reconnect, fails.
    qputenv("FAKE_SSH_MASTER", "hostkey");
    runUpdate();
    // The script did succeed, so the message says the release is installed and puts the registry's
    // own failure text in brackets. Port 22, user u and host h come from the record made in SetUp.
    EXPECT_TRUE(updates.log.endsWith(QStringLiteral("\nHostd 1.10.0 is installed, but the app could not reconnect (Host key "
                                                    "verification failed. Connect once with ssh -p 22 u@h in a terminal to "
                                                    "trust this server's key, then Connect again.). Press Connect in Hosts "
                                                    "settings.")))
        << updates.log.toStdString();
    EXPECT_EQ(registry.states.value(QStringLiteral("box")).kind, StateKind::failed);
}

// The updater script itself, run by the real bash against a loopback server
// and a temporary install location, with a systemctl that only records.
class HostUpdaterScript : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid() && bin.isValid());
        build = QByteArray("new build\n");
        daemon.answer(QStringLiteral("/hostd"), {{200, build}});
        // Appends its arguments to a log in the temporary home and succeeds, so the order of the
        // calls can be checked without touching the real service manager.
        HostUpdatesTest::writeFile(bin.filePath(QStringLiteral("systemctl")),
                                   "#!/bin/sh\necho \"$@\" >> \"$HOME/systemctl.log\"\n");
        QFile::setPermissions(bin.filePath(QStringLiteral("systemctl")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir(home.path()).mkpath(QStringLiteral(".local/bin"));
        // An older build is in place from the start, so a refused install can be told from a
        // completed one by the file's content.
        HostUpdatesTest::writeFile(installed(), "old build\n");
    }
    QString installed() const { return home.filePath(QStringLiteral(".local/bin/mirovanti-hostd")); }
    // Runs the packaged script as the app does; its exit code and output.
    std::pair<int, QString> run(const QString& digest)
    {
        // No path is set here, so this is the default one of HostUpdates and the script under test
        // is the real one, unlike the fake of the other fixture.
        const std::optional<QString> path = HostUpdates(HostRegistry::shared()).scriptPath;
        EXPECT_TRUE(path);
        QProcess bash;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        // The recording `systemctl` must be found before the system's own, while the other tools
        // the script needs still come from the usual path.
        environment.insert(QStringLiteral("PATH"), bin.path() + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
        bash.setProcessEnvironment(environment);
        // Error output is merged in, so a failed expectation prints what the script complained
        // about.
        bash.setProcessChannelMode(QProcess::MergedChannels);
        bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), QString::fromUtf8(readAll(*path)), QStringLiteral("--"),
                                            daemon.address().toString() + QStringLiteral("/hostd"), digest,
                                            QStringLiteral("1.10.0"), QStringLiteral("2.39")});
        // The loopback server answers on this thread: wait with its loop running.
        EXPECT_TRUE(waitUntil([&] { return bash.state() == QProcess::NotRunning; }, 60000));
        return {bash.exitCode(), QString::fromUtf8(bash.readAll())};
    }

    QTemporaryDir home;
    QTemporaryDir bin;
    FakeHostDaemon daemon;
    QByteArray build;
};

TEST_F(HostUpdaterScript, AWrongDigestInstallsNothing)
{
    // As long as a real digest, but not the digest of the served build, so the download succeeds
    // and the comparison has to fail.
    const auto [code, output] = run(QString(64, QLatin1Char('0')));
    EXPECT_NE(code, 0);
    EXPECT_FALSE(output.contains(QStringLiteral("MIROVANTI_HOSTD_RESULT"))) << output.toStdString();
    EXPECT_EQ(readAll(installed()), QByteArray("old build\n"));
    // Hidden files are listed too, so a partial download left beside the program would show up
    // here.
    EXPECT_EQ(QDir(home.filePath(QStringLiteral(".local/bin"))).entryList(QDir::Files | QDir::Hidden),
              QStringList {QStringLiteral("mirovanti-hostd")});
}

TEST_F(HostUpdaterScript, TheRightDigestInstallsRestartsAndReports)
{
    // Computed from the same bytes the daemon serves, so it stays right if the content of `build`
    // changes.
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(build, QCryptographicHash::Sha256).toHex());
    const auto [code, output] = run(digest);
    EXPECT_EQ(code, 0) << output.toStdString();
    // Looks for a whole line, since the app accepts the result only without extra text.
    EXPECT_TRUE(output.split(QLatin1Char('\n')).contains(QStringLiteral("MIROVANTI_HOSTD_RESULT ok 1.10.0"))) << output.toStdString();
    EXPECT_EQ(readAll(installed()), build);
    EXPECT_TRUE(QFileInfo(installed()).isExecutable());
    // The log is compared whole: the unit is looked up first and then restarted, once each, and
    // both in the user's service manager.
    EXPECT_EQ(readAll(home.filePath(QStringLiteral("systemctl.log"))),
              QByteArray("--user cat mirovanti-hostd.service\n--user restart mirovanti-hostd.service\n"));
    // After a successful install too, nothing but the program itself remains in the directory.
    EXPECT_EQ(QDir(home.filePath(QStringLiteral(".local/bin"))).entryList(QDir::Files | QDir::Hidden),
              QStringList {QStringLiteral("mirovanti-hostd")});
}

} // namespace hostupdates_test
