/*
 * Covers the two ways EngineWorkspace::prepare makes a checkout: from a given hand-off commit,
 * checked out exactly, or from a snapshot of the project as it stands. Both end by writing
 * workspace.json, and when that write fails the worktree is taken away again so that a second try
 * can start. FailingWrites provokes this by replacing the file writer in the shared
 * EngineWorkspace::steps(), and failureOf turns an exception into text to compare. The listing of
 * ignored secrets is tested here as well.
 */
#include "tests/app/Worktrees/WorktreeFixture.h"

using namespace mirovanti;
using namespace mirovanti::test;

using HandOffPreparation = WorktreeFixture;

namespace {

// Gives the text of a std::exception thrown by the step, or an empty string if it returns
// normally, so a missing refusal fails the comparison with the expected message.
QString failureOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// Makes every write of a file named `name` fail, until the test ends.
struct FailingWrites {
    explicit FailingWrites(const QString& name)
        : saved(EngineWorkspace::steps().writeFile)
    {
        // The lambda holds `this`, so the object must stay where it is until its destructor puts
        // the saved writer back. Files with other names go through to that writer.
        EngineWorkspace::steps().writeFile = [this, name](const QString& path, const QByteArray& bytes) {
            if (QFileInfo(path).fileName() == name)
                throw EngineWorkspace::Failure(QStringLiteral("disk full"));
            saved(path, bytes);
        };
    }
    ~FailingWrites() { EngineWorkspace::steps().writeFile = saved; }
    WorktreeSteps::FileWriter saved;
};

} // namespace

TEST_F(HandOffPreparation, AHandOffCommitIsCheckedOutExactlyAndDetached)
{
    writeFile(projectPath() + "/a.txt", "one\ntwo\n");
    commitAll("second");
    const QString commit = git({"rev-parse", "HEAD"});
    // An annotated tag records who made it, so an identity is passed for this one command.
    git({"-c", "user.name=Test", "-c", "user.email=test@example.invalid", "tag", "-a", "-m", "hand-off", "handed"});
    const QString tag = git({"rev-parse", "handed"});
    ASSERT_NE(tag, commit) << "an annotated tag is an object of its own";
    writeFile(projectPath() + "/a.txt", "uncommitted\n");
    writeFile(projectPath() + "/loose.txt", "untracked\n");

    for (const QString& given : {commit, tag}) {
        // The first six digits of the given id keep the folders of the two rounds apart.
        const QString folder = dir.path() + "/engine/" + given.left(6) + "/workspace";
        const EngineWorkspace workspace = EngineWorkspace::prepare(projectPath(), folder, given);
        EXPECT_EQ(workspace.baseline, commit) << "the tag is peeled to its commit";
        EXPECT_EQ(workspace.path, folder + "/checkout");
        EXPECT_EQ(git({"rev-parse", "HEAD"}, workspace.path), commit);
        // For a detached HEAD git prints the word HEAD here; on a branch it would print the branch
        // name.
        EXPECT_EQ(git({"rev-parse", "--abbrev-ref", "HEAD"}, workspace.path), "HEAD") << "detached";
        EXPECT_EQ(readFile(workspace.path + "/a.txt"), "one\ntwo\n") << "the person's uncommitted work stays out";
        EXPECT_FALSE(QFileInfo::exists(workspace.path + "/loose.txt"));
        EXPECT_EQ(EngineWorkspace::fromJson(JsonDecoder(parseJson(readFile(folder + "/workspace.json")))), workspace);
    }
}

TEST_F(HandOffPreparation, RefusalsLeaveNothingBehind)
{
    const QString commit = git({"rev-parse", "HEAD"});
    struct Case {
        QString commit;
        QString why;
    };
    // The blank plus 39 digits makes 40 characters, so a check of the length alone would let it
    // through. The line break comes after a complete id, where a pattern ending in $ may still
    // match.
    for (const Case& refused : {Case {commit.toUpper(), "upper case"}, Case {commit.left(7), "abbreviated"},
                                Case {" " + commit.left(39), "a leading blank"}, Case {commit + "\n", "a line break"}}) {
        const QString folder = dir.path() + "/engine/bad/workspace";
        EXPECT_EQ(failureOf([&] { EngineWorkspace::prepare(projectPath(), folder, refused.commit); }),
                  "Invalid hand-off commit.")
            << refused.why.toStdString();
        // Not even the parent folder exists, so the id is checked before anything is created.
        EXPECT_FALSE(QFileInfo::exists(dir.path() + "/engine/bad")) << refused.why.toStdString();
    }

    const QString taken = dir.path() + "/engine/T/workspace";
    const EngineWorkspace first = EngineWorkspace::prepare(projectPath(), taken);
    const QByteArray record = readFile(taken + "/workspace.json");
    // An existing record is returned when no commit is given, as the call below shows, but with a
    // commit it is an error: the old checkout need not be at that commit.
    EXPECT_EQ(failureOf([&] { EngineWorkspace::prepare(projectPath(), taken, commit); }),
              "This thread already has a workspace.");
    EXPECT_EQ(readFile(taken + "/workspace.json"), record);
    EXPECT_EQ(EngineWorkspace::prepare(projectPath(), taken), first) << "the old workspace is untouched";

    // Forty lower-case hex digits pass the check of the form, so it is git that refuses this id.
    const QString unknown = QString(40, QLatin1Char('d'));
    const QString message =
        failureOf([&] { EngineWorkspace::prepare(projectPath(), dir.path() + "/engine/U/workspace", unknown); });
    EXPECT_TRUE(message.contains("unknown revision")) << message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/engine/U/workspace/checkout"));

    const QString plain = dir.path() + "/plain";
    QDir().mkpath(plain);
    EXPECT_TRUE(failureOf([&] { EngineWorkspace::prepare(plain, dir.path() + "/engine/N/workspace", commit); })
                    .contains("not a git repository"))
        << "git's own message, not the snapshot preparation's";
}

