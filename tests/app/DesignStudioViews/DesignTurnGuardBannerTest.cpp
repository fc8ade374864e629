// The design turn guard banner over a conversation's pending diff: its title,
// rows, captions, ticks, the scroll of a long list, and its pictures.
#include "app/Views/DesignStudio/DesignTurnGuardBanner.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Widgets/ActionButton.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using Entry = DesignTurnDiff::Entry;
using Status = DesignTurnDiff::Status;
using Attribution = DesignTurnDiff::Attribution;

// Each test starts with an empty temporary folder and a new session in it. The folder is declared
// first because the session is built from its path. Banners are made in the test bodies, so they
// are gone before the session they watch.
class DesignTurnGuardBannerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    HarnessSession session {QUuid::createUuid(), dir.path()};

    // Every text the banner shows, top to bottom.
    static QStringList shown(const DesignTurnGuardBanner& banner)
    {
        // The order is that of the object tree, depth first and in order of creation, not of
        // positions on screen. The expected lists therefore also pin the order in which the banner
        // adds its widgets.
        QStringList out;
        for (QWidget* child : banner.findChildren<QWidget*>()) {
            // isHidden reads the widget's own flag. isVisible would be false for all children of a
            // banner that is never shown, and several tests never show theirs.
            if (child->isHidden())
                continue;
            // A label with a tooltip is compared by that tooltip, whatever text it draws. An empty
            // label adds nothing, and a ticked box comes out as "[x] a.txt".
            if (auto* label = qobject_cast<QLabel*>(child); label && !label->text().isEmpty())
                out << (label->toolTip().isEmpty() ? label->text() : label->toolTip());
            else if (auto* box = qobject_cast<QCheckBox*>(child))
                out << "[" + QString(box->isChecked() ? "x" : " ") + "] " + box->text();
        }
        return out;
    }
    static QAbstractButton* revert(DesignTurnGuardBanner& banner)
    {
        return banner.findChild<QAbstractButton*>("design-turn-guard-revert");
    }
};

} // namespace

TEST_F(DesignTurnGuardBannerTest, AnAgentWriteShowsTheTitleAndItsRow)
{
    DesignTurnGuardBanner banner(session);
    EXPECT_TRUE(banner.isHidden());
    // The diff goes in through the session, not the banner. No event loop runs before the next
    // check, so the banner has to follow within this call.
    session.setDesignTurnDiff(DesignTurnDiff({{"README.md", Status::clean, Status::modified, Attribution::agent}}));
    EXPECT_FALSE(banner.isHidden());
    EXPECT_EQ(shown(banner), (QStringList {"The design agent changed files outside its design folder", "README.md — modified"}));
    EXPECT_TRUE(revert(banner)->isEnabled());
    // The app's own buttons, as beside it in the column.
    EXPECT_NE(dynamic_cast<ActionButton*>(revert(banner)), nullptr);
    EXPECT_NE(dynamic_cast<ActionButton*>(banner.findChild<QAbstractButton*>("design-turn-guard-dismiss")), nullptr);
    session.setDesignTurnDiff(std::nullopt);
    EXPECT_TRUE(banner.isHidden());
}

TEST_F(DesignTurnGuardBannerTest, RowsSayWhatHappenedAndCaptionsSplitTheKinds)
{
    DesignTurnGuardBanner banner(session);
    // An entry gives the path, the status before the turn, the status after it and who is held to
    // have made the change.
    session.setDesignTurnDiff(DesignTurnDiff({{"new.ts", Status::clean, Status::untracked, Attribution::agent},
                                              {"gone.ts", Status::clean, Status::deleted, Attribution::agent},
                                              {"shell.txt", Status::clean, Status::added, Attribution::unverified},
                                              {"old.md", Status::modified, Status::clean, Attribution::agent},
                                              {"old2.md", Status::untracked, Status::untracked, Attribution::agent}}));
    // The status before the turn outranks the attribution: old.md and old2.md are the agent's, yet
    // land in the last group because they were not clean. Untracked and added both read "created",
    // and modified to clean reads "restored". gone.ts was passed after new.ts but comes first, so
    // the input order is not kept.
    EXPECT_EQ(shown(banner), (QStringList {"The design agent changed files outside its design folder", "gone.ts — deleted",
                                           "new.ts — created",
                                           "Files changed while the design agent worked (may be from other threads) — tick "
                                           "to revert too:",
                                           "[ ] shell.txt — created", "Changed before this turn, not reverted:",
                                           "old.md — restored", "old2.md — modified"}));
}

