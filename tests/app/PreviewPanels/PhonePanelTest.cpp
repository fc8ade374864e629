// The project's web app in a drawn phone: the frame's scale arithmetic, the
// start-up task over a fake development server, the status dot, the menus,
// the log strip, the waiting states of the screen, and pictures.

#include "app/Harness/Workspaces/ProjectDevServer.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "app/Harness/Phone/PhoneStage.h"
#include "app/Views/PhonePanel/HarnessPhonePanel.h"
#include "app/Views/PhonePanel/PhoneFrameView.h"
#include "app/Views/PhonePanel/PhoneScreen.h"
#include "app/Style/SystemStyle.h"
#include "app/Web/WebController.h"
#include "app/Widgets/SymbolButton.h"
#include "tests/app/PreviewPanels/FakeDevServer.h"
#include "tests/app/Web/PageServer.h"
#include "tests/support/QueuedWork.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Takes over the menu and deletes it, so a caller passes one made for this call and must not touch
// it afterwards. Separators come back as dashes, which lets a test compare the grouping along with
// the entries.
QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
    delete menu;
    return texts;
}

// Triggers the entry whose text matches exactly, then deletes the menu. The action's handlers run
// inside trigger(), before the menu goes. A text that isn't in the menu does nothing and reports
// nothing, so a test has to check the effect it expects, or its absence.
void triggerEntry(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            action->trigger();
    delete menu;
}

// Looks for the button by its exact text among the descendants of root and skips those hidden
// within the window, such as a button on a view that isn't showing. The result is null when none
// matches, and a mouse click needs a real widget, so check it where the button might be absent.
QAbstractButton* screenButton(const QWidget* root, const QString& title)
{
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
        if (button->text() == title && button->isVisibleTo(root->window()))
            return button;
    return nullptr;
}

// Holds what a panel works on: the project, its stage with a fake server, and the two flags the
// panel reads and writes through its bindings. A panel gets the stage by reference and its
// callbacks capture the fixture, so the tests keep panels as locals, which go before these fields
// do. Tests set the server's fields first and open the panel afterwards, since its start-up task
// acts on what it finds.
struct PhonePanelTest : ::testing::Test {
    // Points into the server that was handed to the stage and owns nothing. It changes with each
    // makeStage call, and it must not be used once a test puts a stage with another server in
    // place.
    FakeDevServer* server = nullptr;
    std::unique_ptr<PhoneStage> stage;
    Project project;
    bool expanded = true;
    bool wide = false;
    // Addresses the panel asked to open in the browser, in order; no browser is started.
    std::vector<QString> browserOpens;

    void SetUp() override
    {
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("App");
        project.tint = TintColor::orange;
        makeStage(std::nullopt);
    }

    // Replaces the stage but keeps the project's id, so a second call shows what is stored for the
    // project. The raw pointer is taken before the move, which leaves the unique_ptr empty.
    void makeStage(const std::optional<QString>& lastStageAddress)
    {
        auto fake = std::make_unique<FakeDevServer>();
        server = fake.get();
        stage = std::make_unique<PhoneStage>(project.id, project.path, std::move(fake), lastStageAddress);
    }

    // Builds and shows a panel over the current stage and returns once its start-up is over. A
    // folded panel is recognised by its card and an unfolded one by its running pass timer, so the
    // wait ends in both cases.
    std::unique_ptr<HarnessPhonePanel> panel(QSize size = {420, 640})
    {
        auto made = std::make_unique<HarnessPhonePanel>(
            project, PanelBinding {[this] { return expanded; }, [this](bool v) { expanded = v; }},
            PanelBinding {[this] { return wide; }, [this](bool v) { wide = v; }}, *stage, [] { return new QWidget; },
            [this](const QString& address) { browserOpens.push_back(address); });
        made->resize(size);
        made->show();
        // The start-up task has run once the passes are due.
        EXPECT_TRUE(waitUntil([&] { return made->card() || made->passTimer().isActive(); }));
        return made;
    }
};

