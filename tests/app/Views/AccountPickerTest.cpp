// The engines' account pickers: what each row says of its account, what is
// offered, and that every choice runs through the account switch flow.

#include "app/Views/AccountPickers/EngineAccountPickers.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/VisibleAlert.h"
#include "tests/support/WidgetPicture.h"

#include <QAccessible>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Sets the name and tint and leaves the other members at their defaults. The tests tell profiles
// apart by the id a new EngineProfile already carries, and use it for activeID and as the key into
// signInState.
EngineProfile pickerProfile(const QString& name, TintColor tint = TintColor::blue)
{
    EngineProfile profile;
    profile.name = name;
    profile.tint = tint;
    return profile;
}

// Leaving both arguments empty gives an account that is signed in but has nothing to show for
// itself, which is the case that must fall back to a plain "Signed in".
ClaudeSignInState claudeSignedIn(std::optional<QString> email, std::optional<QString> plan = std::nullopt)
{
    ClaudeAccount account;
    account.email = std::move(email);
    account.plan = std::move(plan);
    return ClaudeSignInState::signedIn(account);
}

// Keeps the picker's own order, so comparing with a list checks which actions are there and where
// each one stands.
QStringList actionTitles(const EngineProfilePicker& picker)
{
    QStringList out;
    for (const EnginePickerAction* action : picker.actions())
        out << action->title();
    return out;
}

// Gathers every selected row instead of stopping at the first, so a picker that checked two rows
// would fail the comparison. The pointers belong to the picker and are good only while it lives.
std::vector<EngineProfileRow*> checkedRows(const EngineProfilePicker& picker)
{
    std::vector<EngineProfileRow*> out;
    for (EngineProfileRow* row : picker.rows())
        if (row->isSelected())
            out.push_back(row);
    return out;
}

// An alert left open would be found by the next visibleAlert() call, possibly in another test. The
// loop ends because reject() hides the alert it is called on.
void closeAlerts()
{
    while (QMessageBox* alert = visibleAlert())
        alert->reject();
}

} // namespace

TEST(AccountPicker, WithoutProfilesOnlyManagingIsOffered)
{
    ClaudeAccountPicker picker({});
    EXPECT_EQ(picker.countLine(), "0 of 0 accounts signed in");
    EXPECT_TRUE(picker.rows().empty());
    EXPECT_EQ(actionTitles(picker), QStringList({"Manage Accounts…"}));
}

TEST(AccountPicker, RowsTellEachAccountsSignIn)
{
    const EngineProfile work = pickerProfile("Work"), home = pickerProfile("Home"), lab = pickerProfile("Lab"),
                        plain = pickerProfile("Plain");
    AccountPickerFields<ClaudeAccount> fields;
    fields.profiles = {work, home, lab, plain};
    fields.activeID = home.id;
    // The four states cover an account with email and plan, one still being checked, one with a
    // plan alone, and one with neither.
    fields.signInState = {{work.id, claudeSignedIn("a@b.c", "Max")},
                          {home.id, ClaudeSignInState {ClaudeSignInState::Kind::checking, {}}},
                          {lab.id, claudeSignedIn(std::nullopt, "Max")},
                          {plain.id, claudeSignedIn(std::nullopt)}};
    ClaudeAccountPicker picker(fields);
    // An account still being checked does not count as signed in: Work, Lab and Plain make three,
    // and Home is the fourth of the total.
    EXPECT_EQ(picker.countLine(), "3 of 4 accounts signed in");
    // The loop and the accessibility checks below index the rows directly, so a wrong count has to
    // end the test here.
    ASSERT_EQ(picker.rows().size(), 4u);
    const struct {
        QString detail;
        bool signedIn;
    } expected[] = {{"a@b.c", true}, {"Checking…", false}, {"Max", true}, {"Signed in", true}};
    for (std::size_t n = 0; n < 4; ++n) {
        EXPECT_EQ(picker.rows()[n]->profile().detail, expected[n].detail) << n;
        EXPECT_EQ(picker.rows()[n]->profile().isSignedIn, expected[n].signedIn) << n;
    }
    // The check mark follows activeID alone, so Home is checked although its sign-in is not
    // settled.
    EXPECT_EQ(checkedRows(picker), std::vector<EngineProfileRow*>({picker.rows()[1]}));
    EXPECT_EQ(actionTitles(picker), QStringList({"Sign in to Home…", "Manage Accounts…"}))
        << "the active account, still being checked, is offered for sign-in";

    QAccessibleInterface* first = QAccessible::queryAccessibleInterface(picker.rows()[0]);
    ASSERT_NE(first, nullptr);
    // The spoken name joins the name, the detail and the sign-in state with commas. Being selected
    // is told through the value instead, which stays empty on the other rows.
    EXPECT_EQ(first->text(QAccessible::Name), "Work, a@b.c, Signed in");
    EXPECT_EQ(first->text(QAccessible::Value), "");
    QAccessibleInterface* active = QAccessible::queryAccessibleInterface(picker.rows()[1]);
    EXPECT_EQ(active->text(QAccessible::Name), "Home, Checking…, Not signed in");
    EXPECT_EQ(active->text(QAccessible::Value), "Selected");
}

