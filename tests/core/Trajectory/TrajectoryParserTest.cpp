/*
 * Checks the way from a transcript file to events and from events to the rows of a conversation.
 * The file tests write JSON lines to a temporary file and parse it, handing the returned state to
 * the next call when reading goes on. The transcript tests build events by hand, so they need no
 * file. One further test covers the list of project roots, which is state shared by the whole
 * process.
 */
#include "core/Models/AppPaths.h"
#include "core/Trajectory/ClaudeSessionIndex.h"
#include "core/Trajectory/TrajectoryParser.h"
#include "core/Trajectory/TrajectoryTranscript.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using Source = TrajectoryEvent::Source;

namespace {

class TrajectoryFile : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Initialised from folder, so it must stay declared after it.
    QString path = folder.path() + QStringLiteral("/s.jsonl");

    // The file is closed when the function returns, so the bytes are on disk before the parser
    // opens it. Without append the old content is dropped, and a state from an earlier parse no
    // longer fits the file.
    void write(const QByteArray& bytes, bool append = false)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(append ? QIODevice::Append : QIODevice::WriteOnly));
        file.write(bytes);
    }
};

// The compact dump escapes line feeds inside strings, so a text such as "Hello\n\nthere" still
// takes a single line.
QByteArray trajectoryLine(const Json& json) { return QByteArray::fromStdString(json.dump()) + '\n'; }

} // namespace

TEST_F(TrajectoryFile, ReadsCompleteLinesIncrementally)
{
    write(trajectoryLine({{"type", "user"}, {"uuid", "u1"}, {"promptId", "p1"}, {"timestamp", "2025-01-31T12:00:00.123Z"},
                          {"message", {{"role", "user"}, {"content", "Hello\n\nthere"}}}})
          + "\n" + "not json\n" + R"({"type":"assistant","uuid":"a1")");
    // An empty state reads from the start. The blank line and the one that is not JSON give no
    // event and do not stop the reading, so the user line is the one event.
    auto batch = TrajectoryParser::parse(path, {});
    ASSERT_EQ(batch.events.size(), 1u);
    EXPECT_EQ(batch.events[0].source, Source::user);
    EXPECT_EQ(batch.events[0].preview, "Hello there");
    EXPECT_EQ(batch.events[0].fullText, "Hello\n\nthere");
    EXPECT_EQ(batch.events[0].turn, 1);
    EXPECT_EQ(batch.events[0].step, 1);
    EXPECT_EQ(batch.events[0].timestamp, QDateTime::fromString("2025-01-31T12:00:00.123Z", Qt::ISODateWithMs));
    // The unfinished last line stays unread until its line feed arrives.
    write(R"(,"message":{"model":"m","content":[{"type":"thinking","thinking":"hmm"},{"type":"text","text":"Hi"},)"
          R"({"type":"tool_use","id":"t1","name":"Bash","input":{"command":"ls /tmp"}}],"usage":{"input_tokens":5}}})"
          "\n",
          true);
    // The state carries the position and the counters. Reading resumes at the start of the
    // assistant line, whose two halves now parse as one, and steps go on from 1: thinking is 2,
    // text 3 and the tool call 4.
    batch = TrajectoryParser::parse(path, batch.state);
    ASSERT_EQ(batch.events.size(), 3u);
    EXPECT_EQ(batch.events[0].id, "a1#0");
    EXPECT_EQ(batch.events[0].source, Source::thinking);
    EXPECT_EQ(batch.events[1].source, Source::assistant);
    EXPECT_EQ(batch.events[2].preview, R"({"command":"ls /tmp"})");
    EXPECT_EQ(batch.events[2].step, 4);
    // Three events come from one message, but the first alone carries its usage, so a sum over
    // events counts it once.
    ASSERT_TRUE(batch.events[0].usage);
    EXPECT_EQ(batch.events[0].usage->input, 5);
    EXPECT_FALSE(batch.events[1].usage);
    // The line without a time keeps the previous line's.
    EXPECT_EQ(batch.events[0].timestamp, QDateTime::fromString("2025-01-31T12:00:00.123Z", Qt::ISODateWithMs));
    // The name is kept under the call's id in the state, where it is at hand for later batches.
    EXPECT_EQ(batch.state.toolNames.value("t1"), "Bash");
}

