// The recipient picker as a person reaches it: a click on the thread card's
// "Hand off to teammate…" opens it under the button, it lists the teammates
// who may receive the thread, and a choice starts the hand-off.

#include "tests/app/Handoff/HandoffSenderFixture.h"

#include "app/Style/SystemStyle.h"
#include "app/Views/Handoff/HandoffRecipientPicker.h"
#include "app/Views/ThreadPanels/HarnessThreadCard.h"
#include "app/Widgets/Spinner.h"
#include "app/Widgets/SymbolButton.h"
#include "core/Foundation/Defaults.h"
#include "core/Security/BrisentaSessionToken.h"
#include "core/Security/KeychainStore.h"
#include "tests/support/IngestStandIn.h"
#include "tests/support/MemoryKeychain.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class RecipientPicker : public HandoffSenderFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the account, the card and the tests build on what
        // it prepares.
        HandoffSenderFixture::SetUp();
        // The named defaults are emptied before and after each test, so that nothing one test
        // stored is read by the next.
        clearDefaults(defaults);
        // The token and the teams reply must both be in place before refresh, which signs in with
        // them.
        BrisentaSessionToken::write(store, QStringLiteral("tok"));
        design.answers["GET /teams"] = {200, R"({"teams":[{"team":{"id":"team-7","name":"Shop"},"role":"owner"}]})"};
        account = std::make_unique<BrisentaCloud>(design.url(""), store, defaults);
        bool ended = false;
        // The refresh ends in a callback, so the test spins the event loop until it has run. The
        // id is checked as well, because the member lists below count on user-1 being the
        // signed-in person.
        account->refresh([&] { ended = true; });
        ASSERT_TRUE(waitUntil([&] { return ended; }));
        ASSERT_TRUE(account->account());
        ASSERT_EQ(account->account()->id, "user-1");
        // The shared cloud is a separate object from the account above and lives as long as the
        // process, so TearDown has to set its flag back.
        BrisentaCloud::shared().setSignedIn(true);
    }
    void TearDown() override
    {
        // The card holds bare pointers to the account and the sender, so it goes first, while both
        // still exist.
        card.reset();
        BrisentaCloud::shared().setSignedIn(false);
        clearDefaults(defaults);
        HandoffSenderFixture::TearDown();
    }

    // Takes the member objects without the surrounding brackets, separated by commas; an empty
    // string gives an empty list. A status such as 500 makes the load fail. Call it before
    // openPicker.
    void teamMembers(const QByteArray& entries, int status = 200)
    {
        design.answers["GET /teams/team-7"] = {status, R"({"members":[)" + entries + "]}"};
    }

    // Hovers the thread's card and clicks its hand-off button; the picker once its members are loaded.
    HandoffRecipientPicker* openPicker(HarnessSession& thread)
    {
        // Assigning a new card destroys the one from an earlier call, so a picker pointer kept
        // from that call must not be used again.
        card = std::make_unique<HarnessThreadCard>(thread, QColor(Qt::blue), project, HarnessThreadCard::Actions {});
        // The services have to be set before the click, as the picker that opens works with them.
        card->handoffServices = {account.get(), sender.get()};
        card->resize(300, 70);
        card->show();
        card->refresh({});
        // The hand-off button shows while the pointer is over the card. The enter event is sent
        // straight to the card, so the test does not depend on where the real pointer is, and
        // sendEvent returns only once it was handled.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(card.get(), &enter);
        EXPECT_TRUE(card->handoffButton()->isVisible());
        QTest::mouseClick(card->handoffButton(), Qt::LeftButton);
        HandoffRecipientPicker* picker = card->recipientPicker();
        EXPECT_TRUE(picker);
        // The spinner hides after a failed load too, so this wait also serves the case with status
        // 500. On a timeout the caller gets null and must check for it.
        if (!picker || !waitUntil([&] { return !picker->loading()->isVisible(); }))
            return nullptr;
        return picker;
    }

    static QStringList rowTexts(const HandoffRecipientPicker& picker)
    {
        QStringList out;
        for (const QWidget* row : picker.rows()) {
            QStringList lines;
            for (const QLabel* label : row->findChildren<QLabel*>())
                lines << label->text();
            out << lines.join(" | ");
        }
        return out;
    }

    IngestStandIn design;
    // The keychain is kept in memory, so the token written in SetUp never reaches the real one.
    KeychainStore store {std::make_shared<MemoryKeychain>(), false};
    Defaults defaults {QStringLiteral("test.handoff-picker")};
    std::unique_ptr<BrisentaCloud> account;
    // Declared last and so destroyed first, before the account it points to.
    std::unique_ptr<HarnessThreadCard> card;
};

} // namespace

