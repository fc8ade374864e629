// Artboards in real preview pages, hosted as the live view hosts them and
// kept offline: what the page reports and shows, what it serves, and what
// makes the live view reload.
#include "app/Design/DesignArtboardView.h"
#include "app/Design/DesignShots.h"
#include "app/OffscreenWeb/ArtboardWebPage.h"
#include "core/Design/DesignFiles.h"
#include "tests/support/ArtboardPages.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QSet>
#include <QTimer>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace mirovanti;
using namespace mirovanti::test;
using Status = DesignArtboardView::Status;

namespace {

const QString plainBoard = QStringLiteral(
    "export default function A() {\n"
    "  return <div id=\"box\" style={{ height: 300, background: \"rgb(12, 34, 56)\" }}>Hello</div>;\n"
    "}\n");

// The processor time a process has used so far, in seconds; none once it is gone.
std::optional<double> processorSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    // The fields after the name in parentheses, which may hold spaces: utime and stime are the 14th and 15th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Waits out a span of the test's own on its event loop.
void letPass(std::chrono::milliseconds span)
{
    bool passed = false;
    QTimer::singleShot(span, [&] { passed = true; });
    waitUntil([&] { return passed; }, int(span.count()) + eventTimeoutMs);
}

// The renderers of the hidden shot pages open now.
std::vector<qint64> shotRenderers()
{
    std::vector<qint64> pids;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* web = window->findChild<QWebEngineView*>(); web && web->page() && web->page()->renderProcessPid() > 0)
            pids.push_back(web->page()->renderProcessPid());
    return pids;
}

struct DesignArtboardViewTest : ::testing::Test {
    QTemporaryDir folder;
    QString root = QDir(folder.path()).canonicalPath();
    std::optional<OfflineDesignProfile> offline;
    std::vector<Status> statuses;
    std::vector<QJsonObject> messages;
    std::unique_ptr<DesignArtboardView> view;

    void SetUp() override
    {
        if (!builtDesignRuntime().manifest)
            SKIP_MISSING("the build has no preview runtime (no npm)");
        offline.emplace(root);
    }
    void TearDown() override
    {
        view.reset();
        offline.reset();
    }

    void put(const QString& path, const QString& text) { DesignFiles(root).writeText(text, path); }

    DesignArtboardView::Value value(const QString& artboard = QStringLiteral("artboards/a.tsx"))
    {
        DesignArtboardView::Value made;
        made.root = root;
        made.artboard = artboard;
        made.mode = DesignRenderMode::canvas;
        made.onStatus = [this](const Status& status) { statuses.push_back(status); };
        return made;
    }

    void show(DesignArtboardView::Value made)
    {
        view = std::make_unique<DesignArtboardView>(std::move(made));
        view->resize(1200, 700);
        QObject::connect(view->page(), &ArtboardWebPage::messagePosted,
                         [this](const QJsonObject& message) { messages.push_back(message); });
        view->show();
    }

