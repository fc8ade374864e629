// The app-level design projects: the first start, loading projects.json
// (entries skipped, bad files set aside, markers kept), and every change.
#include "app/Design/DesignProjectStore.h"
#include "core/Design/DesignSelection.h"
#include "core/Foundation/Json.h"
#include "tests/app/Design/DesignTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// A file that cannot be opened reads as empty, so a missing file and an empty one look the same to
// the caller.
QByteArray appStoreBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders and replaces any earlier content. The file closes when the helper
// returns, so the bytes are in place before a store reads them. A failed ASSERT leaves only this
// helper, not the calling test.
void putAppStoreFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

const QString firstID = QStringLiteral("11111111-1111-1111-1111-111111111111");
const QString secondID = QStringLiteral("22222222-2222-2222-2222-222222222222");
const QString thirdID = QStringLiteral("33333333-3333-3333-3333-333333333333");

// Builds one entry as JSON text. The extra part is placed right before the closing brace, so it
// has to bring its own leading comma. The arguments go in with a single arg call, which keeps a
// percent sign inside one of them from being taken as a placeholder.
QString projectEntry(const QString& id, const QString& extra = {}, const QString& device = QStringLiteral("desktop"))
{
    return QStringLiteral(R"({"created":"2025-01-02T03:04:05Z","device":"%1","id":"%2","name":"Site %2",)"
                          R"("updated":"2025-01-02T03:04:05Z"%3})")
        .arg(device, id, extra);
}

// The value of a migratedTo key, kept as text so that tests can splice it into an entry and later
// compare it, parsed, with what was saved.
const QString marker = QStringLiteral(R"({"designID":"44444444-4444-4444-4444-444444444444","hostID":"local",)"
                                      R"("relativePath":".mirovanti/design/site","sourceName":"Site",)"
                                      R"("workProjectID":"55555555-5555-5555-5555-555555555555"})");

// Each test gets its own temporary folder, and the store directory below it does not exist until a
// test or the store creates it.
class AppDesignStore : public ::testing::Test {
protected:
    QString directory() const { return folder.path() + QStringLiteral("/design"); }
    QString index() const { return directory() + QStringLiteral("/projects.json"); }
    QString defaultFolder(const QString& id) const { return directory() + QStringLiteral("/projects/") + id; }
    // Reads the disk on each call, so it shows what was really saved and not what the store holds
    // in memory.
    Json stored() const { return parseJson(appStoreBytes(index())); }
    // Writes the index by hand, without the store. Nothing checks that current names one of the
    // entries, which lets tests point it at an entry that will be dropped.
    void writeIndex(const QString& current, const QStringList& entries)
    {
        putAppStoreFile(index(), QStringLiteral(R"({"current":"%1","projects":[%2]})")
                                     .arg(current, entries.join(QLatin1Char(',')))
                                     .toUtf8());
    }

    QTemporaryDir folder;
};

// With no index on disk, constructing the store is enough to create a project, make it both
// current and selected, fill its folder and save the index.
TEST_F(AppDesignStore, TheFirstStartMakesOneScaffoldedUntitledProject)
{
    DesignProjectStore store(directory());
    ASSERT_EQ(store.projects().size(), 1u);
    const DesignProject project = store.current();
    EXPECT_EQ(project.name, QStringLiteral("Untitled"));
    EXPECT_EQ(store.currentID(), project.id);
    EXPECT_EQ(store.selectedID(), project.id);
    const QString root = defaultFolder(uuidText(project.id));
    for (const char* sub : { "artboards", "sessions", "assets" })
        EXPECT_TRUE(QFileInfo(root + QLatin1Char('/') + QLatin1String(sub)).isDir()) << sub;
    EXPECT_EQ(appStoreBytes(root + QStringLiteral("/brief.md")),
              "# Untitled\n\n## What it is\n\n\n## Audience\n\n\n## Pages\n");
    for (const char* file : { "art-direction.md", "memory.md", "theme.json" })
        EXPECT_TRUE(QFile::exists(root + QLatin1Char('/') + QLatin1String(file))) << file;

    const QByteArray bytes = appStoreBytes(index());
    EXPECT_FALSE(bytes.contains('\n'));
    // Parsing and dumping again must give the same bytes, so the comparison would catch any stray
    // whitespace or unsorted key.
    EXPECT_EQ(dumpJson(parseJson(bytes)), bytes); // compact, keys sorted
    const Json json = parseJson(bytes);
    EXPECT_EQ(json.at("current"), uuidText(project.id).toStdString());
    // The list is written even when it is empty.
    EXPECT_EQ(json.at("projects").at(0).at("linkedFolders"), Json::array());
}

