// The design turn guard on real git repositories: snapshots, the comparison
// of two, attribution to a turn's writes, and the revert.
#include "core/Design/DesignTurnGuard.h"

#include "core/Harness/EngineTurnRecord.h"
#include "core/Harness/HarnessItem.h"
#include "core/Host/LocalHost.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

using Status = DesignTurnDiff::Status;
using Attribution = DesignTurnDiff::Attribution;
using State = DesignTurnGuard::Snapshot::State;

// Runs the guard on real git repositories in temporary folders, reached through the local host. A
// turn is followed in order: a snapshot before, edits on disk, a snapshot after, compare to get
// the diff, attributed to weigh it against the turn's writes, and revert to undo it.
// GuardRepository makes the edits, and awaited and revertFailure wait for the guard's futures. The
// tests of compare and of DesignTurnWrites use handmade snapshots and tool rows, so most of them
// need no repository.
std::shared_ptr<ProjectHost> thisMachine()
{
    return LocalHost::sharedHost();
}

// Blocks until the future is done, and an exception stored in it is thrown again here. The
// compile-time branch leaves out result() for void, which has no value to return.
template <typename T> T awaited(QFuture<T> future)
{
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// A git repository in a temporary folder with one commit of the files given.
class GuardRepository {
public:
    explicit GuardRepository(std::initializer_list<std::pair<const char*, const char*>> committed)
    {
        // Naming the branch keeps the repository independent of the default set on the machine.
        git({"init", "-q", "-b", "main"});
        // Git refuses to commit without an identity, and a build machine may have none. This one
        // is stored in the repository, so the user's own settings stay untouched.
        git({"config", "user.email", "guard@example.com"});
        git({"config", "user.name", "Guard"});
        for (const auto& [path, text] : committed)
            put(path, text);
        git({"add", "-A"});
        // With no files given the commit would be empty and git would refuse it. Allowing that
        // means there is always a commit to compare with and restore from.
        git({"commit", "-q", "--allow-empty", "-m", "start"});
    }

    QString root() const { return m_dir.path(); }
    // Joined by hand: a name such as ":(glob)**" would read as a resource path.
    QString path(const QString& relative) const { return m_dir.path() + QLatin1Char('/') + relative; }

    // Returns nothing because the ASSERT macros leave a function with a plain return. A failure
    // therefore ends put and marks the test, but the caller goes on.
    void put(const QString& relative, const QByteArray& bytes) const
    {
        // Creates the parent folders of nested paths and succeeds if they are there already.
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The bytes are flushed when the file goes out of scope at the end of put, so a later git
        // call sees them.
        file.write(bytes);
    }
    // The text in brackets tells a missing file from an empty one.
    QByteArray read(const QString& relative) const
    {
        QFile file(path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
    bool exists(const QString& relative) const { return QFileInfo::exists(path(relative)); }

    // Arguments go to git as a list without a shell, so blanks and stars in names arrive
    // unchanged.
    void git(const QStringList& arguments) const
    {
        QProcess process;
        process.setWorkingDirectory(root());
        process.start(QStringLiteral("git"), arguments);
        // Waits without a time limit; the exit code below means nothing until the process has
        // ended.
        ASSERT_TRUE(process.waitForFinished(-1));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

private:
    QTemporaryDir m_dir;
};

// An empty designRoot stands for the landing design below the work root. That folder does not have
// to exist.
DesignTurnGuard guardOf(const QString& workRoot, const QString& designRoot = {})
{
    return DesignTurnGuard(workRoot, designRoot.isEmpty() ? workRoot + QStringLiteral("/.mirovanti/design/landing") : designRoot,
                           thisMachine());
}

// Gives all files the same size and no modification time, so two of these snapshots can differ in
// their codes and paths alone.
DesignTurnGuard::Snapshot snapshotOf(std::initializer_list<std::pair<const char*, const char*>> codes)
{
    DesignTurnGuard::Snapshot snapshot;
    for (const auto& [path, code] : codes)
        snapshot.files.insert(QString::fromLatin1(path), State {QString::fromLatin1(code), 1, std::nullopt});
    return snapshot;
}

// An empty string means the revert went through. Exceptions other than the guard's own Failure
// escape and fail the test.
QString revertFailure(QFuture<void> future)
{
    try {
        future.waitForFinished();
        return {};
    } catch (const DesignTurnGuard::Failure& failure) {
        return failure.message();
    }
}

// The kind can be changed so that a row has a write tool's name without being a tool call.
HarnessItem toolRow(const char* name, const char* input, HarnessItem::Kind kind = HarnessItem::Kind::tool)
{
    return HarnessItem({.id = QStringLiteral("t"), .kind = kind, .name = QString::fromLatin1(name),
                        .input = parseJson(QByteArray(input))});
}

} // namespace

TEST(DesignTurnGuardTest, ASnapshotListsWhatGitListsBelowTheWorkRoot)
{
    GuardRepository repo({{"README.md", "hello\n"}, {"gone.txt", "soon gone\n"}, {"app/src/x.ts", "x\n"}});
    repo.put(QStringLiteral("README.md"), "changed\n");
    QFile::remove(repo.path(QStringLiteral("gone.txt")));
    repo.put(QStringLiteral("app/src/x.ts"), "y\n");
    repo.put(QStringLiteral("app/new/a.txt"), "a\n");
    repo.put(QStringLiteral("app/new/b.txt"), "b\n");

    const auto top = awaited(guardOf(repo.root()).snapshot());
    ASSERT_TRUE(top);
    // The new folder comes out as its two files. By default git status would name just the folder,
    // and single files could not then be compared or removed.
    EXPECT_EQ(top->files.keys(),
              (QStringList {"README.md", "app/new/a.txt", "app/new/b.txt", "app/src/x.ts", "gone.txt"}));
    // The first column of the code is the index and the second the working tree, so a leading
    // blank means that the change is not staged.
    EXPECT_EQ(top->files.value("README.md").code, QStringLiteral(" M"));
    // The word changed and its newline make 8 bytes.
    EXPECT_EQ(top->files.value("README.md").size, 8);
    EXPECT_TRUE(top->files.value("README.md").modified);
    // Deleted: the code alone.
    EXPECT_EQ(top->files.value("gone.txt"), (State {QStringLiteral(" D"), std::nullopt, std::nullopt}));
    EXPECT_EQ(top->files.value("app/new/a.txt").code, QStringLiteral("??"));

    // With a subfolder as work root the paths are relative to that folder and not to the
    // repository. README.md and gone.txt lie above it and are left out.
    const auto inner = awaited(guardOf(repo.path(QStringLiteral("app"))).snapshot());
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->files.keys(), (QStringList {"new/a.txt", "new/b.txt", "src/x.ts"}));
}

TEST(DesignTurnGuardTest, AFolderOutsideAnyRepositoryHasNoSnapshot)
{
    QTemporaryDir plain;
    EXPECT_EQ(awaited(guardOf(plain.path()).snapshot()), std::nullopt);
    // A work root that does not exist gives no snapshot either, and throws nothing.
    EXPECT_EQ(awaited(guardOf(plain.filePath(QStringLiteral("missing"))).snapshot()), std::nullopt);
}

TEST(DesignTurnGuardTest, TheDesignFolderAndEveryDesignsCachesAreLeftOut)
{
    GuardRepository repo({});
    // Three of these stay. In third, sessions is a plain file and not a folder, so it is not taken
    // for a cache, while the file inside the sessions folder of other is.
    for (const char* path : {".mirovanti/design/landing/page.tsx", ".mirovanti/design/other/.shots/a.png",
                             ".mirovanti/design/other/.index/chunks.json", ".mirovanti/design/other/sessions/index.json",
                             ".mirovanti/design/.local/x", ".mirovanti/design/other/page.tsx",
                             ".mirovanti/design/third/sessions", "src/main.ts"})
        repo.put(QString::fromLatin1(path), "x");
    DesignTurnGuard guard = guardOf(repo.root());
    // The slash at the end keeps a neighbour such as landing-2 from matching the prefix.
    EXPECT_EQ(guard.designPrefix(), QStringLiteral(".mirovanti/design/landing/"));
    const auto snapshot = awaited(guard.snapshot());
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->files.keys(),
              (QStringList {".mirovanti/design/other/page.tsx", ".mirovanti/design/third/sessions", "src/main.ts"}));

    // A design folder elsewhere has no prefix below the work root. Neither has one that is the
    // work root itself, since its prefix would exclude the whole project.
    EXPECT_EQ(guardOf(repo.root(), QStringLiteral("/elsewhere/design")).designPrefix(), std::nullopt);
    EXPECT_EQ(guardOf(repo.root(), repo.root() + QStringLiteral("/")).designPrefix(), std::nullopt);
    // Without a prefix the landing files are ordinary project files, yet the caches below the
    // design folder stay excluded.
    EXPECT_FALSE(guardOf(repo.root(), QStringLiteral("/elsewhere/design")).isExcluded(QStringLiteral(".mirovanti/design/landing/a")));
    EXPECT_TRUE(guardOf(repo.root(), QStringLiteral("/elsewhere/design")).isExcluded(QStringLiteral(".mirovanti/design/.local/a")));
}

TEST(DesignTurnGuardTest, ComparingReadsEachCodeAsItsStatus)
{
    struct Case {
        const char* code;
        Status status;
    };
    // A D in either column means deleted, even after an A: AD was staged as new and then removed.
    // Otherwise an A counts in the first column, so A followed by M is added, while an A in the
    // second column reads as modified. Conflicts such as UU are modified too.
    const Case cases[] = {{"AD", Status::deleted}, {" D", Status::deleted}, {"DD", Status::deleted},
                          {"A ", Status::added},   {"AM", Status::added},   {" M", Status::modified},
                          {"MM", Status::modified}, {"UU", Status::modified}, {" A", Status::modified},
                          {"??", Status::untracked}};
    for (const Case& c : cases) {
        // A path missing from a snapshot is clean, so comparing with an empty one gives clean as
        // the before status.
        const DesignTurnDiff diff = DesignTurnGuard::compare({}, snapshotOf({{"f", c.code}}));
        ASSERT_EQ(diff.outside.size(), 1u) << c.code;
        EXPECT_EQ(diff.outside[0], (DesignTurnDiff::Entry {"f", Status::clean, c.status, Attribution::agent})) << c.code;
    }

    // What a path's absence from the second snapshot means depends on its first status. An
    // untracked or added file that is no longer listed is gone, so it is deleted. A modified one
    // matches the commit again, so it is clean. The file same is equal in both and gives no entry.
    const DesignTurnDiff diff = DesignTurnGuard::compare(
        snapshotOf({{"created", "??"}, {"fixed", " M"}, {"same", " M"}, {"added", "A "}}),
        snapshotOf({{"same", " M"}}));
    EXPECT_EQ(diff, DesignTurnDiff({{"added", Status::added, Status::deleted, Attribution::agent},
                                    {"created", Status::untracked, Status::deleted, Attribution::agent},
                                    {"fixed", Status::modified, Status::clean, Attribution::agent}}));
    EXPECT_TRUE(DesignTurnGuard::compare(snapshotOf({{"a", " M"}}), snapshotOf({{"a", " M"}})).isEmpty());
}

TEST(DesignTurnGuardTest, ASizeChangeUnderTheSameCodeIsListedButNotReverted)
{
    GuardRepository repo({{"notes.md", "one\n"}});
    repo.put(QStringLiteral("notes.md"), "two\n");
    DesignTurnGuard guard = guardOf(repo.root());
    const auto before = awaited(guard.snapshot());
    // The code stays the same while the size grows from 4 to 13 bytes, so the change shows up
    // without relying on the modification time.
    repo.put(QStringLiteral("notes.md"), "two and more\n");
    const auto after = awaited(guard.snapshot());
    ASSERT_TRUE(before && after);
    const DesignTurnDiff diff = DesignTurnGuard::compare(*before, *after);
    EXPECT_EQ(diff.outside, (std::vector<DesignTurnDiff::Entry> {{"notes.md", Status::modified, Status::modified, Attribution::agent}}));
    // Restoring would bring back the committed text and lose the edit made before the turn, so a
    // file already modified then is neither revertable nor uncertain.
    EXPECT_TRUE(diff.revertable.empty());
    EXPECT_TRUE(diff.uncertain.empty());
}

TEST(DesignTurnGuardTest, WritesComeFromTheWriteToolsAndTheShellFromBash)
{
    EngineTurnRecord record;
    // Files the engine recorded itself come first, and paths from the tool rows are added to them.
    record.changedFiles = {QStringLiteral("recorded.txt")};
    // Paths sit under different keys depending on the tool, and apply_patch holds several. Empty
    // strings, numbers and the bare string are skipped without dropping their neighbours. The Read
    // row does not write, and the last row is no tool call in spite of its name.
    const std::vector<HarnessItem> rows = {
        toolRow("Write", R"({"file_path":""})"),
        toolRow("Edit", R"({"file_path":"/w/edit.txt"})"),
        toolRow("NotebookEdit", R"({"notebook_path":"n.ipynb"})"),
        toolRow("apply_patch", R"({"changes":[{"path":"p1"},{"path":"p2"},{"path":""},{"path":3},"bare"]})"),
        toolRow("Write", R"({"path":7})"),
        toolRow("Read", R"({"file_path":"read.txt"})"),
        toolRow("Write", R"({"file_path":"not-a-tool-row"})", HarnessItem::Kind::assistant),
    };
    const DesignTurnWrites writes(record, rows);
    // Paths are kept as the tools gave them, absolute or relative. Making them comparable is left
    // to the guard.
    EXPECT_EQ(writes, (DesignTurnWrites({"recorded.txt", "/w/edit.txt", "n.ipynb", "p1", "p2"}, false)));
    // A shell command can write anywhere, so it sets the flag and adds no path of its own.
    EXPECT_TRUE(DesignTurnWrites(record, {toolRow("Bash", R"({"command":"ls"})")}).usedShell);
    EXPECT_EQ(DesignTurnWrites(record, {toolRow("Bash", R"({"command":"ls"})")}).paths, QSet<QString> {"recorded.txt"});
}

TEST(DesignTurnGuardTest, AttributionMatchesWritesThroughLinksAndDropsOrMarksTheRest)
{
    QTemporaryDir place;
    // One level below the temporary folder, which leaves room for a link and a similarly named
    // neighbour beside it.
    const QString root = place.filePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/src")));
    const QString link = place.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(root, link));
    DesignTurnGuard guard = guardOf(root);

    const DesignTurnDiff diff({{"README.md", Status::clean, Status::modified, Attribution::agent},
                               {"src/a.ts", Status::clean, Status::modified, Attribution::agent},
                               {"x", Status::clean, Status::untracked, Attribution::agent}});
    // The first path reaches src/a.ts through the link and the third loses its dot, so both match.
    // The second leaves the work root and must not be taken for the entry x inside it.
    const DesignTurnWrites writes({link + QStringLiteral("/src/a.ts"), QStringLiteral("../x"), QStringLiteral("./README.md")},
                                  false);
    // No shell was used, so x cannot come from this turn and is dropped.
    EXPECT_EQ(guard.attributed(diff, writes),
              DesignTurnDiff({{"README.md", Status::clean, Status::modified, Attribution::agent},
                              {"src/a.ts", Status::clean, Status::modified, Attribution::agent}}));

    // With a shell the two unmatched files may be the turn's after all, so they are kept and
    // marked uncertain. Only src/a.ts is known to be written.
    const DesignTurnDiff shell = guard.attributed(diff, DesignTurnWrites({QStringLiteral("src/a.ts")}, true));
    EXPECT_EQ(shell.revertable.size(), 1u);
    EXPECT_EQ(shell.uncertain.size(), 2u);

    EXPECT_EQ(guard.relativePath(QStringLiteral("../x")), std::nullopt);
    // The work root itself is not a path below it.
    EXPECT_EQ(guard.relativePath(root), std::nullopt);
    EXPECT_EQ(guard.relativePath(root + QStringLiteral("/a/../b.txt")), QStringLiteral("b.txt"));
    // The folder name begins with work, so comparing the text without a separator would wrongly
    // place it inside.
    EXPECT_EQ(guard.relativePath(place.filePath(QStringLiteral("workshop/b.txt"))), std::nullopt);
}

