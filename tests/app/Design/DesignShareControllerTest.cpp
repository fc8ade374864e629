// The share controller over a loopback share service: creating a link, the
// upload passes and what they skip, resuming a saved share, stopping, and the
// failures on the way; then a share kept in a real Secret Service.
#include "app/Design/DesignShareController.h"
#include "core/Design/DesignFiles.h"
#include "core/Security/SecurityKeychainBackend.h"
#include "tests/support/DesignShareStandIn.h"
#include "tests/support/MemoryKeychain.h"
#include "tests/support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;
using namespace std::chrono_literals;
using Phase = DesignShareController::Phase;

namespace {

// Each test gets its own folder, service and keychain. Members are initialised in declaration
// order, and root, sharesFolder and keychain are built from members above them, so the order must
// be kept.
class DesignShareControllerTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString root = QDir(folder.path()).filePath(QStringLiteral("design"));
    DesignShareStandIn service;
    QNetworkAccessManager network;
    std::shared_ptr<MemoryKeychain> memory = std::make_shared<MemoryKeychain>();
    KeychainStore keychain {memory, false};
    // The records live outside the design root, so saving one does not change the design. The
    // support folder does not exist yet, and one test relies on that to put a file in its place.
    QString sharesFolder = folder.path() + QStringLiteral("/support/design-shares");

    void SetUp() override
    {
        put(QStringLiteral("theme.json"), "{}");
        put(QStringLiteral("artboards/home.tsx"), "export default () => <div/>;\n");
    }
    void put(const QString& path, const QByteArray& bytes) { DesignFiles(root).write(bytes, path); }
    // Each call builds a new store over the same folder and keychain, so what a test reads back
    // has gone through the saved state and not through the controller's memory.
    DesignShareStore store() const { return DesignShareStore(sharesFolder, keychain); }
    // The debounce steers the tests: 0ms lets a reported change lead to a pass right away, while
    // 1h keeps debounced passes out of a test altogether.
    std::unique_ptr<DesignShareController> controller(std::chrono::milliseconds debounce = 200ms)
    {
        return std::make_unique<DesignShareController>(root, DesignShareClient(QUrl(service.origin()), &network),
                                                       store(), debounce);
    }
    // ASSERT_TRUE needs a function returning void. Its failure leaves only this helper, so the
    // test goes on after a timeout.
    static void await(QFuture<void> future) { ASSERT_TRUE(waitUntil([&] { return future.isFinished(); })); }
    // Bundles and assets are both sent with PUT. A bundle goes to /api/shares/abc and an asset to
    // /api/shares/abc/assets/ plus its file name, so the path tells them apart.
    int bundlePuts() const
    {
        int n = 0;
        for (const auto& seen : service.seen)
            n += seen.method == u"PUT" && !seen.target.contains(QStringLiteral("/assets/"));
        return n;
    }
    int assetPuts() const { return service.count(QStringLiteral("PUT"), QStringLiteral("/assets/")); }
};

} // namespace

TEST_F(DesignShareControllerTest, SharingCreatesTheLinkUploadsAndSavesTheRecord)
{
    put(QStringLiteral("assets/a.png"), "png-a");
    auto share = controller();
    EXPECT_EQ(share->phase(), Phase::off);
    QFuture<void> started = share->share();
    // The phase changes inside the call itself, before the event loop has run, so the starting
    // state is visible at once.
    EXPECT_EQ(share->phase(), Phase::starting);
    await(started);
    EXPECT_EQ(share->phase(), Phase::live);
    EXPECT_FALSE(share->failure());
    ASSERT_TRUE(share->record());
    EXPECT_EQ(share->record()->url, QStringLiteral("https://share.example/abc"));
    EXPECT_TRUE(share->record()->lastUploadAt);
    EXPECT_EQ(share->record()->uploadedAssets.size(), 1);
    QStringList calls;
    // Sections 0 to 4 keep the path up to "assets" and drop the content-based file name:
    // /api/shares/abc/assets/<hash>.png becomes /api/shares/abc/assets. Shorter paths come through
    // unchanged. The order matters too, as the asset has to go up before the bundle that names it.
    for (const auto& seen : service.seen)
        calls << seen.method + QLatin1Char(' ') + seen.target.section(QLatin1Char('/'), 0, 4);
    EXPECT_EQ(calls, QStringList({"POST /api/shares", "PUT /api/shares/abc/assets", "PUT /api/shares/abc"}));
    // The saved copy, with its token joined in again from the keychain, must equal the one the
    // controller holds.
    EXPECT_EQ(store().load(root), share->record());

    // A second share() while shared does nothing.
    await(share->share());
    EXPECT_EQ(service.seen.size(), 3u);
}

