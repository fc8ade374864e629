// The ssh control connection against the fake ssh of tests/fakes: a master
// bound to a real control socket, real forwards, commands run by sh.

#include "app/Host/SSHConnection.h"
#include "app/Host/PortForwardTable.h"
#include "core/Host/HostFutures.h"
#include "core/Host/LocalHost.h"
#include "core/System/ProcessTable.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Tests SSHConnection at two levels: its static helpers for paths, arguments and destinations are
// checked without a process, and whole connections run a fake ssh program. The fixture gives that
// program its log, its home folder and its mode through environment variables, so these have to be
// set before a connection starts it. Much is proved by counting the log: a line with an argument
// list stands for one run of ssh, and an unchanged count shows that a call was refused before ssh
// was reached. Every connection made through the fixture is disconnected at the end of its test.
HostRecord sshRecord(const QString& id = QStringLiteral("prod"))
{
    return HostRecord {.id = id, .displayName = id, .address = QStringLiteral("h"), .user = QStringLiteral("u"),
                       .sshPort = 22, .hostdPort = 8788};
}

// Success yields a marker text in place of a message, so a test that expects a certain failure
// also notices when there was none.
template <typename T> QString failureOf(QFuture<T> future)
{
    try {
        awaitHostResult(future);
    } catch (const HostError& error) {
        return error.message();
    }
    return QStringLiteral("<no failure>");
}

class SSHConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid() && serverHome.isValid());
        // The control folder is placed below XDG_RUNTIME_DIR, so pointing this at a temporary
        // folder keeps the tests away from the sockets of real connections.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        qputenv("FAKE_SSH_LOG", logPath().toUtf8());
        qputenv("FAKE_SSH_HOME", serverHome.path().toUtf8());
        // Without a mode the fake master behaves well; a test that wants a failure sets the mode
        // itself.
        qunsetenv("FAKE_SSH_MASTER");
    }
    void TearDown() override
    {
        // Each disconnect is awaited before the environment changes and before the temporary
        // folders, with the sockets in them, are deleted.
        for (const auto& connection : connections)
            awaitHostResult(connection->disconnect());
        qunsetenv("XDG_RUNTIME_DIR");
        qunsetenv("FAKE_SSH_MASTER");
    }

    std::shared_ptr<SSHConnection> make(HostRecord record = sshRecord(), SSHConnection::Options options = {})
    {
        options.sshPath = fake(QStringLiteral("ssh"));
        auto connection = std::make_shared<SSHConnection>(std::move(record), LocalHost::shared(), options);
        // The fixture keeps its own reference, so that TearDown also reaches connections a test
        // made in passing and did not store.
        connections.push_back(connection);
        return connection;
    }
    QString logPath() const { return runtime.filePath(QStringLiteral("ssh.log")); }
    // The argument lists of every ssh run so far, and the signals masters received.
    QStringList logLines() const
    {
        QFile file(logPath());
        // No log file means that ssh has not run yet, and both counts are then 0.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    qsizetype masterRuns() const
    {
        const QStringList lines = logLines();
        // The quotes belong to the pattern: only an argument that is exactly -M counts, not one
        // that merely contains these characters.
        return std::count_if(lines.begin(), lines.end(), [](const QString& line) { return line.contains(QLatin1String("\"-M\"")); });
    }
    qsizetype sshRuns() const
    {
        const QStringList lines = logLines();
        // Argument lists are logged as JSON arrays and received signals as objects, so the opening
        // bracket tells the runs apart from the signals.
        return std::count_if(lines.begin(), lines.end(), [](const QString& line) { return line.startsWith('['); });
    }

    QTemporaryDir runtime;
    QTemporaryDir serverHome;
    std::vector<std::shared_ptr<SSHConnection>> connections;
};

} // namespace

