/*
 * Checks the lobby shown before a meeting: its layout at many window sizes, its key notice and
 * controls, its recent meetings, its entrance and its moving illustration. The fixture builds a
 * state from a fake key storage and a store of defaults, lays a view over it in show(), and
 * collects the choices and key clicks the view reports. Tests of motion switch the desktop's
 * effects on for their own duration, since the lobby keeps still without them. The painting tests
 * watch paint events while real time passes, so they check how much is repainted as well as how
 * often.
 */
#include "app/Style/AppPalette.h"
#include "app/Views/Meet/MeetEntrance.h"
#include "app/Views/Meet/MeetLobbyArt.h"
#include "app/Views/Meet/MeetLobbyView.h"
#include "app/Views/Meet/MeetTiles.h"
#include "app/Widgets/WorkingRing.h"
#include "core/Foundation/Defaults.h"
#include "tests/support/FakeKeyStorage.h"
#include "tests/support/PaintCount.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace mirovanti {
namespace {

using test::FakeKeyStorage;

// A label counts when nothing between it and the root hides it, so the texts of a hidden notice
// are left out, whatever the state of the root itself.
QStringList labelTexts(const QWidget& root)
{
    QStringList texts;
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisibleTo(&root))
            texts << label->text();
    return texts;
}

// Motion as a desktop that allows it, for the life of the value.
struct MotionAllowed {
    // The member below is initialised before this body runs, so it has kept the old setting by the
    // time it is overwritten.
    MotionAllowed() { QApplication::setEffectEnabled(Qt::UI_General, true); }
    ~MotionAllowed() { QApplication::setEffectEnabled(Qt::UI_General, was); }
    bool was = QApplication::isEffectEnabled(Qt::UI_General);
};

// Null means either no effect at all or an effect of another kind, so a non-null result proves the
// widget takes part in the entrance.
MeetEntranceEffect* entranceOf(const QWidget* widget)
{
    return dynamic_cast<MeetEntranceEffect*>(widget->graphicsEffect());
}

// Hidden labels are found too, the first match wins, and null means there is none, so callers
// assert on the result before using it.
QLabel* labelWith(const QWidget& root, const QString& text)
{
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->text() == text)
            return label;
    return nullptr;
}

// Counts the descendants alone; an effect on the root itself would not show.
int effectsUnder(const QWidget& root)
{
    int count = 0;
    for (const QWidget* widget : root.findChildren<QWidget*>())
        count += widget->graphicsEffect() ? 1 : 0;
    return count;
}

// An animation that has already ended would never signal again, so it is answered at once instead
// of waiting out the 15 seconds. One that is paused or was never started gets the same quick true,
// so a test that needs the run itself checks for Running first.
bool waitFor(QVariantAnimation& animation)
{
    if (animation.state() != QAbstractAnimation::Running)
        return true;
    QSignalSpy finished(&animation, &QAbstractAnimation::finished);
    return finished.wait(15000);
}

class MeetLobbyViewTest : public ::testing::Test {
protected:
    // The microphone choice is written to these defaults when it is flipped. Left over from
    // another test, it would open the next lobby muted.
    void SetUp() override { test::clearDefaults(defaults); }

    // A lobby in a window of the size, its key read once.
    MeetLobbyView& show(int width, int height, bool key, bool forceReduceMotion = true)
    {
        // Passing false does not take away a key stored by an earlier call, so a test that needs
        // both lobbies shows the one without a key first. The reference returned by an earlier
        // call is dead after the next one, because the old view is destroyed here.
        if (key)
            keys->set(QStringLiteral("AIza-test"));
        // The lobby shown before reads its state: it goes first.
        lobby.reset();
        state = std::make_unique<MeetLobbyState>(project.id, keys, defaults);
        // The key is known before the view is built, so the lobby comes up with its enter button
        // already on or off and does not change under the test.
        const QFuture<void> read = state->refreshKey();
        EXPECT_TRUE(test::waitUntil([&] { return read.isFinished(); }));
        lobby = std::make_unique<MeetLobbyView>(project, *state, [this](MeetLobbyChoice choice) { entered << choice; },
            forceReduceMotion);
        // Both the button of the notice and the link for changing a key end up in this one
        // counter.
        lobby->addKey = [this] { ++addKeyClicks; };
        lobby->resize(width, height);
        lobby->show();
        // Sizes, scroll bars and the entrance are real only once the window is on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(lobby.get()));
        return *lobby;
    }

    Project project = [] {
        Project p;
        p.name = QStringLiteral("Atlas");
        return p;
    }();
    Defaults defaults {QStringLiteral("test.meetLobbyView")};
    // Shared with the state, so a test can store a key later and have the state read it again.
    std::shared_ptr<FakeKeyStorage> keys = std::make_shared<FakeKeyStorage>();
    std::unique_ptr<MeetLobbyState> state;
    // Declared after the state it refers to, so it is destroyed before it.
    std::unique_ptr<MeetLobbyView> lobby;
    QList<MeetLobbyChoice> entered;
    int addKeyClicks = 0;
};

