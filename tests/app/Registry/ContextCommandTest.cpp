// The agents' ctx command in the app: roots, dispatch, answers and the per-root cache.

#include "tests/app/Registry/RegistryFixture.h"

#include "app/Agent/BrowserBridge.h"
#include "app/Agent/BrowserControlServer.h"
#include "app/Editor/FileIndex.h"
#include "app/Harness/Session/ContextBridge.h"
#include "app/Store/ProjectStore.h"
#include "core/Agent/RAGTelemetry.h"
#include "core/Host/LocalHost.h"
#include "tests/support/RawHttpClient.h"

#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Checks how the agents' ctx commands are answered, from the choice of folder through the
// dispatcher to each command's JSON and the cached indexes behind it. A request's stage and thread
// select two roots, the folder the thread works in and the project's own, and the command then
// runs on one of them. ContextBridge's cache and the telemetry switches are global state, so the
// fixture clears the cache before and after a test, and tests that override a switch end the
// override. Most tests call a command directly, while one goes through a real socket and the
// agent's own tool.
class ContextCommand : public RegistryFixture {
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        // Indexes cached by an earlier test would otherwise appear among the cached roots.
        ContextBridge::clearCache();
        store = std::make_unique<ProjectStore>(dir.path() + "/projects.json");
        project = store->addProject(dir.path() + "/app");
        // The worktree lies beside the project, not inside it, so an answer shows which of the two
        // folders it came from.
        worktree = dir.path() + "/worktree";
        QDir().mkpath(worktree);
    }
    void TearDown() override
    {
        ContextBridge::clearCache();
        RegistryFixture::TearDown();
        // The store goes last, so it still exists while the base class takes its part down.
        store.reset();
    }

    // The file's destructor closes and flushes it, so the bytes are on disk when this returns. A
    // failed open leaves only the helper, not the test.
    void write(const QString& path, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    Json ask(const QString& command, const QStringList& args, const std::optional<QUuid>& thread = {}) const
    {
        Json body { { "_stage", uuidText(project.id) }, { "args", args } };
        if (thread)
            body["thread"] = uuidText(*thread);
        return wait(ContextBridge::perform(command, body));
    }
    // Reads the result only from a finished future, because result() would block. After 60 seconds
    // the test gets a failure and null JSON instead of hanging.
    static Json wait(QFuture<Json> answer)
    {
        EXPECT_TRUE(waitUntil([&] { return answer.isFinished(); }, 60000));
        return answer.isFinished() ? answer.result() : Json();
    }

    std::unique_ptr<ProjectStore> store;
    Project project;
    QString worktree;
};

// Has no newline at the end, so the count is exact. A final newline would count as one more, empty
// line, as ends.txt shows with two lines of text and a count of three.
QString contextLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    return lines.join('\n');
}

} // namespace

// The stage names the project, and a thread can only replace the first root, and only when it
// belongs to that project. Without a stage the selected project is used.
TEST_F(ContextCommand, RootsComeFromTheStageAndTheThread)
{
    HarnessSession& own = HarnessSession::session(project);
    // Gives the session a worktree, which becomes the first root. The second stays the project's
    // folder.
    own.designContext = WorkDesignContext(project.id, "local", project.path, std::nullopt, worktree);
    const Project other = store->addProject(dir.path() + "/other");
    const QUuid foreign = HarnessSession::session(other).id;

    const auto rootsOf = [&](const Json& body) { return ContextBridge::roots(body); };
    const Json stage { { "_stage", uuidText(project.id) } };
    EXPECT_EQ(rootsOf(stage), (ContextBridge::Roots { project.path, project.path }));
    EXPECT_EQ(rootsOf(Json { { "_stage", uuidText(project.id) }, { "thread", uuidText(own.id) } }),
        (ContextBridge::Roots { worktree, project.path }));
    // A thread of another project, or a thread alone, selects nothing of its own.
    EXPECT_EQ(rootsOf(Json { { "_stage", uuidText(project.id) }, { "thread", uuidText(foreign) } }),
        (ContextBridge::Roots { project.path, project.path }));
    store->setSelectedProjectID(other.id);
    // The thread belongs to the first project, yet the selected one answers: a thread without a
    // stage is not followed.
    EXPECT_EQ(rootsOf(Json { { "thread", uuidText(own.id) } }), (ContextBridge::Roots { other.path, other.path }));
    store->setSelectedProjectID(std::nullopt);
    EXPECT_FALSE(rootsOf(Json { { "_stage", "not a project" } }));
    // The command is unknown too, but the error is about the project, so the roots are settled
    // before the command is looked at.
    EXPECT_EQ(
        wait(ContextBridge::perform("zz", Json::object())), Json::parse(R"({"error":"no project for this session"})"));
}

