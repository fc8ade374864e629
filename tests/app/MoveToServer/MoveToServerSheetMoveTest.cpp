// A whole move through the sheet, offscreen: the fake ssh (its master, and
// the server's half of the copy run in a "server home" here), the real BSD
// tar and the fake daemon over real sockets. The sheet shows each phase, its
// Cancel cannot stop the finishing, and the result's install command runs on
// the server; "Done" closes it.

#include "app/Harness/Hooks/ProjectMoverLookups.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/HostdHttpClient.h"
#include "app/Host/ProjectMover.h"
#include "app/Host/RemoteHost.h"
#include "app/Host/SSHConnection.h"
#include "app/Host/ServerCommandRun.h"
#include "app/Store/ProjectStore.h"
#include "app/Views/MoveToServer/InstallCommandRow.h"
#include "app/Views/MoveToServer/MoveProgressView.h"
#include "app/Views/MoveToServer/MoveResultView.h"
#include "app/Views/MoveToServer/MoveToServerSheet.h"
#include "core/Host/HostFutures.h"
#include "core/Host/HostdInfo.h"
#include "core/Host/LocalHost.h"
#include "tests/support/EventStreamSwitch.h"
#include "tests/support/FakeHostDaemon.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Creates missing folders on the way, and leaves the permissions alone when none are given. A
// fatal assertion in here leaves just this helper, so the calling test goes on with the failure
// recorded.
void writeSheetFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) << path.toStdString();
    // Closing flushes the bytes before another process reads or runs the file.
    file.close();
    if (permissions != QFile::Permissions())
        ASSERT_TRUE(file.setPermissions(permissions));
}

