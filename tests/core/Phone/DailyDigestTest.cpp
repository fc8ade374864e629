/*
 * Checks how a project's facts for a span of time are gathered, put into Georgian plain text and
 * carried through JSON. The gathering tests fill a temporary folder with real git commits, a task
 * board or decision files, then read it back through commits, decisions or collect. The start of
 * the span, and for collect its end too, is passed in, so the edges can be tested without waiting.
 * The tests of raw and of the JSON form mostly build ProjectFacts by hand, and no test relies on
 * what another left behind.
 */
#include "core/Phone/DailyDigest.h"
#include "core/Host/LocalHost.h"
#include "core/Tasks/TaskFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::DailyDigest;

namespace {

// Creates the parent folders and replaces any earlier content. Without a modified time the file
// counts as changed just now. A failed ASSERT returns from this helper only: the test is marked as
// failed but its body runs on.
void writeFile(const QString& path, const QByteArray& bytes, const std::optional<QDateTime>& modified = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
    file.write(bytes);
    file.flush(); // a later flush would set the time anew
    if (modified)
        ASSERT_TRUE(file.setFileTime(*modified, QFileDevice::FileModificationTime));
}

// A real repository in a temporary folder, committed to with real git.
class FactsRepository : public ::testing::Test {
protected:
    // Runs before each TEST_F on a fixture built anew, so every test starts with a repository that
    // has no commits.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        git({ "init", "-q", "-b", "main" });
    }

    // The -c settings stand before the subcommand, where git expects them. They supply an identity
    // and turn signing off, so commits work whatever the machine's own git configuration says. A
    // non-zero exit code fails the test and prints git's error text.
    void git(const QStringList& arguments)
    {
        const HostGitResult result = LocalHost::shared().gitBlocking(
            QStringList { "-c", "user.name=Nino", "-c", "user.email=nino@example.org", "-c", "commit.gpgsign=false" }
                + arguments,
            dir.path(), {});
        ASSERT_EQ(result.exitCode, 0) << result.stderr.toStdString();
    }

    void commit(const QString& message) { git({ "commit", "-q", "--allow-empty", "-m", message }); }

    // Commits of the last hour, which covers whatever the running test has just made.
    std::vector<Commit> today() const
    {
        return commits(dir.path(), QDateTime::currentDateTime().addSecs(-3600), LocalHost::shared());
    }

    QTemporaryDir dir;
};

TEST_F(FactsRepository, CommitsCarryTheFirstThreadOfTheirTrailerNewestFirst)
{
    // Made oldest first and read back newest first: found[0] is the last commit below and found[2]
    // this one. The middle commit has two trailer lines, of which the first gives the thread.
    commit("Plain change");
    commit("Two signers\n\nBody text.\n\nMirovanti-Thread: first\nMirovanti-Thread: second");
    commit("Signed change\n\nMirovanti-Thread: builder");

    const std::vector<Commit> found = today();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].subject, "Signed change");
    EXPECT_EQ(found[0].thread, "builder");
    EXPECT_EQ(found[0].author, "Nino");
    EXPECT_EQ(found[0].hash.size(), 40);
    EXPECT_EQ(found[1].thread, "first");
    EXPECT_EQ(found[2].subject, "Plain change");
    EXPECT_EQ(found[2].thread, std::nullopt);

    // A commit without a thread leaves the key out altogether, and decoding takes the absent key
    // as no thread, so the round trip gives an equal commit.
    const Json encoded = found[2].toJson();
    EXPECT_FALSE(encoded.contains("thread"));
    EXPECT_EQ(found[0].toJson().at("thread"), "builder");
    EXPECT_EQ(Commit::fromJson(JsonDecoder(encoded)), found[2]);
}

TEST_F(FactsRepository, OnlyCommitsSinceTheStartOfTheSpan)
{
    commit("Now");
    // The span starts an hour from now, so a commit made just now falls before it.
    EXPECT_EQ(commits(dir.path(), QDateTime::currentDateTime().addSecs(3600), LocalHost::shared()).size(), 0u);
    EXPECT_EQ(today().size(), 1u);
}

TEST(DailyDigestFacts, AFolderThatIsNoRepositoryHasNoCommits)
{
    QTemporaryDir dir;
    EXPECT_TRUE(commits(dir.path(), QDateTime::currentDateTime().addDays(-1), LocalHost::shared()).empty());
    EXPECT_TRUE(
        commits(dir.path() + "/missing", QDateTime::currentDateTime().addDays(-1), LocalHost::shared()).empty());
}

