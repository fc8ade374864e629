// The add-remote-project sheet over a registry of its own, whose hosts the
// tests connect to servers kept in temporary folders; driven by typing and clicks.

#include "app/Views/RemoteProjects/AddRemoteProjectSheet.h"

#include "app/Host/HostRegistry.h"
#include "app/Models/AppSettings.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/Symbols.h"
#include "app/Terminal/TerminalRegistry.h"
#include "app/Views/Settings/SettingsPresentation.h"
#include "app/Views/Sidebar/SidebarContextPopover.h"
#include "app/Views/Sidebar/SidebarList.h"
#include "app/Views/Sidebar/SidebarView.h"
#include "app/Widgets/SegmentedControl.h"
#include "app/Widgets/SettingsModal.h"
#include "tests/app/RemoteProjects/RemoteProjectServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using Kind = HostConnectionState::Kind;

namespace {

// The id doubles as the address, so a test names a host once and uses the same string for the
// registry, the server and its folder.
HostRecord sheetHost(const QString& id, const QString& name)
{
    HostRecord record;
    record.id = id;
    record.displayName = name;
    record.address = id;
    record.user = QStringLiteral("dev");
    return record;
}

// The store and registry keep their files in the temporary folder, so it is declared first and
// outlives them. The overlay comes after the window, store and registry it is built from.
class AddRemoteProjectSheetTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    ProjectStore store {folder.filePath(QStringLiteral("projects.json"))};
    HostRegistry registry {folder.filePath(QStringLiteral("hosts.json"))};
    QWidget window;
    std::unique_ptr<AddRemoteProjectOverlay> overlay;
    QStringList connects;

    void SetUp() override
    {
        // Pressing Connect only records the host's id. No connection is opened, and tests move the
        // state themselves through setConnection.
        registry.connectHost = [this](const QString& id) { connects << id; };
        window.resize(760, 620);
        window.show();
        // Visibility checks on the sheet's widgets hold only inside a shown window, so the test
        // waits for it before building the overlay.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        overlay = std::make_unique<AddRemoteProjectOverlay>(store, registry, &window);
    }
    // The overlay goes while the window, store and registry it works with are still alive.
    void TearDown() override { overlay.reset(); }

    // A connected server whose files live in a folder here.
    std::shared_ptr<test::RemoteProjectServer> connectServer(const QString& id)
    {
        // Each id gets its own subfolder, so two hosts never share files. The registry receives
        // the same object that is returned, so a test can change the server's answers after
        // connecting it.
        auto server = std::make_shared<test::RemoteProjectServer>(id, folder.filePath(id));
        QDir().mkpath(server->local(QStringLiteral("/srv")));
        registry.setConnection(id, {Kind::connected, {}}, server);
        return server;
    }

    // Shows the sheet the way the application does, through the store's flag. The reference is
    // good only until that sheet closes; a later open() must be used afresh.
    AddRemoteProjectSheet& open(std::optional<QUuid> area = std::nullopt)
    {
        // The area is set before the flag, so it is already in place when the sheet is presented.
        store.addRemoteProjectAreaID = area;
        store.setPresentingAddRemoteProject(true);
        EXPECT_NE(overlay->sheet(), nullptr);
        EXPECT_TRUE(test::waitUntil([&] { return overlay->sheet()->isVisible(); }));
        return *overlay->sheet();
    }

    // Replaces the field's content with real key events, which a QLineEdit reports as user edits,
    // unlike setText. An empty text just clears the field.
    static void type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    // Clicks the middle of a segment; index 1 is the form for a new project.
    static void chooseMode(AddRemoteProjectSheet& sheet, int index)
    {
        SegmentedControl* modes = sheet.modePicker();
        QTest::mouseClick(modes, Qt::LeftButton, {}, modes->segmentRect(index).center().toPoint());
    }

    // Both the flag and the sheet must be gone. Waiting for this keeps the next open() from
    // meeting the previous sheet.
    bool sheetClosed() const { return !store.isPresentingAddRemoteProject() && !overlay->sheet(); }
};

} // namespace

