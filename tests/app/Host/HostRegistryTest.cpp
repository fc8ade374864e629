// The host list in its file, and connecting a host for real: the fake ssh of
// tests/fakes as its master (its forward a real one), the fake daemon behind
// it, the token in a keychain kept in memory (once in the real Secret
// Service), and the live objects brought up and torn down.

#include "app/Host/BridgeClient.h"
#include "app/Host/HostRecordFile.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/HostdClient.h"
#include "app/Host/PortEventWatcher.h"
#include "app/Host/PortForwardTable.h"
#include "app/Host/RemoteEngineAccounts.h"
#include "app/Host/RemoteHost.h"
#include "app/Host/RemoteRosterSync.h"
#include "app/Host/SSHConnection.h"
#include "app/Settings/LegacyIntegrationCleanup.h"
#include "app/Store/ProjectStore.h"
#include "core/Foundation/Defaults.h"
#include "core/Host/HostFutures.h"
#include "core/Host/HostdRoute.h"
#include "core/Host/LocalHost.h"
#include "core/Host/OfflineHost.h"
#include "core/Security/KeychainStore.h"
#include "core/Security/SecurityKeychainBackend.h"
#include "tests/support/FakeHostDaemon.h"
#include "tests/support/MemoryKeychain.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <signal.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace hostregistry_test {

using StateKind = HostConnectionState::Kind;

// Waits on the event loop: the registry's work continues on this thread.
bool finished(QFuture<void> future)
{
    // Blocking on the future instead would stop the loop that has to finish it, and the wait would
    // not end.
    return waitUntil([&] { return future.isFinished(); }, 30000);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that is missing or cannot be opened reads as empty, so counts taken from the ssh log
    // are 0 before the first run of ssh.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The warnings logged while it lives.
QStringList& warnings()
{
    // Kept in a function because a Qt message handler is a plain function pointer and has no
    // object to store lines in.
    static QStringList lines;
    return lines;
}
void noteWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Messages of other kinds are dropped, not passed on, for as long as this handler is
    // installed.
    if (type == QtWarningMsg)
        warnings().append(message);
}
// Installs the handler for its lifetime and puts the previous one back at the end. The list is
// shared and is cleared on each start, so a second capture inside a first would wipe the first
// one's lines.
struct WarningCapture {
    WarningCapture()
    {
        warnings().clear();
        previous = qInstallMessageHandler(noteWarning);
    }
    ~WarningCapture() { qInstallMessageHandler(previous); }
    qsizetype count(const QString& text) const
    {
        // Counts lines that contain the text, so the expected words may be just a part of a
        // warning.
        return std::count_if(warnings().begin(), warnings().end(), [&](const QString& line) { return line.contains(text); });
    }
    QtMessageHandler previous = nullptr;
};

// ---- The file -----------------------------------------------------------------

class HostFileTest : public ::testing::Test {
protected:
    // Nothing creates the file here. A test that starts without write() gives the registry a path
    // with no file behind it.
    QString path() const { return folder.filePath(QStringLiteral("hosts.json")); }
    void write(const QByteArray& bytes) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QTemporaryDir folder;
};

// Of the four records two are good. "bad" has a transport that is not known and "../x" an id
// outside the allowed form. Neither may stop the others from loading, and neither may be lost when
// the list is saved.
TEST_F(HostFileTest, RecordsAreWrittenSortedAndReadOneByOneAndThoseThatDoNotDecodeAreKept)
{
    write(R"([
      {"id":"lab","displayName":"Lab","transport":"tailscale","address":"lab.local","user":"me","sshPort":22,
       "hostdPort":8788,"sshKeyPath":"/k","colour":"red"},
      {"id":"bad","displayName":"Bad","transport":"x","address":"a","user":"u","sshPort":22,"hostdPort":1},
      {"id":"../x","displayName":"Up","transport":"ssh","address":"a","user":"u","sshPort":22,"hostdPort":1},
      {"id":"two","displayName":"Two","transport":"ssh","address":"b","user":"u","sshPort":2222,"hostdPort":9}
    ])");
    // Built in place, because the destructor of a temporary would take the handler off again at
    // once. The optional lets the capture end in mid-test.
    std::optional<WarningCapture> log(std::in_place);
    HostRegistry registry(path());
    EXPECT_EQ(log->count(QStringLiteral("a host of hosts.json, Bad, could not be read and is kept as it is: unknown "
                                        "transport \"x\"")),
              1);
    EXPECT_EQ(log->count(QStringLiteral("a host of hosts.json, Up, could not be read and is kept as it is: the id is "
                                        "not lower-case words joined by \"-\"")),
              1);
    log.reset();
    // One sentence covers all the kept records, in the order of the file, each with its name and
    // its reason.
    EXPECT_EQ(registry.keptNotice, QStringLiteral("2 hosts in hosts.json could not be read and are kept as they are: Bad "
                                                  "(damaged): unknown transport \"x\"; Up (damaged): the id is not "
                                                  "lower-case words joined by \"-\"."));
    ASSERT_EQ(registry.hosts.size(), 2u);
    EXPECT_EQ(registry.hosts[0].transport, HostTransport::tailscale);
    EXPECT_EQ(registry.hosts[0].sshKeyPath, QStringLiteral("/k"));
    EXPECT_EQ(registry.hosts[1].id, QStringLiteral("two"));
    // A key path missing from the file stays unset and does not become an empty path.
    EXPECT_FALSE(registry.hosts[1].sshKeyPath);

    // An id already listed is replaced, not doubled: the old "lab" goes and the new one takes the
    // end of the list, so there are still two hosts and "two" moves up to index 0.
    registry.add(HostRecord {QStringLiteral("lab"), QStringLiteral("Lab again"), QStringLiteral("lab.local"), QStringLiteral("me")});
    ASSERT_EQ(registry.hosts.size(), 2u);
    EXPECT_EQ(registry.hosts[1].displayName, QStringLiteral("Lab again"));
    const QByteArray saved = readAll(path());
    // Compared byte for byte. The readable hosts come first in list order, then the kept ones,
    // with keys in alphabetical order. The new "lab" has lost its tailscale transport, key path
    // and "colour", since the whole record was replaced; port 22 and 8788 are the record's
    // defaults.
    EXPECT_EQ(saved, R"([
  {
    "address": "b",
    "displayName": "Two",
    "hostdPort": 9,
    "id": "two",
    "sshPort": 2222,
    "transport": "ssh",
    "user": "u"
  },
  {
    "address": "lab.local",
    "displayName": "Lab again",
    "hostdPort": 8788,
    "id": "lab",
    "sshPort": 22,
    "transport": "ssh",
    "user": "me"
  },
  {
    "address": "a",
    "displayName": "Bad",
    "hostdPort": 1,
    "id": "bad",
    "sshPort": 22,
    "transport": "x",
    "user": "u"
  },
  {
    "address": "a",
    "displayName": "Up",
    "hostdPort": 1,
    "id": "../x",
    "sshPort": 22,
    "transport": "ssh",
    "user": "u"
  }
])");
}

