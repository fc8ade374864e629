// Briefing blocks read from the project folder: memory, defined agents, team
// briefing and the project's command-line tools.
#include "app/CLI/ProjectCLIs.h"
#include "app/Agent/HarnessPrompts.h"
#include "core/Models/AppPaths.h"
#include "app/Store/ProjectStore.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Builds a complete decision file. The title comes from the id, so id b12 gives "Decision b12",
// the form the listing test expects. The date fills both date and updated, so a test can't tell
// from these files which of the two is used for sorting. Passing all three values in one arg()
// call substitutes them in a single pass, which is why %3 may stand before %2 in the text.
QString decision(const QString& id, const QString& date, const QString& status = QStringLiteral("active"))
{
    return QStringLiteral("---\nid: %1\ntitle: Decision %1\nstatus: %3\ndate: %2\nupdated: %2\ntags: []\n"
                          "sources: []\nsupersedes: []\nsuperseded_by: null\nreview: null\n---\nBody\n")
        .arg(id, date, status);
}

// Every test gets its own temporary folder to act as the project, so files written by one test
// can't show up in another's project. The tests pass dir.path() as the project root, and memory()
// resolves names under .mirovanti/memory/ inside it.
class ProjectBlocks : public ::testing::Test {
protected:
    QString path(const QString& relative) const { return dir.filePath(relative); }
    QString memory(const QString& relative) const { return path(QStringLiteral(".mirovanti/memory/") + relative); }

    QTemporaryDir dir;
};

// ---- Project memory -------------------------------------------------------------

TEST_F(ProjectBlocks, MemoryNeedsTheProjectFile)
{
    EXPECT_EQ(HarnessPrompts::projectMemory(dir.path()), QString());
    // A decision and a fact alone still give an empty block, because project.md is what switches
    // the memory block on.
    test::writeText(memory(QStringLiteral("decisions/a.md")), decision(QStringLiteral("a"), QStringLiteral("2025-01-01")));
    test::writeText(memory(QStringLiteral("facts/f.md")), QStringLiteral("---\nid: f\n---\n"));
    EXPECT_EQ(HarnessPrompts::projectMemory(dir.path()), QString());
}

TEST_F(ProjectBlocks, MemoryListsActiveDecisionsNewestFirstUpToTwelve)
{
    // The summary is the text under the შეჯამება heading up to the next heading, with blank lines
    // and indentation trimmed. "  A shop for tea." therefore comes out without its leading spaces,
    // and "not summary" stays out.
    test::writeText(memory(QStringLiteral("project.md")),
        QStringLiteral("---\nid: project\nupdated: 2025-03-01\n---\n# Shop\n\n## შეჯამება\n\n  A shop for tea.\n\n"
                       "## Other\nnot summary\n"));
    // Thirteen active decisions: twelve dated 2025-01-01 .. -12 and two on -12 told apart by id.
    for (int day = 1; day <= 12; ++day)
        test::writeText(memory(QStringLiteral("decisions/d%1.md").arg(day)),
            decision(QStringLiteral("d%1").arg(day, 2, 10, QLatin1Char('0')),
                QStringLiteral("2025-01-%1").arg(day, 2, 10, QLatin1Char('0'))));
    // The file is b.md but the id is b12, and the list must show the id. It shares its date with
    // d12, so the id breaks the tie and b12 comes first.
    test::writeText(memory(QStringLiteral("decisions/b.md")), decision(QStringLiteral("b12"), QStringLiteral("2025-01-12")));
    // This decision and the next carry a later date than the active ones, so either would head the
    // list if its status were not filtered out.
    test::writeText(memory(QStringLiteral("decisions/old.md")),
        decision(QStringLiteral("old"), QStringLiteral("2026-01-01"), QStringLiteral("superseded")));
    test::writeText(memory(QStringLiteral("decisions/check.md")),
        decision(QStringLiteral("check"), QStringLiteral("2026-01-01"), QStringLiteral("needs-review")));
    // Active and newest of all, yet a fact: it would take the first place if the list read more
    // than decisions.
    test::writeText(memory(QStringLiteral("facts/fact.md")),
        QStringLiteral("---\nid: fact\ntitle: A fact\nstatus: active\ndate: 2026-02-02\nupdated: 2026-02-02\n---\n"));

    // Blank lines separate the parts, giving heading, summary, decisions and closing note. An
    // extra blank line inside a part would shift the indexes below, so the count is asserted
    // first.
    const QStringList sections = HarnessPrompts::projectMemory(dir.path()).split(QStringLiteral("\n\n"));
    ASSERT_EQ(sections.size(), 4) << sections.join(QStringLiteral("|")).toStdString();
    EXPECT_EQ(sections[0], QStringLiteral("## Project memory"));
    EXPECT_EQ(sections[1], QStringLiteral("A shop for tea."));
    QStringList lines = sections[2].split(QLatin1Char('\n'));
    // One intro line, twelve decisions and the "more" line make 14. Once the intro is taken off,
    // b12 is at index 0, d12 at 1 and d02 at 11. That fills the twelve places, and d01, the
    // oldest, is the one counted as "1 more".
    ASSERT_EQ(lines.size(), 14);
    EXPECT_TRUE(lines.takeFirst().startsWith(QStringLiteral("Active decisions (memory_read <id> for detail")));
    EXPECT_EQ(lines.first(), QStringLiteral("- b12 — Decision b12"));
    EXPECT_EQ(lines[1], QStringLiteral("- d12 — Decision d12"));
    EXPECT_EQ(lines[11], QStringLiteral("- d02 — Decision d02"));
    EXPECT_EQ(lines[12], QStringLiteral("- and 1 more: memory_search"));
    EXPECT_EQ(sections[3],
        QStringLiteral("Some memories may be outdated; memory_read shows their status. Verify "
                       "sources before relying on them."));
}

