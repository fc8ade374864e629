// The browser agent's commands on a real page: refused, asked for or run by
// the person's mode, each journaled, with the waiting mark on the element
// while the person decides.

#include "app/Web/BrowserSingleCommand.h"

#include "app/Agent/BrowserControlServer.h"
#include "app/Models/AppSettings.h"
#include "app/Web/BrowserAgentActivity.h"
#include "app/Web/WebController.h"
#include "tests/app/Web/PageServer.h"
#include "tests/support/RawHttpClient.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QProcess>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;
using Mode = BrowserAgentActivity::Mode;

namespace {

// Runs agent commands against a real shop page through BrowserBridge::perform, with a
// BrowserAgentActivity that holds the mode, the pending approval and the journal of steps. start()
// returns the future at once, while run() also waits for it, so a test that has to answer an
// approval uses start(), resolves activity.pending() and only then waits. The page counts clicks
// in window.clicks, which js() reads to tell whether a command really reached it. serve() puts the
// same route behind a control server for the tests about callers that go away.
struct BrowserSingleCommandTest : ::testing::Test {
    PageServer pages;
    QWebEngineProfile profile;
    std::unique_ptr<WebController> page;
    BrowserAgentActivity activity {Mode::askFirst, {}, {}};
    const BrowserTab tab;

    void SetUp() override
    {
        // The snapshot tests count on this content: one field, the "Buy now" button and ten
        // buttons added by the script make 12 elements. The field is e1 and "Buy now" is e2, so a
        // control added before them would shift the refs used below.
        pages.pages.insert("/shop", R"(<title>Shop</title><label for=email>Email</label><input id=email>
<button onclick="window.clicks = (window.clicks || 0) + 1">Buy now</button>
<script>for (var i = 0; i < 10; i++) document.body.appendChild(document.createElement('button')).textContent = 'B' + i;</script>)");
        ASSERT_TRUE(pages.listen());
        // The settings object is shared by the whole process, which is why TearDown() turns the
        // cursor on again.
        AppSettings::shared().setShowAgentCursor(false);
        page = std::make_unique<WebController>(QUuid::createUuid(), pages.address("/shop"), &profile, false, true);
        ASSERT_TRUE(waitUntil([&] { return !page->isLoading() && page->progress() == 1.0; }));
        activity.beginTurn();
    }

    void TearDown() override
    {
        AppSettings::shared().setShowAgentCursor(true);
        page.reset();
    }

    // The journal may be null; the command then runs with no mode applied and no step recorded.
    QFuture<Json> start(const QString& command, const Json& arguments, BrowserAgentActivity* journal)
    {
        return BrowserBridge::perform(command, arguments, page.get(), tab, nullptr, journal, QStringLiteral("Helper"));
    }

    Json run(const QString& command, const Json& arguments = Json::object(), bool journaled = true)
    {
        QFuture<Json> future = start(command, arguments, journaled ? &activity : nullptr);
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 30000)) << command.toStdString();
        // result() on an unfinished future would block this thread, and with it the event loop the
        // page needs, so a timeout gives an empty Json instead.
        return future.isFinished() ? future.result() : Json();
    }

    // The answer comes back as text, so scripts that yield a number wrap it in String(). The wait
    // keeps the event loop running until the page has called back.
    QString js(const QString& script)
    {
        std::optional<QString> result;
        page->evaluateJS(script, [&](const QString& text) { result = text; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(QString());
    }

    // A control server whose browser commands run on this page, journaled.
    void serve(BrowserControlServer& server)
    {
        // The path handed over by the server is used as the command name as it stands. The handler
        // keeps a pointer to the fixture, so the server must not outlive the test.
        server.setHandler([this](const QString& path, const Json& body) { return start(path, body, &activity); });
        server.start();
        ASSERT_TRUE(server.isStarted());
    }

    // The request is written by hand with the token header and a length taken from the body. It
    // names e2, so each test that sends it takes a snapshot first.
    QByteArray clickRequest(const BrowserControlServer& server) const
    {
        const QByteArray body = R"({"ref":"e2"})";
        return "POST /click HTTP/1.1\r\nX-Mirovanti-Token: " + server.token().toUtf8()
               + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    // Gives the mark's inline opacity and its text in one string, such as "1 Helper · waiting for
    // you" while it shows, and an empty string when the page has no mark. The inline value is the
    // one being faded to, so it does not wait for an animation.
    QString caption() { return js("var l = document.querySelector('[data-mirovanti-agent]'); l ? l.style.opacity + ' ' + l.textContent : ''"); }
};

} // namespace

TEST_F(BrowserSingleCommandTest, ReadOnlyRefusesActingCommandsAndJournalsThem)
{
    EXPECT_EQ(run("snapshot")["count"], 12);
    ASSERT_EQ(activity.steps().size(), 1u);
    EXPECT_EQ(activity.steps().back().verb, QStringLiteral("Snapshot"));
    EXPECT_EQ(activity.steps().back().detail, QStringLiteral("12 elements"));
    EXPECT_EQ(activity.steps().back().tabID, tab.id);

    activity.setMode(Mode::readOnly);
    const QString reason = QStringLiteral(
        "blocked: read-only mode — the person must switch to Ask first or Unrestricted before the agent can click");
    EXPECT_EQ(run("click", {{"ref", "e2"}}), Json({{"error", reason.toStdString()}}));
    // A refused command is journaled too, under the same verb as one that ran; ok, the refusal and
    // the mode tell them apart.
    const BrowserAgentActivity::Step refused = activity.steps().back();
    EXPECT_EQ(refused.verb, QStringLiteral("Clicked"));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.refusal, reason);
    EXPECT_EQ(refused.mode, Mode::readOnly);
    EXPECT_EQ(refused.host, QStringLiteral("127.0.0.1"));
    // Cutting the last 5 characters removes "click" from the sentence, so the same reason can be
    // expected with the other command's name.
    EXPECT_EQ(run("download")["error"], reason.chopped(5).toStdString() + "download");
    EXPECT_EQ(activity.steps().back().verb, QStringLiteral("Download"));
    // The page sets the counter on its first click, so an unset counter reads as 0.
    EXPECT_EQ(js("String(window.clicks || 0)"), QStringLiteral("0"));

    // Without an activity: the switch's own answer, and no step.
    const size_t steps = activity.steps().size();
    // The activity is still in read-only mode, but it is not passed along here, so the click goes
    // through.
    EXPECT_EQ(run("click", {{"ref", "e2"}}, false)["result"], "clicked e2 \"Buy now\"");
    EXPECT_EQ(activity.steps().size(), steps);
}

