// The desktop agent panel's rules on a desktop of the test's own.

#include "app/Views/AgentPanel/AgentPanelController.h"
#include "app/Agent/MacBridge.h"
#include "app/Models/AppSettings.h"
#include "app/PanelChat/AgentChat.h"
#include "app/Views/AgentPanel/AgentPanel.h"
#include "app/Views/AgentPanel/AgentPanelView.h"
#include "core/Agent/AgentPolicy.h"
#include "tests/app/AgentPanel/FakeDesktop.h"
#include "tests/support/ScriptedPanelChat.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

using Screen = AgentPanelController::Screen;

// The controller is one object for the whole process, so what a test leaves in it reaches the next
// one. SetUp and TearDown exist to cut that link.
AgentPanelController& controller()
{
    return AgentPanelController::shared();
}

// A Qt message handler is a plain function pointer and can capture nothing, so the recorded lines
// need a home outside the fixture. SetUp empties it before each test.
QStringList messages;
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    messages << message;
}

// Runs the process-wide controller against a fake desktop whose screens, pointer, clock and
// compositor are plain values. A test sets those values and then calls the controller or the fake
// edge, so timing rules are checked without waiting in real time.
class AgentPanelControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        messages.clear();
        controller().setPlatform(desktop.platform());
    }

    void TearDown() override
    {
        // The fake platform reads the fixture's `desktop`, which is destroyed after this. The
        // controller must be back on the real one by then.
        controller().setPlatform(AgentPanelController::desktop());
        // An unsent draft holds the panel open, and this chat is shared, so leftover text would
        // change the closing rules for the next test.
        AgentChat::chat(AgentChat::Context::computer()).setDraft(QString());
        AgentPolicy& policy = AgentPolicy::shared();
        // Resolving one request can bring up another that was waiting, so this declines until none
        // is pending.
        while (policy.pending())
            policy.resolve(policy.pending()->id, false);
    }

    // Installed and brought out by a push against the middle of the edge.
    void openAtTheEdge()
    {
        // The strips exist only once the panel is installed, so this must come before pushAt,
        // which uses `edge` without checking it.
        controller().install();
        ASSERT_NE(edge, nullptr);
        pushAt(QPoint(1439, 450));
        ASSERT_TRUE(controller().isOpen());
    }

    void pushAt(QPoint at)
    {
        // The pointer is placed first because the controller looks up its position when the edge
        // reports the entry.
        pointer = at;
        edge->entered();
    }

    // One pointer check at that moment with the pointer there.
    void checkAt(double moment, QPoint at)
    {
        // Time and position are both set before the check, which reads them from the platform.
        // Moments are in seconds, and tests pass them in rising order.
        now = moment;
        pointer = at;
        controller().checkPointer();
    }

    // Checks every 0.15 s from `from` with the pointer away; whether the panel was still open at `until`.
    bool stillOpenAfterAway(double from, double until)
    {
        // Each moment is computed from `from` instead of being added up, so rounding errors don't
        // pile up, and the 1e-9 keeps a last check that falls exactly on `until`. From 10 to 10.30
        // that gives checks at 10, 10.15 and 10.30; from 20 to 25.95 the last one is at 25.85.
        for (int step = 0; from + step * 0.15 <= until + 1e-9; ++step)
            checkAt(from + step * 0.15, away);
        return controller().isOpen();
    }

    // Far to the left of the panel, whose window starts at x = 972 on a 1440 wide screen.
    const QPoint away { 100, 100 };
    test::FakeDesktop desktop;
    // Short names for the fake's own fields, declared after `desktop` because members are
    // initialised in that order. `edge` refers to the pointer itself, so it follows each install
    // and turns null on uninstall.
    std::vector<Screen>& screens = desktop.screens;
    QPoint& pointer = desktop.pointer;
    double& now = desktop.now;
    bool& x11 = desktop.x11;
    bool& compositor = desktop.compositor;
    test::FakeEdge*& edge = desktop.edge;
    int& triggersMade = desktop.triggersMade;
};

} // namespace

