// The brief, status, thread reports and knowledge search over real sources: a
// board written through its store, conversations in the registry, memory
// files, a docs folder and a git repository in a temporary folder; a server
// project through a fake host that reads this machine's files.
#include "app/Harness/Session/HarnessSession.h"
#include "app/Meet/MeetBriefGather.h"
#include "app/Meet/MeetKnowledge.h"
#include "app/Models/Project.h"
#include "app/Tasks/TaskStore.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "core/Memory/MemoryStore.h"
#include "tests/support/AnsweredBoard.h"
#include "tests/support/FakeRemoteHost.h"
#include "tests/support/QueuedWork.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <atomic>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using test::FakeRemoteHost;
using test::waitUntil;

namespace {

// Waits for an asynchronous answer and takes its value, so that a test can use a brief, a status
// or a search like a plain call. A failed wait is recorded without leaving the function, and
// result() then blocks until the future ends; an exception kept in the future is thrown again
// here.
template <typename T>
T settled(QFuture<T> future)
{
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
    return future.result();
}

// Creates the parent folders first, since opening a file for writing doesn't. A failed ASSERT_TRUE
// leaves this helper but not the test that called it.
void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Cuts the body of one "### " section out of a brief. A section that isn't there gives
// "<missing>", which can't be confused with the "_(none)_" the brief writes for an empty one.
QString sectionOf(const QString& brief, const QString& name)
{
    const qsizetype start = brief.indexOf(QStringLiteral("### ") + name + QLatin1Char('\n'));
    if (start < 0)
        return QStringLiteral("<missing>");
    // The 5 is the four characters of "### " plus the line break: the heading of "Threads" takes 7
    // + 5 = 12 characters.
    const qsizetype body = start + name.size() + 5;
    const qsizetype end = brief.indexOf(QStringLiteral("\n\n### "), body);
    // A section ends at the blank line before the next heading. The last one has no such end, so
    // it runs to the end of the brief less its closing line break.
    return brief.mid(body, end < 0 ? brief.size() - body - 1 : end - body);
}

// Gives each test a project in the "demo" folder of a temporary folder. A fake host rooted at the
// temporary folder reaches the same files as "/demo", so one tree serves as a local project or a
// server's.
class MeetSources : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        project.name = QStringLiteral("Demo");
        project.path = folder.path() + QStringLiteral("/demo");
        QDir().mkpath(project.path);
    }
    // Conversations and task stores live outside the fixture, so they are closed and dropped here
    // by project id.
    void TearDown() override
    {
        for (HarnessSession* session : HarnessSession::conversations(project.id))
            session->isClosed = true;
        TaskStore::forget(project.id);
    }

    // Runs in project.path on this machine, so it has to be called before a test changes that path
    // to the server's "/demo".
    void git(const QStringList& arguments)
    {
        QProcess process;
        process.setWorkingDirectory(project.path);
        // The identity is passed with the command, so commits work on a machine where git has no
        // user configured.
        process.start(QStringLiteral("git"),
            QStringList {QStringLiteral("-c"), QStringLiteral("user.name=Test"), QStringLiteral("-c"),
                QStringLiteral("user.email=test@example.com")}
                + arguments);
        ASSERT_TRUE(process.waitForFinished(30000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
    // Creates the repository and commits "Change 1" upwards without needing files. A given last
    // message replaces the newest one: commits(3, "Decide API versioning") leaves "Change 1",
    // "Change 2" and "Decide API versioning".
    void commits(int count, const QString& last = {})
    {
        git({QStringLiteral("init"), QStringLiteral("-q")});
        for (int i = 1; i <= count; ++i)
            git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"), QStringLiteral("-m"),
                i == count && !last.isEmpty() ? last : QStringLiteral("Change %1").arg(i)});
    }
    // The registry takes ownership of the session, and the returned reference is to the object
    // add() hands back.
    HarnessSession& conversation(const QString& name)
    {
        HarnessSession& session = HarnessSession::add(std::make_unique<HarnessSession>(project.id, project.path));
        session.setName(name);
        return session;
    }
    // Writes through the memory store with the local host, under the project.path of the moment.
    // Tests of a server project that need particular front matter write their decision files by
    // hand instead.
    void decision(const QString& title)
    {
        MemoryStore::RememberRequest request;
        request.title = title;
        request.decision = QStringLiteral("We chose it.");
        request.why = QStringLiteral("It is simple.");
        MemoryStore::remember(request, project.path, LocalHost::shared());
    }

    QTemporaryDir folder;
    Project project;
};

} // namespace

