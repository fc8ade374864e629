// A Work project's design tab over a real catalog on this machine: loading,
// reopening the remembered design, the failures with "Retry", the record it
// keeps, an older design shown in place, and its pictures.
#include "app/Views/DesignStudio/WorkDesignStudio.h"

#include "app/Design/DesignProjectNavigation.h"
#include "app/Design/DesignProjectStore.h"
#include "app/Design/DesignWorkspaceServices.h"
#include "app/Design/WorkDesignStudioController.h"
#include "app/Harness/Workspaces/DesignAgentSessions.h"
#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Host/RemoteDesignMirror.h"
#include "app/Store/ProjectStore.h"
#include "app/Views/DesignStudio/DesignAgentChat.h"
#include "app/Views/DesignStudio/DesignAgentHeader.h"
#include "app/Views/DesignStudio/DesignProjectCard.h"
#include "app/Views/DesignStudio/DesignProjectsView.h"
#include "app/Views/DesignStudio/DesignSectionView.h"
#include "app/Views/DesignStudio/DesignSessionPicker.h"
#include "app/Views/Sheets/SessionPickerRows.h"
#include "app/Widgets/PaneChip.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"
#include "core/Host/LocalHost.h"
#include "core/Host/OfflineHost.h"
#include "tests/support/FakeRemoteHost.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The fixture's workspace() and studio() both default to this shared host, so the studio and the
// catalog it shows are on the same machine.
std::shared_ptr<ProjectHost> workStudioMachine()
{
    return LocalHost::sharedHost();
}

// A catalog whose reload fails as an unreadable catalog would.
class FailingStore : public DesignProjectStore {
public:
    using DesignProjectStore::DesignProjectStore;
    // While `fails` is set, the returned future has already finished and carries the error, so the
    // studio meets it as soon as it looks at the result. Otherwise the real reload runs.
    QFuture<void> reload() override
    {
        ++reloads;
        if (!fails)
            return DesignProjectStore::reload();
        QPromise<void> promise;
        promise.start();
        promise.setException(std::make_exception_ptr(Error(QStringLiteral("The design catalog could not be read."))));
        // A QPromise destroyed before finish() cancels its future, and the studio would then see a
        // cancelled load in place of this error. The future keeps the stored exception after the
        // promise is gone.
        promise.finish();
        return promise.future();
    }
    // Starts as true so that the first load fails. A test clears it before pressing "Retry" to let
    // the next reload through.
    bool fails = true;
    int reloads = 0;
};

// A server's design services: every design shows the same local folder and
// the host has one conversation of it.
struct OneChatServices : DesignWorkspaceServices {
    OneChatServices(QString root, std::shared_ptr<HarnessSession> chat)
        : root(std::move(root))
        , chat(std::move(chat))
    {
    }
    QFuture<QString> preparePresentation(const WorkDesignContext&) override { return QtFuture::makeReadyFuture(root); }
    // Yields a null session, so the conversation these services can offer is the one from
    // sessions().
    QFuture<std::shared_ptr<HarnessSession>> createSession(const WorkDesignContext&, const QUuid&) override
    {
        return QtFuture::makeReadyFuture(std::shared_ptr<HarnessSession>());
    }
    // Hands out the same pointer at every call, which lets a test compare the address of the shown
    // session with its own.
    QFuture<std::vector<std::shared_ptr<HarnessSession>>> sessions(const WorkDesignContext&) override
    {
        return QtFuture::makeReadyFuture(std::vector<std::shared_ptr<HarnessSession>> {chat});
    }
    QFuture<DesignExport::Report> exportPlan(const WorkDesignContext&, const DesignExportPlan&) override
    {
        return QtFuture::makeReadyFuture(DesignExport::Report());
    }
    QFuture<QString> writeSample(const WorkDesignContext&) override { return QtFuture::makeReadyFuture(QString()); }
    QFuture<void> applyTemplate(const WorkDesignContext&, const QString&) override { return QtFuture::makeReadyFuture(); }

    QString root;
    std::shared_ptr<HarnessSession> chat;
};

