// The real claude as the day's summariser: the one-shot command on a facts
// text, answered by the model API stand-in.

#include "core/Phone/DailyDigest.h"
#include "core/Phone/DailySpeaker.h"
#include "tests/core/RealPeer/RealPeerFixture.h"

#include <QFileInfo>
#include <unistd.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class DailySummaryPeer : public RealPeerFixture {
protected:
    DailySummaryPeer()
        : RealPeerFixture(QStringLiteral("claude"), HarnessProvider::claude)
    {
    }
};

} // namespace

TEST_F(DailySummaryPeer, ClaudeSpeaksTheFactsItReadsOnStandardInputWithoutTools)
{
    const QString summary = QStringLiteral("დღეს Shop-ში კალათა დაემატა.");
    ASSERT_TRUE(script(Json::array({ { { "text", summary.toStdString() }, { "bare", true } } })));
    DailyDigest::ProjectFacts shop;
    shop.id = "A";
    shop.name = "Shop";
    shop.commits = { { "h", "N", "Add the cart", QString("builder") } };
    shop.questions = { "Planner: Which database?" };
    const QString facts = DailyDigest::raw({ shop }, "2026-05-04");

    Environment environment = processEnvironment();
    environment.insert("PATH", QFileInfo(cli).path() + ":" + environment.value("PATH"));
    environment.insert("ANTHROPIC_BASE_URL", standIn->url());
    environment.insert("ANTHROPIC_AUTH_TOKEN", "stand-in-token");
    environment.insert("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1");
    // claude refuses to bypass permissions as root outside a sandbox.
    if (::geteuid() == 0)
        environment.insert("IS_SANDBOX", "1");
    // The limit is not under test here: a loaded machine starts node slowly.
    const ClaudePrintSpeaker speaker(
        120, OneShotEngine::command(HarnessProvider::claude, "haiku", QString(), environment));
    EXPECT_EQ(speaker.speak(facts), summary);

    const std::vector<Json> requests = standIn->requests("/v1/messages");
    ASSERT_EQ(requests.size(), 1u);
    const Json& body = requests[0].at("body");
    EXPECT_TRUE(body.value("tools", Json::array()).empty()) << "no tools offered";
    const QString messages = QString::fromStdString(body.at("messages").dump());
    EXPECT_TRUE(messages.contains("შენ ხარ Mirovanti")) << messages.toStdString();
    EXPECT_TRUE(messages.contains("Add the cart [თრედი: builder]")) << messages.toStdString();
    EXPECT_TRUE(messages.contains("კითხვა: Planner: Which database?"));
}
