// The meeting's real browser channel over the project's own browser: tabs in
// the project store, and a sign-in page served on a loopback socket as
// site.test in a real web view.
#include "app/Harness/Commands/BrowserRouting.h"
#include "app/Store/ProjectStore.h"
#include "app/Web/ProjectBrowser.h"
#include "app/Web/WebController.h"
#include "app/Web/WebRegistry.h"
#include "tests/app/Meet/MeetFixture.h"
#include "tests/app/Web/PageServer.h"

#include <QWebEnginePage>
#include <QWebEngineView>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Keeps the openPage and browserCommand that make() leaves in the session, and gives them a
// ProjectStore to act on. Tests drive the session and read the outcome from the store's tabs, the
// shared pointer or the page server.
class MeetBrowserPage : public MeetFixture {
protected:
    void SetUp() override
    {
        MeetFixture::SetUp();
        store = std::make_unique<ProjectStore>(dir.path() + QStringLiteral("/projects.json"));
        // The base SetUp has to run first, because it makes the folder this path names. The stored
        // project then replaces the fixture's own, so a session made later carries an id the store
        // knows.
        project = store->addProject(project.path);
    }
    void TearDown() override
    {
        // The base tear-down destroys the sessions, so none of them outlives the store.
        MeetFixture::TearDown();
        store.reset();
    }

    // A meeting over the project's real browser, shared.
    MeetSession& meeting()
    {
        MeetSession& session = make();
        // own is copied from browserCommand before the assignment, so the wrapper notes the name
        // and calls the session's original command, not itself.
        session.browserCommand = [this, own = session.browserCommand](const QString& command, const Json& arguments) {
            sent << command;
            return own(command, arguments);
        };
        session.start();
        session.shareBrowser();
        return session;
    }
    // This and selected() dereference the store's entry, so neither may be called once the project
    // has been removed.
    std::vector<BrowserTab> tabs() const { return store->project(project.id)->browserTabs; }
    std::optional<QUuid> selected() const
    {
        const std::optional<BrowserTab> tab = ProjectStore::selectedBrowserTab(*store->project(project.id));
        return tab ? std::optional(tab->id) : std::nullopt;
    }
    static QString result(QFuture<QString> future)
    {
        // The long limit leaves time for a real web view. Past it the test fails and gets a marker
        // text, since asking an unfinished future for its result would block.
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 40000));
        return future.isFinished() ? future.result() : QStringLiteral("<unfinished>");
    }

    std::unique_ptr<ProjectStore> store;
    QStringList sent;
};

} // namespace

TEST_F(MeetBrowserPage, PagesOpenInNewSelectedTabsAndAnotherAgentsTabIsFollowed)
{
    MeetSession& session = make();
    // Counts the tabs a new project starts with, so the checks hold whatever that number is: the
    // two opened pages sit at before and before + 1.
    const size_t before = tabs().size();
    ASSERT_TRUE(session.openPage(QStringLiteral("https://example.com/a")));
    ASSERT_TRUE(session.openPage(QStringLiteral("https://example.com/a")));
    ASSERT_EQ(tabs().size(), before + 2) << "the same address twice gives two tabs";
    EXPECT_EQ(selected(), tabs().back().id);

    const QUuid first = tabs()[before].id;
    const QUuid shown = tabs().back().id;
    session.browserUsed({project.id, first, QStringLiteral("click")});
    EXPECT_EQ(selected(), shown) << "idle";
    session.start();
    session.shareBrowser();
    // The meeting is now started and shared, and one field at a time is wrong, first the tab id
    // and then the project id, so each refusal has one cause.
    session.browserUsed({project.id, QUuid::createUuid(), QStringLiteral("click")});
    EXPECT_EQ(selected(), shown) << "a tab the project does not hold";
    session.browserUsed({QUuid::createUuid(), first, QStringLiteral("click")});
    EXPECT_EQ(selected(), shown) << "another project";
    session.browserUsed({project.id, first, QStringLiteral("click")});
    EXPECT_EQ(selected(), first);
    session.leave();
}

TEST_F(MeetBrowserPage, AProjectThatLeftTheStoreOpensAndRunsNothing)
{
    MeetSession& session = make();
    // Sharing comes before the removal, because an unshared browser would make show and
    // browserClick answer with the sharing question instead.
    session.shareBrowser();
    store->removeProject(project.id);
    QFuture<Json> reply = session.browserCommand(QStringLiteral("snapshot"), Json::object());
    ASSERT_TRUE(waitUntil([&] { return reply.isFinished(); }));
    EXPECT_EQ(reply.result(), (Json {{"error", "that project is no longer open"}}));
    EXPECT_FALSE(session.openPage(QStringLiteral("https://example.com")));
    EXPECT_EQ(result(session.show(QStringLiteral("https://example.com"), std::nullopt)),
        QStringLiteral("Could not open the page."));
    EXPECT_EQ(result(session.browserClick(QStringLiteral("Go"))),
        QStringLiteral("No page is open in the project's browser. Open one with show."));
}

