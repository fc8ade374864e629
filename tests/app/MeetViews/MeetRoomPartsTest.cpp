/*
 * Checks the smaller parts of the meeting view on their own: the control button, the palette and
 * the notes panel. Buttons are built directly with a motion flag, clicked or pressed, and read
 * back through their size, names and animations. The panel tests share a fixture that ties a real
 * session to a panel, and text moves both ways between them: typing and row buttons change the
 * session, and changes to the session show up in the panel. Panels and buttons that need real
 * input are shown and exposed first.
 */
#include "app/Meet/MeetSession.h"
#include "app/Style/AppPalette.h"
#include "app/Views/Meet/MeetControlButton.h"
#include "app/Views/Meet/MeetNotesPanel.h"
#include "app/Views/Meet/MeetPalette.h"
#include "core/Host/LocalHost.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QSignalSpy>
#include <QVariantAnimation>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace mirovanti {
namespace {

// An empty label gives the 44 by 44 circle and leaves the accessible name and tooltip empty, so
// whoever uses such a button has to name it.
TEST(MeetControlButtonTest, ADisabledButtonRunsNothingAndAnIconOnlyOneIsACircle)
{
    int runs = 0;
    // The last two arguments are the wide form and reduced motion; here a narrow button without
    // animation.
    MeetControlButton button(QStringLiteral("mic"), QString(), MeetControlButton::Style::on, false, true);
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++runs; });
    button.resize(button.sizeHint());
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    EXPECT_EQ(button.size(), QSize(44, 44));
    EXPECT_EQ(button.accessibleName(), QString());
    EXPECT_EQ(button.toolTip(), QString());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    button.setEnabled(false);
    // The click is still sent, but Qt does not pass it to a disabled widget, so the count stays at
    // 1.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
}

// The size hint alone is tested, so neither button is shown: the height stays 44 while the longer
// label adds width.
TEST(MeetControlButtonTest, AWideButtonGrowsWithItsLabel)
{
    MeetControlButton shortOne(QStringLiteral("mic"), QStringLiteral("Mute"), MeetControlButton::Style::on, true, true);
    MeetControlButton longOne(QStringLiteral("mic"), QStringLiteral("Stop sharing browser"), MeetControlButton::Style::on, true, true);
    EXPECT_EQ(shortOne.sizeHint().height(), 44);
    EXPECT_EQ(longOne.sizeHint().height(), 44);
    EXPECT_GT(longOne.sizeHint().width(), shortOne.sizeHint().width());
    EXPECT_EQ(longOne.accessibleName(), QStringLiteral("Stop sharing browser"));
    EXPECT_EQ(longOne.toolTip(), QStringLiteral("Stop sharing browser"));
}

// Compares two buttons that differ in the motion flag alone.
TEST(MeetControlButtonTest, WithMotionAPressShrinksItAndANewStyleFadesIn)
{
    MeetControlButton moving(QStringLiteral("mic"), QStringLiteral("Mute"), MeetControlButton::Style::on, false, false);
    moving.resize(moving.sizeHint());
    moving.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&moving));
    // A press without a release holds the button down, so the shrinking can run to its end.
    QTest::mousePress(&moving, Qt::LeftButton);
    EXPECT_EQ(moving.pressEase().state(), QAbstractAnimation::Running);
    EXPECT_EQ(moving.pressEase().duration(), 100);
    // The exact comparison works because the animation finishes on its end value; a scale still on
    // its way keeps the wait going.
    ASSERT_TRUE(test::waitUntil([&] { return moving.pressScale() == 0.96; }));
    QTest::mouseRelease(&moving, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return moving.pressScale() == 1; }));
    moving.setControlStyle(MeetControlButton::Style::off);
    EXPECT_EQ(moving.styleFade().state(), QAbstractAnimation::Running);
    EXPECT_EQ(moving.styleFade().duration(), 120);

    MeetControlButton still(QStringLiteral("mic"), QStringLiteral("Mute"), MeetControlButton::Style::on, false, true);
    still.resize(still.sizeHint());
    still.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&still));
    QTest::mousePress(&still, Qt::LeftButton);
    // Read with no wait: under reduced motion the scale must not move even while the button is
    // held.
    EXPECT_EQ(still.pressScale(), 1) << "no shrinking under reduced motion";
    QTest::mouseRelease(&still, Qt::LeftButton);
    still.setControlStyle(MeetControlButton::Style::off);
    EXPECT_NE(still.styleFade().state(), QAbstractAnimation::Running) << "the colours switch at once";
    // The style itself has changed, so the missing fade does not mean that the call was ignored.
    EXPECT_EQ(still.controlStyle(), MeetControlButton::Style::off);
}

