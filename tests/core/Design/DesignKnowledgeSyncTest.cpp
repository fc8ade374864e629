// Fetching the GSAP and Motion documentation from a loopback stand-in of their sites.
#include "core/Design/DesignKnowledgeMCP.h"
#include "core/Design/DesignKnowledgeStore.h"

#include "tests/core/Design/DesignKnowledgeStandIn.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace mirovanti;

namespace {

using test::DocumentationStandIn;
using test::someoneWaitsForLock;

class DocumentationSync : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("MIROVANTI_DESIGN_KNOWLEDGE_GSAP_ORIGIN", gsap.origin().toUtf8());
        qputenv("MIROVANTI_DESIGN_KNOWLEDGE_MOTION_ORIGIN", motion.origin().toUtf8());
    }
    void TearDown() override
    {
        // Left set, these would send later tests in the same process to ports whose servers are
        // gone.
        qunsetenv("MIROVANTI_DESIGN_KNOWLEDGE_GSAP_ORIGIN");
        qunsetenv("MIROVANTI_DESIGN_KNOWLEDGE_MOTION_ORIGIN");
    }
    // The sync blocks, so it runs on a thread of its own while this one serves the stand-ins.
    std::vector<DesignKnowledgeStore::SyncReport> runSync()
    {
        std::vector<DesignKnowledgeStore::SyncReport> reports;
        std::atomic<bool> done = false;
        const auto vendors = DesignKnowledgeStore::vendors();
        std::thread worker([&] {
            reports = DesignKnowledgeStore::sync(corpus, vendors);
            done = true;
        });
        // A timeout is recorded without leaving the function. The worker writes to locals by
        // reference, so it must be joined before they go out of scope, whatever the wait returned.
        EXPECT_TRUE(test::waitUntil([&] { return done.load(); }, 120000));
        worker.join();
        return reports;
    }
    // Works like runSync, but goes through the lock file and the stamp, and returns the lock error
    // along with the reports.
    DesignKnowledgeMCP::LockedFetch runLocked(const QString& lock, const QString& stamp)
    {
        DesignKnowledgeMCP::LockedFetch fetched;
        std::atomic<bool> done = false;
        const auto vendors = DesignKnowledgeStore::vendors();
        std::thread worker([&] {
            fetched = DesignKnowledgeMCP::fetchUnderLock(lock, stamp, corpus, vendors);
            done = true;
        });
        EXPECT_TRUE(test::waitUntil([&] { return done.load(); }, 120000));
        worker.join();
        return fetched;
    }
    // Places a file in the corpus as if an earlier sync had stored it. ASSERT_TRUE leaves this
    // helper alone, so the calling test goes on after a failed open.
    void put(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(corpus + u'/' + path).path());
        QFile file(corpus + u'/' + path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray read(const QString& path) const
    {
        QFile file(corpus + u'/' + path);
        // The marker tells a file that is not there from one that is empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }

    DocumentationStandIn gsap;
    DocumentationStandIn motion;
    QTemporaryDir folder;
    // Built from `folder`, so it must stay declared after it. The corpus folder itself is not
    // created here.
    QString corpus = folder.path() + QStringLiteral("/corpus");
};

TEST_F(DocumentationSync, StoresEveryListedPageOnceUnderItsDecodedPath)
{
    gsap.answers["/llms.txt"] = {200, "text/plain",
                                 "- [x](/docs/a.md)\n- [again](/docs/a.md)\n- [Easing](/docs/Easing Viz.md)\n"};
    gsap.answers["/docs/a.md"] = {200, "text/plain", "# A"};
    gsap.answers["/docs/Easing%20Viz.md"] = {200, "text/plain", "# Easing"};
    motion.answers["/llms.txt"] = {200, "text/plain",
                                   ("[Animate](" + motion.origin() + "/docs/animate)\n[Map](" + motion.origin()
                                    + "/sitemap.xml)\n[Html](" + motion.origin() + "/docs/html)\n")
                                       .toUtf8()};
    motion.answers["/docs/animate"] = {200, "text/markdown; charset=utf-8", "# Animate"};
    // Answered with status 200, but as HTML, which does not count as a page.
    motion.answers["/docs/html"] = {200, "text/html", "<html>"};

    const auto reports = runSync();
    ASSERT_EQ(reports.size(), 2u);
    // The numbers are the pages listed and written, then the failed addresses and the pages
    // removed. Two of the three links remain, as /docs/a.md is listed twice.
    EXPECT_EQ(reports[0], (DesignKnowledgeStore::SyncReport {"gsap", 2, 2, {}, 0}));
    // The sitemap is not counted as listed, and the HTML answer counts as failed, which leaves one
    // page written out of two.
    EXPECT_EQ(reports[1], (DesignKnowledgeStore::SyncReport {"motion", 2, 1, {motion.origin() + "/docs/html"}, 0}));
    EXPECT_EQ(gsap.count("/docs/a.md"), 1);
    EXPECT_EQ(motion.count("/sitemap.xml"), 0);
    // A page answered with the wrong type is asked for three times before it is reported as
    // failed.
    EXPECT_EQ(motion.count("/docs/html"), 3);
    EXPECT_EQ(read("gsap/docs/a.md"), "# A");
    EXPECT_EQ(read("gsap/docs/Easing Viz.md"), "# Easing");
    EXPECT_EQ(read("motion/docs/animate.md"), "# Animate");
    for (const DocumentationStandIn* site : {&gsap, &motion})
        for (const HttpRequest& request : site->requests) {
            EXPECT_EQ(request.header("user-agent"), QStringLiteral("Mirovanti design-knowledge")) << request.target.toStdString();
            const bool motionPage = site == &motion && request.target != u"/llms.txt";
            // Markdown is asked for through the Accept header just for Motion's pages. Its page
            // list and the GSAP requests must go without that header value.
            EXPECT_EQ(request.header("accept") == QStringLiteral("text/markdown"), motionPage) << request.target.toStdString();
        }
}

TEST_F(DocumentationSync, AListThatCannotBeHadLeavesTheFolderAlone)
{
    put("gsap/docs/old.md", "old");
    gsap.answers["/llms.txt"] = {500, "text/plain", "down"};
    motion.answers["/llms.txt"] = {200, "text/plain", "nothing listed"};
    const auto reports = runSync();
    ASSERT_EQ(reports.size(), 2u);
    // When the page list itself fails, its address is the failed entry and nothing counts as
    // listed.
    EXPECT_EQ(reports[0], (DesignKnowledgeStore::SyncReport {"gsap", 0, 0, {gsap.origin() + "/llms.txt"}, 0}));
    // A list that arrives but holds no links is not a failure: the report stays empty.
    EXPECT_EQ(reports[1], (DesignKnowledgeStore::SyncReport {"motion", 0, 0, {}, 0}));
    EXPECT_EQ(gsap.count("/llms.txt"), 3);
    // With no list to compare against, a stored page must not be taken for an unlisted one and
    // removed.
    EXPECT_EQ(read("gsap/docs/old.md"), "old");
}

TEST_F(DocumentationSync, PrunesUnlistedPagesOnlyWhenFewerThanATenthFailed)
{
    // Out of 100 pages, 9 failures are below a tenth and allow pruning, while 10 are exactly a
    // tenth and do not.
    for (const int failures : {9, 10}) {
        SCOPED_TRACE(failures);
        // Written anew for each round, because the first round removes stale.md. It is not in the
        // list, while p0.md is listed but fails in both rounds.
        put("gsap/docs/stale.md", "stale");
        put("gsap/docs/p0.md", "earlier");
        QByteArray list;
        gsap.answers.clear();
        for (int i = 0; i < 100; ++i) {
            const QString path = QStringLiteral("/docs/p%1.md").arg(i);
            list += "[p](" + path.toUtf8() + ")\n";
            // The first `failures` pages answer 503. With 9, p0 to p8 fail and p9 to p99 are
            // stored, so 91 are written.
            gsap.answers[path] = {i < failures ? 503 : 200, "text/plain", "new"};
        }
        gsap.answers["/llms.txt"] = {200, "text/plain", list};
        motion.answers["/llms.txt"] = {200, "text/plain", ""};
        const auto reports = runSync();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0].written, 100 - failures);
        EXPECT_EQ(reports[0].failed.size(), failures);
        EXPECT_EQ(reports[0].removed, failures == 9 ? 1 : 0);
        EXPECT_EQ(read("gsap/docs/stale.md"), failures == 9 ? "<none>" : "stale");
        // A listed page that fails keeps its earlier copy, even in the round that prunes.
        EXPECT_EQ(read("gsap/docs/p0.md"), "earlier");
        EXPECT_EQ(read("gsap/docs/p99.md"), "new");
    }
}

