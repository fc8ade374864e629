/*
 * Drives the whole trajectory tab as a user would, with clicks, keys and drags, and checks that
 * the store, the log, the timeline, the inspector and the stored settings agree. Filters and the
 * search live in the store, so the tests change them through a control and read the effect from
 * the store and the timeline. The scale, the inspector's width and its visibility live in
 * Defaults, which outlast a tab; SetUp therefore clears them before each test. Some effects come
 * only after events are processed, and there the tests wait or run the event loop before they
 * measure.
 */
#include "app/Views/Trajectory/TrajectoryTabView.h"
#include "core/Foundation/Defaults.h"
#include "app/Views/Trajectory/SourceTag.h"
#include "app/Views/Trajectory/TrajectoryButtons.h"
#include "app/Views/Trajectory/TrajectoryInspector.h"
#include "app/Views/Trajectory/TrajectoryLog.h"
#include "app/Widgets/ResizeHandle.h"
#include "app/Widgets/SegmentedControl.h"
#include "tests/app/TrajectoryViews/TrajectoryFixture.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

using namespace mirovanti;
using namespace mirovanti::test;
using Source = TrajectoryEvent::Source;

namespace {

class TrajectoryTabTest : public TrajectoryFixture {
protected:
    void SetUp() override
    {
        // Several tests leave a changed scale, width or switch behind. Without this reset the
        // result of a test would depend on which ones ran before it.
        for (const char* key : { "trajectoryScale", "trajectoryInspectorWidth", "trajectoryShowsInspector" })
            Defaults::standard().remove(QString::fromLatin1(key));
    }

    static QStringList visibleTexts(QWidget& widget)
    {
        // Finds labels at any depth, hidden parents included in the check, since isVisible() is
        // false for a child of a hidden widget. Other widgets that draw text are not covered.
        QStringList out;
        for (QLabel* label : widget.findChildren<QLabel*>())
            if (label->isVisible())
                out << label->text();
        return out;
    }

    // Sends press, move and release straight to the handle, so the drag is over when this returns.
    // A negative dx moves left and widens the inspector.
    static void drag(QWidget* handle, double dx)
    {
        const QPointF at(5, 100);
        // The global point is taken once, before the press. The handle may move with the layout
        // during the drag, but the pointer's travel on the screen stays exactly dx.
        const QPointF globalAt = handle->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, globalAt, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &press);
        // A move names no button that caused it but reports the left one as held; the release
        // below is the reverse.
        QMouseEvent move(QEvent::MouseMove, at + QPointF(dx, 0), globalAt + QPointF(dx, 0), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, at + QPointF(dx, 0), globalAt + QPointF(dx, 0), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &release);
    }
};

} // namespace

TEST_F(TrajectoryTabTest, WithoutASessionOnlyTheEmptyStateShows)
{
    TrajectoryStore& store = open();
    // There is no transcript to wait for by id and count, so the end of loading is all that can be
    // checked.
    ASSERT_TRUE(waitUntil([&] { return !store.isLoading(); }));
    TrajectoryTabView tab(&store, TintColor::purple);
    tab.resize(900, 500);
    tab.show();
    EXPECT_TRUE(tab.emptyState()->isVisible());
    EXPECT_FALSE(tab.body()->isVisible());
    EXPECT_EQ(visibleTexts(tab), (QStringList { "Nothing recorded yet",
                                                "Send a turn — the trajectory follows the session as it is written." }));
    saveWidgetPictures(tab, "trajectory-tab-empty");

    // A project on a server has no store here: the same empty state.
    TrajectoryTabView remote(nullptr, TintColor::purple);
    remote.resize(600, 400);
    remote.show();
    EXPECT_TRUE(remote.emptyState()->isVisible());

    // The session arrives: the tab shows it.
    write("late", session());
    // The same tab is kept to show that it follows the store. loaded() also proves that the new
    // session was selected without a click.
    store.refreshSessions();
    ASSERT_TRUE(loaded(store, "late", 15));
    EXPECT_FALSE(tab.emptyState()->isVisible());
    EXPECT_TRUE(tab.body()->isVisible());
}