TEST_F(HostFileTest, AFileThatIsNotJSONIsSetAsideNeverOverwritten)
{
    write("nope");
    std::optional<WarningCapture> log(std::in_place);
    HostRegistry registry(path());
    // The warning names the file's new name up to a part that varies, so the test matches the
    // beginning, here and in the directory listing.
    EXPECT_EQ(log->count(QStringLiteral("hosts.json.unreadable-")), 1);
    log.reset();
    EXPECT_TRUE(registry.hosts.empty());
    const QStringList aside = QDir(folder.path()).entryList({QStringLiteral("hosts.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(folder.filePath(aside[0])), "nope");
    // Adding a host saves the list. What was set aside must come through that unchanged.
    registry.add(HostRecord {QStringLiteral("a"), QStringLiteral("A")});
    EXPECT_EQ(readAll(folder.filePath(aside[0])), "nope");
}

TEST_F(HostFileTest, UpdateOfAnUnknownHostWritesNothingAndAChangedAddressForgetsItsToken)
{
    // Held by the test as well, so that it can look at the stored items directly and not through
    // the store being used.
    auto keychain = std::make_shared<MemoryKeychain>();
    const KeychainStore store(keychain, false);
    HostRegistry registry(path());
    registry.secrets = &store;
    const HostRecord lab {QStringLiteral("lab"), QStringLiteral("Lab"), QStringLiteral("lab.local"), QStringLiteral("me")};
    registry.add(lab);
    const QDateTime written = QFileInfo(path()).lastModified();
    // Lets the clock move on, so that a write by update() would show as a later time. Without the
    // pause a quick rewrite could carry the same timestamp.
    QThread::msleep(20);
    registry.update(HostRecord {QStringLiteral("nobody"), QStringLiteral("N")});
    EXPECT_EQ(QFileInfo(path()).lastModified(), written);

    // Stored under the account that tokenAccount() gives and looked up below as "hostdToken.lab",
    // so the spelling of the account is checked too. A different spelling would miss tokens saved
    // earlier.
    store.set(QStringLiteral("tok"), HostRegistry::tokenService, HostRegistry::tokenAccount(QStringLiteral("lab")));
    const HostConnectionState failed {HostConnectionState::Kind::failed, QStringLiteral("ssh: Could not resolve hostname lab.local")};
    registry.setConnection(QStringLiteral("lab"), failed);
    HostRecord renamed = lab;
    renamed.displayName = QStringLiteral("Lab 2");
    registry.update(renamed);
    // That nothing is deleted cannot be waited for. The pause gives a deletion started by mistake
    // the time to show.
    QThread::msleep(50);
    EXPECT_TRUE(keychain->stored({HostRegistry::tokenService, QStringLiteral("hostdToken.lab")}));
    EXPECT_EQ(registry.states.value(QStringLiteral("lab")), failed) << "a new name does not change where it connects";
    HostRecord moved = renamed;
    moved.address = QStringLiteral("lab2.local");
    // Attached after the earlier changes, so its count covers the move alone.
    QSignalSpy told(&registry, &HostRegistry::connectionChanged);
    registry.update(moved);
    // The failure named the old address: the host is just not connected now.
    EXPECT_EQ(registry.states.value(QStringLiteral("lab")), HostConnectionState {});
    EXPECT_EQ(told.count(), 1);
    // The deletion may finish after update() has returned, so the test waits for it.
    EXPECT_TRUE(waitUntil([&] { return !keychain->stored({HostRegistry::tokenService, QStringLiteral("hostdToken.lab")}); }));
    EXPECT_EQ(registry.hosts[0].address, QStringLiteral("lab2.local"));
}

TEST(HostRegistryTexts, FailuresReadAsTheirSentences)
{
    struct Case {
        std::exception_ptr error;
        QString text;
    };
    // Takes the error by its own type. A parameter of type std::exception would cut the error down
    // to its base, and describe() could not tell the kinds apart.
    const auto raised = [](const auto& error) { return std::make_exception_ptr(error); };
    // Errors that carry a sentence show it as it is. A remote error with an empty message falls
    // back to its code, here "http_401", and kinds without a text of their own get a fixed
    // sentence.
    const Case cases[] = {
        {raised(HostRegistry::ConnectFailure(QStringLiteral("token file is not 64 hex characters"))),
         QStringLiteral("token file is not 64 hex characters")},
        {raised(HostError::unsupported(QStringLiteral("port forwarding needs an ssh connection"))),
         QStringLiteral("port forwarding needs an ssh connection")},
        {raised(HostError::transport(QStringLiteral("Host key verification failed."))), QStringLiteral("Host key verification failed.")},
        {raised(HostError::remote(QStringLiteral("bad_request"), QStringLiteral("no such project"))), QStringLiteral("no such project")},
        {raised(HostError::remote(QStringLiteral("http_401"), QString())), QStringLiteral("http_401")},
        {raised(HostError::notConnected()), QStringLiteral("not connected")},
        {raised(HostError::unauthorized()), QStringLiteral("hostd refused the token")},
        {raised(HostError::timedOut()), QStringLiteral("The host daemon did not answer within 60 seconds.")},
        {raised(HostError::cancelled()), QStringLiteral("cancelled")},
        // The host layer's own sentence.
        {raised(HostError::notFound(QStringLiteral("/srv/x"))), HostError::notFound(QStringLiteral("/srv/x")).message()},
        {raised(std::runtime_error("disk full")), QStringLiteral("disk full")},
    };
    for (const Case& c : cases) {
        try {
            // Thrown and caught again so that describe() receives a std::exception reference whose
            // real type is still there.
            std::rethrow_exception(c.error);
        } catch (const std::exception& error) {
            EXPECT_EQ(HostRegistry::describe(error), c.text);
        }
    }
}

// ---- Connecting -----------------------------------------------------------------

// A session binding that counts what the registry asks of it.
class CountingBinding : public HostSessionBinding {
public:
    void registerProject(const Project&) override {}
    void start() override { ++starts; }
    void stop() override { ++stops; }
    int starts = 0;
    int stops = 0;
};

// Connects through the shared registry with its factories replaced: a real SSHConnection runs the
// fake ssh, the bridge goes to the fake daemon and the binding counts its calls. As the registry
// is one for the whole process, what SetUp changes TearDown must put back.
class HostConnectTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid() && serverHome.isValid());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        // Set before any ssh starts, since a child process gets its environment at its start. The
        // log is what the counts of ssh runs and token reads are taken from, and the home is where
        // writeToken() puts its file.
        qputenv("FAKE_SSH_LOG", runtime.filePath(QStringLiteral("ssh.log")).toUtf8());
        qputenv("FAKE_SSH_HOME", serverHome.path().toUtf8());
        qunsetenv("FAKE_SSH_MASTER");
        daemon.capabilities(QStringList {});
        daemon.greetEvents();
        // Taken before the first replacement, and in the same order as the tie in TearDown that
        // writes it back.
        saved = {registry.hosts, registry.secrets, registry.makeSSH, registry.makeBridge, registry.makeBinding, registry.cleanUp};
        registry.hosts = {record()};
        registry.secrets = &store;
        registry.makeSSH = [this](const HostRecord& host) {
            SSHConnection::Options options;
            options.sshPath = fake(QStringLiteral("ssh"));
            // The registry gets the same shared object that is kept in madeSSH. So TearDown can
            // still stop a master whose connection the registry has already dropped.
            return madeSSH.emplace_back(std::make_shared<SSHConnection>(host, LocalHost::shared(), options));
        };
        // The address the registry passes is ignored and the bridge goes straight to the fake
        // daemon. Token and id are the registry's own.
        registry.makeBridge = [this](const QUrl&, const QString& token, const QString& id) {
            return std::make_unique<BridgeClient>(daemon.bridgeAddress(), token, id);
        };
        registry.makeBinding = [this](const QString&, const std::shared_ptr<HostdClient>&) {
            auto* counting = new CountingBinding;
            // The fixture owns the binding, while the registry is given a bare pointer and
            // closures over it. Each connect makes a new one and deletes the one before, so the
            // counts start from 0 again, and after a disconnect they can still be read.
            binding.reset(counting);
            return HostRegistry::Binding {counting, [counting] { counting->start(); }, [counting] { counting->stop(); },
                                          [] { return QtFuture::makeReadyFuture(); }};
        };
    }
    void TearDown() override
    {
        // "other" is used by the test that disconnects all hosts. Both go through the registry
        // while the test's factories and keychain are still in place.
        for (const QString& id : {QStringLiteral("box"), QStringLiteral("other")})
            if (registry.connections.contains(id))
                finished(registry.disconnect(id));
        // A removed host's disconnect is still queued when its test ends, and a
        // dropped connection leaves its master running: stop each one started here.
        for (const std::shared_ptr<SSHConnection>& ssh : madeSSH)
            EXPECT_TRUE(finished(ssh->disconnect()));
        madeSSH.clear();
        // States are not part of the saved tuple, so the one for "box" is dropped by hand or the
        // next test would start with it.
        registry.states.remove(QStringLiteral("box"));
        // The masters' work on the pool ends through this thread's loop: let it.
        EXPECT_TRUE(waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 30000));
        // Done after the pool is idle, because work there may still use the keychain of this
        // fixture.
        std::tie(registry.hosts, registry.secrets, registry.makeSSH, registry.makeBridge, registry.makeBinding,
                 registry.cleanUp) = saved;
        qunsetenv("XDG_RUNTIME_DIR");
        qunsetenv("FAKE_SSH_MASTER");
    }

    HostRecord record() const
    {
        HostRecord host {QStringLiteral("box"), QStringLiteral("Build box"), QStringLiteral("h"), QStringLiteral("u")};
        // Takes the port the fake daemon really listens on, so that the ssh forward leads to it.
        host.hostdPort = daemon.address().port();
        return host;
    }
    void writeToken(const QByteArray& text) const
    {
        // Writes the text as given, without adding a line end, so a test decides on the exact
        // bytes of the token file.
        QDir(serverHome.path()).mkpath(QStringLiteral(".config/mirovanti"));
        QFile file(serverHome.filePath(QStringLiteral(".config/mirovanti/mac-token")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    HostConnectionState settle()
    {
        // Waits for the state to leave connecting, whichever way it goes. For a host that was
        // never asked to connect it returns at once with the default state, so it belongs after a
        // connect.
        EXPECT_TRUE(waitUntil([&] { return registry.states.value(QStringLiteral("box")).kind != StateKind::connecting; }, 30000));
        return registry.states.value(QStringLiteral("box"));
    }
    HostConnectionState connect()
    {
        registry.connect(QStringLiteral("box"));
        return settle();
    }
    qsizetype sshRuns() const { return readAll(runtime.filePath(QStringLiteral("ssh.log"))).count('\n'); }
    // Looks into the keychain itself under the literal account name, past the store the registry
    // writes through.
    std::optional<QByteArray> savedToken() { return keychain->stored({HostRegistry::tokenService, QStringLiteral("hostdToken.box")}); }
    // Asks the master over its control socket.
    void tellMaster(const QByteArray& line)
    {
        QLocalSocket socket;
        socket.connectToServer(registry.connections.value(QStringLiteral("box"))->controlPath());
        ASSERT_TRUE(socket.waitForConnected(5000));
        // The master reads one command per line. Waiting for it to hang up afterwards means the
        // command was taken before the test goes on.
        socket.write(line + '\n');
        socket.waitForBytesWritten(5000);
        socket.waitForDisconnected(5000);
    }

    QTemporaryDir runtime;
    QTemporaryDir serverHome;
    FakeHostDaemon daemon;
    // Must stay above store, whose initializer takes it.
    std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
    const KeychainStore store {keychain, false};
    HostRegistry& registry = HostRegistry::shared();
    std::unique_ptr<CountingBinding> binding;
    std::vector<std::shared_ptr<SSHConnection>> madeSSH;
    // The types follow the order in which SetUp lists the registry's members. A new replaced
    // member has to be added here, in SetUp and in TearDown alike.
    std::tuple<std::vector<HostRecord>, const KeychainStore*, decltype(registry.makeSSH), decltype(registry.makeBridge),
               decltype(registry.makeBinding), decltype(registry.cleanUp)>
        saved;
    // Six of the 64 letters are replaced by six others, so the length stays 64. "09AFaf" holds the
    // first and last of the digits and of both cases of hex letters, so a check that leaves out an
    // end of a range fails.
    const QString token = QString(64, QLatin1Char('a')).replace(0, 6, QStringLiteral("09AFaf"));
    // A member and not a local, since the registry still points to it when TearDown disconnects.
    std::optional<KeychainStore> secretService;
};

TEST_F(HostConnectTest, TheServerTokenFileIsReadCheckedAndSaved)
{
    // The line end is part of the file but not of the token: what is saved and sent below is the
    // bare 64 characters.
    writeToken(token.toUtf8() + "\n");
    ASSERT_EQ(connect().kind, StateKind::connected);
    EXPECT_EQ(savedToken(), token.toUtf8());
    EXPECT_EQ(daemon.requestsFor(QStringLiteral("/host/info")).back().request.header(QStringLiteral("authorization")),
              QStringLiteral("Bearer ") + token);
    EXPECT_EQ(registry.hostVersions.value(QStringLiteral("box")), QString());

    // The saved token is used as it is: the file is not read again.
    finished(registry.disconnect(QStringLiteral("box")));
    // With the file gone, the second connect can succeed on the saved token alone.
    QFile::remove(serverHome.filePath(QStringLiteral(".config/mirovanti/mac-token")));
    ASSERT_EQ(connect().kind, StateKind::connected);
    // One mention over both connects, so the first was the one that read the file.
    EXPECT_EQ(readAll(runtime.filePath(QStringLiteral("ssh.log"))).count("mac-token"), 1);
}

TEST_F(HostConnectTest, TheTokenIsKeptInTheSecretService)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        SKIP_MISSING("no session bus: run under dbus-run-session with an unlocked gnome-keyring, as .ci/run does");
    secretService.emplace(std::make_shared<SecurityKeychainBackend>(), false);
    registry.secrets = &*secretService;
    const QString account = HostRegistry::tokenAccount(QStringLiteral("box"));
    // The real service keeps items between runs. One left behind would be used as the saved token,
    // and the file would not be read as the test expects.
    secretService->remove(HostRegistry::tokenService, account);

    writeToken(token.toUtf8() + "\n");
    ASSERT_EQ(connect().kind, StateKind::connected);
    EXPECT_EQ(secretService->get(HostRegistry::tokenService, account), token);

    finished(registry.disconnect(QStringLiteral("box")));
    QFile::remove(serverHome.filePath(QStringLiteral(".config/mirovanti/mac-token")));
    ASSERT_EQ(connect().kind, StateKind::connected);
    EXPECT_EQ(readAll(runtime.filePath(QStringLiteral("ssh.log"))).count("mac-token"), 1);

    registry.remove(QStringLiteral("box"));
    // The token is deleted in the background after remove() returns, so its end is waited for.
    EXPECT_TRUE(waitUntil([&] { return !secretService->get(HostRegistry::tokenService, account); }));
}

// Answers as the keychain does where no Secret Service runs.
class AbsentKeychain : public KeychainBackend {
public:
    std::vector<KeychainItem> items(const QString&, bool) override { throw absent(); }
    std::optional<QByteArray> read(const KeychainItem&, bool) override { throw absent(); }
    void write(const QByteArray&, const KeychainItem&, bool) override { throw absent(); }
    void remove(const KeychainItem&, bool) override { throw absent(); }

private:
    static KeychainStore::Failure absent()
    {
        // The code notAvailable says that there is no keychain to ask. A connect must then go on
        // with the token from the server and not fail.
        return KeychainStore::Failure::keychain(KeychainStore::Failure::notAvailable, QStringLiteral("no bus"));
    }
};

// Without a keychain the token is held in memory. The test follows the count of reads from the
// server: 1 after two connects, 2 after a refusal and 3 for a new registry.
TEST_F(HostConnectTest, WithoutAKeychainTheServerTokenIsKeptUntilQuit)
{
    const KeychainStore absent {std::make_shared<AbsentKeychain>(), false};
    registry.secrets = &absent;
    // Each read of the token file over ssh leaves its name in the log, so counting the name counts
    // the reads.
    const auto tokenReads = [&] { return readAll(runtime.filePath(QStringLiteral("ssh.log"))).count("mac-token"); };
    const auto sentToken = [&] {
        return daemon.requestsFor(QStringLiteral("/host/info")).back().request.header(QStringLiteral("authorization"));
    };
    writeToken(token.toUtf8());
    ASSERT_EQ(connect().kind, StateKind::connected);
    EXPECT_EQ(sentToken(), QStringLiteral("Bearer ") + token);
    EXPECT_EQ(tokenReads(), 1);

    // While the program runs the token is at hand.
    finished(registry.disconnect(QStringLiteral("box")));
    ASSERT_EQ(connect().kind, StateKind::connected);
    // The second connect used the token in memory, so the count has not moved.
    EXPECT_EQ(tokenReads(), 1);

    // A refused one is let go and read from the server again.
    finished(registry.disconnect(QStringLiteral("box")));
    // The refused connect still sends the token from memory and reads nothing. It makes the
    // registry let go of it, so the read is done by the connect after this one.
    daemon.refuse(HostdRoutes::info(), HostError::unauthorized());
    EXPECT_EQ(connect().message, QStringLiteral("hostd refused the token"));
    daemon.capabilities(QStringList {});
    ASSERT_EQ(connect().kind, StateKind::connected);
    EXPECT_EQ(tokenReads(), 2);
    finished(registry.disconnect(QStringLiteral("box")));

    // The next launch's registry has none and asks the server as on a first connect.
    HostRegistry relaunched(runtime.filePath(QStringLiteral("hosts.json")));
    // A second registry begins with no token in memory. It borrows the SSH and bridge factories,
    // so its connections also land in madeSSH and are stopped in TearDown.
    relaunched.hosts = {record()};
    relaunched.secrets = &absent;
    relaunched.makeSSH = registry.makeSSH;
    relaunched.makeBridge = registry.makeBridge;
    relaunched.connect(QStringLiteral("box"));
    EXPECT_TRUE(waitUntil([&] { return relaunched.states.value(QStringLiteral("box")).kind != StateKind::connecting; }, 30000));
    EXPECT_EQ(relaunched.states.value(QStringLiteral("box")).kind, StateKind::connected)
        << relaunched.states.value(QStringLiteral("box")).message.toStdString();
    EXPECT_EQ(tokenReads(), 3);
    // Disconnected while it still exists, since it is a local of this test and TearDown looks
    // after the shared registry alone.
    EXPECT_TRUE(finished(relaunched.disconnect(QStringLiteral("box"))));
    // The shared registry lets go of the one it holds, as for a removed host.
    registry.remove(QStringLiteral("box"));
    // Its keychain delete runs on the pool through the keychain of this test, which ends here.
    EXPECT_TRUE(waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 30000));
}

