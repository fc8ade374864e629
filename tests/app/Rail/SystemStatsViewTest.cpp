// The full readout over fixed readings: its meters, sparkline, rows and
// readings, the remembered form and that the same readings repaint nothing.

#include "app/Views/SystemStats/StatsParts.h"
#include "app/Views/SystemStats/SystemStatsView.h"
#include "core/Foundation/Defaults.h"
#include "core/Models/AppPaths.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPaintEvent>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Feeds the statistics widget a fixed snapshot, altered field by field, and reads the outcome back
// from child widgets found by object name. Views come from one helper that hands over the
// readings, shows the window and waits until it is exposed, so that visibility, grabs and
// animations are real. Clicks on the header switch between the compact and the full form. That
// choice lives in the standard defaults, which outlast a view and a test, so the fixture clears
// them before each test.
constexpr uint64_t gib = 1073741824ull;

// The battery fields are left unset, so the power row stays on its no-battery text until a test
// fills them in. CPU at 42% and memory at 7.3 of 32 GB, about 23%, are both in the green band, so
// raising one of them changes a colour.
SystemSnapshot busyMachine()
{
    SystemSnapshot snapshot;
    snapshot.cpuUsage = 0.42;
    snapshot.memoryUsed = uint64_t(7.3 * double(gib));
    snapshot.memoryTotal = 32 * gib;
    snapshot.diskUsed = 412 * gib;
    snapshot.diskTotal = 994 * gib;
    snapshot.swapUsed = gib / 2;
    snapshot.swapTotal = 2 * gib;
    snapshot.loadAverage = 3.27;
    snapshot.temperature = 58.4;
    snapshot.networkDown = 2.5 * 1048576;
    snapshot.networkUp = 84 * 1024;
    snapshot.uptime = 273600;
    snapshot.appCPU = 0.031;
    snapshot.appMemory = 412ull * 1048576;
    return snapshot;
}

// Values climb from 0.2 to 0.5 in six steps and start over every seventh entry. Nothing is random,
// so two calls with the same count give equal histories, which the test for unchanged readings
// depends on.
std::vector<double> history(std::size_t count)
{
    std::vector<double> values;
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(0.2 + 0.3 * double(i % 7) / 6);
    return values;
}

// Counts paints of a widget and everything inside it.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False lets the event travel on, so the widgets still paint while they are counted.
        return false;
    }
};

struct SystemStatsViewTest : ::testing::Test {
    void SetUp() override { clearStandardDefaults(); }

    // The name has to exist in the view, since callers use the returned pointer straight away. The
    // failure message carries the name.
    static StatsText* text(const QWidget& view, const char* name)
    {
        auto* found = view.findChild<StatsText*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    static std::unique_ptr<SystemStatsView> shown(const SystemSnapshot& snapshot, const std::vector<double>& values)
    {
        auto view = std::make_unique<SystemStatsView>();
        // The readings go in before the window is shown, and the meters are then found at rest. A
        // changed share on a view already on screen sets them moving instead.
        view->showReadings(snapshot, values);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }
};

} // namespace

TEST_F(SystemStatsViewTest, AMeterShowsAStubWhenIdleAndFillsItsTrackPastOne)
{
    // Zero, a negative share and NaN all give the 2-pixel stub, so an idle meter can still be seen
    // and a missing number cannot produce a nonsense width.
    EXPECT_EQ(StatsMeter::filledWidth(0, 200), 2);
    EXPECT_EQ(StatsMeter::filledWidth(-1, 200), 2);
    EXPECT_EQ(StatsMeter::filledWidth(std::nan(""), 200), 2);
    EXPECT_EQ(StatsMeter::filledWidth(0.5, 200), 100);
    EXPECT_EQ(StatsMeter::filledWidth(1.3, 200), 200);
    // As drawn: the far end of the track is filled only past one.
    for (const auto& [fraction, filledAtEnd] : { std::pair { 0.0, false }, std::pair { 1.3, true } }) {
        SystemSnapshot snapshot = busyMachine();
        snapshot.cpuUsage = fraction;
        auto view = shown(snapshot, {});
        auto* meter = view->findChild<StatsMeter*>(QStringLiteral("readout.cpuMeter"));
        ASSERT_NE(meter, nullptr);
        // A meter still on its way would be grabbed half filled, and the pixels below would prove
        // nothing.
        EXPECT_FALSE(meter->isMoving());
        const QImage drawn = meter->grab().toImage();
        // x = 1 lies inside the 2-pixel stub, so this is the fill colour even at zero. Comparing
        // it with a pixel near the right end tells whether the fill reaches that far, without
        // tying the test to a theme's colours.
        const QColor start = drawn.pixelColor(1, 2);
        const QColor end = drawn.pixelColor(drawn.width() - 3, 2);
        EXPECT_EQ(start == end, filledAtEnd) << fraction;
        EXPECT_EQ(meter->tint(), fraction == 0 ? StatsColor::green : StatsColor::red);
    }
}