TEST_F(DesignShareControllerTest, APassOverAnUnchangedDesignSendsNothing)
{
    auto share = controller(0ms);
    await(share->share());
    const auto uploaded = share->record()->lastUploadAt;
    const size_t before = service.seen.size();
    // A pass that sends nothing leaves no trace at the service. The signal is the only sign that
    // it ran, and without waiting for it the comparison below would hold before the pass had even
    // started.
    QSignalSpy changed(share.get(), &DesignShareController::changed);
    share->filesChanged();
    ASSERT_TRUE(test::waitUntil([&] { return changed.count() > 0; })) << "the pass built its bundle";
    EXPECT_EQ(service.seen.size(), before);
    EXPECT_EQ(share->record()->lastUploadAt, uploaded);
}

TEST_F(DesignShareControllerTest, ABurstOfChangesIsOnePass)
{
    // The service never has everything, so every pass sends its bundle.
    for (int i = 0; i < 10; ++i)
        service.bundles.push_back({200, R"({"missing":["never.png"]})"});
    auto share = controller(50ms);
    await(share->share());
    EXPECT_EQ(bundlePuts(), 2) << "the first put named a missing file: one more put, no third";
    // The loop does not return to the event loop, so no timer can fire between the calls and all
    // ten fall within one debounce of 50ms.
    for (int i = 0; i < 10; ++i)
        share->filesChanged();
    ASSERT_TRUE(waitUntil([&] { return bundlePuts() > 2; }));
    await(share->stopSharing()); // waits for the pass and any one queued behind it
    EXPECT_EQ(bundlePuts(), 4) << "one pass of two puts for the ten changes";
}

TEST_F(DesignShareControllerTest, MissingAssetsAreSentAgainAndThoseStillMissingStayUnrecorded)
{
    // Computes the name an image has at the service: the SHA-256 of its bytes in hex, followed by
    // the extension.
    const auto file = [](const QByteArray& bytes) {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())
               + QStringLiteral(".png");
    };
    put(QStringLiteral("assets/a.png"), "png-a");
    put(QStringLiteral("assets/b.png"), "png-b");
    const QString a = file("png-a");
    const QString b = file("png-b");
    const QByteArray missingA = R"({"missing":[")" + a.toUtf8() + R"("]})";
    // Both puts of the first pass are told that a.png is missing. Later bundles get the service's
    // default answer, which is what lets the second pass settle.
    service.bundles = {{200, missingA}, {200, missingA}};
    auto share = controller(0ms);
    await(share->share());
    EXPECT_EQ(assetPuts(), 3) << "both, then the missing one again";
    EXPECT_EQ(bundlePuts(), 2);
    // The requests so far are the create (0), the two assets (1 and 2), the bundle (3), the
    // missing asset again (4) and the second bundle (5).
    EXPECT_TRUE(service.seen[4].target.endsWith(a));
    // Only b counts as uploaded. Recording a as well would make the next pass leave it out, and
    // the link would keep a broken image.
    EXPECT_EQ(share->record()->uploadedAssets, QStringList({b}));
    EXPECT_FALSE(share->failure());

    // Still missing: the next pass sends it before its bundle, though nothing changed.
    share->filesChanged();
    ASSERT_TRUE(waitUntil([&] { return share->record()->uploadedAssets.size() == 2; }));
    EXPECT_EQ(assetPuts(), 4);
    EXPECT_EQ(bundlePuts(), 3);
    // The second pass adds two requests, the asset and then the bundle, so the asset is the last
    // but one.
    EXPECT_TRUE(service.seen[service.seen.size() - 2].target.endsWith(a));
}

TEST_F(DesignShareControllerTest, ABundleOverTenMegabytesIsNotSentAndTheShareStaysLive)
{
    auto share = controller(0ms);
    await(share->share());
    const size_t before = service.seen.size();
    // The source alone is four bytes over the limit (three for the comment start, one for the
    // newline), before the page around it adds anything.
    put(QStringLiteral("artboards/huge.tsx"), "// " + QByteArray(DesignShareController::bundleLimit, 'x') + "\n");
    share->filesChanged();
    ASSERT_TRUE(waitUntil([&] { return share->failure().has_value(); }));
    EXPECT_EQ(*share->failure(), DesignShareController::tooLarge);
    EXPECT_EQ(share->phase(), Phase::live);
    // The size is checked before sending, so not even a first request goes out.
    EXPECT_EQ(service.seen.size(), before);
}

