// The browser agent's activity views inside its transcript: turn summaries
// that open into the action journal, the status line at the foot, citation
// chips under replies and the skill chip under a message.

#include "app/Harness/Workspaces/BrowserAgentSessions.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/AgentLibrary.h"
#include "tests/support/AgentLibraryReads.h"
#include "app/Views/BrowserActivity/BrowserActivityStatus.h"
#include "app/Views/BrowserActivity/BrowserAssistantCites.h"
#include "app/Views/BrowserActivity/BrowserChips.h"
#include "app/Views/BrowserActivity/BrowserTurnNotes.h"
#include "app/Views/BrowserActivity/BrowserTurnSummary.h"
#include "app/Views/BrowserActivity/BrowserUserActivity.h"
#include "app/Views/BrowserApproval/BrowserApprovalCard.h"
#include "app/Views/BrowserSection/BrowserAgentChat.h"
#include "app/Views/BrowserSection/BrowserAgentHeader.h"
#include "app/Views/BrowserSection/BrowserSessionPicker.h"
#include "app/Views/Composer/BrowserComposerControls.h"
#include "app/Views/Composer/HarnessComposer.h"
#include "app/Views/Transcript/HarnessChatView.h"
#include "app/Web/GlobalBrowser.h"
#include "app/Style/AppPalette.h"
#include "app/Widgets/PanelDivider.h"
#include "core/Foundation/NotificationCenter.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using Step = BrowserAgentActivity::Step;
using Turn = BrowserAgentActivity::Turn;
using Mode = BrowserAgentActivity::Mode;