TEST_F(TrajectoryFile, PreviewsAndMetaLines)
{
    // One character over the 300 that the last line of this test has, blanks included. All 301 are
    // expected in the preview, with the ellipsis after them.
    const QString long301 = QString(301, QLatin1Char('a'));
    write(trajectoryLine({{"type", "system"}, {"subtype", "compact_boundary"}})
          + trajectoryLine({{"type", "mode"}})
          + trajectoryLine({{"type", "attachment"}, {"attachment", {{"type", "skills"}, {"addedNames", {"a", "b"}}}}})
          + trajectoryLine({{"type", "user"}, {"isMeta", true}, {"message", {{"content", long301.toStdString()}}}})
          + trajectoryLine({{"type", "user"}, {"message", {{"content", " " + QString(298, 'b').toStdString() + " "}}}}));
    const auto events = TrajectoryParser::parse(path, {}).events;
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].preview, "compact_boundary");
    EXPECT_EQ(events[0].id, "0"); // no uuid: the line's offset
    // The line names no mode, and a question mark takes its place.
    EXPECT_EQ(events[1].preview, "mode → ?");
    EXPECT_EQ(events[2].preview, "skills — added: a, b");
    EXPECT_EQ(events[2].source, Source::context);
    // The line's type is user, but isMeta decides the source.
    EXPECT_EQ(events[3].source, Source::meta);
    EXPECT_EQ(events[3].preview, long301 + QChar(0x2026));
    EXPECT_EQ(events[4].preview, QString(298, 'b')); // 300 characters: trimmed, no ellipsis
}

TEST(TrajectoryTranscript, RowsFromEvents)
{
    const auto event = [](QString id, Source source, qint64 offset) {
        TrajectoryEvent e;
        e.id = std::move(id);
        e.source = source;
        e.offset = offset;
        return e;
    };
    std::vector<TrajectoryEvent> events;
    // Two blocks of one message share an offset and the part of the id before the "#". They become
    // one row, with a blank line between the texts and the id of the first.
    auto first = event("u#0", Source::user, 0);
    first.fullText = "first block";
    auto second = event("u#1", Source::user, 0);
    second.fullText = "second block";
    // Has no text but an attachment, which is enough for a row; the reply further down has neither
    // and gives none.
    auto image = event("img#0", Source::user, 50);
    image.attachments.push_back({.name = "Image 1", .isImage = true});
    auto injected = event("r", Source::user, 90);
    // Comes from the user source, but the text is nothing except a reminder, so the row is of the
    // context kind.
    injected.fullText = "<system-reminder>be brief</system-reminder>";
    auto thinking = event("th", Source::thinking, 100);
    thinking.preview = "pondering";
    auto emptyReply = event("a0", Source::assistant, 110);
    auto reply = event("a1", Source::assistant, 120);
    reply.fullText = "Done.";
    auto tool = event("t", Source::tool, 130);
    tool.toolName = "Bash";
    tool.toolUseID = "call";
    tool.preview = "ls";
    // No result names this id, so the row stays pending.
    auto pending = event("t2", Source::tool, 140);
    pending.toolUseID = "never";
    auto result = event("res", Source::result, 150);
    result.toolUseID = "call";
    result.preview = "old";
    // A second result for the same call. The later one wins, and with it the text "denied" and the
    // error status.
    auto later = event("res2", Source::result, 160);
    later.toolUseID = "call";
    later.preview = "denied";
    later.isError = true;
    events = {first, second, image, injected, thinking, emptyReply, reply, tool, pending, result, later,
              event("sys", Source::system, 170), event("meta", Source::meta, 180)};

    // Thirteen events give seven rows: the second user block joins the first, the two results go
    // into their tool's row, and the empty reply, the system event and the meta event give none.
    const auto rows = TrajectoryTranscript::transcriptItems(events, HarnessProvider::claude);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0].id(), "u#0");
    EXPECT_EQ(rows[0].text(), "first block\n\nsecond block");
    EXPECT_EQ(rows[1].text(), "");
    EXPECT_EQ(rows[1].attachments().size(), 1u);
    EXPECT_EQ(rows[2].kind(), HarnessItem::Kind::context);
    EXPECT_EQ(rows[3].kind(), HarnessItem::Kind::thinking);
    EXPECT_FALSE(rows[4].foldsBeforeTool());
    EXPECT_EQ(rows[5].status(), HarnessItem::Status::error);
    EXPECT_EQ(rows[5].result(), "denied");
    EXPECT_TRUE(rows[5].isError());
    EXPECT_EQ(rows[6].status(), HarnessItem::Status::pending);
    // The same reply before a tool call folds for one provider and not for the other, so the
    // provider passed in matters.
    EXPECT_TRUE(TrajectoryTranscript::transcriptItems(events, HarnessProvider::codex)[4].foldsBeforeTool());
}

