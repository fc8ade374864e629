/*
 * Checks the tree model behind a file browser: what it lists and in which order, which folders it
 * keeps open, and how it creates, renames and trashes entries. Listings and changes are answered
 * later, so the tests wait for the children or the future and then compare the model with the
 * disk. Hosts that hold back a listing, or write a file just ahead of the model, produce overlaps
 * that would otherwise depend on timing. Server paths such as /srv/a map to files under the
 * fixture's folder, and the last tests cover a project whose server reconnects as a new host
 * object.
 */
#include "app/Editor/FileTreeModel.h"
#include "app/Host/HostRegistry.h"
#include "app/Models/Project.h"
#include "core/Host/HostFiles.h"
#include "core/Host/HostFutures.h"
#include "core/Host/LocalHost.h"
#include "core/Host/OfflineHost.h"
#include "tests/support/FakeRemoteHost.h"
#include "tests/support/QueuedWork.h"
#include "tests/support/RelayHost.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QPromise>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

std::shared_ptr<ProjectHost> treeLocalHost()
{
    return LocalHost::sharedHost();
}

void putTreeFile(const QString& path, const QByteArray& bytes = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The marker keeps a missing file apart from an empty one, which the test of a newly created file
// relies on.
QByteArray treeFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Folders get a trailing slash, so one comparison covers name, kind and order.
QStringList nodeNames(const std::vector<FileNode>& nodes)
{
    QStringList names;
    for (const FileNode& node : nodes)
        names << (node.isDirectory ? node.name + u'/' : node.name);
    return names;
}

// A change of the model is answered later, this machine's too: its answer, once in.
template <typename T> T answered(QFuture<T> future)
{
    // An EXPECT, because an ASSERT returns without a value and so can't be used in a function that
    // returns one. The wait comes first so that the result is taken from a future that has
    // finished.
    EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }));
    return awaitHostResult(future);
}

// Hidden entries are included so that a stray dot file would show, and sorting by name lets two
// snapshots be compared directly.
QStringList namesOnDisk(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A server whose listing of one folder is answered only once let go; every other one at once.
class HeldListingHost : public test::FakeRemoteHost {
public:
    using FakeRemoteHost::FakeRemoteHost;
    // May be set after the model has loaded, so that a later reload is held and not the first
    // listing.
    QString heldPath;

    QFuture<std::vector<HostFileEntry>> listDirectory(const QString& path) override
    {
        QFuture<std::vector<HostFileEntry>> listing = FakeRemoteHost::listDirectory(path);
        // Only the first listing of heldPath is held. m_held stays set after the release, so
        // further requests for the same folder are answered at once.
        if (path != heldPath || m_held)
            return listing;
        // The folder as it is now, answered only on release: what the test changes meanwhile is not in it.
        m_listing = awaitHostResult(listing);
        m_held = std::make_shared<QPromise<std::vector<HostFileEntry>>>();
        m_held->start();
        return m_held->future();
    }
    // True from the moment the held listing is asked for until release(). Tests wait for it, so
    // that what they do next surely falls within the reload.
    bool isHolding() const { return m_held && !m_released; }
    // Call it only while isHolding() is true, because before that there is no promise to finish.
    // The result has to be added before finish(), since a finished promise takes no more results.
    void release()
    {
        m_released = true;
        m_held->addResult(m_listing);
        m_held->finish();
    }

private:
    std::vector<HostFileEntry> m_listing;
    std::shared_ptr<QPromise<std::vector<HostFileEntry>>> m_held;
    bool m_released = false;
};

// A project folder under the test's home, on the volume of its trash.
class FileTreeFolder : public ::testing::Test {
protected:
    // The X's are replaced with random characters, so each test has a folder of its own, and it is
    // deleted with the fixture.
    QTemporaryDir m_dir { test::home() + QStringLiteral("/tree-XXXXXX") };
    QString root() const { return m_dir.path(); }
    QString at(const QString& relative) const { return root() + u'/' + relative; }
    // The listings arrive later, this machine's too: true once the folder shows `names`.
    static bool shows(const FileTreeModel& model, const QString& folder, const QStringList& names)
    {
        // Compares the whole list, order included. An expected empty list proves a change only if
        // the folder was seen with entries before.
        return test::waitUntil([&] { return nodeNames(model.children(folder)) == names; });
    }
};

} // namespace

