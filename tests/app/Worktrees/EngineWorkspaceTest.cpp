/*
 * Takes a workspace through its life against a Git project in a temporary folder: prepare makes an
 * isolated checkout, edits go into it, changes lists them, integrate carries them back to the
 * project, and remove takes the checkout away. The project is checked along the way, because the
 * person's files, index and HEAD must survive what happens in the checkout. The folder given to
 * prepare holds the checkout and workspace.json, and remove takes that same folder. Refusals
 * arrive as EngineWorkspace::Failure.
 */
#include "tests/app/Worktrees/WorktreeFixture.h"

using namespace mirovanti;
using namespace mirovanti::test;

using EngineWorkspaceTest = WorktreeFixture;

TEST_F(EngineWorkspaceTest, TheWorktreeStartsFromWhatThePersonSeesAndTouchesNothingOfTheirs)
{
    // Three kinds of file meet here: a staged edit, an untracked file and an ignored one. The
    // first two are what the person sees and must reach the checkout.
    writeFile(projectPath() + "/a.txt", "one\nedited\n");
    writeFile(projectPath() + "/new.txt", "untracked\n");
    writeFile(projectPath() + "/.env", "SECRET=1\n");
    git({"add", "a.txt"});
    const QString statusBefore = git({"status", "--porcelain"});
    const QString headBefore = git({"rev-parse", "HEAD"});
    const QString folder = dir.path() + "/engine/W/workspace";
    const EngineWorkspace workspace = EngineWorkspace::prepare(projectPath(), folder);
    EXPECT_EQ(workspace.path, folder + "/checkout");
    EXPECT_EQ(readFile(workspace.path + "/a.txt"), "one\nedited\n");
    EXPECT_EQ(readFile(workspace.path + "/new.txt"), "untracked\n");
    EXPECT_FALSE(QFileInfo::exists(workspace.path + "/.env")) << "ignored files stay out";
    EXPECT_EQ(git({"status", "--porcelain"}), statusBefore);
    EXPECT_EQ(git({"rev-parse", "HEAD"}), headBefore);
    EXPECT_EQ(git({"stash", "list"}), "");
    // Preparing again returns the record without a new snapshot.
    writeFile(projectPath() + "/later.txt", "x");
    // later.txt exists by now, so a fresh snapshot would carry it into the checkout. The equal
    // result and the missing file together show that the stored record was used.
    EXPECT_EQ(EngineWorkspace::prepare(projectPath(), folder), workspace);
    EXPECT_FALSE(QFileInfo::exists(workspace.path + "/later.txt"));
    QFile record(folder + "/workspace.json");
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    EXPECT_EQ(parseJson(record.readAll()).value("record", ""), QUrl::fromLocalFile(folder + "/workspace.json").toString().toStdString());
}

TEST_F(EngineWorkspaceTest, AProjectInASubfolderWorksInTheSameSubfolder)
{
    writeFile(projectPath() + "/app/main.c", "int main;\n");
    commitAll("app");
    const EngineWorkspace workspace =
        EngineWorkspace::prepare(projectPath() + "/app", dir.path() + "/engine/S/workspace");
    EXPECT_EQ(workspace.workingPath(), workspace.path + "/app");
    writeFile(workspace.workingPath() + "/main.c", "int main(void);\n");
    const EngineWorkspace::Changes changes = workspace.changes();
    // Changed paths count from the repository root, not from the working subfolder.
    EXPECT_EQ(changes.files, QStringList({"app/main.c"}));
    workspace.integrate();
    EXPECT_EQ(readFile(projectPath() + "/app/main.c"), "int main(void);\n");
}

TEST_F(EngineWorkspaceTest, IntegrationAppliesOnlyWhatIsNewAndRefusesAnOverlap)
{
    EngineWorkspace workspace = EngineWorkspace::prepare(projectPath(), dir.path() + "/engine/I/workspace");
    EXPECT_EQ(workspace.integrate(), workspace) << "nothing changed, nothing written";
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/engine/I/workspace/changes.patch"));
    writeFile(workspace.path + "/a.txt", "one\ntwo\n");
    writeFile(workspace.path + "/name with space.txt", "s\n");
    // The result is assigned back because it carries the moved baseline; changes() below then
    // lists b.txt and no longer the two files integrated here.
    workspace = workspace.integrate();
    EXPECT_EQ(readFile(projectPath() + "/a.txt"), "one\ntwo\n");
    EXPECT_EQ(readFile(projectPath() + "/name with space.txt"), "s\n");
    writeFile(workspace.path + "/b.txt", "b\n");
    EXPECT_EQ(workspace.changes().files, QStringList({"b.txt"})) << "the baseline moved past the first integration";
    // The person changed the same line meanwhile: git's check refuses, the parent stays.
    writeFile(workspace.path + "/a.txt", "one\nthree\n");
    writeFile(projectPath() + "/a.txt", "one\nmine\n");
    EXPECT_THROW(workspace.integrate(), EngineWorkspace::Failure);
    EXPECT_EQ(readFile(projectPath() + "/a.txt"), "one\nmine\n");
    // b.txt alone would have applied without conflict, so its absence shows that a refused
    // integration writes nothing at all.
    EXPECT_FALSE(QFileInfo::exists(projectPath() + "/b.txt"));
}