TEST(TrajectoryTranscript, UserRowsReadBackWithoutWhatTheAppAddedToTheMessage)
{
    const auto user = [](QString id, QString text, qint64 offset) {
        TrajectoryEvent e;
        e.id = std::move(id);
        e.source = Source::user;
        e.offset = offset;
        e.fullText = std::move(text);
        return e;
    };
    // The added block may stand after the text or before it, and the blank lines left around the
    // text go too. The second message is nothing but such a block.
    const std::vector<TrajectoryEvent> events {
        user("u1",
             "What does the parser return?\n\n<reply-language>The person is writing in English.</reply-language>\n\n", 0),
        user("u2", "<thread-updates>a worker finished</thread-updates>", 10),
        user("u3", "<retrieved-codebase-context>a.cpp</retrieved-codebase-context>Fix it", 20),
    };
    const auto rows = TrajectoryTranscript::transcriptItems(events, HarnessProvider::claude);
    ASSERT_EQ(rows.size(), 2u) << "a message of the app's context alone is no row";
    EXPECT_EQ(rows[0].text(), "What does the parser return?");
    EXPECT_EQ(rows[0].kind(), HarnessItem::Kind::user);
    EXPECT_EQ(rows[1].text(), "Fix it");
}

TEST(ClaudeSessionIndex, RegisteredHomesJoinTheProjectsRoots)
{
    const QString home = QDir::homePath();
    // The folder has to exist, as nothing registers this profile: it is found on disk.
    QDir().mkpath(home + "/.claude-profiles/work");
    ClaudeSessionIndex::updateHomes({{.provider = HarnessProvider::claude, .path = "/accounts/b"},
                                     {.provider = HarnessProvider::codex, .path = "/accounts/codex"}});
    // The order is part of the check: registered homes, then profiles, then the default home. The
    // home of the other provider is left out.
    EXPECT_EQ(ClaudeSessionIndex::projectsRoots(),
              (QStringList {"/accounts/b/projects", home + "/.claude-profiles/work/projects", home + "/.claude/projects"}));
    // The homes are held statically, so they are emptied again for the tests that follow.
    ClaudeSessionIndex::updateHomes({});
    EXPECT_FALSE(ClaudeSessionIndex::projectsRoots().contains("/accounts/b/projects"));
}

TEST_F(TrajectoryFile, ImageBlocksAreRestoredOnceIntoTheSupportFolder)
{
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==");
    // Both blocks carry the same bytes and differ in media type alone, so that is what decides
    // whether a file is written.
    write(QStringLiteral(R"({"type":"user","uuid":"u","message":{"content":[)"
                         R"({"type":"image","source":{"type":"base64","media_type":"image/png","data":"%1"}},)"
                         R"({"type":"image","source":{"type":"base64","media_type":"image/bmp","data":"%1"}}]}})")
              .arg(QString::fromLatin1(png.toBase64()))
              .toUtf8()
          + "\n");
    const auto events = TrajectoryParser::parse(path, {}).events;
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].preview, "[image]");
    ASSERT_EQ(events[0].attachments.size(), 1u);
    const HarnessMessageAttachment& image = events[0].attachments[0];
    EXPECT_EQ(image.name, "Image 1");
    EXPECT_TRUE(image.isImage);
    ASSERT_TRUE(image.url);
    const QString file = image.url->toLocalFile();
    const QString cache = AppPaths::support("attachments/transcripts", true);
    EXPECT_TRUE(file.startsWith(cache)) << file.toStdString();
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), png);
    written.close();
    // A media type the cache refuses: the attachment without a file.
    ASSERT_EQ(events[1].attachments.size(), 1u);
    EXPECT_EQ(events[1].attachments[0].name, "Image 2");
    EXPECT_FALSE(events[1].attachments[0].url);

    // Reading the transcript again from the start writes nothing new.
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    // Overwrites the restored image with other bytes as a probe. Had the second parse written the
    // file again, the PNG would be back in place of "kept".
    written.write("kept");
    written.close();
    const auto again = TrajectoryParser::parse(path, {}).events;
    // The comparison takes in the attachments, so the second reading must arrive at the same file
    // path.
    EXPECT_EQ(again, events);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "kept");
    // One file in the folder means that neither the refused image nor the second reading added
    // another.
    EXPECT_EQ(QDir(QFileInfo(file).path()).entryList(QDir::Files).size(), 1);
}
