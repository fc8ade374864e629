// The texts, symbols, notes and colours the browser agent's activity views
// show, as pure functions of the journal.

#include "app/Harness/Workspaces/BrowserAgentSessions.h"
#include "app/Models/AgentLibrary.h"
#include "app/Models/AppSettings.h"
#include "app/Models/BrowserProfiles.h"
#include "app/Style/Symbols.h"
#include "app/Views/BrowserActivity/BrowserActivityStatus.h"
#include "app/Views/BrowserActivity/BrowserTabDot.h"
#include "app/Views/BrowserActivity/BrowserTurnNotes.h"
#include "app/Views/BrowserActivity/BrowserTurnSummary.h"
#include "app/Views/BrowserActivity/BrowserUserActivity.h"
#include "app/Web/GlobalBrowser.h"
#include "app/Web/WebRegistry.h"
#include "tests/support/AgentLibraryReads.h"
#include "tests/support/TestEnvironment.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using Step = BrowserAgentActivity::Step;
using Turn = BrowserAgentActivity::Turn;
using Mode = BrowserAgentActivity::Mode;

// A fixed moment from which steps and turns are placed in seconds, so the durations in the texts
// are exact and do not depend on when the tests run.
const QDateTime rulesStart = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// Builds a step with only the parts a case cares about; by default it succeeded, in unrestricted
// mode, without a tab. The time is in seconds after rulesStart and may have a fraction. The odd
// detail is a marker that is easy to recognise in a text that quotes it.
Step rulesStep(qint64 turn, const QString& verb, double at, std::optional<QUuid> tab = std::nullopt,
               Mode mode = Mode::unrestricted, bool ok = true, std::optional<QString> refusal = std::nullopt)
{
    Step step;
    step.turn = turn;
    step.verb = verb;
    step.detail = QStringLiteral("<detail>");
    step.tabID = tab;
    step.host = QStringLiteral("example.com");
    step.at = rulesStart.addMSecs(qint64(at * 1000));
    step.ok = ok;
    step.mode = mode;
    step.refusal = std::move(refusal);
    return step;
}

// Builds a turn from seconds after rulesStart. Without a second time it has no end, as if it had
// never been closed.
Turn rulesTurn(qint64 index, double started, std::optional<double> ended)
{
    Turn turn {index, rulesStart.addMSecs(qint64(started * 1000)), std::nullopt};
    if (ended)
        turn.ended = rulesStart.addMSecs(qint64(*ended * 1000));
    return turn;
}

} // namespace