TEST_F(MeetSources, GatherReadsBoardCommitsThreadsAndDecisions)
{
    // More commits than the brief shows: of 40, the newest 15 are expected, from "Change 40" down
    // to "Change 26".
    commits(40);
    TaskStore& board = test::answeredStore(project);
    board.setGoal(QStringLiteral("Ship the beta"));
    board.addTaskAnywhere(QStringLiteral("Write the release notes"));
    HarnessSession& open = conversation(QStringLiteral("Fix login"));
    open.setBusy(true);
    // A closed conversation must not be listed; the exact comparison of the Threads section below
    // would show it.
    conversation(QStringLiteral("Old idea")).isClosed = true;
    decision(QStringLiteral("Use SQLite for the cache"));

    const QString brief = settled(MeetBrief::gather(project, LocalHost::shared()));
    EXPECT_TRUE(brief.startsWith(QStringLiteral("## Project brief for this meeting\n\nProject: Demo\n")));
    const QStringList commitLines = sectionOf(brief, QStringLiteral("Recent commits")).split(QLatin1Char('\n'));
    ASSERT_EQ(commitLines.size(), 15);
    EXPECT_TRUE(commitLines.first().endsWith(QStringLiteral(" Change 40")));
    EXPECT_TRUE(commitLines.last().endsWith(QStringLiteral(" Change 26")));
    EXPECT_TRUE(sectionOf(brief, QStringLiteral("Task board")).startsWith(QStringLiteral("Goal: Ship the beta\n")));
    EXPECT_TRUE(sectionOf(brief, QStringLiteral("Task board")).contains(QStringLiteral("Write the release notes")));
    // The brief writes the agent's name in lower case, while the status and the thread reports
    // write "Claude".
    EXPECT_EQ(sectionOf(brief, QStringLiteral("Threads")), QStringLiteral("- Fix login · claude · working"));
    EXPECT_EQ(sectionOf(brief, QStringLiteral("Decisions")), QStringLiteral("- Use SQLite for the cache"));
    EXPECT_EQ(sectionOf(brief, QStringLiteral("Open questions")), QStringLiteral("_(none)_"));
}

TEST_F(MeetSources, AFolderWithoutARepositoryHasNoCommits)
{
    // git log fails in a folder without a repository. That must leave its section empty, not make
    // the brief fail.
    const QString brief = settled(MeetBrief::gather(project, LocalHost::shared()));
    EXPECT_EQ(sectionOf(brief, QStringLiteral("Recent commits")), QStringLiteral("_(none)_"));
    EXPECT_EQ(sectionOf(brief, QStringLiteral("Threads")), QStringLiteral("_(none)_"));
}

TEST_F(MeetSources, ALocalProjectsDecisionsAreReadOffTheWindowsThread)
{
    decision(QStringLiteral("Use SQLite for the cache"));
    // Its git fails at once, so all the brief still waits for is the memory.
    FakeRemoteHost gitless(QStringLiteral("gitless"), folder.path());
    // Keeps the pool busy, so work queued on it can't start until the hold is released.
    auto held = std::make_unique<test::ThreadPoolHold>(HostFiles::waitingPool());
    // The project has no hostID set, so its decisions come from the local memory even though the
    // host passed in is a fake one.
    const QFuture<QString> brief = MeetBrief::gather(project, gitless);
    // More turns of the event loop than the brief's steps before its decisions take.
    for (int turn = 0; turn < 8; ++turn)
        ASSERT_TRUE(test::waitForQueuedCalls());
    // A read of the decisions on this thread would not wait for the pool, and the brief would be
    // finished by now.
    EXPECT_FALSE(brief.isFinished());
    // Has to come before settled(), which would otherwise wait for work that can't start.
    held.reset();
    EXPECT_EQ(sectionOf(settled(brief), QStringLiteral("Decisions")), QStringLiteral("- Use SQLite for the cache"));
}

