// The participant tiles: the agent's state from the meeting, the moving
// parts as values of the frame time, the still forms under reduced motion.
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Views/Meet/MeetTiles.h"
#include "tests/app/Meet/MeetFixture.h"
#include "tests/support/PaintCount.h"
#include "tests/support/WidgetPicture.h"

#include <QHBoxLayout>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

TEST(MeetTileMotionTest, TheBarsAndThePulseFollowTheClock)
{
    // Each case is a time and the heights of the three bars at that moment. The bars are
    // staggered: at 0.35 s the first stands at 12 while the third has only reached 9.90.
    const struct {
        double t;
        double bars[3];
    } cases[] = {{0, {8, 5.95, 4.48}}, {0.35, {12, 11.43, 9.90}}};
    for (const auto& each : cases)
        for (int index = 0; index < 3; ++index)
            EXPECT_NEAR(MeetTileMotion::barHeight(each.t, index), each.bars[index], 0.01) << each.t << " " << index;
    const auto start = MeetTileMotion::pulse(0);
    EXPECT_DOUBLE_EQ(start.diameter, 66);
    EXPECT_DOUBLE_EQ(start.opacity, 0.7);
    // Half of the 1.4 s period gives half of the growth, 66 * 1.11 = 73.26, and half of the
    // starting opacity, 0.35.
    const auto half = MeetTileMotion::pulse(0.7);
    EXPECT_NEAR(half.diameter, 73.3, 0.05);
    EXPECT_NEAR(half.opacity, 0.35, 1e-9);
    EXPECT_NEAR(MeetTileMotion::pulse(1.4 + 0.7).diameter, half.diameter, 1e-9) << "every 1.4 s again";
    // A quarter turn in 0.3 s means a full turn in 1.2 s. 1.5 s is one turn plus 0.3 s, so the
    // angle must wrap back to 90 and not run on to 450.
    EXPECT_NEAR(MeetTileMotion::workingAngle(0.3), 90, 1e-9);
    EXPECT_NEAR(MeetTileMotion::workingAngle(1.5), 90, 1e-9);
    // Frame time counts seconds from the start of 2001 in UTC, so one second past that midnight is
    // 1.
    EXPECT_DOUBLE_EQ(meetFrameTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1), Qt::UTC)), 1);
}

TEST(MeetOrbTest, WithoutAPictureTheOrbIsTheAccentDiscFadingAtTheRim)
{
    const QImage disc = MeetOrb::image(66, false, QImage(), 1);
    const QColor centre = disc.pixelColor(33, 33);
    EXPECT_NEAR(centre.red(), Brand::accentSoft.red(), 3);
    EXPECT_NEAR(centre.green(), Brand::accentSoft.green(), 3);
    EXPECT_EQ(disc.pixelColor(1, 1).alpha(), 0) << "outside the circle";
    // The soft orb fades from 74 % of the radius, the tile's from 92 %.
    const int rim = 33 + int(33 * 0.85);
    // The sampled pixel is 33 + 28 = 61, at about 85 % of the radius. That lies between the two
    // fade starts: the soft orb has already lost alpha there and the tile's has not.
    EXPECT_LT(MeetOrb::image(66, true, QImage(), 1).pixelColor(rim, 33).alpha(),
        MeetOrb::image(66, false, QImage(), 1).pixelColor(rim, 33).alpha());

    // The picture is twice as wide as it is high, so it has to be fitted to a square orb. One flat
    // colour keeps its value through the scaling, which allows an exact comparison.
    QImage picture(20, 10, QImage::Format_ARGB32);
    picture.fill(QColor(200, 40, 40));
    EXPECT_EQ(MeetOrb::image(66, false, picture, 1).pixelColor(33, 33), QColor(200, 40, 40)) << "the picture fills it";
}

class MeetTilesTest : public MeetFixture {
protected:
    // Brings the session into its working state: it registers a busy conversation, has the fake
    // reply name that conversation as started, and then asks for the work. The conversation is
    // returned so that a test can end the work later.
    HarnessSession& workingThread(MeetSession& session, FakeVoice& voice)
    {
        voice.row(QStringLiteral("You"), QStringLiteral("Check the login please"));
        const QUuid id = QUuid::createUuid();
        HarnessSession& conversation =
            HarnessSession::add(std::make_unique<HarnessSession>(project.id, project.path, id));
        conversation.setName(QStringLiteral("Login check"));
        conversation.setBusy(true);
        // The id in the reply is the one the conversation was registered under. That is the link
        // by which the session can tell which conversation is doing the work.
        reply = Json {{"started", uuidText(id).toStdString()}};
        QFuture<QString> answer = session.startWork(QStringLiteral("Login check"), QStringLiteral("Check"),
            QStringLiteral("build"));
        // The answer arrives through the event loop, so it has to be awaited before the session's
        // state is read.
        EXPECT_TRUE(waitUntil([&] { return answer.isFinished(); }));
        EXPECT_TRUE(session.agentWorking());
        return conversation;
    }
};

