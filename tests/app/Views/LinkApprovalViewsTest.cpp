// The phone link cards on screen: one card's texts and controls, the
// overlay's column and its periodic work, and the Account pane's card.
#include "app/Views/Account/AccountLinkApproval.h"
#include "app/Views/Account/LinkApprovalView.h"
#include "app/Views/Account/PhoneLinkApprovalOverlay.h"
#include "app/Remote/PhoneLinkApprovals.h"
#include "core/Foundation/Defaults.h"

#include "tests/support/FakeAccount.h"
#include "tests/support/PaintCount.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPromise>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

using Values = LinkApprovalView::Values;

// A source of cards whose decisions wait for the test.
struct LinkViewSource {
    // Stands for a source that is always current and whose fetch finds no cards. decide captures
    // this struct's address, so it has to stay in place while decisions can still be asked of it.
    explicit LinkViewSource(QString id, std::optional<QString> name = std::nullopt)
    {
        source.id = std::move(id);
        source.name = std::move(name);
        source.isCurrent = [] { return true; };
        source.fetch = [] { return QtFuture::makeReadyFuture(std::vector<PhoneLinkSummary>()); };
        source.decide = [this](const QString&, bool) {
            // Each decision gets a promise of its own that stays unfinished in the list, so a card
            // remains at "Connecting" for as long as a test needs.
            auto promise = std::make_shared<QPromise<void>>();
            promise->start();
            open.push_back(promise);
            return promise->future();
        };
    }
    // Ends the decision that has waited longest, so there must be at least one open. It leaves the
    // list before it finishes, so the list holds only undecided ones even if finishing leads to a
    // new decision at once.
    void end(bool success)
    {
        auto promise = open.front();
        open.erase(open.begin());
        // The exception is only stored here. The future completes with finish(), which both
        // outcomes need.
        if (!success)
            promise->setException(std::make_exception_ptr(Error("refused")));
        promise->finish();
    }

    PhoneLinkSource source;
    // Oldest first, in the order the decisions were asked for.
    std::vector<std::shared_ptr<QPromise<void>>> open;
};

class LinkApprovalViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared before each test as well as after, so values left by a run that was cut short
        // cannot leak in.
        test::clearDefaults(defaults);
        host.resize(900, 700);
    }
    void TearDown() override { test::clearDefaults(defaults); }

    PhoneLinkSummary summary(const QString& id, const QString& phone = QStringLiteral("Pixel"), double created = 1)
    {
        // The expiry is counted from the clock at the time of the call, and its fraction exercises
        // the rounding of the countdown.
        return { id, phone, QStringLiteral("ada.lovelace@example.com"), created, clock + 299.2 };
    }

    // The overlay reads the time through the fixture's clock, so a test moves time by changing
    // that number. The overlay is a child of the host, but the test's pointer deletes it first and
    // Qt then drops it from the host's children.
    std::unique_ptr<PhoneLinkApprovalOverlay> overlay()
    {
        return std::make_unique<PhoneLinkApprovalOverlay>(
            model, links, &host, [this] { return clock; }, [this] { ++serverRefreshes; });
    }

    static QStringList shownTexts(QWidget& root)
    {
        QStringList texts;
        // Asks whether a label would be visible if the root were shown, so the root itself may
        // still be hidden.
        for (QLabel* label : root.findChildren<QLabel*>())
            if (label->isVisibleTo(&root) && !label->text().isEmpty())
                texts << label->text();
        return texts;
    }

    // The order of these members matters: links is built from defaults, and the model's function
    // reads clock, so what is used stands above its user and is destroyed after it.
    double clock = 1000;
    Defaults defaults { QStringLiteral("test.linkApprovalViews") };
    test::FakeAccountLinks links { defaults };
    PhoneLinkApprovals model { [this] { return clock; } };
    QWidget host;
    int serverRefreshes = 0;
};