TEST_F(DesignShareControllerTest, StoppingWaitsForTheRunningPassThenDeletesTheLink)
{
    auto share = controller();
    // The service holds back its answer to the bundle, which keeps the pass in flight for as long
    // as the test needs.
    service.holdBundles = true;
    QFuture<void> started = share->share();
    ASSERT_TRUE(waitUntil([&] { return service.heldCount() == 1; }));
    EXPECT_EQ(share->phase(), Phase::uploading);
    // Stopping in the middle of a pass only queues the removal. A DELETE sent now would race with
    // the PUT that is still open.
    QFuture<void> stopped = share->stopSharing();
    EXPECT_EQ(share->phase(), Phase::uploading) << "the pass is not cancelled";
    EXPECT_EQ(service.count(QStringLiteral("DELETE")), 0);
    service.release();
    await(started);
    await(stopped);
    EXPECT_EQ(service.count(QStringLiteral("DELETE")), 1);
    EXPECT_EQ(share->phase(), Phase::off);
    EXPECT_FALSE(share->record());
    EXPECT_FALSE(QFile::exists(store().file(root)));
    // The keychain entry is filed under the name of the record file, so the account can be worked
    // out from the path after the file is gone.
    EXPECT_FALSE(memory->stored({DesignShareStore::keychainService, QFileInfo(store().file(root)).fileName()}));
}

TEST_F(DesignShareControllerTest, AFailedDeleteKeepsTheLinkAndSaysSo)
{
    auto share = controller();
    await(share->share());
    // The link still exists at the service after this answer. Record and token are therefore kept,
    // as without the token a later attempt could not delete it.
    service.remove = {500, R"({"error":"busy"})"};
    await(share->stopSharing());
    EXPECT_EQ(share->failure(), QStringLiteral("Could not stop sharing: busy"));
    EXPECT_EQ(share->phase(), Phase::live);
    EXPECT_TRUE(share->record());
    EXPECT_TRUE(store().load(root));
}

