/*
 * Drives the shared updater through its phases and checks what the update window shows: texts,
 * buttons, position, repainting and saved pictures. Most tests set a phase directly; others supply
 * install steps whose callbacks they keep, so the test itself plays the downloader and decides
 * when progress or failure arrives. The buttons depend on those steps as well as on the phase, so
 * steps are set before the panel is examined. Window, updater and link handler are process-wide,
 * and whatever a test changes in them has to be undone before the next one.
 */
#include "app/Models/AppSettings.h"
#include "app/Update/AppUpdater.h"
#include "app/Views/UpdatePanel/UpdateCard.h"
#include "app/Views/UpdatePanel/UpdateWindow.h"
#include "app/Widgets/ActionButton.h"
#include "tests/app/Update/UpdateServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using mirovanti::test::UpdateServer;

namespace {

// Offers a release of 48200000 bytes, which the panel is expected to show as 48.2 MB, counting a
// megabyte as 1000000 bytes.
AppRelease offered(const QString& notes = QStringLiteral("Faster terminals.\nA calmer sidebar."))
{
    AppRelease release;
    release.version = QStringLiteral("2.4.0");
    release.notes = notes;
    release.size = 48200000;
    release.url = QUrl(QStringLiteral("https://updates.example/Mirovanti-2.4.0.dmg"));
    return release;
}

// Steps of a system that can install a release in place.
AppUpdater::InstallSteps installable()
{
    AppUpdater::InstallSteps steps;
    // Takes the request and calls nothing back, so an install started with these steps would stay
    // in its download phase.
    steps.download = [](const AppRelease&, AppUpdater::Progress, auto, auto) {};
    steps.prepare = [](const QString& image, const QString&) { return image; };
    steps.scheduleSwap = [](const QString&) {};
    return steps;
}

// Catches links the panel opens, so that no browser starts. The handler is called by slot name
// through Qt's meta-object system; that is why Q_OBJECT and the moc include at the end are needed.
struct ReleaseLinkCatcher : QObject {
    Q_OBJECT
public:
    ReleaseLinkCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    // The handler registration is process-wide and points at this object, so it must end with it.
    ~ReleaseLinkCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

// Counts the paint events a widget gets.
struct PaintCounter : QObject {
    int paints = 0;
    // Returning false lets each event go on to the widget; the filter only counts and changes
    // nothing.
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// Supplies the shown panel and ways to read it as a user would, by visible text and not by its
// inner structure.
class UpdatePanelTest : public ::testing::Test {
protected:
    void SetUp() override { AppUpdater::shared().setPhase(AppUpdater::Phase::idle); }
    void TearDown() override
    {
        UpdateWindow::close();
        // Some tests install steps that refer to their own local variables, so those steps mustn't
        // outlive the test.
        AppUpdater::shared().setSteps(AppUpdater::InstallSteps::live());
        AppUpdater::shared().setPhase(AppUpdater::Phase::idle);
    }
    // Waits for the window to be exposed, so that clicks, paints and pictures work on a panel that
    // is really on screen.
    QWidget* shownPanel()
    {
        UpdateWindow::present();
        QWidget* panel = UpdateWindow::panel();
        EXPECT_TRUE(panel && QTest::qWaitForWindowExposed(panel));
        return panel;
    }
    // Visibility is asked relative to the panel, so a label counts if nothing between it and the
    // panel hides it, whatever state the window itself is in.
    static QStringList texts(QWidget* panel)
    {
        QStringList shown;
        for (const QLabel* label : panel->findChildren<QLabel*>())
            if (label->isVisibleTo(panel) && !label->text().isEmpty())
                shown << label->text();
        return shown;
    }
    // The titles come in the order findChildren meets the buttons, and the expected lists are
    // compared in that order: Later before Update.
    static QStringList buttons(QWidget* panel)
    {
        QStringList shown;
        for (const ActionButton* button : panel->findChildren<ActionButton*>())
            if (button->isVisibleTo(panel))
                shown << button->text();
        return shown;
    }
    // A missing button is recorded as a test failure here, with its title, before null is
    // returned.
    static ActionButton* button(QWidget* panel, const QString& title)
    {
        for (ActionButton* button : panel->findChildren<ActionButton*>())
            if (button->isVisibleTo(panel) && button->text() == title)
                return button;
        ADD_FAILURE() << "no button " << title.toStdString();
        return nullptr;
    }
    // Searches all top-level windows by object name, so a second panel is counted even though
    // UpdateWindow::panel() can return just one.
    static int panelsOnScreen()
    {
        int count = 0;
        for (const QWidget* window : QApplication::topLevelWidgets())
            count += window->objectName() == QLatin1String("updatePanel") && window->isVisible();
        return count;
    }
};

} // namespace

TEST_F(UpdatePanelTest, EachPhaseHasItsTitleBodyAndButtons)
{
    // The order matters little except for the download row: it follows two offers of 48.2 MB, yet
    // expects 0.0 MB, because its phase was built from a fraction alone. An offer with null notes
    // expects the substitute sentence.
    const struct {
        AppUpdater::Phase phase;
        const char* title;
        const char* body;
        QStringList buttons;
    } cases[] = {
        {AppUpdater::Phase::idle, "Mirovanti is up to date", "You're running the latest version.", {"Close"}},
        {AppUpdater::Phase::upToDate, "Mirovanti is up to date", "You're running the latest version.", {"Close"}},
        {AppUpdater::Phase::checking, "Checking for updates", "Looking for a newer build…", {}},
        {AppUpdater::Phase::offering(offered()), "Update available", "Faster terminals.\nA calmer sidebar.",
         {"Later", "Update"}},
        {AppUpdater::Phase::offering(offered(QString())), "Update available", "No release notes.", {"Later", "Update"}},
        {AppUpdater::Phase::downloadingAt(0.3), "Downloading update", "30% of 0.0 MB", {}},
        {AppUpdater::Phase::verifying, "Checking the download", "Verifying…", {}},
        {AppUpdater::Phase::readyToRelaunch, "Ready to install",
         "Mirovanti will quit, swap itself for the new build and start back up. Terminal sessions end when it quits.",
         {"Later", "Relaunch"}},
        {AppUpdater::Phase::failure(QStringLiteral("The update server answered 404.")), "Update didn't finish",
         "The update server answered 404.", {"Close", "Try Again"}},
    };
    // Without steps that can install, the offer rows would lack their Update button.
    AppUpdater::shared().setSteps(installable());
    QWidget* panel = shownPanel();
    for (const auto& c : cases) {
        // The same open panel goes through all the cases, and it is read right after the phase is
        // set. Anything left over from the previous phase would show up in the button comparison.
        AppUpdater::shared().setPhase(c.phase);
        const QStringList shown = texts(panel);
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.title))) << c.title << ": " << shown.join(" | ").toStdString();
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.body))) << c.body << ": " << shown.join(" | ").toStdString();
        EXPECT_EQ(buttons(panel), c.buttons) << c.title;
    }
}