TEST(DailyDigestFacts, TasksChangedWithinTheSpanBothEndsIncluded)
{
    QTemporaryDir dir;
    // Whole seconds, as the board stores them.
    const QDateTime since = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 7200);
    // The span ends an hour before the real time. T1 sits exactly on its start and T3 exactly on
    // its end, so both count; T2 is one second too early and T4 one second too late.
    const QDateTime now = since.addSecs(3600);
    const auto task = [](const char* id, TaskStatus status, const QDateTime& updated) {
        ProjectTask made(id, QStringLiteral("Task ") + id, {}, status);
        // Creation lies three days before the update and so outside the span, which shows that the
        // update time decides.
        made.createdAt = updated.addDays(-3);
        made.updatedAt = updated;
        return made;
    };
    TaskPlan plan;
    plan.phases.emplace_back("P1", "Phase", QString(),
        std::vector<ProjectTask> { task("T1", TaskStatus::doing, since),
            task("T2", TaskStatus::done, since.addSecs(-1)), task("T3", TaskStatus::blocked, now),
            task("T4", TaskStatus::todo, now.addSecs(1)) });
    TaskFile(dir.path()).write(plan);

    const ProjectFacts facts = collect({ "ID", "Shop", dir.path() }, since, {}, now);
    ASSERT_EQ(facts.tasks.size(), 2u);
    EXPECT_EQ(facts.tasks[0], (TaskLine { "T1", "Task T1", "doing" }));
    EXPECT_EQ(facts.tasks[1], (TaskLine { "T3", "Task T3", "blocked" }));
}

TEST(DailyDigestFacts, ConversationsBecomeLinesByTheirGroup)
{
    PhoneStatus::Entry working;
    working.title = "Builder";
    working.busy = true;
    working.activity = "Running tests";
    PhoneStatus::Entry done;
    done.title = "Docs";
    done.reportStatus = "completed";
    done.reportSummary = "Wrote the guide";
    PhoneStatus::Entry asking;
    asking.title = "Planner";
    asking.pendingQuestion = "Which database?";
    PhoneStatus::Entry quiet;
    quiet.title = "Idle";
    // Busy but with no activity, so its line is the title alone, without a colon.
    quiet.busy = true;

    const ProjectFacts facts = collect({ "ID", "Shop", std::nullopt }, QDateTime::currentDateTime(),
        { working, done, asking, quiet }, QDateTime::currentDateTime());
    EXPECT_EQ(facts.open, QStringList({ "Builder: Running tests", "Idle" }));
    EXPECT_EQ(facts.finished, QStringList({ "Docs: Wrote the guide" }));
    EXPECT_EQ(facts.questions, QStringList({ "Planner: Which database?" }));
}

TEST(DailyDigestFacts, AProjectWithoutAFolderHereHoldsItsConversationsOnly)
{
    // A repository, a board and a decision at the path, which is a server's.
    QTemporaryDir dir;
    LocalHost::shared().gitBlocking({ "init", "-q" }, dir.path(), {});
    LocalHost::shared().gitBlocking(
        { "-c", "user.name=N", "-c", "user.email=n@x", "commit", "-q", "--allow-empty", "-m", "Local" }, dir.path(),
        {});
    writeFile(dir.path() + "/.mirovanti/memory/decisions/a.md", "# A\n\nText.\n");
    // Proves that the folder does yield a commit when collect is given its path, so the empty
    // lists below come from the absent folder. It also catches a failure of the two git calls
    // above, whose results are not looked at.
    ASSERT_EQ(collect({ "ID", "Shop", dir.path() }, QDateTime::currentDateTime().addDays(-1), {},
                  QDateTime::currentDateTime())
                  .commits.size(),
        1u);

    PhoneStatus::Entry working;
    working.title = "Remote thread";
    working.busy = true;
    const ProjectFacts facts = collect({ "ID", "Shop", std::nullopt }, QDateTime::currentDateTime().addDays(-1),
        { working }, QDateTime::currentDateTime());
    EXPECT_TRUE(facts.commits.empty());
    EXPECT_TRUE(facts.tasks.empty());
    EXPECT_TRUE(facts.decisions.empty());
    EXPECT_EQ(facts.open, QStringList({ "Remote thread" }));
    EXPECT_TRUE(facts.onServer);
    // The server line comes directly under the project heading, before the facts. The Georgian
    // words mean day, project and still working.
    EXPECT_EQ(raw({ facts }, "2026-05-04"),
        "დღე: 2026-05-04\n\nპროექტი Shop:\n" + serverLine + "\n- ჯერ მუშაობს: Remote thread");
}

TEST(DailyDigestFacts, DecisionsChangedSinceTheStartByFileName)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/.mirovanti/memory/decisions/";
    // Files written without a time are newer than today's midnight. The one dated an hour before
    // it belongs to yesterday and drops out, as does the .txt file.
    const QDateTime midnight(QDate::currentDate(), QTime(0, 0));
    writeFile(folder + "b-cache.md", "---\ntitle: \"Cache reads\"\n---\nWe cache reads.\n");
    writeFile(folder + "a-queue.md", "Use a queue.\n");
    writeFile(folder + "c-old.md", "# Old\n\nYesterday's.\n", midnight.addSecs(-3600));
    writeFile(folder + "notes.txt", "Not a decision.\n");

    const std::vector<Decision> found = decisions(dir.path(), midnight);
    ASSERT_EQ(found.size(), 2u);
    // Written second but listed first, because the order follows the file names. With neither a
    // front-matter title nor a heading, the file name without .md becomes the title.
    EXPECT_EQ(found[0], (Decision { "a-queue", "Use a queue." }));
    EXPECT_EQ(found[1], (Decision { "Cache reads", "We cache reads." }));
    EXPECT_TRUE(decisions(dir.path() + "/missing", midnight).empty());
}