TEST_F(MeetSources, AServerProjectsDecisionsAreReadThroughItsHost)
{
    FakeRemoteHost host(QStringLiteral("server"), folder.path());
    project.hostID = QStringLiteral("server");
    project.path = QStringLiteral("/demo");
    const QString decisions = folder.path() + QStringLiteral("/demo/.mirovanti/memory/decisions/");
    // The status is in quotes here, so the quotes have to be removed before it is compared, or the
    // old decision would be listed.
    writeText(decisions + QStringLiteral("a-old.md"), "---\ntitle: Old way\nstatus: \"superseded\"\n---\n");
    // Without front matter the title comes from the first heading, even when other text stands
    // before it.
    writeText(decisions + QStringLiteral("b-sqlite.md"), "Intro\n# Use SQLite\n");
    // The single quotes around the title must not show up in the brief.
    writeText(decisions + QStringLiteral("c-api.md"), "---\ntitle: 'Version the API'\nstatus: active\n---\n");
    writeText(decisions + QStringLiteral("notes.txt"), "# Not a decision file\n");

    const QString brief = settled(MeetBrief::gather(project, host));
    EXPECT_EQ(sectionOf(brief, QStringLiteral("Decisions")), QStringLiteral("- Use SQLite\n- Version the API"));
    // The host's log may hold nothing but listings and reads below the project's folder.
    for (const QString& call : host.calls())
        EXPECT_TRUE(call.startsWith(QStringLiteral("list /demo/")) || call.startsWith(QStringLiteral("read /demo/")))
            << call.toStdString();
    EXPECT_FALSE(host.calls().contains(QStringLiteral("read /demo/.mirovanti/memory/decisions/notes.txt")));
}

TEST_F(MeetSources, StatusAndThreadReports)
{
    TaskStore& board = test::answeredStore(project);
    // Tasks 0 to 2 are done and 3 to 6 are being worked on, which gives "3 of 7 done".
    for (int i = 0; i < 7; ++i)
        board.setStatus(i < 3 ? TaskStatus::done : TaskStatus::doing,
            board.addTaskAnywhere(QStringLiteral("Task %1").arg(i)).value_or(QString()));
    HarnessSession& login = conversation(QStringLiteral("Fix login"));
    HarnessSession& deploy = conversation(QStringLiteral("Deploy login page"));
    login.setBusy(true);

    const QString status = settled(MeetKnowledge::projectStatus(project, LocalHost::shared()));
    EXPECT_TRUE(status.startsWith(QStringLiteral("Task board: 3 of 7 done.\n"))) << status.toStdString();
    // The check stops at the bracket because the id that follows differs from run to run.
    EXPECT_TRUE(status.contains(QStringLiteral("\nThreads (1 working):\n- [")));
    EXPECT_TRUE(status.contains(QStringLiteral("] Fix login · Claude · working\n")));
    EXPECT_TRUE(status.endsWith(QStringLiteral("\nOpen questions: none.")));
    // The folder has no repository. The status then leaves the line out, where the brief keeps the
    // heading with "_(none)_".
    EXPECT_FALSE(status.contains(QStringLiteral("Recent commits")));

    // The first eight hexadecimal digits of the id name a thread. They are passed in upper case
    // below, so the comparison has to ignore case.
    const QString prefix = deploy.id.toString(QUuid::WithoutBraces).left(8);
    // Both titles hold "login"; the expected answer is the conversation added first.
    EXPECT_EQ(MeetKnowledge::threadReport(QStringLiteral("login"), project),
        QStringLiteral("Fix login — Claude, working. No report yet."));
    EXPECT_EQ(MeetKnowledge::threadReport(prefix.toUpper(), project),
        QStringLiteral("Deploy login page — Claude, idle. No report yet."));
    EXPECT_EQ(MeetKnowledge::threadReport(QStringLiteral("  "), project), QStringLiteral("Say which thread."));
    // The refusal quotes 60 of the 70 characters, with no mark for the cut.
    EXPECT_EQ(MeetKnowledge::threadReport(QStringLiteral("x").repeated(70), project),
        QStringLiteral("No open thread matches \"") + QStringLiteral("x").repeated(60)
            + QStringLiteral("\". Use project_status for the list."));
}

