/*
 * Decodes short JSON texts into pull request, check, comment and review records and checks what
 * wrong or missing values do to them. PullRequest::decode throws DecodeError when the number
 * cannot be read, whereas the decodeList functions answer unusable input with an empty list.
 * Decoded records feed the later steps: PRCheck::fromRollup turns rollup entries into checks, and
 * PRStates::derive reduces a pull request and its checks to one state. Merge method names and git
 * ref names are tested at the end.
 */
#include "core/Git/GitHubPR.h"
#include "core/Git/GitRefName.h"
#include "core/Git/PRState.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

QByteArray prBytes(const char* text)
{
    return QByteArray(text);
}

TEST(PullRequestRecord, ReadsLeniently)
{
    // Values of the wrong type are converted or replaced by a default: "12" becomes 12 and 7
    // becomes text, the missing state becomes OPEN, an isDraft that is no boolean becomes false,
    // and an empty mergeable counts as unset.
    const PullRequest pr = PullRequest::decode(prBytes(R"({"number":"12","title":7,"isDraft":"yes","mergeable":"",
        "reviewDecision":"APPROVED","statusCheckRollup":[{"name":"build","conclusion":"SUCCESS","status":"COMPLETED"}]})"));
    EXPECT_EQ(pr.number, 12);
    EXPECT_EQ(pr.title, QStringLiteral("7"));
    EXPECT_EQ(pr.state, QStringLiteral("OPEN"));
    EXPECT_FALSE(pr.isDraft);
    EXPECT_FALSE(pr.mergeable);
    EXPECT_EQ(pr.reviewDecision, QStringLiteral("APPROVED"));
    ASSERT_TRUE(pr.statusCheckRollup);
    EXPECT_EQ(pr.statusCheckRollup->size(), 1u);
    // Writing the record and reading it again must give an equal one, including the values that
    // were defaulted above.
    EXPECT_EQ(PullRequest::decode(QByteArray::fromStdString(dumpJson(pr.toJson()).toStdString())), pr);

    // The 5 is no object and makes the whole rollup unset, rather than leaving a list that lacks
    // an entry. The rest of the record is still read.
    const PullRequest badRollup = PullRequest::decode(prBytes(R"({"number":3,"title":null,"statusCheckRollup":[{"name":"a"},5]})"));
    EXPECT_EQ(badRollup.title, QString());
    EXPECT_FALSE(badRollup.statusCheckRollup);
    EXPECT_EQ(badRollup.number, 3);
}

TEST(PullRequestRecord, FailsOnNumber)
{
    // The number is the one field without a default. Text is accepted only as a plain integer, so
    // "1.5" and " 1" with its leading space fail just like a missing or null number.
    for (const char* text : {R"({"number":"1.5"})", R"({"title":"x"})", R"({"number":null})", R"({"number":" 1"})", "[]"}) {
        try {
            PullRequest::decode(QByteArray(text));
            ADD_FAILURE() << text;
        } catch (const DecodeError& error) {
            // An array has no fields to look up, so for "[]" only the exception itself is checked
            // and not the key it names.
            if (QByteArray(text) != "[]")
                EXPECT_EQ(error.missingKey(), QStringLiteral("number")) << text;
        }
    }
    EXPECT_THROW(PullRequest::decode("not json"), DecodeError);
}

