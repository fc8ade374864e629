/*
 * Runs real file watches of LocalHost on temporary folders and checks which events reach a
 * subscriber, how changes close together are folded, and how a watch ends. Where events are
 * expected, the path is the same: start the watch, attach a collector to its stream, change
 * something on disk, let it settle, then look at what was collected. The watch has to be running
 * before the change, and files or folders that should already be known are made before it. The
 * comparisons cover the whole list or its size, so a surplus event fails a test just as a missing
 * one does.
 */
#include "core/Host/LocalHost.h"
#include "tests/core/Host/HostTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <functional>

using namespace mirovanti;
using test::await;
using test::expectHostError;
using Events = test::StreamCollector<HostWatchEvent>;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A fatal assertion returns from this helper only: if the file cannot be opened, the test is
    // marked as failed but its caller runs on. WriteOnly alone truncates, so each call replaces
    // the whole content in place, and the file is closed on return.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

std::shared_ptr<HostWatchSubscription> watch(const QString& path, HostWatchEvents events, bool recursive)
{
    return await(LocalHost::shared().watch(path, events, recursive));
}

// Waits until what the test awaits has come, then out the folding window (an event
// each 100 ms at most) and what follows it: no event marks one never told, so this
// span, in which one still to come would have been told, stands for it.
void settle(const std::function<bool()>& arrived = {})
{
    // An expectation and not an assertion, so a wait that times out is recorded and the test still
    // goes on to compare what it has. Calls without a condition are for spans in which nothing new
    // should come.
    if (arrived)
        EXPECT_TRUE(test::waitUntil(arrived));
    // 350 ms covers three whole windows of 100 ms and half of another.
    QThread::msleep(350);
}

HostWatchEvent event(const QString& path, HostWatchEvents events)
{
    return { path, events.rawValue };
}

} // namespace

namespace mirovanti {
// GoogleTest finds this by the namespace of its argument, so it must stay in mirovanti and not
// move to the unnamed namespace above. The cast makes the flags print as a number whatever integer
// type holds them.
void PrintTo(const HostWatchEvent& event, std::ostream* out)
{
    *out << event.path.toStdString() << " " << int(event.events);
}
} // namespace mirovanti

TEST(LocalHostWatch, ABurstOfSavesIsOneEvent)
{
    // Three saves well within the folding window; where a busy machine stretched them
    // past half of it, the run starts over.
    for (int run = 0;; ++run) {
        // Runs 0 to 4 may be too slow; reaching run 5 fails the test, so a busy machine cannot
        // keep it looping for ever.
        ASSERT_LT(run, 5) << "no burst of saves came within the folding window";
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("notes.md"));
        // Written before the watch starts, so that making the file is not among the events.
        writeFile(file, "0");
        const auto subscription = watch(file, HostWatchEvents::All, false);
        const Events events(subscription->events());
        QElapsedTimer burst;
        burst.start();
        for (const char* text : { "1", "12", "123" })
            writeFile(file, text);
        // Read before settle(), whose wait would otherwise count as part of the burst.
        const bool quick = burst.elapsed() < 50;
        settle([&] { return !events.items().empty(); });
        // Cancelled before the quick check, so a repeated run leaves no live watch behind; the
        // next one gets a fresh folder as well.
        await(subscription->cancel());
        if (!quick)
            continue;
        EXPECT_EQ(events.items(), std::vector { event(file, HostWatchEvents::Write) });
        return;
    }
}

TEST(LocalHostWatch, ChangesInTwoFoldersOfARecursiveWatchNameTheRoot)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("a/deep")));
    // Both folders have to exist before the watch, which does not take in folders made later.
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral(".git")));
    const auto subscription = watch(root.path(), HostWatchEvents::All, true);
    const Events events(subscription->events());

    writeFile(root.filePath(QStringLiteral("a/deep/x")), "x");
    writeFile(root.filePath(QStringLiteral(".git/y")), "y");
    // Besides collecting the first event, this wait closes its window, so that the write of z
    // below cannot be folded into it.
    settle([&] { return !events.items().empty(); });
    // Changes in a/deep and .git fall into one event, and one event has one path: the root, which
    // holds both.
    EXPECT_EQ(events.items(), std::vector { event(root.path(), HostWatchEvents::Write) });

    // One folder alone names that folder.
    writeFile(root.filePath(QStringLiteral("a/deep/z")), "z");
    settle([&] { return events.items().size() >= 2; });
    ASSERT_EQ(events.items().size(), 2u);
    EXPECT_EQ(events.items()[1], event(root.filePath(QStringLiteral("a/deep")), HostWatchEvents::Write));
}

