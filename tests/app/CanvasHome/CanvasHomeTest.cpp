/*
 * Checks the canvas home screen from its small pure helpers, the age texts and the four-squares
 * outline, up to the complete view with its rows, sheet, alert and invite field. The fixture puts
 * a real project store in a temporary folder and builds the view on it, with a queue of answers in
 * place of the folder dialog. A click therefore runs through the view into the project list, and
 * projects to be opened come back through openRequested into a list the tests read. A folder
 * answer has to be queued before the click that asks for it, and row changes are awaited because
 * the view may update them later.
 */
#include "app/Views/CanvasHome/BrisentaHomeView.h"

#include "app/Brisenta/BrisentaCloud.h"
#include "app/Brisenta/BrisentaStore.h"
#include "app/Style/FourSquares.h"
#include "app/Views/CanvasHome/BrisentaNewProjectSheet.h"
#include "app/Views/CanvasHome/BrisentaProjectRow.h"
#include "app/Views/CanvasHome/BrisentaProjectRowTime.h"
#include "app/Views/CanvasHome/CanvasHomeParts.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/SymbolButton.h"
#include "core/Foundation/Defaults.h"
#include "core/Security/BrisentaSessionToken.h"
#include "core/Security/KeychainStore.h"
#include "tests/support/IngestStandIn.h"
#include "tests/support/MemoryKeychain.h"
#include "tests/support/PaintCount.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/VisibleAlert.h"
#include "tests/support/WidgetPicture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

// Ages under a minute, and those in the future, read "just now". Above that the value is rounded
// to the nearest unit, so each boundary is tested on both sides.
TEST(CanvasProjectRowTime, RelativeAgesAsATable)
{
    const qint64 now = 1'800'000'000'000;
    const qint64 second = 1000;
    const qint64 hour = 3600 * second;
    // Worked through: 89 s is 1.48 minutes and gives 1m, 90 s is 1.5 and gives 2m. 3569 s gives
    // 59m, while 3570 s is 59.5 minutes, rounds to 60 and so becomes 1h. 23.5 hours round to 24
    // and become "yesterday"; 35 hours are 1.46 days and still "yesterday", 36 hours are 1.5 and
    // give 2d. 59 s would round to a minute too, but the "just now" limit comes first.
    const struct {
        qint64 ago;
        const char* text;
    } cases[] = {
        {0, "just now"},
        {59 * second, "just now"},
        {-5 * hour, "just now"},
        {60 * second, "1m ago"},
        {89 * second, "1m ago"},
        {90 * second, "2m ago"},
        {3569 * second, "59m ago"},
        {3570 * second, "1h ago"},
        {23 * hour, "23h ago"},
        {23 * hour + 30 * 60 * second, "yesterday"},
        {35 * hour, "yesterday"},
        {36 * hour, "2d ago"},
        {400 * 24 * hour, "400d ago"},
    };
    // The reference time is passed in, so the boundaries are exact and do not depend on how fast
    // the test runs.
    for (const auto& c : cases)
        EXPECT_EQ(BrisentaProjectRowTime::relative(now - c.ago, now), c.text) << c.ago;
    // Without a second argument the current clock is the reference; the few milliseconds between
    // the two readings stay well under a minute.
    EXPECT_EQ(BrisentaProjectRowTime::relative(QDateTime::currentMSecsSinceEpoch()), "just now");
}