TEST(BrowserTurnSummaryText, CountsSecondsActionsAndTabs)
{
    // Seconds are cut, not rounded, so 59.99 gives 59. A negative duration counts as 0, and long
    // ones are not turned into minutes: an hour reads 3600s. Only a count of exactly 1 takes the
    // singular.
    struct Case {
        double duration;
        qint64 actions, tabs;
        const char* expected;
    } cases[] = {
        {42.9, 3, 1, "Worked 42s \u00B7 3 actions in 1 tab"},
        {-4, 0, 0, "Worked 0s \u00B7 0 actions in 0 tabs"},
        {59.99, 1, 2, "Worked 59s \u00B7 1 action in 2 tabs"},
        {3600, 12, 3, "Worked 3600s \u00B7 12 actions in 3 tabs"},
        {125.7, 1000, 1, "Worked 125s \u00B7 1000 actions in 1 tab"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BrowserTurnSummary::text(c.duration, c.actions, c.tabs), QString::fromUtf8(c.expected)) << c.duration;
}

TEST(BrowserTurnSummaryText, MeasuresATurnToItsLastStepOrWhileItRuns)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    const QDateTime now = rulesStart.addSecs(100);
    // The summary is always asked for turn 1, so the cases that list only turn 2 have no turn of
    // their own in the journal. There the time runs from the first step to the last, 5 to 13,
    // which is 8 seconds. Tabs are counted once each, and steps without a tab add none: a, b and a
    // again make two.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<Turn> turns;
        bool running; // turn 1 begun again as the running one
        const char* expected;
    } cases[] = {
        {"finished: to the last step, not the end", {rulesStep(1, "Clicked", 4, a), rulesStep(1, "Read", 10)},
         {rulesTurn(1, 0, 30)}, false, "Worked 10s \u00B7 2 actions in 1 tab"},
        {"finished without steps: start to end", {}, {rulesTurn(1, 0, 30)}, false, "Worked 30s \u00B7 0 actions in 0 tabs"},
        {"no end and no steps", {}, {rulesTurn(1, 0, std::nullopt)}, false, "Worked 0s \u00B7 0 actions in 0 tabs"},
        {"no journal turn: from the first step", {rulesStep(1, "Opened", 5, a), rulesStep(1, "Opened", 12, b),
                                                  rulesStep(1, "Read", 13, a)},
         {rulesTurn(2, 0, 1)}, false, "Worked 8s \u00B7 3 actions in 2 tabs"},
        {"nothing at all", {}, {rulesTurn(2, 0, 1)}, false, "Worked 0s \u00B7 0 actions in 0 tabs"},
    };
    for (const Case& c : cases) {
        BrowserAgentActivity activity(Mode::unrestricted, c.steps, c.turns);
        EXPECT_EQ(BrowserTurnSummary::summary(activity, 1, now), QString::fromUtf8(c.expected)) << c.name;
    }

    // A running turn counts from its start up to now.
    BrowserAgentActivity running(Mode::unrestricted, {}, {});
    running.beginTurn();
    // The turn is begun by the real clock, not at rulesStart, so its start has to be read back
    // before a later moment can be set against it.
    const QDateTime started = *running.currentTurnStarted();
    EXPECT_EQ(BrowserTurnSummary::summary(running, 1, started.addMSecs(7500)),
              QString::fromUtf8("Worked 7s \u00B7 0 actions in 0 tabs"));
    running.endTurn();
    // The turn ended right after it began. If it still counted up to the given moment, the text
    // would start with Worked 60s and the first eight characters would differ.
    EXPECT_EQ(BrowserTurnSummary::summary(running, 1, started.addSecs(60)).left(8), QStringLiteral("Worked 0"))
        << "once ended, the clock no longer counts";
}

TEST(BrowserTurnSummaryText, GivesEachVerbItsSymbol)
{
    // Filled and Selected also match when a label follows, while Clicked must be the whole verb:
    // Clicked twice falls through to the globe. Case matters, and any verb without a rule of its
    // own gets the globe too.
    const std::pair<const char*, const char*> cases[] = {
        {"Filled \u201CEmail\u201D", "keyboard"},  {"Filled", "keyboard"},   {"Selected “Size”", "keyboard"},
        {"Clicked", "cursorarrow.click"},        {"Submitted", "cursorarrow.click"},
        {"Screenshot", "camera"},                {"Snapshot", "camera"},     {"Read", "doc.text"},
        {"Ran script", "chevron.left.forwardslash.chevron.right"},         {"Opened", "globe"},
        {"New tab", "globe"},                    {"Closed tab", "globe"},    {"Downloaded", "globe"},
        {"clicked", "globe"},                    {"Clicked twice", "globe"}, {"Scrolled", "globe"},
        {"filled", "globe"},
    };
    for (const auto& [verb, symbol] : cases) {
        EXPECT_EQ(BrowserTurnSummary::symbol(QString::fromUtf8(verb)), QLatin1String(symbol)) << verb;
        // The name must also be one that the app's symbol set knows; a misspelt name would pass
        // the check above if the table had the same mistake.
        EXPECT_TRUE(hasSymbol(QString::fromLatin1(symbol))) << symbol;
    }
    // These names do not come from the verb table, so their presence in the symbol set is checked
    // separately.
    for (const char* drawn : {"chevron.down", "exclamationmark.circle", "eye", "bolt", "stop.fill", "wand.and.stars"})
        EXPECT_TRUE(hasSymbol(QString::fromLatin1(drawn))) << drawn;
}

