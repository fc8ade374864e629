// `mirovanti --mcp-memory --project P`, spoken to over its pipes.
#include "core/Memory/MemoryMCP.h"

#include "tests/support/MCPProcess.h"
#include "core/Memory/MemoryStore.h"
#include "tests/core/Memory/MemoryTestSupport.h"

#include <QDirIterator>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// One tool call and its expected outcome. `arguments` is JSON text, and `answer` is the whole
// UTF-8 reply text, not a part of it.
struct MemoryToolCase {
    const char* tool;
    const char* arguments;
    const char* answer;
    bool isError;
};

class MemoryMCPServerTest : public ::testing::Test {
protected:
    // Starts a new process on the test's project. Files put there beforehand are in place when it
    // starts, and tests also change them while it runs.
    MCPProcess start()
    {
        return MCPProcess({QStringLiteral("--mcp-memory"), QStringLiteral("--project"), project.path()});
    }

    // Runs each case on the one server and checks its answer.
    static void expectAnswers(MCPProcess& server, std::initializer_list<MemoryToolCase> cases)
    {
        // The cases run in order against the same project, so an entry stored by one is there for
        // the next, and moving a case can change the answers after it.
        for (const MemoryToolCase& c : cases) {
            const Json result = server.callTool(QString::fromLatin1(c.tool), Json::parse(c.arguments));
            const std::string label = std::string(c.tool) + ' ' + c.arguments;
            EXPECT_EQ(MCPProcess::resultText(result), QString::fromUtf8(c.answer)) << label;
            // The default is the opposite of what is expected, so a reply without the flag fails
            // in both directions: for a case expecting false, a missing flag reads as true.
            EXPECT_EQ(result.value("isError", !c.isError), c.isError) << label;
        }
    }

    MemoryProject project;
};