// The adaptive accent is worked out from the palette passed in, while stage and pointer are fixed
// colours, the same in both appearances.
TEST(MeetPaletteTest, TheAdaptiveAccentFollowsTheAppearance)
{
    EXPECT_EQ(MeetPalette::accentTextAdaptive(appPalette(ColorScheme::dark)).name(), QStringLiteral("#6ee7b7"));
    EXPECT_EQ(MeetPalette::accentTextAdaptive(appPalette(ColorScheme::light)).name(), QStringLiteral("#059669"));
    EXPECT_EQ(MeetPalette::stage.name(), QStringLiteral("#0e0f11"));
    EXPECT_EQ(MeetPalette::pointer.name(), QStringLiteral("#e08a6b"));
}

// Each test gets a fresh session in a temporary folder and a shown panel under reduced motion; a
// test about motion swaps in its own panel.
class MeetNotesPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        project.name = QStringLiteral("Atlas");
        project.path = dir.path();
        // The meetings folder is named here but not made yet, which the test of a failed save
        // depends on.
        session = std::make_unique<MeetSession>(project,
            LocalHost::sharedHost(), true, std::nullopt,
            MeetStore { dir.path() + QStringLiteral("/meetings") });
        panel = std::make_unique<MeetNotesPanel>(*session, true);
        panel->resize(380, 420);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }

    // Gives the button of the given name in the row-th visible row, counting from 0, or null past
    // the end. Hidden buttons are skipped, so the index moves up as rows go: after row 0 is added,
    // the next suggestion is row 0.
    QAbstractButton* rowButton(const char* name, int row)
    {
        const QList<QAbstractButton*> buttons = panel->findChildren<QAbstractButton*>(QString::fromLatin1(name));
        QList<QAbstractButton*> shown;
        for (QAbstractButton* button : buttons)
            if (button->isVisibleTo(panel.get()))
                shown << button;
        return row < shown.size() ? shown[row] : nullptr;
    }

    // Members are destroyed in reverse order: the panel, which was given a reference to the
    // session, goes before it, and the folder goes last.
    QTemporaryDir dir;
    Project project;
    std::unique_ptr<MeetSession> session;
    std::unique_ptr<MeetNotesPanel> panel;
};

TEST_F(MeetNotesPanelTest, EmptyNotesShowThePlaceholderAndDisableTheMenuItems)
{
    EXPECT_EQ(panel->editor()->placeholderText(), QStringLiteral("Write meeting notes…"));
    EXPECT_FALSE(panel->copyAction()->isEnabled());
    EXPECT_FALSE(panel->clearAction()->isEnabled());

    panel->editor()->setFocus();
    // Two spaces already count as notes: nothing is trimmed, so the menu items come on, and the
    // copy below keeps the leading spaces.
    QTest::keyClicks(panel->editor(), QStringLiteral("  "));
    EXPECT_EQ(session->notes(), QStringLiteral("  "));
    EXPECT_TRUE(panel->copyAction()->isEnabled());
    EXPECT_TRUE(panel->clearAction()->isEnabled());

    QTest::keyClicks(panel->editor(), QStringLiteral("Ship it"));
    panel->copyAction()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("  Ship it"));
    panel->clearAction()->trigger();
    EXPECT_EQ(session->notes(), QString());
    EXPECT_EQ(panel->editor()->toPlainText(), QString());
    EXPECT_FALSE(panel->copyAction()->isEnabled());
}

// Three suggestions go through the three ways out: added after plain text, added after a line
// break, and dismissed.
TEST_F(MeetNotesPanelTest, SuggestionsAreAddedIntoTheNotesOrDismissed)
{
    // Only the first letter of the source is raised and the rest is kept: voice and Voice both
    // give Voice, VOICE stays. An empty source leaves just the colon and the quote.
    EXPECT_EQ(MeetNotesPanel::suggestionText(QStringLiteral("voice"), QStringLiteral("X")), QStringLiteral("Voice: “X”"));
    EXPECT_EQ(MeetNotesPanel::suggestionText(QStringLiteral("Voice"), QStringLiteral("X")), QStringLiteral("Voice: “X”"));
    EXPECT_EQ(MeetNotesPanel::suggestionText(QStringLiteral("VOICE"), QStringLiteral("X")), QStringLiteral("VOICE: “X”"));
    EXPECT_EQ(MeetNotesPanel::suggestionText(QString(), QStringLiteral("X")), QStringLiteral(": “X”"));

    session->setNotes(QStringLiteral("a"));
    session->proposeNote(QStringLiteral("X"), QStringLiteral("voice"));
    session->proposeNote(QStringLiteral("Y"), QStringLiteral("voice"));
    session->proposeNote(QStringLiteral("Z"), QStringLiteral("voice"));
    EXPECT_EQ(panel->suggestionTexts(),
        (QStringList { QStringLiteral("Voice: “X”"), QStringLiteral("Voice: “Y”"), QStringLiteral("Voice: “Z”") }));

    QTest::mouseClick(rowButton("meet-note-add", 0), Qt::LeftButton);
    // The suggestion goes on a line of its own, so a break is put between a and X.
    EXPECT_EQ(session->notes(), QStringLiteral("a\nX"));
    EXPECT_EQ(panel->editor()->toPlainText(), QStringLiteral("a\nX"));

    // Now the notes already end in a break, so adding Y must not put in a second one and leave an
    // empty line. The notes are replaced, but suggestions Y and Z remain.
    session->setNotes(QStringLiteral("a\n"));
    ASSERT_NE(rowButton("meet-note-add", 0), nullptr);
    QTest::mouseClick(rowButton("meet-note-add", 0), Qt::LeftButton);
    EXPECT_EQ(session->notes(), QStringLiteral("a\nY"));

    // Z is the last one left, so row 0 is Z; dismissing it leaves the notes as they were.
    QTest::mouseClick(rowButton("meet-note-dismiss", 0), Qt::LeftButton);
    EXPECT_TRUE(session->suggestedNotes().isEmpty());
    EXPECT_EQ(session->notes(), QStringLiteral("a\nY"));
    EXPECT_TRUE(panel->suggestionTexts().isEmpty());
}