// Each row is one index file with the ids that should survive it. In the first two rows the index
// parses, so folders without an entry are not picked up: all three folders exist, yet only firstID
// is listed. In the last row it does not parse, and the list is rebuilt from the folders instead.
TEST_F(AppDesignStore, LoadingKeepsWhatDecodesAndSetsAsideWhatDoesNot)
{
    for (const QString& id : { firstID, secondID, thirdID })
        QDir().mkpath(defaultFolder(id));
    const struct {
        const char* name;
        QByteArray file;
        QStringList ids; // in order, the current one first
        bool setAside;
    } cases[] = {
        { "an older linked folder",
          QStringLiteral(R"({"current":"%1","projects":[%2]})")
              .arg(firstID, projectEntry(firstID, QStringLiteral(R"(,"linkedProjectPath":"/code/site")")))
              .toUtf8(),
          { firstID }, false },
        { "an entry for a watch",
          QStringLiteral(R"({"current":"%1","projects":[%2,%3]})")
              .arg(secondID, projectEntry(firstID, QStringLiteral(",\"migratedTo\":") + marker),
                   projectEntry(secondID, {}, QStringLiteral("watch")))
              .toUtf8(),
          { firstID }, false },
        { "not JSON", "{\"projects\": [", { thirdID, secondID, firstID }, true },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Clears what the previous row left, including a file that was set aside, so the count of
        // such files starts at zero for each row.
        QDir(directory()).removeRecursively();
        // Created in this order, so the rebuilt list has the last one first.
        for (const QString& id : { firstID, secondID, thirdID })
            QDir().mkpath(defaultFolder(id));
        putAppStoreFile(index(), row.file);
        DesignProjectStore store(directory());
        QStringList ids;
        for (const DesignProject& project : store.projects())
            ids << uuidText(project.id);
        if (row.setAside) {
            // Folders made within one second tie; their set is what counts.
            ids.sort();
            QStringList expected = row.ids;
            expected.sort();
            EXPECT_EQ(ids, expected);
        } else {
            // Here the order is fixed by the file, so the current project can be checked too. In
            // the watch row current names the skipped secondID, and firstID takes its place.
            EXPECT_EQ(ids, row.ids);
            EXPECT_EQ(uuidText(store.currentID()), row.ids.front());
        }
        const QStringList aside = QDir(directory()).entryList({ QStringLiteral("projects.json.unreadable-*") });
        EXPECT_EQ(aside.size(), row.setAside ? 1 : 0);
        // The unreadable file is kept byte for byte under its new name, so its content is not lost
        // when a new index is written.
        if (row.setAside)
            EXPECT_EQ(appStoreBytes(directory() + QLatin1Char('/') + aside.value(0)), row.file);
    }
}

TEST_F(AppDesignStore, AnOlderLinkedFolderIsReadAndNeverWritten)
{
    // An entry without a location is dropped when its default folder is missing, so the folder has
    // to exist before the store loads.
    QDir().mkpath(defaultFolder(firstID));
    writeIndex(firstID, { projectEntry(firstID, QStringLiteral(R"(,"linkedProjectPath":"/code/site")")) });
    DesignProjectStore store(directory());
    EXPECT_EQ(store.current().linkedFolders, QStringList { QStringLiteral("/code/site") });
    // No change is made after loading, so finding the new key on disk shows that loading itself
    // saves the index in the current form.
    const Json entry = stored().at("projects").at(0);
    EXPECT_FALSE(entry.contains("linkedProjectPath"));
    EXPECT_EQ(entry.at("linkedFolders"), Json::parse(R"(["/code/site"])"));
}