// Gives each test a browser agent session on a temporary folder, three open tabs and helpers that
// fill the journal, the transcript and the view. The tests that use chat() first call journal()
// and restore a transcript, so the view is built over finished content. Members are destroyed in
// reverse order: the view goes before the session it was built on, and the folder with the
// session's state file goes last.
struct BrowserActivityViews : ::testing::Test {
    QTemporaryDir folder {home() + QStringLiteral("/activity-XXXXXX")};
    // The one browser shared by the whole process, so whatever a test does to its tabs or
    // selection outlives the fixture unless it is undone in TearDown().
    GlobalBrowser& browser = GlobalBrowser::shared();
    BrowserTab shop {.address = QStringLiteral("https://shop.example.com/cart")};
    BrowserTab news {.address = QStringLiteral("https://news.example.org/today")};
    BrowserTab other {.address = QStringLiteral("https://other.example.net/")};
    // Ten minutes back, so the journal's times, which reach 101 s past this point, all lie in the
    // past while the test runs.
    QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-600);
    std::unique_ptr<HarnessSession> session;
    std::unique_ptr<HarnessChatView> view;

    void SetUp() override
    {
        // State file and project both live in the fixture's own temporary folder, so tests share
        // neither.
        session = HarnessSession::standaloneAgent(folder.filePath(QStringLiteral("state.json")), folder.path(),
                                                  std::nullopt, BrowserAgentSessions::scopeID, false);
        browser.setTabs({shop, news, other});
        // Selects the tab that journal() never mentions. A later selection of the shop or the news
        // tab can then come only from the press under test.
        browser.select(other.id);
        // The slug is what the message "/my-skill ..." is matched against; the name is what the
        // chip shows. They differ so that a test can tell which of the two is displayed.
        readLibrary(session->projectPath)
            .setAgents({AgentDefinition {.slug = QStringLiteral("my-skill"), .name = QStringLiteral("My Skill")}});
    }

    void TearDown() override
    {
        // The view was constructed on *session, so it has to go first.
        view.reset();
        session.reset();
        // The browser is process-wide: tabs left here would be open at the start of the next test.
        browser.setTabs({});
    }

    // Builds one journal step. The time is given in seconds after the fixture's start; a tab of
    // nullopt stands for a step that belongs to no page. The turn number is set by hand, so a step
    // can be put into a finished turn as well as the running one.
    Step step(qint64 turn, const QString& verb, const QString& detail, double at, std::optional<QUuid> tab,
              const QString& host, bool ok = true, std::optional<QString> refusal = std::nullopt)
    {
        Step made;
        made.turn = turn;
        made.verb = verb;
        made.detail = detail;
        made.tabID = tab;
        made.host = host;
        // Multiplied before the cast, so fractions of a second survive: 1.5 becomes 1500 ms.
        made.at = start.addMSecs(qint64(at * 1000));
        made.ok = ok;
        made.mode = Mode::unrestricted;
        made.refusal = std::move(refusal);
        return made;
    }

    // Three finished turns: a shopping one, a news one and one that read only.
    void journal()
    {
        // Turn 1 has five steps at 1, 4, 6, 9 and 12 s over two tabs, the last without a tab; turn
        // 2 has one step at 70 s. The tests address the rows by this order: index 2 is the refused
        // click, 3 the news page, 4 the step without a tab. The click's detail holds markup on
        // purpose.
        std::vector<Step> steps = {
            step(1, QStringLiteral("Opened"), shop.address, 1, shop.id, QStringLiteral("shop.example.com")),
            step(1, QString::fromUtf8("Filled \u201CEmail\u201D"), QStringLiteral("ada@example.com"), 4, shop.id,
                 QStringLiteral("shop.example.com")),
            step(1, QStringLiteral("Clicked"), QStringLiteral("<b>Pay</b><img src=x>"), 6, shop.id,
                 QStringLiteral("shop.example.com"), false, QStringLiteral("The button is disabled")),
            step(1, QStringLiteral("Opened"), news.address, 9, news.id, QStringLiteral("news.example.org")),
            step(1, QStringLiteral("Read"), QStringLiteral("page text"), 12, std::nullopt, QString()),
            step(2, QStringLiteral("Screenshot"), QStringLiteral("viewport"), 70, news.id, QStringLiteral("news.example.org")),
        };
        // Number, begin and end of each turn. The ends at 30 s and 75 s lie later than the last
        // steps, which lets the header test tell the two apart. Turn 3 has no steps, yet its
        // message is expected to get a summary.
        std::vector<Turn> turns = {
            {1, start, start.addSecs(30)}, {2, start.addSecs(60), start.addSecs(75)}, {3, start.addSecs(100), start.addSecs(101)}};
        // Replaces the session's whole activity object, so anything still pointing at the earlier
        // one would dangle. Call it before the view is built.
        session->browserActivity = std::make_unique<BrowserAgentActivity>(Mode::unrestricted, steps, turns);
    }

    // The id doubles as the row key in the view; the rows that belong to a message are found by
    // adding a suffix, as in "u1-browser-activity" or "a1-browser-cites".
    static HarnessItem row(const QString& id, HarnessItem::Kind kind, const QString& text)
    {
        return HarnessItem(id, kind, text);
    }

    void transcript() { transcript(*session); }
    // Static and given its target, so that tests which create their own BrowserAgentSessions can
    // fill that session instead of the fixture's.
    static void transcript(HarnessSession& target)
    {
        // Three messages for the journal's three turns, paired in order. The texts carry the
        // cases: the first names the skill and the third does so in other letter case; the first
        // reply cites both sites, the second one site in capitals, the third none.
        target.restoreTranscript({
            row(QStringLiteral("u1"), HarnessItem::Kind::user, QStringLiteral("/my-skill find the cheapest plan")),
            row(QStringLiteral("a1"), HarnessItem::Kind::assistant,
                QStringLiteral("The cheapest plan is on shop.example.com; news.example.org reports the price rise.")),
            row(QStringLiteral("u2"), HarnessItem::Kind::user, QStringLiteral("Take a picture of the news")),
            row(QStringLiteral("a2"), HarnessItem::Kind::assistant, QStringLiteral("Done: NEWS.EXAMPLE.ORG has it.")),
            row(QStringLiteral("u3"), HarnessItem::Kind::user, QStringLiteral("/My-Skill again")),
            row(QStringLiteral("a3"), HarnessItem::Kind::assistant, QStringLiteral("Nothing to do.")),
        });
    }

    // Builds and shows a fresh view on the fixture's session and returns once its layout is at
    // rest. The view has to be shown, because press() refuses hidden widgets.
    HarnessChatView& chat(QSize size = {640, 900})
    {
        view = std::make_unique<HarnessChatView>(*session, TintColor::teal, 12);
        view->resize(size);
        view->show();
        settle();
        return *view;
    }

    // Brings the view to rest before geometry or rows are read: handles events, waits for the
    // pending scroll to the end, then flushes. The second round picks up events that the first
    // flush posted. It works on the fixture's view, so a test with its own chat column must
    // process events and flush by itself.
    void settle()
    {
        QApplication::processEvents();
        EXPECT_TRUE(waitUntil([&] { return !view->isScrollPending(); })) << "the scroll to the end never ran";
        view->flush();
        QApplication::processEvents();
        view->flush();
    }

    // Finds the widget of type T for a row key, either the row itself or a descendant of it. Gives
    // null when the row does not exist or holds no such widget, so tests can use it to check for
    // absence too.
    template <typename T>
    T* in(const QString& key) const
    {
        QWidget* row = view->rowWidget(key);
        if (auto* shown = qobject_cast<T*>(row))
            return shown;
        return row ? row->findChild<T*>() : nullptr;
    }
    // Null in two cases: the message has no activity row, or its row has no summary because no
    // turn in the journal matches it.
    BrowserTurnSummary* summary(const QString& userRow) const
    {
        auto* activity = in<BrowserUserActivity>(userRow + QStringLiteral("-browser-activity"));
        return activity ? activity->summary() : nullptr;
    }
    BrowserActivityStatus* status() const { return in<BrowserActivityStatus>(HarnessChatView::statusKey); }

    // Clicks the middle of a visible widget with the left button. The ASSERT macros leave just
    // this helper when they fail; the calling test records the failure and runs on.
    static void press(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
};

} // namespace