// Walks one tile through its states. Work is started before speech, so both hold at once and the
// order of precedence shows: speaking hides working, and working comes back when speech ends.
TEST_F(MeetTilesTest, TheAgentTileShowsSpeakingOverWorkingThenWorkingThenListening)
{
    MeetSession& session = make();
    FakeVoice& voice = started(session);
    MeetAgentTile tile(session, false);
    tile.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tile));
    EXPECT_EQ(tile.size(), QSize(200, 112));
    EXPECT_EQ(tile.accessibleName(), QStringLiteral("Gemini Live"));
    EXPECT_EQ(tile.accessibleDescription(), QStringLiteral("listening"));
    EXPECT_FALSE(tile.animating()) << "nothing moves while it listens";
    // look() describes the frame for a given time, so the moving parts can be compared at chosen
    // moments while the tile's own timer is left alone.
    const MeetAgentTile::Look quiet = tile.look(0);
    EXPECT_FALSE(quiet.accentRing);
    EXPECT_FALSE(quiet.bars);
    EXPECT_EQ(quiet.ring, MeetAgentTile::Ring::none);

    HarnessSession& thread = workingThread(session, voice);
    voice.setSpeaking(true);
    EXPECT_EQ(tile.accessibleDescription(), QStringLiteral("speaking"));
    const MeetAgentTile::Look speaking = tile.look(0.35);
    EXPECT_TRUE(speaking.accentRing);
    ASSERT_TRUE(speaking.pulse);
    // 0.35 s is a quarter of the pulse's 1.4 s, which gives 66 * 1.055 = 69.63.
    EXPECT_NEAR(speaking.pulse->diameter, 66 * (1 + 0.22 * 0.25), 1e-9);
    ASSERT_TRUE(speaking.bars);
    EXPECT_NEAR((*speaking.bars)[0], 12, 1e-9);
    EXPECT_EQ(speaking.ring, MeetAgentTile::Ring::none) << "no working ring while it speaks";
    EXPECT_TRUE(tile.animating());

    voice.setSpeaking(false);
    EXPECT_EQ(tile.accessibleDescription(), QStringLiteral("working"));
    const MeetAgentTile::Look working = tile.look(0.3);
    EXPECT_EQ(working.ring, MeetAgentTile::Ring::arc);
    EXPECT_NEAR(working.ringAngle, 90, 1e-9);
    EXPECT_FALSE(working.bars);
    EXPECT_TRUE(tile.animating());

    thread.setBusy(false);
    // The test emits the signal itself after clearing the flag, then lets events run until the
    // session reports that no work is left.
    Q_EMIT thread.changed();
    ASSERT_TRUE(waitUntil([&] { return !session.agentWorking(); }));
    EXPECT_EQ(tile.accessibleDescription(), QStringLiteral("listening"));
    EXPECT_FALSE(tile.animating());
    // A hidden tile must not report a running animation either.
    tile.hide();
    EXPECT_FALSE(tile.animating());
}

TEST_F(MeetTilesTest, UnderReducedMotionTheTileIsStillAndPaintsNoMore)
{
    MeetSession& session = make();
    FakeVoice& voice = started(session);
    MeetAgentTile tile(session, true);
    voice.setSpeaking(true);
    const MeetAgentTile::Look speaking = tile.look(0.35);
    EXPECT_TRUE(speaking.accentRing);
    EXPECT_FALSE(speaking.pulse) << "no pulse ring";
    ASSERT_TRUE(speaking.bars);
    // At 0.35 s a moving tile would have its first bar at 12. The still form keeps all three at 8
    // whatever time is passed in.
    for (const double height : *speaking.bars)
        EXPECT_DOUBLE_EQ(height, 8);
    // The look alone would not show a timer that keeps repainting the same picture, so the paints
    // are counted as well.
    EXPECT_EQ(paintsAtRest(tile, 600).count, 0) << "no timeline runs";
    EXPECT_FALSE(tile.animating());

    // Speech has to end first, because it would hide the working ring that is checked next.
    voice.setSpeaking(false);
    workingThread(session, voice);
    const MeetAgentTile::Look working = tile.look(0.3);
    EXPECT_EQ(working.ring, MeetAgentTile::Ring::dashed);
    EXPECT_DOUBLE_EQ(working.ringDiameter, 76);
    EXPECT_EQ(paintsAtRest(tile, 600).count, 0);
    EXPECT_FALSE(tile.animating());
}

TEST_F(MeetTilesTest, ThePersonsTileShowsTheirInitialsAndWhetherTheyAreMuted)
{
    // Three words show which initials are taken: the first two words give "AK", where first and
    // last would give "AL".
    MeetYouTile tile(true, QStringLiteral("Ada King Lovelace"));
    EXPECT_EQ(tile.initials(), QStringLiteral("AK"));
    EXPECT_EQ(tile.accessibleName(), QStringLiteral("You"));
    tile.setMicOn(false);
    EXPECT_EQ(tile.accessibleName(), QStringLiteral("You, muted"));
    EXPECT_EQ(MeetYouTile(true, QString()).initials(), QStringLiteral("You"));
    // A name of spaces alone holds no word to take a letter from and counts as no name at all.
    EXPECT_EQ(MeetYouTile(true, QStringLiteral("   ")).initials(), QStringLiteral("You"));
    EXPECT_TRUE(hasSymbol(QStringLiteral("mic.slash.fill")));

    // Both tiles side by side, the agent speaking.
    MeetSession& session = make();
    FakeVoice& voice = started(session);
    voice.setSpeaking(true);
    // The row owns both tiles as their parent and is destroyed at the end of the test body, before
    // the fixture and the session the agent's tile refers to.
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    layout->addWidget(new MeetAgentTile(session, true, &row));
    layout->addWidget(new MeetYouTile(false, QStringLiteral("Ada Lovelace"), &row));
    // Two tiles of 200 by 112 with margins and spacing of 12 need 12 + 200 + 12 + 200 + 12 = 436
    // by 12 + 112 + 12 = 136.
    row.resize(436, 136);
    saveWidgetPictures(row, QStringLiteral("meet-tiles"));
}

} // namespace
