// A design conversation on a server: its design turn diff comes from the
// host daemon's session objects, and the banner's Revert and Dismiss are
// posted to the daemon.
#include "tests/app/Registry/HostBindingFixture.h"

#include "app/Views/DesignStudio/DesignTurnGuardBanner.h"

#include <QCheckBox>
#include <QAbstractButton>
#include <QTest>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using Status = DesignTurnDiff::Status;
using Attribution = DesignTurnDiff::Attribution;

// One path is attributed to the agent and three are unverified, which gives one revertable and
// three uncertain entries. The unverified ones are listed as b, a, c, so a sorted result cannot
// come from the order of this list.
const char* pendingDiff = R"({"outside": [
    {"path": "x.md", "before": "clean", "after": "modified", "attribution": "agent"},
    {"path": "b", "before": "clean", "after": "modified", "attribution": "unverified"},
    {"path": "a", "before": "clean", "after": "untracked", "attribution": "unverified"},
    {"path": "c", "before": "clean", "after": "deleted", "attribution": "unverified"}]})";

class RemoteDesignTurnDiff : public HostBindingFixture {
protected:
    QString revertTarget(const HarnessSession& mirror) const
    {
        return "/sessions/" + uuidText(mirror.id) + "/design-revert";
    }
    // Ticks the box of one path by a real click. The dash after the path keeps "a" from matching a
    // longer path that begins with the same letter.
    static void tick(DesignTurnGuardBanner& banner, const QString& path)
    {
        for (QCheckBox* box : banner.findChildren<QCheckBox*>("design-turn-guard-choose"))
            if (box->text().startsWith(path + " — "))
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }
    // Gives null when no button has that object name.
    static QAbstractButton* button(DesignTurnGuardBanner& banner, const char* name)
    {
        return banner.findChild<QAbstractButton*>(name);
    }
};

} // namespace

// Tells three kinds of session object apart: one without the key keeps the diff, one with a value
// of the wrong type clears it, and so does an explicit null.
TEST_F(RemoteDesignTurnDiff, TheDaemonsSessionObjectsSetAndClearTheDiff)
{
    HarnessSession& mirror = hostMirror();
    mirror.applyRemote(Json::parse(std::string(R"({"designTurnDiff": )") + pendingDiff + "}"));
    ASSERT_TRUE(mirror.designTurnDiff());
    EXPECT_EQ(mirror.designTurnDiff()->revertable.size(), 1u);
    EXPECT_EQ(mirror.designTurnDiff()->uncertain.size(), 3u);

    mirror.applyRemote(Json::parse(R"({"busy": false})"));
    EXPECT_TRUE(mirror.designTurnDiff()) << "an object without the key leaves it";
    mirror.applyRemote(Json::parse(R"({"designTurnDiff": "outside"})"));
    EXPECT_FALSE(mirror.designTurnDiff()) << "a value that is no diff clears it";
    // The diff is set once more, so that the null below has something to clear.
    mirror.applyRemote(Json::parse(std::string(R"({"designTurnDiff": )") + pendingDiff + "}"));
    mirror.applyRemote(Json::parse(R"({"designTurnDiff": null})"));
    EXPECT_FALSE(mirror.designTurnDiff());
}

TEST_F(RemoteDesignTurnDiff, RevertPostsTheTickedUncertainPathsSortedAndDismissSendsNone)
{
    HarnessSession& mirror = hostMirror();
    // Two answers are queued, one for the revert and one for the dismissal.
    host->daemon.answer(revertTarget(mirror), {{200, "{}"}, {200, "{}"}});
    mirror.applyRemote(Json::parse(std::string(R"({"designTurnDiff": )") + pendingDiff + "}"));
    DesignTurnGuardBanner banner(mirror);
    banner.resize(420, 300);
    banner.show();
    // Ticked as b, then a, while the body below must list a, then b.
    tick(banner, "b");
    tick(banner, "a");
    EXPECT_EQ(banner.chosen(), (QSet<QString> {"a", "b"}));
    QTest::mouseClick(button(banner, "design-turn-guard-revert"), Qt::LeftButton);
    // Both conditions are awaited, because the checks below need the diff cleared and the banner's
    // own work finished.
    ASSERT_TRUE(waitUntil([&] { return !mirror.designTurnDiff() && !banner.isWorking(); }));
    std::vector<FakeHostDaemon::Received> posted = host->daemon.requestsFor(revertTarget(mirror));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].request.method, "POST");
    // Only the ticked uncertain paths are named: x.md, attributed to the agent, is left out, and
    // so is c, which was not ticked.
    EXPECT_EQ(posted[0].request.body, QByteArray(R"({"action":"revert","paths":["a","b"]})"));
    EXPECT_TRUE(banner.isHidden());

    // The same banner is used again: a new diff has to bring it back after the revert hid it.
    mirror.applyRemote(Json::parse(std::string(R"({"designTurnDiff": )") + pendingDiff + "}"));
    ASSERT_FALSE(banner.isHidden());
    QTest::mouseClick(button(banner, "design-turn-guard-dismiss"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !mirror.designTurnDiff() && !banner.isWorking(); }));
    // The daemon's record of requests grows over the test, so the dismissal is the second entry.
    posted = host->daemon.requestsFor(revertTarget(mirror));
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].request.body, QByteArray(R"({"action":"dismiss"})"));
}

TEST_F(RemoteDesignTurnDiff, WithoutTheServerTheBannerSaysSoAndKeepsTheDiff)
{
    // The null argument leaves the link without a host connection. Session objects can still be
    // applied to the mirror directly, so the banner has a diff to show.
    auto link = std::make_shared<RemoteSessionLink>(project, nullptr, true);
    HarnessSession mirror(QUuid::createUuid(), project, std::nullopt, link, std::nullopt);
    mirror.applyRemote(Json::parse(std::string(R"({"designTurnDiff": )") + pendingDiff + "}"));
    DesignTurnGuardBanner banner(mirror);
    banner.show();
    QTest::mouseClick(button(banner, "design-turn-guard-revert"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !banner.isWorking(); }));
    EXPECT_EQ(banner.errorText(), "The server is not connected. Try again once it is.");
    // The diff must outlast the failed post, since it is what the user needs for trying again; the
    // dismissal below is held to the same rule.
    EXPECT_TRUE(mirror.designTurnDiff());
    QTest::mouseClick(button(banner, "design-turn-guard-dismiss"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !banner.isWorking(); }));
    EXPECT_EQ(banner.errorText(), "The server is not connected. Try again once it is.");
    EXPECT_TRUE(mirror.designTurnDiff());
}