TEST(DesignTurnGuardTest, RevertRestoresTrackedFilesAndRemovesCreatedOnes)
{
    GuardRepository repo({{"README.md", "hello\n"}, {"gone.txt", "keep me\n"}, {"other.txt", "other\n"}});
    DesignTurnGuard guard = guardOf(repo.root());
    // Taken while the repository is clean, so every change below starts from clean and can qualify
    // for a revert.
    const auto before = awaited(guard.snapshot());
    ASSERT_TRUE(before);

    repo.put(QStringLiteral("README.md"), "agent was here\n");
    QFile::remove(repo.path(QStringLiteral("gone.txt")));
    repo.put(QStringLiteral("made.txt"), "new\n");
    repo.put(QStringLiteral("staged.txt"), "staged\n");
    // A staged new file is the harder case: deleting it from disk is not enough, as the index
    // would still list it.
    repo.git({"add", "staged.txt"});
    repo.put(QStringLiteral("other.txt"), "someone else\n");
    const auto after = awaited(guard.snapshot());
    ASSERT_TRUE(after);

    // The shell flag keeps other.txt in the diff as uncertain, since no write names it. The staged
    // file is given by its absolute path and still matches.
    const DesignTurnDiff diff = guard.attributed(
        DesignTurnGuard::compare(*before, *after),
        DesignTurnWrites({"README.md", "gone.txt", "made.txt", repo.path(QStringLiteral("staged.txt"))}, true));
    ASSERT_EQ(diff.revertable.size(), 4u);
    ASSERT_EQ(diff.uncertain.size(), 1u);

    // The second argument names the uncertain files to include. Revertable ones are restored
    // without being named.
    EXPECT_EQ(revertFailure(guard.revert(diff, {})), QString());
    EXPECT_EQ(repo.read(QStringLiteral("README.md")), QByteArray("hello\n"));
    EXPECT_EQ(repo.read(QStringLiteral("gone.txt")), QByteArray("keep me\n"));
    EXPECT_FALSE(repo.exists(QStringLiteral("made.txt")));
    EXPECT_FALSE(repo.exists(QStringLiteral("staged.txt")));
    // Uncertain and not chosen: left as it was.
    EXPECT_EQ(repo.read(QStringLiteral("other.txt")), QByteArray("someone else\n"));
    // Also proves that staged.txt has left the index, because it would otherwise be listed as
    // added and deleted.
    EXPECT_EQ(awaited(guard.snapshot())->files.keys(), QStringList {"other.txt"});

    // The same diff can be reverted again: files already restored or removed cause no failure.
    EXPECT_EQ(revertFailure(guard.revert(diff, {QStringLiteral("other.txt")})), QString());
    EXPECT_EQ(repo.read(QStringLiteral("other.txt")), QByteArray("other\n"));
}

