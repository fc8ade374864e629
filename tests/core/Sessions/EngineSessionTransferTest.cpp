/*
 * These tests run session transfers between two homes in a temporary folder and compare the
 * destination tree before and after. A transfer gives back a receipt: it lists the copied files,
 * can roll them back, and owns the backups of replaced files until its last copy is gone. Refused
 * or failed transfers throw a Failure and must leave the destination unchanged. The Claude tests
 * share a fixture that builds a source home; the Codex and Gemini tests lay out their own. The
 * last test covers the prefix comparison and the file stamps directly.
 */
#include "core/Sessions/EngineSessionDiscovery.h"
#include "core/Sessions/EngineSessionTransfer.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mirovanti::EngineSessionTransfer {
// Readable failures in test messages.
inline void PrintTo(const Failure& failure, std::ostream* out)
{
    *out << "Failure(" << int(failure.kind()) << ", \"" << failure.text().toStdString() << "\")";
}
} // namespace mirovanti::EngineSessionTransfer

using namespace mirovanti;
using Failure = EngineSessionTransfer::Failure;
using Step = EngineSessionTransfer::Step;

namespace {

// Creates missing parent folders and replaces the content of an existing file. The ASSERT leaves
// this helper alone, not the calling test, and it requires the helper to return void.
void writeSessionFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Unlike writeSessionFile, this creates no parent folders. It is how the tests make a session grow
// while its earlier bytes stay the same.
void appendSessionFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

// The opening line of a Claude transcript, which names the session's folder.
QByteArray claudeOpening(const QString& project)
{
    // The raw string cannot hold an escaped newline, so the line end comes from the ordinary
    // literal joined to it.
    return QString(R"({"type":"user","cwd":"%1"})" "\n").arg(project).toUtf8();
}

// A missing file reads as empty, so absence has to be checked through treeOf or QFileInfo::exists.
QByteArray readSessionFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Everything under a folder: each folder as "/", each file with its content.
QMap<QString, QByteArray> treeOf(const QString& folder)
{
    QMap<QString, QByteArray> tree;
    // Hidden entries are included because backups start with a dot; without them a leftover would
    // go unnoticed when two trees are compared.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString relative = QDir(folder).relativeFilePath(info.filePath());
        tree.insert(relative, info.isDir() ? QByteArray("/") : readSessionFile(info.filePath()));
    }
    return tree;
}

// What a transfer threw: its failure, or none when it succeeded.
std::optional<Failure> failureOf(const EngineSessionTransfer::Request& request,
                                 const EngineSessionTransfer::Hook& hook = [](Step, qsizetype) {})
{
    // Only a Failure is turned into a value; any other exception escapes and fails the test. The
    // receipt of a successful transfer is dropped at once, which makes that transfer final.
    try {
        EngineSessionTransfer::transfer(request, hook);
    } catch (const Failure& failure) {
        return failure;
    }
    return std::nullopt;
}

// A Claude session with a transcript and files in its folder, in home `a`
// of a temporary folder, for a project folder beside it.
class ClaudeTransfer : public ::testing::Test {
protected:
    // The destination home is named but not created, so tests can tell whether a transfer made it.
    // The relative paths start with a slash and are appended to either home.
    void SetUp() override
    {
        project = dir.path() + "/project";
        QDir().mkpath(project);
        folder = "/projects/" + EngineSessionDiscovery::claudeSlug(project);
        source = dir.path() + "/a";
        destination = dir.path() + "/b";
        transcript = folder + "/s1.jsonl";
        writeSessionFile(source + transcript, claudeOpening(project));
        writeSessionFile(source + folder + "/s1/sub/a.jsonl", "tool output\n");
    }

    EngineSessionTransfer::Request request(const QString& from, const QString& to) const
    {
        // The last value is the opt-in that Gemini database copies need; Claude requests leave it
        // off.
        return {HarnessProvider::claude, "s1", from, to, project, false};
    }
    EngineSessionTransfer::Request request() const { return request(source, destination); }

    // The backups beside the destination transcript.
    QStringList backups() const
    {
        return QDir(destination + folder).entryList({".session-rollback-*"}, QDir::Files | QDir::Hidden);
    }