TEST(SSHConnectionPaths, SocketPathsFitTheBudgetAndNeverCollide)
{
    const QString folder = QStringLiteral("/run/user/0/mirovanti-ssh");
    // Capitals become small letters, and the space and the underscore are dropped. When nothing is
    // left, as with an empty id or "!!!", the name falls back to "host".
    EXPECT_EQ(SSHConnection::controlSocketPath(QStringLiteral("Prod Server_1"), folder), folder + "/prodserver1.ctl");
    EXPECT_EQ(SSHConnection::controlSocketPath(QString(), folder), folder + "/host.ctl");
    EXPECT_EQ(SSHConnection::controlSocketPath(QStringLiteral("!!!"), folder), folder + "/host.ctl");
    const QString twenty = QStringLiteral("abcdefghij0123456789");
    // Twenty characters are within the limit of 24, so the name stays as it is, without a suffix.
    EXPECT_EQ(SSHConnection::controlSocketPath(twenty, folder), folder + "/" + twenty + ".ctl");

    // Two 30-character ids alike in their first 24 characters.
    const QString first = QStringLiteral("abcdefghijklmnopqrstuvwx-srv-a");
    const QString second = QStringLiteral("abcdefghijklmnopqrstuvwx-srv-b");
    ASSERT_EQ(first.size(), 30);
    // A long id is cut to 15 characters, a hyphen and 8 more, which makes 24. Since the two ids
    // differ only in their last character, the final 8 must depend on the whole id and not just on
    // the part that is kept.
    const QString firstPath = SSHConnection::controlSocketPath(first, folder);
    EXPECT_NE(firstPath, SSHConnection::controlSocketPath(second, folder));
    EXPECT_EQ(QFileInfo(firstPath).completeBaseName().size(), 24);
    EXPECT_TRUE(QFileInfo(firstPath).completeBaseName().startsWith(QStringLiteral("abcdefghijklmno-")));

    // A folder of 64 bytes leaves room for 17 characters and an 86-byte path.
    const QString roomy = QStringLiteral("/") + QString(49, QLatin1Char('t')) + QStringLiteral("/mirovanti-ssh");
    ASSERT_EQ(roomy.size(), 64);
    // The folder's 64 bytes, a slash, 17 characters and ".ctl" add up to 64 + 1 + 17 + 4 = 86. The
    // name is shortened to keep the path within that, because the address of a Unix socket has
    // room for a short path only.
    const QString seventeen = SSHConnection::controlSocketPath(first, roomy);
    EXPECT_EQ(QFileInfo(seventeen).completeBaseName().size(), 17);
    EXPECT_EQ(seventeen.toUtf8().size(), 86);

    // This folder has 81 bytes, so the slash and ".ctl" alone use up the 86. The name still does
    // not shrink below 8 characters, and the path grows to 94 bytes instead: telling hosts apart
    // comes before the budget.
    const QString cramped = QStringLiteral("/") + QString(80, QLatin1Char('t'));
    const QString eight = QFileInfo(SSHConnection::controlSocketPath(first, cramped)).completeBaseName();
    EXPECT_EQ(eight.size(), 8);
    EXPECT_NE(eight, QFileInfo(SSHConnection::controlSocketPath(second, cramped)).completeBaseName());
}

