// The project browser view mode reached through the window's own commands:
// Ctrl+L puts the keyboard in the tab's address field with the address
// selected, and a typed address loads into the tab the store keeps.

#include "app/Brisenta/BrisentaProjects.h"
#include "app/Shell/MirovantiMain.h"
#include "app/Store/ProjectStore.h"
#include "app/Views/BrowserPane/AddressField.h"
#include "app/Views/BrowserPane/WebPaneView.h"
#include "app/Web/WebController.h"
#include "tests/app/Web/PageServer.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

TEST(BrowserAddressCommand, CtrlLEditsTheAddressAndReturnLoadsTheTypedOne)
{
    // The clean-up and the onboarding flag come before MirovantiMain is built, so the window
    // starts with both already in place.
    clearStandardDefaults();
    clearSavedProjects();
    BrisentaProjects::shared().setOnboardingDone(true);
    PageServer pages;
    pages.pages.insert(QStringLiteral("/start"), "<title>Start</title>");
    pages.pages.insert(QStringLiteral("/next"), "<title>Next</title>");
    ASSERT_TRUE(pages.listen());
    QTemporaryDir folders;
    MirovantiMain application;
    QMainWindow& window = application.mainWindow();
    window.resize(1200, 800);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ProjectStore& store = application.store();
    QDir(folders.path()).mkpath(QStringLiteral("site"));
    const Project project = store.addProject(folders.filePath(QStringLiteral("site")));
    store.addBrowserTab(project.id, pages.address(QStringLiteral("/start")), true);
    store.setViewMode(ProjectViewMode::browser, project.id);

    WebPaneView* pane = nullptr;
    // The title "Start" shows that the page itself has loaded, not only that a pane exists. The
    // pane is looked up again at every poll, and the null checks come first because the controller
    // may not be there yet.
    ASSERT_TRUE(waitUntil([&] {
        pane = window.findChild<WebPaneView*>();
        return pane && pane->controller() && pane->controller()->pageTitle() == QStringLiteral("Start");
    })) << (pane ? "pane" : "no pane") << " selected " << (store.selectedProjectID() == project.id)
        << (pane && pane->controller() ? pane->controller()->address().toStdString() + " " + pane->controller()->pageTitle().value_or("-").toStdString() : "");
    AddressField* field = pane->addressField();
    // If the field had the keyboard already, the wait after Ctrl+L could succeed without the
    // command doing anything.
    EXPECT_FALSE(field->hasFocus());
    QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
    // The text must not be empty, because an empty selection would equal an empty address.
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus() && !field->text().isEmpty() && field->selectedText() == field->text(); }));
    EXPECT_EQ(field->text(), pages.address(QStringLiteral("/start")));

    // The keys replace the selected address; without the selection they would be mixed into the
    // old one.
    QTest::keyClicks(field, pages.typed(QStringLiteral("/next")));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return pane->controller()->pageTitle() == QStringLiteral("Next"); }));
    // The page title and the stored tab are separate state, so each has its own wait. The project
    // is fetched from the store again because the local copy dates from before the tab was added.
    ASSERT_TRUE(waitUntil([&] {
        const auto tab = ProjectStore::selectedBrowserTab(*store.project(project.id));
        return tab && tab->address == pages.address(QStringLiteral("/next"));
    }));
}
