// The banner of received hand-offs and the slot that shows it, offscreen,
// clicked as a person clicks them.

#include "tests/app/Handoff/HandoffInboxFixture.h"

#include "app/Style/SystemStyle.h"
#include "app/Views/Handoff/HandoffBanner.h"
#include "app/Views/ThreadPanels/HandoffBannerSlot.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class HandoffBannerTest : public HandoffInboxFixture {
protected:
    // The two hand-offs differ on purpose: Ann is among the members, while u-zed is not and has no
    // name to show. The second title holds <the>, which would vanish if a label read it as markup.
    void SetUp() override
    {
        HandoffInboxFixture::SetUp();
        members({R"({"userId":"u-ann","role":"editor","name":"Ann"})"});
        service.add("h1", repo, "u-ann", "me", "Fix login").branch = "handoff/fix-login-1a2b3c";
        service.add("h2", repo, "u-zed", "me", "Port <the> parser").branch = "handoff/port-the-parser-4d5e6f";
    }

    // Lists the labels first and then the buttons, whatever their place in the row. Visibility is
    // asked relative to the row, so a label counts unless it, or something between it and the row,
    // is hidden. Buttons are listed without that check.
    static QStringList visibleTexts(const QWidget& row)
    {
        QStringList out;
        for (const QLabel* label : row.findChildren<QLabel*>())
            if (label->isVisibleTo(&row))
                out << label->text();
        for (const QAbstractButton* button : row.findChildren<QAbstractButton*>())
            out << button->text();
        return out;
    }
};

} // namespace

TEST_F(HandoffBannerTest, OneRowPerHandOffInOrderWithOpenAndDismiss)
{
    auto inbox = made();
    // The inbox is filled before the banner is made, so the rows can be read right away.
    ASSERT_TRUE(refreshed(*inbox));
    HandoffBanner banner(*inbox);
    banner.resize(440, 160);
    banner.show();
    ASSERT_EQ(banner.rows().size(), 2);
    EXPECT_EQ(visibleTexts(*banner.rows()[0]),
              (QStringList {"Ann handed you \u201CFix login\u201D", "handoff/fix-login-1a2b3c", "Open", "Dismiss"}));
    EXPECT_EQ(visibleTexts(*banner.rows()[1]),
              (QStringList {"u-zed handed you \u201CPort <the> parser\u201D", "handoff/port-the-parser-4d5e6f", "Open",
                            "Dismiss"}))
        << "a sender without a name shows the user id";
    // Checked on every label, because titles and names come from other people and must appear
    // exactly as written.
    for (const QLabel* label : banner.findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_FALSE(banner.failureLabel()->isVisibleTo(&banner));
    saveWidgetPictures(banner, "handoff-banner");

    // Narrow, a branch is cut in its middle and stays whole in its tooltip.
    banner.resize(250, 200);
    // The label is found by its tooltip, since its text is about to be shortened and no longer
    // matches the branch.
    QLabel* branch = nullptr;
    for (QLabel* label : banner.rows()[1]->findChildren<QLabel*>())
        if (label->toolTip() == "handoff/port-the-parser-4d5e6f")
            branch = label;
    ASSERT_TRUE(branch);
    // The text is cut only after the new width has gone through the layout, hence the wait. U+2026
    // is the ellipsis put in place of the middle; the end must survive, as it tells similar
    // branches apart.
    ASSERT_TRUE(waitUntil([&] { return branch->text().contains(QChar(0x2026)); })) << branch->text().toStdString();
    EXPECT_TRUE(branch->text().endsWith("4d5e6f"));
    EXPECT_LE(branch->fontMetrics().horizontalAdvance(branch->text()), branch->width());

    QTest::mouseClick(banner.dismissButton("h1"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return banner.rows().size() == 1; }));
    // Each row's object name is its hand-off's id, so this shows that the right one was removed.
    // The inbox must agree with the banner.
    EXPECT_EQ(banner.rows()[0]->objectName(), "h2");
    EXPECT_EQ(inbox->pending().size(), 1);
}

