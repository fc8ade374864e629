// The sheet that signs an engine in on a server, offscreen, over a sign-in the
// test's host daemon scripts: what each phase shows, the copy, page, code and
// key buttons, how it closes, and pictures of it light and dark.
#include "app/Views/RemoteSignIn/RemoteEngineSignInSheet.h"
#include "app/Widgets/ProjectSettingsPillButton.h"
#include "tests/app/RemoteSignIn/RemoteSignInFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using Server = HostdEngineSignInState::Phase;
using Kind = RemoteEngineSignIn::Phase::Kind;

// Tests script the daemon's answers before show(), since the sheet may ask for its start as soon
// as it exists. The widgets are then read after a wait, except where the change must happen within
// the call under test.
class RemoteEngineSignInSheetTest : public RemoteSignInFixture {
protected:
    void TearDown() override
    {
        // The sheet goes while the daemon, the client and the shared lookup are still in place,
        // because the base takes the lookup away.
        sheet.reset();
        RemoteSignInFixture::TearDown();
    }
    // Builds the new sheet before the old one is destroyed, so a second call in one test ends the
    // earlier sheet and leaves references to it dangling. The model is set up before the sheet is
    // shown: a 5 ms poll keeps the waits short, and the empty openURL keeps a scripted address
    // from opening a real browser.
    RemoteEngineSignInSheet& show(const RemoteEngineSignInTarget& shown)
    {
        sheet = std::make_unique<RemoteEngineSignInSheet>(shown);
        sheet->model().pollInterval = std::chrono::milliseconds(5);
        sheet->model().openURL = [](const QUrl&) {};
        sheet->show();
        return *sheet;
    }
    // A failed assertion returns from this helper only, and the test goes on to its own checks.
    // Events are run once more after the phase is seen, so that updates the change queued are done
    // before a widget is read.
    void waitForPhase(Kind kind)
    {
        ASSERT_TRUE(waitUntil([&] { return sheet->model().phase().kind == kind; }));
        QApplication::processEvents();
    }
    // Tells whether the widget would show if its window did, so the answer depends on how the
    // sheet is laid out and not on the window being on screen.
    static bool visible(const QWidget* widget) { return widget->isVisibleTo(widget->window()); }
    static void click(QWidget* widget)
    {
        ASSERT_TRUE(widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        QApplication::processEvents();
    }
    // The terminal input the sheet sent, decoded.
    std::vector<QByteArray> typed() const
    {
        std::vector<QByteArray> sent;
        // Expects bodies of the {"data": …} form, so it fits tests that submit no authorization
        // code, which travels as {"code": …} on the same route.
        for (const QByteArray& body : bodiesFor(input()))
            sent.push_back(QByteArray::fromBase64(Json::parse(body.toStdString()).at("data").get<QString>().toLatin1()));
        return sent;
    }

    std::unique_ptr<RemoteEngineSignInSheet> sheet;
};

} // namespace

TEST_F(RemoteEngineSignInSheetTest, TheHeaderNamesTheEngineHostAndProfile)
{
    RemoteEngineSignInSheet& agy = show(target(HarnessProvider::gemini));
    EXPECT_EQ(agy.titleLabel()->text(), QStringLiteral("Sign in to agy on box"));
    EXPECT_EQ(agy.profileLabel()->text(), QStringLiteral("Profile: Default — runs agy's own login on the server."));
    EXPECT_EQ(agy.width(), RemoteEngineSignInSheet::sheetWidth);
}

TEST_F(RemoteEngineSignInSheetTest, EachPhaseSaysWhereTheSignInStands)
{
    // Holding the start keeps the sheet in its first phase for as long as the checks need, until
    // the release below.
    daemon.hold(start);
    daemon.answer(start, {{200, state(Server::verifying, 0)}});
    daemon.answer(read(0), {{200, state(Server::verifying, 0)}});
    RemoteEngineSignInSheet& shown = show(target());
    EXPECT_EQ(shown.statusText()->text(), QStringLiteral("Starting Claude sign-in on box…"));
    EXPECT_EQ(shown.closeButton()->text(), QStringLiteral("Cancel"));
    daemon.release(start);
    waitForPhase(Kind::verifying);
    EXPECT_EQ(shown.statusText()->text(), QStringLiteral("Checking the account on box…"));
    EXPECT_TRUE(visible(shown.outputToggle())) << "the server output is offered while under way";
    EXPECT_EQ(shown.outputToggle()->text(), QStringLiteral("Show server output"));
}