TEST(PullRequestRecord, RollupForms)
{
    const auto run = [](const char* text) { return CheckRun::fromJson(JsonDecoder(Json::parse(text))); };
    // An entry with context and state is a commit status, not a check run. Its PENDING state is
    // translated to the run status IN_PROGRESS, so isPending needs to know one form only.
    const CheckRun pending = run(R"({"context":"ci/x","state":"PENDING"})");
    EXPECT_EQ(pending.status, QStringLiteral("IN_PROGRESS"));
    EXPECT_TRUE(pending.isPending());
    // The state is matched in upper case only. Lower-case "pending" is stored as a conclusion
    // instead, and as such it is neither pending nor failed.
    const CheckRun lower = run(R"({"context":"ci/x","state":"pending"})");
    EXPECT_EQ(lower.conclusion, QStringLiteral("pending"));
    EXPECT_FALSE(lower.isPending());
    EXPECT_FALSE(lower.isFailed());
    EXPECT_TRUE(run(R"({"context":"c","state":"FAILURE"})").isFailed());
    // The context key decides here: with it, a missing state is neither pending nor failed, while
    // the empty object further down is read as a check run without a conclusion and is pending.
    const CheckRun noState = run(R"({"context":"c"})");
    EXPECT_FALSE(noState.isPending() || noState.isFailed());
    EXPECT_TRUE(run(R"({"name":"b","conclusion":"","status":"IN_PROGRESS"})").isPending());
    EXPECT_TRUE(run(R"({})").isPending());
    // Unlike the PENDING state, a conclusion is recognised as failed in lower case too.
    EXPECT_TRUE(run(R"({"conclusion":"timed_out"})").isFailed());
    const CheckRun both = run(R"({"detailsUrl":"d","link":"l","workflow":"w"})");
    EXPECT_EQ(both.link, QStringLiteral("d"));
    EXPECT_EQ(both.workflow, QStringLiteral("w"));
}

TEST(PRCheckRecord, ListsAndLinks)
{
    // A numeric name is not converted here as a pull request title is, but becomes empty, which
    // leaves "CI/" as the id. Buckets are compared by case, so "FAIL" is neither failed nor
    // pending.
    const auto checks = PRCheck::decodeList(prBytes(R"([{"name":1,"bucket":"FAIL","workflow":"CI"},{"name":"b","bucket":"fail"}])"));
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[0].name, QString());
    EXPECT_FALSE(checks[0].isFailed() || checks[0].isPending());
    EXPECT_TRUE(checks[1].isFailed());
    EXPECT_EQ(checks[0].id(), QStringLiteral("CI/"));
    // One bad element empties the whole list, and so does output that is no JSON, such as an error
    // message.
    EXPECT_TRUE(PRCheck::decodeList(prBytes(R"([{"name":"a"},3])")).empty());
    EXPECT_TRUE(PRCheck::decodeList(prBytes("unknown flag: --json")).empty());

    struct LinkCase {
        const char* link;
        std::optional<const char*> run;
        std::optional<const char*> job;
    };
    // Run and job are read separately, so the invalid run "12a" does not hide job 456. Both need
    // the actions segment before runs, "job" and "jobs" are both accepted, and the query and
    // fragment after 9 are cut off. A path without a host works as well.
    const LinkCase cases[] = {
        {"https://github.com/o/r/actions/runs/123/job/456", "123", "456"},
        {"https://github.com/o/r/actions/runs/12a/job/456", std::nullopt, "456"},
        {"https://github.com/o/r/actions/runs/1/jobs/9?pr=3#step", "1", "9"},
        {"https://github.com/o/r/runs/1/job/2", std::nullopt, std::nullopt},
        {"https://github.com/o/r/actions/runs/1/job", "1", std::nullopt},
        {"/o/r/actions/runs/7/job/8", "7", "8"},
    };
    for (const LinkCase& c : cases) {
        const QString link = QString::fromUtf8(c.link);
        EXPECT_EQ(PRCheck::runID(link), c.run ? std::optional(QString::fromUtf8(*c.run)) : std::nullopt) << c.link;
        EXPECT_EQ(PRCheck::jobID(link), c.job ? std::optional(QString::fromUtf8(*c.job)) : std::nullopt) << c.link;
    }
}