TEST_F(ContextCommand, TheDispatcherOverARealSocket)
{
    BrowserControlServer server;
    server.setHandler(&BrowserBridge::perform);
    ContextBridge::install();
    server.start();
    ASSERT_TRUE(server.isStarted());
    write(project.path + "/a.txt", "alpha\nBeta\n");
    // The same name holds other text in each folder, so the answer to a read tells which root was
    // used.
    write(worktree + "/a.txt", "in the worktree\n");
    write(worktree + "/wt.md", "worktree file\n");
    HarnessSession& own = HarnessSession::session(project);
    own.designContext = WorkDesignContext(project.id, "local", project.path, std::nullopt, worktree);

    // Opens a new connection per request and reads until the server closes it. The JSON begins
    // after the blank line, four bytes past where that is found.
    const auto post = [&](const QString& route, const QByteArray& body, bool stage = true) {
        RawHttpClient client(server.port());
        const QByteArray stageHeader = stage ? "\r\nX-Mirovanti-Stage: " + uuidText(project.id).toUtf8() : QByteArray();
        EXPECT_TRUE(client.send("POST " + route.toUtf8() + " HTTP/1.1\r\nX-Mirovanti-Token: " + server.token().toUtf8()
            + stageHeader + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body));
        EXPECT_TRUE(client.readUntilClosed());
        return parseJson(client.received.mid(client.received.indexOf("\r\n\r\n") + 4));
    };
    // Command names are case-sensitive: map is known, Map is not.
    EXPECT_EQ(post("/ctx/Map", "{}"), Json::parse(R"({"error":"unknown command: Map"})"));
    // Empty strings do not count as arguments.
    EXPECT_EQ(post("/ctx/grep", R"({"args":["",""]})"), Json::parse(R"({"error":"grep needs a pattern"})"));
    // One element that is no string spoils the whole list, even though a.txt alone would be a
    // valid path.
    EXPECT_EQ(post("/ctx/read", R"({"args":[1,"a.txt"]})"), Json::parse(R"({"error":"read needs a path"})"));
    store->setSelectedProjectID(std::nullopt);
    EXPECT_EQ(post("/ctx/map", "{}", false), Json::parse(R"({"error":"no project for this session"})"));

    // The agent's own tool: read, grep and find answer from the thread's folder, memory from the project.
    const auto run = [&](const QStringList& arguments) {
        HostProcessSpec spec("/bin/bash");
        // No project is selected any more, so the project has to come from the tool's stage
        // directory. The thread is told through the environment.
        spec.arguments = QStringList { server.stageToolDirectory(project.id) + "/ctx" } + arguments;
        spec.environment = { { "MIROVANTI_THREAD", uuidText(own.id) } };
        QFuture<HostProcessResult> running = LocalHost::shared().run(spec);
        EXPECT_TRUE(waitUntil([&] { return running.isFinished(); }, 60000));
        return parseJson(running.result().stdout);
    };
    // The file ends with a newline, so a second, empty line is numbered too.
    EXPECT_EQ(run({ "read", "a.txt" })["files"][0]["text"], "1\tin the worktree\n2\t");
    // One match in each of the worktree's two files, found although the pattern is in capitals.
    EXPECT_EQ(run({ "grep", "WORKTREE" })["count"], 2);
    EXPECT_EQ(run({ "find", "wt" })["results"][0]["paths"], Json::parse(R"(["wt.md"])"));
    EXPECT_EQ(run({ "memory", "why" }), Json::parse(R"({"results":[],"note":"no .mirovanti/memory in this project"})"));
}