TEST_F(DesignShareControllerTest, ALinkWhoseRecordCannotBeSavedIsDeletedAgain)
{
    // With a plain file at this path the folder below it cannot be created, whatever rights the
    // user has.
    QFile blocker(folder.path() + QStringLiteral("/support"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder would go
    blocker.close();
    auto share = controller();
    await(share->share());
    EXPECT_EQ(share->phase(), Phase::off);
    ASSERT_TRUE(share->failure());
    EXPECT_FALSE(share->record());
    // The create had already succeeded when saving failed. The token is then known only in memory,
    // so the link is deleted with it at once, or nobody could remove it later.
    EXPECT_EQ(service.count(QStringLiteral("DELETE"), QStringLiteral("/api/shares/abc")), 1);
    EXPECT_EQ(service.seen.back().authorization, QStringLiteral("Bearer tok-1"));
}

TEST_F(DesignShareControllerTest, ACreateThatFailsLeavesNothingShared)
{
    service.create = {503, R"({"error":"try later"})"};
    auto share = controller();
    await(share->share());
    EXPECT_EQ(share->phase(), Phase::off);
    // The service's text is passed on as it is, without the prefix that a failed stop puts before
    // it.
    EXPECT_EQ(share->failure(), QStringLiteral("try later"));
    EXPECT_FALSE(QFile::exists(store().file(root)));
}

TEST_F(DesignShareControllerTest, ASavedShareResumesLiveWithOnePassAtOnce)
{
    // The saved token differs from the tok-1 that the service hands out, so the authorization seen
    // later shows which of the two was used. No upload time and no assets are recorded.
    store().save({QStringLiteral("abc"), QStringLiteral("https://share.example/abc"), QStringLiteral("tok-9"),
                  std::nullopt, {}},
                 root);
    // With a debounce of an hour, a pass seen within the wait can only be the one that resuming
    // starts.
    auto share = controller(1h);
    EXPECT_EQ(share->phase(), Phase::live);
    EXPECT_TRUE(share->isSharing());
    // The service counts the PUT before the controller has handled the answer, so the upload time
    // has to be awaited as well.
    ASSERT_TRUE(waitUntil([&] { return bundlePuts() == 1 && share->record()->lastUploadAt; }));
    EXPECT_EQ(service.seen.back().authorization, QStringLiteral("Bearer tok-9"));
    EXPECT_EQ(service.count(QStringLiteral("POST")), 0);
}

TEST_F(DesignShareControllerTest, SpellingsOfOneRootShareOneController)
{
    QDir().mkpath(root);
    // Controllers are looked up by the tidied path: the trailing slash and the "/../design" detour
    // lead to the same one. Its root() keeps the spelling of the call that created it.
    DesignShareController& first = DesignShareController::shared(root + QStringLiteral("/"));
    EXPECT_EQ(&DesignShareController::shared(root + QStringLiteral("/../design")), &first);
    EXPECT_EQ(first.root(), root + QStringLiteral("/"));
    EXPECT_NE(&DesignShareController::shared(folder.path()), &first);
}

TEST_F(DesignShareControllerTest, WithoutASecretServiceTheLinkIsKeptUntilQuitAndNeverWrittenDown)
{
    // Stands for a desktop without a Secret Service: reading, writing and removing all fail as not
    // available.
    struct NoSecretService : MemoryKeychain {
        static KeychainStore::Failure missing()
        {
            return KeychainStore::Failure::keychain(
                KeychainStore::Failure::notAvailable,
                QStringLiteral("Failed to execute child process \u201Cdbus-launch\u201D (No such file or directory)"));
        }
        std::optional<QByteArray> read(const KeychainItem&, bool) override { throw missing(); }
        void write(const QByteArray&, const KeychainItem&, bool) override { throw missing(); }
        void remove(const KeychainItem&, bool) override { throw missing(); }
    };
    const DesignShareStore unkept(sharesFolder, KeychainStore(std::make_shared<NoSecretService>(), false));
    {
        // The controller ends with this block, so the link and token found afterwards cannot come
        // from the controller itself.
        DesignShareController share(root, DesignShareClient(QUrl(service.origin()), &network), unkept, 1h);
        await(share.share());
        // Unlike a record file that cannot be written, a missing keychain does not undo the share.
        EXPECT_EQ(share.phase(), Phase::live);
        EXPECT_FALSE(share.failure().has_value());
        EXPECT_EQ(service.count(QStringLiteral("DELETE"), QStringLiteral("/api/shares/abc")), 0);
    }
    QFile written(unkept.file(root));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_FALSE(written.readAll().contains("tok-")) << "the token is never written down";
    // Another controller of this run finds the link and its token.
    const std::optional<DesignShareRecord> again = unkept.load(root);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->slug, QStringLiteral("abc"));
    EXPECT_EQ(again->token, QStringLiteral("tok-1"));
    // Removing has to succeed and forget the token even though the keychain throws here too.
    unkept.remove(root);
    EXPECT_EQ(unkept.load(root), std::nullopt);
}

TEST_F(DesignShareControllerTest, AShareKeptInTheSecretServiceSurvivesANewControllerAndStoppingRemovesIt)
{
    // The real backend talks to the keyring over the session bus, so without an address there is
    // nothing to test against.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        SKIP_MISSING("no session bus: run under dbus-run-session with an unlocked gnome-keyring, as .ci/run does");
    const KeychainStore secrets(std::make_shared<SecurityKeychainBackend>(), false);
    const DesignShareStore kept(sharesFolder, secrets);
    // The account follows from the path of the temporary design.
    const QString account = QFileInfo(kept.file(root)).fileName();
    {
        // The controller goes away without stopSharing, as when the program quits, and the share
        // must outlive it.
        DesignShareController share(root, DesignShareClient(QUrl(service.origin()), &network), kept, 1h);
        await(share.share());
        ASSERT_EQ(share.phase(), Phase::live);
    }
    EXPECT_EQ(secrets.get(DesignShareStore::keychainService, account), QStringLiteral("tok-1"));
    DesignShareController again(root, DesignShareClient(QUrl(service.origin()), &network), kept, 1h);
    // The record is loaded during construction, so the phase is already live before any event is
    // processed.
    ASSERT_EQ(again.phase(), Phase::live);
    EXPECT_EQ(again.record()->token, QStringLiteral("tok-1"));
    // One bundle came from the first controller and the second from the pass that resuming starts.
    ASSERT_TRUE(waitUntil([&] { return bundlePuts() == 2; }));
    await(again.stopSharing());
    EXPECT_EQ(again.phase(), Phase::off);
    EXPECT_FALSE(secrets.get(DesignShareStore::keychainService, account));
}
