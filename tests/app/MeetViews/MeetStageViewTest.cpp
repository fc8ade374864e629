// The meeting's stage: the sharing header, the offer, the shared browser with
// the agent's pointer, the captions, and whether the host can point at all.
#include "app/Store/ProjectStore.h"
#include "app/Views/BrowserSurface/BrowserSurface.h"
#include "app/Views/MeetRoom/MeetStageView.h"
#include "tests/app/Meet/MeetFixture.h"
#include "tests/app/Registry/ConnectedHost.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QVariantAnimation>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Adds a project store and one stage at a time to the meeting fixture. The stage works on a
// session it is given by reference, so it must not outlive it.
class MeetStageViewTest : public MeetFixture {
protected:
    void SetUp() override
    {
        MeetFixture::SetUp();
        store = std::make_unique<ProjectStore>(dir.path() + QStringLiteral("/projects.json"));
        // The store's project takes the place of the base fixture's, so that tabs added through
        // the store belong to the project the sessions are made for.
        project = store->addProject(project.path, QStringLiteral("Demo"));
    }
    void TearDown() override
    {
        // The stage goes before the base fixture clears up, because it refers to a session made
        // there. The store goes last, after the sessions that may still use its project.
        stage.reset();
        MeetFixture::TearDown();
        store.reset();
    }

    // Shows a stage under reduced motion, which is what the second argument of the constructor
    // turns on. A set of capabilities stands in for the host's own answer; without one the host is
    // asked. The new stage replaces the old, so a reference from an earlier call is no longer
    // valid.
    MeetStageView& show(MeetSession& session, std::optional<QSet<QString>> capabilities = std::nullopt)
    {
        stage = std::make_unique<MeetStageView>(session, true, std::move(capabilities));
        stage->resize(760, 520);
        stage->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(stage.get()));
        return *stage;
    }
    // Gives null for a button that is hidden as well as for one that does not exist, so a null
    // result means the user is not offered it. Visibility is taken relative to the stage.
    QAbstractButton* button(const char* name)
    {
        auto* found = stage->findChild<QAbstractButton*>(QString::fromLatin1(name));
        return found && found->isVisibleTo(stage.get()) ? found : nullptr;
    }

    std::unique_ptr<ProjectStore> store;
    std::unique_ptr<MeetStageView> stage;
};

TEST(MeetStageTexts, TabsAndPointers)
{
    EXPECT_EQ(MeetStageView::tabCount(0), QStringLiteral("0 tabs"));
    EXPECT_EQ(MeetStageView::tabCount(1), QStringLiteral("1 tab"));
    EXPECT_EQ(MeetStageView::tabCount(2), QStringLiteral("2 tabs"));
    // An empty label falls back to "Gemini Live". What is pointed at is the text if there is one,
    // else the target, else "the page": the third mark has both, and "the Sign in button" wins
    // over "#login".
    const struct {
        const char *label, *text, *target, *shown;
    } marks[] = {
        {"", "", "", "Gemini Live is pointing at the page"},
        {"Claude", "", "#login", "Claude is pointing at #login"},
        {"", "the Sign in button", "#login", "Gemini Live is pointing at the Sign in button"},
    };
    for (const auto& each : marks) {
        BrowserPointer::Mark mark;
        mark.label = QString::fromUtf8(each.label);
        mark.text = QString::fromUtf8(each.text);
        mark.target = QString::fromUtf8(each.target);
        EXPECT_EQ(MeetStageView::pointerText(mark), QString::fromUtf8(each.shown));
    }
}

