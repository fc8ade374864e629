// A thread opened as a chat in a side panel: an idle, empty thread fills
// from its Claude transcript, the read belongs to the thread it started for,
// and a typed message takes the same road as the thread view's message box.

#include "tests/app/ThreadPanels/ThreadPanelTestSupport.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Views/Composer/HarnessComposer.h"
#include "app/Views/Composer/HarnessComposerEditor.h"
#include "app/Views/ThreadPanels/HarnessThreadChat.h"
#include "tests/support/BrokerTestSupport.h"

#include <QLabel>
#include <QThreadPool>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class ThreadChat : public ThreadPanelFixture {
protected:
    HarnessThreadChat& chat(HarnessSession& thread)
    {
        chats.push_back(std::make_unique<HarnessThreadChat>(thread, project));
        HarnessThreadChat& made = *chats.back();
        made.resize(360, 520);
        made.show();
        return made;
    }
    // A conversation of its own (a thread below another chooses a worktree, which this folder cannot give).
    HarnessSession& idleThread(const std::optional<QString>& cliID)
    {
        HarnessSession& thread = HarnessSession::open(project, std::nullopt, false);
        thread.setClaudeSessionID(cliID);
        return thread;
    }
    // Lets every transcript read finish and its answer arrive.
    static void finishReads()
    {
        QThreadPool::globalInstance()->waitForDone();
        for (int n = 0; n < 3; ++n)
            QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        chats.clear();
        ThreadPanelFixture::TearDown();
    }

    std::vector<std::unique_ptr<HarnessThreadChat>> chats;
    // A Claude session of this test alone, so no record of an earlier test holds it.
    const QString claudeID = QUuid::createUuid().toString(QUuid::WithoutBraces);
};

} // namespace

TEST_F(ThreadChat, AnIdleEmptyThreadFillsFromItsClaudeTranscript)
{
    writeClaudeTranscript(claudeID);
    HarnessSession& thread = idleThread(claudeID);
    HarnessThreadChat& shown = chat(thread);
    EXPECT_TRUE(shown.isLoading());
    EXPECT_EQ(shown.placeholderLabel()->text(), "Reading the transcript…");
    QTRY_VERIFY(!shown.isLoading());
    ASSERT_EQ(thread.items().size(), 3u);
    EXPECT_EQ(thread.items()[0].text(), "Where is the config read?");
    EXPECT_EQ(thread.items()[1].text(), "In Settings.load.");
    EXPECT_EQ(thread.claudeSessionID(), claudeID) << "the session stays attached, quietly";
    EXPECT_TRUE(shown.chatView()) << "the transcript replaces the placeholder";
    EXPECT_TRUE(shown.emptyView()->isHidden());
}

TEST_F(ThreadChat, WhatIsNotReadStaysAsItIs)
{
    // A thread that has rows, one that runs, one without a Claude session: none is read.
    writeClaudeTranscript(claudeID);
    HarnessSession& withRows = idleThread(claudeID);
    withRows.appendItem(HarnessItem("mine", HarnessItem::Kind::user, "already here"));
    EXPECT_FALSE(chat(withRows).isLoading());
    HarnessSession& fresh = idleThread(std::nullopt);
    HarnessThreadChat& freshChat = chat(fresh);
    EXPECT_FALSE(freshChat.isLoading());
    EXPECT_EQ(freshChat.placeholderLabel()->text(), "Nothing here yet");
    // A missing transcript: the read ends with nothing adopted.
    HarnessSession& missing = idleThread(QStringLiteral("7d1e0c5a-0000-4000-8000-000000000001"));
    HarnessThreadChat& missingChat = chat(missing);
    QTRY_VERIFY(!missingChat.isLoading());
    EXPECT_TRUE(missing.items().empty());
    EXPECT_EQ(missingChat.placeholderLabel()->text(), "Nothing here yet");
    finishReads();
    ASSERT_EQ(withRows.items().size(), 1u);
}