TEST_F(MeetLobbyViewTest, TheContentWidthFollowsTheLobbysBetweenItsBounds)
{
    // The content keeps margins of 40 on both sides: 640 - 80 = 560 and 840 - 80 = 760. At 2000
    // the rest would be 1920, and the upper bound of 1000 holds. Illustration, a gap of 40 and the
    // text column must add up to that width exactly, with no pixel lost to rounding.
    const struct { int width; int content; } cases[] = { { 640, 560 }, { 840, 760 }, { 2000, 1000 } };
    for (const auto& each : cases) {
        MeetLobbyView& view = show(each.width, 1400, true);
        EXPECT_EQ(view.content()->width() - 80, each.content) << each.width;
        EXPECT_TRUE(view.art()->isVisible()) << each.width;
        EXPECT_EQ(view.art()->width() + 40 + view.textColumn()->width(), each.content) << each.width;
    }
    // Narrower, the illustration gives way and the texts take the width; past their least, the lobby scrolls.
    for (const auto& each : { std::pair { 600, 520 }, { 500, 420 }, { 300, 300 } }) {
        // Without the illustration the column has the full width: 600 - 80 = 520 and 500 - 80 =
        // 420. At 300 only 220 would be left, so the least width of 300 wins and the content
        // becomes wider than its window.
        MeetLobbyView& view = show(each.first, 1400, true);
        EXPECT_FALSE(view.art()->isVisible()) << each.first;
        EXPECT_EQ(view.textColumn()->width(), each.second) << each.first;
        EXPECT_EQ(view.content()->width() - 80, each.second) << each.first;
    }
    // Of 760, the gap takes 40 and the other 720 are split 11 to 10: 720 * 11 / 21 = 377.14 for
    // the illustration and 342.86 for the texts.
    EXPECT_NEAR(MeetLobbyView::artWidth(760), 377.14, 0.01);
    EXPECT_NEAR(760 - 40 - MeetLobbyView::artWidth(760), 342.86, 0.01);
    MeetLobbyView& view = show(840, 1400, true);
    // Widgets have whole pixels, hence the tolerance of 1 against the exact split.
    EXPECT_NEAR(view.art()->width(), 377.14, 1);
    EXPECT_NEAR(view.textColumn()->width(), 342.86, 1);
}

TEST_F(MeetLobbyViewTest, AShortLobbyScrollsAndATallOneIsCentred)
{
    MeetLobbyView& tall = show(900, 1400, true);
    EXPECT_FALSE(tall.scrollArea()->isVisible());
    // With room enough the content is a direct child of the lobby and is centred by its position.
    // When it does not fit, the same widget moves into the scroll area, so its parent depends on
    // the height.
    EXPECT_EQ(tall.content()->parentWidget(), &tall);
    EXPECT_NEAR(tall.content()->y(), (1400 - tall.content()->height()) / 2, 1);
    EXPECT_NEAR(tall.content()->x(), (900 - tall.content()->width()) / 2, 1);

    MeetLobbyView& shortOne = show(900, 300, true);
    EXPECT_TRUE(shortOne.scrollArea()->isVisible());
    EXPECT_EQ(shortOne.scrollArea()->widget(), shortOne.content());
    EXPECT_GT(shortOne.scrollArea()->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(shortOne.scrollArea()->horizontalScrollBar()->isVisible()) << "wide enough: only up and down";

    // The least window with the sidebar open: the texts alone, whole, scrolled only up and down.
    MeetLobbyView& narrow = show(600, 539, true);
    ASSERT_TRUE(narrow.scrollArea()->isVisible());
    EXPECT_EQ(narrow.scrollArea()->widget(), narrow.content());
    EXPECT_FALSE(narrow.scrollArea()->horizontalScrollBar()->isVisible()) << "the lobby scrolls sideways";
    // The column lies inside the content, which the scroll area moves about, so its place is taken
    // in the viewport's coordinates before it is compared with the edges.
    const QRect column(narrow.textColumn()->mapTo(narrow.scrollArea()->viewport(), QPoint(0, 0)),
        narrow.textColumn()->size());
    EXPECT_GE(column.left(), 0);
    EXPECT_LE(column.right(), narrow.scrollArea()->viewport()->width()) << "the texts are cut at the right";
    test::saveWidgetPictures(narrow, QStringLiteral("meet-lobby-narrow"));
    // Narrower than the texts' least width, it scrolls sideways rather than cut them.
    MeetLobbyView& narrowest = show(300, 539, true);
    QScrollBar* across = narrowest.scrollArea()->horizontalScrollBar();
    EXPECT_TRUE(across->isVisible()) << "the person can reach what lies past the edge";
    // The texts' least 300 and the margins make the content 380 wide, so in a window of 300 at
    // least 80 pixels must be reachable by scrolling.
    EXPECT_EQ(across->maximum(), narrowest.content()->width() - narrowest.scrollArea()->viewport()->width());
}

TEST_F(MeetLobbyViewTest, WithoutAKeyEnteringIsOffAndTheNoticeLeadsToTheVoiceSettings)
{
    MeetLobbyView& view = show(1100, 900, false);
    const QStringList texts = labelTexts(view);
    for (const char* text : { "Meet · Atlas", "Meet with your agent", "Talk it through", "It shows you",
             "Nothing gets lost", "Gemini API key needed for voice", "RECENT", "No meetings yet" })
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    EXPECT_FALSE(view.enterButton()->isEnabled());
    EXPECT_TRUE(view.keyNotice()->isVisible());

    // Both ways in are tried, the Return key and the button, for the key could get past a button
    // that is merely disabled.
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::mouseClick(view.enterButton(), Qt::LeftButton);
    EXPECT_TRUE(entered.isEmpty());

    auto* addKey = view.findChild<QAbstractButton*>(QStringLiteral("meet-add-key"));
    ASSERT_NE(addKey, nullptr);
    EXPECT_EQ(addKey->text(), QStringLiteral("Add Gemini API key"));
    // The text's own width plus at least 24 pixels, so a longer label or another font cannot run
    // into the frame.
    EXPECT_GE(addKey->width(), addKey->fontMetrics().horizontalAdvance(addKey->text()) + 24) << "room inside its frame";
    QTest::mouseClick(addKey, Qt::LeftButton);
    EXPECT_EQ(addKeyClicks, 1);

    // The microphone works without a key.
    QTest::mouseClick(view.micButton(), Qt::LeftButton);
    // The microphone starts on, so a single click leads to the muted text.
    EXPECT_EQ(view.hint()->text(), QStringLiteral("You'll join muted · The agent hears the whole call"));
}

// The button's name, tooltip and hint have to change together, since each tells the person the
// state in its own way. Two entries are made with a flip between them, and the list must show
// false and then true: the choice is handed over by value at the moment of entering, so the later
// flip leaves the first entry alone.
TEST_F(MeetLobbyViewTest, TheMicrophoneButtonFlipsTheChoiceAndEnteringTakesItsValueOfThatMoment)
{
    MeetLobbyView& view = show(1100, 900, true);
    EXPECT_FALSE(view.keyNotice()->isVisible());
    EXPECT_TRUE(view.enterButton()->isEnabled());
    auto* enter = view.findChild<QAbstractButton*>(QStringLiteral("meet-enter"));
    EXPECT_EQ(enter, view.enterButton());
    EXPECT_EQ(view.micButton()->accessibleName(), QStringLiteral("Microphone on"));
    EXPECT_EQ(view.micButton()->toolTip(), QStringLiteral("Join with the microphone on"));
    EXPECT_EQ(view.hint()->text(), QStringLiteral("Microphone on · The agent hears the whole call"));

    QTest::mouseClick(view.micButton(), Qt::LeftButton);
    EXPECT_EQ(view.micButton()->accessibleName(), QStringLiteral("Microphone off"));
    EXPECT_EQ(view.micButton()->toolTip(), QStringLiteral("Join muted"));
    EXPECT_EQ(view.hint()->text(), QStringLiteral("You'll join muted · The agent hears the whole call"));
    // The click alone stores the choice; it does not wait for the person to enter.
    EXPECT_EQ(defaults.storedBool(MeetLobbyState::micOnKey), false);

    QTest::mouseClick(enter, Qt::LeftButton);
    QTest::mouseClick(view.micButton(), Qt::LeftButton);
    view.setFocus();
    // The second entry uses Return, so the key is shown to work when the button is enabled, and to
    // pass the same choice.
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_EQ(entered.size(), 2);
    EXPECT_FALSE(entered[0].micOn);
    EXPECT_TRUE(entered[1].micOn);
}

TEST_F(MeetLobbyViewTest, WithAKeySavedTheLobbyKeepsAWayBackToIt)
{
    MeetLobbyView& noKey = show(1100, 900, false);
    EXPECT_FALSE(noKey.changeKey()->isVisible()) << "the notice offers to add one instead";

    MeetLobbyView& withKey = show(1100, 900, true);
    ASSERT_TRUE(withKey.changeKey()->isVisible());
    // The label holds rich text with a link, so its text is compared in part, with the closing
    // tag.
    EXPECT_TRUE(withKey.changeKey()->text().contains(QStringLiteral(">Change Gemini API key</a>")));
    // A click without a position lands in the middle of the label, so the link has to lie there
    // for the counter to rise.
    QTest::mouseClick(withKey.changeKey(), Qt::LeftButton);
    EXPECT_EQ(addKeyClicks, 1);
    test::saveWidgetPictures(withKey, QStringLiteral("meet-lobby-change-key"));
}

TEST_F(MeetLobbyViewTest, TheRecentSectionListsItsRowsInOrder)
{
    MeetLobbyView& view = show(1100, 900, true);
    EXPECT_EQ(view.recentLines(), QStringList { QStringLiteral("No meetings yet") });
    QList<MeetRecentRow> rows;
    const QDateTime now = QDateTime::currentDateTime();
    // The durations are seconds, 120 for the first row up to 600 for the fifth, which gives the 2
    // and 10 minutes expected below. Each row's number is also its count of tasks, so a mixed-up
    // order would show in the detail as well as in the title.
    for (int i = 0; i < 5; ++i)
        rows.append({ QString::number(i), QStringLiteral("Meeting %1").arg(i), now, 120.0 * (i + 1), i });
    state->setRecent(rows);
    // Read straight after setRecent(): the view has to follow the state without waiting for the
    // event loop.
    const QStringList lines = view.recentLines();
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("Meeting 0 Today · 2 min · 0 tasks"));
    EXPECT_EQ(lines[4], QStringLiteral("Meeting 4 Today · 10 min · 4 tasks"));
}