    int count(Status::Kind kind) const
    {
        return int(std::count_if(statuses.begin(), statuses.end(), [&](const Status& s) { return s.kind == kind; }));
    }
    std::optional<Status> waitFor(Status::Kind kind, int after = 0)
    {
        std::optional<Status> found;
        waitUntil([&] {
            for (size_t index = after; index < statuses.size(); ++index)
                if (statuses[index].kind == kind) {
                    found = statuses[index];
                    return true;
                }
            return false;
        });
        return found;
    }
    QVariant evaluate(const QString& script)
    {
        std::optional<QVariant> result;
        view->page()->runJavaScript(script, [&](const QVariant& v) { result = v; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(QVariant());
    }
};

TEST_F(DesignArtboardViewTest, AValidArtboardRendersAtItsWidth)
{
    put(QStringLiteral("artboards/a.tsx"), plainBoard);
    show(value());
    const std::optional<Status> ok = waitFor(Status::Kind::ok);
    ASSERT_TRUE(ok) << (statuses.empty() ? std::string("nothing") : statuses.back().message.toStdString());
    EXPECT_EQ(ok->width, 1200);
    EXPECT_GT(ok->height, 0);
    EXPECT_EQ(statuses.front(), Status::loading());
    EXPECT_EQ(count(Status::Kind::error), 0);
    EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('ld')")).isNull(), true);
    EXPECT_FALSE(view->notice()->isVisible());
}

TEST_F(DesignArtboardViewTest, PageFailuresAreShownAndReportedOnce)
{
    struct Case {
        const char* name;
        QString artboard;
        std::optional<QString> library;
        QString expected;
    };
    const std::vector<Case> cases {
        {"no default export", QStringLiteral("export const A = () => null;\n"), std::nullopt,
         QStringLiteral("the artboard must export a default React component")},
        {"a disallowed import", QStringLiteral("import pad from \"left-pad\";\nwindow.__ran = true;\n") + plainBoard,
         std::nullopt, QStringLiteral("left-pad")},
        {"an import refused in the design system", plainBoard,
         QStringLiteral("import pad from \"left-pad\";\nwindow.__ran = true;\nexport const B = 1;\n"),
         QStringLiteral("left-pad")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        statuses.clear();
        put(QStringLiteral("artboards/a.tsx"), c.artboard);
        if (c.library)
            put(QStringLiteral("design-system.tsx"), *c.library);
        else
            QFile::remove(root + QStringLiteral("/design-system.tsx"));
        show(value());
        const std::optional<Status> error = waitFor(Status::Kind::error);
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->message.contains(c.expected)) << error->message.toStdString();
        EXPECT_TRUE(evaluate(QStringLiteral("document.getElementById('err').textContent")).toString().contains(c.expected));
        // None of the design's code ran, and nothing rendered.
        EXPECT_FALSE(evaluate(QStringLiteral("window.__ran === true")).toBool());
        EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('root').childElementCount")).toInt(), 0);
        EXPECT_EQ(count(Status::Kind::error), 1);
        EXPECT_EQ(count(Status::Kind::ok), 0);
        // A shot of a failed page answers at once.
        messages.clear();
        evaluate(QStringLiteral("window.__shot(), 1"));
        ASSERT_TRUE(waitUntil([&] { return !messages.empty(); }));
        EXPECT_EQ(messages.back().value(QStringLiteral("type")).toString(), QStringLiteral("shot-result"));
        EXPECT_EQ(messages.back().value(QStringLiteral("error")).toString(), QStringLiteral("the artboard failed to render"));
        EXPECT_TRUE(messages.back().value(QStringLiteral("dataUrl")).isNull());
    }
}

TEST_F(DesignArtboardViewTest, ABrokenDesignSystemIsNotedAndTheArtboardStillRenders)
{
    put(QStringLiteral("design-system.tsx"), QStringLiteral("export const Broken = (<div>;\n"));
    put(QStringLiteral("artboards/a.tsx"), plainBoard);
    show(value());
    ASSERT_TRUE(waitFor(Status::Kind::ok));
    const QString pane = evaluate(QStringLiteral("document.getElementById('err').textContent")).toString();
    EXPECT_TRUE(pane.startsWith(QStringLiteral("design-system.tsx failed to compile, so nothing it exports is defined here:\n")))
        << pane.toStdString();
    EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('box').textContent")).toString(), QStringLiteral("Hello"));
    EXPECT_EQ(count(Status::Kind::error), 0);
}

TEST_F(DesignArtboardViewTest, WithoutTheRuntimeThePageSaysSo)
{
    static const DesignRuntimeResources::Runtime absent;
    QTemporaryDir other;
    OfflineDesignProfile bare(other.path(), absent);
    DesignFiles(other.path()).writeText(plainBoard, QStringLiteral("artboards/a.tsx"));
    DesignArtboardView::Value made = value();
    made.root = other.path();
    show(made);
    const std::optional<Status> error = waitFor(Status::Kind::error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, QStringLiteral("The design preview runtime did not load."));
    view.reset();
}

TEST_F(DesignArtboardViewTest, OnlyFilesDirectlyInAssetsAreServed)
{
    QImage dot(8, 8, QImage::Format_RGB32);
    dot.fill(Qt::green);
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/assets/sub")));
    ASSERT_TRUE(dot.save(root + QStringLiteral("/assets/logo.PNG"), "PNG"));
    ASSERT_TRUE(dot.save(root + QStringLiteral("/assets/sub/x.png"), "PNG"));
    QTemporaryDir outside;
    ASSERT_TRUE(dot.save(outside.filePath(QStringLiteral("out.png")), "PNG"));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("out.png")), root + QStringLiteral("/assets/out.png")));
    put(QStringLiteral("artboards/a.tsx"),
        QStringLiteral("export default () => <div>"
                       "<img id=\"logo\" src=\"assets/logo.PNG\"/><img id=\"sub\" src=\"assets/sub/x.png\"/>"
                       "<img id=\"out\" src=\"assets/out.png\"/></div>;\n"));
    show(value());
    ASSERT_TRUE(waitFor(Status::Kind::ok));
    const QString widths = QStringLiteral("['logo','sub','out'].map(id => { const i = document.getElementById(id); "
                                          "return i.complete ? String(i.naturalWidth) : 'loading'; }).join(',')");
    ASSERT_TRUE(waitUntil([&] { return !evaluate(widths).toString().contains(QStringLiteral("loading")); }));
    EXPECT_EQ(evaluate(widths).toString(), QStringLiteral("8,0,0"));
}

