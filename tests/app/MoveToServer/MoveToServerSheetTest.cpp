// The move-to-server sheet over a registry of its own, offscreen, driven by
// clicks and typing: its defaults, the destination that follows the chosen
// server until the person types, the plan's summary, the states of "Move",
// and the failures it shows.

#include "app/Host/HostRegistry.h"
#include "app/Host/ProjectMover.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/Symbols.h"
#include "app/Views/MoveToServer/MoveProgressView.h"
#include "app/Views/MoveToServer/MoveToServerSheet.h"
#include "tests/app/RemoteProjects/RemoteProjectServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using Kind = HostConnectionState::Kind;

namespace {

// The id doubles as the address, and it is the same key the tests later pass to connectServer,
// setConnection and compare with hostID(), so each record in a test needs its own id.
HostRecord moveHost(const QString& id, const QString& name)
{
    HostRecord record;
    record.id = id;
    record.displayName = name;
    record.address = id;
    record.user = QStringLiteral("dev");
    return record;
}

// Missing parent folders are made first, since QFile creates the file but not its directories. The
// ASSERT returns from this helper only: after a failed open the caller still goes on, with the
// failure recorded. The file is closed, and so flushed, when it goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Store, registry and overlay are real; only the connections are staged. A test adds records to
// the registry, sets their states by hand, and opens the sheet by naming a project to move in the
// store.
class MoveToServerSheetTest : public ::testing::Test {
protected:
    // Declared first because the store and the registry build their file paths from it, and
    // members are destroyed in reverse order, so the folder outlives both.
    QTemporaryDir folder;
    ProjectStore store {folder.filePath(QStringLiteral("projects.json"))};
    HostRegistry registry {folder.filePath(QStringLiteral("hosts.json"))};
    QWidget window;
    std::unique_ptr<MoveToServerOverlay> overlay;
    // The ids handed to connectHost, in order, so a test can tell which server a click on Connect
    // asked for.
    QStringList connects;
    Project shop;

    void SetUp() override
    {
        // Connecting is only recorded. No state changes by itself after a click, so tests move a
        // host from state to state with registry.setConnection.
        registry.connectHost = [this](const QString& id) { connects << id; };
        shop.id = QUuid::createUuid();
        shop.name = QStringLiteral("shop");
        shop.path = folder.filePath(QStringLiteral("work/shop"));
        // The lengths of these texts matter: 2 bytes here, 15 in src/index.js and 39 in .git add
        // up to the "56 bytes" of the summary. Changing one changes that expectation.
        writeFile(shop.path + QStringLiteral("/package-lock.json"), "{}");
        writeFile(shop.path + QStringLiteral("/src/index.js"), "console.log(1)\n");
        // A file inside node_modules, so that the exclusion has something to leave out: its bytes
        // must not appear in the summary.
        writeFile(shop.path + QStringLiteral("/node_modules/left-pad/index.js"), "module.exports = 1\n");
        // A .git that is a file with a gitdir line, not a directory, is how git marks a linked
        // worktree. It is what brings up the linkedWorktree warning.
        writeFile(shop.path + QStringLiteral("/.git"), "gitdir: /elsewhere/.git/worktrees/shop\n");
        window.resize(760, 620);
        window.show();
        // isVisible() is true only when all ancestors are shown too, so the window must be up
        // before a test asks about the visibility of anything in the sheet.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        overlay = std::make_unique<MoveToServerOverlay>(store, registry, &window);
    }
    // The overlay is a child of the window and holds on to the store and registry, so it goes
    // first, while every member it may reach is still alive.
    void TearDown() override { overlay.reset(); }

    // A connected server whose files live in a folder here.
    std::shared_ptr<test::RemoteProjectServer> connectServer(const QString& id, std::optional<QString> projectsRoot)
    {
        // Each server gets a folder named after its id, so two servers in one test never share
        // files.
        auto server = std::make_shared<test::RemoteProjectServer>(id, folder.filePath(id));
        server->projectsRoot = std::move(projectsRoot);
        // The state and the server object are set in one call. Calling this again for the same id
        // replaces the server, which is how a test plays a reconnect with another projects root.
        registry.setConnection(id, {Kind::connected, {}}, server);
        return server;
    }

    // Setting the project in the store is what makes the overlay build its sheet. The reference
    // holds only until that sheet closes, so a test that cancels has to call this again for a new
    // one.
    MoveToServerSheet& open()
    {
        store.setMovingProject(shop);
        EXPECT_NE(overlay->sheet(), nullptr);
        return *overlay->sheet();
    }
    // The plan arrives through the event loop, so this spins it until the plan is there. Callers
    // wrap it in ASSERT_TRUE, as later checks on the summary or on Move mean nothing without a
    // plan.
    static bool planned(MoveToServerSheet& sheet)
    {
        return test::waitUntil([&] { return sheet.plan().has_value(); });
    }

