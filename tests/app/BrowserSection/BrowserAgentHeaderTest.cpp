// The browser agent's header and session picker: today's and earlier
// sessions, each row's status, renaming and deleting with the keyboard and
// the pointer, new sessions, the launcher button and the sign-in checks.

#include "app/Views/BrowserSection/BrowserAgentHeader.h"

#include "app/Harness/Workspaces/BrowserAgentSessions.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/AppSettings.h"
#include "app/Models/EngineProfiles.h"
#include "app/Views/BrowserSection/BrowserAgentChat.h"
#include "app/Views/BrowserSection/BrowserSessionPicker.h"
#include "app/Views/BrowserSkills/BrowserSkillsButton.h"
#include "app/Views/BrowserSkills/BrowserSkillsPanel.h"
#include "app/Views/Launcher/AppLauncherButton.h"
#include "app/Web/BrowserAgentActivity.h"
#include "app/Widgets/PanelDivider.h"
#include "app/Widgets/SettingsBlocks.h"
#include "tests/support/FakeEngines.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using HeaderEntry = BrowserAgentSessions::Entry;

// Each test gets its own folder and a store that asks `clock` for the time, so a test ages
// sessions by assigning to `clock` instead of waiting. `sessions` is declared last and therefore
// destroyed first, while the folder and the clock that its callback reads still exist.
struct AgentHeaderTest : ::testing::Test {
    QTemporaryDir folder { home() + QStringLiteral("/agent-header-XXXXXX") };
    // Local time: the picker groups by the person's calendar day.
    QDateTime clock = QDateTime(QDate(2026, 3, 10), QTime(0, 0, 30));
    std::unique_ptr<BrowserAgentSessions> sessions;

    // The default store opens at 00:00:30 on 10 March. A test that needs an older first session
    // moves `clock` and calls openStore() again before it takes any session reference.
    void SetUp() override { openStore(); }

    void openStore()
    {
        // The callback captures `this` and returns the member's value at each call, so later
        // changes to `clock` reach a store that is already open. On a second call the new store is
        // built on the same folder before the assignment destroys the old one.
        sessions = std::make_unique<BrowserAgentSessions>(
            folder.filePath(QStringLiteral("browser-agent")), [this] { return clock; });
    }

    // The session given a row and saved, at the clock's time, so that the
    // next new session is another one.
    void giveRow(HarnessSession& session, const QString& text)
    {
        // The row is what makes a session count as used: newSession() keeps a current session that
        // is still blank. The fresh UUID keeps item ids distinct between sessions.
        session.restoreTranscript({ HarnessItem(QUuid::createUuid().toString(), HarnessItem::Kind::user, text) });
        session.persistSession();
    }

    // A new current session named `name`, stamped at the clock's time.
    HarnessSession& addSession(const QString& name)
    {
        // If the current session is still blank, this returns that one rather than another. In a
        // test that has not called giveRow() yet, the first addSession() therefore names the
        // starting session and leaves the count at one.
        HarnessSession& made = sessions->newSession();
        sessions->rename(made.id, name);
        giveRow(made, name);
        return made;
    }

    // By default the header starts no sign-in checks, so the picker tests run no account programs.
    // Only the width is chosen by the caller, which lets a test force titles to be elided; the
    // height comes from the size hint.
    std::unique_ptr<BrowserAgentHeader> shownHeader(int width = 420, bool refreshAccounts = false)
    {
        auto header = std::make_unique<BrowserAgentHeader>(*sessions, refreshAccounts);
        header->resize(width, header->sizeHint().height());
        header->show();
        // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and cannot
        // be used in a function that returns one. The same holds for openPicker().
        EXPECT_TRUE(QTest::qWaitForWindowExposed(header.get()));
        return header;
    }

    // Opens the picker the way a person does: a click on the title.
    static BrowserSessionPicker* openPicker(BrowserAgentHeader& header)
    {
        QTest::mouseClick(header.titleButton(), Qt::LeftButton);
        EXPECT_TRUE(header.showingSessions());
        // Fetched after each opening, since reopening starts a picker with fresh state; callers
        // should not go on using the pointer from an earlier opening.
        BrowserSessionPicker* picker = header.picker();
        EXPECT_NE(picker, nullptr);
        // EXPECT_NE records a null picker but carries on, so the window may only be asked for
        // behind this check. Callers stop on null with their own ASSERT_TRUE(picker).
        if (picker)
            EXPECT_TRUE(QTest::qWaitForWindowExposed(picker->window()));
        return picker;
    }