TEST(CanvasFourSquares, FourSquaresOfSideSevenOnTheGrid)
{
    const QList<QPolygonF> squares = fourSquaresPath(QRectF(0, 0, 24, 24)).toSubpathPolygons();
    // One polygon per subpath, so four means four separate outlines. Asserted because the loop
    // below indexes them.
    ASSERT_EQ(squares.size(), 4);
    // On a grid of 24 each square starts at 3 or 14 and is 7 wide, which leaves a margin of 3 on
    // the outside and a gap of 4 between them.
    const QRectF expected[] = {{3, 3, 7, 7}, {14, 3, 7, 7}, {3, 14, 7, 7}, {14, 14, 7, 7}};
    for (int i = 0; i < 4; ++i) {
        const QRectF bounds = squares[i].boundingRect();
        EXPECT_NEAR(bounds.x(), expected[i].x(), 1e-6) << i;
        EXPECT_NEAR(bounds.y(), expected[i].y(), 1e-6) << i;
        EXPECT_NEAR(bounds.width(), 7, 1e-6) << i;
        EXPECT_NEAR(bounds.height(), 7, 1e-6) << i;
    }
    // Rounded: a corner point of the square is not on the outline.
    EXPECT_FALSE(fourSquaresPath(QRectF(0, 0, 24, 24)).contains(QPointF(3.05, 3.05)));
    // The shape scales with its rectangle: on 24 the squares span 3 to 21, which is 18, so on 48
    // they span 36.
    EXPECT_NEAR(fourSquaresPath(QRectF(0, 0, 48, 48)).boundingRect().width(), 36, 1e-6);
}

namespace {

// Declaration order matters: the store opens its database inside folder, projects works on the
// store, and cloud is built from standIn, keychainStore and defaults. Reverse destruction then
// takes each user down before what it uses.
class CanvasHomeTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    BrisentaStore store {folder.filePath(QStringLiteral("app.db"))};
    BrisentaProjects projects {store};
    test::IngestStandIn standIn;
    std::shared_ptr<test::MemoryKeychain> keychain = std::make_shared<test::MemoryKeychain>();
    KeychainStore keychainStore {keychain, false};
    Defaults defaults {QStringLiteral("test.canvas-home")};
    BrisentaCloud cloud {standIn.url(""), keychainStore, defaults};
    QTemporaryDir locations;
    // Answers for the folder chooser, taken from the front, one per request. An empty queue counts
    // as the user cancelling.
    QList<std::optional<QString>> choices;
    QStringList prompts;
    // Each project the view asked to have opened, in order. It stays empty when an action must not
    // open anything.
    QList<BrisentaProject> opened;

    void SetUp() override { test::clearDefaults(defaults); }
    void TearDown() override { test::clearDefaults(defaults); }

    // Gives a shown view with its two ways out replaced: the folder dialog, which would otherwise
    // wait for a person, and the request to open a project, which is only recorded.
    std::unique_ptr<BrisentaHomeView> home()
    {
        auto view = std::make_unique<BrisentaHomeView>(projects, cloud, true);
        view->chooseFolder = [this](const QString& prompt) {
            prompts.append(prompt);
            return choices.isEmpty() ? std::nullopt : choices.takeFirst();
        };
        QObject::connect(view.get(), &BrisentaHomeView::openRequested,
                         [this](const BrisentaProject& project) { opened.append(project); });
        view->resize(300, 560);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }

    // Returns the first visible match by text or accessible name, or null when there is none. T
    // narrows the search to one button class.
    template<typename T = QAbstractButton>
    static T* button(QWidget& root, const QString& text)
    {
        for (T* candidate : root.findChildren<T*>())
            if ((candidate->text() == text || candidate->accessibleName() == text) && candidate->isVisibleTo(&root))
                return candidate;
        return nullptr;
    }

    static QStringList shownTexts(QWidget& root)
    {
        QStringList texts;
        for (QLabel* label : root.findChildren<QLabel*>())
            if (label->isVisibleTo(&root) && !label->text().isEmpty())
                texts.append(label->text());
        return texts;
    }