TEST_F(AppDesignStore, AWatchEntryIsSkippedAndTheOthersKeepTheirMarkers)
{
    QDir().mkpath(defaultFolder(firstID));
    QDir().mkpath(defaultFolder(secondID));
    // The current id belongs to the watch entry on purpose, so that loading has to choose another
    // one.
    writeIndex(secondID, { projectEntry(firstID, QStringLiteral(",\"migratedTo\":") + marker),
                           projectEntry(secondID, {}, QStringLiteral("watch")) });
    DesignProjectStore store(directory());
    ASSERT_EQ(store.projects().size(), 1u);
    ASSERT_TRUE(store.current().migratedTo);
    EXPECT_EQ(store.current().migratedTo->sourceName, QStringLiteral("Site"));
    // The dropped current gives way to the first kept entry.
    EXPECT_EQ(uuidText(store.currentID()), firstID);
    EXPECT_EQ(stored().at("projects").at(0).at("migratedTo"), Json::parse(marker.toStdString()));
}

// Three cases in one index: firstID has neither folder nor location and is dropped, secondID has
// its default folder, and thirdID has a location that does not exist. The last one stays in the
// list but is reported as missing, so it can still be located again.
TEST_F(AppDesignStore, ProjectsWithoutTheirDefaultFolderGoAndThoseWithALocationStay)
{
    QDir().mkpath(defaultFolder(secondID));
    const QString gone = folder.path() + QStringLiteral("/gone");
    writeIndex(firstID, { projectEntry(firstID), projectEntry(secondID),
                          projectEntry(thirdID, QStringLiteral(R"(,"location":"%1")").arg(gone)) });
    DesignProjectStore store(directory());
    ASSERT_EQ(store.projects().size(), 2u);
    EXPECT_EQ(uuidText(store.projects()[0].id), secondID);
    // The index named firstID as current. It was dropped, so the first remaining entry takes over.
    EXPECT_EQ(uuidText(store.currentID()), secondID);
    EXPECT_FALSE(store.isMissing(store.projects()[0].id));
    EXPECT_TRUE(store.isMissing(store.projects()[1].id));
}

// The name is trimmed, and slashes and colons become dashes. A taken name gets a number, so a-b-c
// turns into "a-b-c 2". Names that leave nothing usable fall back to Untitled; without that, ..
// would point above the parent.
TEST_F(AppDesignStore, DestinationsAreFreeFolderNames)
{
    const QString parent = folder.path();
    EXPECT_EQ(DesignProjectStore::destination(QStringLiteral(" a/b:c "), parent), parent + QStringLiteral("/a-b-c"));
    QDir().mkpath(parent + QStringLiteral("/a-b-c"));
    EXPECT_EQ(DesignProjectStore::destination(QStringLiteral("a/b:c"), parent), parent + QStringLiteral("/a-b-c 2"));
    EXPECT_EQ(DesignProjectStore::destination(QStringLiteral(".."), parent), parent + QStringLiteral("/Untitled"));
    // Untitled comes back a second time without a number, because working out a destination does
    // not create it.
    EXPECT_EQ(DesignProjectStore::destination(QStringLiteral("//"), parent), parent + QStringLiteral("/Untitled"));
}