TEST_F(TrajectoryTabTest, TheControlBarFiltersSearchesAndCounts)
{
    // Adds a sixteenth event of a kind that is hidden by default, one second after the last reply.
    write("s", session() + line(R"({"type":"mode","uuid":"m1","timestamp":")" + at(99000) + R"(","mode":"plan"})"));
    TrajectoryStore& store = open();
    ASSERT_TRUE(loaded(store, "s", 16));
    TrajectoryTabView tab(&store, TintColor::purple);
    tab.resize(1100, 600);
    tab.show();

    // Defaults: the calls scale and the inspector shown.
    EXPECT_EQ(tab.scalePicker()->currentIndex(), int(TrajectoryScale::calls));
    EXPECT_EQ(TrajectoryTabView::storedScale(), TrajectoryScale::calls);
    EXPECT_TRUE(tab.inspector()->isVisible());
    EXPECT_TRUE(tab.inspectorSwitch()->isChecked());
    EXPECT_EQ(tab.inspector()->width(), 340);
    // Two prompts still make three dividers, because the setup record before the first prompt has
    // a group of its own.
    EXPECT_EQ(tab.log()->logModel().rowCount(), 15 + 3) << "bookkeeping hidden, three turn dividers";
    EXPECT_EQ(tab.timeline()->blocks().size(), 15u);
    // The clock runs from s0 at 0 to the hidden mode record at 99000 ms, which is 1m 39s; without
    // that record it would be 1m 38s. The tokens are three replies of 200, the subagent's
    // included.
    EXPECT_EQ(tab.statTexts(), (QStringList { "Wall clock: 1m 39s", "Tool calls: 4", "Output tokens: 600" }));

    // A toggle hides its source everywhere; clicked again it shows it.
    SourceToggle* tools = tab.sourceToggles()[5];
    ASSERT_EQ(tools->source(), Source::tool);
    EXPECT_EQ(tools->toolTip(), "Hide TOOL rows");
    QTest::mouseClick(tools, Qt::LeftButton);
    EXPECT_TRUE(store.hiddenSources().contains(Source::tool));
    EXPECT_FALSE(tools->isChecked());
    EXPECT_EQ(tools->toolTip(), "Show TOOL rows");
    // Only the four calls go, 15 - 4 = 11. Their results have another source and stay.
    EXPECT_EQ(tab.timeline()->blocks().size(), 11u);
    EXPECT_EQ(tab.statTexts()[1], "Tool calls: 4") << "totals cover every event";
    QTest::mouseClick(tools, Qt::LeftButton);
    EXPECT_TRUE(store.hiddenSources().empty());

    // The bookkeeping switch shows the mode record.
    EXPECT_EQ(tab.bookkeepingSwitch()->toolTip(), "Show bookkeeping rows");
    QTest::mouseClick(tab.bookkeepingSwitch(), Qt::LeftButton);
    EXPECT_TRUE(store.showsChatter());
    EXPECT_EQ(tab.bookkeepingSwitch()->toolTip(), "Hide bookkeeping rows");
    EXPECT_EQ(tab.timeline()->blocks().size(), 16u);
    QTest::mouseClick(tab.bookkeepingSwitch(), Qt::LeftButton);

    // Typing searches; the clear button empties the search.
    EXPECT_FALSE(tab.clearSearchButton()->isVisible());
    QTest::keyClicks(tab.searchField(), "npm test");
    EXPECT_EQ(store.search(), "npm test");
    EXPECT_TRUE(tab.clearSearchButton()->isVisible());
    // The hits are the inputs of c2, "npm test -- LoginForm", and c4, "npm test".
    EXPECT_EQ(tab.timeline()->blocks().size(), 2u);
    QStringList exports;
    for (const QAction* action : tab.exportMenu()->actions())
        exports << action->text();
    EXPECT_EQ(exports, (QStringList {"Copy Visible Rows as Markdown", "Show Transcript in File Manager"}));
    // Emptied first so that text left by an earlier copy cannot satisfy the check.
    QApplication::clipboard()->clear();
    tab.exportMenu()->actions()[0]->trigger();
    // The export follows the search: it has the two matching calls under their turns, and no
    // heading for the setup group, which has no visible row.
    EXPECT_EQ(QApplication::clipboard()->text(),
              "# s\n\n\n## Turn 1\n- **TOOL** `Bash` — {\"command\":\"npm test -- LoginForm\"}\n\n## Turn 2\n"
              "- **TOOL** `Bash` — {\"command\":\"npm test\"}");
    QTest::mouseClick(tab.clearSearchButton(), Qt::LeftButton);
    EXPECT_EQ(store.search(), "");
    EXPECT_EQ(tab.searchField()->text(), "");

    // The scale picker is stored by its raw value.
    QTest::mouseClick(tab.scalePicker(), Qt::LeftButton, {}, tab.scalePicker()->segmentRect(1).center().toPoint());
    EXPECT_EQ(Defaults::standard().storedString("trajectoryScale"), "turns");
    EXPECT_EQ(TrajectoryTabView::storedScale(), TrajectoryScale::turns);

    // The inspector switch hides the inspector and remembers it.
    QTest::mouseClick(tab.inspectorSwitch(), Qt::LeftButton);
    EXPECT_FALSE(tab.inspector()->isVisible());
    EXPECT_EQ(tab.inspectorSwitch()->toolTip(), "Show inspector");
    EXPECT_EQ(Defaults::standard().storedBool("trajectoryShowsInspector"), false);
}

