// The Work project's tab row on its own: which tabs, their names and help,
// the live dot, what a click reports and how it looks.
#include "app/Meet/MeetPresence.h"
#include "app/Meet/MeetSession.h"
#include "app/Models/Project.h"
#include "app/Views/Workspace/WorkModeSwitcher.h"
#include "core/Host/LocalHost.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Builds switchers straight from a tab list and an optional project id, then reads them back
// through their child buttons, live dots and accessibility interfaces. The dot tests work through
// the shared MeetPresence: a meeting entered there lights the dot of a switcher with the same
// project id, and the scope of a LiveMeeting decides how long. Nothing in these tests answers the
// selected signal, so the selection moves through setSelection alone. The last test saves pictures
// and asserts nothing.
const std::vector<WorkTab> localTabs {WorkTab::agent, WorkTab::terminal, WorkTab::design, WorkTab::meet};
const std::vector<WorkTab> remoteTabs {WorkTab::agent, WorkTab::design, WorkTab::meet};

QString accessibleValue(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Value) : QStringLiteral("<none>");
}

// A meeting of the project, live while it lives.
struct LiveMeeting {
    explicit LiveMeeting(const QUuid& id)
    {
        Project project;
        project.id = id;
        project.name = QStringLiteral("Atlas");
        project.path = folder.path();
        session = std::make_unique<MeetSession>(
            project, LocalHost::sharedHost(), true, std::nullopt,
            MeetStore {folder.path()});
        MeetPresence::shared().enterLive(*session);
    }
    // The destructor body runs before the members go, so the session is still alive when the
    // shared presence is told to let go of it.
    ~LiveMeeting() { MeetPresence::shared().leaveLive(*session); }
    // Declared before session and so destroyed after it: the directory of the meeting's store
    // outlasts the session that was given it.
    QTemporaryDir folder;
    std::unique_ptr<MeetSession> session;
};

// Walks the child widgets instead of asking tabs(), so a button too many or too few shows up in
// the list. Children come in the order they were added, which need not be the order on screen; the
// x positions are compared separately.
QStringList shownTitles(const WorkModeSwitcher& switcher)
{
    QStringList titles;
    for (const QObject* child : switcher.children())
        if (const auto* button = qobject_cast<const WorkTabButton*>(child))
            titles << WorkModeSwitcher::title(button->tab());
    return titles;
}

QStringList dots(const WorkModeSwitcher& switcher)
{
    QStringList titles;
    // isVisibleTo asks whether the dot would show if the switcher did, so this also works for
    // switchers that were never shown.
    for (WorkTab tab : switcher.tabs())
        if (switcher.button(tab)->liveDot()->isVisibleTo(&switcher))
            titles << WorkModeSwitcher::title(tab);
    return titles;
}

} // namespace

TEST(WorkModeSwitcher, ALocalProjectShowsFourTabsAndARemoteOneThreeEachOfOneSizeAndName)
{
    for (const auto& [tabs, titles] : {std::pair {localTabs, QStringList {"Agent", "Terminal", "Design", "Meet"}},
                                       std::pair {remoteTabs, QStringList {"Agent", "Design", "Meet"}}}) {
        WorkModeSwitcher switcher(tabs, QUuid::createUuid());
        switcher.show();
        EXPECT_EQ(shownTitles(switcher), titles);
        // Starts below zero so that a first button at x = 0 still counts as further right.
        int left = -1;
        for (WorkTab tab : tabs) {
            WorkTabButton* button = switcher.button(tab);
            EXPECT_EQ(button->size(), QSize(86, 26));
            EXPECT_GT(button->x(), left) << "in order";
            left = button->x();
            EXPECT_EQ(button->objectName(), QStringLiteral("work-tab-") + WorkModeSwitcher::title(tab).toLower());
            EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), WorkModeSwitcher::title(tab));
        }
        // Four tabs make 344 by 26 and three make 258 by 26, so the row has no room for margins or
        // gaps around its buttons.
        EXPECT_EQ(switcher.size(), QSize(86 * int(tabs.size()), 26));
    }
    // The shortcut's native text differs between platforms, so the expected help is built with Qt
    // and not spelled out.
    EXPECT_EQ(WorkModeSwitcher::helpText(WorkTab::agent),
              QStringLiteral("Agent (%1)").arg(QKeySequence(QStringLiteral("Ctrl+Shift+J")).toString(QKeySequence::NativeText)));
    EXPECT_EQ(WorkModeSwitcher::helpText(WorkTab::design), QStringLiteral("Design"));
}