    QTemporaryDir dir;
    QString project;
    QString folder;
    QString source;
    QString destination;
    QString transcript;
};

} // namespace

TEST_F(ClaudeTransfer, CopiesOnceThenOnlyWhatGrewAndUndoesEach)
{
    // This receipt is held to the end of the test because its rollback comes last, after the later
    // transfer has been undone.
    const auto first = EngineSessionTransfer::transfer(request());
    // The transcript comes first, followed by the files in the session's folder.
    EXPECT_EQ(first.copied(), QStringList({destination + transcript, destination + folder + "/s1/sub/a.jsonl"}));
    EXPECT_FALSE(first.wasNoOp());
    EXPECT_EQ(readSessionFile(destination + transcript), claudeOpening(project));
    EXPECT_EQ(readSessionFile(destination + folder + "/s1/sub/a.jsonl"), "tool output\n");
    EXPECT_TRUE(EngineSessionDiscovery::locate(HarnessProvider::claude, "s1",
                                               {.provider = HarnessProvider::claude, .path = destination}, project));

    const auto settled = treeOf(destination);
    const auto again = EngineSessionTransfer::transfer(request());
    EXPECT_TRUE(again.wasNoOp());
    EXPECT_TRUE(again.copied().isEmpty());
    EXPECT_EQ(treeOf(destination), settled);

    // The destination copy is now a beginning of the source, so the transfer replaces that one
    // file and keeps the old one as a backup. The unchanged tool output is not listed.
    appendSessionFile(source + transcript, "{\"type\":\"assistant\"}\n");
    const auto grown = EngineSessionTransfer::transfer(request());
    EXPECT_EQ(grown.copied(), QStringList({destination + transcript}));
    EXPECT_EQ(readSessionFile(destination + transcript), readSessionFile(source + transcript));
    const QStringList kept = backups();
    // Checked with ASSERT because first() on an empty list is not allowed.
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(QRegularExpression("^\\.session-rollback-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")
                    .match(kept.first())
                    .hasMatch())
        << kept.first().toStdString();
    EXPECT_EQ(readSessionFile(destination + folder + "/" + kept.first()), claudeOpening(project));

    // Rolling back moves the old content into place again and leaves no backup, so the tree equals
    // the one from before the growth.
    grown.rollback();
    EXPECT_EQ(readSessionFile(destination + transcript), claudeOpening(project)) << "the old file is back";
    EXPECT_TRUE(backups().isEmpty());
    EXPECT_EQ(treeOf(destination), settled);
    grown.rollback(); // a second call finds nothing left to do
    EXPECT_EQ(treeOf(destination), settled);

    // The first transfer made every folder from the home down; one of them
    // has meanwhile received a file of its own, so it stays.
    writeSessionFile(destination + "/projects/foreign.txt", "mine");
    // Receipts are undone newest first: the other rollback has restored the transcript that this
    // one installed, and this one now removes it with the folders left empty.
    first.rollback();
    EXPECT_EQ(treeOf(destination), (QMap<QString, QByteArray> {{"projects", "/"}, {"projects/foreign.txt", "mine"}}));
    EXPECT_EQ(readSessionFile(source + transcript), claudeOpening(project) + "{\"type\":\"assistant\"}\n")
        << "the source is never touched";
}

TEST_F(ClaudeTransfer, AReceiptLetGoMakesTheTransferFinal)
{
    // Nothing was replaced here, so dropping the receipt leaves no backup to clear away.
    EngineSessionTransfer::transfer(request());
    appendSessionFile(source + transcript, "{\"type\":\"assistant\"}\n");
    {
        const auto grown = EngineSessionTransfer::transfer(request());
        const auto copy = grown; // copies share one record of what changed
        ASSERT_EQ(backups().size(), 1);
    }
    EXPECT_TRUE(backups().isEmpty()) << "the backups go with the last receipt";
    EXPECT_EQ(readSessionFile(destination + transcript), readSessionFile(source + transcript));
    EXPECT_EQ(readSessionFile(destination + folder + "/s1/sub/a.jsonl"), "tool output\n");

    // A backup whose installed file is gone is the only copy left: it stays.
    appendSessionFile(source + transcript, "{\"type\":\"result\"}\n");
    {
        const auto grown = EngineSessionTransfer::transfer(request());
        // The installed file disappears while the receipt is still alive, so letting the receipt
        // go must not delete the backup as it did above.
        QFile::remove(destination + transcript);
    }
    ASSERT_EQ(backups().size(), 1);
    // The backup holds the state before this transfer: the opening and the assistant line, without
    // the result line.
    EXPECT_EQ(readSessionFile(destination + folder + "/" + backups().first()),
              claudeOpening(project) + "{\"type\":\"assistant\"}\n");
}