// What a person reads in the host's row for each way a server can fail them:
// never empty, and each says what is wrong in their words.
TEST_F(HostConnectTest, EachFailureSaysWhatIsWrong)
{
    // A port number for the case in which no daemon listens, with 1 as the fallback if the probe
    // gives none.
    const int closedPort = SSHConnection::bindProbe(0).value_or(1);
    struct Case {
        const char* name;
        std::function<void(HostConnectTest&)> arrange;
        QString text;
    };
    // The order matters. The first case fails before the token is read, so nothing is saved and
    // the second really has to look for the missing file. The third writes the file again, so that
    // its connect gets as far as the daemon's port.
    const std::vector<Case> cases {
        {"a server whose key is not known yet", [](HostConnectTest& test) {
             qputenv("FAKE_SSH_MASTER", "hostkey");
             test.writeToken(test.token.toUtf8());
         },
         QStringLiteral("Host key verification failed. Connect once with ssh -p 22 u@h in a terminal to trust this "
                        "server's key, then Connect again.")},
        {"no token file on the server", [](HostConnectTest& test) {
             QFile::remove(test.serverHome.filePath(QStringLiteral(".config/mirovanti/mac-token")));
         },
         QStringLiteral("mirovanti-hostd is not set up on this server: no token file at ~/.config/mirovanti/mac-token")},
        {"nothing on the daemon's port", [closedPort](HostConnectTest& test) {
             test.writeToken(test.token.toUtf8());
             // Changes the listed record and nothing else. SSH still comes up, so the failure is
             // about the daemon behind it and the sentence can say so.
             test.registry.hosts[0].hostdPort = closedPort;
         },
         QStringLiteral("SSH works, but nothing answers on hostd port %1").arg(closedPort)},
    };
    for (const Case& each : cases) {
        // Undoes what the case before has changed: a master mode or a port left over would make
        // the next case fail for the wrong reason.
        qunsetenv("FAKE_SSH_MASTER");
        registry.hosts = {record()};
        each.arrange(*this);
        const HostConnectionState state = connect();
        EXPECT_EQ(state.kind, StateKind::failed) << each.name;
        EXPECT_EQ(state.message, each.text) << each.name;
        // A failed connect must not leave its connection in the registry.
        EXPECT_FALSE(registry.connections.contains(QStringLiteral("box"))) << each.name;
    }

    // A route the daemon does not have names the route asked for.
    qunsetenv("FAKE_SSH_MASTER");
    registry.hosts = {record()};
    writeToken(token.toUtf8());
    ASSERT_EQ(connect().kind, StateKind::connected);
    const QUuid session = QUuid::createUuid();
    const HostdRoute stop = HostdRoutes::sessionCommand(session, "stop");
    // Just this one route answers 404, on a host that is otherwise connected.
    daemon.answer(stop, {{404, R"({"error":{"code":"not_found","message":"no such route"}})"}});
    QFuture<void> stopped = registry.client(QStringLiteral("box"))->stop(session);
    ASSERT_TRUE(waitUntil([&] { return stopped.isFinished(); }, 30000));
    try {
        // Rethrows the error stored in the future. The line after it is reached only if there was
        // none.
        stopped.waitForFinished();
        ADD_FAILURE() << "a missing route answered";
    } catch (const std::exception& error) {
        // The daemon's own "no such route" would not help the reader, so the sentence names the
        // path that was asked for.
        EXPECT_EQ(HostRegistry::describe(error),
                  QStringLiteral("Not found on the host: ") + stop.path);
    }
}

