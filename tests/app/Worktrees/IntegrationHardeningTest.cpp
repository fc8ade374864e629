/*
 * Takes an EngineWorkspace through its whole round trip on a real git project: prepare a checkout,
 * edit it, read its changes, integrate them into the project and remove the checkout. One suite
 * repeats this under plain and unfriendly git settings. The recovery tests make the record's write
 * fail, provoke a conflict, and hand one folder back and forth between EngineWorkspace and
 * WorktreeService. What links these steps is the folder's workspace.json, whose baseline decides
 * what still counts as a change.
 */
#include "tests/app/Worktrees/WorktreeFixture.h"

#include "core/Workspace/WorktreeService.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// A PNG-like file that is not text: bytes git treats as binary.
QByteArray picture(char fill)
{
    // The explicit length is needed because the header holds NUL bytes: without it the array would
    // end after the first 8 bytes. The result is 16 + 300 + 1 = 317 bytes.
    QByteArray bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    bytes.append(QByteArray(300, fill));
    bytes.append('\0');
    return bytes;
}

// The person's git settings that would change what diff prints or what
// apply does, when asked for.
struct PersonsGitConfig {
    explicit PersonsGitConfig(bool hostile)
    {
        if (!hostile)
            return;
        QFile attributes(home() + "/git-attributes");
        EXPECT_TRUE(attributes.open(QIODevice::WriteOnly));
        attributes.write("*.txt diff=shout\n");
        QFile config(home() + "/.gitconfig");
        EXPECT_TRUE(config.open(QIODevice::WriteOnly));
        // Each setting would spoil a patch that honoured it: forced colour adds escape codes,
        // noprefix drops the a/ and b/ that git apply strips by default, the textconv replaces the
        // real text of .txt files, and whitespace=fix trims trailing blanks while applying.
        config.write("[color]\n\tui = always\n[diff]\n\tnoprefix = true\n[diff \"shout\"]\n\ttextconv = tr a-z A-Z\n"
                     "[apply]\n\twhitespace = fix\n[core]\n\tattributesFile = "
                     + (home() + "/git-attributes").toUtf8() + "\n");
    }
    ~PersonsGitConfig()
    {
        QFile::remove(home() + "/.gitconfig");
        QFile::remove(home() + "/git-attributes");
    }
};

// Makes only the write of workspace.json fail, while other writes go on to the saved writer. The
// replacement captures this, so the object must stay where it was built; its destructor puts the
// saved writer back.
struct FailingRecord {
    FailingRecord()
        : saved(EngineWorkspace::steps().writeFile)
    {
        EngineWorkspace::steps().writeFile = [this](const QString& path, const QByteArray& bytes) {
            if (path.endsWith("/workspace.json"))
                throw EngineWorkspace::Failure(QStringLiteral("record not written"));
            saved(path, bytes);
        };
    }
    ~FailingRecord() { EngineWorkspace::steps().writeFile = saved; }
    WorktreeSteps::FileWriter saved;
};

class IntegrationHardening : public WorktreeFixture, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        WorktreeFixture::SetUp();
        writeFile(projectPath() + "/picture.png", picture('a'));
        writeFile(projectPath() + "/gone.txt", "to delete\n");
        // Committed with the rest so that the later rename and deletion act on tracked files.
        writeFile(projectPath() + "/old-name.txt", "renamed content\nthat stays the same\n");
        commitAll("more");
    }
};

} // namespace

TEST_P(IntegrationHardening, EveryKindOfChangeArrivesWhateverThePersonsGitSettings)
{
    // Written before prepare, so that git runs with these settings from the first step on, and
    // declared first so that it is removed last.
    const PersonsGitConfig config(GetParam());
    const EngineWorkspace workspace = EngineWorkspace::prepare(projectPath(), dir.path() + "/engine/I/workspace");
    const QString checkout = workspace.path;
    writeFile(checkout + "/a.txt", "one\nedited with trailing blanks  \n");
    writeFile(checkout + "/picture.png", picture('b'));
    QFile::remove(checkout + "/gone.txt");
    QFile::rename(checkout + "/old-name.txt", checkout + "/new-name.txt");
    writeFile(checkout + "/a b.txt", "spaced\n");
    writeFile(checkout + "/line\nbreak.txt", "broken\n");
    // The worker commits part of it in its worktree.
    git({"add", "a.txt", "picture.png"}, checkout);
    // Leaves the work half committed and half loose: a.txt and the picture are in a commit, while
    // the deletion, the rename and the new files are not. The changes have to cover both halves.
    // The identity is given here so that the commit needs none from the settings.
    git({"-c", "user.name=Worker", "-c", "user.email=w@example.invalid", "commit", "-q", "-m", "part"}, checkout);

    const EngineWorkspace::Changes changes = workspace.changes();
    QStringList files = changes.files;
    files.sort();
    // A rename counts as two files, the old name and the new one. "a b.txt" sorts before "a.txt"
    // because a space is a lower character than a dot.
    EXPECT_EQ(files, QStringList({"a b.txt", "a.txt", "gone.txt", "line\nbreak.txt", "new-name.txt", "old-name.txt",
                                  "picture.png"}));
    EXPECT_FALSE(changes.patch.contains("\x1b[")) << "no colour in the patch";

    // Kept byte for byte, since even a refresh of the index that stages nothing would rewrite it.
    const QByteArray index = readFile(projectPath() + "/.git/index");
    const EngineWorkspace integrated = workspace.integrate();
    EXPECT_EQ(readFile(projectPath() + "/picture.png"), picture('b'));
    EXPECT_EQ(readFile(projectPath() + "/a.txt"), "one\nedited with trailing blanks  \n") << "whitespace kept as is";
    EXPECT_FALSE(QFileInfo::exists(projectPath() + "/gone.txt"));
    EXPECT_FALSE(QFileInfo::exists(projectPath() + "/old-name.txt"));
    EXPECT_EQ(readFile(projectPath() + "/new-name.txt"), "renamed content\nthat stays the same\n");
    EXPECT_EQ(readFile(projectPath() + "/a b.txt"), "spaced\n");
    EXPECT_EQ(readFile(projectPath() + "/line\nbreak.txt"), "broken\n");
    EXPECT_EQ(readFile(projectPath() + "/.git/index"), index) << "nothing staged in the parent";
    EXPECT_EQ(git({"cat-file", "-t", integrated.baseline}), "tree");
    // The new baseline is the tree that changes() reported, not a commit, so comparing the
    // checkout with it again finds nothing.
    EXPECT_EQ(integrated.baseline, changes.tree);
    EXPECT_TRUE(integrated.changes().files.isEmpty());

    // The removal's backup patch is made the same way and applies too.
    writeFile(checkout + "/a.txt", "one\nlater\n");
    const auto kept = EngineWorkspace::remove(dir.path() + "/engine/I/workspace");
    ASSERT_TRUE(kept);
    // The project already holds the integrated a.txt, so the patch fits only if it starts from the
    // new baseline. With --check nothing is written.
    git({"apply", "--check", *kept});
}

