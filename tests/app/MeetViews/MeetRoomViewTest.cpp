/*
 * Checks how the meeting timer is written and how the room's control strip acts on its session.
 * The fixture builds a session that stores into a temporary folder and gives it to a room whose
 * leave callback just counts its calls. The tests click controls found by object name, then read
 * the result from both the session and the widgets.
 */
#include "app/Meet/MeetSession.h"
#include "app/Tasks/TaskStore.h"
#include "app/Views/Meet/MeetControlButton.h"
#include "app/Views/Meet/MeetNotesPanel.h"
#include "app/Views/MeetRoom/MeetRoomView.h"
#include "core/Host/LocalHost.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace mirovanti {
namespace {

TEST(MeetRoomViewTimer, Elapsed)
{
    const QDateTime start(QDate(2025, 12, 16), QTime(10, 0), Qt::UTC);
    EXPECT_EQ(MeetRoomView::elapsed(std::nullopt, start), QStringLiteral("--:--"));
    // The hour part appears from 3600 seconds on and is neither padded nor wrapped at a day: 3661
    // is 1 h, 1 min and 1 s, so "1:01:01", while 100 * 3600 gives "100:00:00". A time before the
    // start, -30, is held at zero.
    const struct { qint64 seconds; const char* text; } cases[] = {
        { 0, "00:00" }, { 59, "00:59" }, { 3599, "59:59" }, { 3600, "1:00:00" }, { 3661, "1:01:01" },
        { 100 * 3600, "100:00:00" }, { -30, "00:00" },
    };
    for (const auto& each : cases)
        EXPECT_EQ(MeetRoomView::elapsed(start, start.addSecs(each.seconds)), QString::fromUtf8(each.text)) << each.seconds;
}

class MeetRoomViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        project.name = QStringLiteral("Atlas");
        project.path = dir.path();
        session = std::make_shared<MeetSession>(project,
            LocalHost::sharedHost(), true, std::nullopt,
            MeetStore { dir.path() + QStringLiteral("/meetings") });
        // The callback counts and does not end the meeting, so a test that wants the ending state
        // has to call leave() on the session itself.
        room = std::make_unique<MeetRoomView>(session, [this] { ++leaves; }, true);
        room->resize(1280, 800);
        room->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(room.get()));
    }
    void TearDown() override
    {
        // The room goes first, so the session ends below with no view attached to it.
        room.reset();
        session->leave();
        TaskStore::forget(project.id);
    }
    // Null when no button of that type has the name; the name must match the object name exactly.
    MeetControlButton* control(const char* name) { return room->findChild<MeetControlButton*>(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    Project project;
    std::shared_ptr<MeetSession> session;
    std::unique_ptr<MeetRoomView> room;
    int leaves = 0;
};

TEST_F(MeetRoomViewTest, TheStripDrivesTheMeetingAndEndingLeavesOnlyTheSwitches)
{
    EXPECT_TRUE(session->captionsOn());
    EXPECT_EQ(room->timer()->text(), QStringLiteral("--:--"));
    MeetControlButton* mic = control("meet-room-mic");
    ASSERT_NE(mic, nullptr);
    EXPECT_EQ(mic->accessibleName(), QStringLiteral("Mute"));
    QTest::mouseClick(mic, Qt::LeftButton);
    EXPECT_FALSE(session->micOn());
    EXPECT_EQ(mic->accessibleName(), QStringLiteral("Unmute"));
    EXPECT_EQ(mic->symbol(), QStringLiteral("mic.slash"));

    MeetControlButton* captions = control("meet-room-captions");
    EXPECT_EQ(captions->accessibleDescription(), QStringLiteral("On"));
    QTest::mouseClick(captions, Qt::LeftButton);
    EXPECT_FALSE(session->captionsOn());
    EXPECT_EQ(captions->accessibleDescription(), QStringLiteral("Off"));

    MeetControlButton* share = control("meet-room-share");
    EXPECT_EQ(share->accessibleName(), QStringLiteral("Share browser"));
    EXPECT_EQ(share->accessibleDescription(), QStringLiteral("Not shared"));
    QTest::mouseClick(control("meet-room-interrupt"), Qt::LeftButton); // no voice client: nothing happens

    session->start();
    EXPECT_EQ(room->timer()->text(), QStringLiteral("--:--")) << "no voice has reached the model";
    EXPECT_FALSE(room->saving()->isVisible());
    QTest::mouseClick(control("meet-leave"), Qt::LeftButton);
    EXPECT_EQ(leaves, 1);
    // The click above raised the counter and nothing more; this call is what ends the meeting and
    // brings up the saving line.
    session->leave();
    EXPECT_TRUE(room->saving()->isVisible());
    for (const char* name : { "meet-room-share", "meet-room-interrupt", "meet-leave" })
        EXPECT_FALSE(control(name)->isEnabled()) << name;
    // A disabled button swallows the click, so the count stays at 1 and a second leave cannot be
    // asked for.
    QTest::mouseClick(control("meet-leave"), Qt::LeftButton);
    EXPECT_EQ(leaves, 1);
    // The first click of the test muted the microphone, so this one turns it on again: the switch
    // still works after the end.
    QTest::mouseClick(mic, Qt::LeftButton);
    EXPECT_TRUE(session->micOn());
}

TEST_F(MeetRoomViewTest, Pictures)
{
    session->start();
    session->setNotes(QStringLiteral("Decided: ship on Friday."));
    session->proposeNote(QStringLiteral("Ask Dana about the release notes"), QStringLiteral("voice"));
    session->proposeNote(QStringLiteral("Move the demo to Monday"), QStringLiteral("voice"));
    test::saveWidgetPictures(*room, QStringLiteral("meet-room"));
    EXPECT_EQ(room->sideColumn()->width(), 380);
}

} // namespace
} // namespace mirovanti