TEST_F(ClaudeTransfer, RefusalsLeaveTheDestinationAsItWas)
{
    const QByteArray opening = claudeOpening(project);
    QFile::link(source, dir.path() + "/a-link");
    // Reduces a transfer to its kind of failure, with none meaning that it succeeded.
    const auto kindOf = [&](const EngineSessionTransfer::Request& r) {
        const auto failure = failureOf(r);
        return failure ? std::optional(failure->kind()) : std::nullopt;
    };
    // Homes are compared by the folder they lead to, not by spelling: first a path through "..",
    // then a link.
    EXPECT_EQ(kindOf(request(source, source + "/../a/")), Failure::Kind::sameHome);
    EXPECT_EQ(kindOf(request(source, dir.path() + "/a-link")), Failure::Kind::sameHome);
    EXPECT_EQ(kindOf({HarnessProvider::claude, "s2", source, destination, project, false}),
              Failure::Kind::sourceMissing);
    // An ID that climbs out of the project folder is answered like one that has no session.
    EXPECT_EQ(kindOf({HarnessProvider::claude, "../a", source, destination, project, false}),
              Failure::Kind::sourceMissing);
    // None of the four refusals so far may have created the destination home.
    EXPECT_FALSE(QFileInfo::exists(destination));

    // With a source of n bytes, the rows hold more than n, exactly n with "user" in capitals, and
    // 8 bytes that do not start it. Overwriting any of them would lose content the source lacks.
    const struct {
        const char* why;
        QByteArray present;
    } diverged[] = {
        {"longer", opening + "more\n"},
        {"same size, other bytes", QByteArray(opening).replace("user", "USER")},
        {"shorter, not a beginning", "{\"x\":1}\n"},
    };
    for (const auto& c : diverged) {
        writeSessionFile(destination + transcript, c.present);
        const auto before = treeOf(destination);
        EXPECT_EQ(kindOf(request()), Failure::Kind::destinationDiverged) << c.why;
        EXPECT_EQ(treeOf(destination), before) << c.why;
    }
    // A beginning of the source is brought up to date.
    writeSessionFile(destination + transcript, opening.left(opening.size() - 4));
    // The cut of four bytes falls inside the JSON line, so a beginning need not end at a line
    // break.
    EXPECT_EQ(kindOf(request()), std::nullopt);
    EXPECT_EQ(readSessionFile(destination + transcript), opening);
}

TEST_F(ClaudeTransfer, ALinkedSessionFileIsRefused)
{
    // The real file stays inside the source home, so the refusal is due to the link itself and not
    // to where it leads.
    QFile::rename(source + transcript, source + "/real.jsonl");
    ASSERT_TRUE(QFile::link(source + "/real.jsonl", source + transcript));
    EXPECT_EQ(failureOf(request()),
              Failure::unsupported("Session files must be regular files inside their home."));
    EXPECT_FALSE(QFileInfo::exists(destination));
}

TEST_F(ClaudeTransfer, ADestinationReachedThroughALinkedFolderIsRefused)
{
    QDir().mkpath(dir.path() + "/elsewhere");
    QDir().mkpath(destination + "/projects");
    // The link takes the place of the project folder; following it would write the session outside
    // the destination home.
    ASSERT_TRUE(QFile::link(dir.path() + "/elsewhere", destination + folder));
    EXPECT_EQ(failureOf(request()), Failure::destinationDiverged());
    // Shows that nothing was written through the link before the refusal.
    EXPECT_TRUE(QDir(dir.path() + "/elsewhere").isEmpty());
}

