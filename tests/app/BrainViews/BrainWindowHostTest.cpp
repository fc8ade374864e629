/*
 * Follows the brain window from opening to dismissal as an overlay inside another window. Setting
 * a project on the BrainPresentation makes the host put up an overlay that grows out of the source
 * rectangle; a close request runs the closing animation, after which the project is cleared and
 * the host lets the overlay go. Clearing the project directly skips that animation. Other tests
 * look at stacking under a menu bar, focus, painting and the spring curve behind the opening.
 * Engine availability, the effects flag and the stored defaults belong to the whole process, so
 * the tests put them back.
 */
#include "app/Engines/EngineAvailability.h"
#include "app/Style/Brand.h"
#include "app/Views/Brain/BrainPresentation.h"
#include "app/Views/Brain/BrainWindowHost.h"
#include "app/Views/Brain/MirovantiBrain.h"
#include "app/Widgets/SpringAnimation.h"
#include "app/Widgets/SwitchButton.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/SignedInEngines.h"

#include "tests/support/WidgetPicture.h"
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// A window with a composer field, the one presentation and its host.
struct HostWindow {
    QWidget frame;
    // Owned by the frame through its Qt parent, so it is never deleted here.
    QLineEdit* composer;
    BrainPresentation presentation;
    std::unique_ptr<BrainWindowHost> host;
    QUuid project = QUuid::createUuid();

    explicit HostWindow(bool reduce = false)
    {
        clearStandardDefaults();
        EngineAvailability::install(std::make_unique<EngineAvailability>(std::vector<EngineStatus> {}));
        // Qt's general effects flag is the switch for reduced motion in these tests. It holds for
        // the whole application, so the destructor turns it on again for the next test.
        QApplication::setEffectEnabled(Qt::UI_General, !reduce);
        auto* layout = new QVBoxLayout(&frame);
        // First in the focus chain: where the focus would go by itself.
        layout->addWidget(new QLineEdit(&frame));
        layout->addStretch();
        composer = new QLineEdit(&frame);
        layout->addWidget(composer);
        frame.resize(1000, 700);
        frame.show();
        (void)QTest::qWaitForWindowExposed(&frame);
        composer->setFocus();
        host = std::make_unique<BrainWindowHost>(presentation, *composer, [](const QString&) {});
    }
    ~HostWindow()
    {
        // The host goes before the shared settings are put back, so it is no longer there when
        // they change.
        host.reset();
        QApplication::setEffectEnabled(Qt::UI_General, true);
        test::installSignedInEngines();
        clearStandardDefaults();
    }
    void open(QRect source = QRect(100, 600, 80, 24))
    {
        // The source goes in first: setting the project puts up the overlay before the call
        // returns, and the anchor is worked out from this rectangle.
        presentation.source = source;
        presentation.setProjectID(project);
    }
    // Call this straight after open(), before the event loop has run, or the finished signal may
    // already be past. It needs an overlay to exist and gives false after five seconds.
    bool waitUntilShown() const
    {
        // The spring starts on the turn after the overlay is installed.
        QSignalSpy finished(host->overlay()->openAnimation(), &QVariantAnimation::finished);
        return finished.wait(5000);
    }
};

} // namespace

TEST(BrainWindowHost, OpensOverTheWholeWindowFromTheChipAndOnlyOnce)
{
    HostWindow window;
    window.open();
    BrainWindowTransition* overlay = window.host->overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->parentWidget(), &window.frame);
    EXPECT_EQ(overlay->geometry(), window.frame.rect());
    // The anchor is the middle of the source as a fraction of the window: 100 + 80 / 2 = 140 of
    // 1000 across and 600 + 24 / 2 = 612 of 700 down. QRect::center() would give 139 and 611,
    // because its right and bottom edges are inclusive whole numbers.
    EXPECT_DOUBLE_EQ(overlay->anchor().x(), 140.0 / 1000);
    EXPECT_DOUBLE_EQ(overlay->anchor().y(), 612.0 / 700);
    // No event has run since open(), so this reads the state before the spring's first step.
    EXPECT_DOUBLE_EQ(overlay->presentedScale(), BrainWindowTransition::startScale);
    EXPECT_DOUBLE_EQ(overlay->presentedOpacity(), 0);
    ASSERT_TRUE(window.waitUntilShown());
    EXPECT_DOUBLE_EQ(overlay->presentedScale(), 1);
    EXPECT_DOUBLE_EQ(overlay->presentedOpacity(), 1);
    // The transition's animation has ended; nothing keeps running.
    EXPECT_EQ(overlay->openAnimation()->state(), QAbstractAnimation::Stopped);
    // The same project again: the same overlay, not animated again.
    window.open(QRect(500, 10, 10, 10));
    EXPECT_EQ(window.host->overlay(), overlay);
    // A new spring would start only on a later turn, so without this one the stopped state below
    // would prove nothing.
    QApplication::processEvents();
    EXPECT_EQ(overlay->openAnimation()->state(), QAbstractAnimation::Stopped);
    // The second call named a source at x = 500; the anchor still comes from the first one.
    EXPECT_DOUBLE_EQ(overlay->anchor().x(), 140.0 / 1000);
    // The overlay follows the window's size.
    window.frame.resize(1200, 800);
    // Checked with no turn in between: the overlay has to take the new size during the resize
    // itself.
    EXPECT_EQ(overlay->geometry(), window.frame.rect());
}