TEST(PRCheckRecord, MadeFromRollup)
{
    const PullRequest pr = PullRequest::decode(prBytes(R"({"number":1,"statusCheckRollup":[
        {"name":"build","workflowName":"CI","conclusion":"FAILURE","status":"COMPLETED",
         "detailsUrl":"https://github.com/o/r/actions/runs/5/job/6"},
        {"name":"lint","status":"IN_PROGRESS"},{"context":"ok","state":"SUCCESS"}]})"));
    // The bucket is worked out from the run: FAILURE gives fail, IN_PROGRESS gives pending and a
    // SUCCESS state gives pass. detailsUrl becomes the link, which is why jobID can find the 6.
    const auto checks = PRCheck::fromRollup(*pr.statusCheckRollup);
    ASSERT_EQ(checks.size(), 3u);
    EXPECT_EQ(checks[0].bucket, QStringLiteral("fail"));
    EXPECT_EQ(checks[0].id(), QStringLiteral("CI/build"));
    EXPECT_EQ(PRCheck::jobID(checks[0].link), QStringLiteral("6"));
    EXPECT_EQ(checks[1].bucket, QStringLiteral("pending"));
    EXPECT_EQ(checks[2].bucket, QStringLiteral("pass"));
}

TEST(PRReviewRecords, CommentsAndReviews)
{
    // The author comes from user.login, even when that is a number, and from author when user is
    // null. original_line stands in for a null line, and html_url is preferred over url.
    const auto comments = PRReviewComment::decodeList(prBytes(R"([
        {"id":9,"path":"a.c","line":3,"user":{"login":5}},
        {"id":"5","path":"a.c","line":3,"user":null,"author":"ann"},
        {"id":1,"path":"a.c","line":10},
        {"id":2,"path":"a.c","line":null,"original_line":12},
        {"id":4,"path":"a.c"},
        {"id":3,"path":"B.c","html_url":"h","url":"u"}])"));
    ASSERT_EQ(comments.size(), 6u);
    EXPECT_EQ(comments[0].author, QStringLiteral("5"));
    EXPECT_EQ(comments[1].author, QStringLiteral("ann"));
    EXPECT_EQ(comments[3].line, 12);
    EXPECT_EQ(comments[5].url, QStringLiteral("h"));
    const auto groups = PRReviewComment::grouped(comments);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].path, QStringLiteral("B.c"));
    std::vector<qint64> ids;
    for (const auto& c : groups[1].comments)
        ids.push_back(c.id);
    EXPECT_EQ(ids, (std::vector<qint64> {4, 5, 9, 1, 2}));
    EXPECT_TRUE(PRReviewComment::decodeList(prBytes(R"([{"id":1},{"path":"x"}])")).empty());

    // Reviews must sit under the reviews key; a bare array gives none. A review without an id gets
    // one joined from author, state and submission time.
    const auto reviews = PRReview::decodeList(prBytes(R"({"reviews":[{"author":{"login":"bo"},"state":"APPROVED","submittedAt":"t"},{"id":77,"state":"COMMENTED"}]})"));
    ASSERT_EQ(reviews.size(), 2u);
    EXPECT_EQ(reviews[0].id, QStringLiteral("bo/APPROVED/t"));
    EXPECT_EQ(reviews[1].id, QStringLiteral("77"));
    EXPECT_TRUE(PRReview::decodeList(prBytes("[]")).empty());
    EXPECT_TRUE(PRReview::decodeList(prBytes(R"({"reviews":null})")).empty());
}

