// Browser commands run on real pages served on a loopback socket: snapshots
// and their references, element actions under the version check, page text
// and scripts under the page deadline, the shared policy, and the agent
// pointer.

#include "app/Web/BrowserCommandSwitch.h"

#include "app/Models/AppSettings.h"
#include "app/Web/BrowserPageCalls.h"
#include "app/Web/BrowserPointer.h"
#include "app/Web/WebController.h"
#include "core/Agent/AgentPolicy.h"
#include "core/Agent/BrowserPageSnapshot.h"
#include "tests/app/Web/PageServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The order of the elements fixes the references the tests use: e1 is Email, e2 the password, e3
// Save, e4 the link, e5 Notes and e6 Draft. An element added in between would shift those after
// it. The script records the events on Email so that a test can check what a fill sends.
const QByteArray signIn = R"(<!doctype html><title>Sign in</title>
<h1>Sign in</h1>
<form id=f action="/posted" method=post>
<label for=email>Email</label><input id=email name=email>
<input type=password value="hunter2secret">
<button type=submit>Save</button>
</form>
<a href="/a/very/long/path/that/keeps/going/and/going/until/it/is/long/enough/x">Long</a>
<textarea aria-label=Notes id=notes></textarea>
<div contenteditable aria-label=Draft id=draft style="min-height:20px">old</div>
<p id=events></p>
<script>
var log = [];
document.getElementById('email').addEventListener('input', function () { log.push('input'); });
document.getElementById('email').addEventListener('change', function () { log.push('change'); });
</script>)";

struct BrowserCommandSwitchTest : ::testing::Test {
    PageServer pages;
    // A web engine profile must outlive the pages that use it. It is declared before the
    // controller, and TearDown also drops the controller while the profile is still there.
    QWebEngineProfile profile;
    std::unique_ptr<WebController> page;

    void SetUp() override
    {
        pages.pages.insert("/signin", signIn);
        pages.pages.insert("/headings", "<h1>One</h1><h2>Two</h2><h3>Three</h3><button>Go</button><a href='/x'>X</a>");
        pages.pages.insert("/other", "<title>Other</title><p>Other</p>");
        ASSERT_TRUE(pages.listen());
        AppSettings::shared().setShowAgentCursor(false);
    }

    void TearDown() override
    {
        // The policy, the deadline and the cursor setting are shared by the process, so they are
        // put back here even for tests that did not change them. Otherwise a 1500 ms deadline or a
        // read-only policy would carry over into the next test.
        AgentPolicy::shared().overrideForTests(std::nullopt);
        BrowserBridge::setPageDeadlineMs(25000);
        AppSettings::shared().setShowAgentCursor(true);
        page.reset();
    }

    // Each call replaces the controller, so a second open in the same test starts with a new page
    // that has no snapshot and no references.
    WebController& open(const QString& path)
    {
        page = std::make_unique<WebController>(QUuid::createUuid(), pages.address(path), &profile, false, true);
        EXPECT_TRUE(waitUntil([&] { return !page->isLoading() && page->progress() == 1.0; }));
        return *page;
    }

    Json run(const QString& command, Json arguments = Json::object())
    {
        // No tab and no browser are passed, which makes this a single page: the tab commands have
        // nothing to work on. The 40 s wait is longer than the usual page deadline of 25 s, so a
        // hung page can still give its own error.
        QFuture<Json> future
            = BrowserBridge::execute(command, arguments, page.get(), std::nullopt, nullptr, nullptr, QString());
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 40000)) << command.toStdString();
        return future.isFinished() ? future.result() : Json();
    }

    // Runs the script through the eval command, so the answer is text whatever its type, and a
    // thrown error comes back as text too rather than failing the call.
    QString js(const QString& script) { return QString::fromStdString(run("eval", {{"script", script.toStdString()}})["result"]); }

    // A key that is absent or not text gives an empty string instead of an exception. An expected
    // empty string therefore does not prove that the key was there.
    static QString field(const Json& object, const char* key)
    {
        const auto it = object.find(key);
        return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    }
};

} // namespace

