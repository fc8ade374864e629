// The Changes model's pull request through the fake gh.

#include "tests/app/Changes/ChangesFixture.h"

#include "app/Changes/ChangesPanelData.h"
#include "app/Views/Changes/ChangesPanel.h"

#include <QElapsedTimer>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using ChangesGitHub = ChangesFixture;

// One failing and one passing check: the model must list 2, while the tab's count must be 1.
const QString kChecksJSON = R"([{"name":"build","state":"FAILURE","bucket":"fail","link":"https://github.com/o/r/actions/runs/5/job/6","workflow":"CI"},{"name":"lint","state":"SUCCESS","bucket":"pass","link":"","workflow":"CI"}])";
const QString kCommentsJSON = R"([{"id":1,"path":"README.md","line":2,"body":"Say more","user":{"login":"ann"},"html_url":"https://github.com/o/r/pull/12#c1"}])";
const QString kReviewsJSON = R"({"reviews":[{"id":"R1","author":{"login":"ann"},"state":"CHANGES_REQUESTED","body":""}]})";

// Rules match on the leading arguments. The two pr view rules cannot be confused, since the third
// argument is --json in one and 12 in the other. The checks rule exits with 1 and still prints its
// JSON, so the model has to read the output despite the exit code. One test changes a rule by its
// index, so the order matters.
std::vector<Json> fullPullRequest(const QString& base = "main")
{
    return {
        ChangesFixture::ghRule({"pr", "view", "--json"}, ChangesFixture::pullRequestJSON(base)),
        ChangesFixture::ghRule({"pr", "checks"}, kChecksJSON, 1),
        ChangesFixture::ghRule({"api"}, kCommentsJSON),
        ChangesFixture::ghRule({"pr", "view", "12", "--json", "reviews"}, kReviewsJSON),
    };
}

TEST_F(ChangesGitHub, ReadsThePullRequestWithAPromptFreeEnvironmentInTheFolder)
{
    makeFeatureClone();
    addProject(work, true);
    signIn();
    answerGh(fullPullRequest());
    ChangesModel& model = makeModel();
    // The sign-in was recorded before the model was made, so it is ready without a refresh.
    EXPECT_EQ(model.gitHub(), GitHubAvailability::ready("octo"));
    ASSERT_TRUE(finished(model.refresh()));
    EXPECT_EQ(model.error(), std::nullopt);
    ASSERT_TRUE(model.pr());
    EXPECT_EQ(model.pr()->number, 12);
    EXPECT_EQ(model.baseRef(), QString("origin/main"));
    EXPECT_EQ(model.state(), PRState::checksFailing);
    EXPECT_EQ(model.checks().size(), 2u);
    ASSERT_EQ(model.reviewComments().size(), 1u);
    EXPECT_EQ(model.reviewComments()[0].author, QString("ann"));
    ASSERT_EQ(model.reviews().size(), 1u);

    const auto runs = ghRuns();
    ASSERT_EQ(runs.size(), 4u);
    // The first run must be this one, because the other three need the number 12 that it returns.
    EXPECT_EQ(argsOf(runs[0]), (QStringList {"pr", "view", "--json", "number,title,url,state,isDraft,baseRefName,headRefName,mergeable,reviewDecision,mergeStateStatus,statusCheckRollup"}));
    QList<QStringList> rest;
    for (std::size_t i = 1; i < runs.size(); ++i)
        rest << argsOf(runs[i]);
    // The remaining runs may come in any order, so they are looked up rather than indexed.
    EXPECT_TRUE(rest.contains(QStringList {"pr", "checks", "12", "--json", "name,state,bucket,link,workflow,description,startedAt,completedAt"}));
    EXPECT_TRUE(rest.contains(QStringList {"api", "repos/{owner}/{repo}/pulls/12/comments?per_page=100"}));
    EXPECT_TRUE(rest.contains(QStringList {"pr", "view", "12", "--json", "reviews"}));
    for (const Json& run : runs) {
        const Json& env = run["env"];
        EXPECT_EQ(env["GH_PROMPT_DISABLED"], "1");
        EXPECT_EQ(env["GH_NO_UPDATE_NOTIFIER"], "1");
        EXPECT_EQ(env["NO_COLOR"], "1");
        EXPECT_EQ(env["GIT_TERMINAL_PROMPT"], "0");
        // The search path the program knows (the login shell's, else the fallback built on PATH).
        EXPECT_TRUE(QString::fromStdString(env["PATH"].get<std::string>()).split(':').contains(bin));
        // The temporary folder may be reached through a symbolic link, while a process reports its
        // resolved directory; hence the canonical path.
        EXPECT_EQ(QString::fromStdString(run["cwd"].get<std::string>()), QDir(work).canonicalPath());
    }

    const ChangesPanelData data = ChangesPanelData::of(model);
    EXPECT_EQ(data.comments, model.reviewComments());
    // Of the two checks only the failing build is counted.
    EXPECT_EQ(ChangesPanelContent::count(ChangesTab::checks, data), 1);
}

