#include "app/Views/CanvasHome/BrisentaTeamPanel.h"

#include "app/Brisenta/BrisentaPublish.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/CanvasHome/CanvasHomeParts.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/PanelDivider.h"
#include "app/Widgets/Spinner.h"
#include "core/Foundation/Defaults.h"
#include "core/Security/BrisentaSessionToken.h"
#include "core/Security/KeychainStore.h"
#include "tests/support/IngestStandIn.h"
#include "tests/support/MemoryKeychain.h"
#include "tests/support/PaintCount.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Members are initialised in declaration order and destroyed in reverse, so cloud has to stay
// below standIn, store and defaults, which its constructor takes. Panels are locals of the tests
// and are gone before the fixture is.
class TeamPanelTest : public ::testing::Test {
protected:
    test::IngestStandIn standIn;
    std::shared_ptr<test::MemoryKeychain> keychain = std::make_shared<test::MemoryKeychain>();
    KeychainStore store {keychain, false};
    Defaults defaults {QStringLiteral("test.team-panel")};
    BrisentaCloud cloud {standIn.url(""), store, defaults};
    // Raised by the callbacks that publishing() installs. GoogleTest builds a new fixture for each
    // test, so both start at zero.
    int publishes = 0;
    int unpublishes = 0;

    void SetUp() override
    {
        // Cleared here as well as in TearDown, so that values left by a run that stopped midway do
        // not reach the next one.
        test::clearDefaults(defaults);
        // Answers are keyed by method and path and hold a status and a body; a test may replace
        // one at any point before the request it is meant for.
        standIn.answers["GET /teams"] = {200, R"({"teams":[{"team":{"id":"t1","name":"Studio"},"role":"owner"},
            {"team":{"id":"t2","name":"Clients"},"role":"viewer"}]})"};
        // The three members cover the three ways to label a person: u1 has a name, u3 only an
        // e-mail, and u-77 neither, so its id is what the list shows.
        standIn.answers["GET /teams/t1"] = {200, R"({"members":[{"userId":"u1","role":"owner","name":"Ada Lovelace"},
            {"userId":"u-77","role":"editor"},{"userId":"u3","role":"viewer","email":"grace@example.com"}]})"};
        // An empty team, so that switching to it must make the members of t1 disappear.
        standIn.answers["GET /teams/t2"] = {200, R"({"members":[]})"};
        standIn.answers["POST /teams/t1/invites"] = {200, R"({"link":"https://brisenta.example/join/inv-42"})"};
        // Keeps a sign-in from starting a real browser; the sign-in test puts a recorder here
        // instead.
        cloud.openBrowser = [](const QString&) {};
    }
    void TearDown() override { test::clearDefaults(defaults); }

    // Builds the inputs of a panel that can publish. A url of nullopt stands for a canvas that has
    // no link yet, and withUnpublish false leaves that callback empty, which the panel answers by
    // offering no Unpublish button.
    BrisentaTeamPanel::Inputs publishing(std::optional<QString> url, bool withUnpublish)
    {
        BrisentaTeamPanel::Inputs inputs;
        inputs.publish = [this] { ++publishes; };
        inputs.publishedURL = std::move(url);
        if (withUnpublish)
            inputs.onUnpublish = [this] { ++unpublishes; };
        return inputs;
    }

    // Gives the caller a panel already on screen, since clicks and visibility checks need a shown
    // window. The check is an EXPECT because ASSERT macros cannot be used in a function that
    // returns a value.
    std::unique_ptr<BrisentaTeamPanel> panel(BrisentaTeamPanel::Inputs inputs)
    {
        auto made = std::make_unique<BrisentaTeamPanel>(std::move(inputs), cloud);
        made->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(made.get()));
        return made;
    }

    void signIn(const QByteArray& account = R"({"id":"u1","email":"ada@example.com","name":"Ada Lovelace"})")
    {
        standIn.accountBody = account;
        BrisentaSessionToken::write(store, QStringLiteral("tok"));
    }

    // Matches the text or the accessible name, so a button showing only a symbol is found too.
    // Hidden buttons are passed over: a null result means the panel does not offer the action now,
    // which is how the tests check for absence.
    static QAbstractButton* button(QWidget& root, const QString& text)
    {
        for (QAbstractButton* candidate : root.findChildren<QAbstractButton*>())
            if ((candidate->text() == text || candidate->accessibleName() == text) && candidate->isVisibleTo(&root))
                return candidate;
        return nullptr;
    }

    static QLineEdit* field(QWidget& root, const QString& placeholder)
    {
        for (QLineEdit* edit : root.findChildren<QLineEdit*>())
            if (edit->placeholderText() == placeholder && edit->isVisibleTo(&root))
                return edit;
        return nullptr;
    }

    // Hidden and empty labels are left out, so a text kept in a hidden section does not count as
    // shown.
    static QStringList shownTexts(QWidget& root)
    {
        QStringList texts;
        for (QLabel* label : root.findChildren<QLabel*>())
            if (label->isVisibleTo(&root) && !label->text().isEmpty())
                texts.append(label->text());
        return texts;
    }

    // The ASSERT leaves only this helper: a null widget fails the test, yet the calling test runs
    // on. Callers that use the widget further assert on it themselves.
    static void click(QWidget* widget)
    {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // dynamic_cast goes by the C++ type. findChildren<T>() goes by the meta-object and would match
    // too much for a T declared without Q_OBJECT.
    template<typename T>
    static int visible(QWidget& root)
    {
        int count = 0;
        for (QWidget* widget : root.findChildren<QWidget*>())
            if (dynamic_cast<T*>(widget) && widget->isVisibleTo(&root))
                ++count;
        return count;
    }

    static QComboBox* roleChoice(QWidget& root)
    {
        for (QComboBox* box : root.findChildren<QComboBox*>())
            if (box->isVisibleTo(&root))
                return box;
        return nullptr;
    }
};

} // namespace

