// The studio pane of a design on a server: the shared mirror it holds while
// on screen, and the notice over it while that mirror is behind the server,
// following passes and the host's event stream; pictures with the notice.
#include "app/Views/DesignStudio/DesignStudioView.h"
#include "app/Views/DesignStudio/RemoteDesignMirrorStatus.h"

#include "app/Design/DesignLivePreview.h"
#include "app/Design/DesignProjectStore.h"
#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Host/HostdHttpClient.h"
#include "app/Host/RemoteDesignMirror.h"
#include "app/Host/RemoteHost.h"
#include "app/Style/AppFonts.h"
#include "core/Foundation/Defaults.h"
#include "core/Host/HostdFileMessages.h"
#include "core/Host/LocalHost.h"
#include "tests/support/EventStreamSwitch.h"
#include "tests/support/FakeHostDaemon.h"
#include "tests/support/FakeRemoteHost.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Shows the studio pane over a fake server and checks the notice that is up while the design's
// shared mirror is stale. The pane retains the mirror when it is shown and releases it when it is
// hidden or destroyed. Passes, watch events and the host's event stream move the mirror between
// stale and current, and the notice follows. The tests steer this by blocking a listing, sending
// on a watch, cutting the connection or dropping the stream. In the fixture serverDesign() has to
// come first, because shared(), pane() and liveWatch() read the context it fills in.
const QString staleText = QStringLiteral("Preview is stale — waiting for the server");

// The failed assertion leaves just this helper, and the caller runs on. The file is closed as it
// goes out of scope, so the bytes are written out before the function returns.
void writeServerFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A server that names itself anew each time it is asked: the context its
// store gives is never for the host the mirror is then asked with.
class RenamingHost : public FakeRemoteHost {
public:
    using FakeRemoteHost::FakeRemoteHost;
    // Counts up before it formats, so the first call gives "drift-1" and the next "drift-2": two
    // calls in one comparison already differ.
    QString id() const override { return QStringLiteral("drift-%1").arg(++m_asked); }

private:
    // Mutable because id() is const, and atomic so that calls from several threads still get
    // different numbers.
    mutable std::atomic<int> m_asked = 0;
};

class DesignStudioMirrorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These defaults are kept under a fixed name, so values from an earlier run could
        // otherwise still be there.
        clearDefaults(defaults);
        server->offersWatches = true;
        // local() turns a server path into its place in the temporary folder. The project folder
        // must exist before a workspace is opened on it.
        QDir().mkpath(server->local(QStringLiteral("/srv/app")));
    }

    // A design of the server's Work project, current in its store.
    DesignWorkspace& serverDesign()
    {
        DesignWorkspace& workspace = DesignWorkspace::workspace(QStringLiteral("/srv/app"), server, QUuid::createUuid());
        QFuture<DesignProject> made = workspace.store().createWorkProject(QStringLiteral("Landing"), std::nullopt,
                                                                          QUuid::createUuid());
        // EXPECT and not ASSERT, because gtest's fatal assertions compile just in functions that
        // return void.
        EXPECT_TRUE(waitUntil([&] { return made.isFinished(); }));
        workspace.store().select(made.result().id);
        // The fixture keeps its own copy, which the helpers below use to find the mirror and its
        // watch. The store must have a context for the new design, since the optional is read
        // unchecked.
        context = *workspace.store().context(made.result().id);
        return workspace;
    }
    // Gives the same object for the same context and server, which is how the tests compare it by
    // address with the one the pane holds.
    RemoteDesignMirror& shared() { return RemoteDesignMirror::mirror(context, server); }
    // The pane over the mirror's folder, as the studio presents a server design
    // (whose presentation made the folder).
    std::unique_ptr<DesignStudioContent> pane(DesignWorkspace& workspace, QSize size = {1000, 680})
    {
        QDir().mkpath(shared().root());
        auto made = std::make_unique<DesignStudioContent>(workspace, shared().root(), defaults);
        made->resize(size);
        // Showing is what makes the pane retain the mirror, so tests can read mirror() as soon as
        // this helper returns.
        made->show();
        return made;
    }
    // The mirror's watch of the design folder while it follows the server.
    std::shared_ptr<FakeRemoteHost::Watch> liveWatch() const
    {
        // A cancelled watch can still be in the server's list, so the path alone is not enough to
        // tell that the mirror is following. Null means that no watch stands at the moment, and
        // the tests wait for or assert the opposite.
        for (const auto& watch : server->watches())
            if (watch->path == context.designRoot && !watch->cancelled)
                return watch;
        return nullptr;
    }

    Defaults defaults {QStringLiteral("DesignStudioMirrorTest")};
    QTemporaryDir serverFiles;
    // The path is canonical because a temporary folder can lie behind a symbolic link, and then
    // two spellings of one path would not compare equal. It is read from serverFiles, which must
    // stay declared above.
    std::shared_ptr<FakeRemoteHost> server
        = std::make_shared<FakeRemoteHost>(QStringLiteral("lab"), QDir(serverFiles.path()).canonicalPath());
    WorkDesignContext context;
};

} // namespace

