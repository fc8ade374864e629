#include "tests/core/Sessions/ArchiveFixture.h"

#include "core/Sessions/EngineSessionDiscovery.h"

using namespace mirovanti;
using namespace mirovanti::test;
using namespace mirovanti::EngineSessionDiscovery;

namespace {

QByteArray discoveryLine(const Json& json) { return QByteArray::fromStdString(json.dump()) + '\n'; }

} // namespace

class DiscoveryTest : public ::testing::Test {
protected:
    QString project = QDir::homePath() + "/work/my_app.v2";
    QString claudeHome = QDir::homePath() + "/claude";
    QString geminiHome = QDir::homePath() + "/gemini";

    void SetUp() override { QDir().mkpath(project); }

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
    EXPECT_EQ(claudeSlug(QStringLiteral("/a😀b é_x")), QStringLiteral("-a--b---x"));
    for (const char* id : {"", ".", "..", "a/b", "a\\b"})
        EXPECT_FALSE(safeID(id)) << id;
    EXPECT_TRUE(safeID("0199-abc"));
    EXPECT_FALSE(locate(HarnessProvider::claude, "../x", {.provider = HarnessProvider::claude, .path = "/h"}, std::nullopt));
    EXPECT_FALSE(locate(HarnessProvider::codex, "x", {.provider = HarnessProvider::claude, .path = "/h"}, std::nullopt));
}

TEST(EngineSessionDiscoveryLines, OverLongLinesArePassedOverWhole)
{
    const QString path = QDir::homePath() + "/long.jsonl";
    const auto padded = [](int size) {
        QByteArray line = R"({"p":")";
        line += QByteArray(size - line.size() - 2, 'x');
        return line + "\"}";
    };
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
    claudeTranscript(claudeHome, "s1",
        discoveryLine({{"type", "summary"}, {"cwd", ""}})
        + discoveryLine({{"type", "user"}, {"cwd", project.toStdString()}, {"entrypoint", "cli"}, {"timestamp", "2025-02-03T04:05:06.789Z"},
                         {"message", {{"role", "user"}, {"content", "<opened-by thread=\"a\">Look at it</opened-by>"}}}})
        + discoveryLine({{"type", "user"}, {"message", {{"content", {{{"type", "text"}, {"text", "Fix the build"}}}}}}})
        + discoveryLine({{"type", "ai-title"}, {"aiTitle", "Older name"}})
        + discoveryLine({{"type", "ai-title"}, {"aiTitle", "Build fix"}}));
    claudeTranscript(claudeHome, "elsewhere", discoveryLine({{"cwd", "/somewhere/else"}}));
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

TEST_F(DiscoveryTest, TheSameSessionInTwoHomesIsListedOnce)
{
    const QString other = QDir::homePath() + "/claude-2";
    const QByteArray bytes = discoveryLine({{"cwd", project.toStdString()}, {"type", "user"}, {"message", {{"content", "Hi"}}}});
    claudeTranscript(claudeHome, "same", bytes);
    claudeTranscript(other, "same", bytes + bytes);
    const auto found = sessions(project, {{.provider = HarnessProvider::claude, .path = claudeHome},
                                          {.provider = HarnessProvider::claude, .path = other}}, {});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].home.path, other); // the newer, larger copy
}

TEST_F(DiscoveryTest, GeminiChatsAndAgyConversations)
{
    const QString tmp = geminiHome + "/.gemini/tmp/abc";
    writeFile(tmp + "/.project_root", (project + "\n").toUtf8());
    writeFile(tmp + "/chats/session-1.jsonl",
              discoveryLine({{"sessionId", "chat-1"}, {"lastUpdated", "2099-01-01T00:00:00Z"}})
              + discoveryLine({{"id", "m1"}, {"type", "user"}, {"content", "  "}})
              + discoveryLine({{"id", "m2"}, {"type", "user"}, {"content", "Second request\nmore"}, {"model", "flash-low"}})
              + discoveryLine({{"$set", {{"startTime", "2025-01-01T00:00:00Z"}}}}));
    writeFile(tmp + "/chats/other.jsonl", discoveryLine({{"sessionId", "not-a-session-file"}}));
    const QString store = geminiHome + "/.gemini/antigravity-cli";
    writeFile(store + "/brain/known/.system_generated/logs/transcript.jsonl", "{}\n");
    writeFile(store + "/brain/found/.system_generated/logs/transcript.jsonl", "{}\n");
    writeFile(store + "/conversations/found.db", "xx Active Workspaces:\\n- " + project.toUtf8() + "\\\" yy");
    writeFile(store + "/conversations/foreign.db", "Command Working Directory: " + project.toUtf8() + "/sub\n");
    writeFile(store + "/brain/foreign/.system_generated/logs/transcript.jsonl", "{}\n");
    writeFile(store + "/brain/empty/.system_generated/logs/transcript.jsonl", "");

    const auto found = sessions(project, {{.provider = HarnessProvider::gemini, .path = geminiHome}}, {"known", "empty"});
    QStringList ids;
    for (const DiscoveredSession& s : found)
        ids << s.cliID;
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
        const QString file = path + QString::number(n++);
        writeFile(file, c.bytes);
        EXPECT_EQ(databaseMentionsWorkspace(file, project), c.mentions) << c.bytes.left(60).toStdString();
    }
    EXPECT_FALSE(databaseMentionsWorkspace(QDir::homePath() + "/db/missing.db", project));
}