TEST(AccountPicker, AnUnknownActiveProfileChecksNothingAndOffersTheFirst)
{
    const EngineProfile first = pickerProfile("First"), second = pickerProfile("Second");
    AccountPickerFields<GeminiAccount> fields;
    fields.profiles = {first, second};
    // A fresh id matches neither profile, as when the active account is no longer in the list.
    fields.activeID = QUuid::createUuid();
    // Only Second gets an entry. First has none at all, which reads as "Not checked" and is a
    // different case from an entry that says signed out.
    fields.signInState = {{second.id, GeminiSignInState::signedIn({"me@example.com"})}};
    GeminiAccountPicker picker(fields);
    EXPECT_TRUE(checkedRows(picker).empty());
    EXPECT_EQ(picker.rows()[0]->profile().detail, "Not checked");
    EXPECT_EQ(picker.rows()[1]->profile().detail, "me@example.com");
    // With no active profile to be found, the sign-in action falls back to the first profile in
    // the list.
    EXPECT_EQ(actionTitles(picker), QStringList({"Sign in to First…", "Manage Accounts…"}));

    fields.activeID = second.id;
    // The temporary picker lives until the end of the full expression, long enough for its titles
    // to be copied out.
    EXPECT_EQ(actionTitles(GeminiAccountPicker(fields)), QStringList({"Manage Accounts…"}))
        << "a signed-in active account needs no sign-in";
}

TEST(AccountPicker, CodexRowsReadTheMethodAndTheMaskedKey)
{
    const EngineProfile key = pickerProfile("Key"), chat = pickerProfile("Chat"), out = pickerProfile("Out");
    // item() is static, so the text of a row can be checked without building a picker. The method
    // comes first, and a masked key, when there is one, follows after a dot.
    EXPECT_EQ(CodexAccountPicker::item(key, CodexSignInState::signedIn({"API key", "sk-***abc"})).detail,
              "API key · sk-***abc");
    EXPECT_EQ(CodexAccountPicker::item(chat, CodexSignInState::signedIn({"ChatGPT", std::nullopt})).detail, "ChatGPT");
    // A known signed-out state and a missing state give different texts, so the two must not be
    // folded into one.
    EXPECT_EQ(CodexAccountPicker::item(out, CodexSignInState {CodexSignInState::Kind::signedOut, {}}).detail,
              "Not signed in");
    EXPECT_EQ(CodexAccountPicker::item(out, std::nullopt).detail, "Not checked");
}