TEST_F(LinkApprovalViewsTest, TheTitleAndCountdownSayWhereTheRequestStands)
{
    const struct {
        // The values run: phone, email, server, seconds left, deciding, error, completed.
        // Completion outranks an error, as the third case shows, and an error alone gives the
        // failure title.
        Values values;
        const char* title;
    } titles[] = {
        { { "Pixel", "e", std::nullopt, 10, true, std::nullopt, false }, "Connecting Pixel…" },
        { { "Pixel", "e", "lab", 10, false, std::nullopt, true }, "Pixel connected to lab" },
        { { "Pixel", "e", std::nullopt, 10, false, "x", true }, "Pixel connected" },
        { { "Pixel", "e", "lab", 10, false, "x", false }, "Couldn’t connect Pixel" },
    };
    for (const auto& given : titles)
        EXPECT_EQ(LinkApprovalView::title(given.values), QString::fromUtf8(given.title));

    // Seconds are rounded up and never go below zero: 299.2 gives 300 and so 5:00, 0.4 still gives
    // 1, and -3 gives 0. Minutes do not turn into hours, so 3600 reads 60:00.
    const struct {
        double left;
        const char* shown;
        const char* spoken;
    } countdowns[] = {
        { 299.2, "Expires in 5:00", "Expires in 300 seconds" },
        { 61, "Expires in 1:01", "Expires in 61 seconds" },
        { 3600, "Expires in 60:00", "Expires in 3600 seconds" },
        { 0.4, "Expires in 0:01", "Expires in 1 seconds" },
        { -3, "Expires in 0:00", "Expires in 0 seconds" },
    };
    for (const auto& given : countdowns) {
        const int remaining = LinkApprovalView::remainingSeconds(clock + given.left, clock);
        EXPECT_EQ(LinkApprovalView::expiryText(remaining), QLatin1String(given.shown)) << given.left;
        EXPECT_EQ(LinkApprovalView::spokenExpiry(remaining), QLatin1String(given.spoken)) << given.left;
    }
}

TEST_F(LinkApprovalViewsTest, ACardShowsRetryOnlyAfterAFailureAndNothingButTheOutcomeOnceDone)
{
    LinkApprovalView card;
    card.resize(360, 160);
    card.show();
    // A decision is running after an earlier failure. The error, the spinner and the retry button
    // are all shown, but the status row is disabled so that no second decision can be started from
    // it.
    card.setValues({ "Pixel", "ada@example.com", std::nullopt, 120, true, "The phone did not answer.", false });
    EXPECT_TRUE(card.errorLabel()->isVisibleTo(&card));
    EXPECT_TRUE(card.spinner()->isVisibleTo(&card));
    EXPECT_TRUE(card.retryButton()->isVisibleTo(&card));
    EXPECT_FALSE(card.statusRow()->isEnabled());
    EXPECT_EQ(card.destinationLabel()->text(), QStringLiteral("to this computer"));
    EXPECT_EQ(card.emailLabel()->toolTip(), QStringLiteral("ada@example.com"));

    // Nothing is running now, yet the row stays disabled because no time is left.
    card.setValues({ "Pixel", "ada@example.com", std::nullopt, 0, false, "The phone did not answer.", false });
    EXPECT_FALSE(card.statusRow()->isEnabled());
    EXPECT_EQ(card.expiryLabel()->text(), QStringLiteral("Expires in 0:00"));

    // The old error is still passed in along with completed, to show that completion hides it
    // together with the countdown and the button.
    card.setValues({ "Pixel", "ada@example.com", "lab", 120, false, "The phone did not answer.", true });
    EXPECT_EQ(card.titleLabel()->text(), QStringLiteral("Pixel connected to lab"));
    EXPECT_EQ(card.destinationLabel()->text(), QStringLiteral("to lab"));
    EXPECT_FALSE(card.errorLabel()->isVisibleTo(&card));
    EXPECT_FALSE(card.expiryLabel()->isVisibleTo(&card));
    EXPECT_FALSE(card.retryButton()->isVisibleTo(&card));
}