TEST_F(BrowserSingleCommandTest, AskFirstWaitsForThePersonWithTheElementMarked)
{
    run("snapshot");
    // run() would sit out its 30 seconds here, because the fill stays open until somebody answers.
    QFuture<Json> fill = start("fill", {{"ref", "e1"}, {"value", "x"}}, &activity);
    ASSERT_TRUE(waitUntil([&] { return activity.pending().has_value(); }));
    // Copied, so that the fields and the id can still be read once the answer has cleared the
    // pending approval.
    const BrowserAgentActivity::Approval approval = *activity.pending();
    EXPECT_EQ(approval.summary, QString::fromUtf8("Fill “Email” with “x”"));
    EXPECT_EQ(approval.target, QStringLiteral("textbox Email"));
    EXPECT_EQ(approval.host, QStringLiteral("127.0.0.1"));
    // Filling the email field matches no rule, while the click on "Buy now" further down reports
    // "buy".
    EXPECT_EQ(approval.matchedRule, std::nullopt);
    EXPECT_EQ(approval.agentLabel, QStringLiteral("Helper"));
    EXPECT_EQ(approval.ref, QStringLiteral("e1"));
    EXPECT_TRUE(waitUntil([&] { return caption() == QString::fromUtf8("1 Helper · waiting for you"); }));
    EXPECT_FALSE(fill.isFinished());

    activity.resolve(approval.id, false);
    ASSERT_TRUE(waitUntil([&] { return fill.isFinished(); }));
    EXPECT_EQ(fill.result(),
              Json({{"error", "declined by the person — do not retry; ask them or continue with something else"}}));
    EXPECT_EQ(activity.steps().back().refusal, QStringLiteral("declined"));
    EXPECT_EQ(activity.steps().back().verb, QString::fromUtf8("Filled “Email”"));
    // The mark is faded out rather than removed: its opacity is 0 and its text is still in the
    // page.
    EXPECT_TRUE(caption().startsWith(QStringLiteral("0 ")));
    EXPECT_EQ(js("document.getElementById('email').value"), QString());

    // Approved after the person switched to read-only: refused all the same.
    QFuture<Json> click = start("click", {{"ref", "e2"}}, &activity);
    ASSERT_TRUE(waitUntil([&] { return activity.pending().has_value(); }));
    EXPECT_EQ(activity.pending()->matchedRule, QStringLiteral("buy"));
    EXPECT_EQ(activity.pending()->summary, QString::fromUtf8("Click “Buy now”"));
    // The mode changes between the question and the answer. The error below shows that the mode is
    // looked at again after the approval, so a yes does not outrank it.
    activity.setMode(Mode::readOnly);
    activity.resolve(activity.pending()->id, true);
    ASSERT_TRUE(waitUntil([&] { return click.isFinished(); }));
    EXPECT_TRUE(QString::fromStdString(click.result()["error"]).startsWith("blocked: read-only mode"));
    EXPECT_EQ(js("String(window.clicks || 0)"), QStringLiteral("0"));

    // Approved in ask-first: it runs and is journaled as run.
    activity.setMode(Mode::askFirst);
    QFuture<Json> again = start("click", {{"ref", "e2"}}, &activity);
    ASSERT_TRUE(waitUntil([&] { return activity.pending().has_value(); }));
    activity.resolve(activity.pending()->id, true);
    ASSERT_TRUE(waitUntil([&] { return again.isFinished(); }));
    EXPECT_EQ(again.result()["result"], "clicked e2 \"Buy now\"");
    EXPECT_TRUE(activity.steps().back().ok);
    EXPECT_EQ(activity.steps().back().refusal, std::nullopt);
    // Exactly one: neither the declined fill nor the click refused above has left a count behind.
    EXPECT_EQ(js("String(window.clicks || 0)"), QStringLiteral("1"));
}

