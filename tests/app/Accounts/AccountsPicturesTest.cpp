/*
 * Builds the accounts window for each engine over prepared sign-in and usage states and saves
 * pictures of it. Each test fills its store first, then constructs an AccountsView through
 * recorded(), shows it, sizes it and calls saveWidgetPictures with a name of its own. The two
 * Claude tests also assert on the scroll bar and on the notice about a stored list that could not
 * be read; the Gemini and Codex tests only produce pictures.
 */
#include "tests/app/Accounts/AccountsFixture.h"

#include <QScrollArea>
#include <QScrollBar>

namespace mirovanti::test {
namespace {

class AccountsPicturesTest : public AccountsFixture {};

TEST_F(AccountsPicturesTest, ClaudeWindowWithASignedInAndASignedOutAccount)
{
    const QUuid home = ClaudeProfiles::defaultProfileIdentifier;
    const EngineProfile work = *claude.addProfile(QStringLiteral("Work"));
    claude.setSignInState(home, ClaudeSignInState::signedIn({QStringLiteral("dev@example.com"), QStringLiteral("Max"),
                                                              QStringLiteral("Example Labs"), std::nullopt}));
    claude.setSignInState(work.id, {ClaudeSignInState::Kind::signedOut});
    EngineUsageReading reading;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Both window times are counted from the same now that stamps the reading, three hours and
    // three days ahead, so the picture does not depend on the day the test runs.
    reading.windows = {usageWindow(QStringLiteral("session"), 40, now.addSecs(3 * 3600)),
                       usageWindow(QStringLiteral("weekly_all"), 92, now.addDays(3))};
    reading.fetchedAt = now;
    claude.setUsage(home, EngineUsageState::loaded(reading));
    // These three projects get no stored profile and so fall to the Default card; only
    // "client-app" is assigned to Work, which gives both cards chips to show.
    for (const QString& name : {QStringLiteral("mirovanti"), QStringLiteral("site"), QStringLiteral("notes")})
        project(name);
    projects.storeProfile(HarnessProvider::claude, work.id, project(QStringLiteral("client-app")).id);

    AccountsView window(recorded(AccountsEngine::claude(claude)), projects, services());
    window.show();
    auto* scroll = window.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    for (const QSize size : {QSize(560, 420), QSize(620, 520), QSize(560, 700), QSize(760, 700)}) {
        window.resize(size);
        // The new size reaches the scroll area's content through events; heights read before they
        // are handled could still belong to the previous size.
        QApplication::processEvents();
        // Cards that do not fit show a scroll bar; at the least size the second card's last row is below the edge.
        const bool overflows = scroll->widget()->height() > scroll->viewport()->height();
        EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), overflows) << size.width() << "x" << size.height();
        // Without this the comparison above would also pass if the cards fitted at every size, as
        // false equals false.
        if (size == QSize(560, 420))
            EXPECT_TRUE(overflows);
        saveWidgetPictures(window, QStringLiteral("claude-accounts-%1x%2").arg(size.width()).arg(size.height()));
    }
}

TEST_F(AccountsPicturesTest, ClaudeWindowSaysOnceThatItsStoredAccountsWereKeptAside)
{
    claude.unreadableValue = QStringLiteral("claudeProfiles.unreadable-20250101-090000");
    AccountsView window(recorded(AccountsEngine::claude(claude)), projects, services());
    window.show();
    window.resize(560, 420);
    ASSERT_NE(window.unreadableNotice(), nullptr);
    EXPECT_TRUE(window.unreadableNotice()->isVisible());
    EXPECT_EQ(window.unreadableNotice()->text(), "The account list could not be read in full; the stored list was "
                                                 "kept in the settings as claudeProfiles.unreadable-20250101-090000.");
    saveWidgetPictures(window, QStringLiteral("claude-accounts-unreadable"));
    // Built over the same store while the first window still exists. It gets no notice at all, so
    // the message is used up by the first view that shows it and is not repeated per window.
    const AccountsView again(recorded(AccountsEngine::claude(claude)), projects, services());
    EXPECT_EQ(again.unreadableNotice(), nullptr);
}

TEST_F(AccountsPicturesTest, GeminiWindow)
{
    const EngineProfile work = *gemini.addProfile(QStringLiteral("Work"));
    gemini.setSignInState(GeminiProfiles::defaultProfileIdentifier,
                          GeminiSignInState::signedIn({QStringLiteral("dev@example.com")}));
    // Work is left in checking, so the picture holds a signed-in card beside one whose check has
    // not finished.
    gemini.setSignInState(work.id, {GeminiSignInState::Kind::checking});
    project(QStringLiteral("mirovanti"));
    AccountsView window(recorded(AccountsEngine::gemini(gemini)), projects, services());
    window.show();
    window.resize(620, 480);
    saveWidgetPictures(window, QStringLiteral("gemini-accounts"));
}

TEST_F(AccountsPicturesTest, CodexWindow)
{
    codex.setSignInState(CodexProfiles::defaultProfileIdentifier,
                         CodexSignInState::signedIn({QStringLiteral("ChatGPT"), std::nullopt}));
    AccountsView window(recorded(AccountsEngine::codex(codex)), projects, services());
    window.show();
    window.resize(620, 480);
    saveWidgetPictures(window, QStringLiteral("codex-accounts"));
}

} // namespace
} // namespace mirovanti::test