TEST_F(TeamPanelTest, ThePublicLinkSectionFollowsItsInputs)
{
    auto bare = panel({});
    EXPECT_FALSE(shownTexts(*bare).contains("PUBLIC LINK"));
    EXPECT_FALSE(button(*bare, "Publish"));
    // Without a publish callback the whole section is left out, and a single divider remains.
    EXPECT_EQ(visible<PanelDivider>(*bare), 1);

    // The unpublish callback is set but there is no link, so Unpublish must still be absent: it
    // takes both.
    auto fresh = panel(publishing(std::nullopt, true));
    EXPECT_TRUE(shownTexts(*fresh).contains("PUBLIC LINK"));
    ASSERT_TRUE(button(*fresh, "Publish"));
    EXPECT_FALSE(button(*fresh, "Update link"));
    EXPECT_FALSE(button(*fresh, "Unpublish"));
    EXPECT_EQ(visible<Spinner>(*fresh), 0);
    // The callback only counts. From here the test plays the owner of the panel, reporting
    // progress through setPublishing and the outcome through setPublishedURL.
    click(button(*fresh, "Publish"));
    EXPECT_EQ(publishes, 1);
    fresh->setPublishing(true);
    ASSERT_TRUE(button(*fresh, "Publish"));
    EXPECT_FALSE(button(*fresh, "Publish")->isEnabled());
    EXPECT_EQ(visible<Spinner>(*fresh), 1);
    fresh->setPublishing(false);
    // Having a link is what turns the label from Publish to Update link; the busy state changes
    // only the enabling and the spinner.
    fresh->setPublishedURL(QStringLiteral("https://brisenta.example/d/abc"));
    ASSERT_TRUE(button(*fresh, "Update link"));
    EXPECT_TRUE(button(*fresh, "Update link")->isEnabled());
    EXPECT_EQ(visible<Spinner>(*fresh), 0);
    fresh->setPublishing(true);
    ASSERT_TRUE(button(*fresh, "Update link"));
    EXPECT_FALSE(button(*fresh, "Update link")->isEnabled());
    EXPECT_EQ(visible<Spinner>(*fresh), 1);
    fresh->setPublishing(false);
    click(button(*fresh, "Unpublish"));
    EXPECT_EQ(unpublishes, 1);

    auto withoutUnpublish = panel(publishing(QStringLiteral("https://brisenta.example/d/abc"), false));
    EXPECT_TRUE(button(*withoutUnpublish, "Update link"));
    EXPECT_FALSE(button(*withoutUnpublish, "Unpublish"));
}