TEST_F(HandoffBannerTest, TheRowBeingOpenedIsDisabledAndAFailureShowsInRed)
{
    auto inbox = made();
    // This step would succeed at once, so the failure shown further down cannot come from it.
    inbox->openThread = [](const Handoff&, const QString&, const QString&) { return QtFuture::makeReadyFuture(); };
    ASSERT_TRUE(refreshed(*inbox));
    HandoffBanner banner(*inbox);
    banner.resize(320, 160);
    banner.show();
    // Showing refreshes, and a refresh that ends after the failed open would clear its text.
    ASSERT_TRUE(waitUntil([&] { return !inbox->isRefreshing(); }));
    // Holding the request for the record freezes the moment between the click and the answer, in
    // which the disabled row can be checked. Only h1 is busy; h2 must stay usable.
    service.hold = {"GET /teams/T/handoffs/h1"};
    QTest::mouseClick(banner.openButton("h1"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return service.heldCount() == 1; }));
    EXPECT_FALSE(banner.rows()[0]->isEnabled());
    EXPECT_FALSE(banner.openButton("h1")->isEnabled());
    EXPECT_TRUE(banner.rows()[1]->isEnabled());
    EXPECT_TRUE(banner.openButton("h2")->isEnabled());

    // The record's branch is not one the sender could have made: the fetch refuses it.
    service.records["h1"].branch = "main";
    // The hold is lifted before the release, so that requests made afterwards are not caught by it
    // again. The changed branch is in place before the answer goes out.
    service.hold.clear();
    service.release();
    ASSERT_TRUE(waitUntil([&] { return banner.failureLabel()->isVisibleTo(&banner); }));
    EXPECT_EQ(banner.failureLabel()->text(), "Invalid hand-off branch.");
    // The expected red is taken from the banner's own palette, so the check holds in light and
    // dark styles.
    EXPECT_EQ(banner.failureLabel()->palette().color(QPalette::WindowText),
              systemColor(TintColor::red, banner.palette()));
    EXPECT_TRUE(banner.rows()[0]->isEnabled()) << "it may be tried again";
    saveWidgetPictures(banner, "handoff-banner-failure");
}

TEST_F(HandoffBannerTest, TheSlotShowsTheBannerOnlyWhileHandOffsArePending)
{
    // Drops the two hand-offs from SetUp, so the slot begins with an empty inbox.
    service.records.clear();
    service.order.clear();
    HandoffBannerSlot slot(project, *account);
    slot.resize(320, 200);
    slot.show();
    ASSERT_TRUE(slot.inbox());
    // Not refreshing is also true before the first refresh has begun, so the request count is
    // needed to show that one really took place.
    ASSERT_TRUE(waitUntil([&] { return service.count("GET /teams/T/handoffs") >= 1 && !slot.inbox()->isRefreshing(); }));
    EXPECT_EQ(slot.banner(), nullptr);

    service.add("h3", repo, "u-ann", "me");
    // The new record is only on the service; the inbox learns of it by this refresh, and the slot
    // then makes its banner without being told.
    slot.inbox()->refresh();
    ASSERT_TRUE(waitUntil([&] { return slot.banner() != nullptr; })) << "the slot follows the inbox by itself";
    EXPECT_EQ(slot.banner()->rows().size(), 1);
    QTest::mouseClick(slot.banner()->dismissButton("h3"), Qt::LeftButton);
    // There is no wait here: dismissing the last hand-off takes the banner away before the click
    // returns. A pointer to the banner should therefore not be kept across it.
    EXPECT_EQ(slot.banner(), nullptr);

    Project alone = project;
    alone.id = QUuid::createUuid();
    // Without a team there is nothing to ask for, so the slot makes no inbox at all and callers
    // must expect null.
    alone.teamID.reset();
    HandoffBannerSlot none(alone, *account);
    none.show();
    EXPECT_EQ(none.inbox(), nullptr);
    EXPECT_EQ(none.banner(), nullptr);
}
