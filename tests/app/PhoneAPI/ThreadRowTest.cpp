// The phone's two shapes of a conversation: its card and its thread row.

#include "app/Harness/Phone/HarnessBridge.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/Project.h"
#include "core/Harness/EngineWorkerReport.h"

#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Pins the JSON a phone gets for a conversation. The fixture adds a real session to the shared
// list and reads it through HarnessBridge's row(), first empty and then with a restored
// transcript, so defaults, counts and the cut of the last reply are seen on the same conversation.
// The card's fields come from the static cardFields(), which needs no session and is called with
// plain values. keysOf() returns the keys in the object's own order, so a missing or an extra key
// fails the comparison.
std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

class ThreadRowTest : public ::testing::Test {
protected:
    void TearDown() override { HarnessSession::closeAll(); }

    HarnessSession& conversation()
    {
        // The session is given this folder as its working path, so it is made first.
        QDir().mkpath(QDir::homePath() + QStringLiteral("/Shop"));
        return HarnessSession::add(std::make_unique<HarnessSession>(projectID, QDir::homePath() + QStringLiteral("/Shop")));
    }

    QUuid projectID = QUuid::createUuid();
};

TEST_F(ThreadRowTest, ARowHasItsTwentyKeysAndCutsTheLastReply)
{
    HarnessSession& main = conversation();
    const Json empty = HarnessBridge::shared().row(main);
    EXPECT_EQ(keysOf(empty),
              (std::vector<std::string> {"agent", "busy", "conversation", "doing", "engine", "error", "integrating",
                                         "items", "kind", "last", "loading", "openedBy", "parent", "question",
                                         "queueNeedsContinuation", "queued", "report", "title", "turns",
                                         "workspace"}));
    EXPECT_EQ(empty["conversation"], uuidText(main.id).toStdString());
    EXPECT_EQ(empty["turns"], 0);
    EXPECT_EQ(empty["items"], 0);
    // Without a reply, "last" is an empty string, while the absent parent, kind, opener and report
    // are null.
    EXPECT_EQ(empty["last"], "");
    EXPECT_TRUE(empty["parent"].is_null());
    EXPECT_TRUE(empty["kind"].is_null());
    EXPECT_TRUE(empty["openedBy"].is_null());
    EXPECT_TRUE(empty["report"].is_null());
    EXPECT_EQ(empty["engine"], "claude");
    EXPECT_EQ(empty["loading"], false);

    // 150 characters of which the first is two code points: the cut counts
    // what the person sees.
    const QString reply = QStringLiteral("e\u0301") + QString(149, 'r');
    main.restoreTranscript({HarnessItem("u1", HarnessItem::Kind::user, "fix it"),
                            HarnessItem("t1", HarnessItem::Kind::thinking, "hmm"),
                            HarnessItem("a1", HarnessItem::Kind::assistant, reply),
                            HarnessItem("u2", HarnessItem::Kind::user, "thanks")});
    const Json filled = HarnessBridge::shared().row(main);
    // Three turns from four items: the two user messages and the reply count, the thinking does
    // not.
    EXPECT_EQ(filled["turns"], 3);
    EXPECT_EQ(filled["items"], 4);
    // The reply is 151 UTF-16 units but 150 visible characters. A cut at 140 visible ones keeps
    // two units for the accented letter and 139 for the r's, 141 in all. It is also the last
    // assistant text, though a user message follows it.
    EXPECT_EQ(QString::fromStdString(filled["last"].get<std::string>()), reply.left(141));

    // The restoring mark is set on the bridge by conversation id, not on the session, and the next
    // row() shows it.
    HarnessBridge::shared().setRestoring(main.id, true);
    EXPECT_EQ(HarnessBridge::shared().row(main)["loading"], true);
    HarnessBridge::shared().setRestoring(main.id, false);
    EXPECT_EQ(HarnessBridge::shared().row(main)["loading"], false);
}

TEST(ThreadCardFields, TheReportIsCutAndThePendingQuestionWins)
{
    EngineWorkerReport report;
    report.status = EngineWorkerReport::Status::blocked;
    // Longer than the 200 characters the card keeps, so the cut shows in the result.
    report.summary = QString(500, 's');
    report.changedFiles = {"a.swift", "b.swift", "c.swift"};
    // The last two arguments are the pending and the published question, in that order.
    const Json fields = HarnessBridge::cardFields("codex", QStringLiteral("reviewer"), QStringLiteral("Reading files"),
                                                  true, true, report, QStringLiteral("A"), QStringLiteral("B"));
    // The raw string is closed and reopened around the 200 s's to splice in the expected summary.
    // The changed files arrive as their count, 3, and the report's own question stays null beside
    // the card's "A".
    EXPECT_EQ(fields, Json::parse(R"({"engine":"codex","agent":"reviewer","doing":"Reading files","integrating":true,
        "workspace":true,"question":"A","report":{"status":"blocked","summary":")"
                                  + std::string(200, 's') + R"(","files":3,"question":null}})"));

    // Varies only the two questions and returns the one the card shows: the pending one if there
    // is one, else the published one, else null.
    const auto question = [](const std::optional<QString>& pending, const std::optional<QString>& published) {
        return HarnessBridge::cardFields("claude", std::nullopt, std::nullopt, false, false, std::nullopt, pending,
                                         published)["question"];
    };
    EXPECT_EQ(question(QStringLiteral("A"), QStringLiteral("B")), "A");
    EXPECT_EQ(question(std::nullopt, QStringLiteral("B")), "B");
    EXPECT_TRUE(question(std::nullopt, std::nullopt).is_null());
    EXPECT_TRUE(HarnessBridge::cardFields("claude", std::nullopt, std::nullopt, false, false, std::nullopt,
                                          std::nullopt, std::nullopt)["report"].is_null());
}

} // namespace