TEST(LocalHostWatch, ANewEntryIsAWriteOfItsFolder)
{
    QTemporaryDir folder;
    const auto subscription = watch(folder.path(), HostWatchEvents::Create, false);
    const Events events(subscription->events());
    writeFile(folder.filePath(QStringLiteral("new.txt")), "x");
    settle([&] { return !events.items().empty(); });
    // Only Create was asked for, yet the event carries Write: a new entry is told as a change of
    // the folder that lists it, under the folder's path and not the file's.
    EXPECT_EQ(events.items(), std::vector { event(folder.path(), HostWatchEvents::Write) });
}

TEST(LocalHostWatch, TellsARemovalFromARename)
{
    QTemporaryDir folder;
    const QString removed = folder.filePath(QStringLiteral("removed"));
    const QString renamed = folder.filePath(QStringLiteral("renamed"));
    writeFile(removed, "x");
    writeFile(renamed, "x");
    const auto removedWatch = watch(removed, HostWatchEvents::All, false);
    const auto renamedWatch = watch(renamed, HostWatchEvents::All, false);
    const Events removedEvents(removedWatch->events());
    const Events renamedEvents(renamedWatch->events());

    QFile::remove(removed);
    QFile::rename(renamed, folder.filePath(QStringLiteral("moved")));
    settle([&] { return !removedEvents.items().empty() && !renamedEvents.items().empty(); });
    // The sizes are asserted first because the lines below read element 0.
    ASSERT_EQ(removedEvents.items().size(), 1u);
    ASSERT_EQ(renamedEvents.items().size(), 1u);
    const HostWatchEvents gone { removedEvents.items()[0].events };
    const HostWatchEvents moved { renamedEvents.items()[0].events };
    // Other flags may accompany a removal, so only Remove and the absence of Rename are checked; a
    // rename must carry Rename and nothing else.
    EXPECT_TRUE(gone.contains(HostWatchEvents::Remove));
    EXPECT_FALSE(gone.contains(HostWatchEvents::Rename));
    EXPECT_EQ(moved, HostWatchEvents::Rename);

    // The watch stays on the deleted item: a new file at the path is not seen.
    writeFile(removed, "new");
    settle();
    EXPECT_EQ(removedEvents.items().size(), 1u);
}

TEST(LocalHostWatch, ARecursiveWatchKeepsTheFoldersItStartedWith)
{
    QTemporaryDir root;
    const auto subscription = watch(root.path(), HostWatchEvents::All, true);
    const Events events(subscription->events());
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("later")));
    // Waits until the new folder itself has been told, so that event cannot be mistaken for one
    // about the file written inside it.
    settle([&] { return !events.items().empty(); });
    writeFile(root.filePath(QStringLiteral("later/inside")), "x");
    settle();
    EXPECT_EQ(events.items(), std::vector { event(root.path(), HostWatchEvents::Write) });
}

TEST(LocalHostWatch, CancelEndsTheStreamWithNothingPending)
{
    QTemporaryDir folder;
    const auto subscription = watch(folder.path(), HostWatchEvents::All, false);
    const Events events(subscription->events());
    writeFile(folder.filePath(QStringLiteral("x")), "x");
    // 20 ms lies well within the 100 ms window, so the cancel comes before the event is due.
    QThread::msleep(20); // the event is being gathered
    await(subscription->cancel());
    // No wait stands between the cancel and this check: once cancel() has finished, the stream
    // must already have ended. The gathered event for x is dropped, not delivered late.
    EXPECT_TRUE(events.ended());
    writeFile(folder.filePath(QStringLiteral("y")), "y");
    settle();
    EXPECT_TRUE(events.items().empty());
}

TEST(LocalHostWatch, AMissingPathIsNotFound)
{
    // The failure comes out of the await inside watch(), and the error names the path asked for.
    expectHostError([] { watch(QStringLiteral("/no/such/folder"), HostWatchEvents::All, true); },
        HostError::notFound(QStringLiteral("/no/such/folder")));
}
