// The approval card over a journal's gate: what it shows for a pending
// request, the queue and the latest decision, and that Return, Escape and
// its buttons settle the shown request through the journal.

#include "app/Views/BrowserApproval/BrowserApprovalCard.h"

#include "app/Views/BrowserSection/BrowserAgentChat.h"
#include "app/Harness/Workspaces/BrowserAgentSessions.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Style/ComposerStyle.h"
#include "app/Views/Composer/HarnessComposer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;
using Approval = BrowserAgentActivity::Approval;

namespace {

// Only the fields that the card's texts depend on vary; host, action and agent are fixed. A rule
// of nullopt means that none matched, which differs from a rule that is an empty string.
Approval approvalFor(const QString& summary, std::optional<QString> rule = std::nullopt, const QString& target = "Pay now")
{
    Approval approval;
    approval.action = QStringLiteral("click");
    approval.summary = summary;
    approval.target = target;
    approval.host = QStringLiteral("shop.example");
    approval.matchedRule = std::move(rule);
    approval.agentLabel = QStringLiteral("claude");
    return approval;
}

// Every text the card draws, in order.
QStringList approvalTexts(const QWidget& root)
{
    QApplication::processEvents(); // a layout shows what it has just taken on the next turn
    QStringList out;
    for (const QWidget* child : root.findChildren<QWidget*>()) {
        // Visibility is asked relative to the root, so a child counts as hidden only if it or a
        // parent below the root was hidden, whatever the state of the window around the card.
        if (!child->isVisibleTo(&root))
            continue;
        if (const auto* text = qobject_cast<const ComposerText*>(child))
            out << text->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(child))
            out << button->text();
        else if (!child->accessibleName().isEmpty() && child->accessibleName().startsWith('+'))
            out << child->accessibleName();
    }
    return out;
}

// Finds a button by its exact text, or returns null. Pending events run first so that a card that
// has just changed is searched in its new state, and hidden buttons are passed over.
QAbstractButton* approvalButton(QWidget& root, const QString& text)
{
    QApplication::processEvents();
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>())
        if (button->text() == text && button->isVisibleTo(&root))
            return button;
    return nullptr;
}

// The tests speak to the journal as an agent would and read the outcome from the card or from the
// future. The card is given the journal by reference, so the journal is declared before the window
// and outlives it.
struct BrowserApprovalCardTest : ::testing::Test {
    BrowserAgentActivity activity {BrowserAgentActivity::Mode::unrestricted, {}, {}};
    // Keeps a copy of every future, also for requests whose return value a test ignores. Copies of
    // a QFuture share one state, so the returned one finishes together with this one.
    std::vector<QFuture<bool>> answers;

    QFuture<bool> ask(const Approval& approval)
    {
        answers.push_back(activity.requestApproval(approval));
        return answers.back();
    }

    // The card in a shown column, as the chat column holds it.
    BrowserApprovalCard* shownCard(int width = 420)
    {
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        auto* card = new BrowserApprovalCard(activity, QColor(175, 82, 222));
        column->addWidget(card);
        // The stretch takes the spare height of the 400 pixel window, so the card is not pulled
        // taller than it wants to be.
        column->addStretch(1);
        window->resize(width, 400);
        window->show();
        // The key tests send to QApplication::focusWidget(), which is null while no window of the
        // application is active.
        QApplication::setActiveWindow(window.get());
        window->activateWindow();
        QApplication::processEvents();
        return card;
    }

    // Owns the column and, through the layout's parenting, the card; the pointer from shownCard is
    // valid until this is reset or replaced.
    std::unique_ptr<QWidget> window;

    // The card goes first, so the declines that finish the leftover requests no longer reach a
    // widget.
    void TearDown() override
    {
        window.reset();
        activity.declineAll();
    }
};

} // namespace

