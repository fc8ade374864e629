// A server project's tools through the store against a host daemon on a real
// loopback socket: what is sent, in which order, and what a sign-in
// terminal and a remote terminal are given.

#include "core/CLI/HostdCLIMessages.h"
#include "core/CLI/ProjectCLIEnvironment.h"
#include "core/Foundation/ShellQuote.h"
#include "core/Host/HostError.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/HostdHttpClient.h"
#include "app/Host/RemoteProjectCLIs.h"
#include "app/Host/SSHConnection.h"
#include "tests/app/CLI/ProjectCLIsFixture.h"
#include "tests/support/FakeHostDaemon.h"

#include <QProcess>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using TerminalKind = RemoteProjectCLIs::TerminalEnvironment::Kind;

// Connects the project service to a fake daemon over real HTTP and checks the exact requests it
// receives. A service action passes through the remote side, which asks for a client, reads the
// host's info to learn its capabilities, and then sends its own requests; the daemon records them
// all in order. Tests steer this by changing the daemon's answers, holding a reply, or switching
// the connection off. For terminals, the produced shell text is also run in a real bash, since its
// effect on the environment is what counts.
class RemoteProjectCLIsTest : public ProjectCLIsFixture {
protected:
    void SetUp() override
    {
        ProjectCLIsFixture::SetUp();
        // The extra capability makes the list look like that of a real host with other features,
        // so the check has to find the right entry and not just a filled list.
        daemon.capabilities(QStringList {QStringLiteral("engine-sign-in"), RemoteProjectCLIs::capability});
        // Default answers for sending the records and reading the statuses; the empty object means
        // no tool has a status. A test that needs one replaces the answer.
        for (const QString& target : {base(), base() + "/status"})
            daemon.answer(target, {{200, "{}"}});
        // Asked again for each connection, so changing the flag in the middle of a test acts like
        // losing or regaining the host. A null client stands for no connection.
        remoteCLIs.client = [this](const QString& hostID) {
            return online && hostID == QLatin1String("host-1") ? client : nullptr;
        };
        service.installRemote(remoteCLIs);
    }
    // The host registry is shared by the whole process, so a host left here would leak into later
    // tests. Erasing does nothing in tests that never added one.
    void TearDown() override { std::erase_if(HostRegistry::shared().hosts, [](const HostRecord& h) { return h.id == "host-1"; }); }

    QString base() const { return QStringLiteral("/projects/") + uuidText(remote) + QStringLiteral("/clis"); }
    // "METHOD target", with the body of a PUT, of every request so far.
    QStringList lines() const
    {
        // Bodies are added for PUT alone, and an empty one adds no trailing space. Sending an
        // empty list ends in /clis {"records":[]}, while a sign-out is just "POST" and its target.
        QStringList out;
        for (const auto& received : daemon.received())
            out << received.request.method + QLatin1Char(' ') + received.request.target
                    + (received.request.method == QLatin1String("PUT") && !received.request.body.isEmpty()
                           ? QLatin1Char(' ') + QString::fromUtf8(received.request.body)
                           : QString());
        return out;
    }
    // Compares whole lines, so counting a PUT that has a body needs that body in the text too.
    qsizetype count(const QString& line) const { return lines().count(line); }
    // The id has to be the one the client lookup and the teardown use.
    void addHost(const QString& user = QStringLiteral("dev"))
    {
        HostRegistry::shared().hosts.push_back(
            {.id = QStringLiteral("host-1"), .displayName = QStringLiteral("Build box"),
             .address = QStringLiteral("10.0.0.5"), .user = user, .sshPort = 2222, .sshKeyPath = QStringLiteral("/keys/id")});
    }
    RemoteProjectCLIs::TerminalEnvironment terminal()
    {
        QFuture<RemoteProjectCLIs::TerminalEnvironment> environment = remoteCLIs.terminalEnvironment(remote);
        // result() blocks the thread while the future is still open, so the wait has to come
        // first.
        EXPECT_TRUE(finished(environment));
        return environment.result();
    }
    // Runs the prefix and `env` in a real bash with these variables set.
    static QString runPrefix(const QString& prefix, const QHash<QString, QString>& variables)
    {
        QProcess bash;
        // Starts from this process's environment so that bash finds its programs; the given
        // variables replace ones of the same name.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto it = variables.cbegin(); it != variables.cend(); ++it)
            environment.insert(it.key(), it.value());
        bash.setProcessEnvironment(environment);
        // The word env is joined directly to the prefix, so the prefix must end in a separator of
        // its own. The output then holds what the prefix printed, followed by the variables it
        // left set.
        bash.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), prefix + QStringLiteral("env")});
        EXPECT_TRUE(bash.waitForFinished(60000));
        return QString::fromUtf8(bash.readAllStandardOutput());
    }

    // Must stay above the client: members are built in the order they are declared, and the
    // client's initializer needs the daemon's address.
    FakeHostDaemon daemon;
    std::shared_ptr<HostdClient> client = std::make_shared<HostdHttpClient>(daemon.address(), QStringLiteral("tok"));
    bool online = true;
    // Declared in the derived class, so it is destroyed before the service of the base fixture.
    // The service must therefore cope with its remote side going first, which the last test checks
    // directly.
    RemoteProjectCLIs remoteCLIs;
};

