// A TSX artboard compiled and rendered in a page nobody sees, served wholly
// from the designrt scheme, reporting over the message channel and drawing
// itself to a PNG.
#include "app/Design/DesignRuntime.h"
#include "app/OffscreenWeb/OffscreenWebPage.h"
#include "core/Design/DesignResources.h"
#include "tests/app/OffscreenWeb/OfflinePageInterceptor.h"
#include "tests/app/Web/PageServer.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QWindow>
#include <QImage>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Loaded on the first call and kept for the process, so the returned reference stays valid across
// tests.
const DesignRuntimeResources::Runtime& offscreenBuiltRuntime()
{
    static const DesignRuntimeResources::Runtime runtime = DesignRuntimeResources::Runtime::load(
        DesignResources::directory(QStringLiteral("DesignRuntime"),
                                   DesignResources::packagedBundle(QStringLiteral(MIROVANTI_BINARY_DIR "/mirovanti"))));
    return runtime;
}


// Gives each test its own profile, scheme handler and 1200 by 800 page. Scripts post objects to
// the artboard message handler, the page emits messagePosted for them, and they gather in messages
// in order of arrival, where waitForMessage() looks for them.
struct OffscreenWebPageTest : ::testing::Test {
    QTemporaryDir folder;
    // Declared before host, so that the page is destroyed first even without TearDown(): a web
    // engine page must not outlive its profile.
    std::unique_ptr<QWebEngineProfile> profile;
    std::unique_ptr<OffscreenWebPage> host;
    // A plain pointer the fixture does not delete; use it only while the profile lives.
    DesignRuntime::SchemeHandler* handler = nullptr;
    std::vector<QJsonObject> messages;

    void SetUp() override
    {
        // Leaving here keeps profile and host null, which the resets in TearDown() accept.
        if (!offscreenBuiltRuntime().manifest)
            SKIP_MISSING("the build has no preview runtime (no npm)");
        // No storage name: off the record, as artboard pages run.
        profile = std::make_unique<QWebEngineProfile>();
        handler = new DesignRuntime::SchemeHandler(folder.path(), offscreenBuiltRuntime(), profile.get());
        // Installed before the page is made, so that its first designrt request already finds the
        // handler.
        profile->installUrlSchemeHandler(DesignRuntime::scheme.toLatin1(), handler);
        host = std::make_unique<OffscreenWebPage>(profile.get(), 1200, 800);
        QObject::connect(host.get(), &OffscreenWebPage::messagePosted,
                         [this](const QJsonObject& message) { messages.push_back(message); });
    }

    void TearDown() override
    {
        // The page goes before the profile it runs in; the other order makes Qt WebEngine warn and
        // can crash.
        host.reset();
        profile.reset();
    }

    // Searches the whole list on every poll, so a message that came before the call counts too,
    // and the latest of several matches wins. A test that needs a fresh message of a type already
    // seen has to clear messages first. Gives nullopt when the wait runs out.
    std::optional<QJsonObject> waitForMessage(const QString& type)
    {
        std::optional<QJsonObject> found;
        waitUntil([&] {
            for (const QJsonObject& message : messages)
                if (message.value(QStringLiteral("type")).toString() == type)
                    found = message;
            return found.has_value();
        });
        return found;
    }