TEST_F(EngineWorkspaceTest, RemovalKeepsUnintegratedWorkAndSecretsThenLeavesNothing)
{
    const QString folder = dir.path() + "/engine/R/workspace";
    const EngineWorkspace workspace = EngineWorkspace::prepare(projectPath(), folder);
    writeFile(workspace.path + "/a.txt", "one\nunsaved idea\n");
    writeFile(workspace.path + "/.env", "TOKEN=x\n");
    writeFile(workspace.path + "/build/out.o", "binary");
    const auto kept = EngineWorkspace::remove(folder);
    ASSERT_TRUE(kept);
    // The patch lies in artifacts beside the workspace folder, so it outlives that folder.
    EXPECT_TRUE(kept->startsWith(dir.path() + "/engine/R/artifacts/unintegrated-"));
    EXPECT_TRUE(readFile(*kept).contains("+unsaved idea"));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(worktrees(), QStringList({QFileInfo(projectPath()).canonicalFilePath()}));
    const QStringList secrets = QDir(dir.path() + "/engine/R/artifacts/ignored-secrets").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // The name of the secrets' subfolder is not known in advance, so it is looked up; the
    // assertion keeps first() from running on an empty list.
    ASSERT_EQ(secrets.size(), 1);
    const QString secret = dir.path() + "/engine/R/artifacts/ignored-secrets/" + secrets.first() + "/.env";
    EXPECT_EQ(readFile(secret), "TOKEN=x\n");
    // Qt reports the rights of the owner and of the current user separately. Here they are the
    // same account, so mode 0600 shows as four flags.
    EXPECT_EQ(QFileInfo(secret).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(EngineWorkspace::remove(folder), std::nullopt) << "a second removal finds nothing";
}

TEST_F(EngineWorkspaceTest, RefusalsOfPreparationAndRemoval)
{
    const QString plain = dir.path() + "/plain";
    QDir().mkpath(plain);
    try {
        EngineWorkspace::prepare(plain, dir.path() + "/engine/P/workspace");
        FAIL() << "a folder without a repository has no worktree";
    } catch (const EngineWorkspace::Failure& failure) {
        EXPECT_EQ(failure.message(), "Helper agents need a Git repository with a commit so their edits can be "
                                     "isolated. This project was not changed.");
    }
    const QString real = dir.path() + "/engine/L/workspace";
    EngineWorkspace::prepare(projectPath(), real);
    QFile::link(real, dir.path() + "/linked");
    try {
        EngineWorkspace::remove(dir.path() + "/linked");
        FAIL() << "a link is refused";
    } catch (const EngineWorkspace::Failure& failure) {
        EXPECT_EQ(failure.message(), "Workspace cleanup refused a symbolic link: " + dir.path() + "/linked");
    }
    EXPECT_TRUE(QFileInfo::exists(real + "/checkout/a.txt"));
    // The record stays while the checkout goes. prepare must then fail instead of quietly making a
    // new checkout, whereas remove still clears the folder and, with nothing to keep, returns
    // nullopt.
    QDir(real + "/checkout").removeRecursively();
    try {
        EngineWorkspace::prepare(projectPath(), real);
        FAIL() << "a worktree deleted by hand is missing";
    } catch (const EngineWorkspace::Failure& failure) {
        EXPECT_EQ(failure.message(), "The isolated workspace is missing. Recover its changes before starting this "
                                     "agent again.");
    }
    EXPECT_EQ(EngineWorkspace::remove(real), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(real));
}

TEST_F(EngineWorkspaceTest, GitFailuresSayWhatFailed)
{
    try {
        // With -q, rev-parse prints nothing for a missing ref and exits with 1, so the message has
        // just the subcommand and the exit code.
        EngineWorkspace::git({"rev-parse", "--verify", "-q", "no-such-ref"}, projectPath());
        FAIL();
    } catch (const EngineWorkspace::Failure& failure) {
        EXPECT_EQ(failure.message(), "git rev-parse failed (1).");
    }
    // A GIT_DIR that reached git would make rev-parse fail. The variable belongs to the whole test
    // process, so it is unset again for later tests.
    qputenv("GIT_DIR", "/nonexistent");
    EXPECT_EQ(git({"rev-parse", "--is-inside-work-tree"}), "true") << "the program's own GIT_ variables never reach git";
    qunsetenv("GIT_DIR");
}