TEST_F(DesignArtboardViewTest, ANewRefreshKeyReloadsAndReducedMotionSwitchesInPlace)
{
    put(QStringLiteral("artboards/a.tsx"), plainBoard);
    show(value());
    ASSERT_TRUE(waitFor(Status::Kind::ok));
    ASSERT_EQ(count(Status::Kind::loading), 1);

    // The same value again: nothing to reload.
    view->setValue(value());
    DesignArtboardView::Value next = value();
    next.refreshKey = 1;
    view->setValue(next);
    ASSERT_TRUE(waitUntil([&] { return count(Status::Kind::loading) == 2; }));
    ASSERT_TRUE(waitUntil([&] {
        return evaluate(QStringLiteral("!!document.head && document.head.innerHTML.includes('<!-- refresh:1 -->') && !!window.__ART_APP")).toBool();
    }));
    EXPECT_EQ(count(Status::Kind::loading), 2);

    // The page keeps its state through the switch.
    evaluate(QStringLiteral("window.__kept = 1"));
    for (const bool on : {true, false, true}) {
        next.reducedMotion = on;
        view->setValue(next);
        ASSERT_TRUE(waitUntil([&] { return evaluate(QStringLiteral("window.__REDUCED")).toBool() == on; }));
        EXPECT_EQ(evaluate(QStringLiteral("document.documentElement.getAttribute('data-reduced-motion')")).toString(),
                  on ? QStringLiteral("1") : QString());
    }
    EXPECT_EQ(evaluate(QStringLiteral("window.__kept")).toInt(), 1);
    EXPECT_EQ(count(Status::Kind::loading), 2);

    // A switch while a new page loads still reaches it.
    next.refreshKey = 2;
    view->setValue(next);
    next.reducedMotion = false;
    view->setValue(next);
    ASSERT_TRUE(waitUntil([&] {
        return evaluate(QStringLiteral("!!document.head && document.head.innerHTML.includes('<!-- refresh:2 -->') && window.__REDUCED === false")).toBool();
    }));
}

// A page that replaces one still loading can come with no load signal of its
// own. The switch made meanwhile reached the old page, since the new one cannot
// be served before this thread runs its events again; the new page, built with
// the old setting, takes the switch once it reports.
TEST_F(DesignArtboardViewTest, ASwitchReachesAReplacingPageThatSendsNoLoadSignal)
{
    put(QStringLiteral("artboards/a.tsx"), plainBoard);
    show(value());
    ASSERT_TRUE(waitFor(Status::Kind::ok));
    QObject::disconnect(view->page(), &QWebEnginePage::loadFinished, nullptr, nullptr);

    DesignArtboardView::Value next = value();
    next.refreshKey = 1;
    view->setValue(next);
    next.reducedMotion = true;
    view->setValue(next);
    ASSERT_TRUE(waitUntil([&] {
        return evaluate(QStringLiteral("!!document.head && document.head.innerHTML.includes('<!-- refresh:1 -->') && window.__REDUCED === true")).toBool();
    }));
    EXPECT_EQ(evaluate(QStringLiteral("document.documentElement.getAttribute('data-reduced-motion')")).toString(),
              QStringLiteral("1"));
}

