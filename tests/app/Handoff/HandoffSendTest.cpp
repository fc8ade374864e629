// Sending a reviewed hand-off, retrying its upload, cancelling it, and the
// watch for its acceptance.

#include "tests/app/Handoff/HandoffSenderFixture.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Adds the step the send tests share: a thread whose hand-off has been prepared and whose panel is
// open, so that a test can go straight to sending.
class HandoffSend : public HandoffSenderFixture {
protected:
    // Clears the notes left by the thread's own turn before the preparation starts, so
    // pendingContext then holds only what came later and last() can be trusted to find the
    // hand-off's note. The count must be exactly 1, so call this once in a test; on a mismatch the
    // notes are printed, since a preparation that gave up leaves its reason there.
    HarnessSession& reviewing()
    {
        HarnessSession& thread = isolatedThread();
        thread.pendingContext.clear();
        prepare(thread);
        EXPECT_EQ(presented, 1) << thread.pendingContext.join("\n").toStdString();
        return thread;
    }
};

// The id is h-1 whichever hand-off was asked for; the tests vary the status alone.
Handoff withStatus(const QString& status)
{
    Handoff handoff;
    handoff.id = "h-1";
    handoff.status = status;
    return handoff;
}

} // namespace

TEST_F(HandoffSend, TheLimitCountsUTF16CodeUnits)
{
    HarnessSession& thread = reviewing();
    // One unit over the limit: the send ends with a failure before any call reaches the service,
    // and the panel stays usable for the second try below.
    sender->setSummary(QString(4001, 'a'));
    sendAndWait();
    EXPECT_EQ(sender->failure(), "Keep the summary within 4,000 characters.");
    EXPECT_TRUE(service->calls.isEmpty());

    // Exactly 4,000 units pass, on the same sender and without a new preparation. The earlier
    // failure is cleared, and created holds one entry because the refused send never got that far.
    sender->setSummary(QString(4000, 'a'));
    sendAndWait();
    EXPECT_EQ(sender->failure(), std::nullopt);
    ASSERT_EQ(service->created.size(), 1);
    const HandoffCreate& body = service->created[0];
    EXPECT_EQ(body.thread.name, thread.title());
    EXPECT_EQ(body.thread.kind, "build") << "a thread without a kind";
    EXPECT_EQ(body.to, "u-ann");
    EXPECT_EQ(body.branch, sender->branch());
    EXPECT_EQ(body.head, sender->head());
    EXPECT_EQ(body.repo, *RepoIdentity::cached(project.path));
    EXPECT_EQ(body.summary.size(), 4000);
    // A poll would add "get h-1" here, so the list also shows that the watch has started without
    // having asked yet.
    EXPECT_EQ(service->calls, QStringList {"create"}) << "no transcript option: no upload";
    EXPECT_EQ(thread.pendingContext.last(), "handed off to Ann");
    EXPECT_EQ(sender->watched(), QStringList {"h-1"});
    EXPECT_FALSE(sender->active());
    EXPECT_EQ(sender->panel(), nullptr) << "the panel is closed";
}

TEST_F(HandoffSend, AFailedUploadIsUndoneOrKeptForARetry)
{
    HarnessSession& thread = reviewing();
    sender->setIncludeTranscript(true);
    // The status stays set for later uploads until the test changes it. deleteStatus is still 0,
    // so the delete works, nothing remains on the service and createdID is empty again.
    service->uploadStatus = 500;
    sendAndWait();
    EXPECT_EQ(sender->failure(), "Upload broke");
    EXPECT_EQ(sender->createdID(), std::nullopt);
    EXPECT_EQ(service->calls, (QStringList {"create", "upload h-1", "delete h-1"}));

    // Now the undo fails as well, so the hand-off stays on the service and the sender has to
    // remember its id for the retry.
    service->deleteStatus = 500;
    sendAndWait();
    // mid(3) skips the three calls of the first try. The id is h-2 because the service numbers by
    // creations, and the deleted h-1 still counts.
    EXPECT_EQ(service->calls.mid(3), (QStringList {"create", "upload h-2", "delete h-2"})) << "a new hand-off";
    EXPECT_EQ(sender->failure(),
              "The hand-off was created, but transcript upload failed. Retry Send to finish: Delete broke");
    EXPECT_EQ(sender->createdID(), "h-2");
    EXPECT_TRUE(sender->active());

    // With createdID set, Send resumes at the upload. Six calls came before it, so mid(6) holds
    // this one alone; a second "create" would leave a duplicate hand-off.
    service->uploadStatus = 0;
    sendAndWait();
    EXPECT_EQ(service->calls.mid(6), QStringList {"upload h-2"}) << "only the upload again";
    EXPECT_EQ(thread.pendingContext.last(), "handed off to Ann");
    EXPECT_EQ(sender->watched(), QStringList {"h-2"});
}

