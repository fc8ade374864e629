/*
 * Checks how StorageStore runs scans, saves and reloads the summary, takes in agent proposals and
 * turns a choice into a pending cleanup. No disk is scanned here: StoreFixture hands the store a
 * ScriptedScanner, which records a ScriptedScan for each request, and the test then feeds
 * progress, a result or an exception into it by hand. The files are real, in a temporary folder,
 * so permissions, renames and odd file types are exercised for real. Store updates arrive through
 * the event loop, so a test waits or processes events before it looks. The fixture must outlive
 * the store, whose options point back into it.
 */
#include "app/Storage/StorageStore.h"
#include "core/Foundation/StoredFile.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirovanti;

namespace {

// A scan the test finishes: it reports progress and returns what it is given.
struct ScriptedScan {
    // Finishing it is up to the test, which may do so after the store has dropped the scan. That
    // is how late results are played out.
    QPromise<StorageScanSummary> promise;
    StorageScanning::Progress progress;
    // Only notes that cancel() was called. The promise stays open, so the test can still deliver a
    // result afterwards.
    bool cancelled = false;
};

class ScriptedScanner : public StorageScanning {
public:
    explicit ScriptedScanner(std::vector<std::shared_ptr<ScriptedScan>>& scans) : m_scans(scans) { }
    QFuture<StorageScanSummary> summary(const QString&, const std::vector<StorageCategory>&, int64_t,
                                        Progress progress) override
    {
        // Shared between the scanner and the fixture's list, so the test can still drive a scan
        // once the store has let go of its scanner.
        m_scan = std::make_shared<ScriptedScan>();
        m_scan->progress = std::move(progress);
        m_scan->promise.start();
        m_scans.push_back(m_scan);
        return m_scan->promise.future();
    }
    // Reaches the scan of the latest summary() call, so summary() must have run first.
    void cancel() override { m_scan->cancelled = true; }

private:
    std::vector<std::shared_ptr<ScriptedScan>>& m_scans;
    std::shared_ptr<ScriptedScan> m_scan;
};

StorageScanSummary storageSummaryAt(const char* date)
{
    StorageScanSummary summary;
    // The date is what tells one scripted summary from another: the tests compare scannedAt to see
    // whose result was published.
    summary.scannedAt = QDateTime::fromString(QString::fromLatin1(date), Qt::ISODate);
    summary.volume.path = QStringLiteral("/");
    // The "About " text is distinct for each id, so a pending cleanup's reasoning shows which
    // category it was taken from.
    const auto category = [](const char* id, StorageSafety safety, QStringList locations) {
        return StorageCategory { QString::fromLatin1(id), QStringLiteral("T"), QStringLiteral("s"), safety,
                                 QStringLiteral("About ") + QString::fromLatin1(id), locations, std::nullopt,
                                 std::nullopt, 0 };
    };
    // The pip location lies inside the caches one and has another safety, so a path under both
    // reveals which of the two was chosen.
    summary.categories = {
        category("caches", StorageSafety::safe, { QStringLiteral("/home/ann/.cache") }),
        category("pip", StorageSafety::regenerates, { QStringLiteral("/home/ann/.cache/pip") }),
    };
    return summary;
}

struct StoreFixture {
    QTemporaryDir folder;
    // The store's clock, in seconds. It stands still unless a test moves it, which makes the
    // progress throttling exact.
    double now = 100;
    std::vector<std::shared_ptr<ScriptedScan>> scans;

    StorageStore::Options options()
    {
        StorageStore::Options options;
        options.folder = folder.filePath(QStringLiteral("storage"));
        options.home = QStringLiteral("/home/ann");
        options.clock = [this] { return now; };
        // Each scanner appends to the same list, so scans[n] is the n-th scan started, counted
        // from 0, whichever scanner ran it.
        options.makeScanner = [this] { return std::make_unique<ScriptedScanner>(scans); };
        // Kept short so the half-written proposal is looked at again soon.
        options.retryMs = 20;
        return options;
    }
    // The fixture doesn't create this folder; building a store on options() does. Construct the
    // store before writing a proposal.
    QString proposals() const { return folder.filePath(QStringLiteral("storage/proposals")); }