TEST_F(RemoteProjectCLIsTest, APastedTokenIsSentTrimmedInItsBodyAndABadOneIsNeverSent)
{
    record(remote, "gh");
    const QString tokenTarget = base() + QStringLiteral("/gh/token");
    daemon.answer(tokenTarget, {{200, "{}"}});
    EXPECT_TRUE(stored(service.storePastedToken(QStringLiteral(" t \n"), QStringLiteral("gh"), remote)));
    // A stored token is followed by a refresh, and the status read is its last request, so seeing
    // it means that the token request has come and gone.
    ASSERT_TRUE(waitUntil([&] { return count("GET " + base() + "/status") == 1; })) << lines().join('\n').toStdString();
    EXPECT_EQ(count("PUT " + tokenTarget + R"( {"token":"t"})"), 1);

    // Line feed, carriage return and NUL are refused inside a token, as are the signed-out
    // placeholder and a text that is blank once trimmed. The length 3 is given because the NUL
    // would otherwise end the string after "a".
    for (const QString& bad : {QStringLiteral("a\nb"), QStringLiteral("a\rb"), QString::fromUtf16(u"a\0b", 3),
                               ProjectCLIEnvironment::signedOutToken, QStringLiteral(" \n ")}) {
        SCOPED_TRACE(bad.toStdString());
        const QFuture<bool> refused = service.storePastedToken(bad, QStringLiteral("gh"), remote);
        ASSERT_TRUE(finished(refused));
        EXPECT_FALSE(refused.result());
    }
    // A good token queued behind them arrives alone.
    EXPECT_TRUE(stored(service.storePastedToken(QStringLiteral("u"), QStringLiteral("gh"), remote)));
    // The second status read belongs to this token. The five refused ones caused none, or the
    // count would have passed 2.
    ASSERT_TRUE(waitUntil([&] { return count("GET " + base() + "/status") == 2; }));
    QStringList tokens = lines().filter(tokenTarget);
    EXPECT_EQ(tokens, (QStringList {"PUT " + tokenTarget + R"( {"token":"t"})", "PUT " + tokenTarget + R"( {"token":"u"})"}));
}

