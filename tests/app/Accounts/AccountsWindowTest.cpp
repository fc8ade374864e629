/*
 * Drives the accounts window with keys, clicks, menus and alerts, and checks both what the cards
 * show and what reached the stores. Most tests build the window with claudeWindow over the
 * fixture's claude store; the last two use codex. Checks, limit reads, project moves and opened
 * sign-in sheets are counted in fixture members such as checked, usageReads, moves and sheetsFor.
 * Showing the window already adds to checked, so a test that measures a later step clears that
 * record first.
 */
#include "tests/app/Accounts/AccountsFixture.h"

#include "app/Views/Sheets/RenameSheet.h"
#include "tests/support/WidgetPicture.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/FolderPanel.h"

#include <QVBoxLayout>

namespace mirovanti::test {
namespace {

class AccountsWindowTest : public AccountsFixture {
protected:
    // The presenter is shared by the whole process, and the folder panel test puts a lambda there
    // that captures its own locals by reference. Restoring it here keeps a later test from calling
    // into variables that are gone.
    void TearDown() override { FolderPanel::presenter() = previousPanel; }

    // The default of ten minutes outlasts a test, so timed limit reads stay out of the counts.
    // Only the polling test passes a short interval, 100 ms.
    std::unique_ptr<AccountsView> claudeWindow(std::chrono::milliseconds poll = std::chrono::minutes(10))
    {
        AccountsView::Services given = services();
        given.limitPollInterval = poll;
        return std::make_unique<AccountsView>(recorded(AccountsEngine::claude(claude)), projects, given);
    }
    // Routes are compared as whole strings, so the prefix, the missing braces and the upper case
    // must all match what the window builds.
    static QString signInRoute(const QUuid& id)
    {
        return QStringLiteral("signIn-") + id.toString(QUuid::WithoutBraces).toUpper();
    }

