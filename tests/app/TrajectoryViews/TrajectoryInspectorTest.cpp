/*
 * Checks what the inspector shows for the selected event of a store: nothing but an invitation,
 * the summary rows, or one of the text tabs. Each test writes a transcript, waits for the store to
 * read it and creates the inspector on that store. Selection goes through the store, not the
 * widget, and the detail arrives with a signal, so select() has to finish before anything is read
 * from the inspector. The inspector is a local of the test body and is gone before TearDown drops
 * its store.
 */
#include "app/Views/Trajectory/TrajectoryInspector.h"
#include "app/Style/SystemStyle.h"
#include "tests/app/TrajectoryViews/TrajectoryFixture.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class TrajectoryInspectorTest : public TrajectoryFixture {
protected:
    // Selects the event and waits until its detail is shown.
    static void select(TrajectoryStore& store, TrajectoryInspector& inspector, const QString& id)
    {
        // The spy is created before the selection changes, because the signal may come during the
        // setter. The count covers that case, and wait() covers a detail that arrives later.
        QSignalSpy shown(&inspector, &TrajectoryInspector::detailShown);
        store.setSelectedEventID(id);
        ASSERT_TRUE(shown.count() > 0 || shown.wait(15000)) << qPrintable(id);
    }

    static QString value(const TrajectoryInspector& inspector, const QString& label)
    {
        // The first row with the label wins. A missing row gives "(none)", which a failed check
        // can tell from a row with an empty value.
        for (const auto& row : inspector.summaryRows())
            if (row.label == label)
                return row.value;
        return "(none)";
    }
    static QStringList labels(const TrajectoryInspector& inspector)
    {
        QStringList out;
        for (const auto& row : inspector.summaryRows())
            out << row.label;
        return out;
    }
};

} // namespace

TEST_F(TrajectoryInspectorTest, WithoutASelectionOnlyTheInvitationShows)
{
    write("s", session());
    TrajectoryStore& store = open();
    // The session is loaded but no event is selected, which is the state under test.
    ASSERT_TRUE(loaded(store, "s", 15));
    TrajectoryInspector inspector(store, TintColor::purple);
    inspector.resize(340, 500);
    inspector.show();
    EXPECT_TRUE(inspector.emptyState()->isVisible());
    EXPECT_FALSE(inspector.tabButton(TrajectoryInspector::Tab::summary)->isVisible());
    // Collecting every visible label, rather than checking one, also proves that no header or
    // summary text is left showing.
    const QStringList texts = [&] {
        QStringList out;
        for (QLabel* label : inspector.findChildren<QLabel*>())
            if (label->isVisible())
                out << label->text();
        return out;
    }();
    EXPECT_EQ(texts, QStringList { "Select an event" });
    saveWidgetPictures(inspector, "trajectory-inspector-empty");
}

