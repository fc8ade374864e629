// The section wheel driven as a person would: a lone Alt tap over the window,
// the pointer on the ring and out to the bubbles, clicks and keys.

#include "app/Models/AppSettings.h"
#include "app/SectionWheel/SectionWheelController.h"
#include "app/SectionWheel/SectionWheelView.h"
#include "app/SectionWheel/WheelLog.h"
#include "app/Store/ProjectStore.h"
#include "tests/support/PaintCount.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QCursor>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Drives the shared controller through real Qt events and looks at its state after each. SetUp
// fills a store, shows a window with a focused field and installs the controller, which from then
// on sees the keys sent to that field. A tap opens the wheel, point moves the cursor and runs one
// tracking step, and a click on the panel or another key closes it. The controller and the
// settings outlive each test, so SetUp sets the section again and TearDown uninstalls.
class SectionWheelTrackingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<Project> projects;
        for (int i = 0; i < count; ++i) {
            Project project;
            project.name = QStringLiteral("Project %1").arg(QChar(u'A' + i));
            // Ten projects over nine tints: the last has the tint of the first.
            project.tint = TintColor(i % 9);
            projects.push_back(project);
        }
        store.setProjects(projects);
        // The window owns the layout and the field; the field pointer is only a way to reach it.
        auto* column = new QVBoxLayout(&window);
        field = new QLineEdit;
        column->addWidget(field);
        column->addStretch();
        window.resize(1000, 800);
        window.move(100, 100);
        window.show();
        window.activateWindow();
        // Activation comes from the window system and takes time. If it fails, the test body is
        // skipped but TearDown still runs.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        AppSettings::shared().setAppSectionName(QStringLiteral("work"));
        // Replaces the real check, so that losing activation halfway through a test cannot refuse
        // an opening. The test of refused openings puts its own answer here.
        wheel().isApplicationActive = [] { return true; };
        wheel().install();
    }
    void TearDown() override { wheel().uninstall(); }

    static SectionWheelController& wheel() { return SectionWheelController::shared(); }

    // A key as the focused field gets it; the modifiers are those held before it.
    void key(QEvent::Type type, int code, Qt::KeyboardModifiers held = {}, const QString& text = {})
    {
        QKeyEvent event(type, code, held, text);
        // Delivered before the call returns, so a test can check the wheel on the next line.
        QApplication::sendEvent(field, &event);
    }
    // Press and release follow each other directly, well within the longest tap. The release still
    // carries Alt, since Qt reports the modifiers as they were before the event.
    void tapAlt()
    {
        key(QEvent::KeyPress, Qt::Key_Alt);
        key(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    }
    // The pointer at a point of the wheel's panel, and one tracking tick.
    void point(QPointF at)
    {
        // Needs a panel, so the wheel must have been opened first. Moving the cursor alone is not
        // enough: the step below is what makes the controller read it.
        QCursor::setPos(wheel().panel()->mapToGlobal(at.toPoint()));
        wheel().trackPointer();
    }
    // 100 above the centre, in the middle of the first segment and between the ring's edges.
    QPointF workSegment() const { return wheel().wheel().center - QPointF(0, 100); }

    int count = 10;
    // Declared before the store, whose path comes from it, and so also destroyed after it.
    QTemporaryDir folder;
    ProjectStore store { folder.filePath(QStringLiteral("projects.json")) };
    QWidget window;
    QLineEdit* field = nullptr;
};

QByteArray lastLogLine()
{
    QFile log(WheelLog::path());
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // Trimmed first, because the newline at the end would otherwise make the last piece empty.
    const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
    return lines.isEmpty() ? QByteArray() : lines.last();
}

} // namespace