TEST_F(ClaudeTransfer, AFailureMidwayUndoesEverything)
{
    // Adds a third file, giving the install order transcript 0, a.jsonl 1 and b.jsonl 2.
    writeSessionFile(source + folder + "/s1/sub/b.jsonl", "second\n");
    // The destination holds an older state of the transcript, to be replaced first.
    appendSessionFile(source + transcript, "{\"type\":\"assistant\"}\n");
    // This older transcript makes the first install a replacement, so undoing it means restoring a
    // backup as well as deleting new files.
    writeSessionFile(destination + transcript, claudeOpening(project));
    const auto before = treeOf(destination);

    // A step and an index pick the moment to interfere. A failure at install 1 comes after the
    // transcript has been replaced; growth at stage 1 touches the transcript, which is file 0,
    // after its own turn.
    const struct {
        const char* why;
        Step step;
        qsizetype index;
        bool appendToSource;
        Failure::Kind kind;
    } cases[] = {
        {"the second of three installs fails", Step::install, 1, false, Failure::Kind::copyFailed},
        {"the source grows between staging and installing", Step::install, 0, true, Failure::Kind::sourceChanged},
        {"the source grows before every file is staged", Step::stage, 1, true, Failure::Kind::sourceChanged},
    };
    for (const auto& c : cases) {
        int installsStarted = 0;
        const auto failure = failureOf(request(), [&](Step step, qsizetype index) {
            installsStarted += step == Step::install;
            if (step != c.step || index != c.index)
                return;
            // The hook throws a plain runtime_error, and the transfer has to undo its work and
            // report it as copyFailed. Otherwise it would pass through failureOf and fail the
            // test.
            if (!c.appendToSource)
                throw std::runtime_error("injected");
            // The added line stays in the source for the later cases. The destination's opening is
            // still a beginning of it, so each case starts from a transfer that would otherwise
            // succeed.
            appendSessionFile(source + transcript, "{\"type\":\"assistant\"}\n");
        });
        ASSERT_TRUE(failure) << c.why;
        EXPECT_EQ(failure->kind(), c.kind) << c.why;
        EXPECT_EQ(treeOf(destination), before) << c.why << ": no stage, backup or folder is left";
        if (c.step == Step::install)
            EXPECT_GT(installsStarted, 0) << c.why;
    }
}

TEST(EngineSessionTransfer, ACodexRolloutIsFoundByItsMetaAndFolder)
{
    QTemporaryDir dir;
    const QString project = dir.path() + "/project";
    QDir().mkpath(project);
    const QString rollout = dir.path() + "/a/sessions/2026/01/02/rollout-x-th1.jsonl";
    writeSessionFile(rollout, QString(R"({"type":"session_meta","payload":{"id":"th1","cwd":"%1"}})" "\n")
                                  .arg(project)
                                  .toUtf8());
    // The ID matches, but the folder asked for is not the one in the meta line, so nothing is
    // found.
    EXPECT_FALSE(EngineSessionDiscovery::locate(HarnessProvider::codex, "th1",
                                                {.provider = HarnessProvider::codex, .path = dir.path() + "/a"},
                                                dir.path() + "/elsewhere"));
    const auto receipt = EngineSessionTransfer::transfer(
        {HarnessProvider::codex, "th1", dir.path() + "/a", dir.path() + "/b", project, false});
    // The rollout keeps its dated path below the new home.
    EXPECT_EQ(receipt.copied(), QStringList({dir.path() + "/b/sessions/2026/01/02/rollout-x-th1.jsonl"}));
}