TEST_F(BrowserSingleCommandTest, PictureOfTheWaitingMarkOnAField)
{
    QWebEngineView* view = page->webView();
    view->resize(520, 240);
    view->show();
    // The view has to be on screen before it paints anything that a picture could show.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    run("snapshot");
    QFuture<Json> fill = start("fill", {{"ref", "e1"}, {"value", "a@b.c"}}, &activity);
    ASSERT_TRUE(waitUntil([&] { return activity.pending().has_value(); }));
    // The computed opacity follows the fade, unlike the inline value read by caption(). Waiting
    // for 1 with no animation left keeps the picture from catching the mark half faded. A true
    // result arrives as the text "1".
    ASSERT_TRUE(waitUntil([&] {
        return js("var l = document.querySelector('[data-mirovanti-agent]'); l && getComputedStyle(l).opacity === '1' && "
                  "document.getAnimations().length === 0")
            == QStringLiteral("1");
    }));
    EXPECT_FALSE(saveWidgetPicture(*view, QStringLiteral("browser-agent-waiting")).isEmpty());
    // Answered so that the command ends before TearDown() destroys the page it works on.
    activity.resolve(activity.pending()->id, false);
    ASSERT_TRUE(waitUntil([&] { return fill.isFinished(); }));
}

TEST_F(BrowserSingleCommandTest, AnApprovalIsWithdrawnWhenItsCallerGoes)
{
    ASSERT_EQ(run("snapshot")["count"], 12);
    BrowserControlServer server;
    serve(server);
    // Held by pointer so that the connection can be dropped in the middle of the test by
    // destroying the client.
    auto client = std::make_unique<RawHttpClient>(server.port());
    ASSERT_TRUE(client->send(clickRequest(server)));
    ASSERT_TRUE(waitUntil([&] { return activity.pending().has_value(); }));
    client.reset();

    // Nobody calls resolve() here: losing the connection must itself settle the approval, and as a
    // refusal.
    ASSERT_TRUE(waitUntil([&] { return !activity.pending() && !activity.decided().empty(); }));
    EXPECT_FALSE(activity.decided().back().approved);
    // The step is written by the command once it learns of the decision, so it gets a wait of its
    // own.
    EXPECT_TRUE(waitUntil([&] {
        return !activity.steps().empty() && activity.steps().back().refusal == QStringLiteral("declined");
    }));
    EXPECT_EQ(js("String(window.clicks || 0)"), QStringLiteral("0"));

    // A caller that waits keeps its approval and gets the outcome.
    RawHttpClient stays(server.port());
    ASSERT_TRUE(stays.send(clickRequest(server)));
    ASSERT_TRUE(waitUntil([&] { return activity.pending().has_value(); }));
    activity.resolve(activity.pending()->id, true);
    ASSERT_TRUE(stays.readUntilClosed(30000));
    EXPECT_EQ(Json::parse(stays.body().toStdString(), nullptr, false)["result"], "clicked e2 \"Buy now\"");
    // One click in total, so the request that was abandoned first has not run late.
    EXPECT_EQ(js("String(window.clicks || 0)"), QStringLiteral("1"));
}

TEST_F(BrowserSingleCommandTest, AnAskFirstClickWhoseClientGivesUpNeverRuns)
{
    ASSERT_EQ(run("snapshot")["count"], 12);
    BrowserControlServer server;
    serve(server);
    QProcess curl;
    // With --data curl sends a POST, and it gives up after one second because nobody answers the
    // approval. Its exit code 28 means that the time limit was reached.
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("--max-time"), QStringLiteral("1"), QStringLiteral("-H"),
                QStringLiteral("X-Mirovanti-Token: ") + server.token(), QStringLiteral("--data"),
                QStringLiteral(R"({"ref":"e2"})"), QStringLiteral("http://127.0.0.1:%1/click").arg(server.port())});
    ASSERT_TRUE(curl.waitForStarted());
    // waitForFinished() would hold up this thread's event loop, which the page and the command
    // need while curl is waiting.
    ASSERT_TRUE(waitUntil([&] { return curl.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(curl.exitCode(), 28) << curl.readAllStandardError().toStdString();

    // Whether the client gave up before or while the person was asked, the
    // click is declined and never reaches the page.
    ASSERT_TRUE(waitUntil([&] {
        return !activity.pending() && !activity.steps().empty()
               && activity.steps().back().refusal == QStringLiteral("declined");
    }, 30000));
    EXPECT_EQ(js("String(window.clicks || 0)"), QStringLiteral("0"));
}
