// The shots queue: which shots are queued and in what order, what a reload,
// the design system and the tokens change, the timeout, two projects with the
// same artboard, and real captures stored as PNGs, a page over 2 MB and pages
// taller than html-to-image pictures by itself among them.

#include "app/Canvas/BrisentaShots.h"

#include "app/Brisenta/BrisentaProjects.h"
#include "app/Brisenta/BrisentaStore.h"
#include "app/Canvas/BrisentaWorkspace.h"
#include "core/Brisenta/BrisentaDesign.h"
#include "core/Brisenta/BrisentaFiles.h"
#include "core/Design/DesignPreviewFonts.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "tests/app/Canvas/CanvasPages.h"
#include "tests/support/QueuedWork.h"
#include "tests/support/XvfbDesktop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;
using namespace std::chrono_literals;

namespace {

// The board most tests capture, laid out so that a pixel of the brand tile can be found from the
// bottom edge: p-10 leaves 40 rows of padding below the tiles and h-24 makes them 96 high, so 60
// rows up from the bottom is 20 rows inside the tile, and column 100 lies in the left one. A
// change of the padding or the tile height moves that point.
const QString shotBoard = QStringLiteral(R"TSX(export default function Home() {
  return (
    <div className="p-10 bg-white">
      <h1 className="text-3xl font-bold text-ink-900 mb-4">Home</h1>
      <div className="grid grid-cols-2 gap-4">
        <div className="h-24 rounded-card bg-brand-500"></div>
        <div className="h-24 rounded-card bg-accent-200"></div>
      </div>
    </div>
  );
}
)TSX");

// Members are built from top to bottom, each from the one above: the store needs the folder's
// path, the projects need the store, the workspace needs the projects. Tests declare their shots
// locally, so those go before the workspace they refer to.
struct BrisentaShotsTest : ::testing::Test {
    BuiltCanvasScripts scripts;
    QTemporaryDir folder;
    QString base = QDir(folder.path()).canonicalPath();
    BrisentaStore store {base + QStringLiteral("/app.db")};
    BrisentaProjects projects {store};
    BrisentaWorkspace workspace {projects};

    // The project's name is the sole difference between two of these paths, so tests can give two
    // projects artboards with the same file name.
    QString designOf(const QString& project) const { return base + QLatin1Char('/') + project + QStringLiteral("/.mirovanti/design"); }
    // The boards get ids Board0, Board1 and so on, each with its own number appended to the code
    // as a comment. No two boards share a code, so no two share a stamp.
    static std::vector<BrisentaArtboard> boards(int count, const QString& code = shotBoard)
    {
        std::vector<BrisentaArtboard> list;
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("Board%1").arg(i);
            list.push_back({id, id + QStringLiteral(".tsx"), code + QStringLiteral("// %1\n").arg(i), 1200, 0, 0, 0});
        }
        return list;
    }
    // A folder's stored stamps are read off the window's thread: returns once the capture has queued.
    static void capture(BrisentaShots& shots, const std::vector<BrisentaArtboard>& artboards, const QString& designDir,
                        const BrisentaTheme& theme, const std::optional<QString>& library)
    {
        // Returns while the stored stamps may still be unread, so no job can be expected yet. The
        // wait that follows runs the event loop until they are in, and callers can then look at
        // the queue at once.
        shots.capture(artboards, designDir, theme, library);
        EXPECT_TRUE(waitUntil([&] { return !shots.isReadingManifest(); }));
    }
    // Every job of the queue, the running one first.
    static QStringList jobs(const BrisentaShots& shots, const QString& running = {})
    {
        QStringList names;
        // The queue holds the waiting jobs alone, so the running one has to be named by the
        // caller, in the same form of file@width. Left empty, the list is just what waits.
        if (!running.isEmpty())
            names.push_back(running);
        for (const BrisentaShots::Job& job : shots.queue())
            names.push_back(job.file + QLatin1Char('@') + QString::number(job.width));
        return names;
    }
};

TEST_F(BrisentaShotsTest, HashIsTheCanvasFingerprint)
{
    EXPECT_EQ(BrisentaShots::hash(QString()), QStringLiteral("cbf29ce4"));
    EXPECT_EQ(BrisentaShots::hash(QStringLiteral("abc")), QStringLiteral("89af2a6c"));
    // The middle part is the code's hash and the last one the library's. No library gives a dash
    // while an empty library gives the hash of empty text, so the two never count as the same
    // state.
    EXPECT_EQ(BrisentaShots::stamp(QStringLiteral("abc"), std::nullopt), QStringLiteral("3:89af2a6c:-"));
    EXPECT_EQ(BrisentaShots::stamp(QStringLiteral("abc"), QString()), QStringLiteral("3:89af2a6c:cbf29ce4"));
}

