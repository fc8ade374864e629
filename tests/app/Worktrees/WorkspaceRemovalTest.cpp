/*
 * Removes an engine workspace through two entry points, EngineWorkspace::remove and
 * WorktreeService::remove, and checks what is left on disk and in git. busyWorkspace fills a
 * checkout with work, removeWith turns either removal into an error text, and keptFiles reads back
 * what was saved so that two removals can be compared. Saved work lands in an artifacts folder
 * beside the workspace folder, so it outlives that folder. The WorkspaceRemoval tests share their
 * expectations between the entry points except for the index caches: the app one deletes them and
 * the core one leaves them.
 */
#include "tests/app/Worktrees/WorktreeFixture.h"

#include "app/Harness/Parts/WorktreeCleanup.h"
#include "core/Agent/CodebaseRAGIndex.h"
#include "core/Models/AppPaths.h"
#include "core/Workspace/WorktreeService.h"

#include <QDirIterator>
#include <QRegularExpression>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

enum class RemovalFace { app, core };

// A removal through either face; the error text, or empty on success.
QString removeWith(RemovalFace face, const QString& folder, std::optional<QString>* kept = nullptr)
{
    try {
        std::optional<QString> result;
        if (face == RemovalFace::app) {
            result = EngineWorkspace::remove(folder);
        } else {
            QFuture<std::optional<QString>> future = WorktreeService::remove(folder);
            EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 60000));
            // A failed removal comes out here: result() rethrows the exception the future holds,
            // so both faces reach the same catch.
            result = future.result();
        }
        if (kept)
            *kept = result;
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// Every file and link under `folder`, relative, the removal stamp made "<stamp>".
QMap<QString, QByteArray> keptFiles(const QString& folder)
{
    // The date and time are optional: an unintegrated patch has them before its UUID, a recovered
    // patch has the UUID alone. Lower-case hex digits do not match.
    static const QRegularExpression stamp(QStringLiteral(
        "(\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\dZ-)?[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"));
    QMap<QString, QByteArray> files;
    // System is needed for links whose target is missing, Hidden for names such as .env. Without
    // FollowSymlinks the walk does not enter linked folders.
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QString name = QDir(folder).relativeFilePath(path);
        name.replace(stamp, "<stamp>");
        const QFileInfo info(path);
        QFile file(path);
        // A link is recorded by its target and not opened, so outside bytes can appear here only
        // if a removal copied them. A file that cannot be read shows as a question mark, which
        // keeps it apart from an empty one.
        files[name] = info.isSymLink() ? "-> " + info.symLinkTarget().toUtf8()
                                       : (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?"));
    }
    return files;
}

class RemovalFaces : public WorktreeFixture {
protected:
    void SetUp() override
    {
        WorktreeFixture::SetUp();
        // Replaces the base fixture's file, adding the pem rule so that certificates are ignored
        // by git too. It is committed so that each checkout made later starts with these rules.
        writeFile(projectPath() + "/.gitignore", "build/\n.env\n*.pem\n");
        commitAll("ignore certificates");
    }

    // A thread's workspace folder in the support folder's engine folders.
    static QString engineFolder(const QString& name) { return AppPaths::support("engine/" + name); }

    // A workspace with work of every kind left in it.
    EngineWorkspace busyWorkspace(const QString& folder)
    {
        const EngineWorkspace workspace = EngineWorkspace::prepare(projectPath(), folder);
        writeFile(workspace.path + "/a.txt", "one\nedited\n");
        writeFile(workspace.path + "/committed.txt", "worker commit\n");
        git({"add", "committed.txt"}, workspace.path);
        git({"-c", "user.name=W", "-c", "user.email=w@example.invalid", "commit", "-q", "-m", "w"}, workspace.path);
        // .env, the certificate and build/out.o are all ignored by git, so a plain diff would not
        // show them. The first two must be saved apart and the third dropped.
        writeFile(workspace.path + "/.env", "TOKEN=x\n");
        writeFile(workspace.path + "/certs/server.pem", "-----BEGIN KEY-----\n");
        writeFile(workspace.path + "/build/out.o", "object code");
        // Goes in the workspace folder itself, not in the checkout, so it is no part of the
        // checkout's diff and has to be rescued on its own.
        writeFile(folder + "/changes.patch", "an earlier integration's patch\n");
        return workspace;
    }
};

