// The preview shell page in a real, hidden web engine with its design
// folder's profile: rendering, what it says before its channel is up, the
// page's errors, links, inspect picks,
// Tailwind from the tokens, the runtime missing, and what the page can reach.

#include "app/Canvas/BrisentaPreviewProfile.h"
#include "app/OffscreenWeb/OffscreenWebPage.h"
#include "core/Design/DesignPreviewFonts.h"
#include "tests/app/Canvas/CanvasPages.h"
#include "tests/app/Web/PageServer.h"

#include <QDir>
#include <QFile>
#include <QNetworkCookie>
#include <QTemporaryDir>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Loads the preview shell with small artboards into a hidden web engine page and checks it through
// the messages the page posts and through scripts that read or drive its DOM. A height can be
// posted before the component is there, so tests wait for the drawn message or for an element
// before they read the page. The ids in this board are the handles those scripts use. Two tests
// also go through the profile's lists of redirected and passed requests to see where the page
// tried to go. One test swaps the runtime scripts for all profiles and has to put them back.
const QString pageBoard = QStringLiteral(R"TSX(import { Card } from "./design-system";
export default function Home() {
  const [n] = useState(3);
  return (
    <div className="p-8">
      <h1 id="title">Hello {n}</h1>
      <div><div><div><p id="x" onClick={() => { window.__ran = true; }}>Deep</p></div></div></div>
      <a id="away" href="https://example.com/elsewhere">Away</a>
      <a id="jump" href="#end">Jump</a>
      <div className="min-h-screen" id="screen">Screen</div>
      <div className="bg-brand-500 w-10 h-10" id="brand"></div>
      <div id="end">End</div>
    </div>
  );
}
)TSX");

// The design folder's path is derived from the temporary folder, so folder has to be declared
// first.
struct BrisentaPreviewPageTest : ::testing::Test {
    BuiltCanvasScripts scripts;
    QTemporaryDir folder;
    QString designDir = QDir(folder.path()).canonicalPath() + QStringLiteral("/.mirovanti/design");
};

TEST_F(BrisentaPreviewPageTest, DefaultExportRendersAndPostsItsHeight)
{
    CanvasPage shell(designDir, shellPage(pageBoard));
    // Comes back empty if no such message arrives, and the check below then prints the page's
    // error box, which usually says why.
    const std::optional<QJsonObject> height = shell.first(QStringLiteral("artifact-height"));
    ASSERT_TRUE(height) << shell.eval(QStringLiteral("document.getElementById('err').textContent")).toString().toStdString();
    EXPECT_GT(height->value(QStringLiteral("height")).toDouble(), 0);
    // The first height is posted as the render is asked for; the component is there once the page says so.
    ASSERT_TRUE(shell.first(QStringLiteral("artboard-drawn")));
    // The 3 comes from useState, which the board uses without importing it, so this also shows
    // that hooks are in scope.
    EXPECT_EQ(shell.eval(QStringLiteral("document.getElementById('title').textContent")).toString(),
              QStringLiteral("Hello 3"));
    // An empty inline display means that the error box was never switched on.
    EXPECT_EQ(shell.eval(QStringLiteral("document.getElementById('err').style.display")).toString(), QString());
    EXPECT_FALSE(shell.eval(QStringLiteral("!!document.getElementById('ld')")).toBool());
}

// The engine sometimes makes a document without the channel's script, which is then set up once the
// document has loaded: what the page said before that is kept for it, not lost.
TEST_F(BrisentaPreviewPageTest, WhatThePageSaysBeforeItsChannelIsUpIsKeptForIt)
{
    // The profile is held here for the whole test and declared before the page, so the page is
    // destroyed first, as the web engine requires.
    std::shared_ptr<BrisentaPreviewProfile> profile = BrisentaPreviewProfile::forDesignDir(designDir);
    OffscreenWebPage page(profile->profile(), 1200, 900);
    // Done before the load, so that this very document is made without the script.
    page.page()->scripts().clear();
    std::vector<QString> types;
    // Connected before the load, so the first message can't slip past, and the order of arrival is
    // kept in the list.
    QObject::connect(&page, &OffscreenWebPage::messagePosted, &page,
                     [&](const QJsonObject& message) { types.push_back(message.value(QStringLiteral("type")).toString()); });
    const QUrl document = profile->handler()->serveDocument(shellPage(pageBoard).toUtf8());
    page.load(document);
    // The drawn message must arrive, and once rather than twice.
    EXPECT_TRUE(waitUntil([&] { return std::count(types.begin(), types.end(), QStringLiteral("artboard-drawn")) == 1; }))
        << "the page's drawing was never told";
    EXPECT_FALSE(types.empty());
    // The height is posted before the drawn message, so finding it in front shows that kept
    // messages are delivered in their order. These checks don't end the test on failure, so the
    // document is still forgotten below.
    if (!types.empty())
        EXPECT_EQ(types.front(), QStringLiteral("artifact-height"));
    profile->handler()->forgetDocument(document);
}