TEST_F(ChangesGitHub, NoPullRequestIsNoError)
{
    makeFeatureClone();
    addProject(work, true);
    signIn();
    // The exit code alone would look like a failure; here it comes with gh's message that the
    // branch has no pull request, and the model must take that as an ordinary answer.
    answerGh({ghRule({"pr", "view"}, "", 1, "no pull requests found for branch \"feat\"")});
    ChangesModel& model = makeModel();
    ASSERT_TRUE(finished(model.refresh()));
    EXPECT_EQ(model.pr(), std::nullopt);
    EXPECT_EQ(model.error(), std::nullopt);
    EXPECT_EQ(model.state(), PRState::none);
    EXPECT_EQ(model.baseRef(), QString("origin/main"));
    // Without a pull request number there is nothing more to ask, so gh runs once.
    EXPECT_EQ(ghRuns().size(), 1u);
}

TEST_F(ChangesGitHub, UnreadablePullRequestAndAnOptionLikeBase)
{
    makeFeatureClone();
    addProject(work, true);
    signIn();
    answerGh({ghRule({"pr", "view"}, "{nope")});
    ChangesModel& model = makeModel();
    ASSERT_TRUE(finished(model.refresh()));
    EXPECT_EQ(model.error(), QString("Could not read the pull request from GitHub."));
    // The files come from git and survive the unreadable answer: README.md modified, notes.txt
    // untracked and src/committed.c committed on the branch.
    EXPECT_EQ(model.files().size(), 3u);

    // A base name that git would take for an option never reaches git.
    answerGh({ghRule({"pr", "view", "--json"}, pullRequestJSON("-x")), ghRule({"pr", "checks"}, "[]"), ghRule({"api"}, "[]"),
        ghRule({"pr", "view", "12"}, "{}")});
    // Drops the calls of the first refresh, so that the filter below sees only those made with the
    // odd base name.
    relay->gitCalls.clear();
    ASSERT_TRUE(finished(model.refresh()));
    EXPECT_EQ(model.error(), std::nullopt);
    EXPECT_TRUE(relay->gitCalls.filter("-x").isEmpty()) << relay->gitCalls.join('\n').toStdString();
    // The base falls back to origin/main, and the error of the earlier refresh is gone.
    EXPECT_EQ(model.baseRef(), QString("origin/main"));
}

TEST_F(ChangesGitHub, AGhWithoutJsonChecksTakesThemFromTheRollup)
{
    makeFeatureClone();
    addProject(work, true);
    signIn();
    // The job number 456 at the end of the details URL is what the log request further down has to
    // pass to gh.
    const QString rollup = R"([{"__typename":"CheckRun","name":"build","workflowName":"CI","status":"COMPLETED","conclusion":"FAILURE","detailsUrl":"https://github.com/o/r/actions/runs/123/job/456"}])";
    QStringList log;
    for (int i = 1; i <= 3; ++i)
        log << QString("build\tstep\tline %1").arg(i);
    // The checks command fails as it would in a gh that lacks the flag, so the single check can
    // only come from the rollup.
    answerGh({ghRule({"pr", "view", "--json"}, pullRequestJSON("main", rollup)), ghRule({"pr", "checks"}, "", 1, "unknown flag: --json"),
        ghRule({"api"}, "[]"), ghRule({"pr", "view", "12"}, R"({"reviews":[]})"),
        ghRule({"run", "view", "--job", "456", "--log-failed"}, log.join('\n') + "\n")});
    ChangesModel& model = makeModel();
    ASSERT_TRUE(finished(model.refresh()));
    ASSERT_EQ(model.checks().size(), 1u);
    const PRCheck check = model.checks()[0];
    // The rollup has no bucket; fail is derived from its FAILURE conclusion.
    EXPECT_EQ(check.bucket, QString("fail"));
    EXPECT_EQ(ChangesPanelContent::count(ChangesTab::checks, ChangesPanelData::of(model)), 1);
    ASSERT_TRUE(finished(model.loadLog(check)));
    // The fake's output ends in a newline, and the stored log does not.
    EXPECT_EQ(model.logs().value(check.id()), log.join('\n'));
}