TEST_F(HandOffPreparation, AnUnwritableRecordTakesTheWorktreeAwayAgain)
{
    const QString commit = git({"rev-parse", "HEAD"});
    const QStringList before = worktrees();
    const QString folder = dir.path() + "/engine/W/workspace";
    {
        // The inner scope ends the replacement, so the second prepare below writes with the real
        // writer.
        FailingWrites failing("workspace.json");
        EXPECT_EQ(failureOf([&] { EngineWorkspace::prepare(projectPath(), folder, commit); }), "disk full");
    }
    EXPECT_EQ(worktrees(), before);
    EXPECT_FALSE(QFileInfo::exists(folder + "/checkout"));
    EXPECT_EQ(EngineWorkspace::prepare(projectPath(), folder, commit).baseline, commit) << "a second try starts afresh";
}

TEST_F(HandOffPreparation, IgnoredSecretsAreListedFilesInGitsOrder)
{
    // The patterns ignore more than secrets: build/out.o is ignored but does not belong in the
    // list, while notes.txt is not ignored at all.
    writeFile(projectPath() + "/.gitignore", "build/\n.env*\n*.pem\n*.key\nnested/\n");
    writeFile(projectPath() + "/.env", "TOKEN=1\n");
    writeFile(projectPath() + "/certs/server.pem", "PEM\n");
    writeFile(projectPath() + "/build/out.o", "binary");
    writeFile(projectPath() + "/notes.txt", "not ignored\n");
    // An ignored repository of its own is listed as a folder, which is dropped.
    QDir().mkpath(projectPath() + "/.env.repo");
    git({"init", "-q"}, projectPath() + "/.env.repo");
    EXPECT_EQ(EngineWorkspace::ignoredSecrets(projectPath()), QStringList({".env", "certs/server.pem"}));
    // The raw listing shows that the folder was really offered, with a trailing slash, and that
    // ignoredSecrets dropped it.
    const QStringList listed = WorktreeSteps::nulSeparated(EngineWorkspace::git(WorktreeSteps::secretListing(), projectPath()));
    EXPECT_TRUE(listed.contains(".env.repo/")) << "git itself lists the folder";
}

TEST_F(HandOffPreparation, ASnapshotPreparationTouchesNothingOfThePersonsAndRecordsFiveKeys)
{
    writeFile(projectPath() + "/a.txt", "one\nedited\n");
    git({"add", "a.txt"});
    writeFile(projectPath() + "/.git/hooks/post-checkout", "#!/bin/sh\ntouch \"$HOME/hook-ran\"\n");
    // Git skips a hook that is not executable, so without this the check for hook-ran would pass
    // even with hooks on.
    QFile::setPermissions(projectPath() + "/.git/hooks/post-checkout",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Comparing the bytes of the index is stricter than comparing the status: a mere rewrite of
    // its cached file data would show too.
    const QByteArray index = readFile(projectPath() + "/.git/index");
    const QString head = git({"rev-parse", "HEAD"});
    const QString folder = dir.path() + "/engine/S/workspace";
    const EngineWorkspace workspace = EngineWorkspace::prepare(projectPath(), folder);

    // rev-list prints the commit followed by its parents, so this proves that HEAD is the
    // snapshot's one parent.
    EXPECT_EQ(git({"rev-list", "--parents", "-n", "1", workspace.baseline}), workspace.baseline + " " + head);
    EXPECT_EQ(git({"log", "-1", "--format=%B", workspace.baseline}), "Mirovanti isolated workspace snapshot");
    EXPECT_EQ(git({"log", "-1", "--format=%an <%ae>", workspace.baseline}), "Mirovanti <workspace@mirovanti.invalid>");
    EXPECT_EQ(git({"for-each-ref", "--contains", workspace.baseline}), "") << "no ref reaches the snapshot";
    EXPECT_EQ(readFile(projectPath() + "/.git/index"), index);
    EXPECT_FALSE(QFileInfo::exists(home() + "/hook-ran")) << "hooks are off";
    const Json record = parseJson(readFile(folder + "/workspace.json"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items())
        keys.push_back(key);
    // The whole list is compared, so an additional key in the record fails the test just as a
    // missing one does.
    EXPECT_EQ(keys, (std::vector<std::string> {"baseline", "path", "projectPath", "record", "repository"}));
}

TEST_F(HandOffPreparation, ASnapshotPreparationWhoseRecordFailsCanBeMadeAgain)
{
    const QStringList before = worktrees();
    const QString folder = dir.path() + "/engine/F/workspace";
    {
        FailingWrites failing("workspace.json");
        EXPECT_EQ(failureOf([&] { EngineWorkspace::prepare(projectPath(), folder); }), "disk full");
    }
    EXPECT_EQ(worktrees(), before) << "no registered worktree is left";
    EXPECT_FALSE(QFileInfo::exists(folder + "/checkout"));
    // Had the failed try left a record or a registered worktree behind, this call to the same
    // folder could not make a new checkout.
    const EngineWorkspace workspace = EngineWorkspace::prepare(projectPath(), folder);
    EXPECT_EQ(readFile(workspace.path + "/a.txt"), "one\n");
}