    static void click(QWidget* widget)
    {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // Visible rows from top to bottom. findChildren follows the order of the child list, which
    // need not be the order on screen, so the rows are sorted by their y; index 0 is then the
    // topmost project.
    static QList<BrisentaProjectRow*> rows(QWidget& root)
    {
        QList<BrisentaProjectRow*> found = root.findChildren<BrisentaProjectRow*>();
        found.removeIf([&](BrisentaProjectRow* row) { return !row->isVisibleTo(&root); });
        std::sort(found.begin(), found.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        return found;
    }

    // Opens the sheet by its button and waits until it is on screen. Fetch the sheet again through
    // this after each creation or cancel, because the view gives up the old one when it closes.
    BrisentaNewProjectSheet* openSheet(BrisentaHomeView& view)
    {
        click(button(view, QStringLiteral("New project")));
        EXPECT_TRUE(view.sheet());
        if (view.sheet())
            EXPECT_TRUE(QTest::qWaitForWindowExposed(view.sheet()));
        return view.sheet();
    }

    // The location is queued before the button is clicked, or the chooser would report a cancel.
    // Keys are added to what the name field already holds, so clear it first when filling a second
    // time.
    void fill(BrisentaNewProjectSheet& sheet, const QString& location, const QString& name)
    {
        choices.append(location);
        click(sheet.chooseButton());
        sheet.nameField()->setFocus();
        QTest::keyClicks(sheet.nameField(), name);
    }
};

} // namespace

TEST_F(CanvasHomeTest, ARowShowsItsControlsOnlyWhileHovered)
{
    // The name consists of blanks, so there are no letters for the initials and the tile shows two
    // middle dots.
    BrisentaProjectRow row({"id", "   ", "/home/u/a/very/long/path/to/the/canvas/project", 0, QDateTime::currentMSecsSinceEpoch(), {}});
    row.resize(280, 48);
    row.move(300, 300); // away from where the pointer rests
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    EXPECT_EQ(row.findChild<CanvasInitialsTile*>()->initials(), "\u00b7\u00b7");
    EXPECT_TRUE(shownTexts(row).contains("just now"));
    // Relies on the order in which the row creates its elided labels: the second is the path.
    auto* path = row.findChildren<CanvasElidedLabel*>().at(1);
    // The path is shortened at its front, so the project's own folder stays readable; the tooltip
    // holds the whole of it.
    EXPECT_TRUE(path->text().startsWith("\u2026")) << path->text().toStdString();
    EXPECT_TRUE(path->text().endsWith("project"));
    EXPECT_EQ(path->toolTip(), "/home/u/a/very/long/path/to/the/canvas/project");
    EXPECT_FALSE(row.renameButton()->isVisible());
    EXPECT_FALSE(row.removeButton()->isVisible());
    // Taken while the button is hidden. It must be the same once shown, which means the row keeps
    // the space reserved.
    const QPoint pencilPlace = row.renameButton()->geometry().center();

    QTest::mouseMove(&row, QPoint(20, 24));
    ASSERT_TRUE(test::waitUntil([&] { return row.isHovering(); }));
    EXPECT_TRUE(row.renameButton()->isVisible());
    EXPECT_TRUE(row.removeButton()->isVisible());
    EXPECT_EQ(row.renameButton()->geometry().center(), pencilPlace); // the row never shifts

    // The row is itself a button with two more inside. Clicking an inner one must send its own
    // signal and leave the row's clicked alone, or renaming and removing would also open the
    // project.
    QSignalSpy opens(&row, &QAbstractButton::clicked);
    QSignalSpy renames(&row, &BrisentaProjectRow::renameRequested);
    QSignalSpy removals(&row, &BrisentaProjectRow::removeRequested);
    click(row.renameButton());
    EXPECT_EQ(renames.size(), 1);
    EXPECT_EQ(opens.size(), 0);
    click(row.removeButton());
    EXPECT_EQ(removals.size(), 1);
    EXPECT_EQ(opens.size(), 0);
    // A spot near the left end at half height, clear of the inner buttons, so this click belongs
    // to the row.
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(60, 24));
    EXPECT_EQ(opens.size(), 1);
}