TEST(SSHConnectionPaths, WithoutARuntimeFolderTheTemporaryFolderHoldsOneOfOurOwn)
{
    // The variable belongs to the whole test process, so its value is put back at the end. An
    // empty value and an unset one look the same here, and both are restored as unset.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    // The user's number is part of the name because the temporary folder is commonly shared
    // between users.
    EXPECT_EQ(SSHConnection::controlFolder(), QDir::tempPath() + "/mirovanti-ssh-" + QString::number(getuid()));
    qputenv("XDG_RUNTIME_DIR", "/run/user/7");
    EXPECT_EQ(SSHConnection::controlFolder(), QStringLiteral("/run/user/7/mirovanti-ssh"));
    if (saved.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", saved);
}

TEST(SSHConnectionPaths, BuildersPutTheTargetAfterDoubleDash)
{
    HostRecord record = sshRecord();
    const QStringList master = SSHConnection::masterArguments(record, QStringLiteral("/c.ctl"), 54321);
    // The "--" ends ssh's options, so what follows is taken as the destination even if it begins
    // with a hyphen.
    EXPECT_EQ(master.mid(master.size() - 4),
              (QStringList {"-L", "127.0.0.1:54321:127.0.0.1:8788", "--", "u@h"}));
    // ExitOnForwardFailure makes ssh exit when it cannot set up the tunnel, instead of staying
    // connected without one; the retry on another port builds on that. ControlPersist=no keeps the
    // master from living on in the background.
    EXPECT_EQ(master.mid(0, 6), (QStringList {"-N", "-M", "-o", "ControlPersist=no", "-o", "ExitOnForwardFailure=yes"}));
    const QStringList forward
        = SSHConnection::forwardArguments(record, QStringLiteral("/c.ctl"), QStringLiteral("forward"), 3000, 3000);
    EXPECT_EQ(forward.mid(forward.size() - 6),
              (QStringList {"-O", "forward", "-L", "127.0.0.1:3000:127.0.0.1:3000", "--", "u@h"}));
    const QStringList check = SSHConnection::controlArguments(record, QStringLiteral("/c.ctl"), QStringLiteral("check"));
    EXPECT_EQ(check.mid(check.size() - 4), (QStringList {"-O", "check", "--", "u@h"}));

    // ssh joins the words after the target with spaces into the remote shell's text.
    struct Case {
        QString path;
        QString remoteText;
    };
    // The tilde stays outside the quotes, since a quoted one would not be expanded by the remote
    // shell. The rest is put in single quotes, and a quote within it closes them, adds an escaped
    // quote and opens them again: a b'c becomes 'a b'\''c'. A path without a tilde is quoted as a
    // whole.
    for (const Case& c : {Case {"~/.config/mirovanti/mac-token", "cat -- ~/'.config/mirovanti/mac-token'"},
                          Case {"~/a b'c", R"(cat -- ~/'a b'\''c')"}, Case {"/etc/x y", "cat -- '/etc/x y'"}}) {
        const QStringList read = SSHConnection::readFileArguments(record, QStringLiteral("/c.ctl"), c.path);
        const qsizetype target = read.indexOf(QStringLiteral("u@h"));
        ASSERT_EQ(read[target - 1], QStringLiteral("--"));
        EXPECT_EQ(read.mid(target + 1).join(QLatin1Char(' ')), c.remoteText);
    }

    record.sshKeyPath = QStringLiteral("/k");
    // Ten arguments come before the key, so dropping them leaves just the pair that sshKeyPath
    // adds.
    EXPECT_EQ(SSHConnection::baseArguments(record, QStringLiteral("/c.ctl")).mid(10), (QStringList {"-i", "/k"}));
}

TEST(SSHConnectionPaths, UnsafeDestinationsAreNamed)
{
    const QString address = QStringLiteral("Address must not start with \"-\" or contain spaces.");
    const QString user = QStringLiteral("User must not start with \"-\" or contain spaces.");
    struct Case {
        QString address;
        QString user;
        std::optional<QString> problem;
    };
    // A leading hyphen would let the value pass for an option of ssh. Spaces include tabs and line
    // breaks, as "u\tx" and "h\n" show. An empty user is allowed.
    for (const Case& c : {Case {"-oProxyCommand=x", "u", address}, Case {"a b", "u", address},
                          Case {"h\n", "u", address}, Case {"h", "-l", user}, Case {"h", "u\tx", user},
                          Case {"h", "", std::nullopt}, Case {"host.example", "dev", std::nullopt}}) {
        HostRecord record = sshRecord();
        record.address = c.address;
        record.user = c.user;
        EXPECT_EQ(SSHConnection::destinationProblem(record), c.problem) << c.address.toStdString();
    }
}

TEST_F(SSHConnectionTest, ConnectsOnceThroughAPrivateFolder)
{
    auto connection = make();
    const int port = awaitHostResult(connection->connect());
    EXPECT_GT(port, 0);
    const QString folder = runtime.filePath(QStringLiteral("mirovanti-ssh"));
    EXPECT_EQ(connection->controlPath(), folder + QStringLiteral("/prod.ctl"));
    struct stat status {};
    // lstat looks at the folder's own entry and would not follow a link. The mask 07777 keeps the
    // permission and special bits and removes the file type, so the comparison with 0700 is exact.
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_TRUE(QFileInfo::exists(connection->controlPath()));

    // A second connect on a live connection has to answer with the same port and must not run ssh
    // again, not even for a check.
    const qsizetype runs = sshRuns();
    EXPECT_EQ(awaitHostResult(connection->connect()), port);
    EXPECT_EQ(sshRuns(), runs);

    // The master carries the tunnel: the local port reaches the daemon's port.
    QTcpServer daemon;
    ASSERT_TRUE(daemon.listen(QHostAddress::LocalHost));
    HostRecord record = sshRecord(QStringLiteral("tunnel"));
    // The record's daemon port is that of a real listener here, so a connection arriving there can
    // only have come through the forward.
    record.hostdPort = daemon.serverPort();
    auto tunnel = make(record);
    const int tunnelPort = awaitHostResult(tunnel->connect());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(tunnelPort));
    EXPECT_TRUE(waitUntil([&] { return daemon.hasPendingConnections(); }));

    awaitHostResult(connection->disconnect());
    EXPECT_FALSE(connection->localPort());
    EXPECT_FALSE(QFileInfo::exists(connection->controlPath()));
    // Disconnecting lets the master end by itself: the reason is Exit and not Signal.
    EXPECT_TRUE(waitUntil([&] { return awaitHostResult(connection->masterExit()).reason == HostExitStatus::Reason::Exit; }));
}

