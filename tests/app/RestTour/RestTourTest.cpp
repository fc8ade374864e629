// Every surface of the program at rest, as a person reaches them one after
// another: the built program under a virtual display, a project with a
// finished conversation, developer features on. Each surface is reached by
// keys and clicks, waited for through its own note, and then left alone:
// what the program still does meanwhile is read from its CPU time, which is
// work done and holds on a busy machine, and from the paints it notes.
// The tour goes round twice: once from the start, and again after the
// Browser section, a pinned web app and the project's browser panel have
// each been shown and left, since a window that once held a web page may
// draw every later repaint at a higher cost. Each round is three walks of a
// few minutes, each in a program of its own, so that they run beside each
// other and beside the rest of the suite: the conversation with its panels
// and tabs, the settings window's panes, the sections and the application
// menu's windows. A running turn after web views, and the lobby and the
// pages before, are measured once more with the desktop's accessibility bus
// on, as a screen reader has it.

#include "tests/app/EndToEnd/EndToEndFixture.h"
#include "tests/app/Web/PageServer.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

using namespace mirovanti;

namespace {

// A surface at rest uses less than this in a measured window.
constexpr double restBudget = 0.05;
// The meeting lobby's illustration moves its dot and breathes its orb for as long as it shows, 20 frames a
// second on a clock of its own. A frame copies pictures made once per size (the dot's sprite, the orb's
// square at each pixel of its breath) into the dot's rectangle and the orb's, in one paint. At the display's
// rate the toolkit's own cost of a frame alone (the timer's wake-up, the repaint's bookkeeping, the flush)
// was about 0.045 s per 3 s, and the lobby took 0.066 to 0.078 s on a busy machine. Its paints stay near the
// frames' count: a repaint of the whole card, or of what lies under it, shows there first.
constexpr long long lobbyPaints = 90;
// Beside a web page the window composites whole in software GL on every repaint, however small (0.03 to
// 0.05 s each): the machine's readouts, the one thing that still changes there at rest, take a sample at
// most every 10 s there. A page's row is measured once the page has loaded and drawn, and holds to the rest
// budget: the browser panel and a pinned web app took 0.01 to 0.03 s on a busy machine (0.04 to 0.07
// while the readouts repainted with each 2 s sample).

// The open section wheel reads the pointer's place 60 times a second, a round trip to the X server each
// time, though it draws nothing while the pointer rests: 0.02 to 0.05 s on a busy machine.
constexpr double wheelBudget = 0.15;
// A turn in progress: its working indicators (the project's mark in the sidebar, the line and mark of the
// conversation, the ring round the send button) move at 12 frames a second on one clock of their own, each
// repainting its own rectangle and what lies under it there, about 550 paints a second; the caret blinks in
// the message box just used. 0.05 to 0.11 s per 3 s on a busy machine, before and after web views: mostly
// the repaint up the window's widget tree at each frame, and the turn's first rows coming in. It was 0.07
// to 0.16 while the toolkit's animation timer woke at the display's rate for the indicators, the ring
// stroked its gradient anew at every frame over the painter's threads and the send button under it made
// its symbol from the file at every repaint (bench/AppWorkingIndicatorFrame: a tenth of that frame's cost
// is left); at display rate with the whole list repainted it was 0.6 to 1.1, after a web view 5.5.
constexpr double runningTurnBudget = 0.15;
// How long the fake engine holds its tool call: the turn runs that long after the message reached it.
constexpr int heldToolCallSeconds = 20;
// The working indicators paint at least this often per 3 s while a turn runs, each of them: their clock
// ticks 12 times a second, and one that stopped would rest as well as any surface.
constexpr long long runningTurnIndicatorPaints = 9;
// The project's mark in the sidebar and the conversation's, and the ring round the send button.
constexpr const char* runningTurnIndicators[] = { "mirovanti::ActivityMarkView", "mirovanti::WorkingRing" };
// Every figure is per 3 s of rest; measuring 5 s and scaling keeps a busy machine's stray burst from
// deciding a figure of a few hundredths. The second round measures 3 s.
constexpr std::chrono::seconds measuredInRound[] = { std::chrono::seconds(5), std::chrono::seconds(3) };

// What one part of the tour visits.
enum class Walk { conversation, settingsPanes, sectionsAndWindows, runningTurnWithAccessibility, lobbyAndPagesWithAccessibility };

struct Reading {
    int round = 0; // 0 before any web view, 1 after
    QString surface;
    double cpuSeconds = -1;
    long long paints = -1;
    double budget = restBudget;
    long long paintBudget = -1; // none
    QString painted; // the classes painted in the window's last second
    std::map<QString, long long> indicatorPaints; // each working indicator's class: its paints in the window
    long long indicatorFloor = -1; // none

