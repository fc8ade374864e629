// Accepting a received hand-off with real git: the sender's branch is pushed
// to a bare origin, the person's clone is the project, and the team service
// keeps the record.

#include "tests/app/Handoff/HandoffInboxFixture.h"

#include "app/Handoff/HandoffSender.h"
#include "app/Team/HandoffGit.h"
#include "core/Workspace/WorktreeFailure.h"
#include "core/Workspace/WorktreeSteps.h"

#include <QFileInfo>
#include <QPromise>
#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Returns git's output as text. The comparison with "commit" further down needs that text without
// git's closing newline.
QString git(const QStringList& arguments, const QString& folder)
{
    return WorktreeSteps::text(WorktreeSteps(QStringLiteral("/usr/bin/git"), {}).git(arguments, folder));
}

// One call of the inbox's openThread hook, with the arguments it was given. Refused calls are
// noted too, so the number of entries counts attempts, not threads that started.
struct Opened {
    Handoff handoff;
    QString commit;
    QString prompt;
};

class HandoffAccept : public HandoffInboxFixture {
protected:
    // The order matters: the base set-up makes the repository and resolves `repo`, then the origin
    // and the sent branch come into being, and only then does the inbox read the finished record.
    void SetUp() override
    {
        HandoffInboxFixture::SetUp();
        const QString origin = dir.filePath("origin.git");
        git({"init", "-q", "--bare", "-b", "main", origin}, dir.path());
        // `repo` was resolved in the base set-up from the earlier URL and stays the record's
        // repository; only git's traffic goes to the bare folder from here on.
        git({"remote", "set-url", "origin", origin}, project.path);
        // The identity is passed on the command line so the commit doesn't depend on the machine's
        // git settings. There has to be a commit, since a HEAD without one cannot be pushed as
        // main.
        git({"-c", "user.name=Test", "-c", "user.email=test@example.invalid", "commit", "-q", "--allow-empty", "-m",
             "first"},
            project.path);
        git({"push", "-q", "origin", "HEAD:main"}, project.path);
        // The sender works in a clone of its own, so the branch it publishes can reach the project
        // only through the origin.
        const QString sender = dir.filePath("sender");
        git({"clone", "-q", origin, sender}, dir.path());
        const HandoffGit::Published published = HandoffGit::publish(sender, "Fix login");
        Record& record = service.add("h1", repo, "u-ann", "me");
        record.branch = published.branch;
        record.head = published.head;
        inbox = made();
        // Notes the call before deciding whether to refuse it, which lets a test see that a
        // refused start was tried.
        inbox->openThread = [this](const Handoff& handoff, const QString& commit, const QString& prompt) {
            opened.push_back({handoff, commit, prompt});
            if (refuseOpen)
                return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(WorktreeFailure(*refuseOpen)));
            return QtFuture::makeReadyFuture();
        };
        // Fills the pending list from the record, so each test begins with exactly one hand-off to
        // accept.
        ASSERT_TRUE(refreshed(*inbox));
        ASSERT_EQ(inbox->pending().size(), 1);
    }

    using Record = FakeHandoffService::Record;

    // Accepts the first pending hand-off; its failure's text, or none.
    std::optional<QString> accepted()
    {
        // With an empty list the fallback carries only the id, so accept is still called rather
        // than the helper reading past the end.
        QFuture<void> done = inbox->accept(inbox->pending().value(0, handoff()));
        if (!waitUntil([&] { return done.isFinished(); }))
            return QStringLiteral("(still running)");
        try {
            // The future has already ended here; waiting on it rethrows the exception it holds,
            // whose text becomes the result.
            done.waitForFinished();
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return std::nullopt;
    }

    Handoff handoff() const
    {
        Handoff shown;
        shown.id = "h1";
        return shown;
    }

    std::unique_ptr<HandoffInbox> inbox;
    std::vector<Opened> opened;
    std::optional<QString> refuseOpen;
};

} // namespace

TEST_F(HandoffAccept, OpensTheThreadAtTheSentCommitThenReportsIt)
{
    // Copied before accepting, so the comparison is with the commit that was sent.
    const QString head = service.records["h1"].head;
    EXPECT_EQ(accepted(), std::nullopt);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].commit, head);
    EXPECT_EQ(opened[0].prompt, "Goal: fix the login.");
    EXPECT_EQ(opened[0].handoff.threadName, "Fix login");
    // cat-file prints the type of the object with that hash, so "commit" shows that the project's
    // own repository holds it.
    EXPECT_EQ(git({"cat-file", "-t", head}, project.path), "commit") << "the branch was fetched into the project";
    EXPECT_EQ(service.records["h1"].status, "accepted");
    EXPECT_TRUE(inbox->pending().isEmpty());
    EXPECT_TRUE(inbox->opening().isEmpty());
    EXPECT_FALSE(inbox->failure());
    ASSERT_TRUE(refreshed(*inbox));
    EXPECT_TRUE(inbox->pending().isEmpty());
}

