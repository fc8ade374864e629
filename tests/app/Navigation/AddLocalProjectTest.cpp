/*
 * Tests how a new local project's folder is picked and checked, and the card that creates or opens
 * it. The model tests call static functions on temporary directories, while the fixture tests
 * drive a real sheet, or the overlay that shows it, against a store whose file lies in a temporary
 * folder. A sheet made by the fixture counts its closing in closed, so a test learns from that
 * count that the card is done and then reads the store and the disk. Creation goes on after the
 * call that starts it, so its results are waited for.
 */
#include "app/Store/ProjectStore.h"
#include "tests/support/TestEnvironment.h"
#include "app/Models/AddLocalProjectModel.h"
#include "app/Views/Sheets/AddLocalProjectSheet.h"
#include "app/System/AppActions.h"
#include "app/Widgets/FolderPanel.h"
#include "app/Widgets/SwitchButton.h"
#include "app/Style/Brand.h"
#include "tests/support/WidgetPicture.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Sets just the fields that the default-location cases vary. A given host puts the project on a
// server, so despite the name the result need not be local.
Project localProjectAt(const QString& path, qint64 createdSeconds, std::optional<QString> host = std::nullopt)
{
    Project project;
    project.path = path;
    project.createdAt = QDateTime::fromSecsSinceEpoch(createdSeconds, Qt::UTC);
    project.hostID = std::move(host);
    return project;
}

// Member order matters: the store takes its file path from folders, so folders must be declared
// first, and it is destroyed after the store. A test's own sheets and overlays go before these
// members, which they refer to through the captured this, the store and the window.
class AddLocalProjectTest : public ::testing::Test {
protected:
    void SetUp() override { test::clearStandardDefaults(); }
    // The presenter is static and outlives the test, while a test's replacement may capture that
    // test's locals by reference. Emptying it keeps a later test from calling into them.
    void TearDown() override { FolderPanel::presenter() = nullptr; }

    std::unique_ptr<AddLocalProjectSheet> makeSheet()
    {
        auto sheet = std::make_unique<AddLocalProjectSheet>(store, area, folders.path(), [this] { ++closed; });
        // The sheet has no parent layout to size it here, so its height is asked for at the fixed
        // width of 520.
        sheet->resize(520, sheet->heightForWidth(520));
        sheet->show();
        return sheet;
    }

    // The window a card is laid over, shown and active.
    bool showWindow()
    {
        window.resize(900, 600);
        window.show();
        window.activateWindow();
        // Focus and key handling depend on an active window, so callers assert on this result
        // before they go on.
        return QTest::qWaitForWindowActive(&window);
    }

    // The area is stored before the flag is raised, so it is already in place when the overlay
    // answers the flag by making its sheet.
    void present()
    {
        store.addLocalProjectAreaID = area;
        store.setPresentingAddLocalProject(true);
    }

    QTemporaryDir folders;
    ProjectStore store { folders.filePath(QStringLiteral("projects.json")) };
    // A random id is enough: the tests just compare it with the areaID of the projects that were
    // added.
    std::optional<QUuid> area = QUuid::createUuid();
    int closed = 0;
    QWidget window;
};

} // namespace

