// The marks on tasks a meeting's agent added: the fill that flashes once and
// settles, the chip and what it reads, and the tasks card handing them on.
#include "app/Store/ProjectStore.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Brand.h"
#include "app/Tasks/TaskStore.h"
#include "app/Views/Meet/MeetTaskMarks.h"
#include "app/Views/TaskPane/HarnessTasksPanel.h"
#include "app/Views/TaskViews/TaskListView.h"
#include "tests/app/Meet/MeetFixture.h"

#include <QImage>
#include <QPainter>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Elapsed seconds and the reduced motion flag go in and an opacity comes out, so the curve is
// checked without a widget or a real wait. It holds 0.14 up to 0.4 s, falls until 2.0 s and then
// stays at 0.049.
TEST(MeetTaskHighlightFillTest, TheFillFlashesThenSettles)
{
    EXPECT_DOUBLE_EQ(MeetTaskHighlightFill::opacity(0, false), 0.14);
    EXPECT_DOUBLE_EQ(MeetTaskHighlightFill::opacity(0.4, false), 0.14) << "the fade starts after 0.4 s";
    // 1.2 s is 0.8 s into the 1.6 s fade, so half of it has passed. Only bounds are checked here
    // and at 1.6 s: the value must keep falling, but the easing may change without breaking the
    // test.
    const double midway = MeetTaskHighlightFill::opacity(1.2, false);
    EXPECT_LT(midway, 0.14);
    EXPECT_GT(midway, 0.049);
    EXPECT_LT(MeetTaskHighlightFill::opacity(1.6, false), midway);
    EXPECT_DOUBLE_EQ(MeetTaskHighlightFill::opacity(2.0, false), 0.049) << "over 1.6 s";
    EXPECT_DOUBLE_EQ(MeetTaskHighlightFill::opacity(30, false), 0.049);
    EXPECT_DOUBLE_EQ(MeetTaskHighlightFill::opacity(0, true), 0.049) << "reduced motion: settled from the first frame";
}