TEST_F(RemoteProjectCLIsTest, QueuedActionsRunOneAfterAnotherAndAFailureStopsNone)
{
    record(remote, "gh");
    const QString signOut = base() + QStringLiteral("/gh/signout");
    const QString capture = base() + QStringLiteral("/gh/capture");
    daemon.refuse(HostdRoutes::projectCLIAction(remote, QStringLiteral("gh"), QStringLiteral("signout")),
                  HostError::remote(QStringLiteral("cli_failed"), QStringLiteral("the first failed")));
    daemon.refuse(HostdRoutes::projectCLIAction(remote, QStringLiteral("gh"), QStringLiteral("capture")),
                  HostError::remote(QStringLiteral("cli_failed"), QStringLiteral("the second failed")));
    // The daemon receives this request but keeps its answer back, so the first action stays in
    // flight while the second is queued.
    daemon.hold(signOut);
    const std::optional<QFuture<void>> signedOut = service.signOut(QStringLiteral("gh"), remote);
    ASSERT_TRUE(signedOut);
    // Queued while the sign-out is unanswered; its own reading of the host's info belongs to its
    // turn in the queue.
    const QFuture<bool> captured = service.captureToken(QStringLiteral("gh"), remote);
    ASSERT_TRUE(waitUntil([&] { return count("POST " + signOut) == 1; }));
    EXPECT_EQ(lines(), (QStringList {"GET /host/info", "POST " + signOut}))
        << "the second waits, not even reading the host's info";

    daemon.release(signOut);
    ASSERT_TRUE(finished(captured));
    EXPECT_FALSE(captured.result());
    // The sign-out's future carries no value, so it just ends; its failure does not keep it open
    // or stop the capture.
    EXPECT_TRUE(signedOut->isFinished());
    EXPECT_EQ(lines(), (QStringList {"GET /host/info", "POST " + signOut, "GET /host/info", "POST " + capture}))
        << "a failed action is not followed by a refresh";
    // Both actions failed, and the error left for the project has to be the later one's.
    const QString error = service.errors().value(remote);
    EXPECT_TRUE(error.contains(QStringLiteral("the second failed"))) << error.toStdString();
}

TEST_F(RemoteProjectCLIsTest, ADaemonWithoutTheCapabilityNeedsAnUpdateUntilItHasIt)
{
    record(remote, "gh");
    // Replaces the list from the setup with one that lacks the entry needed here, as a host that
    // is too old would send.
    daemon.capabilities(QStringList {QStringLiteral("engine-sign-in")});
    ASSERT_TRUE(finished(service.refresh(remote)));
    EXPECT_TRUE(service.hostNeedsUpdate().contains(remote));
    EXPECT_EQ(service.errors().value(remote), QStringLiteral("Needs hostd update"));
    EXPECT_EQ(lines(), QStringList {"GET /host/info"}) << "nothing is sent to an old daemon";

    // Here the info has no capability list at all, which must not be taken as a host that can do
    // everything.
    daemon.capabilities(std::nullopt);
    ASSERT_TRUE(finished(service.refresh(remote)));
    EXPECT_TRUE(service.hostNeedsUpdate().contains(remote)) << "no list at all is an old daemon too";

    daemon.capabilities(QStringList {RemoteProjectCLIs::capability});
    ASSERT_TRUE(finished(service.refresh(remote)));
    // The flag clears on an ordinary refresh, so the capabilities are read anew each time and a
    // host updated meanwhile is noticed without a restart.
    EXPECT_FALSE(service.hostNeedsUpdate().contains(remote));
}

TEST_F(RemoteProjectCLIsTest, StatusesAreReadAfterTheRecordsAreSentEveryTime)
{
    record(remote, "gh");
    daemon.answer(base() + "/status", {{200, R"({"gh": {"signedIn": {"account": "octo"}}})"}});
    ASSERT_TRUE(finished(service.refresh(remote)));
    ASSERT_TRUE(finished(service.refresh(remote)));
    // Compared as exact text, key order included. The agents value is true because a new record
    // starts with agents allowed.
    const QString records = "PUT " + base() + R"( {"records":[{"agents":true,"id":"gh"}]})";
    // Two refreshes make six requests, three each. The records are sent again although nothing
    // changed, so the daemon reads statuses for the current list.
    EXPECT_EQ(lines(), (QStringList {"GET /host/info", records, "GET " + base() + "/status", "GET /host/info", records,
                                     "GET " + base() + "/status"}));
    EXPECT_EQ(statusOf(remote, "gh"), (ProjectCLIStatus {ProjectCLIStatus::SignedIn {QStringLiteral("octo"), {}}}));
}