TEST_F(SectionWheelTrackingTest, ALoneAltTapOpensTheRingOverTheWindowAndASecondClosesIt)
{
    EXPECT_FALSE(wheel().isTracking());
    tapAlt();
    ASSERT_TRUE(wheel().isOpen());
    EXPECT_TRUE(wheel().panel()->isVisible());
    EXPECT_TRUE(wheel().isTracking());
    const QPoint centre = wheel().panel()->mapToGlobal(wheel().wheel().center.toPoint());
    // QRect::center works on whole pixels and gives (499, 399) for a window of 1000 by 800; the
    // true centre is (500, 400).
    EXPECT_EQ(centre, window.mapToGlobal(window.rect().center()) + QPoint(1, 1));
    // Without the web sections the ring is Work alone: one whole annulus, its dot lit.
    EXPECT_EQ(wheel().sections(), std::vector { AppSection::work() });
    EXPECT_EQ(wheel().view()->segmentCount(), 1);
    EXPECT_EQ(wheel().view()->dotIndex(), 0);
    EXPECT_EQ(wheel().view()->hubTexts(), QStringList { QStringLiteral("Work") });
    tapAlt();
    // The state changes at once, and only the picture lingers: tracking has stopped while the
    // panel is still on the screen.
    EXPECT_FALSE(wheel().isOpen());
    EXPECT_FALSE(wheel().isTracking());
    // Closed, it fades out over its panel; then the panel goes and nothing of the wheel runs.
    EXPECT_TRUE(wheel().panel()->isVisible());
    EXPECT_TRUE(wheel().isClosing());
    EXPECT_TRUE(wheel().view()->isFading());
    EXPECT_TRUE(waitUntil([] { return !wheel().panel()->isVisible(); }));
    EXPECT_FALSE(wheel().isClosing());
    EXPECT_FALSE(wheel().view()->isFading());
}

TEST_F(SectionWheelTrackingTest, ATapWhileItFadesOutOpensItAgainAndKeepsThePanel)
{
    tapAlt();
    tapAlt();
    // Makes sure the fade is still running, as the next tap would otherwise test an ordinary
    // opening.
    ASSERT_TRUE(wheel().isClosing());
    tapAlt();
    EXPECT_TRUE(wheel().isOpen());
    EXPECT_TRUE(wheel().panel()->isVisible());
    // If the pending hide still ran, it would take the panel away from an open wheel.
    EXPECT_FALSE(wheel().isClosing()) << "the order-out is called off";
    EXPECT_FALSE(wheel().view()->isFading());
    EXPECT_TRUE(wheel().isTracking());
}

TEST_F(SectionWheelTrackingTest, ACurrentSectionOutsideTheRingLeavesTheHubEmptyAndNoDot)
{
    // Storage can be the current section but has no segment, so there is nothing to name or mark
    // until the pointer picks one.
    AppSettings::shared().setAppSectionName(QStringLiteral("storage"));
    tapAlt();
    ASSERT_TRUE(wheel().isOpen());
    EXPECT_TRUE(wheel().view()->hubTexts().isEmpty());
    EXPECT_EQ(wheel().view()->dotIndex(), std::nullopt);
    point(workSegment());
    EXPECT_EQ(wheel().view()->hubTexts(), QStringList { QStringLiteral("Work") });
}