TEST(DesignTurnGuardTest, RevertRefusesPathsOutsideAndFoldersAndCollectsEveryFailure)
{
    QTemporaryDir outside;
    // Named x so that folder/x leads to it once folder has been replaced by a link to this place.
    const QString bait = outside.filePath(QStringLiteral("x"));
    {
        QFile file(bait);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("outside");
    }
    GuardRepository repo({});
    repo.put(QStringLiteral("folder/inside.txt"), "x");
    DesignTurnGuard guard = guardOf(repo.root());
    // Reverting a created file means deleting it, which makes these entries the ones that could do
    // damage outside the project.
    const auto created = [](const char* path) {
        return DesignTurnDiff::Entry {path, Status::clean, Status::untracked, Attribution::agent};
    };

    // One bad path does not stop the others. Failures are gathered into a single message with a
    // count and a line for each path.
    EXPECT_EQ(revertFailure(guard.revert(DesignTurnDiff({created("../x"), created("/x")}), {})),
              QStringLiteral("Could not revert 2 files:\n../x: not a path inside the project\n/x: not a path inside the project"));
    EXPECT_TRUE(QFile::exists(bait));

    // A file that is already gone counts as reverted, so one failure is reported. The folder stays
    // because removing it would take files the entry does not name.
    EXPECT_EQ(revertFailure(guard.revert(DesignTurnDiff({created("folder"), created("already-gone")}), {})),
              QStringLiteral("Could not revert 1 file:\nfolder: is a folder, left in place"));
    EXPECT_TRUE(repo.exists(QStringLiteral("folder/inside.txt")));

    // A folder swapped for a link after the snapshot never leads outside.
    ASSERT_TRUE(QDir(repo.path(QStringLiteral("folder"))).removeRecursively());
    ASSERT_TRUE(QFile::link(outside.path(), repo.path(QStringLiteral("folder"))));
    // The text of the path looks harmless, so the check has to resolve links at the time of the
    // revert.
    EXPECT_EQ(revertFailure(guard.revert(DesignTurnDiff({created("folder/x")}), {})),
              QStringLiteral("Could not revert 1 file:\nfolder/x: not a path inside the project"));
    EXPECT_TRUE(QFile::exists(bait));
}