TEST(BrainWindowHost, OnAMainWindowItLiesBelowTheMenuBarWhichStillOpensItsMenus)
{
    clearStandardDefaults();
    EngineAvailability::install(std::make_unique<EngineAvailability>(std::vector<EngineStatus> {}));
    QMainWindow main;
    QMenuBar* menus = main.menuBar();
    // A native menu bar, as on macOS, would lie outside the window and leave nothing to measure or
    // click.
    menus->setNativeMenuBar(false);
    QMenu* file = menus->addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral("New Project…"));
    menus->addMenu(QStringLiteral("Edit"))->addAction(QStringLiteral("Undo"));
    auto* content = new QWidget(&main);
    auto* layout = new QVBoxLayout(content);
    layout->addStretch();
    auto* composer = new QLineEdit(content);
    layout->addWidget(composer);
    main.setCentralWidget(content);
    BrainPresentation presentation;
    BrainWindowHost host(presentation, *composer, [](const QString&) {});
    // The default window and the least one.
    for (const QSize size : {QSize(1200, 800), QSize(860, 539)}) {
        SCOPED_TRACE(size.width());
        main.resize(size);
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        QApplication::processEvents();
        // The source is given in the main window's coordinates, menu bar included, while the
        // overlay measures its anchor in the content below. Half of the height of 24 gives the 12
        // added in the anchor check.
        presentation.source = QRect(composer->mapTo(&main, QPoint(0, 0)), QSize(80, 24));
        // A new identifier in each round, so the second size opens an overlay of its own.
        presentation.setProjectID(QUuid::createUuid());
        BrainWindowTransition* overlay = host.overlay();
        ASSERT_NE(overlay, nullptr);
        QSignalSpy shown(overlay->openAnimation(), &QVariantAnimation::finished);
        ASSERT_TRUE(shown.wait(5000));
        const QRect menuBar = menus->geometry();
        // With a menu bar of no height the comparison below would hold even for an overlay over
        // the whole window.
        ASSERT_GT(menuBar.height(), 0);
        const QRect covered(overlay->mapTo(&main, QPoint(0, 0)), overlay->size());
        // QRect::bottom() is the last row inside the rectangle, so the first free row is one
        // further down.
        EXPECT_GE(covered.top(), menuBar.bottom() + 1);
        EXPECT_EQ(covered, QRect(content->mapTo(&main, QPoint(0, 0)), content->size()));
        // It still grows out of the composer, measured in the content it covers.
        EXPECT_DOUBLE_EQ(overlay->anchor().y(), (composer->mapTo(content, QPoint(0, 0)).y() + 12.0) / content->height());
        test::saveWidgetPictures(main, QStringLiteral("brain-overlay-under-menu-bar-%1").arg(size.width()));

        // A click where the window shows the menu's title opens that menu.
        const QPoint title = menus->mapTo(&main, menus->actionGeometry(file->menuAction()).center());
        // The click goes to the native window and not to the menu bar widget, so Qt itself finds
        // the widget under the point. Sent straight to the menu bar, it would arrive even with the
        // overlay lying on top.
        QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, title);
        EXPECT_TRUE(waitUntil([&] { return file->isVisible(); })) << "the menu bar took no click";
        file->close();
        // An open popup takes the mouse input, so it has to be gone before the next round clicks.
        ASSERT_TRUE(waitUntil([&] { return !file->isVisible(); }));
        EXPECT_EQ(host.overlay(), overlay) << "the click reached the brain window";
        presentation.setProjectID(std::nullopt);
    }
    test::installSignedInEngines();
    clearStandardDefaults();
}

