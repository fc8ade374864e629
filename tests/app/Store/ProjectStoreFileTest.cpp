// Loading and saving projects.json: the debounce, the form written, the
// repairs on loading, and files that must never be overwritten.
#include "app/Store/ProjectStore.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mirovanti;

namespace {

// The store's 0.3 s save debounce and a margin: a write still to come lands within it.
constexpr int pastTheSaveDelayMs = 300 + 100;
// The soonest the debounce's coarse timer fires: up to 5 % early.
constexpr int soonestSaveMs = 300 * 95 / 100;

// Gives each test its own folder and a projects.json path in it. A store loads its file while
// being constructed, so a test calls write() first and builds the store afterwards, then inspects
// the disk through read(), readJson() or inode().
class ProjectStoreFile : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("projects.json")); }

    void write(const QByteArray& bytes) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray read() const
    {
        // A missing file reads as empty bytes, which never equals the JSON texts the tests compare
        // with.
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    Json readJson() const { return parseJson(read()); }

    // Tells whether the file was replaced even when the new text is identical, because a new file
    // put in its place has another inode. Answers 0 when the path cannot be examined.
    ino_t inode() const
    {
        struct stat info {};
        return ::stat(QFile::encodeName(path()).constData(), &info) == 0 ? info.st_ino : 0;
    }

    // Waits out the debounce.
    static void settle(ProjectStore& store) { ASSERT_TRUE(test::waitUntil([&] { return !store.hasPendingSave(); })); }

    QTemporaryDir dir;
};

std::set<std::string> keysOf(const Json& object)
{
    // Collecting into a sorted set makes the comparison independent of the order in which the keys
    // stand in the file.
    std::set<std::string> keys;
    for (const auto& item : object.items())
        keys.insert(item.key());
    return keys;
}

TEST_F(ProjectStoreFile, EmptyProjectListIsRewrittenWithEveryKeyAbout300msLater)
{
    // The other keys are absent, so loading fills them in and schedules a save although nobody
    // changed anything.
    write(R"({"projects":[]})");
    QElapsedTimer clock;
    // Started before the store exists, so the measured time is never shorter than the debounce's
    // own and the lower bound below holds.
    clock.start();
    ProjectStore store(path());
    EXPECT_TRUE(store.projects().empty());
    EXPECT_TRUE(store.areas().empty());
    EXPECT_FALSE(store.selectedProjectID());
    EXPECT_EQ(store.general().name, QStringLiteral("General Terminal"));
    EXPECT_FALSE(store.loadFailure());

    // Halfway through the debounce nothing is written; a look that came too late says nothing.
    QTest::qWait(150);
    // The soonest write comes at 285 ms, which is 300 less 5 %. Below 280 ms the old text must
    // still be there; later than that, a write may already have happened rightly.
    if (clock.elapsed() < 280) {
        EXPECT_EQ(read(), QByteArray(R"({"projects":[]})"));
    }
    ASSERT_TRUE(test::waitUntil([&] { return read() != QByteArray(R"({"projects":[]})"); }));
    EXPECT_GE(clock.elapsed(), soonestSaveMs);

    const Json written = readJson();
    // The selection's key is not among these: with no project there is nothing selected, and the
    // key is left out instead of being written as null.
    EXPECT_EQ(keysOf(written), (std::set<std::string> {"areas", "dismissedRemoteIDs", "dismissedRemotePaths", "general",
                                                        "projects"}));
    EXPECT_EQ(written["dismissedRemoteIDs"], Json::object());
    EXPECT_EQ(written["general"]["id"], uuidText(store.general().id).toStdString());
    EXPECT_EQ(written["general"]["path"], QDir::homePath().toStdString());
    // Pretty-printed with sorted keys.
    EXPECT_TRUE(read().startsWith("{\n  \"areas\": []"));
}