TEST_F(AddRemoteProjectSheetTest, WithoutHostsOnlyTheHintAndOpenSettingsShow)
{
    AddRemoteProjectSheet& sheet = open();
    EXPECT_EQ(sheet.titleLabel()->text(), QStringLiteral("Add Remote Project"));
    EXPECT_TRUE(sheet.hintLabel()->isVisible());
    EXPECT_EQ(sheet.hintLabel()->text(), QStringLiteral("No hosts — add one in Settings → Hosts"));
    EXPECT_FALSE(sheet.modePicker()->isVisible());
    EXPECT_FALSE(sheet.hostPicker()->isVisible());
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    EXPECT_EQ(sheet.confirmButton()->text(), QStringLiteral("Add"));
    test::saveWidgetPictures(window, QStringLiteral("add-remote-project-no-hosts"));

    // Settings take the sheet's place.
    QTest::mouseClick(sheet.openSettingsButton(), Qt::LeftButton);
    EXPECT_TRUE(SettingsPresentation::shared().isPresented());
    EXPECT_EQ(SettingsPresentation::shared().pane(), SettingsPane::hosts);
    // The sheet may take a moment to go, so its closing is awaited rather than checked at once.
    EXPECT_TRUE(test::waitUntil([&] { return sheetClosed(); })) << "the sheet stayed open behind the settings";
    // The settings state is shared by the whole process, so it is put back before the sheet is
    // opened again and before later tests run.
    SettingsPresentation::shared().setPresented(false);

    // A host added while it is open brings the form.
    AddRemoteProjectSheet& again = open();
    // The open sheet follows the registry without a wait: the picker appears and the new host is
    // already chosen.
    registry.add(sheetHost(QStringLiteral("box"), QStringLiteral("Box")));
    EXPECT_TRUE(again.hostPicker()->isVisible());
    EXPECT_EQ(again.hostID(), QStringLiteral("box"));
}

// A failure longer than its row is cut at the row's width with "…", never mid-word at an edge.
TEST_F(AddRemoteProjectSheetTest, ALongFailureEndsInAnEllipsisWithinItsRow)
{
    registry.add(sheetHost(QStringLiteral("box"), QStringLiteral("Build box")));
    AddRemoteProjectSheet& sheet = open();
    // The failure arrives after the sheet is open, so the row has to be refitted to the new text.
    registry.setConnection(QStringLiteral("box"), {Kind::failed, QStringLiteral("ssh did not connect within 20 seconds")});
    const QString failure = QStringLiteral("Failed: ssh did not connect within 20 seconds");
    QLabel* status = sheet.hostStatusLabel();
    // How much text fits depends on the laid-out width, so nothing is compared before the label
    // has one.
    ASSERT_TRUE(test::waitUntil([&] { return status->isVisible() && status->width() > 0; }));
    const QString shown = status->text();
    // Fonts differ between machines, so both the full text and a cut one pass. A cut one must be a
    // true beginning of the failure: "Failed: ssh did…" without its last character is "Failed: ssh
    // did".
    EXPECT_TRUE(shown == failure || (shown.endsWith(u'…') && failure.startsWith(shown.chopped(1)))) << shown.toStdString();
    EXPECT_LE(status->fontMetrics().horizontalAdvance(shown), status->contentsRect().width()) << shown.toStdString();
    // The tooltip keeps the whole reason, whatever the row had to cut.
    EXPECT_EQ(status->toolTip(), failure);
    test::saveWidgetPictures(window, QStringLiteral("add-remote-project-long-failure"));
}