    // Turns the asynchronous runJavaScript() into a plain call by waiting for its callback. On a
    // timeout the test is marked failed but goes on with an invalid QVariant, which reads as 0,
    // false or an empty string.
    QVariant evaluate(const QString& script)
    {
        std::optional<QVariant> result;
        host->runJavaScript(script, [&](const QVariant& value) { result = value; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(QVariant());
    }

    // The fixture page, with more in its head and body.
    QString fixtureDocument(const QString& head = {}, const QString& body = {})
    {
        // The root element stands before the scripts, so it is there when they run. Passing both
        // texts to one arg() call fills the places in a single pass: a %2 inside head is left as
        // it is.
        QString html = QStringLiteral("<!doctype html><html><head>%1</head><body style='margin:0'>%2<div id='root'></div>")
                           .arg(head, body);
        // Plain script elements run in document order, so the runtime scripts are in place before
        // the fixture's own code below.
        for (const DesignRuntimeResources::Script script : DesignRuntimeResources::allScripts)
            html += QStringLiteral("<script src=\"%1\"></script>").arg(offscreenBuiltRuntime().url(script));
        QFile fixture(QStringLiteral(MIROVANTI_TEST_SOURCE_DIR "/fixtures/design/hidden-artboard.js"));
        EXPECT_TRUE(fixture.open(QIODevice::ReadOnly));
        html += QStringLiteral("<script>%1</script></body></html>").arg(QString::fromUtf8(fixture.readAll()));
        return html;
    }

    // The base URL makes the markup count as a page of the designrt shell, so relative addresses
    // resolve against it.
    void loadFixture() { host->setHtml(fixtureDocument(), QUrl(DesignRuntime::shellBaseURL)); }
};

TEST_F(OffscreenWebPageTest, AHiddenArtboardRendersReportsAndDrawsItself)
{
    // The image has to be on disk before the fixture loads, since the handler reads from this
    // folder when the page asks for it.
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("assets"))));
    QImage dot(40, 40, QImage::Format_RGB32);
    dot.fill(QColor(0, 200, 0));
    ASSERT_TRUE(dot.save(folder.filePath(QStringLiteral("assets/dot.png"))));
    loadFixture();
    const std::optional<QJsonObject> ok = waitForMessage(QStringLiteral("ok"));
    ASSERT_TRUE(ok) << (messages.empty() ? std::string("no message")
                                         : QJsonDocument(messages.front()).toJson().toStdString());
    EXPECT_EQ(ok->value(QStringLiteral("width")).toInt(), 1200);
    EXPECT_GT(ok->value(QStringLiteral("height")).toInt(), 0);

    // Animation frames keep coming while nothing is shown.
    const int frames = evaluate(QStringLiteral("window.__frames")).toInt();
    // More than two above the first reading means at least three further frames. A page whose
    // frames stop while it is hidden would keep the count still until the wait runs out.
    EXPECT_TRUE(waitUntil([&] { return evaluate(QStringLiteral("window.__frames")).toInt() > frames + 2; }));

    // The picture comes from a promise, which runJavaScript() does not wait for, so the script
    // posts the outcome over the message channel. Failure is posted under the same type, with
    // error in place of data, so the wait below ends either way.
    host->runJavaScript(QStringLiteral("window.__shot().then(data => window.webkit.messageHandlers.artboard"
                                       ".postMessage({ type: 'shot-result', data }))"
                                       ".catch(error => window.webkit.messageHandlers.artboard"
                                       ".postMessage({ type: 'shot-result', error: String(error) }))"),
                        [](const QVariant&) {});
    const std::optional<QJsonObject> shot = waitForMessage(QStringLiteral("shot-result"));
    ASSERT_TRUE(shot);
    const QString data = shot->value(QStringLiteral("data")).toString();
    // After a failure data is missing and reads as an empty string, so this check stops the test
    // and prints the page's error.
    ASSERT_TRUE(data.startsWith(QStringLiteral("data:image/png;base64,")))
        << shot->value(QStringLiteral("error")).toString().toStdString();
    // Drops all up to the first comma: "data:image/png;base64,AAAA" leaves "AAAA". Base64 text
    // holds no comma itself.
    const QImage picture = QImage::fromData(QByteArray::fromBase64(data.section(QLatin1Char(','), 1).toLatin1()), "PNG");
    EXPECT_EQ(picture.width(), 1200);
    EXPECT_EQ(picture.pixelColor(600, 200), QColor(12, 34, 56));
    // html-to-image read the design's image back over the scheme.
    EXPECT_EQ(picture.pixelColor(20, 20), QColor(0, 200, 0));

    // The view's own picture, the fallback when the page cannot draw itself.
    const QImage grabbed = host->grab();
    ASSERT_FALSE(grabbed.isNull());
    EXPECT_EQ(grabbed.pixelColor(600, 200), QColor(12, 34, 56));
    // Row 200 above lies within the design; row 600 is below it, where the grab shows plain white.
    EXPECT_EQ(grabbed.pixelColor(600, 600), QColor(Qt::white));

    // Nothing of it was mapped or took the focus.
    for (const QWindow* window : QGuiApplication::allWindows())
        EXPECT_FALSE(window->isVisible()) << window->geometry().x() << "," << window->geometry().y();
    EXPECT_EQ(QApplication::activeWindow(), nullptr);
}