TEST_F(TeamPanelTest, CopyAndOpenTheLink)
{
    QList<QUrl> opened;
    auto shown = panel(publishing(QStringLiteral("https://brisenta.example/d/abc"), true));
    // Replaced so that the addresses are collected and nothing is opened on the desktop.
    shown->openAddress = [&](const QUrl& url) { opened.append(url); };
    // Seeded with another text, so a link left on the clipboard earlier cannot make the check
    // pass.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    click(button(*shown, "Copy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), "https://brisenta.example/d/abc");
    click(button(*shown, "Open"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), "https://brisenta.example/d/abc");

    // Two schemes that are not web addresses and a text with no scheme at all. Open stays
    // clickable for each, but the count must remain at the one address opened above.
    for (const char* link : {"file:///etc/passwd", "javascript:alert(1)", "not a link"}) {
        shown->setPublishedURL(QString::fromUtf8(link));
        click(button(*shown, "Open"));
    }
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(TeamPanelTest, AFailedUnpublishKeepsTheLink)
{
    test::IngestStandIn service;
    BrisentaPublish publisher(service.url(""), store, defaults);
    service.answers["POST /api/publish"] = {200, R"({"id":"d1","deleteToken":"del","url":"https://brisenta.example/d/d1"})"};
    service.answers["DELETE /api/d/d1"] = {503, ""};
    std::optional<QString> url;
    bool published = false;
    // A real publish comes first, because withdrawing needs the stored record for "p" with its id
    // d1 and its delete token.
    publisher.publish(Json::object(), QStringLiteral("p"), [&](std::optional<BrisentaPublishRecord> record, const QString&) {
        url = record ? std::optional(record->url) : std::nullopt;
        published = true;
    });
    ASSERT_TRUE(test::waitUntil([&] { return published; }));
    ASSERT_TRUE(url);

    // The callback needs the panel, but the panel is built from the inputs that hold the callback;
    // the pointer is filled in once the panel exists.
    BrisentaTeamPanel* shown = nullptr;
    bool ended = false;
    BrisentaTeamPanel::Inputs inputs;
    inputs.publish = [] {};
    inputs.publishedURL = url;
    // As the canvas screen binds it: the record goes only once withdrawn.
    inputs.onUnpublish = [&] {
        // An empty failure means the server accepted the withdrawal. With the 503 above it is set,
        // so the link stays on the panel.
        publisher.unpublish(QStringLiteral("p"), [&](std::optional<QString> failure) {
            if (!failure)
                shown->setPublishedURL(std::nullopt);
            ended = true;
        });
    };
    // Declared after everything its callbacks capture by reference, so the panel is destroyed
    // first.
    auto made = panel(inputs);
    shown = made.get();
    click(button(*shown, "Unpublish"));
    ASSERT_TRUE(test::waitUntil([&] { return ended; }));
    EXPECT_TRUE(button(*shown, "Update link"));
    EXPECT_TRUE(button(*shown, "Copy"));

    service.answers["DELETE /api/d/d1"] = {200, ""};
    // Reset before the click; otherwise the wait below would end at once on the first attempt's
    // result.
    ended = false;
    click(button(*shown, "Unpublish"));
    ASSERT_TRUE(test::waitUntil([&] { return ended; }));
    EXPECT_TRUE(button(*shown, "Publish"));
    EXPECT_FALSE(button(*shown, "Copy"));
}

TEST_F(TeamPanelTest, SignedOutItOffersTheBrowserSignIn)
{
    auto shown = panel({});
    ASSERT_TRUE(test::waitUntil([&] { return button(*shown, "Sign in") != nullptr; }));
    const QStringList texts = shownTexts(*shown);
    EXPECT_TRUE(texts.contains("Sign in to share a canvas with your team."));
    EXPECT_TRUE(texts.contains("Opens your browser; the canvas itself never leaves this computer."));
    QString opened;
    // Swapped after the panel was built, which works because the cloud calls whatever function is
    // set when the click comes.
    cloud.openBrowser = [&](const QString& address) { opened = address; };
    click(button(*shown, "Sign in"));
    EXPECT_TRUE(opened.contains("/auth/google?redirect="));
    // While the browser sign-in is pending the button stays in place but disabled, so it cannot be
    // started twice.
    ASSERT_TRUE(button(*shown, "Sign in"));
    EXPECT_FALSE(button(*shown, "Sign in")->isEnabled());
    EXPECT_EQ(visible<Spinner>(*shown), 1);
}

TEST_F(TeamPanelTest, AnAccountWithoutANameShowsItsEmail)
{
    signIn(R"({"id":"u2","email":"b@example.com"})");
    auto shown = panel({});
    ASSERT_TRUE(test::waitUntil([&] { return button(*shown, "Sign out") != nullptr; }));
    // The e-mail takes the place of the absent name and also appears as itself, hence at least two
    // labels.
    EXPECT_GE(shownTexts(*shown).count("b@example.com"), 2);
    QWidget* circle = nullptr;
    // The account circle is picked out by its 30 by 30 size; changing that size in the panel means
    // changing it here.
    for (QWidget* widget : shown->findChildren<QWidget*>())
        if (widget->size() == QSize(30, 30) && widget->isVisibleTo(shown.get()))
            circle = widget;
    ASSERT_TRUE(circle);
    EXPECT_TRUE(circle->accessibleName().isEmpty());
    click(button(*shown, "Sign out"));
    ASSERT_TRUE(test::waitUntil([&] { return button(*shown, "Sign in") != nullptr; }));
}

TEST_F(TeamPanelTest, TeamsMembersInvitationsAndJoining)
{
    signIn();
    auto shown = panel({});
    ASSERT_TRUE(test::waitUntil([&] { return button(*shown, "Studio") != nullptr; }));
    EXPECT_TRUE(shownTexts(*shown).contains("Ada Lovelace"));
    // Height with no team unfolded, the baseline for the growth check below.
    const int folded = shown->height();
    click(button(*shown, "Studio"));
    ASSERT_TRUE(test::waitUntil([&] { return shownTexts(*shown).contains("u-77"); }));
    EXPECT_TRUE(shownTexts(*shown).contains("grace@example.com"));
    // The panel takes the size of what it shows.
    EXPECT_TRUE(test::waitUntil([&] { return shown->height() > folded; }));
    EXPECT_EQ(shown->size(), shown->sizeHint());

    // An invitation without an e-mail, as a viewer.
    auto* role = roleChoice(*shown);
    ASSERT_TRUE(role);
    // Chosen by its text, so the order of the roles in the box does not matter.
    role->setCurrentIndex(role->findText("Viewer"));
    click(button(*shown, "Invite"));
    CanvasElidedLabel* link = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (CanvasElidedLabel* label : shown->findChildren<CanvasElidedLabel*>())
            if (label->accessibleName() == "Link" && label->isVisibleTo(shown.get()))
                link = label;
        return link != nullptr;
    }));
    EXPECT_EQ(link->fullText(), "https://brisenta.example/join/inv-42");
    // With the e-mail field empty the body has no e-mail key at all. Comparing parsed JSON ignores
    // spacing and key order.
    EXPECT_EQ(Json::parse(standIn.requests.back().body.toStdString()), Json::parse(R"({"role":"viewer"})"));
    EXPECT_EQ(roleChoice(*shown)->currentText(), "Viewer"); // the role stays
    test::saveWidgetPictures(*shown, QStringLiteral("canvas-team-panel-invited"));

    const int expanded = shown->height();
    click(button(*shown, "Clients"));
    ASSERT_TRUE(test::waitUntil([&] { return !shownTexts(*shown).contains("u-77"); }));
    EXPECT_TRUE(test::waitUntil([&] { return shown->height() < expanded; }));
    // The invitation belonged to Studio, so its link must not stay on show under Clients.
    for (CanvasElidedLabel* label : shown->findChildren<CanvasElidedLabel*>())
        EXPECT_FALSE(label->accessibleName() == "Link" && label->isVisibleTo(shown.get()));

    QLineEdit* team = field(*shown, "New team name");
    ASSERT_TRUE(team);
    QTest::keyClicks(team, QStringLiteral("   "));
    EXPECT_FALSE(button(*shown, "Create")->isEnabled());
    // Typed after the three blanks, so the field now holds "   Crew". The request checked further
    // down carries exactly that, blanks included.
    QTest::keyClicks(team, QStringLiteral("Crew"));
    standIn.answers["POST /teams"] = {400, R"({"error":"Team names must be unique."})"};
    click(button(*shown, "Create"));
    // The field is emptied on the click, before the server's refusal arrives.
    EXPECT_TRUE(team->text().isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return shownTexts(*shown).contains("Team names must be unique."); }));
    // In red, below everything else the panel shows.
    QLabel* failure = nullptr;
    for (QLabel* label : shown->findChildren<QLabel*>())
        if (label->text() == "Team names must be unique.")
            failure = label;
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->palette().color(QPalette::WindowText), systemColor(TintColor::red, failure->palette()));
    const int failureTop = failure->mapTo(shown.get(), QPoint(0, 0)).y();
    // Compares the bottom edge of each visible widget with the top of the message. Widgets that
    // contain the message or lie inside it are skipped, since they overlap it by nature.
    for (QWidget* widget : shown->findChildren<QWidget*>())
        if (widget->isVisibleTo(shown.get()) && widget != failure && !widget->isAncestorOf(failure)
            && !failure->isAncestorOf(widget))
            EXPECT_LE(widget->mapTo(shown.get(), QPoint(0, widget->height())).y(), failureTop)
                << widget->metaObject()->className();
    EXPECT_EQ(Json::parse(standIn.requests.back().body.toStdString()), Json::parse(R"({"name":"   Crew"})"));

    QLineEdit* join = field(*shown, "Paste invite link…");
    ASSERT_TRUE(join);
    QTest::keyClicks(join, QStringLiteral("https://x/join/abc"));
    click(button(*shown, "Continue"));
    EXPECT_TRUE(join->text().isEmpty());
    // The last request so far was the POST that created a team, so this wait can only be met by a
    // new GET: the team list is read again after joining.
    ASSERT_TRUE(test::waitUntil([&] { return standIn.requests.back().path == "/teams" && standIn.requests.back().method == "GET"; }));
}