TEST_F(BrisentaPreviewPageTest, ErrorsOfTheArtboardAndTheDesignSystemShowInTheErrorBox)
{
    // React's memo returns an object, not a function, so the page refuses this export although
    // React itself could render it.
    CanvasPage memo(designDir, shellPage(QStringLiteral("export default memo(function Home() { return <p>x</p>; });")));
    EXPECT_TRUE(memo.until(QStringLiteral("document.getElementById('err').textContent === "
                                          "'the artboard must export a default React component.'")));

    // The parameter list and the div are both left unclosed, so the library can't compile. The
    // board below uses nothing from it and can still draw.
    const QString broken = QStringLiteral("export function Card( { return <div>; }\n");
    CanvasPage library(designDir, shellPage(QStringLiteral("export default function Home() { return <p id='ok'>Still here</p>; }"),
                                            broken));
    ASSERT_TRUE(library.first(QStringLiteral("artifact-height")));
    // The artboard and the error note must be there together: a broken library does not take the
    // board down.
    EXPECT_TRUE(library.until(QStringLiteral("!!document.getElementById('ok')")));
    const QString note = library.eval(QStringLiteral("document.getElementById('err').textContent")).toString();
    // Just the beginning is compared, because the compiler's own message follows it.
    EXPECT_TRUE(note.startsWith(QStringLiteral("design-system.tsx failed to compile, so nothing it exports is defined here:\n")))
        << note.toStdString();
    EXPECT_EQ(library.eval(QStringLiteral("document.getElementById('err').style.display")).toString(),
              QStringLiteral("block"));
}

TEST_F(BrisentaPreviewPageTest, AbsoluteLinksGoNowhereAndInPageLinksJump)
{
    CanvasPage shell(designDir, shellPage(pageBoard));
    ASSERT_TRUE(shell.until(QStringLiteral("!!document.getElementById('away')")));
    // Noted before the clicks, to show at the end that neither of them led to another document.
    const QUrl before = shell.page.page()->url();
    // dispatchEvent runs the handlers before it returns, so defaultPrevented can be read straight
    // away. The event has to be cancelable, or it would stay false whatever the page did.
    const QString click = QStringLiteral("(() => { const e = new MouseEvent('click', {bubbles: true, cancelable: true});"
                                         " document.getElementById('%1').dispatchEvent(e); return e.defaultPrevented; })()");
    EXPECT_TRUE(shell.eval(click.arg(QStringLiteral("away"))).toBool());
    // The in-page link is left to the browser, which then does the jump itself.
    EXPECT_FALSE(shell.eval(click.arg(QStringLiteral("jump"))).toBool());
    EXPECT_TRUE(shell.until(QStringLiteral("location.hash === '#end'")));
    // The jump has added the fragment to the address, so it is taken off before comparing.
    EXPECT_EQ(shell.page.page()->url().adjusted(QUrl::RemoveFragment), before);
}

