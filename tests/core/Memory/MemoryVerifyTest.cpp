// Verification: blob ids through their cache, an entry checked against the
// files it cites, runs that mark entries for review and refreshes that clear them.
#include "core/Memory/MemoryStore.h"
#include "core/Memory/MemoryVerify.h"
#include "tests/core/Memory/MemoryTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using mirovanti::test::MemoryProject;
using mirovanti::test::replaceUnnoticed;

namespace {

// The id expected for a file holding exactly the bytes abc. The checks compare ids as text of this
// length and case, so a longer id or one in capitals counts as a change.
const QString abcBlob = QStringLiteral("f2ba8f84ab5c");
// The id expected for an empty file, which is a valid thing to cite and differs from a file that
// is missing.
const QString emptyBlob = QStringLiteral("e69de29bb2d1");

// Moves only the modification time to a fixed later moment. The bytes stay as they are, so a cache
// miss after this call comes from the stamp alone.
void touchLater(const QString& path)
{
    // utimensat takes the access time first and the modification time second; UTIME_OMIT leaves
    // the access time alone.
    const timespec later[2] = {{0, UTIME_OMIT}, {1'900'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), later, 0), 0);
}

// Builds a complete decision entry in memory and writes nothing. The dates lie in the past, so an
// operation that sets updated to today shows up in a comparison. relativePath is derived from the
// id, and store and fileOf below rely on that form.
MemoryEntry citing(const QString& id, std::vector<MemorySource> sources, MemoryStatus status = MemoryStatus::active)
{
    MemoryEntry entry;
    entry.id = id;
    entry.kind = MemoryKind::decision;
    entry.title = QStringLiteral("Entry ") + id;
    entry.status = status;
    entry.date = entry.updated = QStringLiteral("2025-01-01");
    entry.sources = std::move(sources);
    entry.body = QStringLiteral("Body\n");
    entry.relativePath = QStringLiteral("decisions/") + id + QStringLiteral(".md");
    return entry;
}

// Pairs a path with the id recorded for it. A test picks an id that matches the file or one that
// does not, which decides whether the citation counts as changed.
MemoryFileSource cite(const char* path, const QString& blob)
{
    return {QString::fromUtf8(path), blob};
}

// Turns a failure into text so that its kind and message fit one comparison. A call that does not
// throw gives none, which cannot match an expected failure. Exceptions of other types pass through
// and fail the test.
QString verifyFailureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const MemoryStore::Failure& failure) {
        return (failure.kind() == MemoryStore::Failure::Kind::missing ? QStringLiteral("missing ") : QStringLiteral("other "))
            + failure.text();
    }
    return QStringLiteral("none");
}

// The cached id holds until the stamp changes, even when the bytes have changed underneath it.
TEST(MemoryBlobCache, KeepsABlobWhileTheFilesStampHolds)
{
    MemoryProject project;
    project.put(QStringLiteral("a.c"), "abc");
    const QString path = project.file(QStringLiteral("a.c"));
    MemoryVerify::BlobCache cache(2000);
    EXPECT_EQ(cache.blob(path), abcBlob);

    // Same inode, size and time to the nanosecond: the cache cannot tell.
    replaceUnnoticed(path, "xyz");
    // The old id for new bytes proves that the file was not read again. Putting the times back
    // still alters the inode's change time, so the stamp must not depend on that one.
    EXPECT_EQ(cache.blob(path), abcBlob);
    touchLater(path);
    // blobSHA takes no cache, so it gives the reference value for the bytes xyz.
    EXPECT_EQ(cache.blob(path), MemoryVerify::blobSHA(path));
    EXPECT_NE(cache.blob(path), abcBlob);

    ASSERT_TRUE(QFile::remove(path));
    // The slot filled above must not answer for a path that is gone. A folder has neither an id
    // nor a stamp.
    EXPECT_EQ(cache.blob(path), std::nullopt);
    EXPECT_EQ(cache.blob(project.path()), std::nullopt);
    EXPECT_EQ(MemoryVerify::BlobCache::stamp(project.path()), std::nullopt);
}