TEST_F(ContextCommand, ReadAnswersSlicesOfFilesInsideTheRoot)
{
    const QString root = project.path;
    write(root + "/a.txt", contextLines(15).toUtf8());
    write(root + "/long.txt", contextLines(500).toUtf8());
    write(root + "/ends.txt", "one\ntwo\n");
    write(dir.path() + "/outside.txt", "secret\n");
    QFile::link(dir.path() + "/outside.txt", root + "/link.txt");
    // Opening a FIFO for reading blocks until someone writes to it, so read has to refuse it
    // beforehand or the test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/fifo").constData(), 0600), 0);
    // Links below the root are not followed, even to the project's own files.
    QFile::link(root + "/a.txt", root + "/inner.txt");
    QDir().mkpath(root + "/src");
    QFile::link(root + "/src", root + "/linked");
    write(root + "/src/b.txt", "b\n");

    // A row without lines expects the error text, and its count is then not looked at.
    struct Row {
        QString spec;
        std::optional<QString> lines;
        int of;
        QString error;
    };
    // Ranges are cut to the file: 10-20 of 15 lines gives 10-15, and 0-5 gives 1-5. A reversed
    // range has no lines, while :3 and :+2-x are no ranges and stay part of a file name that does
    // not exist. Without a range the first 200 lines are given. An absolute path is accepted when
    // it lies inside the root.
    const Row rows[] = {
        { "a.txt:10-20", "10-15", 15, {} },
        { "a.txt:0-5", "1-5", 15, {} },
        { "a.txt:5-3", std::nullopt, 0, "no such lines" },
        { "a.txt:3", std::nullopt, 0, "couldn't read it" },
        { "a.txt:+2-x", std::nullopt, 0, "couldn't read it" },
        { "long.txt", "1-200", 500, {} },
        { "ends.txt", "1-3", 3, {} },
        { "/etc/passwd", std::nullopt, 0, "couldn't read it" },
        { "../outside.txt", std::nullopt, 0, "couldn't read it" },
        { "link.txt", std::nullopt, 0, "couldn't read it" },
        { "inner.txt", std::nullopt, 0, "couldn't read it" },
        { "linked/b.txt", std::nullopt, 0, "couldn't read it" },
        { "src/../../outside.txt", std::nullopt, 0, "couldn't read it" },
        { "src/b.txt", "1-2", 2, {} },
        { "fifo", std::nullopt, 0, "couldn't read it" },
        { root + "/a.txt:1-1", "1-1", 15, {} },
    };
    QStringList specs;
    for (const Row& row : rows)
        specs.append(row.spec);
    // All specs go in one call, so this also shows that a refused one does not stop the others and
    // that answers keep the order of the requests.
    const Json answer = ContextBridge::read(specs, root);
    ASSERT_EQ(answer["files"].size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Json& entry = answer["files"][i];
        const Row& row = rows[i];
        if (row.lines) {
            EXPECT_EQ(entry["lines"], row.lines->toStdString()) << row.spec.toStdString();
            EXPECT_EQ(entry["of"], row.of) << row.spec.toStdString();
        } else {
            // Comparing the whole object shows that a refused entry carries no text or line count.
            // Its path is taken from the answer itself and so is not checked here.
            EXPECT_EQ(entry, Json({ { "path", entry["path"] }, { "error", row.error } })) << row.spec.toStdString();
        }
    }
    // The numbers are those of the file, not of the slice, so the first line shown is 10.
    EXPECT_EQ(
        answer["files"][0]["text"], "10\tline 10\n11\tline 11\n12\tline 12\n13\tline 13\n14\tline 14\n15\tline 15");
    EXPECT_EQ(answer["files"][3]["path"], "a.txt:3");
    EXPECT_EQ(ContextBridge::read({}, root), Json::parse(R"({"error":"read needs a path"})"));
}

TEST_F(ContextCommand, GrepMatchesLiterallyWithoutCaseAndCaps)
{
    const QString root = project.path;
    QStringList hundred;
    // More matches than the cap of 80, so the count has to stop there and say so.
    for (int i = 0; i < 100; ++i)
        hundred.append("a foo here");
    write(root + "/many.md", hundred.join('\n').toUtf8());
    // The two sizes stand on either side of the limit: a file of 2,000,000 bytes is passed over,
    // one of 1,999,999 is searched.
    write(root + "/big.txt", QByteArray("foo") + QByteArray(2'000'000 - 3, 'x'));
    write(root + "/fits.txt", QByteArray("foo") + QByteArray(1'999'999 - 3, 'x'));
    write(root + "/paren.tsx", "call(x)\n");
    // A link out of the project and a FIFO are no files of it to search.
    QTemporaryDir elsewhere;
    write(elsewhere.path() + "/secret.txt", "foo secret\n");
    ASSERT_TRUE(QFile::link(elsewhere.path() + "/secret.txt", root + "/leak.txt"));
    ASSERT_EQ(mkfifo(QFile::encodeName(root + "/pipe.txt").constData(), 0600), 0);

    const Json capped = wait(ContextBridge::grep("FOO", {}, root));
    EXPECT_EQ(capped["count"], 80);
    EXPECT_EQ(capped["capped"], true);

    const Json md = wait(ContextBridge::grep("foo", "*.md", root));
    // A glob and a bare ending select the same files.
    EXPECT_EQ(md, wait(ContextBridge::grep("foo", ".md", root)));
    EXPECT_EQ(md["count"], 80);
    const Json files = wait(ContextBridge::grep("foo", ".txt", root));
    // Only fits.txt remains: big.txt is too large, leak.txt is a link and pipe.txt is a FIFO.
    ASSERT_EQ(files["count"], 1);
    // The matching line is cut to 200 characters, foo and 197 more.
    EXPECT_EQ(files["matches"][0],
        Json::parse(R"({"path":"fits.txt","line":1,"text":"foo)" + std::string(197, 'x') + R"("})"));
    // An open parenthesis alone is an invalid regular expression, so finding it shows that the
    // pattern is taken literally.
    EXPECT_EQ(wait(ContextBridge::grep("(", {}, root))["matches"][0]["path"], "paren.tsx");
}