TEST_F(AddRemoteProjectSheetTest, TheFirstConnectedHostIsChosenAndItsStatusFollowsTheRegistry)
{
    registry.add(sheetHost(QStringLiteral("first"), QStringLiteral("First")));
    registry.add(sheetHost(QStringLiteral("second"), QStringLiteral("Second")));
    // Only the second host is connected, so choosing it shows that connection outranks list order.
    connectServer(QStringLiteral("second"));
    AddRemoteProjectSheet& sheet = open();
    EXPECT_EQ(sheet.hostID(), QStringLiteral("second"));
    EXPECT_EQ(sheet.hostPicker()->currentText(), QStringLiteral("Second"));
    EXPECT_TRUE(sheet.connectedMark()->isVisible());
    EXPECT_EQ(sheet.connectedMark()->toolTip(), QStringLiteral("Connected"));
    EXPECT_FALSE(sheet.connectButton()->isVisible());

    // Choosing the disconnected host by the picker, then connecting it.
    QComboBox* picker = sheet.hostPicker();
    picker->setFocus();
    // The picker stands on the second entry, so one Up moves to the first.
    QTest::keyClick(picker, Qt::Key_Up);
    EXPECT_EQ(sheet.hostID(), QStringLiteral("first"));
    EXPECT_EQ(sheet.hostStatusLabel()->text(), QStringLiteral("Disconnected"));
    // The state's word is never cut, however narrow the sheet.
    const int wide = sheet.width();
    // The minimum size hint is the narrowest width the layout asks for, which makes it the hardest
    // case for the status word.
    sheet.setFixedWidth(sheet.minimumSizeHint().width());
    QCoreApplication::processEvents();
    EXPECT_GE(sheet.hostStatusLabel()->width(),
              QFontMetricsF(sheet.hostStatusLabel()->font()).horizontalAdvance(QStringLiteral("Disconnected")));
    // setFixedWidth pinned both the minimum and the maximum, so both are released before the old
    // width can be restored.
    sheet.setMinimumWidth(0);
    sheet.setMaximumWidth(QWIDGETSIZE_MAX);
    sheet.resize(wide, sheet.height());
    QCoreApplication::processEvents();
    ASSERT_TRUE(sheet.connectButton()->isVisible());
    QTest::mouseClick(sheet.connectButton(), Qt::LeftButton);
    // The click has only asked for a connection. The status changes when the registry's state
    // does, in the next step.
    EXPECT_EQ(connects, QStringList {QStringLiteral("first")});
    registry.setConnection(QStringLiteral("first"), {Kind::connecting, {}});
    EXPECT_EQ(sheet.hostStatusLabel()->text(), QStringLiteral("Connecting…"));
    // There is nothing to press while a connection is under way; the button returns once it has
    // failed.
    EXPECT_FALSE(sheet.connectButton()->isVisible());
    registry.setConnection(QStringLiteral("first"), {Kind::failed, QStringLiteral("timed out")});
    EXPECT_EQ(sheet.hostStatusLabel()->text(), QStringLiteral("Failed: timed out"));
    EXPECT_TRUE(sheet.connectButton()->isVisible());
    // With a path filled in, the missing connection is the one thing left that can keep the
    // confirm button disabled.
    type(sheet.pathField(), QStringLiteral("/srv"));
    test::saveWidgetPictures(window, QStringLiteral("add-remote-project-existing-failed-host"));
    EXPECT_FALSE(sheet.confirmButton()->isEnabled()) << "only a connected host takes a project";
    // Connecting enables the confirm button without the path being typed again.
    connectServer(QStringLiteral("first"));
    EXPECT_TRUE(sheet.connectedMark()->isVisible());
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());
}

TEST_F(AddRemoteProjectSheetTest, WithNoHostConnectedTheFirstIsChosen)
{
    registry.add(sheetHost(QStringLiteral("first"), QStringLiteral("First")));
    registry.add(sheetHost(QStringLiteral("second"), QStringLiteral("Second")));
    // With no connected host to prefer, list order decides.
    EXPECT_EQ(open().hostID(), QStringLiteral("first"));
}