TEST_F(DocumentationSync, TheLockHolderFetchesAndRenewsTheStamp)
{
    const QString lock = folder.path() + QStringLiteral("/sync.lock");
    const QString stamp = folder.path() + QStringLiteral("/synced-at");
    gsap.answers["/llms.txt"] = {200, "text/plain", "[a](/docs/a.md)"};
    gsap.answers["/docs/a.md"] = {200, "text/plain", "# A"};
    // One site being down must not keep the stamp from being renewed, as long as the other stored
    // a page.
    motion.answers["/llms.txt"] = {500, "text/plain", "down"};
    const auto fetched = runLocked(lock, stamp);
    EXPECT_FALSE(fetched.lockError);
    ASSERT_EQ(fetched.reports.size(), 2u);
    EXPECT_EQ(fetched.reports[0].written, 1);
    EXPECT_TRUE(DesignKnowledgeMCP::lastSynced(stamp));
    // Other users must not be able to write to the lock file that the fetch created.
    EXPECT_EQ(QFileInfo(lock).permissions() & QFileDevice::WriteOther, 0);
}

TEST_F(DocumentationSync, NothingStoredLeavesTheStampOut)
{
    const QString stamp = folder.path() + QStringLiteral("/synced-at");
    const auto fetched = runLocked(folder.path() + "/sync.lock", stamp);
    ASSERT_EQ(fetched.reports.size(), 2u);
    EXPECT_EQ(fetched.reports[1], (DesignKnowledgeStore::SyncReport {"motion", 0, 0, {motion.origin() + "/llms.txt"}, 0}));
    // Without a stamp the docs still count as not downloaded, so a failed first fetch is not
    // mistaken for a fresh one.
    EXPECT_EQ(DesignKnowledgeMCP::lastSynced(stamp), std::nullopt);
}