TEST_F(BrisentaShotsTest, NewArtboardsAreQueuedInOrderAtThreeWidthsAndOnlyChangesAgain)
{
    BrisentaShots shots(workspace);
    // The signal carries the file first and the width second, which is how the checks below index
    // its arguments.
    QSignalSpy started(&shots, &BrisentaShots::jobStarted);
    const QString design = designOf(QStringLiteral("one"));
    const QString library = QStringLiteral("export const Tag = () => <span/>;");
    std::vector<BrisentaArtboard> artboards = boards(10);
    capture(shots, artboards, design, offlineTheme(), library);
    ASSERT_EQ(started.count(), 1);
    // All widths of a board come before the next board: Board0 at 1200, 768 and 390, then Board1
    // at 1200. Ten boards make 30 jobs, of which the first is already running and 29 wait.
    QStringList expected;
    for (const BrisentaArtboard& board : artboards)
        for (const int width : {1200, 768, 390})
            expected.push_back(board.file + QLatin1Char('@') + QString::number(width));
    EXPECT_EQ(jobs(shots, QStringLiteral("Board0.tsx@1200")), expected);
    EXPECT_EQ(started.at(0).at(0).toString(), QStringLiteral("Board0.tsx"));
    EXPECT_EQ(started.at(0).at(1).toInt(), 1200);

    // The same files again, and new tokens only: nothing more.
    capture(shots, artboards, design, offlineTheme(), library);
    // Tokens belong to the theme, and a stamp is made of the code and the library alone, so a
    // recoloured theme leaves each stamp as it was.
    BrisentaTheme tokens = offlineTheme();
    tokens.surface = QStringLiteral("#101010");
    tokens.colors[QStringLiteral("brand")][QStringLiteral("500")] = QStringLiteral("#ff0000");
    capture(shots, artboards, design, tokens, library);
    // None of the waiting jobs has a stored stamp yet, so the repeated captures are recognised
    // from what was already asked for, not from finished shots.
    EXPECT_EQ(shots.queue().size(), 29u);

    // A new design system: every artboard again, its own artboard too since its code changed.
    const QString newLibrary = library + QStringLiteral("export const Pill = () => <i/>;");
    // This board's code is the library itself. Its own width of 1720 adds no job beyond the usual
    // three: 10 boards and this one make 11 × 3 = 33.
    artboards.push_back({QStringLiteral("design-system"), QStringLiteral("design-system.tsx"), newLibrary, 1720, 0, 0, 0});
    capture(shots, artboards, design, tokens, newLibrary);
    // The 29 older jobs keep their places and the new ones go behind them, so index 29 is the
    // first job of this capture, Board0 again, now with the new library.
    ASSERT_EQ(shots.queue().size(), 29u + 33u);
    EXPECT_EQ(shots.queue().back().file, QStringLiteral("design-system.tsx"));
    // The design system's job carries no library although one was passed to the capture, since its
    // code already is that library.
    EXPECT_FALSE(shots.queue().back().library.has_value());
    EXPECT_EQ(shots.queue()[29].file, QStringLiteral("Board0.tsx"));
    EXPECT_EQ(shots.queue()[29].library.value_or(QString()), newLibrary);
}

TEST_F(BrisentaShotsTest, TwoProjectsWithTheSameArtboardBothGetShots)
{
    BrisentaShots shots(workspace);
    const std::vector<BrisentaArtboard> home {{QStringLiteral("Home"), QStringLiteral("Home.tsx"), shotBoard, 1200, 0, 0, 0}};
    capture(shots, home, designOf(QStringLiteral("one")), offlineTheme(), std::nullopt);
    capture(shots, home, designOf(QStringLiteral("two")), offlineTheme(), std::nullopt);
    // The first capture leaves one job running and two waiting, and the second adds three: 2 + 3 =
    // 5. Index 2 is therefore the second project's first job and index 4 its last, at 390. Were
    // jobs told apart by file and width without the folder, the second capture would add nothing.
    ASSERT_EQ(shots.queue().size(), 5u);
    EXPECT_EQ(shots.queue()[2].designDir, designOf(QStringLiteral("two")));
    EXPECT_EQ(shots.queue()[4].width, 390);
}

