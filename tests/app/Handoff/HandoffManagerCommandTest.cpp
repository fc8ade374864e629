// The agents' "thread/handoff" starts the same hand-off as the person does.

#include "tests/app/Handoff/HandoffSenderFixture.h"

#include "app/Agent/BrowserBridge.h"
#include "app/Agent/BrowserControlServer.h"
#include "app/Harness/Commands/HandoffStart.h"
#include "core/Host/LocalHost.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Puts a counting start in place of the application's own, so a test can tell a request refused by
// the command from one that reached the sender.
class HandoffManagerCommand : public HandoffSenderFixture {
protected:
    void SetUp() override
    {
        HandoffSenderFixture::SetUp();
        ManagerCommands::install();
        // The team is set on a copy of the project the command passes, since the sender refuses a
        // project without one.
        HandoffStart::install([this](HarnessSession& thread, const QString& to, const Project& given) {
            ++starts;
            Project withTeam = given;
            withTeam.teamID = project.teamID;
            sender->start(thread, to, withTeam);
        });
    }
    void TearDown() override
    {
        // The installed function captures this fixture, so it has to be removed before the fixture
        // goes.
        HandoffStart::install({});
        HandoffSenderFixture::TearDown();
    }

    // Waits with the event loop turning. If no answer comes in time it records a failure and
    // returns a null Json, because result() on an unfinished future would block.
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
    // No recipient, no thread, and a recipient of white space only: all three get the same
    // refusal, so the recipient is trimmed before it is checked.
    for (const Json& body : {Json {{"thread", id}}, Json {{"to", "u-ann"}}, Json {{"thread", id}, {"to", " \n "}}})
        EXPECT_EQ(ask(body), (Json {{"error", "a hand-off needs a thread and recipient"}})) << body.dump();
    EXPECT_EQ(starts, 0) << "the sender is untouched";

    // The answer comes as soon as the preparation has started; the sheet follows later, once the
    // summary is there. The spaces around the recipient are trimmed too.
    const Json started = ask(Json {{"thread", id}, {"to", " u-ann "}});
    EXPECT_EQ(started, (Json {{"started", id},
                              {"note", "Review the summary and choose Send in the hand-off dialog. Transcript sharing "
                                       "starts unchecked."}}));
    EXPECT_TRUE(sender->active());
    // The sender refuses a second start while one is active, and its text comes back as the
    // answer's error.
    EXPECT_EQ(ask(Json {{"thread", id}, {"to", "u-ann"}}), (Json {{"error", "Finish the current hand-off first."}}));
    ASSERT_TRUE(waitUntil([&] { return presented == 1; }, turnGuard)) << thread.pendingContext.join("\n").toStdString();
    EXPECT_EQ(sender->to(), "u-ann");
}

// The agents' own tool, as an agent runs it, reaches the command over the control server's socket.
TEST_F(HandoffManagerCommand, TheAgentsToolStartsTheHandoffOverTheControlServer)
{
    HarnessSession& thread = isolatedThread();
    const QString id = uuidText(thread.id);
    BrowserControlServer& server = BrowserControlServer::shared();
    // The handler is set before the server starts, so no request can arrive without one.
    server.setHandler(&BrowserBridge::perform);
    server.start();
    ASSERT_TRUE(server.isStarted());
    const QString tool = server.stageToolDirectory(project.id) + "/agent";
    // The opener hears that its worker ended in a turn of its own, whose launch writes the project's tools
    // afresh: they still reach the one control server.
    HarnessSession* opener = HarnessSession::thread(*thread.parentID);
    ASSERT_TRUE(opener);
    ASSERT_TRUE(waitUntil([&] { return !opener->queue().turns().empty() && idle(*opener); }, turnGuard));
    // Runs the staged tool under bash as a separate process. The wait turns the event loop, so
    // requests the tool sends can be served meanwhile; a run that does not end gives an empty
    // result.
    const auto run = [&](const QStringList& arguments) {
        HostProcessSpec spec("/bin/bash");
        spec.arguments = QStringList { tool } + arguments;
        QFuture<HostProcessResult> running = LocalHost::shared().run(spec);
        EXPECT_TRUE(waitUntil([&] { return running.isFinished(); }, turnGuard));
        return running.isFinished() ? running.result() : HostProcessResult();
    };

    // Without a recipient the tool ends with status 2, and the start count shows that the sender
    // was not reached.
    const HostProcessResult misuse = run({ "handoff", id });
    EXPECT_EQ(misuse.status.code, 2) << misuse.stderr.toStdString();
    EXPECT_EQ(starts, 0);

    // The tool takes "--transcript" without complaint, yet it must not tick the person's box, as
    // the last check shows.
    const HostProcessResult started = run({ "handoff", id, "u-ann", "--transcript" });
    // An empty answer says how the tool ended rather than failing to parse.
    ASSERT_FALSE(started.stdout.trimmed().isEmpty())
        << "status " << started.status.code << ": " << started.stderr.toStdString();
    EXPECT_EQ(parseJson(started.stdout),
              (Json {{"started", id.toStdString()},
                     {"note", "Review the summary and choose Send in the hand-off dialog. Transcript sharing starts "
                              "unchecked."}}))
        << started.stderr.toStdString();
    EXPECT_EQ(starts, 1);
    ASSERT_TRUE(waitUntil([&] { return presented == 1; }, turnGuard)) << thread.pendingContext.join("\n").toStdString();
    EXPECT_FALSE(sender->includeTranscript()) << "sharing the transcript stays the person's choice";
}
