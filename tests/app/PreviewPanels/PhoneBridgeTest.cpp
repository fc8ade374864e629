// The agents' `phone` command over a running project store: the project of a
// call, the refusal outside Expo apps, the status report, devices, the wait
// for a server that never answers or fails with a fix, the app's address
// taken over from the browser, the wait for the search of the project's
// files, and a picture of the phone with its page.

#include "app/Harness/Commands/BrowserRouting.h"
#include "app/Harness/Phone/PhoneBridge.h"
#include "app/Harness/Phone/PhoneStage.h"
#include "app/Harness/Workspaces/ProjectDevServer.h"
#include "app/Host/HostRegistry.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/AppPalette.h"
#include "app/Web/WebController.h"
#include "core/Host/HostFiles.h"
#include "core/Host/HostFutures.h"
#include "tests/app/Web/PageServer.h"
#include "tests/support/FakeRemoteHost.h"
#include "tests/support/QueuedWork.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Each test gets its own folder with one Expo and one Vite project, already in a store. The
// settings it changes outside itself, SHELL and the server wait, belong to the whole process, so
// TearDown has to put them back.
struct PhoneBridgeTest : ::testing::Test {
    // Declared first, so it is destroyed last: the store, whose file lies in this folder, is gone
    // before the folder is removed.
    QTemporaryDir folder;
    std::unique_ptr<ProjectStore> store;
    Project expo;
    Project site;
    // Read while the fixture is constructed, before a test body can point SHELL at one of its
    // scripts.
    QByteArray shellBefore = qgetenv("SHELL");
    int shells = 0;

    void SetUp() override
    {
        expo = project(QStringLiteral("expo"), R"({"dependencies": {"expo": "~51"}})");
        site = project(QStringLiteral("site"), R"({"scripts": {"dev": "vite"}})");
        store = std::make_unique<ProjectStore>(folder.filePath(QStringLiteral("projects.json")));
        store->setProjects({expo, site});
        // A short wait lets `open` give up quickly on a server that stays silent. Tests that need
        // more patience assign their own value after this.
        PhoneBridge::serverWait() = {2, std::chrono::milliseconds(20)};
    }
    void TearDown() override
    {
        // Stops the servers first, while their scripts and project folders still exist; the folder
        // goes only when the fixture is destroyed, after this method.
        ProjectDevServer::stopAll();
        PhoneBridge::serverWait() = {};
        qputenv("SHELL", shellBefore);
    }