TEST(BrainWindowHost, TheOverlaysSwitchesWearTheProgramsAccent)
{
    HostWindow window;
    window.open();
    ASSERT_TRUE(window.waitUntilShown());
    // SwitchButton declares no meta-object of its own: every button answers the search.
    int switches = 0;
    for (QAbstractButton* button : window.host->overlay()->findChildren<QAbstractButton*>())
        if (const auto* toggle = dynamic_cast<SwitchButton*>(button)) {
            ++switches;
            EXPECT_EQ(toggle->palette().color(QPalette::Highlight), Brand::accent) << toggle->text().toStdString();
        }
    // Guards the loop above, which would pass without checking anything if it found no switch.
    EXPECT_GT(switches, 0);
    test::saveWidgetPictures(*window.host->overlay(), QStringLiteral("brain-overlay-switches"));
}

TEST(BrainWindowHost, AZeroSourceAnchorsAtTheBottomLeft)
{
    HostWindow window;
    window.open(QRect());
    // An empty source has no middle to grow from. As fractions of the window, 0 is the left edge
    // and 1 the bottom.
    EXPECT_EQ(window.host->overlay()->anchor(), QPointF(0, 1));
}

TEST(BrainWindowHost, TwoClosesRunOneAnimationAndOneDismissal)
{
    HostWindow window;
    window.open();
    ASSERT_TRUE(window.waitUntilShown());
    BrainWindowTransition* overlay = window.host->overlay();
    QSignalSpy changes(&window.presentation, &BrainPresentation::changed);
    QSignalSpy runs(overlay->closeAnimation(), &QAbstractAnimation::stateChanged);
    // The overlay is deleted during this test. The QPointer turns null when that happens, while
    // the plain pointer must not be used after the dismissal.
    QPointer<BrainWindowTransition> watched(overlay);
    overlay->requestClose();
    // The second request comes while the first is on its way; it changes nothing.
    QSignalSpy moved(overlay->closeAnimation(), &QVariantAnimation::valueChanged);
    // A changed value proves that the closing animation is under way, so the next request really
    // interrupts it.
    ASSERT_TRUE(moved.wait(test::eventTimeoutMs));
    overlay->requestClose();
    // A close begun again from halfway would show a start value below 1.
    EXPECT_DOUBLE_EQ(overlay->closeAnimation()->startValue().toReal(), 1);
    EXPECT_TRUE(overlay->isClosing());
    // The dismissal waits 10 ms longer than the 250 ms animation, so the overlay has run its
    // course before it is taken away.
    EXPECT_EQ(overlay->closeDelay(), 260);
    EXPECT_EQ(overlay->closeAnimation()->duration(), 250);
    ASSERT_TRUE(test::waitUntil([&] { return changes.count() > 0; }));
    EXPECT_FALSE(window.presentation.projectID());
    EXPECT_EQ(window.host->overlay(), nullptr);
    // The host lets go of the overlay first and the object is deleted on a later turn, hence a
    // second wait.
    ASSERT_TRUE(test::waitUntil([&] { return watched.isNull(); }));
    EXPECT_EQ(changes.size(), 1);
    // stateChanged carries the new state as its first argument. Stopping emits it too, so only the
    // changes to Running count as a start.
    int started = 0;
    for (const QList<QVariant>& change : runs)
        started += change.at(0).value<QAbstractAnimation::State>() == QAbstractAnimation::Running;
    EXPECT_EQ(started, 1);
}

TEST(BrainWindowHost, ReducedMotionOnlyFades)
{
    HostWindow window(true);
    window.open();
    BrainWindowTransition* overlay = window.host->overlay();
    // The scale is 1 from the beginning, which leaves the opacity alone to animate.
    EXPECT_DOUBLE_EQ(overlay->presentedScale(), 1);
    EXPECT_DOUBLE_EQ(overlay->presentedOpacity(), 0);
    ASSERT_TRUE(window.waitUntilShown());
    QSignalSpy changes(&window.presentation, &BrainPresentation::changed);
    overlay->requestClose();
    EXPECT_EQ(overlay->closeDelay(), 100);
    EXPECT_EQ(overlay->closeAnimation()->duration(), 100);
    EXPECT_DOUBLE_EQ(overlay->presentedScale(), 1);
    ASSERT_TRUE(changes.wait(test::eventTimeoutMs));
    EXPECT_FALSE(window.presentation.projectID());
}