INSTANTIATE_TEST_SUITE_P(Settings, IntegrationHardening, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "HostileGitConfig" : "PlainGitConfig";
                         });

using IntegrationRecovery = WorktreeFixture;

TEST_F(IntegrationRecovery, AnAppliedPatchWhoseRecordFailedIsRecordedNextTime)
{
    EngineWorkspace workspace = EngineWorkspace::prepare(projectPath(), dir.path() + "/engine/R/workspace");
    writeFile(workspace.path + "/a.txt", "one\ntwo\n");
    {
        // The scope ends before the retry, which therefore runs with the real writer again.
        FailingRecord failing;
        EXPECT_THROW(workspace.integrate(), EngineWorkspace::Failure);
    }
    EXPECT_EQ(readFile(projectPath() + "/a.txt"), "one\ntwo\n") << "the apply went through";
    // This workspace still carries the old baseline, although the project already has its change.
    // Integration has to recognise that and only move the baseline forward.
    const EngineWorkspace recorded = workspace.integrate();
    EXPECT_NE(recorded.baseline, workspace.baseline);
    EXPECT_EQ(readFile(projectPath() + "/a.txt"), "one\ntwo\n") << "not applied twice";
    EXPECT_EQ(EngineWorkspace::prepare(projectPath(), dir.path() + "/engine/R/workspace"), recorded);

    // A real conflict still fails with git's message and changes nothing.
    writeFile(recorded.path + "/a.txt", "one\nthree\n");
    // The worker's patch turns "two" into "three", but the project's line now reads "mine", so
    // there is nothing for it to match.
    writeFile(projectPath() + "/a.txt", "one\nmine\n");
    try {
        recorded.integrate();
        FAIL() << "a conflict is refused";
    } catch (const EngineWorkspace::Failure& failure) {
        EXPECT_TRUE(failure.message().contains("patch does not apply")) << failure.message().toStdString();
    }
    EXPECT_EQ(readFile(projectPath() + "/a.txt"), "one\nmine\n");
    EXPECT_EQ(readFile(recorded.path + "/a.txt"), "one\nthree\n");
    EXPECT_EQ(EngineWorkspace::prepare(projectPath(), dir.path() + "/engine/R/workspace").baseline, recorded.baseline);
}

TEST_F(IntegrationRecovery, EitherFaceTakesUpTheOthersWorkspace)
{
    const QString folder = dir.path() + "/engine/B/workspace";
    const EngineWorkspace app = EngineWorkspace::prepare(projectPath(), folder);
    QFuture<Worktree> reused = WorktreeService::prepare(projectPath(), folder);
    ASSERT_TRUE(finished(reused));
    EXPECT_EQ(reused.result(), app);

    writeFile(app.path + "/a.txt", "one\nfrom core\n");
    QFuture<Worktree> integrated = WorktreeService::integrate(reused.result());
    ASSERT_TRUE(finished(integrated));
    EXPECT_EQ(readFile(projectPath() + "/a.txt"), "one\nfrom core\n");
    // Prepared again rather than reusing app, which still holds the baseline from before the
    // integration.
    const EngineWorkspace again = EngineWorkspace::prepare(projectPath(), folder);
    EXPECT_EQ(again.baseline, integrated.result().baseline) << "the app face reads the core face's record";

    writeFile(app.path + "/b.txt", "from app\n");
    const EngineWorkspace appIntegrated = again.integrate();
    QFuture<Worktree> seen = WorktreeService::prepare(projectPath(), folder);
    ASSERT_TRUE(finished(seen));
    EXPECT_EQ(seen.result(), appIntegrated);
    EXPECT_EQ(readFile(projectPath() + "/b.txt"), "from app\n");
}