TEST_F(BrisentaPreviewPageTest, InspectPickNamesTheElementAndKeepsTheClickFromTheArtboard)
{
    CanvasPage shell(designDir, shellPage(pageBoard));
    // The inspect function and the element may appear at different times, so both are waited for.
    ASSERT_TRUE(shell.until(QStringLiteral("!!window.__setInspect && !!document.getElementById('x')")));
    shell.eval(QStringLiteral("window.__setInspect(true); document.getElementById('x').click(); true"));
    const std::optional<QJsonObject> pick = shell.first(QStringLiteral("inspect-pick"));
    ASSERT_TRUE(pick);
    const QJsonObject info = pick->value(QStringLiteral("info")).toObject();
    // For an element with an id the selector is its tag and id, here p and x.
    EXPECT_EQ(info.value(QStringLiteral("selector")).toString(), QStringLiteral("p#x"));
    EXPECT_EQ(info.value(QStringLiteral("tag")).toString(), QStringLiteral("p"));
    EXPECT_EQ(info.value(QStringLiteral("text")).toString(), QStringLiteral("Deep"));
    // The paragraph's own click handler sets this flag, so false means that the click never
    // reached the artboard.
    EXPECT_FALSE(shell.eval(QStringLiteral("!!window.__ran")).toBool());
    EXPECT_EQ(shell.eval(QStringLiteral("document.body.style.cursor")).toString(), QStringLiteral("crosshair"));
    // Off again, the artboard's own handler runs.
    shell.eval(QStringLiteral("window.__setInspect(false); document.getElementById('x').click(); true"));
    EXPECT_TRUE(shell.until(QStringLiteral("window.__ran === true")));
}

TEST_F(BrisentaPreviewPageTest, APickSendsTheMarkupWithoutTheInspectorsHighlight)
{
    CanvasPage shell(designDir, shellPage(pageBoard));
    ASSERT_TRUE(shell.until(QStringLiteral("!!window.__setInspect && !!document.getElementById('x')")));
    // The markup is copied before inspect comes on, then the hover and the click follow in the
    // same script, so nothing can change the element in between. The last expression, the copy, is
    // what eval returns.
    const QString asThePageHasIt = shell.eval(QStringLiteral(
        "const x = document.getElementById('x'); const asIs = x.outerHTML; window.__setInspect(true);"
        "x.dispatchEvent(new MouseEvent('mouseover', {bubbles: true})); x.click(); asIs")).toString();
    ASSERT_TRUE(asThePageHasIt.startsWith(QStringLiteral("<p id=\"x\"")));
    // The copy must be free of an outline, or its match with the picked markup would prove
    // nothing.
    ASSERT_FALSE(asThePageHasIt.contains(QStringLiteral("outline")));
    const std::optional<QJsonObject> pick = shell.first(QStringLiteral("inspect-pick"));
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->value(QStringLiteral("info")).toObject().value(QStringLiteral("html")).toString(), asThePageHasIt);
    // The highlight is missing from the markup sent, not from the page: the live element still has
    // its outline after the pick.
    EXPECT_EQ(shell.eval(QStringLiteral("document.getElementById('x').style.outlineOffset")).toString(),
              QStringLiteral("-1px"))
        << "still highlighted under the pointer";
}

// A mouseover comes when the pointer enters an element, not while it rests there. If inspect is
// turned on under a resting pointer, the next mousemove has to bring the outline.
TEST_F(BrisentaPreviewPageTest, TheElementUnderAPointerRestingAsInspectComesOnIsOutlinedAtTheNextMove)
{
    CanvasPage shell(designDir, shellPage(pageBoard));
    ASSERT_TRUE(shell.until(QStringLiteral("!!window.__setInspect && !!document.getElementById('title')")));
    // The heading had its mouseover before inspect was on, as under a board clicked live.
    const QString outlined = QStringLiteral("document.getElementById('title').style.outlineOffset === '-1px'");
    shell.eval(QStringLiteral("document.getElementById('title').dispatchEvent(new MouseEvent('mouseover', {bubbles: true}));"
                              "window.__setInspect(true); true"));
    // Turning inspect on does not outline anything by itself.
    EXPECT_FALSE(shell.eval(outlined).toBool());
    shell.eval(QStringLiteral("document.getElementById('title').dispatchEvent(new MouseEvent('mousemove', {bubbles: true})); true"));
    EXPECT_TRUE(shell.eval(outlined).toBool()) << "a move within the heading left it without its outline";
    // Off the page, and with inspect off, nothing stays outlined.
    shell.eval(QStringLiteral("document.getElementById('title').dispatchEvent(new MouseEvent('mouseout', {bubbles: true})); true"));
    EXPECT_FALSE(shell.eval(outlined).toBool());
    // The same move that drew the outline before must now do nothing.
    shell.eval(QStringLiteral("window.__setInspect(false);"
                              "document.getElementById('title').dispatchEvent(new MouseEvent('mousemove', {bubbles: true})); true"));
    EXPECT_FALSE(shell.eval(outlined).toBool());
}