TEST_F(MeetLobbyViewTest, WithMotionTheContentFadesInTheRowsSlideAndTheLinesFollow)
{
    // Two things must agree before the lobby moves: the desktop allows effects, and the caller
    // does not force stillness, which is the last argument of show() here.
    MotionAllowed motion;
    ASSERT_FALSE(reduceMotion());
    MeetLobbyView& view = show(1100, 900, true, false);
    ASSERT_EQ(view.entrance().state(), QAbstractAnimation::Running);
    // The illustration keeps no layer: its orb blends onto the card.
    EXPECT_EQ(view.art()->graphicsEffect(), nullptr);
    auto* title = labelWith(view, QStringLiteral("Meet with your agent"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(entranceOf(title), nullptr);
    QWidget* lastRow = nullptr;
    // The row is known by its accessible name, and only direct children are searched, so what is
    // found is the row itself and not something inside it.
    for (QWidget* widget : view.textColumn()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (widget->accessibleName().startsWith(QStringLiteral("Nothing gets lost")))
            lastRow = widget;
    ASSERT_NE(lastRow, nullptr);
    ASSERT_NE(entranceOf(lastRow), nullptr);
    // Lines that arrive while it runs come in with it.
    state->setRecent({ { QStringLiteral("a"), QStringLiteral("Release plan"), QDateTime::currentDateTime(), 720, 3 } });
    // A widget counts if it belongs to the new meeting and also carries an entrance effect. The
    // result must be exactly 1, so the line is neither left out nor wrapped twice.
    int lines = 0;
    for (QWidget* widget : view.textColumn()->findChildren<QWidget*>())
        lines += widget->accessibleName().startsWith(QStringLiteral("Release plan")) && entranceOf(widget) ? 1 : 0;
    EXPECT_EQ(lines, 1);

    ASSERT_TRUE(waitFor(view.entrance()));
    // The effects have to be gone, not just finished: a graphics effect that stays has its widget
    // drawn through an extra layer at every paint.
    EXPECT_EQ(effectsUnder(view), 0);
    EXPECT_EQ(view.content()->layout()->contentsMargins(), QMargins(40, 40, 40, 40));
    // Settled, the texts and controls paint nothing (only the illustration moves).
    const test::PaintsAtRest paints = test::paintsAtRest(view, 1000, view.textColumn());
    EXPECT_EQ(paints.count, 0) << paints.describe().toStdString();

    // It plays once: showing the lobby again starts nothing.
    view.hide();
    view.show();
    EXPECT_NE(view.entrance().state(), QAbstractAnimation::Running);
}

// The view is built by hand, because show() waits for the window to be exposed and the first
// frames would be over by then. Here no event loop runs between showing and checking, so the
// values are those of the start.
TEST_F(MeetLobbyViewTest, TheEntranceStartsHiddenAndLowered)
{
    MotionAllowed motion;
    state = std::make_unique<MeetLobbyState>(project.id, keys, defaults);
    MeetLobbyView view(project, *state, [](MeetLobbyChoice) {}, false);
    view.resize(1100, 900);
    view.show();
    // Showing starts it at its first frame, before anything is drawn.
    ASSERT_EQ(view.entrance().state(), QAbstractAnimation::Running);
    auto* title = labelWith(view, QStringLiteral("Meet with your agent"));
    ASSERT_NE(entranceOf(title), nullptr);
    EXPECT_EQ(entranceOf(title)->opacity(), 0);
    // At rest the margins are 40 all round. The start adds 10 at the top and takes 10 from the
    // bottom, which lowers the content while the sum of 80, and with it the height the layout
    // needs, stays the same.
    EXPECT_EQ(view.content()->layout()->contentsMargins(), QMargins(40, 50, 40, 30));
    EXPECT_EQ(entranceOf(view.enterButton())->opacity(), 0);
    // The rows also come in from the side, starting 8 pixels to the right of their place.
    for (QWidget* widget : view.textColumn()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (widget->accessibleName().startsWith(QStringLiteral("It shows you")))
            EXPECT_EQ(entranceOf(widget)->shift(), QPointF(8, 0));
    EXPECT_EQ(view.art()->graphicsEffect(), nullptr);
}

TEST_F(MeetLobbyViewTest, UnderReducedMotionNothingAnimates)
{
    // Stillness has two sources, and each is tried with the other absent. The optional value ends
    // with each pass, so the desktop's setting is restored before the second.
    for (const bool forced : { true, false }) {
        // Forced by the caller with the desktop allowing motion, or asked by the desktop.
        std::optional<MotionAllowed> motion;
        if (forced)
            motion.emplace();
        // reduceMotion() knows the desktop's setting alone, not the caller's wish. The second pass
        // depends on the test environment having effects off, and this line stops the test if that
        // is not so.
        ASSERT_EQ(reduceMotion(), !forced);
        MeetLobbyView& view = show(1100, 900, true, forced);
        EXPECT_NE(view.entrance().state(), QAbstractAnimation::Running) << forced;
        EXPECT_EQ(effectsUnder(view), 0) << forced;
        EXPECT_EQ(view.content()->layout()->contentsMargins(), QMargins(40, 40, 40, 40));
        // The accessor gives a more general button type; the cast relies on the lobby building it
        // as a MeetPressButton, whose scale and easing are needed here.
        auto* mic = static_cast<MeetPressButton*>(view.micButton());
        QTest::mousePress(mic, Qt::LeftButton);
        EXPECT_NE(mic->easing().state(), QAbstractAnimation::Running) << forced;
        // With motion a press shrinks the button to 0.98; here it must keep its full size even
        // while held down.
        EXPECT_EQ(mic->shownScale(), 1.0) << forced;
        QTest::mouseRelease(mic, Qt::LeftButton);
        // The whole view is watched this time, illustration included, because under reduced motion
        // that has to stand still too.
        const test::PaintsAtRest paints = test::paintsAtRest(view, 500);
        EXPECT_EQ(paints.count, 0) << paints.describe().toStdString();
    }
}

// Placing the column asks its layout again, and a column's layout request placed it: the two kept each
// other going for as long as the lobby was shown, a core busy measuring texts with nothing painted.
TEST_F(MeetLobbyViewTest, AtRestNothingAsksForALayout)
{
    MeetLobbyView& view = show(1100, 900, false);
    (void)test::paintsAtRest(view, 100);
    // A filter on the application sees the events of every object on this thread, so the layout
    // requests of the view and of anything below it can be counted without touching each widget.
    struct LayoutRequests : QObject {
        QWidget* root;
        int count = 0;
        explicit LayoutRequests(QWidget* root) : root(root) { qApp->installEventFilter(this); }
        ~LayoutRequests() override { qApp->removeEventFilter(this); }
        bool eventFilter(QObject* object, QEvent* event) override
        {
            // The check for a widget comes before the cast, since events for plain objects pass
            // through here as well.
            if (event->type() == QEvent::LayoutRequest && object->isWidgetType()
                && (object == root || root->isAncestorOf(static_cast<QWidget*>(object))))
                ++count;
            // Nothing is held back: the requests are counted and then still take their normal
            // course, or the layout under test would be a different one.
            return false;
        }
    } requests(&view);
    QTest::qWait(500);
    EXPECT_EQ(requests.count, 0);
    // A change of the column's texts still places it: the hint grows a line at a narrow width.
    view.resize(700, 900);
    // Layout requests are posted, not handled on the spot, so the loop has to run once before the
    // column has its new height.
    QApplication::processEvents();
    // The texts wrap, so the right height depends on the width. Comparing with what the layout
    // asks for at this width avoids a fixed number that would change with the font.
    EXPECT_EQ(view.textColumn()->height(), view.textColumn()->layout()->heightForWidth(view.textColumn()->width()));
}

TEST_F(MeetLobbyViewTest, APressShrinksTheButtonAndEnablingLiftsItsDimmingEased)
{
    MotionAllowed motion;
    MeetLobbyView& view = show(1100, 900, false, false);
    // The entrance is let out first, so that the easings measured below are the buttons' own.
    ASSERT_TRUE(waitFor(view.entrance()));
    auto* enter = static_cast<MeetPressButton*>(view.enterButton());
    auto* mic = static_cast<MeetPressButton*>(view.micButton());
    // Disabled before it came on screen: dimmed at once.
    EXPECT_EQ(enter->shownOpacity(), 0.45);

    QTest::mousePress(mic, Qt::LeftButton);
    EXPECT_EQ(mic->easing().state(), QAbstractAnimation::Running);
    // Checked before the event loop has run on: the easing has begun but cannot have arrived, so a
    // jump straight to 0.98 would fail here.
    EXPECT_GT(mic->shownScale(), 0.98);
    ASSERT_TRUE(waitFor(mic->easing()));
    EXPECT_DOUBLE_EQ(mic->shownScale(), 0.98);
    QTest::mouseRelease(mic, Qt::LeftButton);
    EXPECT_EQ(mic->easing().state(), QAbstractAnimation::Running);
    ASSERT_TRUE(waitFor(mic->easing()));
    EXPECT_DOUBLE_EQ(mic->shownScale(), 1.0);

    // The key is stored behind the lobby's back and the state reads it again, so the same view
    // goes from disabled to enabled while it is on screen.
    keys->set(QStringLiteral("AIza-test"));
    const QFuture<void> read = state->refreshKey();
    // Waits for both, since the read being finished does not by itself say that the button has
    // heard of it.
    ASSERT_TRUE(test::waitUntil([&] { return read.isFinished() && enter->isEnabled(); }));
    EXPECT_EQ(enter->easing().state(), QAbstractAnimation::Running);
    EXPECT_LT(enter->shownOpacity(), 1.0);
    ASSERT_TRUE(waitFor(enter->easing()));
    EXPECT_DOUBLE_EQ(enter->shownOpacity(), 1.0);

    QTest::mouseMove(enter);
    // The hover has to reach the button before its easing is waited for; otherwise waitFor() would
    // find nothing running and return at once.
    ASSERT_TRUE(test::waitUntil([&] { return enter->underMouse(); }));
    ASSERT_TRUE(waitFor(enter->easing()));
    EXPECT_DOUBLE_EQ(enter->shownLift(), 1.0);
}

// Nothing is compared here: the pictures are saved for a person to look at. The rows are an hour,
// a day and 40 days old, so the different forms of the date can be seen side by side.
TEST_F(MeetLobbyViewTest, Pictures)
{
    MeetLobbyView& noKey = show(1100, 640, false);
    const QDateTime now = QDateTime::currentDateTime();
    state->setRecent({ { QStringLiteral("a"), QStringLiteral("Release plan"), now.addSecs(-3600), 720, 3 },
        { QStringLiteral("b"), QStringLiteral("Bug triage"), now.addDays(-1), 1500, 1 },
        { QStringLiteral("c"), QStringLiteral("Kick-off"), now.addDays(-40), 2400, 0 } });
    test::saveWidgetPictures(noKey, QStringLiteral("meet-lobby-no-key"));
    MeetLobbyView& withKey = show(900, 640, true);
    test::saveWidgetPictures(withKey, QStringLiteral("meet-lobby-key"));

    // With motion: held a fifth of a second into its entrance, then settled.
    MotionAllowed motion;
    MeetLobbyView& entering = show(1100, 640, false, false);
    state->setRecent({ { QStringLiteral("a"), QStringLiteral("Release plan"), now.addSecs(-3600), 720, 3 } });
    // Paused and set to 200 ms by hand, so the picture shows the same moment however slow the
    // machine is.
    entering.entrance().pause();
    entering.entrance().setCurrentTime(200);
    test::saveWidgetPictures(entering, QStringLiteral("meet-lobby-entering"));
    // Has to come before the wait, because waitFor() takes a paused animation for a finished one.
    entering.entrance().resume();
    ASSERT_TRUE(waitFor(entering.entrance()));
    test::saveWidgetPictures(entering, QStringLiteral("meet-lobby-entered"));
}

TEST(MeetLobbyTexts, RecentDetail)
{
    // Zone and current time are both passed in, so the day boundaries are those of this zone and
    // not of the machine running the test.
    const QTimeZone zone(QByteArrayLiteral("Europe/Berlin"));
    const QDateTime now(QDate(2025, 6, 10), QTime(15, 0), zone);
    // Days go by the calendar, not by 24 hours: midnight of the same date is today, and one minute
    // earlier is yesterday. The year is added only when it differs from the current one. Minutes
    // are rounded with halves going up, so 89 s gives 1, 90 s gives 2 and 150 s gives 3. They
    // never fall below 1, which also covers a duration of 0 and one that is not a number.
    const struct { QDateTime date; double duration; qint64 tasks; const char* text; } cases[] = {
        { QDateTime(QDate(2025, 6, 10), QTime(0, 0), zone), 720, 3, "Today · 12 min · 3 tasks" },
        { QDateTime(QDate(2025, 6, 9), QTime(23, 59), zone), 20, 1, "Yesterday · 1 min · 1 task" },
        { QDateTime(QDate(2025, 3, 4), QTime(9, 0), zone), 1500, 0, "Mar 4 · 25 min · 0 tasks" },
        { QDateTime(QDate(2024, 3, 4), QTime(9, 0), zone), 60, 2, "Mar 4, 2024 · 1 min · 2 tasks" },
        { now, 0, 0, "Today · 1 min · 0 tasks" },
        { now, 89, 0, "Today · 1 min · 0 tasks" },
        { now, 90, 0, "Today · 2 min · 0 tasks" },
        { now, 150, 0, "Today · 3 min · 0 tasks" },
        { now, std::nan(""), 0, "Today · 1 min · 0 tasks" },
    };
    for (const auto& each : cases)
        EXPECT_EQ(MeetLobbyView::recentDetail({ QStringLiteral("x"), QStringLiteral("T"), each.date, each.duration,
                      each.tasks }, now, zone),
            QString::fromUtf8(each.text));
}

TEST(MeetLobbyTexts, ALongTitleLeavesRoomForItsDetail)
{
    // A gap of 8 is kept between the two. In the second case 300 - 80 - 8 leaves 212 for the
    // title, in the third 300 - 60 - 8 leaves 232 for the detail, and in the fourth (308 - 8) / 2
    // gives 150 to each. An available width of 4 is less than the gap, so both get 0 and never a
    // negative room.
    const struct { double title, detail, available, titleRoom, detailRoom; } cases[] = {
        { 100, 80, 300, 100, 80 }, // both fit
        { 500, 80, 300, 212, 80 }, // the title is cut, the detail stays whole
        { 60, 500, 300, 60, 232 }, // the detail is cut
        { 500, 500, 308, 150, 150 }, // both are cut, half each
        { 100, 80, 4, 0, 0 },
    };
    for (const auto& each : cases)
        EXPECT_EQ(MeetLobbyView::recentRooms(each.title, each.detail, each.available),
            std::make_pair(each.titleRoom, each.detailRoom))
            << each.title << " " << each.detail << " " << each.available;
}

TEST(MeetLobbyTexts, Initials)
{
    // At most two words count, so the third adds no letter, and the letters are raised to
    // capitals.
    EXPECT_EQ(MeetLobbyView::initials(QStringLiteral("alpha beta gamma")), QStringLiteral("AB"));
    EXPECT_EQ(MeetLobbyView::initials(QStringLiteral("alpha beta")), QStringLiteral("AB"));
    EXPECT_EQ(MeetLobbyView::initials(QStringLiteral(" solo ")), QStringLiteral("S"));
    // With no word to take a letter from, be the name empty or just blanks, the circle says "You"
    // instead of staying empty.
    EXPECT_EQ(MeetLobbyView::initials(QString()), QStringLiteral("You"));
    EXPECT_EQ(MeetLobbyView::initials(QStringLiteral(" \t ")), QStringLiteral("You"));
}

TEST(MeetLobbyArtTest, TheThreadPointFollowsTheCurve)
{
    // The points fit a cubic Bézier curve from (118, 150) to (330, 150) with the control points
    // (190, 90) and (250, 210). At 0.25 the x is (27 * 118 + 27 * 190 + 9 * 250 + 330) / 64 =
    // 170.25. It rises above the line in the first half and sinks below it in the second.
    const struct { double t; QPointF point; } cases[] = {
        { 0, { 118, 150 } }, { 0.25, { 170.25, 133.125 } }, { 0.5, { 221, 150 } }, { 0.75, { 273.25, 166.875 } },
        { 1, { 330, 150 } },
    };
    for (const auto& each : cases) {
        const QPointF point = MeetLobbyArt::threadPoint(each.t);
        EXPECT_NEAR(point.x(), each.point.x(), 1e-9) << each.t;
        EXPECT_NEAR(point.y(), each.point.y(), 1e-9) << each.t;
    }
    // A run takes 2.6 seconds, so a thousand full runs drop out and the 1.3 left over are half of
    // one. The large time also shows that precision lasts when the clock has been going for long.
    EXPECT_NEAR(MeetLobbyArt::dotProgress(2.6 * 1000 + 1.3), 0.5, 1e-6);
}

TEST(MeetLobbyArtTest, ReducedMotionRunsNothing)
{
    // The last argument forces stillness, so the result does not depend on the desktop's setting.
    MeetLobbyArt art(HarnessProvider::gemini, QStringLiteral("AB"), true);
    art.resize(520, 300);
    const test::PaintsAtRest paints = test::paintsAtRest(art, 500);
    EXPECT_FALSE(art.dotRunning());
    EXPECT_FALSE(art.breathing());
    EXPECT_EQ(art.orbScale(), 1.0);
    EXPECT_EQ(paints.count, 0) << paints.describe().toStdString();
}

TEST(MeetLobbyArtTest, ItMovesOnlyWhileShown)
{
    // Motion as a desktop that allows it.
    const bool effects = QApplication::isEffectEnabled(Qt::UI_General);
    QApplication::setEffectEnabled(Qt::UI_General, true);
    // Restores the setting even when one of the assertions below leaves the test early.
    const auto restore = qScopeGuard([effects] { QApplication::setEffectEnabled(Qt::UI_General, effects); });
    ASSERT_FALSE(reduceMotion());
    QWidget window;
    window.resize(600, 320);
    // The window owns the art through its parent, so it is not deleted here.
    auto* art = new MeetLobbyArt(HarnessProvider::gemini, QStringLiteral("AB"), false, &window);
    art->resize(520, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(art->dotRunning());
    EXPECT_TRUE(art->breathing());
    // A running flag alone could belong to an animation that changes nothing; the scale has to
    // leave its rest value of 1 as well.
    EXPECT_TRUE(test::waitUntil([&] { return art->orbScale() > 1.0; }));

    art->hide();
    EXPECT_FALSE(art->dotRunning());
    EXPECT_FALSE(art->breathing());
    // Watched through the window, since the hidden art must not cause paints from outside either.
    const test::PaintsAtRest paints = test::paintsAtRest(window, 500);
    EXPECT_EQ(paints.byClass.value(QStringLiteral("mirovanti::MeetLobbyArt")), 0) << paints.describe().toStdString();
}

// Measures where the motion paints, not just that it does. The places the orb and the dot may
// touch are gathered into one region, and every rectangle painted during a second is held against
// it. A full repaint of the card would look the same to the person but cost far more.
TEST(MeetLobbyArtTest, AFrameOfMotionRepaintsOnlyTheDotAndTheOrb)
{
    MotionAllowed motion;
    // A narrow card too: the stage shrinks, and so do the rectangles.
    for (const int width : { 600, 300 }) {
        QFrame window;
        window.resize(width, 320);
        auto* art = new MeetLobbyArt(HarnessProvider::gemini, QStringLiteral("AB"), false, &window);
        art->setGeometry(0, 10, width, MeetLobbyArt::height);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        {
            // The opening paint covers everything, so it is waited for with a counter of its own,
            // which ends with this block and keeps that paint out of the measurement.
            test::PaintCounter first(window);
            ASSERT_TRUE(test::waitUntil([&] { return first.paints().count > 0; }));
        }
        test::PaintCounter counting(window);
        QTest::qWait(1000);
        const test::PaintsAtRest paints = counting.paints();
        // The motion's own layer paints; nothing under it does.
        EXPECT_EQ(paints.byClass.value(QStringLiteral("mirovanti::MeetLobbyArt")), 0) << paints.describe().toStdString();
        EXPECT_EQ(paints.byClass.value(QStringLiteral("QFrame")), 0) << paints.describe().toStdString();
        // The painted rectangles are in the layer's coordinates, the orb's and the dot's in those
        // of the art. This offset brings them together.
        const QPoint layer = art->motionLayer()->pos();
        QRegion moving = art->orbRect();
        // Finely enough that the dot's squares leave no gap between them.
        for (int step = 0; step <= 2000; ++step)
            moving += art->dotRect(step / 2000.0);
        bool dotMoved = false;
        bool orbBreathed = false;
        for (const QRect& shown : paints.rectsByClass.value(QStringLiteral("QWidget"))) {
            const QRect rect = shown.translated(layer);
            // The rectangle around the dot's last place and its new one reaches past
            // the path it swept at two small corners, no more.
            int beyond = 0;
            // Subtracting the allowed region leaves separate rectangles that do not overlap, so
            // their areas can be added up to the number of stray pixels.
            for (const QRect& part : QRegion(rect) - moving)
                beyond += part.width() * part.height();
            // At most a quarter of a painted rectangle may lie outside: of one with 400 pixels, no
            // more than 100.
            EXPECT_LE(beyond * 4, rect.width() * rect.height())
                << width << ": " << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
            // Guards against passing for lack of movement: at least one rectangle must reach
            // outside the orb, and another must be as wide as it.
            dotMoved = dotMoved || !art->orbRect().contains(rect);
            // Only the orb's rectangle is as wide as the orb.
            orbBreathed = orbBreathed || rect.width() >= art->orbRect().width();
        }
        EXPECT_TRUE(dotMoved) << width << ": " << paints.describe().toStdString();
        EXPECT_TRUE(orbBreathed) << width << ": " << paints.describe().toStdString();

        // Minimised, nothing moves; shown again, it all goes on.
        window.showMinimized();
        EXPECT_FALSE(art->dotRunning());
        EXPECT_FALSE(art->breathing());
        window.showNormal();
        EXPECT_TRUE(art->dotRunning());
        EXPECT_TRUE(art->breathing());
    }
}

// Each paint of one widget, with the region it was asked to paint.
class RegionsPainted : public QObject {
public:
    // Installed on the one widget to be watched, which must outlive the use of this object since
    // just a pointer to it is kept.
    explicit RegionsPainted(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
    QList<QRegion> regions;

protected:
    // Runs before the widget paints and returns false, so the paint itself still takes place.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object == m_widget && event->type() == QEvent::Paint)
            regions << static_cast<QPaintEvent*>(event)->region();
        return false;
    }

private:
    QWidget* m_widget;
};

// The art across a 600-wide window that is shown, motion allowed.
struct LobbyArtShown {
    // The members are ready before this body runs, so motion is allowed by the time the art is
    // made and shown.
    LobbyArtShown()
    {
        window.resize(600, 320);
        art->setGeometry(0, 10, 600, MeetLobbyArt::height);
        window.show();
    }
    // First in the order on purpose of lifetime: it is set before the art exists and restored
    // after the window, and the art with it, is gone.
    MotionAllowed motion;
    QFrame window;
    MeetLobbyArt* art = new MeetLobbyArt(HarnessProvider::gemini, QStringLiteral("AB"), false, &window);
};

TEST(MeetLobbyArtTest, TheDotRepaintsOneRectangleAndTheOrbAWholePixelOfItsBreathAtATime)
{
    LobbyArtShown shown;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    MeetLobbyArt* art = shown.art;
    // From the top of a breath down to its rest: the orb's width falls by six pixels, 116 to 110.
    ASSERT_TRUE(test::waitUntil([&] { return art->orbScale() >= 1.045; }));
    // Watching begins near the top of the breath, so the frames collected up to the low point
    // belong to a single descent.
    RegionsPainted painted(art->motionLayer());
    ASSERT_TRUE(test::waitUntil([&] { return art->orbScale() <= 1.005; }));
    // Remembered as a count because the list keeps growing below, and the frames after this point
    // belong to the next breath.
    const qsizetype descent = painted.regions.size();

    const QPoint layer = art->motionLayer()->pos();
    const QRect orb = art->orbRect();
    // True for a frame that stays clear of the orb, which can then only be the dot's.
    const auto dotOnly = [&](const QRegion& shown) { return !shown.translated(layer).intersects(orb); };
    // The dot may spend the whole descent inside the orb on a busy machine: its frames are counted until
    // one has come outside it.
    ASSERT_TRUE(test::waitUntil([&] { return std::any_of(painted.regions.begin(), painted.regions.end(), dotOnly); }));
    const int dotSide = art->dotRect(0).width();
    int orbFrames = 0;
    for (qsizetype at = 0; at < descent; ++at) {
        const QRegion region = painted.regions[at].translated(layer);
        // The dot crosses the orb too, and its small rectangles there must not be taken for the
        // orb's. Only a frame at least as wide as the orb counts.
        if (region.intersects(orb))
            orbFrames += region.boundingRect().width() >= orb.width() ? 1 : 0;
    }
    for (const QRegion& shown : painted.regions) {
        if (!dotOnly(shown))
            continue;
        // Where it was and where it is, as one plain rectangle.
        const QRegion region = shown.translated(layer);
        // A region of two rectangles would mean the old and the new place are painted separately.
        // Twice the dot's side is the limit because it moves less than its own width between
        // frames.
        EXPECT_EQ(region.rectCount(), 1);
        EXPECT_LE(region.boundingRect().width(), 2 * dotSide);
        EXPECT_LE(region.boundingRect().height(), 2 * dotSide);
    }
    // Six pixels of width make about six repaints if the orb is drawn once for each whole pixel.
    // The bounds leave room for the part of the breath cut off at both ends and for frames a busy
    // machine skips, yet a repaint at every tick would go past 7.
    EXPECT_GE(orbFrames, 3);
    EXPECT_LE(orbFrames, 7);
}

// At the display's rate the toolkit's own cost of a frame alone would be as much as the program may take at
// rest: the motion keeps to its own few frames a second, however often the display could take one.
TEST(MeetLobbyArtTest, TheMotionTakesAtMostItsFramesASecond)
{
    LobbyArtShown shown;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    MeetLobbyArt* art = shown.art;
    // Starts from the rest position, so the way out and back below is close to a full breath.
    ASSERT_TRUE(test::waitUntil([&] { return art->orbScale() <= 1.005; }));
    RegionsPainted painted(art->motionLayer());
    QElapsedTimer clock;
    clock.start();
    // A breath out and back in, the dot on its run meanwhile: about 2.4 s of the clock.
    ASSERT_TRUE(test::waitUntil([&] { return art->orbScale() >= 1.045; }));
    ASSERT_TRUE(test::waitUntil([&] { return art->orbScale() <= 1.005; }));
    // Taken in milliseconds. The limit below divides by 1000 for the seconds and multiplies by 105
    // / 100 for the early frames, and the 2 extra allow for frames at either end. For 2400 ms that
    // is 2.52 times the frame rate, plus 2.
    const qint64 elapsed = clock.elapsed();
    // Without a lower bound, a motion that had stopped would pass the limit below with ease.
    EXPECT_GE(painted.regions.size(), 6) << "the dot and the orb moved";
    // The frame timer is a coarse one: Qt moves each of its wake-ups by up to 5% to share it with
    // other timers', so some frames come that much early.
    EXPECT_LE(painted.regions.size(), elapsed * MeetLobbyArt::framesPerSecond * 105 / 100000 + 2)
        << "in " << elapsed << " ms";
}

// Compares two real pictures of the art, so it proves that the movement can be seen, where the
// tests above go by flags and paint events.
TEST(MeetLobbyArtTest, TheDotTravelsBetweenTwoFrames)
{
    MotionAllowed motion;
    MeetLobbyArt art(HarnessProvider::gemini, QStringLiteral("AB"), false);
    art.resize(520, MeetLobbyArt::height);
    art.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&art));
    // Left of the orb only the dot changes.
    const QRect travelled(0, 0, art.orbRect().left(), MeetLobbyArt::height);
    // While the dot is between the person's circle and the orb, which both hide it.
    ASSERT_TRUE(test::waitUntil([&] {
        const double progress = MeetLobbyArt::dotProgress(meetFrameTime());
        return progress > 0.2 && progress < 0.5;
    }));
    // The helper gives back the path of the saved picture, which is loaded again to serve as the
    // first frame.
    const QImage first(test::saveWidgetPicture(art, QStringLiteral("meet-lobby-art-frame-1")));
    ASSERT_FALSE(first.isNull());
    QImage second;
    ASSERT_TRUE(test::waitUntil([&] {
        // Brought to the first picture's format, so a difference in format cannot pass for
        // movement. A new picture is taken at every try until the strip left of the orb has
        // changed.
        second = art.grab().toImage().convertToFormat(first.format());
        return second.copy(travelled) != first.copy(travelled);
    }));
    EXPECT_TRUE(second.save(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/meet-lobby-art-frame-2.png")));
}

TEST(MeetLobbyArtTest, WithoutTheOrbPictureTheGradientOrbIsDrawn)
{
    // The test holds only where no orb picture can be loaded, so that is made sure of before
    // anything is drawn.
    ASSERT_TRUE(MeetLobbyArt::orbImage().isNull());
    MeetLobbyArt art(HarnessProvider::gemini, QStringLiteral("AB"), true);
    art.resize(520, 300);
    // The picture may have more pixels than the widget's 520 by 300 on a dense display, so the
    // point (305, 151) is scaled by the picture's real size below.
    const QImage picture = art.grab().toImage();
    // The orb's centre is the soft accent, lightened over the dark card.
    const QColor centre = picture.pixelColor(picture.width() * 305 / 520, picture.height() * 151 / 300);
    // A rough test on purpose: bright and greener than it is red tells the orb from the dark card
    // without tying the test to an exact colour.
    EXPECT_GT(centre.green(), 150);
    EXPECT_GT(centre.green(), centre.red());
    test::saveWidgetPicture(art, QStringLiteral("meet-lobby-art"));
}

} // namespace
} // namespace mirovanti