TEST_F(SystemStatsViewTest, AMeterMovesToANewShareAndThenRests)
{
    auto view = shown(busyMachine(), {});
    auto* meter = view->findChild<StatsMeter*>(QStringLiteral("readout.ramMeter"));
    ASSERT_NE(meter, nullptr);
    EXPECT_FALSE(meter->isMoving());
    SystemSnapshot next = busyMachine();
    // 30 of 32 GB is about 0.94, well inside the red band.
    next.memoryUsed = 30 * gib;
    view->showReadings(next, {});
    EXPECT_TRUE(meter->isMoving());
    // Read while the meter is still moving: the colour belongs to the new share at once, only the
    // width takes time.
    EXPECT_EQ(meter->tint(), StatsColor::red);
    ASSERT_TRUE(waitUntil([&] { return !meter->isMoving(); }));
}

TEST_F(SystemStatsViewTest, TheSparklineDrawsTheNewest24ValuesAcrossItsWidth)
{
    const QSizeF frame(44, 16);
    EXPECT_TRUE(StatsSparkline::points({}, frame).isEmpty());
    // A line needs two points, so a single value draws nothing.
    EXPECT_TRUE(StatsSparkline::points({ 0.5 }, frame).isEmpty());
    const QPolygonF two = StatsSparkline::points({ 0, 1 }, frame);
    ASSERT_EQ(two.size(), 2);
    // y grows downwards, so 0 is at the bottom edge, 16, and 1 at the top, 0.
    EXPECT_EQ(two[0], QPointF(0, 16));
    EXPECT_EQ(two[1], QPointF(44, 0));
    std::vector<double> forty = history(40);
    // 40 - 24 = 16, so index 16 is the first value drawn, and 1 puts it at y = 0. Its neighbour is
    // set to 0, so starting one value too early would give y = 16 instead.
    forty[16] = 1;
    forty[15] = 0;
    const QPolygonF line = StatsSparkline::points(forty, frame);
    ASSERT_EQ(line.size(), 24);
    EXPECT_EQ(line.first(), QPointF(0, 0)) << "the oldest drawn is the 17th of 40";
    // The 24 points span the whole width in 23 equal steps, so the newest always ends at the right
    // edge.
    EXPECT_DOUBLE_EQ(line.last().x(), 44);
    // Off the scale lies on the edges.
    const QPolygonF clamped = StatsSparkline::points({ -0.5, 1.7 }, frame);
    EXPECT_EQ(clamped[0].y(), 16);
    EXPECT_EQ(clamped[1].y(), 0);
}