TEST_F(LinkApprovalViewsTest, TheOverlayStacksTwoCardsAndScrollsFromTheThird)
{
    host.show();
    auto shown = overlay();
    EXPECT_FALSE(shown->isVisible());
    LinkViewSource mac(QStringLiteral("mac"));
    // Cards reach the overlay through the model alone; the overlay follows it without being told.
    model.replace({ summary("A"), summary("B") }, mac.source);
    ASSERT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->cardViews().size(), 2u);
    EXPECT_EQ(shown->width(), 360 + 40);
    EXPECT_FALSE(shown->scrollArea()->isVisible());
    // The overlay keeps to the host's bottom right corner, and the same check below shows that it
    // stays there after growing.
    EXPECT_EQ(shown->geometry().bottomRight(), host.rect().bottomRight());

    model.replace({ summary("A"), summary("B"), summary("C") }, mac.source);
    EXPECT_TRUE(shown->scrollArea()->isVisible());
    // The scroll area stops at 420 high, and the overlay is 40 larger in both directions, which
    // gives 420 by 460.
    EXPECT_EQ(shown->scrollArea()->size(), QSize(380, 420));
    EXPECT_EQ(shown->size(), QSize(420, 460));
    EXPECT_EQ(shown->geometry().bottomRight(), host.rect().bottomRight());
}

TEST_F(LinkApprovalViewsTest, RetryOnAFailedCardDecidesAgain)
{
    host.show();
    auto shown = overlay();
    LinkViewSource mac(QStringLiteral("mac"));
    model.replace({ summary("A") }, mac.source);
    // Nobody approves the card here: handing it to the model is enough to start the first
    // decision.
    ASSERT_TRUE(test::waitUntil([&] { return mac.open.size() == 1u; }));
    EXPECT_EQ(shown->cardViews()[0]->titleLabel()->text(), QStringLiteral("Connecting Pixel…"));
    mac.end(false);
    ASSERT_TRUE(test::waitUntil([&] { return shown->cardViews()[0]->retryButton()->isVisible(); }));
    EXPECT_EQ(shown->cardViews()[0]->titleLabel()->text(), QStringLiteral("Couldn’t connect Pixel"));
    // The card shows the model's own message, not the "refused" carried by the exception.
    EXPECT_TRUE(shownTexts(*shown).contains(PhoneLinkApprovals::failedMessage));
    QTest::mouseClick(shown->cardViews()[0]->retryButton(), Qt::LeftButton);
    // The failed decision has already left the list, so a size of 1 means that the click asked for
    // a new one, and did so before returning.
    EXPECT_EQ(mac.open.size(), 1u);
    EXPECT_EQ(shown->cardViews()[0]->titleLabel()->text(), QStringLiteral("Connecting Pixel…"));
    EXPECT_FALSE(shown->cardViews()[0]->retryButton()->isVisible());
    mac.end(true);
    ASSERT_TRUE(test::waitUntil([&] { return shown->cardViews()[0]->values().completed; }));
    EXPECT_EQ(shown->cardViews()[0]->titleLabel()->text(), QStringLiteral("Pixel connected"));
    // A finished card stays for a moment. Moving the fake clock by 1.5 is enough for the overlay
    // to drop it and hide, with no further change from the source.
    clock += 1.5;
    ASSERT_TRUE(test::waitUntil([&] { return !shown->isVisible(); }));
    EXPECT_FALSE(shown->ticking());
}

TEST_F(LinkApprovalViewsTest, ServersArePolledOnlyWhileTheWindowIsActive)
{
    auto shown = overlay();
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    ASSERT_TRUE(test::waitUntil([&] { return shown->polling(); }));
    // One refresh comes with the start of polling.
    EXPECT_EQ(serverRefreshes, 1);
    QWidget other;
    // A second window takes the activation away, which must stop the polling even though the host
    // is still open.
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_TRUE(test::waitUntil([&] { return !shown->polling(); }));
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    ASSERT_TRUE(test::waitUntil([&] { return shown->polling(); }));
    // Becoming active again refreshes once more straight away, which makes two in all.
    EXPECT_EQ(serverRefreshes, 2);
}

TEST_F(LinkApprovalViewsTest, WithoutACardNothingPaintsOrTicks)
{
    auto shown = overlay();
    EXPECT_FALSE(shown->ticking());
    // With no card, even the hidden overlay must not cause repaints of its host.
    const test::PaintsAtRest paints = test::paintsAtRest(host, 1200);
    EXPECT_EQ(paints.count, 0) << paints.describe().toStdString();
    LinkViewSource mac(QStringLiteral("mac"));
    model.replace({ summary("A") }, mac.source);
    // The first card starts the tick at once, so there is nothing to wait for.
    EXPECT_TRUE(shown->ticking());
}

