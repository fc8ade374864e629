#include "tests/app/Worktrees/WorktreeFixture.h"

#include "app/Editor/EditorRegistry.h"
#include "app/Harness/Commands/ManagerCommands.h"
#include "app/Models/EngineStatus.h"
#include "app/Store/ProjectStore.h"
#include "app/Harness/Threads/ThreadPanelModel.h"
#include "app/Views/SessionPane/HarnessPaneView.h"
#include "app/Harness/Threads/ThreadStatusLine.h"
#include "core/Agent/AgentProcessPolicy.h"
#include "core/Brisenta/BrisentaAgent.h"
#include "core/System/ChildProcess.h"
#include "core/Models/AppPaths.h"

#include <QRegularExpression>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

HarnessSession& workerOf(HarnessSession& opener, std::optional<ThreadKind> kind = std::nullopt)
{
    HarnessSession& worker = HarnessSession::add(std::make_unique<HarnessSession>(opener.projectID, opener.projectPath));
    worker.parentID = opener.id;
    worker.kind = kind;
    return worker;
}

QString completionPrompt(const HarnessSession& worker)
{
    return "<thread-message from=\"worker-completion\" thread=\"" + uuidText(worker.id) + "\">\ndone\n</thread-message>";
}

struct WorkerWorkspace : WorktreeFixture {
    // The project as the store keeps it, to read its conversations back from disk.
    Project storedProject()
    {
        Project project;
        project.id = projectID;
        project.name = "project";
        project.path = projectPath();
        return project;
    }

    // The worker's first turn in a worktree of its own, until it has ended.
    [[nodiscard]] bool endFirstIsolatedTurn(HarnessSession& worker)
    {
        worker.chooseWorkspace(true);
        worker.send("work", false, false);
        return waitUntil([&] { return idle(worker) && worker.isolatedWorkspace() && worker.hasEndedTurn(); }, turnGuard);
    }
};

} // namespace

TEST_F(WorkerWorkspace, TheModeIsChosenOnceByKindIsolationAndBusySiblings)
{
    HarnessSession& root = registered();
    root.chooseWorkspace(true);
    EXPECT_FALSE(root.workspaceMode());
    EXPECT_EQ(root.workspaceLabel(), "shared");

    HarnessSession& researcher = workerOf(root, ThreadKind::research);
    EXPECT_EQ(researcher.workspaceLabel(), "worktree") << "a worker without a mode yet";
    researcher.chooseWorkspace(false);
    EXPECT_EQ(researcher.workspaceMode(), HarnessSession::WorkerWorkspaceMode::shared);
    HarnessSession& isolatedResearcher = workerOf(root, ThreadKind::research);
    isolatedResearcher.chooseWorkspace(true);
    EXPECT_EQ(isolatedResearcher.workspaceMode(), HarnessSession::WorkerWorkspaceMode::worktree);

    // A research worker mid-turn does not make a builder isolate.
    researcher.setBusy(true);
    HarnessSession& builder = workerOf(root, ThreadKind::build);
    builder.chooseWorkspace(false);
    EXPECT_EQ(builder.workspaceMode(), HarnessSession::WorkerWorkspaceMode::shared);
    // A builder that shares the checkout and has not finished its turn does.
    HarnessSession& second = workerOf(root);
    second.chooseWorkspace(false);
    EXPECT_EQ(second.workspaceMode(), HarnessSession::WorkerWorkspaceMode::worktree);
    second.chooseWorkspace(false);
    EXPECT_EQ(second.workspaceMode(), HarnessSession::WorkerWorkspaceMode::worktree) << "never changed once set";
    // A closed sibling counts for nothing.
    builder.isClosed = true;
    HarnessSession& third = workerOf(root, ThreadKind::execute);
    third.chooseWorkspace(false);
    EXPECT_EQ(third.workspaceMode(), HarnessSession::WorkerWorkspaceMode::shared);
}

TEST_F(WorkerWorkspace, AWorkerRunsInItsWorktreeAndIntegrationBringsItsChangesBack)
{
    HarnessSession& opener = registered();
    HarnessSession& worker = workerOf(opener);
    worker.chooseWorkspace(true);
    worker.send("add a file", false, false);
    // Only a guard: with every core busy the worktree and the fake engine's start can take long.
    ASSERT_TRUE(waitUntil([&] { return idle(worker) && worker.hasEndedTurn(); }, 60000));
    ASSERT_TRUE(worker.isolatedWorkspace());
    const QString checkout = worker.engineFolder() + "/workspace/checkout";
    EXPECT_EQ(worker.isolatedWorkspace()->path, checkout);
    EXPECT_EQ(rows(worker).front(), "user:add a file");
    // The note said the worktree was being prepared; once it is ready the note goes.
    EXPECT_EQ(rows(worker).count("note:Preparing this thread's isolated worktree — the first turn starts once it is "
                                 "ready."),
              0);
    // The worker's own start: a naming run may come before it, and the
    // opener's turn on the worker's report after it.
    const std::vector<Json> started = starts();
    const auto own = std::find_if(started.begin(), started.end(), [](const Json& start) {
        const Json argv = start.value("argv", Json::array());
        return std::find(argv.begin(), argv.end(), "--no-session-persistence") == argv.end();
    });
    ASSERT_NE(own, started.end());
    EXPECT_EQ(QString::fromStdString(own->value("cwd", "")), QFileInfo(checkout).canonicalFilePath());
    const Json env = own->at("env");
    EXPECT_EQ(QString::fromStdString(env.value("MIROVANTI_ISOLATED_WORKSPACE", "")), checkout);
    EXPECT_EQ(env.value("MIROVANTI_LIVE_FILE", "-"), "");
    EXPECT_EQ(worker.workerWorkspaceResult(),
              "Isolated workspace: " + checkout + "\nIntegration target: " + QFileInfo(projectPath()).canonicalFilePath()
                  + "\nInspect the diff, use `agent integrate " + uuidText(worker.id)
                  + "`, then run the relevant checks in the target checkout.");

    // The worker's edit, and its report still waiting in the queue of an
    // opener that is mid-turn: an idle opener would take it at once. The
    // report the worker's end delivered is answered first, so its turn
    // cannot end during the integration and take the queue.
    ASSERT_TRUE(waitUntil([&] { return idle(opener) && opener.hasEndedTurn(); }, 60000));
    opener.setBusy(true);
    writeFile(checkout + "/feature.txt", "from the worker\n");
    opener.queue().enqueue(completionPrompt(worker), {}, true, std::nullopt, worker.id, false);
    opener.queue().enqueue(completionPrompt(worker), {}, false, std::nullopt, std::nullopt, false);
    opener.refreshQueue();
    ASSERT_EQ(opener.queuedTurns().size(), 2u);

    EXPECT_EQ(failure(worker.integrateWorkspace()), "");
    EXPECT_EQ(readFile(projectPath() + "/feature.txt"), "from the worker\n");
    EXPECT_EQ(worker.integratedWorkerTurn, worker.latestWorkerReport()->turnID);
    EXPECT_FALSE(worker.integrating());
    ASSERT_EQ(opener.queuedTurns().size(), 1u) << "only the peer's completion is withdrawn";
    EXPECT_FALSE(opener.queuedTurns().front().fromPeer);
}