TEST_F(CanvasHomeTest, AnEmptyListSaysSo)
{
    auto view = home();
    const QStringList texts = shownTexts(*view);
    for (const char* text : {"Brisenta Design", "Your projects", "RECENT", "· 0",
                             "No projects yet. Create one or open a folder to start designing.",
                             "Name it, pick a location", "Use any folder as a project"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    EXPECT_TRUE(rows(*view).isEmpty());
}

// Uses no fixture, because the unreadable file has to be in place before the store opens it, and
// the fixture opens its store on construction.
TEST(CanvasHomeNotice, ADatabaseThatCouldNotBeReadIsSaidAboveTheRecentProjectsWithWhereItWasKept)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("app.db"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A block of one repeated letter, which the store cannot read as its database.
    file.write(QByteArray(8192, 'g'));
    // Closing writes the buffered bytes out, so the store finds them on disk.
    file.close();
    BrisentaStore store(path);
    BrisentaProjects projects(store);
    test::IngestStandIn standIn;
    KeychainStore keychainStore(std::make_shared<test::MemoryKeychain>(), false);
    Defaults defaults(QStringLiteral("test.canvas-home-notice"));
    BrisentaCloud cloud(standIn.url(""), keychainStore, defaults);
    BrisentaHomeView view(projects, cloud, true);
    view.resize(300, 520);
    view.show();
    // The kept file has a varying ending, so it is found by pattern, and its actual name then goes
    // into the expected message.
    const QStringList kept = QDir(folder.path()).entryList({ QStringLiteral("app.db.unreadable-*") }, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    ASSERT_NE(view.notice(), nullptr);
    EXPECT_TRUE(view.notice()->isVisible());
    EXPECT_EQ(view.notice()->text(),
        QStringLiteral("The canvas projects could not be read and the list started fresh; the old file was kept as ")
            + folder.filePath(kept[0]) + QLatin1Char('.'));
    test::saveWidgetPictures(view, QStringLiteral("canvas-home-unreadable-database"));
    // There is no TearDown here, so the test clears its own defaults.
    test::clearDefaults(defaults);
}

TEST_F(CanvasHomeTest, ANewProjectGetsItsFolderAndOpens)
{
    auto view = home();
    BrisentaNewProjectSheet* sheet = openSheet(*view);
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->createButton()->isEnabled());
    EXPECT_EQ(sheet->createButton()->style(), ActionButton::Style::accent) << "the default in the app's action colour";
    EXPECT_EQ(sheet->cancelButton()->style(), ActionButton::Style::bordered);
    EXPECT_TRUE(sheet->findChildren<QPushButton*>().isEmpty()) << "no platform button in the sheet";
    EXPECT_EQ(sheet->locationLine()->fullText(), "Choose a folder…");
    const QString location = locations.path();
    // Gives a valid location with a blank name, so what keeps Create disabled can only be the
    // name.
    fill(*sheet, location, QStringLiteral("   "));
    EXPECT_EQ(prompts, QStringList {"Choose"});
    EXPECT_FALSE(sheet->createButton()->isEnabled()); // a blank name
    EXPECT_FALSE(sheet->preview()->isVisible());
    // Without this the next keys would follow the three blanks already typed.
    sheet->nameField()->clear();
    // The blanks around the name are trimmed, giving the project name "My App!". The folder name
    // is derived from it in lower case, with a hyphen for the inner blank and the exclamation mark
    // dropped: my-app.
    QTest::keyClicks(sheet->nameField(), QStringLiteral(" My App! "));
    EXPECT_EQ(sheet->locationLine()->fullText(), location);
    EXPECT_EQ(sheet->preview()->fullText(), location + "/my-app");
    ASSERT_TRUE(sheet->createButton()->isEnabled());
    // Return in the name field does the same as the Create button. The checks right after it do
    // not wait, so the folder and the open request must be finished when the key press returns.
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);

    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(QFileInfo(location + "/my-app").isDir());
    EXPECT_EQ(opened[0].name, "My App!");
    EXPECT_EQ(opened[0].path, location + "/my-app");
    EXPECT_FALSE(view->sheet());
    // The list on screen may follow a moment later than the stored one, hence the wait.
    ASSERT_TRUE(test::waitUntil([&] { return rows(*view).size() == 1; }));
    EXPECT_TRUE(shownTexts(*view).contains("· 1"));

    // Opened blank again; punctuation only gives "untitled"; an existing
    // folder is adopted.
    sheet = openSheet(*view);
    EXPECT_TRUE(sheet->nameField()->text().isEmpty());
    EXPECT_EQ(sheet->locationLine()->fullText(), "Choose a folder…");
    // Nothing of "!!!" can be used in a folder name, so "untitled" takes its place.
    fill(*sheet, location, QStringLiteral("!!!"));
    click(sheet->createButton());
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1].path, location + "/untitled");
    EXPECT_TRUE(QFileInfo(location + "/untitled").isDir());

    sheet = openSheet(*view);
    // "my app" leads to the same my-app folder as the first project. That project is reused: the
    // same id, the name replaced by the new one, moved to the front, and the list still at two
    // entries.
    fill(*sheet, location, QStringLiteral("my app"));
    click(sheet->createButton());
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[2].id, opened[0].id);
    EXPECT_EQ(projects.projects().size(), 2);
    EXPECT_EQ(projects.projects().first().name, "my app");
}