TEST_F(UpdatePanelTest, SubtitleNamesTheOfferAndTheRunningVersion)
{
    EXPECT_EQ(UpdateCard::subtitle(AppUpdater::Phase::offering(offered())),
              QStringLiteral("Mirovanti 2.4.0 · 48.2 MB — you have 0.1.0"));
    EXPECT_EQ(UpdateCard::subtitle(AppUpdater::Phase::upToDate), QStringLiteral("Version 0.1.0"));
    EXPECT_EQ(UpdateCard::progressLine(0.42, 48200000), QStringLiteral("42% of 48.2 MB"));
    // The percentage is rounded down: 0.999 gives 99, so 100% appears only once the download is
    // complete.
    EXPECT_EQ(UpdateCard::progressLine(0.999, 48200000), QStringLiteral("99% of 48.2 MB"));
    EXPECT_EQ(UpdateCard::progressLine(1, 48200000), QStringLiteral("100% of 48.2 MB"));
}

TEST_F(UpdatePanelTest, UpdateFollowsTheDownloadOfTheOfferedRelease)
{
    AppUpdater& updater = AppUpdater::shared();
    // The step copies its callbacks into these two variables, and from then on the test reports
    // progress and failure in the downloader's place.
    AppUpdater::Progress report;
    std::function<void(QString)> fail;
    AppUpdater::InstallSteps steps;
    steps.download = [&](const AppRelease&, AppUpdater::Progress progress, auto, std::function<void(QString)> failed) {
        report = progress;
        fail = failed;
    };
    steps.prepare = [](const QString& image, const QString&) { return image; };
    steps.scheduleSwap = [](const QString&) {};
    updater.setSteps(steps);
    updater.setPhase(AppUpdater::Phase::offering(offered()));
    QWidget* panel = shownPanel();
    QTest::mouseClick(button(panel, QStringLiteral("Update")), Qt::LeftButton);
    // An empty function here means the click didn't start the download; calling it would throw.
    ASSERT_TRUE(report);
    report(0.42);
    // Waits for the phase to carry the fraction, as a report need not take effect before the call
    // returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater.phase().fraction == 0.42; }, test::eventTimeoutMs));
    EXPECT_TRUE(texts(panel).contains(QStringLiteral("42% of 48.2 MB"))) << texts(panel).join(" | ").toStdString();
    report(0.999);
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater.phase().fraction == 0.999; }, test::eventTimeoutMs));
    EXPECT_TRUE(texts(panel).contains(QStringLiteral("99% of 48.2 MB")));
    EXPECT_EQ(UpdateWindow::panel(), panel) << "the panel stays open";
    // Ends the install, so the shared updater isn't left busy after the test.
    fail(QStringLiteral("Stopped."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !updater.isBusy(); }, test::eventTimeoutMs));
}