TEST(AddLocalProjectModel, OffersTheFolderBesideTheNewestLocalProject)
{
    QTemporaryDir home;
    EXPECT_EQ(AddLocalProjectModel::defaultLocation({}, home.path()), home.path());
    // A plain file called Developer must not be taken for the folder, so the answer stays the home
    // directory until a real directory replaces it.
    QFile file(home.filePath(QStringLiteral("Developer")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(AddLocalProjectModel::defaultLocation({}, home.path()), home.path());
    QFile::remove(file.fileName());
    QDir(home.path()).mkdir(QStringLiteral("Developer"));
    EXPECT_EQ(AddLocalProjectModel::defaultLocation({}, home.path()), home.filePath(QStringLiteral("Developer")));
    // The newest entry, at 300, has a host and is passed over. Two local ones tie at 200, and the
    // earlier in the list, /b/y, wins over /d/w, so the answer is its parent, /b.
    const std::vector<Project> projects { localProjectAt(QStringLiteral("/a/x"), 100),
        localProjectAt(QStringLiteral("/b/y"), 200),
        localProjectAt(QStringLiteral("/c/z"), 300, QStringLiteral("server")),
        localProjectAt(QStringLiteral("/d/w"), 200) };
    EXPECT_EQ(AddLocalProjectModel::defaultLocation(projects, home.path()), QStringLiteral("/b"));
}

TEST(AddLocalProjectModel, NamesAndLocationsAreChecked)
{
    QTemporaryDir location;
    QDir(location.path()).mkdir(QStringLiteral("taken"));
    QFile file(location.filePath(QStringLiteral("file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // An empty optional means the name is accepted. Blank names are refused, yet outer spaces
    // around real text pass, and of the names made of dots just the exact . and .. are refused.
    // The last two rows meet the folder and the file made above, which get different messages.
    const std::pair<QString, std::optional<QString>> cases[] = {
        { QStringLiteral("   "), QStringLiteral("Enter a project name") },
        { QStringLiteral("."), QStringLiteral("The name cannot contain / or : or be . or ..") },
        { QStringLiteral(".."), QStringLiteral("The name cannot contain / or : or be . or ..") },
        { QStringLiteral("a/b"), QStringLiteral("The name cannot contain / or : or be . or ..") },
        { QStringLiteral("a:b"), QStringLiteral("The name cannot contain / or : or be . or ..") },
        { QStringLiteral("a") + QChar(0), QStringLiteral("The name cannot contain / or : or be . or ..") },
        { QStringLiteral("..."), std::nullopt },
        { QStringLiteral(".hidden"), std::nullopt },
        { QStringLiteral(" spaced "), std::nullopt },
        { QStringLiteral("taken"), QStringLiteral("A folder with this name already exists") },
        { QStringLiteral("file"), QStringLiteral("A file with this name already exists") },
    };
    for (const auto& [name, message] : cases)
        EXPECT_EQ(AddLocalProjectModel::problem(name, location.path()), message) << name.toStdString();
}

TEST_F(AddLocalProjectTest, AFreshCardAsksForANameAndCreatesWithoutGit)
{
    auto sheet = makeSheet();
    EXPECT_EQ(sheet->message(), QStringLiteral("Enter a project name"));
    EXPECT_FALSE(sheet->createButton()->isEnabled());
    test::saveWidgetPictures(*sheet, QStringLiteral("add-local-project"));
    // Return does nothing while Create is disabled.
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    EXPECT_EQ(closed, 0);
    // Turned off before Return starts the creation, which is why no .git may exist in the new
    // folder below.
    sheet->setInitializeGit(false);
    QTest::keyClicks(sheet->nameField(), QStringLiteral(" My App "));
    EXPECT_EQ(sheet->previewLabel()->text(), folders.path() + QStringLiteral("/ My App "));
    EXPECT_TRUE(sheet->createButton()->isEnabled());
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    // Return starts work that finishes later. The closing callback marks its end, so the store is
    // not read before then.
    ASSERT_TRUE(test::waitUntil([&] { return closed == 1; }));
    ASSERT_EQ(store.projects().size(), 1u);
    const Project& added = store.projects().front();
    // The spaces stay, in the folder and the project.
    EXPECT_EQ(added.name, QStringLiteral(" My App "));
    EXPECT_EQ(added.path, folders.path() + QStringLiteral("/ My App "));
    EXPECT_EQ(added.areaID, area);
    EXPECT_FALSE(QFileInfo::exists(added.path + QStringLiteral("/.git")));
    // Saving by hand brings the file up to date before it is read back, to show that the spaces
    // survive on disk too.
    store.save();
    QFile saved(store.filePath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains(" My App "));
}

// The git switch is left alone, so this also shows that a repository is what the card makes by
// default.
TEST_F(AddLocalProjectTest, CreatesAGitRepositoryWhenAsked)
{
    auto sheet = makeSheet();
    sheet->setName(QStringLiteral("repo"));
    sheet->create();
    // create() returns while the work is still running, and the name is locked for that time so it
    // cannot change under it.
    EXPECT_TRUE(sheet->isCreating());
    EXPECT_FALSE(sheet->nameField()->isEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return closed == 1; }));
    EXPECT_TRUE(QFileInfo(folders.filePath(QStringLiteral("repo/.git"))).isDir());
    EXPECT_EQ(store.projects().size(), 1u);
}

TEST_F(AddLocalProjectTest, AFailedCreationSaysWhyAndTypingClearsIt)
{
    auto sheet = makeSheet();
    // Neither gone nor deeper exists. Creation must fail instead of making the missing parents,
    // which the check on gone confirms.
    sheet->setLocation(folders.filePath(QStringLiteral("gone/deeper")));
    sheet->setName(QStringLiteral("x"));
    sheet->create();
    // A failure does not close the card, so waiting on closed would time out; the end of the
    // creating state is the signal here.
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->isCreating(); }));
    EXPECT_EQ(sheet->message(), QStringLiteral("No such file or directory"));
    EXPECT_FALSE(QFileInfo::exists(folders.filePath(QStringLiteral("gone"))));
    EXPECT_EQ(closed, 0);
    // The location is still missing, yet the failure text goes as soon as the name is edited.
    QTest::keyClicks(sheet->nameField(), QStringLiteral("y"));
    EXPECT_EQ(sheet->message(), QString());
}

