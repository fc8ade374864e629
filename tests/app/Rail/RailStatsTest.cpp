// The rail's compact statistics: the sidebar's chips and the rail's meters
// over fixed readings, and the hover that opens and keeps the full readout.

#include "app/Views/SystemStats/HoverDelay.h"
#include "app/Views/SystemStats/StatsParts.h"
#include "app/Views/SystemStats/SystemStatsView.h"
#include "tests/app/Rail/RailFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Counts the paints of a widget and its children.
struct RepaintsSeen : QObject {
    // The filter goes on the root and every descendant present now. Children made later are not
    // counted, so create this once the view is complete.
    explicit RepaintsSeen(QWidget& root)
    {
        root.installEventFilter(this);
        for (QWidget* child : root.findChildren<QWidget*>())
            child->installEventFilter(this);
    }
    // Returning false lets the event go on, so watching does not stop the widgets from painting.
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
    int count = 0;
};

// The monitor beneath is idle, so what a test sees comes from the snapshot it hands over.
struct RailStatsTest : RailMonitorFixture {
    void SetUp() override { clearStandardDefaults(); }

    std::unique_ptr<RailStats> shown(bool horizontal, const SystemSnapshot& snapshot, int width = 260)
    {
        auto stats = std::make_unique<RailStats>(monitor, horizontal);
        // The reading goes in before the size hint is taken and the widget shown, so both reflect
        // it. Only the row of chips is given a width; the column keeps its own size, and the width
        // argument is ignored for it.
        stats->showSnapshot(snapshot);
        if (horizontal)
            stats->resize(width, stats->sizeHint().height());
        stats->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(stats.get()));
        return stats;
    }
};

} // namespace

TEST_F(RailStatsTest, TheChipsReadTheTemperatureCPUAndMemory)
{
    // Figures are rounded to whole numbers: 62.5 degrees reads 63°, and 7.3 of 16 GiB is 0.456,
    // shown as 46%.
    auto stats = shown(true, railReadings(0.42, 7.3, 62.5));
    const std::vector<StatChip*> chips = stats->chips();
    ASSERT_EQ(chips.size(), 3u);
    EXPECT_EQ(chips[0]->label(), QStringLiteral("TEMP"));
    EXPECT_EQ(chips[0]->value(), QStringLiteral("63°"));
    EXPECT_EQ(chips[0]->toolTip(), QStringLiteral("Hottest sensor 63°"));
    EXPECT_EQ(chips[1]->value(), QStringLiteral("42%"));
    EXPECT_EQ(chips[1]->toolTip(), QStringLiteral("CPU 42%"));
    EXPECT_EQ(chips[2]->label(), QStringLiteral("MEM"));
    EXPECT_EQ(chips[2]->value(), QStringLiteral("46%"));
    EXPECT_EQ(chips[2]->toolTip(), QStringLiteral("Memory 7.3G · 46%"));
    // The chips share the row's width.
    EXPECT_NEAR(chips[0]->width(), chips[2]->width(), 1);
    saveWidgetPictures(*stats, QStringLiteral("rail-stats-chips"));

    // No temperature: two chips. No memory total: "0%" in the accent.
    SystemSnapshot bare = railReadings(1.04, 0, std::nullopt);
    // With no total there is nothing to divide by, and the chip must fall back to zero.
    bare.memoryTotal = 0;
    stats->showSnapshot(bare);
    // The chips are fetched again because their number has changed. Without the temperature, the
    // CPU moves to index 0 and memory to index 1.
    ASSERT_EQ(stats->chips().size(), 2u);
    // A load of 1.04 is capped at 100% on a chip, while the rail's meter prints 104% for the same
    // reading.
    EXPECT_EQ(stats->chips()[0]->value(), QStringLiteral("100%"));
    EXPECT_EQ(stats->chips()[0]->tint(), StatsColor::red);
    EXPECT_EQ(stats->chips()[1]->value(), QStringLiteral("0%"));
    EXPECT_EQ(stats->chips()[1]->tint(), StatsColor::accent);
}

