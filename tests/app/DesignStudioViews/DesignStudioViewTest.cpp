// The studio of an opened design over real workspaces: what it shows without
// a design, the sample offer and its failures, the app-wide mode, the titles
// of the assets and team pages, the project menu, and pictures.
#include "app/Views/DesignStudio/DesignStudioView.h"

#include "app/Design/DesignLivePreview.h"
#include "app/Design/DesignProjectStore.h"
#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "core/Design/DesignFiles.h"
#include "core/Foundation/Defaults.h"
#include "core/Host/LocalHost.h"
#include "app/Style/SystemStyle.h"
#include "tests/support/FakeRemoteHost.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Drives the studio view and its content pane over real workspaces in temporary folders and reads
// back what they show. create() makes a project in the store, open() selects it so that the
// workspace gets a presentation root, and studio() shows a view whose content() is null as long as
// there is no such root. Page files are written straight into that root and reach a shown pane
// through its folder watch, so the tests wait for the result. The mode is shared by the panes
// through saved defaults.
std::shared_ptr<ProjectHost> studioMachine()
{
    return LocalHost::sharedHost();
}

class DesignStudioViewTest : public ::testing::Test {
protected:
    // The defaults are stored under a fixed name, so a mode saved by an earlier test would
    // otherwise decide what the next pane shows.
    void SetUp() override { clearDefaults(defaults); }

    DesignWorkspace& catalogWorkspace()
    {
        // The canonical path keeps one spelling for the folder even if the temporary folder lies
        // behind a symbolic link.
        return DesignWorkspace::workspace(QDir(work.path()).canonicalPath(), studioMachine(), QUuid::createUuid());
    }
    // Waits for the store's future before reading the result. The check is an EXPECT, since
    // gtest's fatal assertions need a function that returns void.
    static DesignProject create(DesignWorkspace& workspace, const QString& name)
    {
        QFuture<DesignProject> made = workspace.store().createWorkProject(name, std::nullopt, QUuid::createUuid());
        EXPECT_TRUE(waitUntil([&] { return made.isFinished(); }));
        return made.result();
    }
    // A finished future does not mean that the design opened, because a failed selection finishes
    // too. The presentation root is the proof, and callers dereference it. A failed assertion
    // leaves just this helper, not the test.
    static void open(DesignWorkspace& workspace, const QUuid& id)
    {
        QFuture<void> selected = workspace.selectWorkProject(id);
        ASSERT_TRUE(waitUntil([&] { return selected.isFinished(); }));
        ASSERT_TRUE(workspace.presentationRoot().has_value());
    }
    // The view comes back already shown. For a design opened before, content() can be read at
    // once, while the preview inside it has to be waited for.
    std::unique_ptr<DesignStudioView> studio(DesignWorkspace& workspace, QSize size = {760, 560})
    {
        auto made = std::make_unique<DesignStudioView>(workspace, defaults);
        made->resize(size);
        made->show();
        return made;
    }

    Defaults defaults {QStringLiteral("DesignStudioViewTest")};
    QTemporaryDir work;
};

} // namespace

TEST_F(DesignStudioViewTest, WithoutAPresentedDesignItAsksForOneOrSaysWhatFailed)
{
    DesignWorkspace& workspace = catalogWorkspace();
    auto shown = studio(workspace);
    EXPECT_EQ(shown->content(), nullptr);
    EXPECT_TRUE(shown->message()->isVisible());
    EXPECT_EQ(shown->message()->text(), QStringLiteral("Choose a design to open its studio."));
    // A failed opening lands in the service error, which shows in its place.
    QFuture<void> failed = workspace.selectWorkProject(QUuid::createUuid());
    ASSERT_TRUE(waitUntil([&] { return failed.isFinished(); }));
    ASSERT_TRUE(workspace.serviceError().has_value());
    EXPECT_EQ(shown->message()->text(), *workspace.serviceError());
}