    // Initialised with the fixture object, before a test body can replace the presenter, so it
    // holds the one that TearDown has to put back.
    FolderPanel::Presenter previousPanel = FolderPanel::presenter();
};

TEST_F(AccountsWindowTest, ANameAndReturnAddTheProfileAndOpenItsSignIn)
{
    auto window = claudeWindow();
    window->resize(620, 520);
    window->show();
    // The outer spaces are typed on purpose: the stored name and the card must both read "Work".
    QTest::keyClicks(window->nameField(), QStringLiteral("  Work "));
    EXPECT_TRUE(window->addButton()->isEnabled());
    QTest::keyClick(window->nameField(), Qt::Key_Return);

    ASSERT_EQ(window->cards().size(), 2u);
    const EngineProfile work = claude.profiles().back();
    EXPECT_EQ(work.name, QStringLiteral("Work"));
    EXPECT_EQ(window->cards().back()->profileID(), work.id);
    EXPECT_EQ(window->cards().back()->nameText(), QStringLiteral("Work"));
    EXPECT_TRUE(window->nameField()->text().isEmpty());
    EXPECT_EQ(sheetsFor, std::vector<QUuid> {work.id});
    ASSERT_NE(window->sheet(), nullptr);
    EXPECT_TRUE(window->sheet()->isVisible());
    // A card over the dimmed window, as the app's other sheets are, not a window of its own.
    EXPECT_FALSE(window->sheet()->isWindow());
    saveWidgetPictures(*window, QStringLiteral("accounts-sign-in-sheet"));
    EXPECT_EQ(window->route(), signInRoute(work.id));
    // Shown, then added: every account is checked once, the new one again.
    EXPECT_EQ(std::count(checked.begin(), checked.end(), work.id), 1);
    window->sheet()->reject();
    // The route may empty only after the event loop has run, so this waits instead of comparing at
    // once.
    QTRY_VERIFY(window->route().isEmpty());
}

TEST_F(AccountsWindowTest, ABlankNameAddsNothing)
{
    auto window = claudeWindow();
    window->show();
    QTest::keyClicks(window->nameField(), QStringLiteral("   "));
    EXPECT_FALSE(window->addButton()->isEnabled());
    QTest::keyClick(window->nameField(), Qt::Key_Return);
    EXPECT_EQ(claude.profiles().size(), 1u);
    // The field keeps its three spaces after a refused Return, whereas a successful add empties
    // it.
    EXPECT_EQ(window->nameField()->text(), QStringLiteral("   "));
    EXPECT_TRUE(sheetsFor.empty());
}

TEST_F(AccountsWindowTest, RefreshAllChecksSignInsAndSizesButReadsNoLimits)
{
    const EngineProfile work = *claude.addProfile(QStringLiteral("Work"));
    auto window = claudeWindow();
    window->show();
    // Shown, the window does what "Refresh All" does.
    EXPECT_EQ(checked, (std::vector<QUuid> {ClaudeProfiles::defaultProfileIdentifier, work.id}));
    // Sizes arrive some time after the window is shown. The opening round has to be complete
    // before the spy below exists, or its late signals would be counted among the button's two.
    QTRY_COMPARE(claude.directorySize().size(), 2);
    checked.clear();
    QSignalSpy measured(&claude, &EngineProfileStore::directorySizeChanged);
    QTest::mouseClick(window->refreshAllButton(), Qt::LeftButton);
    EXPECT_EQ(checked, (std::vector<QUuid> {ClaudeProfiles::defaultProfileIdentifier, work.id}));
    QTRY_COMPARE(measured.size(), 2);
    // The count is not reset in between, so this covers both the opening and the button press.
    EXPECT_EQ(usageReads, 0);
}

TEST_F(AccountsWindowTest, RemovingAProfileMovesItsProjectsToDefaultAndDropsTheCardAtOnce)
{
    const EngineProfile work = *claude.addProfile(QStringLiteral("Work"));
    const Project one = project(QStringLiteral("One"));
    const Project two = project(QStringLiteral("Two"));
    const Project other = project(QStringLiteral("Other"));
    projects.storeProfile(HarnessProvider::claude, work.id, one.id);
    projects.storeProfile(HarnessProvider::claude, work.id, two.id);
    auto window = claudeWindow();
    window->show();
    EXPECT_EQ(window->card(work.id)->chipTexts(), (QStringList {"One", "Two"}));
    // "Other" was never assigned to a profile, so it appears on the Default card from the start.
    EXPECT_EQ(window->card(ClaudeProfiles::defaultProfileIdentifier)->chipTexts(), QStringList {"Other"});

    // The caller owns the menu that makeMenu returns. It is kept for the whole test, as its last
    // action, the removal, is triggered twice: once to be cancelled with Return and once to be
    // confirmed.
    std::unique_ptr<QMenu> menu(window->card(work.id)->makeMenu());
    menu->actions().last()->trigger();
    QMessageBox* alert = visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Remove “Work”?"));
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    // Return keeps the profile: the red "Remove" is never the default.
    const QPushButton* remove = test::alertButton(*alert, QStringLiteral("Remove"));
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->isDefault());
    EXPECT_EQ(remove->palette().color(QPalette::ButtonText), systemColor(TintColor::red, remove->palette()));
    QTest::keyClick(alert, Qt::Key_Return);
    // The alert may take a moment to go. Waiting for it makes sure that the next visibleAlert
    // finds the second alert and not the first one still closing.
    ASSERT_TRUE(test::waitUntil([&] { return visibleAlert() == nullptr; }));
    EXPECT_NE(window->card(work.id), nullptr);
    EXPECT_EQ(claude.profiles().size(), 2u);
    menu->actions().last()->trigger();
    alert = visibleAlert();
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(clickAlertButton(*alert, QStringLiteral("Remove")));

