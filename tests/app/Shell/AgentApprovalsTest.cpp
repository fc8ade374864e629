// What an agent asks leave for is put to the person, one question at a time.

#include "app/Shell/AgentApprovals.h"

#include "tests/support/TestEnvironment.h"

#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

ManagerCommands::ApprovalTexts push(const QString& project)
{
    return { QStringLiteral("Push ") + project, QStringLiteral("Push ") + project + QStringLiteral(" to its remote.") };
}

bool asking(const QString& question)
{
    return test::waitUntil(
        [&] { return AgentApprovals::shown() && AgentApprovals::shown()->text() == question; }, 30000);
}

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

TEST(AgentApprovals, OneQuestionAtATimeAndAFullQueueIsDeclined)
{
    QFuture<bool> web = AgentApprovals::request(push("web"));
    QFuture<bool> api = AgentApprovals::request(push("api"));
    ASSERT_NE(AgentApprovals::shown(), nullptr);
    EXPECT_EQ(AgentApprovals::shown()->text(), "Push web?");
    EXPECT_EQ(AgentApprovals::shown()->informativeText(), "Push web to its remote.");

    std::vector<QFuture<bool>> queued;
    for (int i = 0; i < AgentApprovals::mostWaiting - 1; ++i)
        queued.push_back(AgentApprovals::request(push(QString::number(i))));
    // Seven wait behind the one on screen: the next is declined at once.
    QFuture<bool> tooMany = AgentApprovals::request(push("more"));
    EXPECT_FALSE(tooMany.isFinished());
    QFuture<bool> declined = AgentApprovals::request(push("more"));
    ASSERT_TRUE(declined.isFinished());
    EXPECT_FALSE(declined.result());

    press("Allow");
    ASSERT_TRUE(test::waitUntil([&] { return web.isFinished(); }, 30000));
    EXPECT_TRUE(web.result());
    ASSERT_TRUE(asking("Push api?"));
    press("Decline");
    ASSERT_TRUE(test::waitUntil([&] { return api.isFinished(); }, 30000));
    EXPECT_FALSE(api.result());
    // Closing the box declines as well.
    ASSERT_TRUE(asking("Push 0?"));
    AgentApprovals::shown()->close();
    ASSERT_TRUE(test::waitUntil([&] { return queued[0].isFinished(); }, 30000));
    EXPECT_FALSE(queued[0].result());
    for (std::size_t i = 1; i < queued.size(); ++i) {
        ASSERT_TRUE(asking(QStringLiteral("Push %1?").arg(i)));
        press("Decline");
        ASSERT_TRUE(test::waitUntil([&] { return queued[i].isFinished(); }, 30000));
    }
    ASSERT_TRUE(asking("Push more?"));
    press("Allow");
    ASSERT_TRUE(test::waitUntil([&] { return tooMany.isFinished(); }, 30000));
    EXPECT_TRUE(tooMany.result());
}