TEST_F(MeetStageViewTest, TheOfferIsDeclinedOrAcceptedAndTheSharedBrowserCountsItsTabs)
{
    MeetSession& session = make();
    started(session);
    MeetStageView& shown = show(session);
    EXPECT_EQ(shown.badgeText(), QStringLiteral("Browser not shared"));
    EXPECT_NE(button("meet-stage-share"), nullptr);
    EXPECT_FALSE(shown.offerCard()->isVisibleTo(&shown));
    EXPECT_EQ(shown.tabCountText(), QString());

    session.browserShare(QStringLiteral("offer"));
    ASSERT_TRUE(session.shareOffered());
    EXPECT_TRUE(shown.offerCard()->isVisibleTo(&shown));
    EXPECT_EQ(button("meet-stage-share"), nullptr) << "the card asks instead";
    saveWidgetPictures(shown, QStringLiteral("meet-stage-offer"));
    // Declining also holds back the offers that another agent's use of the browser would raise,
    // but not an explicit one: the same browserShare() call further down brings the card back.
    QTest::mouseClick(button("meet-share-decline"), Qt::LeftButton);
    EXPECT_FALSE(session.shareOffered());
    EXPECT_FALSE(shown.offerCard()->isVisibleTo(&shown));
    // Declined: another agent's use of the browser asks no more.
    session.browserUsed({project.id, QUuid::createUuid()});
    EXPECT_FALSE(session.shareOffered());

    session.browserShare(QStringLiteral("offer"));
    QTest::mouseClick(button("meet-share-accept"), Qt::LeftButton);
    EXPECT_TRUE(session.browserShared());
    EXPECT_FALSE(session.shareOffered());
    EXPECT_EQ(shown.badgeText(), QStringLiteral("Browser shared · you can use it too"));
    ASSERT_NE(shown.surface(), nullptr);
    EXPECT_TRUE(shown.surface()->isVisibleTo(&shown));
    EXPECT_NE(button("meet-stage-stop-sharing"), nullptr);
    EXPECT_EQ(button("meet-stage-share"), nullptr);
    // The first tab arrives some time after sharing begins, so it is waited for. The tab added
    // next through the store has to be counted at once.
    ASSERT_TRUE(waitUntil([&] { return shown.tabCountText() == QStringLiteral("1 tab"); })) << shown.tabCountText().toStdString();
    store->addBrowserTab(project.id, QStringLiteral("https://example.com/"), true);
    EXPECT_EQ(shown.tabCountText(), QStringLiteral("2 tabs"));
    EXPECT_FALSE(shown.showsDriving()) << "the agent is not working";

    QTest::mouseClick(button("meet-stage-stop-sharing"), Qt::LeftButton);
    EXPECT_FALSE(session.browserShared());
    EXPECT_EQ(shown.surface(), nullptr);
    EXPECT_EQ(shown.badgeText(), QStringLiteral("Browser not shared"));
}

TEST_F(MeetStageViewTest, ThePointerChipAndTheCaptionShowWhatTheAgentDoesAndSays)
{
    MeetSession& session = make();
    FakeVoice& voice = started(session);
    MeetStageView& shown = show(session);
    BrowserPointer::Mark mark;
    mark.projectID = project.id;
    // The tags are there to show that a target is printed as it stands and not read as rich text;
    // the caption below gets the same test.
    mark.target = QStringLiteral("<b>#login</b>");
    BrowserPointer::shared().set(mark);
    EXPECT_EQ(shown.pointerChipText(), QString()) << "no chip without the shared browser";
    // The mark was set before sharing, so the chip must pick up the current pointer when the
    // browser appears and not wait for the next change.
    session.shareBrowser();
    EXPECT_EQ(shown.pointerChipText(), QStringLiteral("Gemini Live is pointing at <b>#login</b>"));
    BrowserPointer::shared().set(std::nullopt);
    EXPECT_EQ(shown.pointerChipText(), QString());

    EXPECT_EQ(shown.captionText(), QString()) << "no strip for an empty caption";
    voice.setAgentText(QStringLiteral("Here is the <i>login</i> page."));
    EXPECT_EQ(shown.captionText(), QStringLiteral("Gemini Live: Here is the <i>login</i> page."));
    EXPECT_EQ(shown.captionLines(), 1);
    QString longer;
    // Forty sentences of 36 characters make 1440, far more than fits in three lines of a 760 pixel
    // wide stage, so the strip has to stop at its limit.
    for (int i = 0; i < 40; ++i)
        longer += QStringLiteral("The build passed on every platform. ");
    voice.setAgentText(longer);
    EXPECT_EQ(shown.captionLines(), 3);
    // The agent's text is still set; turning captions off hides the strip without clearing what
    // was said.
    session.setCaptionsOn(false);
    EXPECT_EQ(shown.captionText(), QString());
}