TEST_F(DesignStudioMirrorTest, TheNoticeShowsWhileTheMirrorIsBehindAndGoesOnceAPassPublishes)
{
    DesignWorkspace& workspace = serverDesign();
    writeServerFile(server->local(context.designRoot + QStringLiteral("/artboards/home.tsx")),
                    "export default () => <main style={{padding: 48, fontFamily: 'sans-serif'}}><h1>Welcome "
                    "back</h1><p>Your projects, in one place.</p></main>;\n");
    // The pass waits at the design folder's listing until the test lets it go.
    std::atomic<bool> holding = true;
    // Listings of other folders pass straight through. The loop needs a thread other than the
    // test's, since the test clears the flag later in its own body.
    server->beforeList = [&](const QString& path) {
        while (holding && path == context.designRoot)
            std::this_thread::yield();
    };
    auto shown = pane(workspace);
    ASSERT_EQ(shown->mirror(), &shared());
    RemoteDesignMirrorStatus* notice = shown->mirrorStatus();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->label()->text(), staleText);
    EXPECT_EQ(notice->label()->font(), captionFont());
    EXPECT_EQ(notice->layout()->contentsMargins(), QMargins(6, 6, 6, 6));
    EXPECT_EQ(notice->geometry().top(), 8) << "at the top edge of the sample offer";
    EXPECT_EQ(notice->size(), notice->sizeHint()) << "as wide as its text";
    // Centres are whole pixels, so an odd and an even width can come out one apart. The pane is
    // 1000 wide, from 0 to 999, and has its centre at 499.
    EXPECT_NEAR(notice->geometry().center().x(), shown->rect().center().x(), 1);
    saveWidgetPictures(*shown, QStringLiteral("design-studio-stale-empty"));

    holding = false;
    ASSERT_TRUE(waitUntil([&] { return !shared().stale(); }));
    // No wait here: the notice must already be gone by the time the mirror stops being stale.
    EXPECT_TRUE(notice->isHidden());
    ASSERT_TRUE(waitUntil([&] { return shown->preview() != nullptr; })) << "the published artboard shows";

    // A pass that fails leaves the mirror behind again: the notice comes back,
    // under the preview's header, clear of its controls.
    server->disconnected = true;
    ASSERT_NE(liveWatch(), nullptr);
    liveWatch()->send(context.designRoot + QStringLiteral("/artboards/home.tsx"));
    ASSERT_TRUE(waitUntil([&] { return notice->isVisible(); }));
    EXPECT_TRUE(shared().stale());
    // The header lies inside the preview, so its place is mapped into the pane before it is
    // compared with the notice.
    const QRect header(shown->preview()->header()->mapTo(shown.get(), QPoint()), shown->preview()->header()->size());
    EXPECT_GE(notice->geometry().top(), header.bottom());
    // The check above lets the notice start on the header's last row, because bottom() is inside
    // the header. With rows 0 to 39 a top of 39 passes there but fails here.
    EXPECT_FALSE(notice->geometry().intersects(header));
    saveWidgetPictures(*shown, QStringLiteral("design-studio-stale"));
    shown->resize(560, 420);
    // Layout after a resize is done by posted events, so they are run before places are read
    // again. The header is measured anew because its height changed.
    QApplication::processEvents();
    EXPECT_FALSE(notice->geometry().intersects(
        QRect(shown->preview()->header()->mapTo(shown.get(), QPoint()), shown->preview()->header()->size())))
        << "the header wraps to two rows and the notice moves below it";
    EXPECT_LE(notice->geometry().right(), shown->width());
    saveWidgetPictures(*shown, QStringLiteral("design-studio-stale-small"));

    shown->setMode(DesignStudioMode::assets);
    ASSERT_TRUE(waitUntil([&] { return shown->pageTitle() != nullptr; }));
    QApplication::processEvents();
    EXPECT_GT(notice->geometry().top(), shown->pageTitle()->mapTo(shown.get(), QPoint()).y() + shown->pageTitle()->height());
    saveWidgetPictures(*shown, QStringLiteral("design-studio-stale-assets"));
    // The mode is app-wide, so it is put back to the preview once the assets page is checked.
    shown->setMode(DesignStudioMode::preview);
}