    // Real key events are sent because QLineEdit emits textEdited for them but not for setText,
    // and the sheet has to see this as a person typing. The old text is selected and deleted
    // first, so the field ends up holding just the new text.
    static void type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    // The picker's keys, as a person steps through it.
    static void press(QComboBox* picker, Qt::Key key)
    {
        picker->setFocus();
        QTest::keyClick(picker, key);
    }
    // The cast relies on the picker keeping a QStandardItemModel, which is what QComboBox creates
    // by default. The index must be a valid row, since item() returns null for others.
    static bool pickable(QComboBox* picker, int index)
    {
        return static_cast<QStandardItemModel*>(picker->model())->item(index)->isEnabled();
    }

    // Both halves are checked: the store no longer names a project, and the overlay has let go of
    // its sheet.
    bool sheetClosed() const { return !store.movingProject() && !overlay->sheet(); }
};

} // namespace

TEST_F(MoveToServerSheetTest, TheConnectedServerIsChosenAndTheDestinationFollowsItsProjectsRoot)
{
    // The order of adding gives the picker rows: First is 0 and Second is 1, which the pickable()
    // calls and the Up and Down keys below depend on.
    registry.add(moveHost(QStringLiteral("first"), QStringLiteral("First")));
    registry.add(moveHost(QStringLiteral("second"), QStringLiteral("Second")));
    auto second = connectServer(QStringLiteral("second"), QStringLiteral("/srv/projects"));
    // An open promise holds back the server's answer about itself, so the suggestion made before
    // the answer can be checked. It must be in place before the sheet opens and asks.
    second->heldInfo = std::make_shared<QPromise<HostInfo>>();
    second->heldInfo->start();

    MoveToServerSheet& sheet = open();
    EXPECT_EQ(sheet.titleLabel()->text(), QStringLiteral("Move \u201Cshop\u201D to Server"));
    // Second is chosen although it was added later, because it is the only connected one.
    EXPECT_EQ(sheet.hostID(), QStringLiteral("second"));
    EXPECT_EQ(sheet.hostPicker()->currentText(), QStringLiteral("Second"));
    EXPECT_FALSE(pickable(sheet.hostPicker(), 0)) << "a server that is not connected cannot be picked";
    EXPECT_TRUE(pickable(sheet.hostPicker(), 1));
    // Up from row 1 would reach row 0, but a combo box steps over disabled items, so the choice
    // stays.
    press(sheet.hostPicker(), Qt::Key_Up);
    EXPECT_EQ(sheet.hostID(), QStringLiteral("second"));
    EXPECT_TRUE(sheet.connectedMark()->isVisible());
    EXPECT_EQ(sheet.connectedMark()->toolTip(), QStringLiteral("Connected"));
    EXPECT_FALSE(sheet.connectButton()->isVisible());
    // Until the server answers, the suggestion is relative to its home.
    EXPECT_EQ(sheet.destinationField()->text(), QStringLiteral("~/mirovanti/projects/shop"));
    // The projects root in this answer, /srv/projects, joined with the project's name gives
    // /srv/projects/shop, in place of the suggestion under "~".
    second->heldInfo->addResult(HostInfo(QStringLiteral("second"), QStringLiteral("second"), QStringLiteral("linux"),
                                         QStringLiteral("x86_64"), QStringLiteral("/home/ann"), QStringLiteral("1.4.2"),
                                         QStringLiteral("/srv/projects")));
    second->heldInfo->finish();
    EXPECT_TRUE(test::waitUntil([&] { return sheet.destinationField()->text() == QStringLiteral("/srv/projects/shop"); }));

    // The first server connects and is chosen: the destination follows it.
    connectServer(QStringLiteral("first"), std::nullopt);
    // The row became pickable while the sheet was open, so the picker follows the registry and is
    // not filled just once.
    EXPECT_TRUE(pickable(sheet.hostPicker(), 0));
    press(sheet.hostPicker(), Qt::Key_Up);
    EXPECT_EQ(sheet.hostID(), QStringLiteral("first"));
    // This server reports no projects root, so the destination is built from its home folder:
    // /home/dev, then mirovanti/projects, then shop.
    EXPECT_TRUE(test::waitUntil([&] {
        return sheet.destinationField()->text() == QStringLiteral("/home/dev/mirovanti/projects/shop");
    }));

    // Any typing, even undone by hand, stops every later prefill.
    type(sheet.destinationField(), QStringLiteral("/home/dev/mirovanti/projects/shopx"));
    // Removing the "x" leaves exactly the text that was suggested. Comparing the field with the
    // suggestion could therefore not tell that a person typed; the edit itself has to be
    // remembered.
    QTest::keyClick(sheet.destinationField(), Qt::Key_Backspace);
    EXPECT_EQ(sheet.destinationField()->text(), QStringLiteral("/home/dev/mirovanti/projects/shop"));
    press(sheet.hostPicker(), Qt::Key_Down);
    EXPECT_EQ(sheet.hostID(), QStringLiteral("second"));
    // The reconnect brings a new root, /data, which would suggest /data/shop if prefilling still
    // went on.
    registry.setConnection(QStringLiteral("second"), {Kind::disconnected, {}});
    connectServer(QStringLiteral("second"), QStringLiteral("/data"));
    // The text must not change, so there is no condition to wait for. Pending events get a turn
    // instead, giving a late prefill the chance to show itself.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet.destinationField()->text(), QStringLiteral("/home/dev/mirovanti/projects/shop"));
}

