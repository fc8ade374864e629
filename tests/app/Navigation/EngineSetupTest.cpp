// The engine chooser: its model over scripted installers, the cards by
// installer state, the selection bindings and the sign-in sheet.

#include "app/Models/EngineInstaller.h"
#include "app/Models/EngineProfiles.h"
#include "app/Views/Onboarding/EngineSetupCard.h"
#include "app/Views/Onboarding/EngineSetupModel.h"
#include "app/Views/Onboarding/EngineSetupView.h"
#include "app/Widgets/AppWindows.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPromise>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

using State = EngineInstaller::State;

// The account is added whether or not the engine is installed, so a test can build a signed-in
// engine that has no program. For example, (claude, false, yes) has no executable or version but
// one account with sign-in `yes`.
EngineStatus engineStatus(HarnessProvider provider, bool installed, EngineStatus::SignIn signIn)
{
    EngineStatus status = EngineStatus::notInstalled(provider);
    if (installed) {
        status.executable = QStringLiteral("/opt/engines/") + toString(provider);
        status.version = QStringLiteral("1.0.0");
    }
    status.accounts = { { QUuid::createUuid(), signIn } };
    return status;
}

// A runner that prints what it is given and succeeds.
class PrintingRunner : public EngineInstallProcess {
public:
    explicit PrintingRunner(QString text)
        : m_text(std::move(text))
    {
    }
    // The text is delivered before the finished future is returned, and the empty optional in that
    // future stands for success.
    QFuture<std::optional<EngineInstallFailure>> run(
        const QString&, const QStringList&, const Environment&, Output output, Cancelled) override
    {
        output(m_text);
        return QtFuture::makeReadyFuture(std::optional<EngineInstallFailure>());
    }

private:
    QString m_text;
};

// Installers whose status sources are counted and answer what `answers` holds
// for their engine; with `hold`, each answer waits until released.
class EngineSetupFixture : public ::testing::Test {
protected:
    // Makes an installer whose status source is this fixture. The source captures `this`, so no
    // probe may run after the fixture is gone.
    EngineInstaller* installer(HarnessProvider provider, EngineInstaller::Options options = {})
    {
        return new EngineInstaller(
            provider,
            [this, provider] {
                // Counted when the probe starts, not when it is answered, so a held probe is
                // already in the number.
                ++probes;
                // The answer is looked up when the probe starts. A test may therefore fill
                // `answers` after making the installer, but a change made while a probe is held
                // doesn't reach that probe.
                const EngineStatus answer = answers.count(provider) ? answers[provider]
                                                                    : EngineStatus::notInstalled(provider);
                if (!hold)
                    return QtFuture::makeReadyFuture(answer);
                // QPromise can't be copied, while std::function needs a copyable callable, so the
                // promise is shared between the held closure and this one.
                auto promise = std::make_shared<QPromise<EngineStatus>>();
                promise->start();
                held.push_back([promise, answer] {
                    promise->addResult(answer);
                    promise->finish();
                });
                return promise->future();
            },
            std::move(options));
    }

    // The statuses given here are only what the installers start with; later probes answer from
    // `answers`. A codex that starts as not installed turns into an installed one on refresh if
    // `answers` says so.
    std::unique_ptr<EngineSetupModel> model(std::vector<EngineStatus> statuses)
    {
        std::vector<EngineInstaller*> made;
        for (const EngineStatus& status : statuses)
            made.push_back(installer(status.provider, { .status = status }));
        return std::make_unique<EngineSetupModel>(made);
    }

    // Answers the probe that has waited longest.
    void releaseOne()
    {
        ASSERT_FALSE(held.empty());
        auto next = held.front();
        // The closure is taken out of the list before it runs, because finishing a probe can lead
        // to the next one, which adds to the same list.
        held.erase(held.begin());
        next();
    }

    int probes = 0;
    // Read as each probe starts; switching it off doesn't release the probes already held.
    bool hold = false;
    // An engine without an entry is answered as not installed.
    std::map<HarnessProvider, EngineStatus> answers;
    std::vector<std::function<void()>> held;
};

using SignIn = EngineStatus::SignIn;
constexpr auto claude = HarnessProvider::claude;
constexpr auto codex = HarnessProvider::codex;
constexpr auto gemini = HarnessProvider::gemini;

} // namespace