TEST_F(DesignStudioMirrorTest, LeavingTheScreenReleasesOnlyWhatThePaneRetained)
{
    DesignWorkspace& workspace = serverDesign();
    // Somebody else follows the design too.
    QFuture<void> other = shared().retain();
    ASSERT_TRUE(waitUntil([&] { return other.isFinished(); }));
    ASSERT_NE(liveWatch(), nullptr);
    // Held by the test, because liveWatch() stops returning the watch once it is cancelled and the
    // flag is read after that.
    const auto watch = liveWatch();

    auto shown = pane(workspace);
    ASSERT_EQ(shown->mirror(), &shared());
    shown->hide();
    EXPECT_EQ(shown->mirror(), nullptr);
    EXPECT_EQ(shown->mirrorStatus(), nullptr);
    EXPECT_FALSE(watch->cancelled) << "the other user's hold stands";
    // On screen again it retains again, and leaving releases that once more.
    shown->show();
    ASSERT_EQ(shown->mirror(), &shared());
    shown->hide();
    // Destroyed while hidden. A second release here would use up the other user's hold and cancel
    // the watch.
    shown.reset();
    EXPECT_FALSE(watch->cancelled) << "a pane that left releases nothing more when it goes";

    // Matches the retain at the start of the test. The watch must be cancelled before this call
    // returns, as nothing waits for it.
    shared().release();
    EXPECT_TRUE(watch->cancelled) << "the last user gone, the mirror stops following";

    // Alone, the pane is the mirror's one user: it follows while shown and stops when the pane goes.
    shown = pane(workspace);
    // The mirror starts anew without another user, and its watch comes some time after the pane is
    // shown.
    ASSERT_TRUE(waitUntil([&] { return liveWatch() != nullptr; }));
    const auto own = liveWatch();
    // This time the pane is destroyed while visible, so its end has to release what hide()
    // released before.
    shown.reset();
    EXPECT_TRUE(own->cancelled);
}

TEST_F(DesignStudioMirrorTest, ADesignOnThisComputerHoldsNoMirrorAndShowsNoNotice)
{
    QTemporaryDir work;
    DesignWorkspace& workspace = DesignWorkspace::workspace(
        QDir(work.path()).canonicalPath(), LocalHost::sharedHost(),
        QUuid::createUuid());
    QFuture<DesignProject> made = workspace.store().createWorkProject(QStringLiteral("Landing"), std::nullopt,
                                                                      QUuid::createUuid());
    ASSERT_TRUE(waitUntil([&] { return made.isFinished(); }));
    workspace.store().select(made.result().id);
    // The pane gets the store's own folder of the design, with no copy between them.
    DesignStudioContent shown(workspace, workspace.store().root(made.result().id), defaults);
    shown.resize(600, 400);
    shown.show();
    EXPECT_EQ(shown.mirror(), nullptr);
    // Looks for the widget itself, so a notice that was made but hidden would fail as well.
    EXPECT_TRUE(shown.findChildren<RemoteDesignMirrorStatus*>().isEmpty());
}

