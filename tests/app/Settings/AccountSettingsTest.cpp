// The Account pane and the account menu over a fake desktop account, account
// service and phone store: what each shows signed in and out, how the list of
// other computers loads, and what the controls ask of the services.

#include "app/Remote/AccountSecretStorage.h"
#include "app/Remote/GoogleAccount.h"
#include "app/Views/Account/AccountAvatar.h"
#include "app/Views/Account/AccountLinkApproval.h"
#include "app/Views/AccountMenu/AccountMenuButton.h"
#include "app/Views/AccountMenu/AccountPopover.h"
#include "app/Views/Settings/AccountSettings.h"
#include "app/Views/Settings/SettingsPresentation.h"
#include "app/Widgets/ActionButton.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/SerialQueue.h"
#include "tests/support/FakeAccount.h"
#include "tests/support/MemoryKeychain.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace mirovanti;
using test::FakeGoogleAccount;

namespace {

// The texts a widget shows now, in layout order.
QStringList accountTexts(const QWidget& root)
{
    QStringList texts;
    for (const QWidget* child : root.findChildren<QWidget*>()) {
        // isVisibleTo asks whether the child would show if root were shown, so the result does not
        // depend on root being on screen. A child below a hidden parent inside root is left out.
        if (!child->isVisibleTo(&root))
            continue;
        // Text in a QLineEdit is not collected, so a computer name being edited has to be read
        // from its field. A button that shows just an icon adds nothing, as its text is empty.
        if (const auto* label = qobject_cast<const QLabel*>(child); label && !label->text().isEmpty())
            texts << label->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(child); button && !button->text().isEmpty())
            texts << button->text();
    }
    return texts;
}

// Each test gets fresh fakes and an emptied settings domain. A test changes a fake before or after
// the pane is shown and then reads what the pane made of it.
class AccountSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { test::clearDefaults(domain); }
    void TearDown() override
    {
        // The settings presentation and the standard defaults are shared by the whole process, so
        // what one test opens or stores there would otherwise be found by the next.
        SettingsPresentation::shared().setPresented(false);
        test::clearDefaults(domain);
        test::clearStandardDefaults();
    }

    // The pane works on the fixture's fakes and so must go before them. Held by a local of the
    // test body, it is destroyed before the fixture is.
    std::unique_ptr<AccountSettings> shownPane(int width = 720)
    {
        auto pane = std::make_unique<AccountSettings>(account, links, auth, approvals);
        pane->resize(width, 900);
        pane->show();
        return pane;
    }

    void signIn(const QString& sub = QStringLiteral("sub-1"))
    {
        account.setProfile(FakeGoogleAccount::profile(sub, sub + QStringLiteral("@example.com"),
                                                      QStringLiteral("Ada Lovelace")));
    }

    static AccountLinks::Computer computer(const QString& id, const QString& name)
    {
        // The address is the lower-cased name plus a suffix: "Studio" gives "studio.example.net",
        // which the list is expected to show beside the name.
        return {id, name, QStringLiteral("linux"), name.toLower() + QStringLiteral(".example.net"), 0};
    }

    static PhoneAuth::Device phone(const QString& name, std::optional<QString> email)
    {
        // Without an email the phone counts as paired with a code. The token must not be empty,
        // because an empty one marks a phone that has to pair again. The fresh UUID keeps two
        // phones apart even under one name.
        return {QUuid::createUuid(), name, QDateTime::currentDateTimeUtc(), std::nullopt, std::move(email),
                QStringLiteral("t")};
    }

    // Declared before links, which is built from it: members are constructed in this order and
    // destroyed in reverse, so the domain outlives the links.
    Defaults domain {QStringLiteral("test.accountPane")};
    FakeGoogleAccount account;
    test::FakeAccountLinks links {domain};
    test::FakePhoneAuth auth;
    test::FakePhoneLinkApprovals approvals;
};