TEST_F(MeetNotesPanelTest, ALongNoticeShowsThreeLinesAtMost)
{
    EXPECT_FALSE(panel->notice()->isVisibleTo(panel.get()));
    // A file where the meetings folder goes: saving fails, and says so.
    QFile blocker(dir.path() + QStringLiteral("/meetings"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Leaving a started meeting is what makes the session save, and the file in the folder's place
    // makes that fail.
    session->start();
    session->leave();
    ASSERT_TRUE(panel->notice()->isVisibleTo(panel.get()));
    EXPECT_TRUE(panel->notice()->text().startsWith(QStringLiteral("Could not save the meeting notes: ")));
    session->setNotes(QStringLiteral("Decided: ship on Friday.\nAsk Dana about the release notes."));
    session->proposeNote(QStringLiteral("Ship Friday"), QStringLiteral("voice"));
    session->proposeNote(QStringLiteral("Tell the team about the new build"), QStringLiteral("voice"));
    test::saveWidgetPictures(*panel, QStringLiteral("meet-notes-panel"));
    // A narrow panel would wrap the message over many lines. Processing events lets the new width
    // reach the layout before the height is measured.
    panel->resize(160, 420);
    QApplication::processEvents();
    EXPECT_LE(panel->notice()->height(), QFontMetrics(panel->notice()->font()).lineSpacing() * 3);
}

TEST_F(MeetNotesPanelTest, WithMotionSuggestionsSlideInAndOut)
{
    // Replaces the fixture's still panel with a moving one over the same session.
    panel = std::make_unique<MeetNotesPanel>(*session, false);
    panel->resize(380, 420);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    session->proposeNote(QStringLiteral("X"), QStringLiteral("voice"));
    QVariantAnimation* coming = panel->suggestionMotion(0);
    ASSERT_NE(coming, nullptr);
    EXPECT_EQ(coming->duration(), 250);
    // The animation is deleted when it ends, so its destruction marks the end; the spy is set up
    // while it still runs. The wait returns at once on the signal, and 15000 is only its upper
    // limit.
    QSignalSpy cameIn(coming, &QObject::destroyed);
    ASSERT_TRUE(cameIn.wait(15000));
    EXPECT_EQ(panel->suggestionMotion(0), nullptr);

    QTest::mouseClick(rowButton("meet-note-dismiss", 0), Qt::LeftButton);
    // The row stays on screen while it slides out, yet it is gone from the texts at once, and
    // suggestionMotion(0) still finds its animation.
    EXPECT_TRUE(panel->suggestionTexts().isEmpty()) << "a row going out is no suggestion";
    QVariantAnimation* going = panel->suggestionMotion(0);
    ASSERT_NE(going, nullptr);
    QSignalSpy wentOut(going, &QObject::destroyed);
    ASSERT_TRUE(wentOut.wait(15000));
    // Polled, since the row may be cleared away slightly later than its animation.
    ASSERT_TRUE(test::waitUntil([&] { return panel->suggestionMotion(0) == nullptr; }));
}

// No animation exists at either end, and the null button proves that the row itself went within
// the click.
TEST_F(MeetNotesPanelTest, UnderReducedMotionAnAcceptedSuggestionGoesAtOnce)
{
    session->proposeNote(QStringLiteral("X"), QStringLiteral("voice"));
    EXPECT_EQ(panel->suggestionMotion(0), nullptr);
    QTest::mouseClick(rowButton("meet-note-add", 0), Qt::LeftButton);
    EXPECT_EQ(panel->suggestionMotion(0), nullptr);
    EXPECT_EQ(rowButton("meet-note-add", 0), nullptr);
}

} // namespace
} // namespace mirovanti