    const auto conversation = EngineProfileSwitch::Scope::conversation;
    // One move per project that was on Work, in the order the projects were made, each with no
    // profile named as its target. "Other" is already on the Default and must not appear here.
    EXPECT_EQ(moves, (std::vector<Move> {{std::nullopt, one.id, false, conversation},
                                         {std::nullopt, two.id, false, conversation}}));
    EXPECT_EQ(window->card(work.id), nullptr);
    EXPECT_EQ(claude.profiles().size(), 1u);
    // The projects still name the removed profile, which counts as the Default.
    EXPECT_EQ(window->card(ClaudeProfiles::defaultProfileIdentifier)->chipTexts(),
              (QStringList {"One", "Two", "Other"}));
}

TEST_F(AccountsWindowTest, LimitsArePolledOnlyForLoadedAccountsForcedAndOnlyWhileShown)
{
    const EngineProfile work = *claude.addProfile(QStringLiteral("Work"));
    EngineUsageReading reading;
    reading.windows = {usageWindow(QStringLiteral("session"), 40)};
    reading.fetchedAt = QDateTime::currentDateTimeUtc();
    claude.setUsage(work.id, EngineUsageState::loaded(reading));
    // The Default has no loaded reading, so the poll has to pass it over and each tick adds one
    // read, for Work. Were both accounts read, a tick would take the count from 1 to 3 and the
    // wait for 2 would fail.
    claude.setUsage(ClaudeProfiles::defaultProfileIdentifier, {EngineUsageState::Kind::unavailable});
    claude.refreshUsage(work.id, false); // read moments ago: only a forced read runs again
    ASSERT_EQ(usageReads, 1);

    auto window = claudeWindow(std::chrono::milliseconds(100));
    window->show();
    EXPECT_TRUE(window->isPollingLimits());
    EXPECT_EQ(usageReads, 1); // opening reads nothing
    QTRY_COMPARE(usageReads, 2);
    QTRY_COMPARE(usageReads, 3);
    EXPECT_EQ(claude.usage().value(ClaudeProfiles::defaultProfileIdentifier).kind,
              EngineUsageState::Kind::unavailable);

    window->hide();
    EXPECT_FALSE(window->isPollingLimits());
    // Taken from the counter and not assumed to be 3, since another tick may land between the last
    // wait and the hide.
    const int before = usageReads;
    window->show();
    EXPECT_EQ(usageReads, before); // a full interval again
    QTRY_COMPARE(usageReads, before + 1);
}

TEST_F(AccountsWindowTest, TheFolderPanelRepointsTheProfileOrChangesNothing)
{
    const EngineProfile work = *claude.addProfile(QStringLiteral("Work"));
    // The window is not shown in this test, so checked holds only what choosing a folder causes.
    auto window = claudeWindow();
    FolderPanel::Options asked;
    // Empty at first, which plays a panel closed without a choice. The presenter captures it by
    // reference, so filling it later changes what the second pickDirectory gets back.
    std::optional<QStringList> answer;
    FolderPanel::presenter() = [&](const FolderPanel::Options& options) {
        asked = options;
        return answer;
    };
    window->card(work.id)->pickDirectory();
    EXPECT_EQ(asked.prompt, QStringLiteral("Use Folder"));
    EXPECT_EQ(asked.message, QStringLiteral("Choose the Claude config directory for Work"));
    EXPECT_EQ(asked.directory, QDir::homePath() + QStringLiteral("/.claude-profiles"));
    EXPECT_EQ(claude.profile(work.id).configDirectory, work.configDirectory);
    EXPECT_TRUE(checked.empty());

    const QString chosen = projectsDir.path() + QStringLiteral("/elsewhere");
    // The folder is made for real, so that it exists when the profile is pointed at it and its
    // size is measured.
    QDir().mkpath(chosen);
    answer = QStringList {chosen};
    QSignalSpy measured(&claude, &EngineProfileStore::directorySizeChanged);
    window->card(work.id)->pickDirectory();
    EXPECT_EQ(claude.profile(work.id).configDirectory, chosen);
    EXPECT_EQ(checked, std::vector<QUuid> {work.id});
    QTRY_VERIFY(!measured.isEmpty());
    // The signal's first argument is the profile that was measured; it shows that the new
    // measurement was made for Work and not for the Default.
    EXPECT_EQ(measured.first().first().value<QUuid>(), work.id);
}

TEST_F(AccountsWindowTest, RenameFillsInTheNameAndAnotherSheetReplacesTheOneShown)
{
    const EngineProfile work = *claude.addProfile(QStringLiteral("Work"));
    auto window = claudeWindow();
    window->show();
    window->openSignIn(work.id);
    // Replacing a sheet may delete it. The guarded pointer turns null in that case, and the check
    // below accepts a sheet that is either deleted or merely hidden.
    QPointer<QDialog> signIn = window->sheet();
    ASSERT_TRUE(signIn);
    window->openRename(work.id);
    EXPECT_EQ(window->route(), QStringLiteral("rename-") + work.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_TRUE(!signIn || !signIn->isVisible());
    auto* rename = qobject_cast<RenameSheet*>(window->sheet());
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(rename->field()->text(), QStringLiteral("Work"));
    // The field already holds "Work"; without the selection the typed text would be added to that
    // name instead of replacing it.
    rename->field()->selectAll();
    QTest::keyClicks(rename->field(), QStringLiteral("Job"));
    QTest::keyClick(rename->field(), Qt::Key_Return);
    EXPECT_EQ(claude.profile(work.id).name, QStringLiteral("Job"));
    EXPECT_EQ(window->card(work.id)->nameText(), QStringLiteral("Job"));
    QTRY_VERIFY(window->route().isEmpty());
}

TEST_F(AccountsWindowTest, RenameRefusesANameAnotherProfileHasWithTheReason)
{
    const EngineProfile work = *claude.addProfile(QStringLiteral("Work"));
    claude.addProfile(QStringLiteral("Client"));
    auto window = claudeWindow();
    window->show();
    window->openRename(work.id);
    auto* rename = qobject_cast<RenameSheet*>(window->sheet());
    ASSERT_NE(rename, nullptr);
    EXPECT_FALSE(rename->refusalLine()->isVisible()) << "its own name is no other's";
    // Names are matched without regard to case or outer spaces, but the reason quotes the stored
    // spelling: "  default " is answered with “Default” and "CLIENT" with “Client”.
    const std::pair<QString, QString> taken[] = {
        {"Default", "Another profile is already named \u201CDefault\u201D."},
        {"  default ", "Another profile is already named \u201CDefault\u201D."},
        {"CLIENT", "Another profile is already named \u201CClient\u201D."},
    };
    for (const auto& [typed, reason] : taken) {
        rename->field()->selectAll();
        QTest::keyClicks(rename->field(), typed);
        EXPECT_TRUE(rename->refusalLine()->isVisible()) << typed.toStdString();
        EXPECT_EQ(rename->refusalLine()->text(), reason);
        QTest::keyClick(rename->field(), Qt::Key_Return);
        EXPECT_TRUE(rename->isVisible()) << "Return keeps the sheet open on a taken name";
        EXPECT_EQ(claude.profile(work.id).name, QStringLiteral("Work"));
    }
    saveWidgetPictures(*rename, QStringLiteral("accounts-rename-taken"));
    // Behind the sheet's back the store refuses it all the same.
    claude.rename(work.id, QStringLiteral("default"));
    EXPECT_EQ(claude.profile(work.id).name, QStringLiteral("Work"));

    rename->field()->selectAll();
    // This only begins with a taken name. It has to be accepted, so the match is on the whole
    // name, and the refusal line goes away as soon as the text is free.
    QTest::keyClicks(rename->field(), QStringLiteral("Default two"));
    EXPECT_FALSE(rename->refusalLine()->isVisible());
    QTest::keyClick(rename->field(), Qt::Key_Return);
    EXPECT_EQ(claude.profile(work.id).name, QStringLiteral("Default two"));
}

TEST_F(AccountsWindowTest, AddAndRenameRefuseATakenNameInTheSameWords)
{
    const EngineProfile work = *claude.addProfile(QStringLiteral("Work"));
    claude.addProfile(QStringLiteral("Second"));
    auto window = claudeWindow();
    window->resize(620, 520);
    window->show();
    const auto refused = [](const char* name) { return QStringLiteral("Another profile is already named \u201C%1\u201D.").arg(QLatin1String(name)); };
    // One column decides three results in each field's check: a reason means that the line is
    // visible with that text and that the add button is off; no reason means a hidden, empty line
    // and an enabled button.
    struct Case {
        const char* typed;
        std::optional<QString> reason;
    };
    const Case cases[] = {
        {"Default", refused("Default")},       // taken
        {"second", refused("Second")},         // in another case
        {"  Second  ", refused("Second")},     // with outer spaces
        {"Second hand", std::nullopt},         // free
    };
    for (const Case& at : cases) {
        SCOPED_TRACE(at.typed);
        // Add: the reason under the field, the button off, Return adds nothing.
        window->nameField()->clear();
        QTest::keyClicks(window->nameField(), QString::fromLatin1(at.typed));
        EXPECT_EQ(window->addRefusal()->isVisible(), at.reason.has_value());
        EXPECT_EQ(window->addRefusal()->text(), at.reason.value_or(QString()));
        EXPECT_EQ(window->addButton()->isEnabled(), !at.reason);
        // The string_view makes this a comparison of characters; two plain char pointers would be
        // compared by address.
        if (at.typed == std::string_view("second"))
            saveWidgetPictures(*window, QStringLiteral("accounts-add-taken"));
        // Rename: the sheet says the same.
        window->openRename(work.id);
        auto* rename = qobject_cast<RenameSheet*>(window->sheet());
        ASSERT_NE(rename, nullptr);
        rename->field()->selectAll();
        QTest::keyClicks(rename->field(), QString::fromLatin1(at.typed));
        EXPECT_EQ(rename->refusalLine()->isVisible(), at.reason.has_value());
        EXPECT_EQ(rename->refusalLine()->text(), at.reason.value_or(QString()));
        // Rejecting the sheet leaves the profile named "Work" for the next round, so every case
        // starts from the same three profiles.
        rename->reject();
        // The Return below goes to the window's own field, so the sheet over it has to be gone
        // first.
        QTRY_VERIFY(window->sheet() == nullptr);
        // Only refused names are submitted. Return on the free "Second hand" would add a profile
        // and open its sign-in sheet.
        if (at.reason) {
            const size_t before = claude.profiles().size();
            QTest::keyClick(window->nameField(), Qt::Key_Return);
            EXPECT_EQ(claude.profiles().size(), before) << "a taken name was added";
            EXPECT_FALSE(claude.addProfile(QString::fromLatin1(at.typed))) << "the store added a taken name";
            EXPECT_EQ(window->nameField()->text(), QString::fromLatin1(at.typed));
        }
    }
    window->nameField()->clear();
    EXPECT_FALSE(window->addRefusal()->isVisible());
    // A name added elsewhere is refused at once in the field that holds it.
    QTest::keyClicks(window->nameField(), QStringLiteral("Client"));
    EXPECT_TRUE(window->addButton()->isEnabled());
    // No key is pressed after this call, so the refusal has to come from the store's change alone.
    // It quotes the stored "client", not the typed "Client".
    claude.addProfile(QStringLiteral("client"));
    EXPECT_EQ(window->addRefusal()->text(), refused("client"));
    EXPECT_FALSE(window->addButton()->isEnabled());
}

TEST_F(AccountsWindowTest, TheWindowCannotBeMadeSmallerThanItsContent)
{
    // The view sits in a plain top-level frame without margins, so the frame's least size is the
    // view's own: asking for 300 x 200 must end at 560 x 420.
    QWidget frame(nullptr, Qt::Window);
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the view to the frame's layout makes the frame its parent, which deletes it at the
    // end of the test. That is why the unique_ptr gives it up here.
    layout->addWidget(claudeWindow().release());
    frame.resize(620, 520);
    frame.show();
    frame.resize(300, 200);
    EXPECT_EQ(frame.size(), QSize(560, 420));
}

TEST_F(AccountsWindowTest, CodexFreshInstallShowsOneGrayDefaultCard)
{
    AccountsView window(recorded(AccountsEngine::codex(codex)), projects, services());
    ASSERT_EQ(window.cards().size(), 1u);
    AccountCard* card = window.cards().front();
    EXPECT_EQ(codex.profile(card->profileID()).tint, TintColor::gray);
    EXPECT_EQ(card->nameText(), QStringLiteral("Default"));
    EXPECT_EQ(card->badges(), QStringList {"DEFAULT"});
    EXPECT_EQ(card->folderText(), QStringLiteral("~/.codex (shared)"));
    EXPECT_TRUE(card->limitTexts().isEmpty());
    std::unique_ptr<QMenu> menu(card->makeMenu());
    // The whole list is compared, so an entry to remove the Default or to change its folder would
    // fail here.
    EXPECT_EQ(menuTitles(*menu), (QStringList {"Rename…", "Color", "Check Sign-in"}));
    EXPECT_TRUE(window.explanation()->text().contains(QLatin1String("<code>CODEX_HOME</code>")));

    // The card pointer taken earlier is used again after this change, so a new sign-in state has
    // to update the card in place and not rebuild it.
    codex.setSignInState(card->profileID(), CodexSignInState::signedIn({QStringLiteral("ChatGPT"), std::nullopt}));
    EXPECT_EQ(card->badges(), (QStringList {"CHATGPT", "DEFAULT"}));
    EXPECT_EQ(card->statusText(), QStringLiteral("ChatGPT"));
    codex.setSignInState(card->profileID(),
                         CodexSignInState::signedIn({QStringLiteral("API key"), QStringLiteral("sk-…abcd")}));
    // A second detail follows the first after a middle dot; without one, as in the state before,
    // the status is the first detail alone.
    EXPECT_EQ(card->statusText(), QStringLiteral("API key · sk-…abcd"));
}

TEST_F(AccountsWindowTest, ProfileNamesAreShownAsPlainText)
{
    // A label left on Qt's automatic text format would take this name for rich text and draw it
    // bold without its tags. The text alone would not reveal that, so the label's format is
    // checked as well.
    const EngineProfile odd = *codex.addProfile(QStringLiteral("<b>bold</b>"));
    AccountsView window(recorded(AccountsEngine::codex(codex)), projects, services());
    EXPECT_EQ(window.card(odd.id)->nameText(), QStringLiteral("<b>bold</b>"));
    EXPECT_EQ(window.card(odd.id)->findChild<QLabel*>()->textFormat(), Qt::PlainText);
}

} // namespace
} // namespace mirovanti::test