TEST_F(MemoryMCPServerTest, StartsWithItsReadyLineInstructionsAndFourTools)
{
    MCPProcess server = start();
    // Both requests go out before any reply is read; the replies are then picked by id.
    server.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
    server.send(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
    // A missing reply turns into an empty object, so the first `at` below throws and fails the
    // test instead of an empty optional being read.
    const Json result = server.replyTo(1).value_or(Json::object()).value("result", Json::object());
    EXPECT_EQ(result.at("serverInfo").at("name"), "memory");
    // The client named no version, so the server supplies its own.
    EXPECT_EQ(result.at("protocolVersion"), "2025-06-18");
    EXPECT_EQ(result.at("capabilities"), Json::parse(R"({"tools":{"listChanged":false}})"));
    const std::string instructions = result.at("instructions");
    EXPECT_EQ(instructions, MemoryMCP::instructions.toStdString());
    // Counts UTF-8 bytes, in which the dash near the end takes three. The comparison above uses
    // the constant itself, so this and the ending are what pin the text.
    EXPECT_EQ(instructions.size(), 1081u);
    EXPECT_TRUE(instructions.ends_with(
        "\nProject memory lives in .mirovanti/memory/ — search it before changing direction, remember after deciding."));

    const Json listed = server.replyTo(2).value_or(Json::object()).value("result", Json::object());
    // The `json` delimiter is needed because descriptions such as `(default 5)` end in a bracket
    // followed by a quote, which would close a plain raw string. The order of the tools counts
    // too: the Lite test compares its list with the first three.
    EXPECT_EQ(listed.value("tools", Json()), Json::parse(R"json([
      {"name": "memory_search",
       "description": "Search the project's decisions and facts. Call it before a significant change — choosing a library, changing architecture, abandoning something — to find a decision the change would contradict.",
       "inputSchema": {"type": "object", "required": ["query"], "properties": {
         "query": {"type": "string", "description": "What you are about to change or decide"},
         "limit": {"type": "integer", "minimum": 1, "description": "Most hits to return (default 5)"},
         "includeSuperseded": {"type": "boolean", "description": "Include superseded entries (default false)"}}}},
      {"name": "memory_read",
       "description": "The full text of one memory entry, frontmatter included. `project` is the project summary.",
       "inputSchema": {"type": "object", "required": ["id"], "properties": {
         "id": {"type": "string", "description": "Entry id, e.g. motion-not-gsap"}}}},
      {"name": "memory_remember",
       "description": "Record a decision or a fact after making it or hitting a dead end. `sources` are project-relative paths the entry depends on; a later change to them flags the entry for review. `supersedes` marks older entries this one replaces.",
       "inputSchema": {"type": "object", "required": ["kind", "title", "decision", "tags"], "additionalProperties": false, "properties": {
         "kind": {"type": "string", "enum": ["decision", "fact"], "description": "decision or fact"},
         "title": {"type": "string", "maxLength": 1000, "description": "One-line title"},
         "decision": {"type": "string", "maxLength": 20000, "description": "What was decided, or the fact itself"},
         "why": {"type": "string", "maxLength": 20000, "description": "Why — required for a decision"},
         "rejected": {"type": "string", "maxLength": 20000, "description": "Alternatives considered and why they lost"},
         "sources": {"type": "array", "items": {"type": "string", "maxLength": 4096}, "description": "Project-relative paths this entry depends on"},
         "tags": {"type": "array", "items": {"type": "string", "maxLength": 80}, "description": "At least one tag"},
         "slug": {"type": "string", "maxLength": 80, "description": "File name and id; derived from the title when omitted"},
         "supersedes": {"type": "array", "items": {"type": "string", "maxLength": 300}, "description": "Ids of entries this one replaces"},
         "factKind": {"type": "string", "enum": ["convention", "dead-end"], "description": "For a fact: convention (default) or dead-end"}}}},
      {"name": "memory_verify",
       "description": "Check entries against the files they cite; a changed or missing source marks the entry needs-review. Without `id`, checks every active entry. `refresh: true` with an `id` re-hashes its sources and marks it active again — only once you have confirmed it still holds.",
       "inputSchema": {"type": "object", "additionalProperties": false, "properties": {
         "id": {"type": "string", "maxLength": 300, "description": "Entry to check; omit for all active entries"},
         "refresh": {"type": "boolean", "description": "Confirm the entry and re-hash its sources (needs id)"}}}}
    ])json"));

    // The exit code and the full error output are only settled once the process has ended, so this
    // comes before both checks.
    ASSERT_TRUE(server.finish());
    EXPECT_EQ(server.exitCode(), 0);
    // The ready line goes to the error stream, which leaves standard output to the replies. The
    // comparison covers the whole stream, so one more logged line would fail it.
    EXPECT_EQ(QString::fromUtf8(server.errors()),
        QStringLiteral("[memory-mcp] memory MCP ready — ") + project.path() + QStringLiteral("/.mirovanti/memory\n"));
}

TEST_F(MemoryMCPServerTest, ARelativeProjectIsTakenFromTheServersFolder)
{
    // The third argument is the folder the process starts in, which is what `.` must resolve to.
    // The environment is spelled out only because it comes before that argument.
    MCPProcess server({QStringLiteral("--mcp-memory"), QStringLiteral("--project"), QStringLiteral(".")},
        mcpModeEnvironment(), project.path());
    expectAnswers(server, {{"memory_remember", R"({"kind":"fact","title":"Here","decision":"d","tags":["a"]})",
                              "Remembered fact here at .mirovanti/memory/facts/here.md", false}});
    ASSERT_TRUE(server.finish());
    EXPECT_TRUE(QFileInfo::exists(project.memory(QStringLiteral("facts/here.md"))));
    // The server prints the folder as the system resolves it, so a temporary folder reached
    // through a symbolic link would differ from project.path(). With an absolute `--project` the
    // path is printed as given.
    EXPECT_EQ(QString::fromUtf8(server.errors()), QStringLiteral("[memory-mcp] memory MCP ready — ")
            + QDir(project.path()).canonicalPath() + QStringLiteral("/.mirovanti/memory\n"));
}

TEST_F(MemoryMCPServerTest, RemembersReadsAndVerifiesWithTheirRefusals)
{
    // Sources must exist when an entry citing them is stored, so both files are written before the
    // first call.
    project.put(QStringLiteral("src/anim.ts"), "export const ease = 1;\n");
    project.put(QStringLiteral("src/old.ts"), "old\n");
    MCPProcess server = start();
    // The refusals come first and must leave nothing behind: the last case verifies every active
    // entry and lists just the two that were stored. Values are matched exactly, so `Decision` is
    // not `decision`, and text of only spaces or line ends counts as missing. Tags that are all
    // blank count as no tags.
    expectAnswers(server, {
        {"memory_remember", R"({"kind":"Decision","title":"t","decision":"d","why":"w","tags":["a"]})",
            "`kind` must be decision or fact, not Decision", true},
        {"memory_remember", R"({"title":"t","decision":"d","why":"w","tags":["a"]})", "`kind` is required", true},
        {"memory_remember", R"({"kind":"fact","title":" \n ","decision":"d","tags":["a"]})", "`title` is required",
            true},
        {"memory_remember", R"({"kind":"decision","title":"t","why":"w","tags":["a"]})", "`decision` is required",
            true},
        {"memory_remember", R"({"kind":"decision","title":"t","decision":"d","tags":["a"]})", "`why` is required",
            true},
        {"memory_remember", R"({"kind":"decision","title":"t","decision":"d","why":"w","tags":[""," "]})",
            "`tags` needs at least one tag", true},
        {"memory_remember", R"({"kind":"fact","title":"t","decision":"d","tags":["a"],"factKind":"rule"})",
            "`factKind` must be convention or dead-end, not rule", true},
        {"memory_remember", R"({"kind":"decision","title":"t","decision":"d","why":"w","tags":["a"],"sources":["gone.ts"]})",
            "Not found: gone.ts", true},
        // A fact kind outside the schema's is refused, for a decision too.
        {"memory_remember",
            R"({"kind":"decision","title":"Motion not GSAP","decision":"Use motion","why":"Smaller","tags":["anim"],
                "sources":["src/anim.ts","src/old.ts"],"factKind":"nonsense"})",
            "`factKind` must be convention or dead-end, not nonsense", true},
        {"memory_remember",
            R"({"kind":"decision","title":"Motion not GSAP","decision":"Use motion","why":"Smaller","tags":["anim"],
                "sources":["src/anim.ts","src/old.ts"]})",
            "Remembered decision motion-not-gsap at .mirovanti/memory/decisions/motion-not-gsap.md", false},
        {"memory_remember", R"({"kind":"decision","title":"Motion not GSAP","decision":"d","why":"w","tags":["x"]})",
            "Memory entry motion-not-gsap already exists — pick another slug or supersede it", true},
        {"memory_remember", R"({"kind":"fact","title":"Tabs for Go","decision":"gofmt decides","tags":["style"]})",
            "Remembered fact tabs-for-go at .mirovanti/memory/facts/tabs-for-go.md", false},
        {"memory_read", R"({"id":"nope"})", "No memory entry nope", true},
        {"memory_read", R"({"id":"  "})", "`id` is required", true},
        {"memory_verify", R"({"refresh":true})", "`refresh` needs an `id`", true},
        {"memory_verify", R"({"id":"nope"})", "Not found: nope", true},
        {"memory_verify", "{}", "ok motion-not-gsap\nok tabs-for-go", false},
    });
    // Read from disk, not through the server, to see what was really stored. The call gave no
    // factKind, so a fact gets the default; the decision below must have none.
    const MemoryEntry fact = *MemoryStore::read(QStringLiteral("tabs-for-go"), project.path(), LocalHost::shared());
    EXPECT_EQ(fact.factKind, MemoryFactKind::convention);
    const MemoryEntry decision
        = *MemoryStore::read(QStringLiteral("motion-not-gsap"), project.path(), LocalHost::shared());
    EXPECT_EQ(decision.factKind, std::nullopt);
    // The tool returns the file's text, front matter included, so reading the entry and
    // serializing it again must give the same text.
    EXPECT_EQ(MCPProcess::resultText(server.callTool(QStringLiteral("memory_read"), Json::parse(R"({"id":"motion-not-gsap"})"))),
        MemoryStore::serialize(decision));

    // A cited file changed and another gone: marked, and a refresh needs every file.
    project.put(QStringLiteral("src/anim.ts"), "export const ease = 2;\n");
    // With one file changed and the other gone, a single check has to report both kinds of
    // problem.
    QFile::remove(project.file(QStringLiteral("src/old.ts")));
    // `refresh: false` acts as a plain check. The problems are listed in the order of the entry's
    // sources, and the entry is marked on disk.
    expectAnswers(server, {
        {"memory_verify", R"({"id":"motion-not-gsap","refresh":false})",
            "needs-review motion-not-gsap: changed src/anim.ts; missing src/old.ts", false},
    });
    // Taken after the check has marked the entry, so the comparison below shows that a failed
    // refresh changes nothing, neither the status nor the hash of src/anim.ts, which does exist.
    const QString marked = project.memoryText(QStringLiteral("decisions/motion-not-gsap.md"));
    expectAnswers(server, {
        {"memory_verify", R"({"id":"motion-not-gsap","refresh":true})", "Not found: src/old.ts", true},
    });
    EXPECT_EQ(project.memoryText(QStringLiteral("decisions/motion-not-gsap.md")), marked);
    // The content differs from the first `old`, and the refresh still succeeds: it takes the files
    // as they are now and needs them only to exist.
    project.put(QStringLiteral("src/old.ts"), "back\n");
    // The refresh has to come before the superseding. The new fact replaces a decision and a fact
    // in one call, so the kinds need not match, and the answer names the ids in the order given.
    expectAnswers(server, {
        {"memory_verify", R"({"id":"motion-not-gsap","refresh":true})", "ok motion-not-gsap", false},
        {"memory_remember",
            R"({"kind":"fact","title":"x","decision":"d","tags":["a"],"slug":"motion-2","factKind":"dead-end",
                "supersedes":["motion-not-gsap","tabs-for-go"]})",
            "Remembered fact motion-2 at .mirovanti/memory/facts/motion-2.md\nSuperseded: motion-not-gsap, tabs-for-go",
            false},
    });
    // Left: one active entry, then none.
    project.putMemory(QStringLiteral("facts/motion-2.md"),
        memoryDecisionText(QStringLiteral("motion-2"), QStringLiteral("x"), QStringLiteral("needs-review")));
    expectAnswers(server, {{"memory_verify", "{}", "No active memory entries to verify.", false}});
}

