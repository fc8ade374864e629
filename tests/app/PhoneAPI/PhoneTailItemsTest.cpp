// The newest rows of a conversation read from disk for the phone.

#include "app/Harness/Phone/HarnessBridge.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/Project.h"
#include "app/PhoneAPI/PhoneTranscriptRestore.h"
#include "app/Remote/PhoneServer.h"
#include "core/Trajectory/ClaudeSessionIndex.h"

#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Writes small Claude logs under the home folder and checks two ways of getting at a
// conversation's rows. Reading the tail returns the newest rows and leaves the conversation's own
// items empty, while a restore loads rows in the background and then puts them into the
// conversation. Both need an engine session first, which resumeQuietly supplies, so the tests also
// ask before that call. Sessions live in a registry shared by the tests, so each teardown closes
// them all.
class PhoneTailItemsTest : public ::testing::Test {
protected:
    void TearDown() override { HarnessSession::closeAll(); }

    // A Claude log of `replies` answers under ~/.claude/projects for `path`.
    static void writeLog(const QString& path, const QString& id, int replies)
    {
        // The folder name is derived from the project's path, so a test must pass the same path it
        // gives its Project.
        const QString folder = QDir::homePath() + "/.claude/projects/" + ClaudeSessionIndex::slug(path);
        QDir().mkpath(folder);
        QFile file(folder + "/" + id + ".jsonl");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({"type":"user","cwd":"%1","message":{"role":"user","content":"Hi"}})").arg(path).toUtf8()
            + "\n");
        // Replies count from 0: 50 of them end at "reply 49", below the one user line, which makes
        // 51 lines in the log.
        for (int i = 0; i < replies; ++i)
            file.write(QStringLiteral(R"({"type":"assistant","message":{"role":"assistant","content":[{"type":"text","text":"reply %1"}]}})")
                           .arg(i)
                           .toUtf8()
                + "\n");
    }
};

TEST_F(PhoneTailItemsTest, AClaudeConversationReadsTheEndOfItsLog)
{
    Project project;
    project.name = QStringLiteral("Shop");
    project.path = QDir::homePath() + QStringLiteral("/Shop");
    QDir().mkpath(project.path);
    HarnessSession& conversation = HarnessSession::add(std::make_unique<HarnessSession>(project.id, project.path));
    EXPECT_TRUE(PhoneAPI::tailItems(conversation, project, 40).empty()) << "no engine session, nothing to read";

    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    writeLog(project.path, id, 50);
    conversation.resumeQuietly(id);
    ASSERT_EQ(PhoneAPI::cliID(conversation), id);
    const std::vector<HarnessItem> rows = PhoneAPI::tailItems(conversation, project, 40);
    ASSERT_EQ(rows.size(), 40u);
    // Forty of the fifty replies fit, so the first row is 50 - 40 = reply 10, and the user line at
    // the top is cut off as well.
    EXPECT_EQ(rows.front().text(), "reply 10");
    EXPECT_EQ(rows.back().text(), "reply 49");
    EXPECT_TRUE(conversation.items().empty()) << "the tail is read, not adopted";
}

TEST_F(PhoneTailItemsTest, AServerProjectNeverReadsALocalLogAtTheHostsPath)
{
    Project project;
    project.name = QStringLiteral("Remote");
    project.hostID = QStringLiteral("h1");
    project.path = QDir::homePath() + QStringLiteral("/Remote");
    HarnessSession& conversation = HarnessSession::add(std::make_unique<HarnessSession>(project.id, project.path));
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The log exists under the right slug and its id is resumed below, so the empty result can't
    // be blamed on a missing file.
    writeLog(project.path, id, 3);
    conversation.resumeQuietly(id);
    EXPECT_TRUE(PhoneAPI::tailItems(conversation, project, 40).empty());
}

TEST_F(PhoneTailItemsTest, ARestoreRunsOnceAndItsRowIsLoadingMeanwhile)
{
    Project project;
    project.name = QStringLiteral("Shop");
    project.path = QDir::homePath() + QStringLiteral("/Shop");
    QDir().mkpath(project.path);
    HarnessSession& conversation = HarnessSession::add(std::make_unique<HarnessSession>(project.id, project.path));
    int loads = 0;
    // The test holds the promise, so the restore stays unfinished until the test itself delivers
    // the rows.
    QPromise<std::vector<HarnessItem>> read;
    const PhoneAPI::TranscriptLoader load = [&](HarnessSession&, const Project&) {
        ++loads;
        return read.future();
    };
    EXPECT_FALSE(PhoneAPI::restoreItemsIfNeeded(conversation, project, load)) << "no engine session";
    conversation.resumeQuietly(QUuid::createUuid().toString(QUuid::WithoutBraces));

    read.start();
    EXPECT_TRUE(PhoneAPI::restoreItemsIfNeeded(conversation, project, load));
    // Asked again while the first read is pending, it still answers true but doesn't call the
    // loader, so loads stays at 1.
    EXPECT_TRUE(PhoneAPI::restoreItemsIfNeeded(conversation, project, load));
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(HarnessBridge::shared().row(conversation)["loading"], true);

    // Taken before the result is delivered, so the replay below holds just the frames the finished
    // restore announced.
    const quint64 announced = PhoneServer::shared().log().latest();
    read.addResult(std::vector<HarnessItem> { HarnessItem("a1", HarnessItem::Kind::assistant, "restored") });
    read.finish();
    // Finishing the promise doesn't put the rows in at once; the wait lets the restore complete
    // before the items are read.
    ASSERT_TRUE(test::waitUntil([&] { return !HarnessBridge::shared().restoring(conversation.id); }));
    ASSERT_EQ(conversation.items().size(), 1u);
    EXPECT_EQ(conversation.items().front().text(), "restored");
    // The phone learns the new count at once.
    const auto frames = std::get<std::vector<QByteArray>>(PhoneServer::shared().log().replay(announced));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].contains("event: harness.changed\n"));
    EXPECT_TRUE(frames[0].contains("\"conversation\":\"" + uuidText(conversation.id).toUtf8() + "\""));
    EXPECT_TRUE(frames[0].contains("\"items\":1,"));
    EXPECT_EQ(HarnessBridge::shared().row(conversation)["loading"], false);
    // With the rows in place there is nothing left to restore: the answer is false and the loader
    // isn't called a second time.
    EXPECT_FALSE(PhoneAPI::restoreItemsIfNeeded(conversation, project, load));
    EXPECT_EQ(loads, 1);
}

} // namespace
