/*
 * Exercises the search for sessions that the engines' own CLIs left on disk, by writing small
 * homes in each engine's layout and asking which sessions belong to one project. Listing goes
 * through sessions and a single lookup through locate; the tests compare the two where their rules
 * meet or differ. The rest covers what they rest on: folder names and safe ids, line and file size
 * limits, links, and the search of a database for a workspace path together with its cached
 * answers.
 */
#include "tests/core/Sessions/ArchiveFixture.h"

#include "core/Sessions/EngineSessionDiscovery.h"

using namespace mirovanti;
using namespace mirovanti::test;
using namespace mirovanti::EngineSessionDiscovery;

namespace {

// The dump holds no line break of its own, so each object fills exactly one line of a transcript.
QByteArray discoveryLine(const Json& json) { return QByteArray::fromStdString(json.dump()) + '\n'; }

} // namespace

class DiscoveryTest : public ::testing::Test {
protected:
    QString project = QDir::homePath() + "/work/my_app.v2";
    QString claudeHome = QDir::homePath() + "/claude";
    QString geminiHome = QDir::homePath() + "/gemini";

    // The tests of a process share its home: each finds only the sessions it writes.
    void SetUp() override
    {
        for (const QString& folder : {project, claudeHome, geminiHome})
            QDir(folder).removeRecursively();
        QDir().mkpath(project);
    }

    // The folder comes from the project and the file name from the id. A transcript whose records
    // name another directory therefore still lands in this project's folder, which is what the
    // tests of the directory check need.
    QString claudeTranscript(const QString& home, const QString& id, const QByteArray& lines)
    {
        const QString path = home + "/projects/" + claudeSlug(project) + "/" + id + ".jsonl";
        writeFile(path, lines);
        return path;
    }
};

TEST(EngineSessionDiscoveryNames, SlugsAndSafeIDs)
{
    EXPECT_EQ(claudeSlug("/Users/me/my_app.v2"), "-Users-me-my-app-v2");
    // As the real CLI names the folder: per UTF-16 unit, ASCII letters and digits kept.
    EXPECT_EQ(claudeSlug(QStringLiteral("/tmp/Café/日本2")), QStringLiteral("-tmp-Caf----2"));
    // The emoji takes two UTF-16 units and so becomes two dashes; the space, the accented letter
    // and the underscore become one each.
    EXPECT_EQ(claudeSlug(QStringLiteral("/a😀b é_x")), QStringLiteral("-a--b---x"));
    // Each of these would change the path once it is joined into a file name.
    for (const char* id : {"", ".", "..", "a/b", "a\\b"})
        EXPECT_FALSE(safeID(id)) << id;
    EXPECT_TRUE(safeID("0199-abc"));
    // An unsafe id is refused before it matters whether such a file exists.
    EXPECT_FALSE(locate(HarnessProvider::claude, "../x", {.provider = HarnessProvider::claude, .path = "/h"}, std::nullopt));
    // The home must belong to the provider that is asked about.
    EXPECT_FALSE(locate(HarnessProvider::codex, "x", {.provider = HarnessProvider::claude, .path = "/h"}, std::nullopt));
}

TEST(EngineSessionDiscoveryLines, OverLongLinesArePassedOverWhole)
{
    const QString path = QDir::homePath() + "/long.jsonl";
    const auto padded = [](int size) {
        // The opening is 6 bytes and the closing 2, so the filler brings the line to exactly the
        // requested size.
        QByteArray line = R"({"p":")";
        line += QByteArray(size - line.size() - 2, 'x');
        return line + "\"}";
    };
    // The limit is inclusive: 262144 bytes are still read, while one byte more drops that line and
    // reading resumes at the next. The final line has no line break and must be read all the same.
    writeFile(path, padded(262145) + "\n" + R"({"n":1})" "\n" + padded(262144) + "\n" + R"({"n":2})");
    QStringList seen;
    lines(path, std::numeric_limits<qint64>::max(), [&](const Json& object) {
        seen << (object.contains("n") ? QString::number(object.at("n").get<int>()) : QStringLiteral("long"));
        return true;
    });
    EXPECT_EQ(seen, (QStringList {"1", "long", "2"}));
}