TEST_F(BrowserCommandSwitchTest, ASnapshotListsHeadingsAndReferencesAndNeverAPassword)
{
    open("/signin");
    const Json snapshot = run("snapshot");
    ASSERT_TRUE(snapshot.is_object()) << snapshot.dump();
    std::vector<std::string> keys;
    for (auto it = snapshot.begin(); it != snapshot.end(); ++it)
        keys.push_back(it.key());
    // The whole list is compared, so an added key fails as well as a lost one. The names stand in
    // the order in which the object gives them, which is alphabetical.
    EXPECT_EQ(keys, (std::vector<std::string> {"count", "title", "tree", "url", "version"}));
    EXPECT_EQ(snapshot["title"], "Sign in");
    EXPECT_EQ(snapshot["url"], pages.address("/signin").toStdString());
    const QStringList lines = field(snapshot, "tree").split('\n');
    EXPECT_EQ(lines.value(0), QStringLiteral("h1 \"Sign in\""));
    EXPECT_EQ(lines.value(1), QStringLiteral("e1 textbox \"Email\""));
    // This field has no label, so its type serves as its name. Its value is left out, as the
    // search for "hunter2" further down confirms for the whole tree.
    EXPECT_EQ(lines.value(2), QStringLiteral("e2 textbox \"password\" [password]"));
    EXPECT_EQ(lines.value(3), QStringLiteral("e3 button \"Save\""));
    const QString link = pages.address("/a/very/long/path/that/keeps/going/and/going/until/it/is/long/enough/x");
    // The address must be longer than the limit, or the next check could not show that it is cut
    // to 70 characters and marked with an ellipsis.
    ASSERT_GT(link.size(), 70);
    EXPECT_EQ(lines.value(4), QStringLiteral("e4 link \"Long\" → ") + link.left(70) + QStringLiteral("…"));
    EXPECT_EQ(lines.value(5), QStringLiteral("e5 textbox \"Notes\""));
    EXPECT_FALSE(field(snapshot, "tree").contains("hunter2"));
    EXPECT_EQ(lines.value(6), QStringLiteral("e6 textbox \"Draft\""));
    // Only elements with a reference count; the heading is listed without one.
    EXPECT_EQ(snapshot["count"], 6);

    open("/headings");
    // With a limit of 1 the three headings are still listed, but neither the button nor the link
    // gets a reference, so the count is 0.
    const Json limited = run("snapshot", {{"limit", 1}});
    EXPECT_EQ(field(limited, "tree"), QStringLiteral("h1 \"One\"\nh2 \"Two\"\nh3 \"Three\""));
    EXPECT_EQ(limited["count"], 0);
    EXPECT_EQ(run("snapshot", {{"limit", "1"}})["count"], 2); // a text limit counts as none
}