TEST_F(AddRemoteProjectSheetTest, TheProjectsRootFillsOnlyEmptyFieldsOfTheHostStillChosen)
{
    registry.add(sheetHost(QStringLiteral("box"), QStringLiteral("Box")));
    auto server = connectServer(QStringLiteral("box"));
    // The root is set before the sheet opens, because the sheet asks the host for its information
    // on its own.
    server->projectsRoot = QStringLiteral("/srv/projects");
    AddRemoteProjectSheet& sheet = open();
    ASSERT_TRUE(test::waitUntil([&] { return sheet.pathField()->text() == QStringLiteral("/srv/projects"); }));
    EXPECT_EQ(sheet.locationField()->text(), QStringLiteral("/srv/projects"));
    // Closing first gives the second part a new sheet with empty fields, which asks the host
    // again.
    store.setPresentingAddRemoteProject(false);
    ASSERT_TRUE(test::waitUntil([&] { return sheetClosed(); }));

    // A path typed before the answer stays; the empty location is filled.
    server->heldInfo = std::make_shared<QPromise<HostInfo>>();
    // A started but unfinished promise keeps info() pending, so the test decides when the answer
    // arrives.
    server->heldInfo->start();
    AddRemoteProjectSheet& second = open();
    // The typing happens while the answer is still held back.
    type(second.pathField(), QStringLiteral("/home/dev/typed"));
    server->heldInfo->addResult(HostInfo(QStringLiteral("box"), QStringLiteral("Box"), QStringLiteral("linux"),
                                         QStringLiteral("x86_64"), QStringLiteral("/home/dev"), std::nullopt,
                                         QStringLiteral("/srv/projects")));
    server->heldInfo->finish();
    // The filled location proves the answer was handled, so the check on the typed path below
    // cannot pass merely by being early.
    ASSERT_TRUE(test::waitUntil([&] { return second.locationField()->text() == QStringLiteral("/srv/projects"); }));
    EXPECT_EQ(second.pathField()->text(), QStringLiteral("/home/dev/typed"));
}

TEST_F(AddRemoteProjectSheetTest, ALateAnswerForAHostNoLongerChosenIsNotWritten)
{
    registry.add(sheetHost(QStringLiteral("slow"), QStringLiteral("Slow")));
    registry.add(sheetHost(QStringLiteral("quick"), QStringLiteral("Quick")));
    auto slow = connectServer(QStringLiteral("slow"));
    auto quick = connectServer(QStringLiteral("quick"));
    // The slow host is first in the list and connected, so the sheet chooses it and is left
    // waiting for its held answer.
    slow->heldInfo = std::make_shared<QPromise<HostInfo>>();
    slow->heldInfo->start();
    quick->projectsRoot = QStringLiteral("/quick/projects");
    AddRemoteProjectSheet& sheet = open();
    EXPECT_EQ(sheet.hostID(), QStringLiteral("slow"));
    QComboBox* picker = sheet.hostPicker();
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Down);
    EXPECT_EQ(sheet.hostID(), QStringLiteral("quick"));
    ASSERT_TRUE(test::waitUntil([&] { return sheet.pathField()->text() == QStringLiteral("/quick/projects"); }));
    // The path is emptied on purpose. A filled field would be left alone anyway, so only an empty
    // one shows whether the late answer is dropped.
    type(sheet.pathField(), QString());
    slow->heldInfo->addResult(HostInfo(QStringLiteral("slow"), QStringLiteral("Slow"), QStringLiteral("linux"),
                                       QStringLiteral("x86_64"), QStringLiteral("/home/dev"), std::nullopt,
                                       QStringLiteral("/slow/projects")));
    slow->heldInfo->finish();
    QFuture<HostInfo> answered = slow->heldInfo->future();
    ASSERT_TRUE(test::waitUntil([&] { return answered.isFinished(); }));
    // A finished future does not mean its followers have run. Pending events are processed first,
    // so a wrong write would have happened before the checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet.pathField()->text().isEmpty());
    // The location still holds the quick host's root, not /slow/projects.
    EXPECT_EQ(sheet.locationField()->text(), QStringLiteral("/quick/projects"));
}