TEST_F(BrowserActivityViews, TheSummaryAfterEachMessageOpensIntoItsOwnTurnsJournal)
{
    journal();
    transcript();
    chat();
    // Keys come in display order, so neighbouring indexes mean neighbouring rows.
    const QStringList keys = view->rowKeys();
    EXPECT_EQ(keys.indexOf(QStringLiteral("u1-browser-activity")), keys.indexOf(QStringLiteral("u1")) + 1)
        << "placed right after the row of the person";
    EXPECT_EQ(keys.indexOf(QStringLiteral("a1-browser-cites")), keys.indexOf(QStringLiteral("a1")) + 1)
        << "citations right under the reply";
    EXPECT_EQ(keys.indexOf(HarnessChatView::statusKey), keys.indexOf(HarnessChatView::tailKey) - 1)
        << "the status line at the foot";

    BrowserTurnSummary* first = summary(QStringLiteral("u1"));
    BrowserTurnSummary* second = summary(QStringLiteral("u2"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The time runs from the turn's begin to its last step, not to its end: turn 1 gives 12 s
    // although it ended at 30 s, and turn 2 gives 70 - 60 = 10 s although it ended at 75 s. The
    // step without a tab counts as an action but adds no tab, hence 5 actions in 2 tabs.
    EXPECT_EQ(first->header()->text(), QString::fromUtf8("Worked 12s \u00B7 5 actions in 2 tabs"));
    EXPECT_EQ(second->header()->text(), QString::fromUtf8("Worked 10s \u00B7 1 action in 1 tab"));
    EXPECT_EQ(first->header()->accessibleName(), QStringLiteral("Action journal for turn 1"));
    EXPECT_EQ(second->header()->accessibleName(), QStringLiteral("Action journal for turn 2"));
    ASSERT_NE(summary(QStringLiteral("u3")), nullptr);
    EXPECT_EQ(summary(QStringLiteral("u3"))->header()->accessibleName(), QStringLiteral("Action journal for turn 3"));
    EXPECT_EQ(first->header()->accessibleDescription(), QStringLiteral("Collapsed"));
    // Step rows exist just while the journal is open, so an empty list is the mark of a collapsed
    // turn here and further down.
    EXPECT_TRUE(first->stepRows().isEmpty());
    EXPECT_EQ(first->notes()->texts().size(), 3) << "the notes show while collapsed: two openings and the filled field";

    press(first->header());
    settle();
    EXPECT_TRUE(first->isExpanded());
    EXPECT_FALSE(second->isExpanded()) << "one turn at a time";
    EXPECT_EQ(first->header()->accessibleDescription(), QStringLiteral("Expanded"));
    const QList<QAbstractButton*> rows = first->stepRows();
    // Fatal on purpose, since the indexes used below would run past the end of a shorter list.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_TRUE(second->stepRows().isEmpty());
    EXPECT_EQ(first->notes()->texts().size(), 3) << "and while expanded";
    for (QAbstractButton* each : rows)
        EXPECT_TRUE(each->isVisible());
    // A lower bound of 80 pixels, 16 for each of the five rows, rather than an exact height that
    // would depend on the font.
    EXPECT_GT(view->rowRect(QStringLiteral("u1-browser-activity")).height(), 5 * 16) << "the column made room";

    // The tooltip: the refusal when there is one, else the detail, never as markup.
    EXPECT_TRUE(rows[2]->toolTip().contains(QStringLiteral("The button is disabled")));
    EXPECT_TRUE(rows[0]->toolTip().contains(shop.address));
    press(rows[2]);
    EXPECT_EQ(browser.selectedTab()->id, shop.id) << "a row with a tab selects it in the app-wide browser";
    press(rows[3]);
    EXPECT_EQ(browser.selectedTab()->id, news.id);
    // The news tab is still selected from the press before; a row without a tab must neither
    // change nor clear that.
    press(rows[4]);
    EXPECT_EQ(browser.selectedTab()->id, news.id) << "a row without a tab selects nothing";

    press(second->header());
    settle();
    EXPECT_TRUE(first->isExpanded()) << "opening another turn leaves this one as it is";
    ASSERT_EQ(second->stepRows().size(), 1);
    // Closes the first turn while the second stays open, which shows that each summary keeps its
    // own state in both directions.
    press(first->header());
    settle();
    EXPECT_FALSE(first->isExpanded());
    EXPECT_TRUE(first->stepRows().isEmpty());
    EXPECT_EQ(first->header()->accessibleDescription(), QStringLiteral("Collapsed"));
    EXPECT_TRUE(second->isExpanded());
}

TEST_F(BrowserActivityViews, TheJournalOpensAndClosesAnimatedUnlessMotionIsReduced)
{
    journal();
    transcript();
    chat();
    // The setting belongs to the whole application, so its old value is kept and put back at the
    // end. It is switched on here because the test needs the animated path whatever the
    // environment chose.
    const bool effects = QApplication::isEffectEnabled(Qt::UI_General);
    QApplication::setEffectEnabled(Qt::UI_General, true);
    BrowserTurnSummary* first = summary(QStringLiteral("u1"));
    ASSERT_NE(first, nullptr);
    // The collapsed height, notes included, is the baseline for both the growing and the shrinking
    // below.
    const int closed = view->rowRect(QStringLiteral("u1-browser-activity")).height();
    press(first->header());
    // State and rows change with the press itself; just the height follows over time, which is why
    // these two checks do not wait.
    EXPECT_TRUE(first->isExpanded());
    EXPECT_EQ(first->stepRows().size(), 5);
    // settle() runs inside the condition so that each poll lays the column out anew and reads a
    // current height. The 20 s are an upper limit for slow machines; the wait ends as soon as the
    // height has grown by more than 80 pixels.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        settle();
        return view->rowRect(QStringLiteral("u1-browser-activity")).height() > closed + 5 * 16;
    }, 20000)) << "the journal grows open";
    press(first->header());
    EXPECT_FALSE(first->isExpanded());
    // While closing, the rows have to stay so there is something to shrink; they disappear when
    // the animation has ended. The expanded flag, by contrast, is already false right after the
    // press.
    EXPECT_TRUE(QTest::qWaitFor([&] { return first->stepRows().isEmpty(); }, 20000)) << "and its rows go once closed";
    // Exactly the old height, so no leftover space remains from the removed rows.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        settle();
        return view->rowRect(QStringLiteral("u1-browser-activity")).height() == closed;
    }, 20000));
    QApplication::setEffectEnabled(Qt::UI_General, effects);
}