TEST_F(DiscoveryTest, ClaudeSessionsOfTheProject)
{
    // The empty directory in the first record must not rule the session out; the second record
    // names the project. Of the two ai-title records the later one gives the title, ahead of the
    // older title and the user's text.
    claudeTranscript(claudeHome, "s1",
        discoveryLine({{"type", "summary"}, {"cwd", ""}})
        + discoveryLine({{"type", "user"}, {"cwd", project.toStdString()}, {"entrypoint", "cli"}, {"timestamp", "2025-02-03T04:05:06.789Z"},
                         {"message", {{"role", "user"}, {"content", "<opened-by thread=\"a\">Look at it</opened-by>"}}}})
        + discoveryLine({{"type", "user"}, {"message", {{"content", {{{"type", "text"}, {"text", "Fix the build"}}}}}}})
        + discoveryLine({{"type", "ai-title"}, {"aiTitle", "Older name"}})
        + discoveryLine({{"type", "ai-title"}, {"aiTitle", "Build fix"}}));
    // This file lies in the project's folder, but its record names another directory, so both the
    // listing and the lookup leave it out.
    claudeTranscript(claudeHome, "elsewhere", discoveryLine({{"cwd", "/somewhere/else"}}));
    // A transcript without any record yields no session.
    claudeTranscript(claudeHome, "empty", {});
    const EngineSessionHome home {.provider = HarnessProvider::claude, .path = claudeHome};
    const auto found = sessions(project, {home}, {});
    ASSERT_EQ(found.size(), 1u);
    const DiscoveredSession& s = found[0];
    EXPECT_EQ(s.cliID, "s1");
    EXPECT_EQ(s.title, "Build fix");
    EXPECT_TRUE(s.isThread);
    EXPECT_TRUE(s.isTerminal());
    EXPECT_EQ(s.created, QDateTime::fromString("2025-02-03T04:05:06.789Z", Qt::ISODateWithMs));
    EXPECT_EQ(s.home, home);
    ASSERT_TRUE(locate(HarnessProvider::claude, "s1", home, project));
    EXPECT_FALSE(locate(HarnessProvider::claude, "elsewhere", home, project));
}

TEST_F(DiscoveryTest, AClaudeSessionWasLastUsedAtItsNewestRecordNotWhenTheCLIWroteItsCostsOnExit)
{
    // The assistant's record at 04:07 is the newest with a time. The cost record after it has
    // none, and the file itself was written just now, so the expected date shows that neither the
    // last line nor the file's time is used.
    const QString path = claudeTranscript(claudeHome, "used",
        discoveryLine({{"type", "user"}, {"cwd", project.toStdString()}, {"timestamp", "2025-02-03T04:05:06.789Z"},
                       {"message", {{"role", "user"}, {"content", "Fix the build"}}}})
        + discoveryLine({{"type", "assistant"}, {"timestamp", "2025-02-03T04:07:00.000Z"},
                         {"message", {{"content", {{{"type", "text"}, {"text", "Done"}}}}}}})
        // What the CLI appends as it exits carries no time.
        + discoveryLine({{"type", "cost-state"}, {"sessionId", "used"}, {"totalCostUSD", 0.01}}));
    const EngineSessionHome home {.provider = HarnessProvider::claude, .path = claudeHome};
    const auto found = locate(HarnessProvider::claude, "used", home, project);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->modified, QDateTime::fromString("2025-02-03T04:07:00.000Z", Qt::ISODateWithMs));
    // Reading only the tail must give the same time as the full lookup.
    EXPECT_EQ(claudeTail(path).lastActivity, found->modified);

    // A transcript without a time near its end is dated by its file.
    const QString untimed = claudeTranscript(claudeHome, "untimed",
        discoveryLine({{"type", "user"}, {"cwd", project.toStdString()}, {"message", {{"content", "Hi"}}}}));
    const auto bare = locate(HarnessProvider::claude, "untimed", home, project);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->modified, QFileInfo(untimed).lastModified().toUTC());
}