TEST_F(AddRemoteProjectSheetTest, ANewProjectShowsItsFolderAndIsMadeOnTheServer)
{
    registry.add(sheetHost(QStringLiteral("box"), QStringLiteral("Build box")));
    auto server = connectServer(QStringLiteral("box"));
    AddRemoteProjectSheet& sheet = open();
    chooseMode(sheet, 1);
    EXPECT_EQ(sheet.titleLabel()->text(), QStringLiteral("New Project on Server"));
    EXPECT_EQ(sheet.confirmButton()->text(), QStringLiteral("Create"));
    // The dash stands for a folder that cannot be named yet.
    EXPECT_EQ(sheet.folderLabel()->text(), QStringLiteral("—"));
    type(sheet.nameField(), QStringLiteral("!!!"));
    type(sheet.locationField(), QStringLiteral("/srv"));
    // A location alone is not enough: "!!!" yields no folder name, so the dash stays and
    // confirming is off.
    EXPECT_EQ(sheet.folderLabel()->text(), QStringLiteral("—"));
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    type(sheet.nameField(), QStringLiteral("My App"));
    // The label previews the exact path that creation will use: the location, a slash and the name
    // turned into my-app.
    EXPECT_EQ(sheet.folderLabel()->text(), QStringLiteral("/srv/my-app"));
    ASSERT_TRUE(sheet.confirmButton()->isEnabled());
    test::saveWidgetPictures(window, QStringLiteral("add-remote-project-new-wide"));
    window.resize(520, 560);
    test::saveWidgetPictures(window, QStringLiteral("add-remote-project-new-narrow"));

    // Return in the name field confirms like the button.
    QTest::keyClick(sheet.nameField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return sheetClosed(); }));
    ASSERT_EQ(store.projects().size(), 1u);
    const Project& project = store.projects().front();
    // The project keeps the name as typed, while its folder gets the reduced form.
    EXPECT_EQ(project.name, QStringLiteral("My App"));
    EXPECT_EQ(project.path, QStringLiteral("/srv/my-app"));
    EXPECT_EQ(project.hostID, QStringLiteral("box"));
    // No git answer was set, so the server ran a real git init in the folder behind /srv/my-app.
    EXPECT_TRUE(QFileInfo(server->local(QStringLiteral("/srv/my-app/.git"))).isDir());
}

TEST_F(AddRemoteProjectSheetTest, AFailedGitInitStillAddsTheProjectAndShowsTheNoteBeforeClosing)
{
    registry.add(sheetHost(QStringLiteral("box"), QStringLiteral("Build box")));
    auto server = connectServer(QStringLiteral("box"));
    // Only the git step fails; the folder itself is still made on the server.
    server->gitAnswer = [] { return test::gitExit(128, "fatal: cannot init\n"); };
    AddRemoteProjectSheet& sheet = open();
    chooseMode(sheet, 1);
    type(sheet.nameField(), QStringLiteral("Shop"));
    type(sheet.locationField(), QStringLiteral("/srv"));
    QTest::mouseClick(sheet.confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return sheet.noteLabel()->isVisible(); }));
    EXPECT_EQ(sheet.noteLabel()->text(), QStringLiteral("git init failed: fatal: cannot init"));
    // The project is in the store while the note is still showing, so the warning does not hold up
    // the adding.
    EXPECT_EQ(store.projects().size(), 1u);
    EXPECT_FALSE(sheet.confirmButton()->isEnabled()) << "nothing is confirmed twice while the note shows";
    EXPECT_TRUE(store.isPresentingAddRemoteProject());
    // No key or click follows: the sheet closes by itself after the note has been shown.
    ASSERT_TRUE(test::waitUntil([&] { return sheetClosed(); }));
}

