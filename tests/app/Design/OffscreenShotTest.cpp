// Shots rendered for real in hidden preview pages, kept offline: the files a
// pass writes, the fallback to a picture of the view (in tiles for a page
// taller than the view's framebuffer holds, again under Xvfb with OpenGL), the
// cap on a page that never answers, and one hidden page at a time.
#include "app/Design/DesignShots.h"
#include "app/OffscreenWeb/OffscreenWebPage.h"
#include "core/Design/DesignFiles.h"
#include "core/Design/DesignPreviewFonts.h"
#include "tests/support/ArtboardPages.h"
#include "tests/support/PreviewChannels.h"
#include "tests/support/StunListener.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/XvfbDesktop.h"

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

const QString renderedBoard = QStringLiteral(
    "export default function Home() {\n"
    "  return <div style={{ height: 300, background: \"rgb(12, 34, 56)\" }}>Hello</div>;\n"
    "}\n");

std::vector<QString> warnings;

void keepWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        warnings.push_back(message);
}

// A page of `rows` rows, each of its own colour, drawn by the page itself, whose own picture fails: the
// picture of the view stands in.
QString rowsBoard(int rows)
{
    return QStringLiteral(
               "window.__shot = function () {\n"
               "  window.webkit.messageHandlers.artboard.postMessage({ type: \"shot-result\", error: \"no png\" });\n"
               "};\n"
               "const ROWS = %1, BAND = 4096;\n"
               "export default function Home() {\n"
               "  const bands = React.useRef(null);\n"
               "  React.useEffect(() => {\n"
               "    for (const band of bands.current.children) {\n"
               "      const top = Number(band.dataset.top), context = band.getContext(\"2d\");\n"
               "      const picture = context.createImageData(1, band.height);\n"
               "      for (let y = 0; y < band.height; ++y)\n"
               "        picture.data.set([(top + y) & 255, (top + y) >> 8, 77, 255], y * 4);\n"
               "      context.putImageData(picture, 0, 0);\n"
               "    }\n"
               "  }, []);\n"
               "  const tops = [];\n"
               "  for (let top = 0; top < ROWS; top += BAND) tops.push(top);\n"
               "  return <div ref={bands}>{tops.map((top) => <canvas key={top} data-top={top} width={1}"
               " height={Math.min(BAND, ROWS - top)} style={{ display: \"block\", width: \"100%\","
               " height: Math.min(BAND, ROWS - top), imageRendering: \"pixelated\" }}/>)}</div>;\n"
               "}\n")
        .arg(rows);
}

QColor pageRow(int row)
{
    return QColor(row & 255, row >> 8, 77);
}

int hiddenPages()
{
    int count = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        count += window->findChild<QWebEngineView*>() ? 1 : 0;
    return count;
}

struct OffscreenShotTest : ::testing::Test {
    QTemporaryDir folder;
    QString root = QDir(folder.path()).canonicalPath();
    std::optional<OfflineDesignProfile> offline;

    void SetUp() override
    {
        if (!builtDesignRuntime().manifest)
            SKIP_MISSING("the build has no preview runtime (no npm)");
        put(QStringLiteral("theme.json"), QStringLiteral("{}"));
        offline.emplace(root);
        warnings.clear();
    }
    void TearDown() override { offline.reset(); }
    void put(const QString& path, const QString& text) { DesignFiles(root).writeText(text, path); }

    std::optional<QString> captureNow(DesignShots& shots, int width = 1200)
    {
        std::optional<QString> path;
        bool done = false;
        shots.captureNow(root, QStringLiteral("artboards/home.tsx"), width, [&](std::optional<QString> made) {
            path = made;
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }, 60000));
        return path;
    }
};

} // namespace

TEST_F(OffscreenShotTest, APassWritesEveryWidthAndTheManifestWithOneHiddenPageAtATime)
{
    put(QStringLiteral("artboards/home.tsx"), renderedBoard);
    DesignShots shots;
    int most = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { most = std::max(most, hiddenPages()); });
    sampler.start(0);
    bool done = false;
    shots.capture(root, false, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, 90000));
    sampler.stop();
    EXPECT_EQ(most, 1);
    for (int width : { 1200, 768, 390 }) {
        const QImage shot(root + QStringLiteral("/.shots/home@%1.png").arg(width));
        ASSERT_FALSE(shot.isNull()) << width;
        EXPECT_EQ(shot.width(), width);
        EXPECT_EQ(shot.pixelColor(width / 2, 150), QColor(12, 34, 56)) << width;
    }
    EXPECT_TRUE(DesignShotMetadata::manifest(root).contains(QStringLiteral("artboards/home.tsx@1200")));
    EXPECT_TRUE(shots.isFresh(root, QStringLiteral("artboards/home.tsx"), 390));
    EXPECT_EQ(hiddenPages(), 0);
}

