// Starting a hand-off: the refusals, the recipient, the pushed branch, the
// transcript file and the summary worker.

#include "tests/app/Handoff/HandoffSenderFixture.h"

#include "app/Handoff/HandoffSummaryText.h"
#include "core/Foundation/Error.h"

#include <QFileInfo>
#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using HandoffPreparation = HandoffSenderFixture;

// Returns the text of what the start throws, or an empty string when it throws nothing, so ""
// stands for an accepted start.
QString refusal(const std::function<void()>& start)
{
    try {
        start();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// Keeps the nine permission bits only. A path that cannot be read gives -1, which no real mode
// equals.
int modeOf(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 0777) : -1;
}

// The transcript's path as the worker was told it.
QString transcriptPath(const QString& opening)
{
    // Takes the text from the first slash through the first ".md" after it. In "in /d/h.md now"
    // the slash is at 3 and ".md" at 7, so 7 + 3 - 3 = 7 characters give "/d/h.md".
    const qsizetype from = opening.indexOf("/");
    const qsizetype to = opening.indexOf(".md", from);
    return from < 0 || to < 0 ? QString() : opening.mid(from, to + 3 - from);
}

} // namespace

// Refusals are thrown by start itself and leave no note on the thread; failures after an accepted
// start are written to the thread's pending context instead.
TEST_F(HandoffPreparation, StartRefusesInOrderWithNothingChanged)
{
    HarnessSession& thread = isolatedThread();
    HarnessSession& shared = registered();
    const QString idle = "Hand-offs need an idle thread with an isolated workspace.";
    const QString signIn = "Sign in and choose a team for a project with an origin remote.";
    Project alone = project;
    alone.teamID.reset();
    Project unknown = project;
    unknown.path = dir.path() + "/elsewhere";
    QDir().mkpath(unknown.path);

    HarnessSession& queued = make();
    // A message is queued only while the thread is busy, so it is made busy for the delivery and
    // then idle again with the turn still waiting.
    queued.setBusy(true);
    ASSERT_TRUE(queued.receive("peer", QUuid::createUuid(), "later"));
    queued.setBusy(false);
    ASSERT_FALSE(queued.queuedTurns().empty());
    EXPECT_EQ(refusal([&] { sender->start(queued, "u-ann", project); }), idle) << "a queued turn on an idle thread";
    thread.setBusy(true);
    EXPECT_EQ(refusal([&] { sender->start(thread, "u-ann", project); }), idle) << "a busy thread";
    thread.setBusy(false);
    EXPECT_EQ(refusal([&] { sender->start(shared, "u-ann", project); }), idle) << "no isolated workspace";
    EXPECT_EQ(refusal([&] { sender->start(thread, "u-ann", alone); }), signIn);
    signedIn = false;
    EXPECT_EQ(refusal([&] { sender->start(thread, "u-ann", project); }), signIn);
    signedIn = true;
    // Asked twice, as the first attempt must not leave the sender active or change the answer of
    // the second.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(refusal([&] { sender->start(thread, "u-ann", unknown); }),
                  "Still working out this repository's identity — try again in a moment");
    EXPECT_FALSE(sender->active());
    EXPECT_TRUE(thread.pendingContext.isEmpty());

    // The worker stays busy for good, which keeps the hand-off active for the second start and for
    // the timeout.
    reply = [](HarnessSession& worker) { worker.setBusy(true); };
    sender->start(thread, "u-ann", project);
    EXPECT_EQ(refusal([&] { sender->start(thread, "u-ann", project); }), "Finish the current hand-off first.");
    // The worker never finishes: the injected clock runs out.
    ASSERT_TRUE(waitUntil([&] { return !workerID.isNull(); }, turnGuard));
    clock = clock.addSecs(600);
    const int reads = clockReads;
    // Further reads of the clock show that the sender has looked at the time again, so still being
    // active at 600 s is a decision and not a check that has yet to run.
    ASSERT_TRUE(waitUntil([&] { return clockReads > reads + 3; }));
    EXPECT_TRUE(sender->active()) << "600 s are still within the wait";
    // The limit has to be passed, not just reached: 600 s goes on waiting, 601 s ends it.
    clock = clock.addSecs(1);
    ASSERT_TRUE(waitUntil([&] { return !sender->active(); }, turnGuard));
    EXPECT_EQ(thread.pendingContext.last(), "Hand-off failed: The summary worker timed out.");
    EXPECT_EQ(HarnessSession::thread(workerID), nullptr) << "the worker is closed";
    EXPECT_EQ(presented, 0);

    reply = [](HarnessSession& worker) { worker.appendItem(HarnessItem("s1", HarnessItem::Kind::assistant, "Done.")); };
    EXPECT_EQ(refusal([&] { prepare(thread); }), "") << "after a failed preparation the next start is accepted";
    EXPECT_EQ(presented, 1);
}