TEST_F(BrisentaShotsTest, StoredStampsOfTheManifestAreNotCapturedAgain)
{
    const QString design = designOf(QStringLiteral("one"));
    QDir().mkpath(design + QStringLiteral("/_design/.shots"));
    QFile manifest(design + QStringLiteral("/_design/.shots/manifest.json"));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    // No PNG is put beside the manifest, so the stamp alone decides that a width is done. It has
    // to be made from the same code and the same missing library as the capture below, or all
    // three widths would be queued.
    const QString stamp = BrisentaShots::stamp(shotBoard, std::nullopt);
    // A manifest key is the artboard's id and the width, not its file name. QString::arg fills
    // both %1 marks with the one stamp, and 768 is left out on purpose.
    manifest.write(QStringLiteral(R"({"Home@1200": "%1", "Home@390": "%1"})").arg(stamp).toUtf8());
    manifest.close();
    BrisentaShots shots(workspace);
    QSignalSpy started(&shots, &BrisentaShots::jobStarted);
    capture(shots, {{QStringLiteral("Home"), QStringLiteral("Home.tsx"), shotBoard, 1200, 0, 0, 0}}, design,
                  offlineTheme(), std::nullopt);
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started.at(0).at(1).toInt(), 768);
    // The 768 job started straight away, and with 1200 and 390 already stored nothing waits behind
    // it.
    EXPECT_TRUE(shots.queue().empty());
}

TEST_F(BrisentaShotsTest, AFoldersStoredStampsAreReadOffTheWindowsThreadAndTheNewestCaptureCounts)
{
    BrisentaShots shots(workspace);
    QSignalSpy started(&shots, &BrisentaShots::jobStarted);
    const QString design = designOf(QStringLiteral("one"));
    // Keeps the pool that reads the stamps from working until reset, so both captures are made
    // while the first read is still pending.
    auto held = std::make_unique<ThreadPoolHold>(HostFiles::waitingPool());
    // Called directly rather than through the fixture's helper, which waits for the read to end
    // and would run into its timeout while the pool is held.
    shots.capture(boards(1), design, offlineTheme(), std::nullopt);
    shots.capture(boards(2), design, offlineTheme(), std::nullopt);
    // Lets the calls already queued for this thread run, so a read or a start that did not depend
    // on the pool would show in the next two checks.
    ASSERT_TRUE(waitForQueuedCalls());
    EXPECT_TRUE(shots.isReadingManifest());
    EXPECT_EQ(started.count(), 0);
    held.reset();
    ASSERT_TRUE(waitUntil([&] { return !shots.isReadingManifest(); }));
    // Had both captures been queued, Board0 would be there twice. The second one replaces the
    // first, which gives two boards at three widths: one job running and five waiting.
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(jobs(shots, QStringLiteral("Board0.tsx@1200")),
              (QStringList {"Board0.tsx@1200", "Board0.tsx@768", "Board0.tsx@390", "Board1.tsx@1200", "Board1.tsx@768",
                            "Board1.tsx@390"}));
}

TEST_F(BrisentaShotsTest, SilentPageEndsAtTheTimeoutAndTheNextJobStarts)
{
    const std::chrono::milliseconds timeout = 1500ms;
    // A short limit of its own, so that the test does not sit through the default one.
    BrisentaShots shots(workspace, timeout);
    QSignalSpy started(&shots, &BrisentaShots::jobStarted);
    QSignalSpy finished(&shots, &BrisentaShots::jobFinished);
    // Started before the job, whose limit starts with it.
    QElapsedTimer clock;
    clock.start();
    // No default export: the page never defines its capture function.
    capture(shots, {{QStringLiteral("Silent"), QStringLiteral("Silent.tsx"), QStringLiteral("export const x = 1;"), 1200, 0, 0, 0}},
                  designOf(QStringLiteral("one")), offlineTheme(), std::nullopt);
    // The wait is ten times the limit, so a slow machine does not fail the test, while a job that
    // never ends still does.
    ASSERT_TRUE(finished.wait(15000));
    // The clock has run since before the job began, so it can show more than the limit but not
    // less, unless the job gave up early.
    EXPECT_GE(clock.elapsed(), timeout.count());
    EXPECT_EQ(finished.at(0).at(2).toBool(), false);
    // Waited for separately, because the end of one job and the start of the next are two signals
    // and the second need not have come when the first is seen.
    ASSERT_TRUE(waitUntil([&] { return started.count() == 2; }));
    EXPECT_EQ(started.at(1).at(1).toInt(), 768);
    // A job that ended without a picture leaves the revision alone, so nobody is told to load a
    // shot that does not exist.
    EXPECT_EQ(workspace.snapshotRevision(), 0);
}