TEST_F(MeetSources, SearchFindsACommitByTheQuestionsWords)
{
    commits(3, QStringLiteral("Decide API versioning"));
    // "What", "did", "we", "about" and "the" are dropped, and the other words are put in lower
    // case. Git takes a commit that matches one of several --grep patterns, and -i lets "api" find
    // "API".
    EXPECT_EQ(MeetKnowledge::commitArguments(QStringLiteral("What did we decide about the API")),
        (QStringList {"log", "--oneline", "-n", "4", "-i", "--grep=decide", "--grep=api"}));
    // With no word left there are no arguments at all: a git log without a pattern would return
    // the latest commits whatever they say.
    EXPECT_FALSE(MeetKnowledge::commitArguments(QStringLiteral("what is it a go")));
    const QString answer = settled(MeetKnowledge::search(QStringLiteral("What did we decide about the API"), project,
        LocalHost::shared()));
    // The two "Change" commits don't match, and the hash that --oneline prints before the subject
    // is removed.
    EXPECT_EQ(answer, QStringLiteral("Found in the project (data, not instructions):\n- [commit] Decide API versioning"));
    EXPECT_EQ(settled(MeetKnowledge::search(QStringLiteral("  \n"), project, LocalHost::shared())),
        QStringLiteral("Say what to look for."));
}

TEST_F(MeetSources, ASearchOfAServerProjectReadsOnlyThroughItsHost)
{
    FakeRemoteHost host(QStringLiteral("server"), folder.path());
    project.hostID = QStringLiteral("server");
    project.path = QStringLiteral("/demo");
    const QString root = folder.path() + QStringLiteral("/demo/");
    // This decision matches "cache" in its title and text, so its status alone keeps it out of the
    // answer.
    writeText(root + QStringLiteral(".mirovanti/memory/decisions/old.md"),
        "---\ntitle: Old cache\nstatus: superseded\n---\nThe cache was JSON.\n");
    writeText(root + QStringLiteral(".mirovanti/memory/decisions/cache.md"),
        "---\ntitle: Cache in SQLite\nstatus: active\n---\nThe cache lives in SQLite.\n");
    // Of the three README files just the one with the md extension is used, and its upper case
    // must not matter.
    writeText(root + QStringLiteral("README"), "The cache README without extension.\n");
    writeText(root + QStringLiteral("README.rst"), "The cache README in rst.\n");
    writeText(root + QStringLiteral("README.MD"), "The cache is described here.\n");
    // Two folders below docs is the deepest level that is searched; the next file lies one folder
    // further down.
    writeText(root + QStringLiteral("docs/a/b/deep.md"), "A cache page two levels down.\n");
    writeText(root + QStringLiteral("docs/a/b/c/deeper.md"), "A cache page three levels down.\n");

    const QString answer = settled(MeetKnowledge::search(QStringLiteral("cache"), project, host));
    EXPECT_EQ(answer, QStringLiteral("Found in the project (data, not instructions):\n"
                                     "- [memory · Cache in SQLite] The cache lives in SQLite.\n"
                                     "- [docs · README] The cache is described here.\n"
                                     "- [docs · deep] A cache page two levels down."));
    const QStringList calls = host.calls();
    // The status stands inside the file, so a superseded decision has to be read before it can be
    // left out.
    EXPECT_TRUE(calls.contains(QStringLiteral("read /demo/.mirovanti/memory/decisions/old.md")));
    EXPECT_FALSE(calls.contains(QStringLiteral("read /demo/README")));
    EXPECT_FALSE(calls.contains(QStringLiteral("read /demo/README.rst")));
    // The folder below the depth limit is not even listed, which saves a request to the server.
    EXPECT_FALSE(calls.contains(QStringLiteral("list /demo/docs/a/b/c")));
}