    bool within() const
    {
        return cpuSeconds <= budget && (paintBudget < 0 || paints <= paintBudget) && indicatorsMissing().isEmpty();
    }
    // The turn's indicators that painted less than their floor, with their paints.
    QString indicatorsMissing() const
    {
        QStringList missing;
        if (indicatorFloor >= 0)
            for (const char* indicator : runningTurnIndicators) {
                const auto paintsOf = indicatorPaints.find(QLatin1String(indicator));
                const long long count = paintsOf == indicatorPaints.end() ? 0 : paintsOf->second;
                if (count < indicatorFloor)
                    missing << QStringLiteral("%1 \u00d7%2").arg(QLatin1String(indicator)).arg(count);
            }
        return missing.join(QStringLiteral(", "));
    }
};

class RestTour : public test::EndToEndFixture {
protected:
    // The program's CPU time, to the nanosecond: its clock counts its threads that already ended too, which
    // a sum over the live ones would lose (a worker thread ending in the window read as less than nothing),
    // and a budget of a few clock ticks is not decided by a tick of rounding.
    double programCpuSeconds() const
    {
        clockid_t clock {};
        timespec now {};
        if (clock_getcpuclockid(pid_t(program->pid()), &clock) != 0 || clock_gettime(clock, &now) != 0)
            return 0;
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    }

    long long paintsNoted() const { return note(QStringLiteral("paints")).toLongLong(); }

    // Each working indicator's class and its paints since the start ("WorkingRing ×120, ...").
    std::map<QString, long long> indicatorPaintsNoted() const
    {
        std::map<QString, long long> paints;
        for (const QString& entry : note(QStringLiteral("indicatorPaints")).split(QStringLiteral(", "), Qt::SkipEmptyParts))
            paints[entry.section(QStringLiteral(" \u00d7"), 0, 0)] = entry.section(QStringLiteral(" \u00d7"), 1).toLongLong();
        return paints;
    }