TEST_F(SSHConnectionTest, AMasterThatFailsGivesItsOwnSentence)
{
    struct Case {
        const char* mode;
        QString failure;
    };
    // A new server's key cannot be trusted in batch mode: the sentence says how.
    for (const Case& c : {Case {"hostkey", "Host key verification failed. Connect once with ssh -p 22 u@h in a terminal "
                                           "to trust this server's key, then Connect again."},
                          Case {"silent", "ssh exited with status 255"}}) {
        // The mode is read from the environment of the ssh process, so it has to be set before
        // connect starts one.
        qputenv("FAKE_SSH_MASTER", c.mode);
        // In the silent mode ssh leaves no text to pass on, so the sentence is made from its exit
        // status. Where it does print something, that text is the failure.
        EXPECT_EQ(failureOf(make()->connect()), c.failure) << c.mode;
    }
}

// Another program may take the probed port before ssh listens on it.
TEST_F(SSHConnectionTest, AForwardPortTakenMeanwhileIsTriedAgainOnAnotherAndAtMostThrice)
{
    qputenv("FAKE_SSH_BUSY_MARK", runtime.filePath(QStringLiteral("busy")).toUtf8());
    qputenv("FAKE_SSH_MASTER", "busy-once");
    auto connection = make();
    const int port = awaitHostResult(connection->connect());
    // One master failed on the taken port and a second one succeeded on another, which makes two
    // runs.
    EXPECT_EQ(masterRuns(), 2);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(port));
    EXPECT_TRUE(client.waitForConnected(test::eventTimeoutMs)) << "nothing listens on the port answered";

    qputenv("FAKE_SSH_MASTER", "busy");
    const QString failure = failureOf(make()->connect());
    // The port in the middle of the message changes from run to run, so only the text before and
    // after it is compared. The line break within ssh's own text is kept as it came.
    EXPECT_TRUE(failure.startsWith(QStringLiteral("bind [127.0.0.1]:"))
                && failure.endsWith(QStringLiteral(": Address already in use\r\nCould not request local forwarding.")))
        << failure.toStdString();
    // Three more runs on top of the two above: the connection gives up after its third try.
    EXPECT_EQ(masterRuns(), 5);
    qunsetenv("FAKE_SSH_BUSY_MARK");
}