TEST_F(CanvasHomeTest, AFolderThatCannotBeMadeShowsTheSystemsMessageAndKeepsTheSheet)
{
    // An ordinary file serves as the location. A folder cannot be made beneath it, and the
    // system's own words for that are the "Not a directory" expected in the alert.
    QFile blocker(locations.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto view = home();
    BrisentaNewProjectSheet* sheet = openSheet(*view);
    fill(*sheet, blocker.fileName(), QStringLiteral("Menu"));
    // Presses Create and returns the alert that follows, or null when none comes up. It only works
    // as long as the alert does not block inside the click, because the waiting starts after
    // click() has returned.
    const auto failedAlert = [&] {
        click(sheet->createButton());
        QMessageBox* alert = nullptr;
        EXPECT_TRUE(test::waitUntil([&] { return (alert = test::visibleAlert()) != nullptr; }));
        return alert;
    };
    QMessageBox* alert = failedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "Couldn't create the project");
    EXPECT_EQ(alert->informativeText(), "Not a directory");
    EXPECT_EQ(test::alertButtons(*alert), QStringList {"OK"});
    EXPECT_TRUE(alert->findChildren<QPushButton*>().isEmpty()) << "no platform button in the alert";
    // value(0) gives null for an empty list, so an alert without buttons fails at the assertion
    // below.
    auto* ok = qobject_cast<ActionButton*>(alert->buttons().value(0));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->style(), ActionButton::Style::accent) << "the default in the app's action colour";
    ASSERT_TRUE(QTest::qWaitForWindowActive(alert));
    test::saveWidgetPictures(*alert, QStringLiteral("canvas-home-create-failure"));

    // Return, Escape and a click on OK each end it; the sheet keeps its inputs for another try.
    const std::function<void(QMessageBox&)> dismissals[] = {
        [](QMessageBox& shown) { QTest::keyClick(&shown, Qt::Key_Return); },
        [](QMessageBox& shown) { QTest::keyClick(&shown, Qt::Key_Escape); },
        [](QMessageBox& shown) { ASSERT_TRUE(test::clickAlertButton(shown, QStringLiteral("OK"))); },
    };
    for (size_t each = 0; each < std::size(dismissals); ++each) {
        SCOPED_TRACE(each);
        // The first round ends the alert raised above; the later ones press Create again to get a
        // new one, which also shows that the kept inputs can be submitted again.
        if (each > 0) {
            alert = failedAlert();
            ASSERT_TRUE(alert);
            ASSERT_TRUE(QTest::qWaitForWindowActive(alert));
        }
        dismissals[each](*alert);
        ASSERT_TRUE(test::waitUntil([&] { return !test::visibleAlert(); }));
        // The same object as before, so the sheet was kept and not built anew with the old values.
        ASSERT_EQ(view->sheet(), sheet);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->nameField()->text(), "Menu");
        EXPECT_EQ(sheet->location(), blocker.fileName());
    }
    // A failed creation leaves no trace: nothing was opened and nothing was added to the list.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(projects.projects().isEmpty());
    QTest::keyClick(sheet->nameField(), Qt::Key_Escape);
    EXPECT_FALSE(view->sheet());
}