TEST_F(MoveToServerSheetTest, CountingKeepsMoveDisabledThenTheSummaryAndWarningsShow)
{
    registry.add(moveHost(QStringLiteral("box"), QStringLiteral("Build box")));
    connectServer(QStringLiteral("box"), QStringLiteral("/srv"));
    MoveToServerSheet& sheet = open();
    // The count runs away from the main thread; its answer comes through the event loop.
    EXPECT_FALSE(sheet.plan());
    // The labels are searched by their text, as the counting line is reached here without an
    // accessor of its own.
    const auto counting = sheet.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(counting.begin(), counting.end(), [](QLabel* label) {
        return label->isVisible() && label->text() == QStringLiteral("Counting files…");
    }));
    EXPECT_FALSE(sheet.moveButton()->isEnabled());
    EXPECT_FALSE(sheet.summaryLabel()->isVisible());

    // The summary counts files, not folders: src adds nothing to the 3.
    ASSERT_TRUE(planned(sheet));
    // package-lock.json, .git, src and src/index.js; node_modules is left out.
    EXPECT_EQ(sheet.summaryLabel()->text(), QStringLiteral("3 files, 56 bytes"));
    EXPECT_EQ(sheet.excludedLabel()->text(), QStringLiteral("Excluded: node_modules"));
    EXPECT_TRUE(sheet.warningsBox()->isVisible());
    const auto warnings = sheet.warningsBox()->findChildren<QLabel*>();
    // Exactly one warning is expected, and the ASSERT keeps warnings[0] below from reading an
    // empty list.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0]->text(), moveWarningMessage(MoveWarning::linkedWorktree));
    EXPECT_TRUE(warnings[0]->text().contains(QStringLiteral("a repository on this computer")));
    EXPECT_EQ(sheet.noteLabel()->text(), QStringLiteral("The folder on this computer stays as it is. Conversations stay "
                                                        "here; the server project starts with fresh sessions."));
    EXPECT_TRUE(sheet.moveButton()->isEnabled());
    test::saveWidgetPictures(window, QStringLiteral("move-to-server-sheet"));
}

TEST_F(MoveToServerSheetTest, BlanksKeepMoveDisabledAndAFailureReturnsToTheFormInOrange)
{
    registry.add(moveHost(QStringLiteral("box"), QStringLiteral("Build box")));
    connectServer(QStringLiteral("box"), QStringLiteral("/srv"));
    MoveToServerSheet& sheet = open();
    ASSERT_TRUE(planned(sheet));
    // Spaces and a tab count as blank, so a field that is not empty can still keep Move disabled.
    type(sheet.destinationField(), QStringLiteral("  \t "));
    EXPECT_FALSE(sheet.moveButton()->isEnabled());
    type(sheet.destinationField(), QStringLiteral("  /srv/shop "));
    EXPECT_TRUE(sheet.moveButton()->isEnabled());

    // Return moves. This server has no ssh connection: the mover refuses, and the sheet shows why.
    QTest::keyClick(sheet.destinationField(), Qt::Key_Return);
    // The ASSERT stops the test if no failure shows, since the checks below read the error label.
    ASSERT_TRUE(test::waitUntil([&] { return sheet.errorLabel()->isVisible(); }));
    EXPECT_EQ(sheet.errorLabel()->text(), QStringLiteral("The server is not connected"));
    EXPECT_EQ(sheet.errorLabel()->foregroundRole(), QPalette::WindowText);
    EXPECT_EQ(sheet.errorLabel()->palette().color(QPalette::WindowText), systemColor(TintColor::orange, sheet.palette()));
    EXPECT_TRUE(sheet.form()->isVisible());
    // The text comes back as it was typed, outer spaces included, so nothing has to be entered
    // again.
    EXPECT_EQ(sheet.destinationField()->text(), QStringLiteral("  /srv/shop "));
    EXPECT_TRUE(sheet.moveButton()->isEnabled()) << "it can be tried again";
    // A failed move leaves the project set in the store, and that keeps the sheet open.
    EXPECT_EQ(store.movingProject()->id, shop.id);
    QTest::mouseClick(sheet.moveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return sheet.errorLabel()->isVisible(); }));
    EXPECT_EQ(sheet.errorLabel()->text(), QStringLiteral("The server is not connected"));
}