TEST_F(UpdatePanelTest, WhereTheReleaseCannotBeInstalledHereItsAddressIsOfferedInstead)
{
    ReleaseLinkCatcher browser;
    // No steps are set here, so the live ones are in force; they can't install, which is why the
    // panel is expected to show an address in place of the Update button.
    AppUpdater::shared().setPhase(AppUpdater::Phase::offering(offered()));
    QWidget* panel = shownPanel();
    EXPECT_TRUE(texts(panel).contains(QStringLiteral("Update available")));
    EXPECT_TRUE(texts(panel).contains(QStringLiteral("Faster terminals.\nA calmer sidebar.")));
    EXPECT_EQ(buttons(panel), (QStringList { "Later" })) << "no control that can only fail";
    QLabel* where = nullptr;
    // The label is found by how its text begins, because the rest is link markup around the
    // address.
    for (QLabel* label : panel->findChildren<QLabel*>())
        if (label->isVisibleTo(panel) && label->text().startsWith(QStringLiteral("Get it at ")))
            where = label;
    ASSERT_NE(where, nullptr) << texts(panel).join(" | ").toStdString();
    EXPECT_TRUE(where->text().contains(QStringLiteral(">https://updates.example/Mirovanti-2.4.0.dmg</a>")));
    test::saveWidgetPictures(*panel, QStringLiteral("update-panel-address"));

    // The address is the label's last word: a click at its right end opens it.
    QTest::mouseClick(where, Qt::LeftButton, {}, QPoint(where->width() - 4, where->height() / 2));
    ASSERT_TRUE(test::waitUntil([&] { return !browser.opened.isEmpty(); }));
    EXPECT_EQ(browser.opened, (QList<QUrl> { offered().url }));
    // Opening the address is no install: the offer stays as it was.
    EXPECT_EQ(AppUpdater::shared().phase().kind, AppUpdater::Phase::available);
}

TEST_F(UpdatePanelTest, PresentingTwiceKeepsOnePanelWhereItWas)
{
    QWidget* panel = shownPanel();
    // The fade-in has to be over first. Only then would a second fade show as an opacity below 1.0
    // after the next present().
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->windowOpacity() == 1.0; }, test::eventTimeoutMs));
    const QPoint where = panel->pos();
    UpdateWindow::present();
    EXPECT_EQ(UpdateWindow::panel(), panel);
    EXPECT_EQ(panel->pos(), where);
    EXPECT_EQ(panel->windowOpacity(), 1.0) << "no second fade-in";
    EXPECT_EQ(panelsOnScreen(), 1);
    const QRect area = panel->screen()->availableGeometry();
    // The panel sits 18 pixels in from the right and bottom of the usable screen area. If that
    // area ends at x 1919, the panel's last column is 1901.
    EXPECT_EQ(panel->geometry().right(), area.right() - 18);
    EXPECT_EQ(panel->geometry().bottom(), area.bottom() - 18);
}