    // The program has stopped painting: its paint count, noted at most once a
    // second while paints come, stays put over two notes' time. A surface that
    // never stops is measured as it is after a while, and fails there.
    void settle()
    {
        long long seen = paintsNoted();
        // A text caret blinks until 10 s after the last key or click: a surface reached by keys rests after it.
        for (int round = 0; round < 10; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1200));
            const long long now = paintsNoted();
            if (now == seen)
                return;
            seen = now;
        }
    }

    // The program's CPU time and paints over one measured window, per 3 s.
    void measure(Reading& reading) const
    {
        const std::chrono::seconds measured = measuredInRound[reading.round];
        const double perFigure = 3.0 / double(measured.count());
        const long long paints = paintsNoted();
        const std::map<QString, long long> indicators = indicatorPaintsNoted();
        const double cpuSeconds = programCpuSeconds();
        // A measurement over a span of time, not a wait for something to happen.
        std::this_thread::sleep_for(measured);
        reading.cpuSeconds = (programCpuSeconds() - cpuSeconds) * perFigure;
        reading.paints = std::llround(double(paintsNoted() - paints) * perFigure);
        reading.painted = reading.paints > 0 ? note(QStringLiteral("paintedClasses")) : QString();
        reading.indicatorPaints.clear();
        for (const auto& [indicator, count] : indicatorPaintsNoted()) {
            const auto before = indicators.find(indicator);
            reading.indicatorPaints[indicator]
                = std::llround(double(count - (before == indicators.end() ? 0 : before->second)) * perFigure);
        }
    }

    // Reaches the surface, lets it settle, and measures the program over the window.
    // The pointer then rests at `pointer` on the screen, by default on the main window's top left
    // corner, where it hovers nothing.
    void visit(const QString& surface, const std::function<bool()>& reach, double budget = restBudget,
        const QString& pointer = {}, long long paintBudget = -1)
    {
        Reading reading { round, surface };
        reading.budget = budget;
        reading.paintBudget = paintBudget;
        reading.indicatorFloor = turnRuns ? runningTurnIndicatorPaints : -1;
        if (!reach()) {
            ADD_FAILURE() << surface.toStdString() << " was not reached; notes:\n" << contextLog().toStdString();
            readings.push_back(reading);
            return;
        }
        if (pointer.isEmpty()) {
            findWindow();
            tool({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("2"),
                QStringLiteral("2") });
        } else {
            tool({ QStringLiteral("mousemove"), pointer.section(u',', 0, 0), pointer.section(u',', 1, 1) });
        }
        // A running turn never settles: it is measured while it runs.
        if (!turnRuns)
            settle();
        measure(reading);
        // Work of a moment that is not the surface's own (a machine sample, a save, a neighbour's burst on
        // a busy machine, the web engine's first page still being finished there) may fall into a window;
        // a surface that does not rest is over in every one.
        for (int again = 0; again < 2 && !reading.within(); ++again) {
            std::fprintf(stderr, "%d %-34s %8.3f CPU-s %6lld paints, measured again\n", round + 1,
                qPrintable(surface), reading.cpuSeconds, reading.paints);
            Reading next = reading;
            if (!turnRuns && again > 0)
                settle();
            measure(next);
            if (next.within() || next.cpuSeconds < reading.cpuSeconds)
                reading = next;
        }
        readings.push_back(reading);
        std::fprintf(stderr, "%d %-34s %8.3f CPU-s %6lld paints  %s\n", round + 1, qPrintable(surface),
            reading.cpuSeconds, reading.paints, qPrintable(reading.painted));
        const char* when = round ? " (after web views)" : " (before any web view)";
        // What the program showed then says what kept it busy: a page loading, a sheet left open.
        EXPECT_LE(reading.cpuSeconds, budget)
            << surface.toStdString() << when << " used " << reading.cpuSeconds << " CPU-s per 3 s at rest, with "
            << reading.paints << " paints: " << reading.painted.toStdString() << "\nnotes:\n"
            << contextLog().toStdString();
        if (paintBudget >= 0)
            EXPECT_LE(reading.paints, paintBudget) << surface.toStdString() << when << " painted " << reading.paints
                                                   << " times per 3 s at rest: " << reading.painted.toStdString();
        EXPECT_EQ(reading.indicatorsMissing(), QString())
            << surface.toStdString() << when << ": these working indicators painted less than "
            << reading.indicatorFloor << " times per 3 s; the window painted " << reading.painted.toStdString();
    }

    bool noteIs(const char* key, const char* value) const { return note(QLatin1String(key)) == QLatin1String(value); }
    bool noted(const char* key) const { return !note(QLatin1String(key)).isEmpty(); }

    // A key chord until the condition holds: a chord before the window had the keyboard went nowhere.
    bool keysUntil(const QString& chord, const std::function<bool()>& condition)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            focusWindow();
            keys(chord);
            if (test::waitUntil(condition, 10000))
                return true;
        }
        return false;
    }

    // Clicks the noted control until the condition holds, a few times: the tour goes on past a surface it
    // cannot reach, and says so.
    bool clickUntil(const QString& key, const std::function<bool()>& condition)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (clickPlace(key).isEmpty())
                return false;
            if (test::waitUntil(condition, 10000))
                return true;
        }
        return false;
    }

    bool showRail()
    {
        return note(QStringLiteral("control.rail.launcher")).contains(u',')
            || clickUntil(QStringLiteral("control.hideSidebar"),
                [&] { return note(QStringLiteral("control.rail.launcher")).contains(u','); });
    }

    bool section(const QString& key, const QString& value)
    {
        return showRail()
            && clickUntil(key, [&] { return note(QStringLiteral("section")) == value; });
    }

    // A pane of the settings window, by its row.
    bool settingsPane(const QString& pane)
    {
        if (!settingsOpen) {
            if (!keysUntil(QStringLiteral("ctrl+comma"), [&] { return note(QStringLiteral("settingsRow.account")).contains(u','); }))
                return false;
            settingsOpen = true;
        }
        const QString before = note(QStringLiteral("settingsPane"));
        const QString row = QStringLiteral("settingsRow.") + pane;
        return clickUntil(row, [&] { return note(QStringLiteral("settingsPane")) != before; })
            || note(QStringLiteral("settingsPane")) == before; // the pane shown at opening
    }

    // Each surface of this part with its figures; a running turn's with its indicators' paints.
    void printTable() const
    {
        std::fprintf(stderr, "\n%-34s %8s %8s %8s  %s\n", round ? "surface, after web views" : "surface, before any web view",
            "CPU-s", "paints", "budget", "indicators");
        for (const Reading& reading : readings) {
            QStringList indicators;
            for (const auto& [indicator, count] : reading.indicatorPaints)
                indicators << QStringLiteral("%1 \u00d7%2").arg(indicator).arg(count);
            std::fprintf(stderr, "%-34s %8.3f %8lld %8.3f  %s\n", qPrintable(reading.surface), reading.cpuSeconds,
                reading.paints, reading.budget, reading.indicatorFloor >= 0 ? qPrintable(indicators.join(u' ')) : "");
        }
    }

    // A message sent in the conversation, and the turn it starts measured while the engine holds its
    // tool call; then the turn's end.
    void runningTurn(const QString& message)
    {
        turnRuns = true;
        visit(QStringLiteral("Work: a running turn"), [&] {
            // The window is made anew once a page has left it.
            findWindow();
            sendMessage(message);
            return test::waitUntil([&] { return engineHeard(message); })
                && test::waitUntil([&] { return note(QStringLiteral("transcriptShown")).contains(message); });
        }, runningTurnBudget);
        turnRuns = false;
        ASSERT_NO_FATAL_FAILURE(turnEnded(message));
    }

    // The reply shown after this message, not an earlier turn's.
    void turnEnded(const QString& message)
    {
        ASSERT_TRUE(test::waitUntil(
            [&] {
                const QString shown = note(QStringLiteral("transcriptShown"));
                const qsizetype sent = shown.lastIndexOf(message);
                return sent >= 0 && shown.indexOf(QLatin1String(test::fakeReply), sent) > sent
                    && note(QStringLiteral("transcript")) == QLatin1String(test::fakeReply);
            },
            (heldSeconds + 40) * 1000))
            << contextLog().toStdString();
    }

    // The fake engine has read a message of the person's.
    bool engineHeard(const QString& message) const
    {
        QFile log(home.filePath(QStringLiteral("engine.log")));
        return log.open(QIODevice::ReadOnly)
            && log.readAll().contains(message.toUtf8());
    }

    // The program started on the tour's home, its window wide enough for the session pane's columns
    // beside the conversation, and one part of the tour walked in the round.
    void tour(int inRound, Walk walk);
    // The Browser section, the pinned web app and the project's browser panel, each shown and left.
    void showWebViews();
    bool browserPanelOpen() const { return note(QStringLiteral("panels")).contains(QLatin1String("browser")); }
    // The project's browser panel shows its page, loaded.
    bool shopShown() const
    {
        const QString page = note(QStringLiteral("browserPage"));
        return page.startsWith(QLatin1String("Shop home | ")) && !page.contains(QLatin1String("| loading"));
    }
    // The Browser section's page has ended its load, loaded or failed.
    bool newsShown() const
    {
        const QString page = note(QStringLiteral("browserPage"));
        return (page.startsWith(QLatin1String("Loopback news | ")) || page.contains(QLatin1String("| failed")))
            && !page.contains(QLatin1String("| loading"));
    }
    // The pinned web app's section, reached through the rail, shows its page.
    bool pinnedAppShown()
    {
        return section(QStringLiteral("control.rail.app:") + mailID, QStringLiteral("app:") + mailID)
            && test::waitUntil([&] { return note(QStringLiteral("pinnedApp")).startsWith(QLatin1String("Team Mail")); })
            && test::waitUntil([&] { return noteIs("pinnedApp.drawn", "Team Mail"); });
    }
    // The project's browser panel's page has loaded and drawn.
    bool shopDrawn() const
    {
        return shopShown() && note(QStringLiteral("browserPage.drawn")) == QLatin1String("Shop home");
    }
    void visitLobby()
    {
        visit(QStringLiteral("tab Meet (the lobby)"), [&] {
            return clickUntil(QStringLiteral("place.workTab.Meet"), [&] { return noted("meetLobby"); });
        }, restBudget, {}, lobbyPaints);
    }
    // The conversation's panels and the project's tabs, from a running turn on.
    void conversation();
    // The lobby, the project's browser panel and a pinned web app.
    void lobbyAndPages();
    // The settings window's every pane, the hidden ones too.
    void settingsPanes();
    // The sections, and the windows of the application menu.
    void sectionsAndWindows();

    std::vector<Reading> readings;
    int round = 0;
    // How long the fake engine holds its tool call; a part that measures no running turn has it answered at once.
    int heldSeconds = heldToolCallSeconds;
    bool turnRuns = false;
    bool settingsOpen = false;
    test::PageServer pages;
    const QString mailID = QStringLiteral("5C4F0E52-8C0B-4A8D-9E51-2B0C1A6B7D3E");
};

} // namespace