// Sets up both ends of a move in temporary folders: one for the runtime files, one as the server's
// home and one with the project to move. The fake ssh carries the copy into the server's home,
// while the daemon answers the requests made over HTTP. The tests start a move through the store
// and follow it in the sheet that the overlay opens.
class MoveToServerSheetMoveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid() && serverHome.isValid() && local.isValid());
        // Child processes inherit the environment when they start, so these must be set before the
        // first ssh is launched by connect below.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        qputenv("FAKE_SSH_LOG", runtime.filePath(QStringLiteral("ssh.log")).toUtf8());
        qputenv("FAKE_SSH_HOME", serverHome.path().toUtf8());
        qunsetenv("FAKE_SSH_MASTER");
        // The lookups are shared by the whole process; the old ones are kept so that TearDown can
        // put them back for later tests.
        savedLookups = ProjectMover::lookups();
        installProjectMoverLookups();

        host = HostRecord {QStringLiteral("box"), QStringLiteral("Build box"), QStringLiteral("h"), QStringLiteral("u")};
        host.hostdPort = daemon.address().port();
        registry.hosts = {host};
        SSHConnection::Options options;
        options.sshPath = fake(QStringLiteral("ssh"));
        ssh = std::make_shared<SSHConnection>(host, LocalHost::shared(), options);
        // The master connection must be up before the host built on it is registered as connected.
        awaitHostResult(ssh->connect());
        remote = std::make_shared<RemoteHost>(host.id, client, ssh);
        registry.connections.insert(host.id, ssh);
        registry.setConnection(host.id, {HostConnectionState::Kind::connected, {}}, remote);
        ASSERT_TRUE(events.open());

        // The last path is the server's folder for projects. The sheet offers it with the
        // project's name added, which is what destination() expects.
        daemon.reply(HostdRoutes::info(),
                     HostdInfo {HostInfo(host.id, host.displayName, QStringLiteral("Linux"), QStringLiteral("x86_64"),
                                         serverHome.path(), QStringLiteral("1.4.2"), serverHome.filePath(QStringLiteral("srv/p"))),
                                QStringLiteral("e1"), 1, std::nullopt}
                         .toJson());
        // Answers the requests that have no scripted reply. The 404 for a stat makes the
        // destination look free, so the move may go ahead. Making a folder and saving the project
        // just report success and touch no disk; the files themselves arrive through ssh.
        daemon.unscripted = [](const HttpRequest& request) -> std::optional<FakeHostDaemon::Answer> {
            if (request.method == QLatin1String("PUT") && request.target.startsWith(QLatin1String("/projects/")))
                return FakeHostDaemon::Answer {200, "{}"};
            if (request.target == QLatin1String("/fs/mkdir"))
                return FakeHostDaemon::Answer {200, "{}"};
            if (request.target.startsWith(QLatin1String("/fs/stat")))
                return FakeHostDaemon::Answer {
                    404, HostdWire::encode(HostdErrorBody {HostError::notFound(QStringLiteral("p")).wireDetail()}.toJson())};
            return std::nullopt;
        };

        // 120 entries: the folder src with 118 files, and the lock file; node_modules stays behind.
        for (int i = 1; i <= 118; ++i)
            writeSheetFile(local.filePath(QStringLiteral("shop/src/file-%1.ts").arg(i)), "export {}\n");
        writeSheetFile(local.filePath(QStringLiteral("shop/package-lock.json")), "{}");
        // These 3000 bytes would lift the copied size from 1 KB to 4 KB, so the result's figures
        // also show whether the folder was left out.
        writeSheetFile(local.filePath(QStringLiteral("shop/node_modules/react/index.js")), QByteArray(3000, 'r'));
        project = store.addProject(local.filePath(QStringLiteral("shop")), QStringLiteral("shop"));

        window.resize(760, 680);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The overlay is built last because it works on the store, the registry and the window,
        // which must all be ready.
        overlay = std::make_unique<MoveToServerOverlay>(store, registry, &window);
    }
    void TearDown() override
    {
        // The overlay goes first, while the store, registry and window it uses still stand. The
        // remote host is closed before the ssh connection beneath it.
        overlay.reset();
        ProjectMover::lookups() = savedLookups;
        remote->close();
        awaitHostResult(ssh->disconnect());
        // Work still running in the shared thread pool could reach members that are about to be
        // destroyed, so the pool must be empty before the fixture goes.
        EXPECT_TRUE(waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 30000));
        qunsetenv("XDG_RUNTIME_DIR");
    }

    // The server's project folder from the daemon's info plus the name of the moved folder.
    QString destination() const { return serverHome.filePath(QStringLiteral("srv/p/shop")); }
    // The file the held tar waits for; its existence is the signal, not its content.
    QString go() const { return runtime.filePath(QStringLiteral("go")); }
    // A tar that lists 40 entries, waits for the test's word, then archives for real.
    QString heldTar()
    {
        // The listing goes to standard error in the form of tar's verbose output, so the mover
        // counts 40 items before anything is archived. The script then checks every 0.05 seconds
        // for the go file, and exec replaces the shell with the real tar, handing on the same
        // arguments.
        const QString path = runtime.filePath(QStringLiteral("held-tar"));
        writeSheetFile(path,
                       "#!/bin/sh\ni=1\nwhile [ $i -le 40 ]; do echo \"a ./early-$i\" >&2; i=$((i+1)); done\n"
                       "while [ ! -e '" + go().toUtf8() + "' ]; do sleep 0.05; done\nexec /usr/bin/bsdtar \"$@\"\n",
                       QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // Members are built from top to bottom: the store files need their folder, the client the
    // daemon's address, and the event switch both client and daemon.
    QTemporaryDir runtime;
    QTemporaryDir serverHome;
    QTemporaryDir local;
    QTemporaryDir storeFolder;
    FakeHostDaemon daemon;
    HostRegistry registry {storeFolder.filePath(QStringLiteral("hosts.json"))};
    ProjectStore store {storeFolder.filePath(QStringLiteral("projects.json"))};
    ProjectMover::Lookups savedLookups;
    HostRecord host;
    std::shared_ptr<SSHConnection> ssh;
    std::shared_ptr<HostdHttpClient> client = std::make_shared<HostdHttpClient>(daemon.address(), QStringLiteral("t"));
    EventStreamSwitch events {client->events(), daemon};
    std::shared_ptr<RemoteHost> remote;
    Project project;
    QWidget window;
    std::unique_ptr<MoveToServerOverlay> overlay;
};

} // namespace