TEST_F(HostConnectTest, ATokenFileOfAnyOtherFormFailsAndSavesNothing)
{
    // One character short, one too many, and the right length of 64 with a "g", which is not a hex
    // digit. So both the length and the characters have to be checked.
    for (const QByteArray& text : {QByteArray(63, 'a'), QByteArray(65, 'a'), QByteArray(63, 'a') + 'g'}) {
        writeToken(text);
        const HostConnectionState state = connect();
        EXPECT_EQ(state.kind, StateKind::failed);
        EXPECT_EQ(state.message, QStringLiteral("The token file ~/.config/mirovanti/mac-token on this server is not 64 hex characters: restart mirovanti-hostd there so it writes the file again, then Connect again.")) << text.constData();
        // A bad token that was saved would be used on the next connect in place of the file, and
        // mending the file would change nothing.
        EXPECT_FALSE(savedToken());
        EXPECT_FALSE(registry.connections.contains(QStringLiteral("box")));
    }
}

TEST_F(HostConnectTest, ARefusedTokenIsForgottenAndReadAgainNextTime)
{
    writeToken(token.toUtf8());
    // A saved token goes before the file, so the first connect sends "stale" although the file
    // holds a good one.
    store.set(QStringLiteral("stale"), HostRegistry::tokenService, QStringLiteral("hostdToken.box"));
    daemon.refuse(HostdRoutes::info(), HostError::unauthorized());
    HostConnectionState state = connect();
    EXPECT_EQ(state.message, QStringLiteral("hostd refused the token"));
    // The deletion is not finished when the failure shows, and a connect before it ends could
    // still find the old token.
    EXPECT_TRUE(waitUntil([&] { return !savedToken(); }));

    // The same status as a bare answer with no error body. It gives the plain code as its text,
    // not the sentence for a refused token.
    daemon.answer(HostdRoutes::info(), {{401, {}}});
    EXPECT_EQ(connect().message, QStringLiteral("http_401"));

    daemon.capabilities(QStringList {});
    ASSERT_EQ(connect().kind, StateKind::connected);
    // With the stale token gone the file was read again, and its token has taken the place in the
    // keychain.
    EXPECT_EQ(savedToken(), token.toUtf8());
}