TEST_F(ProjectStoreFile, ChangesInQuickSuccessionGiveOneWrite)
{
    // Three changes 0.1 s apart, each while the save of the one before still waits. Where a
    // busy machine overslept a pause and that save went out, the run starts over.
    for (int run = 0;; ++run) {
        ASSERT_LT(run, 5) << "no run of changes came within the debounce";
        // An abandoned run leaves a file behind, since its store writes a pending save when
        // destroyed. Without this removal the check for an absent file would fail on the next run.
        QFile::remove(path());
        ProjectStore store(path());
        QElapsedTimer sinceLast;
        bool quick = true;
        for (int i = 0; i < 3 && quick; ++i) {
            if (i > 0) {
                QTest::qWait(100);
                // No pending save after the pause means the earlier change has already been
                // written, so the three changes no longer belong to one debounce and the run is
                // given up.
                quick = store.hasPendingSave();
            }
            store.addProject(QStringLiteral("/work/p%1").arg(i));
            sinceLast.start();
        }
        if (!quick)
            continue;
        // By now about 400 ms have passed since the first change but only 200 since the last. A
        // file still absent therefore shows that each change starts the delay anew.
        QTest::qWait(200);
        if (sinceLast.elapsed() < soonestSaveMs) {
            EXPECT_FALSE(QFile::exists(path())) << "written before the last change had settled";
        }
        ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(path()); }));
        EXPECT_EQ(readJson()["projects"].size(), 3u);
        // After the single write the inode is noted, and a full delay later it must be the same: a
        // second save would have shown up even with equal text.
        const ino_t written = inode();
        EXPECT_FALSE(store.hasPendingSave());
        QTest::qWait(pastTheSaveDelayMs);
        EXPECT_EQ(inode(), written) << "a second write followed";
        return;
    }
}

TEST_F(ProjectStoreFile, MissingFileStaysMissingUntilTheFirstChange)
{
    {
        ProjectStore store(path());
        const QUuid generalID = store.general().id;
        // The general project's id was just made up in memory, yet that alone does not schedule a
        // save. The id checked after the rename is this same one, so it is stable once written.
        EXPECT_FALSE(store.hasPendingSave());
        QTest::qWait(pastTheSaveDelayMs);
        EXPECT_FALSE(QFile::exists(path()));
        // The general project is renamed through the same call as others, and this first real
        // change is what creates the file.
        store.rename(generalID, QStringLiteral("Home"));
        settle(store);
        EXPECT_EQ(readJson()["general"]["id"], uuidText(generalID).toStdString());
    }
    ProjectStore reloaded(path());
    EXPECT_EQ(reloaded.general().name, QStringLiteral("Home"));
}

TEST_F(ProjectStoreFile, UndecodableFilesAreLeftByteForByte)
{
    // In order: cut-off JSON, projects as an object, projects absent, projects null, an array at
    // the top, an area whose name is a number, and a dismissed id that is not a UUID. A fault
    // outside the projects list also makes the whole file undecodable.
    const QByteArray cases[] = {
        "{\"projects\":[", "{\"projects\":{}}", "{}", "{\"projects\":null}", "[]",
        "{\"projects\":[],\"areas\":[{\"name\":3}]}", "{\"projects\":[],\"dismissedRemoteIDs\":{\"h\":[\"x\"]}}",
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.constData());
        write(bytes);
        ProjectStore store(path());
        EXPECT_TRUE(store.isReadOnly());
        ASSERT_TRUE(store.loadFailure());
        EXPECT_FALSE(store.loadFailure()->isEmpty());
        EXPECT_TRUE(store.projects().empty());
        // A project added now could never be saved: none is added.
        EXPECT_TRUE(store.addProject(QStringLiteral("/work/app")).id.isNull());
        EXPECT_TRUE(store.projects().empty());
        // An explicit save has to respect the read-only state as well as the debounced one; the
        // wait that follows gives the latter time to show itself.
        store.save();
        QTest::qWait(pastTheSaveDelayMs);
        EXPECT_EQ(read(), bytes);
    }
}