TEST_F(OffscreenShotTest, EveryWidthsShotTakesTheThemesFontFromTheShippedFacesAndNothingLeavesTheMachine)
{
    if (!DesignPreviewFonts::directory())
        SKIP_MISSING("the preview's faces are not installed (fonts-inter)");
    offline.reset();
    const std::shared_ptr<DesignPreviewProfile> profile = DesignPreviewProfile::forRoot(root);
    put(QStringLiteral("artboards/home.tsx"), renderedBoard);
    DesignShots shots;
    for (int width : {1200, 768, 390}) {
        const qsizetype before = profile->redirected().size();
        ASSERT_TRUE(captureNow(shots, width)) << width;
        const QList<QUrl> answered = profile->redirected().mid(before);
        EXPECT_TRUE(std::any_of(answered.begin(), answered.end(),
                                [](const QUrl& url) { return url.host() == DesignPreviewFonts::stylesheetHost; }))
            << width;
    }
    EXPECT_EQ(profile->refused(), QList<QUrl>());
}

TEST_F(OffscreenShotTest, AJpegFromThePageFallsBackToAPictureOfTheView)
{
    put(QStringLiteral("artboards/home.tsx"),
        QStringLiteral("window.__shot = function () {\n"
                       "  window.webkit.messageHandlers.artboard.postMessage({ type: \"shot-result\",\n"
                       "    dataUrl: \"data:image/jpeg;base64,/9j/4AAQ\", error: \"made a jpeg\" });\n"
                       "};\n")
            + renderedBoard);
    DesignShots shots;
    qInstallMessageHandler(keepWarnings);
    const std::optional<QString> path = captureNow(shots);
    qInstallMessageHandler(nullptr);
    ASSERT_TRUE(path);
    EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                        QStringLiteral("Mirovanti: html-to-image shot failed (made a jpeg), using a WebKit snapshot")),
              warnings.end());
    const QImage shot(*path);
    EXPECT_EQ(shot.width(), 1200);
    EXPECT_EQ(shot.pixelColor(600, 150), QColor(12, 34, 56));
}

// The page's own picture, not the view's: an image the page cannot load (its address is off the machine, or
// nowhere) is left empty, as the page shows it. It failed the page's picture, and a page taller than the view's
// picture can be then had no shot at all.
TEST_F(OffscreenShotTest, APageWithAnImageItCannotLoadIsPicturedByThePageItself)
{
    for (const char* address : { "https://images.example.com/hero.jpg", "hero.png" }) {
        SCOPED_TRACE(address);
        put(QStringLiteral("artboards/home.tsx"),
            QStringLiteral("export default function Home() {\n"
                           "  return <div style={{ height: 300, background: \"rgb(12, 34, 56)\" }}>"
                           "<img src=\"%1\" alt=\"Hero\" width={40} height={40}/>Hello</div>;\n"
                           "}\n")
                .arg(QLatin1String(address)));
        DesignShots shots;
        warnings.clear();
        qInstallMessageHandler(keepWarnings);
        const std::optional<QString> path = captureNow(shots);
        qInstallMessageHandler(nullptr);
        ASSERT_TRUE(path);
        EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                                [](const QString& warning) { return warning.contains(QLatin1String("html-to-image shot failed")); }),
                  0)
            << "the view's picture stood in";
        const QImage shot(*path);
        EXPECT_EQ(shot.pixelColor(600, 150), QColor(12, 34, 56));
    }
}

TEST_F(OffscreenShotTest, TheFallbackPictureWaitsForThePagesFramesHoweverLateTheyCome)
{
    // A busy machine: every animation frame comes seconds late, and the page
    // takes its colour in one of them.
    put(QStringLiteral("artboards/home.tsx"),
        QStringLiteral("window.__shot = function () {\n"
                       "  window.webkit.messageHandlers.artboard.postMessage({ type: \"shot-result\", error: \"no png\" });\n"
                       "};\n"
                       "const frame = window.requestAnimationFrame.bind(window);\n"
                       "window.requestAnimationFrame = (callback) => setTimeout(() => frame(callback), 3000);\n"
                       "export default function Home() {\n"
                       "  const [shown, setShown] = React.useState(false);\n"
                       "  React.useEffect(() => { requestAnimationFrame(() => setShown(true)); }, []);\n"
                       "  return <div style={{ height: 300, background: shown ? \"rgb(12, 34, 56)\" : \"white\" }}>Hello</div>;\n"
                       "}\n"));
    DesignShots shots;
    const std::optional<QString> path = captureNow(shots);
    ASSERT_TRUE(path);
    EXPECT_EQ(QImage(*path).pixelColor(600, 150), QColor(12, 34, 56));
}