TEST_F(RestTour, TheConversationRestsBeforeAnyWebView)
{
    tour(0, Walk::conversation);
}

TEST_F(RestTour, TheSettingsPanesRestBeforeAnyWebView)
{
    tour(0, Walk::settingsPanes);
}

TEST_F(RestTour, TheSectionsAndWindowsRestBeforeAnyWebView)
{
    tour(0, Walk::sectionsAndWindows);
}

TEST_F(RestTour, TheConversationRestsAfterWebViews)
{
    tour(1, Walk::conversation);
}

TEST_F(RestTour, TheSettingsPanesRestAfterWebViews)
{
    tour(1, Walk::settingsPanes);
}

TEST_F(RestTour, TheSectionsAndWindowsRestAfterWebViews)
{
    tour(1, Walk::sectionsAndWindows);
}

// A screen reader turns the desktop's accessibility bus on: a page out of sight leaves the window then too.
TEST_F(RestTour, ARunningTurnAfterWebViewsCostsAsMuchWithAccessibilityOn)
{
    tour(1, Walk::runningTurnWithAccessibility);
}

// The surfaces that move or sit beside a page, with the accessibility bus on: nothing of the lobby's motion
// or of a page's window goes through the bridge at rest.
TEST_F(RestTour, TheLobbyAndThePagesRestWithAccessibilityOn)
{
    tour(0, Walk::lobbyAndPagesWithAccessibility);
}