TEST_F(FileTreeFolder, ListsFoldersFirstInTheFileManagersOrder)
{
    for (const char* name : { "b.txt", "a.txt", "file10", "file9", "File2" })
        putTreeFile(at(QLatin1String(name)));
    QDir().mkpath(at(QStringLiteral("A")));
    QFile::link(at(QStringLiteral("A")), at(QStringLiteral("link")));
    FileTreeModel model(root(), treeLocalHost());
    // Case is ignored and digits compare as numbers: "File2" comes before "file9", and that before
    // "file10", as 2 < 9 < 10. The link to a folder counts as a file, so it has no slash and sorts
    // among the files.
    EXPECT_TRUE(shows(model, root(), { "A/", "a.txt", "b.txt", "File2", "file9", "file10", "link" }));
    EXPECT_EQ(model.children(root()).front().path, at(QStringLiteral("A")));
}

TEST_F(FileTreeFolder, HiddenEntriesShowOnlyWhenAskedAndThatReloadsTheWholeTree)
{
    putTreeFile(at(QStringLiteral(".env")));
    putTreeFile(at(QStringLiteral(".gitignore")), "*.log\n");
    putTreeFile(at(QStringLiteral(".github/ci.yml")));
    putTreeFile(at(QStringLiteral("src/a.log")));
    putTreeFile(at(QStringLiteral("node_modules/x.js")));
    FileTreeModel model(root(), treeLocalHost());
    ASSERT_TRUE(shows(model, root(), { "src/", ".env" }));
    model.toggle(at(QStringLiteral("src")));
    ASSERT_TRUE(test::waitUntil([&] { return model.expanded().contains(at(QStringLiteral("src"))); }));
    // The folder is open but looks empty, because its only file is covered by "*.log".
    EXPECT_EQ(nodeNames(model.children(at(QStringLiteral("src")))), QStringList());
    // Written after src was listed, so it can appear only if the reload reads open folders again
    // and not just the root.
    putTreeFile(at(QStringLiteral("src/b.txt")));
    model.setShowsHidden(true);
    // Showing hidden entries brings in the dot names only: node_modules stays out, and so does
    // a.log below.
    EXPECT_TRUE(shows(model, root(), { ".github/", "src/", ".env", ".gitignore" }));
    // Read without another wait, so the listing of src must already be in place when the root
    // shows its new entries.
    EXPECT_EQ(nodeNames(model.children(at(QStringLiteral("src")))), (QStringList { "b.txt" }));
}

TEST_F(FileTreeFolder, CreatesTrimmedNamesAndRefusesTheRest)
{
    putTreeFile(at(QStringLiteral("taken.txt")), "kept");
    FileTreeModel model(root(), treeLocalHost());
    // The spaces and the line break around the name are cut off before the file is made, and the
    // answer is the path actually used.
    EXPECT_EQ(answered(model.createFile(QStringLiteral(" x.txt \n"), root())), at(QStringLiteral("x.txt")));
    EXPECT_EQ(treeFileBytes(at(QStringLiteral("x.txt"))), QByteArray());
    EXPECT_TRUE(shows(model, root(), { "taken.txt", "x.txt" }));
    EXPECT_EQ(answered(model.createFolder(QStringLiteral("dir"), root())), at(QStringLiteral("dir")));
    EXPECT_TRUE(QFileInfo(at(QStringLiteral("dir"))).isDir());

    const QStringList before = namesOnDisk(root());
    // Blank names are empty once trimmed, "a/b" would reach into another folder, and the dots name
    // existing folders. The name with a zero byte is built with its length of 3, because a plain C
    // string would end after the a.
    const QString refused[] = { QString(), QStringLiteral("  "), QStringLiteral("a/b"), QStringLiteral(".."),
                                QStringLiteral("."), QString::fromUtf8("a\0b", 3), QStringLiteral("taken.txt") };
    for (const QString& name : refused) {
        EXPECT_FALSE(answered(model.createFile(name, root()))) << name.toStdString();
        EXPECT_FALSE(answered(model.createFolder(name, root()))) << name.toStdString();
        EXPECT_FALSE(answered(model.rename(at(QStringLiteral("x.txt")), name))) << name.toStdString();
    }
    // The snapshot was taken after x.txt and dir were made, so an equal list means that none of
    // the 21 refused calls created or renamed anything.
    EXPECT_EQ(namesOnDisk(root()), before);
    EXPECT_EQ(treeFileBytes(at(QStringLiteral("taken.txt"))), QByteArray("kept"));
}

