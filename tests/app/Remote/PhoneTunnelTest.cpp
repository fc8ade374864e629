// The phone tunnel against a call worker on loopback: provisioning, the
// digest-checked install, the launch of a fake cloudflared and the restarts,
// on a clock and sleeps the test moves.
#include "app/Remote/PhoneTunnel.h"
#include "app/Remote/AccountSecretStorage.h"
#include "app/Remote/TunnelProcess.h"
#include "core/Foundation/Defaults.h"

#include "tests/support/FakeCallWorker.h"
#include "tests/support/MemoryKeychain.h"
#include "tests/support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

using Kind = PhoneTunnel::Status::Kind;

// The additional field shows that an answer with more than hostname and token is still accepted.
// The token text is distinctive, so the later searches of a command line for it mean something.
const QByteArray tunnelAnswer = R"({"hostname":"pc-1.tunnel.example","token":"tok-SECRET-123","extra":1})";

// Starts no process: it keeps what the tunnel asked to launch. A test plays the child by calling
// the kept onExit with an exit code.
struct RecordingTunnelRunner : TunnelProcessRunner {
    struct Launch {
        QString executable;
        QStringList arguments;
        QMap<QString, QString> environment;
        std::function<void(int)> onExit;
        bool terminated = false;
    };
    // Shares its Launch with the runner's list, so a test can still read terminated after the
    // tunnel has let its handle go. Terminating sets the flag and nothing more; an exit has to be
    // delivered through onExit by the test.
    struct Handle : TunnelProcessHandle {
        explicit Handle(std::shared_ptr<Launch> launch)
            : launch(std::move(launch))
        {
        }
        void terminate() override { launch->terminated = true; }
        std::shared_ptr<Launch> launch;
    };

    std::unique_ptr<TunnelProcessHandle> start(const QString& executable, const QStringList& arguments,
        const QMap<QString, QString>& environment, std::function<void(int)> onExit) override
    {
        auto launch = std::make_shared<Launch>(Launch { executable, arguments, environment, std::move(onExit) });
        launches.push_back(launch);
        return std::make_unique<Handle>(launch);
    }

    std::vector<std::shared_ptr<Launch>> launches;
};

// Every path given to the tunnel lies in a temporary folder, so a real home directory and its
// cloudflared configuration stay out of reach. The tunnel gets plain pointers to members of this
// fixture; a tunnel local to a test body is destroyed before them.
class PhoneTunnelTest : public ::testing::Test {
protected:
    void SetUp() override { test::clearDefaults(defaults); }
    void TearDown() override { test::clearDefaults(defaults); }

    // Candidates, pinned digests and the home folder's contents have to be set up before this
    // call, while the clock, the download body and processRunning are read through lambdas and may
    // change afterwards. Without a runner argument the recording one is used, so nothing is really
    // launched.
    std::unique_ptr<PhoneTunnel> make(TunnelProcessRunner* runner = nullptr)
    {
        return std::make_unique<PhoneTunnel>(PhoneTunnel::Services {
            .legacyConfigPath = folder.filePath("home/.cloudflared/config.yml"),
            .binDirectory = folder.filePath("support/bin"),
            .defaults = &defaults,
            .storage = &storage,
            .http = liveAccountHttp(),
            .runner = runner ? runner : &recording,
            .candidateBinaries = candidates,
            .download =
                [this](const QUrl& url) {
                    downloads.push_back(url);
                    // The future is finished on return, so a download needs no waiting of its own;
                    // the body is the one set at that moment.
                    return QtFuture::makeReadyFuture(downloadBody);
                },
            .sleep =
                [this](double seconds) {
                    // Records the requested delay and hands out a future that stays open until
                    // wake() finishes its promise. The promise is shared because destroying an
                    // unfinished QPromise cancels its future, which would end the wait early.
                    sleeps.push_back(seconds);
                    auto promise = std::make_shared<QPromise<void>>();
                    promise->start();
                    sleeping.push_back(promise);
                    return promise->future();
                },
            .now = [this] { return clock; },
            .architecture = QStringLiteral("amd64"),
            .pinnedSHA256 = pinned,
            .installCommand = QStringLiteral("sudo apt-get install cloudflared"),
            .tunnelProcessRunning = [this] { return processRunning; },
        });
    }