TEST_F(CanvasHomeTest, OpeningAListedFolderMovesItToTheTop)
{
    qint64 now = 1000;
    // Each reading is 10 ms later than the one before, the first being 1010, so no two projects
    // share a time and their order is settled.
    projects.clock = [&] { return now += 10; };
    projects.add("/work/a");
    projects.add("/work/b");
    auto view = home();
    // No answer is queued yet, so the chooser returns nothing, as after a cancel.
    click(button(*view, QStringLiteral("Open existing folder")));
    EXPECT_TRUE(opened.isEmpty()); // cancelled
    choices.append(QStringLiteral("/work/a"));
    click(button(*view, QStringLiteral("Open existing folder")));
    EXPECT_EQ(prompts, (QStringList {"Open", "Open"}));
    ASSERT_EQ(opened.size(), 1);
    // Added without a name, the project takes the last part of its path.
    EXPECT_EQ(opened[0].name, "a");
    // Opening a folder that is already listed updates its entry and adds no second one.
    EXPECT_EQ(projects.projects().size(), 2);
    ASSERT_TRUE(test::waitUntil([&] { return rows(*view).size() == 2 && rows(*view)[0]->project().name == "a"; }));
    // After the move a is on top, so the second row is b.
    click(rows(*view)[1]);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1].name, "b");
}

