/*
 * Runs the downloader against a loopback server whose routes are set per test, then runs the
 * shared updater around that same downloader. The first fixture holds a release describing a small
 * image, and its run() drives one download until a file path or a failure sentence arrives. The
 * second fixture builds on it, plugs the downloader into the updater's steps, records the phases
 * passed through and replaces the swap with a recorder. Callbacks arrive through the Qt event
 * loop, so the tests spin it while they wait. The updater and the download folder outlive a test,
 * so each SetUp first puts back the part it uses.
 */
#include "app/Update/UpdateDownload.h"
#include "app/Models/AppSettings.h"
#include "app/Update/AppUpdater.h"
#include "core/Foundation/PrivateRuntimeFolder.h"
#include "tests/app/Update/UpdateServer.h"
#include "tests/support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using mirovanti::test::UpdateServer;

namespace {

// 307200 bytes, which divides evenly by 4 and by 2, so the feed sizes derived from it in the
// progress test give exact fractions.
const QByteArray image = QByteArray(300 * 1024, 'm');

QString hexDigest(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Finds files by name pattern, so anything a failed attempt left behind shows up too. The entries
// are bare names; put the folder in front before opening or removing one.
QStringList downloadedFiles()
{
    return QDir(*privateRuntimeFolder()).entryList({QStringLiteral("Mirovanti-*.dmg")}, QDir::Files);
}

class UpdateDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is shared between tests, and several of them count its files, so leftovers
        // have to go first.
        for (const QString& name : downloadedFiles())
            QFile::remove(*privateRuntimeFolder() + QLatin1Char('/') + name);
        release.version = QStringLiteral("2.4.0");
        release.url = QUrl(server.origin() + QStringLiteral("/Mirovanti-2.4.0.dmg"));
        // The digest belongs to the bytes serveImage() sends, so verification passes unless a test
        // changes one of the two.
        release.sha256 = hexDigest(image);
        // Short enough that three timed-out attempts fit easily in the 20 seconds run() waits.
        options.transferTimeoutMs = 300;
        // Notes the requested delay and continues at once, so the retry pauses can be checked
        // without spending their six seconds.
        options.pause = [this](int ms, std::function<void()> then) {
            pauses << ms;
            then();
        };
    }
    // One download to its end: the file, or the failure's sentence.
    void run()
    {
        // Both endings set this, so a failed download also stops the wait. The tests tell the
        // outcomes apart by file and failure.
        bool ended = false;
        UpdateDownload::start(
            release, [this](double fraction) { reports << fraction; },
            [&](const QString& path) {
                file = path;
                ended = true;
            },
            [&](const QString& message) {
                failure = message;
                ended = true;
            },
            options);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 20000));
    }
    // Without the length header the response gives the client no total, and progress has to fall
    // back on the size from the feed.
    void serveImage(bool withLength = true)
    {
        server.routes[QStringLiteral("/Mirovanti-2.4.0.dmg")]
            = [withLength](const HttpReply& reply) { UpdateServer::send(reply, 200, image, withLength); };
    }

    UpdateServer server;
    AppRelease release;
    UpdateDownload::Options options;
    QList<int> pauses;
    QList<double> reports;
    QString file;
    QString failure;
    QList<HttpReply> held; // answers kept back until the client gives up
};

} // namespace

TEST_F(UpdateDownloadTest, TimesOutTwiceThenSucceedsAfterGrowingPauses)
{
    server.routes[QStringLiteral("/Mirovanti-2.4.0.dmg")] = [this](const HttpReply& reply) {
        // Requests one and two find 0 and 1 held replies and are held themselves; the third finds
        // 2 and gets the image.
        if (held.size() < 2)
            return held.push_back(reply);
        UpdateServer::send(reply, 200, image);
    };
    run();
    EXPECT_EQ(failure, QString());
    EXPECT_EQ(pauses, (QList<int> {2000, 4000}));
    QFile downloaded(file);
    ASSERT_TRUE(downloaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(downloaded.readAll(), image);
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last(), 1.0);
    EXPECT_EQ(downloadedFiles().size(), 1) << "the attempts that timed out leave nothing";
}