TEST_F(DiscoveryTest, TheSameSessionInTwoHomesIsListedOnce)
{
    const QString other = QDir::homePath() + "/claude-2";
    const QByteArray bytes = discoveryLine({{"cwd", project.toStdString()}, {"type", "user"}, {"message", {{"content", "Hi"}}}});
    claudeTranscript(claudeHome, "same", bytes);
    // The records carry no time, so each copy is dated by its file. This one is written second and
    // holds the record twice, which makes it both the newer and the larger.
    claudeTranscript(other, "same", bytes + bytes);
    const auto found = sessions(project, {{.provider = HarnessProvider::claude, .path = claudeHome},
                                          {.provider = HarnessProvider::claude, .path = other}}, {});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].home.path, other); // the newer, larger copy
}

TEST_F(DiscoveryTest, GeminiChatsAndAgyConversations)
{
    const QString tmp = geminiHome + "/.gemini/tmp/abc";
    // This file ties the chats folder to a project; its trailing line break must not spoil the
    // comparison.
    writeFile(tmp + "/.project_root", (project + "\n").toUtf8());
    // The session's details are spread over several records. The blank user message is passed over
    // for the title, and only the first line of the next one is used. The start time arrives in a
    // later "$set" record, and the working directory comes from the project root file.
    writeFile(tmp + "/chats/session-1.jsonl",
              discoveryLine({{"sessionId", "chat-1"}, {"lastUpdated", "2099-01-01T00:00:00Z"}})
              + discoveryLine({{"id", "m1"}, {"type", "user"}, {"content", "  "}})
              + discoveryLine({{"id", "m2"}, {"type", "user"}, {"content", "Second request\nmore"}, {"model", "flash-low"}})
              + discoveryLine({{"$set", {{"startTime", "2025-01-01T00:00:00Z"}}}}));
    // It holds a session id, but the file's name does not begin with "session-", so it is not
    // listed.
    writeFile(tmp + "/chats/other.jsonl", discoveryLine({{"sessionId", "not-a-session-file"}}));
    const QString store = geminiHome + "/.gemini/antigravity-cli";
    // The "known" conversation has no database and is found only because its id is passed to the
    // search.
    writeFile(store + "/brain/known/.system_generated/logs/transcript.jsonl", "{}\n");
    writeFile(store + "/brain/found/.system_generated/logs/transcript.jsonl", "{}\n");
    // The database holds an escaped line break, a backslash and an "n", and the path ends at a
    // backslash before a quote; both forms must be recognised.
    writeFile(store + "/conversations/found.db", "xx Active Workspaces:\\n- " + project.toUtf8() + "\\\" yy");
    // A subfolder of the project is a different workspace, so "foreign" is not listed even though
    // the project's path is a prefix of its own.
    writeFile(store + "/conversations/foreign.db", "Command Working Directory: " + project.toUtf8() + "/sub\n");
    writeFile(store + "/brain/foreign/.system_generated/logs/transcript.jsonl", "{}\n");
    // Its id is passed in as well, but an empty transcript keeps it out of the result.
    writeFile(store + "/brain/empty/.system_generated/logs/transcript.jsonl", "");

    const auto found = sessions(project, {{.provider = HarnessProvider::gemini, .path = geminiHome}}, {"known", "empty"});
    QStringList ids;
    for (const DiscoveredSession& s : found)
        ids << s.cliID;
    // Sorted so that the test does not depend on the order of the search.
    ids.sort();
    EXPECT_EQ(ids, (QStringList {"chat-1", "found", "known"}));
    const DiscoveredSession& chat = *std::find_if(found.begin(), found.end(), [](const auto& s) { return s.cliID == "chat-1"; });
    EXPECT_EQ(chat.title, "Second request");
    EXPECT_EQ(chat.model, "flash-low");
    EXPECT_EQ(chat.created, QDateTime::fromString("2025-01-01T00:00:00Z", Qt::ISODate));
    EXPECT_EQ(chat.modified, QDateTime::fromString("2099-01-01T00:00:00Z", Qt::ISODate));
    EXPECT_EQ(chat.cwd, project);
    const DiscoveredSession& agy = *std::find_if(found.begin(), found.end(), [](const auto& s) { return s.cliID == "found"; });
    EXPECT_FALSE(agy.title);
    EXPECT_TRUE(agy.files.contains(store + "/conversations/found.db"));
}