    // A failed ASSERT in here leaves only this helper, not the test. That is why callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE; without it they would go on to click controls that appear
    // only under the pointer.
    static void hover(QWidget* widget)
    {
        QTest::mouseMove(widget, widget->rect().center());
        // Moving the pointer is not enough by itself: underMouse() turns true only once the enter
        // event has been delivered, so this waits for it.
        ASSERT_TRUE(waitUntil([&] { return widget->underMouse(); }));
    }

    QString entryTitle(const QUuid& id) const
    {
        // A missing session yields a marker text instead of an empty string, so a comparison fails
        // with a readable message and cannot be mistaken for an untitled session.
        for (const HeaderEntry& entry : sessions->entries())
            if (entry.id == id)
                return entry.title;
        return QStringLiteral("<gone>");
    }
};

} // namespace

TEST_F(AgentHeaderTest, RelativeTimesSayNowUnderAMinuteAndForTheFuture)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0, 0));
    const struct {
        int secondsAgo;
        // Positive numbers lie in the past and negative ones in the future: -30 gives a time 30
        // seconds after `now`. The pair 59 and 60 pins the step from "now" to minutes, and -86400
        // shows that even a full day ahead reads "now".
        const char* text;
    } cases[] = { { 0, "now" }, { 59, "now" }, { -30, "now" }, { -86400, "now" }, { 60, "1 min. ago" },
        { 3 * 3600, "3 hr. ago" }, { 2 * 86400, "2 days ago" } };
    // The number streamed after the expectation names the failing case, as all cases share one
    // line.
    for (const auto& c : cases)
        EXPECT_EQ(BrowserSessionPicker::relative(now.addSecs(-c.secondsAgo), now), QLatin1String(c.text))
            << c.secondsAgo;
}

// The expectations fix an order of precedence: an open approval request wins over everything, then
// a busy session that is not the current one, and otherwise the time since the update. Whether the
// session is current is passed in as an argument, so one session can play both parts.
TEST_F(AgentHeaderTest, TheStatusTellsWaitingFinishingOrWhen)
{
    HarnessSession& session = *sessions->current();
    const QDateTime now = clock;
    // 120 seconds before `now`, which is where the expected "2 min. ago" comes from.
    const QDateTime updated = clock.addSecs(-120);
    using Text = BrowserSessionStatus::Text;
    // Only the two states that call for attention have a tint; the plain time carries none.
    const Text when { QStringLiteral("2 min. ago"), std::nullopt };
    const Text finishing { QStringLiteral("Finishing its turn"), TintColor::blue };
    const Text waiting { QStringLiteral("Waiting for you"), TintColor::orange };

    EXPECT_EQ(BrowserSessionStatus::statusText(nullptr, false, updated, now), when) << "not loaded";
    EXPECT_EQ(BrowserSessionStatus::statusText(&session, false, updated, now), when) << "idle";
    session.setBusy(true);
    EXPECT_EQ(BrowserSessionStatus::statusText(&session, false, updated, now), finishing) << "busy elsewhere";
    EXPECT_EQ(BrowserSessionStatus::statusText(&session, true, updated, now), when) << "the current one never finishes";
    // The request stays pending, and its future unfinished, until resolve() is called below. The
    // loop after it shows that waiting is reported for the current session too, unlike finishing.
    const QFuture<bool> asked = session.browserActivity->requestApproval(BrowserAgentActivity::Approval {});
    for (const bool current : { false, true })
        EXPECT_EQ(BrowserSessionStatus::statusText(&session, current, updated, now), waiting) << current;
    session.setBusy(false);
    EXPECT_EQ(BrowserSessionStatus::statusText(&session, false, updated, now), waiting) << "idle and asking";
    // With the busy flag already off, answering the request removes the last special state and the
    // status falls back to the time. The answer must also finish the future that the asker holds,
    // which the last line checks.
    session.browserActivity->resolve(session.browserActivity->pending()->id, true);
    EXPECT_EQ(BrowserSessionStatus::statusText(&session, false, updated, now), when);
    EXPECT_TRUE(asked.isFinished());
}