TEST_F(AppDesignStore, CreatingUnderAParent)
{
    DesignProjectStore store(directory());
    const std::size_t before = store.projects().size();
    // Never created, so create has to refuse it rather than make the parent itself.
    const QString missing = folder.path() + QStringLiteral("/nowhere");
    try {
        store.create(QStringLiteral("Shop"), {}, missing, std::nullopt, QUuid::createUuid());
        ADD_FAILURE() << "created under a missing parent";
    } catch (const std::exception& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("The folder ") + missing + QStringLiteral(" does not exist."));
    }
    // A refused create leaves no entry behind.
    EXPECT_EQ(store.projects().size(), before);

    // The two links are spellings of one folder: the tilde becomes the home path, and the dot and
    // the trailing slash are removed, leaving a single entry. The blank name becomes Untitled,
    // which also names the folder under the parent.
    const DesignProject made = store.create(QStringLiteral("   "), { QStringLiteral("~/x/./y"), QStringLiteral("~/x/y/") },
                                            folder.path(), std::nullopt, QUuid::createUuid());
    EXPECT_EQ(made.name, QStringLiteral("Untitled"));
    EXPECT_EQ(made.location, folder.path() + QStringLiteral("/Untitled"));
    EXPECT_EQ(made.linkedFolders, QStringList { QDir::homePath() + QStringLiteral("/x/y") });
    EXPECT_TRUE(QFile::exists(*made.location + QStringLiteral("/brief.md")));
    EXPECT_EQ(store.currentID(), made.id);
    // A new project goes to the front of the saved list, which is why index 0 is the one just
    // made.
    EXPECT_EQ(stored().at("projects").at(0).at("location"), made.location->toStdString());
}

TEST_F(AppDesignStore, RenamingAndLinkingStampTheEntry)
{
    DesignProjectStore store(directory());
    const QUuid id = store.current().id;
    // 1,800,000,000 seconds is 2027-01-15T08:00:00Z. The 60 seconds added further down give the
    // 08:01:00 expected in the saved entry.
    QDateTime clock = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    // The lambda captures the clock by reference, so moving the variable later moves the store's
    // time as well.
    store.now = [&] { return clock; };

    store.rename(id, QStringLiteral("  "));
    EXPECT_EQ(store.current().name, QStringLiteral("Untitled"));
    // A blank name is ignored entirely: the old name stays and the entry is not stamped.
    EXPECT_NE(store.current().updated, clock);
    store.rename(id, QStringLiteral(" Shop "));
    EXPECT_EQ(store.current().name, QStringLiteral("Shop"));
    EXPECT_EQ(store.current().updated, clock);

    clock = clock.addSecs(60);
    // The first two paths clean up to the same folder and the last two are blank, so four calls
    // leave one link.
    for (const QString& path : { QStringLiteral("~/x/./y"), QStringLiteral("~/x/y"), QStringLiteral(" "), QString() })
        store.linkFolder(path, id);
    const QString linked = QDir::homePath() + QStringLiteral("/x/y");
    EXPECT_EQ(store.current().linkedFolders, QStringList { linked });
    EXPECT_EQ(store.current().updated, clock);
    EXPECT_EQ(stored().at("projects").at(0).at("linkedFolders"), Json::array({ linked.toStdString() }));
    EXPECT_EQ(stored().at("projects").at(0).at("updated"), "2027-01-15T08:01:00Z");
    // The path is cleaned up before it is matched, so a tilde and a trailing slash still find the
    // stored absolute path.
    store.unlinkFolder(QStringLiteral("~/x/y/"), id);
    EXPECT_TRUE(store.current().linkedFolders.isEmpty());
}

// The list may not become empty. Deleting the only project removes its default folder and makes a
// fresh Untitled with a new id and its own scaffolded folder.
TEST_F(AppDesignStore, RemovingTheLastProjectLeavesANewUntitled)
{
    DesignProjectStore store(directory());
    const QUuid first = store.current().id;
    store.rename(first, QStringLiteral("Shop"));
    store.deleteProject(first);
    ASSERT_EQ(store.projects().size(), 1u);
    EXPECT_NE(store.current().id, first);
    EXPECT_EQ(store.current().name, QStringLiteral("Untitled"));
    EXPECT_FALSE(QFile::exists(defaultFolder(uuidText(first))));
    EXPECT_TRUE(QFile::exists(defaultFolder(uuidText(store.current().id)) + QStringLiteral("/brief.md")));
}