TEST_F(DesignStudioViewTest, ADesignWithoutArtboardsOffersTheSampleWhichKeepsAnExistingOne)
{
    DesignWorkspace& workspace = catalogWorkspace();
    const DesignProject design = create(workspace, QStringLiteral("Landing"));
    open(workspace, design.id);
    auto shown = studio(workspace);
    ASSERT_NE(shown->content(), nullptr);
    DesignStudioContent* pane = shown->content();
    ASSERT_NE(pane->emptyState(), nullptr);
    // Labels without text are left out, so the list holds just the words. The comparison also
    // fixes their order.
    QStringList texts;
    for (const QLabel* label : pane->emptyState()->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << label->text();
    EXPECT_EQ(texts, (QStringList {"No artboards yet", "Ask the agent for a screen, or start from a sample."}));
    EXPECT_EQ(pane->sampleButton()->text(), QStringLiteral("Create sample artboard"));
    saveWidgetPictures(*shown, QStringLiteral("design-studio-empty"));
    shown->resize(420, 360);
    saveWidgetPictures(*shown, QStringLiteral("design-studio-empty-small"));

    // The sample's file is there already: it is kept, and chosen.
    const QString root = *workspace.presentationRoot();
    QFile existing(root + QStringLiteral("/artboards/welcome.tsx"));
    // QFile makes no folders, so this works because a new design already has its artboards folder.
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("export default () => <main>mine</main>;\n");
    existing.close();
    // Clicked straight after the file is closed, without waiting, so the pane still shows the
    // offer although the page is on disk.
    QTest::mouseClick(pane->sampleButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pane->preview() != nullptr; }));
    // The artboard is named by its path below the design's root, not by its full path.
    EXPECT_EQ(pane->current(), std::optional(QStringLiteral("artboards/welcome.tsx")));
    // The pane's own choice reaches the workspace separately, so it gets a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return workspace.selectedArtboard() == QStringLiteral("artboards/welcome.tsx"); }));
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    // The same bytes as before show that the click did not write the sample over the existing
    // page.
    EXPECT_EQ(existing.readAll(), QByteArray("export default () => <main>mine</main>;\n"));
}

TEST_F(DesignStudioViewTest, WithoutDesignServicesForItsHostTheSampleSaysSoInRed)
{
    QTemporaryDir serverFiles;
    auto server = std::make_shared<FakeRemoteHost>(QStringLiteral("lab"), serverFiles.path());
    QDir().mkpath(serverFiles.path() + QStringLiteral("/srv/app"));
    DesignWorkspace& workspace = DesignWorkspace::workspace(QStringLiteral("/srv/app"), server, QUuid::createUuid());
    const DesignProject design = create(workspace, QStringLiteral("Landing"));
    ASSERT_TRUE(workspace.store().context(design.id).has_value());
    // Selected in the store alone: open() would insist on a presentation root, and the pane below
    // is handed a folder of its own instead.
    workspace.store().select(design.id);
    QTemporaryDir mirror;
    DesignStudioContent pane(workspace, mirror.path(), defaults);
    pane.resize(600, 400);
    pane.show();
    ASSERT_NE(pane.sampleButton(), nullptr);
    QTest::mouseClick(pane.sampleButton(), Qt::LeftButton);
    // The error arrives after the click has returned, so it is waited for. The offer stays, with
    // the error line added to it.
    ASSERT_TRUE(waitUntil([&] { return pane.sampleError().has_value(); }));
    EXPECT_EQ(*pane.sampleError(), QStringLiteral("Design services unavailable on %1.").arg(server->id()));
    EXPECT_TRUE(pane.sampleErrorLine()->isVisible());
    EXPECT_EQ(pane.sampleErrorLine()->text(), *pane.sampleError());
    // The expected red is worked out from the pane's own palette, so the check holds for a light
    // and a dark appearance alike.
    EXPECT_EQ(pane.sampleErrorLine()->palette().color(QPalette::WindowText), systemColor(TintColor::red, pane.palette()));
}

