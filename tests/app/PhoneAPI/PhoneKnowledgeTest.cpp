// Knowledge answers for the phone's voice agent from a real project folder:
// its memory, its docs and its git history.

#include "app/PhoneAPI/PhoneKnowledge.h"
#include "app/Models/Project.h"
#include "core/Harness/HarnessText.h"
#include "core/Host/LocalHost.h"
#include "core/Memory/MemoryStore.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The complete answer when no source has a hit: one line per source, memory first and commits
// last. Tests compare the whole text, so wording and order both count.
const QString placeholders = "[memory] No matching memory.\n[docs] No matching documentation.\n"
                             "[git log] No matching commits.";

// QFile doesn't create missing folders, so the parent path is made first. A failed ASSERT here
// ends only this helper; the calling test runs on with the failure recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class PhoneKnowledgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        project.name = "Shop";
        project.path = dir.path();
        git({ "init", "-q" });
    }

    // Identity and signing are passed with -c on each call, so a commit works whatever git
    // configuration the machine has.
    void git(const QStringList& arguments)
    {
        const HostGitResult result = LocalHost::shared().gitBlocking(
            QStringList { "-c", "user.name=N", "-c", "user.email=n@example.org", "-c", "commit.gpgsign=false" }
                + arguments,
            dir.path(), {});
        ASSERT_EQ(result.exitCode, 0) << result.stderr.toStdString();
    }

    // With --allow-empty a message alone makes a commit, and no files need to change.
    void commit(const QString& message) { git({ "commit", "-q", "--allow-empty", "-m", message }); }

    // Calling result() on an unfinished future would block, so after a timeout the test gets an
    // empty string and a recorded failure instead of a hang.
    QString ask(const QString& query) const
    {
        QFuture<QString> future = PhoneKnowledge::search(project, query);
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
        return future.isFinished() ? future.result() : QString();
    }

    QTemporaryDir dir;
    Project project;
};

// Relies on the commits being the last line of the answer and holding no line break themselves.
QString commitLine(const QString& answer)
{
    return answer.split('\n').last();
}

} // namespace

TEST_F(PhoneKnowledgeTest, ABlankQuestionOrAServersProjectGetsThePlaceholders)
{
    // There is a commit, so the placeholders for the blank question don't come from an empty
    // history.
    commit("Anything at all");
    EXPECT_EQ(ask("   \n  "), placeholders);
    Project remote = project;
    remote.hostID = "server-1";
    // The control for the next step: same folder, same word, no host, and the commit is found.
    // Only the hostID can then explain the placeholders for the remote copy.
    EXPECT_EQ(commitLine(ask("anything")), "[git log] Anything at all") << "the same question here finds it";
    QFuture<QString> future = PhoneKnowledge::search(remote, "Anything");
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }));
    EXPECT_EQ(future.result(), placeholders);
}

TEST_F(PhoneKnowledgeTest, CommitsAreSearchedLiterallyWithoutCaseForTheFirstThreeHundredCharacters)
{
    // Read as a pattern, "a.b" would match "axb" in the second commit too, so finding this one
    // alone shows that dots and brackets are plain characters.
    commit("Fix a.b [x] parsing");
    commit("Fix axb parsing");
    commit("Note " + QString(300, 'q') + "z");
    EXPECT_EQ(commitLine(ask("A.B [X]")), "[git log] Fix a.b [x] parsing");
    EXPECT_EQ(commitLine(ask("a?b")), "[git log] No matching commits.");
    // The question has 500 characters and matches no commit whole. Cut to 300 it is just the run
    // of q in the note. The first 20 characters are the 10 of "[git log] ", the 5 of "Note " and
    // five q.
    EXPECT_EQ(commitLine(ask(QString(300, 'q') + QString(200, 'y'))).left(20), "[git log] Note qqqqq");
    for (int i = 0; i < 7; ++i)
        commit(QStringLiteral("Cart change %1").arg(i));
    // Seven commits match, 0 to 6; the answer keeps the newest five, newest first.
    EXPECT_EQ(
        commitLine(ask("cart")), "[git log] Cart change 6; Cart change 5; Cart change 4; Cart change 3; Cart change 2");
}

TEST_F(PhoneKnowledgeTest, MemoryAndDocsAnswerWithTheirProse)
{
    MemoryEntry cache;
    cache.id = "cache";
    cache.kind = MemoryKind::decision;
    cache.title = "Cache reads";
    cache.date = "2026-05-01";
    cache.body = "We keep the reads in Redis,\n   close to the shop.\n";
    cache.relativePath = "decisions/cache.md";
    MemoryStore::write(cache, dir.path(), LocalHost::shared());
    // The fenced command contains "redis" as well, so the question would reach it if code blocks
    // were searched.
    writeFile(
        dir.path() + "/docs/guide.md", "# Guide\n\nRedis holds the session cache.\n\n```sh\nredis-cli flushall\n```\n");
    QTemporaryDir outside;
    writeFile(outside.path() + "/leak.md", "Redis secrets outside the docs.\n");
    ASSERT_TRUE(QFile::link(outside.path() + "/leak.md", dir.path() + "/docs/leak.md"));

    const QString answer = ask("redis");
    const QStringList lines = answer.split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("[memory/decisions/cache.md] Cache reads: ")) << answer.toStdString();
    EXPECT_FALSE(lines[0].contains("  ")) << "white space runs become single spaces";
    EXPECT_TRUE(answer.contains("[docs/guide.md] ")) << answer.toStdString();
    EXPECT_FALSE(answer.contains("flushall")) << "code blocks are no prose";
    EXPECT_FALSE(answer.contains("secrets")) << "a link out of docs is not searched";
    EXPECT_EQ(lines.last(), "[git log] No matching commits.");
    EXPECT_LE(text::characterCount(answer), 1500);
}