TEST_F(BrowserCommandSwitchTest, ElementActionsAnswerThePagesSentences)
{
    open("/signin");
    const Json first = run("snapshot");
    // The version is kept from the first snapshot, and the second one below makes it old while e1
    // still names a field on the page.
    const int version = first["version"];
    struct Case {
        const char* name;
        Json arguments;
        QString result;
    };
    const QString stale = QStringLiteral("stale: the page changed since that snapshot — run `browser snapshot` again");
    run("snapshot");
    // Version 0 skips the comparison and acts on the latest snapshot. That case has to come last,
    // because its click submits the form and leaves the page.
    const Case cases[] = {
        {"unknown ref", {{"ref", "e99"}}, QStringLiteral("unknown ref e99 — run `browser snapshot` again")},
        {"old version", {{"ref", "e1"}, {"version", version}}, stale},
        {"version 0 acts", {{"ref", "e3"}, {"version", 0}}, QStringLiteral("clicked e3 \"Save\"")},
    };
    // The page is added while the server is already running; it only has to be there before the
    // click posts the form.
    pages.pages.insert("/posted", "<title>Posted</title>");
    for (const Case& row : cases) {
        const Json answer = run("click", row.arguments);
        EXPECT_EQ(field(answer, "result"), row.result) << row.name;
        // A refusal by the page is an ordinary result with a sentence that says what to do next;
        // the error key stays free for commands that could not run.
        EXPECT_FALSE(answer.contains("error")) << row.name;
    }
    // The title of the posted page proves that the click reached the button, beyond the sentence
    // that says so.
    EXPECT_TRUE(waitUntil([&] { return page->pageTitle() == QStringLiteral("Posted"); }));

    open("/signin");
    run("snapshot");
    // The snapshot still knows e3, but its element has gone. This is answered differently from a
    // reference that was never given out, such as e99.
    js("document.querySelector('button').remove()");
    EXPECT_EQ(field(run("click", {{"ref", "e3"}}), "result"),
              QStringLiteral("ref e3 is no longer on the page — re-snapshot"));
    // A quote, a backslash, both line breaks and U+2028 can each end or alter a string inside a
    // script. The text has to reach the page unchanged, so the value must be escaped on its way
    // there.
    const QString odd = QStringLiteral("it's a \\ back\nslash\rand \u2028 sep \"q\"");
    const Json filled = run("fill", {{"ref", "e1"}, {"value", "a@b.c"}});
    EXPECT_EQ(field(filled, "result"), QStringLiteral("filled e1 \"Email\""));
    EXPECT_EQ(field(filled, "url"), pages.address("/signin"));
    EXPECT_EQ(js("document.getElementById('email').value"), QStringLiteral("a@b.c"));
    // A field's value would turn CR into LF: the editable text shows what arrived.
    EXPECT_EQ(field(run("fill", {{"ref", "e6"}, {"value", odd.toStdString()}}), "result"),
              QStringLiteral("filled e6 \"Draft\""));
    EXPECT_EQ(js("document.getElementById('draft').textContent"), odd);
    // One fill sends input and then change, once each. The fill of Draft adds nothing, as only
    // Email is being listened to.
    EXPECT_EQ(js("log.join(',')"), QStringLiteral("input,change"));

    // After a navigation the references are gone, so e1 is not looked up among the new page's
    // elements and a snapshot is asked for.
    run("navigate", {{"url", pages.address("/other").toStdString()}});
    EXPECT_EQ(field(run("click", {{"ref", "e1"}}), "result"),
              QStringLiteral("no snapshot yet — run `browser snapshot` first"));
}

TEST_F(BrowserCommandSwitchTest, TheCursorCaptionSaysWhatTheAgentDoes)
{
    AppSettings::shared().setShowAgentCursor(true);
    open("/signin");
    run("snapshot");
    // Reads the text of the overlay in the page. It fails if no overlay is there, so it also shows
    // that one was drawn.
    const QString caption = QStringLiteral("document.querySelector('[data-mirovanti-agent]').textContent");
    run("fill", {{"ref", "e1"}, {"value", "hello"}});
    EXPECT_EQ(js(caption), QString::fromUtf8("Type “hello”"));
    run("hover", {{"ref", "e3"}});
    EXPECT_EQ(js(caption), QString::fromUtf8("Hover · Save"));
    // Without this the click would submit the form and load another page, and the caption would be
    // lost before it could be read.
    js("document.getElementById('f').onsubmit = function (e) { e.preventDefault(); }");
    EXPECT_EQ(run("click", {{"ref", "e3"}})["result"], "clicked e3 \"Save\"");
    EXPECT_EQ(js(caption), QString::fromUtf8("Click · Save"));
    // With no text to quote, the caption falls back to the name of the field.
    run("fill", {{"ref", "e1"}, {"value", ""}});
    EXPECT_EQ(js(caption), QString::fromUtf8("Type · Email"));
}