TEST_F(DesignArtboardViewTest, AReplacedThemeReloadsOnceAfterTheDebounceAndTheSameBytesNever)
{
    put(QStringLiteral("artboards/a.tsx"), plainBoard);
    show(value());
    ASSERT_TRUE(waitFor(Status::Kind::ok));
    const QString theme = QStringLiteral(R"({"surface":"#fafafa"})");
    QElapsedTimer clock;
    clock.start();
    put(QStringLiteral("theme.json"), theme);
    ASSERT_TRUE(waitUntil([&] { return count(Status::Kind::loading) == 2; }));
    EXPECT_GE(clock.elapsed(), DesignArtboardView::debounceMs);
    ASSERT_TRUE(waitUntil([&] { return !view->reloadPending(); }));

    put(QStringLiteral("theme.json"), theme);
    ASSERT_TRUE(waitUntil([&] { return view->reloadPending(); }));
    ASSERT_TRUE(waitUntil([&] { return !view->reloadPending(); }));
    QApplication::processEvents();
    EXPECT_EQ(count(Status::Kind::loading), 2);
}

TEST_F(DesignArtboardViewTest, TheViewReportsWhatThePagePostsAndIgnoresNoHeight)
{
    put(QStringLiteral("artboards/a.tsx"), plainBoard);
    show(value());
    ASSERT_TRUE(waitFor(Status::Kind::ok));
    statuses.clear();
    evaluate(QStringLiteral("const post = (m) => window.webkit.messageHandlers.artboard.postMessage(m);"
                            "post({ type: 'ok', width: 5, height: 0 }); post({ type: 'ok', height: 9 });"
                            "post({ type: 'shot-result' }); post({ type: 'error' }); 1"));
    ASSERT_TRUE(waitUntil([&] { return count(Status::Kind::error) == 1; }));
    std::vector<Status> posted;
    for (const Status& status : statuses)
        if (status.kind != Status::Kind::ok || status.height == 9 || status.height == 0)
            posted.push_back(status);
    EXPECT_EQ(posted, (std::vector<Status> {Status::ok(1200, 9), Status::error(QStringLiteral("The artboard failed to render."))}));
}

TEST_F(DesignArtboardViewTest, AnArtboardThatNeverFinishesDrawingIsSaidOverTheBlankPage)
{
    const std::chrono::milliseconds kept = std::exchange(DesignArtboardView::drawLimit(), std::chrono::seconds(1));
    struct Case {
        const char* name;
        QString artboard;
    };
    const std::vector<Case> cases {
        {"a script that never ends", QStringLiteral("export default function A() { for (;;) {} }\n")},
        // Waits on what never comes: React draws nothing and nothing fails.
        {"a promise that never settles",
         QStringLiteral("const never = new Promise(() => {});\n"
                        "export default function A() { React.use(never); return <div>never</div>; }\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        statuses.clear();
        put(QStringLiteral("artboards/a.tsx"), c.artboard);
        show(value());
        const std::optional<Status> error = waitFor(Status::Kind::error);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message, QStringLiteral("a.tsx didn't finish drawing within 1 second."));
        EXPECT_EQ(count(Status::Kind::ok), 0);
        EXPECT_TRUE(view->notice()->isVisible());
        EXPECT_EQ(view->notice()->text(), error->message);
        EXPECT_EQ(view->notice()->geometry(), view->rect()) << "over the whole page";
    }

    // Mended, the page draws and the notice goes.
    // The mended page is given the ordinary limit: on a busy machine a fresh renderer may take longer than
    // the short one to draw it.
    DesignArtboardView::drawLimit() = kept;
    put(QStringLiteral("artboards/a.tsx"), plainBoard);
    ASSERT_TRUE(waitFor(Status::Kind::ok, int(statuses.size())));
    EXPECT_FALSE(view->notice()->isVisible());
}

// A page whose script never returns, shown live and shot at once: when the limit passes, the renderers of
// both are ended before the notice shows, so their processor time stays flat after it; the shot is not
// tried again until the file changes, and the notice's button loads the page again.
TEST_F(DesignArtboardViewTest, AHungPagesRenderersAreEndedWhenTheLimitPasses)
{
    using namespace std::chrono_literals;
    const std::chrono::milliseconds kept = std::exchange(DesignArtboardView::drawLimit(), 1s);
    put(QStringLiteral("theme.json"), QStringLiteral("{}"));
    // A phone page: one shot a pass, at 390.
    put(QStringLiteral("pages.json"),
        QStringLiteral("{\"version\":1,\"pages\":[{\"name\":\"A\",\"artboard\":\"artboards/a.tsx\",\"device\":\"phone\"}]}"));
    put(QStringLiteral("artboards/a.tsx"), QStringLiteral("export default function A() { for (;;) {} }\n"));
    int renders = 0;
    DesignShots shots([&](const DesignShots::Request& request, DesignShots::Rendered done) {
        ++renders;
        DesignShots::offscreenRender(DesignArtboardView::drawLimit())(request, std::move(done));
    });
    show(value());
    bool passed = false;
    shots.capture(root, false, [&] { passed = true; });
    // Every renderer seen while the preview waits and the shot is taken.
    QSet<qint64> renderers;
    ASSERT_TRUE(waitUntil([&] {
        if (const qint64 preview = view->page()->renderProcessPid(); preview > 0)
            renderers.insert(preview);
        for (qint64 shot : shotRenderers())
            renderers.insert(shot);
        return passed && count(Status::Kind::error) > 0;
    }));
    EXPECT_GE(renderers.size(), 2);
    EXPECT_EQ(view->notice()->text(), QStringLiteral("a.tsx didn't finish drawing within 1 second."));
    EXPECT_TRUE(view->notice()->isVisible());
    EXPECT_TRUE(view->retryButton()->isVisible());
    EXPECT_GT(view->retryButton()->geometry().top(), view->height() / 2) << "under the text";
    EXPECT_EQ(renders, 1);
    saveWidgetPictures(*view, QStringLiteral("artboard-draw-notice"));

    // One limit later, two seconds of the renderers' processor time.
    letPass(DesignArtboardView::drawLimit());
    const auto spent = [&] {
        double seconds = 0;
        for (qint64 pid : renderers)
            seconds += processorSeconds(pid).value_or(0);
        return seconds;
    };
    const double before = spent();
    letPass(2s);
    EXPECT_LT(spent() - before, 0.2) << "the renderers kept running";

    // Asked again, plainly, by force or for the one shot, it is not tried until the file changes.
    passed = false;
    shots.capture(root, false, [&] { passed = true; });
    ASSERT_TRUE(waitUntil([&] { return passed; }));
    passed = false;
    shots.capture(root, true, [&] { passed = true; });
    ASSERT_TRUE(waitUntil([&] { return passed; }));
    std::optional<std::optional<QString>> now;
    shots.captureNow(root, QStringLiteral("artboards/a.tsx"), 390, [&](std::optional<QString> path) { now = path; });
    ASSERT_TRUE(waitUntil([&] { return now.has_value(); }));
    EXPECT_FALSE(*now);
    EXPECT_EQ(renders, 1);

    // Try Again loads the page anew: it hangs again and is said again.
    const int said = int(statuses.size());
    QTest::mouseClick(view->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor(Status::Kind::loading, said));
    ASSERT_TRUE(waitFor(Status::Kind::error, said));

    // Mended, the page draws, and its shot is tried again.
    const int mended = int(statuses.size());
    // The mended page is given the ordinary limit: on a busy machine a fresh renderer may take longer than
    // the short one to draw it.
    DesignArtboardView::drawLimit() = kept;
    put(QStringLiteral("artboards/a.tsx"), plainBoard);
    ASSERT_TRUE(waitFor(Status::Kind::ok, mended));
    passed = false;
    shots.capture(root, false, [&] { passed = true; });
    ASSERT_TRUE(waitUntil([&] { return passed; }));
    EXPECT_EQ(renders, 2);
}

// A page that hangs, shown live and shot, its renderers ended at the limit; then mended: the live view and the
// shot both draw it, round after round in one live view. The first shot after the renderers were ended drew
// nothing until its cap.
TEST_F(DesignArtboardViewTest, AMendedPagesShotDrawsAfterItsHungRenderersWereEnded)
{
    using namespace std::chrono_literals;
    const std::chrono::milliseconds kept = std::exchange(DesignArtboardView::drawLimit(), 1s);
    put(QStringLiteral("theme.json"), QStringLiteral("{}"));
    put(QStringLiteral("pages.json"),
        QStringLiteral("{\"version\":1,\"pages\":[{\"name\":\"A\",\"artboard\":\"artboards/a.tsx\",\"device\":\"phone\"}]}"));
    bool hangs = true;
    int timedOut = 0;
    DesignShots shots([&](const DesignShots::Request& request, DesignShots::Rendered done) {
        DesignShots::offscreenRender(hangs ? DesignArtboardView::drawLimit() : kept)(
            request, [&, done = std::move(done)](DesignShots::Result result) {
                timedOut += result.gaveUp ? 1 : 0;
                done(std::move(result));
            });
    });
    const auto pass = [&] {
        bool passed = false;
        shots.capture(root, false, [&] { passed = true; });
        return waitUntil([&] { return passed; }, 60000);
    };
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        const QString mark = QStringLiteral("// round %1\n").arg(round);
        hangs = true;
        DesignArtboardView::drawLimit() = 1s;
        int said = int(statuses.size());
        put(QStringLiteral("artboards/a.tsx"), mark + QStringLiteral("export default function A() { for (;;) {} }\n"));
        if (!view)
            show(value());
        ASSERT_TRUE(pass());
        ASSERT_TRUE(waitFor(Status::Kind::error, said));
        EXPECT_EQ(timedOut, 1);
        timedOut = 0;
        hangs = false;
        said = int(statuses.size());
        // As the shot, the mended live page has the ordinary limit: a fresh renderer on a busy machine may
        // take longer than the short one to draw it.
        DesignArtboardView::drawLimit() = kept;
        put(QStringLiteral("artboards/a.tsx"), mark + plainBoard);
        ASSERT_TRUE(waitFor(Status::Kind::ok, said)) << [&] {
            std::string seen;
            for (size_t index = said; index < statuses.size(); ++index)
                seen += std::to_string(int(statuses[index].kind)) + ":" + statuses[index].message.toStdString() + " ";
            return seen;
        }();
        ASSERT_TRUE(pass());
        EXPECT_EQ(timedOut, 0);
        ASSERT_TRUE(shots.isFresh(root, QStringLiteral("artboards/a.tsx"), 390)) << "the mended page's shot drew nothing";
    }
    DesignArtboardView::drawLimit() = kept;
}

// A page that hangs is mended the moment its notice is said, before the engine has seen its renderer end: the
// mended page was handed to the dying renderer, lost with it, and never said it drew. Not every such load is
// lost, hence the rounds.
TEST_F(DesignArtboardViewTest, APageAskedForAsItsHungRendererIsEndedDraws)
{
    const std::chrono::milliseconds kept = DesignArtboardView::drawLimit();
    QString mark;
    bool mend = false;
    DesignArtboardView::Value made = value();
    made.onStatus = [&, this](const Status& status) {
        statuses.push_back(status);
        if (status.kind != Status::Kind::error || !std::exchange(mend, false))
            return;
        DesignArtboardView::drawLimit() = kept;
        put(QStringLiteral("artboards/a.tsx"), mark + plainBoard);
        view->setValue(view->value());
    };
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        mark = QStringLiteral("// round %1\n").arg(round);
        DesignArtboardView::drawLimit() = std::chrono::seconds(1);
        mend = true;
        const int said = int(statuses.size());
        put(QStringLiteral("artboards/a.tsx"), mark + QStringLiteral("export default function A() { for (;;) {} }\n"));
        if (!view)
            show(made);
        ASSERT_TRUE(waitFor(Status::Kind::error, said));
        const std::optional<Status> drawn = waitFor(Status::Kind::ok, said);
        ASSERT_TRUE(drawn) << "the mended page never said it drew";
        EXPECT_EQ(drawn->height, 300);
        EXPECT_FALSE(view->notice()->isVisible());
    }
    DesignArtboardView::drawLimit() = kept;
}