    // Makes the folder and its package.json on disk but does not touch the store. A project made
    // inside a test is unknown to the phone command until setProjects() is called with it.
    Project project(const QString& name, const QByteArray& package)
    {
        Project made;
        made.name = name;
        made.path = folder.filePath(name);
        QDir().mkpath(made.path);
        QFile file(made.path + QStringLiteral("/package.json"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(package);
        return made;
    }
    // A login shell whose server command only prints the lines and stays; asked for
    // its PATH (-lic), it answers. Each is a new file: an earlier one may still be
    // starting a process, and a file being executed cannot be opened for writing.
    void shellPrinting(const QByteArray& lines)
    {
        const QString path = folder.filePath(QStringLiteral("shell-%1").arg(++shells));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The lines become printf's format inside single quotes, so a backslash and n written
        // there come out as a line break, while a quote or percent sign would change the script.
        // The final exec turns the script itself into the sleeping process, so no extra child is
        // left when it is stopped.
        file.write("#!/bin/sh\n[ \"$1\" = -lic ] && exec /bin/sh -c \"$2\"\nprintf '" + lines
                   + "'\nexec sleep infinity\n");
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        // Only servers started from now on see the new shell; one already running keeps the script
        // it was started with.
        qputenv("SHELL", QFile::encodeName(path));
    }
    // The answer comes as a future, so events must be processed until it finishes. The check is an
    // EXPECT because GoogleTest's ASSERT macros cannot be used in a function that returns a value.
    static Json call(const QString& verb, const Json& arguments)
    {
        QFuture<Json> answer = PhoneBridge::perform(verb, arguments);
        EXPECT_TRUE(waitUntil([&] { return answer.isFinished(); }));
        return answer.result();
    }
    // Asks the phone to take over an address meant for the browser. An empty optional means that
    // the phone declined and the address is not this project's app.
    static std::optional<Json> claim(const QString& address, const Project& project)
    {
        QFuture<std::optional<Json>> answer = PhoneBridge::claim(address, project.id);
        EXPECT_TRUE(waitUntil([&] { return answer.isFinished(); }));
        return awaitHostResult(answer);
    }
    // Until the search of the project's files has answered, its app is not known.
    static void searched(const Project& project)
    {
        // The command found is dropped here; the wait itself is the point, because isAppAddress()
        // says no until the search is over.
        QFuture<std::optional<DevCommand>> answer = ProjectDevServer::server(project)->resolveCommand();
        EXPECT_TRUE(waitUntil([&] { return answer.isFinished(); }));
    }
    // Adds the project's id, without braces, under "_stage", which is how a call names its
    // project. The arguments are taken by value, so the caller's object stays as it was: {"ref":
    // "e1"} goes out with both keys.
    static Json in(const Project& project, Json arguments = Json::object())
    {
        arguments["_stage"] = project.id.toString(QUuid::WithoutBraces).toStdString();
        return arguments;
    }
};

TEST_F(PhoneBridgeTest, ACallNeedsAProjectOfTheStore)
{
    // Four bad arguments: no id, text that is no id, a number, and a well-formed id that the store
    // lacks. "dance" gets the same error as the real verbs, so the project is checked before the
    // verb.
    for (const Json& arguments : {Json::object(), Json {{"_stage", "nope"}}, Json {{"_stage", 7}},
                                  Json {{"_stage", QUuid::createUuid().toString().toStdString()}}})
        for (const char* verb : {"status", "open", "dance"})
            EXPECT_EQ(call(QString::fromUtf8(verb), arguments), (Json {{"error", "no project for this call"}}))
                << arguments.dump() << " " << verb;
}

TEST_F(PhoneBridgeTest, OutsideAnExpoAppOpenAndUrlAreRefusedAndTheRestAnswers)
{
    // Both verbs get an address, so the refusal cannot come from a missing url; it depends on the
    // project's package.json, which has a Vite script and no Expo.
    for (const char* verb : {"open", "url"}) {
        const Json reply = call(QString::fromUtf8(verb), in(site, {{"url", "http://localhost:5173"}}));
        ASSERT_TRUE(reply.contains("error"));
        EXPECT_TRUE(QString::fromStdString(reply["error"]).startsWith(
            QStringLiteral("Refused: this project is not an Expo / React Native app")));
    }
    EXPECT_EQ(PhoneStage::stage(site).web(), nullptr) << "nothing shown";
    EXPECT_EQ(call(QStringLiteral("status"), in(site)),
              (Json {{"device", "iPhone 17 Pro"}, {"viewport", "402x874"}, {"state", "idle"}}));
    // Verbs that act on a page are not refused by the kind of project. They fail because no page
    // is showing, and the error names the step that comes first.
    EXPECT_EQ(call(QStringLiteral("click"), in(site, {{"ref", "e1"}})),
              (Json {{"error", "nothing on the phone yet — run `phone open` first"}}));
    EXPECT_EQ(call(QStringLiteral("shot"), in(site)),
              (Json {{"error", "nothing on the phone yet — run `phone open` first"}}));
    // Stopping a server that was not started is no error; the reply simply reports idle.
    EXPECT_EQ(call(QStringLiteral("stop"), in(site)), (Json {{"state", "idle"}}));
    // With a valid project, an unknown verb is named in the error, unlike in the test above, where
    // the missing project was reported first.
    EXPECT_EQ(call(QStringLiteral("dance"), in(site)), (Json {{"error", "unknown phone command \"dance\""}}));
}

TEST_F(PhoneBridgeTest, DevicesAreListedFoundByNameAndRefusedWhenUnknown)
{
    // An empty name asks for the list, just as leaving the name out does two checks below.
    const Json listed = call(QStringLiteral("device"), in(expo, {{"name", ""}}));
    ASSERT_EQ(listed["devices"].size(), 5u);
    EXPECT_EQ(listed["devices"][0], (Json {{"id", "iphone-17-pro"}, {"name", "iPhone 17 Pro"}, {"points", "402x874"}}));
    EXPECT_EQ(call(QStringLiteral("device"), in(expo))["devices"].size(), 5u);

    // Ids, full names and parts of names all match, in upper or lower case. "17 pro" also occurs
    // in "iPhone 17 Pro Max" but must give the plain Pro, so the longer name may not win.
    const struct {
        const char* name;
        const char* id;
    } cases[] = {{"17 pro", "iphone-17-pro"}, {"17 Pro Max", "iphone-17-pro-max"}, {"iphone-16", "iphone-16"},
                 {"iPhone 16", "iphone-16"},  {"16", "iphone-16"},                  {"SE", "iphone-se"}};
    for (const auto& c : cases)
        EXPECT_EQ(PhoneBridge::match(QString::fromUtf8(c.name))->id, QString::fromUtf8(c.id)) << c.name;
    EXPECT_EQ(call(QStringLiteral("device"), in(expo, {{"name", "iphone se"}}))["device"], "iPhone SE");
    // The choice stays on the project's stage, so later calls for the same project use the chosen
    // device.
    EXPECT_EQ(PhoneStage::stage(expo).device().id, QStringLiteral("iphone-se"));
    EXPECT_EQ(call(QStringLiteral("device"), in(expo, {{"name", "pixel"}})),
              (Json {{"error", "no device like \"pixel\" — iPhone 17 Pro, iPhone 17 Pro Max, iPhone 16, iPhone 13, "
                               "iPhone SE"}}));
}

TEST_F(PhoneBridgeTest, OpenReportsAServerThatNeverAnswersAndOneThatFailsWithAFix)
{
    // A shell that prints nothing gives the server no address to report, so `open` runs through
    // the whole wait. The message still says 90s, because its text does not follow the shortened
    // setting.
    shellPrinting("");
    const Json waited = call(QStringLiteral("open"), in(expo));
    EXPECT_EQ(waited["error"], "the server did not come up within 90s");
    EXPECT_TRUE(QString::fromStdString(waited["ran"]).startsWith(QStringLiteral("npx expo start --web")));
    EXPECT_LE(waited["log"].size(), 12u);
    ASSERT_NO_FATAL_FAILURE(call(QStringLiteral("stop"), in(expo)));
    // The next `open` has to start a new server to run the next shell, so this one must be idle
    // first; otherwise the call could follow the old run.
    ASSERT_TRUE(waitUntil([&] { return PhoneStage::stage(expo).server().state().kind == DevServer::State::Kind::idle; }));

    shellPrinting("Install react-native-web\\n");
    // With the short wait, `open` might give up before the printed line has been read. This limit
    // leaves the failure time to be recognised.
    PhoneBridge::serverWait() = {500, std::chrono::milliseconds(20)};
    const Json failed = call(QStringLiteral("open"), in(expo));
    EXPECT_EQ(failed["error"], "This app has no web build yet.") << failed.dump();
    EXPECT_EQ(failed["fix"], "npx expo install react-native-web");
    EXPECT_EQ(failed["note"], (QStringLiteral("run this in ") + expo.path + QStringLiteral(", then `phone open` again")).toStdString());
    // A recognised failure is answered with its fix and the folder to run it in, in place of the
    // raw output that the timeout reports.
    EXPECT_FALSE(failed.contains("log"));
}

TEST_F(PhoneBridgeTest, UrlOfSpacesShowsNothingAndOpenFollowsARunningServer)
{
    // Spaces are not an empty string, so they get past the "url required" check, but the stage has
    // nothing to show and the server stays idle.
    const Json spaces = call(QStringLiteral("url"), in(expo, {{"url", "   "}}));
    EXPECT_FALSE(spaces.contains("error")) << spaces.dump();
    EXPECT_EQ(spaces["state"], "idle");
    EXPECT_EQ(PhoneStage::stage(expo).web(), nullptr) << "the stage ignores an empty address";
    EXPECT_EQ(call(QStringLiteral("url"), in(expo, {{"url", ""}})), (Json {{"error", "url required"}}));

    // A server already up is neither started again nor waited for: open answers at once.
    ASSERT_TRUE(claim(QStringLiteral("http://127.0.0.1:8081/"), expo));
    shellPrinting("");
    // A call that waited would now take far too long, so an answer in time shows that the running
    // server was recognised at once.
    PhoneBridge::serverWait() = {100000, std::chrono::milliseconds(1000)};
    const Json opened = call(QStringLiteral("open"), in(expo));
    EXPECT_FALSE(opened.contains("error")) << opened.dump();
    EXPECT_EQ(opened["state"], "running (already up)");
    EXPECT_EQ(PhoneStage::stage(expo).address(), QStringLiteral("http://127.0.0.1:8081/"));
}

TEST_F(PhoneBridgeTest, TheAppsAddressIsTheServersOriginAndTheBrowsersAskGoesToThePhone)
{
    const QUuid id = expo.id;
    EXPECT_FALSE(PhoneBridge::isAppAddress(QStringLiteral("http://localhost:8081"), id)) << "not searched yet";
    searched(expo);
    searched(site);
    EXPECT_TRUE(PhoneBridge::isAppAddress(QStringLiteral("http://127.0.0.1:8081/x"), id));
    EXPECT_TRUE(PhoneBridge::isAppAddress(QStringLiteral("http://localhost:8081"), id));
    EXPECT_FALSE(PhoneBridge::isAppAddress(QStringLiteral("http://127.0.0.1:8082/x"), id));
    EXPECT_FALSE(PhoneBridge::isAppAddress(QStringLiteral("http://localhost:8081"), site.id));
    EXPECT_EQ(PhoneBridge::origin(QStringLiteral("0.0.0.0:80")), std::nullopt);
    EXPECT_EQ(PhoneBridge::origin(QStringLiteral("http://localhost")), QStringLiteral("http://localhost"));
    EXPECT_NE(PhoneBridge::origin(QStringLiteral("http://localhost")), PhoneBridge::origin(QStringLiteral("http://localhost:80")));

    EXPECT_EQ(claim(QStringLiteral("http://localhost:9/"), expo), std::nullopt);
    // Claiming the right address also adopts it: the idle server becomes running at that address,
    // with no `open` call before it.
    const std::optional<Json> claimed = claim(QStringLiteral("http://127.0.0.1:8081/"), expo);
    ASSERT_TRUE(claimed);
    EXPECT_EQ((*claimed)["opened"], "phone");
    EXPECT_EQ((*claimed)["state"], "running (already up)") << "adopted while idle";
    EXPECT_EQ((*claimed)["showing"], "http://127.0.0.1:8081/");
    EXPECT_TRUE(QString::fromStdString((*claimed)["note"]).startsWith(
        QStringLiteral("this project's app opens in the phone panel, never in a browser tab")));
    EXPECT_EQ(PhoneStage::stage(expo).address(), QStringLiteral("http://127.0.0.1:8081/"));
}

TEST_F(PhoneBridgeTest, AnAgentsBrowserAskedForTheAppIsAnsweredByThePhone)
{
    // The other tests call claim() directly. This one goes through the browser's own command, so
    // the phone has to be installed there first.
    PhoneBridge::install();
    // Counted in the store's project rather than the fixture's copy, which would not show a tab
    // added later.
    const size_t tabsBefore = store->project(expo.id)->browserTabs.size();
    QFuture<Json> answered = BrowserRouting::run(QStringLiteral("navigate"), in(expo, {{"url", "http://127.0.0.1:8081/"}}),
                                                 BrowserBridge::BrowserTarget {expo.id});
    ASSERT_TRUE(waitUntil([&] { return answered.isFinished(); }));
    const Json reply = answered.result();
    EXPECT_EQ(reply["opened"], "phone") << reply.dump();
    EXPECT_EQ(PhoneStage::stage(expo).address(), QStringLiteral("http://127.0.0.1:8081/"));
    EXPECT_EQ(store->project(expo.id)->browserTabs.size(), tabsBefore) << "no tab was opened";
}

// The search of the project's files runs off the window's thread: held back, "open", "url" and the browser's
// ask wait for it, and once it answers they act on the Expo app it found, on this computer and on a server.
TEST_F(PhoneBridgeTest, OpenUrlAndTheBrowsersAskWaitForTheSearchOfTheProjectsFiles)
{
    QTemporaryDir serverFiles;
    // The registry is shared by the whole process, so a fresh id keeps this host apart from any
    // that another test registers.
    const QString hostID = QStringLiteral("phone-lab-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto host = std::make_shared<FakeRemoteHost>(hostID, serverFiles.path());
    HostRegistry::shared().setConnection(hostID, {HostConnectionState::Kind::connected, {}}, host);
    // Runs on an early return from a failed ASSERT too. It is declared after the host and its
    // folder, so the registry is told of the disconnect before either is destroyed.
    const auto disconnect = qScopeGuard([&] {
        HostRegistry::shared().setConnection(hostID, {HostConnectionState::Kind::disconnected, {}});
    });
    shellPrinting("");
    const QString app = QStringLiteral("http://localhost:8081/");
    std::vector<Project> projects = {expo, site};
    for (const bool onServer : {false, true})
        for (const char* verb : {"open", "url", "claim"}) {
            const QString name = QStringLiteral("%1-%2").arg(QString::fromUtf8(verb), onServer ? "server" : "here");
            SCOPED_TRACE(name.toStdString());
            // A new project for each of the six rounds, since one whose files were already
            // searched could answer without waiting.
            Project asked = project(name, R"({"dependencies": {"expo": "~51"}})");
            if (onServer) { // its files moved onto the server
                asked.hostID = hostID;
                asked.path = QStringLiteral("/srv/") + name;
                // A rename needs its parent folder to exist. local() turns the server's path, such
                // as /srv/open-server, into a place inside the temporary folder that stands for
                // the server's disk.
                QDir().mkpath(host->local(QStringLiteral("/srv")));
                ASSERT_TRUE(QDir().rename(folder.filePath(name), host->local(asked.path)));
            }
            projects.push_back(asked);
            store->setProjects(projects);

            // Taken before the call, so the search finds no free thread and stays queued. The
            // optional lets the hold be dropped in the middle of the round.
            std::optional<ThreadPoolHold> held(std::in_place, HostFiles::waitingPool());
            QFuture<Json> answer = qstrcmp(verb, "claim") == 0
                ? PhoneBridge::claim(app, asked.id).then([](std::optional<Json> phone) {
                      // Turns a declined claim into an error reply, so all three verbs can be
                      // checked the same way below.
                      return phone.value_or(Json {{"error", "not claimed"}});
                  })
                : PhoneBridge::perform(QString::fromUtf8(verb), in(asked, {{"url", app.toStdString()}}));
            // Lets calls already queued run first; an answer given too early would have arrived by
            // now and be caught by the next check.
            ASSERT_TRUE(waitForQueuedCalls());
            EXPECT_FALSE(answer.isFinished()) << "answered before the search";
            ASSERT_TRUE(held->release());
            held.reset();
            ASSERT_TRUE(waitUntil([&] { return answer.isFinished(); }));
            const Json reply = awaitHostResult(answer);
            if (qstrcmp(verb, "open") == 0) {
                // An error is expected here, because the silent shell lets the short wait run out.
                // What counts is that it is no refusal and that the Expo command was run.
                EXPECT_FALSE(QString::fromStdString(reply.value("error", "")).startsWith(QStringLiteral("Refused:")))
                    << reply.dump();
                EXPECT_TRUE(QString::fromStdString(reply.value("ran", "")).startsWith(QStringLiteral("npx expo start --web")))
                    << reply.dump();
            } else {
                EXPECT_FALSE(reply.contains("error")) << reply.dump();
                EXPECT_EQ(PhoneStage::stage(asked).address(), app);
            }
            if (qstrcmp(verb, "claim") == 0)
                EXPECT_EQ(reply["opened"], "phone");
            // Ends the round's server before the next one begins, so no process outlives its
            // project.
            ASSERT_NO_FATAL_FAILURE(call(QStringLiteral("stop"), in(asked)));
            ASSERT_TRUE(waitUntil([&] { return PhoneStage::stage(asked).server().state().kind == DevServer::State::Kind::idle; }));
        }
}

TEST_F(PhoneBridgeTest, AShotIsThePhoneWithItsPageAtTwoPixelsAPoint)
{
    PageServer pages;
    // The short colour #2a6 means #22aa66, which is the QColor compared with below.
    pages.pages.insert(QStringLiteral("/"), "<title>App</title><body style='background:#2a6'>app</body>");
    ASSERT_TRUE(pages.listen());
    PhoneStage& stage = PhoneStage::stage(expo);
    stage.show(pages.address(QStringLiteral("/")));
    // The title alone is not enough, as it can be set while the page is still loading.
    ASSERT_TRUE(waitUntil([&] { return stage.web()->pageTitle() == QStringLiteral("App") && !stage.web()->isLoading(); }));
    // On screen, as in the open phone panel: a page nobody shows draws nothing to grab.
    QWidget* shownPage = stage.web()->webView();
    shownPage->resize(402, 874);
    shownPage->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shownPage));
    // The point lies near the middle of the 402x874 page, away from the word in its top left
    // corner, so only the background is read.
    const auto pageDrawn = [&] { return shownPage->grab().toImage().pixelColor(200, 400) == QColor(0x22, 0xaa, 0x66); };
    ASSERT_TRUE(waitUntil(pageDrawn));
    // The status bar and home strip take the page's colour, as the panel has them sampled.
    stage.sampleBackground();
    ASSERT_TRUE(waitUntil([&] { return stage.topTint() == QColor(0x22, 0xaa, 0x66); }));
    const Json shot = call(QStringLiteral("shot"), in(expo));
    ASSERT_TRUE(shot.contains("path")) << shot.dump();
    EXPECT_EQ(shot["note"], "read it with the Read tool to look at it");
    const QString path = QString::fromStdString(shot["path"]);
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("phone-")));
    EXPECT_TRUE(path.endsWith(QStringLiteral(".png")));
    const QImage picture(path);
    // The screen is 402x874 points, or 804x1748 pixels at two a point. The remaining 48 pixels
    // each way are the frame, 12 points on every side.
    EXPECT_EQ(picture.size(), QSize(852, 1796));
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2), QColor(0x22, 0xaa, 0x66)) << "the page in the screen";
    picture.save(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/phone-shot-17-pro-light.png"));

    // The smallest phone, and both phones in the dark: the frame is the device's, whatever the scheme.
    const auto shotOf = [&](const char* device, const QString& name) {
        EXPECT_FALSE(call(QStringLiteral("device"), in(expo, {{"name", device}})).contains("error"));
        EXPECT_TRUE(waitUntil(pageDrawn)) << device;
        const Json taken = call(QStringLiteral("shot"), in(expo));
        const QImage image(QString::fromStdString(taken.value("path", "")));
        image.save(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/") + name + QStringLiteral(".png"));
        return image.size();
    };
    EXPECT_EQ(shotOf("SE", QStringLiteral("phone-shot-se-light")), QSize(802, 1386));
    applyColorScheme(ColorScheme::dark);
    EXPECT_EQ(shotOf("SE", QStringLiteral("phone-shot-se-dark")), QSize(802, 1386));
    EXPECT_EQ(shotOf("17 pro", QStringLiteral("phone-shot-17-pro-dark")), QSize(852, 1796));
    // The scheme applies to the whole application, so it is set back for the tests that follow.
    applyColorScheme(ColorScheme::light);
}

} // namespace
