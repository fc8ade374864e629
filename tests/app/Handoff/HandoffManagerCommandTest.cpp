// The agents' "thread/handoff" starts the same hand-off as the person does.

#include "tests/app/Handoff/HandoffSenderFixture.h"

#include "app/Agent/BrowserBridge.h"
#include "app/Harness/HandoffStart.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class HandoffManagerCommand : public HandoffSenderFixture {
protected:
    void SetUp() override
    {
        HandoffSenderFixture::SetUp();
        ManagerCommands::install();
        HandoffStart::install([this](HarnessSession& thread, const QString& to, const Project& given) {
            ++starts;
            Project withTeam = given;
            withTeam.teamID = project.teamID;
            sender->start(thread, to, withTeam);
        });
    }
    void TearDown() override
    {
        HandoffStart::install({});
        HandoffSenderFixture::TearDown();
    }

    static Json ask(const Json& body)
    {
        // The control server's route table hands "mirovanti/" to the manager.
        QFuture<Json> answer = BrowserBridge::perform("mirovanti/thread/handoff", body);
        EXPECT_TRUE(waitUntil([&] { return answer.isFinished(); }));
        return answer.isFinished() ? answer.result() : Json();
    }

    int starts = 0;
};

} // namespace

TEST_F(HandoffManagerCommand, AThreadAndARecipientStartTheHandoff)
{
    HarnessSession& thread = isolatedThread();
    const std::string id = uuidText(thread.id).toStdString();
    for (const Json& body : {Json {{"thread", id}}, Json {{"to", "u-ann"}}, Json {{"thread", id}, {"to", " \n "}}})
        EXPECT_EQ(ask(body), (Json {{"error", "a hand-off needs a thread and recipient"}})) << body.dump();
    EXPECT_EQ(starts, 0) << "the sender is untouched";

    const Json started = ask(Json {{"thread", id}, {"to", " u-ann "}});
    EXPECT_EQ(started, (Json {{"started", id},
                              {"note", "Review the summary and choose Send in the hand-off dialog. Transcript sharing "
                                       "starts unchecked."}}));
    EXPECT_TRUE(sender->active());
    EXPECT_EQ(ask(Json {{"thread", id}, {"to", "u-ann"}}), (Json {{"error", "Finish the current hand-off first."}}));
    ASSERT_TRUE(waitUntil([&] { return presented == 1; }, turnGuard)) << thread.pendingContext.join("\n").toStdString();
    EXPECT_EQ(sender->to(), "u-ann");
}