TEST_F(AgentHeaderTest, YesterdayJustBeforeMidnightIsEarlierAndTheRowsFollowTheirSessions)
{
    clock = QDateTime(QDate(2026, 3, 9), QTime(23, 59, 0));
    // SetUp opened its store at 00:00:30 on the 10th, so the store is opened anew once the clock
    // stands on the 9th.
    openStore();
    HarnessSession& yesterday = *sessions->current();
    sessions->rename(yesterday.id, QStringLiteral("Late flight search"));
    giveRow(yesterday, QStringLiteral("late"));
    clock = QDateTime(QDate(2026, 3, 10), QTime(0, 0, 29));
    HarnessSession& today = addSession(QStringLiteral("Morning news"));
    // The picker is viewed at 00:00:30. The late session was saved at 23:59:00, a minute and a
    // half before, which rounds down to "1 min. ago"; the morning one is a second old and reads
    // "now". Only the calendar day separates their headings.
    clock = clock.addSecs(1);

    auto header = shownHeader();
    EXPECT_EQ(header->countLabel()->text(), QStringLiteral("2"));
    BrowserSessionPicker* picker = openPicker(*header);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->headings(), (QStringList { "Today", "Earlier" })) << "91 s old, but on another day";
    // Rows run from the newest to the oldest, across the headings.
    EXPECT_EQ(picker->rowIDs(), (std::vector<QUuid> { today.id, yesterday.id }));
    EXPECT_EQ(picker->row(yesterday.id)->title->text(), QStringLiteral("Late flight search"));
    EXPECT_EQ(picker->row(yesterday.id)->status->text(), QStringLiteral("1 min. ago"));
    EXPECT_EQ(picker->row(today.id)->status->text(), QStringLiteral("now"));
    // No account was chosen for this session, so its row is expected to name the profile that
    // std::nullopt stands for.
    EXPECT_EQ(picker->row(today.id)->account->text(), ClaudeProfiles::shared().profile(std::nullopt).name);
    EXPECT_EQ(sessions->loaded().size(), 2u) << "opening the picker loads every listed session";

    // A row's status follows its conversation and journal while the picker stays open.
    yesterday.setBusy(true);
    // Nothing reopens or refreshes the picker between these steps: each change of the busy flag or
    // of the approvals has to reach the open row through its own notifications.
    EXPECT_EQ(picker->row(yesterday.id)->status->text(), QStringLiteral("Finishing its turn"));
    today.setBusy(true);
    EXPECT_EQ(picker->row(today.id)->status->text(), QStringLiteral("now")) << "the current session";
    const QFuture<bool> asked = today.browserActivity->requestApproval(BrowserAgentActivity::Approval {});
    EXPECT_EQ(picker->row(today.id)->status->text(), QStringLiteral("Waiting for you"));
    // Ends the open request and both busy states before the header and the store are torn down.
    today.browserActivity->declineAll();
    yesterday.setBusy(false);
    today.setBusy(false);
}

TEST_F(AgentHeaderTest, AllTodayShowsNoEarlierAndALaterDateIsEarlier)
{
    // This takes over the blank starting session, so two calls make two entries and not three.
    addSession(QStringLiteral("one"));
    addSession(QStringLiteral("two"));
    clock = clock.addSecs(60);
    {
        // The inner scope destroys this header and its picker before the clock moves back, so the
        // second half builds its headings from scratch.
        auto header = shownHeader();
        BrowserSessionPicker* picker = openPicker(*header);
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->headings(), QStringList { "Today" });
        EXPECT_EQ(picker->rowIDs().size(), 2u) << "the first blank session became \"one\"";
        EXPECT_EQ(picker->row(sessions->current()->id)->status->text(), QStringLiteral("1 min. ago"));
    }
    // The clock went back a day: every entry lies on a later date.
    clock = clock.addDays(-1);
    auto header = shownHeader();
    BrowserSessionPicker* picker = openPicker(*header);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->headings(), QStringList { "Earlier" });
    EXPECT_EQ(picker->row(sessions->current()->id)->status->text(), QStringLiteral("now")) << "a future time";
}