TEST_F(HostConnectTest, RefusalsBeforeAnythingRuns)
{
    // The refusal is there as soon as connect() returns, so the state is read without waiting.
    registry.connect(QStringLiteral("nobody"));
    EXPECT_EQ(registry.states.value(QStringLiteral("nobody")).message, HostRegistry::unlistedText);
    HostRecord unsafe = record();
    // ssh would take an argument that starts with "-" as an option, here one that runs a command.
    // The address has to be refused before it gets on a command line.
    unsafe.address = QStringLiteral("-oProxyCommand=x");
    registry.hosts = {unsafe};
    registry.connect(QStringLiteral("box"));
    EXPECT_EQ(registry.states.value(QStringLiteral("box")).message,
              QStringLiteral("Address must not start with \"-\" or contain spaces."));
    // An empty log shows that neither refusal started ssh.
    EXPECT_EQ(sshRuns(), 0);
    // Listed again under its id, the missing host is missing no more, without a retry.
    HostRecord back = record();
    back.id = QStringLiteral("nobody");
    registry.add(back);
    EXPECT_EQ(registry.states.value(QStringLiteral("nobody")).kind, StateKind::disconnected);
    EXPECT_NE(registry.states.value(QStringLiteral("nobody")).message, HostRegistry::unlistedText);
    EXPECT_EQ(sshRuns(), 0);
    // TearDown clears the state of "box" alone, so this one is removed here.
    registry.states.remove(QStringLiteral("nobody"));
}