TEST_F(TeamPanelTest, AtRestThePanelPaintsNothingAndLooksRight)
{
    signIn();
    auto shown = panel(publishing(QStringLiteral("https://brisenta.example/d/landing-page-2f9c"), true));
    ASSERT_TRUE(test::waitUntil([&] { return button(*shown, "Studio") != nullptr; }));
    click(button(*shown, "Studio"));
    ASSERT_TRUE(test::waitUntil([&] { return shownTexts(*shown).contains("u-77"); }));
    // Parks the pointer in the corner, off the team just clicked, so that hover effects do not add
    // paints. Counting starts only after the members have arrived, because their arrival repaints
    // the panel.
    QTest::mouseMove(shown.get(), QPoint(2, 2));
    const test::PaintsAtRest paints = test::paintsAtRest(*shown);
    EXPECT_EQ(paints.count, 0) << paints.describe().toStdString();
    // The cast gives null for any other button class, so it also checks which kind of button Done
    // is.
    const auto* done = qobject_cast<ActionButton*>(button(*shown, "Done"));
    ASSERT_TRUE(done) << "the app's own button, not the platform's";
    EXPECT_EQ(done->style(), ActionButton::Style::accent);
    test::saveWidgetPictures(*shown, QStringLiteral("canvas-team-panel"));
}