TEST_F(ContextCommand, MapShowsTheTopLevelUnderTheIgnoreRules)
{
    const QString root = project.path;
    // node_modules and .github must be missing from the answer although no rule in the .gitignore
    // below names them.
    for (const char* folder : { "node_modules", ".github", "generated", "keep", "src", "build" })
        QDir().mkpath(root + "/" + folder);
    write(root + "/src/a.ts", "a");
    write(root + "/src/b.ts", "b");
    write(root + "/README.md", "r");
    // A plain file: the rule out/ ends in a slash and so matches folders only, which keeps this
    // one listed.
    write(root + "/out", "x");
    // The last matching rule decides, so !keep brings back the folder that keep/ had left out.
    write(root + "/.gitignore", "generated/\nkeep/\n!keep\nbuild/\nout/\n");
    write(root + "/package.json", R"({"name":"demo","scripts":{"b":"x","a":"y"}})");
    const Json map = wait(ContextBridge::map(root));
    // Capitals sort before small letters, and a folder is marked by its final slash.
    EXPECT_EQ(map["top"], Json::parse(R"(["README.md","keep/","out","package.json","src/"])"));
    // The script names are sorted, since package.json lists b before a.
    EXPECT_EQ(map["manifest"], Json::parse(R"([{"file":"package.json","name":"demo","scripts":["a","b"]}])"));
    EXPECT_EQ(map["byType"][0], Json::parse(R"({"ext":"ts","files":2})"));
    EXPECT_EQ(map["truncated"], false);
    EXPECT_EQ(map["root"], root.toStdString());
}

TEST_F(ContextCommand, FindSearchAndMemory)
{
    const QString root = project.path;
    write(root + "/src/Store.swift", "final class Store {\n    func load() {}\n}\n");
    write(root + "/src/Other.swift", "struct Other {}\n");
    // Each term gets its own result in the order asked, so one without a match keeps its place
    // with an empty list.
    const Json found = wait(ContextBridge::find({ "store", "other", "zzzz" }, root));
    ASSERT_EQ(found["results"].size(), 3u);
    EXPECT_EQ(found["results"][0]["paths"], Json::parse(R"(["src/Store.swift"])"));
    EXPECT_EQ(found["results"][2]["paths"], Json::array());
    EXPECT_EQ(wait(ContextBridge::find({}, root)), Json::parse(R"({"error":"find needs something to look for"})"));

    const Json searched = wait(ContextBridge::search({ "where", "Store", "load" }, root));
    // The arguments are joined with spaces into one question.
    EXPECT_EQ(searched["query"], "where Store load");
    EXPECT_EQ(searched["mode"], "lexical");
    ASSERT_GE(searched["results"].size(), 1u);
    EXPECT_EQ(searched["results"][0]["path"], "src/Store.swift");
    // Three lines of text and the empty one after the last newline.
    EXPECT_EQ(searched["results"][0]["lines"], "1-4");
    EXPECT_FALSE(searched.contains("timing"));
    EXPECT_EQ(
        wait(ContextBridge::search({ " " }, root)), Json::parse(R"({"error":"search needs a question or concept"})"));
    // A lease left behind by a search would keep this root's index from being evicted.
    EXPECT_EQ(ContextBridge::leases(root), 0);

    EXPECT_EQ(wait(ContextBridge::memory({}, root)), Json::parse(R"({"error":"memory needs a question"})"));
    // The front matter between the dashes describes the entry, and the text after it is the body.
    write(root + "/.mirovanti/memory/decisions/d1.md",
        "---\nid: d1\ntitle: Store in SQLite\nstatus: active\ndate: 2025-01-01\nupdated: 2025-01-01\n---\nWe keep the "
        "store in SQLite.\n");
    const Json memory = wait(ContextBridge::memory({ "sqlite" }, root));
    ASSERT_EQ(memory["results"].size(), 1u) << memory.dump();
    EXPECT_EQ(memory["results"][0]["kind"], "decision");
    EXPECT_FALSE(memory["results"][0].contains("score"));
}