// With a limit of 8, the ninth slot brings the cache to 9 and it is cut to 6 in one step. That
// drops f0, f1 and f2 and keeps f3 to f8.
TEST(MemoryBlobCache, PastItsLimitDropsTheOldestQuarterAtOnce)
{
    MemoryProject project;
    MemoryVerify::BlobCache cache(8);
    QStringList paths;
    for (int i = 0; i < 9; ++i) {
        project.put(QStringLiteral("f%1").arg(i), "abc");
        paths << project.file(QStringLiteral("f%1").arg(i));
    }
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(cache.blob(paths[i]), abcBlob);
    for (int hit = 0; hit < 5; ++hit) // hits do not protect a slot
        cache.blob(paths[0]);
    EXPECT_EQ(cache.blob(paths[8]), abcBlob); // the ninth slot: trimmed to six

    // The stamps stay equal while the bytes change, so an old id now means that the slot survived
    // and a new id means that the file was read again.
    for (const QString& path : paths)
        replaceUnnoticed(path, "xyz");
    // The survivors have to be asked first. Asking for f0 to f2 adds three slots to the six, which
    // passes the limit again and would push out f3, f4 and f5 before they were checked.
    for (int i = 3; i < 9; ++i)
        EXPECT_EQ(cache.blob(paths[i]), abcBlob) << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(cache.blob(paths[i]), abcBlob) << i;
}