TEST_F(SectionWheelTrackingTest, AltWithAnotherKeyOrHeldLongIsNoTap)
{
    key(QEvent::KeyPress, Qt::Key_Alt);
    // Another key during the hold spoils the tap, so the release of Alt further down opens
    // nothing.
    key(QEvent::KeyPress, Qt::Key_X, Qt::AltModifier, "x");
    key(QEvent::KeyRelease, Qt::Key_X, Qt::AltModifier, "x");
    key(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_FALSE(wheel().isOpen());
    key(QEvent::KeyPress, Qt::Key_AltGr);
    key(QEvent::KeyRelease, Qt::Key_AltGr, Qt::GroupSwitchModifier);
    EXPECT_FALSE(wheel().isOpen());
    // Shift goes down first and comes up last, so Alt is never alone, although it is pressed and
    // released in between.
    key(QEvent::KeyPress, Qt::Key_Shift);
    key(QEvent::KeyPress, Qt::Key_Alt, Qt::ShiftModifier);
    key(QEvent::KeyRelease, Qt::Key_Alt, Qt::ShiftModifier | Qt::AltModifier);
    key(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_FALSE(wheel().isOpen());
    // A plain tap still works, which shows that the spoiled ones left nothing behind.
    tapAlt();
    EXPECT_TRUE(wheel().isOpen());
}

TEST_F(SectionWheelTrackingTest, WhileTheAppIsInactiveNothingOpensAndTheLogSaysWhy)
{
    wheel().isApplicationActive = [] { return false; };
    tapAlt();
    EXPECT_FALSE(wheel().isOpen());
    // Only the end is compared, as each line begins with the time.
    EXPECT_TRUE(lastLogLine().endsWith("open refused: app not active")) << lastLogLine().toStdString();
    // The next tap may try again.
    wheel().isApplicationActive = [] { return true; };
    // The refusal has to be reported back to the gate; otherwise this tap would count as the one
    // that closes.
    tapAlt();
    EXPECT_TRUE(wheel().isOpen());
}

// Counts the key presses that reach an object.
class KeysReaching : public QObject {
public:
    int escapes = 0;
    // Returning false lets the event go on to the field, so counting does not change what the test
    // sees.
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The type is checked before the cast, because other events are no QKeyEvent.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            ++escapes;
        return false;
    }
};

TEST_F(SectionWheelTrackingTest, EscapeClosesAndIsSwallowedAnotherKeyClosesAndIsDelivered)
{
    KeysReaching reaching;
    field->installEventFilter(&reaching);
    tapAlt();
    ASSERT_TRUE(wheel().isOpen());
    // Used up by closing the wheel, so neither the filter nor the field gets it.
    key(QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_FALSE(wheel().isOpen());
    EXPECT_EQ(reaching.escapes, 0);
    key(QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_EQ(reaching.escapes, 1) << "closed, Escape goes to the field";
    tapAlt();
    ASSERT_TRUE(wheel().isOpen());
    key(QEvent::KeyPress, Qt::Key_Q, {}, "q");
    EXPECT_FALSE(wheel().isOpen());
    // This key closes the wheel and still types its letter, so nothing the user writes is lost.
    EXPECT_EQ(field->text(), QStringLiteral("q"));
}

TEST_F(SectionWheelTrackingTest, TenProjectsInSevenSlotsShowFiveTheNewBubbleAndTheRest)
{
    tapAlt();
    ASSERT_TRUE(wheel().isOpen());
    point(workSegment());
    ASSERT_EQ(wheel().hovered(), 0);
    ASSERT_EQ(wheel().slots().size(), 7u);
    // One of the seven slots goes to the new bubble and one to the rest, which leaves five for
    // projects.
    EXPECT_EQ(wheel().shownProjects(), 5);
    EXPECT_EQ(wheel().overflow(), 5);
    // The names all begin with "Project", hence the same letter. The order gives the indexes used
    // below: 5 is the new bubble, 6 the rest.
    EXPECT_EQ(wheel().view()->bubbleLabels(),
        (QStringList { "P", "P", "P", "P", "P", "+", "+5" }));
    // Out in the band the bubbles stay; the one under the pointer names itself.
    point(wheel().slots()[5].center);
    // The pointer has left the ring, but the segment stays hovered within the band; otherwise the
    // bubbles would vanish on the way to them.
    EXPECT_EQ(wheel().hovered(), 0);
    EXPECT_EQ(wheel().hoveredBubble(), 5);
    EXPECT_EQ(wheel().view()->hubTexts(), (QStringList { "New Project", "Work" }));
    point(wheel().slots()[6].center);
    EXPECT_EQ(wheel().view()->hubTexts(), (QStringList { "5 more", "Work" }));
    saveWidgetPictures(window, QStringLiteral("section-wheel-work-hovered"));
    // Into the hub: nothing is hovered, no bubbles.
    point(wheel().wheel().center);
    EXPECT_EQ(wheel().hovered(), std::nullopt);
    EXPECT_TRUE(wheel().slots().empty());

    // The overflow bubble shows the section itself.
    point(workSegment());
    // Changed first, so that "work" at the end can only come from the click. The hover before it
    // is needed too, since the hub emptied the slots.
    AppSettings::shared().setAppSectionName(QStringLiteral("browser"));
    QTest::mouseClick(wheel().panel(), Qt::LeftButton, {}, wheel().slots()[6].center.toPoint());
    EXPECT_FALSE(wheel().isOpen());
    EXPECT_EQ(AppSettings::shared().appSectionName(), QStringLiteral("work"));
}

TEST_F(SectionWheelTrackingTest, ClickingAProjectBubbleSelectsItAndTheHubClosesWithNoChoice)
{
    tapAlt();
    point(workSegment());
    ASSERT_FALSE(wheel().projects().empty());
    // Projects and slots share their indexes, so the second project sits in the second slot. The
    // id is read before the click, which closes the wheel.
    const QUuid chosen = wheel().projects()[1].target.id;
    QTest::mouseClick(wheel().panel(), Qt::LeftButton, {}, wheel().slots()[1].center.toPoint());
    EXPECT_FALSE(wheel().isOpen());
    EXPECT_EQ(store.selectedProjectID(), chosen);

    tapAlt();
    ASSERT_TRUE(wheel().isOpen());
    // Compared before and after, because the first click has already left a selection that the hub
    // must not touch.
    const std::optional<QUuid> before = store.selectedProjectID();
    QTest::mouseClick(wheel().panel(), Qt::LeftButton, {}, wheel().wheel().center.toPoint());
    EXPECT_FALSE(wheel().isOpen());
    EXPECT_EQ(store.selectedProjectID(), before);
}

TEST_F(SectionWheelTrackingTest, AStillPointerRepaintsNothingAndUninstallHidesAtOnce)
{
    tapAlt();
    ASSERT_TRUE(wheel().isOpen());
    point(workSegment());
    // The hover's own repaint.
    QApplication::processEvents();
    PaintCounter counter(*wheel().panel());
    for (int tick = 0; tick < 30; ++tick)
        wheel().trackPointer();
    QApplication::processEvents();
    EXPECT_EQ(counter.paints().count, 0) << counter.paints().describe().toStdString();
    wheel().uninstall();
    EXPECT_FALSE(wheel().isOpen());
    // There is no fade on this way out: the panel is gone by the time uninstall returns.
    EXPECT_EQ(wheel().panel(), nullptr);
    // Uninstalled (the setting off), no key is watched.
    tapAlt();
    EXPECT_FALSE(wheel().isOpen());
    // Puts the controller back as SetUp left it, for the uninstall in TearDown.
    wheel().install();
}

TEST(SectionWheelViewTest, SymbolsAreDrawnInOutline)
{
    EXPECT_EQ(SectionWheelView::outline("folder.fill"), "folder");
    EXPECT_EQ(SectionWheelView::outline("internaldrive.fill"), "internaldrive");
    // A name without the ".fill" ending comes back unchanged.
    EXPECT_EQ(SectionWheelView::outline("square.grid.2x2"), "square.grid.2x2");
}

TEST(SectionWheelViewTest, AWindowCutToItsShapeCannotFadeOneABlendedOrLyingOverTheWindowCan)
{
    SectionWheelView floating(SectionWheelController::shared());
    // True stands for the window cut to its shape, which has no partial transparency to fade with;
    // false for the blended one.
    floating.makeFloating(true);
    EXPECT_FALSE(floating.fades());
    floating.makeFloating(false);
    EXPECT_TRUE(floating.fades());
    QWidget host;
    // Declared after its parent, so it is destroyed first and the host never tries to delete an
    // object on the stack.
    SectionWheelView overlay(SectionWheelController::shared(), &host);
    EXPECT_TRUE(overlay.fades());
}