// Follows one connection through its whole life: what the registry and the other shared objects
// hold while it is up, and that each of them has let go after the disconnect.
TEST_F(HostConnectTest, ConnectedEverythingIsLiveAndDisconnectTearsItDown)
{
    writeToken(token.toUtf8());
    registry.connect(QStringLiteral("box"));
    // A connect during a connect must be ignored. A second master would show as a second "-M" in
    // the log.
    registry.connect(QStringLiteral("box"));
    ASSERT_EQ(settle().kind, StateKind::connected);
    EXPECT_EQ(readAll(runtime.filePath(QStringLiteral("ssh.log"))).count("\"-M\""), 1);
    // Asked again when already connected. The binding's count of one start below shows that this
    // changes nothing.
    registry.connect(QStringLiteral("box"));

    Project project;
    project.hostID = QStringLiteral("box");
    const std::shared_ptr<ProjectHost> live = ProjectStore::host(project);
    const auto remote = std::dynamic_pointer_cast<RemoteHost>(live);
    ASSERT_TRUE(remote);
    // The registry, the live host and the engine accounts must share one client, so the bare
    // pointers are compared.
    EXPECT_EQ(registry.client(QStringLiteral("box")), remote->client().get());
    EXPECT_EQ(RemoteEngineAccounts::shared().client(QStringLiteral("box")), remote->client().get());
    EXPECT_TRUE(registry.connections.contains(QStringLiteral("box")));
    EXPECT_EQ(registry.sessionBindings.value(QStringLiteral("box")), binding.get());
    EXPECT_EQ(binding->starts, 1);
    EXPECT_TRUE(registry.bridges.count(QStringLiteral("box")));
    EXPECT_TRUE(registry.portWatchers.count(QStringLiteral("box")));
    EXPECT_TRUE(registry.portWatchers.at(QStringLiteral("box"))->isWatching());
    // Bridge and event stream open in their own time after the state says connected, so they are
    // waited for.
    EXPECT_TRUE(waitUntil([&] { return daemon.openBridges() == 1 && daemon.openEventStreams() == 1; }));
    // Holding the old table keeps its address in use, so the later comparison cannot match a new
    // table that was put in the same place.
    const std::shared_ptr<PortForwardTable> table = PortForwardTable::table(live);

    finished(registry.disconnect(QStringLiteral("box")));
    EXPECT_EQ(registry.states.value(QStringLiteral("box")).kind, StateKind::disconnected);
    EXPECT_FALSE(registry.connections.contains(QStringLiteral("box")));
    EXPECT_FALSE(registry.sessionBindings.contains(QStringLiteral("box")));
    // Can be read after the teardown because the fixture, not the registry, owns the binding.
    EXPECT_EQ(binding->stops, 1);
    EXPECT_FALSE(registry.bridges.count(QStringLiteral("box")));
    EXPECT_FALSE(registry.portWatchers.count(QStringLiteral("box")));
    EXPECT_TRUE(remote->isClosed());
    EXPECT_NE(PortForwardTable::table(live), table);
    // Asking for the table again has just made a new one for a host that is gone, so it is dropped
    // as well.
    PortForwardTable::forget(QStringLiteral("box"));
    // The project still gets a host object, one that stands for being offline, so callers need not
    // deal with a missing one.
    EXPECT_TRUE(std::dynamic_pointer_cast<OfflineHost>(ProjectStore::host(project)));
    EXPECT_FALSE(RemoteEngineAccounts::shared().client(QStringLiteral("box")));
    EXPECT_TRUE(waitUntil([&] { return daemon.openBridges() == 0 && !daemon.bridgeCloseCodes.empty(); }));
    EXPECT_FALSE(QFile::exists(SSHConnection::controlSocketPath(QStringLiteral("box"))));
}