TEST_F(AgentHeaderTest, ReturnStoresTheTrimmedTitleAndEscapeLeavesItAndThePickerOpen)
{
    HarnessSession& first = *sessions->current();
    sessions->rename(first.id, QStringLiteral("Before"));
    giveRow(first, QStringLiteral("hello"));
    // Adding another session makes that one current, so the row renamed below belongs to a session
    // that is not on display.
    addSession(QStringLiteral("Other"));
    auto header = shownHeader();
    BrowserSessionPicker* picker = openPicker(*header);
    ASSERT_TRUE(picker);

    // The pencil shows under the pointer only.
    BrowserSessionRow* row = picker->row(first.id);
    EXPECT_FALSE(row->pencil->isVisible());
    ASSERT_NO_FATAL_FAILURE(hover(row));
    EXPECT_TRUE(row->isLit());
    ASSERT_TRUE(row->pencil->isVisible());
    QTest::mouseClick(row->pencil, Qt::LeftButton);
    // The row is looked up again after each click that changes its mode, because its controls are
    // replaced: the title and the pencil give way to the field. Pointers taken before the click
    // should not be used.
    row = picker->row(first.id);
    ASSERT_TRUE(row->renameField);
    EXPECT_EQ(row->renameField->text(), QStringLiteral("Before"));
    EXPECT_EQ(row->renameField->placeholderText(), QStringLiteral("Session title"));
    EXPECT_EQ(row->pencil, nullptr) << "no trailing controls while renaming";
    // The keystrokes below are sent straight to the field and would arrive without focus. This
    // wait checks that a person could start typing at once.
    ASSERT_TRUE(waitUntil([&] { return row->renameField->hasFocus(); }));

    // Escape: nothing stored, the row shows its title again and the picker stays.
    QTest::keyClick(row->renameField, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(row->renameField, QStringLiteral("Dropped"));
    // The field has to use up Escape itself; if the key went on to the popup, the whole picker
    // would close along with the rename.
    QTest::keyClick(row->renameField, Qt::Key_Escape);
    EXPECT_TRUE(header->showingSessions());
    EXPECT_EQ(entryTitle(first.id), QStringLiteral("Before"));
    row = picker->row(first.id);
    EXPECT_EQ(row->renameField, nullptr);
    EXPECT_EQ(row->title->text(), QStringLiteral("Before"));

    // Return: the typed text, trimmed by the store; markup stays text.
    ASSERT_NO_FATAL_FAILURE(hover(row));
    QTest::mouseClick(row->pencil, Qt::LeftButton);
    row = picker->row(first.id);
    QTest::keyClick(row->renameField, Qt::Key_A, Qt::ControlModifier);
    // Three leading and two trailing spaces go, while the inner spaces, the tags and the ampersand
    // must come back unchanged from the store, the session and the row.
    QTest::keyClicks(row->renameField, QStringLiteral("   <b>Fares</b> & <img src=x>  "));
    QTest::keyClick(row->renameField, Qt::Key_Return);
    EXPECT_TRUE(header->showingSessions());
    EXPECT_EQ(entryTitle(first.id), QStringLiteral("<b>Fares</b> & <img src=x>"));
    EXPECT_EQ(first.title(), QStringLiteral("<b>Fares</b> & <img src=x>"));
    row = picker->row(first.id);
    ASSERT_TRUE(row->title);
    EXPECT_EQ(row->title->text(), QStringLiteral("<b>Fares</b> & <img src=x>"));

    // Only spaces clear the person's name.
    ASSERT_NO_FATAL_FAILURE(hover(row));
    QTest::mouseClick(row->pencil, Qt::LeftButton);
    row = picker->row(first.id);
    QTest::keyClick(row->renameField, Qt::Key_A, Qt::ControlModifier);
    // Four spaces trim to nothing. An empty result removes the stored name rather than saving an
    // empty one, and the entry then shows whatever title() gives without it.
    QTest::keyClicks(row->renameField, QStringLiteral("    "));
    QTest::keyClick(row->renameField, Qt::Key_Return);
    EXPECT_EQ(first.name(), std::nullopt);
    EXPECT_EQ(entryTitle(first.id), first.title());
}

TEST_F(AgentHeaderTest, DeleteAsksFirstNoKeepsAndYesDeletes)
{
    HarnessSession& older = *sessions->current();
    giveRow(older, QStringLiteral("older"));
    // The ids are copied because both sessions are deleted below, after which their references
    // must not be used.
    const QUuid olderID = older.id;
    HarnessSession& newer = addSession(QStringLiteral("Newer"));
    const QUuid newerID = newer.id;
    auto header = shownHeader();
    BrowserSessionPicker* picker = openPicker(*header);
    ASSERT_TRUE(picker);

    BrowserSessionRow* row = picker->row(olderID);
    ASSERT_NO_FATAL_FAILURE(hover(row));
    QTest::mouseClick(row->trash, Qt::LeftButton);
    row = picker->row(olderID);
    // The question and both answers exist only while the row asks; at other times these pointers
    // are null, as the check after "No" shows.
    ASSERT_TRUE(row->deleteQuestion && row->yes && row->no);
    EXPECT_EQ(row->deleteQuestion->text(), QStringLiteral("Delete?"));
    EXPECT_EQ(row->yes->text(), QStringLiteral("Yes"));
    EXPECT_EQ(row->no->text(), QStringLiteral("No"));
    // The confirmation stays after the pointer leaves.
    ASSERT_NO_FATAL_FAILURE(hover(picker->row(newerID)));
    row = picker->row(olderID);
    ASSERT_TRUE(row->no);
    QTest::mouseClick(row->no, Qt::LeftButton);
    EXPECT_EQ(sessions->entries().size(), 2u);
    EXPECT_EQ(picker->row(olderID)->deleteQuestion, nullptr);

    ASSERT_NO_FATAL_FAILURE(hover(picker->row(olderID)));
    // Each step asks the picker for the row again, since the click on the trash swaps the row's
    // controls and the click on "Yes" removes the row.
    QTest::mouseClick(picker->row(olderID)->trash, Qt::LeftButton);
    QTest::mouseClick(picker->row(olderID)->yes, Qt::LeftButton);
    EXPECT_TRUE(header->showingSessions()) << "deleting leaves the picker open";
    ASSERT_EQ(sessions->entries().size(), 1u);
    EXPECT_EQ(sessions->entries().front().id, newerID);
    EXPECT_EQ(picker->rowIDs(), std::vector<QUuid> { newerID });
    EXPECT_EQ(header->countLabel()->text(), QStringLiteral("1"));

    // Deleting the current one leaves the store another current session, and the header follows it.
    ASSERT_NO_FATAL_FAILURE(hover(picker->row(newerID)));
    QTest::mouseClick(picker->row(newerID)->trash, Qt::LeftButton);
    QTest::mouseClick(picker->row(newerID)->yes, Qt::LeftButton);
    // Deleting the last session still leaves one entry, but with a new id: the store puts another
    // session in its place, so current() stays usable.
    ASSERT_EQ(sessions->entries().size(), 1u);
    EXPECT_NE(sessions->current()->id, newerID);
    EXPECT_EQ(header->session(), sessions->current());
    EXPECT_EQ(picker->rowIDs(), std::vector<QUuid> { sessions->current()->id });
}

TEST_F(AgentHeaderTest, ATitleSwitchesAndClosesAndTheCurrentOneOnlyCloses)
{
    HarnessSession& first = *sessions->current();
    sessions->rename(first.id, QStringLiteral("First"));
    giveRow(first, QStringLiteral("first"));
    HarnessSession& second = addSession(QStringLiteral("Second"));
    auto header = shownHeader();
    EXPECT_EQ(header->titleButton()->text(), QStringLiteral("Second"));

    BrowserSessionPicker* picker = openPicker(*header);
    ASSERT_TRUE(picker);
    // The session is already current, so the click closes the picker and must leave current() at
    // the same object.
    QTest::mouseClick(picker->row(second.id)->title, Qt::LeftButton);
    EXPECT_FALSE(header->showingSessions());
    EXPECT_EQ(sessions->current(), &second);

    picker = openPicker(*header);
    ASSERT_TRUE(picker);
    QTest::mouseClick(picker->row(first.id)->title, Qt::LeftButton);
    EXPECT_FALSE(header->showingSessions());
    EXPECT_EQ(sessions->current(), &first);
    EXPECT_EQ(header->titleButton()->text(), QStringLiteral("First"));

    // A new picker forgets an unfinished rename.
    picker = openPicker(*header);
    ASSERT_TRUE(picker);
    ASSERT_NO_FATAL_FAILURE(hover(picker->row(second.id)));
    QTest::mouseClick(picker->row(second.id)->pencil, Qt::LeftButton);
    ASSERT_TRUE(picker->row(second.id)->renameField);
    // Closes the picker from code while the rename field is still open, without Return or Escape,
    // so the edit is simply abandoned.
    header->setShowingSessions(false);
    picker = openPicker(*header);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->row(second.id)->renameField, nullptr);

    // The title again closes it, and does not open it anew.
    QTest::mouseClick(header->titleButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !header->showingSessions(); }));
    QApplication::processEvents();
    EXPECT_FALSE(header->showingSessions());
}