TEST_F(FileTreeFolder, AFileThatAppearsBeforeTheWriteKeepsItsBytes)
{
    auto relay = std::make_shared<test::RelayHost>();
    // The hook puts the file there just before the host writes, after the name could still be
    // found free. An earlier check can't help here, so the write itself must refuse an existing
    // file.
    relay->beforeWrite = [](const QString& path) { putTreeFile(path, "theirs"); };
    FileTreeModel model(root(), relay);
    EXPECT_FALSE(answered(model.createFile(QStringLiteral("late.txt"), root())));
    EXPECT_EQ(treeFileBytes(at(QStringLiteral("late.txt"))), QByteArray("theirs"));
}

TEST_F(FileTreeFolder, CreatingInAClosedFolderListsNothing)
{
    QDir().mkpath(at(QStringLiteral("closed")));
    FileTreeModel model(root(), treeLocalHost());
    EXPECT_EQ(answered(model.createFile(QStringLiteral("n.txt"), at(QStringLiteral("closed")))), at(QStringLiteral("closed/n.txt")));
    EXPECT_TRUE(QFile::exists(at(QStringLiteral("closed/n.txt"))));
    // Making a file in a closed folder neither lists nor opens it. The folder is read when
    // somebody opens it, and the new file is found then.
    EXPECT_FALSE(model.childrenByPath().contains(at(QStringLiteral("closed"))));
    EXPECT_FALSE(model.expanded().contains(at(QStringLiteral("closed"))));
}

TEST_F(FileTreeFolder, RenamingAnOpenFolderShowsItClosedUnderItsNewName)
{
    putTreeFile(at(QStringLiteral("old/inner.txt")));
    FileTreeModel model(root(), treeLocalHost());
    model.toggle(at(QStringLiteral("old")));
    ASSERT_TRUE(test::waitUntil([&] { return model.expanded().contains(at(QStringLiteral("old"))); }));
    // Renaming to the present name gives no answer and changes nothing, so the folder is still
    // open for the real rename.
    EXPECT_FALSE(answered(model.rename(at(QStringLiteral("old")), QStringLiteral("old"))));
    EXPECT_EQ(answered(model.rename(at(QStringLiteral("old")), QStringLiteral("new"))), at(QStringLiteral("new")));
    // The open state isn't carried over to the new path, and the listing under the old path is
    // dropped, so nothing is left that refers to a folder no longer there.
    EXPECT_TRUE(model.expanded().isEmpty());
    EXPECT_FALSE(model.childrenByPath().contains(at(QStringLiteral("old"))));
    EXPECT_TRUE(shows(model, root(), { "new/" }));
    EXPECT_TRUE(QFile::exists(at(QStringLiteral("new/inner.txt"))));
}