TEST_F(HandoffAccept, RefusalsStartNoThread)
{
    // Each change is made to the service's record after the inbox has listed the hand-off, so the
    // listed copy is out of date and accepting has to notice what the service or the origin says
    // now.
    const struct {
        const char* name;
        std::function<void(Record&)> change;
        const char* failure;
    } cases[] = {
        {"the branch moved", [](Record& record) { record.head = QString(40, 'b'); },
         "The hand-off branch changed after it was sent."},
        {"accepted meanwhile", [](Record& record) { record.status = "accepted"; },
         "This hand-off is no longer pending for this repository."},
        {"another repository", [](Record& record) { record.repo = "elsewhere"; },
         "This hand-off is no longer pending for this repository."},
        {"a bad branch name", [](Record& record) { record.branch = "main; rm -rf /"; }, "Invalid hand-off branch."},
    };
    const Record kept = service.records["h1"];
    for (const auto& c : cases) {
        // Starts each case from the untouched copy; otherwise the moved head of the first case
        // would still be there in the later ones.
        service.records["h1"] = kept;
        c.change(service.records["h1"]);
        EXPECT_EQ(accepted(), QString(c.failure)) << c.name;
        EXPECT_TRUE(opened.empty()) << c.name;
        EXPECT_EQ(inbox->failure(), QString(c.failure)) << c.name;
        EXPECT_TRUE(inbox->opening().isEmpty()) << c.name;
        EXPECT_EQ(inbox->pending().size(), 1) << c.name << ": it stays to try again";
    }
}

TEST_F(HandoffAccept, ASharedTranscriptIsStoredPrivatelyAndNamedInThePrompt)
{
    service.records["h1"].hasTranscript = true;
    service.records["h1"].transcript = "# What happened\n";
    EXPECT_EQ(accepted(), std::nullopt);
    ASSERT_EQ(opened.size(), 1u);
    const QString lead = "Goal: fix the login.\n\nThe previous owner's transcript is at ";
    ASSERT_TRUE(opened[0].prompt.startsWith(lead)) << opened[0].prompt.toStdString();
    // Everything after the lead is taken as the path, so the prompt must end with it and nothing
    // may follow.
    const QString path = opened[0].prompt.mid(lead.size());
    EXPECT_EQ(QFileInfo(path).dir().dirName(), "handoffs");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "# What happened\n");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file type bits. 0600 leaves reading and writing to the owner and nothing
    // to group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(HandoffAccept, AFailedReportIsRetriedWithoutASecondThread)
{
    // Only the report fails. The thread is opened before it is sent, hence one opened entry beside
    // a hand-off that is still pending.
    service.failures.insert("POST /teams/T/handoffs/h1/accept", {500, "The team service is down."});
    EXPECT_EQ(accepted(), "The team service is down.");
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(inbox->failure(), "The team service is down.");
    EXPECT_EQ(inbox->pending().size(), 1);

    service.failures.clear();
    // Counted before the retry: an equal count afterwards proves that the retry did not read the
    // hand-off again.
    const int reads = service.count("GET /teams/T/handoffs/h1");
    EXPECT_EQ(accepted(), std::nullopt);
    EXPECT_EQ(opened.size(), 1u) << "the thread exists already";
    EXPECT_EQ(service.count("GET /teams/T/handoffs/h1"), reads) << "only the report is sent again";
    EXPECT_EQ(service.records["h1"].status, "accepted");
    EXPECT_FALSE(inbox->failure());
    EXPECT_TRUE(inbox->pending().isEmpty());
}

TEST_F(HandoffAccept, AThreadThatCannotStartLeavesItPending)
{
    refuseOpen = "No engine available.";
    EXPECT_EQ(accepted(), "No engine available.");
    EXPECT_EQ(service.records["h1"].status, "pending");
    refuseOpen.reset();
    EXPECT_EQ(accepted(), std::nullopt);
    // Two entries are the refused attempt and the successful one, unlike a failed report, after
    // which the retry adds none.
    EXPECT_EQ(opened.size(), 2u) << "no thread existed, so the retry starts one";
}

TEST_F(HandoffAccept, ASecondAcceptWhileTheFirstRunsEndsAtOnce)
{
    // Holds the reply to the first accept's read, which keeps that accept running for as long as
    // the test needs.
    service.hold = {"GET /teams/T/handoffs/h1"};
    QFuture<void> first = inbox->accept(inbox->pending().front());
    ASSERT_TRUE(waitUntil([&] { return service.heldCount() == 1; }));
    EXPECT_TRUE(inbox->opening().contains("h1"));
    QFuture<void> second = inbox->accept(inbox->pending().front());
    EXPECT_TRUE(second.isFinished());
    EXPECT_NO_THROW(second.waitForFinished());
    EXPECT_EQ(service.heldCount(), 1) << "the second asked nothing";
    // The hold is lifted before the release, so that later requests to this path are not held as
    // well.
    service.hold.clear();
    service.release();
    ASSERT_TRUE(waitUntil([&] { return first.isFinished(); }));
    EXPECT_NO_THROW(first.waitForFinished());
    EXPECT_EQ(opened.size(), 1u);
}
