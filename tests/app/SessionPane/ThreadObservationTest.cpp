// The thread view's observation of its conversation, and the pane's
// navigation between the project's conversations.

#include "tests/app/SessionPane/SessionPaneFixture.h"
#include "app/Views/SessionPane/HarnessPaneHeader.h"
#include "app/Views/SessionPane/HarnessThreadObservation.h"

#include <QMenu>
#include <QSignalSpy>

using namespace mirovanti;
using namespace mirovanti::test;
using Kind = HarnessItem::Kind;

namespace {

class ThreadObservation : public SessionPaneFixture {};

} // namespace

// Counts are cumulative, so an unchanged count after a step proves that the step was silent. Only
// crossing between no rows and some rows is expected to announce.
TEST_F(ThreadObservation, StreamedRowsAnnounceNothingAndTheFirstRowAndClearingDo)
{
    HarnessSession& session = make();
    HarnessThreadObservation observation(session);
    QSignalSpy announced(&observation, &HarnessThreadObservation::willChange);
    session.appendItem(HarnessItem("u1", Kind::user, "hello"));
    EXPECT_EQ(announced.count(), 1) << "the first row";
    session.appendItem(HarnessItem("a1", Kind::assistant, "He"));
    // Index 1 is the assistant's row, so the twenty updates grow the second row and leave the
    // number of rows alone.
    for (int n = 0; n < 20; ++n)
        session.updateItem(1, [](HarnessItem& row) { row.appendText(u"llo"); });
    session.setBusy(true);
    session.setDraft("typing");
    EXPECT_EQ(announced.count(), 1) << "a growing transcript";
    // Going from two rows to none is the opposite crossing, so the count rises from 1 to 2.
    session.setItems({});
    EXPECT_EQ(announced.count(), 2) << "clearing";
}

TEST_F(ThreadObservation, EachOfTheOtherFactsAnnouncesOnlyARealChange)
{
    HarnessSession& session = make();
    HarnessThreadObservation observation(session);
    QSignalSpy announced(&observation, &HarnessThreadObservation::willChange);
    session.setPermission(session.permission());
    EXPECT_EQ(announced.count(), 0) << "the same permission";
    // The session keeps bypassPermissions whatever is asked for, so the observed value is the same
    // before and after the call.
    session.setPermission(HarnessPermission::default_);
    EXPECT_EQ(announced.count(), 0) << "taken back at once: still full access";
    // The first call changes the number of refusals and the second repeats it, which makes one
    // announcement for two calls.
    session.setRefusedByPermissions(2);
    session.setRefusedByPermissions(2);
    EXPECT_EQ(announced.count(), 1);

    // Emptying the spy lets the startup error's changes be counted from zero, apart from the
    // refusal above.
    announced.clear();
    session.setStartupError(QStringLiteral("claude was not found"));
    session.setStartupError(QStringLiteral("claude was not found"));
    EXPECT_EQ(announced.count(), 1) << "the same text twice";
    session.setStartupError(QStringLiteral("claude exited with 1"));
    session.setStartupError(std::nullopt);
    EXPECT_EQ(announced.count(), 3) << "absent, a text, another, absent again";
}

TEST_F(ThreadObservation, ANewObservationAnnouncesNothingAndAGoneOneHearsNothing)
{
    HarnessSession& session = make();
    // The session already holds a row and an error when the observation is built. These must be
    // taken as the starting state, not announced as changes.
    session.appendItem(HarnessItem("u1", Kind::user, "hello"));
    session.setStartupError(QStringLiteral("failed"));
    auto observation = std::make_unique<HarnessThreadObservation>(session);
    QSignalSpy announced(observation.get(), &HarnessThreadObservation::willChange);
    // Running the event loop gives a late, queued announcement its chance to arrive before the
    // count is checked.
    QApplication::processEvents();
    EXPECT_EQ(announced.count(), 0);
    // No expectation follows, because the spy's sender is gone. The two changes below need only
    // run without reaching the destroyed observation.
    observation.reset();
    session.setStartupError(std::nullopt);
    session.setItems({});
}

TEST_F(ThreadObservation, NewSessionMakesAndSelectsAConversation)
{
    HarnessPaneView& view = pane();
    HarnessSession& first = current();
    HarnessSession& made = view.navigation(first).newSession();
    EXPECT_NE(made.id, first.id);
    EXPECT_EQ(current().id, made.id);
    EXPECT_FALSE(made.parentID);
    EXPECT_EQ(view.threadView()->session(), &made);
    // The navigation is asked for again with the new conversation, so that its list holds both and
    // its current one is the new one.
    const HarnessNavigation navigation = view.navigation(made);
    ASSERT_EQ(navigation.sessions.size(), 2u);
    EXPECT_EQ(navigation.current, &made);
    navigation.select(first.id);
    EXPECT_EQ(current().id, first.id);
    EXPECT_EQ(view.threadView()->session(), &first);
}

TEST_F(ThreadObservation, ANewThreadIsABuildThreadSharingItsParentsContextAndOpenInThePane)
{
    HarnessPaneView& view = pane();
    HarnessSession& parent = current();
    // Unlike newSession, newThread leaves the parent selected: the child is reported by openThread
    // instead of becoming the current conversation.
    HarnessSession& thread = view.navigation(parent).newThread();
    EXPECT_EQ(thread.parentID, parent.id);
    EXPECT_EQ(thread.kind, ThreadKind::build);
    EXPECT_TRUE(thread.sharesContext);
    EXPECT_EQ(current().id, parent.id) << "not selected";
    EXPECT_EQ(view.openThread(), thread.id);
    // The kind is kept with the conversation's record.
    HarnessSession::flushPersistence(projectID);
    // The stored record holds the kind as text, while the session itself holds a ThreadKind.
    EXPECT_EQ(thread.stored().kind, QString("build"));
}

TEST_F(ThreadObservation, TheHeaderNamesTheConversationAndStartsANewOne)
{
    HarnessPaneView& view = pane();
    HarnessPaneHeader* header = view.header();
    EXPECT_EQ(header->title(), "New session");
    EXPECT_EQ(header->badgeText(), "");
    HarnessSession& first = current();
    first.appendItem(HarnessItem("u1", Kind::user, "Fix the login form"));
    EXPECT_EQ(header->title(), first.title());

    // Starting from the trajectory tab makes the later check meaningful: the setting can read chat
    // only if starting a conversation switched it.
    HarnessPaneTabSetting::shared().setValue(HarnessPaneTab::trajectory);
    QTest::mouseClick(header->newButton(), Qt::LeftButton);
    EXPECT_NE(current().id, first.id);
    EXPECT_EQ(header->title(), "New session");
    EXPECT_EQ(HarnessPaneTabSetting::shared().value(), HarnessPaneTab::chat);

    view.navigation(current()).select(first.id);
    EXPECT_EQ(view.threadView()->session(), &first);
}