TEST_F(DocumentationSync, AnotherHolderOfTheLockMeansWaitingAndFetchingNothing)
{
    const QString lock = folder.path() + QStringLiteral("/sync.lock");
    // flock belongs to the open file, not to the process, so a second open of the same path in the
    // worker thread has to wait for this one.
    const int held = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::optional<DesignKnowledgeMCP::LockedFetch> fetched;
    const auto vendors = DesignKnowledgeStore::vendors();
    std::thread worker([&] { fetched = DesignKnowledgeMCP::fetchUnderLock(lock, folder.path() + "/synced-at", corpus, vendors); });
    // The lock must stay held until the worker is seen waiting. Released sooner, the worker could
    // take it at once and do the fetch itself. Closing the descriptor then drops the lock and lets
    // the worker go on.
    EXPECT_TRUE(test::waitUntil([&] { return someoneWaitsForLock(lock); }, 30000));
    ::close(held);
    // `fetched` is written by the worker without any guard, so it may be read only after the join.
    worker.join();
    ASSERT_TRUE(fetched);
    // Empty reports without an error mean that another holder did the work; formatSync turns them
    // into its line about another session.
    EXPECT_TRUE(fetched->reports.empty());
    EXPECT_FALSE(fetched->lockError);
    EXPECT_TRUE(gsap.requests.empty());
}

TEST_F(DocumentationSync, AnUnopenableLockIsSaidSo)
{
    // A plain file stands where the path needs a folder, so opening anything below it fails with
    // "Not a directory", even for root.
    QFile blocker(folder.path() + QStringLiteral("/root"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    const auto fetched = runLocked(blocker.fileName() + "/sync.lock", blocker.fileName() + "/synced-at");
    EXPECT_EQ(fetched.lockError, QStringLiteral("Could not open the sync lock: Not a directory."));
    EXPECT_TRUE(fetched.reports.empty());
    EXPECT_TRUE(gsap.requests.empty());
}

} // namespace