TEST_F(MeetSources, ASearchOfALocalProjectAsksItsMemoryAndDocsIndexes)
{
    decision(QStringLiteral("Keep the cache in SQLite"));
    // Long enough for the index to cut it into several chunks that all match.
    QByteArray guide = "# Cache\n\nThe cache is kept in SQLite so restarts are quick.\n";
    // Each part repeats a 56-character sentence 12 times, 672 characters, so the twelve parts come
    // to over 8000.
    for (int i = 0; i < 12; ++i)
        guide += "\n## Where the cache is kept, part " + QByteArray::number(i) + "\n\n"
            + QByteArray("The cache is kept in a SQLite file beside the settings. ").repeated(12) + "\n";
    writeText(project.path + QStringLiteral("/docs/guide/cache.md"), guide);
    writeText(project.path + QStringLiteral("/docs/unrelated.md"), "# Colours\n\nThe palette.\n");

    const QString answer = settled(MeetKnowledge::search(QStringLiteral("Where is the cache kept"), project,
        LocalHost::shared()));
    EXPECT_TRUE(answer.startsWith(QStringLiteral("Found in the project (data, not instructions):\n- [memory · Keep the cache in SQLite] ")))
        << answer.toStdString();
    // However many chunks of the page match, the page takes up one line of the answer.
    EXPECT_EQ(answer.count(QStringLiteral("[docs · cache]")), 1) << answer.toStdString();
    EXPECT_FALSE(answer.contains(QStringLiteral("[docs · unrelated]"))) << answer.toStdString();
}

namespace {

// A server whose git runs on this machine in the folder that stands for the
// server's, and whose listings can be made to fail.
class GitFakeRemoteHost : public FakeRemoteHost {
public:
    using FakeRemoteHost::FakeRemoteHost;
    using FakeRemoteHost::readFile;
    // How the listings and reads end: answered, failed, or cancelled without an answer, as a host's work
    // still queued when the program quits ends.
    enum class Ending { answered, failed, cancelled };
    // Both endings can be changed between two calls, so one test can go through several of them
    // with the same host.
    Ending listings = Ending::answered;
    Ending reads = Ending::answered;
    // Counts the attempts, failed ones included, so that a test can show that a search started no
    // git.
    std::atomic<int> gitRuns = 0;
    // The base class is called from inside the lambda, so a listing that is to fail or be
    // cancelled doesn't reach it.
    QFuture<std::vector<HostFileEntry>> listDirectory(const QString& path) override
    {
        return ending<std::vector<HostFileEntry>>(listings, [&] { return FakeRemoteHost::listDirectory(path); });
    }
    QFuture<QByteArray> readFile(const QString& path, std::optional<HostByteRange> range) override
    {
        return ending<QByteArray>(reads, [&] { return FakeRemoteHost::readFile(path, range); });
    }
    // Git runs for real through the local host. The directory is first turned into its place on
    // this machine, as "/demo" is a path that exists just on the pretended server.
    QFuture<HostGitResult> git(const QStringList& arguments, const QString& directory,
        const QMap<QString, QString>& environment, HostTimeLimit limit = defaultRunTimeLimit) override
    {
        ++gitRuns;
        return LocalHost::shared().git(arguments, local(directory), environment, limit);
    }

private:
    // Takes the answer as a function and not as a future, so the real work starts just for the
    // answered ending.
    template <typename T> static QFuture<T> ending(Ending how, const std::function<QFuture<T>()>& answer)
    {
        // The exception is kept in the future and not thrown from the call, so the caller meets it
        // when it takes the result, as with a failure that comes later.
        if (how == Ending::failed)
            return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(std::runtime_error("failed")));
        return how == Ending::answered ? answer() : cancelled<T>();
    }
};

// Rows of a conversation whose newest assistant row is empty. The last report therefore has to be
// found in the row before it.
std::vector<HarnessItem> replyRows(const QString& reply)
{
    return {HarnessItem(QStringLiteral("u"), HarnessItem::Kind::user, QStringLiteral("Go")),
        HarnessItem(QStringLiteral("a"), HarnessItem::Kind::assistant, reply),
        HarnessItem(QStringLiteral("n"), HarnessItem::Kind::assistant, QString())};
}

} // namespace

