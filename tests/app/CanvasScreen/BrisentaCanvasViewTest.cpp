// The canvas screen: its bar and pills, the controls, the empty state, the
// page bar's edits, publishing, "Export", and one change of the design
// folder on its way to a still shot.

#include "app/Agent/BrisentaAgentSession.h"
#include "app/Canvas/BrisentaArtboardView.h"
#include "app/OffscreenWeb/ArtboardWebPage.h"
#include "app/Models/AppSettings.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Terminal/TerminalController.h"
#include "app/Views/Canvas/ArtboardTile.h"
#include "app/Views/Canvas/BrisentaCanvas.h"
#include "app/Views/Canvas/BrisentaCanvasPageBar.h"
#include "app/Views/Canvas/BrisentaPickerOverlay.h"
#include "app/Views/Canvas/CanvasButton.h"
#include "app/Style/AppPalette.h"
#include "app/Widgets/SettingsModal.h"
#include "tests/app/CanvasScreen/CanvasScreenFixture.h"
#include "core/Host/HostFileTurns.h"
#include "core/Storage/Sqlite.h"
#include "tests/support/DesignResolver.h"
#include "tests/support/SignedInEngines.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/QueuedWork.h"
#include "tests/support/HermeticShell.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <QWheelEvent>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class BrisentaCanvasViewTest : public CanvasScreenFixture {
protected:
    // An empty result stands for a pill that does not exist as well as for one that is hidden, so
    // comparing with "" covers both ways a view can leave a pill out. The text comes from the
    // accessible name, not from what is painted.
    static QString pillText(BrisentaCanvasView& view, const char* name)
    {
        QWidget* pill = view.findChild<QWidget*>(QString::fromLatin1(name));
        if (!pill || !pill->isVisibleTo(&view))
            return {};
        return pill->accessibleName();
    }
    // The text must match in full. isVisibleTo() asks whether the label would show if the view
    // did, so a label inside a hidden parent does not count even though it still exists.
    static bool shows(QWidget& view, const QString& text)
    {
        for (QLabel* label : view.findChildren<QLabel*>())
            if (label->text() == text && label->isVisibleTo(&view))
                return true;
        return false;
    }
    // Buttons without a label are left out, so a symbol-only button beside the tabs does not add
    // an empty name. The names come in child order, and the tests compare that order exactly.
    static QStringList tabNames(BrisentaCanvasPageBar& bar)
    {
        QStringList names;
        for (CanvasButton* button : bar.findChildren<CanvasButton*>())
            if (button->isVisibleTo(&bar) && !button->label().isEmpty())
                names << button->label();
        return names;
    }
    // The page bar's edits are written off the window's thread: the folder is looked at once they have landed.
    static void landed() { EXPECT_TRUE(test::waitUntil([] { return BrisentaFiles::turns().ahead().isFinished(); })); }
    // The trailing star also takes in files such as "pages.json.unreadable-…", so the count covers
    // the live file and any copies kept aside.
    QStringList pagesFiles() const
    {
        landed();
        return QDir(design() + QStringLiteral("/_design")).entryList({QStringLiteral("pages.json*")}, QDir::Files);
    }
    // A missing or broken file gives an empty object, as fromJson() then returns a null document.
    // A caller that looks up "pages" gets an empty array instead of a crash.
    QJsonObject pagesFile() const
    {
        landed();
        QFile file(design() + QStringLiteral("/_design/pages.json"));
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    // The design system and three boards, all with current shots.
    void fourBoards()
    {
        const QString library = QStringLiteral("export const Button = () => null;\n");
        putBoard(QStringLiteral("design-system"), library, QSize(1720, 1720));
        for (const char* name : {"Home", "About", "Menu"})
            putBoard(QString::fromLatin1(name), plainBoard, QSize(1200, 1500), library);
    }
    // Chooses a context-menu entry of a page tab with the keyboard.
    static void chooseFromMenu(QWidget* tab, const QString& entry)
    {
        // What the window makes of a right click over the tab.
        QContextMenuEvent event(QContextMenuEvent::Mouse, tab->rect().center(), tab->mapToGlobal(tab->rect().center()));
        // sendEvent() returns once the tab has handled the event, so the menu must open without
        // blocking here. The popup is then polled for, as it may come up a little later.
        QApplication::sendEvent(tab, &event);
        QMenu* menu = nullptr;
        // A failed ASSERT leaves just this helper and marks the test as failed; the calling test
        // runs on from its next line.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, test::eventTimeoutMs));
        QAction* action = nullptr;
        for (QAction* candidate : menu->actions())
            if (candidate->text() == entry)
                action = candidate;
        ASSERT_TRUE(action);
        // Return triggers the menu's active entry, so the wanted one is made active first. Without
        // this the key press would not choose it.
        menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
    }
};

} // namespace

// The team sheet's visible button of that text.
static QAbstractButton* sheetButton(BrisentaCanvasView& view, const QString& text)
{
    // The team sheet must be open, since it is used without a check. A null result means no such
    // button is showing, which lets callers poll until the sheet has changed its buttons.
    for (QAbstractButton* candidate : view.teamSheet()->findChildren<QAbstractButton*>())
        if (candidate->text() == text && candidate->isVisibleTo(view.teamSheet()))
            return candidate;
    return nullptr;
}

// The app's surface colour, give or take rounding.
static bool isSurface(const QColor& seen)
{
    // The differences of the three channels are added up: 2 + 2 + 2 still passes, while a single
    // channel off by 7 fails. The surface is taken for the current colour scheme, so the check
    // holds in light and dark alike.
    const QColor surface = appSurface(currentColorScheme());
    return std::abs(seen.red() - surface.red()) + std::abs(seen.green() - surface.green())
               + std::abs(seen.blue() - surface.blue())
           <= 6;
}

// The team sheet's line saying why publishing failed; empty when none shows.
static QString sheetFailure(BrisentaCanvasView& view)
{
    // The label is found by its accessible name because its text varies with the failure. Failed
    // withdrawals show in the same label as failed updates, so one helper serves both.
    for (QLabel* label : view.teamSheet()->findChildren<QLabel*>())
        if (label->accessibleName() == QLatin1String("Publish failure") && label->isVisibleTo(view.teamSheet()))
            return label->text();
    return {};
}

