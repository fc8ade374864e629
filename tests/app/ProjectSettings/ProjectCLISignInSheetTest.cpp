// The sheets through which a project's tool is signed in: the sign-in sheet
// over the tool's own command on a real terminal, the paste-token sheet and
// the waiting panel in the tool's row.

#include "app/Views/ProjectSettings/ProjectCLISignInSheet.h"
#include "core/Agent/AgentProcessPolicy.h"
#include "core/Terminal/TerminalSession.h"
#include "app/CLI/ProjectCLISignIn.h"
#include "app/Style/AppFonts.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Views/ProjectSettings/ProjectCLITokenSignInSheet.h"
#include "app/Views/ProjectSettings/ProjectSettingsChrome.h"
#include "tests/app/ProjectSettings/CLIsPaneFixture.h"
#include "tests/support/WidgetPicture.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class CLISignInSheets : public CLIsPaneFixture {
protected:
    // A vercel that shows a code and an address, then ends as the test says.
    void waitingVercel()
    {
        record(local, "vercel");
        // The script looks for the go file every 0.05 s and exits with the number in it:
        // finishWith(0) turns its last command into exit 0. Until then the process stays alive,
        // which keeps the flow waiting.
        tool("vercel", "echo 'Code: ABCD-1234'; echo 'Open https://ex.com/login/device'; echo $$ > '"
                           + dir.filePath("pid").toUtf8() + "'; while [ ! -e '" + go().toUtf8()
                           + "' ]; do sleep 0.05; done; exit $(cat '" + go().toUtf8() + "')");
    }
    QString go() const { return dir.filePath("go"); }
    // Works once per test, as QFile::rename refuses an existing target. The ASSERTs leave only
    // this function: after a failure here the calling test runs on into its own wait.
    void finishWith(int code) const
    {
        // Written under another name and renamed, so that the go file appears with its number
        // already in it. The script reads the file as soon as it exists, and an empty one would
        // lose the exit code.
        QFile file(go() + ".tmp");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(code));
        // Closing flushes the buffered number to disk before the file gets its final name.
        file.close();
        ASSERT_TRUE(file.rename(go()));
    }
    // A model whose sign-ins run in app terminals, with statuses that start no probes.
    std::unique_ptr<ProjectSettingsCLIsModel> signInModel()
    {
        auto made = model(local, ProjectSettingsCLIsModel::Statuses {});
        // Must come before startSignIn: the first test expects an AppTerminalView to hold the
        // terminal right after the start.
        useProjectCLITerminals(*made);
        return made;
    }
    // Finds the label by the start of its accessible name, since its text is the code itself. Null
    // while no such label is visible, so it serves as a wait condition too.
    static QLabel* codeLabel(const QWidget& sheet)
    {
        QCoreApplication::sendPostedEvents();
        for (QLabel* label : sheet.findChildren<QLabel*>())
            if (label->accessibleName().startsWith("Device code: ") && label->isVisibleTo(&sheet))
                return label;
        return nullptr;
    }
};

} // namespace