TEST(AccountPicker, TheAvatarLetterIsTheTrimmedNamesFirst)
{
    // "  work" loses its blanks and then gives "W", "élan" shows that the capital is not limited
    // to ASCII, and "\t7 seas" shows that a digit is kept as it is. A name that is empty or all
    // blanks gives no letter.
    const struct {
        QString name, initial;
    } cases[] = {{"  work", "W"}, {"", ""}, {"   ", ""}, {"élan", "É"}, {"\t7 seas", "7"}};
    for (const auto& c : cases)
        EXPECT_EQ(ClaudeAccountPicker::item(pickerProfile(c.name), std::nullopt).initial, c.initial)
            << c.name.toStdString();
}

TEST(AccountPicker, TheActionsCallTheCallerThenClose)
{
    const EngineProfile work = pickerProfile("Work");
    // Declared before the picker because the callbacks hold it by reference and it has to outlive
    // them.
    QStringList calls;
    AccountPickerFields<CodexAccount> fields;
    fields.profiles = {work};
    fields.activeID = work.id;
    fields.onSignIn = [&](const EngineProfile& profile) { calls << "sign in " + profile.name; };
    fields.onManage = [&] { calls << "manage"; };
    fields.dismiss = [&] { calls << "dismiss"; };
    CodexAccountPicker picker(fields);
    picker.show();
    // Work has no sign-in state, so the sign-in action comes first and managing second. Both are
    // indexed below.
    ASSERT_EQ(picker.actions().size(), 2u);
    QTest::mouseClick(picker.actions()[0], Qt::LeftButton);
    QTest::mouseClick(picker.actions()[1], Qt::LeftButton);
    // The order matters: the caller's callback runs before dismiss. The dismiss used here only
    // records its call, so the same picker can take the second click.
    EXPECT_EQ(calls, QStringList({"sign in Work", "dismiss", "manage", "dismiss"}));
}

TEST(AccountPicker, ChoosingTheAccountInEffectOnlyCloses)
{
    const EngineProfile work = pickerProfile("Work"), home = pickerProfile("Home");
    // Counts how often the impact is asked for, which shows whether a choice entered the switch
    // flow at all.
    int impactReads = 0;
    QStringList calls;
    AccountPickerFields<ClaudeAccount> fields;
    fields.profiles = {work, home};
    fields.activeID = work.id;
    fields.isCurrentProvider = true;
    // An empty impact means the switch would move nothing, so no alert comes up and the choice is
    // applied directly.
    fields.switchImpact = [&] {
        ++impactReads;
        return std::optional<EngineProfileSwitchImpact>();
    };
    fields.onSelect = [&](const EngineProfile& profile) { calls << "select " + profile.name; };
    fields.dismiss = [&] { calls << "dismiss"; };
    {
        ClaudeAccountPicker picker(fields);
        picker.show();
        QTest::mouseClick(picker.rows()[0], Qt::LeftButton);
        // Work is active and isCurrentProvider is true, so a click on its row asks for no impact
        // and selects nothing. It only closes the picker.
        EXPECT_EQ(calls, QStringList({"dismiss"}));
        EXPECT_EQ(impactReads, 0);
        QTest::mouseClick(picker.rows()[1], Qt::LeftButton);
        EXPECT_EQ(calls, QStringList({"dismiss", "select Home", "dismiss"})) << "nothing moves: applied at once";
        // The impact is read when a choice is made, not when the picker is built: the count was
        // still 0 after the first click.
        EXPECT_EQ(impactReads, 1);
    }
    // Not the account in effect for the caller: the checked row still runs the flow.
    fields.isCurrentProvider = false;
    // Only the list of calls starts over. The impact count carries on from 1, which is why 2 is
    // expected at the end.
    calls.clear();
    ClaudeAccountPicker picker(fields);
    picker.show();
    // The space key has to choose a row just as a click does.
    QTest::keyClick(picker.rows()[0], Qt::Key_Space);
    EXPECT_EQ(calls, QStringList({"select Work", "dismiss"}));
    EXPECT_EQ(impactReads, 2);
}