    // The action and createdAt go into the JSON as they are, so the caller passes valid JSON:
    // 7.6e8 for a number, or a string with its own quotes. Without an id a fresh one is made, so
    // two files don't pass for the same proposal.
    void writeProposal(const QString& name, const QString& title, const char* action, const char* createdAt,
                       const char* id = nullptr) const
    {
        // One arg() call fills all four places at once, so a percent sign in a value isn't taken
        // for a placeholder.
        const QString text = QStringLiteral(R"({"id":"%1","title":"%2","rationale":"Because","action":%3,
            "estimatedBytes":100,"categoryID":"pip","createdAt":%4,"source":"agent"})")
                                 .arg(id ? QString::fromLatin1(id) : QUuid::createUuid().toString(QUuid::WithoutBraces),
                                      title, QString::fromLatin1(action), QString::fromLatin1(createdAt));
        QFile file(QDir(proposals()).filePath(name));
        // A failed ASSERT here leaves only this helper; the test that called it is marked failed
        // but runs on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
};

// Lies within the pip category and outside the protected places, so a proposal with this action is
// accepted.
const char* trashAction = R"({"moveToTrash":{"paths":["/home/ann/.cache/pip"]}})";

// Keeps the store's own order, so comparing the list checks the sorting as well as the contents.
QStringList proposalTitles(const StorageStore& store)
{
    QStringList titles;
    for (const StorageProposal& proposal : store.proposals())
        titles << proposal.title;
    return titles;
}

} // namespace