TEST_F(MemoryMCPServerTest, WronglyTypedArgumentsAreRefusedByNameAndWriteNothing)
{
    project.put(QStringLiteral("src/anim.ts"), "export const ease = 1;\n");
    // An existing entry gives the read and verify cases a real target, and the snapshot something
    // that a wrong write could change.
    project.putMemory(QStringLiteral("decisions/motion.md"), memoryDecisionText(QStringLiteral("motion")));
    // Maps each file path to its content, so comparing two snapshots shows files added, removed or
    // altered. Hidden files are included so that a leftover dot file would show as well, and a
    // file that can't be opened gets a marker instead of passing as empty.
    const auto memoryBytes = [&] {
        std::map<QString, QByteArray> bytes;
        QDirIterator files(MemoryStore::root(project.path()), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            bytes[file.fileName()] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
        }
        return bytes;
    };
    // Taken before the server starts, so anything written at startup would fail the comparison
    // too.
    const auto before = memoryBytes();
    MCPProcess server = start();
    // The inside of a valid call without its braces, so that one more key can be added. Since
    // these fields are all acceptable, the added key is the only reason for a refusal.
    const char* const good = R"("kind":"decision","title":"t","decision":"d","why":"w","tags":["a"])";
    // The arguments are a QString because some are put together at run time. There is no error
    // flag, as each case must be refused.
    struct Case {
        const char* tool;
        QString arguments;
        const char* refusal;
    };
    // Puts the braces back around both parts: `"slug":5` gives an object with the five good fields
    // and then the slug.
    const auto remember = [&](const char* extra) { return QStringLiteral("{%1,%2}").arg(good, extra); };
    // The message names the argument and the type it got, and for a list element its index from 0:
    // in `["a",7]` the 7 is `tags[1]`. src/anim.ts exists, so a bare string is refused for its
    // type and not for a missing file.
    const Case cases[] = {
        {"memory_remember", remember(R"("sources":"src/anim.ts")"), "`sources` must be a list of strings — got a string"},
        {"memory_remember", remember(R"("supersedes":{"id":"motion"})"),
            "`supersedes` must be a list of strings — got an object"},
        {"memory_remember", remember(R"("sources":[{"path":"src/anim.ts"}])"),
            "`sources[0]` must be a string — got an object"},
        {"memory_remember", R"({"kind":"decision","title":"t","decision":"d","why":"w","tags":"a"})",
            "`tags` must be a list of strings — got a string"},
        {"memory_remember", R"({"kind":"decision","title":"t","decision":"d","why":"w","tags":["a",7]})",
            "`tags[1]` must be a string — got a number"},
        {"memory_remember", R"({"kind":"decision","title":7,"decision":"d","why":"w","tags":["a"]})",
            "`title` must be a string — got a number"},
        {"memory_remember", R"({"kind":["fact"],"title":"t","decision":"d","tags":["a"]})",
            "`kind` must be a string — got a list"},
        {"memory_remember", remember(R"("slug":5)"), "`slug` must be a string — got a number"},
        {"memory_remember", remember(R"("rejected":["x"])"), "`rejected` must be a string — got a list"},
        {"memory_verify", R"({"id":"motion","refresh":"yes"})", "`refresh` must be true or false — got a string"},
        {"memory_verify", R"({"id":5})", "`id` must be a string — got a number"},
        {"memory_read", R"({"id":["motion"]})", "`id` must be a string — got a list"},
    };
    for (const Case& c : cases) {
        const Json result = server.callTool(QString::fromLatin1(c.tool), Json::parse(c.arguments.toStdString()));
        const std::string label = std::string(c.tool) + ' ' + c.arguments.toStdString();
        EXPECT_EQ(MCPProcess::resultText(result), QString::fromUtf8(c.refusal)) << label;
        // A missing flag reads as false and so fails the case.
        EXPECT_EQ(result.value("isError", false), true) << label;
        // Compared after each case, not once at the end, so the label names the call that wrote
        // something.
        EXPECT_EQ(memoryBytes(), before) << label;
    }
}