class WorkspaceRemoval : public RemovalFaces, public testing::WithParamInterface<RemovalFace> {};

} // namespace

TEST_P(WorkspaceRemoval, WorkLeftBehindIsKeptThenEverythingGoes)
{
    const QString folder = engineFolder("R/workspace");
    const EngineWorkspace workspace = busyWorkspace(folder);
    const QStringList caches = {CodebaseRAGIndex::cacheURL(workspace.path),
                                CodebaseRAGIndex::cacheURL(workspace.path + "/.mirovanti/memory")};
    const QString otherCache = CodebaseRAGIndex::cacheURL(projectPath());
    for (const QString& cache : caches + QStringList {otherCache})
        writeFile(cache, "{}");

    std::optional<QString> kept;
    ASSERT_EQ(removeWith(GetParam(), folder, &kept), "");
    ASSERT_TRUE(kept);
    const QString artifacts = engineFolder("R/artifacts");
    EXPECT_EQ(QFileInfo(*kept).path(), artifacts);
    EXPECT_TRUE(QRegularExpression(R"(^unintegrated-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\dZ-[0-9A-F-]{36}\.patch$)")
                    .match(QFileInfo(*kept).fileName())
                    .hasMatch())
        << QFileInfo(*kept).fileName().toStdString();
    git({"apply", "--check", *kept}); // the project is still at the baseline
    // One patch holds the committed and the uncommitted change, so it must start from the commit
    // the workspace was made at; a diff against the checkout's own HEAD would lack the first.
    EXPECT_TRUE(readFile(*kept).contains("+worker commit"));
    EXPECT_TRUE(readFile(*kept).contains("+edited"));

    const QStringList recovered = QDir(artifacts).entryList({"recovered-*.patch"}, QDir::Files);
    ASSERT_EQ(recovered.size(), 1);
    EXPECT_TRUE(QRegularExpression(R"(^recovered-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\.patch$)")
                    .match(recovered.first())
                    .hasMatch());
    EXPECT_EQ(readFile(artifacts + "/" + recovered.first()), "an earlier integration's patch\n");

    // The secrets folder carries the same stamp as the patch, which ties the two together: the
    // patch's base name without its prefix is the folder's name.
    const QString stamp = QFileInfo(*kept).completeBaseName().mid(QString("unintegrated-").size());
    const QString secrets = artifacts + "/ignored-secrets/" + stamp;
    // On Unix Qt reports the current user's rights as the User flags next to the Owner ones, so an
    // exact match needs both. The two values are modes 0600 and 0700; a group or other bit fails
    // the comparison.
    const auto owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    const auto privateFolder = owner | QFile::ExeOwner | QFile::ExeUser;
    EXPECT_EQ(readFile(secrets + "/.env"), "TOKEN=x\n");
    EXPECT_EQ(readFile(secrets + "/certs/server.pem"), "-----BEGIN KEY-----\n");
    for (const QString& file : {secrets + "/.env", secrets + "/certs/server.pem"})
        EXPECT_EQ(QFileInfo(file).permissions(), owner) << file.toStdString();
    for (const QString& made : {secrets + "/certs", secrets, artifacts + "/ignored-secrets"})
        EXPECT_EQ(QFileInfo(made).permissions(), privateFolder) << made.toStdString();
    EXPECT_EQ(keptFiles(secrets).keys(), QStringList({".env", "certs/server.pem"})) << "no build output";

    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(worktrees(), QStringList({QFileInfo(projectPath()).canonicalFilePath()}));
    const bool cachesGo = GetParam() == RemovalFace::app;
    for (const QString& cache : caches)
        EXPECT_EQ(QFileInfo::exists(cache), !cachesGo) << cache.toStdString();
    EXPECT_TRUE(QFileInfo::exists(otherCache)) << "only the removed roots' caches";
}