TEST_F(DesignStudioMirrorTest, AMirrorThatCannotBeHadShowsNothing)
{
    serverDesign(); // on the server already
    // A second host over the same files: its store finds the design made above by listing the
    // folder again.
    auto drifting = std::make_shared<RenamingHost>(QStringLiteral("drift"), QDir(serverFiles.path()).canonicalPath());
    drifting->offersWatches = true;
    DesignWorkspace& workspace = DesignWorkspace::workspace(QStringLiteral("/srv/app"), drifting, QUuid::createUuid());
    QFuture<void> listed = workspace.store().reload();
    ASSERT_TRUE(waitUntil([&] { return listed.isFinished(); }));
    ASSERT_EQ(workspace.store().projects().size(), 1u);
    const QUuid design = workspace.store().projects().front().id;
    workspace.store().select(design);
    // The store does give a context, so the missing mirror below comes from the host's changing id
    // and not from a missing context.
    ASSERT_TRUE(workspace.store().context(design).has_value());

    QTemporaryDir root;
    DesignStudioContent shown(workspace, root.path(), defaults);
    shown.resize(600, 400);
    shown.show();
    EXPECT_EQ(shown.mirror(), nullptr);
    EXPECT_TRUE(shown.findChildren<RemoteDesignMirrorStatus*>().isEmpty());
    ASSERT_NE(shown.sampleButton(), nullptr) << "the rest of the pane is there";
    EXPECT_TRUE(shown.sampleButton()->isVisible());
    // The prefix covers the design folder and what lies under it. Watches on other folders of the
    // project are allowed.
    for (const QString& call : drifting->calls())
        EXPECT_FALSE(call.startsWith(QStringLiteral("watch /srv/app/.mirovanti/design/Landing"))) << "nothing follows the design";
}

// The notice over a mirror of a server reached through its daemon: the
// mirror is behind whenever the host's event stream is not open.
TEST(RemoteDesignMirrorStatusTest, FollowsTheMirrorThroughTheHostsEventStream)
{
    FakeHostDaemon daemon;
    auto client = std::make_shared<HostdHttpClient>(daemon.address(), QStringLiteral("t"));
    EventStreamSwitch events {client->events(), daemon};
    // The stream is open before the mirror is made, so the missing first pass is what makes it
    // stale at the start.
    ASSERT_TRUE(events.open());
    auto host = std::make_shared<RemoteHost>(QStringLiteral("box"), client, nullptr);
    // The second argument is the same id as the host's, "box", because a context belongs to one
    // host.
    const WorkDesignContext context(QUuid::createUuid(), QStringLiteral("box"), QStringLiteral("/srv/app"),
                                    QUuid::createUuid(), QStringLiteral("/srv/app/.mirovanti/design/Landing"));
    // An empty design folder, followed by one watch.
    daemon.reply(HostdRoutes::stat(context.designRoot),
                 HostFileAttributes(HostFileKind::Directory, 0, std::nullopt, 0755).toJson());
    daemon.reply(HostdRoutes::listDirectory(context.designRoot), Json::array());
    daemon.reply(HostdRoutes::watch(context.designRoot, HostWatchEvents::All, true),
                 HostdWatchStarted {QStringLiteral("w1")}.toJson());
    // The watch reply above hands out the id "w1", and the release at the end asks for this route
    // with it.
    daemon.reply(HostdRoutes::unwatch(QStringLiteral("w1")), Json::object());
    QTemporaryDir cache;
    // Built directly and not through mirror(), so the test owns it. The notice is declared after
    // it and so goes first.
    RemoteDesignMirror mirror(context, host, cache.path());
    RemoteDesignMirrorStatus notice(mirror);
    notice.show();
    EXPECT_TRUE(notice.isVisible()) << "a new mirror is behind until its first pass";
    EXPECT_EQ(notice.label()->text(), staleText);

    QFuture<void> retained = mirror.retain();
    ASSERT_TRUE(waitUntil([&] { return retained.isFinished(); }));
    EXPECT_FALSE(mirror.stale());
    EXPECT_TRUE(notice.isHidden());

    ASSERT_TRUE(events.drop());
    // No file has changed: losing the stream is enough, since changes could go unheard while it is
    // down.
    ASSERT_TRUE(waitUntil([&] { return notice.isVisible(); })) << "the host reconnects: the mirror may be behind";
    saveWidgetPictures(notice, QStringLiteral("design-mirror-status"));
    ASSERT_TRUE(events.open());
    // Neither a new retain nor a change event is sent here, so reopening the stream must start the
    // pass by itself.
    ASSERT_TRUE(waitUntil([&] { return notice.isHidden(); })) << "back online, a pass catches up";

    // Released before the host is closed, so that the watch can still be taken back over an open
    // connection.
    mirror.release();
    host->close();
}