TEST_F(BrowserActivityViews, ARowsTooltipShowsMarkupAsText)
{
    journal();
    transcript();
    chat();
    BrowserTurnSummary* first = summary(QStringLiteral("u1"));
    ASSERT_NE(first, nullptr);
    // Opened directly instead of by a click, as this test is about the tooltip and not the header.
    first->setExpanded(true);
    const QList<QAbstractButton*> rows = first->stepRows();
    ASSERT_EQ(rows.size(), 5);
    // Records into the already finished turn 1, at 13 s. The checks that follow do not process
    // events in between, so the summary has to update within this call.
    session->browserActivity->record(step(1, QStringLiteral("Clicked"), QStringLiteral("<b>Buy</b><img src=x>"), 13,
                                          shop.id, QStringLiteral("shop.example.com")));
    // Asked for again, because the list taken before the step is a copy that still has five
    // entries.
    const QList<QAbstractButton*> grown = first->stepRows();
    ASSERT_EQ(grown.size(), 6) << "a new step shows at once";
    const QString tip = grown.back()->toolTip();
    EXPECT_FALSE(tip.contains(QStringLiteral("<b>"))) << tip.toStdString();
    // The detail has to arrive escaped, since a Qt tooltip treats text that looks like HTML as
    // rich text and would render the tags.
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;b&gt;Buy&lt;/b&gt;&lt;img src=x&gt;"))) << tip.toStdString();
    // The new last step moves the time from 12 to 13 s and the count from 5 to 6. The tabs stay at
    // 2, as the shop tab was counted before.
    EXPECT_EQ(first->header()->text(), QString::fromUtf8("Worked 13s \u00B7 6 actions in 2 tabs"));
}