TEST_F(FileTreeFolder, TrashingMovesTheEntryIntoTheUsersTrash)
{
    putTreeFile(at(QStringLiteral("gone.txt")), "bytes");
    FileTreeModel model(root(), treeLocalHost());
    ASSERT_TRUE(shows(model, root(), { "gone.txt" }));
    EXPECT_TRUE(answered(model.moveToTrash(at(QStringLiteral("gone.txt")))));
    // Means something only because gone.txt was seen listed first.
    EXPECT_TRUE(shows(model, root(), {}));
    const QString trash
        = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    // Both parts are checked, the moved file with its bytes and the record beside it. A plain
    // delete would empty the tree just the same.
    EXPECT_EQ(treeFileBytes(trash + QStringLiteral("/files/gone.txt")), QByteArray("bytes"));
    EXPECT_TRUE(QFile::exists(trash + QStringLiteral("/info/gone.txt.trashinfo")));
    // The entry has already gone, so a second attempt answers false.
    EXPECT_FALSE(answered(model.moveToTrash(at(QStringLiteral("gone.txt")))));
}

TEST_F(FileTreeFolder, ChangesHereAreMadeOffTheWindowsThreadAndAnsweredOnceMade)
{
    putTreeFile(at(QStringLiteral("old.txt")), "bytes");
    putTreeFile(at(QStringLiteral("doomed.txt")));
    FileTreeModel model(root(), treeLocalHost());
    // The first listing needs the same pool, so it has to be in before the pool is held.
    ASSERT_TRUE(shows(model, root(), { "doomed.txt", "old.txt" }));
    // Each row starts one change and names the path it should make, the path it should remove, or
    // both. An empty path means there is nothing to check. The conversion to QFuture<void> drops
    // the result, so that futures of different types fit one column.
    const struct {
        const char* change;
        std::function<QFuture<void>()> start;
        QString made; // there once made
        QString gone; // gone once made
    } rows[] = {
        { "new file", [&] { return QFuture<void>(model.createFile(QStringLiteral("n.txt"), root())); },
          at(QStringLiteral("n.txt")), {} },
        { "new folder", [&] { return QFuture<void>(model.createFolder(QStringLiteral("dir"), root())); },
          at(QStringLiteral("dir")), {} },
        { "rename", [&] { return QFuture<void>(model.rename(at(QStringLiteral("old.txt")), QStringLiteral("new.txt"))); },
          at(QStringLiteral("new.txt")), at(QStringLiteral("old.txt")) },
        { "trash", [&] { return QFuture<void>(model.moveToTrash(at(QStringLiteral("doomed.txt")))); }, {},
          at(QStringLiteral("doomed.txt")) },
    };
    for (const auto& row : rows) {
        // While this object lives, the pool runs no other work. Each row takes a new hold and lets
        // it go, so the changes are made one after the other.
        auto held = std::make_unique<test::ThreadPoolHold>(HostFiles::waitingPool());
        const QFuture<void> answer = row.start();
        // Returned, and the window's thread turns while the change waits for the pool.
        ASSERT_TRUE(test::waitForQueuedCalls());
        // Had the change been made on the calling thread, the answer or the file would already be
        // there, pool or no pool.
        EXPECT_FALSE(answer.isFinished()) << row.change;
        EXPECT_TRUE(row.made.isEmpty() || !QFileInfo::exists(row.made)) << row.change;
        EXPECT_TRUE(row.gone.isEmpty() || QFileInfo::exists(row.gone)) << row.change;
        held.reset();
        ASSERT_TRUE(test::waitUntil([&] { return answer.isFinished(); })) << row.change;
        EXPECT_TRUE(row.made.isEmpty() || QFileInfo::exists(row.made)) << row.change;
        EXPECT_TRUE(row.gone.isEmpty() || !QFileInfo::exists(row.gone)) << row.change;
    }
    EXPECT_TRUE(shows(model, root(), { "dir/", "n.txt", "new.txt" }));
    EXPECT_EQ(treeFileBytes(at(QStringLiteral("new.txt"))), QByteArray("bytes"));
}