TEST(DesignTurnGuardTest, AFileNamedLikeAPatternIsRestoredAlone)
{
    GuardRepository repo({{":(glob)**", "pattern\n"}, {"a.txt", "a\n"}});
    // Git reads this name as a pattern that matches all files unless it is told to take paths
    // literally.
    repo.put(QStringLiteral(":(glob)**"), "changed\n");
    // The witness: a restore by pattern would overwrite this edit too.
    repo.put(QStringLiteral("a.txt"), "keep this edit\n");
    DesignTurnGuard guard = guardOf(repo.root());
    const DesignTurnDiff diff({{":(glob)**", Status::clean, Status::modified, Attribution::agent}});
    EXPECT_EQ(revertFailure(guard.revert(diff, {})), QString());
    EXPECT_EQ(repo.read(QStringLiteral(":(glob)**")), QByteArray("pattern\n"));
    EXPECT_EQ(repo.read(QStringLiteral("a.txt")), QByteArray("keep this edit\n"));
}

TEST(DesignTurnGuardTest, AGitFailureNamesThePathAndGitsOwnWords)
{
    GuardRepository repo({});
    DesignTurnGuard guard = guardOf(repo.root());
    // The modified status leads to a restore from the commit, where git has no such file and so
    // reports an error.
    const QString failure = revertFailure(
        guard.revert(DesignTurnDiff({{"never-tracked.txt", Status::clean, Status::modified, Attribution::agent}}), {}));
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Could not revert 1 file:\nnever-tracked.txt: "))) << failure.toStdString();
    EXPECT_TRUE(failure.contains(QStringLiteral("never-tracked.txt"), Qt::CaseSensitive));
    // Git ends its messages with a newline, which must be trimmed before the text goes into the
    // failure.
    EXPECT_FALSE(failure.endsWith(QLatin1Char('\n')));
}
