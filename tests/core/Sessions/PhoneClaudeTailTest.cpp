/*
 * Checks how the last rows of a Claude log are read from the end of the file, and how the log of a
 * project is found. The tail tests write JSONL files of their own and ask for a number of rows;
 * the reader takes a window at the end and widens it until it has enough rows or the whole file.
 * The last test lays out a project's log folder and looks the log up with and without a session
 * id.
 */
#include "tests/core/Sessions/ArchiveFixture.h"

#include "core/Phone/PhoneTranscriptTail.h"
#include "core/Trajectory/ClaudeSessionIndex.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// One assistant message as a JSONL line. The closing line break is what marks the line as complete
// to the reader.
QByteArray replyLine(const QString& text)
{
    Json line = {{"type", "assistant"},
                 {"message", {{"role", "assistant"}, {"content", Json::array({{{"type", "text"}, {"text", text.toStdString()}}})}}}};
    return QByteArray::fromStdString(line.dump()) + '\n';
}

// Each call makes a new file with a random name, so logs written under the same home do not
// overwrite each other.
QString claudeFile(const QByteArray& bytes)
{
    const QString path = QDir::homePath() + "/log-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".jsonl";
    writeFile(path, bytes);
    return path;
}

// Texts are cut to eight characters, which keeps a failure readable when a row is huge; expected
// values must not be longer than that.
QStringList replyTexts(const std::vector<HarnessItem>& rows)
{
    QStringList texts;
    for (const HarnessItem& row : rows)
        texts << row.text().left(8);
    return texts;
}

} // namespace

TEST(PhoneClaudeTail, SmallLogIsReadWholeAndItsUnfinishedLineWaits)
{
    // "not json" and the array give no row and do not stop the reading. The third reply lacks just
    // its line break: its JSON is whole, yet it is held back because the line may still be
    // growing.
    const QString path = claudeFile("not json\n" + replyLine("one") + "[1,2]\n" + replyLine("two") + replyLine("three").chopped(1));
    EXPECT_EQ(replyTexts(PhoneTranscriptTail::claude(path, 40)), (QStringList {"one", "two"}));
    EXPECT_TRUE(PhoneTranscriptTail::claude(path, 0).empty());
    EXPECT_TRUE(PhoneTranscriptTail::claude(QDir::homePath() + "/missing.jsonl", 5).empty());
}

TEST(PhoneClaudeTail, LastRowsOfAManyLineLog)
{
    QByteArray bytes;
    // Numbers are padded to two digits, reply00 to reply49. The last 20 of 50 start at index 30,
    // and the rows come back oldest first.
    for (int i = 0; i < 50; ++i)
        bytes += replyLine(QStringLiteral("reply%1").arg(i, 2, 10, QChar('0')));
    const auto rows = PhoneTranscriptTail::claude(claudeFile(bytes), 20);
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows.front().text(), "reply30");
    EXPECT_EQ(rows.back().text(), "reply49");
}

TEST(PhoneClaudeTail, WindowsGrowUntilACompleteLineFits)
{
    // One 700 KB line: the first 512 KiB window holds no whole line; the
    // second is the whole file.
    const QString single = claudeFile(replyLine("long" + QString(700 * 1000, 'x')));
    const auto longRows = PhoneTranscriptTail::claude(single, 40);
    ASSERT_EQ(longRows.size(), 1u);
    EXPECT_TRUE(longRows.front().text().startsWith("longxxx"));

    // 600 KiB with the first reply outside the last 512 KiB: the next window
    // is the whole file, where the first line is not cut.
    const QByteArray padding = '"' + QByteArray(600 * 1024 - 40, 'p') + "\"\n";
    const QString spread = claudeFile(replyLine("early") + padding + replyLine("late"));
    EXPECT_EQ(replyTexts(PhoneTranscriptTail::claude(spread, 2)), (QStringList {"early", "late"}));
    // With one row wanted, "late" from the first window is already enough.
    EXPECT_EQ(replyTexts(PhoneTranscriptTail::claude(spread, 1)), QStringList {"late"});
}

TEST(PhoneClaudeTail, FindsTheLogOfAProject)
{
    const QString project = QDir::homePath() + "/work/Shop";
    QDir().mkpath(project);
    // The project folder exists but has no log yet, which gives no value rather than an error.
    EXPECT_FALSE(PhoneTranscriptTail::claudeLog(project, std::nullopt));

    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString folder = QDir::homePath() + "/.claude/projects/" + ClaudeSessionIndex::slug(project);
    // The first line carries the project's path as its working directory, as a log of that project
    // would.
    const QByteArray start = QStringLiteral(R"({"type":"user","cwd":"%1","message":{"role":"user","content":"Hi"}})").arg(project).toUtf8() + "\n";
    writeFile(folder + "/" + id + ".jsonl", start + replyLine("hello"));

    // Without an id the project's log is picked for the caller; with one, below, that very log is
    // asked for. Both must lead to the same file here.
    const auto newest = PhoneTranscriptTail::claudeLog(project, std::nullopt);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->id, id);
    EXPECT_EQ(newest->path, folder + "/" + id + ".jsonl");
    const auto wanted = PhoneTranscriptTail::claudeLog(project, id);
    ASSERT_TRUE(wanted);
    EXPECT_EQ(wanted->path, newest->path);
    // Only a UUID names a session, even when a file of that name is there.
    writeFile(folder + "/not-a-session-but-36-characters-long.jsonl", start + replyLine("odd"));
    EXPECT_FALSE(PhoneTranscriptTail::claudeLog(project, QStringLiteral("not-a-session-but-36-characters-long")));
    writeFile(folder + "/short.jsonl", start + replyLine("odd"));
    EXPECT_FALSE(PhoneTranscriptTail::claudeLog(project, QStringLiteral("short")));
    // A well-formed UUID without a file of that name finds nothing, and does not fall back to the
    // log that is there.
    EXPECT_FALSE(PhoneTranscriptTail::claudeLog(project, QUuid::createUuid().toString(QUuid::WithoutBraces)));
}