TEST_F(RailStatsTest, TheTemperatureRingAndItsBands)
{
    // The arcs fit (celsius - 40) / 50, held between 0.02 and 1. So 80 gives 0.8 and 85 gives 0.9;
    // 95 would give 1.1 and is cut to 1, and 30 would be negative and is raised to 0.02, leaving a
    // sliver of ring.
    const std::tuple<double, double, StatsColor> cases[] = {
        { 40, 0.02, StatsColor::accent },
        { 30, 0.02, StatsColor::accent },
        { 80, 0.8, StatsColor::orange },
        { 85, 0.9, StatsColor::red },
        { 95, 1, StatsColor::red },
    };
    auto stats = shown(true, railReadings(0.1, 4, 40));
    auto vertical = shown(false, railReadings(0.1, 4, 40));
    // Both forms get the same reading, so that their colours can be compared case by case.
    for (const auto& [celsius, arc, color] : cases) {
        stats->showSnapshot(railReadings(0.1, 4, celsius));
        EXPECT_NEAR(stats->chips()[0]->arc(), arc, 1e-9) << celsius;
        EXPECT_EQ(stats->chips()[0]->tint(), color) << celsius;
        vertical->showSnapshot(railReadings(0.1, 4, celsius));
        // The column's figure is green where the chip uses the accent; orange and red are the same
        // in both.
        EXPECT_EQ(vertical->temperatureFigure()->color(), color == StatsColor::accent ? StatsColor::green : color)
            << celsius;
    }
}

TEST_F(RailStatsTest, TheRailsColumnOfAFigureAndTwoMeters)
{
    // Chosen for the rounding: 62.4 goes down to 62°, and 9.96 becomes 10.0G at one decimal.
    auto stats = shown(false, railReadings(1.04, 9.96, 62.4));
    EXPECT_EQ(stats->temperatureFigure()->text(), QStringLiteral("62°"));
    EXPECT_EQ(stats->temperatureFigure()->toolTip(), QStringLiteral("Hottest sensor"));
    // Past 100 % the meter says so, full and red.
    EXPECT_EQ(stats->cpuMeter()->value(), QStringLiteral("104%"));
    EXPECT_EQ(stats->cpuMeter()->tint(), StatsColor::red);
    // The bar stops at its full width of 38, though 1.04 times 38 would be 39.5.
    EXPECT_EQ(RailMeter::filledWidth(stats->cpuMeter()->fraction(), 38), 38);
    EXPECT_EQ(stats->cpuMeter()->toolTip(), QStringLiteral("CPU 104%"));
    EXPECT_EQ(stats->ramMeter()->value(), QStringLiteral("10.0G"));
    EXPECT_EQ(stats->ramMeter()->toolTip(), QStringLiteral("RAM 10.0G"));
    EXPECT_EQ(stats->cpuMeter()->width(), 38);
    saveWidgetPictures(*stats, QStringLiteral("rail-stats-column"));

    // A band starts at its limit: 0.69 is still green, exactly 0.7 is already orange and exactly
    // 0.9 is red.
    const std::pair<double, StatsColor> bands[] = { { 0.69, StatsColor::green }, { 0.7, StatsColor::orange },
        { 0.9, StatsColor::red } };
    for (const auto& [cpu, color] : bands) {
        stats->showSnapshot(railReadings(cpu, 4, std::nullopt));
        EXPECT_EQ(stats->cpuMeter()->tint(), color) << cpu;
    }
    // The last reading of the loop had no temperature. The figure is then hidden but still exists,
    // unlike the chip, which leaves the list.
    EXPECT_FALSE(stats->temperatureFigure()->isVisible());
    SystemSnapshot empty = railReadings(0.1, 0, std::nullopt);
    empty.memoryTotal = 0;
    stats->showSnapshot(empty);
    // Nothing used out of a total of nothing must come out as an empty bar.
    EXPECT_EQ(RailMeter::filledWidth(stats->ramMeter()->fraction(), 38), 0);
}