// Sets up one project with its stored record, controller and project list.
// DesignWorkspace::workspace is a static lookup by path, host and project id, so a fresh id and a
// temporary folder keep one test's designs out of the next. Tests create designs and save a record
// first, then build the studio over them.
class WorkDesignStudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The defaults carry the same name in every test of this fixture, so values left by an
        // earlier one are cleared first.
        clearDefaults(defaults);
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("Atlas");
        // A temporary folder can lie behind a symbolic link, as on macOS. The resolved path avoids
        // two spellings of one folder.
        project.path = QDir(work.path()).canonicalPath();
        projects.setProjects({project});
    }
    // The factory is reached through a static function and outlives the test. Without the reset,
    // the next test would get these services and the chat held by them.
    void TearDown() override { DesignWorkspaceServiceFactory::remoteFactory().reset(); }

    DesignWorkspace& workspace() { return DesignWorkspace::workspace(project.path, workStudioMachine(), project.id); }
    DesignProject create(const QString& name)
    {
        QFuture<DesignProject> made = workspace().store().createWorkProject(name, std::nullopt, QUuid::createUuid());
        // Waiting comes before result(), which would block this thread and its event loop. If the
        // creation failed, result() throws the stored error here.
        EXPECT_TRUE(waitUntil([&] { return made.isFinished(); }));
        return made.result();
    }
    // The studio comes back sized but not shown, so a test can inspect the state before the first
    // show(). Tests over a server pass the host their workspace was looked up with, in place of
    // the default local one.
    std::unique_ptr<WorkDesignStudio> studio(DesignWorkspace& over, std::shared_ptr<ProjectHost> host = workStudioMachine())
    {
        auto made = std::make_unique<WorkDesignStudio>(project, std::move(host), controller, false, projects, over, defaults);
        made->resize(1000, 640);
        return made;
    }
    // Both halves are needed: a failed load also ends the loading, but leaves no section behind.
    static bool ready(const WorkDesignStudio& shown) { return !shown.isLoading() && shown.section(); }
    // The project on the server "lab" with the design "Landing", whose services
    // present `presented` and list `chat`, the one conversation the server has.
    struct ServerDesign {
        std::shared_ptr<FakeRemoteHost> lab;
        // Not owned: it points at the workspace the static lookup returned, and stays null until
        // serveDesign fills it.
        DesignWorkspace* over = nullptr;
        DesignProject landing;
        std::optional<WorkDesignContext> context;
        std::shared_ptr<HarnessSession> chat;
    };
    // Returns void because ASSERT_ macros need that, and a fatal failure in here ends just this
    // function. Callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well. It has to run before
    // the studio is built, which should find the design and the factory in place.
    void serveDesign(ServerDesign& server, const QString& presented)
    {
        project.hostID = QStringLiteral("lab");
        // SetUp gave the list a copy of the project without a host, so the changed one has to be
        // handed over again.
        projects.setProjects({project});
        server.lab = std::make_shared<FakeRemoteHost>(QStringLiteral("lab"), work.path() + "/server");
        // The fake host keeps its files below "server" in the temporary folder. local() turns the
        // project's path into the place there, which must exist before a design is created in it.
        QDir().mkpath(server.lab->local(project.path));
        server.over = &DesignWorkspace::workspace(project.path, server.lab, project.id);
        QFuture<DesignProject> made
            = server.over->store().createWorkProject(QStringLiteral("Landing"), std::nullopt, QUuid::createUuid());
        ASSERT_TRUE(waitUntil([&] { return made.isFinished(); }));
        server.landing = made.result();
        // The context is an optional, empty if the store has none for this design. It is checked
        // before the chat and the callers use it.
        server.context = server.over->store().context(server.landing.id);
        ASSERT_TRUE(server.context);
        server.chat = std::make_shared<HarnessSession>(QUuid::createUuid(), project, std::nullopt,
                                                       std::make_shared<RemoteSessionLink>(project, nullptr, true),
                                                       server.context);
        // The lambda captures the path and the chat by value, so it stays valid after serveDesign
        // returns and up to the reset in TearDown.
        DesignWorkspaceServiceFactory::remoteFactory() = [presented, chat = server.chat](const std::shared_ptr<ProjectHost>&) {
            return std::make_unique<OneChatServices>(presented, chat);
        };
    }
    // Returns the first card once it is visible and taller than 100 pixels, meaning that the
    // layout has run and a click will hit it. The cards are looked up again at every poll, since
    // the list may replace them while it loads. The result is null if the last poll found none, so
    // callers check it.
    static DesignProjectCard* shownCard(const WorkDesignStudio& shown)
    {
        DesignProjectCard* card = nullptr;
        waitUntil([&] {
            const auto cards = shown.findChildren<DesignProjectCard*>();
            card = cards.isEmpty() ? nullptr : cards.first();
            return card && card->isVisible() && card->height() > 100;
        });
        return card;
    }
    // Reads the raw bytes past the controller, so a test can check how a record is written and not
    // just how it is read back.
    QByteArray stored() const { return defaults.value(WorkDesignStudioController::defaultsKey(project.id)).toByteArray(); }

    // The order of these members matters: the controller is built on the defaults, and the project
    // list on a path in its folder. Both must exist first and go last.
    Defaults defaults {QStringLiteral("WorkDesignStudioTest")};
    WorkDesignStudioController controller {defaults};
    QTemporaryDir work;
    QTemporaryDir projectsFolder;
    ProjectStore projects {projectsFolder.filePath(QStringLiteral("projects.json"))};
    Project project;
};

} // namespace

