// Merging, creating pull requests, failed-job logs and fix requests.

#include "tests/app/Changes/ChangesFixture.h"
#include "tests/app/Harness/HarnessFixture.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using ChangesActions = ChangesFixture;

// Drives a changes model through merging, creating pull requests, loading job logs and wording fix
// requests, with gh answered by scripted rules and git calls recorded by a relay. A test sets its
// rules first, starts an operation, waits for its future and then reads the model's state and the
// recorded runs. Most operations depend on an earlier refresh, which tells the model whether the
// branch has a pull request. The rules returned here make that refresh find number 12, without
// checks or reviews.
std::vector<Json> pullRequestRules()
{
    return {ChangesFixture::ghRule({"pr", "view", "--json"}, ChangesFixture::pullRequestJSON()), ChangesFixture::ghRule({"pr", "checks"}, "[]"),
        ChangesFixture::ghRule({"api"}, "[]"), ChangesFixture::ghRule({"pr", "view", "12"}, R"({"reviews":[]})")};
}

// The link is the part that matters to the log tests: the job to ask gh about is read from its
// "/job/" ending.
PRCheck failedCheck(const QString& name, const QString& workflow, const QString& link)
{
    return {name, "FAILURE", "fail", link, workflow, {}, std::nullopt, std::nullopt};
}

TEST_F(ChangesActions, MergesOnlyAPullRequestOnceWithTheChosenMethod)
{
    makeFeatureClone();
    addProject(work, true);
    signIn();
    ChangesModel& model = makeModel();
    // Nothing has been refreshed yet, so the model knows of no pull request and the future
    // finishes without work.
    ASSERT_TRUE(finished(model.merge()));
    EXPECT_TRUE(ghRuns().empty()) << "no pull request: nothing runs";

    std::vector<Json> rules = pullRequestRules();
    // Exit code 1 with no output at all, so the model has to supply the error text itself.
    rules.insert(rules.begin(), ghRule({"pr", "merge"}, "", 1));
    answerGh(rules);
    ASSERT_TRUE(finished(model.refresh()));
    ASSERT_TRUE(model.pr());
    model.setMergeMethod(MergeMethod::rebase);
    // A refresh asks git for the current branch, so the number of these queries tells whether
    // another refresh took place.
    const int branchQueries = relay->gitCalls.count("rev-parse --abbrev-ref HEAD");
    const QFuture<void> merging = model.merge();
    // The flag is set before merge() returns, and that is what lets the next call see a merge in
    // progress.
    EXPECT_TRUE(model.isMerging());
    ASSERT_TRUE(finished(model.merge())) << "a second merge while one runs does nothing";
    ASSERT_TRUE(finished(merging));
    EXPECT_EQ(ghRunsOf({"pr", "merge"}), 1);
    // Runs 0 to 3 are the four queries of the refresh, so the merge is run 4. The method chosen
    // above becomes its flag.
    EXPECT_EQ(argsOf(ghRuns()[4]), (QStringList {"pr", "merge", "12", "--rebase"}));
    EXPECT_EQ(model.error(), QString("The merge did not go through."));
    EXPECT_FALSE(model.isMerging());
    EXPECT_EQ(relay->gitCalls.count("rev-parse --abbrev-ref HEAD"), branchQueries) << "no refresh after a failed merge";

    // The merge rule was inserted at the front, so index 0 replaces the failing answer and leaves
    // the refresh rules as they were.
    rules[0] = ghRule({"pr", "merge"}, "merged\n");
    answerGh(rules);
    ASSERT_TRUE(finished(model.merge()));
    // A merge that succeeds also clears the error left by the failed one.
    EXPECT_EQ(model.error(), std::nullopt);
    EXPECT_FALSE(model.isMerging());
    // Exactly one refresh follows, to show the state after the merge.
    EXPECT_EQ(relay->gitCalls.count("rev-parse --abbrev-ref HEAD"), branchQueries + 1);
}

TEST_F(ChangesActions, CreatingAPullRequestPushesFirst)
{
    makeFeatureClone();
    addProject(work, true);
    signIn();
    // For the refresh, this failure of "pr view" means that the branch has no pull request. The
    // creation fails as well, so its message can be followed into the model.
    answerGh({ghRule({"pr", "view"}, "", 1, "no pull requests found"), ghRule({"pr", "create", "--fill"}, "", 1, "boom")});
    ChangesModel& model = makeModel();
    ASSERT_TRUE(finished(model.refresh()));
    ASSERT_TRUE(finished(model.createPR()));
    EXPECT_EQ(model.error(), QString("boom"));
    EXPECT_FALSE(model.isCreatingPR());
    // The remote branch matches the local head even though gh failed afterwards, so the push came
    // first and is not undone.
    EXPECT_EQ(git(work, {"rev-parse", "origin/feat"}).out().trimmed(), git(work, {"rev-parse", "HEAD"}).out().trimmed())
        << "the branch was pushed";
    const auto runs = ghRuns();
    EXPECT_EQ(argsOf(runs.back()), (QStringList {"pr", "create", "--fill"}));
    // Keeps git, when gh runs it, from asking for credentials on a terminal where nobody would
    // answer.
    EXPECT_EQ(runs.back()["env"]["GIT_TERMINAL_PROMPT"], "0");
}