TEST_F(AddRemoteProjectSheetTest, CreatingWhereAFolderExistsShowsTheErrorAndAddsNothing)
{
    registry.add(sheetHost(QStringLiteral("box"), QStringLiteral("Build box")));
    auto server = connectServer(QStringLiteral("box"));
    // "Shop" becomes /srv/shop, which is already taken.
    QDir().mkpath(server->local(QStringLiteral("/srv/shop")));
    AddRemoteProjectSheet& sheet = open();
    chooseMode(sheet, 1);
    type(sheet.nameField(), QStringLiteral("Shop"));
    type(sheet.locationField(), QStringLiteral("/srv"));
    QTest::mouseClick(sheet.confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return sheet.errorLabel()->isVisible(); }));
    EXPECT_EQ(sheet.errorLabel()->text(), QStringLiteral("A folder with that name already exists"));
    EXPECT_TRUE(store.projects().empty());
    // The form stays usable after the refusal, with the typed name kept, so a different name or
    // location can be tried.
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());
    EXPECT_EQ(sheet.nameField()->text(), QStringLiteral("Shop"));
}

TEST_F(AddRemoteProjectSheetTest, AnExistingFolderIsAddedUnderItsNameOrTheHosts)
{
    struct Case {
        QString path;
        std::function<void(test::RemoteProjectServer&)> prepare;
        std::optional<QString> name; // none: the error below
        QString error;
    };
    // A trailing slash still names the project "shop", and root has no last component, so the
    // host's name is used. A link is refused even though it leads to a folder, with different
    // wording from a plain file.
    const std::vector<Case> cases {
        {QStringLiteral("/srv/shop/"), [](test::RemoteProjectServer& s) { QDir().mkpath(s.local(QStringLiteral("/srv/shop"))); },
         QStringLiteral("shop"), {}},
        {QStringLiteral("/"), [](test::RemoteProjectServer&) {}, QStringLiteral("Build box"), {}},
        {QStringLiteral("/srv/link"),
         [](test::RemoteProjectServer& s) { QFile::link(s.local(QStringLiteral("/srv")), s.local(QStringLiteral("/srv/link"))); },
         std::nullopt, QStringLiteral("That path is not a folder")},
        {QStringLiteral("/srv/notes.txt"),
         [](test::RemoteProjectServer& s) {
             // Opening for writing creates the empty file, and the QFile closes it when the lambda
             // returns.
             QFile file(s.local(QStringLiteral("/srv/notes.txt")));
             file.open(QIODevice::WriteOnly);
         },
         std::nullopt, QStringLiteral("That path is a file")},
        {QStringLiteral("/srv/gone"), [](test::RemoteProjectServer&) {}, std::nullopt,
         QStringLiteral("No such folder on Build box")},
    };
    registry.add(sheetHost(QStringLiteral("box"), QStringLiteral("Build box")));
    auto server = connectServer(QStringLiteral("box"));
    for (const Case& each : cases) {
        each.prepare(*server);
        // Successful cases add to the same store, so each round compares with the count at its own
        // start.
        const size_t before = store.projects().size();
        AddRemoteProjectSheet& sheet = open();
        type(sheet.pathField(), each.path);
        // The placeholder offers the name used when the field is left empty. For "/" it is empty
        // too, and the host's name steps in only when the project is added.
        EXPECT_EQ(sheet.existingNameField()->placeholderText(), AddRemoteProjectModel::defaultName(each.path));
        QTest::mouseClick(sheet.confirmButton(), Qt::LeftButton);
        if (each.name) {
            ASSERT_TRUE(test::waitUntil([&] { return sheetClosed(); })) << each.path.toStdString();
            ASSERT_EQ(store.projects().size(), before + 1);
            // A new project goes to the end of the list, so the last entry belongs to this round.
            EXPECT_EQ(store.projects().back().name, *each.name);
            EXPECT_EQ(store.projects().back().hostID, QStringLiteral("box"));
            continue;
        }
        ASSERT_TRUE(test::waitUntil([&] { return sheet.errorLabel()->isVisible(); })) << each.path.toStdString();
        EXPECT_EQ(sheet.errorLabel()->text(), each.error);
        EXPECT_EQ(store.projects().size(), before);
        // A refused path leaves the sheet open, so it is closed by hand before the next round
        // opens its own.
        store.setPresentingAddRemoteProject(false);
        ASSERT_TRUE(test::waitUntil([&] { return sheetClosed(); }));
    }
}

