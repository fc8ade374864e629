// The sign-in sheets on screen, driven by clicks and keys over scripted fake
// CLIs, and their pictures in every phase, light and dark.

#include "tests/app/SignIn/SignInFlowFixture.h"

#include "core/Terminal/TerminalSession.h"
#include "app/Models/ClaudeSignIn.h"
#include "app/Models/CodexSignIn.h"
#include "app/Models/GeminiSignIn.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Views/SignIn/ClaudeSignInSheet.h"
#include "app/Views/SignIn/CodexSignInSheet.h"
#include "app/Views/SignIn/GeminiSignInSheet.h"
#include "app/Terminal/TerminalContainerView.h"
#include "app/Views/SignIn/SignInSheetParts.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/DialogCard.h"
#include "tests/support/WidgetPicture.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using Kind = BrowserSignIn::Phase::Kind;

// Runs each sign-in sheet over a fake CLI whose behaviour is a JSON list of steps, then checks
// what the sheet shows and what the CLI received. The helpers write that script, and the next CLI
// run takes it up, so they must be called before the sheet is shown or before Try Again is
// clicked. What the CLI did comes back through the fake's log, which another process writes, so
// tests poll it. The sheet's own state is often checked straight after the click or key that
// changes it.
class SignInSheets : public SignInFlowFixture {
protected:
    // Scripts both the login and the status query that supplies the account. With the default
    // status a successful sign-in shows the email and the plan, so most tests pass only the login
    // steps.
    void claudeLogin(const char* steps, const char* status = R"([{"stdout": "{\"loggedIn\":true,\"email\":\"dana@example.com\",\"subscriptionType\":\"max\"}"}])")
    {
        scenario({{"claude", {{"commands", {{"auth login --claudeai", Json::parse(steps)}, {"auth status", Json::parse(status)}}}}}});
    }
    // Takes the whole table from argument string to steps, because the Codex sheet can run
    // "login", "login --device-auth" and "login status", and each test decides which of them
    // answer.
    void codexLogin(const Json& table) { scenario({{"codex", {{"commands", table}}}}); }
    // The steps are stored under "commands" after `extra` has been copied, so they replace any
    // commands that `extra` brings along, while its other keys are kept.
    void agyRun(const Json& steps, const Json& extra = Json::object())
    {
        Json section = extra;
        section["commands"] = {{"", steps}};
        scenario({{"agy", section}});
    }

    // Lists the titles of the buttons that are not hidden inside the sheet. Comparing the result
    // with a list checks the order of the buttons as well as their presence, so a reordered row
    // fails too.
    static QStringList buttonTitles(QWidget& sheet)
    {
        // isVisibleTo() asks whether the button would show if the sheet did, so the answer does
        // not depend on the sheet itself being on screen.
        QStringList titles;
        for (ActionButton* button : sheet.findChildren<ActionButton*>())
            if (button->isVisibleTo(&sheet))
                titles << button->text();
        return titles;
    }

    // Waits for a verdict of the flow, its CLI ended.
    static bool phaseIs(BrowserSignInSheet& sheet, Kind verdict)
    {
        // Both conditions must hold in the same poll. Waiting for the verdict alone could let a
        // test go on, to Try Again for instance, while the first process is still ending.
        return waitUntil([&] { return sheet.flow().phase().kind == verdict && !sheet.flow().isRunning(); }, 30000);
    }

    // These initialisers run in the constructor, after the base class has built `claude` and
    // `codex` and before SetUp(). `work` is a copy of the profile, so a later rename does not show
    // in it.
    EngineProfile work = *claude.addProfile(QStringLiteral("Work"));
    EngineProfile codexWork = *codex.addProfile(QStringLiteral("Work"));
};

