// The ssh connection through the system's OpenSSH client against a private
// sshd on 127.0.0.1: its own host key, authorized key and server home. ssh
// takes ~/.ssh from the password database, so it runs through a wrapper that
// names the fixture's known hosts and no configuration or agent: nothing
// reads or writes the real home's ssh files. Skipped without an sshd. A
// project moves to the server through the real tar and ssh pipeline, and a
// server design is mirrored and exported through the tunnel.

#include "app/Harness/Remote/RemoteDesignActions.h"
#include "app/Host/HostdHttpClient.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/ProjectMover.h"
#include "app/Host/RemoteDesignMirror.h"
#include "app/Host/RemoteHost.h"
#include "app/Host/RemoteProjectCLIs.h"
#include "app/Host/SSHConnection.h"
#include "core/Design/DesignExport.h"
#include "core/Design/DesignMetadata.h"
#include "core/Host/HostFutures.h"
#include "core/Host/HostdFileMessages.h"
#include "core/Host/LocalHost.h"
#include "core/Terminal/TerminalSession.h"
#include "tests/support/FakeHostDaemon.h"
#include "tests/support/HostdFolder.h"
#include "tests/support/LocalSSHServer.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace realsshd_test {

// Runs SSHConnection and the classes built on it end to end, with a real sshd and a fake daemon as
// the far side. A HostRecord gives both ports: ssh logs in to the fixture's server, and the port
// that connect() returns leads through the tunnel to the fake daemon's scripted replies. Commands,
// file reads and moves go to the server home, which lies on the same disk, so the tests set up and
// check the far side with plain file calls. Connections are made through the fixture, which
// disconnects them at the end, and futures go through one of two helpers: one for a result, one
// for an expected failure.
bool writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions = {})
{
    QFile file(path);
    // A short write counts as a failure, the same as a file that can't be opened.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    // Closing flushes the buffered bytes before the mode is changed.
    file.close();
    // Empty permissions mean that the mode is left as the system created it.
    return permissions == QFile::Permissions() || file.setPermissions(permissions);
}

// A file that can't be opened reads as empty bytes, so the result alone doesn't tell a missing
// file from an empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString userName()
{
    // The entry points into storage that the next password lookup may overwrite, so the name is
    // copied out at once. A user without an entry gives an empty string.
    const passwd* entry = ::getpwuid(::getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

QString realHome()
{
    const passwd* entry = ::getpwuid(::getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_dir) : QString();
}

// Waits up to 30 seconds, then takes the result. A late future is noted as a failure but doesn't
// stop here: the await below still runs. A future that failed throws its HostError out of this
// call and so fails the test.
template <typename T> T settled(QFuture<T> future)
{
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 30000));
    return awaitHostResult(future);
}

// The counterpart of settled() for futures that should fail: it returns the HostError's message. A
// future that succeeds gives a marker text, so a comparison with the expected message fails
// readably. Other exception types pass through.
template <typename T> QString failureOf(QFuture<T> future)
{
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 30000));
    try {
        awaitHostResult(future);
    } catch (const HostError& error) {
        return error.message();
    }
    return QStringLiteral("<no failure>");
}