TEST_F(EngineSetupFixture, ContinuingNeedsAChosenInstalledEngineNotKnownToBeSignedOut)
{
    struct Case {
        const char* what;
        std::vector<EngineStatus> statuses;
        std::vector<HarnessProvider> selection;
        bool expected;
    };
    // Only a known sign-out blocks an installed engine: codex with `unknown` may continue, codex
    // with `no` may not. One usable engine among the ticked ones is enough, as in the last case,
    // where claude is neither installed nor signed in but gemini is installed, so {gemini, claude}
    // gives true.
    const std::vector<Case> cases {
        { "nothing ticked", { engineStatus(claude, true, SignIn::yes) }, {}, false },
        { "installed, sign-in unknown", { engineStatus(codex, true, SignIn::unknown) }, { codex }, true },
        { "installed, signed out", { engineStatus(codex, true, SignIn::no) }, { codex }, false },
        { "signed in without a program", { engineStatus(claude, false, SignIn::yes) }, { claude }, false },
        { "only an engine outside the selection is usable",
            { engineStatus(claude, true, SignIn::yes), engineStatus(codex, false, SignIn::unknown) }, { codex },
            false },
        { "order of the selection does not matter",
            { engineStatus(claude, false, SignIn::no), engineStatus(gemini, true, SignIn::unknown) },
            { gemini, claude }, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(model(c.statuses)->canContinue(c.selection), c.expected) << c.what;
}

TEST_F(EngineSetupFixture, WithoutInstallersTheModelMakesOneNotInstalledPerEngine)
{
    EngineSetupModel made;
    ASSERT_EQ(made.engines().size(), 3u);
    EXPECT_EQ(made.engines()[0]->provider(), claude);
    EXPECT_EQ(made.engines()[1]->provider(), codex);
    EXPECT_EQ(made.engines()[2]->provider(), gemini);
    // Each status is compared with a fresh one for its own engine, so a default model must not
    // have picked up anything from the machine.
    for (const EngineStatus& status : made.statuses())
        EXPECT_EQ(status, EngineStatus::notInstalled(status.provider));
    // Making the model starts no check by itself; that takes a refresh.
    EXPECT_FALSE(made.isChecking());
}

TEST_F(EngineSetupFixture, TicksKeepTheOrderTheyWereMadeIn)
{
    const auto made = model({ EngineStatus::notInstalled(claude), EngineStatus::notInstalled(codex),
        EngineStatus::notInstalled(gemini) });
    std::vector<HarnessProvider> list;
    // The view keeps no selection of its own that the test could miss: it reads through the first
    // function and writes through the second, both on `list`, which is declared before the view so
    // that it outlives it.
    EngineSetupView view(*made, { [&] { return list; }, [&](std::vector<HarnessProvider> next) { list = next; } },
        false);
    view.show();
    const auto click = [&](HarnessProvider provider) {
        QTest::mouseClick(view.card(provider)->checkBox(), Qt::LeftButton);
    };
    click(codex);
    click(claude);
    EXPECT_EQ(list, (std::vector { codex, claude }));
    // Unticking removes only that engine, so {codex, claude} becomes {claude}.
    click(codex);
    EXPECT_EQ(list, (std::vector { claude }));
    EXPECT_FALSE(view.card(codex)->checkBox()->isChecked());
    // Ticking again appends instead of going back to the old place: {claude} becomes {claude,
    // codex}, the reverse of the first order.
    click(codex);
    EXPECT_EQ(list, (std::vector { claude, codex }));
    EXPECT_EQ(view.card(gemini)->checkBox()->accessibleName(), QStringLiteral("Use Antigravity (agy)"));
}

TEST_F(EngineSetupFixture, RefreshPressedTwiceRunsOnePassOneEngineAfterAnother)
{
    // Holding the answers keeps the first probe open, so the second press and the direct refresh()
    // below arrive while a pass is running.
    hold = true;
    answers[codex] = engineStatus(codex, true, SignIn::yes);
    const auto made = model({ EngineStatus::notInstalled(claude), EngineStatus::notInstalled(codex),
        EngineStatus::notInstalled(gemini) });
    std::vector<HarnessProvider> list;
    EngineSetupView view(*made, { [&] { return list; }, [&](std::vector<HarnessProvider> next) { list = next; } },
        false);
    view.show();
    QTest::mouseClick(view.refreshButton(), Qt::LeftButton);
    QTest::mouseClick(view.refreshButton(), Qt::LeftButton);
    made->refresh();
    // Three requests have led to a single probe: the extra ones started nothing, and the second
    // engine isn't asked before the first has answered.
    EXPECT_EQ(probes, 1);
    EXPECT_TRUE(made->isChecking());
    EXPECT_FALSE(view.refreshButton()->isEnabled());
    releaseOne();
    // The next probe has to have started before the next release, since releaseOne() fails when
    // nothing is held.
    ASSERT_TRUE(test::waitUntil([&] { return probes == 2; }));
    releaseOne();
    ASSERT_TRUE(test::waitUntil([&] { return probes == 3; }));
    EXPECT_TRUE(made->isChecking());
    // Codex was the second to answer, so its card is already up to date while the pass still waits
    // for gemini.
    EXPECT_EQ(view.card(codex)->action(), QStringLiteral("Ready"));
    releaseOne();
    ASSERT_TRUE(test::waitUntil([&] { return !made->isChecking(); }));
    // Still three, one per engine: the extra presses were not saved up for a second pass.
    EXPECT_EQ(probes, 3);
    EXPECT_TRUE(view.refreshButton()->isEnabled());
}

TEST_F(EngineSetupFixture, EachCardShowsWhatItsInstallerCallsFor)
{
    struct Case {
        const char* what;
        HarnessProvider provider;
        State state;
        EngineStatus status;
        QString action; // empty: none
        QString progress; // empty: no progress row
        QString failure; // empty: no message
    };
    const EngineStatus missing = EngineStatus::notInstalled(codex);
    const EngineStatus signedIn = engineStatus(claude, true, SignIn::yes);
    const EngineStatus unknown = engineStatus(claude, true, SignIn::unknown);
    // The second value of `Failed` says whether to offer a retry. With true the button reads
    // "Retry"; with false it falls back to what the status calls for, so a missing engine gets
    // "Install" and an installed one with unknown sign-in gets "Login". The status also wins over
    // a `LoggedIn` state whose sign-in is unknown: that card still offers "Login".
    const std::vector<Case> cases {
        { "preflight", codex, EngineInstaller::Preflight {}, missing, {}, "Checking installation and permissions…",
            {} },
        { "installing", codex, EngineInstaller::Installing { "Installing Codex…" }, missing, {}, "Installing Codex…",
            {} },
        { "verifying", codex, EngineInstaller::Verifying {}, missing, {}, "Verifying installation…", {} },
        { "failed, retry", codex, EngineInstaller::Failed { "<b>No</b> network", true }, missing, "Retry", {},
            "<b>No</b> network" },
        { "failed without retry, missing", codex, EngineInstaller::Failed { "Gone", false }, missing, "Install", {},
            "Gone" },
        { "failed without retry, installed", claude, EngineInstaller::Failed { "Odd", false }, unknown, "Login", {},
            "Odd" },
        { "not installed", codex, EngineInstaller::Idle {}, missing, "Install", {}, {} },
        { "signed in", claude, EngineInstaller::Installed {}, signedIn, "Ready", {}, {} },
        { "sign-in unknown", claude, EngineInstaller::LoggedIn {}, unknown, "Login", {}, {} },
        { "signed out", claude, EngineInstaller::Idle {}, engineStatus(claude, true, SignIn::no), "Login", {}, {} },
    };
    for (const Case& c : cases) {
        // Status and state are set independently, so each row can be built without running an
        // install or a login.
        EngineSetupModel made(std::vector { installer(c.provider, { .status = c.status, .state = c.state }) });
        EngineSetupCard card(*made.engines()[0], [] { return false; }, [](bool) {}, false);
        card.show();
        EXPECT_EQ(card.action(), c.action) << c.what;
        // isHidden() tells whether the row itself was hidden, whatever its parents do, and it is
        // compared with whether the case expects any text.
        EXPECT_EQ(!card.progressRow()->isHidden(), !c.progress.isEmpty()) << c.what;
        if (!c.progress.isEmpty()) {
            EXPECT_EQ(card.progressText()->text(), c.progress) << c.what;
            EXPECT_TRUE(card.cancelButton()->isVisible()) << c.what;
        }
        EXPECT_EQ(!card.failureLine()->isHidden(), !c.failure.isEmpty()) << c.what;
        EXPECT_EQ(card.failureLine()->text(), c.failure) << c.what;
        // The message may hold markup from outside, such as the "<b>No</b>" case, and must appear
        // letter for letter instead of being rendered.
        EXPECT_EQ(card.failureLine()->textFormat(), Qt::PlainText) << c.what;
        EXPECT_EQ(card.statusLine()->text(), c.status.label()) << c.what;
        EXPECT_FALSE(card.outputToggle()->isVisible()) << "no output, no group: " << c.what;
        // These statuses carry no `checkedAt`, and none of them is for gemini, so no card has a
        // check to report.
        EXPECT_TRUE(card.authLine()->isHidden()) << c.what;
    }
}

TEST_F(EngineSetupFixture, TheAuthLineAdvancedAndManageAccountsStandWhereTheyBelong)
{
    EngineStatus checked = engineStatus(gemini, true, SignIn::unknown);
    checked.checkedAt = QDateTime(QDate(2026, 12, 18), QTime(9, 41));
    EngineStatus unchecked = engineStatus(gemini, true, SignIn::unknown);
    EngineStatus claudeChecked = engineStatus(claude, true, SignIn::unknown);
    // Claude gets the same check time as agy, so its hidden auth line can only come from the
    // engine and not from a missing time.
    claudeChecked.checkedAt = checked.checkedAt;
    EngineSetupModel made(std::vector {
        installer(claude, { .status = claudeChecked }), installer(gemini, { .status = checked }) });
    // The last argument of the card tells the settings pane from the first start. Only the manage
    // button depends on it here; the auth line and the advanced button are expected to be the same
    // in both.
    for (const bool settings : { false, true }) {
        EngineSetupCard claudeCard(*made.engines()[0], [] { return true; }, [](bool) {}, settings);
        EngineSetupCard agyCard(*made.engines()[1], [] { return true; }, [](bool) {}, settings);
        EXPECT_TRUE(claudeCard.authLine()->isHidden());
        EXPECT_FALSE(agyCard.authLine()->isHidden());
        // The expected time is built with the local time zone and the locale's short format, so
        // the comparison holds on machines set up differently.
        EXPECT_EQ(agyCard.authLine()->text(),
            QStringLiteral("Auth checked ") + QLocale().toString(checked.checkedAt->toLocalTime().time(),
                QLocale::ShortFormat) + QStringLiteral(" · cached evidence; validity unknown"));
        ASSERT_NE(claudeCard.advancedButton(), nullptr);
        EXPECT_EQ(agyCard.advancedButton(), nullptr);
        EXPECT_EQ(claudeCard.manageButton() != nullptr, settings);
        EXPECT_EQ(agyCard.manageButton() != nullptr, settings);
    }
    // The same engine without a check time has no auth line, so the line needs both: agy and a
    // time.
    EngineSetupModel second(std::vector { installer(gemini, { .status = unchecked }) });
    EngineSetupCard uncheckedCard(*second.engines()[0], [] { return true; }, [](bool) {}, false);
    EXPECT_TRUE(uncheckedCard.authLine()->isHidden());
}

TEST_F(EngineSetupFixture, AdvancedShowsTheManualCommandAndManageOpensTheAccountsWindow)
{
    // Declares the window under the id the card asks for, with a plain label as its content, so
    // the test covers the opening without building a real accounts view.
    AppWindows::shared().declare({ QStringLiteral("codex-accounts"), QStringLiteral("Codex Accounts"), { 620, 480 },
        [] { return new QLabel(QStringLiteral("accounts")); } });
    EngineSetupModel made(std::vector { installer(codex) });
    EngineSetupCard card(*made.engines()[0], [] { return true; }, [](bool) {}, true);
    card.resize(520, 200);
    card.show();
    QTest::mouseClick(card.advancedButton(), Qt::LeftButton);
    ASSERT_NE(card.advancedPopover(), nullptr);
    // The labels are collected in the order findChildren() returns them, so the comparison covers
    // their order and that there are no others, not just their wording.
    const QStringList texts = [&] {
        QStringList all;
        for (const QLabel* label : card.advancedPopover()->findChildren<QLabel*>())
            all << label->text();
        return all;
    }();
    EXPECT_EQ(texts,
        (QStringList { "Manual npm installation",
            "Requires Node.js and npm. Use a user-owned npm prefix if permissions fail.",
            "npm install -g @openai/codex" }));
    card.advancedPopover()->close();
    QTest::mouseClick(card.manageButton(), Qt::LeftButton);
    QWidget* accounts = AppWindows::shared().window(QStringLiteral("codex-accounts"));
    ASSERT_NE(accounts, nullptr);
    EXPECT_TRUE(accounts->isVisible());
    // AppWindows is shared by the whole process, so a window left open would still be there for
    // later tests.
    accounts->close();
}

TEST_F(EngineSetupFixture, InstallerOutputIsShownAsPlainTextWithoutControlCharacters)
{
    // The text covers each kind of character the view has to deal with. The escape and bell
    // characters are dropped, which leaves a visible "[1m"; "\r\n" becomes one line break and so
    // does a lone "\r"; the tab stays; the tags remain as letters.
    EngineSetupModel made(std::vector { installer(codex,
        { .runner = std::make_shared<PrintingRunner>(QStringLiteral("\x1b[1m<b>bold</b>\x07\r\nnext\rline\tend\n")),
            .preparePrefix = [](const QString&) { return std::optional<EngineInstallFailure>(); } }) });
    EngineSetupCard card(*made.engines()[0], [] { return true; }, [](bool) {}, false);
    card.show();
    // Before the install there is no output, so there is nothing to open.
    EXPECT_FALSE(card.outputToggle()->isVisible());
    // The installer starts as not installed, so this button is "Install" and the click sets the
    // runner going.
    QTest::mouseClick(card.actionButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !made.engines()[0]->hasTask(); }));
    ASSERT_TRUE(card.outputToggle()->isVisible());
    EXPECT_FALSE(card.outputView()->isVisible()) << "closed at first";
    QTest::mouseClick(card.outputToggle(), Qt::LeftButton);
    EXPECT_TRUE(card.outputView()->isVisible());
    // Only the beginning is compared, so anything that follows the runner's text doesn't matter
    // here.
    EXPECT_TRUE(card.outputView()->toPlainText().startsWith(
        QStringLiteral("[1m<b>bold</b>\nnext\nline\tend\n")))
        << card.outputView()->toPlainText().toStdString();
    // The cap keeps long output from stretching the card.
    EXPECT_LE(card.outputView()->maximumHeight(), 100);
}