TEST_F(SignInSheets, TheCodeSectionOffersContinueOnlyForACode)
{
    // The prompt arrives without any link before it. That is enough to reach awaitingBrowser, and
    // it is why both link buttons stay disabled below.
    claudeLogin(R"([{"raw": "Paste code here if prompted > "}, {"readLine": true}, {"wait": true}])");
    ClaudeSignInSheet sheet(work, claude);
    sheet.show();
    ASSERT_TRUE(waitUntil([&] { return sheet.flow().phase().kind == Kind::awaitingBrowser; }));
    EXPECT_FALSE(sheet.openButton()->isEnabled()) << "no link came first";
    EXPECT_FALSE(sheet.copyButton()->isEnabled());
    EXPECT_FALSE(sheet.confirmButton()->isVisible()) << "the code section is closed";
    EXPECT_EQ(buttonTitles(sheet), (QStringList {"Open Sign-in Page", "Copy Link", "Cancel"}));

    QTest::mouseClick(sheet.disclosureButton(), Qt::LeftButton);
    ASSERT_TRUE(sheet.field()->isVisible());
    ASSERT_TRUE(sheet.confirmButton()->isVisible());
    EXPECT_EQ(sheet.confirmButton()->text(), QStringLiteral("Continue"));
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    EXPECT_FALSE(sheet.fieldBox()->isOutlined());
    // Three blanks tell two rules apart: the outline follows the raw text, so it appears, while
    // the button needs something other than blanks, so it stays disabled.
    QTest::keyClicks(sheet.field(), QStringLiteral("   "));
    EXPECT_TRUE(sheet.fieldBox()->isOutlined()) << "outlined from the first character";
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    QTest::keyClick(sheet.field(), Qt::Key_Return);
    EXPECT_EQ(sheet.flow().phase().kind, Kind::awaitingBrowser) << "Return in a blank field does nothing";
    sheet.field()->clear();
    EXPECT_FALSE(sheet.fieldBox()->isOutlined());
    // The blanks around the code are dropped and a newline is added: " abc " reaches the CLI as
    // "abc\n".
    QTest::keyClicks(sheet.field(), QStringLiteral(" abc "));
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());
    QTest::keyClick(sheet.field(), Qt::Key_Return);
    // Checked without waiting, so the phase has to change while the key press is handled. The line
    // on stdin is logged by another process and has to be waited for.
    EXPECT_EQ(sheet.flow().phase().kind, Kind::verifying);
    ASSERT_TRUE(waitUntil([&] { return fakeLog(log(), "stdin").size() == 1; }));
    EXPECT_EQ(fakeLog(log(), "stdin")[0].at("line"), "abc\n");
    EXPECT_TRUE(sheet.confirmButton()->isVisible());
    EXPECT_FALSE(sheet.confirmButton()->isEnabled()) << "shown, disabled, while confirming";

    // Closing while the CLI still runs stops it.
    const qint32 cli = fakeLog(log(), "start").front().at("pid").get<qint32>();
    // The script is in its "wait" step by now, so the CLI would not end by itself. Its
    // disappearance shows that closing the sheet stopped it.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_TRUE(waitUntil([&] { return processGone(cli); }));
}