TEST_F(HandoffPreparation, PublishesTheBranchSavesTheTranscriptAndOpensTheSheetWithTheSummary)
{
    HarnessSession& thread = isolatedThread();
    writeFile(thread.isolatedWorkspace()->path + "/a.txt", "two\n");
    // The address differs in letter case from the usual spelling of the domain, and the member is
    // found all the same.
    prepare(thread, "ann@example.COM");
    ASSERT_EQ(presented, 1) << thread.pendingContext.join("\n").toStdString();
    EXPECT_EQ(sender->to(), "u-ann") << "the member's user id, not the address";
    EXPECT_EQ(sender->recipient(), "Ann");
    EXPECT_EQ(askedTeams, QStringList {"team-7"});
    EXPECT_EQ(sender->summary(), "Goal: ship it.");
    EXPECT_TRUE(sender->branch().startsWith("handoff/")) << sender->branch().toStdString();
    EXPECT_EQ(git({"rev-parse", sender->branch()}, origin()), sender->head());
    EXPECT_EQ(git({"show", sender->head() + ":a.txt"}, origin()), "two");

    EXPECT_TRUE(workerOpening.contains("Write a hand-off summary of at most 4,000 characters")) << workerOpening.toStdString();
    const QString transcript = transcriptPath(workerOpening);
    ASSERT_TRUE(QFileInfo::exists(transcript)) << workerOpening.toStdString();
    EXPECT_EQ(QFileInfo(transcript).dir().dirName(), "handoffs");
    // The transcript can be read by its owner alone, and so can the folder it lies in.
    EXPECT_EQ(modeOf(transcript), 0600);
    EXPECT_EQ(modeOf(QFileInfo(transcript).path()), 0700);
    EXPECT_EQ(HarnessSession::thread(workerID), nullptr) << "the worker is closed";
    // The hand-off stays active while the sheet is open, so another start would be refused until
    // it ends.
    EXPECT_TRUE(sender->active());
}

TEST_F(HandoffPreparation, APushThatFailsEndsThePreparationWithItsOwnText)
{
    HarnessSession& thread = isolatedThread();
    writeFile(thread.isolatedWorkspace()->path + "/a.txt", "two\n");
    // Stands in for the push, so the error text is known exactly and can be compared with the
    // note.
    sender->hooks.publish = [](const QString&, const QString&) -> HandoffGit::Published {
        throw Error(QStringLiteral("origin refused the push: no space left on the server"));
    };
    prepare(thread);
    ASSERT_FALSE(thread.pendingContext.isEmpty());
    EXPECT_EQ(thread.pendingContext.last(), "Hand-off failed: origin refused the push: no space left on the server");
    EXPECT_EQ(presented, 0);
}

TEST_F(HandoffPreparation, TheRecipientMustBeATeamEditorOrOwner)
{
    HarnessSession& thread = isolatedThread();
    // Roles are compared exactly, so "Owner" is refused, while the e-mail address matches in any
    // letter case. The recipient shown is the name, else the address, else the user id.
    const struct {
        const char* name;
        BrisentaMember member;
        QString to;
        QString recipient; // empty: refused
    } cases[] = {
        {"a viewer", member("u-v", "viewer", "Vic", std::nullopt), "u-v", ""},
        {"a role in other letter case", member("u-o", "Owner", "Olga", std::nullopt), "u-o", ""},
        {"no such member", member("u-x", "editor", "Xan", std::nullopt), "u-nobody", ""},
        {"an owner by e-mail", member("u-o", "owner", std::nullopt, "olga@example.com"), "Olga@Example.com",
         "olga@example.com"},
        {"no name and no e-mail", member("u-7", "editor", std::nullopt, std::nullopt), "u-7", "u-7"},
    };
    for (const auto& c : cases) {
        members = {c.member};
        // Emptied for each case so that the whole list can be compared, which also shows that
        // exactly one note is written.
        thread.pendingContext.clear();
        // The count of opened sheets runs on over the cases, so each compares with its own start.
        const int before = presented;
        prepare(thread, c.to);
        if (c.recipient.isEmpty()) {
            EXPECT_EQ(presented, before) << c.name;
            EXPECT_EQ(thread.pendingContext,
                      QStringList {"Hand-off failed: Choose a team editor or owner as the recipient."})
                << c.name;
        } else {
            EXPECT_EQ(presented, before + 1) << c.name;
            EXPECT_EQ(sender->recipient(), c.recipient) << c.name;
            EXPECT_EQ(sender->to(), c.member.userID) << c.name;
            // An opened sheet keeps the sender active, and the next case would be refused without
            // this.
            sender->cancel();
        }
    }
}

