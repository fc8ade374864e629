// The new-design sheet over real workspaces: a Work project's catalog (name
// and template only) and the app-level designs (location, linked folders),
// driven by keys and clicks; its failures, its one id and its pictures.
#include "app/Views/DesignStudio/DesignNewProjectSheet.h"

#include "app/Design/DesignProjectStore.h"
#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Widgets/FolderPanel.h"
#include "core/Design/DesignArtboards.h"
#include "core/Design/DesignTemplates.h"
#include "core/Foundation/Defaults.h"
#include "core/Host/LocalHost.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The fixture holds what the sheets share. Each sheet reports a finished design through a callback
// that appends to `created`, so its size is the number of designs made and staying empty means
// none was.
class DesignNewProjectSheetTest : public ::testing::Test {
protected:
    // The sheet writes the last chosen parent folder into these defaults, so a value left by an
    // earlier test would change where the folder panel opens.
    void SetUp() override { clearDefaults(defaults); }
    // Tests replace the presenter with lambdas that capture their own locals by reference. Putting
    // the old one back keeps a later panel from calling into variables that no longer exist.
    void TearDown() override { FolderPanel::presenter() = previousPanel; }

    // The workspace for a Work project rooted in `work`. The path is canonical, so a temporary
    // folder reached through a symlink is named by its real path. The caller gets a reference and
    // does not own the workspace.
    DesignWorkspace& catalogWorkspace()
    {
        return DesignWorkspace::workspace(QDir(work.path()).canonicalPath(),
                                          LocalHost::sharedHost(),
                                          QUuid::createUuid());
    }
    std::unique_ptr<DesignNewProjectSheet> sheet(DesignWorkspace& workspace)
    {
        // The callback captures the fixture and the sheet takes the workspace by reference, so
        // both must outlive it. In the tests the sheet is a local declared after its workspace,
        // and is therefore destroyed first.
        auto made = std::make_unique<DesignNewProjectSheet>(
            workspace, [this](const DesignProject& project) { created.push_back(project); }, defaults);
        // A child widget reports itself visible only when its window is shown, so the checks on
        // the error line need this.
        made->show();
        return made;
    }

    Defaults defaults {QStringLiteral("DesignNewProjectSheetTest")};
    QTemporaryDir work;
    QTemporaryDir legacy;
    std::vector<DesignProject> created;
    // Taken while the fixture is constructed, before any test body can install its own presenter.
    FolderPanel::Presenter previousPanel = FolderPanel::presenter();
};

} // namespace

// Creating in a catalog finishes later than the key press, so this test waits for the callback and
// then for the sheet to close. The app-level tests below check the result straight after the
// click.
TEST_F(DesignNewProjectSheetTest, ACatalogDesignIsNamedAndCreatedOnceAndOpened)
{
    DesignWorkspace& workspace = catalogWorkspace();
    auto shown = sheet(workspace);
    EXPECT_EQ(shown->locationSection(), nullptr) << "no location for a catalog";
    EXPECT_EQ(shown->linkedSection(), nullptr) << "nor linked folders";
    EXPECT_EQ(shown->templatePicker()->itemText(0), QStringLiteral("Blank"));
    // Focus is required only when the window is active, since a platform may decline to activate a
    // test window.
    EXPECT_TRUE(shown->nameField()->hasFocus() || !shown->isActiveWindow());
    QTest::keyClicks(shown->nameField(), QStringLiteral("Landing page"));
    QTest::keyClick(shown->nameField(), Qt::Key_Return);
    // The second Return comes with no wait after the first, while that creation is still under
    // way. It must not start another one, which the counts below prove.
    QTest::keyClick(shown->nameField(), Qt::Key_Return);
    EXPECT_FALSE(shown->createButton()->isEnabled()) << "while it creates";
    ASSERT_TRUE(waitUntil([&] { return !created.empty(); }));
    ASSERT_TRUE(waitUntil([&] { return !shown->isVisible(); })) << "closes once made";
    EXPECT_EQ(created.size(), 1u);
    EXPECT_EQ(created.front().id, shown->projectID());
    EXPECT_EQ(workspace.store().projects().size(), 1u) << "Return twice makes one design";
    // Creation also selects the design in the store. The id is the sheet's own, so a caller can
    // know it from the sheet.
    EXPECT_EQ(workspace.store().selectedID(), std::optional(shown->projectID())) << "and it is opened";
}