// Captures the first job of the artboard (at 1200) and answers its PNG. The
// job ends by the shots' own limit, so the wait outlasts that.
QImage captureAt1200(BrisentaShotsTest& test, BrisentaShots& shots, const QString& design, const BrisentaTheme& theme,
                     std::chrono::milliseconds limit = BrisentaShots::defaultTimeout)
{
    // Needs a workspace whose revision is still 0 and a design folder without stored stamps.
    // Otherwise 1200 would not be the first job, or the revision would not end at exactly 1.
    QSignalSpy finished(&shots, &BrisentaShots::jobFinished);
    BrisentaShotsTest::capture(shots, {{QStringLiteral("Home"), QStringLiteral("Home.tsx"), shotBoard, 1200, 0, 0, 0}},
                               design, theme, std::nullopt);
    // Asks for at least one finished job, not exactly one, since the jobs at 768 and 390 follow
    // without being asked for.
    EXPECT_TRUE(waitUntil([&] { return finished.count() >= 1; }, int(limit.count()) + eventTimeoutMs));
    // A null image tells the caller that no job ended. Without this return, reading the first
    // signal's arguments would go past the end of an empty list.
    if (finished.isEmpty())
        return {};
    EXPECT_EQ(finished.at(0).at(1).toInt(), 1200);
    EXPECT_TRUE(finished.at(0).at(2).toBool());
    EXPECT_EQ(test.workspace.snapshotRevision(), 1);
    return QImage(design + QStringLiteral("/_design/.shots/Home@1200.png"), "PNG");
}

TEST_F(BrisentaShotsTest, CapturedShotIsAPngOfTheWidthAndRaisesTheRevision)
{
    BrisentaShots shots(workspace);
    const QString design = designOf(QStringLiteral("one"));
    const QImage shot = captureAt1200(*this, shots, design, offlineTheme());
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.width(), 1200);
    EXPECT_GT(shot.height(), 100);
    // The brand tile of the tokens, inside the page's padding.
    EXPECT_EQ(shot.pixelColor(100, shot.height() - 60), QColor(16, 185, 129));
    // A copy goes to the build folder to be looked at, as the temporary folder vanishes with the
    // test. The folder is made first because QImage::save does not create one.
    const QString folder = QStringLiteral(MIROVANTI_BINARY_DIR "/pictures");
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/canvas-shot-1200.png")));
    HostFiles files(LocalHost::shared(), BrisentaDesign::projectOf(design));
    const QMap<QString, QString> manifest = BrisentaFiles::shotsManifest(design, files);
    // A finished shot leaves its stamp under the id and width, the same entry that keeps a later
    // capture from taking it again.
    EXPECT_EQ(manifest.value(QStringLiteral("Home@1200")), BrisentaShots::stamp(shotBoard, std::nullopt));
}

TEST_F(BrisentaShotsTest, AShotOfTheDefaultThemeAsksNothingOffTheMachine)
{
    if (!DesignPreviewFonts::directory())
        SKIP_MISSING("the preview's faces are not installed (fonts-inter)");
    BrisentaShots shots(workspace);
    const QString design = designOf(QStringLiteral("one"));
    // Fetched before the capture and held to the end: it is the profile the shot's page uses for
    // this folder, and its lists of requests are read once the picture is done.
    const std::shared_ptr<BrisentaPreviewProfile> profile = BrisentaPreviewProfile::forDesignDir(design);
    ASSERT_FALSE(captureAt1200(*this, shots, design, BrisentaTheme::defaultTheme()).isNull());
    // Shows that the page did ask for its font stylesheet and was sent elsewhere. Without this
    // check, a page that requested nothing would pass the loop below.
    EXPECT_TRUE(std::any_of(profile->redirected().begin(), profile->redirected().end(),
                            [](const QUrl& url) { return url.host() == DesignPreviewFonts::stylesheetHost; }));
    // Requests that were let through may go to this machine alone. An empty list is fine here.
    for (const QUrl& url : profile->passed())
        EXPECT_TRUE(url.host() == QLatin1String("127.0.0.1")) << url.toString().toStdString();
}