// The page being replaced still speaks as it goes: what it says is not taken for the page after it, which
// hangs and is said to, where the old page's measure ended the new one's limit and no notice ever came.
TEST_F(DesignArtboardViewTest, WhatAPageSaysAsItIsReplacedIsNotTakenForTheNextOne)
{
    put(QStringLiteral("artboards/a.tsx"),
        QStringLiteral("window.addEventListener(\"pagehide\", () =>\n"
                       "  window.webkit.messageHandlers.artboard.postMessage({ type: \"ok\", width: 1200, height: 77 }));\n")
            + plainBoard);
    show(value());
    ASSERT_TRUE(waitFor(Status::Kind::ok));
    // Only the page that hangs has the short limit: on a busy machine the first may take longer to draw.
    const std::chrono::milliseconds kept = std::exchange(DesignArtboardView::drawLimit(), std::chrono::seconds(1));
    const int said = int(statuses.size());
    put(QStringLiteral("artboards/a.tsx"), QStringLiteral("export default function A() { for (;;) {} }\n"));
    const std::optional<Status> error = waitFor(Status::Kind::error, said);
    ASSERT_TRUE(error) << "no notice for the page that hangs";
    EXPECT_EQ(error->message, QStringLiteral("a.tsx didn't finish drawing within 1 second."));
    EXPECT_EQ(std::count(statuses.begin() + said, statuses.end(), Status::ok(1200, 77)), 0);
    DesignArtboardView::drawLimit() = kept;
}