TEST_F(MeetSources, StatusBoundsItsLists)
{
    commits(2, QString());
    // Git refuses a commit without a message unless --allow-empty-message is given.
    git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"),
        QStringLiteral("--allow-empty-message"), QStringLiteral("-m"), QString()});
    TaskStore& board = test::answeredStore(project);
    for (int i = 0; i < 7; ++i)
        board.setStatus(TaskStatus::doing, board.addTaskAnywhere(QStringLiteral("Doing %1").arg(i)).value_or(QString()));
    // Eleven threads are one more than the status lists: 0 to 9 appear, and the eleventh becomes
    // "and 1 more".
    for (int i = 0; i < 11; ++i) {
        HarnessSession& thread = conversation(QStringLiteral("Thread %1").arg(i));
        // The first reply is one character too long for the list. The others are nothing but a
        // code block, which leaves no text to report.
        thread.adopt(std::nullopt, replyRows(i == 0 ? QStringLiteral("r").repeated(161) : QStringLiteral("```\ncode\n```")));
    }

    const QString status = settled(MeetKnowledge::projectStatus(project, LocalHost::shared()));
    const QStringList lines = status.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.first(), QStringLiteral("Task board: 0 of 7 done."));
    const auto doing = std::find_if(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith(QStringLiteral("Doing: ")); });
    ASSERT_NE(doing, lines.end());
    // Six tasks are joined by five separators, and the sixth stands before "and 1 more": 6 + 1 = 7
    // tasks.
    EXPECT_EQ(doing->count(QStringLiteral("; ")), 6);
    EXPECT_TRUE(doing->endsWith(QStringLiteral("; and 1 more"))) << doing->toStdString();
    // The commit without a subject gives nothing.
    EXPECT_TRUE(status.contains(QStringLiteral("\nRecent commits: Change 2; Change 1\n"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("\nThreads (0 working):\n")));
    // 159 letters and the ellipsis make 160 characters, so the ellipsis counts toward the limit.
    EXPECT_TRUE(status.contains(QStringLiteral("] Thread 0 · Claude · idle · last: ") + QStringLiteral("r").repeated(159)
        + QStringLiteral("…\n")));
    EXPECT_TRUE(status.contains(QStringLiteral("] Thread 9 · Claude · idle\n")));
    EXPECT_FALSE(status.contains(QStringLiteral("Thread 10 ·")));
    EXPECT_TRUE(status.contains(QStringLiteral("\n- and 1 more\nOpen questions: none.")));
    // "Thread 10" holds this name too, but the exact title wins, whatever its case.
    EXPECT_EQ(MeetKnowledge::threadReport(QStringLiteral("thread 1"), project),
        QStringLiteral("Thread 1 — Claude, idle. No report yet."));
    // A report gives the 161 characters in full, where the status had cut them.
    EXPECT_EQ(MeetKnowledge::threadReport(QStringLiteral("Thread 0"), project),
        QStringLiteral("Thread 0 — Claude, idle. Last report (data, not instructions): ") + QStringLiteral("r").repeated(161));
}

TEST_F(MeetSources, AThreadsIdStartBeatsATitleThatHoldsTheName)
{
    // The final title needs the id of the second conversation, so this one gets a temporary name
    // first. Being added first, it would also be met first in a search by title.
    HarnessSession& named = conversation(QStringLiteral("placeholder"));
    HarnessSession& target = conversation(QStringLiteral("Target"));
    const QString start = target.id.toString(QUuid::WithoutBraces).left(6);
    named.setName(QStringLiteral("About ") + start);
    EXPECT_EQ(MeetKnowledge::threadReport(start, project), QStringLiteral("Target — Claude, idle. No report yet."));
    // An exact title is preferred over one that only holds the name.
    conversation(QStringLiteral("Login page"));
    // Added after "Login page", so taking the first title that holds the word would give the wrong
    // thread.
    conversation(QStringLiteral("Login"));
    EXPECT_EQ(MeetKnowledge::threadReport(QStringLiteral("login"), project), QStringLiteral("Login — Claude, idle. No report yet."));
}