TEST_F(FileTreeFolder, AChangeAnsweredAfterTheModelWentIsStillMade)
{
    // Held before the model exists, so neither its first listing nor the creation can run until
    // the model has been destroyed.
    auto held = std::make_unique<test::ThreadPoolHold>(HostFiles::waitingPool());
    auto model = std::make_unique<FileTreeModel>(root(), treeLocalHost());
    const QFuture<std::optional<QString>> answer = model->createFile(QStringLiteral("n.txt"), root());
    // The model must go before the hold does; otherwise the change could finish while there is
    // still a model to answer for.
    model.reset();
    held.reset();
    ASSERT_TRUE(test::waitUntil([&] { return answer.isFinished(); }));
    // The answer is cancelled because the model that would have given it is gone, but the work
    // already handed to the pool isn't called back.
    EXPECT_TRUE(answer.isCanceled());
    // A wait of its own, since the cancelled answer says nothing about whether the file has been
    // written yet.
    EXPECT_TRUE(test::waitUntil([&] { return QFileInfo::exists(at(QStringLiteral("n.txt"))); }));
}

TEST_F(FileTreeFolder, AFolderLinkedOutOfTheProjectIsNotCreatedIn)
{
    QTemporaryDir outside;
    // The link's path begins with the root, so comparing path texts would let it pass. What counts
    // is where it leads.
    ASSERT_TRUE(QFile::link(outside.path(), at(QStringLiteral("out"))));
    FileTreeModel model(root(), treeLocalHost());
    EXPECT_FALSE(answered(model.createFile(QStringLiteral("n.txt"), at(QStringLiteral("out")))));
    EXPECT_FALSE(answered(model.createFolder(QStringLiteral("d"), at(QStringLiteral("out")))));
    EXPECT_TRUE(namesOnDisk(outside.path()).isEmpty());
}

TEST_F(FileTreeFolder, RevealOpensTheFoldersAboveAnEntryInsideTheRoot)
{
    putTreeFile(at(QStringLiteral("a/b/c.txt")));
    FileTreeModel model(root(), treeLocalHost());
    // A path outside the root opens nothing. The exact set compared at the end would also show
    // folders that this call had opened late.
    model.reveal(QStringLiteral("/elsewhere/a/b/c.txt"));
    EXPECT_TRUE(model.expanded().isEmpty());
    model.reveal(at(QStringLiteral("a/b/c.txt")));
    EXPECT_TRUE(shows(model, at(QStringLiteral("a/b")), { "c.txt" }));
    // The folders above the file are opened; the root and the file itself aren't part of the set.
    EXPECT_EQ(model.expanded(), (QSet<QString> { at(QStringLiteral("a")), at(QStringLiteral("a/b")) }));
}

TEST_F(FileTreeFolder, AFolderHereIsListedOffTheWindowsThread)
{
    putTreeFile(at(QStringLiteral(".gitignore")), "*.log\n");
    putTreeFile(at(QStringLiteral("kept.txt")));
    putTreeFile(at(QStringLiteral("noise.log")));
    // Held before the model is built, because its constructor starts the first load.
    auto held = std::make_unique<test::ThreadPoolHold>(HostFiles::waitingPool());
    FileTreeModel model(root(), treeLocalHost());
    // Returned, and the window's thread turns while the project's rules are held.
    ASSERT_TRUE(test::waitForQueuedCalls());
    // Asks whether the root has been listed at all, which an empty list of children wouldn't tell.
    EXPECT_FALSE(model.childrenByPath().contains(root()));
    held.reset();
    EXPECT_TRUE(shows(model, root(), { "kept.txt" }));
}

TEST_F(FileTreeFolder, AFolderRevealedWhileTheTreeReloadsStaysListed)
{
    putTreeFile(at(QStringLiteral("srv/a/b/c.txt")));
    putTreeFile(at(QStringLiteral("srv/z.txt")));
    auto server = std::make_shared<HeldListingHost>(QStringLiteral("srv"), root());
    // Set before the model is built, so the listing held is the root's from the very first load.
    server->heldPath = QStringLiteral("/srv");
    FileTreeModel model(QStringLiteral("/srv"), server);
    // The reload lists the root last: the reveal's listings come while it waits.
    ASSERT_TRUE(test::waitUntil([&] { return server->isHolding(); }));
    model.reveal(QStringLiteral("/srv/a/b/c.txt"));
    // /srv/a and /srv/a/b are listed and shown while the root's answer is still out.
    ASSERT_TRUE(shows(model, QStringLiteral("/srv/a/b"), { "c.txt" }));
    server->release();
    ASSERT_TRUE(shows(model, QStringLiteral("/srv"), { "a/", "z.txt" }));
    // When the reload is applied it must add the root to what the reveal has opened meanwhile.
    // Replacing the whole tree with its own older view would close both folders.
    EXPECT_EQ(model.expanded(), (QSet<QString> { QStringLiteral("/srv/a"), QStringLiteral("/srv/a/b") }));
    EXPECT_EQ(nodeNames(model.children(QStringLiteral("/srv/a"))), (QStringList { "b/" }));
    EXPECT_EQ(nodeNames(model.children(QStringLiteral("/srv/a/b"))), (QStringList { "c.txt" }));
}