TEST(MeetAgentTaskChipTest, TheChipReadsWhoAddedTheTask)
{
    // Each pair is a label and the sentence read aloud for it. An agent's name is put into the
    // sentence, a label that already says "Added in Meet" is not wrapped a second time, and an
    // empty label falls back to "the agent".
    const std::pair<const char*, const char*> cases[] = {
        {"Gemini Live", "Added by Gemini Live in Meet"},
        {"Added in Meet", "Added in Meet"},
        {"", "Added by the agent in Meet"},
    };
    for (const auto& [label, read] : cases)
        EXPECT_EQ(MeetAgentTaskChip::accessibleText(QString::fromUtf8(label)), QString::fromUtf8(read)) << label;
    EXPECT_EQ(MeetAgentTaskChip::text(QString()), QStringLiteral("Meet"));

    // The chip's colour follows the appearance; its capsule is the accent at 15 %.
    for (const auto& [scheme, tone] : {std::pair {ColorScheme::dark, QColor(0x6E, 0xE7, 0xB7)},
             std::pair {ColorScheme::light, QColor(0x05, 0x96, 0x69)}}) {
        // The size depends on the text and may be fractional. toSize() rounds to the nearest
        // integer, so the two extra pixels keep the right and bottom edges from being cut off.
        const QSizeF size = MeetAgentTaskChip::size(QStringLiteral("Gemini Live"));
        QImage image(size.toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels. Clearing it makes every alpha value read below come
        // from the chip alone.
        image.fill(Qt::transparent);
        {
            // The inner scope ends the painter before any pixel of the image is read.
            QPainter painter(&image);
            MeetAgentTaskChip::paint(painter, {0, 0}, QStringLiteral("Gemini Live"), appPalette(scheme), 1);
        }
        // One nearly opaque pixel close to the tone is enough. The alpha limit of 230 shuts out
        // the capsule, which at 15 % has an alpha of about 38, and the margin of 16 per channel
        // allows for smoothed glyph edges.
        bool toneSeen = false;
        for (int x = 0; x < image.width() && !toneSeen; ++x)
            for (int y = 0; y < image.height() && !toneSeen; ++y) {
                const QColor pixel = image.pixelColor(x, y);
                toneSeen = pixel.alpha() >= 230 && std::abs(pixel.red() - tone.red()) < 16
                    && std::abs(pixel.green() - tone.green()) < 16 && std::abs(pixel.blue() - tone.blue()) < 16;
            }
        EXPECT_TRUE(toneSeen) << tone.name().toStdString();
        // Row 1 at the middle column lies just inside the capsule's top edge, away from its
        // rounded ends. The tolerance covers 8-bit rounding, where 15 % is stored as 38 of 255.
        const QColor capsule = image.pixelColor(int(size.width() / 2), 1);
        EXPECT_NEAR(capsule.alphaF(), 0.15, 0.02);
    }
}

class MeetTaskHighlightTest : public MeetFixture {
protected:
    // Builds and shows a fresh view over the store of the fixture's project. A second call
    // destroys the earlier view, so references to it or its rows must not be kept across calls.
    TaskListView& list()
    {
        view = std::make_unique<TaskListView>(TaskStore::store(project), TintColor::blue, false, TaskListView::Actions {});
        view->resize(520, 360);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }
    // Owned here so that it goes before the base fixture's members, since a derived class's
    // members are destroyed first.
    std::unique_ptr<TaskListView> view;
};

TEST_F(MeetTaskHighlightTest, AMarkedTaskFlashesOnceAndAStillListSettlesAtOnce)
{
    TaskStore& board = answeredStore(project);
    const QString first = *board.addTaskAnywhere(QStringLiteral("Ship the beta"));
    const QString second = *board.addTaskAnywhere(QStringLiteral("Write the notes"));
    TaskListView& shown = list();
    EXPECT_FALSE(shown.row(first)->meetFill().marked()) << "without a room nothing is marked";

    shown.setMeetHighlights({first}, QStringLiteral("Gemini Live"), false);
    // This reference is used again after the second setMeetHighlights call, so the test also
    // relies on that call keeping the existing row instead of building a new one.
    const MeetTaskHighlightFill& fill = shown.row(first)->meetFill();
    EXPECT_TRUE(fill.marked());
    EXPECT_TRUE(fill.fading());
    // Read straight after marking, inside the 0.4 s hold, so it is still the full flash. Running
    // the event loop before this check could let the fade begin.
    EXPECT_DOUBLE_EQ(fill.opacity(), 0.14);
    EXPECT_EQ(shown.row(first)->accessibleDescription(), QStringLiteral("Added by Gemini Live in Meet"));
    // The fade ends by itself after 2 s. The much longer limit only leaves room for a slow
    // machine.
    ASSERT_TRUE(waitUntil([&] { return !fill.fading(); }, 15000));
    EXPECT_DOUBLE_EQ(fill.opacity(), 0.049);

    // Another task marked: it flashes, the first stays settled.
    shown.setMeetHighlights({first, second}, QStringLiteral("Gemini Live"), false);
    // The first id was passed again with the second. A mark that is already known must not restart
    // its flash, or each newly added task would make the whole list blink.
    EXPECT_FALSE(fill.fading());
    EXPECT_DOUBLE_EQ(fill.opacity(), 0.049);
    EXPECT_TRUE(shown.row(second)->meetFill().fading());

    board.addTaskAnywhere(QStringLiteral("Third"));
    // The new task's id is taken from the end of the plan, so this relies on addTaskAnywhere
    // appending it. The last argument is now true, and a row marked that way starts at 0.049
    // without a fade.
    shown.setMeetHighlights({first, second, board.plan().allTasks().back().id}, QStringLiteral("Gemini Live"), true);
    const MeetTaskHighlightFill& still = shown.row(board.plan().allTasks().back().id)->meetFill();
    EXPECT_FALSE(still.fading());
    EXPECT_DOUBLE_EQ(still.opacity(), 0.049);
}

TEST_F(MeetTaskHighlightTest, TheTasksCardHandsTheMarksOnAndItsHeaderSaysAddedInMeet)
{
    ProjectStore store(dir.path() + QStringLiteral("/projects.json"));
    // The fixture's project is replaced by the one the store returns, before the task store is
    // fetched, so that the panel and the tasks belong to the same project.
    project = store.addProject(project.path, QStringLiteral("Demo"));
    TaskStore& board = answeredStore(project);
    const QString marked = *board.addTaskAnywhere(QStringLiteral("Ship the beta"));
    const QString plain = *board.addTaskAnywhere(QStringLiteral("Write the notes"));
    // The panel reads and writes both flags through lambdas that capture them by reference. They
    // are declared before the panel and so outlive it.
    bool expanded = true;
    bool wide = false;
    HarnessTasksPanel panel(store, project, {[&] { return expanded; }, [&](bool on) { expanded = on; }},
        {[&] { return wide; }, [&](bool on) { wide = on; }});
    panel.resize(380, 420);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ASSERT_NE(panel.listView(), nullptr);
    EXPECT_FALSE(panel.listView()->row(marked)->shown().meetHighlighted);

    panel.setMeetHighlights({marked}, QStringLiteral("Gemini Live"), true);
    EXPECT_TRUE(panel.listView()->row(marked)->shown().meetHighlighted);
    EXPECT_EQ(panel.listView()->row(marked)->shown().meetLabel, QStringLiteral("Gemini Live"));
    // Marks go by task id, so the neighbour in the same list has to stay plain.
    EXPECT_FALSE(panel.listView()->row(plain)->shown().meetHighlighted);

    QTest::mouseClick(panel.listView()->row(plain), Qt::LeftButton, {}, QPoint(120, 8));
    ASSERT_TRUE(waitUntil([&] { return panel.detailView() != nullptr; }));
    EXPECT_EQ(panel.meetChip(), nullptr) << "a task not marked";
    QTest::mouseClick(panel.backButton(), Qt::LeftButton);
    // After going back, the list may not be there or laid out yet. The row has to be visible and
    // wider than 120 pixels, because the click below lands at x = 120 and would miss a narrower
    // row.
    ASSERT_TRUE(waitUntil([&] {
        return panel.listView() && panel.listView()->row(marked) && panel.listView()->row(marked)->isVisible()
            && panel.listView()->row(marked)->width() > 120;
    }));
    QTest::mouseClick(panel.listView()->row(marked), Qt::LeftButton, {}, QPoint(120, 8));
    ASSERT_TRUE(waitUntil([&] { return panel.detailView() != nullptr; }));
    ASSERT_NE(panel.meetChip(), nullptr);
    // The header's chip carries the fixed wording even though the marks were set with "Gemini
    // Live". The agent's name is used in the list's rows.
    EXPECT_EQ(panel.meetChip()->accessibleName(), QStringLiteral("Added in Meet"));
}

} // namespace