TEST_F(CLISignInSheets, TheCodeIsShownLargeAndCopiedAndASuccessClosesTheSheet)
{
    waitingVercel();
    const auto pane = signInModel();
    pane->startSignIn({"vercel"});
    ProjectCLISignIn* flow = pane->signIn();
    ASSERT_TRUE(flow);
    // This check is what allows the static_cast on the next line.
    ASSERT_TRUE(qobject_cast<AppTerminalView*>(flow->terminalHolder())) << "the flow runs in an app terminal";
    const QFont font = static_cast<AppTerminalView*>(flow->terminalHolder())->terminalFont();
    EXPECT_EQ(font.family(), monospacedFont(12).family());
    EXPECT_EQ(font.pointSizeF(), monospacedFont(12).pointSizeF());

    // Declared after the model, so the sheet is destroyed first and its flow reference does not
    // outlive the model.
    ProjectCLISignInSheet sheet(*flow);
    // Listens from before the sheet is shown. No line of the test closes the sheet, so a count
    // above zero means it closed by itself.
    QSignalSpy closed(&sheet, &QDialog::finished);
    sheet.show();
    ASSERT_TRUE(waitUntil([&] { return codeLabel(sheet) && button(&sheet, "Open ex.com"); }, 20000))
        << flow->output().toStdString();
    EXPECT_EQ(codeLabel(sheet)->text(), "ABCD-1234");
    EXPECT_EQ(codeLabel(sheet)->font().pointSizeF(), monospacedFont(30).pointSizeF());
    EXPECT_TRUE(texts(&sheet).contains("Enter this code in your browser"));
    EXPECT_TRUE(texts(&sheet).contains("Waiting for you to approve in the browser…"));
    EXPECT_TRUE(texts(&sheet).contains("Sign in to Vercel"));
    EXPECT_TRUE(button(&sheet, "Cancel"));

    QTest::mouseClick(button(&sheet, "Copy code"), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), "ABCD-1234");
    EXPECT_TRUE(button(&sheet, "Copied"));
    EXPECT_FALSE(button(&sheet, "Copy code"));

    // The terminal is the flow's, shown in the sheet and moved out again unharmed.
    QTest::mouseClick(button(&sheet, "Show terminal output"), Qt::LeftButton);
    EXPECT_TRUE(flow->terminalExpanded());
    EXPECT_TRUE(texts(&sheet).contains("You can type here if the CLI asks a question."));
    // The same widget, not a copy of its output: the host borrows the flow's own terminal.
    EXPECT_EQ(sheet.terminalHost()->terminal(), flow->terminalHolder());
    EXPECT_EQ(sheet.terminalHost()->terminal()->size(), QSize(512, 220));
    for (const auto& [scheme, suffix] : {std::pair {ColorScheme::light, "light"}, {ColorScheme::dark, "dark"}}) {
        applyColorScheme(scheme);
        // Lets the widgets take up the new colors before the picture is taken.
        QApplication::processEvents();
        test::saveWidgetPicture(sheet, QStringLiteral("project-cli-sign-in-sheet-code-") + QLatin1String(suffix));
    }
    applyColorScheme(ColorScheme::light);
    QTest::mouseClick(button(&sheet, "Hide terminal output"), Qt::LeftButton);
    EXPECT_FALSE(flow->terminalExpanded());

    // A retry brings a new code, which can be copied again.
    flow->cancel();
    ASSERT_TRUE(button(&sheet, "Retry"));
    // The go file is still missing, so the second run waits as the first did. The flow object
    // stays the same, and the pointer taken at the start remains good.
    QTest::mouseClick(button(&sheet, "Retry"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return codeLabel(sheet) != nullptr; }, 20000)) << flow->output().toStdString();
    // The "Copied" state belonged to the earlier code and must not carry over to the new one.
    EXPECT_TRUE(button(&sheet, "Copy code"));
    EXPECT_FALSE(button(&sheet, "Copied"));

    finishWith(0);
    ASSERT_TRUE(waitUntil([&] { return flow->succeeded(); }, 20000));
    EXPECT_TRUE(texts(&sheet).contains("Sign-in complete"));
    EXPECT_TRUE(texts(&sheet).contains("Your project account is being refreshed."));
    EXPECT_TRUE(button(&sheet, "Done"));
    EXPECT_FALSE(sheet.terminalHost()->isVisibleTo(&sheet));
    // The clock starts after the success was noticed and the checks above ran, so it reads less
    // than the sheet's real delay. The bound of 700 ms leaves room for that.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitUntil([&] { return closed.count() > 0; }, 20000));
    EXPECT_GE(clock.elapsed(), 700) << "about a second after the success";
}