TEST_F(AgentHeaderTest, TheListFollowsItsContentUpTo380PointsThenScrolls)
{
    auto header = shownHeader();
    BrowserSessionPicker* picker = openPicker(*header);
    ASSERT_TRUE(picker);
    QScrollArea* list = picker->findChild<QScrollArea*>();
    ASSERT_TRUE(list);
    // With a single row the list has to stay near that row's height, which shows that the limit is
    // an upper bound and not a fixed size.
    const int one = list->height();
    EXPECT_LT(one, 100);
    EXPECT_EQ(picker->width(), 340);
    header->setShowingSessions(false);

    // Without this row the first addSession() would reuse the blank session. With it, the eleven
    // added below make twelve, the number the count label must show.
    giveRow(*sessions->current(), QStringLiteral("first"));
    for (int i = 0; i < 11; ++i)
        addSession(QStringLiteral("Session %1").arg(i));
    picker = openPicker(*header);
    ASSERT_TRUE(picker);
    list = picker->findChild<QScrollArea*>();
    EXPECT_EQ(list->height(), BrowserSessionPicker::listHeightLimit);
    // A scroll range above zero means that the content is taller than the visible list, so the
    // height was capped rather than rows dropped.
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(header->countLabel()->text(), QStringLiteral("12"));
}