    // True means only that the future finished, not that the tunnel came up: a refused or failed
    // attempt finishes it too, so callers go on to check status().
    bool ensure(PhoneTunnel& tunnel, const QString& worker)
    {
        QFuture<void> done = tunnel.ensureManaged(QStringLiteral("PC-1"), QStringLiteral("s3cret"), worker);
        return test::waitUntil([&] { return done.isFinished(); });
    }

    // Lets the oldest pending sleep end.
    void wake()
    {
        // Needs a pending sleep, as front() of an empty vector is undefined. The entry leaves the
        // list before the promise finishes, so a continuation that sleeps again adds to a list
        // already rid of the old one.
        auto promise = sleeping.front();
        sleeping.erase(sleeping.begin());
        promise->finish();
    }

    QString managedCopy() const { return folder.filePath("support/bin/cloudflared"); }
    std::optional<QString> storedToken() { return storage.get(PhoneTunnel::tokenName); }

    QTemporaryDir folder;
    Defaults defaults { QStringLiteral("test.phoneTunnel") };
    // Declared before storage because members are initialised in this order and storage is built
    // from it.
    std::shared_ptr<test::MemoryKeychain> backend = std::make_shared<test::MemoryKeychain>();
    AccountKeychain storage { KeychainStore(backend, false) };
    test::FakeCallWorker worker;
    RecordingTunnelRunner recording;
    QStringList candidates;
    QByteArray downloadBody = "binary";
    QHash<QString, QString> pinned = PhoneTunnel::pinnedDigests();
    std::vector<QUrl> downloads;
    std::vector<double> sleeps;
    std::vector<std::shared_ptr<QPromise<void>>> sleeping;
    double clock = 1000;
    bool processRunning = false;
};

const QString tunnelPath = QStringLiteral("POST /account/computers/PC-1/tunnel");

// Provisioning gives up before anything is kept or launched. 503 and 429 have sentences of their
// own, another error status is quoted by number, and a 200 without a usable token counts as
// unreadable whether the token is empty, absent or the body is not JSON.
TEST_F(PhoneTunnelTest, ProvisioningFailuresReadAsTheirMessagesAndSaveNothing)
{
    const struct {
        int status;
        QByteArray body;
        const char* message;
    } cases[] = {
        { 503, "{}", "tunnel provisioning is not enabled on the server" },
        { 429, "{}", "this Google account already has 10 tunnels" },
        { 500, "{}", "tunnel request failed (HTTP 500)" },
        { 200, R"({"hostname":"h.example","token":""})", "tunnel request returned an unreadable answer" },
        { 200, R"({"hostname":"h.example"})", "tunnel request returned an unreadable answer" },
        { 200, "not json", "tunnel request returned an unreadable answer" },
    };
    for (const auto& given : cases) {
        worker.set(tunnelPath, given.status, given.body);
        // A new tunnel for each row, so a status left by the row before cannot satisfy the check.
        auto tunnel = make();
        ASSERT_TRUE(ensure(*tunnel, worker.address()));
        EXPECT_EQ(tunnel->status(), PhoneTunnel::Status::failed(QLatin1String(given.message))) << given.message;
        EXPECT_EQ(storedToken(), std::nullopt);
        EXPECT_FALSE(defaults.contains(PhoneTunnel::hostnameKey));
        EXPECT_TRUE(recording.launches.empty());
    }
    // The account secret travels in the Authorization header alone; the computer is named by the
    // path and the body stays empty.
    const HttpRequest* sent = worker.last(tunnelPath);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->header("authorization"), QStringLiteral("Bearer s3cret"));
    EXPECT_TRUE(sent->body.isEmpty());
}

// Plain http is accepted for the loopback worker the other tests use, but not for another host.
// Another scheme, a bare word and an empty address end in the same message, and the worker's empty
// request list confirms that the check comes before the sending.
TEST_F(PhoneTunnelTest, AnAddressThatWouldCarryTheSecretInTheClearIsRefusedUnsent)
{
    worker.set(tunnelPath, 200, tunnelAnswer);
    for (const char* address : { "http://example.com", "ftp://w", "w", "" }) {
        auto tunnel = make();
        ASSERT_TRUE(ensure(*tunnel, QLatin1String(address)));
        EXPECT_EQ(tunnel->status(), PhoneTunnel::Status::failed("tunnel request failed (bad worker address)"))
            << address;
    }
    EXPECT_TRUE(worker.requests.empty());
}