void RestTour::tour(int inRound, Walk walk)
{
    round = inRound;
    const bool accessible = walk == Walk::runningTurnWithAccessibility || walk == Walk::lobbyAndPagesWithAccessibility;
    if (walk != Walk::conversation && walk != Walk::runningTurnWithAccessibility)
        heldSeconds = 0;
    if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
        SKIP_MISSING("gnome-keyring-daemon is needed (scripts/install-deps installs it)");
    if (accessible)
        ASSERT_NO_FATAL_FAILURE(turnAccessibilityOn());
    else
        ASSERT_FALSE(startSecretService().isEmpty());
    extraEnvironment.insert(QStringLiteral("MIROVANTI_NOTE_PAINTS"), QStringLiteral("1"));

    pages.pages.insert(QStringLiteral("/mail"), "<body style='margin: 0'><h1>Team Mail</h1><p>Two new.</p></body>");
    // The Browser section's first tab, on this machine: a page elsewhere may load slowly, fail, or never end.
    pages.pages.insert(
        QStringLiteral("/news"), "<title>Loopback news</title><body style='margin: 0'><h1>News</h1></body>");
    // The project's browser shows a page of its own: at the default localhost:3000 the tour would meet
    // whatever another program serves there, and a failed load gives no sign that it has ended.
    pages.pages.insert(
        QStringLiteral("/shop"), "<title>Shop home</title><body style='margin: 0'><h1>Shop</h1></body>");
    ASSERT_TRUE(pages.listen());
    const QString newsAddress = pages.address(QStringLiteral("/news"));
    ASSERT_NO_FATAL_FAILURE(setDefault("globalBrowserTabs",
        Json::object({ { "tabs", Json::array({ { { "address", newsAddress.toStdString() }, { "isPrivate", false } } }) } })
            .dump()));
    const Json apps = Json::array({ { { "id", mailID.toStdString() }, { "name", "Team Mail" },
        { "address", pages.address(QStringLiteral("/mail")).toStdString() }, { "tint", "blue" } } });
    ASSERT_NO_FATAL_FAILURE(
        setDefault("customWebApps", { { "$data", QByteArray::fromStdString(apps.dump()).toBase64().toStdString() } }));
    ASSERT_NO_FATAL_FAILURE(
        setDefault("pinnedSections", Json::array({ "work", "browser", "brisenta", ("app:" + mailID).toStdString() })));
    ASSERT_NO_FATAL_FAILURE(setDefault("mirovanti.devFeatures", true));
    skipEngineSetup();
    seedProject(QStringLiteral("Atlas"), pages.address(QStringLiteral("/shop")));
    // Every message is answered after a tool call the engine holds, so a turn runs long enough to be measured.
    QFile scenario(home.filePath(QStringLiteral("scenario.json")));
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly | QIODevice::Truncate));
    scenario.write(QByteArray(R"({"claude":{"onUser":[
        {"stdout":{"type":"user","message":{"role":"user","content":"{content}"}}},
        {"stdout":{"type":"assistant","message":{"id":"m1","role":"assistant","content":[
            {"type":"tool_use","id":"toolu_1","name":"Bash","input":{"command":"make","description":"Build"}}]}}},
        {"sleep":HELD},
        {"stdout":{"type":"user","message":{"role":"user","content":[
            {"type":"tool_result","tool_use_id":"toolu_1","content":"built"}]}}},
        {"stdout":{"type":"assistant","message":{"id":"m2","role":"assistant","content":[{"type":"text","text":"REPLY"}]}}},
        {"stdout":{"type":"result","subtype":"success","is_error":false,"result":"REPLY","num_turns":1}}],
        "commands":{"auth status":[{"stdout":"{\"loggedIn\":true,\"email\":\"e2e@example.com\"}"}]}},
      "codex":{"commands":{"login status":[{"stdout":"Logged in using ChatGPT"}]}}})")
                       .replace("REPLY", test::fakeReply)
                       .replace("HELD", QByteArray::number(heldSeconds)));
    scenario.close();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return noteIs("project", "Atlas"); }, 60000)) << contextLog().toStdString();

    // Wide enough for the session pane's columns beside the conversation.
    ASSERT_TRUE(widenForTheLeftColumn(QStringLiteral("Editor")));
    if (round)
        ASSERT_NO_FATAL_FAILURE(showWebViews());

    if (walk == Walk::conversation) {
        ASSERT_NO_FATAL_FAILURE(conversation());
    } else if (walk == Walk::runningTurnWithAccessibility) {
        ASSERT_NO_FATAL_FAILURE(runningTurn(QStringLiteral("Hello")));
    } else {
        // A finished conversation, its turn answered at once.
        findWindow();
        sendMessage(QStringLiteral("Hello"));
        ASSERT_NO_FATAL_FAILURE(turnEnded(QStringLiteral("Hello")));
        if (walk == Walk::settingsPanes)
            settingsPanes();
        else if (walk == Walk::sectionsAndWindows)
            sectionsAndWindows();
        else
            lobbyAndPages();
    }
    printTable();
}