TEST_F(FileTreeFolder, AFolderRenamedWhileTheTreeReloadsIsNotListedAgain)
{
    putTreeFile(at(QStringLiteral("srv/old/inner.txt")));
    auto server = std::make_shared<HeldListingHost>(QStringLiteral("srv"), root());
    // Without this the fake server can't tell whether "new" is free, and the rename would be
    // refused.
    server->knowsExistence = true;
    FileTreeModel model(QStringLiteral("/srv"), server);
    ASSERT_TRUE(shows(model, QStringLiteral("/srv"), { "old/" }));
    model.toggle(QStringLiteral("/srv/old"));
    ASSERT_TRUE(test::waitUntil([&] { return model.expanded().contains(QStringLiteral("/srv/old")); }));
    // The reload waits on the open folder's listing while the folder is renamed.
    server->heldPath = QStringLiteral("/srv/old");
    model.reload();
    ASSERT_TRUE(test::waitUntil([&] { return server->isHolding(); }));
    EXPECT_EQ(answered(model.rename(QStringLiteral("/srv/old"), QStringLiteral("new"))), QStringLiteral("/srv/new"));
    // Created after the rename has been answered, so the changes made by the toggle and the
    // reload's start aren't counted.
    QSignalSpy changes(&model, &FileTreeModel::changed);
    server->release();
    ASSERT_TRUE(test::waitUntil([&] { return changes.count() > 0 && !model.children(QStringLiteral("/srv")).empty(); }));
    ASSERT_TRUE(shows(model, QStringLiteral("/srv"), { "new/" }));
    EXPECT_TRUE(model.expanded().isEmpty());
    // The held listing of /srv/old arrives after the folder has lost that name. Its result has to
    // be dropped, or a path that no longer exists would stay in the map.
    EXPECT_EQ(model.childrenByPath().keys(), QStringList { QStringLiteral("/srv") });
}

TEST_F(FileTreeFolder, AServerFolderIsListedInOrderThroughTheAsynchronousHost)
{
    putTreeFile(at(QStringLiteral("srv/a/b/c.txt")));
    putTreeFile(at(QStringLiteral("srv/z.txt")));
    auto server = std::make_shared<test::FakeRemoteHost>(QStringLiteral("srv"), root());
    FileTreeModel model(QStringLiteral("/srv"), server);
    // The constructor returns before the server has answered, so nothing is listed yet.
    EXPECT_TRUE(model.childrenByPath().isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return model.childrenByPath().contains(QStringLiteral("/srv")); }));
    EXPECT_EQ(nodeNames(model.children(QStringLiteral("/srv"))), (QStringList { "a/", "z.txt" }));

    // A folder shows open only once its listing has arrived.
    model.toggle(QStringLiteral("/srv/a"));
    EXPECT_FALSE(model.expanded().contains(QStringLiteral("/srv/a")));
    ASSERT_TRUE(test::waitUntil([&] { return model.expanded().contains(QStringLiteral("/srv/a")); }));
    EXPECT_EQ(nodeNames(model.children(QStringLiteral("/srv/a"))), (QStringList { "b/" }));

    model.reveal(QStringLiteral("/srv/a/b/c.txt"));
    ASSERT_TRUE(test::waitUntil([&] { return model.expanded().contains(QStringLiteral("/srv/a/b")); }));
    // Three folders, three requests: the reveal uses the listing of /srv/a that the toggle brought
    // and asks only for /srv/a/b.
    EXPECT_EQ(server->calls().filter(QStringLiteral("list ")),
              (QStringList { "list /srv", "list /srv/a", "list /srv/a/b" }));
}