TEST_F(BrisentaCanvasViewTest, TheBarCountsEveryScreenAndShowsItsPills)
{
    // The count pill says 4 because it counts the design system along with Home, About and Menu,
    // whereas the plane lays out just the three screens.
    fourBoards();
    auto view = screen(project());
    EXPECT_EQ(pillText(*view, "countPill"), "4 screens");
    EXPECT_EQ(pillText(*view, "syncedPill"), "");
    EXPECT_EQ(pillText(*view, "runningPill"), "");
    ASSERT_TRUE(view->plane());
    EXPECT_EQ(view->plane()->tiles().size(), 3u); // the design system only in its own view
    EXPECT_EQ(view->mode(), BrisentaCanvasMode::hand);
    EXPECT_EQ(view->device(), BrisentaDevice::desktop);

    // The argument "w-1" is what makes the difference here: the project built without it above
    // shows no synced pill.
    auto synced = screen(project(QStringLiteral("w-1")));
    EXPECT_EQ(pillText(*synced, "syncedPill"), "Synced");

    // The spawner is replaced by one that just hands back a fresh id, so start() makes the session
    // busy without launching an engine. It must be in place before start() is called.
    workspace.session().spawner = [](const SpawnArgs&, BrisentaAgent::Receiver) { return QUuid::createUuid(); };
    workspace.session().start(SpawnArgs {}, QStringLiteral("draw a screen"));
    ASSERT_TRUE(workspace.session().isBusy());
    // The view was opened before the session started, so the pill has to follow the session's
    // changes and not just its state at opening. The same holds when the session stops.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pillText(*view, "runningPill") == "Running"; }, test::eventTimeoutMs));
    EXPECT_TRUE(view->plane()->inputs().building);
    workspace.session().stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pillText(*view, "runningPill").isEmpty(); }, test::eventTimeoutMs));
}

TEST_F(BrisentaCanvasViewTest, TheDesignSystemToggle)
{
    // With a single ordinary screen there is no design system to show, so the toggle must be
    // absent, and the count reads "1 screen" in the singular.
    putBoard(QStringLiteral("Home"));
    auto plain = screen(project());
    EXPECT_EQ(pillText(*plain, "countPill"), "1 screen");
    EXPECT_FALSE(buttonWithTip(*plain, QStringLiteral("Show the design system")));
    // The first view is closed before more boards are put, so the second one starts from the full
    // folder and nothing is left reacting to the changes.
    plain.reset();

    fourBoards();
    auto view = screen(project());
    CanvasButton* toggle = buttonWithTip<CanvasButton>(*view, QStringLiteral("Show the design system"));
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->look().symbol, "swatchpalette");
    EXPECT_TRUE(view->pageBar()->isVisibleTo(view.get()));
    click(toggle);
    EXPECT_TRUE(view->designSystemView());
    EXPECT_FALSE(view->pageBar()->isVisibleTo(view.get()));
    // The one tile left is the design system, known by its width of 1720; the screens were put at
    // 1200.
    ASSERT_EQ(view->plane()->tiles().size(), 1u);
    EXPECT_EQ(view->plane()->tiles()[0]->inputs().board.width, 1720);
    // The toggle's tip changes with the view, so the button has to be looked up again under its
    // new tip.
    toggle = buttonWithTip<CanvasButton>(*view, QStringLiteral("Back to the screens"));
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->look().symbol, "rectangle.on.rectangle");
    click(toggle);
    EXPECT_TRUE(view->pageBar()->isVisibleTo(view.get()));
    EXPECT_EQ(view->plane()->tiles().size(), 3u);
}

TEST_F(BrisentaCanvasViewTest, DevicesAndModes)
{
    putBoard(QStringLiteral("Home"));
    // The device mark on the first line fixes this screen's device, so it keeps its own width
    // whatever device the canvas is set to.
    put(QStringLiteral("Phone.tsx"), QStringLiteral("// @device: mobile\n") + plainBoard);
    auto view = screen(project());
    // The widths are read afresh from the plane at each call, so the same lambda serves before and
    // after a device change.
    const auto widths = [&] {
        std::vector<double> out;
        for (ArtboardTile* tile : view->plane()->tiles())
            out.push_back(tile->inputs().board.width);
        return out;
    };
    ASSERT_EQ(widths(), (std::vector<double> {1200, 390}));
    click(buttonWithTip(*view, QStringLiteral("Tablet")));
    EXPECT_EQ(view->device(), BrisentaDevice::tablet);
    // Home carries no device mark and follows the canvas from 1200 to 768; Phone stays at 390.
    EXPECT_EQ(widths(), (std::vector<double> {768, 390}));
    // The second slot is 40 + 1200 + 80 = 1320, worked out from the desktop width. Had the row
    // closed up around the tablet width it would be 40 + 768 + 80 = 888, and the boards would jump
    // at each device change.
    EXPECT_EQ(view->plane()->tiles()[1]->inputs().board.x, 1320); // positions stay
    click(buttonWithTip(*view, QStringLiteral("Interact — live")));
    EXPECT_EQ(view->mode(), BrisentaCanvasMode::interact);
    EXPECT_EQ(buttonWithTip<CanvasButton>(*view, QStringLiteral("Interact — live"))->look().symbol, "cursorarrow.click");
    click(buttonWithTip(*view, QStringLiteral("Inspect — pick an element for the agent")));
    // Read from the plane and not from the view, so this also covers the mode being passed down to
    // it.
    EXPECT_EQ(view->plane()->inputs().mode, BrisentaCanvasMode::inspect);
}