TEST_F(BrowserActivityViews, OnlyTheRunningTurnTicks)
{
    journal();
    // Four messages against three turns in the journal, which leaves the last message without a
    // turn until beginTurn() adds the fourth.
    session->restoreTranscript({row(QStringLiteral("u1"), HarnessItem::Kind::user, QStringLiteral("one")),
                                row(QStringLiteral("u2"), HarnessItem::Kind::user, QStringLiteral("two")),
                                row(QStringLiteral("u3"), HarnessItem::Kind::user, QStringLiteral("three")),
                                row(QStringLiteral("u4"), HarnessItem::Kind::user, QStringLiteral("four"))});
    chat();
    EXPECT_EQ(summary(QStringLiteral("u4")), nullptr) << "a message whose turn is not in the journal shows no summary";
    for (const char* row : {"u1", "u2", "u3"})
        EXPECT_FALSE(summary(QString::fromLatin1(row))->isTicking()) << row;

    // Goes to the journal directly, without making the session busy, so the summary is seen to
    // depend on the turn alone.
    session->browserActivity->beginTurn();
    settle();
    BrowserTurnSummary* running = summary(QStringLiteral("u4"));
    ASSERT_NE(running, nullptr) << "the turn the message started appears";
    EXPECT_TRUE(running->isTicking());
    for (const char* row : {"u1", "u2", "u3"})
        EXPECT_FALSE(summary(QString::fromLatin1(row))->isTicking()) << row;
    // With no step recorded the running turn's time comes from the clock, and the plural is used
    // for zero.
    EXPECT_EQ(running->header()->text(), QString::fromUtf8("Worked 0s \u00B7 0 actions in 0 tabs"));
    // A busy machine's late tick may show 2 s first: any count past 0 s is counting.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QString shown = running->header()->text();
        return shown.startsWith(QStringLiteral("Worked ")) && !shown.startsWith(QStringLiteral("Worked 0s"));
    }, 20000)) << "counts up while it runs: " << running->header()->text().toStdString();

    session->browserActivity->endTurn();
    // Checked without settling first: the ticking has to stop together with the turn.
    EXPECT_FALSE(running->isTicking());
}

TEST_F(BrowserActivityViews, TheStatusLineFollowsTheConversation)
{
    journal();
    transcript();
    chat();
    ASSERT_NE(status(), nullptr);
    EXPECT_EQ(status()->text(), QString());
    // The row stays in the transcript when there is no text and shrinks to zero height, so
    // status() can be used at all times in this test.
    EXPECT_EQ(view->rowRect(HarnessChatView::statusKey).height(), 0) << "nothing shown takes no room";

    // Going busy also begins turn 4, the turn that the step recorded below names.
    session->setBusy(true);
    settle();
    EXPECT_EQ(status()->text(), QStringLiteral("Working in other.example.net")) << "no step yet: the selected tab";
    // Its time is the fixture's start, long before this turn began. The line changes all the same,
    // since the step belongs to turn 4 by number.
    session->browserActivity->record(step(4, QStringLiteral("Opened"), shop.address, 0, shop.id,
                                          QStringLiteral("shop.example.com")));
    EXPECT_EQ(status()->text(), QStringLiteral("Working in shop.example.com"));
    // With its tabs gone the line no longer names the step's host, and there is no selected tab to
    // fall back on, so the general wording is left.
    browser.setTabs({});
    EXPECT_EQ(status()->text(), QStringLiteral("Working in the browser"));
    EXPECT_GT(view->rowRect(HarnessChatView::statusKey).height(), 0);

    // A held command takes precedence over the working text although the session is still busy.
    session->browserActivity->requestApproval(BrowserAgentActivity::Approval {.summary = QStringLiteral("Pay")});
    EXPECT_EQ(status()->text(), QStringLiteral("Waiting for you"));
    session->browserActivity->declineAll();
    session->setBusy(false);
    settle();
    EXPECT_EQ(status()->text(), QString());

    // The person stops a turn: its report is cancelled.
    EngineTurnQueue& queue = session->queue();
    // Walks a turn through the queue as a real send would: queued, taken, marked as sent. That
    // gives finishTurn() below a turn in flight to close.
    const EngineTurn turn = queue.enqueue(QStringLiteral("go on"), {}, false, std::nullopt, std::nullopt, false);
    queue.takeNext();
    queue.transition(turn.id, EngineTurn::State::sent);
    session->setBusy(true);
    // Has to come before finishTurn(): the turn is then reported as completed, and it is this
    // request that makes it count as stopped.
    session->setStopRequested(true);
    session->finishTurn(EngineTurn::State::completed);
    settle();
    ASSERT_FALSE(session->isBusy());
    // Unlike the ordinary end above, which leaves the line empty, a stopped turn keeps its text
    // while the session is idle.
    EXPECT_EQ(status()->text(), BrowserActivityStatus::stoppedText);
}