TEST_F(FileTreeFolder, OnlyTheLatestOfTwoQuickReloadsApplies)
{
    putTreeFile(at(QStringLiteral("srv/one.txt")));
    auto server = std::make_shared<test::FakeRemoteHost>(QStringLiteral("srv"), root());
    FileTreeModel model(QStringLiteral("/srv"), server);
    ASSERT_TRUE(test::waitUntil([&] { return model.childrenByPath().contains(QStringLiteral("/srv")); }));
    QSignalSpy changes(&model, &FileTreeModel::changed);
    model.reload();
    // Written between the two reloads, so only the second is sure to see it. Were the first one's
    // answer applied last, two.txt could be missing.
    putTreeFile(at(QStringLiteral("srv/two.txt")));
    model.reload();
    // One listing from the constructor and one from each reload make three, yet only one change
    // may be signalled.
    ASSERT_TRUE(test::waitUntil([&] { return server->calls().count(QStringLiteral("list /srv")) == 3; }));
    ASSERT_TRUE(test::waitUntil([&] { return changes.count() == 1; }));
    // Lets a late signal from the overtaken reload arrive before the count is checked once more.
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(nodeNames(model.children(QStringLiteral("/srv"))), (QStringList { "one.txt", "two.txt" }));
}

TEST_F(FileTreeFolder, AServerCreatesOnlyWhatItsCacheKnowsIsFreeAndNeverOverwrites)
{
    QDir().mkpath(at(QStringLiteral("srv")));
    auto server = std::make_shared<test::FakeRemoteHost>(QStringLiteral("srv"), root());
    FileTreeModel model(QStringLiteral("/srv"), server);
    ASSERT_TRUE(test::waitUntil([&] { return model.childrenByPath().contains(QStringLiteral("/srv")); }));
    // The fake server can't yet say whether x.txt is free, and not knowing is treated as a
    // refusal, for the rename as well.
    EXPECT_FALSE(answered(model.createFile(QStringLiteral("x.txt"), QStringLiteral("/srv"))));
    EXPECT_FALSE(answered(model.rename(QStringLiteral("/srv/y"), QStringLiteral("x.txt"))));

    server->knowsExistence = true;
    EXPECT_EQ(answered(model.createFile(QStringLiteral("x.txt"), QStringLiteral("/srv"))), QStringLiteral("/srv/x.txt"));
    ASSERT_TRUE(test::waitUntil([&] { return !model.children(QStringLiteral("/srv")).empty(); }));
    EXPECT_EQ(nodeNames(model.children(QStringLiteral("/srv"))), (QStringList { "x.txt" }));

    // Captures by reference because the hook is stored in the server itself: a copy of the shared
    // pointer inside it would keep the server alive for ever.
    server->beforeWrite = [&](const QString& path) { putTreeFile(server->local(path), "theirs"); };
    // Refused by the server: no new file is answered.
    EXPECT_FALSE(answered(model.createFile(QStringLiteral("late.txt"), QStringLiteral("/srv"))));
    // The refused attempt still leads to a new listing, so the file that took the name shows up
    // beside x.txt.
    ASSERT_TRUE(test::waitUntil([&] { return model.children(QStringLiteral("/srv")).size() == 2; }));
    EXPECT_EQ(treeFileBytes(at(QStringLiteral("srv/late.txt"))), QByteArray("theirs"));
}