// A source whose file has another id is listed as changed, and one that cannot be read within the
// project as missing. Commit sources have no file and add to neither list.
TEST(MemoryVerifyCheck, ReportsChangedAndMissingFilesInCitationOrder)
{
    MemoryProject project;
    QTemporaryDir outside;
    project.put(QStringLiteral("src/a.c"), "abc");
    project.put(QStringLiteral("src/empty.c"), "");
    QFile secret(outside.filePath(QStringLiteral("secret")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("abc");
    secret.close();
    // Both temporary folders have the same parent, so one step up from the project and down again
    // reaches the outside file.
    const QString climb = QStringLiteral("../") + QFileInfo(outside.path()).fileName() + QStringLiteral("/secret");
    // The link lies inside the project but leads out of it. Its target holds abc and would match
    // abcBlob, so only the location can make it missing.
    ASSERT_TRUE(QFile::link(secret.fileName(), project.file(QStringLiteral("link.c"))));

    // Two empty lists stand for no review at all, not for a review with nothing in it.
    struct Case {
        const char* name;
        std::vector<MemorySource> sources;
        QStringList changed;
        QStringList missing;
    };
    const QString today = MemoryStore::today();
    const Case cases[] = {
        {"in order", {cite("src/a.c", abcBlob), cite("src/empty.c", emptyBlob)}, {}, {}},
        {"commits and nothing else", {MemoryCommitSource {QStringLiteral("abc1234")}}, {}, {}},
        {"no sources", {}, {}, {}},
        {"changed", {cite("src/empty.c", abcBlob), cite("src/a.c", abcBlob)}, {"src/empty.c"}, {}},
        {"full id and capitals are not the blob id",
            {cite("src/a.c", QStringLiteral("f2ba8f84ab5c024f2ba8f84ab5c024f2ba8f84a")),
                cite("src/empty.c", QStringLiteral("E69DE29BB2D1"))},
            {"src/a.c", "src/empty.c"}, {}},
        {"missing, a folder, outside the project",
            {cite("src/gone.c", abcBlob), cite("src", abcBlob), cite("/etc/hostname", abcBlob),
                MemorySource(MemoryFileSource {climb, abcBlob}), cite("link.c", abcBlob)},
            {}, {"src/gone.c", "src", "/etc/hostname", climb, "link.c"}},
        {"one path cited twice", {cite("src/a.c", abcBlob), cite("src/a.c", emptyBlob), cite("src/a.c", emptyBlob)},
            {"src/a.c", "src/a.c"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto review = MemoryVerify::check(citing(QStringLiteral("x"), c.sources), project.path());
        if (c.changed.isEmpty() && c.missing.isEmpty())
            EXPECT_EQ(review, std::nullopt);
        else
            EXPECT_EQ(review, (MemoryReview {today, c.changed, c.missing}));
    }

    // The map of one check is read before any file: what it holds is what counts.
    MemoryVerify::BlobMap blobs {{QStringLiteral("src/a.c"), emptyBlob}, {QStringLiteral("src/empty.c"), std::nullopt}};
    // On disk src/a.c has abcBlob, yet the map's emptyBlob matches the citation and it is not
    // reported. src/empty.c exists but is missing because the map says so. src/new.c is not in the
    // map and has to be looked up.
    EXPECT_EQ(MemoryVerify::check(citing(QStringLiteral("x"), {cite("src/a.c", emptyBlob), cite("src/empty.c", emptyBlob),
                                          cite("src/new.c", abcBlob)}),
                  project.path(), blobs),
        (MemoryReview {today, {}, {"src/empty.c", "src/new.c"}}));
    // The fallback text tells a stored nullopt from a key that is not there: the failed lookup was
    // recorded in the caller's map.
    EXPECT_EQ(blobs.value(QStringLiteral("src/new.c"), QStringLiteral("absent")), std::nullopt);
}

// Five stored entries cover the outcomes of a run: changed and missing together, no change,
// changed beside a commit, already marked, and superseded. a.c holds abc and b.c is empty, so each
// wrong id below is the other file's.
class MemoryVerifyRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        project.put(QStringLiteral("a.c"), "abc");
        project.put(QStringLiteral("b.c"), "");
        store(citing(QStringLiteral("a-both"), {cite("a.c", emptyBlob), cite("gone.c", abcBlob)}));
        store(citing(QStringLiteral("b-clean"), {cite("a.c", abcBlob), cite("b.c", emptyBlob)}));
        store(citing(QStringLiteral("c-changed"), {MemoryCommitSource {QStringLiteral("abc1234")}, cite("b.c", abcBlob)}));
        store(citing(QStringLiteral("d-marked"), {cite("b.c", abcBlob)}, MemoryStatus::needsReview));
        store(citing(QStringLiteral("e-old"), {cite("b.c", abcBlob)}, MemoryStatus::superseded));
    }
    void store(const MemoryEntry& entry)
    {
        project.putMemory(entry.relativePath, MemoryStore::serialize(entry));
    }
    QString fileOf(const char* id) const
    {
        return project.memoryText(QStringLiteral("decisions/") + QString::fromUtf8(id) + QStringLiteral(".md"));
    }
    // The order is fixed, so before[0] is a-both, before[1] is b-clean, before[3] is d-marked and
    // before[4] is e-old.
    QStringList files() const
    {
        QStringList texts;
        for (const char* id : {"a-both", "b-clean", "c-changed", "d-marked", "e-old"})
            texts << fileOf(id);
        return texts;
    }

    MemoryProject project;
    const QString today = MemoryStore::today();
};

// nullopt selects the active entries, so d-marked and e-old do not appear in the results. The flag
// in a result tells whether that entry was marked by this run.
TEST_F(MemoryVerifyRun, WithoutIDsChecksTheActiveEntriesAndMarksOnlyWhenAsked)
{
    const QStringList before = files();
    const MemoryReview both {today, {"a.c"}, {"gone.c"}};
    const MemoryReview changed {today, {"b.c"}, {}};
    using Result = MemoryVerify::Result;
    EXPECT_EQ(MemoryVerify::run(std::nullopt, false, project.path()),
        (std::vector<Result> {{"a-both", both, false}, {"b-clean", std::nullopt, false}, {"c-changed", changed, false}}));
    EXPECT_EQ(files(), before);

    EXPECT_EQ(MemoryVerify::run(std::nullopt, true, project.path()),
        (std::vector<Result> {{"a-both", both, true}, {"b-clean", std::nullopt, false}, {"c-changed", changed, true}}));
    // The expected file starts from the old text and changes three fields, so marking must keep
    // the title, sources, body and first date.
    MemoryEntry marked = MemoryStore::parse(before[0], QStringLiteral("decisions/a-both.md"));
    marked.status = MemoryStatus::needsReview;
    marked.review = both;
    marked.updated = today;
    EXPECT_EQ(fileOf("a-both"), MemoryStore::serialize(marked));
    EXPECT_TRUE(fileOf("a-both").contains(QStringLiteral("review:\n  at: %1\n  changed: [a.c]\n  missing: [gone.c]\n").arg(today)));
    EXPECT_EQ(fileOf("b-clean"), before[1]);
    EXPECT_EQ(fileOf("d-marked"), before[3]);
    EXPECT_EQ(fileOf("e-old"), before[4]);

    // Entries already marked keep their mark and are not looked at again.
    EXPECT_EQ(MemoryVerify::run(std::nullopt, true, project.path()),
        (std::vector<Result> {{"b-clean", std::nullopt, false}}));
}

// An empty list selects nothing, unlike nullopt, which selects the active entries.
TEST_F(MemoryVerifyRun, WithIDsChecksThoseWhateverTheirStatus)
{
    const QStringList before = files();
    EXPECT_TRUE(MemoryVerify::run(QStringList(), true, project.path()).empty());
    EXPECT_EQ(verifyFailureOf([&] {
        // The known id comes first, so the unchanged files show that an unknown id stops the run
        // before e-old is marked.
        MemoryVerify::run(QStringList {QStringLiteral("e-old"), QStringLiteral("nope")}, true, project.path());
    }),
        QStringLiteral("missing nope"));
    EXPECT_EQ(files(), before);

    const MemoryReview changed {today, {"b.c"}, {}};
    // Naming e-old twice gives one result, and b-clean comes first although it was named second.
    EXPECT_EQ(MemoryVerify::run(QStringList {QStringLiteral("e-old"), QStringLiteral("b-clean"), QStringLiteral("e-old")},
                  true, project.path()),
        (std::vector<MemoryVerify::Result> {{"b-clean", std::nullopt, false}, {"e-old", changed, true}}));
    EXPECT_EQ(MemoryStore::read(QStringLiteral("e-old"), project.path(), LocalHost::shared())->status,
        MemoryStatus::needsReview);
}

// Refreshing replaces the recorded ids by those of the files as they are now and clears the
// review.
TEST_F(MemoryVerifyRun, RefreshRecordsTheCurrentFilesAndMakesTheEntryActive)
{
    // Marks a-both and c-changed first, so that the refresh has a review to remove.
    MemoryVerify::run(std::nullopt, true, project.path());
    const MemoryEntry refreshed = MemoryVerify::refresh(QStringLiteral("c-changed"), project.path());
    // Built afresh without a review: the commit source stays in place, b.c gets the id of its
    // empty content, and only updated moves to today.
    MemoryEntry expected = citing(QStringLiteral("c-changed"),
        {MemoryCommitSource {QStringLiteral("abc1234")}, cite("b.c", emptyBlob)});
    expected.updated = today;
    EXPECT_EQ(refreshed, expected);
    EXPECT_EQ(fileOf("c-changed"), MemoryStore::serialize(expected));

    // The run above skipped this entry as superseded, so a refresh also works on one that was not
    // marked.
    const MemoryEntry revived = MemoryVerify::refresh(QStringLiteral("e-old"), project.path());
    EXPECT_EQ(revived.status, MemoryStatus::active);
    EXPECT_EQ(MemoryVerify::check(revived, project.path()), std::nullopt);

    const QString marked = fileOf("a-both");
    // a.c could be recorded anew, but one missing source fails the whole refresh and leaves the
    // file as it was.
    EXPECT_EQ(verifyFailureOf([&] { MemoryVerify::refresh(QStringLiteral("a-both"), project.path()); }),
        QStringLiteral("missing gone.c"));
    EXPECT_EQ(fileOf("a-both"), marked);
    EXPECT_EQ(verifyFailureOf([&] { MemoryVerify::refresh(QStringLiteral("nope"), project.path()); }),
        QStringLiteral("missing nope"));

    // A readable file outside the project is never cited.
    QTemporaryDir outside;
    // The file is empty and cited with emptyBlob, so its content agrees and only its place can
    // cause the failure.
    QFile secret(outside.filePath(QStringLiteral("a.c")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.close();
    const QString climb = QStringLiteral("../") + QFileInfo(outside.path()).fileName() + QStringLiteral("/a.c");
    store(citing(QStringLiteral("f-outside"), {MemoryFileSource {climb, emptyBlob}}));
    EXPECT_EQ(verifyFailureOf([&] { MemoryVerify::refresh(QStringLiteral("f-outside"), project.path()); }),
        QStringLiteral("missing ") + climb);
}

} // namespace