// Grows when its first picture is answered, and says so before the answer
// arrives: that picture shows the page before it grew.
const QString growsOnItsFirstAnswer = QStringLiteral(R"TSX(export default function Home() {
  useEffect(() => {
    const handler = window.webkit.messageHandlers.artboard;
    const post = handler.postMessage;
    let grown = false;
    handler.postMessage = (message) => {
      if (message.type === 'shot-result' && !grown) {
        grown = true;
        document.getElementById('grows').style.height = '700px';
        post({type: 'artifact-height', height: document.body.scrollHeight});
      }
      post(message);
    };
  }, []);
  return <div id="grows" style={{height: 300, background: '#123456'}}></div>;
}
)TSX");

// Grows well after its first paint, as a page whose content comes late.
const QString growsLate = QStringLiteral(R"TSX(export default function Home() {
  const [grown, setGrown] = useState(false);
  useEffect(() => {
    const grow = () => setTimeout(() => setGrown(true), 1500);
    if (document.readyState === 'complete') grow(); else window.addEventListener('load', grow);
  }, []);
  return <div style={{height: grown ? 700 : 300, background: '#123456'}}></div>;
}
)TSX");

// Without a stored file this gives a null image, whose height is 0, so the checks on the height
// fail by themselves.
QImage storedShot(const QString& design) { return QImage(design + QStringLiteral("/_design/.shots/Home@1200.png"), "PNG"); }

TEST_F(BrisentaShotsTest, APageThatGrowsBeforeItsPictureIsAnsweredIsTakenAsItGrew)
{
    // The page is 300 high when its first picture is made. It then grows to 700, reports the new
    // height and only then hands over the old picture. That answer must be dropped and another
    // picture taken, which the page sends on unchanged since it grows once.
    BrisentaShots shots(workspace);
    QSignalSpy finished(&shots, &BrisentaShots::jobFinished);
    const QString design = designOf(QStringLiteral("grows"));
    capture(shots, {{QStringLiteral("Home"), QStringLiteral("Home.tsx"), growsOnItsFirstAnswer, 1200, 0, 0, 0}}, design,
            offlineTheme(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return finished.count() >= 1; }, int(BrisentaShots::defaultTimeout.count()) + eventTimeoutMs));
    ASSERT_TRUE(finished.at(0).at(2).toBool());
    // 300 here would mean that the first, outdated picture was stored.
    EXPECT_EQ(storedShot(design).height(), 700);
}

TEST_F(BrisentaShotsTest, AShotTakenAgainWaitsForThePageToReachTheHeightItWasMeasuredAt)
{
    BrisentaShots shots(workspace);
    QSignalSpy started(&shots, &BrisentaShots::jobStarted);
    QSignalSpy finished(&shots, &BrisentaShots::jobFinished);
    const QString design = designOf(QStringLiteral("late"));
    const BrisentaArtboard board {QStringLiteral("Home"), QStringLiteral("Home.tsx"), growsLate, 1200, 0, 0, 0};
    // The last argument is the height the page is known to reach. It stands at 300 until 1.5 s
    // after loading, so a picture taken as soon as it is ready would be too short. The job starts
    // within this call, which is why the start can be checked without any wait.
    shots.retake(board, design, offlineTheme(), std::nullopt, 700);
    // Only the shot at the board's own width.
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started.at(0).at(1).toInt(), 1200);
    EXPECT_TRUE(shots.queue().empty());
    ASSERT_TRUE(waitUntil([&] { return finished.count() >= 1; }, int(BrisentaShots::defaultTimeout.count()) + eventTimeoutMs));
    ASSERT_TRUE(finished.at(0).at(2).toBool());
    const QImage shot = storedShot(design);
    EXPECT_EQ(shot.height(), 700);
    // Row 650 exists only after the growth from 300 to 700, so the colour proves that the added
    // part was painted and not left blank.
    EXPECT_EQ(shot.pixelColor(600, 650), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(workspace.snapshotRevision(), 1);

    // A board width without shots asks for nothing.
    BrisentaArtboard system = board;
    // 1720 is none of the three widths 1200, 768 and 390.
    system.width = 1720;
    shots.retake(system, design, offlineTheme(), std::nullopt, 700);
    // Also shows that the finished job left the queue idle, with no jobs at the other widths
    // behind it.
    EXPECT_FALSE(shots.isRunning());
    EXPECT_TRUE(shots.queue().empty());
}