TEST(AccountPicker, WithoutScopesTheWholeProjectButtonStillSelects)
{
    const EngineProfile work = pickerProfile("Work"), home = pickerProfile("Home");
    QStringList calls;
    AccountPickerFields<CodexAccount> fields;
    fields.profiles = {work, home};
    fields.activeID = home.id;
    // The 2 in this impact is the number of conversations, and it returns in the alert's text and
    // in the "Whole Project (2)" button.
    fields.switchImpact = [] {
        return std::optional(EngineProfileSwitchImpact {EngineProfileSwitchImpact::Continuation::defaultOnly, false, 2, 0, {}});
    };
    fields.onSelect = [&](const EngineProfile& profile) { calls << "select " + profile.name; };
    fields.dismiss = [&] { calls << "dismiss"; };
    CodexAccountPicker picker(fields);
    picker.show();
    QTest::mouseClick(picker.rows()[0], Qt::LeftButton);
    QMessageBox* alert = visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Switch to Work?");
    EXPECT_TRUE(alert->informativeText().startsWith("Whole project: 2 conversations on Codex — "));
    // The picker is dismissed as soon as the alert is up, before it is answered. onSelect has to
    // wait for the button.
    EXPECT_EQ(calls, QStringList({"dismiss"}));
    EXPECT_TRUE(clickAlertButton(*alert, "Whole Project (2)"));
    EXPECT_EQ(calls, QStringList({"dismiss", "select Work"}));

    // With scopes, each button hands over its own.
    std::optional<EngineProfileSwitch::Scope> scope;
    // onSelect is still set in these fields, so this second picker has both callbacks.
    fields.onSelectScope = [&](const EngineProfile&, EngineProfileSwitch::Scope chosen) { scope = chosen; };
    CodexAccountPicker scoped(fields);
    scoped.show();
    QTest::mouseClick(scoped.rows()[0], Qt::LeftButton);
    // Looked up again because the earlier pointer belongs to the first picker's alert, which has
    // been answered.
    alert = visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(clickAlertButton(*alert, "New Conversations Only"));
    // The optional starts empty, so this also fails if onSelectScope was not called.
    EXPECT_EQ(scope, EngineProfileSwitch::Scope::conversation);
    closeAlerts();
}

TEST(AccountPicker, PictureOfAClaudePickerWithThreeAccounts)
{
    EngineProfile work = pickerProfile("Work", TintColor::blue), personal = pickerProfile("Personal", TintColor::orange),
                  research = pickerProfile("Research & Development lab account", TintColor::purple);
    AccountPickerFields<ClaudeAccount> fields;
    fields.profiles = {work, personal, research};
    fields.activeID = personal.id;
    // Research gets no entry, so the picture holds a signed-in row, one being checked and one not
    // checked.
    fields.signInState = {{work.id, claudeSignedIn("dana.whitfield@example-company.com", "Max")},
                          {personal.id, ClaudeSignInState {ClaudeSignInState::Kind::checking, {}}}};
    ClaudeAccountPicker picker(fields);
    picker.adjustSize();
    picker.show();
    // The width stays at 320 even with the long Research name, since adjustSize() ran before the
    // check.
    EXPECT_EQ(picker.width(), 320);
    saveWidgetPictures(picker, "claude-account-picker");
}

TEST(AccountPicker, ANameIsShownAsItIsWritten)
{
    // The name carries both an ampersand, which Qt button texts take as a shortcut mark, and tags
    // that a rich-text label would swallow.
    const EngineProfile lab = pickerProfile("R&D <b>lab</b>");
    AccountPickerFields<ClaudeAccount> fields;
    fields.profiles = {lab};
    fields.activeID = lab.id;
    ClaudeAccountPicker picker(fields);
    ASSERT_EQ(picker.actions().size(), 2u);
    EXPECT_EQ(picker.actions()[0]->title(), "Sign in to R&D <b>lab</b>…");
    EXPECT_TRUE(picker.actions()[0]->shortcut().isEmpty()) << "an \"&\" of a name makes no shortcut";
    // A missing state is told twice over: the detail says "Not checked", and the sign-in state
    // counts as not signed in.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(picker.rows()[0])->text(QAccessible::Name),
              "R&D <b>lab</b>, Not checked, Not signed in");
}