TEST_F(PhoneTunnelTest, TheInstalledCopyRunsWithTheTokenOnlyInItsEnvironmentAndStopsWithTheTunnel)
{
    worker.set(tunnelPath, 200, tunnelAnswer);
    // The first path does not exist, so the search has to pass over it and take the second. As an
    // installed program is found, the download list stays empty further down.
    candidates = { folder.filePath("missing/cloudflared"), test::fake("cloudflared") };
    const QString log = folder.filePath("logs/Mirovanti/cloudflared.log");
    QDir().mkpath(folder.filePath("logs/Mirovanti"));
    {
        // Text already in the log has to survive the launch: the child's output is appended, which
        // the startsWith check below relies on.
        QFile earlier(log);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier run\n");
    }
    // Declared before the tunnel, so it is destroyed after the tunnel that points to it.
    LiveTunnelProcessRunner live(log);
    auto tunnel = make(&live);
    ASSERT_TRUE(ensure(*tunnel, worker.address()));
    EXPECT_EQ(tunnel->status().kind, Kind::running);
    EXPECT_EQ(tunnel->hostname(), QStringLiteral("pc-1.tunnel.example"));
    EXPECT_EQ(defaults.storedString(PhoneTunnel::hostnameKey), QStringLiteral("pc-1.tunnel.example"));
    EXPECT_EQ(storedToken(), QStringLiteral("tok-SECRET-123"));
    EXPECT_TRUE(downloads.empty());

    QByteArray written;
    // The child writes on its own time, so the log is read again and again until its line appears.
    // A file that cannot be opened yet counts as empty.
    ASSERT_TRUE(test::waitUntil([&] {
        QFile file(log);
        written = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return written.contains("fake cloudflared");
    }));
    EXPECT_TRUE(written.startsWith("an earlier run\nfake cloudflared pid="));
    EXPECT_TRUE(written.contains("args=tunnel --no-autoupdate run token=set"));
    // Takes the digits between "pid=" and the next space. Text that is no number gives 0, which
    // the next check stops before it could be used as a process id.
    const qint32 pid = written.mid(written.indexOf("pid=") + 4).split(' ').front().toInt();
    ASSERT_GT(pid, 0);
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    const QByteArray arguments = cmdline.readAll();
    // The kernel separates arguments with NUL bytes, so the length is given explicitly: 6 + 1 + 15
    // + 1 + 3 = 26. Without it the literal would end at its first NUL and match "tunnel" alone.
    EXPECT_TRUE(arguments.contains(QByteArray("tunnel\0--no-autoupdate\0run", 26)));
    EXPECT_FALSE(arguments.contains("tok-SECRET-123"));
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    ASSERT_TRUE(environ.open(QIODevice::ReadOnly));
    // The NUL on both sides pins down a whole variable, so neither a longer name nor a longer
    // value could match: 1 + 12 + 1 + 14 + 1 = 29 bytes.
    EXPECT_TRUE(environ.readAll().contains(QByteArray("\0TUNNEL_TOKEN=tok-SECRET-123\0", 29)));

    // Stopping ends the real child and also forgets the token and the hostname, so the status
    // falls back to notInstalled although the program itself is still on disk.
    tunnel->stopManaged();
    EXPECT_TRUE(test::waitUntil([&] { return test::processGone(pid); }));
    EXPECT_EQ(tunnel->status().kind, Kind::notInstalled);
    EXPECT_EQ(tunnel->hostname(), QString());
    EXPECT_EQ(storedToken(), std::nullopt);
    EXPECT_FALSE(defaults.contains(PhoneTunnel::hostnameKey));
}

