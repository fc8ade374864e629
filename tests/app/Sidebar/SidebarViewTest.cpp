// The sidebar column on screen over a real store: its hints, headers, rows,
// popover, sheets, bottom bar, filter, keyboard and drops, driven by mouse
// and key events and read from what it shows.
#include "app/Models/BrowserProfiles.h"
#include "app/PanelChat/AgentChat.h"
#include "app/System/AppSection.h"
#include "app/System/WebAppStore.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Launcher/AppLauncherButton.h"
#include "app/Views/PanelChat/AgentChatView.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Host/HostRegistry.h"
#include "app/Models/AppSettings.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/AppPalette.h"
#include "app/Terminal/TerminalRegistry.h"
#include "tests/support/TestEnvironment.h"
#include "app/Views/Sidebar/FolderExistence.h"
#include "app/Views/Sidebar/ProjectRow.h"
#include "app/Views/Sheets/RenameSheet.h"
#include "app/Views/Sidebar/SidebarBarButton.h"
#include "app/Views/Sidebar/SidebarContextPopover.h"
#include "app/Views/Sidebar/SidebarHeaders.h"
#include "app/Views/Sidebar/SidebarHints.h"
#include "app/Views/Sidebar/SidebarList.h"
#include "app/Views/Sidebar/SidebarModel.h"
#include "app/Views/Sidebar/SidebarView.h"
#include "app/Views/Sidebar/UnifiedSidebarToolbar.h"
#include "tests/support/QueuedWork.h"
#include "tests/support/WidgetPicture.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Each test gets a temporary folder and works on a real store file inside it. The usual path is to
// put projects and areas into store(), call show(), send events to the view or its list, then read
// back both the store and shownEntries(). Settings, hosts, pinned web apps, browser profiles and
// sessions are reached through shared objects that outlive a test, so what a test changes there
// has to be put back by TearDown or by the test's own last lines.
class SidebarViewTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The view goes first, because it was built on references to the store and the terminals
        // and should not see them change while they are taken down.
        view.reset();
        terminals.terminateEverything();
        HostRegistry::shared().hosts.clear();
        test::clearStandardDefaults();
    }

    // Builds the view over whatever the store holds by then and waits until its window is exposed,
    // since positions of entries and pictures need a laid-out window. The exposure check is an
    // EXPECT because gtest's ASSERT macros return without a value and cannot be used in a function
    // that returns a reference.
    SidebarView& show()
    {
        view = std::make_unique<SidebarView>(store(), terminals, AppSettings::shared(), [this] { ++toggles; });
        view->resize(280, 640);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }

    // The store is made on first use, and that is when it gets its path. A test that wants a
    // broken or unusual file must therefore write it before the first call to store(), show() or
    // addArea().
    ProjectStore& store()
    {
        if (!m_store)
            m_store = std::make_unique<ProjectStore>(storePath());
        return *m_store;
    }
    QString storePath() const { return dir.filePath(QStringLiteral("projects.json")); }

    // Really creates the folder, unlike a bare dir.filePath(name), which tests use for a folder
    // that is meant to be missing.
    QString folder(const QString& name)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // Appends through a copy of the whole list, as setAreas replaces all areas at once. Areas
    // therefore keep the order in which a test adds them, and the returned id stays good when the
    // list is replaced again.
    QUuid addArea(const QString& name, TintColor tint = TintColor::blue)
    {
        Area area;
        area.name = name;
        area.tint = tint;
        auto areas = store().areas();
        areas.push_back(area);
        store().setAreas(areas);
        return area.id;
    }

    SidebarList& list() { return *view->list(); }

    // Collects labels at any depth and does not ask whether they are visible. A test that cares
    // about visibility has to check it on the label itself.
    QStringList shownTexts(QWidget* widget) const
    {
        QStringList texts;
        for (QLabel* label : widget->findChildren<QLabel*>())
            texts << label->text();
        return texts;
    }

    // The headers and rows as the list shows them, one line each.
    QStringList shownEntries()
    {
        // An entry holds only indexes: its section in sections(), and for a project its row in
        // that section. With one project Alpha and no areas this gives "# Projects (1)" and
        // "Alpha". Sessions all come out as the same indented "  entry", so a test can count and
        // place them but not tell them apart.
        QStringList lines;
        for (const SidebarList::Entry& entry : list().entries()) {
            const SidebarSection& section = list().sections()[size_t(entry.section)];
            switch (entry.kind) {
            case SidebarList::Entry::Kind::header:
                lines << QStringLiteral("# %1 (%2)").arg(section.title).arg(section.count);
                break;
            case SidebarList::Entry::Kind::project: lines << section.rows[size_t(entry.row)].project.name; break;
            case SidebarList::Entry::Kind::session: lines << QStringLiteral("  entry"); break;
            case SidebarList::Entry::Kind::emptyHint: lines << EmptyAreaHint::text; break;
            }
        }
        return lines;
    }

    // The line must match in full, count included: "# Tools (0)" is no longer found once Tools
    // holds a project. The first match wins when a project is listed in several sections, and the
    // result is -1 when there is none.
    int entryIndex(const QString& line)
    {
        return int(shownEntries().indexOf(line));
    }

    // The point is in the viewport's coordinates, so mouse and drag events built from it must go
    // to list().viewport(), not to the list. It is out of date as soon as entries above it appear
    // or go.
    QPoint entryCentre(int index) { return list().entryRect(index).center().toPoint(); }

    // QTest hands the widget just the press and the release, so the context menu event that a
    // desktop would add is sent by hand, at the same point and with its global position.
    void rightClick(int index)
    {
        const QPoint at = entryCentre(index);
        QTest::mouseClick(list().viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, list().viewport()->mapToGlobal(at));
        QApplication::sendEvent(list().viewport(), &menu);
    }

    // Members are destroyed in reverse order, so the folder is removed only after the view, the
    // terminals and the store that writes into it are gone.
    QTemporaryDir dir;
    std::unique_ptr<ProjectStore> m_store;
    TerminalRegistry terminals;
    std::unique_ptr<SidebarView> view;
    // Counts the calls of the callback given to the view in show(), which is how a test sees that
    // the toggle button asked for the sidebar to be hidden.
    int toggles = 0;
};