void RestTour::showWebViews()
{
    ASSERT_TRUE(keysUntil(QStringLiteral("ctrl+alt+b"), [&] { return browserPanelOpen(); })
        && test::waitUntil([&] { return shopShown(); }))
        << contextLog().toStdString();
    ASSERT_TRUE(keysUntil(QStringLiteral("ctrl+alt+b"), [&] { return !browserPanelOpen(); })) << contextLog().toStdString();
    ASSERT_TRUE(pinnedAppShown()) << contextLog().toStdString();
    // The Browser section shows no rail: it comes last.
    ASSERT_TRUE(section(QStringLiteral("control.rail.browser"), QStringLiteral("browser"))
        && test::waitUntil([&] { return newsShown(); }))
        << contextLog().toStdString();
    ASSERT_TRUE(keysUntil(QStringLiteral("ctrl+alt+shift+1"), [&] { return noteIs("section", "work"); }))
        << contextLog().toStdString();
    // The last page to leave remakes the window under a new id: the walk finds that one, not the old.
    ASSERT_TRUE(test::waitUntil([&] { return noteIs("windowDrawing", "raster"); })) << contextLog().toStdString();
    findWindow();
}

void RestTour::conversation()
{
    ASSERT_NO_FATAL_FAILURE(runningTurn(QStringLiteral("Hello")));
    visit(QStringLiteral("Work: the finished conversation"), [] { return true; });

    // The session pane's panels, from the View menu's keys and the cards.
    const struct { const char* surface; const char* chord; const char* card; const char* raw; } panels[] = {
        // The cards first, while the columns show them.
        { "panel Design", nullptr, "design", "design" },
        { "panel Threads", nullptr, "threads", "threads" },
        { "panel Orchestrator", "ctrl+alt+g", nullptr, "orchestrator" },
        { "panel Terminal", "ctrl+alt+t", nullptr, "terminal" },
        { "panel Browser", "ctrl+alt+b", nullptr, "browser" },
        { "panel Phone", "ctrl+alt+p", nullptr, "phone" },
        { "panel Editor", "ctrl+alt+e", nullptr, "editor" },
        { "panel Tasks", "ctrl+alt+k", nullptr, "tasks" },
        { "panel Changes", "ctrl+alt+l", nullptr, "changes" },
    };
    for (const auto& panel : panels) {
        const auto open = [&] { return note(QStringLiteral("panels")).contains(QLatin1String(panel.raw)); };
        visit(QLatin1String(panel.surface), [&] {
            const bool shown = open()
                || (panel.chord ? keysUntil(QLatin1String(panel.chord), open)
                                : clickUntil(QStringLiteral("place.card.") + QLatin1String(panel.card), open));
            // A web view is ready once its page is: its title came, and its load has ended (a spinner
            // turning is not rest). A page not yet loading would pass the second alone.
            return shown
                && (QLatin1String(panel.raw) != QLatin1String("browser") || test::waitUntil([&] { return shopDrawn(); }));
        });
    }

    // After web views the browser panel is left open beside the conversation, as a person leaves it, while
    // the brain and the project's other tabs are shown: a page is on screen under the brain and back on the
    // Agent tab, and hidden behind the other tabs.
    if (round)
        ASSERT_TRUE(keysUntil(QStringLiteral("ctrl+alt+b"), [&] { return browserPanelOpen(); })
            && test::waitUntil([&] { return shopShown(); }))
            << contextLog().toStdString();
    visit(QStringLiteral("Brain overlay"), [&] {
        return clickUntil(QStringLiteral("place.composer.brain"), [&] { return noteIs("brainWindow", "open"); })
            && test::waitUntil([&] { return noteIs("brainActivity", "active"); });
    });
    ASSERT_TRUE(keysUntil(QStringLiteral("Escape"), [&] { return noteIs("brainWindow", "none"); }));

    // The project's tabs.
    visit(QStringLiteral("tab Terminal"), [&] {
        return clickUntil(QStringLiteral("place.workTab.Terminal"),
            [&] { return storedProjects().contains(R"("viewMode": "terminals")"); });
    });
    visit(QStringLiteral("tab Design"), [&] {
        return clickUntil(QStringLiteral("place.workTab.Design"),
            [&] { return note(QStringLiteral("place.designNewProject")).contains(u','); });
    });
    visitLobby();
    visit(QStringLiteral("tab Agent"), [&] {
        return clickUntil(QStringLiteral("place.workTab.Agent"),
            [&] { return storedProjects().contains(R"("viewMode": "agent")"); });
    });
    if (round)
        ASSERT_TRUE(keysUntil(QStringLiteral("ctrl+alt+b"), [&] { return !browserPanelOpen(); }))
            << contextLog().toStdString();
}