TEST(PRStateDerivation, TenCases)
{
    const auto pr = [](const char* text) { return std::optional(PullRequest::decode(QByteArray(text))); };
    const PRCheck fail {QStringLiteral("a"), {}, QStringLiteral("fail"), {}, {}, {}, {}, {}};
    const PRCheck pending {QStringLiteral("b"), {}, QStringLiteral("pending"), {}, {}, {}, {}, {}};
    const PRCheck pass {QStringLiteral("c"), {}, QStringLiteral("pass"), {}, {}, {}, {}, {}};
    // The label serves twice, as the expected text of PRStates::label and as the message when a
    // case fails.
    struct Case {
        std::optional<PullRequest> pr;
        std::vector<PRCheck> checks;
        PRState state;
        const char* label;
    };
    // Several cases meet two conditions at once to pin down which one wins: closed beats draft,
    // draft beats conflicts, conflicts beat a failing check, failing beats pending, and requested
    // changes beat BLOCKED. An empty rollup entry counts as pending. In the last case the passing
    // check given to derive decides, and the failed rollup entry is ignored.
    const Case cases[] = {
        {std::nullopt, {fail}, PRState::none, "No pull request"},
        {pr(R"({"number":1,"isDraft":true,"mergeable":"CONFLICTING"})"), {}, PRState::draft, "Draft"},
        {pr(R"({"number":1,"state":"merged"})"), {}, PRState::merged, "Merged"},
        {pr(R"({"number":1,"state":"CLOSED","isDraft":true})"), {}, PRState::closed, "Closed"},
        {pr(R"({"number":1,"mergeStateStatus":"DIRTY"})"), {fail}, PRState::conflicts, "Has conflicts"},
        {pr(R"({"number":1})"), {pending, fail}, PRState::checksFailing, "Checks failing"},
        {pr(R"({"number":1,"statusCheckRollup":[{}]})"), {}, PRState::checksPending, "Checks running"},
        {pr(R"({"number":1,"reviewDecision":"CHANGES_REQUESTED","mergeStateStatus":"BLOCKED"})"), {}, PRState::changesRequested, "Changes requested"},
        {pr(R"({"number":1,"mergeStateStatus":"BLOCKED"})"), {}, PRState::reviewRequired, "Review required"},
        {pr(R"({"number":1,"statusCheckRollup":[{"conclusion":"FAILURE"}]})"), {pass}, PRState::ready, "Ready to merge"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PRStates::derive(c.pr, c.checks), c.state) << c.label;
        EXPECT_EQ(PRStates::label(c.state), QString::fromUtf8(c.label));
    }
    // The rollup is used when no checks are given, so here the timed-out entry does count.
    EXPECT_EQ(PRStates::derive(pr(R"({"number":1,"statusCheckRollup":[{"conclusion":"TIMED_OUT"}]})"), {}), PRState::checksFailing);
}

TEST(MergeMethodNames, RawTextsAndFlags)
{
    EXPECT_FALSE(enumFromString<MergeMethod>(u"Squash"));
    EXPECT_EQ(enumFromString<MergeMethod>(u"squash"), MergeMethod::squash);
    EXPECT_EQ(MergeMethods::flag(MergeMethod::squash), QStringLiteral("--squash"));
    EXPECT_EQ(allCases<MergeMethod>(), (std::vector {MergeMethod::merge, MergeMethod::squash, MergeMethod::rebase}));
    EXPECT_EQ(MergeMethods::label(MergeMethod::rebase), QStringLiteral("Rebase and merge"));
}

TEST(GitRefNames, OnlyValidRefsReachGit)
{
    // Dashes, slashes and dots are fine inside a name; the list below shows the positions and
    // combinations where they are not.
    for (const char* good : {"main", "feature/x-1", "release-1.2"})
        EXPECT_TRUE(isValidGitRefName(QString::fromUtf8(good))) << good;
    // A name that starts with a dash would be taken by git for an option. The others break git's
    // own rules for ref names, such as "..", a trailing ".lock", "@{", a lone "@", or characters
    // with a meaning in revision or pattern syntax.
    for (const char* bad : {"", "-x", "--upload-pack=x", "a..b", "a b", "a~1", "x^", "a:b", "x/", "/x", "a//b", ".a", "a.lock",
             "a@{1}", "@", "a.", "a\\b", "a?", "a*", "a[b"})
        EXPECT_FALSE(isValidGitRefName(QString::fromUtf8(bad))) << bad;
}

} // namespace