TEST_F(SidebarViewTest, AnEmptyStoreShowsTheEmptyHintAndTheToggleHides)
{
    show();
    ASSERT_NE(view->placeholder(), nullptr);
    EXPECT_NE(dynamic_cast<EmptySidebarHint*>(view->placeholder()), nullptr);
    EXPECT_TRUE(shownTexts(view->placeholder()).contains(QStringLiteral("No projects yet")));
    EXPECT_TRUE(shownTexts(view->placeholder()).contains(QStringLiteral("Add a folder, or create an area first")));
    EXPECT_TRUE(list().entries().empty());
    EXPECT_EQ(view->toggleButton()->toolTip(), QStringLiteral("Hide sidebar"));
    QTest::mouseClick(view->toggleButton(), Qt::LeftButton);
    EXPECT_EQ(toggles, 1);
    test::saveWidgetPictures(*view, QStringLiteral("sidebar-empty"));
}

TEST_F(SidebarViewTest, AnUnreadableStoreShowsWhyAndItsFileIsNeverWritten)
{
    // The list of the document of another form, as a newer build may write it.
    const QByteArray corrupt = R"({"projects": {"id": 7}})";
    {
        // The inner block matters: the file is closed and its bytes flushed at the closing brace,
        // before show() creates the store that reads it. "projects" holds an object where a list
        // is expected, so the JSON itself parses and it is the form that does not fit.
        QFile file(storePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(corrupt);
    }
    show();
    ASSERT_TRUE(store().loadFailure());
    ASSERT_NE(dynamic_cast<UnreadableStoreHint*>(view->placeholder()), nullptr);
    const QStringList texts = shownTexts(view->placeholder());
    EXPECT_TRUE(texts.contains(QStringLiteral("Projects couldn't be read")));
    // The hint has to carry the store's own reason as a label of its own, next to the general
    // explanation.
    EXPECT_TRUE(texts.contains(*store().loadFailure()));
    EXPECT_TRUE(texts.join(' ').contains(QStringLiteral("an older build of Mirovanti opened a newer store")));
    EXPECT_FALSE(view->addProjectButton()->isEnabled());
    EXPECT_FALSE(view->newAreaButton()->isEnabled());
    test::saveWidgetPictures(*view, QStringLiteral("sidebar-unreadable"));

    // Quitting saves what it has: nothing reaches the unreadable file.
    view.reset();
    // Saves explicitly and then destroys the store, so both a direct save and anything done on
    // destruction have had their chance to write before the bytes are compared.
    store().save();
    m_store.reset();
    QFile file(storePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), corrupt);
}