void RestTour::lobbyAndPages()
{
    visitLobby();
    ASSERT_TRUE(clickUntil(QStringLiteral("place.workTab.Agent"),
        [&] { return storedProjects().contains(R"("viewMode": "agent")"); }))
        << contextLog().toStdString();
    visit(QStringLiteral("panel Browser"), [&] {
        return keysUntil(QStringLiteral("ctrl+alt+b"), [&] { return browserPanelOpen(); })
            && test::waitUntil([&] { return shopDrawn(); });
    });
    ASSERT_TRUE(keysUntil(QStringLiteral("ctrl+alt+b"), [&] { return !browserPanelOpen(); })) << contextLog().toStdString();
    visit(QStringLiteral("section pinned web app"), [&] { return pinnedAppShown(); });
}

void RestTour::settingsPanes()
{
    for (const char* pane : { "account", "appearance", "shell", "updates", "engines", "claude", "conversation",
             "macAgent", "voice", "browser", "hosts", "phone", "usage" })
        visit(QStringLiteral("settings ") + QLatin1String(pane), [&] {
            return settingsPane(QLatin1String(pane))
                // The updates pane asks the update server first, its spinner turning meanwhile.
                && (QLatin1String(pane) != QLatin1String("updates") || test::waitUntil([&] {
                       const QString status = note(QStringLiteral("updatesPane.status"));
                       return !status.isEmpty() && !status.startsWith(QLatin1String("Checking"));
                   }));
        });
    keys(QStringLiteral("Escape"));
    settingsOpen = false;
}