TEST_F(EngineSetupFixture, LoginOpensTheFirstProfilesSheetAndClosingItProbesAgain)
{
    // The maker is one function shared by all cards, so the real one is kept here and put back at
    // the end of the test.
    const EngineSetupCard::SheetMaker real = EngineSetupCard::sheetMaker();
    HarnessProvider askedEngine = claude;
    QUuid askedProfile;
    std::function<void()> success;
    // Records what the card asks for and hands back an empty dialog, so no real login is started.
    EngineSetupCard::sheetMaker() = [&](HarnessProvider engine, const QUuid& profile, QWidget* parent,
                                        std::function<void()> onSuccess) {
        askedEngine = engine;
        askedProfile = profile;
        // Kept so the test can report success itself, while the sheet is still open.
        success = std::move(onSuccess);
        auto* sheet = new QDialog(parent);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        return sheet;
    };
    // Codex starts with unknown sign-in and only a probe would answer `yes`, so its card can reach
    // "Ready" only by being probed again. Gemini has no entry, so a probe would call it not
    // installed; its "Ready" below has to come from the success callback.
    answers[codex] = engineStatus(codex, true, SignIn::yes);
    EngineSetupModel made(std::vector { installer(codex, { .status = engineStatus(codex, true, SignIn::unknown) }),
        installer(gemini, { .status = engineStatus(gemini, true, SignIn::unknown) }) });
    QWidget window;
    EngineSetupCard codexCard(*made.engines()[0], [] { return true; }, [](bool) {}, false, &window);
    EngineSetupCard agyCard(*made.engines()[1], [] { return true; }, [](bool) {}, false, &window);
    window.show();

    ASSERT_EQ(codexCard.action(), QStringLiteral("Login"));
    QTest::mouseClick(codexCard.actionButton(), Qt::LeftButton);
    ASSERT_NE(codexCard.signInSheet(), nullptr);
    EXPECT_EQ(askedEngine, codex);
    const auto& profiles = CodexProfiles::shared().profiles();
    // With no profile stored the card asks with a null id; otherwise it asks with the first in the
    // list.
    EXPECT_EQ(askedProfile, profiles.empty() ? QUuid() : profiles.front().id);
    EXPECT_TRUE(made.engines()[0]->loginRequested());
    // Closing without success still has to probe, since the login may have gone through by other
    // means.
    codexCard.signInSheet()->reject();
    ASSERT_TRUE(test::waitUntil([&] { return codexCard.action() == QLatin1String("Ready"); }));
    // Exactly one probe: neither showing the card nor opening the sheet caused one.
    EXPECT_EQ(probes, 1);
    EXPECT_FALSE(made.engines()[0]->loginRequested());
    EXPECT_EQ(made.engines()[0]->state(), State { EngineInstaller::LoggedIn {} });

    // agy's own success shows Ready before the sheet has closed.
    QTest::mouseClick(agyCard.actionButton(), Qt::LeftButton);
    ASSERT_NE(agyCard.signInSheet(), nullptr);
    EXPECT_EQ(askedEngine, gemini);
    ASSERT_TRUE(success);
    success();
    EXPECT_EQ(agyCard.action(), QStringLiteral("Ready"));
    // A login just made is worded differently from a checked one, whose line speaks of cached
    // evidence.
    EXPECT_TRUE(agyCard.authLine()->text().endsWith(QLatin1String("fresh login confirmed")));
    agyCard.signInSheet()->accept();
    EngineSetupCard::sheetMaker() = real;
}