// These are static functions of their arguments, so no card or window is built.
TEST_F(BrowserApprovalCardTest, TextsOfTheBadgeRuleAndHost)
{
    EXPECT_EQ(BrowserApprovalCard::badgeText(0), "");
    EXPECT_EQ(BrowserApprovalCard::badgeText(3), "+3 waiting");
    EXPECT_EQ(BrowserApprovalCard::badgeText(8), "+8 waiting");
    EXPECT_EQ(BrowserApprovalCard::ruleText(QStringLiteral("pay")), "Matched \u201Cpay\u201D \u00B7 Ask first");
    EXPECT_EQ(BrowserApprovalCard::ruleText(std::nullopt), "Ask first");
    // A rule that is present but empty still counts as a match and shows empty quotes; only
    // nullopt drops that part.
    EXPECT_EQ(BrowserApprovalCard::ruleText(QString()), "Matched \u201C\u201D \u00B7 Ask first");
    // An empty target leaves the dash and its spaces in place after the host.
    EXPECT_EQ(BrowserApprovalCard::hostText(approvalFor("x", std::nullopt, "")), "shop.example \u2014 ");
    EXPECT_EQ(BrowserApprovalResult::text(approvalFor("Pay £20"), true), "You approved: Pay £20");
    EXPECT_EQ(BrowserApprovalResult::text(approvalFor("Pay £20"), false), "You declined. The agent will stop here.");
}

// The window around it is shown, so isVisible() is false here because the card hides itself.
TEST_F(BrowserApprovalCardTest, NothingPendingOrDecidedHidesTheCard)
{
    BrowserApprovalCard* card = shownCard();
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(card->pendingCard(), nullptr);
    EXPECT_EQ(card->resultLine(), nullptr);
}

TEST_F(BrowserApprovalCardTest, TheBadgeCountsTheQueueAndTheRuleLineNamesTheMatch)
{
    BrowserApprovalCard* card = shownCard();
    ask(approvalFor("Click “Pay now” on shop.example", QStringLiteral("pay")));
    ASSERT_TRUE(card->isVisible());
    ASSERT_NE(card->pendingCard(), nullptr);
    EXPECT_EQ(card->pendingCard()->accessibleName(), "Approve this action?");
    QStringList texts = approvalTexts(*card);
    EXPECT_TRUE(texts.contains("Approve this action?"));
    // QStringList::contains compares whole entries, so the texts are joined to look for "waiting"
    // inside any of them.
    EXPECT_FALSE(texts.join('|').contains("waiting")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("Matched \u201Cpay\u201D \u00B7 Ask first"));
    EXPECT_TRUE(texts.contains("shop.example \u2014 Pay now"));
    EXPECT_TRUE(texts.contains("Decline"));
    EXPECT_TRUE(texts.contains("Approve"));

    // Nine requests now wait. The badge leaves out the one on show, hence 9 - 1 = 8, and for the
    // same reason a single request has no badge.
    for (int i = 0; i < 8; ++i)
        ask(approvalFor(QStringLiteral("Queued %1").arg(i)));
    texts = approvalTexts(*card);
    EXPECT_TRUE(texts.contains("+8 waiting")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("Click “Pay now” on shop.example")) << "the oldest stays shown";
}

// Summary, rule and target each carry tags. Each must come back character for character inside its
// line, with nothing stripped or escaped.
TEST_F(BrowserApprovalCardTest, PageTextIsShownLiterally)
{
    BrowserApprovalCard* card = shownCard();
    ask(approvalFor("<b>x</b><img src=https://evil.example/a.png>", QStringLiteral("<i>pay</i>"), "<a href=x>t</a>"));
    const QStringList texts = approvalTexts(*card);
    EXPECT_TRUE(texts.contains("<b>x</b><img src=https://evil.example/a.png>"));
    EXPECT_TRUE(texts.contains("Matched \u201C<i>pay</i>\u201D \u00B7 Ask first"));
    EXPECT_TRUE(texts.contains("shop.example \u2014 <a href=x>t</a>"));
}