TEST_F(PhoneTunnelTest, WithoutAPinnedDigestNothingIsDownloadedAndTheInstallCommandIsShown)
{
    worker.set(tunnelPath, 200, tunnelAnswer);
    // An empty digest means there is nothing to check a download against, so the tunnel does not
    // fetch at all and puts the install command into its message. The candidate list is empty
    // here, which leaves no other way to get the program.
    pinned.insert(QStringLiteral("amd64"), QString());
    auto tunnel = make();
    ASSERT_TRUE(ensure(*tunnel, worker.address()));
    EXPECT_EQ(tunnel->status(),
        PhoneTunnel::Status::failed("cloudflared is not installed; install it with: sudo apt-get install cloudflared"));
    EXPECT_TRUE(downloads.empty());
    EXPECT_TRUE(recording.launches.empty());
    EXPECT_FALSE(QFile::exists(managedCopy()));
}

// The expected order is pacman, then dpkg, then rpm, and a bare binary when none is present: with
// pacman and dpkg both there, pacman wins. The rpm names spell the architecture differently, so
// amd64 becomes x86_64 and arm64 becomes aarch64.
TEST(PhoneTunnelInstall, TheCommandFollowsThisSystemsPackageTool)
{
    const QString latest = QStringLiteral("https://github.com/cloudflare/cloudflared/releases/latest/download/");
    const struct {
        QStringList tools;
        const char* architecture;
        QString command;
    } cases[] = {
        { { "dpkg", "rpm" }, "amd64",
            "curl -fLo /tmp/cloudflared.deb " + latest + "cloudflared-linux-amd64.deb && sudo dpkg -i /tmp/cloudflared.deb" },
        { { "rpm" }, "arm64", "sudo rpm -i " + latest + "cloudflared-linux-aarch64.rpm" },
        { { "rpm" }, "amd64", "sudo rpm -i " + latest + "cloudflared-linux-x86_64.rpm" },
        { { "pacman", "dpkg" }, "amd64", "sudo pacman -S cloudflared" },
        { {}, "arm64",
            "sudo curl -fLo /usr/local/bin/cloudflared " + latest
                + "cloudflared-linux-arm64 && sudo chmod +x /usr/local/bin/cloudflared" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PhoneTunnel::installCommandFor(QString::fromLatin1(c.architecture),
                      [&](const QString& tool) { return c.tools.contains(tool); }),
            c.command)
            << c.tools.join(',').toStdString();
}

TEST_F(PhoneTunnelTest, TheManagedDownloadIsCheckedAgainstItsPinnedDigestBeforeAnythingIsWritten)
{
    worker.set(tunnelPath, 200, tunnelAnswer);
    // An earlier copy that cannot run is not to be trusted either.
    QDir().mkpath(folder.filePath("support/bin"));
    {
        // Opening for writing and closing leaves an empty file in the managed place.
        QFile stale(managedCopy());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    const QString right = QString::fromLatin1(QCryptographicHash::hash(downloadBody, QCryptographicHash::Sha256).toHex());
    // Changes just the first hex digit, to 1 if it was 0 and to 0 otherwise, so the digest keeps
    // its length and form but is certain to differ.
    pinned.insert(QStringLiteral("amd64"), QString(right).replace(0, 1, right[0] == '0' ? "1" : "0"));
    auto wrong = make();
    ASSERT_TRUE(ensure(*wrong, worker.address()));
    EXPECT_EQ(wrong->status(), PhoneTunnel::Status::failed("cloudflared checksum mismatch"));
    // The stale copy is gone as well, so a failed check leaves no program behind that a later
    // start could pick up.
    EXPECT_FALSE(QFile::exists(managedCopy()));
    EXPECT_EQ(QDir(folder.filePath("support/bin")).entryList(QDir::Files), QStringList());
    EXPECT_TRUE(recording.launches.empty());
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads.back(),
        QUrl("https://github.com/cloudflare/cloudflared/releases/download/2026.10.1/cloudflared-linux-amd64"));

    // The digest is handed over in make(), so the corrected one needs a new tunnel.
    pinned.insert(QStringLiteral("amd64"), right);
    auto tunnel = make();
    ASSERT_TRUE(ensure(*tunnel, worker.address()));
    EXPECT_EQ(tunnel->status().kind, Kind::running);
    QFile installed(managedCopy());
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    EXPECT_EQ(installed.readAll(), downloadBody);
    // Qt keeps owner, user, group and others in one hex digit each, so 0x7755 is rwxr-xr-x: the
    // download was made executable.
    EXPECT_EQ(int(installed.permissions() & 0x7777), 0x7755);
    ASSERT_EQ(recording.launches.size(), 1u);
    EXPECT_EQ(recording.launches[0]->executable, managedCopy());

    // The next start finds the managed copy and downloads nothing.
    tunnel->stopManaged();
    ASSERT_TRUE(ensure(*tunnel, worker.address()));
    // Still two, one from the mismatch and one from the good install, while the launches went up
    // to two.
    EXPECT_EQ(downloads.size(), 2u);
    EXPECT_EQ(recording.launches.size(), 2u);
}

// Every run here lasts 10 seconds on the test's clock, which counts as a quick exit. Four exits in
// a row are answered with waits of 2, 4, 8 and 16 seconds, and the fifth ends in failure with the
// child's exit code in the message.
TEST_F(PhoneTunnelTest, AChildThatKeepsDyingIsRestartedWithGrowingDelaysThenGivenUp)
{
    worker.set(tunnelPath, 200, tunnelAnswer);
    candidates = { test::fake("cloudflared") };
    auto tunnel = make();
    ASSERT_TRUE(ensure(*tunnel, worker.address()));
    ASSERT_EQ(recording.launches.size(), 1u);
    EXPECT_EQ(recording.launches[0]->arguments, QStringList({ "tunnel", "--no-autoupdate", "run" }));
    // Compares the entire map, so the token is the one variable the tunnel passes to the runner.
    EXPECT_EQ(recording.launches[0]->environment, (QMap<QString, QString> { { "TUNNEL_TOKEN", "tok-SECRET-123" } }));
    for (int restart = 1; restart <= 4; ++restart) {
        clock += 10;
        recording.launches.back()->onExit(3);
        EXPECT_EQ(tunnel->status().kind, Kind::starting);
        // Exactly one wait may be open per exit. The status stays at starting until wake() ends it
        // and the relaunch follows.
        ASSERT_EQ(sleeping.size(), 1u);
        wake();
        ASSERT_TRUE(test::waitUntil([&] { return recording.launches.size() == size_t(restart + 1); }));
        EXPECT_EQ(tunnel->status().kind, Kind::running);
    }
    EXPECT_EQ(sleeps, (std::vector<double> { 2, 4, 8, 16 }));
    clock += 10;
    recording.launches.back()->onExit(3);
    EXPECT_EQ(tunnel->status(), PhoneTunnel::Status::failed("cloudflared keeps exiting (code 3)"));
    // Giving up must not leave another wait behind, or a later wake would launch the child again.
    EXPECT_TRUE(sleeping.empty());
}

TEST_F(PhoneTunnelTest, ALongRunAfterQuickExitsRestartsAfterTwoSecondsAndAStopDuringTheWaitRestartsNothing)
{
    worker.set(tunnelPath, 200, tunnelAnswer);
    candidates = { test::fake("cloudflared") };
    auto tunnel = make();
    ASSERT_TRUE(ensure(*tunnel, worker.address()));
    clock += 10;
    recording.launches.back()->onExit(1);
    wake();
    ASSERT_TRUE(test::waitUntil([&] { return recording.launches.size() == 2u; }));
    // A run of 300 seconds clears the count of quick exits, so this exit waits 2 seconds again
    // instead of the 4 a second quick exit would get.
    clock += 300;
    recording.launches.back()->onExit(1);
    EXPECT_EQ(sleeps, (std::vector<double> { 2, 2 }));

    // The second wait is still open at this point. Ending it afterwards must not launch anything,
    // since the stop has withdrawn the restart.
    tunnel->stopManaged();
    EXPECT_EQ(tunnel->status().kind, Kind::notInstalled);
    wake();
    // Once the wait has ended, nothing started: the next launch the test sees is its own.
    QCoreApplication::processEvents();
    EXPECT_EQ(recording.launches.size(), 2u);

    // An exit of a child that the stop terminated changes nothing.
    ASSERT_TRUE(ensure(*tunnel, worker.address()));
    ASSERT_EQ(recording.launches.size(), 3u);
    tunnel->stopManaged();
    EXPECT_TRUE(recording.launches[2]->terminated);
    // The recording handle reports no exit itself, so the test delivers the late one. It must be
    // ignored: treated as a crash, it would open a new wait and restart a tunnel the user stopped.
    recording.launches[2]->onExit(0);
    EXPECT_TRUE(sleeping.empty());
    EXPECT_EQ(tunnel->status().kind, Kind::notInstalled);
}

// With a config file in place ensureManaged() asks the worker for nothing and launches nothing.
// The hostname comes from the file, and whether the tunnel counts as running depends on the
// process check alone.
TEST_F(PhoneTunnelTest, AHandMadeConfigurationIsOnlyRead)
{
    const struct {
        const char* text;
        const char* hostname;
    } cases[] = {
        { "tunnel: abc\ningress:\n  - hostname: 'a.example.com'\n    service: http://localhost:8787\n", "a.example.com" },
        { "ingress:\n\t-  hostname:  \"b.example.com\" \n", "b.example.com" },
        { "hostname:\n", "" },
        { "tunnel: abc\n", "" },
        { "", "" },
    };
    for (const auto& given : cases)
        EXPECT_EQ(PhoneTunnel::hostnameIn(QLatin1String(given.text)), QLatin1String(given.hostname)) << given.text;

    worker.set(tunnelPath, 200, tunnelAnswer);
    QDir().mkpath(folder.filePath("home/.cloudflared"));
    {
        QFile config(folder.filePath("home/.cloudflared/config.yml"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(cases[0].text);
    }
    auto tunnel = make();
    ASSERT_TRUE(ensure(*tunnel, worker.address()));
    ASSERT_TRUE(test::waitUntil([&] { return tunnel->status().kind == Kind::installedButStopped; }));
    EXPECT_EQ(tunnel->hostname(), QStringLiteral("a.example.com"));
    // The lambda in make() reads this flag anew, so a refresh() is enough to move the same tunnel
    // from installedButStopped to running.
    processRunning = true;
    tunnel->refresh();
    ASSERT_TRUE(test::waitUntil([&] { return tunnel->status().kind == Kind::running; }));
    EXPECT_TRUE(worker.requests.empty());
    EXPECT_TRUE(recording.launches.empty());

    // A stop forgets a stored token but leaves what the file says.
    defaults.setValue(PhoneTunnel::hostnameKey, QStringLiteral("old.example"));
    storage.set(QStringLiteral("old"), PhoneTunnel::tokenName);
    tunnel->stopManaged();
    EXPECT_EQ(storedToken(), std::nullopt);
    EXPECT_FALSE(defaults.contains(PhoneTunnel::hostnameKey));
    EXPECT_EQ(tunnel->hostname(), QStringLiteral("a.example.com"));
    EXPECT_EQ(tunnel->status().kind, Kind::running);
}

// Launches a real child, because the check looks through the system's process table and not at the
// runner's own records.
TEST_F(PhoneTunnelTest, TheProcessTableShowsARunningCloudflaredTunnel)
{
    LiveTunnelProcessRunner live(folder.filePath("cloudflared.log"));
    int exited = -1;
    auto handle = live.start(test::fake("cloudflared"), { "tunnel", "run" }, {}, [&](int status) { exited = status; });
    // Once the child has become the program (its command line is the parent's until then).
    EXPECT_TRUE(test::waitUntil([] { return PhoneTunnel::processTableShowsTunnel(); }));
    handle->terminate();
    // The exit callback writes to a local variable by reference, so the test must not return
    // before it has run.
    ASSERT_TRUE(test::waitUntil([&] { return exited != -1; }));
}

// With nothing started, the stop leaves even the status at unknown. The first refresh() then finds
// no config file and settles on notInstalled.
TEST_F(PhoneTunnelTest, AFreshTunnelStopsWithoutForgettingAnything)
{
    auto tunnel = make();
    tunnel->stopManaged();
    EXPECT_EQ(tunnel->status().kind, Kind::unknown);
    tunnel->refresh();
    EXPECT_EQ(tunnel->status().kind, Kind::notInstalled);
}

} // namespace