// Each test gets its own server, daemon and runtime folder. TearDown also runs after a skip or a
// failed SetUp, when the list of connections is still empty.
class SSHRealServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo(LocalSSHServer::sshd).isExecutable())
            SKIP_MISSING(std::string("no ") + LocalSSHServer::sshd.toStdString());
        ASSERT_TRUE(runtime.isValid());
        // Set before a connection is made and unset only after they are all disconnected, so they
        // see the same runtime folder for their whole life.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        // start() reports trouble as text; an empty text means the server is up.
        const QString problem = server.start();
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        realSSH = QFileInfo(realHome() + QStringLiteral("/.ssh"));
    }
    void TearDown() override
    {
        // The list also holds connections that never logged in and ones a test has already
        // disconnected, so disconnect() must resolve for those too.
        for (const auto& connection : connections)
            settled(connection->disconnect());
        qunsetenv("XDG_RUNTIME_DIR");
        // The real home's ssh files are as they were.
        const QFileInfo now(realHome() + QStringLiteral("/.ssh"));
        EXPECT_EQ(now.exists(), realSSH.exists());
        if (now.exists())
            EXPECT_EQ(now.lastModified(), realSSH.lastModified());
    }

    // The key names a file in the server's folder, so a test can pick one that the server refuses.
    // The user is the one running the test, taken from the password database.
    HostRecord record(const QString& key = QStringLiteral("id_client")) const
    {
        HostRecord host {QStringLiteral("sshd"), QStringLiteral("Local sshd"), QStringLiteral("127.0.0.1"), userName()};
        host.sshPort = server.port();
        // The tunnel's far end is the fake daemon, which listens on this same machine.
        host.hostdPort = daemon.address().port();
        host.sshKeyPath = server.path(key);
        return host;
    }
    // The ssh path chooses the wrapper, and with it the known hosts. The connection is kept in the
    // list as well as returned, so TearDown reaches it even when a test stops early.
    std::shared_ptr<SSHConnection> make(const HostRecord& host, const QString& ssh)
    {
        SSHConnection::Options options;
        options.sshPath = ssh;
        auto connection = std::make_shared<SSHConnection>(host, LocalHost::shared(), options);
        connections.push_back(connection);
        return connection;
    }

    QTemporaryDir runtime;
    LocalSSHServer server;
    FakeHostDaemon daemon;
    QFileInfo realSSH;
    // Declared last and so destroyed first, while the server and the daemon still exist.
    std::vector<std::shared_ptr<SSHConnection>> connections;
};

TEST_F(SSHRealServerTest, TheMasterCarriesTheDaemonCommandsFileReadsAndForwards)
{
    const std::shared_ptr<SSHConnection> connection = make(record(), server.ssh());
    // The result is the local port of the tunnel to the daemon.
    const int port = settled(connection->connect());

    // The daemon behind the tunnel serves the server's files.
    const HostFileAttributes folder(HostFileKind::Directory, 0, std::nullopt, 0755);
    daemon.reply(HostdRoutes::listDirectory(QStringLiteral("/srv/app")),
                 Json::array({HostFileEntry {QStringLiteral("src"), QStringLiteral("/srv/app/src"), folder}.toJson()}));
    // The client is given the tunnel's port, not the daemon's own address, so a scripted reply can
    // arrive only through ssh.
    auto client = std::make_shared<HostdHttpClient>(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), QStringLiteral("t"));
    auto host = std::make_shared<RemoteHost>(QStringLiteral("sshd"), client, connection);
    const std::vector<HostFileEntry> listed = settled(host->listDirectory(QStringLiteral("/srv/app")));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].path, QStringLiteral("/srv/app/src"));
    host->close();

    const QByteArray token(64, 'c');
    QDir(server.serverHome()).mkpath(QStringLiteral(".config/mirovanti"));
    // The file ends in a newline but the value expected below doesn't: readRemoteFile() drops it.
    // The tilde in its path stands for the server home, not the real one.
    ASSERT_TRUE(writeFile(server.serverHome() + QStringLiteral("/.config/mirovanti/mac-token"), token + '\n'));
    EXPECT_EQ(settled(connection->readRemoteFile(QStringLiteral("~/.config/mirovanti/mac-token"))), QString::fromLatin1(token));

    // A plain listener serves as the target of a second forward over the same master.
    QTcpServer second;
    ASSERT_TRUE(second.listen(QHostAddress::LocalHost));
    const int local = settled(connection->forward(second.serverPort(), std::nullopt));
    QTcpSocket reaching;
    reaching.connectToHost(QHostAddress::LocalHost, quint16(local));
    EXPECT_TRUE(waitUntil([&] { return second.hasPendingConnections(); }));
    // Cancelling takes the same pair of ports that the forward was made with.
    settled(connection->cancelForward(local, second.serverPort()));
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, quint16(local));
    // The listener behind the forward is still up, so a refused connection shows that ssh itself
    // stopped listening on the local port.
    EXPECT_TRUE(waitUntil([&] { return late.error() == QAbstractSocket::ConnectionRefusedError; }));

    // A command that ends with a nonzero status is a result, not a failure: the future resolves
    // with 3 instead of throwing.
    EXPECT_EQ(settled(connection->runRemote(QStringLiteral("exit 3"), std::chrono::seconds(20))).status,
              (HostExitStatus {3, HostExitStatus::Reason::Exit}));

    // Read before the disconnect, because the connection no longer gives a pid afterwards and the
    // check that the process ended needs it.
    const qint32 master = *connection->masterPid();
    settled(connection->disconnect());
    EXPECT_FALSE(connection->masterPid());
    // The process may take a moment to vanish, so this polls instead of checking once.
    EXPECT_TRUE(waitUntil([&] { return processGone(master); }));
    EXPECT_FALSE(QFileInfo::exists(connection->controlPath()));
}