TEST_F(SSHConnectionTest, AMasterNeverReadyIsStoppedAfterTwentySeconds)
{
    qputenv("FAKE_SSH_MASTER", "hang");
    // Every reading of the clock is five seconds later.
    auto ticks = std::make_shared<std::atomic<int>>(0);
    SSHConnection::Options options;
    // The readings are 0, 5, 10, 15 and 20 seconds, so the limit is reached after a handful of
    // them and not after twenty real seconds. The counter sits behind a shared pointer because the
    // options are copied, and all copies have to move the same clock.
    options.now = [ticks] { return std::chrono::steady_clock::time_point(std::chrono::seconds(5 * (*ticks)++)); };
    auto connection = make(sshRecord(), options);
    EXPECT_EQ(failureOf(connection->connect()), QStringLiteral("ssh did not connect within 20 seconds"));
    EXPECT_TRUE(logLines().contains(QStringLiteral(R"({"signal": "TERM"})")));
    // The master ignored SIGTERM, so SIGKILL ended it.
    const HostExitStatus status = awaitHostResult(connection->masterExit());
    EXPECT_EQ(status.reason, HostExitStatus::Reason::Signal);
    // For a process ended by a signal the code holds the signal's number, and 9 is SIGKILL.
    EXPECT_EQ(status.code, 9);
}