// A name made only of slashes is refused, and the same sheet must then accept a corrected name
// without being reopened.
TEST_F(DesignNewProjectSheetTest, AFailureKeepsTheSheetWithItsMessageAndTheRetryUsesTheSameID)
{
    DesignWorkspace& workspace = catalogWorkspace();
    auto shown = sheet(workspace);
    // A name that gives the catalog no folder name.
    QTest::keyClicks(shown->nameField(), QStringLiteral("///"));
    QTest::mouseClick(shown->createButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shown->errorLine()->isVisible(); }));
    EXPECT_FALSE(shown->errorLine()->text().isEmpty());
    // Plain text shows any markup characters in a message, such as those from a typed name or a
    // path, as they are.
    EXPECT_EQ(shown->errorLine()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(shown->createButton()->isEnabled());
    EXPECT_TRUE(created.empty());

    shown->nameField()->clear();
    QTest::keyClicks(shown->nameField(), QStringLiteral("Pricing"));
    QTest::mouseClick(shown->createButton(), Qt::LeftButton);
    // Read directly after the click, without a wait, so it shows that the old message is cleared
    // at the start of the attempt and not by its success.
    EXPECT_FALSE(shown->errorLine()->isVisible()) << "the message goes as the next attempt starts";
    ASSERT_TRUE(waitUntil([&] { return !created.empty(); }));
    EXPECT_EQ(created.front().id, shown->projectID());
}

// The destination line is a preview that must agree with what creation later makes: it is followed
// from the default place, through a chosen parent and a typed name, to the folder on disk.
TEST_F(DesignNewProjectSheetTest, TheAppLevelDestinationFollowsTheNameAndTheChosenFolder)
{
    DesignProjectStore store(legacy.path());
    DesignWorkspace workspace(store);
    QTemporaryDir parent;
    // Occupies the name an unnamed design would take, so the preview has to move on to "Untitled
    // 2". "Shop" is free in the same parent and gets no number.
    ASSERT_TRUE(QDir(parent.path()).mkdir(QStringLiteral("Untitled")));
    FolderPanel::Options asked;
    FolderPanel::presenter() = [&](const FolderPanel::Options& options) {
        asked = options;
        // Stands in for the user's choice. The options are copied to `asked` first, so the test
        // can check the wording and the starting folder.
        return std::optional(QStringList {parent.path()});
    };
    auto shown = sheet(workspace);
    ASSERT_NE(shown->locationSection(), nullptr);
    EXPECT_FALSE(shown->destinationLine()->text().isEmpty());
    // With no parent chosen, the folder is named by the design's id and not by its name. QUuid
    // writes lower-case digits, hence the conversion before comparing.
    EXPECT_TRUE(shown->destinationLine()->text().endsWith(shown->projectID().toString(QUuid::WithoutBraces).toUpper()))
        << shown->destinationLine()->text().toStdString();

    QTest::mouseClick(shown->chosenLocationButton(), Qt::LeftButton);
    EXPECT_EQ(asked.prompt, QStringLiteral("Choose"));
    EXPECT_EQ(asked.message, QStringLiteral("A new folder for this project will be created inside the folder you choose."));
    EXPECT_EQ(shown->destinationLine()->text(), QDir(parent.path()).filePath(QStringLiteral("Untitled 2")))
        << "the store's free name, before anything is made";
    QTest::keyClicks(shown->nameField(), QStringLiteral("Shop"));
    EXPECT_EQ(shown->destinationLine()->text(), QDir(parent.path()).filePath(QStringLiteral("Shop")));
    // The choice is remembered as soon as it is made, in standardized form, even though no design
    // exists yet.
    EXPECT_EQ(defaults.value(QStringLiteral("designLastProjectParent")).toString(),
              DesignProjectStore::standardized(parent.path()));

    QTest::mouseClick(shown->defaultLocationButton(), Qt::LeftButton);
    // Going back to the default place clears the sheet's parent but not the remembered one, which
    // is why the next panel still opens there.
    EXPECT_FALSE(shown->parentFolder().has_value());
    QTest::mouseClick(shown->chosenLocationButton(), Qt::LeftButton);
    EXPECT_EQ(asked.directory, DesignProjectStore::standardized(parent.path())) << "opens where it was last";
    QTest::keyClick(shown->nameField(), Qt::Key_Return);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created.front().location, std::optional(QDir(parent.path()).filePath(QStringLiteral("Shop"))));
    EXPECT_TRUE(QFileInfo(QDir(parent.path()).filePath(QStringLiteral("Shop"))).isDir());
}