TEST_F(AddRemoteProjectSheetTest, AHostThatWentAwayBeforeTheStepIsNotConnected)
{
    registry.add(sheetHost(QStringLiteral("box"), QStringLiteral("Build box")));
    connectServer(QStringLiteral("box"));
    AddRemoteProjectSheet& sheet = open();
    type(sheet.pathField(), QStringLiteral("/srv"));
    // The host drops out after the form was filled, as it might between typing and confirming.
    registry.setConnection(QStringLiteral("box"), {Kind::disconnected, {}});
    // The step is called directly because the confirm button is disabled without a connected host,
    // and a click would not reach it.
    sheet.add();
    EXPECT_EQ(sheet.errorLabel()->text(), QStringLiteral("Not connected"));
    // The refusal is immediate, with no request left running that would keep the sheet busy.
    EXPECT_FALSE(sheet.isChecking());
    // One Escape closes the sheet, as its Cancel would, even from the field.
    sheet.pathField()->setFocus();
    QTest::keyClick(sheet.pathField(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return sheetClosed(); }));
    EXPECT_TRUE(store.projects().empty());
}

TEST_F(AddRemoteProjectSheetTest, TheSidebarsAddRemoteProjectHereOpensItForThatArea)
{
    registry.add(sheetHost(QStringLiteral("box"), QStringLiteral("Build box")));
    auto server = connectServer(QStringLiteral("box"));
    QDir().mkpath(server->local(QStringLiteral("/srv/shop")));
    Area area;
    area.name = QStringLiteral("Work");
    // The project must end up in this area, so the test keeps its own copy to compare the id with
    // later.
    store.setAreas({area});
    TerminalRegistry terminals;
    // The sidebar and the overlay share only the store. The menu entry therefore opens the sheet
    // through the store, with the area set alongside.
    SidebarView sidebar(store, terminals, AppSettings::shared(), [] {});
    sidebar.resize(280, 640);
    sidebar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
    SidebarList& list = *sidebar.list();
    int header = -1;
    // Looks for the row that is a header and whose section is titled "Work". The index stays -1
    // when there is none, which the assertion below catches.
    for (int i = 0; i < int(list.entries().size()); ++i)
        if (list.entries()[size_t(i)].kind == SidebarList::Entry::Kind::header
            && list.sections()[size_t(list.entries()[size_t(i)].section)].title == QStringLiteral("Work"))
            header = i;
    ASSERT_GE(header, 0);
    const QPoint at = list.entryRect(header).center().toPoint();
    QTest::mouseClick(list.viewport(), Qt::RightButton, {}, at);
    // A simulated right click does not bring a context menu event with it, so one is sent to the
    // same point.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
    QApplication::sendEvent(list.viewport(), &menu);
    ASSERT_TRUE(test::waitUntil([&] { return list.popover() != nullptr; }));
    SidebarContextPopover* popover = list.popover();
    QTest::mouseClick(popover, Qt::LeftButton, {}, popover->elementRect(QStringLiteral("addRemote")).center().toPoint());

    // The sheet is opened by the menu entry here, not by open(), so the pointer may still be null
    // while waiting.
    ASSERT_TRUE(test::waitUntil([&] { return overlay->sheet() && overlay->sheet()->isVisible(); }));
    AddRemoteProjectSheet& sheet = *overlay->sheet();
    type(sheet.pathField(), QStringLiteral("/srv/shop"));
    QTest::mouseClick(sheet.confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return sheetClosed(); }));
    ASSERT_EQ(store.projects().size(), 1u);
    // The area chosen by the right click has travelled through the sheet to the stored project.
    EXPECT_EQ(store.projects().front().areaID, area.id);
    EXPECT_EQ(store.projects().front().name, QStringLiteral("shop"));
    // Ends whatever the terminal registry holds before it and the sidebar leave scope.
    terminals.terminateEverything();
}