TEST_F(BrisentaPreviewPageTest, ScreenHeightIsPinnedAndTokensColourTailwindClasses)
{
    CanvasPage shell(designDir, shellPage(pageBoard));
    // An error the page reports posts a height too, maybe before the artboard has drawn.
    ASSERT_TRUE(shell.until(QStringLiteral("!!document.getElementById('screen')")))
        << shell.eval(QStringLiteral("document.getElementById('err').textContent")).toString().toStdString();
    // The element has min-h-screen and a single word in it, so its height is the pinned screen
    // height, 760. A height that followed the window would grow again each time a tile is resized
    // to the height its page posts.
    EXPECT_EQ(shell.eval(QStringLiteral("document.getElementById('screen').getBoundingClientRect().height")).toDouble(),
              760.0);
    // Tailwind styles the class once it has seen the element.
    EXPECT_TRUE(shell.until(QStringLiteral("getComputedStyle(document.getElementById('brand')).backgroundColor"
                                           " === 'rgb(16, 185, 129)'")))
        << shell.eval(QStringLiteral("getComputedStyle(document.getElementById('brand')).backgroundColor")).toString().toStdString();
}

TEST_F(BrisentaPreviewPageTest, MissingBabelCopySaysSoAndPostsNoHeight)
{
    QTemporaryDir withoutBabel;
    // Everything the page needs except Babel is copied, so the one missing script is the cause of
    // the error below.
    for (const QString& file : {QStringLiteral("tailwindcss.js"), QStringLiteral("react.production.min.js"),
                                QStringLiteral("react-dom.production.min.js"), QStringLiteral("html-to-image.js")})
        ASSERT_TRUE(QFile::copy(builtScripts + QLatin1Char('/') + file,
                                withoutBabel.path() + QLatin1Char('/') + file));
    // This setting is static and outlasts the test, which is why it is set back at the end.
    // Without that, later tests would have no Babel either.
    BrisentaPreviewProfile::useScripts(withoutBabel.path());
    {
        // The suffix gives this page a design folder of its own, apart from the one the fixture
        // names. The block ends the page before the scripts are set back.
        CanvasPage shell(designDir + QStringLiteral("-without-babel"), shellPage(pageBoard));
        EXPECT_TRUE(shell.until(QStringLiteral(
            "document.getElementById('err').textContent === "
            "'Could not load the React preview runtime \u2014 check your internet connection.'")));
        // Past the page's last timed measure: still nothing.
        shell.eval(QStringLiteral("window.__late = false; setTimeout(() => { window.__late = true; }, 4200); true"));
        EXPECT_TRUE(shell.until(QStringLiteral("window.__late")));
        // Without Babel nothing can render, and a height posted anyway would size a tile for an
        // empty page.
        EXPECT_EQ(shell.count(QStringLiteral("artifact-height")), 0);
    }
    BrisentaPreviewProfile::useScripts(builtScripts);
}