TEST_F(WorkDesignStudioTest, ItLoadsFirstThenReopensTheRememberedDesign)
{
    const DesignProject landing = create(QStringLiteral("Landing"));
    create(QStringLiteral("Pricing"));
    // The record is saved before the studio exists, so that the first load can find the selection
    // in it.
    controller.save({.isOpen = true, .selectedID = landing.id}, project.id);
    auto shown = studio(workspace());
    // Nothing has run the event loop since the constructor, so this is the state the first frame
    // would draw.
    EXPECT_TRUE(shown->isLoading());
    // The studio itself is not shown yet, which makes isVisible false for its children.
    // isVisibleTo asks whether the view would appear once the studio does.
    EXPECT_TRUE(shown->loadingView()->isVisibleTo(shown.get())) << "the first frame says it loads";
    shown->show();
    const auto texts = shown->loadingView()->findChildren<QLabel*>();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.first()->text(), QStringLiteral("Loading designs…"));
    ASSERT_TRUE(waitUntil([&] { return ready(*shown); }));
    EXPECT_EQ(workspace().store().selectedID(), std::optional(landing.id));
    EXPECT_TRUE(workspace().presentationRoot().has_value());
    EXPECT_TRUE(shown->section()->isVisible());
}

TEST_F(WorkDesignStudioTest, ARememberedDesignThatIsGoneShowsTheListAndStaysRemembered)
{
    create(QStringLiteral("Landing"));
    // This id was never in the catalog. "Landing" is there so that the list has something to show
    // in its place.
    const QUuid gone = QUuid::createUuid();
    controller.save({.isOpen = true, .selectedID = gone}, project.id);
    auto shown = studio(workspace());
    shown->show();
    ASSERT_TRUE(waitUntil([&] { return ready(*shown); }));
    ASSERT_TRUE(waitUntil([&] {
        const auto* list = shown->findChild<DesignProjectsView*>();
        return list && list->isVisible();
    }));
    // Falling back to the list is not a choice of another design, so it must not overwrite the
    // record. Compare the next test, where a design that was selected leaves the catalog and the
    // id is dropped.
    EXPECT_EQ(controller.state(project.id).selectedID, std::optional(gone)) << "until the selection changes";
}