TEST_F(RemoteProjectCLIsTest, AChangedRecordListReachesOnlyAServerProjectsDaemon)
{
    // Must cause no request: the exact list below has room for the server project's five alone.
    service.add(QStringLiteral("gh"), std::nullopt, local);
    service.add(QStringLiteral("gh"), std::nullopt, remote);
    // The change is sent, then the refresh after it sends the records before its read.
    ASSERT_TRUE(waitUntil([&] { return count("GET " + base() + "/status") == 1; }));
    const QString records = "PUT " + base() + R"( {"records":[{"agents":true,"id":"gh"}]})";
    // The first two requests send the change itself, and the last three are the refresh that
    // follows it.
    EXPECT_EQ(lines(), (QStringList {"GET /host/info", records, "GET /host/info", records, "GET " + base() + "/status"}));

    // Removing deletes the tool on the host, then sends the list without it.
    daemon.answer(base() + "/gh", {{200, "{}"}});
    ASSERT_TRUE(finished(service.remove(QStringLiteral("gh"), remote)));
    // One status read came from the addition, so the removal accounts for two more.
    ASSERT_TRUE(waitUntil([&] { return count("GET " + base() + "/status") == 3; })) << lines().join('\n').toStdString();
    // The addition took positions 0 to 4, so the removal starts at 5, with the host's info and
    // then the deletion.
    EXPECT_EQ(lines().mid(5, 2), (QStringList {"GET /host/info", "DELETE " + base() + "/gh"}));
    // Looked up anywhere in the list, since the empty list may be sent more than once after the
    // deletion.
    EXPECT_TRUE(lines().contains("PUT " + base() + R"( {"records":[]})"));
}

TEST_F(RemoteProjectCLIsTest, ASignInRunsOverTheHostsMasterWithTheToolsEnvironmentAndNoToken)
{
    record(remote, "vercel");
    record(remote, "gh");
    addHost();
    // An empty launch is how the service says that no sign-in can run. The tool's folder lies
    // under the host's home, so no command can be built without it.
    EXPECT_EQ(service.signInLaunch(QStringLiteral("vercel"), remote), ProjectCLIs::SignInLaunch {})
        << "before any status read the host's home is not known";

    ASSERT_TRUE(finished(service.refresh(remote)));
    EXPECT_EQ(service.signInLaunch(QStringLiteral("gh"), remote), ProjectCLIs::SignInLaunch {})
        << "a pasted-token tool has no sign-in command";
    const ProjectCLIs::SignInLaunch launch = service.signInLaunch(QStringLiteral("vercel"), remote);
    EXPECT_EQ(launch.executable, QStringLiteral("/usr/bin/ssh"));
    const HostRecord host = *HostRegistry::shared().host(QStringLiteral("host-1"));
    // The tools' folder is named after the project under the home the daemon reported, so two
    // projects on one host do not share logins.
    const QString folder = QStringLiteral("/home/dev/cli/") + uuidText(remote);
    const std::vector<ProjectCLIRecord> records = service.project(remote)->clis;
    // Taking the control socket path of the same host lets the sign-in use the connection that is
    // already open.
    QStringList expected = SSHConnection::baseArguments(host, SSHConnection::controlSocketPath(QStringLiteral("host-1")));
    // ssh gives a remote command no terminal unless -t asks for one, and -- ends the options
    // before the destination. The braces keep the whole script behind the cd, so nothing runs in
    // the wrong folder. VERCEL_TOKEN is unset so that a token already on the host does not stand
    // in for the login, and exec lets the tool replace the shell.
    expected << QStringLiteral("-t") << QStringLiteral("--") << QStringLiteral("dev@10.0.0.5")
             << "cd '/srv/app' && { " + ProjectCLIEnvironment::shellScript({}, records, folder, {}, false)
                    + "unset VERCEL_TOKEN\nexport PATH='/home/dev/.local/bin:/home/dev/.npm-global/bin:"
                      "/home/dev/.local/node/bin:'\"$PATH\"; exec env 'vercel' 'login' '--global-config' '"
                    + folder + "/vercel'; }";
    EXPECT_EQ(launch.arguments, expected);
    // The local ssh process gets this process's environment unchanged; the tool's variables travel
    // inside the remote command.
    EXPECT_EQ(launch.environment, processEnvironment());

    // The home is already known at this point, so the empty launch can come only from the missing
    // capability.
    daemon.capabilities(QStringList {});
    ASSERT_TRUE(finished(service.refresh(remote)));
    EXPECT_EQ(service.signInLaunch(QStringLiteral("vercel"), remote), ProjectCLIs::SignInLaunch {})
        << "a daemon that needs an update";
    // Makes the host usable again, so the next refusal has the user name as its one cause.
    daemon.capabilities(QStringList {RemoteProjectCLIs::capability});
    ASSERT_TRUE(finished(service.refresh(remote)));
    // Changes the registered host in place, so the launch must read the registry at the time of
    // the call. The name is refused even though the arguments carry --.
    HostRegistry::shared().hosts.back().user = QStringLiteral("-oProxyCommand=x");
    EXPECT_EQ(service.signInLaunch(QStringLiteral("vercel"), remote), ProjectCLIs::SignInLaunch {})
        << "a user ssh would read as an option";
}