TEST_F(OffscreenWebPageTest, ADocumentOverTwoMegabytesLoadsFromTheScheme)
{
    // An embedded font face of 3 MB, more than setHtml can carry.
    const QByteArray font = QByteArray(3 * 1024 * 1024, 'A');
    // 3 * 1024 * 1024 is 3145728 characters, a multiple of 4, so the text is well-formed base64
    // and needs no padding. Its content is no real font, and the artboard must render all the
    // same.
    const QString face = QStringLiteral("<style>@font-face { font-family: Big; src: url(data:font/woff2;base64,%1); }</style>")
                             .arg(QString::fromLatin1(font));
    const QByteArray document = fixtureDocument(face).toUtf8();
    ASSERT_GT(document.size(), 3 * 1024 * 1024);
    // The handler hands out an address for the bytes, so the page fetches them as an ordinary load
    // over the scheme.
    const QUrl url = handler->serveDocument(document);
    EXPECT_TRUE(url.toString().startsWith(DesignRuntime::shellBaseURL));
    // One entry for each finished load: true for the served document, then false for the forgotten
    // one. The signal is connected before load() so that no result is missed, and the first entry
    // is awaited before the document is forgotten.
    std::vector<bool> loads;
    QObject::connect(host.get(), &OffscreenWebPage::loadFinished, [&](bool fine) { loads.push_back(fine); });
    host->load(url);
    const std::optional<QJsonObject> ok = waitForMessage(QStringLiteral("ok"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->value(QStringLiteral("width")).toInt(), 1200);
    // Once forgotten, the address is not found like any other.
    ASSERT_TRUE(waitUntil([&] { return loads.size() == 1; }));
    EXPECT_TRUE(loads.front());
    handler->forgetDocument(url);
    host->load(url);
    ASSERT_TRUE(waitUntil([&] { return loads.size() == 2; }));
    EXPECT_FALSE(loads.back());
}

TEST_F(OffscreenWebPageTest, OutsideAddressesAreBlockedAndTailwindIsAnsweredLocally)
{
    PageServer local;
    QFile tailwind(QStringLiteral(MIROVANTI_TEST_SOURCE_DIR "/fixtures/design/tailwind/tailwindcss.js"));
    ASSERT_TRUE(tailwind.open(QIODevice::ReadOnly));
    local.pages.insert(QStringLiteral("/tailwindcss.js"), tailwind.readAll());
    // The server listens before its address is asked for, since the interceptor compares whole
    // URLs and needs the final one.
    ASSERT_TRUE(local.listen());
    // Three cases meet here: the Tailwind address is redirected to the local copy, the local copy
    // itself is let through, and the tracker script is blocked and noted. The comparison is exact,
    // so the address must match the one in the page below, version included.
    OfflinePageInterceptor interceptor(QUrl(QStringLiteral("https://cdn.tailwindcss.com/3.4.10")),
                                       QUrl(local.address(QStringLiteral("/tailwindcss.js"))));
    // Set before the page loads, or its first requests would go out unfiltered. The profile does
    // not own the interceptor, which is a local of this test.
    profile->setUrlRequestInterceptor(&interceptor);
    // The config script follows the Tailwind script because it writes to the global that script
    // creates. The brand colour exists only in this config, so bg-brand gets its colour only if
    // Tailwind really ran.
    host->setHtml(fixtureDocument(
                      QStringLiteral("<script src=\"https://cdn.tailwindcss.com/3.4.10\"></script>"
                                     "<script>tailwind.config = { theme: { extend: { colors: { brand: 'rgb(1, 2, 3)' } } } };</script>"
                                     "<script src=\"https://elsewhere.example/tracker.js\"></script>"),
                      QStringLiteral("<div id='tw' class='bg-brand h-4'></div>")),
                  QUrl(DesignRuntime::shellBaseURL));
    ASSERT_TRUE(waitForMessage(QStringLiteral("ok")));
    // Polled, because the styles may be generated after the artboard has reported ok.
    EXPECT_TRUE(waitUntil([&] {
        return evaluate(QStringLiteral("getComputedStyle(document.getElementById('tw')).backgroundColor")).toString()
               == QLatin1String("rgb(1, 2, 3)");
    }));
    EXPECT_EQ(local.requestsFor(QStringLiteral("/tailwindcss.js")), 1);
    // The page goes first so that it sends no more requests, then the profile lets go of the
    // interceptor, which dies at the end of this test while the profile lives on until TearDown().
    host.reset();
    profile->setUrlRequestInterceptor(nullptr);
    EXPECT_TRUE(interceptor.blocked.contains(QUrl(QStringLiteral("https://elsewhere.example/tracker.js"))));
    for (const QUrl& url : interceptor.blocked)
        EXPECT_NE(url.host(), QStringLiteral("cdn.tailwindcss.com")) << url.toString().toStdString();
}

TEST_F(OffscreenWebPageTest, MessagesPostedBeforeTheChannelIsUpArriveInOrder)
{
    host->setHtml(QStringLiteral("<script>for (let i = 0; i < 3; i++) "
                                 "window.webkit.messageHandlers.artboard.postMessage({ type: 'n', i });"
                                 "window.webkit.messageHandlers.artboard.postMessage('not an object');"
                                 "window.webkit.messageHandlers.artboard.postMessage({ type: 'done' });</script>"),
                  QUrl(DesignRuntime::shellBaseURL));
    ASSERT_TRUE(waitForMessage(QStringLiteral("done")));
    // Three numbered messages and done make 4: the posted string is not an object and must be
    // dropped without holding up what follows.
    ASSERT_EQ(messages.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(messages[i].value(QStringLiteral("i")).toInt(), i);
    // A second document in the same page, as a live preview reloads, stays hidden too.
    messages.clear();
    host->setHtml(QStringLiteral("<script>window.webkit.messageHandlers.artboard.postMessage({ type: 'again' })</script>"),
                  QUrl(DesignRuntime::shellBaseURL));
    ASSERT_TRUE(waitForMessage(QStringLiteral("again")));
    for (const QWindow* window : QGuiApplication::allWindows())
        EXPECT_FALSE(window->isVisible());
    // Script opens no window.
    EXPECT_TRUE(evaluate(QStringLiteral("window.open('https://site.test/') === null")).toBool());
}

// Agent-written code cannot take the page away from its document: links, forms, script navigation and
// reloads are refused, and the document stays to answer.
TEST_F(OffscreenWebPageTest, ThePageStaysOnItsDocument)
{
    // Both targets use the designrt scheme, so a refusal cannot come from the scheme being
    // foreign. Every message carries location.href, to show which document is answering.
    host->setHtml(QStringLiteral("<a id='away' href='designrt://design/elsewhere.html'>away</a>"
                                 "<form id='form' action='designrt://design/form.html'></form>"
                                 "<script>window.post = (type) => window.webkit.messageHandlers.artboard"
                                 ".postMessage({ type, href: location.href }); post('loaded');</script>"),
                  QUrl(DesignRuntime::shellBaseURL));
    const std::optional<QJsonObject> loaded = waitForMessage(QStringLiteral("loaded"));
    ASSERT_TRUE(loaded);
    const QString document = loaded->value(QStringLiteral("href")).toString();
    int documents = 0;
    // Adds 1 for a load that succeeded and 0 for one that failed, so an attempt reported as a
    // failed load does not count as a new document.
    QObject::connect(host->page(), &QWebEnginePage::loadFinished, [&](bool ok) { documents += ok; });
    for (const char* attempt : { "document.getElementById('away').click()", "document.getElementById('form').submit()",
                                 "location.href = 'designrt://design/other.html'", "location.reload()" }) {
        // Without this the stayed message of the previous attempt would satisfy the wait at once.
        messages.clear();
        // The 200 ms give a navigation time to take effect. Had the document been replaced, its
        // timer and its post function would be gone with it, and no stayed message would come.
        host->runJavaScript(QLatin1String(attempt) + QStringLiteral("; setTimeout(() => post('stayed'), 200)"),
                            [](const QVariant&) {});
        const std::optional<QJsonObject> stayed = waitForMessage(QStringLiteral("stayed"));
        ASSERT_TRUE(stayed) << attempt;
        EXPECT_EQ(stayed->value(QStringLiteral("href")).toString(), document) << attempt;
        EXPECT_EQ(documents, 0) << attempt;
    }
}

} // namespace