TEST_F(ProjectStoreFile, AProjectThatCannotBeReadIsKeptAndTheOthersLoad)
{
    // Only "a" is usable, for a missing project id is filled in. The others lack a path, a name,
    // and in "d" the id of a session, which is not filled in but makes the whole project
    // unreadable.
    const QByteArray bytes = R"({"projects":[{"name":"a","path":"/a"},{"name":"b"},{"path":"/c"},)"
                             R"({"name":"d","path":"/d","sessions":[{"kind":"shell"}]}]})";
    write(bytes);
    {
        ProjectStore store(path());
        EXPECT_FALSE(store.loadFailure());
        ASSERT_EQ(store.projects().size(), 1u);
        EXPECT_EQ(store.projects()[0].name, QStringLiteral("a"));
        const QString told = store.takeKeptNotice();
        EXPECT_TRUE(told.startsWith(QStringLiteral("3 projects in projects.json could not be read"))) << qPrintable(told);
        EXPECT_TRUE(told.contains(QStringLiteral("b (damaged): path is missing"))) << qPrintable(told);
        // A record without a name is called by its position, counted from 1, so index 2 becomes
        // "Record 3".
        EXPECT_TRUE(told.contains(QStringLiteral("Record 3 (damaged): name is missing"))) << qPrintable(told);
        EXPECT_TRUE(told.contains(QStringLiteral("d (damaged): id is missing"))) << qPrintable(told);
        // Taking the notice also clears it, so the user is told once.
        EXPECT_EQ(store.takeKeptNotice(), QString()) << "said twice";
        // Damaged records do not make the store read-only, unlike an undecodable file. The new
        // project is written when the store is destroyed at the end of this block.
        EXPECT_FALSE(store.addProject(QStringLiteral("/work/app")).id.isNull());
    }
    const Json saved = readJson()["projects"];
    // Five are two loaded projects, "a" and the added one, followed by the three unreadable
    // records. These keep their original order and content, so nothing in them is lost by saving.
    ASSERT_EQ(saved.size(), 5u);
    const Json read = Json::parse(bytes.toStdString())["projects"];
    EXPECT_EQ(saved[2], read[1]);
    EXPECT_EQ(saved[3], read[2]);
    EXPECT_EQ(saved[4], read[3]);
}

TEST_F(ProjectStoreFile, UnreadableFileIsNotTakenForAMissingOne)
{
    // A folder in the file's place cannot be read, even by root.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("projects.json")));
    ProjectStore store(path());
    EXPECT_TRUE(store.isReadOnly());
    EXPECT_TRUE(store.loadFailure());
    store.addProject(QStringLiteral("/work/app"));
    store.save();
    // The folder is still in place, so neither the added project nor the explicit save replaced it
    // with a file.
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

TEST_F(ProjectStoreFile, FileWithoutReadPermissionIsLeftAlone)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads a mode-000 file; the folder-in-place case covers an unreadable file";
    const QByteArray bytes = R"({"projects":[]})";
    write(bytes);
    // With mode 0 the file exists but cannot be opened. The store lives in its own block so that
    // its destruction, which writes pending saves, also happens before the mode is restored and
    // the bytes compared.
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0), 0);
    {
        ProjectStore store(path());
        EXPECT_TRUE(store.isReadOnly());
        store.addProject(QStringLiteral("/work/app"));
        store.save();
    }
    ::chmod(QFile::encodeName(path()).constData(), 0600);
    EXPECT_EQ(read(), bytes);
}

TEST_F(ProjectStoreFile, SelectionFallsBackToTheFirstProjectButKeepsAStoredOne)
{
    // This id belongs to none of the projects in the file.
    const QUuid dangling = QUuid::createUuid();
    const std::string projects = R"([{"name":"a","path":"/a"},{"name":"b","path":"/b"}])";
    // The first store must be gone before the file is written again below: these projects have no
    // ids, so a save is pending, and its write on destruction would otherwise land on top of the
    // second text.
    write(QByteArray::fromStdString(R"({"projects":)" + projects + "}"));
    {
        ProjectStore store(path());
        EXPECT_EQ(store.selectedProjectID(), store.projects().front().id);
    }
    write(QByteArray::fromStdString(R"({"projects":)" + projects + R"(,"selectedProjectID":")"
                                    + uuidText(dangling).toStdString() + "\"}"));
    ProjectStore store(path());
    // A stored selection is kept even though no project carries it; the fallback to the first
    // project applies only when the file has none.
    EXPECT_EQ(store.selectedProjectID(), dangling);
}