TEST_F(WorkDesignStudioTest, SelectingWritesTheRecordAndClearingRemovesTheKey)
{
    const DesignProject landing = create(QStringLiteral("Landing"));
    // No design is selected, so the studio starts on the list of cards.
    controller.save({.isOpen = true, .selectedID = std::nullopt}, project.id);
    auto shown = studio(workspace());
    shown->show();
    ASSERT_TRUE(waitUntil([&] { return ready(*shown); }));
    DesignProjectCard* card = nullptr;
    // A click needs a card that is laid out. Until then it may be hidden or have no useful height,
    // so visibility and height are polled together.
    ASSERT_TRUE(waitUntil([&] {
        const auto cards = shown->findChildren<DesignProjectCard*>();
        card = cards.isEmpty() ? nullptr : cards.first();
        return card && card->isVisible() && card->height() > 100;
    }));
    QTest::mouseClick(card, Qt::LeftButton);
    QTest::mouseClick(card, Qt::LeftButton); // a double click opens once
    ASSERT_TRUE(waitUntil([&] { return controller.state(project.id).selectedID == landing.id; }));
    EXPECT_TRUE(Json::parse(stored().toStdString()).contains("selectedID"));
    // The studio changes the selection in the record and has to carry the rest over as it was.
    EXPECT_TRUE(controller.state(project.id).isOpen) << "written back unchanged";

    // The design leaves the catalog: nothing is selected any more.
    workspace().removeProject(landing.id);
    ASSERT_TRUE(waitUntil([&] { return !controller.state(project.id).selectedID; }));
    // The key itself has to go: contains() would also be true for a selectedID stored as null.
    EXPECT_FALSE(Json::parse(stored().toStdString()).contains("selectedID"));
}

TEST_F(WorkDesignStudioTest, AFailedReloadShowsItsTextWithRetryAndNoSection)
{
    // The workspace is built over this store, not looked up, so the store is declared first and
    // outlives both the workspace and the studio.
    FailingStore failing(project.path, workStudioMachine(), project.id);
    DesignWorkspace over(failing);
    auto shown = studio(over);
    shown->show();
    ASSERT_TRUE(waitUntil([&] { return shown->error().has_value(); }));
    EXPECT_EQ(shown->errorLabel()->text(), QStringLiteral("The design catalog could not be read."));
    // Plain text keeps markup that happens to be in an error message from being rendered.
    EXPECT_EQ(shown->errorLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(shown->retryButton()->isVisible());
    // No section may exist over a catalog that was not read, as it would show an empty list in
    // place of the failure.
    EXPECT_EQ(shown->section(), nullptr);
    saveWidgetPictures(*shown, QStringLiteral("work-design-studio-error"));

    // The next reload goes through to the real store. "Retry" must then run the whole load again,
    // bring up the section and clear the old error.
    failing.fails = false;
    QTest::mouseClick(shown->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ready(*shown); }));
    EXPECT_FALSE(shown->error().has_value());
}

TEST_F(WorkDesignStudioTest, AServerOutOfReachSaysSoAndRetryAsksAgain)
{
    // studio() passes this project on, so its host id has to be set before the studio is made.
    project.hostID = QStringLiteral("box");
    auto remote = std::make_shared<OfflineHost>(QStringLiteral("box"), true);
    // The same offline host goes to the workspace and to the studio, so neither can fall back to
    // the local machine.
    DesignWorkspace& over = DesignWorkspace::workspace(project.path, remote, project.id);
    auto shown = studio(over, remote);
    shown->show();
    ASSERT_TRUE(waitUntil([&] { return shown->error().has_value(); }));
    EXPECT_EQ(*shown->error(), QStringLiteral("The server is not connected. Reconnect it in Settings → Hosts and try again."));
    QTest::mouseClick(shown->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !shown->isLoading(); }));
    // The host is still offline, so the second attempt has to end in the same text and not in
    // endless loading.
    EXPECT_EQ(*shown->error(), QStringLiteral("The server is not connected. Reconnect it in Settings → Hosts and try again."));
}