TEST(AgentPanelGeometry, TheCardIsCentredInTheVisibleFrameWithTheWindowOnTheRightEdge)
{
    // The window is the card plus a 34 pixel margin on each side. For a visible height of 700
    // starting at y = 30, the card is min(660, 580) = 580 high, the window 648, and its top is 30
    // + 350 - 324 = 56. For 500 the card shrinks to 460, the window to 528, and the top is 30 +
    // 250 - 264 = 16.
    struct Case {
        int visibleHeight;
        QRect window;
    };
    const Screen base { QRect(0, 0, 1440, 900), {}, true };
    for (const Case& row : { Case { 700, QRect(972, 56, 468, 648) }, Case { 500, QRect(972, 16, 468, 528) },
             Case { 875, QRect(972, 143, 468, 648) } }) {
        Screen screen = base;
        screen.visible = QRect(0, 30, 1440, row.visibleHeight);
        const QRect window = AgentPanelController::panelFrame(screen);
        EXPECT_EQ(window, row.window) << row.visibleHeight;
        const QRect card = window.adjusted(34, 34, -34, -34);
        EXPECT_EQ(card.width(), 400);
        EXPECT_EQ(card.height(), std::min(row.visibleHeight - 40, 580));
        // Half a pixel is allowed for odd heights: with 875 the exact top would be 143.5 and the
        // window sits at 143.
        EXPECT_NEAR(QRectF(card).center().y(), QRectF(screen.visible).center().y(), 0.5)
            << "centred in the visible frame";
    }
    // A screen to the right of another: the window's right side on that screen's edge.
    const QRect right
        = AgentPanelController::panelFrame({ QRect(1440, 0, 1920, 1080), QRect(1440, 0, 1920, 1080), false });
    // Written as x + width because QRect::right() is one less than the true edge.
    EXPECT_EQ(right.x() + right.width(), 1440 + 1920);
}

TEST_F(AgentPanelControllerTest, TheInstalledPanelHasTheGeometryAndWindowItNeeds)
{
    screens = { { QRect(0, 0, 1440, 760), QRect(0, 30, 1440, 700), true } };
    controller().install();
    AgentPanel* panel = controller().panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible()) << "installing never shows it";
    EXPECT_EQ(panel->geometry(), QRect(972, 56, 468, 648));
    pushAt(QPoint(1439, 380));
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->geometry(), QRect(972, 56, 468, 648));
    ASSERT_NE(panel->card(), nullptr);
    EXPECT_EQ(panel->card()->geometry(), QRect(34, 34, 400, 580));
    const Qt::WindowFlags flags = panel->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(panel->windowType(), Qt::Tool);
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    // Without a compositor the margin is no part of the window: it is shaped to the card.
    EXPECT_FALSE(panel->testAttribute(Qt::WA_TranslucentBackground));
    // x = 10 lies in the 34 pixel margin and must be cut away; x = 234 is the middle of the card,
    // 34 + 200.
    EXPECT_FALSE(panel->mask().contains(QPoint(10, 300)));
    EXPECT_TRUE(panel->mask().contains(QPoint(234, 300)));

    // The compositor is taken into account when the panel is made, so changing it needs a fresh
    // install. The old panel pointer must not be used after this and is fetched again below.
    controller().uninstall();
    compositor = true;
    controller().install();
    panel = controller().panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(panel->mask().isEmpty());
    pushAt(QPoint(1439, 380));
    // The card's position is only final once the slide has ended, so comparing it earlier would
    // catch it on the way.
    ASSERT_TRUE(test::waitUntil([&] { return !static_cast<AgentPanelView*>(panel->card())->isSliding(); }));
    EXPECT_EQ(panel->card()->pos(), panel->cardRect().topLeft()) << "the card slid in";
    test::saveWidgetPictures(*panel, QStringLiteral("agent-panel-window"));
}

TEST_F(AgentPanelControllerTest, OnlyTheMiddleOfTheRightEdgeOpensIt)
{
    controller().install();
    ASSERT_NE(edge, nullptr);
    // The strip is two pixels wide and covers rows 203 to 697, that is 495 rows.
    EXPECT_EQ(edge->zones, (std::vector<QRect> { QRect(1438, 203, 2, 495) }));
    struct Case {
        QPoint at;
        bool opens;
    };
    // 22.5 % of 900 is 202.5: rows 203 to 697 are the middle 55 %.
    for (const Case& row :
        { Case { { 1439, 202 }, false }, Case { { 1439, 698 }, false }, Case { { 1437, 450 }, false },
            Case { { 1439, 203 }, true }, Case { { 1438, 697 }, true }, Case { { 1439, 450 }, true } }) {
        // The rows test both sides of each limit: 202 and 203, 697 and 698, and x = 1437, just
        // left of the strip.
        pushAt(row.at);
        EXPECT_EQ(controller().isOpen(), row.opens) << row.at.x() << "," << row.at.y();
        // A forced close, so that the next row starts from a closed panel whatever this one did.
        controller().close(true);
    }
}

