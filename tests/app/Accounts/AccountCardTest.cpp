/*
 * Checks what a limit bar and an account card show for a given account state, and what their
 * links, buttons and menus do. The card tests set states on the fixture's Claude store, build a
 * card over it and read back its texts, badges and action titles. Clicks and menu items go through
 * the real widgets, but sign-in checks and sign-outs end in the fixture's lists, where the tests
 * look for them. Usage probes are counted rather than run.
 */
#include "tests/app/Accounts/AccountsFixture.h"

#include "app/Style/SystemStyle.h"
#include "app/Views/Accounts/LimitBar.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/SymbolButton.h"
#include "tests/support/TestEnvironment.h"

namespace mirovanti::test {
namespace {

// The colour changes exactly at 75 and 90, so the cases sit on both sides of each step. The fill
// is held between nothing and the full track while the text keeps the reported number: 120 fills
// the track and reads "120%", -3 leaves it empty and reads "-3%".
TEST(LimitBar, ColourFillAndPercentFollowTheReportedPercent)
{
    QWidget host;
    const QColor tint = systemColor(TintColor::purple, host.palette());
    const QColor orange = systemColor(TintColor::orange, host.palette());
    const QColor red = systemColor(TintColor::red, host.palette());
    struct Case {
        qint64 percent;
        QColor color;
        qreal fill; // of the track
        QString text;
    };
    for (const Case& c : {Case {74, tint, 0.74, "74%"}, Case {75, orange, 0.75, "75%"}, Case {89, orange, 0.89, "89%"},
                          Case {90, red, 0.90, "90%"}, Case {120, red, 1.0, "120%"}, Case {-3, tint, 0.0, "-3%"}}) {
        LimitBar bar(usageWindow(QStringLiteral("session"), c.percent), tint);
        bar.resize(400, bar.sizeHint().height());
        bar.show();
        EXPECT_EQ(bar.color(), c.color) << c.percent;
        EXPECT_EQ(bar.percentText(), c.text);
        EXPECT_NEAR(bar.fillRect().width(), bar.trackRect().width() * c.fill, 0.01) << c.percent;
    }
}

// Two bars of equal width, one with a reset time and one without, must have the same track. The
// untimed bar therefore keeps the full width of the reset column although its text is empty.
TEST(LimitBar, NoResetTimeKeepsTheColumnSoBarsLineUp)
{
    LimitBar timed(usageWindow(QStringLiteral("weekly_all"), 40, QDateTime::currentDateTimeUtc().addSecs(7200)),
                   Qt::blue);
    LimitBar untimed(usageWindow(QStringLiteral("session"), 40), Qt::blue);
    for (LimitBar* bar : {&timed, &untimed}) {
        bar->resize(420, bar->sizeHint().height());
        bar->show();
    }
    EXPECT_TRUE(timed.resetText().startsWith(QLatin1String("resets ")));
    EXPECT_TRUE(untimed.resetText().isEmpty());
    EXPECT_EQ(untimed.resetRect().width(), LimitBar::resetWidth);
    EXPECT_EQ(untimed.trackRect(), timed.trackRect());
    EXPECT_EQ(timed.limit().title(), QStringLiteral("Weekly"));
}

// Adds a host widget and card building to the accounts fixture.
class AccountCardTest : public AccountsFixture {
protected:
    // The card works on the recorded engine, so its sign-in checks and sign-outs land in the
    // fixture's lists. The three callbacks do nothing; a test that needs one builds its own card.
    AccountCard* makeCard(const QUuid& id)
    {
        auto* card = new AccountCard(recorded(AccountsEngine::claude(claude)), id,
                                     {[] {}, [] {}, [] {}}, &host);
        card->resize(560, card->sizeHint().height());
        return card;
    }
    ClaudeAccount account(std::optional<QString> email, std::optional<QString> plan,
                          std::optional<QString> organization)
    {
        return {std::move(email), std::move(plan), std::move(organization), std::nullopt};
    }
    // As a member of the derived class it is destroyed before the fixture's stores, so cards still
    // parented to it go while the store they show is alive.
    QWidget host;
};

// Each row sets a sign-in state and a usage state, then compares everything the card shows. The
// rows share two profiles and states stay in the store from row to row, so the row without any
// entry has to come first.
TEST_F(AccountCardTest, ClaudeStatesReadAsTheyShould)
{
    const EngineProfile work = *claude.addProfile(QStringLiteral("  work"));
    const QUuid home = ClaudeProfiles::defaultProfileIdentifier;
    struct Case {
        const char* what;
        QUuid id;
        // Without a value the store is left as it is, which is not the same as setting a default
        // state.
        std::optional<ClaudeSignInState> state;
        std::optional<EngineUsageState> usage;
        QString status;
        QStringList badges;
        QStringList limits;
    };
    // A successful reading that holds a fetch time but no windows: the card must say "Unavailable"
    // and offer a retry instead of showing an empty list.
    EngineUsageReading empty;
    empty.fetchedAt = QDateTime::currentDateTimeUtc();
    // The status joins e-mail and organisation, but an organisation equal to the e-mail is shown
    // once, and one without an e-mail follows "Signed in". The plan becomes an upper-case badge,
    // and the default profile adds "DEFAULT" after it.
    const std::vector<Case> cases {
        {"no usage entry", work.id, std::nullopt, std::nullopt, "Not checked", {}, {"Check limits"}},
        {"loaded without windows", work.id, ClaudeSignInState {ClaudeSignInState::Kind::signedOut}, EngineUsageState::loaded(empty),
         "Not signed in", {}, {"Unavailable", "Retry"}},
        {"no CLI", work.id, ClaudeSignInState {ClaudeSignInState::Kind::checking}, EngineUsageState {EngineUsageState::Kind::noCLI},
         "Checking…", {}, {"CLI not found", "Retry"}},
        {"organisation equal to the e-mail", work.id,
         ClaudeSignInState::signedIn(account("a@b.c", "Max", "a@b.c")), EngineUsageState {}, "a@b.c", {"MAX"},
         {"Check limits"}},
        {"organisation without e-mail", home, ClaudeSignInState::signedIn(account(std::nullopt, std::nullopt, "Org")),
         EngineUsageState {EngineUsageState::Kind::loading}, "Signed in · Org", {"DEFAULT"}, {"Checking…"}},
        {"e-mail and organisation", home, ClaudeSignInState::signedIn(account("a@b.c", "Pro", "Acme")),
         EngineUsageState::unavailable("x"), "a@b.c · Acme", {"PRO", "DEFAULT"}, {"Usage limits unavailable", "Retry"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.state)
            claude.setSignInState(c.id, *c.state);
        if (c.usage)
            claude.setUsage(c.id, *c.usage);
        AccountCard* card = makeCard(c.id);
        EXPECT_EQ(card->statusText(), c.status);
        EXPECT_EQ(card->badges(), c.badges);
        EXPECT_EQ(card->limitTexts(), c.limits);
        // The spinner belongs to the sign-in check alone: the row whose usage is loading reads
        // "Checking…" in its limits yet shows no spinner.
        EXPECT_EQ(card->showsSpinner(), c.state && c.state->kind == ClaudeSignInState::Kind::checking);
        const bool signedIn = c.state && c.state->kind == ClaudeSignInState::Kind::signedIn;
        // A state that is missing, signed out or still being checked offers just the sign-in.
        const QStringList actions = signedIn ? QStringList {"Sign Out", "Switch Account…"} : QStringList {"Sign In…"};
        EXPECT_EQ(card->actionTitles(), actions);
        // The next row changes the same store, so this card is removed before it could react.
        delete card;
    }
}

// The same link asks in two ways, told apart by the count of probes. "Check limits" respects the
// wait after a recent probe, so the count stays at 1; "Retry" ignores the wait and brings it to 2.
TEST_F(AccountCardTest, CheckLimitsAsksUnforcedAndRetryForces)
{
    const EngineProfile work = *claude.addProfile(QStringLiteral("Work"));
    claude.refreshUsage(work.id, false); // a probe moments ago: an unforced one waits
    ASSERT_EQ(usageReads, 1);
    // Puts the shown state back to unchecked, while the store still remembers when it last probed.
    claude.setUsage(work.id, {});
    AccountCard* card = makeCard(work.id);
    ASSERT_EQ(card->limitTexts(), QStringList {"Check limits"});
    QTest::mouseClick(card->limitsLink(), Qt::LeftButton);
    EXPECT_EQ(usageReads, 1);
    // The card already exists and must follow the store's change by itself, swapping the link to
    // "Retry".
    claude.setUsage(work.id, {EngineUsageState::Kind::noCLI});
    ASSERT_EQ(card->limitTexts(), (QStringList {"CLI not found", "Retry"}));
    QTest::mouseClick(card->limitsLink(), Qt::LeftButton);
    EXPECT_EQ(usageReads, 2);
}

// The default profile's menu lacks the folder choice and the removal that an added profile has.
// The rest of the test works through the added profile's menu: its tints, then its sign-in check.
TEST_F(AccountCardTest, DefaultCardHasNoFolderChoiceNorRemovalAndOneTintIsChecked)
{
    const EngineProfile work = *claude.addProfile(QStringLiteral("Work"));
    AccountCard* defaultCard = makeCard(ClaudeProfiles::defaultProfileIdentifier);
    AccountCard* workCard = makeCard(work.id);
    // The caller owns the menu that makeMenu returns.
    std::unique_ptr<QMenu> defaultMenu(defaultCard->makeMenu());
    std::unique_ptr<QMenu> workMenu(workCard->makeMenu());
    EXPECT_EQ(menuTitles(*defaultMenu), (QStringList {"Rename…", "Color", "Check Sign-in", "Refresh Limits"}));
    EXPECT_EQ(menuTitles(*workMenu),
              (QStringList {"Rename…", "Color", "Choose Config Folder…", "Check Sign-in", "Refresh Limits", "Remove Profile"}));
    EXPECT_EQ(defaultCard->folderText(), QStringLiteral("~/.claude (shared)"));
    // A folder of that name left by an earlier test gets a number.
    EXPECT_TRUE(workCard->folderText().startsWith(QLatin1String("~/.claude-profiles/work"))) << workCard->folderText().toStdString();
    EXPECT_EQ(workCard->initial(), QStringLiteral("W"));

    // Positions count separators too, unlike menuTitles; "Color" is the second entry.
    QMenu* colors = workMenu->actions().at(1)->menu();
    ASSERT_NE(colors, nullptr);
    EXPECT_EQ(menuTitles(*colors),
              (QStringList {"Blue", "Purple", "Pink", "Red", "Orange", "Yellow", "Green", "Teal", "Gray"}));
    // The mark is the symbol name kept in an item's data, and the sum counts the items that carry
    // it.
    int checkedTints = 0;
    for (const QAction* item : colors->actions())
        checkedTints += item->data().toString() == QLatin1String("checkmark.circle.fill");
    EXPECT_EQ(checkedTints, 1);
    // Counting from zero, Blue is 0 and Green is 6, in the order checked above.
    colors->actions().at(6)->trigger();
    EXPECT_EQ(claude.profile(work.id).tint, TintColor::green);

    // "Check Sign-in" checks and measures.
    QSignalSpy measured(&claude, &EngineProfileStore::directorySizeChanged);
    // Entry 3 of this menu is "Check Sign-in"; in the default card's menu, which has no folder
    // choice, it would be entry 2.
    workMenu->actions().at(3)->trigger();
    EXPECT_EQ(checked, std::vector<QUuid> {work.id});
    // The size may arrive after the trigger returns, so the test waits for the signal before it
    // reads the text.
    EXPECT_TRUE(test::waitUntil([&] { return measured.count() > 0; }));
    EXPECT_FALSE(workCard->sizeText().isEmpty());
}

// Signing out acts on the click with no question asked, and switching runs the card's first
// callback without signing out first.
TEST_F(AccountCardTest, SignOutIsAtOnceAndSwitchOpensTheSignIn)
{
    const EngineProfile work = *claude.addProfile(QStringLiteral("Work"));
    claude.setSignInState(work.id, ClaudeSignInState::signedIn(account("w@x.y", std::nullopt, std::nullopt)));
    int signIns = 0;
    // Built here rather than by makeCard because the first callback has to count.
    auto* card = new AccountCard(recorded(AccountsEngine::claude(claude)), work.id,
                                 {[&] { ++signIns; }, [] {}, [] {}}, &host);
    QTest::mouseClick(card->actionButton(QStringLiteral("Sign Out")), Qt::LeftButton);
    EXPECT_EQ(signedOut, std::vector<QUuid> {work.id});
    EXPECT_EQ(visibleAlert(), nullptr);
    QTest::mouseClick(card->actionButton(QStringLiteral("Switch Account…")), Qt::LeftButton);
    // A count of one after both clicks also shows that "Sign Out" did not open the sign-in.
    EXPECT_EQ(signIns, 1);
}

// A card without projects shows a single placeholder text; given ten, it lists their names in
// order and wraps them.
TEST_F(AccountCardTest, ChipsListTheProjectsOrSayThereAreNone)
{
    AccountCard* card = makeCard(ClaudeProfiles::defaultProfileIdentifier);
    EXPECT_EQ(card->chipTexts(), QStringList {"No projects"});
    std::vector<Project> used;
    QStringList names;
    for (int i = 0; i < 10; ++i) {
        used.push_back(project(QStringLiteral("Project %1").arg(i)));
        names << used.back().name;
    }
    card->setProjects(used);
    EXPECT_EQ(card->chipTexts(), names);
    // The chips change the height the card asks for, so it is sized again before the positions are
    // read.
    card->setGeometry(0, 0, 560, card->sizeHint().height());
    host.resize(560, 900);
    host.show();
    // Lets the pending layout run; the chip positions below depend on it.
    QApplication::processEvents();
    const QList<QLabel*> chips = card->chipArea()->findChildren<QLabel*>();
    // Stops the test here if the count is off, since front and back need a filled list.
    ASSERT_EQ(chips.size(), 10);
    EXPECT_EQ(chips.front()->y(), 0);
    EXPECT_GT(chips.back()->y(), chips.front()->y()); // ten chips take more than one row of a 560-point card
}

} // namespace
} // namespace mirovanti::test