TEST_F(WorkDesignStudioTest, AServerDesignShowsTheChatTheServerRuns)
{
    const QString mirror = work.path() + "/mirror";
    // This is the folder the services present for the design, so it has to exist before the studio
    // opens it.
    QDir().mkpath(mirror);
    ServerDesign server;
    ASSERT_NO_FATAL_FAILURE(serveDesign(server, mirror));
    const std::shared_ptr<HarnessSession>& chat = server.chat;
    DesignWorkspace& over = *server.over;
    // The title arrives as an update from the server would. The picker's row is checked against it
    // below.
    chat->applyRemote({{"title", "Hero sketches"}});
    controller.save({.isOpen = true, .selectedID = server.landing.id}, project.id);

    auto shown = studio(over, server.lab);
    shown->show();
    ASSERT_TRUE(waitUntil([&] { return ready(*shown); }));
    DesignProjectCard* card = shownCard(*shown);
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card, Qt::LeftButton);
    // The card opens the design, but the chat follows after the services' futures are handled, so
    // it is awaited separately.
    ASSERT_TRUE(waitUntil([&] { return shown->section()->chat() != nullptr; }));
    DesignAgentChat* column = shown->section()->chat();
    // Addresses are compared: the column has to show the very session the services listed, not
    // another one with the same content.
    EXPECT_EQ(&column->session(), chat.get());
    ASSERT_NE(column->header(), nullptr) << "the server design's sessions, with their picker";
    EXPECT_TRUE(over.selectedSessions()->isRemote());

    QTest::mouseClick(column->header()->sessionsChip(), Qt::LeftButton);
    // The picker is null until the chip is clicked, so it is awaited before its rows are read.
    ASSERT_TRUE(waitUntil([&] { return column->header()->picker() != nullptr; }));
    const std::vector<SessionPickerRow*>& rows = column->header()->picker()->rows();
    // Stops the test unless there is exactly one row, since the next line reads rows[0].
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->toolTip(), QStringLiteral("Hero sketches"));
    saveWidgetPictures(*shown, QStringLiteral("work-design-studio-server-chat"));
}

// The server's path names nothing on this machine: a folder that happens to
// stand there is not the design, its mirror is.
TEST_F(WorkDesignStudioTest, AServerDesignsCardCountsTheArtboardsOfItsMirror)
{
    ServerDesign server;
    ASSERT_NO_FATAL_FAILURE(serveDesign(server, work.path() + "/mirror"));
    const DesignProject& landing = server.landing;
    DesignWorkspace& over = *server.over;
    // Creates the parent folders and writes a one-line component. It returns true only if the file
    // opened and took some bytes, and the file is closed as the lambda ends.
    const auto touch = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("export default () => null;\n") > 0;
    };
    // The card looks in a folder named after the design's id below the mirror's cache directory.
    // That is not the path given to serveDesign above, which is merely what the services present.
    const QString mirror = RemoteDesignMirror::cacheDirectory(*server.context) + QLatin1Char('/') + uuidText(landing.id);
    ASSERT_TRUE(touch(mirror + QStringLiteral("/artboards/home.tsx")));
    // root() gives the path as the server names it. Used directly on this machine, it makes the
    // misleading folder, with two artboards against one in the mirror.
    ASSERT_TRUE(touch(over.store().root(landing.id) + QStringLiteral("/artboards/a.tsx")));
    ASSERT_TRUE(touch(over.store().root(landing.id) + QStringLiteral("/artboards/b.tsx")));

    auto shown = studio(over, server.lab);
    shown->show();
    ASSERT_TRUE(waitUntil([&] { return ready(*shown); }));
    DesignProjectCard* card = shownCard(*shown);
    ASSERT_NE(card, nullptr);
    // The counts tell the sources apart: one is the mirror, two would be the server's path read
    // locally, and three would be both.
    EXPECT_EQ(card->countText(), QStringLiteral("1 artboard"));
    // The mirror's path comes from RemoteDesignMirror and not from the test's temporary folder, so
    // it is removed here by hand.
    QDir(mirror).removeRecursively();
    QDir(over.store().root(landing.id)).removeRecursively();
}

TEST_F(WorkDesignStudioTest, LeavingTakesTheSelectedDesignsSessionsOffScreen)
{
    const DesignProject landing = create(QStringLiteral("Landing"));
    controller.save({.isOpen = true, .selectedID = landing.id}, project.id);
    auto shown = studio(workspace());
    shown->show();
    // A section can be there before the design's sessions are, and the next lines dereference
    // them, so both are awaited.
    ASSERT_TRUE(waitUntil([&] { return ready(*shown) && workspace().selectedSessions(); }));
    // Set by hand so that the false below can only come from leaving, not from a value that was
    // never true.
    workspace().selectedSessions()->setOnScreen(true);
    shown->hide();
    EXPECT_FALSE(workspace().selectedSessions()->isOnScreen());
}