TEST_F(AgentPanelControllerTest, TheEdgeIsThatOfTheScreenUnderThePointerElseThePrimaryOne)
{
    screens = { { QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080), false },
        { QRect(1920, 0, 1440, 900), QRect(1920, 25, 1440, 875), true } };
    controller().install();
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge->zones.size(), 2u) << "a strip on each screen";

    // The left screen's own edge, at a height the right one's zone would refuse.
    pushAt(QPoint(1919, 800));
    ASSERT_TRUE(controller().isOpen());
    EXPECT_EQ(controller().panel()->geometry(), QRect(1920 - 468, 216, 468, 648));
    controller().close(true);

    pushAt(QPoint(1919, 100));
    EXPECT_FALSE(controller().isOpen()) << "the top of the left screen";

    // Beyond every screen, the primary screen's edge counts.
    pushAt(QPoint(4000, 450));
    ASSERT_TRUE(controller().isOpen());
    EXPECT_EQ(controller().panel()->geometry().right(), 1920 + 1440 - 1);
}

TEST_F(AgentPanelControllerTest, InstallingTwiceMakesOnePanelAndUninstallingTwiceIsHarmless)
{
    controller().install();
    AgentPanel* first = controller().panel();
    controller().install();
    EXPECT_EQ(controller().panel(), first);
    // The fake counts how often strips were made, which shows that the second install reused the
    // first ones.
    EXPECT_EQ(triggersMade, 1);

    controller().uninstall();
    EXPECT_FALSE(controller().isInstalled());
    EXPECT_EQ(edge, nullptr) << "the strips go with the panel";
    controller().uninstall();
    EXPECT_FALSE(controller().isInstalled());

    // No screen: nothing is made, and a later install tries again.
    screens.clear();
    controller().install();
    EXPECT_FALSE(controller().isInstalled());
    // Still 1: the attempt without a screen stopped before any strips were made.
    EXPECT_EQ(triggersMade, 1);
    screens = { { QRect(0, 0, 1440, 900), QRect(0, 25, 1440, 875), true } };
    controller().install();
    EXPECT_TRUE(controller().isInstalled());
}

TEST_F(AgentPanelControllerTest, ThePointerAwayClosesItByEngagementAndNeverWhileBusy)
{
    // Idle: the first check after more than 0.35 s away, counted from the first check that saw it away.
    openAtTheEdge();
    // The count starts at 10, so at 10.30 only 0.30 s have passed. The check at 10.45 is the first
    // beyond 0.35 s.
    EXPECT_TRUE(stillOpenAfterAway(10, 10.30));
    checkAt(10.45, away);
    EXPECT_FALSE(controller().isOpen());

    // Engaged: more than 6 s.
    pushAt(QPoint(1439, 450));
    controller().setEngaged(true);
    // The last check in here is at 25.85, 5.85 s after the first; the one at 26.10 is past the 6
    // s.
    EXPECT_TRUE(stillOpenAfterAway(20, 25.95));
    checkAt(26.10, away);
    EXPECT_FALSE(controller().isOpen());
    EXPECT_FALSE(controller().isEngaged()) << "every close ends the engagement";

    // A draft, a pending approval: away for as long as it likes.
    AgentChat& chat = AgentChat::chat(AgentChat::Context::computer());
    pushAt(QPoint(1439, 450));
    chat.setDraft(QStringLiteral("Open the mail"));
    EXPECT_TRUE(stillOpenAfterAway(30, 40));
    chat.setDraft(QString());
    QFuture<bool> asked = AgentPolicy::shared().requestApproval(QStringLiteral("Click Pay"), QString());
    EXPECT_TRUE(stillOpenAfterAway(50, 60));
    AgentPolicy::shared().resolve(AgentPolicy::shared().pending()->id, true);
    // One check is enough. The time away kept counting while the draft and the approval held the
    // panel, so it gets no new 0.35 s once they are gone.
    checkAt(60.15, away);
    EXPECT_FALSE(controller().isOpen()) << "away all along once nothing keeps it";
}

TEST_F(AgentPanelControllerTest, ARunningTurnKeepsItOut)
{
    // Existing chats are dropped first so that the one fetched below starts fresh with the engines
    // installed here. The reference must be taken after this call.
    AgentChat::forgetAll();
    EngineAvailability::install(test::panelChatEngines({ HarnessProvider::claude }));
    test::ScriptedTurns turns;
    AgentChat& chat = AgentChat::chat(AgentChat::Context::computer());
    turns.attach(chat);
    openAtTheEdge();
    chat.ask(QStringLiteral("Turn on Do Not Disturb"));
    ASSERT_TRUE(chat.isRunning());
    EXPECT_TRUE(stillOpenAfterAway(0, 10));
    // Feeding the closing line ends the turn at once, without a real engine process, and the very
    // next check may close the panel.
    turns.feed(test::ClaudeLines::done());
    ASSERT_FALSE(chat.isRunning());
    checkAt(10.15, away);
    EXPECT_FALSE(controller().isOpen());
    // `turns` is local and was attached to this chat, so the chat is forgotten before the test
    // ends. The engine list is process-wide too and gets all three providers back.
    AgentChat::forgetAll();
    EngineAvailability::install(
        test::panelChatEngines({ HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini }));
}