TEST_F(HostConnectTest, TheFirstConnectCleansUpOnce)
{
    Defaults defaults(QStringLiteral("mirovanti.test.hostcleanup"));
    // The mark that the cleanup is done is kept in the settings, so one left by an earlier run
    // would make this connect skip it.
    defaults.remove(LegacyIntegrationCleanup::hostDoneKeyPrefix + QStringLiteral("box"));
    registry.cleanUp = [&defaults](const QString& id, const std::shared_ptr<HostdClient>& client) {
        // The continuation does nothing but hold the client until the removal has ended. The
        // removal is given a plain reference, which would not keep it alive.
        return LegacyIntegrationCleanup::removeRemoteKey(id, *client, defaults).then([client] {});
    };
    daemon.answer(QStringLiteral("/fs/remove"), {{200, "{}"}});
    writeToken(token.toUtf8());
    ASSERT_EQ(connect().kind, StateKind::connected);
    EXPECT_EQ(defaults.value(LegacyIntegrationCleanup::hostDoneKeyPrefix + QStringLiteral("box")).toString(),
              QStringLiteral("done"));
    EXPECT_EQ(daemon.requestsFor(QStringLiteral("/fs/remove")).size(), 1u);
    finished(registry.disconnect(QStringLiteral("box")));
    ASSERT_EQ(connect().kind, StateKind::connected);
    // Still the one request of the first connect: the mark in the settings held the second one
    // back.
    EXPECT_EQ(daemon.requestsFor(QStringLiteral("/fs/remove")).size(), 1u);
    defaults.remove(LegacyIntegrationCleanup::hostDoneKeyPrefix + QStringLiteral("box"));
}

TEST_F(HostConnectTest, EachConnectionGetsARosterSyncWhoseFirstPushSendsEveryProject)
{
    const QUuid projectID = QUuid::createUuid();
    HostdProjectRoles roster;
    roster.roles.insert(QStringLiteral("research"), QStringLiteral("claude/opus"));
    // These two members are not in the tuple that TearDown restores. The destructor clears them
    // even when an ASSERT leaves the test early. As it is declared after the id and the roster, it
    // runs before they go, and the closure set below refers to both.
    struct Restore {
        HostRegistry& registry;
        ~Restore()
        {
            registry.rosters = nullptr;
            registry.rosterChanges = nullptr;
        }
    } restore {registry};
    registry.rosters = [&](const QString& id) {
        return id == QLatin1String("box") ? QMap<QUuid, HostdProjectRoles> {{projectID, roster}}
                                          : QMap<QUuid, HostdProjectRoles>();
    };
    registry.rosterChanges = [] { return std::make_shared<RosterChanges>(); };
    // Only the route's address is needed to set the answer and count requests, so the roles are
    // left empty.
    const QString target = HostdRoutes::setProjectRoles(projectID, {}).target();
    daemon.answer(target, {{200, {}}});
    writeToken(token.toUtf8());

    ASSERT_EQ(connect().kind, StateKind::connected);
    ASSERT_TRUE(registry.rosterSyncs.count(QStringLiteral("box")));
    EXPECT_TRUE(registry.rosterSyncs.at(QStringLiteral("box"))->isStarted());
    ASSERT_TRUE(waitUntil([&] { return daemon.requestsFor(target).size() == 1u; }));
    finished(registry.disconnect(QStringLiteral("box")));
    // The sync ends with its connection, and the next connect has to make a new one.
    EXPECT_FALSE(registry.rosterSyncs.count(QStringLiteral("box")));

    ASSERT_EQ(connect().kind, StateKind::connected);
    // A new sync must not rely on what an earlier one sent, so the same roster goes out again and
    // the count rises from 1 to 2.
    ASSERT_TRUE(waitUntil([&] { return daemon.requestsFor(target).size() == 2u; })) << "an unchanged roster, sent again";
}