TEST_F(TrajectoryTabTest, RowsShowADurationFromFiftyMilliseconds)
{
    // The gaps are 49 and 50 ms, one on each side of the limit, so the first row has no badge and
    // the second has one.
    write("d", prompt("u1", 0, "One") + prompt("u2", 49, "Two") + prompt("u3", 99, "Three"));
    TrajectoryStore& store = open();
    ASSERT_TRUE(loaded(store, "d", 3));
    const std::vector<TrajectoryEvent>& events = store.events();
    EXPECT_EQ(TrajectoryLogDelegate::durationBadge(events[0]), "");
    EXPECT_EQ(TrajectoryLogDelegate::durationBadge(events[1]), "50 ms");
    EXPECT_EQ(TrajectoryLogDelegate::durationBadge(events[2]), "") << "the last event has no duration";
}

TEST_F(TrajectoryTabTest, TheInspectorsHandleClampsAndStoresItsWidth)
{
    write("s", session());
    TrajectoryStore& store = open();
    ASSERT_TRUE(loaded(store, "s", 15));
    TrajectoryTabView tab(&store, TintColor::purple);
    // Wide enough for the inspector's largest width beside the log, so the limits met below are
    // the inspector's own and not a lack of room.
    tab.resize(1400, 600);
    tab.show();
    drag(tab.inspectorHandle(), -40);
    // The default of 340 plus the 40 dragged to the left.
    EXPECT_EQ(tab.inspector()->width(), 380);
    EXPECT_EQ(Defaults::standard().storedDouble("trajectoryInspectorWidth"), 380);
    // Would give 380 + 2000 = 2380, but the width stops at 620; the drag back stops at 260. What
    // is stored is the clamped width, not the one asked for.
    drag(tab.inspectorHandle(), -2000);
    EXPECT_EQ(tab.inspector()->width(), 620);
    EXPECT_EQ(Defaults::standard().storedDouble("trajectoryInspectorWidth"), 620);
    drag(tab.inspectorHandle(), 2000);
    EXPECT_EQ(tab.inspector()->width(), 260);
    EXPECT_EQ(Defaults::standard().storedDouble("trajectoryInspectorWidth"), 260);
    // A stored width out of range is read clamped.
    Defaults::standard().setValue("trajectoryInspectorWidth", 5000.0);
    EXPECT_EQ(TrajectoryTabView::storedInspectorWidth(), 620);
}