TEST_F(AddLocalProjectTest, AnExistingFolderCanBeOpenedInstead)
{
    QDir(folders.path()).mkdir(QStringLiteral("present"));
    auto sheet = makeSheet();
    sheet->setName(QStringLiteral("present"));
    EXPECT_EQ(sheet->message(), QStringLiteral("A folder with this name already exists"));
    EXPECT_FALSE(sheet->openInsteadButton()->isHidden());
    EXPECT_FALSE(sheet->createButton()->isEnabled());
    // The folder disappears after the card has looked at it. Opening must check the disk again and
    // report that, not rely on the earlier finding.
    QDir(folders.path()).rmdir(QStringLiteral("present"));
    sheet->openThisFolderInstead();
    EXPECT_EQ(sheet->message(), QStringLiteral("That path is not a folder"));
    QDir(folders.path()).mkdir(QStringLiteral("present"));
    sheet->openThisFolderInstead();
    // Opening an existing folder finishes within the call, so the count is checked without a wait,
    // unlike after create().
    EXPECT_EQ(closed, 1);
    ASSERT_EQ(store.projects().size(), 1u);
    EXPECT_EQ(store.projects().front().name, QStringLiteral("present"));
}

TEST_F(AddLocalProjectTest, ExistingFoldersAreAddedInTheChoosersOrder)
{
    for (const char* name : { "one", "two", "three" })
        QDir(folders.path()).mkdir(QLatin1String(name));
    FolderPanel::Options asked;
    // Takes the place of the real folder dialog: it records what was asked for and answers at
    // once, so openExisting() has finished when it returns.
    FolderPanel::presenter() = [&](const FolderPanel::Options& options) -> std::optional<QStringList> {
        asked = options;
        return QStringList { folders.filePath("two"), folders.filePath("one"), folders.filePath("three") };
    };
    auto sheet = makeSheet();
    sheet->openExisting();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(asked.prompt, QStringLiteral("Add"));
    EXPECT_EQ(asked.message, QStringLiteral("Choose one or more project folders"));
    EXPECT_TRUE(asked.multiple);
    QStringList names;
    for (const Project& project : store.projects()) {
        names << project.name;
        EXPECT_EQ(project.areaID, area);
    }
    // The order two, one, three is neither the order the folders were made in nor alphabetical, so
    // any sorting on the way would show.
    EXPECT_EQ(names, (QStringList { "two", "one", "three" }));
    // A cancelled chooser adds nothing and leaves the card.
    FolderPanel::presenter() = [](const FolderPanel::Options&) { return std::optional<QStringList>(); };
    // Calls the action directly, since its result tells a cancelled chooser from a finished one.
    // The card's own path is tried next, and closed stays at the 1 from before.
    EXPECT_FALSE(AppActions::openExistingProjectFolder(store, area));
    sheet->openExisting();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(store.projects().size(), 3u);
}