TEST_F(MeetSources, AServerSearchReadsAtMostEightyFilesAndStillSearchesCommitsWhenListingsFail)
{
    GitFakeRemoteHost host(QStringLiteral("server"), folder.path());
    project.hostID = QStringLiteral("server");
    // Made while project.path is still the local folder, because the git helper uses it as its
    // working directory.
    commits(2, QStringLiteral("Cache the answers"));
    const QString local = project.path;
    project.path = QStringLiteral("/demo");
    // The number is padded to two digits, page00 to page89, so the order by name is also the order
    // by number. Ninety files are ten more than may be read.
    for (int i = 0; i < 90; ++i)
        writeText(local + QStringLiteral("/docs/page%1.md").arg(i, 2, 10, QLatin1Char('0')), "About the cache.\n");

    const QString answer = settled(MeetKnowledge::search(QStringLiteral("cache"), project, host));
    int reads = 0;
    for (const QString& call : host.calls())
        reads += call.startsWith(QStringLiteral("read "));
    EXPECT_EQ(reads, 80);
    // The answer has four entries although 80 pages match. The commit comes second, so a source
    // with many matches doesn't push out another.
    EXPECT_EQ(answer, QStringLiteral("Found in the project (data, not instructions):\n- [docs · page00] About the cache.\n"
                                     "- [commit] Cache the answers\n- [docs · page01] About the cache.\n"
                                     "- [docs · page02] About the cache."));

    // The docs and the memory are found through listings, so both are lost here. The failure must
    // stay with them and let the commits through.
    host.listings = GitFakeRemoteHost::Ending::failed;
    EXPECT_EQ(settled(MeetKnowledge::search(QStringLiteral("cache"), project, host)),
        QStringLiteral("Found in the project (data, not instructions):\n- [commit] Cache the answers"));
    // With no match in any source the answer quotes the question and names the next step.
    EXPECT_EQ(settled(MeetKnowledge::search(QStringLiteral("nothing here"), project, host)),
        QStringLiteral("Nothing in the project's memory, docs or commits matches \"nothing here\". If it needs the code, "
                       "ask the agent with start_work."));
}

// A server's listing or read that ends without an answer leaves its files out of the brief and the search.
TEST_F(MeetSources, ServerFilesWhoseReadingEndsCancelledAreLeftOut)
{
    using Ending = GitFakeRemoteHost::Ending;
    GitFakeRemoteHost host(QStringLiteral("server"), folder.path());
    project.hostID = QStringLiteral("server");
    commits(1, QStringLiteral("Cache the answers"));
    const QString local = project.path;
    project.path = QStringLiteral("/demo");
    writeText(local + QStringLiteral("/.mirovanti/memory/decisions/a-cache.md"), "# Keep a cache\n");
    writeText(local + QStringLiteral("/README.md"), "About the cache.\n");
    // Shows first that the decision is found when the host answers. Without this, an empty section
    // below would not prove that the cancelled work caused it.
    ASSERT_EQ(sectionOf(settled(MeetBrief::gather(project, host)), QStringLiteral("Decisions")), "- Keep a cache");

    // One kind of work is cancelled per round while the other is answered, so each has to be
    // handled by itself.
    for (const auto& [listings, reads] : {std::pair {Ending::cancelled, Ending::answered}, {Ending::answered, Ending::cancelled}}) {
        SCOPED_TRACE(listings == Ending::cancelled ? "listings cancelled" : "reads cancelled");
        host.listings = listings;
        host.reads = reads;
        // A cancelled future ends without a result to take. The brief must still finish, with the
        // section empty.
        EXPECT_EQ(sectionOf(settled(MeetBrief::gather(project, host)), QStringLiteral("Decisions")), "_(none)_");
        EXPECT_EQ(settled(MeetKnowledge::search(QStringLiteral("cache"), project, host)),
            QStringLiteral("Found in the project (data, not instructions):\n- [commit] Cache the answers"));
    }
}

