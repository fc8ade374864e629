// A remote design's local mirror against a fake server: what a pass reads,
// what it publishes, and how watch events and the connection drive it.
#include "app/Host/RemoteDesignMirror.h"
#include "core/Design/DesignPublicationLock.h"
#include "core/Design/WorkDesignCatalog.h"
#include "core/Foundation/Json.h"
#include "core/Models/AppPaths.h"
#include "tests/support/FakeRemoteHost.h"
#include "tests/support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using namespace mirovanti;
using test::FakeRemoteHost;
using test::waitUntil;

namespace {

// The assertion returns only from this helper, so a file that can't be opened fails the test but
// the caller carries on. Parent folders are made first, which lets tests name nested paths such as
// a/sessions/y.json directly.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that can't be opened yields "<missing>" and an empty one yields no bytes. The check on
// empty.txt needs that difference: it must prove that the empty file was created, not just that
// nothing was read.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The failure text of a finished future, empty on success.
QString failureOf(QFuture<void> future)
{
    // The future is awaited with waitUntil first, so that waitForFinished below has nothing left
    // to block on. Its job is then to rethrow the exception stored in the future, which becomes
    // the returned text.
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
    try {
        future.waitForFinished();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// Each test gets its own server folder and its own cache folder. Tests change files under
// remote(), let the mirror make a pass through the fake host, then look at the result under
// cached() and at the host's call log.
class RemoteMirror : public ::testing::Test {
protected:
    RemoteMirror()
    {
        // A temporary folder may be reached through a symbolic link. The canonical path gives the
        // fake host the real folder as its root.
        serverRoot = QDir(server.path()).canonicalPath();
        host = std::make_shared<FakeRemoteHost>(QStringLiteral("abc"), serverRoot);
        host->offersWatches = true;
        context = WorkDesignContext(projectID, QStringLiteral("abc"), QStringLiteral("/work"), designID,
            QStringLiteral("/work/.mirovanti/design/home"));
        // The design folder exists even in a test that writes no files, so a listing of the design
        // root has something to open.
        QDir().mkpath(host->local(context.designRoot));
    }

    QString base() const { return cache.path() + QStringLiteral("/mirrors"); }
    QString remote(const QString& relative) const { return host->local(context.designRoot + QLatin1Char('/') + relative); }
    // Builds a mirror of its own under the test's cache folder. RemoteDesignMirror::mirror(), by
    // contrast, hands out shared mirrors that live under the app's support folder.
    std::unique_ptr<RemoteDesignMirror> make()
    {
        return std::make_unique<RemoteDesignMirror>(context, host, base());
    }
    QString cached(const RemoteDesignMirror& mirror, const QString& relative) const
    {
        return mirror.root() + QLatin1Char('/') + relative;
    }
    // Turns the call log into paths relative to the design, in call order: "read
    // /work/.mirovanti/design/home/a.txt" gives "a.txt". The 5 drops "read " and the added 1 drops
    // the slash after the root. Entries that start with "range " are not counted, so a large file
    // doesn't appear once per range.
    QStringList reads() const
    {
        QStringList found;
        for (const QString& call : host->calls())
            if (call.startsWith(QStringLiteral("read ")))
                found << call.mid(5).mid(context.designRoot.size() + 1);
        return found;
    }

    QTemporaryDir server;
    QTemporaryDir cache;
    QString serverRoot;
    std::shared_ptr<FakeRemoteHost> host;
    // Fresh IDs keep tests apart where state outlives the fixture: shared mirrors are found again
    // by their key, and cacheDirectory() lies in the support folder. A fixed ID would let one test
    // find what another left there.
    QUuid projectID = QUuid::createUuid();
    QUuid designID = QUuid::createUuid();
    WorkDesignContext context;
};

TEST_F(RemoteMirror, CacheFoldersAreNamedByHexHostAndUpperCaseIDs)
{
    // The folder name is the hex of the host ID's UTF-8 bytes: a, b, c are 61, 62, 63, and é is
    // the two bytes c3 a9. Host IDs that differ only in case thus get different names even on a
    // file system that ignores case.
    EXPECT_EQ(RemoteDesignMirror::hostFolderName(QStringLiteral("abc")), QStringLiteral("616263"));
    EXPECT_EQ(RemoteDesignMirror::hostFolderName(QStringLiteral("é")), QStringLiteral("c3a9"));
    RemoteDesignMirror& shared = RemoteDesignMirror::mirror(context, host);
    const QString expected = AppPaths::support(QStringLiteral("design/mirrors"), true) + QStringLiteral("616263/")
        + uuidText(projectID) + QLatin1Char('/') + uuidText(designID);
    EXPECT_EQ(QDir::cleanPath(shared.root()), QDir::cleanPath(expected));
    // cacheDirectory() is the project's folder, one level above the design's own, so all designs
    // of a project on that host lie side by side in it.
    EXPECT_EQ(QDir::cleanPath(RemoteDesignMirror::cacheDirectory(context)), QFileInfo(expected).path());
    EXPECT_TRUE(shared.stale());
    EXPECT_EQ(shared.revision(), 0);

    // The same key gives the same mirror with the newer context; another design a sibling.
    WorkDesignContext moved = context;
    // The design's folder on the server is not part of the key. A rename there must keep the
    // mirror and its cache, while later passes need the new path, so the context is replaced in
    // place.
    moved.designRoot = QStringLiteral("/work/.mirovanti/design/renamed");
    EXPECT_EQ(&RemoteDesignMirror::mirror(moved, host), &shared);
    EXPECT_EQ(shared.context().designRoot, moved.designRoot);
    WorkDesignContext other = context;
    other.designID = QUuid::createUuid();
    RemoteDesignMirror& sibling = RemoteDesignMirror::mirror(other, host);
    EXPECT_NE(&sibling, &shared);
    EXPECT_EQ(QFileInfo(sibling.root()).path(), QFileInfo(shared.root()).path());
}

// Both contexts get the same refusal. The second differs from the fake host's ID only in case,
// which shows that host IDs are compared exactly.
TEST_F(RemoteMirror, RefusesAContextOfAnotherHostOrWithoutADesign)
{
    WorkDesignContext noDesign = context;
    noDesign.designID.reset();
    WorkDesignContext otherCase = context;
    otherCase.hostID = QStringLiteral("ABC");
    for (const WorkDesignContext& refused : {noDesign, otherCase}) {
        try {
            RemoteDesignMirror::mirror(refused, host);
            // Reached only when no exception was thrown; without it an accepted context would pass
            // unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const WorkDesignCatalog::Failure& failure) {
            EXPECT_EQ(failure.message(), QStringLiteral("Design context belongs to a different host."));
        }
    }
}

TEST_F(RemoteMirror, APassSkipsPrivateFoldersAndReadsInRanges)
{
    writeFile(remote(QStringLiteral("design.json")), "{}");
    writeFile(remote(QStringLiteral(".git/HEAD")), "ref");
    writeFile(remote(QStringLiteral(".index/x")), "i");
    writeFile(remote(QStringLiteral("artboards/.local")), "l");
    // The sessions rule holds for the folder at the design's root: x.json is skipped there but
    // index.json is read, and a/sessions/y.json further down is an ordinary file.
    writeFile(remote(QStringLiteral("sessions/x.json")), "s");
    writeFile(remote(QStringLiteral("sessions/index.json")), "idx");
    writeFile(remote(QStringLiteral("a/sessions/y.json")), "nested");
    writeFile(remote(QStringLiteral("empty.txt")), "");
    QDir().mkpath(remote(QStringLiteral("hollow")));
    // 5 * 512 * 1024 is 2,621,440 bytes, which takes two full ranges of 1,048,576 and a last one
    // of 524,288. The half range at the end shows that the last request stops at the file's size.
    const QByteArray big(5 * 512 * 1024, 'b'); // 2.5 MiB
    writeFile(remote(QStringLiteral("artboards/big.bin")), big);

    auto mirror = make();
    QSignalSpy revisions(mirror.get(), &RemoteDesignMirror::revisionChanged);
    EXPECT_EQ(failureOf(mirror->refresh()), QString());
    EXPECT_EQ(mirror->revision(), 1);
    // One published pass gives one signal and raises the revision by one, however many files it
    // brought.
    EXPECT_EQ(revisions.count(), 1);
    EXPECT_FALSE(mirror->stale());

    EXPECT_EQ(readBytes(cached(*mirror, QStringLiteral("sessions/index.json"))), "idx");
    EXPECT_EQ(readBytes(cached(*mirror, QStringLiteral("a/sessions/y.json"))), "nested");
    EXPECT_EQ(readBytes(cached(*mirror, QStringLiteral("artboards/big.bin"))), big);
    EXPECT_EQ(readBytes(cached(*mirror, QStringLiteral("empty.txt"))), "");
    for (const char* skipped : {".git/HEAD", ".index/x", "artboards/.local", "sessions/x.json"})
        EXPECT_FALSE(QFileInfo::exists(cached(*mirror, QString::fromLatin1(skipped)))) << skipped;
    // Only files are carried over. A server folder with nothing in it leaves no folder in the
    // cache.
    EXPECT_FALSE(QFileInfo::exists(cached(*mirror, QStringLiteral("hollow"))));
    // The empty file is in the cache although the host was never asked for its bytes: its listed
    // size of zero is enough to create it.
    EXPECT_FALSE(reads().contains(QStringLiteral("empty.txt")));

    const QString bigPath = context.designRoot + QStringLiteral("/artboards/big.bin");
    QStringList ranges;
    // A range entry has the form "range path start-end", so the third field, counted from zero as
    // 2, is the span. This works because the path has no spaces. The end is exclusive: each range
    // starts at the number where the one before stopped.
    for (const QString& call : host->calls())
        if (call.startsWith(QStringLiteral("range ") + bigPath))
            ranges << call.section(QLatin1Char(' '), 2);
    EXPECT_EQ(ranges, (QStringList {QStringLiteral("0-1048576"), QStringLiteral("1048576-2097152"),
                          QStringLiteral("2097152-2621440")}));
    // No staging folder is left beside the cache folder.
    const QStringList beside = QDir(QFileInfo(mirror->root()).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(beside, QStringList {uuidText(designID)});
}

TEST_F(RemoteMirror, ASecondPassReadsOnlyChangedFiles)
{
    writeFile(remote(QStringLiteral("a.txt")), "a");
    writeFile(remote(QStringLiteral("b.txt")), "b");
    writeFile(remote(QStringLiteral("c.txt")), "c");
    auto mirror = make();
    ASSERT_EQ(failureOf(mirror->refresh()), QString());
    // The cached file's own time is kept to show later that the second pass left this copy alone
    // and did not write the same bytes again.
    const QDateTime untouched = QFileInfo(cached(*mirror, QStringLiteral("a.txt"))).lastModified();

    writeFile(remote(QStringLiteral("b.txt")), "bb");
    // This changes neither the bytes nor the size of c.txt, yet the file must be read again: a
    // changed mode is enough to distrust the cached copy.
    QFile::setPermissions(remote(QStringLiteral("c.txt")), QFileDevice::ReadOwner);
    // The call log runs on across passes, so the reads of one pass are those after the count taken
    // before it. They are sorted below because the order of reads is not part of what is tested.
    const qsizetype before = reads().size();
    ASSERT_EQ(failureOf(mirror->refresh()), QString());
    QStringList second = reads().mid(before);
    second.sort();
    EXPECT_EQ(second, (QStringList {QStringLiteral("b.txt"), QStringLiteral("c.txt")}));
    EXPECT_EQ(readBytes(cached(*mirror, QStringLiteral("b.txt"))), "bb");
    EXPECT_EQ(QFileInfo(cached(*mirror, QStringLiteral("a.txt"))).lastModified(), untouched);
    EXPECT_EQ(mirror->revision(), 2);

    // A cached copy that went missing is read again.
    QFile::remove(cached(*mirror, QStringLiteral("a.txt")));
    const qsizetype third = reads().size();
    ASSERT_EQ(failureOf(mirror->refresh()), QString());
    EXPECT_EQ(reads().mid(third), QStringList {QStringLiteral("a.txt")});
    EXPECT_EQ(readBytes(cached(*mirror, QStringLiteral("a.txt"))), "a");
}

TEST_F(RemoteMirror, PublishingRemovesExtraFilesButKeepsShots)
{
    writeFile(remote(QStringLiteral("a.txt")), "a");
    auto mirror = make();
    // Both files are put in the cache before the first pass and neither is on the server. old.txt
    // must go, since the cache should match the server, while .shots holds local files that
    // publishing has to carry over.
    writeFile(cached(*mirror, QStringLiteral("old.txt")), "old");
    writeFile(cached(*mirror, QStringLiteral(".shots/x.png")), "png");
    ASSERT_EQ(failureOf(mirror->refresh()), QString());
    EXPECT_FALSE(QFileInfo::exists(cached(*mirror, QStringLiteral("old.txt"))));
    EXPECT_EQ(readBytes(cached(*mirror, QStringLiteral(".shots/x.png"))), "png");
    EXPECT_EQ(readBytes(cached(*mirror, QStringLiteral("a.txt"))), "a");
    // The mirrors hold the server's files: only this user may enter.
    EXPECT_EQ(QFileInfo(QFileInfo(QFileInfo(mirror->root()).path()).path()).path(), base());
    // In Qt's permission bits 0x0070 is the group and 0x0007 is everyone else, so the mask covers
    // read, write and execute for both. All six must be off.
    EXPECT_EQ(QFileInfo(base()).permissions() & 0x0077, QFileDevice::Permissions());
}

TEST_F(RemoteMirror, UnsafeEntriesFailThePassAndLeaveTheCache)
{
    writeFile(remote(QStringLiteral("a.txt")), "a");
    auto mirror = make();
    ASSERT_EQ(failureOf(mirror->refresh()), QString());
    // The ordinary change and the link belong to the same pass. That the cache still says "a"
    // afterwards shows a pass is all or nothing: the good file is not published when another entry
    // is refused.
    writeFile(remote(QStringLiteral("a.txt")), "changed");
    QDir().mkpath(remote(QStringLiteral("deep")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"), remote(QStringLiteral("deep/link"))));
    EXPECT_EQ(failureOf(mirror->refresh()),
        QStringLiteral("Unsafe design path: ") + context.designRoot + QStringLiteral("/deep/link"));
    EXPECT_EQ(readBytes(cached(*mirror, QStringLiteral("a.txt"))), "a");
    // The failed pass leaves the last good copy in place but marks it stale. The revision stays at
    // 1 because nothing new was published.
    EXPECT_TRUE(mirror->stale());
    EXPECT_EQ(mirror->revision(), 1);
}

TEST_F(RemoteMirror, AShortRangeFailsWithTheChangedText)
{
    writeFile(remote(QStringLiteral("a.txt")), "abcdef");
    // The file is cut to 2 bytes after the listing gave its size as 6 and before its bytes are
    // fetched. The range then comes back short, which the pass must report instead of keeping a
    // truncated copy.
    host->beforeRead = [this](const QString& path) {
        if (path.endsWith(QStringLiteral("/a.txt")))
            QFile::resize(host->local(path), 2);
    };
    auto mirror = make();
    EXPECT_EQ(failureOf(mirror->refresh()),
        context.designRoot + QStringLiteral("/a.txt changed on the host since it was read."));
    EXPECT_TRUE(mirror->stale());
    // The first pass failed, so not even an empty cache folder may be left behind.
    EXPECT_FALSE(QFileInfo::exists(mirror->root()));
}

TEST_F(RemoteMirror, AChangeAfterReadingMakesThePassDirtyAndRunsAnother)
{
    writeFile(remote(QStringLiteral("a.txt")), "abc");
    int touched = 0;
    // Only the first read changes the file's mode, after the pass has listed it. The pass finds
    // the file different once it has read it and starts over. Changing the mode on each read would
    // make each pass dirty in turn.
    host->beforeRead = [&](const QString& path) {
        if (touched++ == 0)
            QFile::setPermissions(host->local(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    auto mirror = make();
    QSignalSpy revisions(mirror.get(), &RemoteDesignMirror::revisionChanged);
    EXPECT_EQ(failureOf(mirror->refresh()), QString());
    // Two reads but one revision: the dirty pass publishes nothing, and the future from refresh()
    // finishes only when the clean pass after it has published.
    EXPECT_EQ(reads().size(), 2);
    EXPECT_EQ(revisions.count(), 1);
    EXPECT_EQ(mirror->revision(), 1);
    EXPECT_EQ(readBytes(cached(*mirror, QStringLiteral("a.txt"))), "abc");
}

TEST_F(RemoteMirror, PublishingHoldsThePublicationLock)
{
    writeFile(remote(QStringLiteral("a.txt")), "a");
    auto mirror = make();
    // The pass stats a file again after reading it. In a design with one file this call marks the
    // end of the download, the last step before publishing.
    const QString finalStat = QStringLiteral("stat ") + context.designRoot + QStringLiteral("/a.txt");
    std::atomic<bool> held = false;
    std::atomic<bool> appeared = false;
    std::thread share([&] {
        std::lock_guard guard(publicationLock());
        held = true;
        // Once the download is done, publishing would follow at once; it may
        // not while the share build holds the lock.
        QElapsedTimer clock;
        clock.start();
        // The 15 second limit keeps the thread from spinning for ever, with the lock held, if the
        // stat never comes.
        while (!host->calls().contains(finalStat) && clock.elapsed() < 15000)
            std::this_thread::yield();
        clock.start();
        // For 300 ms after the download the file must not show up in the cache. The loop stops
        // early once it does, since the test has then failed anyway.
        while (clock.elapsed() < 300 && !appeared)
            appeared = QFileInfo::exists(cached(*mirror, QStringLiteral("a.txt")));
    });
    // The pass may start only when the other thread has the lock; otherwise it could publish
    // before there was anything to wait for.
    ASSERT_TRUE(waitUntil([&] { return held.load(); }));
    QFuture<void> pass = mirror->refresh();
    EXPECT_TRUE(waitUntil([&] { return pass.isFinished(); }));
    // The thread uses the mirror and the host and writes `appeared`, so it has to end before the
    // flag is read and before those objects go away.
    share.join();
    EXPECT_FALSE(appeared);
    EXPECT_EQ(failureOf(pass), QString());
    EXPECT_EQ(readBytes(cached(*mirror, QStringLiteral("a.txt"))), "a");
}

TEST_F(RemoteMirror, WatchEventsAreDebouncedAndDropOnlyTheirEntries)
{
    writeFile(remote(QStringLiteral("assets/x.png")), "x");
    writeFile(remote(QStringLiteral("assets/y.png")), "y");
    writeFile(remote(QStringLiteral("page.tsx")), "p");
    auto mirror = make();
    EXPECT_EQ(failureOf(mirror->retain()), QString());
    ASSERT_EQ(mirror->revision(), 1);
    // One watch on the design root serves the whole tree; there is none per folder.
    ASSERT_EQ(host->watches().size(), 1u);
    auto watch = host->watches().front();
    EXPECT_EQ(watch->path, context.designRoot);

    // Sends the events, waits for exactly one more revision and returns the sorted paths read for
    // it. No file changes on the server, so whatever is read is what the events made the mirror
    // forget.
    const auto passAfter = [&](const QStringList& events) {
        const int revision = mirror->revision();
        const qsizetype before = reads().size();
        QElapsedTimer clock;
        clock.start();
        for (const QString& event : events)
            watch->send(context.designRoot + event);
        EXPECT_TRUE(waitUntil([&] { return mirror->revision() == revision + 1; }));
        QStringList read = reads().mid(before);
        read.sort();
        return std::make_pair(read, clock.elapsed());
    };
    // Ignored paths cause no pass at all.
    for (const char* ignored : {"/.git/index", "/.local/notes", "/sessions/abc.json"})
        watch->send(context.designRoot + QString::fromLatin1(ignored));
    EXPECT_EQ(passAfter({QStringLiteral("/assets/x.png")}).first, QStringList {QStringLiteral("assets/x.png")});
    // An event on a folder drops the entries below it: /assets causes both images to be read but
    // not page.tsx. The empty event after this one names the design root itself and so drops all
    // three files.
    EXPECT_EQ(passAfter({QStringLiteral("/assets")}).first,
        (QStringList {QStringLiteral("assets/x.png"), QStringLiteral("assets/y.png")}));
    EXPECT_EQ(passAfter({QString()}).first,
        (QStringList {QStringLiteral("assets/x.png"), QStringLiteral("assets/y.png"), QStringLiteral("page.tsx")}));

    // Three events 50 ms apart: one pass, no sooner than 150 ms after the last. Where a
    // busy machine stretched a pause past the quiet time, the run says nothing of that.
    QSignalSpy revisions(mirror.get(), &RemoteDesignMirror::revisionChanged);
    QElapsedTimer sinceLast;
    bool quick = true;
    for (int i = 0; i < 3; ++i) {
        if (i) {
            QTest::qWait(50);
            // The flag stays true only while each pause was shorter than the debounce time. After
            // a longer pause a pass may rightly start between two events, and the count of one
            // would no longer hold.
            quick = quick && sinceLast.elapsed() < RemoteDesignMirror::debounceMilliseconds;
        }
        watch->send(context.designRoot + QStringLiteral("/page.tsx"));
        // The clock restarts with each event, because the quiet time is measured from the last
        // event and not from the first.
        sinceLast.start();
    }
    ASSERT_TRUE(test::waitUntil([&] { return revisions.count() > 0; }));
    if (quick) {
        EXPECT_GE(sinceLast.elapsed(), RemoteDesignMirror::debounceMilliseconds);
        EXPECT_EQ(revisions.count(), 1);
    }
    mirror->release();
    EXPECT_TRUE(waitUntil([&] { return watch->cancelled.load(); }));
}

TEST_F(RemoteMirror, RetainCountsUsersAndTheLastReleaseLetsAPassFinish)
{
    writeFile(remote(QStringLiteral("a.txt")), "a");
    auto mirror = make();
    // The second retain() comes while the first one's pass is still to finish. Both futures end
    // with that same pass, hence revision 1 and a single watch.
    QFuture<void> first = mirror->retain();
    QFuture<void> second = mirror->retain();
    EXPECT_EQ(failureOf(first), QString());
    EXPECT_EQ(failureOf(second), QString());
    EXPECT_EQ(mirror->revision(), 1);
    EXPECT_EQ(mirror->retain().isFinished(), true) << "an up-to-date mirror needs no pass";
    EXPECT_EQ(host->watches().size(), 1u);
    mirror->release();
    mirror->release();
    mirror->release();
    // The three calls above balance the three retains. This one must not take the count below
    // zero: at -1, the next retain() would only bring it back to zero and the mirror would seem to
    // have no user.
    mirror->release(); // one too many does no harm
    EXPECT_TRUE(host->watches().front()->cancelled);

    // The last release during a pass: it still publishes, then the watch closes.
    bool released = false;
    // The hook queues the release on the mirror's own event loop instead of calling it from inside
    // the listing. The flag limits it to one release, however many folders are listed.
    host->beforeList = [&](const QString&) {
        if (!released) {
            released = true;
            QMetaObject::invokeMethod(mirror.get(), [&] { mirror->release(); }, Qt::QueuedConnection);
        }
    };
    QFuture<void> retained = mirror->retain();
    EXPECT_EQ(failureOf(retained), QString());
    // With no users and no watch the mirror can't know of changes, so the new retain() ran a pass
    // again. Its only user left in the middle, yet the pass went on to publish revision 2.
    EXPECT_EQ(mirror->revision(), 2);
    EXPECT_FALSE(mirror->stale());
    ASSERT_EQ(host->watches().size(), 2u);
    EXPECT_TRUE(waitUntil([&] { return host->watches().back()->cancelled.load(); }));
}

// A refresh opens a watch even when nobody has retained the mirror, so that changes during the
// pass are noticed. With no user left at the end, the watch is closed before the future finishes.
TEST_F(RemoteMirror, RefreshWithoutUsersClosesItsWatch)
{
    writeFile(remote(QStringLiteral("a.txt")), "a");
    auto mirror = make();
    EXPECT_EQ(failureOf(mirror->refresh()), QString());
    ASSERT_EQ(host->watches().size(), 1u);
    EXPECT_TRUE(host->watches().front()->cancelled);
}

TEST_F(RemoteMirror, ReconnectDuringADownloadPublishesOnlyTheNewPass)
{
    writeFile(remote(QStringLiteral("a.txt")), "a");
    auto mirror = make();
    std::atomic<bool> hold = true;
    std::atomic<bool> reading = false;
    // The read blocks until the test lets go, which keeps the first pass in its download for as
    // long as needed. After `hold` is cleared, the new pass's reads go straight through.
    host->beforeRead = [&](const QString&) {
        reading = true;
        while (hold)
            std::this_thread::yield();
    };
    QSignalSpy revisions(mirror.get(), &RemoteDesignMirror::revisionChanged);
    QFuture<void> old = mirror->refresh();
    ASSERT_TRUE(waitUntil([&] { return reading.load(); }));
    QFuture<void> fresh = mirror->reconnect();
    // The old read is let go only after reconnect(). Its bytes then arrive for a pass that has
    // been replaced: its future must fail as cancelled and its files must not be published.
    hold = false;
    EXPECT_EQ(failureOf(old), HostError::cancelled().message());
    EXPECT_EQ(failureOf(fresh), QString());
    EXPECT_EQ(revisions.count(), 1);
    EXPECT_EQ(mirror->revision(), 1);
    EXPECT_FALSE(mirror->stale());
}

TEST_F(RemoteMirror, ANewMirrorIsStaleEvenWithAnOldCache)
{
    // The first mirror serves only to find the cache folder. The second has the same context and
    // base, so it starts with a design.json already on disk, which must not count as current until
    // a pass of its own has checked the server.
    auto first = make();
    writeFile(cached(*first, QStringLiteral("design.json")), "{}");
    auto second = make();
    EXPECT_TRUE(second->stale());
    EXPECT_EQ(second->revision(), 0);
}

TEST_F(RemoteMirror, CachedMetadataListsOnlyValidDesignFolders)
{
    const QString folder = RemoteDesignMirror::cacheDirectory(context);
    // The project ID is new, so its folder doesn't exist yet. That gives an empty list, not an
    // error.
    EXPECT_TRUE(RemoteDesignMirror::cachedMetadata(context).empty());
    // The metadata's ID and the folder's name are passed separately, so a case can make them
    // disagree. An entry counts only if its folder is named by the ID inside its design.json.
    const auto design = [&](const QString& name, const QUuid& id, const QString& under) {
        DesignMetadata metadata;
        metadata.id = id;
        metadata.name = name;
        metadata.device = DesignDevice::desktop;
        metadata.created = metadata.updated = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        writeFile(folder + QLatin1Char('/') + under + QStringLiteral("/design.json"), metadata.encoded());
    };
    const QUuid beta = QUuid::createUuid();
    const QUuid alpha = QUuid::createUuid();
    design(QStringLiteral("beta"), beta, uuidText(beta));
    design(QStringLiteral("alpha"), alpha, uuidText(alpha));
    // This metadata is valid and carries alpha's ID, so only the folder's name rules it out. If
    // staging folders were listed, the design would appear under two names while a pass was being
    // published.
    design(QStringLiteral("staged"), alpha, QStringLiteral(".stage-") + uuidText(QUuid::createUuid()));
    design(QStringLiteral("mismatch"), QUuid::createUuid(), uuidText(QUuid::createUuid()));
    writeFile(folder + QLatin1Char('/') + uuidText(QUuid::createUuid()) + QStringLiteral("/design.json"), "not json");
    writeFile(folder + QStringLiteral("/design.sessions.json"), "{}");
    const std::vector<DesignMetadata> found = RemoteDesignMirror::cachedMetadata(context);
    ASSERT_EQ(found.size(), 2u);
    // The result is ordered by name: beta was written first, but alpha comes first.
    EXPECT_EQ(found[0].name, QStringLiteral("alpha"));
    EXPECT_EQ(found[1].name, QStringLiteral("beta"));
}

} // namespace