// A title of a few hundred characters makes an id of whole words that the
// file system takes; an id given longer than that is refused in words.
TEST_F(MemoryMCPServerTest, ALongTitleMakesAnIdOfWholeWordsAndALongSlugIsRefused)
{
    MCPProcess server = start();
    // One repeat is 38 characters with its last space, so eight make 304, and trimming leaves 303.
    const QString title = QStringLiteral("Cache the parsed schema between calls ").repeated(8).trimmed();
    ASSERT_GT(title.size(), 300);
    // Used for both calls; the second only adds a slug, so the slug alone explains its refusal.
    Json arguments = Json::parse(R"({"kind":"fact","decision":"d","tags":["a"]})");
    arguments["title"] = title.toStdString();
    const Json stored = server.callTool(QStringLiteral("memory_remember"), arguments);
    const QString answer = MCPProcess::resultText(stored);
    ASSERT_FALSE(stored.value("isError", true)) << answer.toStdString();
    // The answer reads `Remembered fact <id> at ...`, which makes the id the third word, index 2.
    const QString id = answer.section(u' ', 2, 2);
    const QString words = title.toLower().replace(u' ', u'-');
    // The longest cut at a word end that fits is 75 characters: two repeats of 38 less the last
    // hyphen. Adding `cache` would make 81. The lower bound catches an id cut much shorter than it
    // has to be.
    EXPECT_LE(id.size(), 80);
    EXPECT_GT(id.size(), 60);
    // The added hyphen is the real check: an id cut inside a word would be followed by a letter in
    // `words`, not by a hyphen.
    EXPECT_TRUE(words.startsWith(id + u'-')) << id.toStdString();

    // One character over the limit. A slug the caller gives is refused, never shortened the way a
    // title is.
    arguments["slug"] = std::string(81, 'a');
    const Json refused = server.callTool(QStringLiteral("memory_remember"), arguments);
    EXPECT_TRUE(refused.value("isError", false));
    EXPECT_EQ(MCPProcess::resultText(refused), QStringLiteral("`slug` must be at most 80 characters — got 81"));
}