TEST(FileTreeModel, AnOfflineServerListsNothingAndCreatesNothing)
{
    auto offline = std::make_shared<OfflineHost>(QStringLiteral("down"), true);
    FileTreeModel model(QStringLiteral("/srv"), offline);
    // Waits for the key and not for entries: an offline server's folder counts as listed, only
    // with nothing in it.
    ASSERT_TRUE(test::waitUntil([&] { return model.childrenByPath().contains(QStringLiteral("/srv")); }));
    EXPECT_TRUE(model.children(QStringLiteral("/srv")).empty());
    EXPECT_FALSE(answered(model.createFile(QStringLiteral("x.txt"), QStringLiteral("/srv"))));
    EXPECT_FALSE(answered(model.createFolder(QStringLiteral("x"), QStringLiteral("/srv"))));
}

TEST_F(FileTreeFolder, AServerProjectMovesToEachNewHostObject)
{
    putTreeFile(at(QStringLiteral("srv/a.txt")));
    // An id of its own, because the host registry is shared by the whole process and keeps its
    // state between tests.
    const QString id = QStringLiteral("tree-reconnect");
    Project project;
    project.path = QStringLiteral("/srv");
    project.hostID = id;
    HostRegistry& registry = HostRegistry::shared();
    registry.setConnection(id, { HostConnectionState::Kind::disconnected });
    // Built from a project rather than from a host, which is what makes the model follow the
    // registry's connections.
    FileTreeModel model(project);
    EXPECT_TRUE(dynamic_cast<OfflineHost*>(model.host().get()));

    auto first = std::make_shared<test::FakeRemoteHost>(id, root());
    registry.setConnection(id, { HostConnectionState::Kind::connected }, first);
    ASSERT_TRUE(test::waitUntil([&] { return model.host() == first; }));
    ASSERT_TRUE(test::waitUntil([&] { return !model.children(QStringLiteral("/srv")).empty(); }));
    EXPECT_EQ(nodeNames(model.children(QStringLiteral("/srv"))), (QStringList { "a.txt" }));

    // The same object again changes nothing; a successor is taken and read.
    registry.setConnection(id, { HostConnectionState::Kind::disconnected });
    registry.setConnection(id, { HostConnectionState::Kind::connected }, first);
    auto second = std::make_shared<test::FakeRemoteHost>(id, root());
    registry.setConnection(id, { HostConnectionState::Kind::disconnected });
    registry.setConnection(id, { HostConnectionState::Kind::connected }, second);
    ASSERT_TRUE(test::waitUntil([&] { return model.host() == second; }));
    ASSERT_TRUE(test::waitUntil([&] { return second->calls().contains(QStringLiteral("list /srv")); }));
    // The first host was connected twice but listed once, so getting the same object back didn't
    // start another read.
    EXPECT_EQ(first->calls().count(QStringLiteral("list /srv")), 1);
    // Leaves the shared registry without a live host for this id, as the fake server's folder goes
    // away with the fixture.
    registry.setConnection(id, { HostConnectionState::Kind::disconnected });
}

TEST(ProjectHostSameness, LiveHostsAreOnlyThemselvesAndStandInsGoByTheirId)
{
    const OfflineHost offline(QStringLiteral("h"), true);
    const OfflineHost sameOffline(QStringLiteral("h"), true);
    const OfflineHost otherOffline(QStringLiteral("g"), true);
    const test::FakeRemoteHost remote(QStringLiteral("h"), QStringLiteral("/x"));
    const test::FakeRemoteHost successor(QStringLiteral("h"), QStringLiteral("/x"));
    EXPECT_TRUE(isSameProjectHost(&offline, &sameOffline));
    EXPECT_FALSE(isSameProjectHost(&offline, &otherOffline));
    EXPECT_FALSE(isSameProjectHost(&offline, &remote));
    EXPECT_FALSE(isSameProjectHost(&remote, &offline));
    EXPECT_TRUE(isSameProjectHost(&remote, &remote));
    // Equal id and equal folder don't make two live hosts the same, and that is why a reconnected
    // server is read again.
    EXPECT_FALSE(isSameProjectHost(&remote, &successor));
    EXPECT_TRUE(isSameProjectHost(&LocalHost::shared(), &LocalHost::shared()));
    EXPECT_FALSE(isSameProjectHost(&LocalHost::shared(), nullptr));
}