TEST_F(MoveToServerSheetTest, WithoutAConnectedServerTheStatusOffersConnect)
{
    registry.add(moveHost(QStringLiteral("first"), QStringLiteral("First")));
    registry.add(moveHost(QStringLiteral("second"), QStringLiteral("Second")));
    MoveToServerSheet& sheet = open();
    // The plan is awaited first, so that a disabled Move further down is due to the missing
    // connection and not to the counting.
    ASSERT_TRUE(planned(sheet));
    // With no server connected, the choice falls on the first record, so Connect has a server to
    // act on.
    EXPECT_EQ(sheet.hostID(), QStringLiteral("first"));
    EXPECT_EQ(sheet.hostStatusLabel()->text(), QStringLiteral("Disconnected"));
    EXPECT_EQ(sheet.destinationField()->text(), QStringLiteral("~/mirovanti/projects/shop"));
    EXPECT_FALSE(sheet.moveButton()->isEnabled());
    ASSERT_TRUE(sheet.connectButton()->isVisible());
    QTest::mouseClick(sheet.connectButton(), Qt::LeftButton);
    EXPECT_EQ(connects, QStringList {QStringLiteral("first")});

    registry.setConnection(QStringLiteral("first"), {Kind::connecting, {}});
    EXPECT_EQ(sheet.hostStatusLabel()->text(), QStringLiteral("Connecting…"));
    EXPECT_FALSE(sheet.connectButton()->isVisible());
    registry.setConnection(QStringLiteral("first"), {Kind::failed, QStringLiteral("Permission denied (publickey).")});
    // On one line: the whole of it, or its start and "…" when the row is narrower; all of it in the tooltip.
    const QString failure = QStringLiteral("Failed: Permission denied (publickey).");
    // The text depends on the width of the row. For a shortened one, chopped(1) takes off the "…"
    // and the rest must be the beginning of the full message.
    const QString shown = sheet.hostStatusLabel()->text();
    EXPECT_TRUE(shown == failure || (shown.endsWith(u'…') && failure.startsWith(shown.chopped(1)))) << shown.toStdString();
    EXPECT_EQ(sheet.hostStatusLabel()->toolTip(), failure);
    EXPECT_TRUE(sheet.connectButton()->isVisible());
    EXPECT_FALSE(sheet.moveButton()->isEnabled());
    // Connected now: the destination follows the server, as nobody typed.
    connectServer(QStringLiteral("first"), QStringLiteral("/srv/projects"));
    EXPECT_TRUE(test::waitUntil([&] { return sheet.destinationField()->text() == QStringLiteral("/srv/projects/shop"); }));
    // Move becomes enabled on the plan made at the start: connecting is all that was lacking.
    EXPECT_TRUE(sheet.moveButton()->isEnabled());
}

TEST_F(MoveToServerSheetTest, WithoutServersNothingIsChosenAndMoveStaysDisabled)
{
    MoveToServerSheet& sheet = open();
    // Waiting for the plan leaves the absent server as the reason why Move is disabled.
    ASSERT_TRUE(planned(sheet));
    EXPECT_FALSE(sheet.hostID());
    EXPECT_EQ(sheet.hostStatusLabel()->text(), QStringLiteral("Disconnected"));
    // There is no server to connect to, so the status reads "Disconnected" without offering the
    // button.
    EXPECT_FALSE(sheet.connectButton()->isVisible());
    EXPECT_FALSE(sheet.moveButton()->isEnabled());
}

TEST_F(MoveToServerSheetTest, CancelAndEscapeCloseTheSheetAndClearTheProjectToMove)
{
    MoveToServerSheet& sheet = open();
    ASSERT_TRUE(planned(sheet));
    QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return sheetClosed(); }));

    // The first sheet is gone by now and its reference must not be used again; this call makes a
    // new one for the same project.
    MoveToServerSheet& again = open();
    ASSERT_TRUE(planned(again));
    // One Escape in the folder field cancels, as in every sheet.
    again.destinationField()->setFocus();
    QTest::keyClick(again.destinationField(), Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntil([&] { return sheetClosed(); }));
}