TEST_F(CLISignInSheets, AFailureWithoutAMessageOffersRetry)
{
    waitingVercel();
    const auto pane = signInModel();
    pane->startSignIn({"vercel"});
    ProjectCLISignIn* flow = pane->signIn();
    ProjectCLISignInSheet sheet(*flow);
    sheet.show();
    // Cancels only once the tool runs and its code has been read, so the sheet has to switch from
    // showing a code to showing a failure.
    ASSERT_TRUE(waitUntil([&] { return flow->started() && flow->deviceCode(); }, 20000));
    flow->cancel(); // ended elsewhere: finished, without a message
    const QStringList shown = texts(&sheet);
    EXPECT_TRUE(shown.contains("Couldn't finish signing in"));
    EXPECT_TRUE(shown.contains("Review the terminal output and try again."));
    EXPECT_TRUE(button(&sheet, "Retry"));
    EXPECT_TRUE(button(&sheet, "Show terminal output")) << "the output stays readable";
    test::saveWidgetPictures(sheet, QStringLiteral("project-cli-sign-in-sheet-failed"));
}

TEST_F(CLISignInSheets, ClosingTheSheetMidRunEndsTheToolsProcessGroup)
{
    waitingVercel();
    const auto pane = signInModel();
    pane->startSignIn({"vercel"});
    ProjectCLISignIn* flow = pane->signIn();
    // On the heap, because WA_DeleteOnClose makes Qt delete the sheet when it closes. The pointer
    // is not used after the Escape key below.
    auto* sheet = new ProjectCLISignInSheet(*flow);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->show();
    ASSERT_TRUE(waitUntil([&] { return flow->deviceCode().has_value(); }, 20000));
    // Taken while the tool still runs, so that its end can be observed after the sheet has gone.
    const auto shell = AgentProcessPolicy::Identity::of(flow->terminal()->processID());
    ASSERT_TRUE(shell);
    QTest::keyClick(sheet, Qt::Key_Escape);
    // The flow counts as cancelled as soon as the key is handled, while the process may take a
    // moment to die, hence the wait below.
    EXPECT_TRUE(flow->cancelled());
    EXPECT_TRUE(waitUntil([&] { return !shell->alive(); })) << "the tool's group is gone";
    EXPECT_TRUE(flow->terminalHolder()) << "the terminal stays the flow's";
}

TEST_F(CLISignInSheets, TheTokenSheetSavesOnlyATokenTheKeychainTakes)
{
    record(local, "gh");
    const auto page = pane(local, ProjectSettingsCLIsModel::Statuses {});
    // For gh the model opens the token sheet, where vercel runs a command in a terminal.
    page->model().startSignIn({"gh"});
    ProjectCLITokenSignInSheet* sheet = page->tokenSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->tokenField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(sheet->tokenField()->placeholderText(), "Paste token");
    EXPECT_TRUE(texts(sheet).contains("Connect with an access token"));
    EXPECT_TRUE(texts(sheet).contains("Sign in to GitHub"));

    // Whitespace alone counts as no token. The button is off, and Return in the field must follow
    // the same rule, or it would write an empty login.
    page->model().setToken("  \n");
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    QTest::keyClick(sheet->tokenField(), Qt::Key_Return);
    EXPECT_EQ(keychain->writes, 0);

    // Empties the field, so that the keys typed next do not land behind the whitespace.
    page->model().setToken({});
    keychain->failWrites = true;
    QTest::keyClicks(sheet->tokenField(), " ghp_secret ");
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    // The refusal arrives after the click has returned, so the label has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return sheet->errorLabel()->isVisible(); })) << "once the keychain has refused";
    EXPECT_EQ(page->tokenSheet(), sheet) << "the sheet stays";
    EXPECT_EQ(sheet->errorLabel()->text(), "The keychain refused.");
    // A refused token stays exactly as typed, spaces included, so that it can be sent again
    // without pasting.
    EXPECT_EQ(sheet->tokenField()->text(), " ghp_secret ");
    test::saveWidgetPictures(*sheet, QStringLiteral("project-cli-token-sheet-error"));

    keychain->failWrites = false;
    QTest::keyClick(sheet->tokenField(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !page->tokenSheet(); }));
    // The outer spaces are dropped on saving: " ghp_secret " in the field is "ghp_secret" in the
    // keychain.
    EXPECT_EQ(keychain->value(ProjectCLIs::tokenKey(local, "gh")), "ghp_secret");
    EXPECT_EQ(page->model().token(), "");
}