TEST_F(LinkApprovalViewsTest, TheSettingsCardFollowsTheDecisionAndThisComputersCard)
{
    // The expiry is 61 seconds after the clock, 1061 against 1000, which reads 1:01.
    const LinkRequest request { "r1", "Pixel", "p1", "ada@example.com", "key", 1, clock + 61 };
    links.setPending({ request });
    AccountLinkApproval card(links, request, model, nullptr, [this] { return clock; });
    card.resize(420, 160);
    card.show();
    EXPECT_EQ(card.expiryText(), QStringLiteral("Expires in 1:01"));
    EXPECT_FALSE(card.card()->spinner()->isVisible());
    // The spinner follows the deciding state held in links at once, in both directions, without
    // any card in the model.
    links.setDeciding("r1", true);
    EXPECT_TRUE(card.card()->spinner()->isVisible());
    links.setDeciding("r1", false);
    EXPECT_FALSE(card.card()->spinner()->isVisible());

    // A server's card of the same id is not this computer's.
    LinkViewSource lab(QStringLiteral("host:lab"), QStringLiteral("lab"));
    // The same request id arrives from a source named "host:lab". A card is known by its source
    // and its id together, so this one must leave the settings card alone.
    model.replace({ { "r1", "Pixel", "ada@example.com", 1, clock + 61 } }, lab.source);
    ASSERT_TRUE(test::waitUntil([&] { return lab.open.size() == 1u; }));
    lab.end(false);
    // Waits until the failure has really reached the model; otherwise the hidden retry button
    // would prove nothing.
    ASSERT_TRUE(test::waitUntil([&] { return model.cards()[0].error.has_value(); }));
    EXPECT_FALSE(card.retryButton()->isVisible());
    LinkViewSource mac(QStringLiteral("mac"));
    // Now the source is "mac", this computer's own, and its failure does bring up the retry
    // button, the title and the message.
    model.replace({ { "r1", "Pixel", "ada@example.com", 1, clock + 61 } }, mac.source);
    ASSERT_TRUE(test::waitUntil([&] { return mac.open.size() == 1u; }));
    mac.end(false);
    ASSERT_TRUE(test::waitUntil([&] { return card.retryButton()->isVisible(); }));
    EXPECT_EQ(card.title(), QStringLiteral("Couldn’t connect Pixel"));
    EXPECT_TRUE(shownTexts(card).contains(PhoneLinkApprovals::failedMessage));
    EXPECT_TRUE(shownTexts(card).contains(QStringLiteral("to this computer")));
    test::saveWidgetPictures(card, QStringLiteral("link-approval-settings-card"));
    QTest::mouseClick(card.retryButton(), Qt::LeftButton);
    // Retrying goes through the model to the mac source. Its earlier decision has ended, so the
    // single open one is new.
    EXPECT_EQ(mac.open.size(), 1u);
}

TEST_F(LinkApprovalViewsTest, Pictures)
{
    host.resize(460, 560);
    host.show();
    auto shown = overlay();
    LinkViewSource mac(QStringLiteral("mac"));
    LinkViewSource lab(QStringLiteral("host:lab"), QStringLiteral("lab"));
    // The creation times 1, 2 and 3 alternate between the two sources, so the cards of one are not
    // simply listed after those of the other by age.
    model.replace({ summary("A", "Ada's Pixel 9", 1), summary("C", "Old Android", 3) }, mac.source);
    model.replace({ summary("B", "Work phone", 2) }, lab.source);
    ASSERT_TRUE(test::waitUntil([&] { return mac.open.size() == 2u && lab.open.size() == 1u; }));
    // Lab's card succeeds and both of mac's are refused, after which A is decided once more. The
    // promise of that last decision is left open.
    lab.end(true);
    mac.end(false);
    mac.end(false);
    model.decide({ "mac", "A" }, true);
    // Only the completion of B is waited for, because it reaches the model through its future and
    // the picture needs it.
    ASSERT_TRUE(test::waitUntil([&] { return model.card({ "host:lab", "B" })->completedAt.has_value(); }));
    test::saveWidgetPictures(host, QStringLiteral("link-approval-overlay"));
}

} // namespace