TEST_P(WorkspaceRemoval, PlantedLinksAreSavedAsLinksAndNeverFollowed)
{
    const QString folder = engineFolder("L/workspace");
    const EngineWorkspace workspace = EngineWorkspace::prepare(projectPath(), folder);
    // The target exists and has a line starting with root:, which the loop at the end looks for;
    // saving through the link would bring that line in.
    ASSERT_TRUE(QFile::link("/etc/passwd", workspace.path + "/.env"));
    QDir().mkpath(workspace.path + "/config");
    // A dangling link: QFileInfo::exists() is false for it, so a save that asked only that would
    // lose it.
    ASSERT_TRUE(QFile::link(dir.path() + "/nothing-here", workspace.path + "/config/.env"));
    ASSERT_TRUE(QFile::link("/etc", workspace.path + "/certs.pem"));
    ASSERT_EQ(removeWith(GetParam(), folder), "");
    EXPECT_FALSE(QFileInfo::exists(folder));
    const QStringList stamps = QDir(engineFolder("L/artifacts/ignored-secrets")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(stamps.size(), 1);
    const QString secrets = engineFolder("L/artifacts/ignored-secrets/") + stamps.first();
    const QMap<QString, QByteArray> files = keptFiles(secrets);
    EXPECT_EQ(files.value(".env"), "-> /etc/passwd");
    EXPECT_EQ(files.value("config/.env"), "-> " + (dir.path() + "/nothing-here").toUtf8());
    EXPECT_EQ(QFileInfo(secrets + "/.env").symLinkTarget(), "/etc/passwd");
    for (const QByteArray& bytes : files)
        EXPECT_FALSE(bytes.contains("root:")) << "no outside bytes copied";
}

TEST_F(RemovalFaces, BothKeepTheSameFiles)
{
    // The same work removed once by each face.
    const QString first = engineFolder("F1/workspace");
    const QString second = engineFolder("F2/workspace");
    busyWorkspace(first);
    busyWorkspace(second);
    ASSERT_EQ(removeWith(RemovalFace::app, first), "");
    ASSERT_EQ(removeWith(RemovalFace::core, second), "");
    // Both workspaces start from the same commit and get the same work, so names and bytes,
    // patches included, must match once the differing stamps are replaced.
    const QMap<QString, QByteArray> app = keptFiles(engineFolder("F1/artifacts"));
    EXPECT_EQ(app, keptFiles(engineFolder("F2/artifacts")));
    EXPECT_EQ(app.keys(), QStringList({"ignored-secrets/<stamp>/.env", "ignored-secrets/<stamp>/certs/server.pem",
                                       "recovered-<stamp>.patch", "unintegrated-<stamp>.patch"}));
}

TEST_P(WorkspaceRemoval, LinksAreRefusedBelowTheSupportFolderOnly)
{
    // A link as the checkout: refused, nothing deleted.
    const QString real = engineFolder("K/workspace");
    const EngineWorkspace workspace = EngineWorkspace::prepare(projectPath(), real);
    const QString linked = engineFolder("C/workspace");
    QDir().mkpath(linked);
    // The copied record makes the folder look like a prepared workspace whose only oddity is the
    // linked checkout.
    QFile::copy(real + "/workspace.json", linked + "/workspace.json");
    ASSERT_TRUE(QFile::link(workspace.path, linked + "/checkout"));
    EXPECT_EQ(removeWith(GetParam(), linked), "Workspace cleanup refused a symbolic link: " + linked);
    EXPECT_TRUE(QFileInfo(linked + "/checkout").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(linked + "/workspace.json"));
    EXPECT_TRUE(QFileInfo::exists(workspace.path + "/a.txt"));

    // An engine folder that is a link: refused as well.
    ASSERT_TRUE(QFile::link(engineFolder("K"), engineFolder("E")));
    EXPECT_EQ(removeWith(GetParam(), engineFolder("E/workspace")),
              "Workspace cleanup refused a symbolic link: " + engineFolder("E/workspace"));
    EXPECT_TRUE(QFileInfo::exists(workspace.path + "/a.txt"));

    // A home reached through a link: the support folder's own path may hold one.
    const QString home = dir.path() + "/linked-home";
    // The link leads to the support folder's parent, so the path below enters the support folder
    // again and reaches the real workspace K.
    ASSERT_TRUE(QFile::link(QFileInfo(AppPaths::support()).canonicalFilePath() + "/..", home));
    const QString throughHome = home + "/Mirovanti/engine/K/workspace";
    writeFile(workspace.path + "/a.txt", "one\nlast words\n");
    std::optional<QString> kept;
    ASSERT_EQ(removeWith(GetParam(), throughHome, &kept), "");
    ASSERT_TRUE(kept);
    EXPECT_FALSE(QFileInfo::exists(real));
    EXPECT_EQ(worktrees().size(), 1);
}

TEST_P(WorkspaceRemoval, ALockedWorktreeStaysWithItsPatchKept)
{
    const QString folder = engineFolder("K/workspace");
    const EngineWorkspace workspace = EngineWorkspace::prepare(projectPath(), folder);
    writeFile(workspace.path + "/a.txt", "one\nkept\n");
    // git refuses to remove a locked worktree, which makes the removal fail after the work has
    // been saved.
    git({"worktree", "lock", workspace.path});
    const QString cache = CodebaseRAGIndex::cacheURL(workspace.path);
    writeFile(cache, "{}");
    const QString message = removeWith(GetParam(), folder);
    EXPECT_TRUE(message.contains("locked working tree")) << message.toStdString();
    EXPECT_TRUE(QFileInfo::exists(workspace.path + "/a.txt"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/workspace.json"));
    // The patch is written before the checkout is removed, so a refused removal still leaves it in
    // artifacts.
    EXPECT_EQ(QDir(engineFolder("K/artifacts")).entryList({"unintegrated-*.patch"}, QDir::Files).size(), 1);
    EXPECT_TRUE(QFileInfo::exists(cache)) << "the caches stay while the checkout does";
    EXPECT_EQ(worktrees().size(), 2) << "the registration stays for the review";
}

TEST_P(WorkspaceRemoval, CachesGoOnceTheCheckoutIsGoneEvenWhenALaterStepFails)
{
    // A project opened at a subfolder has a working path below the checkout root, which gives four
    // cache roots instead of two.
    writeFile(projectPath() + "/app/main.c", "int main;\n");
    commitAll("app");
    const QString folder = engineFolder("S/workspace");
    const EngineWorkspace workspace = EngineWorkspace::prepare(projectPath() + "/app", folder);
    const QStringList caches = {CodebaseRAGIndex::cacheURL(workspace.path),
                                CodebaseRAGIndex::cacheURL(workspace.path + "/.mirovanti/memory"),
                                CodebaseRAGIndex::cacheURL(workspace.workingPath()),
                                CodebaseRAGIndex::cacheURL(workspace.workingPath() + "/.mirovanti/memory")};
    for (const QString& cache : caches)
        writeFile(cache, "{}");
    // The checkout deleted by hand; the recovery copy cannot be written.
    QDir(workspace.path).removeRecursively();
    writeFile(folder + "/changes.patch", "patch\n");
    // A plain file under this name stops the folder from being created, so changes.patch cannot be
    // copied and the removal fails.
    writeFile(engineFolder("S/artifacts"), "a file where the folder goes");
    EXPECT_NE(removeWith(GetParam(), folder), "");
    EXPECT_TRUE(QFileInfo::exists(folder + "/changes.patch"));
    // The app face has already deleted the caches although the removal failed, as the checkout
    // they describe is gone; the core face leaves them.
    for (const QString& cache : caches)
        EXPECT_EQ(QFileInfo::exists(cache), GetParam() == RemovalFace::core) << cache.toStdString();

    QFile::remove(engineFolder("S/artifacts"));
    // Preset to a value so that nullopt below proves the removal wrote it: with no checkout there
    // was no work to make a patch of.
    std::optional<QString> kept = QString("unset");
    ASSERT_EQ(removeWith(GetParam(), folder, &kept), "");
    EXPECT_EQ(kept, std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(QDir(engineFolder("S/artifacts")).entryList({"recovered-*.patch"}, QDir::Files).size(), 1);
    EXPECT_EQ(worktrees().size(), 2) << "git still lists it, as prunable, for the review";
}

INSTANTIATE_TEST_SUITE_P(Faces, WorkspaceRemoval, testing::Values(RemovalFace::app, RemovalFace::core),
                         [](const testing::TestParamInfo<RemovalFace>& info) {
                             return info.param == RemovalFace::app ? "App" : "Core";
                         });