TEST_F(MeetBrowserPage, TheAgentReadsTypesAndPointsOnARealSignInPage)
{
    PageServer pages;
    // A get form puts its fields into the requested address, so the server's record shows what
    // both held when the form was sent.
    pages.pages.insert(QStringLiteral("/signin"), R"(<!doctype html><title>Sign in</title>
<form action="/welcome" method=get>
<label for=email>Email</label><input id=email name=email>
<label for=pw>Password</label><input id=pw type=password name=pw>
<button type=submit>Sign in</button>
</form>)");
    pages.pages.insert(QStringLiteral("/welcome"), "<!doctype html><title>Welcome</title><p>Hello</p>");
    ASSERT_TRUE(pages.listen());
    const QString signIn = QStringLiteral("http://site.test:%1/signin").arg(pages.server->port());

    MeetSession& session = meeting();
    EXPECT_EQ(result(session.show(signIn, std::nullopt)), QStringLiteral("Opened in the project's browser."));
    const BrowserTab tab = tabs().back();
    WebController* controller = WebRegistry::shared().controller(tab);
    // The answer of show does not promise a loaded page, so the test waits for the controller
    // before it reads.
    ASSERT_TRUE(waitUntil([&] { return !controller->isLoading() && controller->progress() == 1.0; }, 40000));

    const QString read = result(session.browserRead());
    EXPECT_TRUE(read.startsWith(QStringLiteral("Page: Sign in (site.test)."))) << read.toStdString();
    EXPECT_TRUE(read.contains(QStringLiteral("- textbox \u201CEmail\u201D\n"))) << read.toStdString();
    EXPECT_TRUE(read.contains(QStringLiteral("\u201D (password)\n"))) << read.toStdString();
    EXPECT_TRUE(read.endsWith(QStringLiteral("call browser_read when they say they are done."))) << read.toStdString();

    sent.clear();
    EXPECT_TRUE(result(session.browserType(QStringLiteral("Password"), QStringLiteral("hunter2"), false))
                    .startsWith(QStringLiteral("Not typed: ")));
    // A lone snapshot shows that the refusal came after the field was looked up and before
    // anything was filled.
    EXPECT_EQ(sent, QStringList {QStringLiteral("snapshot")});
    std::optional<QString> value;
    // Asks the page itself, so the check does not rest on the session's answer. The optional tells
    // an empty field from a reply that has not come yet.
    controller->webView()->page()->runJavaScript(QStringLiteral("document.getElementById('pw').value"),
        [&](const QVariant& v) { value = v.toString(); });
    ASSERT_TRUE(waitUntil([&] { return value.has_value(); }));
    EXPECT_EQ(*value, QString());

    EXPECT_EQ(result(session.point(QStringLiteral("Sign in"))), QStringLiteral("Pointing at \u201CSign in\u201D."));
    ASSERT_TRUE(BrowserPointer::shared().current());
    EXPECT_EQ(BrowserPointer::shared().current()->label, QStringLiteral("Meet"));
    EXPECT_EQ(BrowserPointer::shared().current()->projectID, project.id);
    EXPECT_EQ(session.pointer(), BrowserPointer::shared().current());

    EXPECT_EQ(result(session.browserType(QStringLiteral("Email"), QStringLiteral("ada@example.com"), true)),
        QStringLiteral("Typed into \u201CEmail\u201D and submitted. Now on Welcome (site.test)."));
    // The at sign is encoded as %40, the empty pw confirms that no password went in, and the count
    // of one means a single submit.
    ASSERT_EQ(pages.requestsFor(QStringLiteral("/welcome?email=ada%40example.com&pw=")), 1);

    // Another agent drives its own tab of the shared browser: the meeting follows it.
    const std::optional<BrowserTab> other = store->addBrowserTab(project.id, QStringLiteral("about:blank"), false);
    ASSERT_TRUE(other);
    ProjectBrowser browser = *ProjectBrowser::make(project.id);
    browser.setAgentTabs({{QStringLiteral("Claude"), other->id}});
    QFuture<Json> driven = BrowserRouting::run(QStringLiteral("text"), Json {{"_tab", "Claude"}},
        BrowserBridge::BrowserTarget {project.id});
    ASSERT_TRUE(waitUntil([&] { return selected() == other->id; }, 40000));
    EXPECT_TRUE(waitUntil([&] { return driven.isFinished(); }, 40000));
    session.leave();
}