TEST_F(EngineSetupFixture, TheFirstStartsCheckUnticksAMissingEngineWhoseCardOffersToInstallIt)
{
    // Codex is installed with unknown sign-in, which must not cost it its tick; only an engine
    // that is missing is unticked.
    answers[claude] = engineStatus(claude, true, SignIn::yes);
    answers[codex] = engineStatus(codex, true, SignIn::unknown);
    EngineStatus missingAgy = EngineStatus::notInstalled(gemini);
    // The check time is set although the engine is missing, so the auth line expected to be hidden
    // below is hidden for want of a program and not of a time.
    missingAgy.checkedAt = QDateTime(QDate(2026, 12, 18), QTime(9, 41));
    answers[gemini] = missingAgy;
    for (const bool settings : { false, true }) {
        // All three start as not installed, and the refresh brings in the real answers. Claude and
        // codex keep their ticks because what counts is the result of the check, not the starting
        // status.
        const auto made = model({ EngineStatus::notInstalled(claude), EngineStatus::notInstalled(codex),
            EngineStatus::notInstalled(gemini) });
        std::vector<HarnessProvider> list { claude, codex, gemini };
        EngineSetupView view(
            *made, { [&] { return list; }, [&](std::vector<HarnessProvider> next) { list = next; } }, settings);
        view.show();
        made->refresh();
        ASSERT_TRUE(test::waitUntil([&] { return !made->isChecking(); }));
        const EngineSetupCard& agy = *view.card(gemini);
        EXPECT_EQ(agy.action(), QStringLiteral("Install")) << settings;
        EXPECT_TRUE(agy.authLine()->isHidden()) << "no sign-in to tell of";
        if (settings) { // the pane shows what was stored
            EXPECT_EQ(list, (std::vector { claude, codex, gemini }));
            continue;
        }
        // Only gemini is dropped, and the other two keep their order.
        EXPECT_EQ(list, (std::vector { claude, codex }));
        EXPECT_FALSE(agy.checkBox()->isChecked());
        EXPECT_TRUE(view.card(claude)->checkBox()->isChecked());
        view.resize(560, view.sizeHint().height());
        test::saveWidgetPictures(view, QStringLiteral("engine-setup-first-start-checked"));
        // Ticked again by the person, it stays ticked through the next check.
        QTest::mouseClick(agy.checkBox(), Qt::LeftButton);
        // Gemini is still missing in this second check, so a rule that unticked on every check
        // would remove it again.
        made->refresh();
        ASSERT_TRUE(test::waitUntil([&] { return !made->isChecking(); }));
        // The new tick was appended at the end, which happens to be where gemini stood at first,
        // so the list equals the one the test began with.
        EXPECT_EQ(list, (std::vector { claude, codex, gemini }));
    }
}