TEST_F(SignInSheets, TheLinkButtonsFollowTheLink)
{
    // The link follows a line of ordinary output, so the sheet has to find it in the stream. The
    // buttons becoming enabled is the sign that it did.
    claudeLogin(R"([{"stdout": "Opening browser…"}, {"stdout": "https://claude.ai/oauth/authorize?code=true"}, {"wait": true}])");
    ClaudeSignInSheet sheet(work, claude);
    sheet.show();
    ASSERT_TRUE(waitUntil([&] { return sheet.openButton()->isEnabled(); }));
    EXPECT_TRUE(sheet.copyButton()->isEnabled());
    QTest::mouseClick(sheet.copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://claude.ai/oauth/authorize?code=true"));
    // It says so, for a moment.
    EXPECT_EQ(sheet.copyButton()->text(), QStringLiteral("Copied"));
    // The first check has to come straight after the click, since the label goes back by itself.
    // Only the way back is waited for.
    EXPECT_TRUE(waitUntil([&] { return sheet.copyButton()->text() == QStringLiteral("Copy Link"); }));
    QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());
    // No wait here: once Cancel has been handled the flow must already count as stopped.
    EXPECT_FALSE(sheet.flow().isRunning());
}

TEST_F(SignInSheets, AFailureWrapsAndCanBeSelectedASuccessCannot)
{
    // The repeated phrase is 42 characters with its closing blank, so the message is 7 + 4 × 42 =
    // 175 characters, far too long for one line. It ends in a blank, which is why the sheet's text
    // is compared with the trimmed form.
    const QString longError = QStringLiteral("Error: ") + QString(QStringLiteral("the authorization server refused the code ")).repeated(4);
    Json steps = Json::array();
    steps.push_back({{"stdout", longError.toStdString()}});
    // Built as a JSON value instead of through claudeLogin(), so the message needs no escaping
    // inside a literal.
    scenario({{"claude", {{"commands", {{"auth login --claudeai", steps}}}}}});
    ClaudeSignInSheet sheet(work, claude);
    sheet.show();
    ASSERT_TRUE(phaseIs(sheet, Kind::failed));
    EXPECT_EQ(sheet.failureText()->text(), longError.trimmed());
    EXPECT_TRUE(sheet.failureText()->wordWrap());
    EXPECT_TRUE(sheet.failureText()->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The long message must make the sheet taller, not wider: sheetWidth is the upper limit.
    EXPECT_LE(sheet.width(), BrowserSignInSheet::sheetWidth);
    EXPECT_EQ(buttonTitles(sheet), (QStringList {"Try Again", "Close"}));

    // The script has to be replaced before the click, because Try Again runs the CLI afresh and
    // would otherwise get the same error.
    claudeLogin(R"([{"stdout": "Login successful"}])");
    QTest::mouseClick(sheet.tryAgainButton(), Qt::LeftButton);
    ASSERT_TRUE(phaseIs(sheet, Kind::succeeded));
    // Built from the default status reply: the email as it stands and the subscription type "max"
    // with a capital.
    EXPECT_EQ(sheet.successText()->text(), QStringLiteral("dana@example.com · Max"));
    EXPECT_FALSE(sheet.successText()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(buttonTitles(sheet), QStringList {"Done"});
    // Return goes to the sheet itself, not to the button, so Done has to answer the key. It closes
    // with Accepted, which a caller can tell from a cancelled sheet.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

TEST_F(SignInSheets, TheBadgeShowsTheFirstVisibleCharacter)
{
    // The blank, the tab and the second blank are skipped, then "z" is raised to "Z". A name of
    // nothing but blanks gives an empty initial.
    EXPECT_EQ(SignInBadge::initialOf(QStringLiteral(" \t zed")), QStringLiteral("Z"));
    EXPECT_EQ(SignInBadge::initialOf(QStringLiteral("   ")), QString());
    claude.rename(work.id, QStringLiteral("  ölund"));
    claudeLogin(R"([{"wait": true}])");
    // The profile is fetched again by its id, since `work` still carries the old name. The sheet
    // is never shown: the badge has its initial as soon as the sheet is built.
    ClaudeSignInSheet sheet(claude.profile(work.id), claude);
    EXPECT_EQ(sheet.badge()->initial(), QStringLiteral("Ö"));
}

// Without a network the failed phase tells why, on the card over the dimmed
// window the accounts open it in.
TEST_F(SignInSheets, AFailedCodexSignInSaysWhyOverTheDimmedWindow)
{
    // The literal needs its own delimiter, j, because the error text contains a closing bracket
    // followed by a quote, which would end a plain raw string early.
    codexLogin(Json::parse(R"j({"login": [{"stdout": "Starting local login server on http://localhost:1455."},
        {"stdout": "Error logging in: error sending request for url (https://auth.openai.com/api/accounts/deviceauth/usercode)"}],
        "login status": [{"stdout": "Not logged in"}, {"exit": 1}]})j"));
    QWidget window;
    window.resize(760, 560);
    window.show();
    // On the heap because WA_DeleteOnClose makes Qt delete it. If an assertion ends the test
    // early, the sheet is still a child of `window` and goes with it.
    auto* sheet = new CodexSignInSheet(codexWork, codex, &window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    openAsCard(*sheet, window);
    ASSERT_TRUE(phaseIs(*sheet, Kind::failed));
    // The phase keeps the line of the CLI whole, with the address in brackets, so the person sees
    // the actual cause.
    EXPECT_EQ(sheet->flow().phase().text,
              QStringLiteral("Error logging in: error sending request for url "
                             "(https://auth.openai.com/api/accounts/deviceauth/usercode)"));
    saveWidgetPictures(window, QStringLiteral("codex-sign-in-failed-card"));
    // The last use of the pointer: with WA_DeleteOnClose the sheet is deleted once it closes.
    sheet->reject();
}

TEST_F(SignInSheets, TheCodexSheetOffersAKeyAndADeviceCode)
{
    codexLogin(Json::parse(R"({"login": [{"stdout": "Starting local login server on http://localhost:1455."}, {"wait": true}],
        "login --device-auth": [{"stdout": "Follow these steps to sign in with ChatGPT using device code authorization:"},
                                {"stdout": "1. Open this link in your browser \u001b[94mhttps://auth.openai.com/codex/device\u001b[0m"},
                                {"stdout": "2. Enter this one-time code \u001b[94mK7QP-2DWX\u001b[0m"}, {"wait": true}]})"));
    CodexSignInSheet sheet(codexWork, codex);
    sheet.show();
    ASSERT_TRUE(waitUntil([&] { return sheet.flow().phase().kind == Kind::awaitingBrowser; }));
    EXPECT_FALSE(sheet.openButton()->isEnabled()) << "the login port alone gives no link";
    EXPECT_FALSE(sheet.deviceOutput()->isVisible());
    EXPECT_TRUE(sheet.deviceButton()->isVisible());
    QTest::mouseClick(sheet.disclosureButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.confirmButton()->text(), QStringLiteral("Use Key"));
    EXPECT_EQ(sheet.field()->echoMode(), QLineEdit::Password);
    QTest::keyClicks(sheet.field(), QStringLiteral("  "));
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    QTest::keyClick(sheet.field(), Qt::Key_Return);
    // The one start is the plain "login" that the sheet ran when it opened. A blank key that got
    // through would have added a second.
    EXPECT_EQ(fakeLog(log(), "start").size(), 1u) << "a blank key runs nothing";

    QTest::mouseClick(sheet.deviceButton(), Qt::LeftButton);
    // Output arrives piece by piece, so the field can be visible before the code is in it. Both
    // are waited for together.
    ASSERT_TRUE(waitUntil([&] { return sheet.deviceOutput()->isVisible() && sheet.deviceOutput()->text().contains("K7QP-2DWX"); }));
    // 0x1B is the escape character that opens a colour sequence. None may be left in text that a
    // person reads or copies.
    EXPECT_FALSE(sheet.deviceOutput()->text().contains(QChar(0x1B)));
    ASSERT_TRUE(waitUntil([&] { return sheet.openButton()->isEnabled(); }));
    // The link must end at "device": taking everything up to the next blank would have drawn the
    // colour reset into the address.
    EXPECT_EQ(sheet.flow().authorizeURL()->toString(), QStringLiteral("https://auth.openai.com/codex/device"));
    saveWidgetPictures(sheet, QStringLiteral("sign-in-codex-device-code"));
    sheet.reject();
    // Both scripted logins end in "wait", so neither would finish unless the sheet stopped it.
    EXPECT_TRUE(enginesGone(log()));
}

TEST_F(SignInSheets, TheClaudeSheetHasNoKeyOrDeviceCode)
{
    claudeLogin(R"([{"wait": true}])");
    ClaudeSignInSheet sheet(work, claude);
    sheet.show();
    // Hidden buttons are collected too, unlike in buttonTitles(). The code section starts closed,
    // so a list of visible buttons would miss a "Use Key" waiting inside it.
    QStringList titles;
    for (ActionButton* button : sheet.findChildren<ActionButton*>())
        titles << button->text();
    EXPECT_FALSE(titles.contains("Use Key"));
    EXPECT_FALSE(titles.contains("Use device code instead"));
    sheet.reject();
}

TEST_F(SignInSheets, TheAgySheetTypesTheCodeAndClosesItselfAfterASignIn)
{
    const EngineProfile account = *gemini.addProfile(QStringLiteral("Personal"));
    // The account's own directory serves as the home below which the sheet looks for agy's log, so
    // the file written later has to go there.
    const QString home = *account.resolvedDirectory();
    // The second step turns on bracketed paste, which decides how the code is delivered below. The
    // fake then reads up to a carriage return, since a terminal in raw mode gets that from the
    // Return key and not a newline.
    agyRun(Json::parse(R"([{"rawTerminal": true}, {"raw": "\u001b[?2004h"},
                            {"stdout": "Visit the following URL: https://accounts.google.com/o/oauth2/auth?client_id=agy\r"},
                            {"readUntilCR": true}, {"wait": true}])"));
    int successes = 0;
    GeminiSignInSheet sheet(account, gemini, [&] { ++successes; });
    sheet.show();
    ASSERT_TRUE(waitUntil([&] { return sheet.terminal()->text().contains("Visit the following URL"); }));
    EXPECT_FALSE(sheet.submitButton()->isEnabled());
    QTest::keyClicks(sheet.codeField(), QStringLiteral(" 4/0Ab "));
    EXPECT_TRUE(sheet.submitButton()->isEnabled());
    QTest::mouseClick(sheet.submitButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet.codeField()->text().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return fakeLog(log(), "input").size() == 1; }));
    // The blanks are trimmed, then "4/0Ab" is sent as a paste: ESC[200~ before it, ESC[201~ after
    // it, and a carriage return outside the paste to submit it.
    EXPECT_EQ(fakeLog(log(), "input")[0].at("data"), "\x1b[200~4/0Ab\x1b[201~\r");
    saveWidgetPictures(sheet, QStringLiteral("sign-in-agy-link-shown"));

    // The sign-in is recognised from agy's log file and not from the terminal, so the test writes
    // the line that announces it. The fake itself only goes on waiting.
    const QString folder = home + "/.gemini/antigravity-cli/log";
    QDir().mkpath(folder);
    QFile file(folder + "/cli-1.log");
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("OAuth: authenticated successfully as pat@example.com\n");
    // Closing flushes the line to disk, where the sheet can find it.
    file.close();
    ASSERT_TRUE(waitUntil([&] { return sheet.model().phase().kind == GeminiSignIn::Phase::Kind::succeeded; }));
    // Counted here and again after the sheet has closed itself, so neither the success nor the
    // closing may report a second time.
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(sheet.statusText()->text(), QStringLiteral("pat@example.com"));
    EXPECT_TRUE(sheet.doneButton()->isVisible());
    EXPECT_FALSE(sheet.cancelButton()->isVisible());
    // Still open once signed in: it closes itself a moment later.
    EXPECT_TRUE(sheet.isVisible());
    saveWidgetPictures(sheet, QStringLiteral("sign-in-agy-signed-in"));
    ASSERT_TRUE(waitUntil([&] { return !sheet.isVisible(); }));
    EXPECT_EQ(successes, 1);
}

TEST_F(SignInSheets, TheAgySheetsCancelStopsAgyWithoutAFailure)
{
    agyRun(Json::parse(R"([{"stdout": "Choose a sign-in method"}, {"wait": true}])"));
    GeminiSignInSheet sheet(gemini.profile(std::nullopt), gemini);
    sheet.show();
    ASSERT_TRUE(waitUntil([&] { return !fakeLog(log(), "start").empty(); }));
    // Read before Cancel, so that there is a process to watch afterwards.
    const qint32 agy = fakeLog(log(), "start").front().at("pid").get<qint32>();
    QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_TRUE(waitUntil([&] { return processGone(agy); }));
    // Checked once the process has gone: stopping agy on purpose must not be taken for a failed
    // sign-in, so the phase stays where it was.
    EXPECT_EQ(sheet.model().phase().kind, GeminiSignIn::Phase::Kind::running);
}

TEST_F(SignInSheets, AFontChosenWhileTheAgySheetIsOpenReachesItsTerminal)
{
    agyRun(Json::parse(R"([{"wait": true}])"));
    GeminiSignInSheet sheet(gemini.profile(std::nullopt), gemini);
    sheet.show();
    // The settings are shared by the whole process, so the size is kept here and put back at the
    // end. Putting it back also checks that the terminal follows a second change.
    const double size = AppSettings::shared().fontSize();
    // A QFont is set in points or in pixels and reports -1 for the other, so both are compared.
    const auto sizeOf = [](const QFont& font) { return std::pair(font.pointSizeF(), font.pixelSize()); };
    const auto before = sizeOf(sheet.terminal()->terminalFont());
    AppSettings::shared().setFontSize(size + 3);
    EXPECT_EQ(sizeOf(sheet.terminal()->terminalFont()), sizeOf(AppSettings::shared().nsFont()));
    // Without this the test would pass even if the new size had changed neither font.
    EXPECT_NE(sizeOf(sheet.terminal()->terminalFont()), before);
    AppSettings::shared().setFontSize(size);
    EXPECT_EQ(sizeOf(sheet.terminal()->terminalFont()), before);
    sheet.reject();
}

// ---- Pictures ----------------------------------------------------------------------------------

TEST_F(SignInSheets, ASheetDestroyedWhileShownStopsItsCLI)
{
    claudeLogin(R"([{"wait": true}])");
    qint32 pid = 0;
    {
        ClaudeSignInSheet sheet(work, claude);
        sheet.show();
        // The id is zero until the process has started. It is stored outside the block because the
        // sheet is gone by the time it is needed.
        ASSERT_TRUE(waitUntil([&] { return (pid = sheet.flow().processID()) != 0; }));
    }
    EXPECT_TRUE(waitUntil([&] { return processGone(pid); }, 20000)) << "the CLI waits for a code nobody will give";
}

TEST_F(SignInSheets, PicturesOfTheClaudeSheet)
{
    claudeLogin(R"([{"wait": true}])");
    {
        ClaudeSignInSheet sheet(work, claude);
        sheet.show();
        // Asserted before any events are handled, and the script prints nothing, so the picture
        // shows the sheet as it first opens.
        ASSERT_EQ(sheet.flow().phase().kind, Kind::starting);
        saveWidgetPictures(sheet, QStringLiteral("sign-in-claude-waiting"));
    }
    claudeLogin(R"([{"stdout": "Opening browser to sign in…"},
                    {"stdout": "If the browser didn't open, visit: https://claude.ai/oauth/authorize?code=true&client_id=9d1c250a"},
                    {"raw": "Paste code here if prompted > "}, {"wait": true}])");
    {
        ClaudeSignInSheet sheet(work, claude);
        sheet.show();
        ASSERT_TRUE(waitUntil([&] { return sheet.openButton()->isEnabled(); }));
        QTest::mouseClick(sheet.disclosureButton(), Qt::LeftButton);
        // With a code in the field the picture shows the outline and an enabled Continue.
        QTest::keyClicks(sheet.field(), QStringLiteral("Xy12-abCD"));
        saveWidgetPictures(sheet, QStringLiteral("sign-in-claude-link-shown"));
    }
    // claudeLogin() still scripts a status reply that says signed in, so this picture relies on
    // the error line of the login leading to the failed phase all the same.
    claudeLogin(R"([{"stdout": "Error: Invalid authorization code. The code may have expired or already been used; start the sign-in again to get a new one."}])");
    {
        ClaudeSignInSheet sheet(work, claude);
        sheet.show();
        ASSERT_TRUE(phaseIs(sheet, Kind::failed));
        saveWidgetPictures(sheet, QStringLiteral("sign-in-claude-failed"));
    }
    claudeLogin(R"([{"stdout": "Login successful"}])");
    {
        ClaudeSignInSheet sheet(work, claude);
        sheet.show();
        ASSERT_TRUE(phaseIs(sheet, Kind::succeeded));
        saveWidgetPictures(sheet, QStringLiteral("sign-in-claude-signed-in"));
    }
}

// Without a network the device code cannot be had: the sheet says it once and offers no code.
TEST_F(SignInSheets, ADeviceCodeThatFailsIsNotOfferedAndTheFailureIsSaidOnce)
{
    // The first case prints a code and then fails, so a code already on show has to be withdrawn.
    // The second fails without a word, so the sheet has to find its own message.
    const char* printedACode = R"([{"stdout": "Follow these steps to sign in with ChatGPT using device code authorization:"},
        {"stdout": "2. Enter this one-time code \u001b[94mK7QP-2DWX\u001b[0m"}, {"exit": 1}])";
    for (const char* deviceLogin : {printedACode, R"([{"exit": 1}])"}) {
        Json table = Json::parse(R"({"login": [{"stdout": "Starting local login server on http://localhost:1455."}, {"wait": true}],
            "login status": [{"stdout": "Not logged in"}, {"exit": 1}]})");
        // Added to the parsed table so that both cases share the other two commands and differ
        // only in this one.
        table["login --device-auth"] = Json::parse(deviceLogin);
        codexLogin(table);
        CodexSignInSheet sheet(codexWork, codex);
        sheet.show();
        ASSERT_TRUE(waitUntil([&] { return sheet.flow().phase().kind == Kind::awaitingBrowser; }));
        QTest::mouseClick(sheet.deviceButton(), Qt::LeftButton);
        ASSERT_TRUE(phaseIs(sheet, Kind::failed));
        // Gives events still queued after the verdict a chance to update the sheet before its
        // widgets are checked.
        QCoreApplication::processEvents();
        EXPECT_FALSE(sheet.deviceOutput()->isVisible()) << "the code that failed is still offered";
        EXPECT_FALSE(sheet.deviceButton()->isVisible()) << "the device code is offered under its own failure";
        // Every visible label is gathered, whatever its role. If a title and the failure text both
        // carried the sentence, the count would be 2.
        QStringList shown;
        for (const QLabel* label : sheet.findChildren<QLabel*>())
            if (label->isVisibleTo(&sheet) && !label->text().isEmpty())
                shown << label->text();
        EXPECT_EQ(shown.join(QLatin1Char('\n')).count(QStringLiteral("Sign-in didn't complete")), 1)
            << shown.join(" | ").toStdString();
        EXPECT_FALSE(sheet.failureText()->text().isEmpty());
        saveWidgetPictures(sheet, QStringLiteral("sign-in-codex-device-code-failed"));
    }
}