TEST_F(SSHConnectionTest, AFolderThatIsNotPrivateOrAnUnsafeAddressStartsNothing)
{
    const QString folder = runtime.filePath(QStringLiteral("mirovanti-ssh"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString notPrivate = QStringLiteral("the SSH control folder ") + folder + QStringLiteral(" is not private");
    // Open to others, to the group, closed to ourselves, or with a special bit: only 0700 will do.
    for (const mode_t mode : {0777, 0750, 0500, 01700}) {
        // The mode is set with chmod because, unlike the mode given to mkdir, it is not changed by
        // the umask. The missing write permission of 0500 and the sticky bit of 01700 are refused
        // as well, so the check compares the whole mode and does not just look for access by
        // others.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), mode), 0);
        EXPECT_EQ(failureOf(make()->connect()), notPrivate) << std::oct << mode;
    }
    // A link is refused even when what it leads to is private.
    const QString aside = runtime.filePath(QStringLiteral("aside"));
    ASSERT_TRUE(QDir().rename(folder, aside));
    ASSERT_EQ(::chmod(QFile::encodeName(aside).constData(), 0700), 0);
    ASSERT_TRUE(QFile::link(aside, folder));
    // The folder behind the link has mode 0700, so only the link itself can be the cause of the
    // refusal.
    EXPECT_EQ(failureOf(make()->connect()), notPrivate);
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().rename(aside, folder));

    // Only root can give a folder away, so the case of a foreign owner is tested only then. The
    // mode is 0700 again, which leaves the owner as the one thing that is wrong.
    if (getuid() == 0) {
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        EXPECT_EQ(failureOf(make()->connect()), notPrivate);
    }

    HostRecord record = sshRecord();
    record.address = QStringLiteral("-oProxyCommand=x");
    // When this runs as root, the folder still belongs to another user at this point. Getting the
    // sentence about the address shows that the destination is checked before the folder.
    EXPECT_EQ(failureOf(make(record)->connect()), QStringLiteral("Address must not start with \"-\" or contain spaces."));
    // Not one of the refused connections above got as far as running ssh.
    EXPECT_EQ(sshRuns(), 0);
}

TEST_F(SSHConnectionTest, WithoutALiveMasterOnlyCancelRuns)
{
    const QString notConnected
        = QStringLiteral("The server is not connected. Reconnect it in Settings → Hosts and try again.");
    auto connection = make();
    awaitHostResult(connection->connect());
    ::kill(*connection->masterPid(), SIGKILL);
    // The kill is noticed a little later than it is sent, so the exit is awaited before the calls
    // that must find no master.
    awaitHostResult(connection->masterExit());
    const qsizetype runs = sshRuns();
    EXPECT_EQ(failureOf(connection->runRemote(QStringLiteral("true"), std::chrono::seconds(5))), notConnected);
    EXPECT_EQ(failureOf(connection->readRemoteFile(QStringLiteral("~/x"))), notConnected);
    EXPECT_EQ(failureOf(connection->forward(3000, std::nullopt)), notConnected);
    EXPECT_EQ(failureOf(connection->runRemoteStreaming(QStringLiteral("true"), [](const QString&) {})), notConnected);
    EXPECT_EQ(sshRuns(), runs);
    // Cancelling a forward is the exception: it runs ssh once even without a master, and its
    // future does not fail, so cleaning up after a lost connection raises no error.
    awaitHostResult(connection->cancelForward(3000, 3000));
    EXPECT_EQ(sshRuns(), runs + 1);
}

TEST_F(SSHConnectionTest, CommandsAndFileReadsRideOnTheMaster)
{
    const QByteArray token(64, 'a');
    QDir(serverHome.path()).mkpath(QStringLiteral(".config/mirovanti"));
    QFile tokenFile(serverHome.filePath(QStringLiteral(".config/mirovanti/mac-token")));
    ASSERT_TRUE(tokenFile.open(QIODevice::WriteOnly));
    tokenFile.write(token + "\n");
    tokenFile.close();
    // The space and the quote in this name take the quoting of the path through a real shell, not
    // just through a comparison of texts.
    QFile odd(serverHome.filePath(QStringLiteral("a b'c")));
    ASSERT_TRUE(odd.open(QIODevice::WriteOnly));
    // The text comes back as "spaced": white space is removed at both ends, not only the final
    // line break.
    odd.write(" spaced \n");
    odd.close();

    SSHConnection::Options options;
    // The short limit is there for the fifo below; the other reads end long before it.
    options.fileReadLimit = std::chrono::seconds(2);
    auto connection = make(sshRecord(), options);
    awaitHostResult(connection->connect());
    EXPECT_EQ(awaitHostResult(connection->readRemoteFile(QStringLiteral("~/.config/mirovanti/mac-token"))),
              QString::fromLatin1(token));
    EXPECT_EQ(awaitHostResult(connection->readRemoteFile(QStringLiteral("~/a b'c"))), QStringLiteral("spaced"));
    // When cat fails, the error text of the remote command becomes the message of the failed
    // future.
    EXPECT_EQ(failureOf(connection->readRemoteFile(QStringLiteral("~/missing"))),
              QStringLiteral("cat: ") + serverHome.filePath(QStringLiteral("missing"))
                  + QStringLiteral(": No such file or directory"));
    // A read that never ends: the fifo has no writer.
    ASSERT_EQ(::mkfifo(QFile::encodeName(serverHome.filePath(QStringLiteral("fifo"))).constData(), 0600), 0);
    EXPECT_EQ(failureOf(connection->readRemoteFile(QStringLiteral("~/fifo"))),
              QStringLiteral("ssh did not finish within 2 seconds and was stopped."));

    const HostProcessResult failed = awaitHostResult(connection->runRemote(QStringLiteral("exit 1"), std::chrono::seconds(10)));
    // An exit code other than 0 is a result of runRemote and not a failure, unlike in
    // readRemoteFile, where the same outcome fails the future.
    EXPECT_EQ(failed.status, (HostExitStatus {1, HostExitStatus::Reason::Exit}));

    std::mutex mutex;
    QString streamed;
    const HostExitStatus streamedStatus = awaitHostResult(connection->runRemoteStreaming(
        QStringLiteral("echo out; echo err >&2; exit 4"), [&](const QString& chunk) {
            // The chunks may arrive on another thread, hence the lock. The callback refers to
            // local variables, which is possible because the stream's end is awaited before they
            // go out of scope.
            std::lock_guard lock(mutex);
            streamed += chunk;
        }));
    EXPECT_EQ(streamedStatus.code, 4);
    // Both output streams of the command go to the one callback. Only their presence is checked,
    // since the order in which they arrive is not fixed.
    EXPECT_TRUE(streamed.contains(QStringLiteral("out\n")) && streamed.contains(QStringLiteral("err\n")));
}

TEST_F(SSHConnectionTest, ForwardsPickAPortAndReachTheServer)
{
    auto connection = make();
    awaitHostResult(connection->connect());
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const int remote = server.serverPort();

    QTcpServer busy;
    ASSERT_TRUE(busy.listen(QHostAddress::LocalHost));
    // None of these preferences can be met: there is none, 0 names no port, 70000 lies above the
    // highest port 65535, and the last is in use. In each case a working port is picked instead of
    // failing.
    for (const std::optional<int> preferred : {std::optional<int>(), std::optional<int>(0), std::optional<int>(70000),
                                               std::optional<int>(busy.serverPort())}) {
        const int local = awaitHostResult(connection->forward(remote, preferred));
        EXPECT_GT(local, 0);
        EXPECT_NE(local, int(busy.serverPort()));
        awaitHostResult(connection->cancelForward(local, remote));
    }
    // Probing with 0 lets the system name a port that is free at this moment. Asked for as a
    // preference, a free port has to be used exactly.
    const int free = *SSHConnection::bindProbe(0);
    EXPECT_EQ(awaitHostResult(connection->forward(remote, free)), free);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(free));
    EXPECT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }));
    // A forward record closes by cancelling its forward in the master.
    RemotePortForward record(remote, free, connection);
    awaitHostResult(record.close());
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, quint16(free));
    // A refused connection proves that the master no longer listens on the port, which a mere
    // timeout would not.
    EXPECT_TRUE(waitUntil([&] { return late.error() == QAbstractSocket::ConnectionRefusedError; }));
}