TEST_F(BrowserCommandSwitchTest, CommandErrorsAndCutTexts)
{
    open("/signin");
    struct Case {
        const char* command;
        Json arguments;
        const char* error;
    };
    // These run before any snapshot, which is why e1 is not found in the last row. A number as the
    // reference counts as no reference. The tab list is refused because run passes no browser.
    const Case cases[] = {
        {"navigate", Json::object(), "url required"},
        {"navigate", {{"url", ""}}, "url required"},
        {"click", Json::object(), "ref required — take a snapshot and use its ref"},
        {"highlight", {{"ref", 3}}, "ref required — take a snapshot and use its ref"},
        {"eval", Json::object(), "script required"},
        {"open", Json::object(), "unknown command: open"},
        {"tabs", Json::object(), "this panel is a single page — there are no tabs here"},
        {"highlight", {{"ref", "e1"}}, "ref not found — take a snapshot and use its ref"},
    };
    for (const Case& row : cases)
        EXPECT_EQ(run(row.command, row.arguments), Json({{"error", row.error}})) << row.command;

    // The page's own JSON.stringify is replaced, so the snapshot script returns 600 letters that
    // are not JSON. The answer then carries the error with the first 500 characters and a mark for
    // the cut.
    const Json failed = run("eval", {{"script", "JSON.stringify = function () { return 'x'.repeat(600); }"}});
    const Json snapshot = run("snapshot");
    EXPECT_EQ(snapshot["error"], "snapshot failed") << failed.dump();
    EXPECT_EQ(field(snapshot, "raw"), QString(500, 'x') + QStringLiteral("\n…[truncated]"));

    // One character over the limit loses that character and gains the mark; exactly 12000
    // characters, tried next, come back whole.
    js("document.body.innerText = 'y'.repeat(12001)");
    EXPECT_EQ(field(run("text"), "text"), QString(12000, 'y') + QStringLiteral("\n…[truncated]"));
    js("document.body.innerText = 'y'.repeat(12000)");
    EXPECT_EQ(field(run("text"), "text"), QString(12000, 'y'));
    EXPECT_TRUE(field(run("html"), "html").startsWith("<html>"));
    // A script answers with the value of its last expression and needs no return.
    EXPECT_EQ(js("var a = 2; a * 21"), QStringLiteral("42"));
    EXPECT_EQ(js("throw new Error('boom')"), QStringLiteral("error: boom"));
    // An empty script is accepted and gives an empty result, unlike the call above that leaves the
    // script out and gets an error.
    EXPECT_EQ(js(""), QString());
}

