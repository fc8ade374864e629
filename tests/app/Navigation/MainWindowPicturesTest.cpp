#include "Brisenta/BrisentaProjects.h"
#include "Shell/MirovantiMain.h"
#include "Store/ProjectStore.h"
#include "TestEnvironment.h"
#include "Views/ContentView.h"
#include "WidgetPicture.h"

#include <QDir>
#include <QMainWindow>
#include <QTemporaryDir>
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
    for (const QString name : {QStringLiteral("atlas"), QStringLiteral("beacon-web")}) {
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