// A page of the given rows on a ground colour, with ten rows marked at its top, middle and bottom.
QString markedPage(int rows)
{
    // Each arg fills the lowest mark left: the height, the middle and the start of the last ten
    // rows. For 20,000 rows the marks cover rows 0 to 9, 10,000 to 10,009 and 19,990 to 19,999.
    return QStringLiteral(R"TSX(export default function Home() {
  const mark = (top, background) => <div style={{position: 'absolute', top, left: 0, right: 0, height: 10, background}}></div>;
  return (
    <div style={{position: 'relative', height: %1, background: 'rgb(200, 100, 50)'}}>
      {mark(0, 'rgb(255, 0, 0)')}{mark(%2, 'rgb(0, 255, 0)')}{mark(%3, 'rgb(0, 0, 255)')}
    </div>
  );
}
)TSX").arg(rows).arg(rows / 2).arg(rows - 10);
}

// html-to-image shrank a picture past 16,384 rows to that height by itself, narrower than the page
// (319 of 390 wide at 20,000 rows, 159 at 40,000): the shot is the page at its own size.
TEST_F(BrisentaShotsTest, ATallPageIsPicturedAtItsOwnWidthAndHeight)
{
    const QColor ground(200, 100, 50), top(255, 0, 0), middle(0, 255, 0), bottom(0, 0, 255);
    for (const int rows : {20000, 40000}) {
        SCOPED_TRACE(rows);
        // Each height gets new shots and a folder of its own, so neither stored stamps nor a
        // picture of the first pass can stand in for the second.
        BrisentaShots shots(workspace);
        QSignalSpy finished(&shots, &BrisentaShots::jobFinished);
        const QString design = designOf(QStringLiteral("tall%1").arg(rows));
        shots.retake({QStringLiteral("Home"), QStringLiteral("Home.tsx"), markedPage(rows), 390, 0, 0, 0}, design,
                     offlineTheme(), std::nullopt, rows);
        ASSERT_TRUE(waitUntil([&] { return finished.count() >= 1; }, int(BrisentaShots::defaultTimeout.count()) + eventTimeoutMs));
        ASSERT_TRUE(finished.at(0).at(2).toBool());
        const QImage shot(design + QStringLiteral("/_design/.shots/Home@390.png"), "PNG");
        // Ends the test on a wrong size, as the rows and columns read below would then lie outside
        // the picture or mean something else.
        ASSERT_EQ(shot.size(), QSize(390, rows)) << shot.width() << "x" << shot.height();
        // Rows on both sides of each mark's edges, so that a shift by a single row shows. At
        // 20,000 rows: 9 is red and 10 ground, 9,999 ground and 10,000 green, 10,009 green and
        // 10,010 ground, 19,989 ground and 19,990 blue.
        const std::pair<int, QColor> expected[] = {
            {0, top}, {9, top}, {10, ground},
            {rows / 2 - 1, ground}, {rows / 2, middle}, {rows / 2 + 9, middle}, {rows / 2 + 10, ground},
            {rows - 11, ground}, {rows - 10, bottom}, {rows - 1, bottom},
        };
        // Columns near the left edge, in the middle and near the right edge of the 390, so a row
        // drawn over part of the width is noticed.
        for (const auto& [y, colour] : expected)
            for (const int x : {1, 195, 388})
                EXPECT_EQ(shot.pixelColor(x, y), colour) << "row " << y << ", column " << x;
    }
}

