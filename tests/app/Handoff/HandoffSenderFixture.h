/*
 * Puts a HandoffSender into a setting where every outside answer comes from a field of the
 * fixture. SetUp pushes main to a local origin, resolves the repository's identity and builds the
 * sender from hooks that read those fields when called, so a test changes an answer by setting a
 * field, even after the sender exists. A test usually goes through isolatedThread(), prepare() and
 * sendAndWait(), then reads the sender's state and the calls kept by the service. The hooks
 * capture the fixture, so the sender is destroyed first in TearDown.
 */
#pragma once

// A team project that is a real git repository with a bare origin, an idle
// thread in its own workspace, and a sender whose team, members, summary
// worker and team service are the test's.

#include "tests/app/Worktrees/WorktreeFixture.h"
#include "tests/support/SignedInEngines.h"

#include "app/Engines/EngineAvailability.h"
#include "app/Handoff/HandoffSender.h"
#include "app/Store/ProjectStore.h"
#include "app/Team/HandoffClient.h"
#include "app/Team/RepoIdentity.h"

#include <QPromise>
#include <QWidget>

namespace mirovanti::test {

// Gives a future that has already finished with a HandoffClient::Failure, so the caller meets the
// error when it takes the result. The promise has to be started before the exception is set and
// finished after it. It works for void as well, since no result is added.
template <typename T>
QFuture<T> failedFuture(int status, const QString& message)
{
    QPromise<T> promise;
    promise.start();
    promise.setException(std::make_exception_ptr(HandoffClient::Failure(status, message)));
    promise.finish();
    return promise.future();
}

// The team service as the test wants it, recording every call.
class RecordingService : public HandoffServing {
public:
    QStringList calls;
    // Grows with each create() and is not shortened by remove(), which keeps the ids unique.
    QList<HandoffCreate> created;
    // For uploads and deletes 0 means success; another value is the status of the failure, and it
    // applies to each later call until the test resets it.
    int uploadStatus = 0;
    int deleteStatus = 0;
    // The answer to each poll; none keeps it waiting until the test gives one.
    std::function<QFuture<Handoff>(const QString& id)> onGet;

    QFuture<QString> create(const HandoffCreate& handoff) override
    {
        created << handoff;
        calls << "create";
        // Numbered after the append: the first hand-off is h-1, the second h-2, even if h-1 was
        // deleted in between.
        return QtFuture::makeReadyFuture(QStringLiteral("h-%1").arg(created.size()));
    }
    QFuture<QList<Handoff>> list() override { return QtFuture::makeReadyFuture(QList<Handoff>()); }
    QFuture<Handoff> get(const QString& id) override
    {
        calls << "get " + id;
        // With onGet unset the poll is still recorded and fails at once with status 500. To keep a
        // poll waiting, set onGet to return the future of an unfinished promise.
        return onGet ? onGet(id) : failedFuture<Handoff>(500, "Down");
    }
    QFuture<void> putTranscript(const QString& id, const QByteArray&) override
    {
        calls << "upload " + id;
        return uploadStatus ? failedFuture<void>(uploadStatus, "Upload broke") : QtFuture::makeReadyFuture();
    }
    QFuture<QByteArray> transcript(const QString&) override { return QtFuture::makeReadyFuture(QByteArray()); }
    QFuture<void> accept(const QString&) override { return QtFuture::makeReadyFuture(); }
    QFuture<void> remove(const QString& id) override
    {
        calls << "delete " + id;
        return deleteStatus ? failedFuture<void>(deleteStatus, "Delete broke") : QtFuture::makeReadyFuture();
    }
};

// Each provider starts as not installed and is then given an executable and one signed-in account.
// The account ids are new on each call, so two lists from here never share an id.
inline std::vector<EngineStatus> readyEngines()
{
    std::vector<EngineStatus> statuses;
    for (const HarnessProvider provider : {HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini}) {
        EngineStatus status = EngineStatus::notInstalled(provider);
        status.executable = "/usr/bin/" + toString(provider);
        status.accounts.push_back({QUuid::createUuid(), EngineStatus::SignIn::yes});
        statuses.push_back(status);
    }
    return statuses;
}

class HandoffSenderFixture : public WorktreeFixture {
protected:
    void SetUp() override
    {
        WorktreeFixture::SetUp();
        // The bare repository must exist before it can be pushed to, and the push gives origin the
        // main branch that hand-off branches are compared with or built on.
        git({"init", "-q", "--bare", "-b", "main", origin()}, dir.path());
        git({"remote", "add", "origin", origin()});
        git({"push", "-q", "origin", "main"});
        EngineAvailability::install(std::make_unique<EngineAvailability>(readyEngines()));
        store = std::make_unique<ProjectStore>(dir.path() + "/projects.json");
        project = store->addProject(projectPath());
        // Set on the fixture's own copy of the project, which is the one prepare() hands to the
        // sender.
        project.teamID = QStringLiteral("team-7");
        projectID = project.id;
        // Tests read RepoIdentity::cached() without waiting, so the identity has to be resolved
        // before they start. If an ASSERT fails here the sender is never made; TearDown still runs
        // and copes with the null pointer.
        auto identity = RepoIdentity::resolve(project.path);
        ASSERT_TRUE(waitUntil([&] { return identity.isFinished(); }));
        ASSERT_TRUE(RepoIdentity::cached(project.path));

        HandoffSender::Hooks hooks;
        hooks.signedIn = [this] { return signedIn; };
        hooks.token = [this] { return QtFuture::makeReadyFuture(token); };
        // Notes the team asked for and answers before the call returns, so the sender gets its
        // members without a turn of the event loop.
        hooks.members = [this](const QString& teamID, std::function<void(QList<BrisentaMember>)> done) {
            askedTeams << teamID;
            done(members);
        };
        // The same service object whatever the arguments, so the test sees the calls of sends and
        // watches in one list.
        hooks.client = [this](const QString&, const QString&) -> std::shared_ptr<HandoffServing> { return service; };
        hooks.worker.engineStatuses = readyEngines();
        hooks.worker.executable = [](const QString& name) -> std::optional<QString> { return "/usr/bin/" + name; };
        // No engine runs: the hook keeps the worker's id and opening for the test, then lets reply
        // write the answer straight into the worker.
        hooks.worker.send = [this](HarnessSession& worker, const QString& opening, const QString&) {
            workerID = worker.id;
            workerOpening = opening;
            reply(worker);
        };
        // An empty widget stands in for the panel; the count is what prepare() waits for.
        hooks.present = [this](HandoffSender&) -> QWidget* {
            ++presented;
            return new QWidget;
        };
        // Each question replaces approval with a new unfinished promise, so the sender waits until
        // the test adds a result and finishes it. Only the latest question can be answered this
        // way.
        hooks.approveNewFiles = [this](const QList<HandoffChanges::Change>& changes) {
            asked << changes;
            approval = std::make_shared<QPromise<bool>>();
            approval->start();
            return approval->future();
        };
        // Counting the reads lets a test see that ticks have passed while the time itself stands
        // still.
        hooks.now = [this] {
            ++clockReads;
            return clock;
        };
        hooks.summaryTick = std::chrono::milliseconds(1);
        sender = std::make_unique<HandoffSender>(hooks);
    }
    void TearDown() override
    {
        // The sender goes while the threads and the store are still there, and the store outlives
        // the base teardown. The last step replaces the engine list that SetUp installed, so it
        // does not reach later tests.
        sender.reset();
        WorktreeFixture::TearDown();
        store.reset();
        test::installSignedInEngines();
    }