TEST_F(UpdateDownloadTest, ThreeTimeoutsFailWithTheTimeout)
{
    // Holding every reply makes each attempt run into the transfer timeout.
    server.routes[QStringLiteral("/Mirovanti-2.4.0.dmg")] = [this](const HttpReply& reply) { held.push_back(reply); };
    run();
    EXPECT_EQ(failure, QStringLiteral("The download timed out."));
    // Three attempts have only two gaps between them: no pause follows the last failure.
    EXPECT_EQ(pauses, (QList<int> {2000, 4000}));
    EXPECT_EQ(server.requestsFor(QStringLiteral("/Mirovanti-2.4.0.dmg")), 3);
    EXPECT_TRUE(downloadedFiles().isEmpty());
}

TEST_F(UpdateDownloadTest, AStatusFailsAtOnceAndLeavesNoFile)
{
    run(); // nothing served: 404
    EXPECT_EQ(failure, QStringLiteral("Downloading the update failed (404)."));
    // An HTTP status is a definite answer, unlike a timeout, so it is reported without a retry:
    // one request and no pause.
    EXPECT_TRUE(pauses.isEmpty());
    EXPECT_EQ(server.requestsFor(QStringLiteral("/Mirovanti-2.4.0.dmg")), 1);
    EXPECT_TRUE(downloadedFiles().isEmpty());
}

TEST_F(UpdateDownloadTest, WithoutALengthProgressIsAgainstTheFeedSize)
{
    serveImage(false);
    // 307200 bytes received against a feed size of 1228800 end at a fraction of 0.25.
    release.size = image.size() * 4;
    run();
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last(), 0.25);

    // run() appends to reports, so each part of the test has to start from an empty list.
    reports.clear();
    release.size = image.size() / 2; // the feed understates: never above 1
    run();
    ASSERT_FALSE(reports.isEmpty());
    for (const double fraction : reports)
        EXPECT_LE(fraction, 1.0);
    EXPECT_EQ(reports.last(), 1.0);

    reports.clear();
    // With neither a length header nor a feed size there is nothing to divide by: no progress is
    // reported, yet the download still completes.
    release.size = 0;
    run();
    EXPECT_TRUE(reports.isEmpty()) << "no total is known";
    EXPECT_FALSE(file.isEmpty());
}

TEST_F(UpdateDownloadTest, TheFileIsNamedAfterTheVersionInsideThePrivateFolder)
{
    serveImage();
    // A slash taken over unchanged would act as a folder separator in the path; the file name is
    // expected to carry a dash in its place.
    release.version = QStringLiteral("2.0/beta");
    run();
    const QFileInfo info(file);
    EXPECT_EQ(info.absolutePath(), *privateRuntimeFolder());
    EXPECT_TRUE(isPrivateFolder(info.absolutePath()));
    EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("Mirovanti-2.0-beta-"))) << file.toStdString();
    EXPECT_TRUE(info.fileName().endsWith(QStringLiteral(".dmg")));
    // Prefix and suffix leave 36 characters between them. That is the part that lets a second
    // download of the same version get another name.
    EXPECT_EQ(info.fileName().size(), QStringLiteral("Mirovanti-2.0-beta-.dmg").size() + 36);
    const QString first = file;
    run();
    EXPECT_NE(file, first);
}

// Takes an install through the updater with the real download and checksum steps, stopping short
// of touching an installed app.
class InstallTest : public UpdateDownloadTest {
protected:
    void SetUp() override
    {
        UpdateDownloadTest::SetUp();
        AppSettings::shared().setUpdateFeedOrigin(server.origin());
        // The updater is one shared object and ignores an install while a check runs, so each test
        // has to start from idle.
        AppUpdater::shared().setPhase(AppUpdater::Phase::idle);
        AppUpdater::InstallSteps steps;
        // Passes the fixture's options along, so the short timeout and the skipped pauses hold for
        // downloads started by the updater too.
        steps.download = [this](const AppRelease& offered, AppUpdater::Progress progress,
                                std::function<void(QString)> done, std::function<void(QString)> fail) {
            UpdateDownload::start(offered, std::move(progress), std::move(done), std::move(fail), options);
        };
        // Does the real checksum comparison, then hands the image path back as the staged result
        // without unpacking anything.
        steps.prepare = [](const QString& path, const QString& sha256) {
            AppUpdater::verify(path, sha256);
            return path;
        };
        steps.scheduleSwap = [this](const QString& staged) { swapped = staged; };
        AppUpdater::shared().setSteps(steps);
    }
    // The steps set above capture this fixture, so they must be replaced before it is destroyed.
    void TearDown() override { AppUpdater::shared().setSteps(AppUpdater::InstallSteps::live()); }
    // Returns the kinds of phase in the order they occurred. Repeats in a row are folded into one,
    // because the downloading phase can be announced again for each progress report.
    QList<AppUpdater::Phase::Kind> installAndWait()
    {
        QList<AppUpdater::Phase::Kind> kinds;
        AppUpdater& updater = AppUpdater::shared();
        // Connected before install() so that the first phase is caught, and disconnected before
        // returning because the lambda refers to local variables.
        const auto connection = QObject::connect(&updater, &AppUpdater::phaseChanged, [&] {
            if (kinds.isEmpty() || kinds.last() != updater.phase().kind)
                kinds << updater.phase().kind;
        });
        updater.install(release);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !updater.isBusy(); }, 20000));
        QObject::disconnect(connection);
        return kinds;
    }

    QString swapped;
};