TEST_F(RailStatsTest, APassOfUnderTheDelayOpensNothing)
{
    auto stats = shown(true, railReadings(0.42, 7.3, 60));
    // The delays are checked as numbers and never waited for. Elsewhere the tests call fire() to
    // run the delayed step at once, which keeps them independent of timing.
    EXPECT_EQ(stats->showTask().milliseconds(), 350);
    EXPECT_EQ(stats->hideTask().milliseconds(), 280);
    EXPECT_FALSE(stats->showTask().isPending()) << "no timer runs without a hover";
    enter(stats.get());
    EXPECT_TRUE(stats->showTask().isPending());
    // Leaving before the delay is up cancels the opening.
    leave(stats.get());
    EXPECT_FALSE(stats->showTask().isPending());
    // Running the hide step with nothing open must do no harm.
    stats->hideTask().fire();
    EXPECT_FALSE(stats->isShowingDetail());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(RailStatsTest, RestingOpensTheReadoutAndMovingIntoItKeepsIt)
{
    // The chips and the column share the hover behaviour and differ in where the popover goes, so
    // both forms run the whole sequence.
    for (const bool horizontal : { true, false }) {
        auto stats = shown(horizontal, railReadings(0.42, 7.3, 60));
        enter(stats.get());
        stats->showTask().fire();
        ASSERT_TRUE(stats->isShowingDetail()) << horizontal;
        QWidget* popover = QApplication::activePopupWidget();
        ASSERT_NE(popover, nullptr);
        ASSERT_NE(stats->detail(), nullptr);
        EXPECT_EQ(stats->detail()->width(), SystemStatsView::fixedWidth);
        // The readout, compact, below the chips or beside the column.
        const QRect anchor(stats->mapToGlobal(QPoint(0, 0)), stats->size());
        // Above the chips is accepted too, so long as the popover does not cover them. Beside the
        // column, only the right is.
        if (horizontal)
            EXPECT_TRUE(popover->geometry().top() > anchor.bottom() || popover->geometry().bottom() < anchor.top());
        else
            EXPECT_GT(popover->geometry().left(), anchor.right());

        // Off the chips and into the popover before the pause ends: it stays.
        leave(stats.get());
        // Leaving starts the closing delay but does not close anything yet, which gives the
        // pointer time to cross to the popover.
        EXPECT_TRUE(stats->hideTask().isPending());
        // The move is sent to the popover because an open popup receives the mouse events.
        // Arriving inside it cancels the close.
        movePointer(popover, popover->geometry().center());
        EXPECT_FALSE(stats->hideTask().isPending());
        EXPECT_TRUE(stats->isShowingDetail());

        // Off both: it closes after the pause.
        movePointer(popover, popover->geometry().bottomRight() + QPoint(200, 200));
        EXPECT_TRUE(stats->hideTask().isPending());
        stats->hideTask().fire();
        EXPECT_FALSE(stats->isShowingDetail());
        // No timer may be left running after the readout has closed.
        EXPECT_FALSE(stats->hideTask().isPending());
    }
}

TEST_F(RailStatsTest, TheReadoutStaysWhileThePointerRestsOnTheChips)
{
    auto stats = shown(true, railReadings(0.42, 7.3, 60));
    enter(stats.get());
    stats->showTask().fire();
    ASSERT_TRUE(stats->isShowingDetail());
    // The popup's grab may report a leave though the pointer has not moved.
    QCursor::setPos(stats->mapToGlobal(stats->rect().center()));
    // Sent by hand, because leave() would also move the pointer away, and the point here is that
    // it has not moved.
    QEvent left(QEvent::Leave);
    QApplication::sendEvent(stats.get(), &left);
    // The leave alone does not decide: when the hide step runs, the readout stays because the
    // pointer is still over the chips.
    stats->hideTask().fire();
    EXPECT_TRUE(stats->isShowingDetail());
    // Closing the popup from outside, with no hover step involved, must clear the showing state as
    // well.
    QApplication::activePopupWidget()->close();
    EXPECT_FALSE(stats->isShowingDetail());
}

// The rail's readout sits at the window's foot: the readout opened there, then
// switched to its full form by a click, grows within the window.
TEST_F(RailStatsTest, TheFullReadoutStaysWithinTheWindowAtItsFoot)
{
    QWidget window;
    window.setGeometry(20, 20, 320, 560);
    auto* column = new QVBoxLayout(&window);
    // The stretch takes up the free height and pushes the column to the foot of the window, where
    // a popover has the least room to grow downwards.
    column->addStretch(1);
    // The window owns this widget through its parent, so it is not held in a smart pointer as
    // elsewhere.
    auto* stats = new RailStats(monitor, false, &window);
    stats->showSnapshot(railReadings(0.42, 7.3, 60));
    column->addWidget(stats, 0, Qt::AlignLeft);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    enter(stats);
    stats->showTask().fire();
    ASSERT_NE(stats->detail(), nullptr);
    ASSERT_FALSE(stats->detail()->isExpanded());
    QWidget* popover = QApplication::activePopupWidget();
    ASSERT_NE(popover, nullptr);
    // The compact height is noted before the click, to compare with the full form.
    const int compact = popover->height();
    const QRect frame = window.frameGeometry();
    EXPECT_LE(popover->geometry().bottom(), frame.bottom());

    QWidget* header = stats->detail()->header();
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(header->width() / 2, 4));
    const auto* motion = stats->detail()->findChild<QVariantAnimation*>(QStringLiteral("readout.formMotion"));
    ASSERT_NE(motion, nullptr);
    // The change of form is animated, so the geometry is read only once the motion has stopped.
    ASSERT_TRUE(waitUntil([&] { return motion->state() == QAbstractAnimation::Stopped; }));
    ASSERT_TRUE(stats->detail()->isExpanded());
    EXPECT_GT(popover->height(), compact + 60) << "the full form is taller";
    // The popover is taller now yet still ends within the window, so it cannot simply have grown
    // downwards past the foot.
    EXPECT_LE(popover->geometry().bottom(), frame.bottom()) << "the full form ends inside the window";
    EXPECT_GE(popover->geometry().top(), frame.top());
    EXPECT_GT(popover->geometry().left(), stats->mapToGlobal(QPoint(stats->width(), 0)).x());
    popover->close();
}