TEST_F(HostConnectTest, DisconnectWhileTheMasterComesUpLeavesItDisconnected)
{
    // Keeps the master from coming up, which leaves the connect in its middle until the test ends
    // it.
    qputenv("FAKE_SSH_MASTER", "hang");
    registry.connect(QStringLiteral("box"));
    ASSERT_TRUE(waitUntil([&] {
        const auto ssh = registry.connections.value(QStringLiteral("box"));
        return ssh && ssh->masterPid();
    }));
    // Copied out now, because the registry gives up the connection in the disconnect and the pid
    // could not be asked for afterwards.
    const qint32 master = *registry.connections.value(QStringLiteral("box"))->masterPid();
    QFuture<void> stopped = registry.disconnect(QStringLiteral("box"));
    // The state changes at once, before the master has ended, so a person sees the disconnect
    // without a wait.
    EXPECT_EQ(registry.states.value(QStringLiteral("box")).kind, StateKind::disconnected);
    EXPECT_TRUE(finished(stopped));
    EXPECT_TRUE(waitUntil([&] { return processGone(master); }));
    // The connect's own failure, arriving later, changes nothing. No event marks its
    // arrival: a span in which the ended master's failure has come.
    QTest::qWait(300);
    EXPECT_EQ(registry.states.value(QStringLiteral("box")).kind, StateKind::disconnected);
}

TEST_F(HostConnectTest, TheMastersEndSetsTheState)
{
    struct Case {
        const char* mode;
        std::function<void(HostConnectTest&)> end;
        HostConnectionState state;
    };
    // A clean exit is no failure and leaves a plain disconnected state without a message. A signal
    // or a status other than 0 is one, and its text gives the number: SIGTERM is 15.
    const std::vector<Case> cases {
        {"ok", [](HostConnectTest& test) { test.tellMaster("exit"); }, {StateKind::disconnected, {}}},
        {"mortal",
         [](HostConnectTest& test) { ::kill(*test.registry.connections.value(QStringLiteral("box"))->masterPid(), SIGTERM); },
         {StateKind::failed, QStringLiteral("ssh exited: signal 15")}},
        {"ok", [](HostConnectTest& test) { test.tellMaster("die 255"); }, {StateKind::failed, QStringLiteral("ssh exited: status 255")}},
    };
    writeToken(token.toUtf8());
    for (const Case& each : cases) {
        // Set before the connect, since the master reads its mode when it starts.
        qputenv("FAKE_SSH_MASTER", each.mode);
        ASSERT_EQ(connect().kind, StateKind::connected);
        each.end(*this);
        EXPECT_TRUE(waitUntil([&] { return registry.states.value(QStringLiteral("box")).kind != StateKind::connected; }));
        EXPECT_EQ(registry.states.value(QStringLiteral("box")), each.state) << each.mode;
        // However the master ended, the registry must drop all that relied on it, or the next case
        // could not connect afresh.
        EXPECT_FALSE(registry.connections.contains(QStringLiteral("box")));
        EXPECT_FALSE(registry.bridges.count(QStringLiteral("box")));
        EXPECT_FALSE(registry.liveHost(QStringLiteral("box")));
    }
}

// Three masters are followed: one that was cut off, the one that took its place and one that has
// not come up yet. Disconnecting all must leave none of them running.
TEST_F(HostConnectTest, DisconnectingAllEndsEveryMasterTheReconnectedOneAndOneComingUpIncluded)
{
    writeToken(token.toUtf8());
    ASSERT_EQ(connect().kind, StateKind::connected);
    const qint32 cut = *registry.connections.value(QStringLiteral("box"))->masterPid();
    tellMaster("die 255");
    EXPECT_TRUE(waitUntil([&] { return registry.states.value(QStringLiteral("box")).kind == StateKind::failed; }));
    ASSERT_EQ(connect().kind, StateKind::connected);
    const qint32 reconnected = *registry.connections.value(QStringLiteral("box"))->masterPid();
    // Shows that the reconnect started a new master and did not take up the old one.
    EXPECT_NE(reconnected, cut);

    HostRecord other = record();
    other.id = QStringLiteral("other");
    registry.hosts.push_back(other);
    // Set after "box" is up, so that it is the new master that hangs and the other is left as it
    // is.
    qputenv("FAKE_SSH_MASTER", "hang");
    registry.connect(QStringLiteral("other"));
    ASSERT_TRUE(waitUntil([&] {
        const auto ssh = registry.connections.value(QStringLiteral("other"));
        return ssh && ssh->masterPid();
    }));
    const qint32 comingUp = *registry.connections.value(QStringLiteral("other"))->masterPid();

    EXPECT_TRUE(finished(registry.disconnectAll()));
    EXPECT_TRUE(registry.connections.isEmpty());
    for (const qint32 master : {cut, reconnected, comingUp})
        EXPECT_TRUE(waitUntil([&] { return processGone(master); })) << master;
    // Two and not three: the cut master had ended before, so there was nothing left to ask of it.
    EXPECT_EQ(readAll(runtime.filePath(QStringLiteral("ssh.log"))).count("\"exit\""), 2) << "each live master is asked to exit";
    registry.states.remove(QStringLiteral("other"));
}

TEST_F(HostConnectTest, RemovingAConnectedHostDisconnectsItAndForgetsItsToken)
{
    writeToken(token.toUtf8());
    ASSERT_EQ(connect().kind, StateKind::connected);
    // Noted before the removal, while the registry still has the connection to ask.
    const qint32 master = *registry.connections.value(QStringLiteral("box"))->masterPid();
    registry.remove(QStringLiteral("box"));
    EXPECT_TRUE(waitUntil([&] { return registry.states.value(QStringLiteral("box")).kind == StateKind::disconnected; }));
    // remove() starts the disconnect and the deletion of the token and does not wait for them, so
    // both are polled for.
    EXPECT_TRUE(waitUntil([&] { return !savedToken() && !registry.connections.contains(QStringLiteral("box")); }));
    // Its master's end, later, changes nothing.
    EXPECT_TRUE(waitUntil([&] { return processGone(master); }));
    // Checked once more after the process has gone, since a late report of its end could otherwise
    // turn the state into a failure.
    EXPECT_EQ(registry.states.value(QStringLiteral("box")).kind, StateKind::disconnected);
}

} // namespace hostregistry_test