TEST_F(WorkDesignStudioTest, AnOlderDesignOpensInPlaceUnderTheWayBack)
{
    create(QStringLiteral("Landing"));
    controller.save({.isOpen = true, .selectedID = std::nullopt}, project.id);
    auto shown = studio(workspace());
    shown->show();
    ASSERT_TRUE(waitUntil([&] { return ready(*shown); }));
    // Kept to prove later that going back returns to this same section and does not build a new
    // one.
    DesignSectionView* workSection = shown->section();
    // The app-level workspace has its own store, apart from the project's. Its current design
    // plays the older one here.
    DesignProjectStore& appLevel = DesignWorkspace::shared().store();
    const QUuid legacy = appLevel.current().id;
    shown->openLegacy(legacy);
    ASSERT_NE(shown->backButton(), nullptr);
    EXPECT_EQ(shown->backButton()->text(), QStringLiteral("Back to project designs"));
    // While the older design is open, the section on show belongs to the app-level workspace and
    // not to the project's.
    EXPECT_EQ(&shown->section()->workspace(), &DesignWorkspace::shared());
    // A new navigation object is made from the directory and the defaults, so the level it reports
    // is what was stored there, not what the open view remembers.
    EXPECT_EQ(DesignProjectNavigation(appLevel.directory(), defaults).level(), DesignProjectNavigation::Level::project)
        << "the app-level scope records it as opened";
    QTest::mouseClick(shown->backButton(), Qt::LeftButton);
    EXPECT_FALSE(shown->legacy().has_value());
    EXPECT_EQ(shown->section(), workSection);
    // Going back changes what the studio shows but leaves the app-level record alone, which still
    // has its design open.
    EXPECT_EQ(DesignProjectNavigation(appLevel.directory(), defaults).level(), DesignProjectNavigation::Level::project);
}

// Needs no studio or project, so it runs without the fixture and clears defaults under a name of
// its own.
TEST(WorkDesignStudioRecord, AStoredValueWithoutAReadableIsOpenIsTheDefaultRecord)
{
    Defaults defaults(QStringLiteral("WorkDesignStudioRecord"));
    clearDefaults(defaults);
    WorkDesignStudioController controller(defaults);
    const QUuid id = QUuid::createUuid();
    const QString design = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Six unreadable values: text that is no JSON, an array, a missing isOpen, an isOpen that is a
    // string, and a selectedID that is no UUID or is a number. Each gives the default record as a
    // whole, so the valid id beside a bad isOpen is not kept either.
    for (const QByteArray& value : {QByteArray("not json"), QByteArray("[]"),
                                    QStringLiteral(R"({"selectedID":"%1"})").arg(design).toUtf8(),
                                    QStringLiteral(R"({"isOpen":"yes","selectedID":"%1"})").arg(design).toUtf8(),
                                    QByteArray(R"({"isOpen":true,"selectedID":"not a uuid"})"),
                                    QByteArray(R"({"isOpen":true,"selectedID":7})")}) {
        defaults.setValue(WorkDesignStudioController::defaultsKey(id), value);
        EXPECT_EQ(controller.state(id), WorkDesignStudioController::Saved {}) << value.toStdString();
    }
    // The same shape with both fields readable, which shows that the cases above fail by their
    // values and not by the layout of the record.
    defaults.setValue(WorkDesignStudioController::defaultsKey(id),
                      QStringLiteral(R"({"isOpen":true,"selectedID":"%1"})").arg(design).toUtf8());
    EXPECT_EQ(controller.state(id), (WorkDesignStudioController::Saved {true, parseUuid(design)}));
    controller.save({.isOpen = true, .selectedID = std::nullopt}, id);
    // Compared byte for byte: a record without a selection leaves the key out and does not store
    // null.
    EXPECT_EQ(defaults.value(WorkDesignStudioController::defaultsKey(id)).toByteArray(), QByteArray(R"({"isOpen":true})"));
}