TEST_F(RemoteEngineSignInSheetTest, ASuccessShowsTheAccountAndClosesTheSheetAfterASecondAndAHalf)
{
    daemon.answer(start, {{200, state(Server::succeeded, 0, [](auto& s) { s.account = QStringLiteral("a@b"); })}});
    QElapsedTimer clock;
    clock.start();
    RemoteEngineSignInSheet& shown = show(target());
    QSignalSpy finished(&shown, &QDialog::finished);
    waitForPhase(Kind::succeeded);
    const qint64 succeededAt = clock.elapsed();
    EXPECT_EQ(shown.headline()->text(), QStringLiteral("Signed in"));
    EXPECT_EQ(shown.detail()->text(), QStringLiteral("a@b on box"));
    EXPECT_EQ(shown.closeButton()->text(), QStringLiteral("Done"));
    EXPECT_FALSE(visible(shown.tryAgainButton()));
    ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; }));
    const qint64 closedAfter = clock.elapsed() - succeededAt;
    // The measured span begins when the test notices the success, which is later than the sheet's
    // own start of its delay. Noticed 200 ms late, a close after 1500 ms reads as 1300, so the
    // lower bound leaves room for 300 ms. Noticing the close late lengthens the span instead, and
    // the upper bound comes to 2100 ms.
    EXPECT_GE(closedAfter, 1200);
    EXPECT_LE(closedAfter, 1800 + 300) << "the phase was noticed up to one poll of the test late";
    EXPECT_FALSE(shown.isVisible());
}

TEST_F(RemoteEngineSignInSheetTest, AnOldHostOffersTheCommandOnlyWhenThereIsOne)
{
    const QString command = QStringLiteral("ssh -t -p 22 ann@box 'claude login'");
    // No start is scripted, and the daemon's answer to a route it does not know is what leads to
    // needsHostUpdate. The first round has a command and goes on to the clipboard; the second
    // replaces that sheet and needs only the button hidden.
    for (const auto& fallback : {std::optional(command), std::optional<QString>()}) {
        RemoteEngineSignInSheet& shown = show(target(HarnessProvider::claude, fallback));
        waitForPhase(Kind::needsHostUpdate);
        EXPECT_EQ(shown.headline()->text(), QStringLiteral("Update Mirovanti host on box"));
        EXPECT_EQ(visible(shown.copyCommandButton()), fallback.has_value());
        if (!fallback)
            continue;
        EXPECT_EQ(shown.copyCommandButton()->toolTip().contains(QStringLiteral("claude login")), true);
        click(shown.copyCommandButton());
        EXPECT_EQ(QGuiApplication::clipboard()->text(), command);
        EXPECT_EQ(shown.copyCommandButton()->text(), QStringLiteral("Copied"));
    }
}

TEST_F(RemoteEngineSignInSheetTest, AnOfflineHostSaysSoAndReturnCloses)
{
    RemoteEngineSignInTarget elsewhere = target();
    // The fixture's lookup has a client for box alone, so this id gives none and the sign-in is
    // offline without a request. The shown name comes from hostName, which target() left at box.
    elsewhere.hostID = QStringLiteral("elsewhere");
    RemoteEngineSignInSheet& shown = show(elsewhere);
    waitForPhase(Kind::offline);
    EXPECT_EQ(shown.headline()->text(), QStringLiteral("box is offline"));
    EXPECT_EQ(shown.detail()->text(), QStringLiteral("Connect to the server, then try again."));
    EXPECT_FALSE(visible(shown.outputToggle()));
    QSignalSpy finished(&shown, &QDialog::finished);
    QTest::keyClick(&shown, Qt::Key_Return);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(daemon.received().empty());
}