TEST_F(WorkerWorkspace, AWorktreeThatCannotBeMadeFailsTheTurnWithItsOwnReason)
{
    HarnessSession& opener = registered();
    HarnessSession& worker = workerOf(opener);
    worker.chooseWorkspace(true);
    // A file where the worktree's folder goes.
    ASSERT_TRUE(QDir().mkpath(worker.engineFolder()));
    writeFile(worker.engineFolder() + "/workspace", "in the way\n");
    worker.send("add a file", false, false);
    ASSERT_TRUE(waitUntil([&] { return worker.startupError().has_value(); }, 60000));
    // The preparation's own reason, not the wrapper's "std::exception".
    EXPECT_EQ(*worker.startupError(), "Could not create the folder " + worker.engineFolder() + "/workspace.");
    EXPECT_FALSE(worker.isolatedWorkspace());
}

TEST_F(WorkerWorkspace, IntegrationWaitsForTheWorkerAndForSavedEditorFiles)
{
    HarnessSession& opener = registered();
    HarnessSession& worker = workerOf(opener);
    worker.chooseWorkspace(true);
    const QString wait = "Wait for the isolated agent to finish before applying its changes.";
    EXPECT_EQ(failure(worker.integrateWorkspace()), wait) << "no worktree yet";
    worker.send("work", false, false);
    ASSERT_TRUE(waitUntil([&] { return idle(worker) && worker.isolatedWorkspace(); }));
    worker.queue().enqueue("more", {}, false, std::nullopt, std::nullopt, false);
    worker.refreshQueue();
    EXPECT_EQ(failure(worker.integrateWorkspace()), wait);
    EXPECT_FALSE(worker.integrating());
    worker.cancelQueuedTurn(worker.queuedTurns().front().id);

    const QString repository = worker.isolatedWorkspace()->repository;
    EditorRegistry::shared().setDirty({QStringLiteral("local"), repository}, true);
    EXPECT_EQ(failure(worker.integrateWorkspace()), "") << "the repository folder itself is no open file below it";
    EditorRegistry::shared().setDirty({QStringLiteral("local"), repository + "/a.txt"}, true);
    EXPECT_EQ(failure(worker.integrateWorkspace()),
              "Save the parent project's open files before applying isolated changes.");
    EditorRegistry::shared().setDirty({QStringLiteral("local"), repository + "/a.txt"}, false);
}