TEST_F(SSHConnectionTest, StaleMastersOfThisPathAreReapedAndOthersStay)
{
    const QString folder = runtime.filePath(QStringLiteral("mirovanti-ssh"));
    // mkpath leaves the folder's mode to the umask, and connect refuses anything but 0700, so the
    // mode is set right afterwards.
    ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    // This is the path a connection for "prod" will work out for itself, so the first master below
    // already occupies its socket.
    const QString path = SSHConnection::controlSocketPath(QStringLiteral("prod"));
    QProcess stale;
    stale.start(fake(QStringLiteral("ssh")), {"-N", "-M", "-S", path, "--", "u@h"});
    QProcess other;
    // This path is longer by one character. A search that only looked for the path within the
    // arguments would match this master too and stop it.
    other.start(fake(QStringLiteral("ssh")), {"-N", "-M", "-S", path + "x", "--", "u@h"});
    ASSERT_TRUE(stale.waitForStarted() && other.waitForStarted());
    // Both sockets must exist before connect looks for stale masters, or it might run before they
    // are up.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(path) && QFileInfo::exists(path + "x"); }));

    auto held = make();
    awaitHostResult(held->connect());
    EXPECT_TRUE(stale.waitForFinished(15000));
    EXPECT_TRUE(logLines().contains(QStringLiteral(R"({"signal": "TERM"})")));
    EXPECT_EQ(other.state(), QProcess::Running);

    // A second connection of the same host leaves the master the first one holds.
    const qint32 heldPid = *held->masterPid();
    // The same id gives the same control path, so seen by its arguments alone the held master
    // looks like a stale one. It must be spared because a live connection of this program owns it.
    auto second = make();
    awaitHostResult(second->connect());
    EXPECT_FALSE(processGone(heldPid));
    // No connection owns this master, so TearDown would not stop it and the test has to.
    other.kill();
    other.waitForFinished();
}