TEST(EngineSessionDiscoveryDatabase, WorkspaceMentions)
{
    const QString project = QStringLiteral("/a/b");
    const QString path = QDir::homePath() + "/db/x.db";
    // The path must end where the project's path ends: "/a/b/c" and "/a/bc" fail, while a quote, a
    // line break, an escaped line break or the end of the file closes it. The row with filler
    // starts the phrase 20 bytes before the 65536-byte chunk boundary, so it is split between two
    // reads.
    const struct {
        QByteArray bytes;
        bool mentions;
    } cases[] = {
        {"Active Workspaces:\n- /a/b/c\n", false},
        {"Active Workspaces:\n- /a/bc\n", false},
        {"Active Workspaces:\n- /a/b\"", true},
        {"Active Workspaces:\\n- /a/b\\n", true},
        {"Active Workspaces:\r\n- /a/b'", true},
        {"Command Working Directory: /a/b", true},
        {QByteArray(65536 - 20, 'z') + "Command Working Directory: /a/b\n", true},
        {"", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Answers are cached per file, so each row gets its own name and can't be given the answer
        // of an earlier row.
        const QString file = path + QString::number(n++);
        writeFile(file, c.bytes);
        EXPECT_EQ(databaseMentionsWorkspace(file, project), c.mentions) << c.bytes.left(60).toStdString();
    }
    // A file that does not exist counts as no mention.
    EXPECT_FALSE(databaseMentionsWorkspace(QDir::homePath() + "/db/missing.db", project));
}

TEST_F(DiscoveryTest, AJsonChatOverTheSizeLimitIsPassedOverUnread)
{
    const QString chats = geminiHome + "/.gemini/tmp/large/chats/";
    writeFile(geminiHome + "/.gemini/tmp/large/.project_root", project.toUtf8());
    const qint64 limit = qint64(64) << 20;
    // Spaces after the closing brace are still valid JSON, so the two chats differ only in id and
    // size, and size alone decides.
    const auto padded = [](const char* id, qint64 size) {
        QByteArray chat = QByteArray(R"({"sessionId":")") + id + R"(","messages":[]})";
        return chat + QByteArray(size - chat.size(), ' ');
    };
    // One byte past 64 MiB is left out, while a file of exactly 64 MiB is still read.
    writeFile(chats + "session-over.json", padded("over", limit + 1));
    writeFile(chats + "session-under.json", padded("under", limit));
    QByteArray lines = discoveryLine({{"sessionId", "lines"}});
    const QByteArray pad = discoveryLine({{"pad", std::string(65000, 'p')}});
    // Grows the line-based chat past the same limit. It must still be listed, since the limit
    // applies to chats stored as one JSON document; each padding line stays well below the limit
    // for a single line.
    while (lines.size() <= limit)
        lines += pad;
    writeFile(chats + "session-lines.jsonl", lines);

    QStringList ids;
    for (const DiscoveredSession& s : sessions(project, {{.provider = HarnessProvider::gemini, .path = geminiHome}}, {}))
        ids << s.cliID;
    ids.sort();
    EXPECT_EQ(ids, (QStringList {"lines", "under"}));
}

TEST_F(DiscoveryTest, LinkedSessionFilesAreNeverFollowed)
{
    const QString store = geminiHome + "/.gemini/antigravity-cli";
    const QString outside = QDir::homePath() + "/outside";
    writeFile(outside + "/brain/.system_generated/logs/transcript.jsonl", "{}\n");
    writeFile(outside + "/secret.db", "db");
    QDir().mkpath(store + "/brain");
    QDir().mkpath(store + "/conversations");
    // Asserted because without the link the test would pass without having checked anything.
    ASSERT_TRUE(QFile::link(outside + "/brain", store + "/brain/linked"));
    writeFile(store + "/brain/plain/.system_generated/logs/transcript.jsonl", "{}\n");
    writeFile(store + "/brain/plain/notes.md", "n");
    // This link sits inside a real conversation folder, so the walk through the folder must skip
    // it too.
    ASSERT_TRUE(QFile::link(outside, store + "/brain/plain/escape"));
    // The database is a link and is left out, while the real file beside it with the "-wal" ending
    // is kept.
    ASSERT_TRUE(QFile::link(outside + "/secret.db", store + "/conversations/plain.db"));
    writeFile(store + "/conversations/plain.db-wal", "w");

    // Both ids are passed as known, so "linked" can only be missing because its folder is a link.
    const auto found = sessions(project, {{.provider = HarnessProvider::gemini, .path = geminiHome}}, {"linked", "plain"});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].cliID, "plain");
    EXPECT_EQ(found[0].files, (QStringList {store + "/brain/plain/.system_generated/logs/transcript.jsonl",
                                            store + "/brain/plain/notes.md", store + "/conversations/plain.db-wal"}));
    // The rule also holds for the starting folder itself, not just for what lies below it.
    EXPECT_TRUE(regularFiles(store + "/brain/linked").isEmpty());
}