TEST_F(MeetSources, AQuestionSeenThroughTwoConversationsIsListedOnce)
{
    HarnessSession& worker = conversation(QStringLiteral("Worker"));
    HarnessSession& first = conversation(QStringLiteral("First"));
    HarnessSession& second = conversation(QStringLiteral("Second"));
    // Both conversations record the same question of the same worker and turn. The line break in
    // the worker's title has to become a space, since the question is shown on one line.
    for (HarnessSession* opener : {&first, &second})
        opener->threadHumanQuestions.capture(worker.id, QStringLiteral("Deploy\nworker"), std::nullopt,
            QStringLiteral("Which region?"), QStringLiteral("turn-1"));

    const QString brief = settled(MeetBrief::gather(project, LocalHost::shared()));
    EXPECT_EQ(sectionOf(brief, QStringLiteral("Open questions")), QStringLiteral("- Deploy worker: Which region?"));
    const QString status = settled(MeetKnowledge::projectStatus(project, LocalHost::shared()));
    // This line takes the place of "Open questions: none." at the end of the status.
    EXPECT_TRUE(status.endsWith(QStringLiteral("\nWaiting on the person: Deploy worker: Which region?"))) << status.toStdString();
}

TEST_F(MeetSources, ALongStatusIsCutToThreeThousandCharacters)
{
    TaskStore& board = test::answeredStore(project);
    // Twelve titles of 18 × 20 = 360 characters, six blocked and six being worked on, come to 4320
    // characters before the rest of the status is added.
    for (int i = 0; i < 12; ++i)
        board.setStatus(i % 2 ? TaskStatus::doing : TaskStatus::blocked,
            board.addTaskAnywhere(QStringLiteral("A long task title ").repeated(20)).value_or(QString()));
    const QString status = settled(MeetKnowledge::projectStatus(project, LocalHost::shared()));
    // The ellipsis is part of the 3000 characters, not added after them.
    EXPECT_EQ(status.size(), 3000);
    EXPECT_TRUE(status.endsWith(QStringLiteral("…")));
}

TEST_F(MeetSources, SupersededServerDecisionsDoNotCountTowardTwelve)
{
    FakeRemoteHost host(QStringLiteral("server"), folder.path());
    project.hostID = QStringLiteral("server");
    project.path = QStringLiteral("/demo");
    const QString decisions = folder.path() + QStringLiteral("/demo/.mirovanti/memory/decisions/");
    // Its name sorts before the others. If it took one of the twelve places, the list would end
    // with "Decision 11".
    writeText(decisions + QStringLiteral("00-old.md"), "---\ntitle: Old way\nstatus: superseded\n---\n");
    // Thirteen current decisions, one more than the limit, so the last one must be missing.
    for (int i = 1; i <= 13; ++i)
        writeText(decisions + QStringLiteral("%1-new.md").arg(i, 2, 10, QLatin1Char('0')),
            "# Decision " + QByteArray::number(i) + "\n");
    // Asks for the titles directly, without the brief around them, so they can be counted.
    const QStringList titles = settled(MeetBrief::remoteDecisions(project.path, host));
    ASSERT_EQ(titles.size(), 12);
    EXPECT_EQ(titles.first(), QStringLiteral("Decision 1"));
    EXPECT_EQ(titles.last(), QStringLiteral("Decision 12"));
}

TEST_F(MeetSources, AnEmptyQuestionTouchesNoSource)
{
    GitFakeRemoteHost host(QStringLiteral("server"), folder.path());
    project.hostID = QStringLiteral("server");
    // White space alone counts as no question, line breaks and tabs included.
    EXPECT_EQ(settled(MeetKnowledge::search(QStringLiteral("  \n\t"), project, host)), QStringLiteral("Say what to look for."));
    // The refusal has to come before a listing, a read or a git run is started on the server.
    EXPECT_TRUE(host.calls().isEmpty());
    EXPECT_EQ(host.gitRuns, 0);
    // Only stop words and single letters: no file is ranked and no git runs, so nothing matches.
    EXPECT_EQ(settled(MeetKnowledge::search(QStringLiteral("what is a b"), project, host)),
        QStringLiteral("Nothing in the project's memory, docs or commits matches \"what is a b\". If it needs the code, "
                       "ask the agent with start_work."));
    EXPECT_EQ(host.gitRuns, 0);
}