TEST(PhoneFrame, TheScaleFitsTheWellAndNeverPassesLifeSize)
{
    const PhoneDevice& pro = PhoneDevice::named(QStringLiteral("iphone-17-pro"));
    // A well this small no longer shrinks the phone: the scale is 120 / 898, about 0.1336,
    // although 100 / 898 would be 0.1114. The content is then 402 * 0.1336 = 53.7 points wide.
    const double small = PhoneFrame::fitScale({100, 100}, pro);
    EXPECT_NEAR(small, 0.1336, 1e-4);
    EXPECT_NEAR(small, 120.0 / 898, 1e-9);
    EXPECT_NEAR(PhoneFrame::contentSize(pro, small, true).width(), 53.7, 0.05);
    // A well of 450 by 922, which is the screen of 402 by 874 with 48 points more each way, gives
    // exactly life size. A well of 3000 points gives no more than that.
    EXPECT_EQ(PhoneFrame::fitScale({402 + 24 + 24, 874 + 24 + 24}, pro), 1.0);
    EXPECT_EQ(PhoneFrame::fitScale({3000, 3000}, pro), 1.0);
    EXPECT_EQ(PhoneFrame::contentSize(pro, 1, true).height(), 778);
    EXPECT_EQ(PhoneFrame::contentSize(pro, 1, false).height(), 874);
    EXPECT_EQ(PhoneDevice::named(QStringLiteral("no-such-phone")).id, QStringLiteral("iphone-17-pro"));
}

TEST(PhoneFrame, ThePageZoomTakesTheEnginesFloorAndTheDocumentTheRest)
{
    EXPECT_EQ(PhoneStage::zooms(1), std::make_pair(1.0, 1.0));
    EXPECT_EQ(PhoneStage::zooms(0.5), std::make_pair(0.5, 1.0));
    // The engine's zoom stops at 0.25 and the document's zoom makes up the difference: 0.1336 /
    // 0.25 = 0.5344, and the two multiplied give the scale asked for. At 0.5 the engine manages
    // alone, so the document stays at 1. At the other end the engine's share is capped at 3.
    const auto [engine, document] = PhoneStage::zooms(0.1336);
    EXPECT_EQ(engine, 0.25);
    EXPECT_NEAR(engine * document, 0.1336, 1e-9);
    EXPECT_EQ(PhoneStage::zooms(5).first, 3.0);
}

TEST_F(PhonePanelTest, TheZoomFollowsTheFrameOnlyForChangesOverAThousandth)
{
    auto view = panel({420, 640});
    EXPECT_NEAR(stage->scale(), PhoneFrame::fitScale(QSizeF(view->well()->size()), stage->device()), 1e-12);
    // The well is given its sizes, each fit known: every point of height moves the fit by about 0.0011.
    QWidget* well = view->well();
    // The width stays at 400 throughout, so the height alone decides the fit and the differences
    // below can be worked out.
    const auto fit = [&](int height) { return PhoneFrame::fitScale(QSizeF(400, height), stage->device()); };
    // Checks the starting point: if the first scale were already within a thousandth of the new
    // fit, the resize would rightly change nothing and the next check would fail for the wrong
    // reason.
    ASSERT_GT(std::abs(fit(400) - stage->scale()), 0.001);
    well->resize(400, 400);
    EXPECT_EQ(stage->scale(), fit(400));
    EXPECT_LT(stage->scale(), 1.0);
    // A point taller, against a zoom within a thousandth of the new fit: the zoom stays.
    stage->zoom(2); // away first: a change within a thousandth is itself ignored
    // Puts the zoom 0.0009 above the fit for 400. One point more of height raises the fit by about
    // 0.0011, which leaves a gap of 0.0002, and that is ignored. Three points raise it by 0.0033,
    // which leaves 0.0024, and that is followed.
    stage->zoom(fit(400) + 0.0009);
    ASSERT_LE(std::abs(fit(401) - stage->scale()), 0.001);
    well->resize(400, 401);
    EXPECT_EQ(stage->scale(), fit(400) + 0.0009);
    // Three points taller: past a thousandth, the zoom follows.
    ASSERT_GT(std::abs(fit(403) - stage->scale()), 0.001);
    well->resize(400, 403);
    EXPECT_EQ(stage->scale(), fit(403));
    // And the well the panel's own layout gives follows likewise.
    view->resize(420, 900);
    // The panel's layout may size the well after resize() returns, so the scale is compared with
    // the well's size of the moment until they agree.
    ASSERT_TRUE(waitUntil([&] {
        return std::abs(stage->scale() - PhoneFrame::fitScale(QSizeF(view->well()->size()), stage->device())) < 1e-12;
    }));
}