TEST_F(ContextCommand, TheCacheLeasesAndEvicts)
{
    // The eviction is checked through its log line, which needs telemetry on and no log left from
    // before.
    RAGTelemetry::overrideForTesting(true);
    QFile::remove(RAGTelemetry::path());
    // Ten roots made while leased, then released: an eleventh sends the three oldest away.
    QStringList roots;
    for (int i = 0; i < 11; ++i) {
        // Two digits keep the text order equal to the numeric one, root00 to root10, which the
        // sorted comparison below needs.
        roots.append(dir.path() + QStringLiteral("/root%1").arg(i, 2, 10, QLatin1Char('0')));
        QDir().mkpath(roots.back());
    }
    // Leased roots are not evicted, so all ten can stand although only eight remain in the end.
    for (int i = 0; i < 10; ++i)
        ContextBridge::acquireLease(roots[i]);
    for (int i = 0; i < 10; ++i) {
        const QDateTime before = QDateTime::currentDateTimeUtc();
        // Waits for the clock to move on, so no two roots are released at the same time and the
        // oldest three are certain: root00, root01 and root02.
        waitUntil([&] { return QDateTime::currentDateTimeUtc() > before; });
        ContextBridge::releaseLease(roots[i]);
    }
    ContextBridge::index(roots[10]);
    // Eleven roots less the three oldest leaves root03 to root10, the eight that the log line
    // reports.
    QStringList expected = roots.mid(3);
    expected.sort();
    QStringList cached = ContextBridge::cachedRoots();
    cached.removeAll(project.path);
    EXPECT_EQ(cached, expected);
    // Waits for queued lines to be written before the file is read.
    RAGTelemetry::drain();
    QFile log(RAGTelemetry::path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("ctx index eviction: removed=3 remaining=8"));
    RAGTelemetry::overrideForTesting(std::nullopt);

    ContextBridge::clearCache();
    const QString idle = roots[0];
    const QString leased = roots[1];
    const QString gone = dir.path() + "/gone";
    // The touches happen between before and after. Counting from before gives the longest time a
    // root can have been idle, counting from after the shortest, so the limits below hold however
    // slow the test runs.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    ContextBridge::touch(idle);
    ContextBridge::touch(leased);
    ContextBridge::acquireLease(leased);
    ContextBridge::touch(project.path);
    // This folder is never created, so its entry must go at the first pass, long before it has
    // been idle for 1,200 seconds.
    ContextBridge::touch(gone);
    const QDateTime after = QDateTime::currentDateTimeUtc();
    const QSet<QString> kept = ContextBridge::keptRoots();
    EXPECT_TRUE(kept.contains(project.path));
    ContextBridge::evictIdleIndexes(after.addSecs(1), 1200, kept);
    EXPECT_FALSE(ContextBridge::cachedRoots().contains(gone)) << "a removed folder goes";
    // Touched no earlier than before, the root is idle for at most 1,200 seconds here, and only
    // more than that evicts it.
    ContextBridge::evictIdleIndexes(before.addSecs(1200), 1200, kept);
    EXPECT_TRUE(ContextBridge::cachedRoots().contains(idle)) << "1,200 s idle stays";
    // Now every root is past the limit. The project stays because it is in the kept set, the other
    // because it is leased.
    ContextBridge::evictIdleIndexes(after.addSecs(1201), 1200, kept);
    QStringList left { project.path, leased };
    left.sort();
    EXPECT_EQ(ContextBridge::cachedRoots(), left);
    ContextBridge::releaseLease(leased);
    // One release more than was acquired: the count stays at zero and does not go negative.
    ContextBridge::releaseLease(leased);
    EXPECT_EQ(ContextBridge::leases(leased), 0);
}