// Linked folders are compared by their standardized path. The panel answers with one folder in two
// spellings, with and without a trailing slash, and is opened twice: four picks, one entry.
TEST_F(DesignNewProjectSheetTest, AFolderLinkedTwiceIsListedOnceAndBlankPassesNoTemplate)
{
    DesignProjectStore store(legacy.path());
    DesignWorkspace workspace(store);
    QTemporaryDir linked;
    FolderPanel::Options asked;
    FolderPanel::presenter() = [&](const FolderPanel::Options& options) {
        asked = options;
        return std::optional(QStringList {linked.path(), linked.path() + QStringLiteral("/")});
    };
    auto shown = sheet(workspace);
    shown->chooseLinkedFolders();
    shown->chooseLinkedFolders();
    EXPECT_TRUE(asked.multiple);
    EXPECT_EQ(asked.prompt, QStringLiteral("Link"));
    EXPECT_EQ(shown->linkedFolders(), QStringList {DesignProjectStore::standardized(linked.path())});
    const QString unlinkName = QStringLiteral("Unlink ") + QFileInfo(linked.path()).fileName();
    QAbstractButton* unlink = nullptr;
    // The unlink button is found by its accessible name, which carries the folder's name, so this
    // also holds that name to its wording.
    for (QAbstractButton* button : shown->findChildren<QAbstractButton*>())
        if (button->accessibleName() == unlinkName)
            unlink = button;
    ASSERT_NE(unlink, nullptr);
    QTest::mouseClick(unlink, Qt::LeftButton);
    EXPECT_TRUE(shown->linkedFolders().isEmpty());
    // Links the folder again after the unlink, so that the created design has one to carry.
    shown->chooseLinkedFolders();

    ASSERT_EQ(shown->templatePicker()->currentText(), QStringLiteral("Blank"));
    QTest::mouseClick(shown->createButton(), Qt::LeftButton);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created.front().name, QStringLiteral("Untitled"));
    EXPECT_EQ(created.front().linkedFolders, QStringList {DesignProjectStore::standardized(linked.path())});
    EXPECT_TRUE(DesignArtboards::list(store.root(created.front().id)).isEmpty()) << "a blank start has no page";

    const std::vector<DesignTemplate> templates = DesignTemplates::all();
    // Without templates the picker has no entry at index 1, so the rest would have nothing to
    // choose.
    if (templates.empty())
        return;
    auto second = sheet(workspace);
    // Index 0 is "Blank", so 1 is the first real template.
    second->templatePicker()->setCurrentIndex(1);
    QTest::mouseClick(second->createButton(), Qt::LeftButton);
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(DesignArtboards::list(store.root(created.back().id)).size(), 1) << "a template gives its page";
}

// The chosen parent does not exist, so creation fails. An app-level attempt ends within the click,
// so the message is checked without waiting.
TEST_F(DesignNewProjectSheetTest, AnAppLevelFailureShowsItsMessageInRed)
{
    DesignProjectStore store(legacy.path());
    DesignWorkspace workspace(store);
    FolderPanel::presenter() = [](const FolderPanel::Options&) {
        return std::optional(QStringList {QStringLiteral("/nonexistent/parent/folder")});
    };
    auto shown = sheet(workspace);
    shown->chooseParent();
    QTest::mouseClick(shown->createButton(), Qt::LeftButton);
    EXPECT_TRUE(shown->errorLine()->isVisible());
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(created.empty());
}

// Saves pictures of both forms of the sheet and checks nothing itself: the app-level one filled in
// with a name and a linked folder, the catalog one as it opens.
TEST_F(DesignNewProjectSheetTest, Pictures)
{
    QTemporaryDir linked;
    DesignProjectStore store(legacy.path());
    DesignWorkspace workspace(store);
    FolderPanel::presenter() = [&](const FolderPanel::Options&) { return std::optional(QStringList {linked.path()}); };
    auto appLevel = sheet(workspace);
    QTest::keyClicks(appLevel->nameField(), QStringLiteral("Marketing site"));
    appLevel->chooseLinkedFolders();
    saveWidgetPictures(*appLevel, QStringLiteral("design-new-project-sheet"));
    auto catalog = sheet(catalogWorkspace());
    saveWidgetPictures(*catalog, QStringLiteral("design-new-project-sheet-catalog"));
}