TEST_F(PhonePanelTest, AnIdleExpoProjectIsStartedOnceWhenThePanelOpens)
{
    server->fakeCommand = FakeDevServer::expo();
    auto view = panel();
    EXPECT_EQ(server->starts, 1);
    // The panel refers to the stage that the loop is about to replace, so it has to go first.
    view.reset();

    // Each row misses part of what an automatic start needs: a command that isn't Expo's, no
    // command at all, a server already starting, and one that failed. The last row means that
    // opening the panel doesn't retry a failure; that is left to the user.
    const struct {
        std::optional<DevCommand> command;
        DevServer::State state;
    } untouched[] = {
        {FakeDevServer::vite(), DevServer::State::idle()},
        {std::nullopt, DevServer::State::idle()},
        {FakeDevServer::expo(), DevServer::State::starting()},
        {FakeDevServer::expo(), DevServer::State::failed(QStringLiteral("It broke"))},
    };
    for (const auto& c : untouched) {
        makeStage(std::nullopt);
        server->fakeCommand = c.command;
        server->fakeState = c.state;
        auto other = panel();
        EXPECT_EQ(server->starts, 0);
    }

    // Folded, nothing starts.
    makeStage(std::nullopt);
    server->fakeCommand = FakeDevServer::expo();
    expanded = false;
    auto folded = panel();
    EXPECT_NE(folded->card(), nullptr);
    // Gives queued work a chance to run. Without it a start that was merely still waiting its turn
    // would pass as no start.
    QApplication::processEvents();
    EXPECT_EQ(server->starts, 0);
}

TEST_F(PhonePanelTest, ARunningServersAddressIsFollowedOnEveryPassUntilThePanelFolds)
{
    PageServer pages;
    pages.pages.insert(QStringLiteral("/"), "<title>App</title><body style='background:#123456'>Home</body>");
    pages.pages.insert(QStringLiteral("/two"), "<title>Two</title><body>Two</body>");
    ASSERT_TRUE(pages.listen());
    server->fakeCommand = FakeDevServer::vite();
    // The server is running before the panel opens, so the start-up task loads the page itself.
    // That is why the view and the address can be checked straight away, without waiting for a
    // tick.
    server->fakeState = DevServer::State::running(pages.address(QStringLiteral("/")));
    auto view = panel();
    EXPECT_EQ(view->passTimer().interval(), 2000);
    ASSERT_NE(stage->web(), nullptr);
    EXPECT_EQ(stage->address(), pages.address(QStringLiteral("/")));
    EXPECT_EQ(view->screen()->state(), PhoneScreen::State::page);
    ASSERT_TRUE(waitUntil([&] { return !stage->web()->isLoading() && stage->web()->pageTitle() == QStringLiteral("App"); }));
    // The page's colours reach the status bar on a pass.
    ASSERT_TRUE(waitUntil([&] {
        // Passes are made by hand here instead of waiting two seconds for each tick. A pass asks
        // the page for its colours and the answer arrives later, so one pass may not be enough and
        // the wait repeats it.
        view->pass();
        return stage->topTint() == QColor(0x12, 0x34, 0x56);
    }));

    // The server moves: the next tick follows it.
    server->set(DevServer::State::running(pages.address(QStringLiteral("/two"))));
    ASSERT_TRUE(waitUntil([&] { return stage->address() == pages.address(QStringLiteral("/two")); }));

    // Folded: no more passes.
    QTest::mouseClick(view->foldButton(), Qt::LeftButton);
    // The click reaches the fixture through the panel's binding, so the flag shows that the panel
    // wrote its state back as well as stopping its timer.
    EXPECT_FALSE(expanded);
    EXPECT_FALSE(view->passTimer().isActive());
}