TEST(BrowserTurnNotesRules, NotesInteractiveUnrestrictedStepsAndOneReadOnlyNote)
{
    // The verb goes into the sentence in lower case, label included, so Email becomes email. The
    // detail is quoted as it was typed.
    Step filled = rulesStep(1, QString::fromUtf8("Filled \u201CEmail\u201D"), 0);
    filled.detail = QStringLiteral("ada@example.com");
    EXPECT_EQ(BrowserTurnNotes::unrestrictedText(filled),
              QString::fromUtf8("Unrestricted: filled \u201Cemail\u201D \u201Cada@example.com\u201D without asking."));

    // A step is noted only if it succeeded, ran in unrestricted mode and its verb acts on the
    // page. The mode is the one kept in the step, so a click restored from an ask-first session
    // gets no note whatever the mode is now.
    struct Case {
        const char* name;
        Step step;
        bool noted;
    } cases[] = {
        {"filled", filled, true},
        {"clicked", rulesStep(1, "Clicked", 0), true},
        {"failed click", rulesStep(1, "Clicked", 0, std::nullopt, Mode::unrestricted, false), false},
        {"read", rulesStep(1, "Read", 0), false},
        {"screenshot", rulesStep(1, "Screenshot", 0), false},
        {"ran script", rulesStep(1, "Ran script", 0), true},
        {"selected", rulesStep(1, "Selected option", 0), true},
        {"unknown verb", rulesStep(1, "Scrolled", 0), false},
        {"restored ask-first click", rulesStep(1, "Clicked", 0, std::nullopt, Mode::askFirst), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BrowserTurnNotes::unrestricted({c.step}).size(), c.noted ? 1u : 0u) << c.name;

    // Each of these steps would justify the read-only note by itself, which makes the single note
    // below a real check.
    std::vector<Step> refused;
    for (int n = 0; n < 20; ++n)
        refused.push_back(rulesStep(1, "Clicked", n, std::nullopt, Mode::readOnly, false,
                                    QStringLiteral("blocked: read-only mode allows reading, not scripting")));
    BrowserTurnNotes notes;
    notes.setSteps(refused);
    EXPECT_EQ(notes.texts(), QStringList {BrowserTurnNotes::readOnlyText}) << "twenty refusals, one note";

    // The note needs both signs, the step's read-only mode and a refusal that speaks of it. Here
    // the text fits but the mode does not; the next check turns this round.
    EXPECT_FALSE(BrowserTurnNotes::showsReadOnly({rulesStep(1, "Clicked", 0, std::nullopt, Mode::askFirst, false,
                                                            QStringLiteral("blocked: read-only"))}))
        << "a refusal under another mode";
    EXPECT_FALSE(BrowserTurnNotes::showsReadOnly(
        {rulesStep(1, "Clicked", 0, std::nullopt, Mode::readOnly, false, QStringLiteral("declined"))}))
        << "a refusal with another text";

    // The refused click gives the one read-only note, and the read gives none. Filling and opening
    // each give their own note, in the order of the steps.
    notes.setSteps({refused.front(), filled, rulesStep(1, "Read", 1), rulesStep(1, "Opened", 2)});
    EXPECT_EQ(notes.texts(), (QStringList {BrowserTurnNotes::readOnlyText, BrowserTurnNotes::unrestrictedText(filled),
                                           QString::fromUtf8("Unrestricted: opened \u201C<detail>\u201D without asking.")}));
}

TEST(BrowserTabDotColor, PicksByOwnerThenByTheIdentifiersText)
{
    QTemporaryDir folder(home() + QStringLiteral("/dots-XXXXXX"));
    const QUuid zeros(QStringLiteral("00000000-0000-0000-0000-000000000000"));
    const QUuid ones(QStringLiteral("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"));
    const QUuid held = QUuid::createUuid();
    // Without an owner the colour follows from the identifier's text, so a tab has the same colour
    // each time. The pink passed in is not used here.
    EXPECT_EQ(BrowserTabDot::color(zeros, TintColor::pink, {}, nullptr), BrowserColor::blue);
    EXPECT_EQ(BrowserTabDot::color(ones, TintColor::pink, {}, nullptr), BrowserColor::teal);
    // The map leads from an owner's name to the tab it holds. An entry counts only when its tab is
    // the one being coloured.
    EXPECT_EQ(BrowserTabDot::color(ones, TintColor::pink, {{QStringLiteral("someone"), zeros}}, nullptr), BrowserColor::teal)
        << "another tab's owner is not this one's";

    BrowserAgentSessions store(folder.filePath(QStringLiteral("browser-agent")));
    // The agents are set in the library of the folder that the store's current session works in,
    // which is where the owner's name is looked up.
    readLibrary(store.current()->projectPath)
        .setAgents({AgentDefinition {.slug = QStringLiteral("shopper"), .name = QStringLiteral("Shopper"),
                                     .tint = TintColor::orange}});
    // Built-in names match in any case and need no store. An agent is found by its slug or its
    // exact name, so SHOPPER matches neither. An owner who is not found is purple with an open
    // store; without one nothing can be looked up, and the tint passed in, pink, is used.
    struct Case {
        const char* owner;
        bool storeOpen;
        BrowserColor expected;
    } cases[] = {
        {"claude", false, BrowserColor::purple}, {"CODEX", false, BrowserColor::green},
        {"Gemini", true, BrowserColor::cyan},    {"shopper", true, BrowserColor::orange},
        {"Shopper", true, BrowserColor::orange}, {"SHOPPER", true, BrowserColor::purple},
        {"stranger", true, BrowserColor::purple}, {"stranger", false, BrowserColor::pink},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BrowserTabDot::color(held, TintColor::pink, {{QString::fromUtf8(c.owner), held}},
                                       c.storeOpen ? &store : nullptr),
                  c.expected)
            << c.owner << (c.storeOpen ? " (store open)" : " (store not open)");
    // Empties the library again, so that the agent is not left for later users of the same path.
    AgentLibrary::library(store.current()->projectPath).setAgents({});
}

TEST(BrowserSkillChipRule, FindsTheSkillBySlugAfterTheOpeningSlash)
{
    const std::vector<AgentDefinition> agents = {
        AgentDefinition {.slug = QStringLiteral("research"), .name = QStringLiteral("Research")},
        AgentDefinition {.slug = QStringLiteral("my-skill"), .name = QStringLiteral("My Skill")},
    };
    // The slash must be the first character, and the word after it, up to the next white space,
    // must equal a slug exactly. So a tab ends the word in the research case, while my-skill/x is
    // read as one word and finds nothing, as does a slug in other letter case.
    const std::pair<const char*, std::optional<const char*>> cases[] = {
        {"/my-skill rest", "My Skill"},  {"/my-skill", "My Skill"},      {"   /research\tnow", "Research"},
        {"/My-Skill", std::nullopt},     {"/", std::nullopt},           {"/ x", std::nullopt},
        {"my-skill", std::nullopt},      {"use /my-skill", std::nullopt}, {"", std::nullopt},
        {"/my-skill/x", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        // The text is trimmed before the call, which is why the case with leading spaces still
        // counts as starting with a slash.
        const auto name = BrowserUserActivity::skillName(QString::fromUtf8(text).trimmed(), agents);
        EXPECT_EQ(name, expected ? std::optional(QString::fromUtf8(*expected)) : std::nullopt) << text;
    }
}

TEST(BrowserActivityStatusRules, WaitingComesFirstThenWorkingThenStopped)
{
    QTemporaryDir folder(home() + QStringLiteral("/status-XXXXXX"));
    BrowserProfiles& profiles = BrowserProfiles::shared();
    // The registry gets a folder of its own under the test's home, whereas the profiles and the
    // settings are the instances shared by the whole program.
    WebRegistry registry(profiles, folder.filePath(QStringLiteral("WebProfiles")));
    GlobalBrowser browser(registry, profiles, AppSettings::shared());
    BrowserAgentActivity activity(Mode::unrestricted, {}, {});
    // Declared last, so it is destroyed before the activity and the browser it was built on.
    BrowserActivityStatus status(activity, browser);

    // The cases overlap on purpose: with all three set the waiting text wins, and with busy and
    // stopped the working text does. If none holds, the status has no text.
    struct Case {
        bool pending, busy, stopped;
        QString expected;
    } cases[] = {
        {true, true, true, QStringLiteral("Waiting for you")},
        {true, false, false, QStringLiteral("Waiting for you")},
        {true, false, true, QStringLiteral("Waiting for you")},
        {false, true, true, QStringLiteral("Working in the browser")},
        {false, false, true, BrowserActivityStatus::stoppedText},
        {false, false, false, QString()},
    };
    for (const Case& c : cases) {
        if (c.pending)
            activity.requestApproval(BrowserAgentActivity::Approval {.summary = QStringLiteral("Pay")});
        status.setState(c.busy, c.stopped);
        EXPECT_EQ(status.text(), c.expected) << c.pending << c.busy << c.stopped;
        // Without a text the view asks for no height, so it takes up no room in the layout.
        EXPECT_EQ(status.heightForWidth(400) > 0, !c.expected.isEmpty());
        // Withdraws the request, otherwise the next case would start with one still pending and
        // read as waiting.
        activity.declineAll();
    }
    // The table compares the constant with itself, so its wording is pinned here.
    EXPECT_EQ(BrowserActivityStatus::stoppedText,
              QStringLiteral("You stopped the agent. The page stays where it is; send a message to carry on."));

    // The page: the current turn's last step's tab, else the selected tab.
    BrowserTab shop {.address = QStringLiteral("https://shop.example.com/cart")};
    BrowserTab news {.address = QStringLiteral("https://news.example.org/")};
    // No page has a title yet, so the tabs go by the host of their address.
    browser.setTabs({shop, news});
    browser.select(news.id);
    EXPECT_EQ(BrowserActivityStatus::title(activity, browser), QStringLiteral("news.example.org"));
    activity.beginTurn();
    activity.record(rulesStep(1, "Opened", 0, shop.id));
    // The last step alone decides. It has no tab, so the name falls back to the selected tab even
    // though an earlier step of the turn used the shop.
    activity.record(rulesStep(1, "Read", 1));
    EXPECT_EQ(BrowserActivityStatus::title(activity, browser), QStringLiteral("news.example.org"))
        << "the last step of the turn has no tab";
    activity.record(rulesStep(1, "Clicked", 2, shop.id));
    // Pages often put a count of news in front of their title; the status leaves out the (2) and
    // shows Your cart.
    browser.setPageTitle(shop.id, QStringLiteral("(2) Your cart"));
    status.setState(true, false);
    EXPECT_EQ(status.text(), QStringLiteral("Working in Your cart")) << "follows the page title";
    // The last step still points to the shop's tab, which is now closed. The text changes without
    // another setState, so the status has to follow the browser's tabs by itself.
    browser.setTabs({news});
    EXPECT_EQ(status.text(), QStringLiteral("Working in news.example.org")) << "its tab closed: the selected one";
    // With no tab left there is nothing to name, and the general text returns.
    browser.setTabs({});
    EXPECT_EQ(status.text(), QStringLiteral("Working in the browser"));
}