TEST_F(AccountSettingsTest, SignedOutTheGoogleCardOffersSignInAndNoComputersAreAsked)
{
    auth.setDevices({phone(QStringLiteral("Pixel"), std::nullopt)});
    const auto pane = shownPane();
    EXPECT_EQ(pane->googleName()->text(), QStringLiteral("Google account"));
    EXPECT_EQ(pane->googleEmail()->text(), QStringLiteral("Sign in to connect your computers and phone."));
    EXPECT_EQ(pane->googleButton()->text(), QStringLiteral("Sign in with Google"));
    EXPECT_FALSE(pane->thisComputerCard()->isVisibleTo(pane.get()));
    EXPECT_FALSE(pane->otherComputersCard()->isVisibleTo(pane.get()));
    EXPECT_FALSE(pane->errorLine()->isVisibleTo(pane.get()));
    // With no account there is nobody to list computers for, so showing the pane sends no request.
    // The phone set above is listed all the same.
    EXPECT_TRUE(links.requests.empty());
    const QStringList texts = accountTexts(*pane);
    EXPECT_TRUE(texts.contains(QStringLiteral("Agent accounts")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Engines…")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Pixel")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Paired with a code")));
    // No profile means neither a name nor an email to take a letter from, so the initial is empty.
    EXPECT_EQ(pane->avatar()->initial(), QString());

    QTest::mouseClick(pane->googleButton(), Qt::LeftButton);
    EXPECT_EQ(account.signIns, 1);
}

TEST_F(AccountSettingsTest, PairedPhonesThatCouldNotBeReadAreSaidOnceAboveTheList)
{
    // This is the name of the settings entry that holds the unreadable list, and the notice quotes
    // it. It is set before the pane is built so that this pane is the one to report it.
    auth.unreadableValue = QStringLiteral("phoneDevices.unreadable-1735722000");
    const auto pane = shownPane();
    ASSERT_NE(pane->phonesNotice(), nullptr);
    EXPECT_TRUE(pane->phonesNotice()->isVisibleTo(pane.get()));
    EXPECT_EQ(pane->phonesNotice()->text(), "The paired phones could not be read, so the list started empty. It was "
                                            "kept in the settings as phoneDevices.unreadable-1735722000.");
    EXPECT_TRUE(accountTexts(*pane).contains(QStringLiteral("No phones paired yet.")));
    test::saveWidgetPictures(*pane, QStringLiteral("account-settings-phones-unreadable"));
    // A second pane over the same fake has no notice at all, a null pointer and not a hidden
    // label: the first pane has already reported it.
    EXPECT_EQ(shownPane()->phonesNotice(), nullptr);
}

TEST_F(AccountSettingsTest, APhoneWhoseSecretIsGoneNeedsToPairAgain)
{
    PhoneAuth::Device lost = phone(QStringLiteral("Old phone"), std::nullopt);
    // Both phones lack an email, so both would read "Paired with a code" if the token did not
    // matter. The count of one below shows that the warning replaces that line and is not added to
    // it.
    lost.token.clear();
    auth.setDevices({phone(QStringLiteral("Pixel"), std::nullopt), lost});
    const auto pane = shownPane();
    const QStringList texts = accountTexts(*pane);
    EXPECT_TRUE(texts.contains(QStringLiteral("Old phone")));
    EXPECT_EQ(texts.count(QStringLiteral("Paired with a code")), 1) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Needs to pair again: its secret was not kept")));
}

TEST_F(AccountSettingsTest, TheOtherComputersLeaveOutThisOneAndSayWhenThereAreNone)
{
    // The answer is filtered by this ID, not by name: of the entries "this" and "a", just "a"
    // stays in computers().
    links.setComputerID(QStringLiteral("this"));
    signIn();
    auto pane = shownPane();
    ASSERT_EQ(links.requests.size(), 1u);
    EXPECT_TRUE(pane->loading());
    links.answer({computer(QStringLiteral("this"), QStringLiteral("Here")), computer(QStringLiteral("a"), QStringLiteral("Studio"))});
    // The answer need not reach the pane within the call to answer(), so the test waits for the
    // loading state to end before it reads the list.
    ASSERT_TRUE(test::waitUntil([&] { return !pane->loading(); }));
    ASSERT_EQ(pane->computers().size(), 1u);
    EXPECT_EQ(pane->computers()[0].name, QStringLiteral("Studio"));
    QApplication::processEvents();
    QStringList texts = accountTexts(*pane->otherComputersCard());
    EXPECT_TRUE(texts.contains(QStringLiteral("Studio")));
    EXPECT_TRUE(texts.contains(QStringLiteral("studio.example.net")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Here")));

    // Shown again, the pane starts over and loads again.
    pane->hide();
    pane->show();
    // An answered request leaves links.requests, so a size of one here is the new load and not the
    // first one still waiting.
    ASSERT_EQ(links.requests.size(), 1u);
    // Now this computer is the whole answer. Once it is left out nothing remains, which must read
    // as an empty list and not as a failed load.
    links.answer({computer(QStringLiteral("this"), QStringLiteral("Here"))});
    ASSERT_TRUE(test::waitUntil([&] { return !pane->loading(); }));
    QApplication::processEvents();
    EXPECT_TRUE(accountTexts(*pane->otherComputersCard()).contains(QStringLiteral("No other computers on this account.")));
}

TEST_F(AccountSettingsTest, AFailedLoadOffersRetryAndAStaleListIsNeverShown)
{
    signIn(QStringLiteral("first"));
    auto pane = shownPane();
    links.fail(QStringLiteral("Account request failed (HTTP 503)."));
    ASSERT_TRUE(test::waitUntil([&] { return pane->directoryError().has_value(); }));
    QApplication::processEvents();
    QStringList texts = accountTexts(*pane->otherComputersCard());
    EXPECT_TRUE(texts.contains(QStringLiteral("Couldn’t load computers")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Account request failed (HTTP 503).")));
    QAbstractButton* retry = nullptr;
    // The visibility check matters because a button can exist in the card while hidden, and a
    // click on that one would prove nothing.
    for (auto* button : pane->otherComputersCard()->findChildren<QAbstractButton*>())
        if (button->text() == QLatin1String("Retry") && button->isVisibleTo(pane.get()))
            retry = button;
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    // The failed request is gone from the list, so this one is the request that the retry sent.
    ASSERT_EQ(links.requests.size(), 1u);
    EXPECT_TRUE(pane->loading());

    // The account changes while that load runs: its answer is dropped, the new account's list is shown.
    signIn(QStringLiteral("second"));
    // The retry for the first account is still unanswered, and the change of account starts a
    // second load at once without waiting for it.
    ASSERT_EQ(links.requests.size(), 2u);
    // answer() serves the oldest request first, so this reply belongs to the first account and the
    // next one to the second.
    links.answer({computer(QStringLiteral("old"), QStringLiteral("First's computer"))});
    // There is no condition to wait for, since the right outcome is that nothing changes. Running
    // the events twice gives the late reply its chance to arrive and be dropped.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(pane->computers().empty());
    EXPECT_TRUE(pane->loading());
    links.answer({computer(QStringLiteral("new"), QStringLiteral("Second's computer"))});
    ASSERT_TRUE(test::waitUntil([&] { return !pane->loading(); }));
    ASSERT_EQ(pane->computers().size(), 1u);
    EXPECT_EQ(pane->computers()[0].id, QStringLiteral("new"));

    // Signing out empties the list and asks nothing.
    account.setProfile(std::nullopt);
    // Read without running events in between: the list must be emptied during the sign-out itself,
    // so that the old account's computers are not left on show.
    EXPECT_TRUE(pane->computers().empty());
    EXPECT_EQ(links.requests.size(), 0u);
    EXPECT_FALSE(pane->otherComputersCard()->isVisibleTo(pane.get()));
}

TEST_F(AccountSettingsTest, OnlyTheGoogleErrorShowsWhenBothServicesHaveOne)
{
    const auto pane = shownPane();
    links.setLastError(QStringLiteral("The name could not be sent."));
    EXPECT_EQ(pane->errorLine()->text(), QStringLiteral("The name could not be sent."));
    EXPECT_TRUE(pane->errorLine()->isVisibleTo(pane.get()));
    // Both errors are set now, and the line switches to the Google one although the other was
    // there first. Precedence goes by service, not by time.
    account.setLastError(QStringLiteral("Google sign-in is already in progress."));
    EXPECT_EQ(pane->errorLine()->text(), QStringLiteral("Google sign-in is already in progress."));
    account.setLastError(std::nullopt);
    links.setLastError(std::nullopt);
    EXPECT_FALSE(pane->errorLine()->isVisibleTo(pane.get()));
}

TEST_F(AccountSettingsTest, TheComputerNameIsSavedAsTypedAndSentOnlyOnReturn)
{
    signIn();
    links.setRegistered(true);
    const auto pane = shownPane();
    EXPECT_EQ(pane->registration()->text(), QStringLiteral("Registered"));
    QLineEdit* field = pane->computerNameField();
    field->setFocus();
    // With the old name selected, the typed text replaces it. Each key is a separate edit, and the
    // name is already stored after the last one, before Return or a loss of focus.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Workbench"));
    EXPECT_EQ(links.computerName(), QStringLiteral("Workbench"));
    EXPECT_EQ(domain.value(QLatin1String(AccountLinks::computerNameKey)).toString(), QStringLiteral("Workbench"));
    // QLineEdit emits editingFinished when focus is lost as well as on Return, so a send tied to
    // that signal would raise the count here. Leaving the field must send nothing.
    field->clearFocus();
    EXPECT_EQ(links.updates, 0);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(links.updates, 1);
    // Return without a change still sends.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(links.updates, 2);
    links.setRegistered(false);
    EXPECT_EQ(pane->registration()->text(), QStringLiteral("Not registered"));
}

TEST_F(AccountSettingsTest, PhonesAreRevokedAtOnceAndNamesAreShownAsWritten)
{
    const PhoneAuth::Device marked = phone(QStringLiteral("<b>x</b>"), QStringLiteral("<i>me</i>@example.com"));
    const PhoneAuth::Device other = phone(QStringLiteral("Pixel"), std::nullopt);
    auth.setDevices({marked, other});
    const auto pane = shownPane();
    // Comparing the text is not enough: QLabel::text() returns the same characters when the label
    // renders them as bold. The format has to be PlainText, and the flag also stays false if no
    // label carries the name.
    bool literal = false;
    for (const QLabel* label : pane->allowedPhones()->findChildren<QLabel*>())
        if (label->text() == QLatin1String("<b>x</b>")) {
            literal = label->textFormat() == Qt::PlainText;
        }
    EXPECT_TRUE(literal) << "the phone's name is shown as its characters";
    // The first match is kept, which belongs to the first phone in the list. The revoked ID is
    // compared with that phone's below.
    QAbstractButton* revoke = nullptr;
    for (auto* button : pane->allowedPhones()->findChildren<QAbstractButton*>())
        if (button->text() == QLatin1String("Revoke") && !revoke)
            revoke = button;
    ASSERT_NE(revoke, nullptr);
    // One click is enough: the ID is recorded straight after it, with no confirmation in between.
    QTest::mouseClick(revoke, Qt::LeftButton);
    ASSERT_EQ(auth.revoked.size(), 1u);
    EXPECT_EQ(auth.revoked[0], marked.id);
    QApplication::processEvents();
    EXPECT_FALSE(accountTexts(*pane->allowedPhones()).contains(QStringLiteral("<b>x</b>")));
    auth.setDevices({});
    QApplication::processEvents();
    EXPECT_TRUE(accountTexts(*pane->allowedPhones()).contains(QStringLiteral("No phones paired yet.")));
}

// As narrow as the pane gets in a 600 by 400 window: every phone's Revoke can be reached.
TEST_F(AccountSettingsTest, ANarrowPaneScrollsToEveryRevoke)
{
    signIn();
    auth.setDevices({phone(QStringLiteral("Ada's iPhone with a rather long name"), QStringLiteral("ada@example.com")),
                     phone(QStringLiteral("Old Android"), std::nullopt)});
    const auto pane = shownPane();
    // Resized only after being shown, so the layout has to adapt to the narrow width. The wait
    // below holds the measurements back until the viewport has followed.
    pane->resize(380, 330);
    ASSERT_TRUE(test::waitUntil([&] { return pane->viewport()->width() <= 380; }));
    QApplication::processEvents();
    // What does not fit can be scrolled to by the person, not only by the program.
    EXPECT_TRUE(pane->widget()->width() <= pane->viewport()->width() || pane->horizontalScrollBar()->isVisible())
        << pane->widget()->width() << " wide in " << pane->viewport()->width();
    std::vector<QAbstractButton*> revokes;
    for (auto* button : pane->allowedPhones()->findChildren<QAbstractButton*>())
        if (button->text() == QLatin1String("Revoke"))
            revokes.push_back(button);
    ASSERT_EQ(revokes.size(), 2u);
    for (QAbstractButton* revoke : revokes) {
        // A lambda, because the button's place in the viewport changes with each scroll and must
        // be measured anew. The whole button has to lie inside the viewport; a visible edge does
        // not count.
        const auto shown = [&] { return QRect(revoke->mapTo(pane->viewport(), QPoint(0, 0)), revoke->size()); };
        // Scrolled to once the pane's layout has settled.
        EXPECT_TRUE(test::waitUntil([&] {
            pane->ensureWidgetVisible(revoke, 0, 0);
            return pane->viewport()->rect().contains(shown());
        })) << shown().x() << "," << shown().y() << " in " << pane->viewport()->width() << "x"
            << pane->viewport()->height();
    }
    pane->horizontalScrollBar()->setValue(pane->horizontalScrollBar()->maximum());
    test::saveWidgetPictures(*pane, QStringLiteral("account-settings-380"));
}

TEST_F(AccountSettingsTest, PhoneRequestsShowOneCardEach)
{
    // The request's times are seconds since the epoch with a fraction, hence the division of the
    // milliseconds.
    const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    const LinkRequest request {QStringLiteral("r1"), QStringLiteral("<b>Pixel</b>"), QStringLiteral("p1"),
                               QStringLiteral("ada@example.com"), QStringLiteral("key"), now, now + 125.5};
    const auto pane = shownPane();
    EXPECT_FALSE(pane->phoneRequests()->isVisibleTo(pane.get()));
    // The section and its card are checked with no events run in between, so they must be built
    // while the pending list is being set.
    links.setPending({request});
    ASSERT_TRUE(pane->phoneRequests()->isVisibleTo(pane.get()));
    const auto cards = pane->phoneRequests()->findChildren<AccountLinkApproval*>();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0]->title(), QStringLiteral("Connecting <b>Pixel</b>…"));
    // 125.5 seconds rounded up are 126, shown as 2:06. If more than half a second passes before
    // the text is read, 125 remain and it shows 2:05, so both are accepted.
    EXPECT_TRUE(cards[0]->expiryText() == QLatin1String("Expires in 2:06") || cards[0]->expiryText() == QLatin1String("Expires in 2:05"));
    EXPECT_FALSE(cards[0]->retryButton()->isVisibleTo(cards[0]));
    // The card carries the same r1 as the pending request, which ties its error to the widget
    // already shown. The checks go on using cards[0], so that widget must be updated in place and
    // not replaced.
    approvals.setCards({{{QStringLiteral("mac"), QStringLiteral("r1")},
                         {request.id, request.phoneName, request.email, request.created, request.expires},
                         std::nullopt, false, QStringLiteral("The phone did not answer."), std::nullopt, false}});
    EXPECT_EQ(cards[0]->title(), QStringLiteral("Couldn’t connect <b>Pixel</b>"));
    EXPECT_TRUE(cards[0]->retryButton()->isVisibleTo(cards[0]));
    EXPECT_TRUE(accountTexts(*cards[0]).contains(QStringLiteral("The phone did not answer.")));
}

TEST_F(AccountSettingsTest, AvatarsLoadPicturesOnlyFromHttpsAndOtherwiseShowTheInitial)
{
    for (const char* address : {"http://example.com/a.png", "file:///etc/passwd", "not an address", "https://"})
        EXPECT_FALSE(AccountAvatar::pictureAddress(FakeGoogleAccount::profile("s", "e@x", std::nullopt,
                                                                             QLatin1String(address)))
                         .has_value())
            << address;
    EXPECT_TRUE(AccountAvatar::pictureAddress(FakeGoogleAccount::profile("s", "e@x", std::nullopt,
                                                                         QStringLiteral("https://example.com/a.png")))
                    .has_value());
    AccountAvatar avatar(FakeGoogleAccount::profile("s", "zoe@example.com", std::nullopt,
                                                    QStringLiteral("file:///tmp/a.png")),
                         40);
    EXPECT_EQ(avatar.initial(), QStringLiteral("Z"));
    EXPECT_FALSE(avatar.showsPicture());
    // Now a name is given and it wins over the email: "ada" gives "A", upper-cased.
    avatar.setProfile(FakeGoogleAccount::profile("s", "zoe@example.com", QStringLiteral("ada")));
    EXPECT_EQ(avatar.initial(), QStringLiteral("A"));
}

TEST_F(AccountSettingsTest, ThePopoverFollowsTheAccountAndItsRowsOpenTheSettings)
{
    AccountMenuButton button(account, 24);
    // Low on the screen, as in the rail: the popover opens above it.
    button.move(300, 500);
    button.show();
    EXPECT_EQ(button.toolTip(), QStringLiteral("Account and Settings"));
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Account and Settings"));
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_TRUE(button.showingAccount());
    AccountPopover* popover = button.popover();
    EXPECT_EQ(popover->nameLabel()->text(), QStringLiteral("Google account"));
    EXPECT_EQ(popover->emailLabel()->text(), QStringLiteral("Connect your computers and phone"));
    EXPECT_TRUE(popover->signInButton()->isVisible());
    EXPECT_FALSE(popover->signOutButton()->isVisible());
    EXPECT_EQ(popover->settingsShortcutText(), QStringLiteral("Ctrl+,"));
    EXPECT_EQ(popover->settingsButton()->accessibleName(), QStringLiteral("Settings"));

    // Signing in from the popover leaves it open, and it follows the account.
    QTest::mouseClick(popover->signInButton(), Qt::LeftButton);
    // The fake just counts the click and the sign-in stays open until finishSignIn() delivers a
    // profile, which lets the test look at the popover across both steps.
    EXPECT_EQ(account.signIns, 1);
    account.finishSignIn(FakeGoogleAccount::profile("s", "zoe@example.com", std::nullopt,
                                                    QStringLiteral("http://example.com/zoe.png")));
    ASSERT_TRUE(button.showingAccount());
    EXPECT_EQ(popover->emailLabel()->text(), QStringLiteral("zoe@example.com"));
    EXPECT_EQ(popover->avatar()->initial(), QStringLiteral("Z"));
    // The profile has a picture, but its address is plain http, so the avatar keeps to the
    // initial.
    EXPECT_FALSE(popover->avatar()->showsPicture());
    EXPECT_FALSE(popover->signInButton()->isVisible());
    EXPECT_TRUE(popover->signOutButton()->isVisible());
    EXPECT_EQ(button.toolTip(), QStringLiteral("zoe@example.com"));
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Google account and Settings"));
    // Mapped to screen coordinates because the popover's geometry is compared with it there; the
    // button's own coordinates would start at zero.
    const QRect avatar(button.mapToGlobal(QPoint(0, 0)), button.size());
    // The height without an error, taken before one is set, so that the wait below can tell when
    // the popover has really grown.
    const int shorter = popover->height();
    EXPECT_FALSE(popover->geometry().intersects(avatar));
    account.setLastError(QStringLiteral("Google sign-in could not be completed."));
    EXPECT_TRUE(popover->errorLabel()->isVisible());
    // The notice makes it taller upward: it never grows over the avatar.
    ASSERT_TRUE(test::waitUntil([&] { return popover->height() > shorter; }));
    EXPECT_FALSE(popover->geometry().intersects(avatar)) << popover->geometry().bottom() << " " << avatar.top();

    QTest::mouseClick(popover->accountSettingsButton(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return !button.showingAccount(); }));
    EXPECT_EQ(SettingsPresentation::shared().pane(), SettingsPane::account);
    EXPECT_TRUE(SettingsPresentation::shared().isPresented());

    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_TRUE(button.showingAccount());
    // The popover is asked for again after reopening, as the pointer from the first opening need
    // not be valid once that popover has closed.
    QTest::mouseClick(button.popover()->settingsButton(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return !button.showingAccount(); }));
    // The two rows lead to different panes: the account row opened the account pane above, and the
    // general one opens appearance.
    EXPECT_EQ(SettingsPresentation::shared().pane(), SettingsPane::appearance);
}

// Where a sign-in whose page no browser opened is shown: the notice, and the
// button that takes the link to the clipboard.
struct UnopenedSignInSurface {
    const char* name;
    std::function<std::unique_ptr<QWidget>(GoogleAccount&)> make;
    // The accessors cast the widget down to the class that make() built without checking it, so
    // the functions in one entry must all belong to the same class.
    std::function<QLabel*(QWidget&)> notice;
    std::function<QAbstractButton*(QWidget&)> copyLink;
    std::function<QAbstractButton*(QWidget&)> signIn;
};

TEST_F(AccountSettingsTest, WithoutABrowserTheSignInCopiesItsLink)
{
    const std::vector<UnopenedSignInSurface> surfaces {
        {"account-settings",
         [this](GoogleAccount& account) -> std::unique_ptr<QWidget> {
             // The account here is the parameter, which hides the fixture's fake of the same name.
             // The other three services are still the fixture's, reached through this.
             return std::make_unique<AccountSettings>(account, links, auth, approvals);
         },
         [](QWidget& view) { return static_cast<AccountSettings&>(view).errorLine(); },
         [](QWidget& view) { return static_cast<AccountSettings&>(view).copyLinkButton(); },
         [](QWidget& view) { return static_cast<AccountSettings&>(view).googleButton(); }},
        {"account-popover",
         [](GoogleAccount& account) -> std::unique_ptr<QWidget> {
             return std::make_unique<AccountPopover>(account, [] {}, [] {});
         },
         [](QWidget& view) { return static_cast<AccountPopover&>(view).errorLabel(); },
         [](QWidget& view) { return static_cast<AccountPopover&>(view).copyLinkButton(); },
         [](QWidget& view) { return static_cast<AccountPopover&>(view).signInButton(); }},
    };
    for (const UnopenedSignInSurface& surface : surfaces) {
        SCOPED_TRACE(surface.name);
        const auto keychain = std::make_shared<test::MemoryKeychain>();
        // The account gets a pointer to this storage, so it is declared first and outlives the
        // account. The view comes last and is destroyed before the account it shows.
        AccountKeychain storage {KeychainStore(keychain, false)};
        GoogleAccount::Options options;
        options.storage = &storage;
        options.clientID = QStringLiteral("client.apps");
        options.authorization = QUrl(QStringLiteral("https://accounts.example"));
        // Returning false reports that no browser took the address, which is what leads to the
        // notice and the copy button.
        options.open = [](const QUrl&) { return false; };
        GoogleAccount account(options);
        const std::unique_ptr<QWidget> view = surface.make(account);
        view->resize(720, 640);
        view->show();
        EXPECT_FALSE(surface.copyLink(*view)->isVisible());

        QTest::mouseClick(surface.signIn(*view), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return surface.copyLink(*view)->isVisible(); }));
        EXPECT_EQ(surface.notice(*view)->text(), GoogleAccount::noBrowserText);
        EXPECT_TRUE(surface.notice(*view)->isVisible());
        // Emptied first, so that the text found afterwards comes from this click and not from the
        // surface tested before.
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(surface.copyLink(*view), Qt::LeftButton);
        // An assertion and not an expectation, because the lines below dereference the optional
        // link.
        ASSERT_TRUE(account.unopenedLink());
        EXPECT_TRUE(account.unopenedLink()->toString().startsWith(QStringLiteral("https://accounts.example")));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), account.unopenedLink()->toString());
        test::saveWidgetPictures(*view, QLatin1String(surface.name) + QStringLiteral("-no-browser"));
        // The keychain queue does not belong to this account. It is drained while the storage
        // still exists, since that goes out of scope at the end of the turn.
        GoogleAccount::keychainQueue().drain();
    }
}