TEST_F(MemoryMCPServerTest, SearchLimitsAndBlocks)
{
    // Seven matches are more than the default limit of five, so a default, a smaller limit and an
    // unlimited search give different counts.
    for (int i = 1; i <= 7; ++i)
        project.putMemory(QStringLiteral("decisions/cache-%1.md").arg(i),
            memoryDecisionText(QStringLiteral("cache-%1").arg(i), QStringLiteral("Cache policy %1").arg(i)));
    // 500 characters, well beyond the 300 an excerpt may hold.
    const QString longBody = QStringLiteral("word ").repeated(100);
    project.putMemory(QStringLiteral("facts/long.md"),
        QStringLiteral("---\nid: long\nkind: fact\ntitle: Long one\nstatus: superseded\ndate: 2025-01-01\n"
                       "updated: 2025-01-01\n---\n\n  %1\n")
            .arg(longBody));
    MCPProcess server = start();
    // Counts hits by the blank line between them. The no-match text has to be singled out, or it
    // would count as one hit.
    const auto blocks = [&](const char* arguments) {
        const QString text = MCPProcess::resultText(server.callTool(QStringLiteral("memory_search"), Json::parse(arguments)));
        return text == QLatin1String("No memory entries match.") ? 0 : int(text.split(QStringLiteral("\n\n")).size());
    };
    EXPECT_EQ(blocks(R"({"query":"cache"})"), 5);
    // Returns an empty string when the call was not refused, so an accepted call fails the
    // comparison with the expected message.
    const auto refusal = [&](const char* arguments) {
        const Json result = server.callTool(QStringLiteral("memory_search"), Json::parse(arguments));
        return result.value("isError", false) ? MCPProcess::resultText(result) : QString();
    };
    EXPECT_EQ(refusal(R"({"query":"cache","limit":"3"})"), QStringLiteral("`limit` must be a whole number — got a string"));
    // A fraction is refused, not rounded, though 2.0 below passes as the whole number 2.
    EXPECT_EQ(refusal(R"({"query":"cache","limit":2.9})"), QStringLiteral("`limit` must be a whole number — got a number"));
    EXPECT_EQ(refusal(R"({"query":"cache","limit":0})"), QStringLiteral("`limit` must be at least 1 — got 0"));
    EXPECT_EQ(refusal(R"({"query":"cache","limit":-1})"), QStringLiteral("`limit` must be at least 1 — got -1"));
    EXPECT_EQ(blocks(R"({"query":"cache","limit":2.0})"), 2);
    // Whole numbers too large for an int mean that all matches are returned. The next one is the
    // largest unsigned 64-bit value, which would become -1 if it were wrapped into a signed one.
    EXPECT_EQ(blocks(R"({"query":"cache","limit":1e300})"), 7);
    EXPECT_EQ(blocks(R"({"query":"cache","limit":18446744073709551615})"), 7);
    // Only the superseded entry contains this word, so leaving it out by default gives no hits.
    EXPECT_EQ(blocks(R"({"query":"word"})"), 0);
    EXPECT_EQ(refusal(R"({"query":"word","includeSuperseded":"yes"})"),
        QStringLiteral("`includeSuperseded` must be true or false — got a string"));

    const QString found = MCPProcess::resultText(
        server.callTool(QStringLiteral("memory_search"), Json::parse(R"({"query":"word","includeSuperseded":true})")));
    // The body is trimmed before it is cut, so the indent in the file does not count. 300
    // characters are 60 repeats of `word `, so the expected text ends in a space: the cut is not
    // trimmed again.
    EXPECT_EQ(found, QStringLiteral("long · fact · superseded · Long one\n") + longBody.trimmed().left(300));
    // `cache` and `policy` match all seven entries, so the `3` has to put cache-3 ahead of the
    // others for it to be the one hit.
    const QString one = MCPProcess::resultText(
        server.callTool(QStringLiteral("memory_search"), Json::parse(R"({"query":"Cache policy 3","limit":1})")));
    EXPECT_EQ(one, QStringLiteral("cache-3 · decision · active · Cache policy 3\nBody of cache-3"));
    expectAnswers(server, {{"memory_search", R"({"query":" \n "})", "`query` is required", true}});
}

