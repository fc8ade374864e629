// The message box shows what the agents' one approval queue shows, and answers it.

#include "app/Shell/AgentApprovals.h"

#include "app/Harness/Commands/ManagerCommands.h"
#include "core/Agent/AgentPolicy.h"
#include "tests/support/TestEnvironment.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// The first text is the short summary, which the box shows with a question mark added: "Push web"
// becomes "Push web?". The second is the box's smaller explanatory text.
ManagerCommands::ApprovalTexts push(const QString& project)
{
    return { QStringLiteral("Push ") + project, QStringLiteral("Push ") + project + QStringLiteral(" to its remote.") };
}

// No box may be up between two requests, so null simply means to keep waiting.
bool asking(const QString& question)
{
    return test::waitUntil(
        [&] { return AgentApprovals::shown() && AgentApprovals::shown()->text() == question; }, 30000);
}

// Matches the exact label. It returns straight after the click because answering may take down the
// box whose buttons are being walked. A failed assert leaves only this helper, not the test that
// called it.
void press(const QString& label)
{
    QMessageBox* box = AgentApprovals::shown();
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* button : box->buttons())
        if (button->text() == label) {
            button->click();
            return;
        }
    FAIL() << "no button " << label.toStdString();
}

} // namespace

TEST(AgentApprovals, ManagerPushesWaitInTheOneQueueAndAreAnsweredFromTheBox)
{
    AgentApprovals::install();
    AgentPolicy& policy = AgentPolicy::shared();
    // The three requests are made in a fixed order, web, page, api, and the test expects the box
    // to show them in that order.
    QFuture<AgentPolicy::Answer> web = ManagerCommands::requestApproval(push("web"));
    // Another caller of the same queue waits behind the push.
    QFuture<bool> page = policy.requestApproval(QStringLiteral("Click Pay"), QStringLiteral("shop.test — button Pay"));
    QFuture<AgentPolicy::Answer> api = ManagerCommands::requestApproval(push("api"));
    ASSERT_TRUE(asking("Push web?"));
    EXPECT_EQ(AgentApprovals::shown()->informativeText(), "Push web to its remote.");
    // Three were asked and one is on screen, which leaves two in the queue.
    ASSERT_EQ(policy.queued().size(), 2u);

    press("Allow");
    ASSERT_TRUE(test::waitUntil([&] { return web.isFinished(); }, 30000));
    EXPECT_EQ(web.result(), AgentPolicy::Answer::approved);
    ASSERT_TRUE(asking("Click Pay?"));
    EXPECT_EQ(policy.pending()->summary, "Click Pay");

    // Answered elsewhere (a card of the panel chat): the box goes with it.
    const QPointer<QMessageBox> payBox = AgentApprovals::shown();
    // Answers through the policy without touching the box, so the box has to notice by itself.
    policy.resolve(policy.pending()->id, false);
    ASSERT_TRUE(test::waitUntil([&] { return page.isFinished(); }, 30000));
    EXPECT_FALSE(page.result());
    ASSERT_TRUE(asking("Push api?"));
    EXPECT_TRUE(test::waitUntil([&] { return payBox.isNull(); }, 30000)) << "the answered request's box is gone";

    // Closing the box declines.
    AgentApprovals::shown()->close();
    ASSERT_TRUE(test::waitUntil([&] { return api.isFinished(); }, 30000));
    EXPECT_EQ(api.result(), AgentPolicy::Answer::declined);
    EXPECT_FALSE(policy.pending());
    // The queue is already empty at this point, but the box may take a little longer to go.
    ASSERT_TRUE(test::waitUntil([] { return AgentApprovals::shown() == nullptr; }, 30000));
}
