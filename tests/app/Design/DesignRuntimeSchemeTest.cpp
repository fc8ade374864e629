// The designrt scheme in a real web page: the runtime's scripts and a design's
// assets load from it, everything else fails to load.
#include "app/Design/DesignRuntime.h"
#include "core/Design/DesignResources.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The runtime the build put beside the program.
const DesignRuntimeResources::Runtime& builtRuntime()
{
    // The function-local static loads the runtime on the first call and keeps it for the whole
    // process, so both tests and each SetUp look at the same object and the returned reference
    // stays valid.
    static const DesignRuntimeResources::Runtime runtime = DesignRuntimeResources::Runtime::load(
        DesignResources::directory(QStringLiteral("DesignRuntime"),
                                   DesignResources::packagedBundle(QStringLiteral(MIROVANTI_BINARY_DIR "/mirovanti"))));
    return runtime;
}

struct DesignRuntimeSchemeTest : ::testing::Test {
    QTemporaryDir folder;
    QString root;
    // The profile is declared before the page because members are destroyed in reverse order, and
    // a web engine page must not outlive the profile it was made with.
    std::unique_ptr<QWebEngineProfile> profile;
    std::unique_ptr<QWebEnginePage> page;

    void SetUp() override
    {
        // This check comes before anything is created. TearDown still runs after a skipped or
        // failed SetUp, and resetting an empty unique_ptr there does nothing.
        if (!builtRuntime().manifest)
            SKIP_MISSING("the build has no preview runtime (no npm)");
        // The design is a subfolder of the temporary folder, which leaves room beside it for a
        // file that exists but lies outside the design.
        root = folder.filePath(QStringLiteral("design"));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/assets")));
        // The width of 3 pixels is what the page later reports as naturalWidth, so a decoded image
        // can be told from a mere answer.
        QImage logo(3, 2, QImage::Format_RGB32);
        logo.fill(Qt::red);
        ASSERT_TRUE(logo.save(root + QStringLiteral("/assets/logo.png")));
        ASSERT_TRUE(logo.save(folder.filePath(QStringLiteral("outside.png"))));
        // The link has an ordinary name inside assets/ but leads to a valid image outside the
        // root. A handler that simply followed it would serve a picture, so the load can only fail
        // because of where the link leads.
        ASSERT_EQ(::symlink(qPrintable(folder.filePath(QStringLiteral("outside.png"))),
                            qPrintable(root + QStringLiteral("/assets/link.png"))),
                  0);
        profile = std::make_unique<QWebEngineProfile>();
        // The handler has to be in place before the page loads anything, since the document's
        // scripts and images are requested through it.
        profile->installUrlSchemeHandler(DesignRuntime::scheme.toLatin1(),
                                         new DesignRuntime::SchemeHandler(root, builtRuntime(), profile.get()));
        page = std::make_unique<QWebEnginePage>(profile.get());
    }

    void TearDown() override
    {
        // The page goes first, as it still uses the profile.
        page.reset();
        profile.reset();
    }

    bool load(const QString& html)
    {
        // Only the end of the load is awaited. The signal's success flag is ignored, and the
        // result is false when the wait runs out.
        bool finished = false;
        QObject::connect(page.get(), &QWebEnginePage::loadFinished, [&](bool) { finished = true; });
        // The base URL is what relative addresses resolve against, so "assets/logo.png" in the
        // html becomes a request in the same place as the real preview shell.
        page->setHtml(html, QUrl(DesignRuntime::shellBaseURL));
        return waitUntil([&] { return finished; });
    }