TEST(BrainWindowHost, EscapeClosesAndTheFocusReturnsToTheComposer)
{
    HostWindow window;
    window.open();
    ASSERT_TRUE(window.waitUntilShown());
    MirovantiBrain* brain = window.host->overlay()->brain();
    EXPECT_TRUE(brain->isAncestorOf(QApplication::focusWidget()) || brain->hasFocus());
    QSignalSpy changes(&window.presentation, &BrainPresentation::changed);
    // The key goes to whichever widget holds the focus inside the brain, so Escape has to work
    // from there and not only on the window itself.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return changes.count() > 0; }));
    EXPECT_EQ(QApplication::focusWidget(), window.composer);
    // Typing through the focus widget shows that the composer takes input again, beyond merely
    // being named as the focus.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("hello"));
    EXPECT_EQ(window.composer->text(), "hello");
}

TEST(BrainWindowHost, ClearingTheProjectElsewhereRemovesTheOverlayAtOnce)
{
    HostWindow window;
    window.open();
    QPointer<BrainWindowTransition> overlay = window.host->overlay();
    window.presentation.setProjectID(std::nullopt);
    EXPECT_EQ(window.host->overlay(), nullptr);
    // Deletion is put off to the event loop, which has not run yet: the object still exists but is
    // already hidden and dropped by the host.
    ASSERT_FALSE(overlay.isNull());
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), window.composer);
    // Another project replaces the window at once.
    window.open();
    BrainWindowTransition* first = window.host->overlay();
    // The project changes while a window is open, with no clearing in between.
    window.project = QUuid::createUuid();
    window.open();
    EXPECT_NE(window.host->overlay(), first);
    EXPECT_EQ(window.host->overlay()->projectID(), window.project);
}

TEST(SpringAnimation, FollowsTheDampedSpringAndSettles)
{
    SpringAnimation spring(0.42, 0.86);
    EXPECT_NEAR(spring.duration(), 537, 2);
    spring.setStartValue(0.0);
    spring.setEndValue(10.0);
    for (const int ms : {0, 50, 100, 200, 300, 400}) {
        // Setting the time by hand moves the animation without starting it, so the values do not
        // depend on the clock. The end value of 10 also checks that the curve, which tends to 1,
        // is scaled to the range.
        spring.setCurrentTime(ms);
        EXPECT_NEAR(spring.currentValue().toReal(), 10 * SpringAnimation::value(0.42, 0.86, ms / 1000.0), 1e-9) << ms;
    }
    spring.setCurrentTime(spring.duration());
    // At its duration the curve is only within 0.0025 of 1, which over this range could miss by
    // 0.025. The animation must still end exactly on 10.
    EXPECT_DOUBLE_EQ(spring.currentValue().toReal(), 10);
    EXPECT_NEAR(SpringAnimation::value(0.42, 0.86, 0.537), 1, 0.0025);
    // Less damping swings past the end and takes longer to settle.
    qreal highest = 0;
    for (int ms = 0; ms <= 1000; ms += 10)
        highest = std::max(highest, SpringAnimation::value(0.42, 0.5, ms / 1000.0));
    EXPECT_GT(highest, 1.1);
    EXPECT_GT(SpringAnimation::settleTime(0.42, 0.5), spring.duration());
}

TEST(BrainWindowHost, WhatLiesUnderTheOpenWindowDoesNotPaint)
{
    HostWindow window;
    window.open();
    ASSERT_TRUE(window.waitUntilShown());
    BrainWindowTransition* overlay = window.host->overlay();
    ASSERT_NE(overlay, nullptr);
    // Installed on the application, this filter sees the events of every widget and counts the
    // paints of two. Returning false lets each event go on to its receiver.
    struct Paints : QObject {
        QWidget* under = nullptr;
        QWidget* over = nullptr;
        int underPainted = 0;
        bool overPainted = false;
        bool eventFilter(QObject* object, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                underPainted += object == under;
                overPainted = overPainted || object == over;
            }
            return false;
        }
    } paints;
    paints.under = window.composer;
    paints.over = overlay->brain();
    qApp->installEventFilter(&paints);
    // The composer's caret blinks under the window; the window repaints the same place in the same turn.
    const QRect place(window.composer->mapTo(&window.frame, QPoint()), window.composer->size());
    // Both updates are asked for before any event runs, so one pass handles them. Once the brain
    // has painted, a paint of the composer would have been counted too.
    window.composer->update();
    overlay->brain()->update(place);
    ASSERT_TRUE(waitUntil([&] { return paints.overPainted; }));
    qApp->removeEventFilter(&paints);
    EXPECT_EQ(paints.underPainted, 0);
}