TEST_F(AccountSettingsTest, Pictures)
{
    signIn();
    links.setComputerID(QStringLiteral("this"));
    links.setRegistered(true);
    const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    links.setPending({{QStringLiteral("r1"), QStringLiteral("Ada's Pixel 9"), QStringLiteral("p1"),
                       QStringLiteral("ada@example.com"), QStringLiteral("key"), now, now + 300}});
    auth.setDevices({phone(QStringLiteral("Ada's iPhone"), QStringLiteral("ada@example.com")),
                     phone(QStringLiteral("Old Android"), std::nullopt)});
    // The explicit pair in the first element fixes the element type, which lets the second be
    // written as plain braces.
    for (const auto& [width, name] : {std::pair {560, "narrow"}, {900, "wide"}}) {
        auto pane = shownPane(width);
        // Each new pane starts its own load when shown, so the answer has to be given in every
        // turn or the picture would show the list still loading.
        links.answer({computer(QStringLiteral("a"), QStringLiteral("Studio")),
                      computer(QStringLiteral("b"), QStringLiteral("Build box"))});
        ASSERT_TRUE(test::waitUntil([&] { return !pane->loading(); }));
        pane->resize(width, 1100);
        test::saveWidgetPictures(*pane, QStringLiteral("account-settings-") + QLatin1String(name));
    }
    account.setProfile(std::nullopt);
    auto pane = shownPane(720);
    test::saveWidgetPictures(*pane, QStringLiteral("account-settings-signed-out"));

    // Built without the menu button and with callbacks that do nothing, as only its looks matter
    // here.
    AccountPopover popover(account, [] {}, [] {});
    popover.show();
    test::saveWidgetPictures(popover, QStringLiteral("account-popover-signed-out"));
    signIn();
    // Signing in changes which rows are shown, so the popover is fitted to its new content before
    // the picture.
    popover.adjustSize();
    test::saveWidgetPictures(popover, QStringLiteral("account-popover-signed-in"));
}

} // namespace