TEST_F(SystemStatsViewTest, TheFullReadoutsRowsAndReadings)
{
    // Stored before the view is built, because a view takes its form from the defaults when it
    // starts.
    Defaults::standard().setValue(QStringLiteral("statsExpanded"), true);
    SystemSnapshot snapshot = busyMachine();
    auto view = shown(snapshot, history(40));
    EXPECT_TRUE(view->isExpanded());
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("readout.swap"))->isVisible());
    EXPECT_EQ(text(*view, "readout.ramValue")->text(), QStringLiteral("7.3 GB / 32 GB"));
    EXPECT_EQ(text(*view, "readout.diskValue")->text(), QStringLiteral("412 GB / 994 GB"));
    EXPECT_EQ(text(*view, "readout.temp")->text(), QStringLiteral("58°C"));
    EXPECT_EQ(text(*view, "readout.load")->text(), QStringLiteral("3.27"));
    EXPECT_EQ(text(*view, "readout.net")->text(), QStringLiteral("2.5 MB/s"));
    EXPECT_EQ(text(*view, "readout.netUp")->text(), QStringLiteral("84 KB/s"));
    EXPECT_EQ(text(*view, "readout.uptime")->text(), QStringLiteral("3d 4h"));
    EXPECT_EQ(text(*view, "readout.appUse")->text(), QStringLiteral("3% · 412 MB"));
    EXPECT_FALSE(text(*view, "readout.headerTemperature")->isVisible()) << "the full header shows no temperature";
    saveWidgetPictures(*view, QStringLiteral("system-stats-full"));

    // No swap: no SWAP row. No battery: "Power" and "AC".
    snapshot.swapTotal = 0;
    snapshot.swapUsed = 0;
    // The same view is fed again, so a row that was showing has to disappear, not merely be absent
    // from a new view.
    view->showReadings(snapshot, {});
    EXPECT_FALSE(view->findChild<QWidget*>(QStringLiteral("readout.swap"))->isVisible());
    EXPECT_EQ(text(*view, "readout.powerLabel")->text(), QStringLiteral("Power"));
    EXPECT_EQ(text(*view, "readout.power")->text(), QStringLiteral("AC"));

    // 72 minutes read as 1h12. At the same 19%, charging drops both the remaining time and the red
    // warning colour.
    const std::tuple<bool, const char*, const char*, StatsColor> batteries[] = {
        { false, "Battery", "19% · 1h12", StatsColor::red },
        { true, "Charging", "19%", StatsColor::secondary },
    };
    for (const auto& [charging, label, value, color] : batteries) {
        snapshot.batteryLevel = 0.19;
        snapshot.batteryCharging = charging;
        // Set for the charging case too, so the missing time there is a choice of the view and not
        // a lack of data.
        snapshot.batteryMinutesRemaining = 72;
        view->showReadings(snapshot, {});
        EXPECT_EQ(text(*view, "readout.powerLabel")->text(), QString::fromUtf8(label));
        EXPECT_EQ(text(*view, "readout.power")->text(), QString::fromUtf8(value));
        EXPECT_EQ(text(*view, "readout.power")->color(), color);
    }
    // An unknown temperature is a dash.
    snapshot.temperature.reset();
    view->showReadings(snapshot, {});
    EXPECT_EQ(text(*view, "readout.temp")->text(), QStringLiteral("—"));
}

TEST_F(SystemStatsViewTest, TheThermalStateColoursTheTemperatureAndTheFooter)
{
    using Thermal = MacLoadPolicy::Thermal;
    // The last two columns are the footer's end in the compact and the full form. A thermal word
    // takes that place in both. Without one the compact form shows the load, and the full form
    // leaves it empty, having a load reading of its own. The colour comes from the state in the
    // first case and from the 90 °C in the second.
    const std::tuple<Thermal, double, StatsColor, const char*, const char*> cases[] = {
        { Thermal::fair, 50, StatsColor::yellow, "warm", "warm" },
        { Thermal::nominal, 90, StatsColor::red, "load 3.27", "" },
    };
    for (const auto& [state, celsius, color, compactEnd, fullEnd] : cases) {
        SystemSnapshot snapshot = busyMachine();
        snapshot.thermalState = state;
        snapshot.temperature = celsius;
        auto view = shown(snapshot, {});
        // The click below toggles, so a view that began expanded would be folded by it.
        ASSERT_FALSE(view->isExpanded());
        EXPECT_TRUE(text(*view, "readout.headerTemperature")->isVisible());
        EXPECT_EQ(text(*view, "readout.headerTemperature")->text(), QString::asprintf("%.0f°C", celsius));
        EXPECT_EQ(text(*view, "readout.headerTemperature")->color(), color);
        EXPECT_EQ(text(*view, "readout.footerEnd")->text(), QString::fromUtf8(compactEnd));
        QTest::mouseClick(view->header(), Qt::LeftButton, {}, QPoint(view->header()->width() / 2, 4));
        ASSERT_TRUE(view->isExpanded());
        // No new readings were handed over since the click: the switch itself has to carry texts
        // and colours into the other form.
        EXPECT_EQ(text(*view, "readout.temp")->color(), color);
        EXPECT_EQ(text(*view, "readout.footerEnd")->text(), QString::fromUtf8(fullEnd));
        if (state == Thermal::fair)
            EXPECT_EQ(text(*view, "readout.footerEnd")->color(), StatsColor::yellow);
        // The click stored the full form. Left there, the next round would open expanded and stop
        // at the check for the compact form.
        clearStandardDefaults();
    }
}