TEST_F(DiscoveryTest, CodexSessionsAcrossBothFolders)
{
    const QString codexHome = QDir::homePath() + "/codex";
    // Builds the record that identifies a codex session; its "source" comes back as the
    // entrypoint.
    const auto meta = [&](const char* id) {
        return discoveryLine({{"type", "session_meta"},
                              {"payload", {{"id", id}, {"cwd", project.toStdString()}, {"source", "cli"},
                                           {"timestamp", "2025-03-01T10:00:00Z"}}}});
    };
    const QByteArray user = discoveryLine({{"type", "response_item"},
                                           {"payload", {{"role", "user"}, {"content", {{{"type", "input_text"}, {"text", "Fix it"}}}}}}});
    const QByteArray context = discoveryLine({{"type", "turn_context"}, {"payload", {{"model", "gpt-x"}}}});
    const QByteArray filler = discoveryLine({{"type", "event_msg"}, {"payload", {{"text", std::string(1000, 'f')}}}});
    // The meta line begins just inside the first MiB, and after it.
    QByteArray late;
    // Each filler line is 1043 bytes, so the loop stops after 1005 of them at 1048215 bytes, 361
    // short of one MiB. A meta line placed there begins inside the limit, and one more filler
    // pushes it beyond.
    while (late.size() < 1048576 - 400)
        late += filler;
    writeFile(codexHome + "/sessions/2025/03/01/rollout-a.jsonl", late + meta("a") + user + context);
    // With its meta line starting past the first MiB, this session must not appear in the listing.
    writeFile(codexHome + "/sessions/2025/03/01/rollout-tooLate.jsonl", late + filler + meta("tooLate"));
    writeFile(codexHome + "/archived_sessions/rollout-b.jsonl", meta("b") + user);
    // The name does not contain the id "c". The listing reads the content and finds it; the file
    // also shows that the dated subfolders are not required.
    writeFile(codexHome + "/sessions/rollout-wrong-name.jsonl", meta("c"));

    const EngineSessionHome home {.provider = HarnessProvider::codex, .path = codexHome};
    QStringList ids;
    for (const DiscoveredSession& s : sessions(project, {home}, {}))
        ids << s.cliID;
    ids.sort();
    EXPECT_EQ(ids, (QStringList {"a", "b", "c"}));
    const auto a = locate(HarnessProvider::codex, "a", home, project);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->model, "gpt-x");
    EXPECT_EQ(a->title, "Fix it");
    EXPECT_EQ(a->entrypoint, "cli");
    EXPECT_EQ(a->created, QDateTime::fromString("2025-03-01T10:00:00Z", Qt::ISODate));
    EXPECT_TRUE(locate(HarnessProvider::codex, "b", home, project));
    // An id is matched by the file's name before its content is read.
    EXPECT_FALSE(locate(HarnessProvider::codex, "c", home, project));
}