TEST_F(BrisentaPreviewPageTest, PageReachesNoCookieNoFileAndNoCDN)
{
    PageServer server;
    server.pages.insert(QStringLiteral("/echo"), QByteArrayLiteral("echo"));
    ASSERT_TRUE(server.listen());
    // The browser's profile has a cookie for the loopback server, and sends it.
    QWebEngineProfile browser(QStringLiteral("canvas-isolation-browser"));
    QNetworkCookie cookie(QByteArrayLiteral("session"), QByteArrayLiteral("secret"));
    cookie.setDomain(QStringLiteral("127.0.0.1"));
    cookie.setPath(QStringLiteral("/"));
    browser.cookieStore()->setCookie(cookie, QUrl(server.address(QStringLiteral("/"))));
    {
        // This visit is the control: it shows that the server does see a cookie from a profile
        // that has one, so the empty cookie further down means something.
        QWebEnginePage visit(&browser);
        visit.load(QUrl(server.address(QStringLiteral("/echo"))));
        ASSERT_TRUE(waitUntil([&] { return server.requestsFor(QStringLiteral("/echo")) == 1; }));
        EXPECT_TRUE(server.seen.back().cookie.contains(QStringLiteral("session=secret")));
    }

    CanvasPage shell(designDir, shellPage(pageBoard));
    ASSERT_TRUE(shell.first(QStringLiteral("artifact-height")));
    // The first fetch asks for cookies to be sent, and its failure is ignored since it is enough
    // that the server sees the request. The file fetch sets its result whether it succeeds or
    // fails, so the wait below ends either way.
    shell.eval(QStringLiteral("fetch('%1', {credentials: 'include'}).catch(() => {});"
                              "fetch('file:///etc/hostname').then(r => r.text()).then(t => { window.__file = 'read ' + t; },"
                              " () => { window.__file = 'failed'; }); true")
                   .arg(server.address(QStringLiteral("/echo?from=artboard"))));
    // The browser's visit was the first request and the artboard's fetch is the second.
    ASSERT_TRUE(waitUntil([&] { return server.seen.size() == 2; }));
    EXPECT_EQ(server.seen.back().target, QStringLiteral("/echo?from=artboard"));
    EXPECT_EQ(server.seen.back().cookie, QString());
    EXPECT_TRUE(shell.until(QStringLiteral("!!window.__file")));
    EXPECT_EQ(shell.eval(QStringLiteral("window.__file")).toString(), QStringLiteral("failed"));

    // Takes one trailing slash off an address and leaves others as they are, because a URL turned
    // back into text may have gained one.
    const auto bare = [](QString address) { return address.endsWith(QLatin1Char('/')) ? address.chopped(1) : address; };
    QStringList redirected;
    for (const QUrl& url : shell.profile->redirected())
        redirected.push_back(bare(url.toString()));
    // Each script the shell names must have been asked for and redirected.
    for (const QString& script : BrisentaPreviewShell::scripts)
        EXPECT_TRUE(redirected.contains(bare(script))) << script.toStdString();
    // The loopback fetch may be among the passed requests, but nothing from the two script hosts
    // may be.
    for (const QUrl& url : shell.profile->passed())
        EXPECT_TRUE(url.host() != QLatin1String("unpkg.com") && url.host() != QLatin1String("cdn.tailwindcss.com"))
            << url.toString().toStdString();
}

TEST_F(BrisentaPreviewPageTest, TheThemesFontComesFromTheShippedFacesAndNothingLeavesTheMachine)
{
    // The faces come from a package of the system, so without them the test is skipped and does
    // not fail.
    if (!DesignPreviewFonts::directory())
        SKIP_MISSING("the preview's faces are not installed (fonts-inter)");
    // Uses the default theme and no library, unlike the other tests, because that theme is the one
    // that asks for Inter.
    CanvasPage shell(designDir, shellPage(pageBoard, std::nullopt, BrisentaTheme::defaultTheme()));
    ASSERT_TRUE(shell.first(QStringLiteral("artifact-height")));
    // A browser fetches a face when text needs it, so the loaded status shows that the font file
    // arrived. The quotes are stripped because a family name may be reported with them.
    EXPECT_TRUE(shell.until(QStringLiteral(
        "[...document.fonts].some(f => f.family.replace(/\"/g, '') === 'Inter' && f.status === 'loaded')")));
    // Fallback families may follow, so just the start is compared.
    EXPECT_TRUE(shell.eval(QStringLiteral("getComputedStyle(document.body).fontFamily")).toString().startsWith(
        QStringLiteral("Inter")));
    // The theme's stylesheet must have been requested and redirected, so the font came by that way
    // and not from a font the system happened to have.
    EXPECT_TRUE(std::any_of(shell.profile->redirected().begin(), shell.profile->redirected().end(),
                            [](const QUrl& url) { return url.host() == DesignPreviewFonts::stylesheetHost; }));
    // Any request let through has to be for the loopback address; if none was let through, that is
    // fine too.
    for (const QUrl& url : shell.profile->passed())
        EXPECT_TRUE(url.host() == QLatin1String("127.0.0.1")) << url.toString().toStdString();
}

} // namespace