TEST_F(InstallTest, AMatchingDownloadIsPreparedAndSwapped)
{
    serveImage();
    const auto kinds = installAndWait();
    EXPECT_EQ(kinds, (QList<AppUpdater::Phase::Kind> {AppUpdater::Phase::downloading, AppUpdater::Phase::verifying,
                                                      AppUpdater::Phase::readyToRelaunch}));
    EXPECT_FALSE(swapped.isEmpty());
}

TEST_F(InstallTest, AChecksumMismatchIsNotInstalled)
{
    serveImage();
    // The image still arrives whole, so the download phase succeeds and the failure belongs to
    // verification.
    release.sha256 = hexDigest("something else");
    const auto kinds = installAndWait();
    EXPECT_EQ(kinds, (QList<AppUpdater::Phase::Kind> {AppUpdater::Phase::downloading, AppUpdater::Phase::verifying,
                                                      AppUpdater::Phase::failed}));
    EXPECT_EQ(AppUpdater::shared().phase().message,
              QStringLiteral("The download didn't match its checksum, so it wasn't installed."));
    EXPECT_TRUE(swapped.isEmpty());
}

TEST_F(InstallTest, AFailedDownloadSaysWhy)
{
    installAndWait(); // nothing served
    // The downloader's sentence has to reach the phase unchanged, since that is the text the user
    // gets to read.
    EXPECT_EQ(AppUpdater::shared().phase(),
              AppUpdater::Phase::failure(QStringLiteral("Downloading the update failed (404).")));
}

TEST_F(InstallTest, InstallWhileACheckRunsChangesNothing)
{
    server.routes[QStringLiteral("/appcast.json")] = [this](const HttpReply& reply) { held.push_back(reply); };
    AppUpdater& updater = AppUpdater::shared();
    updater.check(false);
    // Once the feed request is held on the server, the check is certainly under way and stays so
    // until the reply is sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !held.isEmpty(); }, test::eventTimeoutMs));
    updater.install(release);
    EXPECT_EQ(updater.phase(), AppUpdater::Phase(AppUpdater::Phase::checking));
    // Answers the held request so that the check ends and the shared updater isn't left busy for
    // the next test.
    UpdateServer::send(held.first(), 404, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !updater.isBusy(); }, test::eventTimeoutMs));
    EXPECT_EQ(server.requestsFor(QStringLiteral("/Mirovanti-2.4.0.dmg")), 0);
}

TEST_F(InstallTest, TheLiveStepsRefuseBeforeDownloading)
{
    serveImage();
    AppUpdater& updater = AppUpdater::shared();
    // Replaces the steps from SetUp. The live ones refuse within install() itself, so the failed
    // phase can be read right after the call.
    updater.setSteps(AppUpdater::InstallSteps::live());
    updater.install(release);
    EXPECT_EQ(updater.phase(), AppUpdater::Phase::failure(QStringLiteral("Installing updates isn't available on Linux yet.")));
    EXPECT_FALSE(updater.isBusy());
    // Gives the event loop a turn before the requests are counted.
    QTest::qWait(0);
    EXPECT_EQ(server.requestsFor(QStringLiteral("/Mirovanti-2.4.0.dmg")), 0);
}