TEST_F(DesignStudioViewTest, TheModeIsTheAppsAcrossPanesAndRestarts)
{
    DesignWorkspace& workspace = catalogWorkspace();
    const DesignProject design = create(workspace, QStringLiteral("Landing"));
    open(workspace, design.id);
    // The mode picker rides in the preview's toolbar, which needs an artboard.
    QFile page(*workspace.presentationRoot() + QStringLiteral("/artboards/home.tsx"));
    // Opening the file makes no folder, so the artboards folder has to come with the project.
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("export default () => <div />;\n");
    page.close();
    auto first = studio(workspace);
    // A second pane on the same workspace and defaults, outside the first view. It gets no click
    // and must follow the first by itself.
    DesignStudioContent other(workspace, *workspace.presentationRoot(), defaults);
    other.show();
    DesignStudioModePicker* picker = nullptr;
    // The picker is fetched again on each try because it is null until the preview's toolbar
    // exists. The assignment comes first in the condition, so isVisible() is not called on null.
    ASSERT_TRUE(waitUntil([&] { return (picker = first->content()->modePicker()) && picker->isVisible(); }));
    EXPECT_EQ(picker->mode(), DesignStudioMode::preview);
    QTest::mouseClick(picker->segment(DesignStudioMode::assets), Qt::LeftButton);
    // The mode and the page are checked together, since the title is read on the next line and
    // would be null before the page is built.
    ASSERT_TRUE(waitUntil([&] { return other.mode() == DesignStudioMode::assets && other.pageTitle(); }));
    EXPECT_EQ(other.pageTitle()->text(), QStringLiteral("0 assets"));
    // The mode is saved as a word, under a key that a pane made later reads back.
    EXPECT_EQ(defaults.value(QStringLiteral("designStudioMode")).toString(), QStringLiteral("assets"));
    ASSERT_TRUE(waitUntil([&] { return first->content()->pageTitle() != nullptr; }));
    saveWidgetPictures(*first, QStringLiteral("design-studio-assets"));

    // Stands in for a restart: it is made after the change and gets the mode from nothing but the
    // defaults.
    DesignStudioContent later(workspace, *workspace.presentationRoot(), defaults);
    EXPECT_EQ(later.mode(), DesignStudioMode::assets) << "read back from the defaults";
    later.setMode(DesignStudioMode::team);
    // This pane has not been shown, so the page must be built without waiting for it to appear.
    ASSERT_TRUE(waitUntil([&] { return later.pageTitle() != nullptr; }));
    EXPECT_EQ(later.pageTitle()->text(), QStringLiteral("0 jobs"));
    // The mode is app-wide, so the test puts back the preview it started with.
    later.setMode(DesignStudioMode::preview);
}

// These titles come from static functions, so no view is needed. The singular is for exactly one,
// with zero counted as a plural, and the running part is left out when none run: (1, 0) gives "1
// job" and (3, 1) gives "3 jobs · 1 running".
TEST(DesignStudioTitles, JobsAndAssetsAreCountedInWords)
{
    EXPECT_EQ(DesignStudioView::jobTitle(1, 0), QStringLiteral("1 job"));
    EXPECT_EQ(DesignStudioView::jobTitle(0, 0), QStringLiteral("0 jobs"));
    EXPECT_EQ(DesignStudioView::jobTitle(3, 1), QStringLiteral("3 jobs · 1 running"));
    EXPECT_EQ(DesignStudioView::jobTitle(4, 2), QStringLiteral("4 jobs · 2 running"));
    EXPECT_EQ(DesignStudioView::assetTitle(0), QStringLiteral("0 assets"));
    EXPECT_EQ(DesignStudioView::assetTitle(1), QStringLiteral("1 asset"));
    EXPECT_EQ(DesignStudioView::assetTitle(12), QStringLiteral("12 assets"));
}

TEST_F(DesignStudioViewTest, AnOpenDesignShowsItsArtboardWithTheProjectMenu)
{
    DesignWorkspace& workspace = catalogWorkspace();
    const DesignProject design = create(workspace, QStringLiteral("Landing"));
    open(workspace, design.id);
    const QString root = *workspace.presentationRoot();
    // Written after the design is opened but before the studio is made, so the page is on disk
    // when the pane first looks.
    DesignFiles(root).write("export default () => <div style={{height: '100vh', background: 'rgb(200, 40, 120)'}} />;\n",
                            QStringLiteral("artboards/home.tsx"));
    auto shown = studio(workspace, {1000, 680});
    DesignStudioContent* pane = shown->content();
    ASSERT_TRUE(waitUntil([&] { return pane->preview() != nullptr; })) << "the folder watch saw the page";
    // The preview lists a page without folder and extension: "artboards/home.tsx" is "home". The
    // workspace keeps the relative path.
    EXPECT_EQ(pane->preview()->artboards(), QStringList {"home"});
    ASSERT_TRUE(waitUntil([&] { return workspace.selectedArtboard() == QStringLiteral("artboards/home.tsx"); }));
    ASSERT_NE(pane->projectMenu(), nullptr);
    // A separator becomes "-", so the comparison covers the grouping of the entries as well as
    // their names and order.
    QStringList entries;
    for (const QAction* action : pane->projectMenu()->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(entries, (QStringList {"Export to Project…", "Export as Zip…", "-", "Show in File Manager"}));
    EXPECT_EQ(pane->projectMenuButton()->toolTip(), QStringLiteral("Export or reveal the project"));
    QTest::mouseClick(pane->projectMenuButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pane->projectMenu()->isVisible(); }));
    const QPoint buttonEnd = pane->projectMenuButton()->mapToGlobal(QPoint(pane->projectMenuButton()->width(), 0));
    // QRect::right() is the last column inside the menu, while the button's end is one past its
    // last column, hence the 1. A menu 200 wide starting at 700 has right() 899 and lines up with
    // a button that ends at 900.
    EXPECT_EQ(pane->projectMenu()->geometry().right() + 1, buttonEnd.x()) << "it opens leftwards, inside the window";
    pane->projectMenu()->hide();
    // trigger() runs the first entry, "Export to Project…", without needing the menu on screen.
    // The sheet must exist as soon as it returns.
    pane->projectMenu()->actions().front()->trigger();
    ASSERT_NE(pane->exportSheet(), nullptr) << "the export sheet is reachable from the pane";
    pane->exportSheet()->close();
    saveWidgetPictures(*shown, QStringLiteral("design-studio-open"));
    shown->resize(860, 539);
    saveWidgetPictures(*shown, QStringLiteral("design-studio-open-least"));
    shown->resize(560, 420);
    saveWidgetPictures(*shown, QStringLiteral("design-studio-open-small"));

    // The artboard goes: the offer comes back and nothing is selected.
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/artboards/home.tsx")));
    ASSERT_TRUE(waitUntil([&] { return pane->emptyState() != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return !workspace.selectedArtboard().has_value(); }));
}