    QString origin() const { return dir.path() + "/origin.git"; }

    // A thread that has written in its own workspace and is idle again.
    HarnessSession& isolatedThread()
    {
        HarnessSession& opener = registered();
        HarnessSession& worker = HarnessSession::add(std::make_unique<HarnessSession>(projectID, projectPath()));
        worker.parentID = opener.id;
        // The workspace is chosen before the first message, so that the turn already writes there
        // and not in the project's own folder.
        worker.chooseWorkspace(true);
        worker.send("add a file", false, false);
        // Both conditions count: an idle thread alone would not show that its workspace has been
        // made.
        EXPECT_TRUE(waitUntil([&] { return idle(worker) && worker.isolatedWorkspace(); }, turnGuard));
        return worker;
    }

    // Starts and waits until the preparation has ended, with a sheet or a note.
    void prepare(HarnessSession& thread, const QString& to = "u-ann")
    {
        // Read before start(), because the panel may be presented during that call. The second
        // half of the wait covers a preparation that gives up without a panel. A failed ASSERT
        // leaves only this helper, so callers check presented for themselves.
        const int before = presented;
        sender->start(thread, to, project);
        ASSERT_TRUE(waitUntil([&] { return presented > before || !sender->active(); }, turnGuard));
    }

    // Returns once sending has stopped, whether it worked or not; the caller tells the two apart
    // by failure().
    void sendAndWait()
    {
        sender->send();
        ASSERT_TRUE(waitUntil([&] { return !sender->sending(); }));
    }

    static BrisentaMember member(const QString& id, const QString& role, std::optional<QString> name,
                                 std::optional<QString> email)
    {
        return BrisentaMember {id, role, std::move(name), std::move(email)};
    }

    std::unique_ptr<ProjectStore> store;
    Project project;
    std::unique_ptr<HandoffSender> sender;
    std::shared_ptr<RecordingService> service = std::make_shared<RecordingService>();
    bool signedIn = true;
    std::optional<QString> token = QStringLiteral("tok");
    QList<BrisentaMember> members {member("u-ann", "editor", "Ann", "Ann@Example.com")};
    QStringList askedTeams;
    // The worker's answer, from which the summary is taken. Replace it before prepare() to give
    // another text or none.
    std::function<void(HarnessSession&)> reply = [](HarnessSession& worker) {
        worker.appendItem(HarnessItem("s1", HarnessItem::Kind::assistant, "Goal: ship it."));
    };
    QUuid workerID;
    QString workerOpening;
    int presented = 0;
    // The new-files questions asked, and the answer the test gives to the last.
    QList<QList<HandoffChanges::Change>> asked;
    std::shared_ptr<QPromise<bool>> approval;
    int clockReads = 0;
    // Stands still until a test sets it, so nothing timed by it depends on how fast the test runs.
    QDateTime clock = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
};

} // namespace mirovanti::test