TEST_F(AgentHeaderTest, NewSessionFromThePickerTheButtonAndCtrlN)
{
    // The starting session must be in use, or the picker's button would keep it instead of making
    // a second one.
    giveRow(*sessions->current(), QStringLiteral("busy day"));
    auto header = shownHeader();
    EXPECT_EQ(header->newSessionButton()->toolTip(), QStringLiteral("New session Ctrl+N"));
    // Left to right: launcher, title, count, skills, new session.
    const std::vector<QWidget*> order { header->launcherButton(), header->titleButton(), header->countLabel(),
        header->skillsButton(), header->newSessionButton() };
    // Each widget's right edge must lie strictly left of the next one's left edge, so the loop
    // catches overlaps as well as a wrong order.
    for (std::size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(order[i - 1]->geometry().right(), order[i]->geometry().left()) << i;
    EXPECT_TRUE(header->skillsButton()->isVisible());

    BrowserSessionPicker* picker = openPicker(*header);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->newSessionHint()->text(), QStringLiteral("Ctrl+N"));
    QTest::mouseClick(picker->newSessionButton(), Qt::LeftButton);
    EXPECT_FALSE(header->showingSessions());
    EXPECT_EQ(sessions->entries().size(), 2u);
    EXPECT_EQ(header->countLabel()->text(), QStringLiteral("2"));

    // The current session is blank now: the button and the shortcut keep it.
    HarnessSession* blank = sessions->current();
    // Asking for a new session while the current one is blank changes nothing, so repeated clicks
    // do not pile up empty entries.
    QTest::mouseClick(header->newSessionButton(), Qt::LeftButton);
    EXPECT_EQ(sessions->current(), blank);
    EXPECT_EQ(sessions->entries().size(), 2u);

    giveRow(*blank, QStringLiteral("now busy"));
    // The shortcut fires only in an active window, so the header is activated and waited for
    // before the key is sent.
    header->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(header.get()));
    QTest::keyClick(header.get(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(sessions->entries().size(), 3u);
    EXPECT_NE(sessions->current(), blank);
    EXPECT_EQ(header->session(), sessions->current());
    EXPECT_EQ(header->countLabel()->text(), QStringLiteral("3"));
}

TEST_F(AgentHeaderTest, TitlesArePlainTextAndTheirTooltipsEscaped)
{
    const QString markup = QStringLiteral("<b>Cheap flights</b> from a page that says <img src=x onerror=y> a lot");
    sessions->rename(sessions->current()->id, markup);
    // 260 is narrow enough that the title cannot be drawn in full. text() still returns the whole
    // title; only the drawing is shortened, and the tooltip supplies the rest.
    auto header = shownHeader(260);
    EXPECT_EQ(header->titleButton()->text(), markup);
    EXPECT_EQ(header->titleButton()->toolTip(), plainTooltip(markup)) << "elided at this width";
    // Qt shows a tooltip that looks like markup as rich text, so the title has to be escaped there
    // even though the button itself draws plain text.
    EXPECT_TRUE(header->titleButton()->toolTip().contains(QStringLiteral("&lt;b&gt;")));

    BrowserSessionPicker* picker = openPicker(*header);
    ASSERT_TRUE(picker);
    BrowserPlainTextButton* title = picker->row(sessions->current()->id)->title;
    EXPECT_EQ(title->text(), markup);
    EXPECT_EQ(title->toolTip(), plainTooltip(markup));
}

TEST_F(AgentHeaderTest, TheLauncherButtonGoesToWork)
{
    // The settings are shared by the whole process, so the section is set explicitly: the change
    // to "work" below must come from the click.
    AppSettings::shared().setAppSectionName(QStringLiteral("browser"));
    auto header = shownHeader();
    AppLauncherButton* launcher = header->launcherButton();
    EXPECT_EQ(launcher->size(), QSize(26, 26));
    EXPECT_EQ(launcher->toolTip(), QStringLiteral("Mirovanti"));
    EXPECT_EQ(launcher->accessibleName(), QStringLiteral("Mirovanti"));
    EXPECT_EQ(launcher->objectName(), QStringLiteral("app-launcher-button"));
    ASSERT_NO_FATAL_FAILURE(hover(launcher));
    EXPECT_TRUE(launcher->isHovered());
    QTest::mouseClick(launcher, Qt::LeftButton);
    EXPECT_EQ(AppSettings::shared().appSectionName(), QStringLiteral("work"));
    // Without the web sections it opens no launcher.
    EXPECT_EQ(launcher->launcher(), nullptr);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// Saves pictures for a person to look at and compares no pixels. It fails only if a window or the
// picker does not open, the hover does not arrive, or a file cannot be written.
TEST_F(AgentHeaderTest, Pictures)
{
    clock = QDateTime(QDate(2026, 3, 9), QTime(16, 20, 0));
    openStore();
    HarnessSession& older = *sessions->current();
    sessions->rename(older.id, QStringLiteral("Compare hotel prices in Lisbon for the conference week"));
    giveRow(older, QStringLiteral("hotels"));
    clock = QDateTime(QDate(2026, 3, 10), QTime(9, 5, 0));
    HarnessSession& waiting = addSession(QStringLiteral("Book the train to Porto"));
    clock = QDateTime(QDate(2026, 3, 10), QTime(10, 40, 0));
    HarnessSession& busy = addSession(QStringLiteral("Fill in the expense form"));
    clock = QDateTime(QDate(2026, 3, 10), QTime(11, 2, 0));
    // `busy` already has a row, so this makes a further session and turns it into the current one.
    // The other three then show an earlier day, an open request and an unfinished turn; a current
    // session would not show the last of these.
    HarnessSession& shown = sessions->newSession();
    shown.restoreTranscript({ HarnessItem(QStringLiteral("u1"), HarnessItem::Kind::user,
                                  QStringLiteral("Summarise today's release notes of the browser engine")),
        HarnessItem(QStringLiteral("a1"), HarnessItem::Kind::assistant,
            QStringLiteral("Three changes stand out: tabs restore faster, downloads resume after a restart, "
                           "and private windows no longer keep their history.")) });
    sessions->rename(shown.id, QStringLiteral("Summarise today's release notes"));
    clock = QDateTime(QDate(2026, 3, 10), QTime(11, 30, 0));
    const QFuture<bool> asked = waiting.browserActivity->requestApproval(BrowserAgentActivity::Approval {});
    busy.setBusy(true);

    for (const int width : { 300, 460 }) {
        // The chat column as the browser section stacks it: header, divider, conversation.
        QWidget column;
        // The column lives on the stack and owns the widgets created with `new` below through
        // their parent, so every width starts with a fresh header and chat.
        column.resize(width, 560);
        auto* stack = new QVBoxLayout(&column);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        auto* header = new BrowserAgentHeader(*sessions, false, &column);
        stack->addWidget(header);
        stack->addWidget(new PanelDivider(1, &column));
        // Both callbacks do nothing, as the chat is only drawn here.
        const BrowserAgentChat::Warmth cold { [](HarnessSession&) {}, [](HarnessSession&) {} };
        stack->addWidget(new BrowserAgentChat(shown, cold, &column), 1);
        column.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&column));
        BrowserSessionPicker* picker = openPicker(*header);
        ASSERT_TRUE(picker);
        // Puts the pointer on the busy row so that the controls which appear on hover are in the
        // picture too.
        ASSERT_NO_FATAL_FAILURE(hover(picker->row(busy.id)));
        for (const auto& [scheme, suffix] :
            { std::pair { ColorScheme::light, "light" }, { ColorScheme::dark, "dark" } }) {
            applyColorScheme(scheme);
            // Lets the repaints and layout changes caused by the new scheme happen before the
            // widgets are grabbed.
            QApplication::processEvents();
            // The column with the popover laid over it where it opened.
            QWidget* popover = picker->window();
            // The popover is a window of its own, so grabbing the column does not include it.
            // Subtracting the two global origins gives its place in the column's coordinates.
            const QPoint offset = popover->mapToGlobal(QPoint()) - column.mapToGlobal(QPoint());
            // Large enough for whichever reaches further, plus 12 pixels. A popover 340 wide
            // placed at x = 10 over the 300 wide column would give 10 + 340 + 12 = 362.
            QImage canvas(std::max(width, offset.x() + popover->width()) + 12,
                std::max(column.height(), offset.y() + popover->height()) + 12, QImage::Format_ARGB32);
            canvas.fill(appSurface(scheme));
            QPainter painter(&canvas);
            painter.drawPixmap(0, 0, column.grab());
            painter.drawPixmap(offset, popover->grab());
            // The painter must let go of the image before it is saved.
            painter.end();
            const QString folderPath = QStringLiteral(MIROVANTI_BINARY_DIR "/pictures");
            QDir().mkpath(folderPath);
            EXPECT_TRUE(
                canvas.save(folderPath + QStringLiteral("/browser-agent-header-%1-%2.png").arg(width).arg(suffix)));
        }
        // The colour scheme outlives this loop, so it is put back for the next width and for later
        // tests. The picker is closed before its column is destroyed.
        applyColorScheme(ColorScheme::light);
        header->setShowingSessions(false);
    }
    busy.setBusy(false);
    waiting.browserActivity->declineAll();
}