TEST_F(SignInSheets, PicturesOfTheCodexSheet)
{
    codexLogin(Json::parse(R"({"login": [{"wait": true}]})"));
    {
        CodexSignInSheet sheet(codexWork, codex);
        sheet.show();
        saveWidgetPictures(sheet, QStringLiteral("sign-in-codex-waiting"));
    }
    codexLogin(Json::parse(R"({"login": [{"stdout": "Starting local login server on http://localhost:1455."},
        {"stdout": "If your browser did not open, navigate to this URL to authenticate:"},
        {"stdout": "https://auth.openai.com/oauth/authorize?response_type=code&client_id=app_EMoamEEZ73f0CkXaXp7hrann"},
        {"wait": true}]})"));
    {
        CodexSignInSheet sheet(codexWork, codex);
        sheet.show();
        ASSERT_TRUE(waitUntil([&] { return sheet.openButton()->isEnabled(); }));
        QTest::mouseClick(sheet.disclosureButton(), Qt::LeftButton);
        saveWidgetPictures(sheet, QStringLiteral("sign-in-codex-link-shown"));
    }
    codexLogin(Json::parse(R"({"login": [{"stdout": "Error: Login server error: address 127.0.0.1:1455 is already in use"}]})"));
    {
        CodexSignInSheet sheet(codexWork, codex);
        sheet.show();
        ASSERT_TRUE(phaseIs(sheet, Kind::failed));
        saveWidgetPictures(sheet, QStringLiteral("sign-in-codex-failed"));
    }
    // The login prints nothing and ends, so here the success comes from the "login status" reply
    // alone.
    codexLogin(Json::parse(R"({"login": [], "login status": [{"stdout": "Logged in using ChatGPT"}]})"));
    {
        CodexSignInSheet sheet(codexWork, codex);
        sheet.show();
        ASSERT_TRUE(phaseIs(sheet, Kind::succeeded));
        saveWidgetPictures(sheet, QStringLiteral("sign-in-codex-signed-in"));
    }
}