TEST_F(UpdatePanelTest, LaterKeepsTheOfferAndTheNextSilentCheckPresentsAgain)
{
    UpdateServer server;
    server.serve(QStringLiteral("/appcast.json"),
                 QByteArray(R"({"version": "2.4.0", "url": "https://u.example/a.dmg", "sha256": "ab"})"));
    AppSettings::shared().setUpdateFeedOrigin(server.origin());
    AppUpdater& updater = AppUpdater::shared();
    // Does what the running app would do with the signal: a silent check that finds a release
    // opens the panel.
    const auto follow = QObject::connect(&updater, &AppUpdater::panelWanted, [] { UpdateWindow::present(); });
    updater.check(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return UpdateWindow::panel() != nullptr; }, test::eventTimeoutMs));
    QWidget* first = UpdateWindow::panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
    QTest::mouseClick(button(first, QStringLiteral("Later")), Qt::LeftButton);
    // The panel is given up at once on Later, while the offer itself stays in the updater.
    EXPECT_EQ(UpdateWindow::panel(), nullptr);
    EXPECT_EQ(updater.phase().kind, AppUpdater::Phase::available);
    // The pointer is already null while the old window may still be on screen, so the next check
    // waits until it is gone and the first check has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !updater.isBusy() && panelsOnScreen() == 0; }, test::eventTimeoutMs));
    updater.check(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return UpdateWindow::panel() != nullptr; }, test::eventTimeoutMs));
    // The updater outlives this test, and the connection would go on opening panels in later ones.
    QObject::disconnect(follow);
}

TEST_F(UpdatePanelTest, AFadedInPanelPaintsOnlyWhenThePhaseChanges)
{
    QWidget* panel = shownPanel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->windowOpacity() == 1.0; }, test::eventTimeoutMs));
    // Handles paints still queued from the fade-in, which would otherwise be counted below.
    QApplication::processEvents();
    PaintCounter counter;
    auto* card = panel->findChild<UpdateCard*>();
    card->installEventFilter(&counter);
    // Nothing is awaited here: a span with no paint in it is the check, and a
    // busy machine can only make it easier to pass.
    QTest::qWait(150);
    EXPECT_EQ(counter.paints, 0);
    // An animation can run without causing a paint, so the count alone wouldn't reveal one that
    // keeps waking the program.
    for (const QAbstractAnimation* animation : panel->findChildren<QAbstractAnimation*>())
        EXPECT_NE(animation->state(), QAbstractAnimation::Running);
    AppUpdater::shared().setPhase(AppUpdater::Phase::checking);
    // Also shows that the counter works; without this the zero above would prove little.
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, test::eventTimeoutMs));
}

TEST_F(UpdatePanelTest, Pictures)
{
    AppUpdater::shared().setPhase(AppUpdater::Phase::offering(offered()));
    QWidget* panel = shownPanel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->windowOpacity() == 1.0; }, test::eventTimeoutMs));
    test::saveWidgetPictures(*panel, QStringLiteral("update-panel-available"));
    AppUpdater::shared().setPhase(
        AppUpdater::Phase::failure(QStringLiteral("Installing updates isn't available on Linux yet.")));
    test::saveWidgetPictures(*panel, QStringLiteral("update-panel-failed"));
    AppUpdater& updater = AppUpdater::shared();
    AppUpdater::InstallSteps steps;
    std::function<void(QString)> fail;
    steps.download = [&](const AppRelease&, AppUpdater::Progress progress, auto, std::function<void(QString)> failed) {
        // Reports from inside the download step, before it returns, so the fraction is on its way
        // as soon as install() has been called.
        progress(0.42);
        fail = failed;
    };
    steps.prepare = [](const QString& image, const QString&) { return image; };
    steps.scheduleSwap = [](const QString&) {};
    updater.setSteps(steps);
    updater.install(offered());
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater.phase().fraction == 0.42; }, test::eventTimeoutMs));
    EXPECT_TRUE(texts(panel).contains(QStringLiteral("42% of 48.2 MB")));
    test::saveWidgetPictures(*panel, QStringLiteral("update-panel-downloading"));
    // The install must end before the steps' captured local variables do.
    fail(QStringLiteral("Stopped."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !updater.isBusy(); }, test::eventTimeoutMs));
}

#include "UpdatePanelTest.moc"