TEST(EngineSessionTransfer, AnAgyConversationMovesOnlyWhenItsCliIsStoppedAndComplete)
{
    QTemporaryDir dir;
    const QString project = dir.path() + "/project";
    QDir().mkpath(project);
    const QString source = dir.path() + "/a";
    const QString destination = dir.path() + "/b";
    const QString store = "/.gemini/antigravity-cli";
    const QString brain = store + "/brain/c1";
    const QString database = store + "/conversations/c1.db";
    writeSessionFile(source + brain + "/.system_generated/logs/transcript.jsonl", "{\"step\":1}\n");
    writeSessionFile(source + brain + "/plan.md", "# Plan\n");
    // The final true is the opt-in; the same request is reused while the files around it change.
    const EngineSessionTransfer::Request request {HarnessProvider::gemini, "c1", source, destination, project, true};

    EXPECT_EQ(failureOf({HarnessProvider::gemini, "c1", source, destination, project, false}),
              Failure::unsupported("Gemini database snapshots require explicit opt-in and a stopped CLI."));
    // The brain folder exists but the database does not yet, so there is only half a conversation.
    EXPECT_EQ(failureOf(request), Failure::unsupported("Gemini requires the complete brain and conversation database."));

    writeSessionFile(source + database, "SQLite pages");
    // A write-ahead log with content means changes not yet merged into the database, so copying is
    // refused. Emptying the log below lifts that.
    writeSessionFile(source + database + "-wal", "unmerged");
    EXPECT_EQ(failureOf(request), Failure::unsupported("active database"));
    writeSessionFile(source + database + "-wal", "");

    // The stray file clashes with no source file, yet its presence in the brain folder is enough
    // to refuse, and nothing may be added beside it.
    writeSessionFile(destination + brain + "/stray.md", "from another state");
    EXPECT_EQ(failureOf(request), Failure::destinationDiverged());
    EXPECT_EQ(treeOf(destination + store + "/brain"),
              (QMap<QString, QByteArray> {{"c1", "/"}, {"c1/stray.md", "from another state"}}));
    // Clears the home so that the next transfer has to create every folder itself, which lets its
    // rollback remove the home too.
    QDir(destination).removeRecursively();

    const auto receipt = EngineSessionTransfer::transfer(request);
    // The empty log is copied along with the database, after the brain files.
    EXPECT_EQ(receipt.copied(), QStringList({destination + brain + "/.system_generated/logs/transcript.jsonl",
                                             destination + brain + "/plan.md", destination + database,
                                             destination + database + "-wal"}));
    EXPECT_EQ(readSessionFile(destination + database), "SQLite pages");
    receipt.rollback();
    EXPECT_FALSE(QFileInfo::exists(destination));
}

TEST(EngineSessionTransfer, StampsAndPrefixes)
{
    QTemporaryDir dir;
    const QString a = dir.path() + "/a";
    const QString b = dir.path() + "/b";
    // Past one 64 KiB chunk, so the comparison crosses a chunk boundary.
    const QByteArray content = QByteArray(70000, 'x') + "tail";
    // This gives 65546 bytes, ten of them in the second chunk.
    writeSessionFile(a, content.left(65536 + 10));
    writeSessionFile(b, content);
    EXPECT_TRUE(EngineSessionTransfer::isPrefix(a, b));
    EXPECT_FALSE(EngineSessionTransfer::isPrefix(b, a)) << "b is longer";
    writeSessionFile(dir.path() + "/empty", "");
    EXPECT_TRUE(EngineSessionTransfer::isPrefix(dir.path() + "/empty", a));
    // Offset 65540 is the fifth byte of the second chunk and still within the shorter file, so a
    // comparison that stopped after one chunk would miss it.
    QByteArray changed = content;
    changed[65540] = 'y';
    writeSessionFile(b, changed);
    EXPECT_FALSE(EngineSessionTransfer::isPrefix(a, b));
    // A missing file throws instead of counting as "not a prefix".
    EXPECT_THROW(EngineSessionTransfer::isPrefix(dir.path() + "/missing", b), std::system_error);

    const auto before = EngineSessionTransfer::stamp(a);
    EXPECT_EQ(before.size, quint64(65546));
    // Four more bytes change the size, so the stamp has to differ.
    appendSessionFile(a, "more");
    EXPECT_NE(EngineSessionTransfer::stamp(a), before);
    QFile::link(a, dir.path() + "/link");
    // A link and a folder exist but are not regular files, which is a Failure; a missing path is a
    // system_error.
    EXPECT_THROW(EngineSessionTransfer::stamp(dir.path() + "/link"), Failure);
    EXPECT_THROW(EngineSessionTransfer::stamp(dir.path()), Failure);
    EXPECT_THROW(EngineSessionTransfer::stamp(dir.path() + "/missing"), std::system_error);
}