TEST_F(ProjectStoreFile, LoadingDropsWebPanesAndDeletedEditorFiles)
{
    const QString kept = dir.filePath(QStringLiteral("kept.txt"));
    const QString gone = dir.filePath(QStringLiteral("gone.txt"));
    // Opening for writing creates the empty file, and the temporary object closes it at once. The
    // other path is never created, so it counts as deleted.
    QFile(kept).open(QIODevice::WriteOnly);
    Project local;
    local.name = QStringLiteral("local");
    local.path = dir.path();
    local.sessions = {SessionSpec::make(QStringLiteral("s"), SessionSpec::Kind::shell()),
                      SessionSpec::make(QStringLiteral("w"), SessionSpec::Kind::web(QStringLiteral("https://a.dev"))),
                      SessionSpec::make(QStringLiteral("c"), SessionSpec::Kind::claude())};
    local.editorFiles = {gone, kept};
    local.selectedEditorFile = gone;
    // The remote project is a copy with a new id and a host, so it differs from the local one in
    // where it lives and in its files, and can show that the file check is limited to local
    // projects.
    Project remote = local;
    remote.id = QUuid::createUuid();
    remote.hostID = QStringLiteral("box");
    remote.editorFiles = {QStringLiteral("/nowhere/on/this/machine")};
    write(dumpJson(Json {{"projects", Json::array({local.toJson(), remote.toJson()})}}));

    ProjectStore store(path());
    const Project& loaded = store.projects()[0];
    ASSERT_EQ(loaded.sessions.size(), 2u);
    EXPECT_EQ(loaded.sessions[0].title, QStringLiteral("s"));
    EXPECT_EQ(loaded.sessions[1].title, QStringLiteral("c"));
    EXPECT_EQ(loaded.editorFiles, QStringList {kept});
    // The selected file was the deleted one, so the selection moves to the file that remains.
    EXPECT_EQ(loaded.selectedEditorFile, kept);
    // An offline host cannot tell, so the remote project keeps its files.
    EXPECT_EQ(store.projects()[1].editorFiles, remote.editorFiles);
}

TEST_F(ProjectStoreFile, SelectionAloneWritesNothingAndTravelsWithTheNextSave)
{
    write(R"({"projects":[{"name":"a","path":"/a"},{"name":"b","path":"/b"}]})");
    ProjectStore store(path());
    // Loading projects without ids schedules a save of its own. It has to be over before the text
    // is noted, or it would be mistaken for one caused by the selection.
    settle(store);
    const QByteArray before = read();
    const QUuid second = store.projects()[1].id;
    store.setSelectedProjectID(second);
    EXPECT_FALSE(store.hasPendingSave());
    QTest::qWait(pastTheSaveDelayMs);
    EXPECT_EQ(read(), before);
    // Pinning counts as a change worth saving, and the save it triggers carries the selection made
    // earlier.
    store.setPinned(true, second);
    settle(store);
    EXPECT_EQ(readJson()["selectedProjectID"], uuidText(second).toStdString());
}

TEST_F(ProjectStoreFile, PendingSaveIsFlushedAtQuitAndOnDestruction)
{
    {
        ProjectStore store(path());
        store.addProject(QStringLiteral("/work/quit"));
        // Runs the handlers of aboutToQuit without ending the application. The file is read right
        // after, with no wait, so the store has to write within the signal itself.
        QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit");
        EXPECT_EQ(readJson()["projects"][0]["path"], "/work/quit");
        // The store still takes changes after that signal, and leaving the block writes this one:
        // two projects are found below.
        store.addProject(QStringLiteral("/work/destroyed"));
    }
    EXPECT_EQ(readJson()["projects"].size(), 2u);
}