TEST_F(SSHRealServerTest, ARefusedLoginOrAnUnknownHostIsTheMastersOwnLine)
{
    // The server doesn't accept this key, and the message is ssh's own line with the user and host
    // in front.
    EXPECT_EQ(failureOf(make(record(QStringLiteral("id_wrong")), server.ssh())->connect()),
              userName() + QStringLiteral("@127.0.0.1: Permission denied (publickey)."));
    // An unknown host key is never accepted.
    EXPECT_EQ(failureOf(make(record(), server.sshKnowingNoHost())->connect()),
              QStringLiteral("Host key verification failed. Connect once with ssh -p %1 %2@127.0.0.1 in a terminal to "
                             "trust this server's key, then Connect again.")
                  .arg(server.port())
                  .arg(userName()));
    // The refused attempt didn't record the server's key either.
    EXPECT_TRUE(readFile(server.path(QStringLiteral("known_none"))).isEmpty());
}

TEST_F(SSHRealServerTest, AProjectToolSignsInOnTheServerInItsFolderWithItsPathAndNoToken)
{
    const HostRecord host = record();
    // The master is up before the launch is built. The launch names /usr/bin/ssh itself, not the
    // fixture's wrapper.
    settled(make(host, server.ssh())->connect());
    HostRegistry::shared().hosts.push_back(host);
    // The shared registry outlives this test. The guard removes the last host, so nothing else may
    // be appended while the test runs.
    const auto forget = qScopeGuard([] { HostRegistry::shared().hosts.pop_back(); });

    // A fake vercel in the server home's tool folder notes what it sees.
    const QString home = server.serverHome();
    // The space in the folder's name checks that the path is quoted on its way through the remote
    // shell.
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/.local/bin")) && QDir().mkpath(home + QStringLiteral("/my app")));
    // The script needs its execute bit to be found as a command. ${VERCEL_TOKEN-none} gives "none"
    // only when the variable is unset; a variable set to nothing would leave "token=" and fail the
    // check below.
    ASSERT_TRUE(writeFile(home + QStringLiteral("/.local/bin/vercel"),
                          "#!/bin/sh\n{ echo \"cwd=$(pwd)\"; echo \"path=$PATH\"; echo \"token=${VERCEL_TOKEN-none}\"; "
                          "echo \"args=$*\"; } > \"$HOME/seen\"\n",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    Project project;
    project.id = QUuid::createUuid();
    project.hostID = host.id;
    project.path = home + QStringLiteral("/my app");
    project.clis = {ProjectCLIRecord {QStringLiteral("vercel")}};
    RemoteProjectCLIs tools;
    tools.install({.project = [project](const QUuid& id) { return id == project.id ? std::optional(project) : std::nullopt; }});
    const auto client = std::make_shared<HostdHttpClient>(daemon.address(), QStringLiteral("t"));
    // These requests go straight to the daemon, without the tunnel; ssh carries just the sign-in
    // itself.
    tools.client = [client](const QString&) { return client; };
    const HostdInfo info {HostInfo(host.id, host.displayName, QStringLiteral("Linux"), QStringLiteral("x86_64"), home),
                          QStringLiteral("e1"), 1, QStringList {RemoteProjectCLIs::capability}};
    daemon.reply(HostdRoutes::info(), info.toJson());
    const QString clis = QStringLiteral("/projects/") + uuidText(project.id) + QStringLiteral("/clis");
    daemon.answer(clis, {{200, "{}"}});
    daemon.answer(clis + QStringLiteral("/status"), {{200, "{}"}});
    // This has to come before signInLaunch(), which builds the tool's config path from the home
    // that the daemon reports.
    settled(tools.status(project.id)); // tells the home

    const RemoteProjectCLIs::Launch launch = tools.signInLaunch(QStringLiteral("vercel"), project.id);
    ASSERT_EQ(launch.executable, QStringLiteral("/usr/bin/ssh"));
    TerminalSession terminal;
    std::vector<std::optional<int>> ended;
    QObject::connect(&terminal, &TerminalSession::processEnded, [&](std::optional<int> status) { ended.push_back(status); });
    terminal.start({launch.executable, launch.arguments, launch.environment, QDir::homePath()});
    // The status list stays empty until the process ends, so its first entry is the exit that
    // matters.
    ASSERT_TRUE(waitUntil([&] { return !ended.empty(); }, 30000));
    EXPECT_EQ(ended.front(), 0) << terminal.screen().text().toStdString();
    const QStringList seen = QString::fromUtf8(readFile(home + QStringLiteral("/seen"))).split(QLatin1Char('\n'));
    // Four lines with a final newline split into five parts, the last one empty. Fewer than four
    // would make the indexing below read past the end.
    ASSERT_GE(seen.size(), 4) << terminal.screen().text().toStdString();
    EXPECT_EQ(seen[0], QStringLiteral("cwd=") + home + QStringLiteral("/my app"));
    // Just the front of the path is compared, since the rest depends on the server. The server
    // home's tool folders come first, so the fake vercel wins over an installed one.
    EXPECT_TRUE(seen[1].startsWith(QStringLiteral("path=") + home + QStringLiteral("/.local/bin:") + home
                                   + QStringLiteral("/.npm-global/bin:") + home + QStringLiteral("/.local/node/bin:")))
        << seen[1].toStdString();
    EXPECT_EQ(seen[2], QStringLiteral("token=none"));
    // The config folder carries the project's id, which keeps one project's sign-in apart from
    // another's.
    EXPECT_EQ(seen[3], QStringLiteral("args=login --global-config ") + home + QStringLiteral("/cli/") + uuidText(project.id)
                           + QStringLiteral("/vercel"));
}

} // namespace realsshd_test

namespace realsshd_test {

// A link's target as it is written.
QByteArray linkText(const QString& path)
{
    char target[4096];
    // readlink() writes no terminating zero, so the length it returns bounds the bytes. It is
    // negative on failure, which gives empty bytes.
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
    return length < 0 ? QByteArray() : QByteArray(target, int(length));
}

// Every entry below a folder but those under an excluded name: its kind and
// bytes, or a link's target.
QMap<QString, QByteArray> movedTree(const QString& root)
{
    QMap<QString, QByteArray> entries;
    // The System filter also lists links whose target is missing. Links to folders are listed but
    // not entered, since following them isn't asked for.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString relative = QDir(root).relativeFilePath(info.filePath());
        // Whole path parts are compared: app/node_modules/x.js is left out, while a folder called
        // node_modules2 would stay.
        if (relative.split(QLatin1Char('/')).contains(QStringLiteral("node_modules")))
            continue;
        // The link test must come first, because isDir() follows links: deep-link would otherwise
        // count as a folder and its target would go unchecked.
        entries.insert(relative, info.isSymLink() ? "link " + linkText(info.filePath())
                                 : info.isDir()   ? QByteArray("folder")
                                                  : "file " + readFile(info.filePath()));
    }
    return entries;
}

TEST_F(SSHRealServerTest, AProjectMovesThroughTheRealTarAndSSHIntoTheServerHome)
{
    if (!QFileInfo(QStringLiteral("/usr/bin/bsdtar")).isExecutable())
        SKIP_MISSING("no /usr/bin/bsdtar");
    const HostRecord host = record();
    const std::shared_ptr<SSHConnection> ssh = make(host, server.ssh());
    settled(ssh->connect());

    QTemporaryDir local;
    const QString project = local.filePath(QStringLiteral("shop"));
    QByteArray binary;
    // Three mebibytes of a pattern that repeats after 251 bytes: 0, 138, 25 and so on. The product
    // passes the range of a 32-bit int, hence the qint64.
    for (int i = 0; i < 3 * 1024 * 1024; ++i)
        binary += char((qint64(i) * 7919) % 251);
    // The empty folder has to arrive although no file brings it along, and node_modules appears at
    // two depths to check that both are left out.
    ASSERT_TRUE(QDir().mkpath(project + QStringLiteral("/src/deep/er")) && QDir().mkpath(project + QStringLiteral("/empty"))
                && QDir().mkpath(project + QStringLiteral("/node_modules/pkg")) && QDir().mkpath(project + QStringLiteral("/app/node_modules")));
    ASSERT_TRUE(writeFile(project + QStringLiteral("/src/deep/er/data.bin"), binary));
    // Both kinds of quotes and a space in one name test the quoting along the pipeline.
    ASSERT_TRUE(writeFile(project + QStringLiteral("/src/it's \"quoted\".ts"), "export {}\n"));
    ASSERT_TRUE(writeFile(project + QStringLiteral("/node_modules/pkg/index.js"), "module.exports = 1\n"));
    ASSERT_TRUE(writeFile(project + QStringLiteral("/app/node_modules/x.js"), "x\n"));
    // The target is relative to the link's own folder, and the move has to keep that text
    // unchanged.
    ASSERT_TRUE(QFile::link(QStringLiteral("src/deep"), project + QStringLiteral("/deep-link")));

    const QString home = server.serverHome();
    const QString destination = home + QStringLiteral("/apps/shop");
    // The home given here is what turns ~/apps/shop into the absolute destination.
    daemon.reply(HostdRoutes::info(), HostdInfo {HostInfo(host.id, host.displayName, QStringLiteral("Linux"),
                                                          QStringLiteral("x86_64"), home),
                                                 QStringLiteral("e1"), 1, std::nullopt}
                                          .toJson());
    // The destination must look free to the mover, so asking for it answers that nothing is there.
    daemon.refuse(HostdRoutes::stat(destination), HostError::notFound(destination));
    daemon.answer(HostdRoutes::makeDirectory(home + QStringLiteral("/apps"), true), {{200, "{}"}});
    // The project's id isn't fixed here, so a PUT below /projects/ is accepted by its prefix.
    // Other unscripted requests get no answer from this function.
    daemon.unscripted = [](const HttpRequest& request) -> std::optional<FakeHostDaemon::Answer> {
        if (request.method == QLatin1String("PUT") && request.target.startsWith(QLatin1String("/projects/")))
            return FakeHostDaemon::Answer {200, "{}"};
        return std::nullopt;
    };
    // The daemon's answer to the folder request is only scripted and creates nothing, so the
    // parent folder is made here for tar to unpack into.
    QDir().mkpath(home + QStringLiteral("/apps"));

    auto client = std::make_shared<HostdHttpClient>(daemon.address(), QStringLiteral("t"));
    auto remote = std::make_shared<RemoteHost>(host.id, client, ssh);
    QTemporaryDir hosts;
    // A registry of its own, stored in a temporary folder, keeps this host out of the shared one.
    // It is handed the connection and a connected state directly.
    HostRegistry registry(hosts.filePath(QStringLiteral("hosts.json")));
    registry.connections.insert(host.id, ssh);
    registry.setConnection(host.id, {HostConnectionState::Kind::connected, {}}, remote);
    // The lookups are shared by the whole process, so they are cleared for this test and put back
    // by the guard, also when an assertion ends it early.
    const ProjectMover::Lookups saved = ProjectMover::lookups();
    ProjectMover::lookups() = {};
    const auto restore = qScopeGuard([&] {
        ProjectMover::lookups() = saved;
        remote->close();
    });
    ProjectMover mover(nullptr, &registry, LocalHost::shared());
    mover.programs.ssh = server.ssh();
    Project moving;
    moving.name = QStringLiteral("shop");
    moving.path = project;

    const MoveResult result = settled(mover.move(moving, host.id, QStringLiteral("~/apps/shop")));
    EXPECT_EQ(result.destination, destination);
    // The excluded name is reported once, although the project holds two such folders.
    EXPECT_EQ(result.excludedPresent, QStringList {QStringLiteral("node_modules")});
    const QMap<QString, QByteArray> copied = movedTree(destination);
    // The names are compared first, so a mismatch prints which entries differ. The contents are
    // compared as one bool, which keeps megabytes of bytes out of the output.
    EXPECT_EQ(copied.keys(), movedTree(project).keys());
    EXPECT_TRUE(copied == movedTree(project));
    EXPECT_EQ(copied.value(QStringLiteral("deep-link")), QByteArray("link src/deep"));
    // movedTree() skips these folders on both sides, so the comparison above can't notice them and
    // they are checked by path.
    EXPECT_FALSE(QFileInfo::exists(destination + QStringLiteral("/node_modules")));
    EXPECT_FALSE(QFileInfo::exists(destination + QStringLiteral("/app/node_modules")));
    // The project is the one visible entry, so no partly unpacked folder is left beside it.
    EXPECT_EQ(QDir(home + QStringLiteral("/apps")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList {QStringLiteral("shop")});
    EXPECT_EQ(mover.progress().filesDone, ProjectMover::plan(project).entryCount);
}

// The daemon behind the tunnel serves the server home's own files.
TEST_F(SSHRealServerTest, AServerDesignIsMirroredAndExportedThroughTheTunnel)
{
    // The local variable hides the method of the same name, hence the explicit this.
    const HostRecord record = this->record();
    const std::shared_ptr<SSHConnection> connection = make(record, server.ssh());
    const int port = settled(connection->connect());
    HostdFolder files(daemon, QString());
    daemon.greetEvents();

    // The canonical path has links resolved, so a linked temporary folder can't make two spellings
    // of one file differ.
    const QString work = QDir(server.serverHome()).canonicalPath() + QStringLiteral("/work");
    const QString designRoot = work + QStringLiteral("/.mirovanti/design/landing");
    DesignMetadata design;
    design.id = QUuid::createUuid();
    design.name = QStringLiteral("landing");
    design.created = design.updated = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    const QByteArray artboard = "export default function Home() {\n  return <main>Landing</main>;\n}\n";
    const QByteArray pages = R"({"version":1,"pages":[{"name":"Home","artboard":"artboards/home.tsx","device":"desktop"}]})";
    // Bigger than one read: it comes in ranges.
    QByteArray index = "[" + QByteArray(int(RemoteDesignMirror::rangeLength) + 100, ' ') + "]";
    for (const char* folder : {"/artboards", "/sessions", "/.local"})
        ASSERT_TRUE(QDir().mkpath(designRoot + QLatin1String(folder)));
    ASSERT_TRUE(writeFile(designRoot + QStringLiteral("/design.json"), design.encoded()));
    ASSERT_TRUE(writeFile(designRoot + QStringLiteral("/artboards/home.tsx"), artboard));
    ASSERT_TRUE(writeFile(designRoot + QStringLiteral("/pages.json"), pages));
    ASSERT_TRUE(writeFile(designRoot + QStringLiteral("/sessions/index.json"), index));
    // Never mirrored: the design's private notes and its sessions' own files.
    ASSERT_TRUE(writeFile(designRoot + QStringLiteral("/.local/notes"), "private"));
    ASSERT_TRUE(writeFile(designRoot + QStringLiteral("/sessions/abc.json"), "{}"));

    auto client = std::make_shared<HostdHttpClient>(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), QStringLiteral("t"));
    auto host = std::make_shared<RemoteHost>(record.id, client, connection);
    // Closes the host on every way out of the test, including a failed ASSERT.
    const auto close = qScopeGuard([&] { host->close(); });
    const WorkDesignContext context(QUuid::createUuid(), host->id(), work, design.id, designRoot);
    RemoteDesignActions actions(host);

    // One pass publishes the design's files into the mirror's cache folder.
    const QString root = settled(actions.preparePresentation(context));
    // The lookup by context and host yields the mirror that the actions just filled, which is why
    // its root and revision can be checked here.
    const RemoteDesignMirror& mirror = RemoteDesignMirror::mirror(context, host);
    EXPECT_EQ(root, mirror.root());
    EXPECT_EQ(QFileInfo(root).path(), RemoteDesignMirror::cacheDirectory(context));
    EXPECT_EQ(mirror.revision(), 1);
    EXPECT_FALSE(mirror.stale());
    // The private notes and abc.json are absent from this list, so mirroring either would break
    // the comparison.
    const QMap<QString, QByteArray> mirrored {{QStringLiteral("artboards"), "folder"},
                                             {QStringLiteral("artboards/home.tsx"), "file " + artboard},
                                             {QStringLiteral("design.json"), "file " + design.encoded()},
                                             {QStringLiteral("pages.json"), "file " + pages},
                                             {QStringLiteral("sessions"), "folder"},
                                             {QStringLiteral("sessions/index.json"), "file " + index}};
    EXPECT_EQ(movedTree(root).keys(), mirrored.keys());
    EXPECT_TRUE(movedTree(root) == mirrored);
    // The files came through the tunnel from the daemon, the index in two ranges.
    QMap<QString, int> reads;
    // Reads are counted by the path in the query, decoded because it is escaped in the request's
    // target. A file fetched in ranges counts once for each range.
    for (const FakeHostDaemon::Received& received : daemon.received())
        if (received.request.target.startsWith(QLatin1String("/fs/read?")))
            ++reads[HostdQuery::decode(received.request.target.section(QLatin1Char('?'), 1)).value(QStringLiteral("path"))];
    for (const char* file : {"/artboards/home.tsx", "/design.json", "/pages.json"})
        EXPECT_GE(reads.value(designRoot + QLatin1String(file)), 1) << file;
    EXPECT_EQ(reads.value(designRoot + QStringLiteral("/sessions/index.json")), 2);
    EXPECT_EQ(reads.value(designRoot + QStringLiteral("/.local/notes")) + reads.value(designRoot + QStringLiteral("/sessions/abc.json")), 0);

    // The export lands its page in the server's Work folder, outside the design catalog.
    DesignExport::Options options;
    // With one page chosen and the theme left out, the plan holds exactly one file:
    // artboards/home.tsx becomes design/home.tsx.
    options.pages = {QStringLiteral("artboards/home.tsx")};
    options.includeTheme = false;
    const DesignExportPlan plan = settled(actions.planExport(context, options));
    ASSERT_EQ(plan.files.size(), 1u);
    EXPECT_EQ(plan.files[0].relative, QStringLiteral("design/home.tsx"));
    EXPECT_EQ(plan.files[0].action, DesignExportPlan::Item::Action::create);
    // Planning and writing are separate steps: the plan marks the file as new, and exportPlan()
    // then carries out that same plan.
    const DesignExport::Report report = settled(actions.exportPlan(context, plan));
    EXPECT_EQ(report.written, QStringList {QStringLiteral("design/home.tsx")});
    EXPECT_TRUE(report.skipped.isEmpty());
    const QByteArray exported = readFile(work + QStringLiteral("/design/home.tsx"));
    EXPECT_EQ(exported, DesignExport::contents(plan.files[0], plan));
    // Checks for real page text as well, since the comparison above would also hold if both sides
    // were empty.
    EXPECT_TRUE(exported.contains("Landing")) << exported.constData();
    // Hidden entries are listed too, so a leftover whose name starts with a dot would show up.
    EXPECT_EQ(QDir(work + QStringLiteral("/design")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList {QStringLiteral("home.tsx")})
        << "no temporary file is left beside it";
}

} // namespace realsshd_test