// Each state of the target checkout, for integrating a finished worker and for starting another isolated one.
TEST_F(WorkerWorkspace, IntegrationAndIsolatedStartsRefuseATargetInTheMiddleOfAnOperation)
{
    // main and other change a.txt apart, so each operation below stops on a conflict.
    git({"checkout", "-q", "-b", "other"});
    writeFile(projectPath() + "/a.txt", "other\n");
    commitAll("other");
    git({"checkout", "-q", "main"});
    writeFile(projectPath() + "/a.txt", "main\n");
    commitAll("main");
    writeFile(projectPath() + "/a.txt", "main again\n");
    commitAll("main again");
    // A stash made on other pops onto main with a conflict.
    git({"checkout", "-q", "other"});
    writeFile(projectPath() + "/a.txt", "stashed\n");
    git({"stash", "-q"});
    git({"checkout", "-q", "main"});

    const Project project = storedProject();
    ProjectStore store(dir.path() + "/projects.json"); // the manager's commands answer once there is one
    store.setProjects({project}); // a thread starts in a project the store still has
    HarnessSession* opener = &registered();
    HarnessSession* worker = &workerOf(*opener);
    worker->chooseWorkspace(true);
    worker->send("work", false, false);
    ASSERT_TRUE(waitUntil([&] { return idle(*worker) && worker->isolatedWorkspace(); }, turnGuard));
    const QString checkout = worker->isolatedWorkspace()->path;
    // The operation stops on a conflict: git fails, or leaves unmerged entries (checkout -m answers 0).
    const auto stopped = [this](const QStringList& operation) {
        try {
            git(QStringList {"-c", "user.name=Test", "-c", "user.email=test@example.invalid"} + operation);
        } catch (const EngineWorkspace::Failure&) {
            return true;
        }
        return !git({"ls-files", "-u"}).isEmpty();
    };
    const auto refused = [](const QString& operation) {
        return "The project checkout is in the middle of a " + operation
            + ", which is the person's to finish. Report it to them and wait; do not finish or abort it.";
    };
    const QString conflicted = "The project checkout has unresolved conflicts, which are the person's to resolve. "
                               "Report it to them and wait; do not resolve or discard them.";
    const struct {
        const char* target;
        QStringList start;
        QStringList finish;
        QString failure;
        bool restart = false;    // the program started again: the worker is read back from disk
        bool startWorker = false; // an isolated worker started in this state too
    } cases[] = {
        {"clean", {}, {}, {}},
        {"dirty", {}, {"checkout", "--", "a.txt"}, {}},
        {"session read back from disk", {}, {}, {}, true},
        {"mid-merge", {"merge", "other"}, {"merge", "--abort"}, refused("merge")},
        {"mid-rebase", {"rebase", "other"}, {"rebase", "--abort"}, refused("rebase")},
        {"mid-cherry-pick", {"cherry-pick", "other"}, {"cherry-pick", "--abort"}, refused("cherry-pick")},
        {"mid-revert", {"revert", "--no-edit", "HEAD~1"}, {"revert", "--abort"}, refused("revert")},
        {"start isolated mid-merge", {"merge", "other"}, {"merge", "--abort"}, refused("merge"), false, true},
        {"start isolated mid-rebase", {"rebase", "other"}, {"rebase", "--abort"}, refused("rebase"), false, true},
        {"start isolated at rest", {}, {}, {}, false, true},
        // No operation recorded, only the conflicts in the index.
        {"conflicted stash pop", {"stash", "pop"}, {"reset", "-q", "--hard"}, conflicted, false, true},
        {"conflicted squash merge", {"merge", "--squash", "other"}, {"reset", "-q", "--hard"}, conflicted, false, true},
        {"conflicted checkout -m", {"checkout", "-q", "-m", "other"}, {"checkout", "-q", "-f", "main"}, conflicted,
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        if (QString(c.target) == "dirty" || QString(c.target) == "conflicted checkout -m")
            writeFile(projectPath() + "/a.txt", "the person's own edit\n");
        if (!c.start.isEmpty())
            ASSERT_TRUE(stopped(c.start));
        const QString added = QStringLiteral("/from-worker-%1.txt").arg(QString(c.target).replace(' ', '-'));
        writeFile(checkout + added, "worker\n");
        const QString baseline = worker->isolatedWorkspace()->baseline;
        const QByteArray target = readFile(projectPath() + "/a.txt");
        if (c.restart) {
            const QUuid id = worker->id;
            HarnessSession::closeAll();
            HarnessSession::sessions(project);
            worker = HarnessSession::thread(id, projectID);
            ASSERT_TRUE(worker);
            opener = HarnessSession::thread(*worker->parentID, projectID);
            ASSERT_TRUE(opener);
            // It works and shows in its worktree again, not in the project folder.
            EXPECT_EQ(worker->workingPath(), checkout);
        }

        EXPECT_EQ(failure(worker->integrateWorkspace()), c.failure);
        EXPECT_FALSE(worker->integrating());
        EXPECT_EQ(readFile(projectPath() + "/a.txt"), target) << "the target's own files stay as they were";
        const ThreadStatusLine card = ThreadStatusLine::of(*worker, std::vector<BuildJob> {});
        QString integrateNext;
        if (c.failure.isEmpty()) {
            EXPECT_EQ(readFile(projectPath() + added), "worker\n");
            EXPECT_NE(worker->isolatedWorkspace()->baseline, baseline);
            EXPECT_NE(card.headline, "Not integrated");
        } else {
            EXPECT_FALSE(QFileInfo::exists(projectPath() + added)) << "nothing applied";
            EXPECT_EQ(worker->isolatedWorkspace()->baseline, baseline);
            // The person sees it: a note with the reason in the owner's transcript, and the card.
            EXPECT_TRUE(rows(*opener).contains("note:" + worker->title() + " was not integrated: " + c.failure))
                << rows(*opener).join(" | ").toStdString();
            EXPECT_EQ(card.headline, "Not integrated");
            EXPECT_EQ(card.tone, ThreadStatusLine::Tone::red);
            EXPECT_EQ(card.detail, c.failure);
            // The agent that asks is told to leave the operation to the person.
            QFuture<Json> asked = ManagerCommands::perform("thread/integrate", Json {{"thread", uuidText(worker->id)}});
            ASSERT_TRUE(finished(asked));
            const Json answer = asked.result();
            EXPECT_EQ(answer.value("error", ""), c.failure.toStdString());
            const QString next = QString::fromStdString(answer.value("next", ""));
            integrateNext = next;
            if (c.failure == conflicted) {
                EXPECT_TRUE(next.startsWith("Tell the person that their checkout has unresolved conflicts"))
                    << next.toStdString();
            } else {
                EXPECT_TRUE(next.startsWith("Tell the person that their checkout is in the middle of a "
                                            + c.start.first()))
                    << next.toStdString();
                EXPECT_TRUE(
                    next.contains("Never finish or abort it yourself (no `git " + c.start.first() + " --continue`"))
                    << next.toStdString();
            }
        }
        if (c.startWorker) {
            // As `agent start --isolated` asks from the opener's turn.
            const QStringList before = worktrees();
            const std::size_t threads = HarnessSession::conversations(projectID).size();
            EngineStatus claude = EngineStatus::notInstalled(HarnessProvider::claude);
            claude.executable = "/usr/bin/claude";
            claude.accounts.push_back({QUuid::createUuid(), EngineStatus::SignIn::yes});
            ManagerCommands::ThreadStartHooks hooks;
            hooks.engineStatuses = std::vector {claude};
            hooks.executable = [](const QString&) { return std::optional<QString>("/usr/bin/claude"); };
            QFuture<Json> opened = ManagerCommands::threadStart(Json {{"prompt", "more work"},
                                                                      {"engine", "claude"},
                                                                      {"isolated", true},
                                                                      {"from", uuidText(opener->id).toStdString()}},
                                                                project, hooks);
            ASSERT_TRUE(finished(opened)) << "the checkout's state is read on the host layer's pool";
            const Json answer = opened.result();
            if (c.failure.isEmpty()) {
                const std::optional<QUuid> started = parseUuid(QString::fromStdString(answer.value("started", "")));
                ASSERT_TRUE(started) << answer.dump();
                HarnessSession* fresh = HarnessSession::thread(*started);
                ASSERT_TRUE(fresh);
                ASSERT_TRUE(waitUntil([&] { return idle(*fresh) && fresh->hasEndedTurn(); }, turnGuard));
                EXPECT_TRUE(fresh->isolatedWorkspace());
                EXPECT_EQ(worktrees().size(), before.size() + 1);
            } else {
                // Refused at once with the words integration uses: no thread, no snapshot, no worktree.
                EXPECT_EQ(answer.value("error", ""), c.failure.toStdString()) << answer.dump();
                EXPECT_EQ(answer.value("next", ""), integrateNext.toStdString());
                EXPECT_FALSE(answer.contains("started"));
                EXPECT_EQ(HarnessSession::conversations(projectID).size(), threads) << "no thread opened";
                EXPECT_EQ(worktrees(), before) << "no worktree";
            }
        }
        if (!c.finish.isEmpty())
            git(c.finish);
    }
    // Once the target is at rest again the work goes in, and the card says so no more.
    writeFile(checkout + "/from-worker-at-last.txt", "worker\n");
    EXPECT_EQ(failure(worker->integrateWorkspace()), "");
    EXPECT_EQ(worker->integrationFailure(), std::nullopt);
    EXPECT_NE(ThreadStatusLine::of(*worker, std::vector<BuildJob> {}).headline, "Not integrated");
    EXPECT_EQ(readFile(projectPath() + "/from-worker-at-last.txt"), "worker\n");
    // Nor does the conversation end on the failure said before: the last word on this worker is that it went in.
    const QStringList aboutWorker = rows(*opener).filter(QRegularExpression(
        "^note:" + QRegularExpression::escape(worker->title()) + " was "));
    ASSERT_FALSE(aboutWorker.isEmpty());
    EXPECT_EQ(aboutWorker.last(), "note:" + worker->title() + " was integrated.")
        << rows(*opener).join(" | ").toStdString();
}

TEST_F(WorkerWorkspace, AQuitStopsABusyWorkerAsCancelledAndItsTurnWaitsToBeSentAgain)
{
    scenario({{"claude", {{"onUser", Json::array()}}}}); // never answers, as a long tool run
    HarnessSession& opener = registered();
    opener.send("orchestrate", false, false);
    ASSERT_TRUE(waitUntil([&] { return opener.enginePhase() == SessionEnginePhase::running; }, turnGuard));
    opener.send("and then this", false, false);
    ASSERT_EQ(opener.queuedTurns().size(), 1u);
    HarnessSession& worker = workerOf(opener);
    worker.chooseWorkspace(true);
    worker.send("long work", false, false);
    // Engines started for turns, not for naming a thread.
    const auto turnEngines = [this] {
        const std::vector<Json> all = starts();
        return std::count_if(all.begin(), all.end(), [](const Json& start) {
            const Json argv = start.value("argv", Json::array());
            return std::find(argv.begin(), argv.end(), "--no-session-persistence") == argv.end();
        });
    };
    ASSERT_TRUE(waitUntil([&] { return worker.enginePhase() == SessionEnginePhase::running && turnEngines() == 2; },
                          turnGuard));

    // What the quit does first: the engines are asked to stop.
    HarnessSession::beginQuit();
    BrisentaAgent::shared().terminateAll();
    ASSERT_TRUE(waitUntil([&] { return !worker.isBusy() && !opener.isBusy(); }, turnGuard));
    HarnessSession& late = registered();
    late.send("sent during the quit", false, false);
    // Whatever the turn's end scheduled has run.
    bool settled = false;
    QTimer::singleShot(0, [&] { QTimer::singleShot(0, [&] { settled = true; }); });
    ASSERT_TRUE(waitUntil([&] { return settled; }));

    ASSERT_TRUE(worker.latestWorkerReport());
    EXPECT_EQ(worker.latestWorkerReport()->status, EngineWorkerReport::Status::cancelled);
    ASSERT_EQ(opener.queuedTurns().size(), 1u) << "no worker-completion turn for the owner";
    EXPECT_FALSE(opener.queuedTurns().front().fromPeer);
    EXPECT_FALSE(opener.isBusy()) << "no engine turn starts during the quit";
    EXPECT_FALSE(late.isBusy());
    EXPECT_EQ(late.queuedTurns().size(), 1u) << "it waits in the journal for the next launch";
    EXPECT_EQ(turnEngines(), 2);
    for (const QString& row : rows(opener))
        EXPECT_FALSE(row.contains("Worker result")) << row.toStdString();

    // The next launch offers the cut-off turn to be sent again.
    const QUuid id = worker.id;
    HarnessSession::closeAll();
    EXPECT_FALSE(HarnessSession::isQuitting());
    HarnessSession& again = make(id);
    ASSERT_EQ(again.uncertainTurns().size(), 1u);
    EXPECT_EQ(again.uncertainTurns().front().prompt, "long work");
    // Its card reads as interrupted, among the threads still going.
    EXPECT_EQ(ThreadStatusLine::of(again, std::vector<BuildJob> {}).headline, "Interrupted");
    EXPECT_TRUE(ThreadPanelModel::isLive(ThreadPanelModel::Kind::orchestrator, again, std::vector<BuildJob> {}));

    // The conversations as the next launch reads them back with the project.
    HarnessSession::sessions(storedProject());
    HarnessSession* restored = HarnessSession::thread(id, projectID);
    ASSERT_TRUE(restored);
    ASSERT_EQ(restored->uncertainTurns().size(), 1u);
    // Its half-done turn is not brought into the project, as a busy worker's is not.
    writeFile(restored->engineFolder() + "/workspace/checkout/half.txt", "half done\n");
    EXPECT_EQ(failure(restored->integrateWorkspace()),
              "Wait for the isolated agent to finish before applying its changes.");
    EXPECT_FALSE(QFileInfo::exists(projectPath() + "/half.txt"));
    // Closing it asks first: the checkout differs from its base though no turn of it finished.
    QStringList asked;
    const auto saved = std::exchange(HarnessPaneView::closeUnintegratedQuestion(),
                                     [&](const QString& title, int files) {
                                         asked << title + ":" + QString::number(files);
                                         return false;
                                     });
    EXPECT_FALSE(HarnessPaneView::mayCloseWorker(*restored));
    EXPECT_EQ(asked, QStringList {restored->title() + ":1"});
    HarnessPaneView::closeUnintegratedQuestion() = saved;
}

TEST_F(WorkerWorkspace, SendAgainWaitsWhileAProcessAnEarlierRunLeftWorksInTheCheckout)
{
    scenario({{"claude", {{"onUser", Json::array()}}}}); // never answers, as a long tool run
    HarnessSession& opener = registered();
    HarnessSession& worker = workerOf(opener);
    worker.chooseWorkspace(true);
    worker.send("long work", false, false);
    // Engines started for turns, not for naming a thread.
    const auto turnEngines = [this] {
        const std::vector<Json> all = starts();
        return std::count_if(all.begin(), all.end(), [](const Json& start) {
            const Json argv = start.value("argv", Json::array());
            return std::find(argv.begin(), argv.end(), "--no-session-persistence") == argv.end();
        });
    };
    ASSERT_TRUE(waitUntil([&] { return worker.enginePhase() == SessionEnginePhase::running && turnEngines() == 1; },
                          turnGuard));
    HarnessSession::beginQuit();
    BrisentaAgent::shared().terminateAll();
    ASSERT_TRUE(waitUntil([&] { return !worker.isBusy(); }, turnGuard));
    const QUuid id = worker.id;
    HarnessSession::closeAll();
    // The conversations as the next launch reads them back with the project.
    HarnessSession::sessions(storedProject());
    HarnessSession* restored = HarnessSession::thread(id, projectID);
    ASSERT_TRUE(restored);
    HarnessSession& again = *restored;
    ASSERT_EQ(again.uncertainTurns().size(), 1u);
    const QString checkout = again.engineFolder() + "/workspace/checkout";
    ASSERT_TRUE(QFileInfo(checkout).isDir());

    // A step of the cut-off turn that no keeper of this run holds, still working in the checkout.
    ChildProcess::Options options;
    options.executable = QStringLiteral("/bin/sh");
    options.arguments = {QStringLiteral("-c"), QStringLiteral("sleep 300 </dev/null >/dev/null 2>&1 & echo $!")};
    options.environment = ChildProcess::currentEnvironment();
    options.workingDirectory = checkout;
    options.stdoutMode = ChildProcess::Stdio::pipe();
    options.lifetime = ChildProcess::Lifetime::Detached;
    const auto starter = ChildProcess::start(options);
    QFile out;
    ASSERT_TRUE(out.open(starter->takeStdout(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    const qint32 step = out.readLine().trimmed().toInt();
    ASSERT_GT(step, 0);
    ASSERT_TRUE(starter->waitForFinished(10000));
    const auto stepGuard = qScopeGuard([step] { ::kill(step, SIGKILL); });

    const auto enginesBefore = turnEngines();
    again.resolveUncertainTurn(again.uncertainTurns().front().id, true);
    ASSERT_EQ(again.uncertainTurns().size(), 1u) << "the turn still waits to be sent again";
    const QStringList shown = rows(again);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.back().contains(QStringLiteral("“sleep” (process %1) from the interrupted turn still runs in ")
                                          .arg(step)))
        << shown.back().toStdString();
    EXPECT_EQ(turnEngines(), enginesBefore) << "no engine starts beside it";

    // Once it has ended the turn goes again.
    ::kill(step, SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return !AgentProcessPolicy::leftRunningIn(checkout); }));
    again.resolveUncertainTurn(again.uncertainTurns().front().id, true);
    EXPECT_TRUE(again.uncertainTurns().empty());
}

TEST_F(WorkerWorkspace, ClosingAWorkerWithUnintegratedChangesAsksFirst)
{
    HarnessSession& opener = registered();
    HarnessSession& worker = workerOf(opener);
    worker.chooseWorkspace(true);
    worker.send("work", false, false);
    ASSERT_TRUE(waitUntil([&] { return idle(worker) && worker.isolatedWorkspace() && worker.hasEndedTurn(); }, turnGuard));
    QStringList asked;
    bool answer = false;
    const auto saved = std::exchange(HarnessPaneView::closeUnintegratedQuestion(),
                                     [&](const QString& title, int files) {
                                         asked << title + ":" + QString::number(files);
                                         return answer;
                                     });
    EXPECT_TRUE(HarnessPaneView::mayCloseWorker(worker)) << "nothing changed: no question";
    EXPECT_TRUE(asked.isEmpty());

    // A turn that leaves a file in the worktree.
    writeFile(worker.isolatedWorkspace()->path + "/feature.txt", "from the worker\n");
    const QUuid before = worker.latestWorkerReport()->turnID;
    worker.send("more", false, false);
    ASSERT_TRUE(waitUntil([&] { return idle(worker) && worker.latestWorkerReport()->turnID != before; }, turnGuard));
    ASSERT_TRUE(waitUntil([&] { return !worker.latestWorkerReport()->changedFiles.isEmpty(); }));
    EXPECT_FALSE(HarnessPaneView::mayCloseWorker(worker)) << "the person kept it";
    EXPECT_EQ(asked, QStringList {worker.title() + ":1"});
    EXPECT_EQ(HarnessSession::unintegratedWorkerCount(), 1) << "the quit question names it";
    answer = true;
    EXPECT_TRUE(HarnessPaneView::mayCloseWorker(worker));

    asked.clear();
    EXPECT_EQ(failure(worker.integrateWorkspace()), "");
    EXPECT_TRUE(HarnessPaneView::mayCloseWorker(worker));
    EXPECT_TRUE(asked.isEmpty()) << "integrated: nothing to lose";
    EXPECT_EQ(HarnessSession::unintegratedWorkerCount(), 0);
    HarnessPaneView::closeUnintegratedQuestion() = saved;
}

// A worker whose integration failed, read back from disk: still not integrated, its closing still asks
// first, and the patch it leaves is kept once.
TEST_F(WorkerWorkspace, AFailedIntegrationOutlastsARestartUntilOneSucceeds)
{
    const Project project = storedProject();
    HarnessSession& first = workerOf(registered());
    ASSERT_TRUE(endFirstIsolatedTurn(first));
    writeFile(first.isolatedWorkspace()->path + "/clash.txt", "from the worker\n");
    const QUuid before = first.latestWorkerReport()->turnID;
    first.send("more", false, false);
    ASSERT_TRUE(waitUntil([&] { return idle(first) && first.latestWorkerReport()->turnID != before; }, turnGuard));
    ASSERT_TRUE(waitUntil([&] { return first.unintegratedFiles() == QStringList {"clash.txt"}; }));
    // The person made the same file meanwhile: the patch does not apply.
    writeFile(projectPath() + "/clash.txt", "the person's\n");
    const QString refusal = failure(first.integrateWorkspace());
    ASSERT_NE(refusal, "");
    const QUuid id = first.id;
    const QString engineFolder = first.engineFolder();

    HarnessSession::closeAll();
    HarnessSession::sessions(project);
    HarnessSession* worker = HarnessSession::thread(id, projectID);
    ASSERT_TRUE(worker);
    EXPECT_EQ(worker->integrationFailure(), refusal);
    const ThreadStatusLine card = ThreadStatusLine::of(*worker, std::vector<BuildJob> {});
    EXPECT_EQ(card.headline, "Not integrated");
    EXPECT_EQ(card.detail, refusal);
    QStringList asked;
    const auto saved = std::exchange(HarnessPaneView::closeUnintegratedQuestion(),
                                     [&](const QString& title, int files) {
                                         asked << title + ":" + QString::number(files);
                                         return false;
                                     });
    EXPECT_FALSE(HarnessPaneView::mayCloseWorker(*worker));
    EXPECT_EQ(asked, QStringList {worker->title() + ":1"});
    HarnessPaneView::closeUnintegratedQuestion() = saved;

    // Read back again, the worker still fails the same way and says so, nothing waits on it.
    EXPECT_EQ(failure(worker->integrateWorkspace()), refusal);
    ASSERT_TRUE(worker->isolatedWorkspace());

    // Closed, the patch that failed and the unintegrated changes are one patch.
    HarnessSession::close(id, projectID);
    const QString artifacts = engineFolder + "/artifacts";
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(engineFolder + "/workspace"); }, turnGuard));
    const QStringList kept = QDir(artifacts).entryList({"*.patch"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << kept.join(", ").toStdString();
    EXPECT_TRUE(kept.first().startsWith("unintegrated-"));
    EXPECT_TRUE(readFile(artifacts + "/" + kept.first()).contains("+from the worker"));
}

// A worker read back without a workspace its record leads to is refused integration, saying where its work
// is; one whose record was set aside as it was read back says so in its own transcript, and where.
TEST_F(WorkerWorkspace, AWorkerWhoseWorkspaceRecordIsGoneSaysSoWhenIntegrated)
{
    const Project project = storedProject();
    ProjectStore store(dir.path() + "/projects.json"); // the manager's commands answer once there is one
    store.setProjects({project});
    const QString missing = "The isolated workspace is missing. Recover its changes before starting this agent again.";
    const struct {
        const char* record;
        bool checkoutKept; // else the checkout went, the record stayed
    } cases[] = {
        {"with its checkout gone", false},
        {"unreadable, its checkout still there", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        HarnessSession& first = workerOf(registered());
        ASSERT_TRUE(endFirstIsolatedTurn(first));
        const QUuid id = first.id;
        const QString checkout = first.isolatedWorkspace()->path;
        const QString folder = first.engineFolder() + "/workspace";
        writeFile(checkout + "/a.txt", "the worker's edit\n");
        HarnessSession::closeAll();
        if (c.checkoutKept)
            writeFile(folder + "/workspace.json", "{garbage");
        else
            QDir(checkout).removeRecursively();

        HarnessSession::sessions(project);
        HarnessSession* worker = HarnessSession::thread(id, projectID);
        ASSERT_TRUE(worker);
        QString failed = missing;
        if (c.checkoutKept) {
            const QStringList aside = QDir(folder).entryList({"workspace.json.unreadable-*"});
            ASSERT_EQ(aside.size(), 1);
            const QString asidePath = folder + "/" + aside.first();
            const QString where = " Its checkout, with its changes, is still at " + checkout + ".";
            // Told as it was read back: set aside, where to, and where the work is.
            EXPECT_TRUE(rows(*worker).contains(
                "note:The record of this thread's isolated workspace could not be read; it was set aside as "
                + asidePath + "." + where))
                << rows(*worker).join(" | ").toStdString();
            failed = missing + " Its record was set aside as " + asidePath + "." + where;
        }
        EXPECT_EQ(failure(worker->integrateWorkspace()), failed);
        HarnessSession* owner = HarnessSession::thread(*worker->parentID, projectID);
        ASSERT_TRUE(owner);
        EXPECT_TRUE(rows(*owner).contains("note:" + worker->title() + " was not integrated: " + failed))
            << rows(*owner).join(" | ").toStdString();
        // The agent that asks is pointed at the checkout that holds the work, not at the project.
        QFuture<Json> asked = ManagerCommands::perform("thread/integrate", Json {{"thread", uuidText(id)}});
        ASSERT_TRUE(finished(asked));
        const Json answer = asked.result();
        EXPECT_EQ(answer.value("error", ""), failed.toStdString());
        EXPECT_EQ(answer.value("workspace", ""), (c.checkoutKept ? checkout : projectPath()).toStdString());
        if (c.checkoutKept)
            EXPECT_EQ(readFile(checkout + "/a.txt"), "the worker's edit\n") << "the work is still there";
        HarnessSession::closeAll();
    }
}

TEST_F(WorkerWorkspace, ASharedCheckoutWorkerIntegratesByWithdrawingItsReport)
{
    HarnessSession& opener = registered();
    HarnessSession& worker = workerOf(opener, ThreadKind::research);
    worker.chooseWorkspace(false);
    opener.queue().enqueue(completionPrompt(worker), {}, true, std::nullopt, worker.id, false);
    opener.refreshQueue();
    EXPECT_EQ(failure(worker.integrateWorkspace()), "");
    EXPECT_FALSE(worker.integratedWorkerTurn) << "no report yet";
    EXPECT_TRUE(opener.queuedTurns().empty());
    EXPECT_EQ(worker.workerWorkspaceResult(),
              "Shared checkout: nothing to integrate. Review the diff for these worker-reported files:\n\nThis list "
              "comes from this worker's edit events; shell edits may be missing. Read its final file list too. "
              "Preserve other people's edits.");
}

TEST_F(WorkerWorkspace, ClosingAWorkerKeepsItsUnintegratedChangesAndLeavesNothingElse)
{
    HarnessSession& opener = registered();
    HarnessSession& worker = workerOf(opener);
    worker.chooseWorkspace(true);
    worker.send("work", false, false);
    ASSERT_TRUE(waitUntil([&] { return idle(worker) && worker.isolatedWorkspace(); }));
    const QString checkout = worker.isolatedWorkspace()->path;
    writeFile(checkout + "/a.txt", "one\nnot integrated\n");
    worker.closeWorkspace();
    EXPECT_TRUE(HarnessSession::closingWorktrees().contains(checkout));
    EXPECT_TRUE(HarnessSession::protectedWorktreePaths().contains(checkout));
    ASSERT_TRUE(finished(worker.workspaceCleanup()));
    // The opener's own reply may land after the note, so the note is looked for, not taken as the last row.
    const QString prefix = "note:Closed thread's unintegrated changes saved to ";
    QString note;
    ASSERT_TRUE(waitUntil([&] {
        for (const QString& row : rows(opener))
            if (row.startsWith(prefix))
                note = row;
        return !note.isEmpty();
    })) << rows(opener).join(" | ").toStdString();
    EXPECT_TRUE(readFile(note.mid(prefix.size())).contains("+not integrated"));
    EXPECT_FALSE(QFileInfo::exists(worker.engineFolder() + "/workspace"));
    EXPECT_EQ(worktrees().size(), 1) << "git lists the project's own checkout only";
    EXPECT_FALSE(HarnessSession::closingWorktrees().contains(checkout));
    EXPECT_EQ(readFile(projectPath() + "/a.txt"), "one\n") << "the parent checkout is untouched";
}

// Closing a worker whose record went keeps the changes its checkout holds, as the close's question promised.
TEST_F(WorkerWorkspace, ClosingAWorkerWithoutARecordStillKeepsItsChanges)
{
    for (const char* record : {"gone", "garbage"}) {
        SCOPED_TRACE(record);
        HarnessSession& opener = registered();
        HarnessSession& worker = workerOf(opener);
        worker.chooseWorkspace(true);
        worker.send("work", false, false);
        ASSERT_TRUE(waitUntil([&] { return idle(worker) && worker.isolatedWorkspace(); }));
        const QString checkout = worker.isolatedWorkspace()->path;
        writeFile(checkout + "/a.txt", "one\nnot integrated\n");
        const QString recordFile = worker.engineFolder() + "/workspace/workspace.json";
        if (QLatin1String(record) == QLatin1String("gone"))
            QFile::remove(recordFile);
        else
            writeFile(recordFile, "{garbage");
        worker.closeWorkspace();
        ASSERT_TRUE(finished(worker.workspaceCleanup()));
        const QString prefix = "note:Closed thread's unintegrated changes saved to ";
        QString note;
        ASSERT_TRUE(waitUntil([&] {
            for (const QString& row : rows(opener))
                if (row.startsWith(prefix))
                    note = row;
            return !note.isEmpty();
        })) << rows(opener).join(" | ").toStdString();
        EXPECT_TRUE(readFile(note.mid(prefix.size())).contains("+not integrated"));
        EXPECT_FALSE(QFileInfo::exists(worker.engineFolder() + "/workspace"));
        EXPECT_EQ(worktrees().size(), 1) << "git lists the project's own checkout only";
        HarnessSession::closeAll();
    }
}

TEST_F(WorkerWorkspace, TheLaunchSweepRemovesOnlyWorktreesNobodyUses)
{
    const QString root = AppPaths::support("engine", true);
    const QString stale = root + "/" + uuidText(QUuid::createUuid());
    const EngineWorkspace old = EngineWorkspace::prepare(projectPath(), stale + "/workspace");
    writeFile(old.path + "/a.txt", "one\nleft behind\n");
    HarnessSession& live = registered();
    EngineWorkspace::prepare(projectPath(), live.engineFolder() + "/workspace");
    const QString notAConversation = root + "/scratch";
    EngineWorkspace::prepare(projectPath(), notAConversation + "/workspace");
    const QString noWorkspace = root + "/" + uuidText(QUuid::createUuid());
    QDir().mkpath(noWorkspace + "/artifacts");
    // A folder whose checkout a live conversation reaches through a link.
    const QString linked = root + "/" + uuidText(QUuid::createUuid());
    const EngineWorkspace reached = EngineWorkspace::prepare(projectPath(), linked + "/workspace");
    QFile::link(linked + "/workspace/checkout", live.engineFolder() + "/workspace/checkout-link");
    HarnessSession& viaLink = registered();
    viaLink.projectPath = live.engineFolder() + "/workspace/checkout-link";

    ASSERT_TRUE(finished(HarnessSession::sweepEngineWorkspaces(root)));
    EXPECT_FALSE(QFileInfo::exists(stale + "/workspace"));
    const QStringList patches = QDir(stale + "/artifacts").entryList({"unintegrated-*.patch"});
    ASSERT_EQ(patches.size(), 1) << "its changes survive as a patch";
    EXPECT_TRUE(QFileInfo::exists(live.engineFolder() + "/workspace/checkout/a.txt"));
    EXPECT_TRUE(QFileInfo::exists(notAConversation + "/workspace/checkout/a.txt"));
    EXPECT_TRUE(QFileInfo::exists(noWorkspace + "/artifacts"));
    EXPECT_TRUE(QFileInfo::exists(reached.path + "/a.txt"));
    EXPECT_TRUE(HarnessSession::closingWorktrees().isEmpty());
}

// A worker killed at each step of its first turn's preparation leaves state behind: it comes back
// interrupted, waiting to be sent again, and sent again its preparation succeeds.
TEST_F(WorkerWorkspace, APreparationKilledBetweenItsStepsStrandsNothing)
{
    const struct {
        const char* killed;
        bool worktreeAdded;  // git registered the worktree
        bool stillLocked;    // `worktree add` did not get to the end of its checkout
        bool partialRecord;  // the record's temporary file was being written
        bool workerEdit;     // the worktree holds a change of its own
    } cases[] = {
        {"during the snapshot", false, false, false, false},
        {"during worktree add", true, true, false, false},
        {"after worktree add", true, false, false, false},
        {"before the record", true, false, true, false},
        {"with a change in the stranded worktree", true, false, false, true},
    };
    const Project project = storedProject();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.killed);
        HarnessSession& worker = workerOf(registered());
        worker.chooseWorkspace(true);
        // Its first turn was taken, and its worktree was being made when the program was killed.
        worker.queue().enqueue("work", {}, false, std::nullopt, std::nullopt, false);
        ASSERT_TRUE(worker.queue().takeNext());
        const QUuid id = worker.id;
        const QString folder = worker.engineFolder() + "/workspace";
        const QString checkout = folder + "/checkout";
        QDir().mkpath(folder);
        writeFile(folder + "/index-00000000-0000-0000-0000-000000000000", "half an index");
        if (c.worktreeAdded) {
            if (c.stillLocked) {
                git({"worktree", "add", "--detach", "--no-checkout", checkout, "HEAD"});
                writeFile(git({"rev-parse", "--absolute-git-dir"}, checkout) + "/locked", "initializing");
                writeFile(checkout + "/a.txt", "half");
            } else {
                git({"worktree", "add", "--detach", checkout, "HEAD"});
            }
        }
        if (c.partialRecord)
            writeFile(folder + "/.workspace.json.0123456789abcdef", "{\"path\":");
        if (c.workerEdit)
            writeFile(checkout + "/a.txt", "the worker's edit\n");
        const QStringList before = worktrees();

        // Killed: the journal stays as it was, where a quit would have stopped the turn.
        const QString journal = worker.engineFolder() + "/turns.json";
        const QByteArray left = readFile(journal);
        HarnessSession::closeAll();
        writeFile(journal, left);
        HarnessSession::sessions(project);
        HarnessSession* again = HarnessSession::thread(id, projectID);
        ASSERT_TRUE(again);
        // Without a click: nothing runs, and the card says so.
        const ThreadStatusLine card = ThreadStatusLine::of(*again, std::vector<BuildJob> {});
        EXPECT_EQ(card.headline, "Interrupted");
        EXPECT_EQ(card.detail, "Waiting to be sent again");
        EXPECT_FALSE(again->isBusy());
        ASSERT_EQ(again->uncertainTurns().size(), 1u);
        EXPECT_EQ(again->uncertainTurns().front().prompt, "work");

        again->resolveUncertainTurn(again->uncertainTurns().front().id, true);
        ASSERT_TRUE(waitUntil([&] { return idle(*again) && again->isolatedWorkspace() && again->hasEndedTurn(); },
                              turnGuard))
            << rows(*again).join(" | ").toStdString();
        const EngineWorkspace workspace = *again->isolatedWorkspace();
        EXPECT_EQ(workspace.path, checkout);
        EXPECT_EQ(readFile(checkout + "/a.txt"), readFile(projectPath() + "/a.txt"));
        EXPECT_EQ(worktrees().count(QFileInfo(checkout).canonicalFilePath()), 1);
        EXPECT_EQ(worktrees().size(), before.size() + (c.worktreeAdded ? 0 : 1));
        EXPECT_EQ(EngineWorkspace::recorded(projectPath(), folder), workspace) << "recorded this time";
        const QStringList kept = QDir(QFileInfo(folder).path() + "/artifacts").entryList({"unintegrated-*.patch"});
        if (c.workerEdit) {
            ASSERT_EQ(kept.size(), 1);
            EXPECT_TRUE(readFile(QFileInfo(folder).path() + "/artifacts/" + kept.front()).contains("+the worker's edit"));
        } else {
            EXPECT_TRUE(kept.isEmpty()) << kept.join(", ").toStdString();
        }
    }
}