TEST_F(DesignArtboardViewTest, ADeletedArtboardLeavesABlankPageAndSaysWhy)
{
    put(QStringLiteral("artboards/a.tsx"), plainBoard);
    show(value());
    ASSERT_TRUE(waitFor(Status::Kind::ok));
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/artboards/a.tsx")));
    const std::optional<Status> error = waitFor(Status::Kind::error);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->message.startsWith(QStringLiteral("Could not read artboards/a.tsx: "))) << error->message.toStdString();
    EXPECT_GT(error->message.size(), QStringLiteral("Could not read artboards/a.tsx: ").size());
    ASSERT_TRUE(waitUntil([&] { return evaluate(QStringLiteral("document.getElementById('root') === null")).toBool(); }));
    EXPECT_EQ(evaluate(QStringLiteral("document.body ? document.body.innerHTML : ''")).toString(), QString());
}

TEST_F(DesignArtboardViewTest, AnArtboardInASubfolderIsFollowedThere)
{
    put(QStringLiteral("artboards/sub/b.tsx"), plainBoard);
    show(value(QStringLiteral("artboards/sub/b.tsx")));
    EXPECT_EQ(view->watched(), (QStringList {root, root + QStringLiteral("/artboards"), root + QStringLiteral("/artboards/sub")}));
    show(value());
    EXPECT_EQ(view->watched(), (QStringList {root, root + QStringLiteral("/artboards")}));
}