TEST_F(BrisentaCanvasViewTest, TheControlsStandOnTheZoomPillsBacking)
{
    fourBoards();
    auto view = screen(project());
    // One control from each kind of button is tried: device, mode, design system and refresh. The
    // design system toggle is there because fourBoards() puts that board.
    for (const char* tip : {"Tablet", "Interact — live", "Show the design system", "Refresh previews"}) {
        SCOPED_TRACE(tip);
        QWidget* control = buttonWithTip(*view, QString::fromUtf8(tip));
        ASSERT_TRUE(control);
        // Drawn alone on a clear image: what shows beside the symbol is the backing, opaque over any artboard.
        QWidget* ground = control->parentWidget();
        // The image has one pixel per logical unit, so widget coordinates can index it directly.
        // DrawChildren alone leaves out the parent's own background, so an opaque pixel can come
        // just from a child.
        QImage image(ground->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        ground->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Six in and six down from the control's corner lies beside its symbol. A control without
        // a backing would leave this pixel transparent.
        const QColor beside = image.pixelColor(control->geometry().topLeft() + QPoint(6, 6));
        EXPECT_EQ(beside.alpha(), 255);
        EXPECT_TRUE(isSurface(beside)) << beside.name().toStdString();
    }
}

TEST_F(BrisentaCanvasViewTest, AnInspectPickIsTypedIntoTheCanvasAgentsTerminal)
{
    // The agent's terminal: a shell after the resolver's word, which shows what is typed and runs nothing untold.
    AppSettings::shared().setShellPath(test::hermeticShell());
    EngineAvailability::install(std::make_unique<DesignResolver>(DesignResolver::none(QStringLiteral("agent stand-in"))));
    put(QStringLiteral("Home.tsx"), QStringLiteral(R"TSX(export default function Screen() {
  return <div style={{height: 600, padding: 80, background: '#eee'}}><button className="cta">Order now</button></div>;
}
)TSX"));
    auto view = screen(project());
    // The terminal is asked for by the view's own project, so the pick has to arrive in the
    // terminal that belongs to this canvas.
    TerminalController* agent = terminals.controller(view->project());
    // The resolver's word in the terminal shows that it has started. Text typed before that might
    // not be there to find later.
    ASSERT_TRUE(test::waitUntil([&] { return agent->termView()->text().contains(QStringLiteral("agent stand-in")); }));
    ASSERT_TRUE(view->plane());
    click(buttonWithTip(*view, QStringLiteral("Inspect — pick an element for the agent")));
    ArtboardTile* tile = view->plane()->tile(QStringLiteral("Home"));
    ASSERT_TRUE(tile);
    // The first click makes the board the active one, whose page takes the clicks that follow.
    click(tile, Qt::LeftButton, QPoint(10, 30));
    // Qt WebEngine takes mouse input in a child widget, the view's focus proxy, which does not
    // exist from the start. Clicks sent to the QWebEngineView itself would not reach the page.
    ASSERT_TRUE(test::waitUntil([&] { return tile->isLive() && tile->liveView()->webView()->focusProxy(); }));
    // A person clicks once the page shows the inspect cross and the board has come to rest.
    const auto pageCursor = [&] {
        // runJavaScript() answers later through its callback. The optional tells "no answer yet"
        // apart from an answer that is an empty string, which is what a page without the cross
        // gives.
        std::optional<QVariant> cursor;
        tile->liveView()->page()->runJavaScript(QStringLiteral("document.body ? document.body.style.cursor : ''"),
                                                [&](const QVariant& value) { cursor = value; });
        return test::waitUntil([&] { return cursor.has_value(); }) ? cursor->toString() : QString();
    };
    // Each round asks the page again. A board still moving would put the click on another spot
    // than the one meant, so both conditions must hold together.
    ASSERT_TRUE(test::waitUntil([&] { return pageCursor() == QLatin1String("crosshair") && !tile->isMoving(); }));
    // The board's top left, on its padded <div>.
    QTest::mouseClick(tile->liveView()->webView()->focusProxy(), Qt::LeftButton, {}, QPoint(8, 8));
    // The point (8, 8) falls within the 80 of padding, away from the button, so the pick names the
    // <div>.
    const bool typed = test::waitUntil(
        [&] { return agent->termView()->text().contains(QStringLiteral("Picked on the canvas in Home.tsx: <div>")); });
    EXPECT_TRUE(typed) << agent->termView()->text().toStdString();
    // "Order now" is the text of the button inside the picked <div>, so the typed message has to
    // carry the element's content and not just its tag.
    EXPECT_TRUE(agent->termView()->text().contains(QStringLiteral("Order now")));
    test::installSignedInEngines();
}

TEST_F(BrisentaCanvasViewTest, TheMemoryIsBuiltOffTheScreensThread)
{
    putBoard(QStringLiteral("Home"));
    put(QStringLiteral("_design/MEMORY.md"), QStringLiteral("# Memory\n\n## Colour\nEmerald is the brand.\n"));
    const QString memory = design() + QStringLiteral("/_design/.index/memory.db");
    // SQLite creates a database file but not the folders above it, so the path is made first.
    QDir().mkpath(QFileInfo(memory).absolutePath());
    {
        // Another writer holds the memory while the screen opens: the screen does not wait for it.
        SqliteDatabase holder(memory, SqliteDatabase::Mode::ReadWrite);
        // With write-ahead logging, readers can go on while a writer holds its lock; what has to
        // wait here is the rebuild's writing.
        holder.execute("PRAGMA journal_mode=WAL;");
        holder.execute(BrisentaIndex::schema);
        // An immediate transaction takes the write lock at once and not at its first write, so the
        // lock is surely held by the time the view opens.
        SqliteTransaction hold(holder, SqliteTransaction::Kind::Immediate);
        // Declared last in the block, the view is destroyed first, then the transaction and then
        // the database. The rebuild can therefore finish only after the view is gone, so its work
        // must not depend on the view.
        auto view = screen(project());
        ASSERT_TRUE(view->plane());
        EXPECT_EQ(view->plane()->tiles().size(), 1u);
    }
    // Once the writer lets go, the rebuild that waited on its own thread fills the memory.
    EXPECT_TRUE(test::waitUntil([&] { return index.status(design()).files == 2; })) << index.status(design()).files;
    // The memory file says "Emerald" and the query "emerald", so the search must disregard case.
    EXPECT_EQ(index.search(design(), QStringLiteral("emerald"), 4).size(), 1u);
}

TEST_F(BrisentaCanvasViewTest, AnEmptyFolderShowsTheEmptyState)
{
    auto view = screen(project());
    EXPECT_EQ(pillText(*view, "countPill"), "0 screens");
    // With nothing to lay out there is no plane at all, not an empty one, so code that uses
    // plane() has to check it first.
    EXPECT_FALSE(view->plane());
    EXPECT_TRUE(shows(*view, QStringLiteral("No screens yet")));
    EXPECT_TRUE(shows(*view, QStringLiteral("Ask the agent in the sidebar for a screen.")));
    // The design folder's full path is shown as a label of its own.
    EXPECT_TRUE(shows(*view, design()));
    // The page bar stays, so a page can be added before there is a screen to put on it.
    EXPECT_TRUE(view->pageBar()->isVisibleTo(view.get()));
    saveWidgetPictures(*view, QStringLiteral("canvas-screen-empty"));
}

TEST_F(BrisentaCanvasViewTest, TheDesignFolderIsReadOffTheWindowsThread)
{
    putBoard(QStringLiteral("Home"));
    // While this object lives, work given to the waiting pool stays queued. It is created before
    // the view, so that the view's first read is held as well.
    auto held = std::make_unique<test::ThreadPoolHold>(HostFiles::waitingPool());
    // The view is built here directly so that the test can look at it before its first read has
    // been answered, and so that the spy is connected in time to count that read.
    BrisentaCanvasView view(project(), BrisentaCanvasView::Services {workspace, shots, index, picker, publish, cloud, terminals});
    QSignalSpy reloads(&view, &BrisentaCanvasView::reloaded);
    view.resize(900, 520);
    view.show();
    // Shown, and the window's thread turns while the folder's answer is held: the empty state meanwhile.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(test::waitForQueuedCalls());
    EXPECT_EQ(reloads.count(), 0);
    EXPECT_FALSE(view.plane());
    EXPECT_TRUE(shows(view, QStringLiteral("No screens yet")));
    EXPECT_TRUE(shows(view, design()));
    held.reset();
    // Exactly one reload is expected: the read asked for at opening, answered once the pool is let
    // go.
    ASSERT_TRUE(test::waitUntil([&] { return reloads.count() == 1; }));
    ASSERT_TRUE(view.plane());
    EXPECT_EQ(view.plane()->tiles().size(), 1u);
    EXPECT_EQ(pillText(view, "countPill"), "1 screen");
}

TEST_F(BrisentaCanvasViewTest, AnUnreadablePagesFileIsKeptAsideAtOnceAndSaidUnderThePageBar)
{
    putBoard(QStringLiteral("Home"));
    // The JSON breaks off in the middle of a name, as a half-written file would, so it cannot be
    // parsed.
    put(QStringLiteral("_design/pages.json"), QStringLiteral(R"({"pages":[{"id":"pA1B2C3D","name":"Onb)"));
    auto view = screen(project(), QSize(900, 520));
    // The kept copy's name ends in a part that varies, so it is found by pattern, and the notice
    // is then checked against the name found.
    const QStringList aside
        = QDir(design() + QStringLiteral("/_design")).entryList({QStringLiteral("pages.json.unreadable-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    // The file was moved and not copied: nothing is left at the old path, so the next save cannot
    // write over what could not be read.
    EXPECT_FALSE(QFile::exists(design() + QStringLiteral("/_design/pages.json")));
    EXPECT_TRUE(view->pagesNotice()->isVisibleTo(view.get()));
    EXPECT_EQ(view->pagesNotice()->text(),
              QStringLiteral("The canvas's pages could not be read, so every screen shows under All. They were kept as ")
                  + design() + QStringLiteral("/_design/") + aside[0] + QStringLiteral("."));
    EXPECT_EQ(tabNames(*view->pageBar()), QStringList {"All"});
    ASSERT_TRUE(view->plane());
    EXPECT_EQ(view->plane()->tiles().size(), 1u);
    saveWidgetPictures(*view, QStringLiteral("canvas-screen-pages-unreadable"));

    // A later reload finds no file, and a new page saves beside the kept one.
    ASSERT_TRUE(reloaded(*view));
    click(view->pageBar()->addButton());
    // Two files: the copy kept aside and the newly saved pages.json.
    EXPECT_EQ(pagesFiles().size(), 2);
    // The new file holds just the page added now; nothing from the broken text is carried over.
    EXPECT_EQ(pagesFile()["pages"].toArray().size(), 1);
}

// A cloned project's pages file that links out of the project is not followed: the canvas shows its screens
// under All as if there were no pages, and what the link names stays unread and as it was.
TEST_F(BrisentaCanvasViewTest, APagesFileLinkedOutOfTheProjectReadsAsNoPages)
{
    putBoard(QStringLiteral("Home"));
    QTemporaryDir outside;
    // The linked file would show if it were followed: there would be a tab named "Theirs" with
    // Home assigned to it.
    const QByteArray theirs = R"({"pages":[{"id":"pTHEIRS0","name":"Theirs"}],"assign":{"Home.tsx":"pTHEIRS0"}})";
    QFile file(outside.filePath(QStringLiteral("pages.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(theirs);
    file.close();
    ASSERT_TRUE(QDir().mkpath(design() + QStringLiteral("/_design")));
    ASSERT_TRUE(QFile::link(file.fileName(), design() + QStringLiteral("/_design/pages.json")));
    auto view = screen(project(), QSize(900, 520));
    EXPECT_EQ(tabNames(*view->pageBar()), QStringList {"All"});
    EXPECT_TRUE(view->pages().pages.empty());
    // Unlike a broken file, a link out of the project brings no notice; it is handled just as if
    // there were no pages file.
    EXPECT_FALSE(view->pagesNotice()->isVisibleTo(view.get()));
    ASSERT_TRUE(view->plane());
    EXPECT_EQ(view->plane()->tiles().size(), 1u);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared byte for byte, so a save that went through the link would be caught as well.
    EXPECT_EQ(file.readAll(), theirs);
}

TEST_F(BrisentaCanvasViewTest, ReportedHeightsReachThePlane)
{
    putBoard(QStringLiteral("Home"), plainBoard, QSize(1200, 2200));
    putBoard(QStringLiteral("About"), plainBoard, QSize(1200, 1834));
    auto view = screen(project());
    // The boards come in name order and not in the order they were put, so About with 1834 is
    // first and Home with 2200 second.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto shown = view->shown();
            return shown.size() == 2 && shown[0].height == 1834 && shown[1].height == 2200;
        },
        test::eventTimeoutMs));
    // The plane takes them at its next refresh, once per turn of the event loop.
    EXPECT_TRUE(test::waitUntil([&] { return view->plane()->tile(QStringLiteral("About"))->inputs().board.height == 1834; }));
}

TEST_F(BrisentaCanvasViewTest, PagesAreAddedRenamedAndDeleted)
{
    putBoard(QStringLiteral("Home"));
    putBoard(QStringLiteral("About"));
    auto view = screen(project());
    BrisentaCanvasPageBar* bar = view->pageBar();
    EXPECT_EQ(tabNames(*bar), QStringList {"All"});
    click(bar->addButton());
    ASSERT_EQ(view->pages().pages.size(), 1u);
    // A copy and not a reference, since its id is still needed after renames, a reload and the
    // page's deletion have changed the list.
    const BrisentaPage first = view->pages().pages[0];
    EXPECT_EQ(first.name, "Page 1");
    // A page id is the letter p and seven upper-case hex digits, for example "p0A1B2C3".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^p[0-9A-F]{7}$")).match(first.id).hasMatch());
    EXPECT_EQ(view->activePage(), first.id);
    EXPECT_FALSE(view->plane()); // nothing is on the new page
    EXPECT_TRUE(shows(*view, QStringLiteral("No screens yet")));
    EXPECT_EQ(pagesFile()["pages"].toArray().size(), 1);
    // The model changes at the click, while the bar's tabs are brought up to date on a later turn
    // of the event loop.
    QApplication::processEvents();
    EXPECT_EQ(tabNames(*bar), (QStringList {"All", "Page 1"}));

    // The pages file assigns About to the page; a reload reads it.
    QJsonObject doc = pagesFile();
    // The assignment maps a file name, with its extension, to a page id. The document is the one
    // read back from disk, so writing it again keeps the page itself.
    doc["assign"] = QJsonObject {{"About.tsx", first.id}};
    put(QStringLiteral("_design/pages.json"), QString::fromUtf8(QJsonDocument(doc).toJson()));
    ASSERT_TRUE(reloaded(*view));
    ASSERT_TRUE(view->plane());
    ASSERT_EQ(view->plane()->tiles().size(), 1u);
    EXPECT_EQ(view->plane()->tiles()[0]->inputs().board.id, "About");

    // Rename: spaces go, a blank name keeps the old one.
    chooseFromMenu(bar->tab(first.id), QStringLiteral("Rename"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->renameField() != nullptr; }, test::eventTimeoutMs));
    EXPECT_EQ(bar->renameField()->text(), "Page 1");
    // Selecting the old name first makes the typed text replace it; otherwise " X " would be added
    // to "Page 1".
    bar->renameField()->selectAll();
    QTest::keyClicks(bar->renameField(), QStringLiteral(" X "));
    QTest::keyClick(bar->renameField(), Qt::Key_Return);
    // " X " is stored as "X", both in the view and, by the next check, in the file.
    EXPECT_EQ(view->pages().pages[0].name, "X");
    EXPECT_EQ(pagesFile()["pages"].toArray()[0].toObject()["name"].toString(), "X");
    QApplication::processEvents();
    chooseFromMenu(bar->tab(first.id), QStringLiteral("Rename"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->renameField() != nullptr; }, test::eventTimeoutMs));
    bar->renameField()->selectAll();
    QTest::keyClicks(bar->renameField(), QStringLiteral("   "));
    QTest::keyClick(bar->renameField(), Qt::Key_Return);
    // Three spaces trim down to nothing, so the rename ends without a change and the name stays
    // "X".
    EXPECT_EQ(view->pages().pages[0].name, "X");
    EXPECT_FALSE(bar->renamingPage());

    // Deleting the selected page goes back to "All" and frees its artboards.
    QApplication::processEvents();
    chooseFromMenu(bar->tab(first.id), QStringLiteral("Delete page"));
    EXPECT_TRUE(view->pages().pages.empty());
    EXPECT_FALSE(view->activePage());
    EXPECT_TRUE(pagesFile()["assign"].toObject().isEmpty());
    EXPECT_TRUE(pagesFile()["pages"].toArray().isEmpty());
    ASSERT_TRUE(view->plane());
    // Both screens are back. The assignment of About went with the page; had it stayed, the file
    // would still point at a page that no longer exists.
    EXPECT_EQ(view->plane()->tiles().size(), 2u);

    // "All" is selected by a click too.
    click(bar->addButton());
    QApplication::processEvents();
    // "All" is not a page with an id: it is the tab for no page, and activePage() is empty while
    // it is selected.
    click(bar->tab(std::nullopt));
    EXPECT_FALSE(view->activePage());
}

TEST_F(BrisentaCanvasViewTest, APageIsWrittenOffTheWindowsThreadBeforeTheNextReadAndAClosedCanvasStillWritesIt)
{
    putBoard(QStringLiteral("Home"));
    auto view = screen(project());
    // Held only after screen() has opened the view, because the opening read needs the same pool.
    auto held = std::make_unique<test::ThreadPoolHold>(HostFiles::waitingPool());
    click(view->pageBar()->addButton());
    // Shown at once; the file waits for the pool while the window's thread turns.
    ASSERT_TRUE(test::waitForQueuedCalls());
    ASSERT_EQ(view->pages().pages.size(), 1u);
    const QString first = view->pages().pages[0].id;
    EXPECT_FALSE(QFile::exists(design() + QStringLiteral("/_design/pages.json")));
    // A reload asked meanwhile reads the folder after the write, not before it.
    QSignalSpy reloads(view.get(), &BrisentaCanvasView::reloaded);
    // The write was queued first and must run first. A read that went ahead of it would find no
    // pages.json and drop the page just added.
    view->reload();
    held.reset();
    ASSERT_TRUE(test::waitUntil([&] { return reloads.count() == 1; }));
    ASSERT_EQ(view->pages().pages.size(), 1u);
    EXPECT_EQ(view->pages().pages[0].id, first);
    EXPECT_EQ(pagesFile()["pages"].toArray().size(), 1);

    // A canvas closed while its page's write waits still has it written.
    held = std::make_unique<test::ThreadPoolHold>(HostFiles::waitingPool());
    click(view->pageBar()->addButton());
    ASSERT_EQ(view->pages().pages.size(), 2u);
    // The write is still queued when the view goes, so it must own all it needs, the page data
    // included, and not reach back into the view.
    view.reset();
    held.reset();
    // pagesFile() waits for the queued writes before it reads, so this does not race with the pool
    // that was just let go.
    EXPECT_EQ(pagesFile()["pages"].toArray().size(), 2);
}

TEST_F(BrisentaCanvasViewTest, ANamedPageRowsItsOwnScreensFromTheFirstSlot)
{
    const QString library = QStringLiteral("export const Button = () => null;\n");
    putBoard(QStringLiteral("design-system"), library, QSize(1720, 1720));
    putBoard(QStringLiteral("About"), plainBoard, QSize(1200, 1500), library, QColor(52, 120, 246));
    putBoard(QStringLiteral("Cart"), plainBoard, QSize(1200, 1500), library, QColor(236, 110, 70));
    putBoard(QStringLiteral("Home"), plainBoard, QSize(1200, 1500), library, QColor(40, 170, 120));
    putBoard(QStringLiteral("Pay"), plainBoard, QSize(1200, 1500), library, QColor(150, 90, 210));
    // Pages are given to alternate screens in name order, About and Home to one and Cart and Pay
    // to the other, so a page that kept the slots of "All" would show a gap.
    put(QStringLiteral("_design/pages.json"),
        QStringLiteral(R"({"pages":[{"id":"pA1B2C3D","name":"Onboarding"},{"id":"pB1B2C3D","name":"Store"}],)"
                       R"("assign":{"About.tsx":"pA1B2C3D","Home.tsx":"pA1B2C3D","Cart.tsx":"pB1B2C3D","Pay.tsx":"pB1B2C3D"}})"));
    auto view = screen(project(), QSize(1280, 820));
    // Each page's screens side by side from the row's start, 80 apart: no stretch left for another page's.
    const auto row = [&] {
        QStringList out;
        for (ArtboardTile* tile : view->plane()->tiles())
            out << QStringLiteral("%1 %2").arg(tile->inputs().board.id).arg(tile->inputs().board.x);
        return out.join(u',');
    };
    ASSERT_TRUE(view->plane());
    // The row starts at 40 and each slot takes 1200 + 80: 40, 1320, 2600 and 3880. The design
    // system has no slot here, though it was put as well.
    EXPECT_EQ(row(), "About 40,Cart 1320,Home 2600,Pay 3880");
    click(view->pageBar()->tab(QStringLiteral("pB1B2C3D")));
    ASSERT_EQ(view->activePage(), QStringLiteral("pB1B2C3D"));
    // Under "All" these two stand at 1320 and 3880. On their own page they are laid out anew from
    // 40, so Pay moves to 40 + 1200 + 80 = 1320.
    EXPECT_EQ(row(), "Cart 40,Pay 1320");
    click(view->pageBar()->tab(QStringLiteral("pA1B2C3D")));
    EXPECT_EQ(row(), "About 40,Home 1320");
    for (int i = 0; i < 3; ++i)
        click(view->plane()->zoomOutButton());
    // Zooming out moves the tiles over time, so the picture waits until they rest.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->plane()->tiles().at(0)->isMoving(); }, test::eventTimeoutMs));
    saveWidgetPictures(*view, QStringLiteral("canvas-screen-named-page"));
    click(view->pageBar()->tab(std::nullopt));
    EXPECT_EQ(row(), "About 40,Cart 1320,Home 2600,Pay 3880");
}

TEST_F(BrisentaCanvasViewTest, ExportShowsTheDesignFolderInTheFileManager)
{
    // Takes ShowFolders calls for the file manager and keeps what each asked to show.
    class RecordingFileManager : public QDBusVirtualObject {
    public:
        QString introspect(const QString&) const override { return {}; }
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
        {
            // Returning false tells Qt that the message was not handled, and the caller then gets
            // an error reply. Other calls to the file manager are therefore not recorded.
            if (message.member() != QLatin1String("ShowFolders"))
                return false;
            shown << message.arguments().value(0).toStringList();
            // A reply has to be sent by hand for a virtual object; a caller waiting for one would
            // otherwise wait until its timeout.
            connection.send(message.createReply());
            return true;
        }
        QStringList shown;
    };
    const QByteArray address = startPrivateBus().toUtf8();
    ASSERT_FALSE(address.isEmpty());
    // The address must be set before the first use of sessionBus(), as Qt connects then and keeps
    // that connection for later calls.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QDBusConnection connection = QDBusConnection::sessionBus();
    ASSERT_TRUE(connection.isConnected());
    RecordingFileManager fileManager;
    // The object is registered before the service name, so that once the name can be found there
    // is already something to answer at its path.
    ASSERT_TRUE(connection.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager));
    ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    auto view = screen(project());
    click(buttonWithTip(*view, QStringLiteral("Reveal the design folder")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.shown.isEmpty(); }, test::eventTimeoutMs));
    // The folder must be passed as a file URL, not as a plain path, and asked for exactly once.
    EXPECT_EQ(fileManager.shown, QStringList {QUrl::fromLocalFile(design()).toString()});
}

TEST_F(BrisentaCanvasViewTest, AFailedUpdateKeepsTheLinkThatIsStillPublic)
{
    putBoard(QStringLiteral("Home"));
    // The service's id travels as one path segment: "d/1" is "d%2F1".
    standIn.answers["POST /api/publish"] = {200, R"({"id":"d/1","deleteToken":"del-1","url":"https://x/d/1"})"};
    standIn.answers["PUT /api/d/d%2F1"] = {500, R"({"error":"down"})"};
    auto view = screen(project());
    click(buttonWithTip(*view, QStringLiteral("Team and invites")));
    ASSERT_TRUE(view->teamSheet());
    const auto button = [&](const QString& text) { return sheetButton(*view, text); };
    QAbstractButton* publishButton = nullptr;
    // The lambda both stores the button and tests it, so once the wait succeeds the pointer is the
    // visible button.
    ASSERT_TRUE(test::waitUntil([&] { return (publishButton = button(QStringLiteral("Publish"))); }));
    click(publishButton);
    // Both parts are needed: the record shows that the link was made, and the end of publishing
    // that the sheet can take the next action.
    ASSERT_TRUE(test::waitUntil([&] { return view->publishRecord().has_value() && !view->isPublishing(); }));
    EXPECT_EQ(view->publishRecord()->url, "https://x/d/1");
    EXPECT_EQ(sheetFailure(*view), "");

    // With a link in place the button reads "Update link", so it is looked up again by its new
    // text and not reused.
    ASSERT_TRUE(test::waitUntil([&] { return (publishButton = button(QStringLiteral("Update link"))); }));
    click(publishButton);
    // The update is marked as running within the click itself, so the wait that follows cannot
    // pass before it has begun.
    EXPECT_TRUE(view->isPublishing());
    ASSERT_TRUE(test::waitUntil([&] { return !view->isPublishing(); }));
    ASSERT_EQ(standIn.requests.back().method, "PUT");
    ASSERT_TRUE(view->publishRecord());
    EXPECT_EQ(view->publishRecord()->url, "https://x/d/1");
    EXPECT_TRUE(button(QStringLiteral("Update link")));
    // The 500 answer carries {"error":"down"}, and that text is shown as it came, without the
    // status code.
    EXPECT_EQ(sheetFailure(*view), "down"); // the service's own word

    // A withdrawal the service refuses keeps the link and says why; one it takes clears it.
    standIn.answers["DELETE /api/d/d%2F1"] = {503, ""};
    click(button(QStringLiteral("Unpublish")));
    // The 503 answer has an empty body and so no word of its own, and the message is made up from
    // the action and the status code.
    ASSERT_TRUE(test::waitUntil([&] { return sheetFailure(*view) == QLatin1String("Unpublish failed (503)"); }))
        << sheetFailure(*view).toStdString();
    ASSERT_EQ(standIn.requests.back().method, "DELETE");
    ASSERT_TRUE(view->publishRecord());
    ASSERT_TRUE(test::waitUntil([&] { return button(QStringLiteral("Unpublish")) != nullptr; }));
    // The same route now gets another answer, so the second try differs from the first in the
    // service's reply alone.
    standIn.answers["DELETE /api/d/d%2F1"] = {200, "{}"};
    click(button(QStringLiteral("Unpublish")));
    ASSERT_TRUE(test::waitUntil([&] { return !view->publishRecord().has_value(); }));
    EXPECT_TRUE(test::waitUntil([&] { return button(QStringLiteral("Publish")) != nullptr; }));
    // A withdrawal that succeeds also clears the message left by the refused one.
    EXPECT_EQ(sheetFailure(*view), "");
}

TEST_F(BrisentaCanvasViewTest, AnUnreadableLinkKeepsItsLinkAndSaysSo)
{
    putBoard(QStringLiteral("Home"));
    standIn.answers["POST /api/publish"] = {200, R"({"id":"d1","deleteToken":"del-1","url":"https://x/d/d1"})"};
    auto view = screen(project());
    click(buttonWithTip(*view, QStringLiteral("Team and invites")));
    QAbstractButton* publishButton = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (publishButton = sheetButton(*view, QStringLiteral("Publish"))); }));
    click(publishButton);
    ASSERT_TRUE(test::waitUntil([&] { return view->publishRecord().has_value() && !view->isPublishing(); }));
    ASSERT_TRUE(test::waitUntil([&] { return sheetButton(*view, QStringLiteral("Unpublish")) != nullptr; }));

    // A locked keychain: nothing is sent without the key, the link stays and the sheet says why.
    keychain->locked = true;
    // Counted after publishing and before the click, so an equal count later shows that neither
    // the withdrawal nor the update sent anything.
    const size_t sent = standIn.requests.size();
    click(sheetButton(*view, QStringLiteral("Unpublish")));
    ASSERT_TRUE(test::waitUntil([&] { return sheetFailure(*view).contains(QStringLiteral("keychain")); }));
    EXPECT_EQ(standIn.requests.size(), sent);
    ASSERT_TRUE(view->publishRecord());
    EXPECT_EQ(view->publishRecord()->url, "https://x/d/d1");
    // The sheet may still be showing the failed withdrawal, so the button is waited for before it
    // is clicked.
    ASSERT_TRUE(test::waitUntil([&] { return sheetButton(*view, QStringLiteral("Update link")) != nullptr; }));
    click(sheetButton(*view, QStringLiteral("Update link")));
    ASSERT_TRUE(test::waitUntil([&] { return !view->isPublishing(); }));
    EXPECT_EQ(standIn.requests.size(), sent);
    EXPECT_TRUE(sheetFailure(*view).contains(QStringLiteral("keychain")));
    // The stored entry must stay along with the view's own record, or the link would be forgotten
    // the next time the project is opened.
    EXPECT_TRUE(defaults.contains(BrisentaPublish::defaultsKey(QStringLiteral("p1"))));
    keychain->locked = false;
}