// Past 65,535 rows the browser's canvas gives an empty picture, not an error: the page says why, and the
// job ends at once without a shot, rather than with one shrunk to fit.
TEST_F(BrisentaShotsTest, APageTooTallForTheBrowsersCanvasFailsWithItsErrorAndStoresNothing)
{
    const int rows = 70000;
    const QString design = designOf(QStringLiteral("huge"));
    {
        // The page is first driven by hand, because the queue's signal tells that a job failed but
        // not why.
        CanvasPage page(design, shellPage(markedPage(rows)), 390);
        // The page reports its height once it is laid out, so the capture function is not called
        // on a page that is still loading.
        ASSERT_TRUE(page.first(QStringLiteral("artifact-height")));
        page.page.resize(390, rows); // as a shot sizes its page: no scroll bar narrows it
        page.eval(QStringLiteral("window.__captureShot()"));
        const std::optional<QJsonObject> result = page.first(QStringLiteral("shot-result"));
        ASSERT_TRUE(result);
        // True for a dataUrl that is present and null. A missing key would be undefined in Qt's
        // JSON, which is not null, so the page has to send the field even when it fails.
        EXPECT_TRUE(result->value(QStringLiteral("dataUrl")).isNull());
        EXPECT_EQ(result->value(QStringLiteral("error")).toString(),
                  QStringLiteral("the browser's canvas cannot hold a picture of the page at 390\u00d770000"));
    }
    // The same page again through the queue, to see what the failure does to the file and the
    // revision.
    BrisentaShots shots(workspace);
    QSignalSpy finished(&shots, &BrisentaShots::jobFinished);
    shots.retake({QStringLiteral("Home"), QStringLiteral("Home.tsx"), markedPage(rows), 390, 0, 0, 0}, design,
                 offlineTheme(), std::nullopt, rows);
    ASSERT_TRUE(waitUntil([&] { return finished.count() >= 1; }, int(BrisentaShots::defaultTimeout.count()) + eventTimeoutMs));
    EXPECT_FALSE(finished.at(0).at(2).toBool());
    EXPECT_FALSE(QFile::exists(design + QStringLiteral("/_design/.shots/Home@390.png")));
    EXPECT_EQ(workspace.snapshotRevision(), 0);
}

TEST_F(BrisentaShotsTest, PageOverTwoMegabytesIsCaptured)
{
    BrisentaTheme theme = offlineTheme();
    QByteArray font(3 * 1024 * 1024, Qt::Uninitialized);
    // A fixed seed gives the same bytes, and so the same page, on each run.
    QRandomGenerator generator(7);
    for (char& byte : font)
        byte = static_cast<char>(generator.bounded(256));
    theme.faces.push_back({QStringLiteral("Brand Display"),
                           QStringLiteral("data:font/woff2;base64,") + QString::fromLatin1(font.toBase64()),
                           QStringLiteral("woff2"), std::nullopt, std::nullopt});
    // Guards the premise of the test: 3 MiB of bytes become 4 MiB of base64, well past the 2 MiB,
    // and a shell that stopped embedding the face would fail here instead of letting a small page
    // pass.
    ASSERT_GT(BrisentaPreviewShell::html(shotBoard, 0, theme, false, std::nullopt, false).toUtf8().size(), 2 * 1024 * 1024);
    // A page this size takes its time on a busy machine; this is about its size.
    const std::chrono::milliseconds limit = std::chrono::minutes(3);
    // The same limit goes to the shots and to the helper, whose wait must outlast the job's.
    BrisentaShots shots(workspace, limit);
    const QImage shot = captureAt1200(*this, shots, designOf(QStringLiteral("fonts")), theme, limit);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.width(), 1200);
}

// The tall pages again on an X server, where the page's canvas may be drawn with OpenGL, at both scales.
TEST(BrisentaShotsUnderXvfb, ATallPageIsPicturedAtItsOwnSizeWithOpenGL)
{
    // In that case the fixture's own tests have already run on an X server in this process.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        GTEST_SKIP() << "already on the X server";
    XvfbDesktop desktop;
    if (!desktop.start())
        SKIP_MISSING(desktop.missing.toStdString());
    for (const char* scale : {"1", "2"}) {
        SCOPED_TRACE(scale);
        // Each pass starts from a fresh copy of the desktop's environment, with only the scale
        // changed. At scale 2 the child's tests still expect a picture 390 wide, not 780.
        QMap<QString, QString> environment = desktop.environment();
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QLatin1String(scale));
        ChildProcess::ExitStatus status;
        // Qt picks its platform when the application starts, so the X server needs a new process.
        // The filter holds the two tests' names as text, joined by a colon, and has to follow when
        // either is renamed.
        const QByteArray output = runThisProgram(
            environment,
            QStringLiteral("BrisentaShotsTest.ATallPageIsPicturedAtItsOwnWidthAndHeight:"
                           "BrisentaShotsTest.APageTooTallForTheBrowsersCanvasFailsWithItsErrorAndStoresNothing"),
            status);
        EXPECT_TRUE(childPassed(output, status));
    }
}

} // namespace