TEST_F(BrowserActivityViews, TheSkillChipAsksThisConversationsComposerForTheSkills)
{
    journal();
    transcript();
    chat();
    // The activity row is kept for the whole test and survives the library changes below; its chip
    // does not, so skillChip() is asked for again each time.
    auto* first = in<BrowserUserActivity>(QStringLiteral("u1-browser-activity"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->skillChip(), nullptr);
    EXPECT_EQ(first->skillChip()->name(), QStringLiteral("My Skill"));
    EXPECT_EQ(first->skillChip()->accessibleName(), QStringLiteral("Using skill My Skill"));
    EXPECT_EQ(in<BrowserUserActivity>(QStringLiteral("u2-browser-activity"))->skillChip(), nullptr);
    EXPECT_EQ(in<BrowserUserActivity>(QStringLiteral("u3-browser-activity"))->skillChip(), nullptr)
        << "the slug in other letter case";

    // Set up before the press, because a spy records just what is emitted after its creation. It
    // listens to the shared centre, so a size of 1 also shows that the press posted nothing else.
    QSignalSpy posted(&NotificationCenter::shared(), &NotificationCenter::posted);
    press(first->skillChip());
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0][0].toString(), QStringLiteral("Mirovanti.browserAgentOpenSkills"));
    EXPECT_EQ(posted[0][1].value<QUuid>(), session->id) << "names this conversation, no other";

    // Neither this change nor the next is followed by settling, so the chip has to go and come
    // back within the calls that set the agents.
    AgentLibrary::library(session->projectPath).setAgents({});
    EXPECT_EQ(first->skillChip(), nullptr) << "follows the library";
    readLibrary(session->projectPath)
        .setAgents({AgentDefinition {.slug = QStringLiteral("my-skill"), .name = QStringLiteral("Shopping")}});
    // Same slug with a new name: the message still matches, and the chip takes its label from the
    // library's present entry.
    ASSERT_NE(first->skillChip(), nullptr);
    EXPECT_EQ(first->skillChip()->name(), QStringLiteral("Shopping"));
}

TEST_F(BrowserActivityViews, CitationChipsSelectTheCitedTab)
{
    journal();
    transcript();
    chat();
    auto* cites = in<BrowserAssistantCites>(QStringLiteral("a1-browser-cites"));
    ASSERT_NE(cites, nullptr);
    const QList<BrowserCiteChip*> chips = cites->chips();
    // One chip for each journal host that the reply names; chip 1 is the shop and chip 2 the news
    // site.
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(chips[0]->text(), QStringLiteral("1"));
    EXPECT_EQ(chips[1]->text(), QStringLiteral("2"));
    EXPECT_EQ(chips[0]->accessibleName(), QStringLiteral("Open source 1"));
    EXPECT_EQ(chips[1]->accessibleName(), QStringLiteral("Open source 2"));
    EXPECT_TRUE(chips[1]->toolTip().contains(QStringLiteral("news.example.org")));
    // The second chip first, then the first. As the selection starts on the third tab, both
    // presses have to change it.
    press(chips[1]);
    EXPECT_EQ(browser.selectedTab()->id, news.id);
    press(chips[0]);
    EXPECT_EQ(browser.selectedTab()->id, shop.id);

    ASSERT_EQ(in<BrowserAssistantCites>(QStringLiteral("a2-browser-cites"))->chips().size(), 1)
        << "the second reply names the news site in capitals";
    // The row exists for a reply that cites nothing, it just holds no chips.
    EXPECT_TRUE(in<BrowserAssistantCites>(QStringLiteral("a3-browser-cites"))->chips().isEmpty());
}

TEST_F(BrowserActivityViews, TheRunningTurnsReplyGetsItsCitationsWhenTheTurnIsOver)
{
    journal();
    session->restoreTranscript({row(QStringLiteral("u1"), HarnessItem::Kind::user, QStringLiteral("one")),
                                row(QStringLiteral("u2"), HarnessItem::Kind::user, QStringLiteral("two")),
                                row(QStringLiteral("u3"), HarnessItem::Kind::user, QStringLiteral("three")),
                                row(QStringLiteral("u4"), HarnessItem::Kind::user, QStringLiteral("four")),
                                row(QStringLiteral("a4"), HarnessItem::Kind::assistant, QStringLiteral("On shop.example.com"))});
    chat();
    session->setBusy(true); // begins turn 4
    session->browserActivity->record(step(4, QStringLiteral("Opened"), shop.address, 0, shop.id,
                                          QStringLiteral("shop.example.com")));
    settle();
    // The reply already names a visited site, so what keeps the row away is the turn still
    // running.
    EXPECT_FALSE(view->rowKeys().contains(QStringLiteral("a4-browser-cites")));
    // Ending the busy state ends turn 4 as well, and the citations row is added on the next
    // layout.
    session->setBusy(false);
    settle();
    ASSERT_TRUE(view->rowKeys().contains(QStringLiteral("a4-browser-cites")));
    ASSERT_NE(in<BrowserAssistantCites>(QStringLiteral("a4-browser-cites")), nullptr);
    EXPECT_EQ(in<BrowserAssistantCites>(QStringLiteral("a4-browser-cites"))->chips().size(), 1);
}