TEST_F(PhonePanelTest, TheDotTellsTheServersState)
{
    const QPalette palette = QApplication::palette();
    // The external flag matters in the running rows, where it turns green into blue and changes
    // the wording. A starting or idle server names its command when it has one and falls back to a
    // general sentence when it has none. A failed one shows its own message unchanged.
    const struct {
        std::optional<DevCommand> command;
        DevServer::State state;
        bool external;
        TintColor colour;
        const char* help;
    } cases[] = {
        {FakeDevServer::vite(), DevServer::State::running(QStringLiteral("http://localhost:8081")), true, TintColor::blue,
         "Using the server already on http://localhost:8081"},
        {FakeDevServer::vite(), DevServer::State::running(QStringLiteral("http://localhost:5173")), false,
         TintColor::green, "Serving http://localhost:5173"},
        {std::nullopt, DevServer::State::starting(), false, TintColor::orange, "Starting the dev server…"},
        {FakeDevServer::vite(), DevServer::State::starting(), false, TintColor::orange, "Starting npm run dev…"},
        {FakeDevServer::vite(), DevServer::State::failed(QStringLiteral("Port 5173 is in use")), false, TintColor::red,
         "Port 5173 is in use"},
        {FakeDevServer::vite(), DevServer::State::idle(), false, TintColor::gray, "Not started — npm run dev"},
        {std::nullopt, DevServer::State::idle(), false, TintColor::gray, "Nothing in this project starts a web app"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.help);
        server->fakeCommand = c.command;
        server->fakeState = c.state;
        server->external = c.external;
        // Both functions work from the stage alone, so the table can be checked without building a
        // panel for each row.
        EXPECT_EQ(HarnessPhonePanel::statusHelp(*stage), QString::fromUtf8(c.help));
        const QColor colour = HarnessPhonePanel::statusColour(*stage, palette);
        // In the table gray just marks the idle rows. The colour expected for them is the
        // secondary label colour at 0.65 opacity, not the system's gray.
        if (c.colour == TintColor::gray)
            EXPECT_EQ(colour, withOpacity(labelColor(LabelLevel::secondary, palette), 0.65));
        else
            EXPECT_EQ(colour, systemColor(c.colour, palette));
    }
    server->fakeState = DevServer::State::running(QStringLiteral("http://localhost:8081"));
    server->external = true;
    auto view = panel();
    EXPECT_EQ(view->dot()->toolTip(), QStringLiteral("Using the server already on http://localhost:8081"));
}

TEST_F(PhonePanelTest, TheDeviceMenuListsTheDevicesWithACheckOnTheCurrentOne)
{
    auto view = panel();
    QMenu* menu = view->makeDeviceMenu();
    QStringList texts;
    QStringList symbols;
    for (QAction* action : menu->actions()) {
        // Each action carries its symbol's name as its data, so the check mark can be read without
        // comparing icons.
        texts << action->text();
        symbols << action->data().toString();
    }
    EXPECT_EQ(texts, (QStringList {"iPhone 17 Pro  ·  402×874", "iPhone 17 Pro Max  ·  440×956",
                                   "iPhone 16  ·  393×852", "iPhone 13  ·  390×844", "iPhone SE  ·  375×667"}));
    EXPECT_EQ(symbols, (QStringList {"checkmark", "iphone", "iphone", "iphone", "iphone"}));
    // Triggering the entry also deletes this menu, so the next check needs a new one. The mark
    // then sits on row 4, the iPhone SE, and row 0 has lost it.
    triggerEntry(menu, QStringLiteral("iPhone SE  ·  375×667"));
    EXPECT_EQ(stage->device().id, QStringLiteral("iphone-se"));
    EXPECT_EQ(view->devicePicker()->text(), QStringLiteral("iPhone SE"));
    EXPECT_EQ(view->devicePicker()->toolTip(), QStringLiteral("The device the page is laid out for"));
    QMenu* again = view->makeDeviceMenu();
    EXPECT_EQ(again->actions().at(4)->data().toString(), QStringLiteral("checkmark"));
    EXPECT_EQ(again->actions().at(0)->data().toString(), QStringLiteral("iphone"));
    delete again;

    // Kept for the project.
    makeStage(std::nullopt);
    // The new stage has the same project id and was never told the device, so it must have read
    // the stored one.
    EXPECT_EQ(stage->device().id, QStringLiteral("iphone-se"));
}