void RestTour::sectionsAndWindows()
{
    // The sections.
    visit(QStringLiteral("launcher"), [&] {
        return showRail()
            && clickUntil(QStringLiteral("control.rail.launcher"), [&] { return noteIs("launcher", "open"); });
    });
    visit(QStringLiteral("section Storage"), [&] {
        if (!test::waitUntil([&] { return note(QStringLiteral("launcher.storage")).contains(u','); }))
            return false;
        findWindow();
        const QString at = note(QStringLiteral("launcher.storage"));
        tool({ QStringLiteral("mousemove"), at.section(u',', 0, 0), at.section(u',', 1, 1), QStringLiteral("click"),
            QStringLiteral("1") });
        return test::waitUntil([&] { return noteIs("section", "storage"); });
    });
    visit(QStringLiteral("section pinned web app"), [&] { return pinnedAppShown(); });
    visit(QStringLiteral("section design canvas"),
        [&] { return section(QStringLiteral("control.rail.brisenta"), QStringLiteral("brisenta")); });
    // The Browser section shows no rail: it comes last of those reached through it.
    visit(QStringLiteral("section Browser"), [&] {
        return section(QStringLiteral("control.rail.browser"), QStringLiteral("browser"))
            && test::waitUntil([&] { return newsShown(); });
    });
    visit(QStringLiteral("section wheel"), [&] {
        return keysUntil(QStringLiteral("alt"), [&] { return noteIs("sectionWheel", "open"); });
    }, wheelBudget);
    keys(QStringLiteral("Escape"));

    // The windows of the application menu.
    visit(QStringLiteral("Claude Accounts window"), [&] {
        return keysUntil(QStringLiteral("ctrl+alt+shift+a"), [&] { return note(QStringLiteral("accounts")).startsWith(QLatin1String("Claude Accounts")); });
    });
    visit(QStringLiteral("Manager window"), [&] {
        return keysUntil(QStringLiteral("ctrl+shift+m"), [&] { return noted("managerChips"); });
    });
    // Out at the screen's right edge, the pointer on its card, which keeps it out.
    visit(QStringLiteral("desktop agent panel"), [&] {
        if (!noteIs("agentPanel", "closed")
            && !keysUntil(QStringLiteral("ctrl+alt+shift+m"), [&] { return noteIs("agentPanel", "closed"); }))
            return false;
        tool({ QStringLiteral("mousemove"), QStringLiteral("1919"), QStringLiteral("540") });
        return test::waitUntil([&] { return noteIs("agentPanel", "open"); })
            && (tool({ QStringLiteral("mousemove"), QStringLiteral("1700"), QStringLiteral("540") }), true)
            && test::waitUntil([&] { return noteIs("agentPanel.card", "in"); });
    }, restBudget, QStringLiteral("1700,540"));
    keysUntil(QStringLiteral("ctrl+alt+shift+m"), [&] { return noteIs("agentPanel", "off"); });
}