TEST_F(BrowserActivityViews, Pictures)
{
    journal();
    transcript();
    // A narrow and a wide column, to show how the rows wrap. The width becomes part of the
    // picture's name, as in browser-activity-420.
    for (const int width : {420, 720}) {
        chat({width, 760});
        summary(QStringLiteral("u1"))->setExpanded(true);
        // Busy for the picture, so that the status line has text and takes up room.
        session->setBusy(true);
        settle();
        view->resumeFollowing();
        settle();
        QWidget* top = view->rowWidget(QStringLiteral("u1"));
        ASSERT_NE(top, nullptr);
        saveWidgetPictures(*view, QStringLiteral("browser-activity-%1").arg(width));
        session->setBusy(false);
        // Removed before the next pass: chat() constructs the new view before it drops the old
        // one, and both would then be attached to the session for a moment.
        view.reset();
    }
}

TEST_F(BrowserActivityViews, PicturesOfTheBrowserAgentsChatColumn)
{
    BrowserAgentSessions sessions(folder.filePath(QStringLiteral("browser-agent")));
    HarnessSession& current = *sessions.current();
    readLibrary(current.projectPath)
        .setAgents({AgentDefinition {.slug = QStringLiteral("my-skill"), .name = QStringLiteral("My Skill")}});
    journal();
    // journal() writes into the fixture's session, so the finished activity is moved over to this
    // one. The fixture's session has none afterwards and must not be asked for it in the rest of
    // the test.
    current.browserActivity = std::move(session->browserActivity);
    transcript(current);
    sessions.rename(current.id, QStringLiteral("Find the cheapest plan"));
    // The chat column as the browser section stacks it: header, divider, conversation.
    QWidget frame;
    // The frame is declared after the sessions and owns the widgets stacked in it, so they are all
    // destroyed before the session they show.
    frame.resize(460, 1130);
    auto* stack = new QVBoxLayout(&frame);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* header = new BrowserAgentHeader(sessions, false, &frame);
    stack->addWidget(header);
    stack->addWidget(new PanelDivider(1, &frame));
    // The two callbacks do nothing, as this test needs the column's look and no work behind it.
    auto* chatColumn = new BrowserAgentChat(current, {[](HarnessSession&) {}, [](HarnessSession&) {}}, &frame);
    stack->addWidget(chatColumn, 1);
    frame.show();
    BrowserAgentChat& column = *chatColumn;
    QApplication::processEvents();
    HarnessChatView& chat = *column.transcript();
    // Flushed by hand, here and below, because settle() works on the fixture's view and this test
    // has none.
    chat.flush();
    auto* first = qobject_cast<BrowserUserActivity*>(chat.rowWidget(QStringLiteral("u1-browser-activity")));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->summary(), nullptr);
    press(first->summary()->header());
    QApplication::processEvents();
    chat.flush();
    ASSERT_TRUE(first->summary()->isExpanded());
    ASSERT_NE(first->skillChip(), nullptr);
    auto* cites = qobject_cast<BrowserAssistantCites*>(chat.rowWidget(QStringLiteral("a1-browser-cites")));
    ASSERT_NE(cites, nullptr);
    EXPECT_EQ(cites->chips().size(), 2);
    // A command held for the person: the approval card and the status line show it.
    current.browserActivity->requestApproval(BrowserAgentActivity::Approval {
        .action = QStringLiteral("click"),
        .summary = QStringLiteral("Click \u201CPay now\u201D on shop.example.com"),
        .target = QStringLiteral("Pay now"),
        .host = QStringLiteral("shop.example.com"),
        .tabID = shop.id,
        .matchedRule = QStringLiteral("pay"),
    });
    auto* card = column.findChild<BrowserApprovalCard*>();
    ASSERT_NE(card, nullptr);
    // Waits until the card has finished changing and is taller than 40 pixels; a picture taken
    // sooner could catch it half open.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !card->isChanging() && card->isVisible() && card->height() > 40; }, 20000));
    QApplication::processEvents();
    chat.flush();
    auto* waiting = qobject_cast<BrowserActivityStatus*>(chat.rowWidget(HarnessChatView::statusKey));
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->text(), QStringLiteral("Waiting for you"));
    saveWidgetPictures(column, QStringLiteral("browser-agent-chat-column"));

    // The whole column with the session picker open over it, light and dark.
    QTest::mouseClick(header->titleButton(), Qt::LeftButton);
    ASSERT_NE(header->picker(), nullptr);
    // The picker lives in a window of its own, so a grab of the frame does not contain it. The two
    // are grabbed separately and put together below.
    QWidget* popover = header->picker()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    for (const auto& [scheme, suffix] : {std::pair {ColorScheme::light, "light"}, {ColorScheme::dark, "dark"}}) {
        applyColorScheme(scheme);
        // Views that take their colours from the palette's posted events follow on the turn after.
        QApplication::processEvents();
        QApplication::processEvents();
        chat.flush();
        // Both corners are taken in screen coordinates, and their difference is the popover's
        // place on the frame's picture.
        const QPoint offset = popover->mapToGlobal(QPoint()) - frame.mapToGlobal(QPoint());
        // Large enough for whichever reaches further, plus a margin of 12. For example, a 300
        // pixel wide popover at x = 200 ends at 500, past the frame's 460, and gives a width of
        // 512.
        QImage canvas(std::max(frame.width(), offset.x() + popover->width()) + 12,
                      std::max(frame.height(), offset.y() + popover->height()) + 12, QImage::Format_ARGB32);
        // A new QImage has undefined pixels, so the background is filled before anything is drawn.
        canvas.fill(appSurface(scheme));
        QPainter painter(&canvas);
        painter.drawPixmap(0, 0, frame.grab());
        // Drawn after the frame, so the popover covers it as it does on screen.
        painter.drawPixmap(offset, popover->grab());
        painter.end();
        // QImage::save() does not create folders, so the path has to exist first.
        QDir().mkpath(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures"));
        EXPECT_TRUE(canvas.save(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/browser-agent-column-with-picker-%1.png")
                                    .arg(QLatin1String(suffix))));
    }
    // The scheme applies to the whole application and would otherwise stay dark for the tests that
    // follow.
    applyColorScheme(ColorScheme::light);
    popover->close();
    current.browserActivity->declineAll();
    // The library is looked up by project path and is not a member of this test, so its entry is
    // cleared by hand.
    AgentLibrary::library(current.projectPath).setAgents({});
}