TEST_F(ChangesActions, NothingToCreateFromAnEvenBranch)
{
    makeFeatureClone();
    // The branch starts at origin/main and gets no commit of its own, so it has nothing to offer.
    git(work, {"checkout", "--quiet", "-b", "even", "origin/main"});
    addProject(work, true);
    signIn();
    answerGh({ghRule({"pr", "view"}, "", 1, "no pull requests found")});
    ChangesModel& model = makeModel();
    ASSERT_TRUE(finished(model.refresh()));
    ASSERT_TRUE(finished(model.createPR()));
    EXPECT_EQ(model.error(), QString("Nothing to create a pull request from."));
    // The check for commits comes before the push, so no empty branch is left on the remote.
    EXPECT_TRUE(relay->gitCalls.filter("push").isEmpty());
}

TEST_F(ChangesActions, ARejectedOrHangingPushSaysSo)
{
    makeFeatureClone();
    addProject(work, true);
    signIn();
    answerGh({ghRule({"pr", "view"}, "", 1, "no pull requests found")});
    ChangesModel& model = makeModel();
    ASSERT_TRUE(finished(model.refresh()));

    // A push that fails without a word.
    relay->gitAnswer = [](const QStringList& args) {
        // Answers the push alone; an empty optional lets the other git commands run for real. With
        // both outputs empty, the model falls back to its own wording.
        return args.first() == "push" ? std::optional(HostGitResult {1, {}, {}}) : std::nullopt;
    };
    ASSERT_TRUE(finished(model.createPR()));
    EXPECT_EQ(model.error(), QString("Could not push the branch."));
    // The cases below need real pushes, so that the hooks in the origin repository run.
    relay->gitAnswer = nullptr;

    // A hook that declines: git's own words.
    write(origin + "/hooks/pre-receive", "#!/bin/sh\nexit 1\n");
    // Git ignores a hook that is not executable, and the push would then succeed.
    QFile::setPermissions(origin + "/hooks/pre-receive", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(finished(model.createPR()));
    EXPECT_TRUE(model.error()->contains("pre-receive hook declined")) << model.error()->toStdString();

    // A hook that never ends: the push is stopped at its limit.
    write(origin + "/hooks/pre-receive", "#!/bin/sh\nsleep 30\n");
    model.setPushTimeLimit(std::chrono::seconds(1));
    const QFuture<void> creating = model.createPR();
    // The hook sleeps for 30 seconds and the wait ends after 20, so finishing in time shows that
    // the push was cut off at its one second limit and not waited out.
    ASSERT_TRUE(finished(creating, 20000));
    EXPECT_TRUE(model.error()->contains("timed out")) << model.error()->toStdString();
    EXPECT_FALSE(model.isCreatingPR());
    // Covers all three attempts: a failed push ends the operation before gh is asked to create
    // anything.
    EXPECT_EQ(ghRunsOf({"pr", "create"}), 0);
}

TEST_F(ChangesActions, FailedJobLogs)
{
    // Logs come from gh alone, so a plain folder will do and no clone is made.
    addProject(dir.path(), true);
    signIn();
    QStringList lines;
    for (int i = 1; i <= 200; ++i)
        lines << QString("log line %1").arg(i);
    // Three outcomes for three jobs: a long log, a successful answer of nothing but white space,
    // and a failed query.
    answerGh({ghRule({"run", "view", "--job", "7"}, lines.join('\n')), ghRule({"run", "view", "--job", "8"}, "\n  \n\n"),
        ghRule({"run", "view", "--job", "9"}, "", 1, "HTTP 404: Not Found")});
    ChangesModel& model = makeModel();

    // The link stops at the run and names no job, so there is nothing to ask for.
    const PRCheck noJob = failedCheck("a", "CI", "https://github.com/o/r/actions/runs/5");
    ASSERT_TRUE(finished(model.loadLog(noJob)));
    EXPECT_EQ(model.logs().value(noJob.id()), ChangesModel::noLogText);
    EXPECT_TRUE(ghRuns().empty());

    const PRCheck long_ = failedCheck("b", "CI", "https://github.com/o/r/actions/runs/5/job/7");
    const QFuture<void> loading = model.loadLog(long_);
    // An empty entry appears as soon as loading starts. The default "absent" would show up if the
    // key were missing, which tells loading apart from not requested.
    EXPECT_EQ(model.logs().value(long_.id(), "absent"), QString());
    ASSERT_TRUE(finished(loading));
    EXPECT_EQ(model.logs().value(long_.id()), lines.mid(140).join('\n'));
    EXPECT_EQ(argsOf(ghRuns()[0]), (QStringList {"run", "view", "--job", "7", "--log-failed"}));

    const PRCheck blank = failedCheck("c", "CI", "https://github.com/o/r/actions/runs/5/job/8");
    ASSERT_TRUE(finished(model.loadLog(blank)));
    EXPECT_EQ(model.logs().value(blank.id()), ChangesModel::noFailedStepsText);

    const PRCheck failing = failedCheck("d", "CI", "https://github.com/o/r/actions/runs/5/job/9");
    ASSERT_TRUE(finished(model.loadLog(failing)));
    // The message from gh is stored in place of the log, so the reader learns why there is none.
    EXPECT_EQ(model.logs().value(failing.id()), QString("HTTP 404: Not Found"));
    EXPECT_FALSE(model.fixRequest(failing).contains("Log tail")) << "a failed query's message is no log";

    // A job id of other digits than ASCII ones never reaches gh.
    const PRCheck arabic = failedCheck("e", "CI", QString::fromUtf8("https://github.com/o/r/actions/runs/5/job/\u0664\u0665"));
    ASSERT_TRUE(finished(model.loadLog(arabic)));
    EXPECT_EQ(model.logs().value(arabic.id()), ChangesModel::noLogText);
    // One run each for jobs 7, 8 and 9; the two links without a usable job id added none.
    EXPECT_EQ(ghRuns().size(), 3u);
}

TEST_F(ChangesActions, FixRequestTexts)
{
    makeFeatureClone();
    addProject(work, true);
    signIn();
    // The log holds a fence of three backticks, which would close a block fenced with three. The
    // request therefore uses four.
    const QString fenced = "compile\n```\nerror: boom";
    answerGh({ghRule({"run", "view", "--job", "1"}, fenced), ghRule({"run", "view", "--job", "2"}, "No such file or directory\nexit 1")});
    ChangesModel& model = makeModel();
    // Without a workflow or a loaded log, the text has neither the name in parentheses nor a log
    // section.
    const PRCheck lint {"lint", "FAILURE", "fail", "", "", {}, std::nullopt, std::nullopt};
    EXPECT_EQ(model.fixRequest(lint), QString("The GitHub check `lint` failed. Please investigate and fix it."));

    const PRCheck build = failedCheck("build", "CI", "https://github.com/o/r/actions/runs/5/job/1");
    ASSERT_TRUE(finished(model.loadLog(build)));
    EXPECT_EQ(model.fixRequest(build),
        QString("The GitHub check `build` (CI) failed. Please investigate and fix it.\n\nLog tail:\n````\n") + fenced + "\n````");
    // This log reads like an error message, but gh exited with success, so it counts as a log and
    // is quoted. It has no backticks, so three are enough for the fence.
    const PRCheck missing = failedCheck("test", "CI", "https://github.com/o/r/actions/runs/5/job/2");
    ASSERT_TRUE(finished(model.loadLog(missing)));
    EXPECT_TRUE(model.fixRequest(missing).endsWith("Log tail:\n```\nNo such file or directory\nexit 1\n```"));

    answerGh(pullRequestRules());
    ASSERT_TRUE(finished(model.refresh()));
    // The same check now names the pull request, because the refresh in between found one.
    EXPECT_TRUE(model.fixRequest(lint).contains(" failed on PR #12. "));
    PRReviewComment comment {5, "src/a.c", 3, "one\n\ntwo", "ann", "", std::nullopt, std::nullopt};
    // The blank line in the middle gets its own "> ", which keeps the comment together as one
    // quote.
    EXPECT_EQ(model.fixRequest(comment), QString("Address this review comment on PR #12 at src/a.c:3 by @ann:\n\n> one\n> \n> two"));
    comment.line.reset();
    comment.body.clear();
    // Without a line number the location is just the path, and an empty body still leaves one
    // quote mark.
    EXPECT_EQ(model.fixRequest(comment), QString("Address this review comment on PR #12 at src/a.c by @ann:\n\n> "));
}

// Needs a registered conversation rather than a repository, hence the other fixture.
class ChangesSendToAgent : public HarnessFixture {};

TEST_F(ChangesSendToAgent, FillsTheCurrentConversationsDraft)
{
    Project project;
    project.id = projectID;
    project.path = projectPath();
    ChangesModel model(project, projectPath());
    model.sendToAgent("nobody hears this"); // no conversation: nothing happens

    HarnessSession& session = registered();
    // Conversations are looked up by project id, so the project above has to carry the id the
    // fixture registers.
    EXPECT_EQ(HarnessSession::existing(projectID), &session);
    // A draft of nothing but spaces counts as empty and is replaced, not added to.
    session.setDraft("   ");
    const int ticket = session.focusTicket();
    model.sendToAgent("fix it");
    EXPECT_EQ(session.draft(), QString("fix it"));
    // The ticket goes up by one for each text sent, which is how the conversation is asked to take
    // the focus.
    EXPECT_EQ(session.focusTicket(), ticket + 1);
    session.setDraft("keep");
    model.sendToAgent("fix it");
    // Text the user has already typed stays in front, with a blank line before the new request.
    EXPECT_EQ(session.draft(), QString("keep\n\nfix it"));
}

} // namespace
