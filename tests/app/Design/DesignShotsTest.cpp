// The shot renderer's bookkeeping with a rendering function the test holds:
// what a pass queues, in which order, what it stores and what it discards.
#include "app/Design/DesignShots.h"
#include "core/Design/DesignFiles.h"
#include "tests/support/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Runs the shot renderer with a callback that the fixture supplies, so no real page is drawn. A
// test writes a small design into a temporary folder, starts a pass, and then compares the
// recorded render requests with the files and manifest entries left under the design. By default
// the callback answers at once with a red picture; a test can swap the answer or hold it back to
// act while a render is still running. Later tests cover reading pictures back, timed passes and
// the scaling of an image to PNG.
QByteArray pngOf(QColor colour, int width = 40, int height = 20)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct DesignShotsTest : ::testing::Test {
    QTemporaryDir folder;
    // Canonical because tests compare paths and request roots as text; a temporary folder reached
    // through a link would otherwise differ from its resolved form.
    QString root = QDir(folder.path()).canonicalPath();
    // Filled before the answer is given, so its size counts attempts: held and failed renders are
    // in it too.
    std::vector<DesignShots::Request> rendered;
    // Answered at once unless held.
    bool hold = false;
    // Tests empty this with std::exchange before calling the callback. The answer may start the
    // next render, whose callback then lands in the fresh vector and not in the one being read.
    std::vector<DesignShots::Rendered> held;
    // An answer of std::nullopt stands for a render that failed.
    std::function<std::optional<QByteArray>(const DesignShots::Request&)> answer
        = [](const DesignShots::Request&) { return pngOf(Qt::red); };
    // Declared last so that it is destroyed first: its callback reaches the members above through
    // this, and they must outlive it.
    DesignShots shots { [this](const DesignShots::Request& request, DesignShots::Rendered done) {
        rendered.push_back(request);
        if (hold)
            held.push_back(std::move(done));
        else
            done(answer(request));
    } };

    // One artboard without a page entry is the base of the counts below: a full pass asks for it
    // at 1200, 768 and 390, which is three renders.
    void SetUp() override
    {
        put(QStringLiteral("theme.json"), QStringLiteral("{}"));
        put(QStringLiteral("artboards/home.tsx"), QStringLiteral("export default () => <div/>;\n"));
    }
    void put(const QString& path, const QString& text) { DesignFiles(root).writeText(text, path); }
    QString read(const QString& path) { return DesignFiles(root).readText(path); }
    // Starts a pass and waits for its completion callback, so that a test can look at files and
    // counts straight afterwards.
    void pass(bool force = false)
    {
        bool done = false;
        shots.capture(root, force, [&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    std::vector<std::pair<QString, int>> renderedShots() const
    {
        std::vector<std::pair<QString, int>> out;
        for (const auto& request : rendered)
            out.emplace_back(request.artboard, request.width);
        return out;
    }
};

} // namespace

TEST_F(DesignShotsTest, APhoneArtboardIsShotAt390AndAnyOtherAtAllThreeWidthsInOrder)
{
    put(QStringLiteral("artboards/phone.tsx"), QStringLiteral("export default () => <p/>;\n"));
    // The device comes from this page entry. The home artboard has no entry and is therefore shot
    // at every width.
    put(QStringLiteral("pages.json"),
        QStringLiteral("{\"version\":1,\"pages\":[{\"name\":\"Phone\",\"artboard\":\"artboards/phone.tsx\","
                       "\"device\":\"phone\"}]}"));
    pass();
    // Three widths for home, widest first, then one for phone: 4 requests. The comparison is of
    // ordered vectors, so a change of queue order fails here too.
    const std::vector<std::pair<QString, int>> expected { { "artboards/home.tsx", 1200 },
        { "artboards/home.tsx", 768 }, { "artboards/home.tsx", 390 }, { "artboards/phone.tsx", 390 } };
    EXPECT_EQ(renderedShots(), expected);
    EXPECT_TRUE(QFileInfo::exists(root + "/.shots/home@768.png"));
    EXPECT_TRUE(shots.isFresh(root, QStringLiteral("artboards/phone.tsx"), 390));
    EXPECT_TRUE(read(DesignShotMetadata::manifestFile).contains("artboards/phone.tsx@390"));
}

TEST_F(DesignShotsTest, APassOverMatchingShotsQueuesNothingAndRaisesRevisionOnce)
{
    pass();
    rendered.clear();
    // Read after the first pass, so the difference belongs to the second alone. The revision rises
    // by one even though that pass renders nothing.
    const int before = shots.revision();
    pass();
    EXPECT_TRUE(rendered.empty());
    EXPECT_EQ(shots.revision(), before + 1);
}

TEST_F(DesignShotsTest, AnArtboardThatFailedIsNotQueuedAgainUntilItChanges)
{
    answer = [](const DesignShots::Request&) { return std::nullopt; };
    pass();
    // All three widths are tried; a failure at 1200 does not stop 768 and 390.
    EXPECT_EQ(rendered.size(), 3u);
    EXPECT_FALSE(QFileInfo::exists(root + "/.shots/home@1200.png"));
    pass();
    // Still 3: the failure is remembered for the unchanged source, although there is no picture on
    // disk. A missing file alone is thus no reason to render again.
    EXPECT_EQ(rendered.size(), 3u);
    EXPECT_FALSE(shots.isFresh(root, QStringLiteral("artboards/home.tsx"), 1200));
    // New source text ends the remembered failure, and the three widths are tried once more: 3 + 3
    // = 6.
    put(QStringLiteral("artboards/home.tsx"), QStringLiteral("export default () => <span/>;\n"));
    pass();
    EXPECT_EQ(rendered.size(), 6u);
}

TEST_F(DesignShotsTest, TheShotsOfADeletedArtboardGoWithItsManifestEntries)
{
    put(QStringLiteral("artboards/gone.tsx"), QStringLiteral("export default () => <p/>;\n"));
    pass();
    // Checked first, since the later absence proves a removal only if the files were there.
    for (const char* shot : { "/.shots/gone@1200.png", "/.shots/gone@768.png", "/.shots/gone@390.png" })
        ASSERT_TRUE(QFileInfo::exists(root + shot)) << shot;
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/artboards/gone.tsx")));
    // Clearing up is part of an ordinary pass; it needs neither force nor a notice that the
    // artboard went away.
    pass();
    for (const char* shot : { "/.shots/gone@1200.png", "/.shots/gone@768.png", "/.shots/gone@390.png" })
        EXPECT_FALSE(QFileInfo::exists(root + shot)) << shot;
    EXPECT_FALSE(read(DesignShotMetadata::manifestFile).contains("artboards/gone.tsx"));
    // The artboard still there keeps its shots and its entries.
    EXPECT_TRUE(QFileInfo::exists(root + "/.shots/home@1200.png"));
    EXPECT_TRUE(shots.isFresh(root, QStringLiteral("artboards/home.tsx"), 1200));
}

TEST_F(DesignShotsTest, AForcedPassDiscardsTheRenderInFlight)
{
    hold = true;
    shots.capture(root, false);
    // Three widths are wanted but only one render has been handed out: the next waits until this
    // one is answered.
    ASSERT_EQ(held.size(), 1u);
    bool forcedDone = false;
    shots.capture(root, true, [&] { forcedDone = true; });
    // The old render ends after the forced pass began: nothing of it is stored.
    std::exchange(held, {}).front()(pngOf(Qt::green));
    EXPECT_FALSE(QFileInfo::exists(root + "/.shots/home@1200.png"));
    // The vector was emptied just before, so this entry is the forced pass's own first render.
    ASSERT_TRUE(waitUntil([&] { return held.size() == 1; }));
    // Released before the answer below, so that the two widths still to come are answered at once.
    hold = false;
    answer = [](const DesignShots::Request&) { return pngOf(Qt::blue); };
    std::exchange(held, {}).front()(pngOf(Qt::blue));
    ASSERT_TRUE(waitUntil([&] { return forcedDone; }));
    // Blue proves the file came from the forced pass; the discarded render was green.
    EXPECT_EQ(QImage(root + "/.shots/home@1200.png").pixelColor(0, 0), QColor(Qt::blue));
    // The first pass's other widths never rendered: the forced pass took them out of the queue.
    EXPECT_EQ(rendered.size(), 4u);
}

TEST_F(DesignShotsTest, ADesignRenamedWhileItsShotsAreTakenIsNotMadeAgain)
{
    hold = true;
    shots.capture(root, false);
    ASSERT_EQ(held.size(), 1u);
    const QString moved = root + QStringLiteral("-renamed");
    ASSERT_TRUE(QDir().rename(root, moved));
    hold = false;
    bool done = false;
    // Asked for under the old path, which no longer exists. Its callback tells the test when the
    // work for that path has ended.
    shots.capture(root, false, [&] { done = true; });
    std::exchange(held, {}).front()(pngOf(Qt::green));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // The held render and the two after it still run; what must not happen is that storing them
    // makes the old folder again.
    EXPECT_EQ(rendered.size(), 3u);
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_FALSE(QFileInfo::exists(moved + "/.shots"));
    // If the old folder did come back, it would block the rename. Moving the design back lets
    // QTemporaryDir delete it.
    QDir(root).removeRecursively();
    ASSERT_TRUE(QDir().rename(moved, root));
}

TEST_F(DesignShotsTest, ImageAfterAReRenderIsTheNewImage)
{
    pass();
    EXPECT_EQ(shots.image(root, QStringLiteral("artboards/home.tsx"), 1200).pixelColor(0, 0), QColor(Qt::red));
    // Shows that the first read left something in the cache. Without that, the blue picture below
    // would not prove that a new render replaces a cached one.
    EXPECT_GT(shots.cacheCost(), 0);
    answer = [](const DesignShots::Request&) { return pngOf(Qt::blue); };
    pass(true);
    EXPECT_EQ(shots.image(root, QStringLiteral("artboards/home.tsx"), 1200).pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_TRUE(shots.image(root, QStringLiteral("artboards/none.tsx"), 1200).isNull());
}

// A cloned design may hold anything at a shot's path: only a picture file of its own is shown, and
// nothing there holds the thread that asks.
TEST_F(DesignShotsTest, OnlyAPictureFileAtAShotsPathIsShown)
{
    QTemporaryDir outside;
    const QString elsewhere = outside.path() + "/elsewhere.png";
    const QString shot = root + "/.shots/home@1200.png";
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(write(elsewhere, pngOf(Qt::green)));
    // Made by hand because no pass runs here; each row puts its own object at the shot's path.
    ASSERT_TRUE(QDir().mkpath(root + "/.shots"));
    struct Row {
        const char* name;
        std::function<bool()> make;
        int height; // 0: nothing shown
    };
    // The last row is valid but large: 1200 x 30,000 pixels at 4 bytes is 144,000,000 bytes, about
    // 137 MiB, above the 128 MB at which Qt 6 stops decoding by default. It must still be shown at
    // full height.
    const std::vector<Row> rows {
        { "a link to a picture outside the design", [&] { return QFile::link(elsewhere, shot); }, 0 },
        { "a FIFO", [&] { return ::mkfifo(QFile::encodeName(shot).constData(), 0600) == 0; }, 0 },
        { "a folder", [&] { return QDir().mkdir(shot); }, 0 },
        { "a picture past Qt's default decoding limit", [&] { return write(shot, pngOf(Qt::green, 1200, 30'000)); },
          30'000 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray name = QFile::encodeName(shot);
        if (::unlink(name.constData()) != 0)
            ::rmdir(name.constData()); // the row before left a folder
        // lstat does not follow links, so even a link left by an earlier row would count as
        // present.
        struct stat gone;
        ASSERT_NE(::lstat(name.constData(), &gone), 0);
        ASSERT_TRUE(row.make());
        QImage shown;
        // Opening a FIFO to read normally blocks until a writer comes, so the read runs under a
        // helper that reports such a wait.
        EXPECT_FALSE(waitedOnFifo(shot, [&] { shown = shots.image(root, QStringLiteral("artboards/home.tsx"), 1200); }));
        EXPECT_EQ(shown.isNull() ? 0 : shown.height(), row.height);
    }
}

TEST_F(DesignShotsTest, AManifestThatIsNotJsonIsReplacedByOneHoldingOnlyTheNewEntry)
{
    put(DesignShotMetadata::manifestFile, QStringLiteral("{not json"));
    std::optional<QString> path;
    bool done = false;
    shots.captureNow(root, QStringLiteral("artboards/home.tsx"), 768, [&](std::optional<QString> made) {
        path = made;
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, root + "/.shots/home@768.png");
    const std::map<QString, QString> manifest = DesignShotMetadata::manifest(root);
    ASSERT_EQ(manifest.size(), 1u);
    EXPECT_EQ(manifest.begin()->first, QStringLiteral("artboards/home.tsx@768"));
    // Fresh now: answered from the file without rendering.
    rendered.clear();
    done = false;
    shots.captureNow(root, QStringLiteral("artboards/home.tsx"), 768, [&](std::optional<QString>) { done = true; });
    // No wait before this check: for a fresh shot the callback runs before captureNow returns.
    EXPECT_TRUE(done);
    EXPECT_TRUE(rendered.empty());
}

TEST_F(DesignShotsTest, AScheduleReplacesTheOneStillWaiting)
{
    using std::chrono::hours;
    using std::chrono::milliseconds;
    QTemporaryDir otherFolder;
    const QString other = QDir(otherFolder.path()).canonicalPath();
    DesignFiles(other).writeText(QStringLiteral("{}"), QStringLiteral("theme.json"));
    DesignFiles(other).writeText(QStringLiteral("export default () => <i/>;\n"), QStringLiteral("artboards/a.tsx"));
    const auto roots = [&] {
        std::vector<QString> out;
        for (const auto& request : rendered)
            out.push_back(request.root);
        return out;
    };

    // A short wait replaced by a long one never runs: the other design, due later, renders alone.
    shots.schedule(root, milliseconds(1));
    shots.schedule(root, hours(1));
    shots.schedule(other, milliseconds(30));
    // The other design has one artboard without a page entry, so one pass over it gives three
    // requests. Had the 1 ms wait survived, requests for the first design would be among them.
    ASSERT_TRUE(waitUntil([&] { return rendered.size() == 3; }));
    EXPECT_EQ(roots(), std::vector<QString>(3, other));

    // A long wait replaced by a short one runs at the short one.
    rendered.clear();
    // This also replaces the one-hour wait left over from the first half.
    shots.schedule(root, hours(1));
    shots.schedule(root, milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return rendered.size() == 3; }));
    EXPECT_EQ(roots(), std::vector<QString>(3, root));
}

TEST(DesignShotsPngTest, AnImageIsDrawnAtTheShotWidthWithItsHeightInProportion)
{
    struct Case {
        QSize image;
        int width;
        QSize expected;
    };
    // One case enlarges and one shrinks, and both heights end in a half that rounds up: 333 x 1200
    // / 800 = 499.5 gives 500, and 900 x 390 / 1200 = 292.5 gives 293.
    for (const Case& c : { Case { { 800, 333 }, 1200, { 1200, 500 } }, Case { { 1200, 900 }, 390, { 390, 293 } } }) {
        QImage image(c.image, QImage::Format_RGBA8888);
        image.fill(Qt::darkCyan);
        const std::optional<QByteArray> png = DesignShots::png(image, c.width);
        ASSERT_TRUE(png);
        const QImage decoded = QImage::fromData(*png, "PNG");
        EXPECT_EQ(decoded.size(), c.expected);
        EXPECT_EQ(decoded.pixelColor(c.expected.width() / 2, c.expected.height() / 2), QColor(Qt::darkCyan));
    }
    // A null image has nothing to scale, and yields no PNG instead of an empty one.
    EXPECT_FALSE(DesignShots::png(QImage(), 1200));
}