TEST_F(SystemStatsViewTest, TheChosenFormIsKeptForTheNextReadout)
{
    auto view = shown(busyMachine(), history(12));
    EXPECT_FALSE(view->isExpanded());
    EXPECT_FALSE(view->findChild<QWidget*>(QStringLiteral("readout.disk"))->isVisible());
    saveWidgetPictures(*view, QStringLiteral("system-stats-compact"));
    // A click in the header's empty middle switches the form.
    QTest::mouseClick(view->header(), Qt::LeftButton, {}, QPoint(view->header()->width() / 2, 4));
    EXPECT_TRUE(view->isExpanded());
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("readout.disk"))->isVisible());
    // With the first view gone, the next one can learn the form only from what was stored.
    view.reset();
    // Written to the file, where the next launch reads it.
    Defaults::standard().sync();
    // A separately built object for the app's identifier reads the value back, so the check does
    // not lean on the instance that wrote it. The sync has to come first.
    EXPECT_TRUE(Defaults(AppPaths::bundleID()).boolValue(QStringLiteral("statsExpanded")));
    auto next = shown(busyMachine(), {});
    EXPECT_TRUE(next->isExpanded());
    EXPECT_TRUE(next->findChild<QWidget*>(QStringLiteral("readout.disk"))->isVisible());
}

// A click eases the height to the other form in 0.16 s; the folding rows stay until it has closed.
TEST_F(SystemStatsViewTest, SwitchingTheFormEasesTheHeight)
{
    // The effects switch is shared by the whole application and decides whether the form is
    // animated. It is remembered here, turned on for the test and put back at the end.
    const bool effects = QApplication::isEffectEnabled(Qt::UI_General);
    QApplication::setEffectEnabled(Qt::UI_General, true);
    auto view = shown(busyMachine(), history(12));
    ASSERT_FALSE(view->isExpanded());
    const int compact = view->height();
    auto* motion = view->findChild<QVariantAnimation*>(QStringLiteral("readout.formMotion"));
    ASSERT_TRUE(motion);
    EXPECT_EQ(motion->duration(), 160);
    QWidget* disk = view->findChild<QWidget*>(QStringLiteral("readout.disk"));

    QTest::mouseClick(view->header(), Qt::LeftButton, {}, QPoint(view->header()->width() / 2, 4));
    // Looked at right after the click and before any waiting, so the height has not moved yet
    // although the rows are already visible.
    ASSERT_EQ(motion->state(), QAbstractAnimation::Running);
    EXPECT_EQ(view->height(), compact) << "it starts at the compact height";
    EXPECT_TRUE(disk->isVisible());
    ASSERT_TRUE(waitUntil([&] { return motion->state() == QAbstractAnimation::Stopped; }));
    const int full = view->height();
    EXPECT_GT(full, compact);
    // The eased height has to end on what the layout asks for, or the last row would be cut off or
    // followed by a gap.
    EXPECT_EQ(full, view->sizeHint().height());

    QTest::mouseClick(view->header(), Qt::LeftButton, {}, QPoint(view->header()->width() / 2, 4));
    ASSERT_EQ(motion->state(), QAbstractAnimation::Running);
    EXPECT_TRUE(disk->isVisible()) << "still in view while the height closes";
    ASSERT_TRUE(waitUntil([&] { return motion->state() == QAbstractAnimation::Stopped; }));
    EXPECT_FALSE(disk->isVisible());
    // The height is waited for, not compared at once, because it may settle only after the
    // animation has stopped.
    EXPECT_TRUE(waitUntil([&] { return view->height() == compact; }));

    // With motion reduced the form switches at once.
    QApplication::setEffectEnabled(Qt::UI_General, false);
    QTest::mouseClick(view->header(), Qt::LeftButton, {}, QPoint(view->header()->width() / 2, 4));
    // The same view obeys the changed switch, so the setting is consulted at the click and not
    // just when the view is built.
    EXPECT_EQ(motion->state(), QAbstractAnimation::Stopped);
    EXPECT_TRUE(disk->isVisible());
    QApplication::setEffectEnabled(Qt::UI_General, effects);
}

TEST_F(SystemStatsViewTest, TheSameReadingsRepaintNothing)
{
    auto view = shown(busyMachine(), history(40));
    // Paints still pending from showing the window have to be done before counting starts, or they
    // would be blamed on the second call.
    QApplication::processEvents();
    // Declared after the view and so destroyed first. Qt drops an event filter when its object
    // goes, so the view never calls a dead counter.
    PaintCounter counter;
    view->installEventFilter(&counter);
    // A filter sees only the events of the object it is installed on, so each descendant needs its
    // own.
    for (QWidget* child : view->findChildren<QWidget*>())
        child->installEventFilter(&counter);
    view->showReadings(busyMachine(), history(40));
    // An update request only queues a paint. Without running the events here the count would be
    // zero whatever the view had asked for.
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    SystemSnapshot next = busyMachine();
    next.cpuUsage = 0.43;
    view->showReadings(next, history(40));
    // Paints at once, without the event loop. A count above zero shows that the filter does see
    // paints, which gives the zero above its meaning.
    view->repaint();
    EXPECT_GT(counter.paints, 0);
}