TEST_F(OffscreenShotTest, TheFallbackPictureShowsTheFrameThePageDrewNotTheOneTheViewHadWhenAsked)
{
    // The frame the picture is asked in is drawn late: the page takes its colour
    // in that frame, then its work there holds the drawing back a second and a half.
    put(QStringLiteral("artboards/home.tsx"),
        QStringLiteral("window.__shot = function () {\n"
                       "  window.webkit.messageHandlers.artboard.postMessage({ type: \"shot-result\", error: \"no png\" });\n"
                       "};\n"
                       "const frame = window.requestAnimationFrame.bind(window);\n"
                       "let level = 0;\n"
                       "window.requestAnimationFrame = (callback) => {\n"
                       "  const depth = level + 1;\n"
                       "  return frame((time) => {\n"
                       "    level = depth;\n"
                       "    callback(time);\n"
                       "    level = 0;\n"
                       "    if (depth !== 2)\n"
                       "      return;\n"
                       "    document.getElementById(\"board\").style.background = \"rgb(12, 34, 56)\";\n"
                       "    for (const end = performance.now() + 1500; performance.now() < end;) {}\n"
                       "  });\n"
                       "};\n"
                       "export default function Home() {\n"
                       "  return <div id=\"board\" style={{ height: 300, background: \"white\" }}>Hello</div>;\n"
                       "}\n"));
    DesignShots shots;
    const std::optional<QString> path = captureNow(shots);
    ASSERT_TRUE(path);
    const QImage shot(*path);
    EXPECT_EQ(shot.size(), QSize(1200, 300)) << "the view's extra row is cut off";
    EXPECT_EQ(shot.pixelColor(600, 150), QColor(12, 34, 56)) << "the view had not drawn the page's frame yet";
    EXPECT_EQ(shot.pixelColor(600, 299), QColor(12, 34, 56));
}

TEST_F(OffscreenShotTest, APageThatNeverAnswersEndsWithNoShotAtTheCap)
{
    // Its channel is a dead end of its own.
    put(QStringLiteral("artboards/home.tsx"),
        QStringLiteral("window.webkit.messageHandlers.artboard = { postMessage() {} };\n") + renderedBoard);
    DesignShots shots(DesignShots::offscreenRender(std::chrono::seconds(2)));
    EXPECT_FALSE(captureNow(shots));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/.shots/home@1200.png")));
    EXPECT_TRUE(waitUntil([] { return hiddenPages() == 0; }));
}

TEST_F(OffscreenShotTest, AShotOfAPageOpeningPeerConnectionsDirectlyOrThroughItsFramesSendsNothing)
{
    StunListener stun;
    ASSERT_NE(stun.port(), 0);
    QSignalSpy received(&stun.socket, &QUdpSocket::readyRead);
    put(QStringLiteral("artboards/home.tsx"), stun.board());
    DesignShots shots;
    const std::optional<QString> made = captureNow(shots);
    ASSERT_TRUE(made);
    // The page drew, so its effect ran: the shot has the board's own colour.
    EXPECT_EQ(QImage(*made).pixelColor(600, 100), QColor(12, 34, 56));
    // Here the window is the check itself: a page that reached WebRTC sends its first STUN request at once.
    EXPECT_FALSE(received.wait(3000)) << "a STUN request reached the listener";
    EXPECT_EQ(received.count(), 0);
}

TEST_F(OffscreenShotTest, NoChannelAShotsPageOpensReachesAHostOffTheMachine)
{
    // A name's lookup is heard in a resolver of the test's own; the rest here too, where WebRTC has a
    // network to gather on.
    if (!OwnResolver::inside())
        OwnResolver::rerun();
    // The profile's own answers, with no test interceptor in the way.
    offline.reset();
    const std::shared_ptr<DesignPreviewProfile> profile = DesignPreviewProfile::forRoot(root);
    PreviewChannels channels;
    ASSERT_TRUE(channels.listening());
    channels.write(root);
    DesignShots shots;
    const std::optional<QString> made = captureNow(shots);
    ASSERT_TRUE(made);
    // The page takes its picture once every row was tried, and it drew.
    EXPECT_EQ(QImage(*made).pixelColor(600, 100), QColor(12, 34, 56));
    // Here the window is the check itself: a channel that leaves makes its first packet or connection at once.
    EXPECT_FALSE(waitUntil([&] { return !channels.reached().isEmpty(); }, 3000))
        << "reached: " << channels.reached().join(QStringLiteral("; ")).toStdString();
}