TEST(EngineSessionDiscoveryDatabase, TheByteAfterTheFirstChunkJudgesAMatchEndingOnIt)
{
    // The pattern is 31 bytes, so 65505 bytes of filler make its last byte the last one of the
    // first chunk.
    const QByteArray pattern = "Command Working Directory: /a/b";
    const QString folder = QDir::homePath() + "/edge/";
    // Whether the path ends there is known only from the first byte of the next chunk: a line
    // break confirms the match, while "c" turns the path into "/a/bc".
    for (const auto& [next, mentions] : {std::pair {'\n', true}, std::pair {'c', false}}) {
        const QString file = folder + (mentions ? "ends" : "continues") + ".db";
        writeFile(file, QByteArray(65536 - pattern.size(), 'z') + pattern + next + "tail");
        EXPECT_EQ(databaseMentionsWorkspace(file, "/a/b"), mentions);
    }
}

TEST(EngineSessionDiscoveryDatabase, TheAnswerCacheEmptiesWhenFull)
{
    const QString folder = QDir::homePath() + "/cached/";
    const QString other = folder + "other.db";
    writeFile(other, "nothing");
    // A yes the cache alone remembers: the file now says no at the same size and time.
    const auto cachedYes = [&](const QString& file) {
        writeFile(file, "Command Working Directory: /a/b\n");
        // Taken before the rewrite, which would otherwise replace the time that has to be
        // restored.
        const QDateTime stamp = QFileInfo(file).lastModified();
        ASSERT_TRUE(databaseMentionsWorkspace(file, "/a/b"));
        writeFile(file, "Command Working Directory: /a/x\n");
        QFile touched(file);
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        ASSERT_TRUE(touched.setFileTime(stamp, QFileDevice::FileModificationTime));
    };
    int key = 0;
    // Each new project path asked of the same file adds one answer. The key keeps counting across
    // calls, so no question repeats and is served from the cache.
    const auto fill = [&](int count) {
        for (int end = key + count; key < end; ++key)
            databaseMentionsWorkspace(other, "/p/" + QString::number(key));
    };
    // The cache is shared by the process: wait for it to empty once, so the
    // count below starts from a known size (the emptying key and the probe).
    cachedYes(folder + "probe.db");
    // Asking about the probe adds nothing while its yes is cached. Once a new key has emptied the
    // cache, the probe is read afresh, gives no and ends the loop, leaving two answers stored.
    while (databaseMentionsWorkspace(folder + "probe.db", "/a/b"))
        fill(1);
    cachedYes(folder + "x.db");
    // The emptying key, the probe and "x" make three answers, so 4093 more fill the cache to
    // exactly 4096 without emptying it.
    fill(4096 - 3);
    EXPECT_TRUE(databaseMentionsWorkspace(folder + "x.db", "/a/b")) << "4,096 answers are kept";
    // One more key finds the cache full and empties it, so the next question about "x" has to read
    // the changed file.
    fill(1);
    EXPECT_FALSE(databaseMentionsWorkspace(folder + "x.db", "/a/b")) << "the 4,097th emptied the cache first";
}