TEST_F(RemoteEngineSignInSheetTest, OnlyClaudeAndAgyTakeACodeOnceAnAddressIsKnown)
{
    // The server asks for a code in both answers, so it is the engine that keeps the field hidden
    // here.
    daemon.answer(start, {{200, state(Server::running, 0, [](auto& s) { s.wantsCode = true; })}});
    daemon.answer(read(0), {{200, state(Server::running, 0, [](auto& s) { s.wantsCode = true; })}});
    RemoteEngineSignInSheet& codex = show(target(HarnessProvider::codex));
    waitForPhase(Kind::running);
    EXPECT_FALSE(visible(codex.codeField())) << "Codex never takes a pasted code";
    EXPECT_EQ(codex.statusText()->text(), QStringLiteral("Waiting for Codex…"));

    daemon.answer(start, {{200, state(Server::running, 0)}});
    // The start and the first read carry no address and the second read brings one, which lets the
    // test see the field hidden and then appearing within one sign-in.
    daemon.answer(read(0), {{200, state(Server::running, 0)},
                            {200, state(Server::running, 0, [](auto& s) { s.url = QStringLiteral("https://claude.ai/oauth/authorize"); })}});
    daemon.answer(input(), {{200, "{}"}});
    RemoteEngineSignInSheet& claude = show(target());
    waitForPhase(Kind::running);
    EXPECT_FALSE(visible(claude.codeField()));
    ASSERT_TRUE(waitUntil([&] { return visible(claude.codeField()); }));
    EXPECT_EQ(claude.codeField()->placeholderText(), QStringLiteral("Authorization code"));
    EXPECT_EQ(claude.codeField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(claude.statusText()->text(), QStringLiteral("Waiting for you to approve in the browser…"));
    EXPECT_FALSE(claude.continueButton()->isEnabled());
    QTest::keyClicks(claude.codeField(), QStringLiteral("xyz"));
    EXPECT_TRUE(claude.continueButton()->isEnabled());
    QTest::keyClick(claude.codeField(), Qt::Key_Return);
    // Read without waiting: submitting changes the text and empties the field at once, before the
    // daemon's answer is in.
    EXPECT_EQ(claude.statusText()->text(), QStringLiteral("Checking the code…"));
    EXPECT_TRUE(claude.codeField()->text().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return bodiesFor(input()).size() == 1; }));
    // A code goes as plain text under its own key and without a carriage return, unlike a typed
    // line, which is base64 under "data" and ends in \r.
    EXPECT_EQ(bodiesFor(input())[0], QByteArray(R"({"code":"xyz"})"));
    EXPECT_TRUE(claude.isVisible()) << "Return in the field does not close the sheet";
}

TEST_F(RemoteEngineSignInSheetTest, CopyingTheCodeMarksItUntilTheCodeChangesTheLinkNever)
{
    const QString page = QStringLiteral("https://auth.openai.com/codex/device");
    daemon.answer(start, {{200, state(Server::running, 0, [&](auto& s) {
                              s.engine = QStringLiteral("codex");
                              s.url = page;
                              s.deviceCode = QStringLiteral("ABCD-1234");
                          })}});
    // The held read freezes the sign-in at its first code while the buttons are clicked.
    daemon.hold(read(0));
    RemoteEngineSignInSheet& shown = show(target(HarnessProvider::codex));
    waitForPhase(Kind::running);
    EXPECT_EQ(shown.deviceCodeLabel()->text(), QStringLiteral("ABCD-1234"));
    EXPECT_EQ(shown.deviceCodeLabel()->accessibleName(), QStringLiteral("Device code: ABCD-1234"));
    EXPECT_EQ(shown.openPageButton()->toolTip(), QStringLiteral("auth.openai.com"));
    click(shown.copyLinkButton());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), page);
    EXPECT_EQ(shown.copyLinkButton()->text(), QStringLiteral("Copy link"));
    EXPECT_FALSE(shown.copied());
    click(shown.copyCodeButton());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ABCD-1234"));
    EXPECT_EQ(shown.copyCodeButton()->text(), QStringLiteral("Copied"));

    // Put in place before the release, so that the reads it lets through bring the new code.
    // Engine and page stay as they were: the change from ABCD-1234 to WXYZ-9876 is what must clear
    // the Copied mark.
    daemon.answer(read(0), {{200, state(Server::running, 0, [&](auto& s) {
                                s.engine = QStringLiteral("codex");
                                s.url = page;
                                s.deviceCode = QStringLiteral("WXYZ-9876");
                            })}});
    daemon.release(read(0));
    ASSERT_TRUE(waitUntil([&] { return shown.deviceCodeLabel()->text() == QStringLiteral("WXYZ-9876"); }));
    EXPECT_EQ(shown.copyCodeButton()->text(), QStringLiteral("Copy code"));
}