// Sign-in checks are counted by the fake engines' runs.
struct AgentHeaderAccounts : FakeEngines {
    QTemporaryDir folder { home() + QStringLiteral("/agent-header-accounts-XXXXXX") };

    // Reads the recorded program starts and counts those whose arguments are exactly `auth status`
    // or `login status`. Other runs, or the same words with extra arguments, are not counted.
    qsizetype statusRuns() const
    {
        qsizetype count = 0;
        for (const Json& start : starts()) {
            QStringList argv;
            for (const Json& word : start.at("argv"))
                argv << QString::fromStdString(word.get<std::string>());
            if (argv == QStringList { "auth", "status" } || argv == QStringList { "login", "status" })
                ++count;
        }
        return count;
    }
};

TEST_F(AgentHeaderAccounts, ShowingTheHeaderChecksSignInOnlyWhenAsked)
{
    useFakePrograms();
    // The two engines answer in different forms: Claude's output is itself a JSON text, hence the
    // escaped quotes, while Codex prints a plain sentence.
    scenario(Json::parse(R"({"claude": {"commands": {"auth status": [{"stdout": "{\"loggedIn\":true}"}]}},
                             "codex": {"commands": {"login status": [{"stdout": "Logged in using ChatGPT"}]}}})"));
    BrowserAgentSessions sessions(folder.filePath(QStringLiteral("browser-agent")));
    // A check marks its account as being checked the moment it starts.
    const auto checking = [](const auto& store) {
        // Written generically because each profile store may have a state type of its own; the
        // `checking` constant is taken from the type of the element at hand.
        const auto& states = store.signInState();
        return std::any_of(states.begin(), states.end(),
            [](const auto& state) { return state.kind == std::decay_t<decltype(state)>::Kind::checking; });
    };
    {
        BrowserAgentHeader quiet(sessions, false);
        quiet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&quiet));
        // Hiding and showing again proves that a later show event starts no check either, not just
        // the first one.
        quiet.hide();
        quiet.show();
        // The run count alone could still be zero while a program is about to start. The account
        // states are tested as well because they change as soon as a check begins.
        EXPECT_FALSE(checking(ClaudeProfiles::shared()));
        EXPECT_FALSE(checking(CodexProfiles::shared()));
        EXPECT_FALSE(checking(GeminiProfiles::shared()));
        EXPECT_EQ(statusRuns(), 0);
    }
    BrowserAgentHeader asking(sessions, true);
    asking.show();
    // Tested straight after show(), with no event processing in between, so the check has to start
    // during the show itself.
    EXPECT_TRUE(checking(ClaudeProfiles::shared()));
    EXPECT_TRUE(checking(CodexProfiles::shared()));
    // Waits up to 30 seconds for both checks to leave the `checking` state, so that their program
    // runs are recorded before they are counted.
    ASSERT_TRUE(
        waitUntil([&] { return !checking(ClaudeProfiles::shared()) && !checking(CodexProfiles::shared()); }, 30000));
    EXPECT_EQ(statusRuns(), 2) << "one Claude and one Codex account";
}