TEST_F(SidebarViewTest, AStoreThatCannotBeOpenedIsNoNewerBuildsStore)
{
    // A folder at the store's path makes opening fail for a reason that has nothing to do with the
    // document's form. The hint must then give that reason and leave out the advice about an older
    // build, which the test above expects for a file of another form.
    QDir().mkpath(storePath());
    show();
    ASSERT_NE(dynamic_cast<UnreadableStoreHint*>(view->placeholder()), nullptr);
    const QString shown = shownTexts(view->placeholder()).join(' ');
    EXPECT_TRUE(shown.contains(QStringLiteral("it is a folder"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("nothing has been overwritten"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("older build"))) << shown.toStdString();
    view.reset();
    m_store.reset();
    EXPECT_TRUE(QFileInfo(storePath()).isDir());
}

TEST_F(SidebarViewTest, HeadersNameTheSectionsAndAnEmptyAreaInvitesADrop)
{
    store().addProject(folder(QStringLiteral("alpha")), QStringLiteral("Alpha"));
    show();
    // Without areas there is a single section called Projects. Once the first area exists, the
    // same projects move under "No Area", listed after the areas. The view is already on screen
    // here, and the lines are read with no wait, so the list has to follow the store at once.
    EXPECT_EQ(shownEntries(), (QStringList {"# Projects (1)", "Alpha"}));

    const QUuid tools = addArea(QStringLiteral("Tools"));
    EXPECT_EQ(shownEntries(), (QStringList {"# Tools (0)", EmptyAreaHint::text, "# No Area (1)", "Alpha"}));
    EXPECT_EQ(EmptyAreaHint::text, QStringLiteral("Empty — drop a project here"));

    // Clicking the area's header folds it, and the fold is stored.
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, entryCentre(0));
    // Entry 0 is the Tools header, as areas come first. Folding takes away the hint below it but
    // keeps the header with its count.
    EXPECT_TRUE(store().area(tools)->isCollapsed);
    EXPECT_EQ(shownEntries(), (QStringList {"# Tools (0)", "# No Area (1)", "Alpha"}));
    EXPECT_EQ(SidebarHeader::of(list().sections()[0]).chevronSymbol(), QStringLiteral("chevron.down"));
}

TEST_F(SidebarViewTest, ClickingARowSelectsAndTheKeyboardWalksTheList)
{
    const Project alpha = store().addProject(folder(QStringLiteral("alpha")), QStringLiteral("Alpha"));
    const Project beta = store().addProject(folder(QStringLiteral("beta")), QStringLiteral("Beta"));
    show();
    // Entries are Projects, Alpha, Beta, so the click lands on index 2 and Up then has Alpha to go
    // to.
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, entryCentre(entryIndex(QStringLiteral("Beta"))));
    EXPECT_EQ(store().selectedProjectID(), beta.id);

    list().setFocus();
    QTest::keyClick(&list(), Qt::Key_Up);
    EXPECT_EQ(store().selectedProjectID(), alpha.id);
    // Shift+F10 is the keyboard's way to the context menu: the popover must open for the selected
    // row without a mouse position.
    QTest::keyClick(&list(), Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_NE(list().popover(), nullptr);
    EXPECT_EQ(list().popover()->focused(), QStringLiteral("color-blue"));
    QTest::keyClick(list().popover(), Qt::Key_Escape);
    // The popover may go away only when the event loop runs, so its end is waited for and not read
    // straight after the key.
    EXPECT_TRUE(test::waitUntil([&] { return list().popover() == nullptr; }));
}

TEST_F(SidebarViewTest, TheRowPopoverSetsTheTintByKeyboardAndClosesOnEscape)
{
    Project project = store().addProject(folder(QStringLiteral("alpha")), QStringLiteral("Alpha"));
    // Green is set so that the choice of blue below is a real change, and so that the focus on
    // "color-blue" shows that the popover starts at that swatch and not at the project's present
    // tint.
    store().setTint(TintColor::green, project.id);
    show();
    rightClick(entryIndex(QStringLiteral("Alpha")));
    SidebarContextPopover* popover = list().popover();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(popover->focused(), QStringLiteral("color-blue"));
    EXPECT_EQ(popover->width(), 272);
    test::saveWidgetPictures(*popover, QStringLiteral("sidebar-popover"));

    QTest::keyClick(popover, Qt::Key_Return);
    EXPECT_EQ(store().project(project.id)->tint, TintColor::blue);
    // The file is written some time after the change, so it is read afresh on each try. Asking for
    // "blue" alone would not show that the old tint is gone, hence the second condition that
    // "green" no longer occurs.
    EXPECT_TRUE(test::waitUntil([&] {
        QFile file(storePath());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray saved = file.readAll();
        return saved.contains(R"("blue")") && !saved.contains(R"("green")");
    }));

    rightClick(entryIndex(QStringLiteral("Alpha")));
    ASSERT_NE(list().popover(), nullptr);
    QTest::keyClick(list().popover(), Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntil([&] { return list().popover() == nullptr; }));
    // Escape closes without applying the focused swatch, so the tint stays what Return made it.
    EXPECT_EQ(store().project(project.id)->tint, TintColor::blue);
}

TEST_F(SidebarViewTest, AnOpenSubmenuOfSeventeenRowsCapsThePopoverAndScrollsToTheFocus)
{
    for (int i = 1; i <= 7; ++i)
        addArea(QStringLiteral("Area %1").arg(i));
    store().addProject(folder(QStringLiteral("alpha")), QStringLiteral("Alpha"));
    show();
    rightClick(entryIndex(QStringLiteral("Alpha")));
    SidebarContextPopover* popover = list().popover();
    ASSERT_NE(popover, nullptr);
    // Closed, the popover is as tall as its content: 270 + 61 + 33 = 364, well below the 560 at
    // which it stops growing once the submenu is open.
    EXPECT_EQ(popover->height(), 30 * 9 + 61 + 11 * 3);
    // Down past the nine swatches, Rename…, Pin and Project Settings… to Move to Area.
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(popover, Qt::Key_Down);
    // The focus starts on the first swatch, so twelve steps reach the thirteenth element: eight
    // more swatches, then Rename…, Pin, Project Settings… and Move to Area.
    EXPECT_EQ(popover->focused(), QStringLiteral("move"));
    QTest::keyClick(popover, Qt::Key_Return);
    EXPECT_EQ(popover->visibleItems().size(), 17u);
    EXPECT_EQ(popover->height(), 560);
    EXPECT_GT(popover->contentHeight(), 560);
    // Down through the seven areas (No Area is disabled: the project has none) to the last row, out of sight.
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(popover, Qt::Key_Down);
    // Of these twelve steps seven go through the areas, No Area is stepped over, and the remaining
    // five end on "remove". If disabled items took the focus, the count would fall one short.
    EXPECT_EQ(popover->focused(), QStringLiteral("remove"));
    EXPECT_GT(popover->scrollOffset(), 0);
    // The rectangle is compared with the popover's own top and height, so it has to include the
    // scrolling: moving the focus must bring the whole row into sight, not just change the offset.
    const QRectF shown = popover->elementRect(QStringLiteral("remove"));
    EXPECT_GE(shown.top(), 0);
    EXPECT_LE(shown.bottom(), popover->height());
    popover->close();
}

TEST_F(SidebarViewTest, NewAreaTrimsItsNameAndIgnoresBlanks)
{
    show();
    QTest::mouseClick(view->newAreaButton(), Qt::LeftButton);
    auto* sheet = qobject_cast<RenameSheet*>(view->sheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("New Area"));
    QTest::keyClicks(sheet->field(), QStringLiteral("  Tools  "));
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    ASSERT_EQ(store().areas().size(), 1u);
    // The blanks typed around the name are gone, while the symbol, tint and unfolded state are the
    // defaults of an area made from this sheet.
    EXPECT_EQ(store().areas()[0].name, QStringLiteral("Tools"));
    EXPECT_EQ(store().areas()[0].symbol, QStringLiteral("square.stack.3d.up"));
    EXPECT_EQ(store().areas()[0].tint, TintColor::gray);
    EXPECT_FALSE(store().areas()[0].isCollapsed);
    EXPECT_FALSE(store().isPresentingNewArea());

    QTest::mouseClick(view->newAreaButton(), Qt::LeftButton);
    // The sheet is fetched again because the first one was finished by Return; the earlier pointer
    // must not be used after that.
    sheet = qobject_cast<RenameSheet*>(view->sheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->field()->text(), QString()); // the bar starts it empty
    QTest::keyClicks(sheet->field(), QStringLiteral("   "));
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    // Three blanks trim to nothing, so Return adds no area and the count stays at the one made
    // above.
    EXPECT_EQ(store().areas().size(), 1u);
}

TEST_F(SidebarViewTest, RenamingAProjectGoesThroughItsSheet)
{
    const Project project = store().addProject(folder(QStringLiteral("alpha")), QStringLiteral("Alpha"));
    show();
    rightClick(entryIndex(QStringLiteral("Alpha")));
    list().popover()->activate(QStringLiteral("rename"));
    auto* sheet = qobject_cast<RenameSheet*>(view->sheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Rename Project"));
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("Alpha"));
    // The field opens with the present name, so it is selected first and the typing replaces it.
    // Without this the text would be added to "Alpha".
    sheet->field()->selectAll();
    QTest::keyClicks(sheet->field(), QStringLiteral(" Website "));
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    // The project is looked up again by its id, since the local value is a copy from before the
    // renaming. The typed blanks are trimmed here as well.
    EXPECT_EQ(store().project(project.id)->name, QStringLiteral("Website"));
    EXPECT_TRUE(shownEntries().contains(QStringLiteral("Website")));
}

TEST_F(SidebarViewTest, CopyPathFillsTheClipboardAndOpenInTerminalStartsTheDesktopTerminalThere)
{
    const QString projectFolder = folder(QStringLiteral("alpha"));
    store().addProject(projectFolder, QStringLiteral("Alpha"));
    // A desktop terminal that writes down where it was started.
    const QString bin = folder(QStringLiteral("bin"));
    const QString record = dir.filePath(QStringLiteral("terminal-cwd"));
    QFile script(bin + QStringLiteral("/x-terminal-emulator"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes to a ".part" file and renames it when done. The wait below looks only for
    // the final name, so once that exists its content is complete.
    script.write(QStringLiteral("#!/bin/sh\npwd > '%1.part' && mv '%1.part' '%1'\n").arg(record).toUtf8());
    // Closed before it is run: the text must have reached the disk, and Linux refuses to execute a
    // file that is still open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // Put in front of the old search path, so that this script is found before a terminal
    // installed on the machine, while sh and mv still resolve.
    qputenv("PATH", bin.toUtf8() + ':' + path);
    show();

    rightClick(entryIndex(QStringLiteral("Alpha")));
    list().popover()->activate(QStringLiteral("copy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), projectFolder);

    rightClick(entryIndex(QStringLiteral("Alpha")));
    list().popover()->activate(QStringLiteral("terminal"));
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(record); }));
    QFile cwd(record);
    ASSERT_TRUE(cwd.open(QIODevice::ReadOnly));
    // The shell may report the folder with symbolic links resolved, as when the temporary folder
    // lies behind one, so the comparison uses the canonical path.
    EXPECT_EQ(QString::fromUtf8(cwd.readAll()).trimmed(), QDir(projectFolder).canonicalPath());
    // The environment belongs to the whole process; later tests would otherwise look for programs
    // in a folder that is deleted with this fixture.
    qputenv("PATH", path);
}

TEST_F(SidebarViewTest, AProjectDroppedOnAnAreaHeaderMovesIntoIt)
{
    const QUuid tools = addArea(QStringLiteral("Tools"));
    const Project alpha = store().addProject(folder(QStringLiteral("alpha")), QStringLiteral("Alpha"));
    show();
    const QPoint header = entryCentre(entryIndex(QStringLiteral("# Tools (0)")));
    // Drag events carry this pointer without owning it, so the test keeps the data alive through
    // enter, move and drop and deletes it at the end.
    QMimeData* data = SidebarProjectDrag {alpha.id}.mimeData();
    // A real drag runs its own event loop, so the three events are sent by hand in the order Qt
    // delivers them: enter, move, drop. Each must be accepted, as Qt goes on to the next step only
    // for a target that accepts.
    QDragEnterEvent enter(header, Qt::MoveAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(list().viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(header, Qt::MoveAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(list().viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_EQ(list().dropHighlight(), entryIndex(QStringLiteral("# Tools (0)")));
    QDropEvent drop(header, Qt::MoveAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(list().viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(store().project(alpha.id)->areaID, tools);
    // The emptied No Area section keeps its header but shows no invitation to drop, unlike an
    // empty area.
    EXPECT_EQ(shownEntries(), (QStringList {"# Tools (1)", "Alpha", "# No Area (0)"}));
    delete data;
}

// Turned dark while on screen, by a palette that reaches it through its parents: the empty sidebar's hint and
// the typed filter read light on the dark surface.
TEST_F(SidebarViewTest, InDarkTheEmptyHintAndTheTypedFilterAreLight)
{
    show();
    // The lightest pixel of the widget as the sidebar shows it.
    const auto lightest = [&](QWidget& widget) {
        // The picture is taken from the sidebar and cut to the widget's place, so it includes the
        // surfaces behind the widget, which a grab of the widget alone could miss. Lightness runs
        // from 0 to 255, and a single light pixel, such as one in a letter, is enough to pass 180.
        const QImage shown = view->grab(QRect(widget.mapTo(view.get(), QPoint(0, 0)), widget.size())).toImage();
        int most = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                most = std::max(most, shown.pixelColor(x, y).lightness());
        return most;
    };
    view->setPalette(appPalette(ColorScheme::dark));
    QLabel* title = nullptr;
    EXPECT_TRUE(test::waitUntil([&] {
        // The label is searched for anew on each try, because the placeholder may be replaced when
        // the palette changes and a kept pointer could then dangle.
        title = nullptr;
        if (QWidget* hint = view->placeholder())
            for (QLabel* label : hint->findChildren<QLabel*>())
                if (label->text() == QLatin1String("No projects yet"))
                    title = label;
        return title && title->isVisible() && lightest(*title) > 180;
    })) << "the hint's title stays dark on dark";
    QTest::keyClicks(view->filterField(), QStringLiteral("WWW"));
    EXPECT_GT(lightest(*view->filterField()), 180);
    // A default-constructed palette drops the dark one set above, so the view inherits its colours
    // again before its pictures are taken.
    view->setPalette(QPalette());
    test::saveWidgetPictures(*view, QStringLiteral("sidebar-dark-filter"));
}

TEST_F(SidebarViewTest, TheFilterNarrowsTheListAndSaysWhenNothingMatches)
{
    store().addProject(folder(QStringLiteral("alpha")), QStringLiteral("Alpha"));
    store().addProject(folder(QStringLiteral("beta")), QStringLiteral("Beta"));
    show();
    QTest::keyClicks(view->filterField(), QStringLiteral("bet"));
    EXPECT_EQ(shownEntries(), (QStringList {"# Projects (1)", "Beta"}));
    // Typing goes on after "bet", so the filter is now "betzz", and the hint has to quote the
    // whole of it. The first part also shows that case does not matter, as "bet" finds "Beta".
    QTest::keyClicks(view->filterField(), QStringLiteral("zz"));
    ASSERT_NE(dynamic_cast<NoResultsHint*>(view->placeholder()), nullptr);
    EXPECT_TRUE(shownTexts(view->placeholder()).contains(QStringLiteral("No Results for “betzz”")));
    test::saveWidgetPictures(*view, QStringLiteral("sidebar-no-results"));
    view->filterField()->clear();
    EXPECT_EQ(view->placeholder(), nullptr);
    // Back to the header, Alpha and Beta: clearing the filter restores the list and removes the
    // hint.
    EXPECT_EQ(shownEntries().size(), 3);
}

TEST_F(SidebarViewTest, AMissingFolderIsLearnedOffTheGuiThread)
{
    const QString gone = dir.filePath(QStringLiteral("gone"));
    FolderExistence cache;
    EXPECT_EQ(cache.isDirectory(gone), std::nullopt); // not known yet: never stat'ed while drawing
    // The answer is an optional bool. Comparing it with false holds only once the answer is known,
    // since an empty optional equals neither false nor true. The first call thus starts the lookup
    // and later ones pick up its result.
    EXPECT_TRUE(test::waitUntil([&] { return cache.isDirectory(gone) == false; }));
    QDir().mkpath(gone);
    // The known answer is kept, so creating the folder changes nothing by itself; a refresh has to
    // ask the disk again.
    cache.refresh({gone});
    EXPECT_TRUE(test::waitUntil([&] { return cache.isDirectory(gone) == true; }));

    ProjectRow row;
    row.project.path = gone;
    row.folderExists = false;
    EXPECT_EQ(row.folderSymbol(), QStringLiteral("questionmark.folder"));
    // folderExists is still false here, so the plain folder symbol shows that the host is
    // considered before that flag.
    row.project.hostID = QStringLiteral("box");
    EXPECT_EQ(row.folderSymbol(), QStringLiteral("folder")); // a server's folder is never looked up here
    EXPECT_DOUBLE_EQ(row.opacity(), 0.6);
}

TEST(ProjectRow, ANameWithLineBreaksShowsOnOneLine)
{
    ProjectRow row;
    row.project.name = QStringLiteral("Shop\nfront\r\nweb\u2028app");
    // "\r\n" becomes one space, not two, and the Unicode line separator U+2028 counts as a break
    // too.
    EXPECT_EQ(row.shownName(), QStringLiteral("Shop front web app"));
}

TEST(SidebarActivitySummary, CountsBothKindsWithTheirPlurals)
{
    // Only 1 takes the singular; 0 takes the plural, as in "0 agents working". Each count chooses
    // its own form.
    EXPECT_EQ(SidebarActivity::summary(1, 0), QStringLiteral("1 terminal · 0 agents working"));
    EXPECT_EQ(SidebarActivity::summary(2, 1), QStringLiteral("2 terminals · 1 agent working"));
}

} // namespace

namespace {

// A sidebar as someone at work sees it: active conversations, pinned
// projects, two areas, a server project and a folder that went missing.
TEST_F(SidebarViewTest, APictureOfABusySidebar)
{
    const QUuid work = addArea(QStringLiteral("Client work"), TintColor::purple);
    const QUuid side = addArea(QStringLiteral("Side projects"), TintColor::orange);
    std::vector<Area> areas = store().areas();
    areas[1].symbol = QStringLiteral("flask");
    areas[0].symbol = QStringLiteral("briefcase");
    // The symbols are set on a copy, so nothing changes in the store until the list is handed
    // back.
    store().setAreas(areas);
    Project shop = store().addProject(folder(QStringLiteral("shop")), QStringLiteral("Storefront"), work);
    store().setTint(TintColor::green, shop.id);
    store().setPinned(true, shop.id);
    Project api = store().addProject(folder(QStringLiteral("api")), QStringLiteral("Billing API"), work);
    store().setTint(TintColor::teal, api.id);
    // This folder is deliberately not created, so the project is in the store while its directory
    // is missing.
    store().addProject(dir.filePath(QStringLiteral("gone")), QStringLiteral("Old prototype"), side);
    Project remote = store().addRemoteProject(QStringLiteral("box"), QStringLiteral("/srv/crawler"), QStringLiteral("Crawler"), side);
    store().setTint(TintColor::pink, remote.id);
    Project notes = store().addProject(folder(QStringLiteral("notes")), QStringLiteral("Notes"));
    store().setTint(TintColor::yellow, notes.id);
    store().setSelectedProjectID(api.id);

    // The session is handed over to the shared collection and only a reference is kept, good until
    // closeAll() at the end of the test.
    HarnessSession& busy = HarnessSession::add(std::make_unique<HarnessSession>(shop.id, shop.path));
    busy.setName(QStringLiteral("Checkout redesign"));
    busy.setBusy(true);
    HarnessSession& waiting = HarnessSession::add(std::make_unique<HarnessSession>(shop.id, shop.path));
    waiting.setName(QStringLiteral("Fix flaky cart test"));
    waiting.setBusy(true);
    // Going from busy to not busy makes this a conversation that has finished its work, and it
    // must still be listed as active beside the one that is running.
    waiting.setBusy(false);
    show();
    view->resize(280, 600);
    FolderExistence::shared().refresh({dir.filePath(QStringLiteral("gone"))});
    ASSERT_TRUE(test::waitUntil([&] { return shownEntries().contains(QStringLiteral("# Active (1)")); }));
    // The lookup runs off the GUI thread, so the picture would show the missing folder as unknown
    // without this wait. Its result is not asserted, as only the picture depends on it.
    test::waitUntil([&] { return FolderExistence::shared().isDirectory(dir.filePath(QStringLiteral("gone"))) == false; });
    // The Active count is of projects, not of conversations: two sessions of Storefront give "#
    // Active (1)" with two entries below. Storefront is listed three times, under Active, under
    // Pinned and in its own area, and still counts among the two of Client work.
    EXPECT_EQ(shownEntries(), (QStringList {"# Active (1)", "Storefront", "  entry", "  entry", "# Pinned (1)", "Storefront",
                                            "# Client work (2)", "Storefront", "Billing API", "# Side projects (2)",
                                            "Old prototype", "Crawler", "# No Area (1)", "Notes"}));
    test::saveWidgetPictures(*view, QStringLiteral("sidebar-busy"));
    HarnessSession::closeAll();
}

} // namespace

namespace {

TEST_F(SidebarViewTest, TheBottomBarNamesItsShortcutsAsThisPlatformWritesThemAndRaisesTheStoresFlags)
{
    const Project alpha = store().addProject(folder(QStringLiteral("alpha")), QStringLiteral("Alpha"), addArea(QStringLiteral("Tools")));
    store().setSelectedProjectID(alpha.id);
    show();
    EXPECT_EQ(view->addProjectButton()->toolTip(), QStringLiteral("Link a folder on disk (Ctrl+N)"));
    EXPECT_EQ(view->newAreaButton()->toolTip(), QStringLiteral("New area (Ctrl+Shift+A)"));
    QTest::mouseClick(view->addProjectButton(), Qt::LeftButton);
    EXPECT_TRUE(store().isPresentingAddLocalProject());
    // The new project's area comes from the selected project: Alpha is selected and lies in Tools,
    // so Tools is noted in the store along with the flag.
    EXPECT_EQ(store().addLocalProjectAreaID, alpha.areaID);
    test::saveWidgetPictures(*view->addProjectButton()->parentWidget(), QStringLiteral("sidebar-bottom-bar"));
}

TEST(UnifiedSidebarToolbarHeight, ReportsOnceForABurstAndNeverNegative)
{
    QWidget window;
    QList<double> reports;
    new UnifiedSidebarToolbar(&window, [&](double height) { reports << height; });
    // The resizes and show() follow each other without the event loop running between them, so
    // they form the burst that must end in one report.
    window.resize(400, 300);
    window.show();
    window.resize(500, 300);
    window.resize(600, 300);
    EXPECT_TRUE(test::waitUntil([&] { return !reports.isEmpty(); }));
    // Having one report is not enough, as a second could still be waiting. Running the queued
    // calls first makes the count of 1 meaningful.
    ASSERT_TRUE(test::waitForQueuedCalls());
    EXPECT_EQ(reports.size(), 1);
    EXPECT_GE(reports.value(0), 0);
    window.showFullScreen();
    EXPECT_TRUE(test::waitUntil([&] { return reports.size() == 2; }));
    // In full screen there is no height to report, so a second report comes and its value is
    // exactly 0.
    EXPECT_EQ(reports.last(), 0);
}

} // namespace

TEST_F(SidebarViewTest, APinnedWebAppsSectionShowsItsPaneChat)
{
    const WebApp linear {QUuid::createUuid(), QStringLiteral("Linear"), QStringLiteral("https://linear.app"),
                         TintColor::purple};
    WebAppStore::shared().setPinned({linear});
    show();
    EXPECT_EQ(view->findChild<AgentChatView*>(), nullptr);
    AppSettings::shared().setAppSectionName(AppSection::webApp(linear.id).rawValue());
    AgentChatView* chat = nullptr;
    // The chat view is created only after the section changes, so each try looks for it again and
    // keeps the pointer for the checks below.
    ASSERT_TRUE(test::waitUntil([&] { return (chat = view->findChild<AgentChatView*>()) && chat->isVisible(); }));
    // The addresses are compared: the column must show the very chat object kept for this pane,
    // not another one with equal content.
    EXPECT_EQ(&chat->chat(), &AgentChat::chat(AgentChat::Context::pane(AppSection::webApp(linear.id))));
    EXPECT_EQ(chat->shownTitle(), QStringLiteral("Linear"));
    // The tint is resolved with the chat's own palette, as the same named colour may differ
    // between light and dark.
    EXPECT_EQ(chat->shownTint(), systemColor(linear.tint, chat->palette())) << "in the section's tint";
    // The section and the pinned apps are shared between tests, so the test returns to Work, waits
    // until the chat is gone, and only then unpins the app.
    AppSettings::shared().setAppSectionName(QStringLiteral("work"));
    ASSERT_TRUE(test::waitUntil([&] { return view->findChild<AgentChatView*>() == nullptr; }));
    WebAppStore::shared().setPinned({});
}

// The header's brand mark leads back to Work from a section whose column is
// not the project list.
TEST_F(SidebarViewTest, TheHeadersBrandMarkGoesBackToWork)
{
    show();
    AppSettings::shared().setAppSectionName(QStringLiteral("storage"));
    ASSERT_TRUE(test::waitUntil([&] { return !list().isVisible(); }));
    // The button is found by its object name through its base class, and the cast then makes sure
    // it really is the launcher button.
    auto* mark = dynamic_cast<AppLauncherButton*>(
        view->findChild<QAbstractButton*>(QStringLiteral("app-launcher-button")));
    ASSERT_NE(mark, nullptr);
    ASSERT_TRUE(mark->isVisible());
    EXPECT_EQ(mark->accessibleName(), QStringLiteral("Mirovanti"));
    QTest::mouseClick(mark, Qt::LeftButton);
    EXPECT_EQ(AppSettings::shared().appSectionName(), QStringLiteral("work"));
    EXPECT_TRUE(test::waitUntil([&] { return list().isVisible(); }));
    // The same kind of button can open a launcher; here the click must change the section and do
    // nothing more.
    EXPECT_EQ(mark->launcher(), nullptr) << "it opens no launcher";
}

// The browser section's side column is its pane chat in the tint of the
// profile being browsed with, following a change of profile; the account row
// stays.
TEST_F(SidebarViewTest, TheBrowserSectionShowsItsPaneChatInTheCurrentProfilesTint)
{
    BrowserProfiles& profiles = BrowserProfiles::shared();
    const QUuid before = profiles.current().id;
    const std::optional<BrowserProfile> work = profiles.addProfile(QStringLiteral("Sidebar tint"));
    ASSERT_TRUE(work);
    // Pink is given to a profile that is not yet the current one, so the first tint check runs
    // against the old profile and the second needs a real switch.
    profiles.setTint(TintColor::pink, work->id);
    show();
    AppSettings::shared().setAppSectionName(QStringLiteral("browser"));
    AgentChatView* chat = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (chat = view->findChild<AgentChatView*>()) && chat->isVisible(); }));
    EXPECT_EQ(&chat->chat(), &AgentChat::chat(AgentChat::Context::pane(AppSection::browser())));
    EXPECT_EQ(chat->shownTint(), systemColor(profiles.current().tint, chat->palette()));
    // The profile changes while the section stays, so the chat already on screen has to be
    // recoloured or replaced. The wait looks it up again each time to allow for either.
    profiles.setCurrentProfileID(work->id);
    ASSERT_TRUE(test::waitUntil([&] {
        chat = view->findChild<AgentChatView*>();
        return chat && chat->shownTint() == systemColor(TintColor::pink, chat->palette());
    }));
    test::saveWidgetPictures(*view, QStringLiteral("sidebar-browser-pane-chat"));
    // Switching back comes before the removal, so that the profile being removed is not the one in
    // use.
    profiles.setCurrentProfileID(before);
    profiles.remove(work->id);
    AppSettings::shared().setAppSectionName(QStringLiteral("work"));
    ASSERT_TRUE(test::waitUntil([&] { return view->findChild<AgentChatView*>() == nullptr; }));
}

// The header names what the column under it lists: the projects, or a
// section's side chat, and the projects again on the way back.
TEST_F(SidebarViewTest, TheHeaderNamesWhatTheColumnLists)
{
    const WebApp linear {QUuid::createUuid(), QStringLiteral("Linear"), QStringLiteral("https://linear.app"),
                         TintColor::purple};
    WebAppStore::shared().setPinned({linear});
    show();
    // Gives the title only if a visible label really shows what view->title() says, and an empty
    // string otherwise. A right title that is not drawn, or an old label still on screen, thus
    // does not pass.
    const auto shownTitle = [&] {
        QLabel* label = nullptr;
        for (QLabel* candidate : view->findChildren<QLabel*>())
            if (candidate->text() == view->title() && candidate->isVisible())
                label = candidate;
        return label ? label->text() : QString();
    };
    EXPECT_EQ(shownTitle(), QStringLiteral("Projects"));
    // The order is part of the test: Work comes after storage and again after the web app, so the
    // title must change back from "Chat" twice, while browser to web app keeps "Chat" across a
    // change of section.
    const struct {
        QString section;
        QString title;
    } cases[] = {
        {QStringLiteral("storage"), QStringLiteral("Chat")},
        {QStringLiteral("work"), QStringLiteral("Projects")},
        {QStringLiteral("browser"), QStringLiteral("Chat")},
        {AppSection::webApp(linear.id).rawValue(), QStringLiteral("Chat")},
        {QStringLiteral("work"), QStringLiteral("Projects")},
    };
    for (const auto& [section, title] : cases) {
        AppSettings::shared().setAppSectionName(section);
        EXPECT_TRUE(test::waitUntil([&] { return shownTitle() == title; }))
            << section.toStdString() << " shows " << shownTitle().toStdString();
        if (section == QLatin1String("storage"))
            test::saveWidgetPictures(*view, QStringLiteral("sidebar-storage-chat"));
    }
    WebAppStore::shared().setPinned({});
}