TEST_F(ProjectBlocks, UnreadableMemoryKeepsOnlyTheFrame)
{
    // The heading and closing note appear in each case; expected is only what stands between them.
    struct Case {
        const char* name;
        const char* project;
        const char* decisionFile;
        const char* expected;
    };
    const char* tail = "\n\nSome memories may be outdated; memory_read shows their status. Verify sources before "
                       "relying on them.";
    // A summary is still read when project.md has no front matter. Decisions are all or nothing:
    // the unknown status "maybe" hides the list, and so does an id used twice, here by project.md
    // and a.md both claiming "a", which shows that ids must be unique across kinds of memory.
    const Case cases[] = {
        {"no summary, no decisions", "---\nid: project\nupdated: 2025-01-01\n---\n# App\n", nullptr, ""},
        {"empty summary", "---\nid: project\nupdated: 2025-01-01\n---\n## შეჯამება\n\n## Next\n", nullptr, ""},
        {"summary from a file without front matter", "# App\n## შეჯამება\nRaw summary\n", nullptr, "\n\nRaw summary"},
        {"broken decision hides every decision", "---\nid: project\nupdated: 2025-01-01\n---\n",
            "---\nid: a\ntitle: A\nstatus: maybe\ndate: 2025-01-01\nupdated: 2025-01-01\n---\n", ""},
        {"duplicate ids hide every decision", "---\nid: a\nupdated: 2025-01-01\n---\n",
            "---\nid: a\ntitle: A\nstatus: active\ndate: 2025-01-01\nupdated: 2025-01-01\n---\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's files; otherwise a case without a decision file could inherit
        // a.md from an earlier one.
        QDir(path(QStringLiteral(".mirovanti"))).removeRecursively();
        test::writeText(memory(QStringLiteral("project.md")), QString::fromUtf8(c.project));
        if (c.decisionFile)
            test::writeText(memory(QStringLiteral("decisions/a.md")), QString::fromUtf8(c.decisionFile));
        EXPECT_EQ(HarnessPrompts::projectMemory(dir.path()),
            QStringLiteral("## Project memory") + QString::fromUtf8(c.expected) + QString::fromUtf8(tail));
    }
}

TEST_F(ProjectBlocks, MemorySummaryIsCutAtEightHundredCharacters)
{
    test::writeText(memory(QStringLiteral("project.md")),
        QStringLiteral("---\nid: project\nupdated: 2025-01-01\n---\n"
                       "## შეჯამება\n")
            + QString(2000, QLatin1Char('x')));
    // Equality with exactly 800 characters also shows that no ellipsis or other mark is added at
    // the cut.
    EXPECT_EQ(
        HarnessPrompts::projectMemory(dir.path()).split(QStringLiteral("\n\n"))[1], QString(800, QLatin1Char('x')));
}

// ---- Defined agents --------------------------------------------------------------

TEST_F(ProjectBlocks, DefinedAgentsListProjectAgentsThenGlobalOnesByName)
{
    EXPECT_EQ(HarnessPrompts::definedAgents(dir.path()), QString());

    // The file name gives the slug and the front matter gives the name. The quotes around the
    // description are dropped, while the colon inside it is kept.
    test::writeText(path(QStringLiteral(".mirovanti/agents/zeta.md")),
        QStringLiteral("---\nname: Alpha\ndescription: \"Reads: everything\"\n---\nRead.\n"));
    // Without front matter the name is made from the slug, "reviewer" becoming "Reviewer", and the
    // description reads "no description".
    test::writeText(path(QStringLiteral(".mirovanti/agents/reviewer.md")), QStringLiteral("Review the diff.\n"));
    test::writeText(path(QStringLiteral(".mirovanti/agents/notes.txt")), QStringLiteral("not an agent"));
    // Global agents are read from the app's support folder, not from the project.
    test::writeText(AppPaths::support(QStringLiteral("agents/aaa.md")),
        QStringLiteral("---\nname: Global\ndescription: everywhere\n---\n"));

    const QString block = HarnessPrompts::definedAgents(dir.path());
    const QString head = QStringLiteral("<agent-name>\n\n");
    // Cuts out the list between the usage text and the paragraph after it. If that paragraph is
    // missing, end is -1 and the assertion below stops the test before mid() is used.
    const qsizetype start = block.indexOf(head) + head.size();
    const qsizetype end = block.indexOf(QStringLiteral("\n\nThe thread opens with"));
    ASSERT_TRUE(block.startsWith(QStringLiteral("\n\n## Agents the person defined\n\n")));
    ASSERT_GT(end, start);
    // Sorting is by name within each group: Alpha precedes Reviewer although the slug zeta sorts
    // after reviewer. One merged sort would have put Global between them.
    EXPECT_EQ(block.mid(start, end - start),
        QStringLiteral("  zeta — Alpha: Reads: everything\n"
                       "  reviewer — Reviewer: no description\n"
                       "  aaa — Global: everywhere"));
    EXPECT_TRUE(block.endsWith(QStringLiteral("and still has to stand alone.")));
}

// ---- Team briefing ---------------------------------------------------------------

TEST_F(ProjectBlocks, TeamBriefingShowsAWrittenBodyOnly)
{
    const QString file = path(QStringLiteral(".mirovanti/team.md"));
    const QString rule = QStringLiteral("\n\nThese are the team's standing rules for this project; they do not replace "
                                        "what the person asks of you in this conversation.");
    struct Case {
        const char* name;
        const char* text; // nullptr: no file
        QString expected;
    };
    // A body holding nothing but a comment counts as unwritten, but once there is real text its
    // comments are kept. Front matter that is never closed yields no block, even with text after
    // it. Otherwise the body is trimmed at both ends.
    const Case cases[] = {
        {"no file", nullptr, QString()},
        {"untouched template",
            "---\nname: app\nupdated: 2025-01-01\n---\n\n<!-- Who owns what, review and commit conventions. -->\n",
            QString()},
        {"unclosed front matter", "---\nname: app\nNo rules\n", QString()},
        {"written rules", "---\nname: \"Core team\"\n---\n\n- Alice owns billing.\n<!-- a -->\n<!-- b -->\n\n",
            QStringLiteral("\n\n## Team briefing\n\n- Alice owns billing.\n<!-- a -->\n<!-- b -->") + rule},
        {"no front matter", "  Ask before deploying.  ",
            QStringLiteral("\n\n## Team briefing\n\nAsk before deploying.") + rule},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case needs the file to be absent, and no case may read the text of the one
        // before.
        QFile::remove(file);
        if (c.text)
            test::writeText(file, QString::fromUtf8(c.text));
        EXPECT_EQ(HarnessPrompts::teamBriefing(dir.path()), c.expected);
    }
}

TEST_F(ProjectBlocks, TeamBriefingBodyIsCutAtTwoThousandCharacters)
{
    test::writeText(path(QStringLiteral(".mirovanti/team.md")), QString(2001, QLatin1Char('r')));
    const QString block = HarnessPrompts::teamBriefing(dir.path());
    // The standing-rules sentence must follow the 2000th character directly, so the 2001st is
    // dropped and nothing marks the cut.
    EXPECT_TRUE(block.startsWith(QStringLiteral("\n\n## Team briefing\n\n") + QString(2000, QLatin1Char('r'))
        + QStringLiteral("\n\nThese are")));
}

// ---- Project command-line tools ------------------------------------------------------

class ProjectCLIBlock : public ProjectBlocks {
protected:
    // Sets up three kinds of tool: gh known by its id alone, deploy described by a custom record
    // and shown under its name, and vercel closed to agents, which must not appear in any expected
    // text.
    void SetUp() override
    {
        Project project = store.addProject(path(QStringLiteral("app")));
        projectID = project.id;
        store.addCLI(ProjectCLIRecord {.id = QStringLiteral("gh")}, projectID);
        store.addCLI(ProjectCLIRecord {.id = QStringLiteral("deploy"),
                         .custom = CustomCLI {.name = QStringLiteral("Deploy"),
                             .command = QStringLiteral("deploy"),
                             .configEnvVar = QStringLiteral("DEPLOY_HOME")}},
            projectID);
        store.addCLI(ProjectCLIRecord {.id = QStringLiteral("vercel"), .agents = false}, projectID);
    }
    // The status table is shared by the whole process and outlives the fixture, so this project's
    // entries are emptied after each test.
    void TearDown() override { ProjectCLIs::shared().setStatus(projectID, {}); }

    static QString block(const QString& tools)
    {
        return QStringLiteral("\n\nProject CLIs: ") + tools
            + QStringLiteral(". They use this project's own logins; the same accounts apply in the project's "
                             "terminals.\n");
    }

    // The base class is built first, so dir already exists when path() is called here. On the way
    // out the store is destroyed before the folder is removed.
    ProjectStore store {path(QStringLiteral("projects.json"))};
    QUuid projectID;
};

TEST_F(ProjectCLIBlock, NamesTheToolsAgentsMayUseWithTheirLogins)
{
    using S = ProjectCLIStatus;
    struct Case {
        S gh;
        const char* expected;
    };
    // The optional second field of SignedIn is joined on with a middle dot. Unsupported reads the
    // same as Unknown, and its reason text is not shown.
    const Case cases[] = {
        {S {S::SignedIn {QStringLiteral("dev-user"), std::nullopt}}, "gh (signed in as dev-user)"},
        {S {S::SignedIn {QStringLiteral("dev-user"), QStringLiteral("2 orgs")}}, "gh (signed in as dev-user · 2 orgs)"},
        {S {S::NotInstalled {}}, "gh (not installed)"},
        {S {S::SignedOut {}}, "gh (not signed in)"},
        {S {S::Unknown {}}, "gh (status not checked)"},
        {S {S::Unsupported {QStringLiteral("Unknown CLI")}}, "gh (status not checked)"},
    };
    for (const Case& c : cases) {
        // Only gh is given a status, so Deploy, having no entry, must read "status not checked" in
        // every case.
        ProjectCLIs::shared().setStatus(projectID, {{QStringLiteral("gh"), c.gh}});
        const QString tools = QString::fromUtf8(c.expected) + QStringLiteral(", Deploy (status not checked)");
        EXPECT_EQ(HarnessPrompts::projectCLIContext(path(QStringLiteral("app"))), block(tools));
        // A folder inside the project is the project's too.
        EXPECT_EQ(HarnessPrompts::projectCLIContext(path(QStringLiteral("app/src"))), block(tools));
    }
    EXPECT_EQ(HarnessPrompts::projectCLIContext(path(QStringLiteral("elsewhere"))), QString());
}

TEST_F(ProjectCLIBlock, NoBlockWithoutToolsForAgents)
{
    // vercel is still in the project after these removals. As agents may not use it, the result is
    // an empty string rather than a block with an empty list.
    store.removeCLI(QStringLiteral("gh"), projectID);
    store.removeCLI(QStringLiteral("deploy"), projectID);
    EXPECT_EQ(HarnessPrompts::projectCLIContext(path(QStringLiteral("app"))), QString());
}

TEST_F(ProjectCLIBlock, AnotherThreadGetsTheAnswerFromTheMainThread)
{
    QString fromWorker;
    // The worker writes fromWorker before setting this flag, and the main thread reads the string
    // only after wait(), so the two never touch it at the same time.
    std::atomic<bool> done {false};
    QThread* worker = QThread::create([&] {
        fromWorker = HarnessPrompts::projectCLIContext(path(QStringLiteral("app")));
        done = true;
    });
    worker->start();
    // Going straight to wait() would block the main thread, the very one that has to supply the
    // answer, so the flag is waited for first.
    EXPECT_TRUE(test::waitUntil([&] { return done.load(); }));
    // The flag is set before the thread function returns, so the thread may still be running here,
    // and deleting a running QThread aborts the program.
    worker->wait();
    delete worker;
    EXPECT_EQ(fromWorker, block(QStringLiteral("gh (status not checked), Deploy (status not checked)")));
}

} // namespace