TEST_F(BrowserActivityViews, TheSkillChipOpensThisConversationsSkillsPanelAndNoOther)
{
    BrowserAgentSessions sessions(folder.filePath(QStringLiteral("browser-agent")));
    HarnessSession& current = *sessions.current();
    journal();
    current.browserActivity = std::move(session->browserActivity);
    transcript(current);
    const BrowserAgentChat::Warmth none {[](HarnessSession&) {}, [](HarnessSession&) {}};
    BrowserAgentChat column(current, none);
    // A second conversation in the same store. Both columns hear the same shared notification, so
    // the session id it carries is what has to keep them apart.
    HarnessSession& other = sessions.newSession();
    ASSERT_NE(&other, &current);
    BrowserAgentChat otherColumn(other, none);
    // Both are shown, so the other column staying closed cannot be put down to its being hidden.
    for (BrowserAgentChat* shown : {&column, &otherColumn}) {
        shown->resize(460, 800);
        shown->show();
    }
    QApplication::processEvents();
    column.transcript()->flush();
    // After the reads the shown views began, so none of them replaces the skill.
    readLibrary(current.projectPath)
        .setAgents({AgentDefinition {.slug = QStringLiteral("my-skill"), .name = QStringLiteral("My Skill")}});
    auto* controls = column.composer()->findChild<BrowserComposerControls*>();
    auto* otherControls = otherColumn.composer()->findChild<BrowserComposerControls*>();
    ASSERT_NE(controls, nullptr);
    ASSERT_NE(otherControls, nullptr);
    auto* first = qobject_cast<BrowserUserActivity*>(column.transcript()->rowWidget(QStringLiteral("u1-browser-activity")));
    ASSERT_NE(first, nullptr);
    // The chip appears once the library has the skill and the row has been laid out, and press()
    // needs it visible.
    ASSERT_TRUE(waitUntil([&] { return first->skillChip() && first->skillChip()->isVisible(); }));
    press(first->skillChip());
    EXPECT_TRUE(controls->isShowingSkillsPanel());
    // The half that matters most: a column that ignored the id in the notification would open its
    // panel here as well.
    EXPECT_FALSE(otherControls->isShowingSkillsPanel());
    AgentLibrary::library(current.projectPath).setAgents({});
}