// One run through a queue of three, settled by keys alone: approve, decline, then approve again
// after a key that must do nothing.
TEST_F(BrowserApprovalCardTest, ReturnApprovesAndEscapeDeclinesTheShownRequest)
{
    BrowserApprovalCard* card = shownCard();
    const QFuture<bool> first = ask(approvalFor("First"));
    const QFuture<bool> second = ask(approvalFor("Second"));
    const QFuture<bool> third = ask(approvalFor("Third"));
    EXPECT_TRUE(approvalTexts(*card).contains("+2 waiting"));

    // Focus is given by hand just this once. Later keys go to whatever holds the focus by then, so
    // they arrive only if the card passes the focus on to the next request.
    card->pendingCard()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // result() waits on an unfinished future, so a request that was not settled has to end the
    // test here instead of hanging it.
    ASSERT_TRUE(first.isFinished());
    EXPECT_TRUE(first.result());
    // The next request, with the keys still on the card.
    ASSERT_NE(card->pendingCard(), nullptr);
    QStringList texts = approvalTexts(*card);
    EXPECT_TRUE(texts.contains("Second"));
    EXPECT_TRUE(texts.contains("+1 waiting"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Escape reaches the second request only, as the third is still waiting when Shift+Return is
    // tried below.
    ASSERT_TRUE(second.isFinished());
    EXPECT_FALSE(second.result());
    texts = approvalTexts(*card);
    EXPECT_TRUE(texts.contains("Third"));
    EXPECT_FALSE(texts.join('|').contains("waiting"));

    // A modifier makes it another key: nothing is settled.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ShiftModifier);
    // Unfinished here also means that the plain Return on the next line is what settles it.
    EXPECT_FALSE(third.isFinished());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(third.isFinished());
    EXPECT_TRUE(third.result());

    // The last decision's line.
    EXPECT_EQ(card->pendingCard(), nullptr);
    ASSERT_NE(card->resultLine(), nullptr);
    EXPECT_EQ(card->resultLine()->shownText(), "You approved: Third");
}

TEST_F(BrowserApprovalCardTest, TheButtonsSettleThroughTheJournal)
{
    BrowserApprovalCard* card = shownCard();
    const QFuture<bool> declined = ask(approvalFor("Buy the tickets"));
    QTest::mouseClick(approvalButton(*card, "Decline"), Qt::LeftButton);
    ASSERT_TRUE(declined.isFinished());
    EXPECT_FALSE(declined.result());
    // With nothing left to ask, the card shows the line of the last decision instead.
    ASSERT_NE(card->resultLine(), nullptr);
    EXPECT_EQ(card->resultLine()->shownText(), "You declined. The agent will stop here.");

    const QFuture<bool> approved = ask(approvalFor("Send the form"));
    ASSERT_NE(card->pendingCard(), nullptr);
    // A new request takes the place of the old decision's line; the two are not shown together.
    EXPECT_EQ(card->resultLine(), nullptr);
    QTest::mouseClick(approvalButton(*card, "Approve"), Qt::LeftButton);
    ASSERT_TRUE(approved.isFinished());
    EXPECT_TRUE(approved.result());
    EXPECT_EQ(card->resultLine()->shownText(), "You approved: Send the form");
}

TEST_F(BrowserApprovalCardTest, AStopDeclinesEverythingAndOnlyTheNewestDecisionShows)
{
    BrowserApprovalCard* card = shownCard();
    // Each request is settled before the next is asked, so pending() is always the one just added
    // and no queue builds up.
    for (int i = 0; i < 25; ++i) {
        ask(approvalFor(QStringLiteral("Request %1").arg(i)));
        activity.resolve(activity.pending()->id, true);
    }
    // The list of decisions has an upper limit, and after 25 rounds its size must be exactly that
    // limit. Counting starts at 0, so the newest is "Request 24".
    ASSERT_EQ(activity.decided().size(), BrowserAgentActivity::maxDecided);
    EXPECT_EQ(card->resultLine()->shownText(), "You approved: Request 24");

    const QFuture<bool> a = ask(approvalFor("A"));
    ask(approvalFor("B"));
    // Copied before everything is declined, because its id is needed afterwards, when pending() no
    // longer offers this request.
    const Approval shown = *activity.pending();
    activity.declineAll();
    // declineAll must have finished the future by now, or result() would wait. "B" was queued
    // behind "A" and is declined in the same call.
    EXPECT_FALSE(a.result());
    EXPECT_EQ(card->resultLine()->shownText(), "You declined. The agent will stop here.");
    // A press that comes late reaches an id that no longer waits.
    activity.resolve(shown.id, true);
    // An approval for a settled id is ignored: it neither overturns the decline nor adds a newer
    // decision to show.
    EXPECT_EQ(card->resultLine()->shownText(), "You declined. The agent will stop here.");
}

// The card is narrower than in the other tests, and the sentence is repeated three times to force
// several lines. The trailing space is trimmed so that the label can be found by comparing its
// whole text.
TEST_F(BrowserApprovalCardTest, ALongSummaryWrapsWithoutBeingCut)
{
    BrowserApprovalCard* card = shownCard(320);
    const QString longText = QString("Fill in the shipping address with the saved one and press Continue ").repeated(3);
    ask(approvalFor(longText.trimmed()));
    QApplication::processEvents();
    const ComposerText* summary = nullptr;
    for (const ComposerText* text : card->findChildren<ComposerText*>())
        if (text->text() == longText.trimmed())
            summary = text;
    ASSERT_NE(summary, nullptr);
    // The first check says that the label has the full height its text needs at this width. The
    // second says that this is more than three lines of its font, so the text did wrap.
    EXPECT_GE(summary->height(), summary->heightForWidth(summary->width()));
    EXPECT_GT(summary->height(), 3 * QFontMetrics(summary->font()).height());
}

// Uses the journal of a real session in place of the fixture's own, which shows that the chat
// column ties its card to that session.
TEST_F(BrowserApprovalCardTest, ABrowserAgentsChatColumnCarriesTheCardAboveTheMessageBox)
{
    // Declared before the sessions that write below it, so the folder is removed only after they
    // are gone.
    QTemporaryDir folder(home() + QStringLiteral("/approval-XXXXXX"));
    BrowserAgentSessions sessions(folder.filePath(QStringLiteral("browser-agent")));
    HarnessSession& session = *sessions.current();
    ASSERT_TRUE(session.browserActivity);
    BrowserAgentChat chat(session, {[](HarnessSession&) {}, [](HarnessSession&) {}});
    chat.resize(420, 720);
    chat.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chat));
    // The card exists from the start and stays hidden until the journal has something to ask.
    BrowserApprovalCard* card = chat.approvalCard();
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->isVisible());

    const QFuture<bool> answer = session.browserActivity->requestApproval(
        approvalFor("Click “Place order” on checkout.example", QStringLiteral("order"), "Place order"));
    Approval queued = approvalFor("Type the card number");
    session.browserActivity->requestApproval(queued);
    session.browserActivity->requestApproval(approvalFor("Open the receipt"));
    // The picture is taken once the card has come in.
    ASSERT_TRUE(waitUntil([&] { return card->isVisible() && card->pendingCard() && !card->isChanging(); }));
    // Both points are mapped into the chat's coordinates. The card's bottom edge may touch the top
    // of the message box but not reach below it.
    EXPECT_LE(card->mapTo(&chat, QPoint(0, card->height())).y(), chat.composer()->mapTo(&chat, QPoint(0, 0)).y());
    saveWidgetPictures(chat, QStringLiteral("browser-approval-pending"));
    chat.resize(760, 720);
    saveWidgetPictures(chat, QStringLiteral("browser-approval-pending-wide"));

    // Return settles the first request only. declineAll then closes the two queued ones, so the
    // newest decision, and the line in the last picture, is a decline.
    card->pendingCard()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(answer.isFinished());
    EXPECT_TRUE(answer.result());
    session.browserActivity->declineAll();
    ASSERT_TRUE(waitUntil([&] { return card->resultLine() && !card->isChanging(); }));
    EXPECT_EQ(card->minimumHeight(), 0) << "the card is left as tall as its line";
    chat.resize(420, 720);
    saveWidgetPictures(chat, QStringLiteral("browser-approval-declined"));
}