TEST_F(CLISignInSheets, TheTokenSheetsEscapeDropsTheToken)
{
    record(local, "gh");
    const auto page = pane(local, ProjectSettingsCLIsModel::Statuses {});
    page->model().startSignIn({"gh"});
    ProjectCLITokenSignInSheet* sheet = page->tokenSheet();
    ASSERT_TRUE(sheet);
    QTest::keyClicks(sheet->tokenField(), "half");
    test::saveWidgetPictures(*sheet, QStringLiteral("project-cli-token-sheet"));
    QTest::keyClick(sheet, Qt::Key_Escape);
    // The model lets go of the tool and the token at once; only the sheet itself may go later.
    EXPECT_FALSE(page->model().tokenCLI());
    EXPECT_EQ(page->model().token(), "");
    EXPECT_TRUE(waitUntil([&] { return !page->tokenSheet(); }));
}

TEST_F(CLISignInSheets, TheWaitingPanelFollowsTheFlowAndItsCancelEndsIt)
{
    waitingVercel();
    // The fixed signed-out status gives the row its "Sign in…" button without asking a real tool.
    const auto page = pane(local, ProjectSettingsCLIsModel::Statuses {{"vercel", signedOut()}});
    useProjectCLITerminals(page->model());
    ASSERT_TRUE(page->row("vercel"));
    QAbstractButton* signIn = button(page->row("vercel"), "Sign in…");
    ASSERT_TRUE(signIn) << buttonNames(page->row("vercel")).join('|').toStdString();
    QTest::mouseClick(signIn, Qt::LeftButton);
    ProjectCLISignIn* flow = page->model().signIn();
    ASSERT_TRUE(flow);
    ASSERT_TRUE(page->signInSheet()) << "the sheet covers the window";
    // The panel has one button for the code and one for the address, so both must have been read
    // before it is checked.
    ASSERT_TRUE(waitUntil([&] { return flow->deviceCode().has_value() && flow->browserURL().has_value(); }, 20000));
    auto* panel = widgetOf<ProjectCLIWaitingPanel>(page->row("vercel"));
    ASSERT_TRUE(panel);
    EXPECT_TRUE(texts(panel).contains("Finish signing in to Vercel in the sign-in window"));
    EXPECT_TRUE(button(panel, "Copy code"));
    EXPECT_TRUE(button(panel, "Open browser again"));
    EXPECT_TRUE(texts(page->row("vercel")).contains("Waiting for the browser…"));
    EXPECT_FALSE(button(page->row("vercel"), "Remove Vercel")) << "no actions while signing in";
    bool chip = false;
    for (const ProjectSettingsChip* found : widgetsOf<ProjectSettingsChip>(panel))
        chip = chip || found->isVisibleTo(page.get());
    EXPECT_TRUE(chip);
    test::saveWidgetPictures(*page, QStringLiteral("project-settings-clis-waiting"));

    const auto shell = AgentProcessPolicy::Identity::of(flow->terminal()->processID());
    // The flow is destroyed after the cancel, so the spy and the process identity are both taken
    // before the click.
    QSignalSpy gone(flow, &QObject::destroyed);
    QCoreApplication::sendPostedEvents(); // the pictures' appearances redraw the rows
    // Looked up again, since redrawing the rows may have replaced the panel found earlier.
    panel = widgetOf<ProjectCLIWaitingPanel>(page->row("vercel"));
    ASSERT_TRUE(panel);
    QAbstractButton* cancel = button(panel, "Cancel");
    ASSERT_TRUE(cancel) << buttonNames(panel).join('|').toStdString();
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(page->model().signIn());
    // QSignalSpy::wait counts only signals sent during the wait, so the flow must outlive the
    // click and be destroyed from the event loop.
    EXPECT_TRUE(gone.wait(20000));
    EXPECT_TRUE(waitUntil([&] { return !page->signInSheet(); }));
    if (shell)
        EXPECT_TRUE(waitUntil([&] { return !shell->alive(); }));
}