TEST_F(RemoteEngineSignInSheetTest, TheKeysAndTheTypedLineReachTheEngine)
{
    const QString question = QString::fromLatin1(QByteArray("Select a login method:\r\n\xe2\x9d\xaf 1. Claude account").toBase64());
    // The state gives offset 40, and the next read is asked from that number, not from the length
    // of the decoded output.
    daemon.answer(start, {{200, state(Server::running, 40, [&](auto& s) { s.output = question; })}});
    daemon.answer(read(40), {{200, state(Server::running, 40)}});
    daemon.answer(input(), {{200, "{}"}});
    daemon.answer(stop(), {{200, "{}"}});
    RemoteEngineSignInSheet& shown = show(target());
    // The toggle is not clicked: a question on the screen with no address known opens the output
    // by itself.
    ASSERT_TRUE(waitUntil([&] { return sheet->model().showsOutput(); }));
    QApplication::processEvents();
    EXPECT_EQ(shown.outputToggle()->text(), QStringLiteral("Hide server output"));
    EXPECT_TRUE(shown.outputText()->text().startsWith(QStringLiteral("Select a login method:")));
    ASSERT_EQ(shown.keyButtons().size(), 4u);
    for (ProjectSettingsPillButton* key : shown.keyButtons())
        click(key);
    // Return in the empty field sends a bare \r, and with 2 typed it sends 2\r as one input. After
    // the four keys, up, down, return and escape, that makes the six inputs compared below in
    // order.
    QTest::keyClick(shown.typedField(), Qt::Key_Return);
    QTest::keyClicks(shown.typedField(), QStringLiteral("2"));
    QTest::keyClick(shown.typedField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return typed().size() == 6; }));
    EXPECT_EQ(typed(), (std::vector<QByteArray> {"\x1b[A", "\x1b[B", "\r", "\x1b", "\r", "2\r"}));
    test::saveWidgetPictures(shown, QStringLiteral("remote-sign-in-running-output"));

    // Escape cancels the sign-in on the host and closes the sheet.
    QSignalSpy finished(&shown, &QDialog::finished);
    // This Escape is pressed on the sheet and closes it; the escape button above only sent its
    // byte to the engine.
    QTest::keyClick(&shown, Qt::Key_Escape);
    EXPECT_EQ(finished.count(), 1);
    ASSERT_TRUE(waitUntil([&] { return daemon.requestsFor(stop()).size() == 1; }));
    EXPECT_EQ(methodsFor(stop()), std::vector<QString> {QStringLiteral("DELETE")});
}

TEST_F(RemoteEngineSignInSheetTest, PicturesOfADeviceCodeAndAFailure)
{
    daemon.answer(start, {{200, state(Server::running, 0, [&](auto& s) {
                              s.engine = QStringLiteral("codex");
                              s.url = QStringLiteral("https://auth.openai.com/codex/device");
                              s.deviceCode = QStringLiteral("ABCD-1234");
                          })}});
    daemon.hold(read(0));
    RemoteEngineSignInSheet& device = show(target(HarnessProvider::codex));
    waitForPhase(Kind::running);
    test::saveWidgetPictures(device, QStringLiteral("remote-sign-in-device-code"));

    daemon.answer(start, {{200, state(Server::failed, 0, [](auto& s) {
                              s.message = QStringLiteral("The login ended: invalid_grant (the code was already used).");
                          })}});
    RemoteEngineSignInSheet& failed = show(target());
    waitForPhase(Kind::failed);
    EXPECT_EQ(failed.headline()->text(), QStringLiteral("Couldn't finish signing in"));
    EXPECT_TRUE(visible(failed.tryAgainButton()));
    EXPECT_EQ(failed.closeButton()->text(), QStringLiteral("Done"));
    test::saveWidgetPictures(failed, QStringLiteral("remote-sign-in-failed"));
    click(failed.tryAgainButton());
    // Starts are counted over the whole test: one from the device code sheet, one from the failed
    // sheet and one from Try again.
    EXPECT_TRUE(waitUntil([&] { return daemon.requestsFor(start).size() == 3; })) << "Try again starts a new sign-in";
}