TEST_F(TrajectoryTabTest, ATimelineClickCentresItsRowWhileTheFirstShowingDoesNotScroll)
{
    // A long session: the log scrolls.
    QByteArray lines = prompt("u1", 0, "Walk the tree");
    // The calls are 100 ms apart, from c0 at 100 to c119 at 12000. With the prompt they make 121
    // events.
    for (int i = 0; i < 120; ++i)
        lines += call(QStringLiteral("c%1").arg(i), 100 + i * 100, QStringLiteral("toolu_%1").arg(i), "Read",
                      QStringLiteral(R"({"file_path":"src/file%1.ts"})").arg(i));
    write("long", lines);
    TrajectoryStore& store = open();
    ASSERT_TRUE(loaded(store, "long", 121));
    // Selected before the tab exists, so the tab meets the selection while it is being built and
    // not as a change.
    store.setSelectedEventID("c100#0");

    TrajectoryTabView tab(&store, TintColor::purple);
    tab.resize(1000, 500);
    tab.show();
    // Lets queued work run first; a scroll that came late would otherwise be missed by the check.
    QApplication::processEvents();
    EXPECT_EQ(tab.log()->verticalScrollBar()->value(), 0) << "an existing selection does not scroll";

    // A click near the right end of the tools lane picks the last call.
    TrajectoryTimeline* timeline = tab.timeline();
    const QRectF area = timeline->drawingArea();
    QTest::mouseClick(timeline, Qt::LeftButton, {}, (area.topLeft() + QPointF(area.width() - 1, 28)).toPoint());
    EXPECT_EQ(store.selectedEventID(), "c119#0");
    const QRect viewport = tab.log()->viewport()->rect();
    // The last row has nothing below it and cannot reach the middle, so the test asks for a fully
    // visible row and a scroll bar at its end.
    ASSERT_TRUE(waitUntil([&] {
        const QRect row = tab.log()->rowRect("c119#0");
        return viewport.contains(row) && tab.log()->verticalScrollBar()->value() == tab.log()->verticalScrollBar()->maximum();
    })) << "the last row is as near the centre as the end allows";

    // A click in the middle of the strip centres its row.
    QTest::mouseClick(timeline, Qt::LeftButton, {}, (area.topLeft() + QPointF(area.width() / 2, 28)).toPoint());
    // Which call lies under the middle depends on the drawing, so its id is read back from the
    // store. The copy stays fixed while the wait below runs.
    const QString picked = *store.selectedEventID();
    ASSERT_TRUE(waitUntil([&] {
        // One pixel of difference is allowed for rounding when the heights are odd or even.
        return std::abs(tab.log()->rowRect(picked).center().y() - viewport.center().y()) <= 1;
    })) << qPrintable(picked);

    // A click on a row selects it.
    const QRect row = tab.log()->rowRect("c60#0");
    ASSERT_TRUE(viewport.contains(row));
    QTest::mouseClick(tab.log()->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(store.selectedEventID(), "c60#0");
}

TEST_F(TrajectoryTabTest, PicturesOfASession)
{
    write("4c1e2a9b-77aa-4000-8000-000000000001", session());
    TrajectoryStore& store = open();
    ASSERT_TRUE(loaded(store, "4c1e2a9b-77aa-4000-8000-000000000001", 15));
    store.setSelectedEventID("r2#0");
    TrajectoryTabView tab(&store, TintColor::purple);
    tab.resize(1240, 560);
    tab.show();
    // The inspector fills in after the tab is shown. Waiting for its rows keeps a half-empty
    // inspector out of the picture.
    ASSERT_TRUE(waitUntil([&] { return tab.inspector()->summaryRows().size() > 3; }));
    saveWidgetPictures(tab, "trajectory-tab-wide");
    tab.resize(760, 480);
    QTest::mouseClick(tab.inspectorSwitch(), Qt::LeftButton);
    saveWidgetPictures(tab, "trajectory-tab-narrow");
}

TEST_F(TrajectoryTabTest, TheControlBarKeepsEveryControlWithinANarrowTab)
{
    write("4c1e2a9b-77aa-4000-8000-000000000001", session());
    TrajectoryStore& store = open();
    ASSERT_TRUE(loaded(store, "4c1e2a9b-77aa-4000-8000-000000000001", 15));
    TrajectoryTabView tab(&store, TintColor::purple);
    tab.resize(1000, 480);
    tab.show();
    // The log keeps 320 points and the inspector at least 260: a narrow tab shows the log alone.
    QTest::mouseClick(tab.inspectorSwitch(), Qt::LeftButton);
    ASSERT_TRUE(tab.inspector()->isHidden());
    for (const int width : {1000, 760, 600, 560, 480, 420}) {
        tab.resize(width, 480);
        // Applies the new layout before any position or size is read.
        QApplication::processEvents();
        // Qt does not let a window shrink below the minimum of its layout. A larger width here
        // would mean that the controls ask for more room than the tab has, and the checks below
        // would pass for the wrong size.
        EXPECT_EQ(tab.width(), width) << "the tab takes the width it is given";
        std::vector<QWidget*> controls {tab.scalePicker(), tab.bookkeepingSwitch(), tab.searchField(),
                                        tab.exportButton(), tab.inspectorSwitch()};
        controls.insert(controls.end(), tab.sourceToggles().begin(), tab.sourceToggles().end());
        for (QWidget* control : controls) {
            // Controls may sit inside nested containers, so their corner is mapped to the tab
            // before it is compared with the tab's rectangle.
            const QRect within(control->mapTo(&tab, QPoint(0, 0)), control->size());
            EXPECT_TRUE(tab.rect().contains(within)) << width << " " << control->metaObject()->className() << " at "
                                                     << within.x() << "+" << within.width();
            // Fitting inside the tab is not enough, since a control pressed to a few pixels would
            // fit too; each must keep the width it asks for.
            EXPECT_GE(control->width(), control->sizeHint().width())
                << width << " " << control->metaObject()->className() << ": squeezed";
        }
    }
    for (const int width : {560, 420}) {
        tab.resize(width, 480);
        QApplication::processEvents();
        saveWidgetPictures(tab, QStringLiteral("trajectory-tab-%1").arg(width));
    }
}