TEST_F(MeetStageViewTest, WithMotionTheOfferAndThePointerComeIn)
{
    MeetSession& session = make();
    started(session);
    MeetStageView& still = show(session);
    session.browserShare(QStringLiteral("offer"));
    EXPECT_EQ(still.entrance(), nullptr) << "under reduced motion the card is just there";
    session.declineShare();

    MeetSession& again = make();
    started(again);
    // Built by hand because show() asks for reduced motion, and false asks for movement here. The
    // assignment destroys the first stage, so the reference named still must not be used from here
    // on.
    stage = std::make_unique<MeetStageView>(again, false);
    stage->resize(760, 520);
    stage->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stage.get()));
    again.browserShare(QStringLiteral("offer"));
    QVariantAnimation* card = stage->entrance();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->duration(), 220);
    EXPECT_NE(stage->offerCard()->graphicsEffect(), nullptr);
    // Watches for the animation's destruction, since the stage drops it when the entrance is over.
    // By then the graphics effect must be off the card, leaving it painted in the ordinary way.
    QSignalSpy cardIn(card, &QObject::destroyed);
    ASSERT_TRUE(cardIn.wait(15000));
    EXPECT_EQ(stage->offerCard()->graphicsEffect(), nullptr);

    // Shares the browser directly while the offer is open; the pointer chip needs a shared browser
    // to show at all.
    again.shareBrowser();
    BrowserPointer::Mark mark;
    mark.projectID = project.id;
    BrowserPointer::shared().set(mark);
    ASSERT_NE(stage->entrance(), nullptr);
    EXPECT_EQ(stage->entrance()->duration(), 200);
    EXPECT_EQ(stage->pointerChipText(), QStringLiteral("Gemini Live is pointing at the page"));

    BrowserPointer::shared().set(std::nullopt);
    EXPECT_EQ(stage->pointerChipText(), QString()) << "a chip going out shows nothing any more";
    ASSERT_NE(stage->entrance(), nullptr);
    // The chip has no accessor of its own, but its animation is its child, so the parent leads to
    // the widget. The text is already empty while the widget stays visible until the fade is done.
    QWidget* chip = stage->entrance()->parent() ? static_cast<QWidget*>(stage->entrance()->parent()) : nullptr;
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(chip->isVisible()) << "it fades out first";
    ASSERT_TRUE(waitUntil([&] { return !chip->isVisible(); }));
}

TEST_F(MeetStageViewTest, TheHostNoticeFollowsTheOverrideAndTheHost)
{
    const QString notice = QStringLiteral("Update Mirovanti host on %1 to let the agent point at things");
    {
        SCOPED_TRACE("an override without the capability, a local project");
        MeetStageView& shown = show(make(), QSet<QString> {QStringLiteral("session-archive")});
        // The notice is filled in after the stage is shown, even when the capabilities are given.
        // A project without a host of its own name is called "server" in it.
        ASSERT_TRUE(waitUntil([&] { return !shown.hostNotice().isEmpty(); }));
        EXPECT_EQ(shown.hostNotice(), notice.arg(QStringLiteral("server")));
    }
    {
        SCOPED_TRACE("an override with it");
        QFuture<bool> needs = MeetStageView::hostNeedsUpdate(serverProject(), QSet<QString> {QStringLiteral("browser-highlight")});
        // An override settles the question without asking a host, so the future is finished on
        // return.
        ASSERT_TRUE(needs.isFinished());
        EXPECT_FALSE(needs.result());
    }
    // No host id and the id "local" both mean this machine, which never needs the notice. result()
    // would wait for an unfinished future.
    for (const std::optional<QString>& hostID : {std::optional<QString>(), std::optional(QStringLiteral("local"))}) {
        Project local;
        local.hostID = hostID;
        EXPECT_FALSE(MeetStageView::hostNeedsUpdate(local, std::nullopt).result()) << hostID.value_or("none").toStdString();
    }
    EXPECT_FALSE(MeetStageView::hostNeedsUpdate(serverProject(QStringLiteral("unplugged")), std::nullopt).result())
        << "a host that is not connected";

    HostRegistry::shared().hosts.push_back({QStringLiteral("h1"), QStringLiteral("Lab box")});
    // The list is shared by the process, so the guard clears it even if an ASSERT leaves the test
    // early.
    const auto forget = qScopeGuard([] { HostRegistry::shared().hosts.clear(); });
    {
        SCOPED_TRACE("a daemon that lists no capabilities");
        ConnectedHost host;
        // No list at all, unlike a list without the entry; the host is still taken as needing the
        // update. The stage waits for the daemon's reply, so the notice starts out empty and a
        // host is not blamed before it has answered.
        host.daemon.capabilities(std::nullopt);
        // Set before make(), so that the session is made for a project on the registered host and
        // the notice carries its name, "Lab box".
        project.hostID = QStringLiteral("h1");
        MeetStageView& shown = show(make());
        EXPECT_EQ(shown.hostNotice(), QString()) << "none before the answer";
        ASSERT_TRUE(waitUntil([&] { return !shown.hostNotice().isEmpty(); }));
        EXPECT_EQ(shown.hostNotice(), notice.arg(QStringLiteral("Lab box")));
    }
    {
        SCOPED_TRACE("a daemon that lists the capability");
        ConnectedHost host;
        host.daemon.capabilities(QStringList {QStringLiteral("browser-highlight")});
        QFuture<bool> needs = MeetStageView::hostNeedsUpdate(serverProject(), std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return needs.isFinished(); }));
        EXPECT_FALSE(needs.result());
    }
    // A registered host is called by its name in the registry; an id that is not in the list falls
    // back to "server".
    EXPECT_EQ(MeetStageView::hostName(serverProject()), QStringLiteral("Lab box"));
    EXPECT_EQ(MeetStageView::hostName(serverProject(QStringLiteral("gone"))), QStringLiteral("server"));
}

} // namespace