    // The script must yield a string holding a JSON object. If it throws or yields something else,
    // the text does not parse and the result is an empty object, so the caller's checks on its
    // values fail instead of this call.
    QJsonObject evaluate(const QString& script)
    {
        std::optional<QVariant> result;
        page->runJavaScript(script, [&](const QVariant& value) { result = value; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return QJsonDocument::fromJson(result.value_or(QVariant()).toString().toUtf8()).object();
    }
};

TEST_F(DesignRuntimeSchemeTest, RuntimeScriptsAndAssetsLoadAndEverythingElseFails)
{
    // The first inline script creates __loads before any later tag is parsed, because the onload
    // and onerror handlers write into it.
    QString html = QStringLiteral("<!doctype html><html><body><script>window.__loads = {};</script>");
    // Plain script tags run in document order, so the order of allScripts is the order in which
    // the runtime's globals appear.
    for (const DesignRuntimeResources::Script script : DesignRuntimeResources::allScripts)
        html += QStringLiteral("<script src=\"%1\"></script>").arg(builtRuntime().url(script));
    // Each of these five elements writes exactly one key whether it loads or fails, which lets the
    // test wait for a fixed number of answers. The manifest is requested by its own name to show
    // that being part of the runtime does not make a file loadable.
    html += QStringLiteral(
        "<script src=\"designrt://runtime/manifest.json\" onload=\"__loads.manifest='loaded'\" "
        "onerror=\"__loads.manifest='failed'\"></script>"
        "<script src=\"designrt://runtime/unknown.js\" onload=\"__loads.unknown='loaded'\" "
        "onerror=\"__loads.unknown='failed'\"></script>"
        "<img src=\"assets/logo.png\" onload=\"__loads.logo=this.naturalWidth\" onerror=\"__loads.logo='failed'\">"
        "<img src=\"assets/link.png\" onload=\"__loads.link='loaded'\" onerror=\"__loads.link='failed'\">"
        "<img src=\"assets/missing.png\" onload=\"__loads.missing='loaded'\" onerror=\"__loads.missing='failed'\">"
        "</body></html>");
    ASSERT_TRUE(load(html));
    // Images may settle after the load event of the document.
    QJsonObject loads;
    // Five keys are expected: manifest, unknown, logo, link and missing. On a timeout the message
    // shows those that did answer.
    ASSERT_TRUE(waitUntil([&] {
        loads = evaluate(QStringLiteral("JSON.stringify(window.__loads)"));
        return loads.size() == 5;
    })) << QJsonDocument(loads).toJson().constData();
    // A failed logo would hold the text "failed", which toInt turns into 0, so 3 proves that the
    // image was decoded.
    EXPECT_EQ(loads.value(QStringLiteral("logo")).toInt(), 3);
    EXPECT_EQ(loads.value(QStringLiteral("manifest")).toString(), QStringLiteral("failed"));
    EXPECT_EQ(loads.value(QStringLiteral("unknown")).toString(), QStringLiteral("failed"));
    EXPECT_EQ(loads.value(QStringLiteral("link")).toString(), QStringLiteral("failed"));
    EXPECT_EQ(loads.value(QStringLiteral("missing")).toString(), QStringLiteral("failed"));

    // Reading a property of a global that was never defined throws, even under typeof. One runtime
    // script that did not run therefore empties the whole result and fails every check below, not
    // just its own.
    const QJsonObject globals = evaluate(QStringLiteral(
        "JSON.stringify({react: typeof React.createElement, createRoot: typeof ReactDOM.createRoot,"
        " motion: typeof __MOTION.animate, config: typeof __MOTION_REACT.MotionConfig,"
        " animateView: typeof __MOTION_ANIMATE_VIEW.AnimateView, babel: typeof Babel.transform,"
        " presets: ['react', 'typescript'].every(p => p in Babel.availablePresets), toPng: typeof htmlToImage.toPng})"));
    for (const char* name : {"react", "createRoot", "config", "animateView", "babel", "toPng"})
        EXPECT_EQ(globals.value(QLatin1String(name)).toString(), QStringLiteral("function")) << name;
    EXPECT_TRUE(globals.value(QStringLiteral("presets")).toBool());
}

TEST_F(DesignRuntimeSchemeTest, BabelCompilesATsxArtboardThatReactRenders)
{
    QString html = QStringLiteral("<!doctype html><html><body style='margin:0'><div id='root'></div>");
    for (const DesignRuntimeResources::Script script : DesignRuntimeResources::allScripts)
        html += QStringLiteral("<script src=\"%1\"></script>").arg(builtRuntime().url(script));
    html += QStringLiteral("</body></html>");
    ASSERT_TRUE(load(html));
    // The source needs both presets: typescript strips the Props type and react turns the JSX into
    // calls. The classic runtime makes those calls React.createElement on the global React,
    // whereas the automatic one would add an import, which a new Function body cannot hold.
    // flushSync commits the render before the next line looks up the box. The backslash sequences
    // reach JavaScript untouched because the C++ literal is raw.
    const QJsonObject compiled = evaluate(QStringLiteral(R"(
        (() => {
          const source = "type Props = { label: string };\n"
            + "function Box({ label }: Props) { return <div id='box' style={{ width: 1200, height: 80, background: 'rgb(12, 34, 56)' }}>{label}</div>; }\n"
            + "window.__ART_APP = () => <Box label='hello' />;";
          const code = Babel.transform(source, { filename: 'artboard.tsx', presets: [['react', { runtime: 'classic' }], 'typescript'] }).code;
          new Function(code)();
          ReactDOM.flushSync(() => ReactDOM.createRoot(document.getElementById('root')).render(React.createElement(window.__ART_APP)));
          const box = document.getElementById('box');
          return JSON.stringify({ text: box.textContent, width: box.getBoundingClientRect().width,
                                  colour: getComputedStyle(box).backgroundColor });
        })()
    )"));
    // The three values cover separate steps: the text shows that the prop arrived, the width that
    // layout ran, and the colour that the inline style was applied.
    EXPECT_EQ(compiled.value(QStringLiteral("text")).toString(), QStringLiteral("hello"));
    EXPECT_EQ(compiled.value(QStringLiteral("width")).toInt(), 1200);
    EXPECT_EQ(compiled.value(QStringLiteral("colour")).toString(), QStringLiteral("rgb(12, 34, 56)"));
}

} // namespace