// Every row is read back, so the top, each seam between tiles and the bottom; at both edges too, where a
// scroll bar would show.
TEST_F(OffscreenShotTest, APageTallerThanTheViewsFramebufferIsPicturedWholeInTiles)
{
    // In points. Where the view's framebuffer has no bound of its own (no OpenGL), the common driver's stands.
    const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    const int limit = std::min(static_cast<int>(OffscreenWebPage::framebufferLimit() / scale), 16384);
    const int tall = 2 * limit + 7000;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        ASSERT_LT(OffscreenWebPage::framebufferLimit(), tall) << "the X server's OpenGL holds the tall page whole";
    struct Row {
        const char* name;
        int rows;
    };
    // One picture with its mark row, the greatest that fits; three tiles, the last over part of the second.
    for (const Row& row : { Row { "fits", limit - 1 }, Row { "tall", tall } }) {
        SCOPED_TRACE(row.name);
        put(QStringLiteral("artboards/home.tsx"), rowsBoard(row.rows));
        DesignShots shots(DesignShots::offscreenRender(std::chrono::seconds(50)));
        const std::optional<QString> path = captureNow(shots, 390);
        ASSERT_TRUE(path) << "did not render";
        const QImage shot(*path);
        ASSERT_EQ(shot.size(), QSize(390, row.rows)) << shot.width() << "x" << shot.height();
        int wrong = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x : { 1, 195, 388 }) {
                if (shot.pixelColor(x, y) != pageRow(y) && wrong++ < 5)
                    ADD_FAILURE() << "row " << y << " at " << x << " shows " << shot.pixelColor(x, y).name().toStdString()
                                  << ", not " << pageRow(y).name().toStdString();
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// A tall page whose own picture can be had: html-to-image shrank a picture past 16,384 rows to that height,
// narrower than the shot (159 of 390 wide at 40,000 rows). The page's own picture is full size where the
// page's canvas holds it; past that the picture of the view stands in.
TEST_F(OffscreenShotTest, ATallPageIsPicturedAtItsFullSize)
{
    for (int bands : { 20, 40 }) {
        SCOPED_TRACE(bands);
        put(QStringLiteral("artboards/home.tsx"),
            QStringLiteral("export default function Home() {\n"
                           "  return <div>{Array.from({ length: %1 }, (_, i) => <div key={i} style={{ height: 1000,"
                           " background: i % 2 ? \"rgb(12, 34, 56)\" : \"rgb(200, 100, 50)\" }}>Band {i}</div>)}</div>;\n"
                           "}\n")
                .arg(bands));
        DesignShots shots(DesignShots::offscreenRender(std::chrono::seconds(50)));
        const std::optional<QString> path = captureNow(shots, 390);
        ASSERT_TRUE(path) << "did not render";
        const QImage shot(*path);
        ASSERT_EQ(shot.size(), QSize(390, bands * 1000)) << shot.width() << "x" << shot.height();
        for (int band = 0; band < bands; ++band)
            for (int y : { band * 1000 + 30, band * 1000 + 500, band * 1000 + 999 })
                EXPECT_EQ(shot.pixelColor(300, y), band % 2 ? QColor(12, 34, 56) : QColor(200, 100, 50)) << "row " << y;
    }
}

// The tall pages again on an X server, where the view draws with OpenGL into a framebuffer of bounded size,
// at one and two pixels a point.
TEST(OffscreenShotUnderXvfb, APageTallerThanTheViewsFramebufferIsPicturedWholeWithOpenGL)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        GTEST_SKIP() << "already on the X server";
    if (!builtDesignRuntime().manifest)
        SKIP_MISSING("the build has no preview runtime (no npm)");
    test::XvfbDesktop desktop;
    if (!desktop.start())
        SKIP_MISSING(desktop.missing.toStdString());
    for (const char* scale : { "1", "2" }) {
        SCOPED_TRACE(scale);
        QMap<QString, QString> environment = desktop.environment();
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QLatin1String(scale));
        ChildProcess::ExitStatus status;
        const QByteArray output = test::runThisProgram(
            environment,
            QStringLiteral("OffscreenShotTest.APageTallerThanTheViewsFramebufferIsPicturedWholeInTiles:"
                           "OffscreenShotTest.ATallPageIsPicturedAtItsFullSize:"
                           "OffscreenShotTest.TheFallbackPictureShowsTheFrameThePageDrewNotTheOneTheViewHadWhenAsked"),
            status);
        EXPECT_TRUE(test::childPassed(output, status));
    }
}