TEST_F(AgentPanelControllerTest, WithinSixPointsOfTheWindowCountsAsInside)
{
    openAtTheEdge();
    const QRect window = controller().panel()->geometry();
    // With the window's left side at 972, x = 966 still counts as inside and x = 965 does not.
    const QPoint justInside(window.left() - 6, window.center().y());
    const QPoint justOutside(window.left() - 7, window.center().y());
    checkAt(0, justOutside);
    checkAt(0.30, justInside);
    // The count begins again here, so 0.75 is only 0.30 s away and 0.90 is 0.45 s. Counted from 0
    // instead, the panel would already have closed at 0.75.
    checkAt(0.45, justOutside);
    checkAt(0.75, justOutside);
    EXPECT_TRUE(controller().isOpen()) << "coming back in starts the count again";
    checkAt(0.90, justOutside);
    EXPECT_FALSE(controller().isOpen());
}

TEST_F(AgentPanelControllerTest, LosingActivationClosesItUnlessAnApprovalIsPending)
{
    // Activation can only be lost to another window, so the test brings its own.
    QWidget other;
    other.setWindowTitle(QStringLiteral("Another window"));
    other.resize(200, 200);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    openAtTheEdge();
    AgentPanel* panel = controller().panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));

    QFuture<bool> asked = AgentPolicy::shared().requestApproval(QStringLiteral("Click Pay"), QString());
    // The panel is shown without taking activation, so it must be activated by hand before it can
    // lose it.
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(controller().isOpen()) << "the approval keeps it";

    AgentPolicy::shared().resolve(AgentPolicy::shared().pending()->id, true);
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(controller().isOpen());
}

TEST_F(AgentPanelControllerTest, EscapeDeclinesThePendingApprovalFirstThenCloses)
{
    openAtTheEdge();
    AgentPanel* panel = controller().panel();
    QFuture<bool> asked = AgentPolicy::shared().requestApproval(QStringLiteral("Click Pay"), QString());
    // The key goes to the card, as it would with the focus inside the panel. This first press is
    // used up by the approval, which ends as declined, and leaves the panel open.
    QTest::keyClick(panel->card(), Qt::Key_Escape);
    ASSERT_TRUE(asked.isFinished());
    EXPECT_FALSE(asked.result());
    EXPECT_FALSE(AgentPolicy::shared().pending());
    EXPECT_TRUE(controller().isOpen());

    QTest::keyClick(panel->card(), Qt::Key_Escape);
    EXPECT_FALSE(controller().isOpen());
}

TEST_F(AgentPanelControllerTest, OpenCloseAndTheSlideBack)
{
    openAtTheEdge();
    AgentPanel* panel = controller().panel();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(controller().isWatchingPointer());

    // Open while open: no new frame, even on another screen's worth of geometry.
    const QRect frame = panel->geometry();
    // Would give a lower window if open() framed it again. The new height only shows after the
    // close and reopening further down.
    screens[0].visible = QRect(0, 25, 1440, 500);
    controller().open();
    EXPECT_EQ(panel->geometry(), frame);

    // Engaged: only a forced close closes.
    controller().setEngaged(true);
    controller().close(false);
    EXPECT_TRUE(controller().isOpen());
    controller().close(true);
    // isOpen() turns false as soon as the close begins, while the window stays visible until the
    // slide-back ends.
    EXPECT_FALSE(controller().isOpen());
    EXPECT_FALSE(controller().isWatchingPointer());

    // During the slide-back the window stays; opening again keeps it.
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(controller().isSlidingBack());
    controller().open();
    EXPECT_TRUE(controller().isOpen());
    EXPECT_FALSE(controller().isSlidingBack());
    // The visible height of 500 set above gives a card of 500 - 40 = 460, plus twice the 34 pixel
    // margin.
    EXPECT_EQ(panel->geometry().height(), 460 + 68) << "opening frames it anew";

    controller().close(true);
    ASSERT_TRUE(test::waitUntil([&] { return !panel->isVisible(); }));
    EXPECT_FALSE(controller().isSlidingBack());
    EXPECT_FALSE(controller().isWatchingPointer()) << "while closed, no timer runs";
    // Two forced closes, but one raise: the first slide-back was cut short by open(), and the
    // strips are raised only when one runs to its end.
    EXPECT_EQ(edge->raised, 1) << "the strips come above what rose while it was out";
}