TEST_F(CanvasHomeTest, RenamingAndRemovingRows)
{
    qint64 now = 1000;
    projects.clock = [&] { return now += 10; };
    projects.add("/work/a", QStringLiteral("Alpha"));
    projects.add("/work/b", QStringLiteral("Beta"));
    auto view = home();
    // Renames by position from the top. The pointer has to be over the row first, because the
    // pencil is visible only while the row is hovered.
    const auto renameOf = [&](int index) {
        BrisentaProjectRow* row = rows(*view)[index];
        QTest::mouseMove(row, QPoint(20, row->height() / 2));
        EXPECT_TRUE(test::waitUntil([&] { return row->renameButton()->isVisible(); }));
        click(row->renameButton());
    };
    // The newest project comes first, so index 0 is Beta, which was added last.
    renameOf(0);
    QLineEdit* name = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (QLineEdit* edit : view->findChildren<QLineEdit*>())
            if (edit->accessibleName() == "Project name" && edit->isVisible())
                name = edit;
        return name != nullptr;
    }));
    EXPECT_EQ(name->text(), "Beta");
    // Selected so that the typed blanks replace the old name; otherwise they would follow it and
    // the name would not be blank.
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("  "));
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return rows(*view).size() == 2; }));
    EXPECT_EQ(projects.projects()[0].name, "Beta"); // a blank name keeps the old one

    renameOf(1);
    // Reset so that the wait below finds the field of this second renaming and does not end on the
    // earlier pointer.
    name = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (QLineEdit* edit : view->findChildren<QLineEdit*>())
            if (edit->accessibleName() == "Project name" && edit->isVisible())
                name = edit;
        return name != nullptr;
    }));
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Gamma"));
    // Saves with the button this time; the first renaming used Return, so both ways are covered.
    click(button(*view, QStringLiteral("Save")));
    ASSERT_TRUE(test::waitUntil([&] { return rows(*view).size() == 2; }));
    EXPECT_EQ(projects.projects()[1].name, "Gamma");
    // Neither renaming may also count as a click on the row, which would open the project.
    EXPECT_TRUE(opened.isEmpty());

    BrisentaProjectRow* first = rows(*view)[0];
    QTest::mouseMove(first, QPoint(20, first->height() / 2));
    ASSERT_TRUE(test::waitUntil([&] { return first->removeButton()->isVisible(); }));
    click(first->removeButton());
    // The rows are read afresh after the removal; the earlier pointer must not be used from here
    // on.
    ASSERT_TRUE(test::waitUntil([&] { return rows(*view).size() == 1; }));
    EXPECT_EQ(projects.projects().size(), 1);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(CanvasHomeTest, JoiningWithAPastedInvitation)
{
    // Written before the view is built, so the cloud has a session to send the join request with.
    BrisentaSessionToken::write(keychainStore, QStringLiteral("tok"));
    auto view = home();
    click(button(*view, QStringLiteral("Join with invite")));
    QLineEdit* field = nullptr;
    // Searched without regard to visibility, since the same field is checked again after it is
    // hidden; the assertion below covers that it is shown now.
    for (QLineEdit* edit : view->findChildren<QLineEdit*>())
        if (edit->accessibleName() == "Invite link")
            field = edit;
    ASSERT_TRUE(field && field->isVisible());
    auto* proceed = button(*view, QStringLiteral("Continue"));
    ASSERT_TRUE(proceed);
    QTest::keyClicks(field, QStringLiteral("   "));
    EXPECT_FALSE(proceed->isEnabled());
    click(button(*view, QStringLiteral("Cancel")));
    EXPECT_FALSE(field->isVisible());
    click(button(*view, QStringLiteral("Join with invite")));
    EXPECT_EQ(field->text(), "   "); // kept over a cancel
    QTest::keyClicks(field, QStringLiteral("https://x/join/abc?x=1"));
    EXPECT_TRUE(proceed->isEnabled());
    click(proceed);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(field->isVisible());
    // Joining has to be the first request of all, as the check below reads index 0.
    ASSERT_TRUE(test::waitUntil([&] { return !standIn.requests.empty(); }));
    EXPECT_EQ(standIn.requests[0].path, "/teams/join");
    EXPECT_EQ(Json::parse(standIn.requests[0].body.toStdString()), (Json {{"token", "abc"}}));
}

TEST_F(CanvasHomeTest, AtRestTheHomePaintsNothingAndLooksRight)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 stamp = now - 3 * 24 * 3600 * 1000LL;
    // Reads stamp through a reference, so setting stamp before each add decides how old that
    // project appears.
    projects.clock = [&] { return stamp; };
    projects.add("/home/ada/Designs/landing-page", QStringLiteral("Landing page"));
    // With the first stamp three days back, this one two hours back and the last 30 seconds back,
    // the rows read "3d ago", "2h ago" and "just now". The last has half a minute left before its
    // text would change, so no change of age falls into the paint count.
    stamp = now - 2 * 3600 * 1000LL;
    projects.add("/home/ada/Designs/mobile-onboarding-flow-with-a-long-name", QStringLiteral("Mobile onboarding"));
    stamp = now - 30 * 1000LL;
    projects.add("/home/ada/Designs/menu", QStringLiteral("Café Menu"));
    auto view = home();
    view->resize(300, 520);
    QTest::mouseMove(view.get(), QPoint(150, 510)); // the pointer over no row
    const test::PaintsAtRest paints = test::paintsAtRest(*view);
    EXPECT_EQ(paints.count, 0) << paints.describe().toStdString();
    test::saveWidgetPictures(*view, QStringLiteral("canvas-home"));
    // Opened only after the paints were counted, because the sheet and its typing cause paints of
    // their own.
    BrisentaNewProjectSheet* sheet = openSheet(*view);
    // Create is not pressed, so the folder does not have to exist; the sheet is only filled for
    // its picture.
    fill(*sheet, QStringLiteral("/home/ada/Designs"), QStringLiteral("My App!"));
    test::saveWidgetPictures(*sheet, QStringLiteral("canvas-home-new-project"));
}