TEST_F(BrowserCommandSwitchTest, TheSharedPolicyGuardsScriptsAndActions)
{
    open("/signin");
    AgentPolicy::shared().overrideForTests(AgentPolicy::Override {AgentPolicy::Mode::readOnly, {}});
    // A script address would run code through navigate, so read-only mode refuses it as well, here
    // written with capitals.
    EXPECT_EQ(run("navigate", {{"url", "JavaScript:alert(1)"}})["error"], "blocked: read-only mode");
    EXPECT_EQ(run("eval", {{"script", "1"}})["error"], "blocked: read-only mode allows reading, not scripting");
    EXPECT_EQ(field(run("url"), "url"), pages.address("/signin"));

    // The snapshot works in read-only mode, and its references are the ones used under the guarded
    // policy below.
    run("snapshot");
    QStringList asked;
    // The rule asks for a click and blocks the other actions it is given, so one test covers both
    // paths.
    AgentPolicy::shared().overrideForTests(AgentPolicy::Override {
        AgentPolicy::Mode::guarded, [](const QString& action, const QString&, const QString&) {
            return action == QLatin1String("click")
                       ? AgentPolicy::Decision {AgentPolicy::Decision::Kind::ask, QStringLiteral("Click Save")}
                       : AgentPolicy::Decision {AgentPolicy::Decision::Kind::block, QStringLiteral("no typing here")};
        }});
    // The person declines what the queue shows.
    QObject answering;
    // The connection ends with the local object, which is destroyed before the list the handler
    // writes to. The signal carries no request, so the handler looks up the pending one and
    // declines it by its id.
    QObject::connect(&AgentPolicy::shared(), &AgentPolicy::changed, &answering, [&] {
        if (const std::optional<AgentPolicy::ApprovalRequest> shown = AgentPolicy::shared().pending()) {
            asked << shown->summary << shown->detail;
            AgentPolicy::shared().resolve(shown->id, false);
        }
    });
    EXPECT_EQ(run("click", {{"ref", "e3"}, {"_tab", "one"}})["error"], "the user declined this action");
    // The agent's label stands before the summary, and the detail names the host and the element.
    // Two entries mean that the person was asked exactly once.
    EXPECT_EQ(asked, QStringList({QStringLiteral("one: Click Save"), QStringLiteral("127.0.0.1 — button Save")}));
    EXPECT_EQ(run("fill", {{"ref", "e1"}, {"value", "x"}})["error"], "blocked: no typing here");
    // The blocked fill left the field empty. Reading it by script still works, as the guarded rule
    // above does not stop eval.
    EXPECT_EQ(js("document.getElementById('email').value"), QString());
}

TEST_F(BrowserCommandSwitchTest, AHungPageAnswersByTheDeadlineAndNavigationSettles)
{
    open("/signin");
    QElapsedTimer loaded;
    loaded.start();
    const Json moved = run("navigate", {{"url", pages.address("/other").toStdString()}});
    EXPECT_EQ(moved, Json({{"status", "navigating"}, {"url", pages.address("/other").toStdString()}, {"title", "Other"}}));
    // The answer comes once the page has settled. Running out all the polls would take 6 seconds,
    // well past this bound.
    EXPECT_LT(loaded.elapsed(), 3000);

    // A picture that never arrives keeps the page loading: the wait ends
    // after 40 polls of 150 ms.
    QTcpServer silent;
    // The socket accepts connections but nothing ever reads or answers them, so the picture stays
    // outstanding.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    pages.pages.insert("/loading", QStringLiteral("<title>Loading</title><img src='http://127.0.0.1:%1/never'>")
                                       .arg(silent.serverPort()).toUtf8());
    QElapsedTimer waited;
    waited.start();
    const Json slow = run("navigate", {{"url", pages.address("/loading").toStdString()}});
    // 40 polls of 150 ms make 6000 ms; the bound of 5900 leaves a little room for timer rounding.
    EXPECT_GE(waited.elapsed(), 5900);
    EXPECT_LT(waited.elapsed(), 20000);
    EXPECT_EQ(slow["status"], "navigating");
    EXPECT_EQ(slow["url"], pages.address("/loading").toStdString());
    // The wait gave up but the page did not: it is still loading, and url says so.
    EXPECT_EQ(run("url")["loading"], true);

    // The deadline is shortened only now, after the slow navigation, so that the endless loop
    // below costs 1.5 s instead of 25.
    BrowserBridge::setPageDeadlineMs(1500);
    EXPECT_EQ(js("while (true) {}"),
              QStringLiteral("error: the page did not answer in time — it may be busy or hung; try reload"));
    QElapsedTimer quick;
    quick.start();
    // The page is still stuck in its loop, so an answer within 500 ms, well short of the deadline,
    // shows that url does not ask the page.
    EXPECT_EQ(field(run("url"), "url"), pages.address("/loading"));
    EXPECT_LT(quick.elapsed(), 500);
}