TEST_F(AgentPanelControllerTest, AScreenChangeReframesItOpenOrClosed)
{
    controller().install();
    AgentPanel* panel = controller().panel();
    screens = { { QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1000), true } };
    controller().reframe();
    EXPECT_EQ(panel->geometry(), QRect(1920 - 468, 176, 468, 648));
    // The strip is measured on the full height of 1080, not the visible 1000: 22.5 % is row 243,
    // 77.5 % is row 837, and both ends count, which makes 595 rows. The window above is centred in
    // the visible frame instead: 500 - 324 = 176.
    EXPECT_EQ(edge->zones, (std::vector<QRect> { QRect(1918, 243, 2, 595) }));

    pushAt(QPoint(1919, 540));
    ASSERT_TRUE(controller().isOpen());
    screens = { { QRect(0, 0, 1280, 720), QRect(0, 0, 1280, 600), true } };
    controller().reframe();
    // A negative top is right here. The card is 600 - 40 = 560 high and starts at y = 20; only the
    // 34 pixel margin around it reaches past the screen's top.
    EXPECT_EQ(panel->geometry(), QRect(1280 - 468, -14, 468, 628));
    EXPECT_TRUE(controller().isOpen());
}

TEST_F(AgentPanelControllerTest, TheSettingInstallsAndUninstallsWhoeverChangesIt)
{
    AppSettings& settings = AppSettings::shared();
    // The controller is never called directly here: changing the setting alone must install and
    // remove the panel.
    settings.setMacAgentEnabled(true);
    EXPECT_TRUE(controller().isInstalled());
    EXPECT_FALSE(controller().isWatchingPointer());
    EXPECT_FALSE(controller().isSlidingBack());
    settings.setMacAgentEnabled(false);
    EXPECT_FALSE(controller().isInstalled());
    EXPECT_EQ(edge, nullptr);
}

TEST_F(AgentPanelControllerTest, AnApprovalOfTheDesktopBridgeBringsItOutEngaged)
{
    // A gate of the test's own that asks about every action. TearDown only clears the shared
    // policy, so requests made here have to be answered within the test.
    AgentPolicy gate;
    gate.overrideForTests(AgentPolicy::Override {
        AgentPolicy::Mode::guarded, [](const QString&, const QString&, const QString&) {
            return AgentPolicy::Decision { AgentPolicy::Decision::Kind::ask, QStringLiteral("It sends input.") };
        } });

    // Not installed: the request waits all the same, with no panel.
    QFuture<Json> first
        = MacBridge::perform(QStringLiteral("mac/key"), Json { { "keys", "return" } }, MacBridge::realDesktop(), gate);
    ASSERT_TRUE(test::waitUntil([&] { return gate.pending().has_value(); }));
    EXPECT_FALSE(controller().isOpen());
    EXPECT_FALSE(controller().isEngaged());
    // Declined, as is the second request, so the Return key is never approved for the real
    // desktop.
    gate.resolve(gate.pending()->id, false);

    controller().install();
    QFuture<Json> second
        = MacBridge::perform(QStringLiteral("mac/key"), Json { { "keys", "return" } }, MacBridge::realDesktop(), gate);
    ASSERT_TRUE(test::waitUntil([&] { return gate.pending().has_value(); }));
    EXPECT_TRUE(controller().isOpen());
    EXPECT_TRUE(controller().isEngaged());
    gate.resolve(gate.pending()->id, false);
    // The request was given the local `gate`, so it has to finish before the test returns and the
    // gate is destroyed.
    ASSERT_TRUE(test::waitUntil([&] { return second.isFinished(); }));
}

TEST_F(AgentPanelControllerTest, OutsideX11NothingIsMadeAndTheLogSaysWhyOnce)
{
    x11 = false;
    // Counted beforehand because other top-level widgets may exist; an equal count afterwards
    // shows that not even a hidden panel was made.
    const QWidgetList before = QApplication::topLevelWidgets();
    qInstallMessageHandler(recordMessage);
    controller().install();
    controller().install();
    // Null brings back Qt's default handler, so later messages are no longer collected.
    qInstallMessageHandler(nullptr);
    // Compares the whole list, so a second line from the second install would fail it as well as a
    // wrong text.
    EXPECT_EQ(messages, QStringList { AgentPanelController::needsX11 });
    EXPECT_FALSE(controller().isInstalled());
    EXPECT_EQ(triggersMade, 0);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before.size());
}