TEST_F(MoveToServerSheetMoveTest, AMoveShowsItsPhasesThenTheResultAndDoneClosesTheSheet)
{
    // Naming a project as the moving one in the store is what makes the overlay open its sheet.
    store.setMovingProject(*store.project(project.id));
    MoveToServerSheet& sheet = *overlay->sheet();
    // The plan is worked out in the background and fills in the destination, so both are waited
    // for before the button is tried.
    ASSERT_TRUE(waitUntil([&] { return sheet.plan() && sheet.destinationField()->text() == destination(); }))
        << sheet.destinationField()->text().toStdString() << " " << bool(sheet.plan());
    EXPECT_TRUE(sheet.moveButton()->isEnabled());
    // The programs are swapped before the click, since the move launches them once it has started.
    sheet.mover().programs.ssh = fake(QStringLiteral("ssh"));
    sheet.mover().programs.tar = heldTar();

    // What the sheet offers at each phase, as each is published.
    struct Seen {
        MoveProgress::Phase phase;
        bool cancelEnabled;
        bool progressShown;
        QString line;
    };
    std::vector<Seen> seen;
    // Qt runs directly connected slots in the order they were connected. The sheet exists already,
    // so whatever it hooked up while being built has been updated by the time this reads it.
    QObject::connect(&sheet.mover(), &ProjectMover::progressChanged, &sheet, [&] {
        const MoveProgress::Phase phase = sheet.mover().progress().phase;
        // Copying reports progress many times; just a change of phase adds an entry.
        if (seen.empty() || seen.back().phase != phase)
            seen.push_back({phase, sheet.cancelButton()->isEnabled(), sheet.progressView()->isVisible(),
                            sheet.progressView()->phaseLabel()->text()});
    });

    QTest::mouseClick(sheet.moveButton(), Qt::LeftButton);
    // The held tar keeps the count at 40 until the go file exists, so the checks and the picture
    // below see a state that stands still.
    ASSERT_TRUE(waitUntil([&] {
        return sheet.mover().progress().phase == MoveProgress::Phase::copying && sheet.mover().progress().filesDone == 40;
    }));
    EXPECT_FALSE(sheet.form()->isVisible());
    EXPECT_FALSE(sheet.moveButton()->isVisible());
    EXPECT_TRUE(sheet.cancelButton()->isEnabled());
    EXPECT_EQ(sheet.progressView()->phaseLabel()->text(), QStringLiteral("Copying to Build box…"));
    EXPECT_EQ(sheet.progressView()->countLabel()->text(), QStringLiteral("40 of 120 items"));
    saveWidgetPictures(window, QStringLiteral("move-to-server-sheet-copying"));

    // Lets the held tar go on to the real archive.
    writeSheetFile(go(), "");
    // The wait is longer than elsewhere because real processes now pack and unpack the files.
    ASSERT_TRUE(waitUntil([&] { return sheet.result().has_value(); }, 60000))
        << sheet.errorLabel()->text().toStdString() << " phase " << int(sheet.mover().progress().phase) << " done "
        << sheet.mover().progress().filesDone << " moving " << sheet.mover().isMoving();
    // Counting, checking, copying and finishing make four; the indexed checks below need at least
    // the first two.
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[0].phase, MoveProgress::Phase::counting);
    EXPECT_EQ(seen[0].line, QStringLiteral("Counting files…"));
    EXPECT_EQ(seen[1].phase, MoveProgress::Phase::checking);
    EXPECT_EQ(seen[1].line, QStringLiteral("Checking the destination…"));
    // Finishing is searched for rather than indexed, so an extra entry before it does no harm.
    const auto finishing = std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.phase == MoveProgress::Phase::finishing; });
    ASSERT_NE(finishing, seen.end());
    EXPECT_FALSE(finishing->cancelEnabled) << "the finishing cannot be cancelled";
    EXPECT_TRUE(finishing->progressShown);
    EXPECT_EQ(finishing->line, QStringLiteral("Finishing…"));
    for (const Seen& s : seen)
        if (s.phase != MoveProgress::Phase::finishing && s.phase != MoveProgress::Phase::idle)
            EXPECT_TRUE(s.cancelEnabled) << int(s.phase);

    // The copy is on the server and the store's record is the server's project.
    EXPECT_TRUE(QFile::exists(destination() + QStringLiteral("/src/file-118.ts")));
    EXPECT_FALSE(QFile::exists(destination() + QStringLiteral("/node_modules")));
    // The record is looked up by the id in the result, and must carry the server's id and path
    // instead of the local ones.
    const std::optional<Project> moved = store.project(sheet.result()->projectID);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->hostID, QStringLiteral("box"));
    EXPECT_EQ(moved->path, destination());

    // The result, with its one install command, run on the server.
    MoveResultView* result = sheet.resultView();
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->isVisible());
    // 119 is the 118 sources and the lock file; the src folder was one of the 120 items but is no
    // file. The size is 118 times 10 bytes plus 2, so 1182 bytes, shown as 1 KB.
    EXPECT_EQ(result->value(QStringLiteral("Copied"))->text(), QStringLiteral("119 files, 1 KB"));
    EXPECT_EQ(result->value(QStringLiteral("Excluded"))->text(), QStringLiteral("node_modules"));
    EXPECT_TRUE(sheet.doneButton()->isVisible());
    EXPECT_FALSE(sheet.cancelButton()->isVisible());
    EXPECT_FALSE(sheet.errorLabel()->isVisible());
    // One lock file in the project gives one row.
    ASSERT_EQ(result->rows().size(), 1u);
    InstallCommandRow& npm = *result->rows()[0];
    // The answer is scripted before the click, as the request goes out because of it.
    daemon.answer(QStringLiteral("/processes"), {{200, HostdWire::encode(HostdProcessStarted {QStringLiteral("p1"), 7}.toJson())}});
    QTest::mouseClick(npm.runButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !daemon.requestsFor(QStringLiteral("/processes")).empty(); }));
    EXPECT_EQ(Json::parse(daemon.requestsFor(QStringLiteral("/processes")).front().request.body.toStdString())["workingDirectory"],
              destination().toStdString());
    // Output and exit are pushed together for p1, the id that the answer above gave this run.
    daemon.pushEvents(FakeHostDaemon::eventFrame(std::nullopt, QString::fromLatin1(HostdEventName::processOutput),
                                                 HostdWire::encode(HostdProcessOutputEvent {QStringLiteral("p1"), QStringLiteral("stdout"),
                                                                                            "added 412 packages in 9s\n"}
                                                                       .toJson()))
                      + FakeHostDaemon::eventFrame(std::nullopt, QString::fromLatin1(HostdEventName::processExit),
                                                   HostdWire::encode(HostdProcessExitEvent {QStringLiteral("p1"), 0, QStringLiteral("exit")}.toJson())));
    ASSERT_TRUE(waitUntil([&] { return npm.run().exitCode().has_value(); }));

    // The server drops and comes back: "Run on server" follows it.
    registry.setConnection(host.id, {HostConnectionState::Kind::disconnected, {}});
    EXPECT_FALSE(npm.runButton()->isEnabled());
    // The same remote host is put back, and the existing row picks it up without the result being
    // rebuilt.
    registry.setConnection(host.id, {HostConnectionState::Kind::connected, {}}, remote);
    EXPECT_TRUE(npm.runButton()->isEnabled());
    saveWidgetPictures(window, QStringLiteral("move-to-server-sheet-moved"));

    // A low window keeps the card inside it, 24 from each edge; the result scrolls there.
    window.resize(760, 360);
    // 360 less 24 at the top and at the bottom leaves 312. The new size arrives with a later
    // layout pass, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return sheet.height() == window.height() - 48; })) << sheet.height();
    EXPECT_TRUE(sheet.doneButton()->isVisible());
    saveWidgetPictures(window, QStringLiteral("move-to-server-sheet-moved-low"));

    QTest::mouseClick(sheet.doneButton(), Qt::LeftButton);
    // Done clears the moving project in the store and the overlay drops its sheet. The references
    // to the sheet, its result and the row are dangling from then on, so nothing after this may
    // use them.
    EXPECT_TRUE(waitUntil([&] { return !store.movingProject() && !overlay->sheet(); }));
}