TEST_F(PhonePanelTest, TheMoreMenuOffersWhatTheServersStateAllows)
{
    server->fakeCommand = FakeDevServer::vite();
    server->fakeState = DevServer::State::running(QStringLiteral("http://localhost:5173"));
    auto view = panel();
    // With its own server running, the menu offers every group: the view's two switches, the
    // address's two entries, then restart and stop. Each menu below is made anew, so it reflects
    // the state at that moment.
    EXPECT_EQ(menuTexts(view->makeMoreMenu()),
              (QStringList {"Hide the status bar", "Show the server log", "—", "Open in the browser",
                            "Copy the address", "—", "Restart the server", "Stop the server"}));
    triggerEntry(view->makeMoreMenu(), QStringLiteral("Copy the address"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("http://localhost:5173"));
    triggerEntry(view->makeMoreMenu(), QStringLiteral("Open in the browser"));
    EXPECT_EQ(browserOpens, std::vector<QString> {QStringLiteral("http://localhost:5173")});
    triggerEntry(view->makeMoreMenu(), QStringLiteral("Restart the server"));
    EXPECT_EQ(server->restarts, 1);
    triggerEntry(view->makeMoreMenu(), QStringLiteral("Hide the status bar"));
    // The entry works as a switch: its text names what the next click will do, so it reads "Show"
    // as soon as the bar is hidden.
    EXPECT_FALSE(stage->showsChrome());
    EXPECT_EQ(menuTexts(view->makeMoreMenu()).first(), QStringLiteral("Show the status bar"));

    // An adopted server with a command: start only.
    server->external = true;
    EXPECT_EQ(menuTexts(view->makeMoreMenu()),
              (QStringList {"Show the status bar", "Show the server log", "—", "Open in the browser",
                            "Copy the address", "—", "Start the server"}));
    // The adopted server's menu has no such entry, so triggerEntry finds nothing to trigger and
    // the count stays at 0.
    triggerEntry(view->makeMoreMenu(), QStringLiteral("Stop the server"));
    EXPECT_EQ(server->stops, 0);

    // Idle without a command: neither start nor stop.
    server->fakeCommand.reset();
    server->set(DevServer::State::idle());
    // An idle server has no address to open or copy, so that group is empty. Both separators
    // remain and end up next to each other.
    EXPECT_EQ(menuTexts(view->makeMoreMenu()), (QStringList {"Show the status bar", "Show the server log", "—", "—"}));
}

TEST_F(PhonePanelTest, TheLogStripShowsTheLast120LinesAndScrollsToTheNewest)
{
    for (int line = 1; line <= 400; ++line)
        server->lines << QStringLiteral("line %1").arg(line);
    auto view = panel();
    EXPECT_EQ(view->logStrip(), nullptr);
    triggerEntry(view->makeMoreMenu(), QStringLiteral("Show the server log"));
    QListWidget* strip = view->logStrip();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->height(), 96);
    ASSERT_EQ(strip->count(), 120);
    EXPECT_EQ(strip->item(0)->text(), QStringLiteral("line 281"));
    // The number kept with a row is its place in the strip, from 0 to 119, and not its place in
    // the whole log.
    EXPECT_EQ(strip->item(0)->data(Qt::UserRole).toInt(), 0);
    EXPECT_EQ(strip->item(119)->text(), QStringLiteral("line 400"));
    EXPECT_EQ(strip->item(119)->data(Qt::UserRole).toInt(), 119);
    // Until the list is laid out the scroll bar's maximum can be 0, and then a value of 0 would
    // count as scrolled to the end. Waiting for a real range makes the next check mean something.
    ASSERT_TRUE(waitUntil([&] { return strip->verticalScrollBar()->maximum() > 0; }));
    EXPECT_EQ(strip->verticalScrollBar()->value(), strip->verticalScrollBar()->maximum());
    EXPECT_EQ(menuTexts(view->makeMoreMenu()).at(1), QStringLiteral("Hide the server log"));
    saveWidgetPictures(*view, QStringLiteral("phone-panel-log"));
    triggerEntry(view->makeMoreMenu(), QStringLiteral("Hide the server log"));
    EXPECT_EQ(view->logStrip(), nullptr);
}