TEST_F(BrisentaCanvasViewTest, TheTeamSheetIsAnOpaqueCardWithDoneAtItsEdge)
{
    putBoard(QStringLiteral("Home"));
    auto view = screen(project(), QSize(1100, 760));
    click(buttonWithTip(*view, QStringLiteral("Team and invites")));
    SettingsModalSurface* sheet = view->teamSheet();
    ASSERT_TRUE(sheet);
    QWidget* panel = sheet->content();
    ASSERT_TRUE(test::waitUntil([&] { return sheetButton(*view, QStringLiteral("Publish")) != nullptr; }));
    // The content must fill the sheet's panel exactly, as the checks below measure the card by its
    // content widget.
    EXPECT_EQ(panel->geometry(), sheet->panelRect());
    QAbstractButton* done = sheetButton(*view, QStringLiteral("Done"));
    ASSERT_TRUE(done);
    // Mapped into the panel's coordinates, since Done may sit in nested layouts. The gap to the
    // edge must be from 12 to 24: in a panel 500 wide, a right() of 480 leaves 20 and passes.
    const QRect doneInPanel(done->mapTo(panel, QPoint(0, 0)), done->size());
    EXPECT_LE(panel->width() - doneInPanel.right(), 24) << "Done ends at the card's right edge";
    EXPECT_GE(panel->width() - doneInPanel.right(), 12);

    // Between the title and "Done" the card shows its own surface, not the dimmed canvas.
    const QImage picture = view->grab().toImage();
    // Halfway across the card, at the height of Done's middle, where neither the title nor the
    // button is expected to be drawn.
    const QPoint gap = panel->mapTo(view.get(), QPoint(panel->width() / 2, doneInPanel.center().y()));
    // The grabbed picture can have more than one pixel per logical unit, so the point is scaled:
    // (300, 40) is read at (600, 80) when the ratio is 2.
    const QColor seen = picture.pixelColor(gap * picture.devicePixelRatio());
    EXPECT_TRUE(isSurface(seen)) << seen.name().toStdString();
    saveWidgetPictures(*view, QStringLiteral("canvas-team-sheet"));
}