TEST_F(ThreadChat, AMessageSentDuringTheReadStaysTheOnlyRow)
{
    scenario(Json::parse(R"({"claude":{"onUser":[]}})"));
    writeClaudeTranscript(claudeID);
    HarnessSession& thread = idleThread(claudeID);
    HarnessThreadChat& shown = chat(thread);
    ASSERT_TRUE(shown.isLoading());
    // Typed before the read's answer can arrive on the event loop.
    QTest::keyClicks(shown.composer()->editor(), "one more thing");
    QTest::keyClick(shown.composer()->editor(), Qt::Key_Return);
    finishReads();
    QTRY_VERIFY(!shown.isLoading());
    ASSERT_EQ(thread.items().size(), 1u);
    EXPECT_EQ(thread.items()[0].kind(), HarnessItem::Kind::user);
    EXPECT_EQ(thread.items()[0].text(), "one more thing");
}

TEST_F(ThreadChat, AThreadSwitchDuringTheReadLeavesTheNewThreadUntouched)
{
    writeClaudeTranscript(claudeID);
    HarnessSession& first = idleThread(claudeID);
    HarnessSession& second = idleThread(std::nullopt);
    HarnessThreadChat& shown = chat(first);
    ASSERT_TRUE(shown.isLoading()) << first.items().size() << " rows, running " << first.isRunning() << ", session "
                                   << first.claudeSessionID().value_or("none").toStdString();
    shown.setThread(second);
    EXPECT_FALSE(shown.isLoading());
    finishReads();
    EXPECT_TRUE(second.items().empty());
    EXPECT_FALSE(second.claudeSessionID());
    EXPECT_FALSE(shown.isLoading());
    EXPECT_EQ(shown.placeholderLabel()->text(), "Nothing here yet");
    EXPECT_TRUE(first.items().empty()) << "the read was for a chat that moved on";
}

TEST_F(ThreadChat, ATypedMessageRunsResumesOrIsRefusedByWhereTheThreadStands)
{
    answeringClaude();
    // Running: a turn to the engine it has.
    HarnessSession& running = idleThread(std::nullopt);
    running.send("first", false, false);
    ASSERT_TRUE(waitUntil([&] { return idle(running) && running.hasEndedTurn(); }));
    ASSERT_TRUE(running.isRunning());
    const std::optional<QUuid> engine = running.processID();
    HarnessThreadChat& runningChat = chat(running);
    QTest::keyClicks(runningChat.composer()->editor(), "second");
    QTest::keyClick(runningChat.composer()->editor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return userLines().size() == 2; }));
    EXPECT_EQ(running.processID(), engine) << "the running engine took the turn";

    // Idle with a Claude session: a queued turn that resumes it.
    HarnessSession& resumable = idleThread(claudeID);
    HarnessThreadChat& resumableChat = chat(resumable);
    QTRY_VERIFY(!resumableChat.isLoading());
    QTest::keyClicks(resumableChat.composer()->editor(), "go on");
    QTest::keyClick(resumableChat.composer()->editor(), Qt::Key_Return);
    // A warm process may start first; the turn's launch resumes the session.
    const auto resumed = [&]() -> QString {
        for (const Json& start : starts()) {
            const QStringList arguments = argv(start);
            if (const qsizetype at = arguments.indexOf("--resume"); at >= 0 && at + 1 < arguments.size())
                return arguments[at + 1];
        }
        return {};
    };
    ASSERT_TRUE(waitUntil([&] { return !resumed().isEmpty(); })) << [&] {
        std::string out = rows(resumable).join(" | ").toStdString();
        for (const Json& start : starts())
            out += "\n" + argv(start).join(' ').toStdString();
        return out;
    }();
    EXPECT_EQ(resumed(), claudeID);

    // Stranded on a server: the note, flagged as an error, and no turn.
    Project server = project;
    server.hostID = QStringLiteral("h1");
    store.setProjects({ server });
    HarnessSession& stranded = idleThread(claudeID);
    ASSERT_TRUE(stranded.isStrandedRemote());
    HarnessThreadChat& strandedChat = chat(stranded);
    finishReads();
    QTest::keyClicks(strandedChat.composer()->editor(), "anyone there");
    QTest::keyClick(strandedChat.composer()->editor(), Qt::Key_Return);
    ASSERT_EQ(stranded.items().size(), 1u);
    EXPECT_EQ(stranded.items()[0].kind(), HarnessItem::Kind::note);
    EXPECT_EQ(stranded.items()[0].text(),
        "This project runs on a server; it can't start an agent on this computer. "
        "Reconnect the host and try again.");
    EXPECT_TRUE(stranded.items()[0].isError());
    EXPECT_TRUE(stranded.queuedTurns().empty());
    EXPECT_FALSE(stranded.isRunning());
}