TEST_F(AppDesignStore, AFailedRecycleKeepsTheEntry)
{
    DesignProjectStore store(directory());
    const DesignProject own = store.create(QStringLiteral("Own"), {}, folder.path(), std::nullopt, QUuid::createUuid());
    // The caller supplies the function that recycles a path. Its failure arrives through the
    // future it returns, and the entry may go only after that future succeeds.
    const QString failure = failureOf(store.moveToTrash(own.id, [](const QString&) {
        return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(Error(QStringLiteral("No trash here."))));
    }));
    EXPECT_EQ(failure, QStringLiteral("No trash here."));
    EXPECT_EQ(store.current().id, own.id);

    QStringList recycled;
    // This one only records the path and leaves the folder on disk, so the entry goes because of
    // the successful future and not because the folder vanished. The list is captured by reference
    // and must outlive the operation, which awaited ensures.
    awaited(store.moveToTrash(own.id, [&](const QString& path) {
        recycled << path;
        return QtFuture::makeReadyFuture();
    }));
    EXPECT_EQ(recycled, QStringList { *own.location });
    EXPECT_NE(store.current().id, own.id);
}

TEST_F(AppDesignStore, LocateRepointsTheLegacySelection)
{
    DesignProjectStore store(directory());
    const DesignProject own = store.create(QStringLiteral("Own"), {}, folder.path(), std::nullopt, QUuid::createUuid());
    const QString moved = folder.path() + QStringLiteral("/moved");
    const QString selection = directory() + QStringLiteral("/selection.json");
    // The selection file maps an id to a folder path. Its key is firstID, not the id of this
    // project, so the entry can only be found through the old path.
    putAppStoreFile(selection, QStringLiteral(R"({"%1":"%2"})").arg(firstID, *own.location).toUtf8());
    // The target does not exist yet, so locate throws and the location stays as it was.
    EXPECT_ANY_THROW(store.locate(own.id, moved));
    EXPECT_EQ(store.current().location, own.location);

    QDir().mkpath(moved);
    // The trailing /. is removed before the path is stored, so the project and the selection both
    // end up with the plain path.
    store.locate(own.id, moved + QStringLiteral("/."));
    EXPECT_EQ(store.current().location, moved);
    EXPECT_EQ(DesignSelection::all(selection).value(firstID), moved);
}

// The index is replaced while the store is already loaded, so the marker exists only on disk. The
// next save has to read it back and carry it over, otherwise writing the state in memory would
// erase it.
TEST_F(AppDesignStore, AMarkerAnotherWriterPutOnDiskSurvivesTheNextSave)
{
    DesignProjectStore store(directory());
    const QString id = uuidText(store.current().id);
    // The id must be that of the loaded project, as it links the entry on disk to the one in
    // memory.
    writeIndex(id, { projectEntry(id, QStringLiteral(",\"migratedTo\":") + marker) });
    store.rename(store.current().id, QStringLiteral("Shop"));
    const Json entry = stored().at("projects").at(0);
    EXPECT_EQ(entry.at("name"), "Shop");
    EXPECT_EQ(entry.at("migratedTo"), Json::parse(marker.toStdString()));
    // The marker is also taken into memory, not just copied through to the file.
    ASSERT_TRUE(store.current().migratedTo);
}

// Only what is missing is created: the brief written beforehand stays, while memory.md and the
// assets folder are added next to it.
TEST_F(AppDesignStore, TheScaffoldKeepsFilesThatExist)
{
    const QString root = folder.path() + QStringLiteral("/kept");
    putAppStoreFile(root + QStringLiteral("/brief.md"), "mine");
    DesignProjectStore::scaffold(root, QStringLiteral("Shop"));
    EXPECT_EQ(appStoreBytes(root + QStringLiteral("/brief.md")), "mine");
    EXPECT_EQ(appStoreBytes(root + QStringLiteral("/memory.md")),
              "# Decisions\n\nDecisions agreed on while designing are recorded here.\n");
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/assets")).isDir());
}

TEST_F(AppDesignStore, WorkOperationsAreUnavailable)
{
    DesignProjectStore store(directory());
    // The bytes are taken before the call, so comparing them afterwards shows that the refused
    // operation left the index as it was.
    const QByteArray before = appStoreBytes(index());
    EXPECT_EQ(failureOf(store.renameWorkProject(store.current().id, QStringLiteral("x"))),
              QStringLiteral("Design operation unavailable on this host."));
    EXPECT_EQ(appStoreBytes(index()), before);
    EXPECT_EQ(store.current().name, QStringLiteral("Untitled"));
}

} // namespace