TEST_F(HandoffPreparation, TheWorkerMustAnswerInItsLastAssistantRow)
{
    HarnessSession& thread = isolatedThread();
    reply = [](HarnessSession& worker) {
        worker.appendItem(HarnessItem("s1", HarnessItem::Kind::assistant, "An earlier answer"));
        // The last assistant row is blank after trimming. The earlier answer must not be taken in
        // its place, so the worker counts as having returned nothing.
        worker.appendItem(HarnessItem("s2", HarnessItem::Kind::assistant, "  \n "));
    };
    prepare(thread);
    EXPECT_EQ(presented, 0);
    EXPECT_EQ(thread.pendingContext.last(), "Hand-off failed: The summary worker returned no summary.");
    EXPECT_EQ(HarnessSession::thread(workerID), nullptr);

    QString emoji;
    // Each emoji takes two UTF-16 units, so 2,500 of them make 5,000 units, and a cut at an odd
    // place would split a pair.
    for (int i = 0; i < 2500; ++i)
        emoji += QString::fromUtf8("\xF0\x9F\x98\x80");
    reply = [emoji](HarnessSession& worker) { worker.appendItem(HarnessItem("s1", HarnessItem::Kind::assistant, emoji)); };
    prepare(thread);
    ASSERT_EQ(presented, 1);
    EXPECT_LE(sender->summary().size(), HandoffSummaryText::limit);
    // Keeping whole characters may cost one unit at most, so the size is the limit or one below
    // it.
    EXPECT_GT(sender->summary().size(), HandoffSummaryText::limit - 2);
    EXPECT_TRUE(sender->summary().back().isLowSurrogate()) << "ends on a whole character";
}

TEST_F(HandoffPreparation, AThreadThatBecameBusyOrATokenTheKeychainLostEndsThePreparation)
{
    HarnessSession& thread = isolatedThread();
    members = {};
    // The thread turns busy while the members are being fetched, after start has already found it
    // idle. The sender must therefore check again before it publishes.
    sender->hooks.members = [&](const QString&, std::function<void(QList<BrisentaMember>)> done) {
        thread.setBusy(true);
        done({member("u-ann", "editor", "Ann", std::nullopt)});
    };
    prepare(thread);
    EXPECT_EQ(thread.pendingContext.last(), "Hand-off failed: Wait for the thread to finish before handing it off.");
    thread.setBusy(false);
    EXPECT_TRUE(git({"ls-remote", "origin", "handoff/*"}).isEmpty()) << "nothing was pushed";

    // The worker's engine cannot start: its start's own error is the note.
    sender->hooks.members = [](const QString&, std::function<void(QList<BrisentaMember>)> done) {
        done({member("u-ann", "editor", "Ann", std::nullopt)});
    };
    // With no provider installed the worker cannot start at all, so the note must carry that error
    // and not the texts for a timeout or an empty summary.
    sender->hooks.worker.engineStatuses = std::vector<EngineStatus> {EngineStatus::notInstalled(HarnessProvider::claude),
                                                                     EngineStatus::notInstalled(HarnessProvider::codex),
                                                                     EngineStatus::notInstalled(HarnessProvider::gemini)};
    thread.pendingContext.clear();
    prepare(thread);
    ASSERT_EQ(presented, 0);
    ASSERT_EQ(thread.pendingContext.size(), 1);
    EXPECT_TRUE(thread.pendingContext[0].startsWith("Hand-off failed: ")) << thread.pendingContext[0].toStdString();
    EXPECT_FALSE(thread.pendingContext[0].contains("summary worker")) << thread.pendingContext[0].toStdString();

    // A missing token is noticed only after start has returned, so the text that start throws
    // elsewhere arrives here as a note on the thread.
    token.reset();
    prepare(thread);
    EXPECT_EQ(thread.pendingContext.last(),
              "Hand-off failed: Sign in and choose a team for a project with an origin remote.");
    EXPECT_EQ(presented, 0);
}