TEST(StorageStore, AScanReplacedOrCancelledPublishesNothing)
{
    StoreFixture fixture;
    StorageStore store(fixture.options());
    store.scan();
    ASSERT_EQ(fixture.scans.size(), 1u);
    // Starting again while a scan runs cancels the running one and asks for a second.
    store.scan();
    ASSERT_EQ(fixture.scans.size(), 2u);
    EXPECT_TRUE(fixture.scans[0]->cancelled);

    // The first scan's late progress and result are dropped.
    fixture.scans[0]->progress(500, QStringLiteral("/home/ann/old"));
    fixture.scans[0]->promise.addResult(storageSummaryAt("2025-01-01T00:00:00Z"));
    fixture.scans[0]->promise.finish();
    QCoreApplication::processEvents();
    // The late report said 500 bytes, so anything but 0 here would mean the replaced scan still
    // reaches the store.
    EXPECT_EQ(store.progressBytes(), 0);
    EXPECT_FALSE(store.summary());
    EXPECT_TRUE(store.isScanning());

    // Both reports come at clock 100: the first is let through, the second is 0 seconds later and
    // dropped. At 100.25 the quarter second is up and 30 gets through.
    fixture.scans[1]->progress(10, QStringLiteral("/home/ann/a"));
    fixture.scans[1]->progress(20, QStringLiteral("/home/ann/b")); // within the quarter second
    ASSERT_TRUE(test::waitUntil([&] { return store.progressBytes() == 10; }));
    // Gives the report of 20 bytes a chance to arrive, had it been queued, before the path is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(store.progressPath(), QStringLiteral("/home/ann/a"));
    fixture.now += 0.25;
    fixture.scans[1]->progress(30, QStringLiteral("/home/ann/c"));
    ASSERT_TRUE(test::waitUntil([&] { return store.progressBytes() == 30; }));

    fixture.scans[1]->promise.addResult(storageSummaryAt("2025-03-14T09:26:53Z"));
    fixture.scans[1]->promise.finish();
    ASSERT_TRUE(test::waitUntil([&] { return !store.isScanning(); }));
    ASSERT_TRUE(store.summary());
    EXPECT_EQ(store.summary()->scannedAt, storageSummaryAt("2025-03-14T09:26:53Z").scannedAt);

    // Written for the agent: whole, private, in a private folder.
    const QString summaryPath = fixture.folder.filePath(QStringLiteral("storage/summary.json"));
    struct stat file {};
    ASSERT_EQ(stat(QFile::encodeName(summaryPath).constData(), &file), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also carries.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    struct stat folder {};
    ASSERT_EQ(stat(QFile::encodeName(fixture.folder.filePath(QStringLiteral("storage"))).constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    // A cancelled scan that finishes later changes nothing; a new store reads the last scan back.
    store.scan();
    store.cancelScan();
    // Holds straight after the call, with no wait: cancelling doesn't depend on the scanner
    // winding down.
    EXPECT_FALSE(store.isScanning());
    fixture.scans[2]->promise.addResult(storageSummaryAt("2026-01-01T00:00:00Z"));
    fixture.scans[2]->promise.finish();
    QCoreApplication::processEvents();
    EXPECT_EQ(store.summary()->scannedAt, storageSummaryAt("2025-03-14T09:26:53Z").scannedAt);
    EXPECT_FALSE(store.error());
    // Opened on the same folder, so its summary can only come from the saved file. It is there as
    // soon as the constructor returns.
    StorageStore again(fixture.options());
    ASSERT_TRUE(again.summary());
    EXPECT_EQ(again.summary()->scannedAt, storageSummaryAt("2025-03-14T09:26:53Z").scannedAt);
}

TEST(StorageStore, AFailedScanOrSaveIsSaidAndTheNewScanStillShown)
{
    StoreFixture fixture;
    StorageStore store(fixture.options());
    store.scan();
    // The exception travels through the future, and the store puts "Scan failed: " before its
    // message.
    fixture.scans[0]->promise.setException(std::make_exception_ptr(Error(QStringLiteral("The disk went away."))));
    fixture.scans[0]->promise.finish();
    ASSERT_TRUE(test::waitUntil([&] { return !store.isScanning(); }));
    EXPECT_EQ(store.error(), QStringLiteral("Scan failed: The disk went away."));

    // The storage folder has turned into a file: nothing can be saved there.
    QDir(fixture.folder.filePath(QStringLiteral("storage"))).removeRecursively();
    // With a plain file at this path, no folder can be made there and no summary.json written
    // inside it.
    QFile blocker(fixture.folder.filePath(QStringLiteral("storage")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    store.scan();
    // Starting a scan clears the previous failure, so the error seen below belongs to the save
    // alone.
    EXPECT_FALSE(store.error());
    fixture.scans[1]->promise.addResult(storageSummaryAt("2025-03-14T09:26:53Z"));
    fixture.scans[1]->promise.finish();
    ASSERT_TRUE(test::waitUntil([&] { return !store.isScanning(); }));
    ASSERT_TRUE(store.error());
    EXPECT_TRUE(store.error()->startsWith(QStringLiteral("Could not save the scan for the agent: ")));
    EXPECT_TRUE(store.summary());
}

TEST(StorageStore, AnUnreadableSummaryIsSetAsideNotLost)
{
    StoreFixture fixture;
    const QString storage = fixture.folder.filePath(QStringLiteral("storage"));
    QDir().mkpath(storage);
    QFile file(storage + QStringLiteral("/summary.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Opens normally but breaks off as JSON, which is the case where the file is renamed. One that
    // cannot be opened is left in place, as the next test shows.
    file.write("{");
    file.close();
    StorageStore store(fixture.options());
    EXPECT_FALSE(store.summary());
    EXPECT_FALSE(QFile::exists(storage + QStringLiteral("/summary.json")));
    const QStringList aside = QDir(storage).entryList({ QStringLiteral("summary.json.unreadable-*") }, QDir::Files);
    // The suffix isn't known beforehand, so the name is looked up. Exactly one match is needed to
    // build the expected message.
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(store.error(), QStringLiteral("The last disk scan could not be read, so none is shown. It was kept as ")
            + storage + QLatin1Char('/') + aside[0] + QLatin1Char('.'));
}

TEST(StorageStore, ASummaryThatCannotBeOpenedIsLeftAndNoScanWritesOverIt)
{
    // Two things that can sit at the summary's path without being a readable file. A plain
    // blocking open of a FIFO for reading would hang until a writer came, so the store has to
    // notice what it is first.
    for (const bool fifo : { false, true }) {
        SCOPED_TRACE(fifo ? "a FIFO" : "a folder");
        StoreFixture fixture;
        const QString summaryPath = fixture.folder.filePath(QStringLiteral("storage/summary.json"));
        // For the folder case summary.json itself becomes the folder; for the FIFO only its parent
        // is made, and mkfifo adds the entry.
        ASSERT_TRUE(QDir().mkpath(fifo ? QFileInfo(summaryPath).path() : summaryPath));
        if (fifo)
            ASSERT_EQ(::mkfifo(QFile::encodeName(summaryPath).constData(), 0600), 0);
        StorageStore store(fixture.options());
        ASSERT_TRUE(store.error());
        EXPECT_TRUE(store.error()->startsWith(QStringLiteral("The last disk scan could not be opened ("))) << store.error()->toStdString();

        store.scan();
        fixture.scans[0]->promise.addResult(storageSummaryAt("2025-03-14T09:26:53Z"));
        fixture.scans[0]->promise.finish();
        ASSERT_TRUE(test::waitUntil([&] { return !store.isScanning(); }));
        EXPECT_TRUE(store.summary()) << "the scan is shown";
        struct stat entry {};
        // lstat describes the entry itself, so a replacement of either kind would show in its
        // type.
        ASSERT_EQ(::lstat(QFile::encodeName(summaryPath).constData(), &entry), 0);
        EXPECT_TRUE(fifo ? S_ISFIFO(entry.st_mode) : S_ISDIR(entry.st_mode)) << "written over";
        ASSERT_TRUE(store.error());
        EXPECT_EQ(*store.error(),
                  QStringLiteral("Could not save the scan for the agent: the last scan's file could not be opened (%1), "
                                 "so it is left as it is until the next start.")
                      .arg(fifo ? QStringLiteral("it is not a regular file") : QStringLiteral("it is a folder")));
    }
}

TEST(StorageStore, ProposalsAreWatchedValidatedAndListedNewestFirst)
{
    StoreFixture fixture;
    StorageStore store(fixture.options());
    EXPECT_TRUE(store.proposals().empty());

    // Written under a hidden name, then renamed into place: listed once, after the rename.
    fixture.writeProposal(QStringLiteral(".a.tmp"), QStringLiteral("Older"), trashAction, "7.6e8");
    // The suffix must be lower case. This file is never listed, which is why the count below is 1
    // after the rename and not 2.
    fixture.writeProposal(QStringLiteral("B.JSON"), QStringLiteral("Capitals"), trashAction, "7.6e8");
    QCoreApplication::processEvents();
    EXPECT_TRUE(store.proposals().empty());
    ASSERT_TRUE(QFile::rename(QDir(fixture.proposals()).filePath(QStringLiteral(".a.tmp")),
                              QDir(fixture.proposals()).filePath(QStringLiteral("a.json"))));
    ASSERT_TRUE(test::waitUntil([&] { return store.proposals().size() == 1; }));
    // createdAt may be an ISO date with fractions of a second as well as a number; both kinds are
    // sorted in one order.
    fixture.writeProposal(QStringLiteral("c.json"), QStringLiteral("Newer"), trashAction, "\"2025-03-01T10:00:00.250Z\"");
    ASSERT_TRUE(test::waitUntil([&] { return store.proposals().size() == 2; }));
    EXPECT_EQ(proposalTitles(store), (QStringList { QStringLiteral("Newer"), QStringLiteral("Older") }));

    // A file half written is tried again until it reads.
    QFile half(QDir(fixture.proposals()).filePath(QStringLiteral("d.json")));
    ASSERT_TRUE(half.open(QIODevice::WriteOnly));
    half.write("{\"id\":");
    half.close();
    ASSERT_TRUE(test::waitUntil([&] { return store.proposals().size() == 2; }));
    // 7.5e8 is earlier than the 7.6e8 of "Older", so this one goes last and "Newer" stays in
    // front.
    fixture.writeProposal(QStringLiteral("d.json"), QStringLiteral("Fixed"), trashAction, "7.5e8");
    ASSERT_TRUE(test::waitUntil([&] { return store.proposals().size() == 3; }));
    EXPECT_EQ(proposalTitles(store).first(), QStringLiteral("Newer"));

    // A refused proposal is deleted and said.
    fixture.writeProposal(QStringLiteral("e.json"), QStringLiteral("Config"),
                          R"({"moveToTrash":{"paths":["/home/ann/.config"]}})", "7.6e8");
    ASSERT_TRUE(test::waitUntil([&] { return store.error().has_value(); }));
    EXPECT_EQ(store.error(),
              QStringLiteral("Refused an agent proposal, “Config”: ~/.config is protected; Mirovanti never moves it to "
                             "the Trash."));
    EXPECT_FALSE(QFile::exists(QDir(fixture.proposals()).filePath(QStringLiteral("e.json"))));
    fixture.writeProposal(QStringLiteral("f.json"), QStringLiteral("Shell"),
                          R"({"command":{"executable":"/bin/sh","arguments":["-c","x"],"description":"x"}})", "7.6e8");
    // An error is already set from the refusal before, so waiting for any error would end at once.
    // The title tells the new one apart.
    ASSERT_TRUE(test::waitUntil([&] { return store.error()->contains(QStringLiteral("Shell")); }));
    EXPECT_EQ(store.error(), QStringLiteral("Refused an agent proposal, “Shell”: Refused to run /bin/sh: Storage runs only "
                                            "a tool's own cleanup command."));
    // The command is a cleanup the store knows, but nothing is installed at this path under the
    // made-up home, so it is refused for that reason.
    fixture.writeProposal(QStringLiteral("g.json"), QStringLiteral("Brew"),
        R"({"command":{"executable":"/home/ann/.linuxbrew/bin/brew","arguments":["cleanup","--prune=all"],)"
        R"("description":"x"}})",
        "7.6e8");
    ASSERT_TRUE(test::waitUntil([&] { return store.error()->contains(QStringLiteral("Brew")); }));
    EXPECT_EQ(store.error(),
        QStringLiteral("Refused an agent proposal, “Brew”: Refused to run /home/ann/.linuxbrew/bin/brew: "
                       "brew is not installed on this computer."));
    EXPECT_FALSE(QFile::exists(QDir(fixture.proposals()).filePath(QStringLiteral("g.json"))));
    EXPECT_EQ(store.proposals().size(), 3u);

    // Dismissing deletes the file it was read from.
    const StorageProposal newer = store.proposals().front();
    // The file is called c.json, not after the id, so the store must remember which file each
    // proposal came from.
    store.removeProposalFile(newer.id);
    EXPECT_FALSE(QFile::exists(QDir(fixture.proposals()).filePath(QStringLiteral("c.json"))));
    EXPECT_EQ(proposalTitles(store), (QStringList { QStringLiteral("Older"), QStringLiteral("Fixed") }));
}

TEST(StorageStore, RemovingAProposalWithoutARecordDeletesItsNamedFile)
{
    StoreFixture fixture;
    StorageStore store(fixture.options());
    const QUuid id = QUuid::createUuid();
    // With no record to go by, the store falls back on the name made from the id. No events run
    // between writing and removing, so the file hasn't been picked up yet.
    const QString named = QDir(fixture.proposals()).filePath(uuidText(id) + QStringLiteral(".json"));
    QFile file(named);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not yet read");
    file.close();
    store.removeProposalFile(id);
    EXPECT_FALSE(QFile::exists(named));
}

TEST(StorageStore, AFolderThatCannotBeWatchedIsSaid)
{
    QTemporaryDir home;
    StorageStore::Options options;
    options.home = home.path();
    options.folder = home.filePath(QStringLiteral("storage"));
    QDir().mkpath(options.folder);
    // A proposals "folder" that is a link to nothing cannot be watched.
    ASSERT_TRUE(QFile::link(home.filePath(QStringLiteral("gone")), options.folder + QStringLiteral("/proposals")));
    // The home is the temporary folder itself, which is why the message shortens the path to ~.
    StorageStore store(options);
    EXPECT_EQ(store.error(), QStringLiteral("Could not watch ~/storage/proposals for agent proposals."));
    EXPECT_TRUE(store.proposals().empty());
}

TEST(StorageStore, PendingCleanupsFromProposalsAndHandPicks)
{
    StoreFixture fixture;
    StorageStore store(fixture.options());
    // Hand picks are judged by the categories of the published summary, so a scan has to finish
    // first.
    store.scan();
    fixture.scans[0]->promise.addResult(storageSummaryAt("2025-03-14T09:26:53Z"));
    fixture.scans[0]->promise.finish();
    ASSERT_TRUE(test::waitUntil([&] { return store.summary().has_value(); }));

    StorageProposal proposal { QUuid::createUuid(), QStringLiteral("Pip"), QStringLiteral("It regrows"),
                               CleanupAction::moveToTrash({ QStringLiteral("/home/ann/.cache/pip") }), 42,
                               QStringLiteral("pip"), QDateTime::currentDateTimeUtc(), QStringLiteral("agent") };
    store.accept(proposal);
    ASSERT_TRUE(store.pending());
    EXPECT_EQ(store.pending()->safety, StorageSafety::regenerates);
    EXPECT_TRUE(store.pending()->reasoningIsAgent);
    EXPECT_EQ(store.pending()->proposalID, proposal.id);
    // An id that no category has leaves the safety empty, but the proposal is still accepted and
    // replaces the pending one.
    proposal.categoryID = QStringLiteral("nothing");
    store.accept(proposal);
    EXPECT_EQ(store.pending()->safety, std::nullopt);

    // The 7 is the node's size, which comes back as the cleanup's estimatedBytes.
    const auto node = [](const char* path) {
        return StorageNode { QString::fromLatin1(path), QFileInfo(QString::fromLatin1(path)).fileName(), 7, true,
                             std::nullopt, 1, {} };
    };
    store.reviewTrash(node("/home/ann/.cache/pip/wheels"));
    EXPECT_EQ(store.pending()->safety, StorageSafety::regenerates); // the longer location wins
    EXPECT_EQ(store.pending()->reasoning, QStringLiteral("About pip"));
    EXPECT_EQ(store.pending()->action, CleanupAction::moveToTrash({ QStringLiteral("/home/ann/.cache/pip/wheels") }));
    EXPECT_EQ(store.pending()->estimatedBytes, 7);
    EXPECT_FALSE(store.pending()->reasoningIsAgent);

    // "/home/ann/.cache" is a prefix of this text, but the next character is "-" and not "/", so
    // the path isn't inside that location.
    store.reviewTrash(node("/home/ann/.cache-old/x")); // only the characters match
    EXPECT_EQ(store.pending()->safety, std::nullopt);
    EXPECT_EQ(store.pending()->reasoning,
              QStringLiteral("Picked by hand from the scan. Nothing in the catalog vouches for it — check what it is "
                             "before trashing it."));
    // Copied before the refused pick, to show that a protected path leaves the earlier pending
    // cleanup as it was.
    const PendingCleanup before = *store.pending();
    store.reviewTrash(node("/home/ann/.ssh"));
    EXPECT_EQ(store.pending(), before);
}

// The agent writes into the proposals folder: a FIFO there is passed over, never waited on.
TEST(StorageStore, AFifoAmongTheProposalsIsPassedOver)
{
    StoreFixture fixture;
    StorageStore store(fixture.options());
    const QString fifo = QDir(fixture.proposals()).filePath(QStringLiteral("a.json"));
    // Carries the .json suffix so that the name alone doesn't rule it out.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A good proposal next to the FIFO: its being listed shows that the store got past the FIFO
    // and read on.
    fixture.writeProposal(QStringLiteral("b.json"), QStringLiteral("Pip"), trashAction, "7.6e8");
    ASSERT_TRUE(test::waitUntil([&] { return store.proposals().size() == 1; }));
    EXPECT_EQ(proposalTitles(store), (QStringList { QStringLiteral("Pip") }));
}
