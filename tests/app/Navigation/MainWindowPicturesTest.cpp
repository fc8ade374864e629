#include "app/Brisenta/BrisentaProjects.h"
#include "app/Shell/MirovantiMain.h"
#include "app/Store/ProjectStore.h"
#include "tests/support/TestEnvironment.h"
#include "app/Views/Window/ContentView.h"
#include "app/Views/EditorPane/EditorPaneView.h"
#include "app/Views/Sheets/QuickOpenSheet.h"
#include "app/Widgets/SettingsModal.h"
#include "app/Views/SessionPane/HarnessPaneHeader.h"
#include "app/Views/SessionPane/PanelCard.h"
#include "tests/support/WidgetPicture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class MainWindowPictures : public ::testing::Test {
protected:
    void SetUp() override { test::clearStandardDefaults(); }
    QTemporaryDir folders;
};

} // namespace

TEST_F(MainWindowPictures, MainWindowWithTwoProjects)
{
    BrisentaProjects::shared().setOnboardingDone(true);
    MirovantiMain application;
    for (const QString& name : { QStringLiteral("atlas"), QStringLiteral("beacon-web") }) {
        QDir(folders.path()).mkpath(name);
        application.store().addProject(folders.path() + u'/' + name);
    }
    QMainWindow& window = application.mainWindow();
    window.resize(1200, 760);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible(); }));
    QApplication::processEvents();
    test::saveWidgetPictures(window, QStringLiteral("main-window-two-projects"));
    EXPECT_EQ(application.content().face(), ContentView::Face::app);
}

TEST_F(MainWindowPictures, WelcomeViews)
{
    MirovantiMain application;
    QMainWindow& window = application.mainWindow();
    window.resize(1100, 720);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(application.content().face(), ContentView::Face::welcome);
    test::saveWidgetPictures(window, QStringLiteral("welcome-first-run"));
    BrisentaProjects::shared().setOnboardingSkipped(true);
    BrisentaProjects::shared().setOnboardingDone(true);
    QApplication::processEvents();
    test::saveWidgetPictures(window, QStringLiteral("welcome-add-project"));
}

TEST_F(MainWindowPictures, QuickOpenOverTheEditor)
{
    BrisentaProjects::shared().setOnboardingDone(true);
    MirovantiMain application;
    const QString root = folders.filePath(QStringLiteral("atlas"));
    for (const char* file :
        { "README.md", "Makefile", "package.json", "src/main.cpp", "src/app/view.tsx", "src/app/store.ts",
            "scripts/build.sh", "styles/site.css", "docs/index.html", "notes.txt", "config/settings.yaml" }) {
        const QString path = root + u'/' + QLatin1String(file);
        QDir().mkpath(QFileInfo(path).path());
        QFile(path).open(QIODevice::WriteOnly);
    }
    const Project atlas = application.store().addProject(root);
    application.store().setViewMode(ProjectViewMode::editor, atlas.id);
    QMainWindow& window = application.mainWindow();
    window.resize(1200, 760);
    window.show();
    EditorPaneView* pane = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] { return (pane = application.content().findChild<EditorPaneView*>()) && pane->isVisible(); }));
    application.store().setPresentingQuickOpen(true);
    ASSERT_NE(pane->quickOpen(), nullptr);
    auto* sheet = static_cast<QuickOpenSheet*>(pane->quickOpen()->content());
    ASSERT_TRUE(test::waitUntil([&] { return sheet->results().size() == 11; }));
    QTest::keyClick(sheet->field(), Qt::Key_Down);
    test::saveWidgetPictures(window, QStringLiteral("quick-open-over-the-editor"));
}

// The session pane's panel cards and pill buttons keep their whole labels
// at the smallest window the program allows and at the default one.
TEST_F(MainWindowPictures, PanelButtonsAndChipsAtTheSmallestAndTheDefaultSize)
{
    BrisentaProjects::shared().setOnboardingDone(true);
    MirovantiMain application;
    QDir(folders.path()).mkpath(QStringLiteral("atlas"));
    application.store().addProject(folders.path() + QStringLiteral("/atlas"));
    QMainWindow& window = application.mainWindow();
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible(); }));
    for (const auto& [size, name] : { std::pair { QSize(0, 0), "smallest" }, { QSize(1200, 800), "default" } }) {
        window.resize(size.isEmpty() ? window.minimumSizeHint().expandedTo(window.minimumSize()) : size);
        QApplication::processEvents();
        test::waitUntil([&] { return !window.findChildren<PanelCard*>().isEmpty(); }, 5000);
        for (const PanelCard* card : window.findChildren<PanelCard*>())
            if (card->isVisible())
                EXPECT_FALSE(card->labelFades()) << name << ": " << card->face().label.toStdString();
        for (const PaneChipButton* chip : window.findChildren<PaneChipButton*>())
            if (chip->isVisible())
                EXPECT_GE(chip->width(), chip->sizeHint().width()) << name << ": " << chip->accessibleName().toStdString();
        test::saveWidgetPictures(window, QStringLiteral("session-pane-panels-%1").arg(QLatin1String(name)));
    }
}