TEST_F(SignInSheets, PicturesOfTheAgySheet)
{
    agyRun(Json::parse(R"([{"stdout": "\u001b[1mAntigravity CLI\u001b[0m"}, {"stdout": ""},
                            {"stdout": "How would you like to sign in?"},
                            {"stdout": "\u001b[36m> 1. Sign in with Google\u001b[0m"},
                            {"stdout": "  2. Use an API key"}, {"wait": true}])"));
    {
        GeminiSignInSheet sheet(gemini.profile(std::nullopt), gemini);
        sheet.show();
        // This is the last line printed, so the whole menu is in the terminal when the picture is
        // taken.
        ASSERT_TRUE(waitUntil([&] { return sheet.terminal()->text().contains("Use an API key"); }));
        // A 660 × 380 terminal in a sheet about the size of the window it is over.
        const auto* container = sheet.findChild<TerminalContainerView*>();
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(container->size(), QSize(660, 380));
        // The terminal's 660 plus a margin of 20 on either side gives a sheet 700 wide.
        EXPECT_EQ(sheet.width(), 660 + 2 * 20);
        EXPECT_LE(sheet.height(), 600);
        saveWidgetPictures(sheet, QStringLiteral("sign-in-agy-waiting"));
    }
    // An exit code of 0 is not a sign-in: agy ended without announcing one, so the phase must be
    // failed.
    agyRun(Json::parse(R"([{"stdout": "Signing in…"}, {"exit": 0}])"));
    {
        GeminiSignInSheet sheet(gemini.profile(std::nullopt), gemini);
        sheet.show();
        ASSERT_TRUE(waitUntil([&] { return sheet.model().phase().kind == GeminiSignIn::Phase::Kind::failed; }));
        saveWidgetPictures(sheet, QStringLiteral("sign-in-agy-failed"));
    }
}

} // namespace