// The sheet's dim does not reach a web view: under it the live pages (the active tile's, and one
// of a screen without a shot yet) show as still pictures, and come back live when it closes.
TEST_F(BrisentaCanvasViewTest, UnderTheTeamSheetTheLivePagesShowAsStills)
{
    putBoard(QStringLiteral("Home"));
    // About is written without a shot, so its tile has to show the live page even though it is not
    // the active one.
    put(QStringLiteral("About.tsx"), plainBoard);
    auto view = screen(project(), QSize(1100, 760));
    ASSERT_TRUE(view->plane());
    click(buttonWithTip(*view, QStringLiteral("Interact — live")));
    click(view->plane()->tile(QStringLiteral("Home")), Qt::LeftButton, QPoint(10, 30));
    // Gives null when there is no plane, no tile or no live page, so it can be polled while the
    // view is still being built.
    const auto livePage = [&](const char* id) -> QWidget* {
        ArtboardTile* tile = view->plane() ? view->plane()->tile(QString::fromLatin1(id)) : nullptr;
        return tile ? tile->liveView() : nullptr;
    };
    // isVisible() is asked for here, as a page whose parent is hidden must count as hidden too.
    const auto shows = [&](const char* id) { return livePage(id) && livePage(id)->isVisible(); };
    ASSERT_TRUE(waitUntil([&] { return shows("Home") && shows("About"); }));
    ASSERT_TRUE(view->plane()->tile(QStringLiteral("Home"))->isLive());

    click(buttonWithTip(*view, QStringLiteral("Team and invites")));
    ASSERT_TRUE(view->teamSheet());
    for (const char* id : {"Home", "About"}) {
        ASSERT_TRUE(livePage(id)) << id << ": the page is kept for after";
        EXPECT_FALSE(livePage(id)->isVisible()) << id;
    }
    saveWidgetPictures(*view, QStringLiteral("canvas-team-sheet-over-live-tile"));
    // A resize lays the canvas out again while the sheet is open, and that must not bring the live
    // pages back over it.
    view->resize(860, 539);
    QApplication::processEvents();
    EXPECT_FALSE(livePage("Home")->isVisible());
    saveWidgetPictures(*view, QStringLiteral("canvas-team-sheet-over-live-tile-least"));

    click(sheetButton(*view, QStringLiteral("Done")));
    // The sheet is gone as soon as Done is clicked, and the pages are visible again with no wait,
    // because they were hidden and not destroyed.
    ASSERT_FALSE(view->teamSheet());
    EXPECT_TRUE(shows("Home"));
    EXPECT_TRUE(shows("About"));
}