TEST(HandoffRecipients, LeaveOutTheUserAndViewersInTheirOrder)
{
    // Only the id and the role matter to the filter; the name and the address stay unset.
    const auto member = [](const char* id, const char* role) { return BrisentaMember {id, role, {}, {}}; };
    const QList<BrisentaMember> team {member("u1", "viewer"), member("me", "owner"), member("u2", "Viewer"),
                                      member("u3", ""), member("u4", "editor")};
    // Of the five members, u1 goes as a viewer and "me" as the signed-in user. The role is
    // compared with its case, so "Viewer" stays, as does an empty role, which leaves u2, u3 and
    // u4.
    const auto signedIn = HandoffRecipientPicker::recipients(team, QStringLiteral("me"));
    QStringList ids;
    for (const BrisentaMember& eligible : signedIn.eligible)
        ids << eligible.userID;
    EXPECT_EQ(ids, (QStringList {"u2", "u3", "u4"}));
    EXPECT_TRUE(signedIn.hidViewers);
    const auto signedOut = HandoffRecipientPicker::recipients({member("me", "owner")}, std::nullopt);
    EXPECT_EQ(signedOut.eligible.size(), 1) << "nobody is left out without an account";
    EXPECT_FALSE(signedOut.hidViewers);
}

TEST_F(RecipientPicker, TheCardsButtonOpensTheTeammatesWhoMayReceiveIt)
{
    HarnessSession& thread = isolatedThread();
    // Vic is a viewer and Ada is the signed-in user, so two rows remain. Cap has no name and is
    // shown by the address alone.
    teamMembers(R"({"userId":"u-ann","role":"editor","name":"Ann","email":"ann@example.com"},)"
                R"({"userId":"u-vic","role":"viewer","name":"Vic"},)"
                R"({"userId":"user-1","role":"owner","name":"Ada"},)"
                R"({"userId":"u-cap","role":"Viewer","email":"cap@example.com"})");
    HandoffRecipientPicker* picker = openPicker(thread);
    ASSERT_TRUE(picker);
    EXPECT_EQ(rowTexts(*picker), (QStringList {"Ann | ann@example.com", "cap@example.com"}));
    EXPECT_TRUE(picker->viewersNote()->isVisible());
    EXPECT_EQ(picker->viewersNote()->text(), "viewers cannot receive hand-offs");
    EXPECT_FALSE(picker->emptyText()->isVisible());
    EXPECT_EQ(picker->width(), 260);
    saveWidgetPictures(*card->recipientPicker()->window(), "handoff-recipient-picker");

    QTest::mouseClick(picker->rows().front(), Qt::LeftButton);
    EXPECT_TRUE(sender->active());
    EXPECT_EQ(card->recipientPicker(), nullptr) << "the popover closes once the hand-off started";
    // The wait also ends when the sender gives up, so a failed preparation does not run to the
    // full time limit.
    ASSERT_TRUE(waitUntil([&] { return presented == 1 || !sender->active(); }, turnGuard));
    EXPECT_EQ(sender->to(), "u-ann");
}

TEST_F(RecipientPicker, NobodyToReceiveSaysSo)
{
    HarnessSession& thread = isolatedThread();
    // The note tells apart a team whose viewers were left out from one with nobody else in it. A
    // failed load shows the same text as an empty team, without the note.
    const struct {
        const char* name;
        QByteArray members;
        int status;
        bool note;
    } cases[] = {
        {"only viewers", R"({"userId":"u-vic","role":"viewer"},{"userId":"user-1","role":"owner"})", 200, true},
        {"the user alone", R"({"userId":"user-1","role":"owner"})", 200, false},
        {"members not loaded", "", 500, false},
    };
    for (const auto& c : cases) {
        teamMembers(c.members, c.status);
        HandoffRecipientPicker* picker = openPicker(thread);
        ASSERT_TRUE(picker) << c.name;
        EXPECT_TRUE(picker->rows().isEmpty()) << c.name;
        EXPECT_TRUE(picker->emptyText()->isVisible()) << c.name;
        EXPECT_EQ(picker->emptyText()->text(), "No teammates can receive a hand-off yet") << c.name;
        EXPECT_EQ(picker->viewersNote()->isVisible(), c.note) << c.name;
        if (c.note)
            saveWidgetPictures(*picker->window(), "handoff-recipient-picker-empty");
    }
}

TEST_F(RecipientPicker, ARefusalShowsInThePickerWhichStaysUsable)
{
    HarnessSession& thread = isolatedThread();
    HarnessSession& other = isolatedThread();
    // Another thread's hand-off occupies the sender first, which is what makes the click below be
    // refused.
    prepare(other);
    ASSERT_TRUE(sender->active());
    teamMembers(R"({"userId":"u-ann","role":"editor","name":"Ann"})");
    HandoffRecipientPicker* picker = openPicker(thread);
    ASSERT_TRUE(picker);
    QTest::mouseClick(picker->rows().front(), Qt::LeftButton);
    // Comparing the pointers shows that the same picker stayed open, not that a new one took its
    // place.
    ASSERT_EQ(card->recipientPicker(), picker) << "still open";
    EXPECT_TRUE(picker->failureLine()->isVisible());
    EXPECT_EQ(picker->failureLine()->text(), "Finish the current hand-off first.");
    EXPECT_EQ(picker->failureLine()->palette().color(QPalette::WindowText),
              systemColor(TintColor::red, picker->palette()));
    saveWidgetPictures(*picker->window(), "handoff-recipient-picker-refused");

    // Cancelling frees the sender, and the same row then works without opening the picker again.
    sender->cancel();
    ASSERT_FALSE(sender->active());
    QTest::mouseClick(picker->rows().front(), Qt::LeftButton);
    EXPECT_TRUE(sender->active());
    EXPECT_EQ(card->recipientPicker(), nullptr);
}