TEST_F(PhonePanelTest, AFailureWithAFixOffersItToCopy)
{
    server->fakeCommand = FakeDevServer::expo();
    server->fakeState = DevServer::State::failed(QStringLiteral("CommandError: react-native-web is missing"));
    server->fakeFix = QStringLiteral("npx expo install react-dom react-native-web @expo/metro-runtime");
    auto view = panel();
    PhoneScreen* screen = view->screen();
    EXPECT_EQ(screen->state(), PhoneScreen::State::fixOffered);
    // With a known remedy the screen shows three texts in this order: the server's message, what
    // it means, and the command to run.
    EXPECT_EQ(screen->texts(),
              (QStringList {"CommandError: react-native-web is missing",
                            "Expo needs the web packages before it can serve this app in a browser.", *server->fakeFix}));
    QAbstractButton* copy = screenButton(screen, QStringLiteral("Copy"));
    ASSERT_NE(copy, nullptr);
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), *server->fakeFix);
    saveWidgetPictures(*view, QStringLiteral("phone-panel-fix"));
    QTest::mouseClick(screenButton(screen, QStringLiteral("Try again")), Qt::LeftButton);
    // A count of exactly one covers two things: the button starts the server, and opening the
    // panel on a failed Expo server had not already done so.
    EXPECT_EQ(server->starts, 1);
}

TEST_F(PhonePanelTest, AFailureWithoutAFixStopsWithTheMessageCutAfterThreeLines)
{
    server->fakeCommand = FakeDevServer::vite();
    server->fakeState = DevServer::State::failed(QStringLiteral("one\ntwo\nthree\nfour\nfive"));
    auto view = panel();
    EXPECT_EQ(view->screen()->state(), PhoneScreen::State::stopped);
    // Of five lines the first three are kept, and the ellipsis is joined to the third instead of
    // taking a line of its own.
    EXPECT_EQ(view->screen()->texts(), (QStringList {"The server stopped", "one\ntwo\nthree…"}));
    ASSERT_NE(screenButton(view->screen(), QStringLiteral("Try again")), nullptr);
}

TEST_F(PhonePanelTest, StartingReadyAndNoWebAppWaitingStates)
{
    server->fakeState = DevServer::State::starting();
    auto view = panel();
    // Before the server has printed anything the second text is there but empty; afterwards it
    // holds the log's line.
    EXPECT_EQ(view->screen()->texts(), (QStringList {"Starting the server…", ""}));
    server->lines = {QStringLiteral("Bundling 42%")};
    server->set(DevServer::State::starting());
    EXPECT_EQ(view->screen()->texts(), (QStringList {"Starting the server…", "Bundling 42%"}));
    saveWidgetPictures(*view, QStringLiteral("phone-panel-starting"));

    // A command with an idle server gives the Start button, with the command as the screen's one
    // text. The panel doesn't start this project by itself, as it isn't an Expo app, so the one
    // start counted below comes from the click.
    server->fakeCommand = FakeDevServer::vite();
    server->set(DevServer::State::idle());
    EXPECT_EQ(view->screen()->state(), PhoneScreen::State::readyToStart);
    EXPECT_EQ(view->screen()->texts(), QStringList {"npm run dev"});
    QTest::mouseClick(screenButton(view->screen(), QStringLiteral("Start")), Qt::LeftButton);
    EXPECT_EQ(server->starts, 1);
}