TEST_F(ContextCommand, ARefreshDuringAScanWalksOnce)
{
    const QString root = project.path;
    write(root + "/a.txt", "a");
    std::shared_ptr<FileIndex> index = ContextBridge::index(root);
    int scans = 0;
    // Counts the change signals that arrive while a scan is running, which here means one for each
    // scan that starts.
    QObject::connect(index.get(), &FileIndex::changed, [&] {
        if (index->isScanning())
            ++scans;
    });
    const auto host = LocalHost::sharedHost();
    index->scanIfNeeded(root, {}, host);
    index->scanIfNeeded(root, {}, host);
    // Joins the scan already running, so its future finishes with that one and no second walk
    // begins.
    QFuture<void> during = index->refresh(root, {}, host);
    EXPECT_EQ(scans, 1);
    ASSERT_TRUE(waitUntil([&] { return during.isFinished(); }));
    EXPECT_EQ(index->files().size(), 1u);
    // With the scan over, a refresh walks again, although the list has just been filled.
    QFuture<void> after = index->refresh(root, {}, host);
    EXPECT_EQ(scans, 2);
    ASSERT_TRUE(waitUntil([&] { return after.isFinished(); }));
}

TEST_F(ContextCommand, RetrievedContextForATurn)
{
    const QString root = project.path;
    write(root + "/Parser.swift", "func parseRequest() {\n    decode()\n}\n");
    // Two characters remain after trimming. The empty answer is ready at once, and no index is
    // made for the root.
    EXPECT_EQ(ContextBridge::retrievedContext(" ab ", root).result(), "");
    EXPECT_FALSE(ContextBridge::cachedRoots().contains(root)) << "a prompt under 3 characters searches nothing";
    QFuture<QString> none = ContextBridge::retrievedContext("zzzz qqqq", root);
    ASSERT_TRUE(waitUntil([&] { return none.isFinished(); }, 60000));
    // Without a match the result is empty, not a context block with nothing in it.
    EXPECT_EQ(none.result(), "");
    QFuture<QString> context = ContextBridge::retrievedContext("\n\nparseRequest\n", root);
    ASSERT_TRUE(waitUntil([&] { return context.isFinished(); }, 60000));
    EXPECT_TRUE(context.result().startsWith("<retrieved-codebase-context source=\"local-rag\""));
    // Results are numbered from 1, and the range counts the empty line after the last newline.
    EXPECT_TRUE(context.result().contains("[1] Parser.swift:1-4"));
}

TEST_F(ContextCommand, TimingWritesOneLinePerSearchAndNothingWhenOff)
{
    const QString root = project.path;
    write(root + "/Parser.swift", "func parseRequest() {}\n");
    QFile::remove(RAGTelemetry::path());
    RAGTelemetry::overrideForTesting(false);
    RAGDebug::overrideForTesting(false);
    QFuture<QString> quiet = ContextBridge::retrievedContext("parseRequest", root);
    ASSERT_TRUE(waitUntil([&] { return quiet.isFinished(); }, 60000));
    // Without draining, a line still queued could reach the file after the check and go unnoticed.
    RAGTelemetry::drain();
    EXPECT_FALSE(QFile::exists(RAGTelemetry::path())) << "both switches off: nothing written";

    RAGTelemetry::overrideForTesting(true);
    QFuture<QString> timed = ContextBridge::retrievedContext("parseRequest", root);
    ASSERT_TRUE(waitUntil([&] { return timed.isFinished(); }, 60000));
    const Json searched = wait(ContextBridge::search({ "parseRequest" }, root));
    // The overrides end before the assertions, because a failed ASSERT returns at once and would
    // leave the switches set for later tests.
    RAGTelemetry::overrideForTesting(std::nullopt);
    RAGDebug::overrideForTesting(std::nullopt);
    RAGTelemetry::drain();
    QFile log(RAGTelemetry::path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Drops the empty piece after the final newline, so the size is the number of lines logged.
    const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << "the agent's search answers its timing instead of logging it";
    EXPECT_TRUE(lines[0].contains(" total=") || lines[0].contains("Z total="));
    EXPECT_TRUE(lines[0].contains(" format=")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(" files=1 ")) << lines[0].toStdString();
    // The search ran while telemetry was on, so its figures are in the answer.
    EXPECT_EQ(searched["timing"]["files"], 1);
    EXPECT_TRUE(searched["timing"].contains("total_ms"));
}