TEST_F(BrisentaCanvasViewTest, TheRoadOfOneChange)
{
    const BrisentaProject menu = project();
    workspace.open(menu);
    // The folder is watched once it is prepared, off the window's thread.
    ASSERT_TRUE(test::waitUntil([&] { return workspace.designDir().has_value(); }));
    auto view = screen(menu);
    EXPECT_FALSE(view->plane());
    // The spy is connected before the file is put, so no finished job can slip by uncounted.
    QSignalSpy taken(&shots, &BrisentaShots::jobFinished);
    put(QStringLiteral("Home.tsx"), plainBoard);
    // No reload is asked for here: the new file has to reach the plane by way of the folder watch
    // alone.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view->plane() && view->plane()->tile(QStringLiteral("Home")); }, test::eventTimeoutMs));
    ArtboardTile* tile = view->plane()->tile(QStringLiteral("Home"));
    // Until the tile has finished looking for a stored shot, the lack of one says nothing yet.
    ASSERT_TRUE(test::waitUntil([&] { return !tile->isReadingSnapshot(); }));
    EXPECT_FALSE(tile->hasSnapshot());
    EXPECT_NE(tile->liveView(), nullptr);
    // Up to 90 seconds are allowed, as the pages have to be really rendered before a job can
    // finish. The signal's third argument must then be true for each job.
    ASSERT_TRUE(QTest::qWaitFor([&] { return taken.count() >= 3; }, 90000));
    for (const QList<QVariant>& job : taken)
        EXPECT_TRUE(job.at(2).toBool());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The tile is looked up again at each round, because a reload after the shots may have
            // replaced the one held above.
            ArtboardTile* shown = view->plane()->tile(QStringLiteral("Home"));
            return shown && shown->hasSnapshot() && !shown->liveView();
        },
        test::eventTimeoutMs));
    workspace.close();
}