TEST_F(PhonePanelTest, NoWebAppOffersTheStagesLastAddressAndGoLoadsTheTypedOne)
{
    PageServer pages;
    pages.pages.insert(QStringLiteral("/typed"), "<title>Typed</title>");
    ASSERT_TRUE(pages.listen());
    // The last address is given to the stage when it is made, and the screen offers it in the
    // field without loading it.
    makeStage(QStringLiteral("http://localhost:3000/last"));
    auto view = panel();
    PhoneScreen* screen = view->screen();
    EXPECT_EQ(screen->state(), PhoneScreen::State::noWebApp);
    EXPECT_EQ(screen->texts().first(), QStringLiteral("No web app here"));
    ASSERT_NE(screen->addressField(), nullptr);
    EXPECT_EQ(screen->addressField()->text(), QStringLiteral("http://localhost:3000/last"));
    EXPECT_EQ(screen->addressField()->placeholderText(), QStringLiteral("localhost:3000"));
    saveWidgetPictures(*view, QStringLiteral("phone-panel-no-web-app"));

    screen->addressField()->selectAll();
    // Typing replaces the selected text, so the field holds two spaces. A blank address makes no
    // web view and leaves the screen as it was.
    QTest::keyClicks(screen->addressField(), QStringLiteral("  "));
    QTest::keyClick(screen->addressField(), Qt::Key_Return);
    EXPECT_EQ(stage->web(), nullptr);
    EXPECT_EQ(screen->state(), PhoneScreen::State::noWebApp);

    screen->addressField()->selectAll();
    QTest::keyClicks(screen->addressField(), pages.address(QStringLiteral("/typed")));
    QTest::mouseClick(screenButton(screen, QStringLiteral("Go")), Qt::LeftButton);
    // The view and the address are there as soon as the click returns; the page's title comes
    // later, with the load.
    ASSERT_NE(stage->web(), nullptr);
    EXPECT_EQ(stage->address(), pages.address(QStringLiteral("/typed")));
    EXPECT_EQ(screen->state(), PhoneScreen::State::page);
    ASSERT_TRUE(waitUntil([&] { return stage->web()->pageTitle() == QStringLiteral("Typed"); }));
}

// Return ends in the field's own signal, which the page then replaces with the field's whole view.
TEST_F(PhonePanelTest, ReturnInTheAddressFieldLoadsTheTypedAddress)
{
    PageServer pages;
    pages.pages.insert(QStringLiteral("/typed"), "<title>Typed</title>");
    ASSERT_TRUE(pages.listen());
    makeStage(std::nullopt);
    auto view = panel();
    PhoneScreen* screen = view->screen();
    ASSERT_NE(screen->addressField(), nullptr);
    screen->addressField()->selectAll();
    QTest::keyClicks(screen->addressField(), pages.address(QStringLiteral("/typed")));
    QTest::keyClick(screen->addressField(), Qt::Key_Return);
    ASSERT_NE(stage->web(), nullptr);
    EXPECT_EQ(screen->state(), PhoneScreen::State::page);
    // The screen object stays and just its content is swapped, so the screen pointer is still
    // good, while a pointer to the old field would not be.
    EXPECT_EQ(screen->addressField(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return stage->web()->pageTitle() == QStringLiteral("Typed"); }));
}

TEST_F(PhonePanelTest, WideHidesTheFoldButtonAndPictures)
{
    server->fakeCommand = FakeDevServer::vite();
    auto view = panel({360, 560});
    EXPECT_EQ(view->wideButton()->toolTip(), QStringLiteral("Give the phone most of the pane — life size, if it fits"));
    saveWidgetPictures(*view, QStringLiteral("phone-panel-ready"));
    // The first panel has been built by now, so the flag is meant for a second one, which reads it
    // as it is made and leaves out the fold button.
    wide = true;
    auto wideView = panel({700, 980});
    EXPECT_EQ(wideView->foldButton(), nullptr);
    EXPECT_EQ(wideView->wideButton()->toolTip(), QStringLiteral("Give the width back to the conversation"));
    saveWidgetPictures(*wideView, QStringLiteral("phone-panel-wide"));
}