TEST_F(RemoteProjectCLIsTest, ATerminalLoadsTheDaemonsEnvFileThatDeletesItself)
{
    // The request list further down starts with the next call's requests, so a project without
    // tools contacts nobody.
    EXPECT_EQ(terminal().kind, TerminalKind::none) << "no tools";
    record(remote, "gh");
    QTemporaryDir files;
    // A path with a space and a quote works only if the prefix quotes it properly for the shell.
    const QString path = files.filePath(QStringLiteral("env it's"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("export GH_CONFIG_DIR='/home/dev/cli/x/gh'\n");
    // Closing writes the buffered line to disk, which bash needs before it reads the file.
    file.close();
    daemon.reply(HostdRoutes::projectCLIEnvironmentFile(remote, false), HostdCLIEnvironmentFile {path}.toJson());

    const RemoteProjectCLIs::TerminalEnvironment environment = terminal();
    EXPECT_EQ(environment.kind, TerminalKind::file);
    EXPECT_EQ(environment.text, path);
    // The records go first so that the daemon builds the file from the current list. agents=0
    // matches the false in the route above, and no status is read for a terminal.
    EXPECT_EQ(lines(), (QStringList {"GET /host/info", "PUT " + base() + R"( {"records":[{"agents":true,"id":"gh"}]})",
                                     "PUT " + base() + "/env-file?agents=0"}));
    const QString output = runPrefix(RemoteProjectCLIs::terminalPrefix(environment), {});
    // The line breaks on both sides make this match a whole line of env's output and not part of a
    // longer value.
    EXPECT_TRUE(output.contains(QStringLiteral("\nGH_CONFIG_DIR=/home/dev/cli/x/gh\n"))) << output.toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(RemoteProjectCLIsTest, AnUnreachableDaemonGivesATokenFreeScriptAndTheNotice)
{
    record(remote, "gh");
    record(remote, "op");
    // From here the client lookup returns null, while the project and its records stay as they
    // were.
    online = false;
    const RemoteProjectCLIs::TerminalEnvironment unknownHome = terminal();
    EXPECT_EQ(unknownHome.kind, TerminalKind::script);
    // The main token variables are set to this placeholder, not unset, so the tools see a value
    // that stands for being signed out.
    const QString placeholder = shellQuoted(ProjectCLIEnvironment::signedOutToken);
    // With the home unknown there is no folder to point at, so the script has no GH_CONFIG_DIR
    // line and just neutralises variables that could bring in another login.
    EXPECT_EQ(unknownHome.text,
              "unset GH_ENTERPRISE_TOKEN\nunset GH_HOST\nunset GITHUB_ENTERPRISE_TOKEN\nunset GITHUB_TOKEN\n"
              "unset OP_CONNECT_HOST\nunset OP_CONNECT_TOKEN\n"
              "export GH_TOKEN="
                  + placeholder + "\nexport OP_SERVICE_ACCOUNT_TOKEN=" + placeholder + "\n")
        << "no pattern such as OP_SESSION_* is unset";
    EXPECT_TRUE(service.errors().value(remote).isEmpty()) << "the fallback is no error";

    // The preset variables play a login already present on the host. GH_HOST and GITHUB_TOKEN must
    // be gone afterwards, and GH_TOKEN must hold the placeholder.
    const QString output = runPrefix(RemoteProjectCLIs::terminalPrefix(unknownHome),
                                     {{"GH_HOST", "github.example"}, {"GITHUB_TOKEN", "mine"}, {"OP_SESSION_x", "s"}});
    // The notice has to come before env's output, so the user reads it ahead of anything the
    // terminal prints.
    EXPECT_TRUE(output.startsWith(QStringLiteral("Mirovanti: project CLI logins unavailable (hostd unreachable)\n")))
        << output.toStdString();
    EXPECT_TRUE(output.contains("\nGH_TOKEN=" + ProjectCLIEnvironment::signedOutToken + "\n"));
    EXPECT_FALSE(output.contains(QStringLiteral("GH_HOST=")));
    EXPECT_FALSE(output.contains(QStringLiteral("mine")));

    // Once a connection has told the home, the fallback is the tools' full environment without tokens.
    online = true;
    ASSERT_TRUE(finished(service.refresh(remote)));
    // The connection drops again after one refresh; the home it reported must be remembered, since
    // nobody can be asked now.
    online = false;
    const RemoteProjectCLIs::TerminalEnvironment knownHome = terminal();
    EXPECT_EQ(knownHome.kind, TerminalKind::script);
    const QString folder = QStringLiteral("/home/dev/cli/") + uuidText(remote);
    // The first argument, which would hold tokens, is empty: the folders are set up but no secret
    // is put into the script.
    EXPECT_EQ(knownHome.text, ProjectCLIEnvironment::shellScript({}, service.project(remote)->clis, folder, {}, false));
    EXPECT_TRUE(knownHome.text.contains("export GH_CONFIG_DIR='" + folder + "/gh'\n"));
    const QString loaded = runPrefix(RemoteProjectCLIs::terminalPrefix(knownHome), {{"GITHUB_TOKEN", "mine"}});
    EXPECT_TRUE(loaded.startsWith(QStringLiteral("Mirovanti: project CLI logins unavailable (hostd unreachable)\n")));
    EXPECT_TRUE(loaded.contains("\nGH_CONFIG_DIR=" + folder + "/gh\n")) << loaded.toStdString();
    EXPECT_FALSE(loaded.contains(QStringLiteral("mine")));
}

TEST_F(RemoteProjectCLIsTest, TheStoreOutlivingItsRemoteSideHearsTheConnectionIsGone)
{
    record(remote, "gh");
    {
        RemoteProjectCLIs shortLived;
        // Replaces the fixture's remote side, and the inner scope then destroys it while the
        // service still holds the link.
        service.installRemote(shortLived);
    }
    // The refresh must still finish, with an error and not a hang, though nobody is left to answer
    // it.
    ASSERT_TRUE(finished(service.refresh(remote)));
    EXPECT_EQ(service.errors().value(remote), QStringLiteral("CLI connection unavailable"));
    // The fixture's own remote side is still alive and online, but the service must not fall back
    // to it.
    EXPECT_TRUE(daemon.received().empty());
}

} // namespace