TEST_F(AddLocalProjectTest, EscapeCancelsAndTheOverlayFollowsTheStore)
{
    ASSERT_TRUE(showWindow());
    // The overlay holds no sheet until the store's flag is raised, and drops it again when the
    // flag falls.
    AddLocalProjectOverlay overlay(store, &window);
    EXPECT_EQ(overlay.sheet(), nullptr);
    present();
    ASSERT_NE(overlay.sheet(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return overlay.sheet()->nameField()->hasFocus(); }, test::eventTimeoutMs));
    // The program's accent draws the sheet's switch and focus ring, as on every other panel: never the blue default.
    SwitchButton* git = nullptr;
    // Looks through the general button type and narrows with dynamic_cast, which, unlike
    // findChildren on the class itself, does not need the class to declare Q_OBJECT.
    for (QAbstractButton* button : overlay.sheet()->findChildren<QAbstractButton*>())
        if (auto* found = dynamic_cast<SwitchButton*>(button))
            git = found;
    ASSERT_NE(git, nullptr);
    EXPECT_EQ(git->palette().color(QPalette::Highlight), Brand::accent);
    EXPECT_EQ(overlay.sheet()->nameField()->palette().color(QPalette::Highlight), Brand::accent);
    EXPECT_TRUE(git->isChecked());
    test::saveWidgetPictures(window, QStringLiteral("add-local-project-over-window-wide"));
    // At 500 the window is narrower than the 520 the fixture gives a sheet standing alone, so this
    // picture shows the card in a tight space.
    window.resize(500, 600);
    test::saveWidgetPictures(window, QStringLiteral("add-local-project-over-window-narrow"));
    // Escape reaches the store through the card: the flag falls, and the overlay has let go of its
    // sheet by the time the key click returns.
    QTest::keyClick(overlay.sheet()->nameField(), Qt::Key_Escape);
    EXPECT_FALSE(store.isPresentingAddLocalProject());
    EXPECT_EQ(overlay.sheet(), nullptr);
}

// What is on screen, stale regions included: the offscreen platform answers
// the window's backing store, where grab() would paint everything afresh.
TEST_F(AddLocalProjectTest, ACardThatShrinksLeavesNoStaleShadowBelowIt)
{
    ASSERT_TRUE(showWindow());
    AddLocalProjectOverlay overlay(store, &window);
    present();
    ASSERT_NE(overlay.sheet(), nullptr);
    AddLocalProjectSheet* card = overlay.sheet();
    ASSERT_TRUE(test::waitUntil([&] { return card->nameField()->hasFocus(); }));
    const auto onScreen = [&] { return QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage(); };
    const auto belowCard = [&](const QImage& image) {
        // Measured anew on each call. Once the card has shrunk, its lower edge is higher, so the
        // band grows to take in the strip the card and its shadow used to cover.
        const int top = card->mapTo(&window, QPoint(0, card->height())).y();
        // Both pictures are brought to one format because images in different formats do not
        // compare equal even when they look the same.
        return image.copy(0, top, window.width(), window.height() - top).convertToFormat(QImage::Format_RGB32);
    };
    // Screen and fresh painting must agree before the card changes, or a difference found later
    // would prove nothing about the shrinking.
    ASSERT_TRUE(test::waitUntil([&] { return belowCard(onScreen()) == belowCard(window.grab().toImage()); }));
    const int before = card->height();

    // The "Enter a project name" line hides as the first letter is typed.
    QTest::keyClicks(card->nameField(), QStringLiteral("a"));
    ASSERT_TRUE(test::waitUntil([&] { return card->height() < before; }));
    // The grabbed picture is painted afresh and has the shadow in its new place, so pixels left
    // from the old one make the two differ.
    EXPECT_TRUE(test::waitUntil([&] { return belowCard(onScreen()) == belowCard(window.grab().toImage()); }))
        << "the band where the card's shadow was stays painted";
}