TEST(WorkModeSwitcher, TheLiveDotShowsOnMeetOnlyAndOnlyForThatProjectsMeeting)
{
    const QUuid id = QUuid::createUuid();
    WorkModeSwitcher switcher(localTabs, id);
    WorkModeSwitcher other(localTabs, QUuid::createUuid());
    WorkModeSwitcher noProject(localTabs, std::nullopt);
    WorkModeSwitcher noMeet({WorkTab::agent, WorkTab::design}, id);
    switcher.show();
    EXPECT_TRUE(dots(switcher).isEmpty());
    {
        // The dot follows the presence without a call on the switcher; closing this block ends the
        // meeting, and the checks after it see the dot gone.
        LiveMeeting meeting(id);
        EXPECT_EQ(dots(switcher), QStringList {"Meet"});
        EXPECT_TRUE(dots(other).isEmpty());
        EXPECT_TRUE(dots(noProject).isEmpty());
        EXPECT_TRUE(dots(noMeet).isEmpty());
        QWidget* dot = switcher.button(WorkTab::meet)->liveDot();
        EXPECT_EQ(dot->objectName(), QStringLiteral("work-tab-meet-live"));
        EXPECT_EQ(dot->accessibleName(), QStringLiteral("In a meeting"));

        switcher.setSelection(WorkTab::meet);
        EXPECT_EQ(accessibleValue(switcher.button(WorkTab::meet)), QStringLiteral("Selected, In a meeting"));
        switcher.setSelection(WorkTab::agent);
        EXPECT_EQ(accessibleValue(switcher.button(WorkTab::meet)), QStringLiteral("In a meeting"));
        EXPECT_EQ(accessibleValue(switcher.button(WorkTab::agent)), QStringLiteral("Selected"));
        EXPECT_EQ(accessibleValue(switcher.button(WorkTab::design)), QString());
    }
    EXPECT_TRUE(dots(switcher).isEmpty()) << "the meeting ended";
    EXPECT_EQ(accessibleValue(switcher.button(WorkTab::meet)), QString());
}

TEST(WorkModeSwitcher, AClickReportsItsTabAlsoWhenItIsTheSelectedOne)
{
    WorkModeSwitcher switcher(localTabs, QUuid::createUuid());
    switcher.setSelection(WorkTab::design);
    switcher.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&switcher));
    // Attached after the selection is set up, so the count holds clicks alone.
    QSignalSpy chosen(&switcher, &WorkModeSwitcher::selected);
    QTest::mouseClick(switcher.button(WorkTab::terminal), Qt::LeftButton);
    QTest::mouseClick(switcher.button(WorkTab::design), Qt::LeftButton);
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen[0][0].value<WorkTab>(), WorkTab::terminal);
    EXPECT_EQ(chosen[1][0].value<WorkTab>(), WorkTab::design);
    EXPECT_EQ(switcher.selection(), WorkTab::design) << "the pane writes the selection, not the click";

    // A press that leaves the button before it is let go chooses nothing.
    QTest::mousePress(switcher.button(WorkTab::meet), Qt::LeftButton);
    // The point lies 20 pixels left of the button, and the count stays at the 2 earlier clicks.
    QTest::mouseRelease(switcher.button(WorkTab::meet), Qt::LeftButton, {}, QPoint(-20, 5));
    EXPECT_EQ(chosen.count(), 2);
}

TEST(WorkModeSwitcher, PicturesLightAndDark)
{
    const QUuid id = QUuid::createUuid();
    LiveMeeting meeting(id);
    QWidget frame;
    frame.resize(400, 40);
    auto* switcher = new WorkModeSwitcher(localTabs, id, &frame);
    switcher->move(20, 7);
    switcher->setSelection(WorkTab::design);
    frame.show();
    test::saveWidgetPictures(frame, QStringLiteral("work-mode-switcher"));
    auto* remote = new WorkModeSwitcher(remoteTabs, QUuid::createUuid(), &frame);
    remote->move(20, 7);
    switcher->hide();
    // A child added to a parent that is already on screen stays hidden until it is shown itself.
    remote->show();
    test::saveWidgetPictures(frame, QStringLiteral("work-mode-switcher-remote"));
}