TEST_F(TrajectoryInspectorTest, TheSummaryShowsTheEventsFieldsAndTheTabsItsTexts)
{
    write("s", session());
    TrajectoryStore& store = open();
    ASSERT_TRUE(loaded(store, "s", 15));
    TrajectoryInspector inspector(store, TintColor::purple);
    inspector.resize(340, 520);
    inspector.show();

    select(store, inspector, "s0");
    EXPECT_EQ(inspector.headerText(), "Setup");

    // A prompt: source, status and start, then its preview.
    select(store, inspector, "u1");
    EXPECT_EQ(labels(inspector), (QStringList { "Source", "Status", "Started", "Duration" }));
    EXPECT_EQ(value(inspector, "Source"), "USER");
    EXPECT_EQ(value(inspector, "Status"), "Complete");
    // Rows are addressed by position here; the label list above fixes Status at index 1 for a
    // prompt.
    EXPECT_EQ(inspector.summaryRows()[1].color, systemColor(TintColor::green, inspector.palette()));
    // The transcript holds UTC and the inspector shows local time, so the expected text is
    // converted too and the test passes in any time zone.
    EXPECT_EQ(value(inspector, "Started"),
              QLocale().toString(QDateTime(QDate(2026, 3, 4), QTime(15, 22, 1, 200), Qt::UTC).toLocalTime(),
                                 QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    // A duration runs to the next event: t1 at 2400 less u1 at 1200 gives 1.2 s.
    EXPECT_EQ(value(inspector, "Duration"), "1.2 s");

    // A reply with usage.
    select(store, inspector, "a1#0");
    // Ids of events from a content list end in "#0", while prompts and system records use the bare
    // uuid.
    EXPECT_EQ(inspector.headerText(), "Turn 1 · Step 9");
    EXPECT_EQ(value(inspector, "Model"), "claude-opus-4-5");
    EXPECT_EQ(value(inspector, "Output tokens"), "200");
    // The sum of all input: 10 fresh tokens, 5000 read from the cache and 300 written to it.
    EXPECT_EQ(value(inspector, "Context sent"), "5310");
    EXPECT_EQ(value(inspector, "Cache read"), "5000");

    select(store, inspector, "c3#0");
    EXPECT_EQ(inspector.headerText(), "Turn 1 · Step 7 Edit");

    // A failed result: "Failed" in red, and its Result tab in red.
    select(store, inspector, "r2#0");
    EXPECT_EQ(value(inspector, "Status"), "Failed");
    // A result has its status colour at index 2, one row further down than a prompt.
    EXPECT_EQ(inspector.summaryRows()[2].color, systemColor(TintColor::red, inspector.palette()));
    QTest::mouseClick(inspector.tabButton(TrajectoryInspector::Tab::result), Qt::LeftButton);
    EXPECT_EQ(inspector.tab(), TrajectoryInspector::Tab::result);
    EXPECT_EQ(inspector.textView()->toPlainText(), "FAIL src/LoginForm.test.tsx: expected button to be enabled");
    EXPECT_EQ(inspector.textView()->palette().color(QPalette::Text), systemColor(TintColor::red, inspector.palette()));
    saveWidgetPictures(inspector, "trajectory-inspector-failed-result");

    // The open tab stays across selections; a prompt has no result.
    select(store, inspector, "u2");
    EXPECT_EQ(inspector.tab(), TrajectoryInspector::Tab::result);
    EXPECT_TRUE(inspector.emptyTextLabel()->isVisible());
    EXPECT_EQ(inspector.emptyTextLabel()->text(), "No result recorded.");
    QTest::mouseClick(inspector.tabButton(TrajectoryInspector::Tab::payload), Qt::LeftButton);
    EXPECT_EQ(inspector.textView()->toPlainText(), "Run the whole suite");
    QTest::mouseClick(inspector.tabButton(TrajectoryInspector::Tab::raw), Qt::LeftButton);
    // The keys come in the order of the file. A record parsed and written again by QJsonObject
    // would have them sorted, with "cwd" first, so this shows the line is kept as it was read.
    EXPECT_TRUE(inspector.textView()->toPlainText().startsWith(R"({"type":"user","uuid":"u2")"));

    QTest::mouseClick(inspector.tabButton(TrajectoryInspector::Tab::summary), Qt::LeftButton);
    select(store, inspector, "c1#0");
    saveWidgetPictures(inspector, "trajectory-inspector-summary");
}

TEST_F(TrajectoryInspectorTest, LongTextsAreCutForLayoutAndCopiedWhole)
{
    // The two lengths sit on both sides of the limit: 100000 characters are shown whole, and
    // 100001 leave exactly one over.
    const QString exact(100000, QLatin1Char('x'));
    const QString longer(100001, QLatin1Char('y'));
    write("big", prompt("u1", 0, "Print a lot") + call("c1", 100, "toolu_1", "Bash", R"({"command":"yes"})")
                     + result("r1", 200, "toolu_1", exact) + call("c2", 300, "toolu_2", "Bash", R"({"command":"yes"})")
                     + result("r2", 400, "toolu_2", longer));
    TrajectoryStore& store = open();
    ASSERT_TRUE(loaded(store, "big", 5));
    TrajectoryInspector inspector(store, TintColor::blue);
    inspector.resize(340, 400);
    inspector.show();
    // The tab is opened once, before the selections, and both results are then read in it.
    inspector.setTab(TrajectoryInspector::Tab::result);

    select(store, inspector, "r1#0");
    EXPECT_EQ(inspector.textView()->toPlainText().size(), 100000);
    EXPECT_FALSE(inspector.moreLabel()->isVisible());

    select(store, inspector, "r2#0");
    EXPECT_EQ(inspector.textView()->toPlainText().size(), 100000);
    ASSERT_TRUE(inspector.moreLabel()->isVisible());
    EXPECT_EQ(inspector.moreLabel()->text(), "… 1 more characters — copy to see all");
    ASSERT_TRUE(inspector.copyButton()->isVisible());
    QTest::mouseClick(inspector.copyButton(), Qt::LeftButton);
    // The copy comes from the full text and not from the view, which holds one character less.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), longer);
}