TEST_F(PhonePanelTest, AnExpoServerAlreadyAnsweringIsAdoptedBlueAndFollowed)
{
    PageServer metro;
    metro.pages.insert(QStringLiteral("/"), "<html><head><title>Metro</title></head><body>app</body></html>");
    ASSERT_TRUE(metro.listen());
    const QString address = QStringLiteral("http://localhost:%1").arg(metro.server->port());
    // An Expo app served by something else, as the agents' phone command finds it.
    QTemporaryDir app;
    QFile package(app.filePath(QStringLiteral("package.json")));
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.write(R"({"dependencies": {"expo": "~51"}})");
    package.close();
    // This test uses the real project server instead of the fake, shared between the stage and the
    // test so that its state can be read directly. The fixture's own server pointer is of no use
    // once the stage is replaced below.
    auto own = std::make_shared<ProjectDevServer>(project.id, app.path(),
                                                  LocalHost::sharedHost());
    ProjectDevServer& adopted = *own;
    adopted.adopt(address);
    stage = std::make_unique<PhoneStage>(project.id, project.path, own, std::nullopt);
    auto view = panel();
    // Adopting an address doesn't make the server count as running at once, so the test waits for
    // the state before it reads the external flag.
    ASSERT_TRUE(waitUntil([&] { return adopted.state().kind == DevServer::State::Kind::running; }));
    EXPECT_TRUE(adopted.isExternal());
    ASSERT_TRUE(waitUntil(
        [&] { return view->dot()->toolTip() == QStringLiteral("Using the server already on ") + address; }));
    EXPECT_EQ(HarnessPhonePanel::statusColour(*stage, QApplication::palette()),
              systemColor(TintColor::blue, QApplication::palette()));
    // Start is offered once the search of the project's files has found the command.
    ASSERT_TRUE(waitUntil([&] { return adopted.command().has_value(); }));
    EXPECT_EQ(menuTexts(view->makeMoreMenu()),
              (QStringList {"Hide the status bar", "Show the server log", "—", "Open in the browser",
                            "Copy the address", "—", "Start the server"}));
    // The view is null until a pass has followed the address, so it is checked before its title is
    // read.
    ASSERT_TRUE(waitUntil([&] { return stage->web() && stage->web()->pageTitle() == QStringLiteral("Metro"); }));
    EXPECT_EQ(stage->address(), address);
    saveWidgetPictures(*view, QStringLiteral("phone-panel-adopted"));
}

// The search of the project's files answers off this thread: the start-up task starts an Expo app's idle
// server once the search has found the app, not on what is known as the panel opens.
TEST_F(PhonePanelTest, AnExpoAppsServerStartsOnceTheSearchOfItsFilesHasFoundIt)
{
    QTemporaryDir app;
    QFile package(app.filePath(QStringLiteral("package.json")));
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.write(R"({"dependencies": {"expo": "~51"}})");
    package.close();
    // A login shell that answers the PATH probe and runs nothing else.
    QFile shell(app.filePath(QStringLiteral("login-shell")));
    ASSERT_TRUE(shell.open(QIODevice::WriteOnly));
    // Called with -lic, the script hands its second argument to /bin/sh, which answers the probe.
    // Any other call leaves a file named started in the working folder and then sleeps. With exec
    // the sleep takes over the shell's own process, so stopping that process leaves no child
    // behind.
    shell.write("#!/bin/sh\n[ \"$1\" = -lic ] && exec /bin/sh -c \"$2\"\ntouch started\nexec sleep infinity\n");
    shell.close();
    shell.setPermissions(shell.permissions() | QFileDevice::ExeOwner);
    const QByteArray shellBefore = qgetenv("SHELL");
    qputenv("SHELL", QFile::encodeName(shell.fileName()));
    // Scope guards run in the reverse order of their declaration. The server is therefore stopped
    // first, then SHELL is put back, and the temporary folder is removed last.
    const auto restore = qScopeGuard([&] { qputenv("SHELL", shellBefore); });
    auto own = std::make_shared<ProjectDevServer>(project.id, app.path(),
                                                  LocalHost::sharedHost());
    // Stopped once what it started runs, so nothing of it is left to end after the test.
    const auto stopped = qScopeGuard([&] {
        EXPECT_TRUE(waitUntil([&] { return QFile::exists(app.filePath(QStringLiteral("started"))); }));
        EXPECT_TRUE(waitForQueuedCalls());
        own->stop();
        EXPECT_TRUE(waitUntil([&] { return own->state().kind == DevServer::State::Kind::idle; }));
    });

    // Occupies the pool that the file search needs, so the search can't answer before the test
    // lets it. It has to be in place before the panel opens.
    std::optional<ThreadPoolHold> held(std::in_place, HostFiles::waitingPool());
    stage = std::make_unique<PhoneStage>(project.id, project.path, own, std::nullopt);
    auto view = panel();
    // The start-up task has had its turn after this, so an idle server means that the task found
    // no command, not that it hasn't run.
    ASSERT_TRUE(waitForQueuedCalls());
    EXPECT_EQ(own->state(), DevServer::State::idle()) << "nothing is known of the project yet";
    ASSERT_TRUE(held->release());
    held.reset();
    ASSERT_TRUE(waitUntil([&] { return own->state().kind == DevServer::State::Kind::starting; }));
    EXPECT_TRUE(own->command() && own->command()->isExpo);
}

} // namespace