TEST_F(DesignArtboardViewTest, ALinkClickStaysOnThePage)
{
    put(QStringLiteral("artboards/a.tsx"),
        QStringLiteral("export default () => <div onClick={() => { window.__clicks = (window.__clicks || 0) + 1; }}>"
                       "<a id=\"in\" href=\"#here\" style={{display:'block',height:200}}>in</a>"
                       "<a id=\"out\" href=\"https://elsewhere.example/\" style={{display:'block',height:200}}>out</a>"
                       "</div>;\n"));
    show(value());
    ASSERT_TRUE(waitFor(Status::Kind::ok));
    const QUrl document = view->page()->url();
    const auto click = [&](QPoint at) {
        QWidget* surface = view->webView()->focusProxy();
        if (surface)
            QTest::mouseClick(surface, Qt::LeftButton, {}, at);
    };
    // An in-page anchor still moves within the page, once the page takes clicks.
    ASSERT_TRUE(waitUntil([&] {
        click(QPoint(100, 100));
        return evaluate(QStringLiteral("location.hash")).toString() == QLatin1String("#here");
    }));
    const int clicks = evaluate(QStringLiteral("window.__clicks")).toInt();
    click(QPoint(100, 300));
    ASSERT_TRUE(waitUntil([&] { return evaluate(QStringLiteral("window.__clicks")).toInt() == clicks + 1; }));
    EXPECT_EQ(view->page()->url().adjusted(QUrl::RemoveFragment), document);
    EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('out') !== null")).toBool(), true);
    EXPECT_EQ(count(Status::Kind::loading), 1);
    EXPECT_FALSE(offline->interceptor->blocked.contains(QUrl(QStringLiteral("https://elsewhere.example/"))));
}

TEST_F(DesignArtboardViewTest, InspectionOpensDeveloperToolsInsideTheApp)
{
    put(QStringLiteral("artboards/a.tsx"), plainBoard);
    show(value());
    ASSERT_TRUE(waitFor(Status::Kind::ok));
    EXPECT_EQ(view->inspector(), nullptr);
    view->openInspector();
    ASSERT_NE(view->inspector(), nullptr);
    EXPECT_TRUE(view->inspector()->isVisible());
    EXPECT_EQ(view->page()->devToolsPage(), view->inspector()->page());
    ASSERT_TRUE(waitUntil([&] { return view->inspector()->url().scheme() == QLatin1String("devtools"); }));
    // A second use shows the same window.
    QWebEngineView* first = view->inspector();
    view->openInspector();
    EXPECT_EQ(view->inspector(), first);
    EXPECT_FALSE(qEnvironmentVariableIsSet("QTWEBENGINE_REMOTE_DEBUGGING"));
}

} // namespace