TEST_F(MemoryMCPServerTest, FileWithoutFrontMatterFailsReadsButNotSearches)
{
    // The valid entry would match the search below if the file beside it were in order.
    project.putMemory(QStringLiteral("decisions/good.md"), memoryDecisionText(QStringLiteral("good"), QStringLiteral("Good")));
    project.putMemory(QStringLiteral("decisions/bad.md"), QStringLiteral("Just text, no front matter.\n"));
    MCPProcess server = start();
    // The search reports no match and no error, even for the valid entry. Reading that entry fails
    // and names the other file, and remembering is refused with the same message, so one bad file
    // stops both until it is put right.
    expectAnswers(server, {
        {"memory_search", R"({"query":"good"})", "No memory entries match.", false},
        {"memory_read", R"({"id":"good"})", "Invalid memory entry: Missing frontmatter: decisions/bad.md", true},
        {"memory_remember", R"({"kind":"fact","title":"New","decision":"d","tags":["a"]})",
            "Invalid memory entry: Missing frontmatter: decisions/bad.md", true},
    });
    // The refusal must come before anything is written.
    EXPECT_FALSE(QFileInfo::exists(project.memory(QStringLiteral("facts/new.md"))));
}

// The full server carries out a call without an id and only leaves out the reply, while the Lite
// server does not run it at all.
TEST_F(MemoryMCPServerTest, RememberWithoutAnIdIsStoredAndUnanswered)
{
    MCPProcess server = start();
    server.send(R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"memory_remember","arguments":)"
                R"({"kind":"fact","title":"Quiet one","decision":"d","tags":["q"]}}})");
    // No reply tells when the call is done, so the file can be looked for only after the process
    // has ended.
    ASSERT_TRUE(server.finish());
    EXPECT_EQ(server.exitCode(), 0);
    // Not even an error or an empty reply may appear, since a client could not match it to a
    // request.
    EXPECT_TRUE(server.lines.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(project.memory(QStringLiteral("facts/quiet-one.md"))));
}