TEST_F(DesignTurnGuardBannerTest, OnlyUncertainEntriesWaitForATickAndTicksOutliveTheDiff)
{
    DesignTurnGuardBanner banner(session);
    // The click below needs a box with real geometry, so the banner gets a size and is shown.
    banner.resize(420, 200);
    banner.show();
    session.setDesignTurnDiff(DesignTurnDiff({{"a.txt", Status::clean, Status::modified, Attribution::unverified}}));
    // With no certain row above it, the uncertain caption serves as the title and drops its "tick
    // to revert too" ending.
    EXPECT_EQ(shown(banner), (QStringList {"Files changed while the design agent worked (may be from other threads)",
                                           "[ ] a.txt — modified"}));
    EXPECT_FALSE(revert(banner)->isEnabled());
    auto* box = banner.findChild<QCheckBox*>("design-turn-guard-choose");
    // A check box reacts on its indicator and text, not on its whole width. The default click at
    // the centre could miss a short name, so this one aims near the left edge.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    EXPECT_TRUE(revert(banner)->isEnabled());
    EXPECT_EQ(banner.chosen(), QSet<QString> {"a.txt"});

    // The same path comes back with another status. The tick has to follow the path, and the box
    // is looked up again in case the rows were rebuilt.
    session.setDesignTurnDiff(DesignTurnDiff({{"a.txt", Status::clean, Status::deleted, Attribution::unverified}}));
    EXPECT_TRUE(banner.findChild<QCheckBox*>("design-turn-guard-choose")->isChecked());
}

TEST_F(DesignTurnGuardBannerTest, ChangesFromBeforeTheTurnOfferNoRevert)
{
    DesignTurnGuardBanner banner(session);
    session.setDesignTurnDiff(DesignTurnDiff({{"notes.md", Status::modified, Status::modified, Attribution::agent}}));
    // The entry is attributed to the agent, yet the title is the cautious one: a file that was
    // already modified does not count as a certain change.
    EXPECT_EQ(shown(banner), (QStringList {"Files changed while the design agent worked (may be from other threads)",
                                           "Changed before this turn, not reverted:", "notes.md — modified"}));
    EXPECT_TRUE(revert(banner)->isHidden());
    EXPECT_FALSE(banner.findChild<QAbstractButton*>("design-turn-guard-dismiss")->isHidden());
}

TEST_F(DesignTurnGuardBannerTest, NineRowsScrollInAFixedHeight)
{
    DesignTurnGuardBanner banner(session);
    const auto entries = [](int count) {
        std::vector<Entry> out;
        for (int i = 0; i < count; ++i)
            out.push_back({QString("src/file%1.ts").arg(i), Status::clean, Status::modified, Attribution::agent});
        return out;
    };
    // Eight rows are the last count without a scroll area and nine the first with one. The same
    // banner takes both diffs, so the switch happens in place.
    session.setDesignTurnDiff(DesignTurnDiff(entries(8)));
    EXPECT_EQ(banner.findChild<QScrollArea*>(), nullptr);
    session.setDesignTurnDiff(DesignTurnDiff(entries(9)));
    auto* scroll = banner.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->height(), 170);
    // The minimum is pinned as well, so a crowded column cannot squeeze the list below its height.
    EXPECT_EQ(scroll->minimumHeight(), 170);
}

TEST_F(DesignTurnGuardBannerTest, PicturesOfAllThreeKinds)
{
    // In a column, as the chat shows it: wrapped captions get their height there.
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(12, 12, 12, 12);
    auto* banner = new DesignTurnGuardBanner(session, &column);
    layout->addWidget(banner);
    // The stretch takes any spare height, so the banner is not pulled taller than it needs.
    layout->addStretch(1);
    session.setDesignTurnDiff(DesignTurnDiff({{"README.md", Status::clean, Status::modified, Attribution::agent},
                                              {"src/routes/index.ts", Status::clean, Status::untracked, Attribution::agent},
                                              {"package-lock.json", Status::clean, Status::modified, Attribution::unverified},
                                              {"docs/notes.md", Status::modified, Status::modified, Attribution::agent}}));
    // Wrapped text needs more height the narrower it is, so the height is asked for at exactly the
    // width the column gets.
    column.resize(480, layout->totalHeightForWidth(480));
    column.show();
    saveWidgetPictures(column, "design-turn-guard-banner");
    // A wrapped label lower than its text needs at its final width would cut off lines, which a
    // saved picture alone would not report.
    for (QLabel* label : banner->findChildren<QLabel*>())
        if (label->wordWrap() && !label->text().isEmpty())
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
}