// A record is believed only where it points at this worker's own checkout in the project's repository.
TEST_F(WorkerWorkspace, ARecordThatPointsElsewhereOrCannotBeReadIsSetAside)
{
    // A clone of the project: applying the worker's changes there would look like success.
    const QString clone = dir.path() + "/clone";
    git({"clone", "-q", projectPath(), clone}, dir.path());
    const QString cloneStatus = git({"status", "--porcelain"}, clone);
    const QString listedElsewhere = dir.path() + "/listed";
    git({"worktree", "add", "--detach", listedElsewhere, "HEAD"});
    const struct {
        const char* record;
        std::function<QByteArray(const EngineWorkspace&)> bytes;
        bool accepted;
    } cases[] = {
        {"its own", [](const EngineWorkspace& w) { return dumpJson(w.toJson()); }, true},
        {"a worktree git lists for the project",
         [&](EngineWorkspace w) {
             w.path = listedElsewhere;
             return dumpJson(w.toJson());
         },
         true},
        {"garbage", [](const EngineWorkspace&) { return QByteArray("{\"path\": [garbage"); }, false},
        {"a checkout in another repository",
         [&](EngineWorkspace w) {
             w.path = clone;
             return dumpJson(w.toJson());
         },
         false},
        {"another repository as the target",
         [&](EngineWorkspace w) {
             w.repository = clone;
             return dumpJson(w.toJson());
         },
         false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        const QString folder = dir.path() + QStringLiteral("/engine/R%1/workspace").arg(++n);
        const EngineWorkspace made = EngineWorkspace::prepare(projectPath(), folder);
        writeFile(made.path + "/a.txt", "the worker's edit\n");
        writeFile(folder + "/workspace.json", c.bytes(made));
        QString failed;
        std::optional<EngineWorkspace> read;
        try {
            read = EngineWorkspace::recorded(projectPath(), folder);
        } catch (const std::exception& error) {
            failed = QString::fromUtf8(error.what());
        }
        if (c.accepted) {
            EXPECT_EQ(failed, "");
            EXPECT_TRUE(read);
            continue;
        }
        const QString aside = "The record of this thread's isolated workspace could not be read; it was set aside as "
            + folder + "/workspace.json.unreadable-";
        EXPECT_TRUE(failed.startsWith(aside)) << failed.toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder + "/workspace.json"));
        EXPECT_TRUE(QFileInfo::exists(failed.mid(failed.indexOf(folder)).chopped(1))) << "kept beside it";
        EXPECT_EQ(git({"status", "--porcelain"}, clone), cloneStatus) << "nothing run in the clone";
        // The next start makes a fresh worktree and keeps the old one's change as a patch.
        const EngineWorkspace fresh = EngineWorkspace::prepare(projectPath(), folder);
        EXPECT_EQ(readFile(fresh.path + "/a.txt"), readFile(projectPath() + "/a.txt"));
        const QStringList kept = QDir(QFileInfo(folder).path() + "/artifacts").entryList({"unintegrated-*.patch"});
        EXPECT_EQ(kept.size(), 1);
    }
}