TEST_F(DesignStudioViewTest, ADesignWhoseFolderGoesAwaySaysSoInThePreviewAndOffersToClose)
{
    DesignWorkspace& workspace = catalogWorkspace();
    const DesignProject design = create(workspace, QStringLiteral("Landing"));
    open(workspace, design.id);
    const QString root = *workspace.presentationRoot();
    DesignFiles(root).write("export default () => <div style={{height: '100vh', background: 'rgb(200, 40, 120)'}} />;\n",
                            QStringLiteral("artboards/home.tsx"));
    // Moved away whole (as to the Trash), or deleted; the artboards folder itself never hears a move of its parent.
    for (const bool moved : {true, false}) {
        // Names the round in a failure message, since the same lines run twice.
        SCOPED_TRACE(moved ? "moved" : "deleted");
        // A new studio for each round, as the one before has ended in the gone state. The move
        // comes first because it can be undone: the folder is put back, and the second round
        // deletes it for good.
        auto shown = studio(workspace, {1000, 680});
        DesignStudioContent* pane = shown->content();
        ASSERT_TRUE(waitUntil([&] { return pane->preview() != nullptr; }));
        // A name beside the old one, so the move stays within the same parent folder and is a
        // plain rename.
        const QString away = root + QStringLiteral("-moved");
        if (moved)
            ASSERT_TRUE(QDir().rename(root, away));
        else
            ASSERT_TRUE(QDir(root).removeRecursively());
        // The gone state takes the preview's place, so the preview must be null by the time it
        // appears.
        ASSERT_TRUE(waitUntil([&] { return pane->goneState() != nullptr; }));
        EXPECT_EQ(pane->preview(), nullptr);
        QStringList texts;
        for (const QLabel* label : pane->goneState()->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                texts << label->text();
        // The second line gives the full path that the design had, not the one it was moved to.
        EXPECT_EQ(texts, (QStringList {"This design's folder is gone", root + " was moved or deleted.",
                                       "Close the design, then locate it from its card or remove it."}));
        if (moved) {
            saveWidgetPictures(*shown, QStringLiteral("design-studio-gone"));
            shown->resize(860, 539);
            saveWidgetPictures(*shown, QStringLiteral("design-studio-gone-least"));
        }
        // Looked up by type and not by name, so it takes a button found in the gone state. Its
        // text is checked before it is clicked.
        auto* close = pane->goneState()->findChild<QAbstractButton*>();
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->text(), QStringLiteral("Close Design"));
        int closes = 0;
        QObject::connect(shown.get(), &DesignStudioView::closeRequested, [&] { ++closes; });
        QTest::mouseClick(close, Qt::LeftButton);
        // The click does no more than ask: nothing in this test answers the signal by closing, so
        // the workspace keeps its design for the next round. Exactly one request may come from one
        // click.
        EXPECT_EQ(closes, 1);
        if (moved) {
            // Back in its place, the next studio shows it again.
            ASSERT_TRUE(QDir().rename(away, root));
        }
    }
}