TEST(DailyDigestFacts, OneDecisionFile)
{
    const QString long250 = QString(250, QLatin1Char('w'));
    struct Case {
        const char* what;
        QString text;
        Decision expected;
    };
    // The summary is the first paragraph, its lines trimmed and joined by single spaces, cut at
    // 200 characters. A title comes from closed front matter, else from a single-# heading, even
    // one after the paragraph, else from the fallback. A ## heading ends the paragraph without
    // giving a title.
    const Case cases[] = {
        { "single-quoted front-matter title", "---\ntitle: 'X'\n---\nBody.", { "X", "Body." } },
        { "front matter wins over a heading, last title line wins",
            "---\ntitle: A\ntitle: \"B\"\n---\n# Heading\nBody.", { "B", "Body." } },
        { "a heading before the paragraph", "# Queue\n\nFirst line\nsecond line\n  third line\n\nNext.",
            { "Queue", "First line second line third line" } },
        { "a deeper heading ends the paragraph", "Para one\n## More\nPara two", { "fallback", "Para one" } },
        { "a heading after the paragraph ends it", "Para\n# Late\nMore", { "Late", "Para" } },
        { "an unclosed front matter is body", "---\ntitle: X\nWords", { "fallback", "--- title: X Words" } },
        { "250 characters cut to 200", long250, { "fallback", long250.left(200) } },
        { "nothing at all", "", { "fallback", "" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(decision(c.text, "fallback"), c.expected) << c.what;
}

TEST(DailyDigestFacts, TheRawTextListsTwelveOfTheCommitsAndEveryOtherFact)
{
    ProjectFacts shop;
    shop.id = "A";
    shop.name = "Shop";
    for (int i = 15; i >= 1; --i)
        shop.commits.push_back({ QString::number(i), "N", QStringLiteral("Change %1").arg(i), QString("builder") });
    shop.finished = { "Docs: Wrote the guide" };
    shop.open = { "Builder: Running tests" };
    shop.questions = { "Planner: Which database?" };
    shop.tasks = { { "T1", "Fix login", "doing" } };
    shop.decisions = { { "Cache reads", "We cache reads." } };
    // Has a name but no facts, so raw leaves it out entirely, heading included, although it is
    // passed first.
    ProjectFacts quiet;
    quiet.name = "Quiet";

    const QString text = raw({ quiet, shop }, "2026-05-04");
    QStringList expected = { "დღე: 2026-05-04", "", "პროექტი Shop:", "- commit-ები (15):" };
    // Twelve lines, changes 15 down to 4, while the heading above still counts all 15 commits.
    for (int i = 15; i > 3; --i)
        expected << QStringLiteral("  • Change %1 [თრედი: builder]").arg(i);
    expected << "- დასრულდა: Docs: Wrote the guide"
             << "- ჯერ მუშაობს: Builder: Running tests"
             << "- კითხვა: Planner: Which database?"
             << "- დაფა: T1 Fix login — doing"
             << "- გადაწყვეტილება: Cache reads — We cache reads.";
    EXPECT_EQ(text, expected.join('\n'));
    // With nothing to report only the day line remains, without a trailing blank line.
    EXPECT_EQ(raw({}, "2026-05-04"), "დღე: 2026-05-04");
    EXPECT_EQ(raw({ quiet }, "2026-05-04"), "დღე: 2026-05-04");
}

TEST(DailyDigestFacts, FactsRoundTripThroughJsonAndEveryKeyButThreadIsRequired)
{
    ProjectFacts facts;
    facts.id = "A";
    facts.name = "Shop";
    // One commit without a thread and one with, so both forms pass through the JSON. The finished
    // and questions lists stay empty, yet their keys must still be written, since decoding
    // requires them.
    facts.commits = { { "h", "N", "S", std::nullopt }, { "h2", "N", "S2", QString("t") } };
    facts.open = { "x" };
    facts.tasks = { { "T1", "Fix", "done" } };
    facts.decisions = { { "D", "S" } };
    facts.onServer = true;
    const Json encoded = facts.toJson();
    EXPECT_EQ(ProjectFacts::fromJson(JsonDecoder(encoded)), facts);
    // A project of this computer is written, and read, without the key.
    Json local = encoded;
    local.erase("onServer");
    EXPECT_FALSE(ProjectFacts::fromJson(JsonDecoder(local)).onServer);
    for (const char* key : { "id", "name", "commits", "finished", "open", "questions", "tasks", "decisions" }) {
        // Starts from the full JSON each time, so exactly one key is absent and the DecodeError
        // can only be about that key.
        Json missing = encoded;
        missing.erase(key);
        EXPECT_THROW(ProjectFacts::fromJson(JsonDecoder(missing)), DecodeError) << key;
    }
}

} // namespace