TEST_F(ChangesGitHub, AnUnprobedToolIsProbedOnceThenTakenAsNotConnected)
{
    makeFeatureClone();
    addProject(work, true);
    ChangesModel& model = makeModel();
    // Nobody has signed in and no status is recorded yet, so the model reports loading until the
    // refresh settles it.
    EXPECT_EQ(model.gitHub().kind, GitHubAvailability::Kind::loading);
    ASSERT_TRUE(finished(model.refresh()));
    EXPECT_EQ(model.gitHub().kind, GitHubAvailability::Kind::notConnected);
    // A tool that is not connected is not asked about pull requests, so the fake has no run on
    // record.
    EXPECT_TRUE(ghRuns().empty());
    // A sign-in reaches the model without a refresh.
    signIn("mona");
    EXPECT_TRUE(waitUntil([&] { return model.gitHub() == GitHubAvailability::ready("mona"); }));
}

TEST_F(ChangesGitHub, ASilentGitHubTimesOutWhileTheFilesStillArrive)
{
    makeFeatureClone();
    addProject(work, true);
    signIn();
    // The fake holds back its answer for longer than the model is willing to wait.
    answerGh({ghRule({"pr", "view"}, "", 0, "", 30)});
    ChangesModel& model = makeModel();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(finished(model.refresh(), 60000));
    // The lower bound shows that the model really waited for GitHub and did not give up at once;
    // the error below shows that it stopped waiting.
    EXPECT_GE(clock.elapsed(), 24000);
    EXPECT_EQ(model.error(), QString("GitHub did not answer in time."));
    EXPECT_EQ(model.files().size(), 3u);
    EXPECT_FALSE(model.tree().empty());
}

// A change made while a refresh runs, after it has read the files, and a
// refresh asked for then: the answer holds the change.
TEST_F(ChangesGitHub, ARefreshAskedForDuringAnotherReadsWhatChangedSinceThatOneBegan)
{
    makeFeatureClone();
    addProject(work, true);
    signIn();
    const QString released = dir.path() + "/checks-released";
    std::vector<Json> rules = fullPullRequest();
    // Index 1 is the checks rule of fullPullRequest. Its run is held until the named file exists,
    // which keeps the first refresh open for as long as the test needs.
    rules[1]["waitFor"] = released.toStdString();
    answerGh(rules);
    ChangesModel& model = makeModel();
    const QFuture<void> first = model.refresh();
    // The files are read before the checks are asked for.
    ASSERT_TRUE(waitUntil([&] { return ghRunsOf({"pr", "checks"}) > 0; }));
    // The first refresh has already listed the files by now, so its own result cannot contain this
    // one.
    write(work + "/later.txt", "written during the refresh\n");
    const QFuture<void> second = model.refresh();
    // Only the file's existence matters, so it is left empty. It also lets the checks run of the
    // second refresh pass without waiting.
    write(released, {});
    ASSERT_TRUE(finished(second));
    // The second refresh completes only after the one it was asked for during.
    EXPECT_TRUE(first.isFinished());
    QStringList paths;
    for (const ChangedFile& file : model.files())
        paths << file.path;
    EXPECT_TRUE(paths.contains("later.txt")) << paths.join(", ").toStdString();
    // Two checks runs prove that the second request made a full pass of its own and did not just
    // share the first one's answer.
    EXPECT_EQ(ghRunsOf({"pr", "checks"}), 2);
}

} // namespace