TEST_F(BrowserCommandSwitchTest, HighlightSetsThePointerAndNavigationClearsIt)
{
    open("/signin");
    run("snapshot");
    // The pointer is shared by the process, so a mark left by an earlier test is cleared first.
    BrowserPointer::shared().set(std::nullopt);
    const Json marked = run("highlight", {{"ref", "e3"}, {"text", "press this"}, {"_tab", "helper"}});
    // The whole answer is compared; it names the element but not the label or the text, which are
    // read from the pointer below.
    EXPECT_EQ(marked, Json({{"ok", true}, {"ref", "e3"}, {"target", "button Save"}, {"url", pages.address("/signin").toStdString()}}));
    ASSERT_TRUE(BrowserPointer::shared().current());
    EXPECT_EQ(BrowserPointer::shared().current()->label, QStringLiteral("helper"));
    EXPECT_EQ(BrowserPointer::shared().current()->text, QStringLiteral("press this"));
    // The caption is there although SetUp turned the agent cursor off: a highlight is asked for,
    // so it is drawn either way.
    EXPECT_EQ(js("document.querySelector('[data-mirovanti-agent]').textContent"),
              QString::fromUtf8("helper · press this"));
    run("navigate", {{"url", pages.address("/other").toStdString()}});
    EXPECT_FALSE(BrowserPointer::shared().current());
}

TEST_F(BrowserCommandSwitchTest, PicturesOfTheCursorOnAButtonAndOfTheHighlight)
{
    pages.pages.insert("/form", R"(<!doctype html><title>Account</title>
<style>body{font:15px system-ui,sans-serif;background:#f4f5f7;margin:0;padding:48px}
form{background:#fff;border-radius:10px;padding:28px;width:320px;box-shadow:0 1px 4px rgba(0,0,0,.15)}
label{display:block;margin:12px 0 4px;color:#444}input{width:100%;box-sizing:border-box;padding:8px;border:1px solid #ccc;border-radius:6px}
button{margin-top:18px;padding:9px 18px;border:0;border-radius:6px;background:#2563eb;color:#fff;font-weight:600}</style>
<form><h1>Sign in</h1><label for=e>Email</label><input id=e><label for=p>Password</label><input id=p type=password>
<button type=button>Save</button></form>)");
    open("/form");
    QWebEngineView* view = page->webView();
    // The view needs a size and a shown window before it can paint; without them there would be
    // nothing to take a picture of.
    view->resize(640, 480);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    run("snapshot");
    // The overlay has faded in and the cursor has arrived.
    const auto still = [&] {
        return waitUntil([&] {
            // Both conditions must hold, or the picture would catch the overlay half faded or on
            // its way. A true condition comes back as the text "1".
            return js("getComputedStyle(document.querySelector('[data-mirovanti-agent]')).opacity === '1' && "
                      "document.getAnimations().length === 0")
                == QStringLiteral("1");
        });
    };
    std::optional<QString> pointed;
    // The pointing script is sent straight to the page rather than through the click command. The
    // optional tells a reply that has not come from one that is empty.
    page->evaluateJS(BrowserPageSnapshot::pointCall("click", "e3", ""), [&](const QString& reply) { pointed = reply; });
    ASSERT_TRUE(waitUntil([&] { return pointed.has_value(); }));
    EXPECT_EQ(*pointed, QStringLiteral("pointing"));
    EXPECT_TRUE(still());
    // Only the saving is checked, by the path that comes back; what the picture shows is left to
    // whoever looks at it.
    EXPECT_FALSE(saveWidgetPicture(*view, QStringLiteral("browser-agent-cursor")).isEmpty());

    // Here the label is given by name instead of being taken from the tab header.
    EXPECT_EQ(run("highlight", {{"ref", "e1"}, {"label", "Helper"}, {"text", "your email goes here"}})["ok"], true);
    EXPECT_TRUE(still());
    EXPECT_FALSE(saveWidgetPicture(*view, QStringLiteral("browser-agent-highlight")).isEmpty());
}