TEST_F(ProjectStoreFile, FailedSaveIsPublishedAndClearedByTheNextGoodOne)
{
    // The parent folder does not exist and the store does not create it, so the save fails and its
    // message names the path.
    ProjectStore store(dir.filePath(QStringLiteral("missing-folder/projects.json")));
    QSignalSpy spy(&store, &ProjectStore::saveFailureChanged);
    store.addProject(QStringLiteral("/work/app"));
    store.save();
    ASSERT_TRUE(store.saveFailure());
    EXPECT_TRUE(store.saveFailure()->contains(QStringLiteral("missing-folder")));
    EXPECT_EQ(spy.count(), 1);
    QDir(dir.path()).mkdir(QStringLiteral("missing-folder"));
    store.save();
    EXPECT_FALSE(store.saveFailure());
    // Two signals in all: one when the failure appeared and one when the good save cleared it.
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(ProjectStoreFile, WholeDocumentRoundTrips)
{
    Area area;
    area.name = QStringLiteral("Clients");
    // Fills the document's lists and maps, with dismissed entries grouped by host, and adds a key
    // the store does not know. The known ones must survive a load and save; the unknown one is
    // dropped.
    write(dumpJson(Json {{"projects", Json::array()},
                         {"areas", Json::array({area.toJson()})},
                         {"dismissedRemoteIDs", {{"box", Json::array({uuidText(area.id).toStdString()})}}},
                         {"dismissedRemotePaths", {{"box", Json::array({"/srv/old"})}}},
                         {"futureKey", 1}}));
    {
        ProjectStore store(path());
        EXPECT_EQ(store.areas(), std::vector<Area> {area});
        EXPECT_TRUE(store.dismissedRemoteIDs().value(QStringLiteral("box")).contains(area.id));
        EXPECT_TRUE(store.dismissedRemotePaths().value(QStringLiteral("box")).contains(QStringLiteral("/srv/old")));
        settle(store);
    }
    const Json written = readJson();
    EXPECT_FALSE(written.contains("futureKey"));
    EXPECT_EQ(written["dismissedRemotePaths"], (Json {{"box", Json::array({"/srv/old"})}}));
}

TEST_F(ProjectStoreFile, WrittenTextIsTheWholeDocumentsPrettyForm)
{
    ProjectStore store(path());
    const QString folder = dir.path();
    const Project first = store.addProject(folder + QStringLiteral("/a"));
    store.addProject(folder + QStringLiteral("/b"));
    store.openEditorFile(folder + QStringLiteral("/a/x.ts"), first.id);
    store.addCLI({QStringLiteral("gh"), std::nullopt, true}, first.id);
    store.save();
    // Parsing the text and printing it afresh must give the same bytes. That catches a wrong
    // indent, separator or key order without spelling out the expected document.
    EXPECT_EQ(read(), dumpJsonPretty(readJson()));

    // A project changed after a write is written anew; the others keep their text.
    store.rename(first.id, QStringLiteral("renamed"));
    store.save();
    EXPECT_EQ(readJson()["projects"][0]["name"], "renamed");
    EXPECT_EQ(read(), dumpJsonPretty(readJson()));
    // Removing the first project is the case where reused text of the remaining one moves to the
    // front of the list, so its commas and line breaks must still come out right.
    store.removeProject(first.id);
    store.save();
    EXPECT_EQ(readJson()["projects"].size(), 1u);
    EXPECT_EQ(read(), dumpJsonPretty(readJson()));
}

TEST_F(ProjectStoreFile, CurrentIsTheLatestLivingStore)
{
    // Relies on no store being alive from another test; each one creates its stores as locals or
    // fixture members.
    EXPECT_EQ(ProjectStore::current(), nullptr);
    {
        ProjectStore first(path());
        EXPECT_EQ(ProjectStore::current(), &first);
        ProjectStore second(dir.filePath(QStringLiteral("other.json")));
        // The newer store takes over while the first still lives. Both are destroyed at the end of
        // the block, the second before the first, and then none is current.
        EXPECT_EQ(ProjectStore::current(), &second);
    }
    EXPECT_EQ(ProjectStore::current(), nullptr);
}

TEST_F(ProjectStoreFile, LookupsFindTheGeneralProjectOnlyById)
{
    ProjectStore store(path());
    const Project added = store.addProject(QStringLiteral("/work/app"));
    EXPECT_EQ(store.project(store.general().id), store.general());
    // The general project is not part of the projects list, so it has no index there, although
    // project() finds it by id. The added one is first in the list, at 0.
    EXPECT_FALSE(store.index(store.general().id));
    EXPECT_EQ(store.index(added.id), 0);
    EXPECT_FALSE(store.project(QUuid::createUuid()));
    EXPECT_FALSE(store.area(std::nullopt));
}

} // namespace