TEST_F(BrisentaCanvasViewTest, Picture)
{
    putBoard(QStringLiteral("Home"), plainBoard, QSize(1200, 1500), std::nullopt, QColor(52, 120, 246));
    putBoard(QStringLiteral("Pricing"), plainBoard, QSize(1200, 1800), std::nullopt, QColor(236, 110, 70));
    put(QStringLiteral("Checkout.tsx"), QStringLiteral("// @device: mobile\n") + plainBoard);
    // Checkout gets a shot at each width the shots are taken at, twice as tall as it is wide, so
    // its height can be told from its width.
    for (int width : BrisentaShots::widths)
        putShot(QStringLiteral("Checkout"), width, QSize(width, width * 2), QStringLiteral("// @device: mobile\n") + plainBoard,
                std::nullopt, QColor(40, 170, 120));
    put(QStringLiteral("_design/pages.json"),
        QStringLiteral(R"({"pages":[{"id":"pA1B2C3D","name":"Onboarding"},{"id":"pB1B2C3D","name":"Store"}],"assign":{}})"));
    auto view = screen(project(QStringLiteral("w-1")), QSize(1280, 820));
    ASSERT_TRUE(view->plane());
    for (int i = 0; i < 3; ++i)
        click(view->plane()->zoomOutButton());
    // The measured heights come in on the next turn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->shown()[0].height == 780; }, test::eventTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->plane()->tiles().at(0)->isMoving(); }, test::eventTimeoutMs));
    // The third option has no description, so the picture also shows a card with a title alone.
    picker.present(QStringLiteral("Which hero should the home page lead with?"),
                   {{"a", "Photo hero", QStringLiteral("A full-bleed product photo with the headline over it"), std::nullopt},
                    {"b", "Split layout", QStringLiteral("Copy on the left, the app on the right"), std::nullopt},
                    {"c", "Quiet type", std::nullopt, std::nullopt}},
                   600, [](const BrisentaPicker::Outcome&) {});
    saveWidgetPictures(*view, QStringLiteral("canvas-screen-pick"));
    // Finishing the request by its id takes the question off the canvas, so the second picture
    // shows the plain screen.
    picker.finish(picker.request()->id, BrisentaPicker::Outcome::cancelled());
    saveWidgetPictures(*view, QStringLiteral("canvas-screen"));
}