TEST_F(MemoryMCPServerTest, OfficialClientRemembersAndSearches)
{
    // Runs both calls in order through the SDK's own client, so the search has to find what the
    // first call stored.
    const MCPSDKClientRun run
        = runMCPSDKClient({QStringLiteral("--mcp-memory"), QStringLiteral("--project"), project.path()},
            QStringLiteral(R"([{"name":"memory_remember","arguments":{"kind":"decision","title":"Use SQLite for the index",
                                                                      "decision":"SQLite","why":"One file","tags":["storage"]}},
                               {"name":"memory_search","arguments":{"query":"sqlite index"}}])"));
    // Comes before the check of the report, so that a machine lacking what the client needs skips
    // the test instead of failing it.
    if (!run.skipped.empty())
        SKIP_MISSING(run.skipped);
    // Guards the dereference below, and prints why the client gave no report.
    ASSERT_TRUE(run.report) << run.failure;
    const Json& report = *run.report;
    EXPECT_EQ(report.at("server").at("name"), "memory");
    EXPECT_EQ(report.at("tools").size(), 4u);
    const Json& calls = report.at("calls");
    EXPECT_EQ(MCPProcess::resultText(calls.at(0)),
        QStringLiteral("Remembered decision use-sqlite-for-the-index at .mirovanti/memory/decisions/use-sqlite-for-the-index.md"));
    // The two query words stand apart in the title, so this would fail if the query were matched
    // as one phrase. Only the first line is compared; the excerpt follows it.
    EXPECT_TRUE(MCPProcess::resultText(calls.at(1))
                    .startsWith(QStringLiteral("use-sqlite-for-the-index · decision · active · Use SQLite for the index\n")))
        << MCPProcess::resultText(calls.at(1)).toStdString();
}

} // namespace
