// A projects file that cannot be read leaves the store read-only: every way
// a person adds a project is closed, says why, and the file stays as it was.
#include "app/Brisenta/BrisentaProjects.h"
#include "app/Shell/MirovantiMain.h"
#include "app/Store/ProjectStore.h"
#include "app/System/AppActions.h"
#include "app/Shell/AppCommands.h"
#include "app/Views/Sidebar/SidebarBarButton.h"
#include "app/Views/Sidebar/SidebarView.h"
#include "app/Views/Window/WelcomeView.h"
#include "core/Models/AppPaths.h"
#include "tests/support/TestEnvironment.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

QByteArray readOnlyStoreBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(ReadOnlyProjectStore, EveryWayToAddAProjectIsClosedWithTheReasonAndTheFileStaysAsItWas)
{
    test::clearStandardDefaults();
    const QString path = AppPaths::support(QStringLiteral("projects.json"));
    // A file that cannot be opened (here a folder in its place) is the one a store never writes over.
    const QString marker = path + QStringLiteral("/kept");
    const QByteArray corrupt = "the person's own";
    {
        ASSERT_TRUE(QDir().mkpath(path));
        QFile file(marker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(corrupt);
    }
    BrisentaProjects::shared().setOnboardingDone(true);
    QTemporaryDir folders;
    QDir(folders.path()).mkpath(QStringLiteral("demo"));
    {
        MirovantiMain application;
        QMainWindow& window = application.mainWindow();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ProjectStore& store = application.store();
        ASSERT_TRUE(store.isReadOnly());
        const QString reason = store.projectChangeRefusal().value_or(QString());
        ASSERT_FALSE(reason.isEmpty());

        // The welcome pane: its buttons are off, with the reason under them.
        WelcomeView* welcome = nullptr;
        for (QWidget* widget : window.findChildren<QWidget*>())
            if (auto* found = dynamic_cast<WelcomeView*>(widget); found && found->isVisible())
                welcome = found;
        ASSERT_TRUE(welcome);
        ASSERT_TRUE(welcome->addProjectButton());
        EXPECT_FALSE(welcome->addProjectButton()->isEnabled());
        EXPECT_EQ(welcome->addProjectButton()->toolTip(), reason);
        auto* why = welcome->findChild<QLabel*>(QStringLiteral("projectChangeRefusal"));
        ASSERT_TRUE(why);
        EXPECT_TRUE(why->isVisible());
        EXPECT_EQ(why->text(), reason);
        QTest::mouseClick(welcome->addProjectButton(), Qt::LeftButton);
        welcome->addProject();
        EXPECT_FALSE(store.isPresentingAddLocalProject());

        // The sidebar's own button.
        auto* sidebar = window.findChild<SidebarView*>();
        ASSERT_TRUE(sidebar);
        EXPECT_FALSE(sidebar->addProjectButton()->isEnabled());

        // The menu command and its shortcut.
        QAction* newProject = application.commands().action(QStringLiteral("newProject"));
        ASSERT_TRUE(newProject);
        EXPECT_FALSE(newProject->isEnabled());
        EXPECT_EQ(newProject->toolTip(), reason);
        newProject->trigger();
        window.activateWindow();
        QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
        QApplication::processEvents();
        EXPECT_FALSE(store.isPresentingAddLocalProject());

        // The store itself, for any path left: nothing is added, moved or removed.
        EXPECT_FALSE(AppActions::openExistingProjectFolder(store, std::nullopt));
        EXPECT_TRUE(store.addProject(folders.filePath(QStringLiteral("demo"))).id.isNull());
        EXPECT_TRUE(store.addRemoteProject(QStringLiteral("host"), QStringLiteral("/srv/demo"), QStringLiteral("demo"))
                        .id.isNull());
        EXPECT_TRUE(store.projects().empty());
        store.save();
    }
    EXPECT_EQ(readOnlyStoreBytes(marker), corrupt);
    EXPECT_EQ(QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList {"kept"});

    // After a restart the file is still the one the person had.
    {
        MirovantiMain application;
        EXPECT_TRUE(application.store().isReadOnly());
        EXPECT_TRUE(application.store().projects().empty());
    }
    EXPECT_EQ(readOnlyStoreBytes(marker), corrupt);
    EXPECT_EQ(QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList {"kept"});
}