TEST_F(HandoffSend, CancelWithACreatedHandoffLeavesANote)
{
    HarnessSession& thread = reviewing();
    sender->setIncludeTranscript(true);
    service->uploadStatus = 500;
    // Upload and delete must both fail here; if the delete worked, no id would be left for
    // cancel() to report.
    service->deleteStatus = 500;
    sendAndWait();
    ASSERT_EQ(sender->createdID(), "h-1");
    sender->cancel();
    EXPECT_EQ(thread.pendingContext.last(), "Hand-off created for Ann, but transcript upload did not finish.");
    EXPECT_FALSE(sender->active());
    EXPECT_TRUE(sender->watched().isEmpty());
}

TEST_F(HandoffSend, TheWatchEndsOnAcceptanceOnRefusalOrWithItsThread)
{
    HarnessSession& thread = isolatedThread();
    const struct {
        const char* name;
        QString status; // empty: the failure below
        int failure;
        bool stops;
        bool noted;
    } cases[] = {
        {"accepted", "accepted", 0, true, true},
        {"declined keeps polling", "declined", 0, false, false},
        {"404", "", 404, true, false},
        {"403", "", 403, true, false},
        {"500 keeps polling", "", 500, false, false},
    };
    for (const auto& c : cases) {
        int polls = 0;
        // The lambda refers to this round's polls and c. That holds because the next round, or the
        // block after the loop, replaces onGet before events are processed again.
        service->onGet = [&](const QString&) {
            ++polls;
            return c.status.isEmpty() ? failedFuture<Handoff>(c.failure, "No") : QtFuture::makeReadyFuture(withStatus(c.status));
        };
        QStringList notes;
        sender->watchAcceptance("h-1", service, thread, "Ann", std::chrono::milliseconds(1),
                                [&](HarnessSession&, const QString& text) { notes << text; });
        // Ends on either outcome, so a watch that stops or goes on wrongly is caught by the next
        // check instead of by a timeout. Three polls are taken as proof that it goes on.
        ASSERT_TRUE(waitUntil([&] { return polls >= 3 || sender->watched().isEmpty(); })) << c.name;
        EXPECT_EQ(sender->watched().isEmpty(), c.stops) << c.name;
        EXPECT_EQ(notes, c.noted ? QStringList {"accepted by Ann"} : QStringList()) << c.name;
        if (c.stops)
            EXPECT_EQ(polls, 1) << c.name;
    }

    // A slow answer is never overlapped by the next tick.
    QList<std::shared_ptr<QPromise<Handoff>>> pending;
    // The promise is started but not finished, so the poll stays in flight until the test answers
    // it.
    service->onGet = [&](const QString&) {
        pending << std::make_shared<QPromise<Handoff>>();
        pending.last()->start();
        return pending.last()->future();
    };
    // No note callback is passed this time, so the acceptance is written to the thread's own
    // pendingContext, which is checked below.
    sender->watchAcceptance("h-1", service, thread, "Ann", std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return pending.size() == 1; }));
    // Every tick reads the clock; several pass while the answer waits.
    const int reads = clockReads;
    ASSERT_TRUE(waitUntil([&] { return clockReads >= reads + 5; }));
    EXPECT_EQ(pending.size(), 1) << "no second poll while one is in flight";
    pending[0]->addResult(withStatus("accepted"));
    pending[0]->finish();
    ASSERT_TRUE(waitUntil([&] { return sender->watched().isEmpty(); }));
    EXPECT_EQ(thread.pendingContext.last(), "accepted by Ann");

    // A thread that is gone ends its watch without a poll.
    HarnessSession& other = make();
    int polls = 0;
    service->onGet = [&](const QString&) {
        ++polls;
        return QtFuture::makeReadyFuture(withStatus("pending"));
    };
    sender->watchAcceptance("h-2", service, other, "Ann", std::chrono::milliseconds(1));
    // No wait stands between starting the watch and this line, so the thread is gone before a tick
    // can be handled. The reference other must not be used from here on.
    sessions.clear();
    ASSERT_TRUE(waitUntil([&] { return sender->watched().isEmpty(); }));
}