// Beside a web view any repaint costs the whole window: a reading that
// changes nothing drawn repaints nothing.
TEST_F(RailStatsTest, AReadingThatShowsTheSameRepaintsNothing)
{
    for (const bool horizontal : { true, false }) {
        auto stats = shown(horizontal, railReadings(0.421, 7.3, 62.5));
        // Gets the paints from first showing the view out of the way, so they are not counted
        // against the next reading.
        QApplication::processEvents();
        {
            const RepaintsSeen seen(*stats);
            // 0.421 and 0.4231 both read 42%, and on a bar 38 wide they fill 16.00 and 16.08, so
            // nothing drawn differs.
            stats->showSnapshot(railReadings(0.4231, 7.3, 62.5));
            // A repaint asked for comes on the next turn of the event loop.
            QApplication::processEvents();
            EXPECT_EQ(seen.count, 0) << horizontal;
        }
        // A fresh counter starting at zero; the earlier one ended with its block and no longer
        // watches.
        const RepaintsSeen seen(*stats);
        // Going from 42% to 47% does change the picture. This half shows that the counter notices
        // repaints, without which the zero above would prove nothing.
        stats->showSnapshot(railReadings(0.47, 7.3, 62.5));
        EXPECT_TRUE(test::waitUntil([&] { return seen.count > 0; })) << horizontal;
    }
}