TEST_F(BrisentaCanvasViewTest, AScrollOutsideThePlaneIsNotTaken)
{
    putBoard(QStringLiteral("Home"));
    auto view = screen(project());
    ASSERT_TRUE(view->plane());
    const BrisentaPlaneView before = view->plane()->view();
    QWidget* bar = view->pageBar();
    const QPointF at(bar->width() - 20, bar->height() / 2.0);
    // An angle delta of 120 is one notch of an ordinary mouse wheel, turned away from the user.
    QWheelEvent outside(at, bar->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &outside);
    EXPECT_EQ(view->plane()->view(), before);
    const QPointF inside(600, 500);
    QWheelEvent over(inside, view->plane()->mapToGlobal(inside), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase,
                     false);
    QApplication::sendEvent(view->plane(), &over);
    // The same notch does move the view when it is sent to the plane, which gives the unchanged
    // view above its meaning.
    EXPECT_NE(view->plane()->view(), before);

    // Over the pick's cards the wheel moves their row, not the plane.
    std::vector<BrisentaPickOption> options;
    // Nine cards make the row wider than the view; with a few that fit there would be nothing to
    // scroll.
    for (int i = 0; i < 9; ++i)
        options.push_back({QString::number(i), QStringLiteral("Option %1").arg(i), std::nullopt, std::nullopt});
    picker.present(QStringLiteral("Which?"), options, 600, [](const BrisentaPicker::Outcome&) {});
    ASSERT_TRUE(view->overlay()->isVisible());
    const BrisentaPlaneView beforePick = view->plane()->view();
    BrisentaPickCard* card = view->overlay()->cards().at(1);
    // Where a wheel over a card ends up once the card and the row have passed it on.
    QWidget* rowView = card->parentWidget()->parentWidget();
    // The point is mapped through global coordinates, so it is the same spot on the card expressed
    // in the row view's own terms.
    const QPointF onCard = rowView->mapFromGlobal(card->mapToGlobal(QPointF(100, 60)));
    QWheelEvent overCard(onCard, rowView->mapToGlobal(onCard), {}, QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase,
                         false);
    QApplication::sendEvent(rowView, &overCard);
    EXPECT_EQ(view->plane()->view(), beforePick);
    // A notch towards the user moves the row on, so its left edge goes past the start to a
    // negative x.
    EXPECT_LT(card->parentWidget()->pos().x(), 0); // the row moved sideways
    // The open request is cancelled, so that no question is left pending in the picker when the
    // view is destroyed.
    picker.finish(picker.request()->id, BrisentaPicker::Outcome::cancelled());
}
