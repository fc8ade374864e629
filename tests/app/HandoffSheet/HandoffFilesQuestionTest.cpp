// The question before new files go into a hand-off commit.

#include "tests/support/WidgetPicture.h"
#include "tests/support/TestEnvironment.h"

#include "app/Views/Handoff/HandoffFilesQuestion.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

using namespace mirovanti;

namespace {

// The flag marks a file as new. Two of each kind are used, and one new file is a dotfile, which
// must be listed like the others.
const QList<HandoffChanges::Change> changes {
    {"src/importer/reader.cpp", false}, {"src/importer/reader.h", false}, {"notes/.env", true}, {"notes/plan.md", true}};

// Joins the path and the mark of each row with a bar, so an empty mark shows as a bare bar at the
// end: a known reader.h gives "src/importer/reader.h|".
QStringList rowsOf(const HandoffFilesQuestion& question)
{
    QStringList rows;
    for (int i = 0; i < question.files()->topLevelItemCount(); ++i)
        rows << question.files()->topLevelItem(i)->text(0) + "|" + question.files()->topLevelItem(i)->text(1);
    return rows;
}

} // namespace

TEST(HandoffFilesQuestion, ListsEveryPathWithTheNewOnesMarked)
{
    HandoffFilesQuestion question(changes);
    question.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&question));
    EXPECT_EQ(rowsOf(question), (QStringList {"src/importer/reader.cpp|", "src/importer/reader.h|", "notes/.env|New",
                                              "notes/plan.md|New"}));
    EXPECT_EQ(question.pushButton()->text(), "Push these files");
    EXPECT_FALSE(question.pushButton()->isDefault()) << "Return alone never pushes";
    mirovanti::test::saveWidgetPictures(question, "handoff-new-files");
}

TEST(HandoffFilesQuestion, PushApprovesAndCancelOrEscapeRefuses)
{
    // Each way of answering gets a question of its own, and only the click on the push button may
    // give true.
    const struct {
        const char* name;
        std::function<void(HandoffFilesQuestion&)> answer;
        bool approved;
    } cases[] = {
        {"Push these files", [](HandoffFilesQuestion& q) { QTest::mouseClick(q.pushButton(), Qt::LeftButton); }, true},
        {"Cancel", [](HandoffFilesQuestion& q) { QTest::mouseClick(q.cancelButton(), Qt::LeftButton); }, false},
        {"Escape", [](HandoffFilesQuestion& q) { QTest::keyClick(&q, Qt::Key_Escape); }, false},
        {"Return", [](HandoffFilesQuestion& q) {
             // Return should leave the question open, so Escape follows to end it. Had Return
             // approved, the answer would already be true when Escape came, and the row would
             // fail.
             QTest::keyClick(&q, Qt::Key_Return);
             QTest::keyClick(&q, Qt::Key_Escape);
         }, false},
    };
    for (const auto& c : cases) {
        QFuture<bool> answer = HandoffFilesQuestion::ask(changes);
        HandoffFilesQuestion* question = nullptr;
        // ask() returns only the future, so the dialog is looked up among the visible top-level
        // windows. This relies on the question of the round before being closed by now.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* open = qobject_cast<HandoffFilesQuestion*>(top); open && open->isVisible())
                question = open;
        ASSERT_NE(question, nullptr) << c.name;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(question)) << c.name;
        c.answer(*question);
        // The wait keeps events running until the dialog has answered. Calling result() on an
        // unfinished future would block this thread, and the dialog could then never finish it.
        ASSERT_TRUE(mirovanti::test::waitUntil([&] { return answer.isFinished(); })) << c.name;
        EXPECT_EQ(answer.result(), c.approved) << c.name;
    }
}

// Over the active window the question is window-modal and centred on it; with none it is centred on the
// screen.
TEST(HandoffFilesQuestion, SitsOverTheActiveWindowOrTheScreen)
{
    // Placed off the screen's corner with a size of its own, so that centring on the window can be
    // told from a default position.
    QWidget window;
    window.setGeometry(40, 60, 1200, 800);
    window.show();
    QApplication::setActiveWindow(&window);
    // The window must really be active before the question is asked, as that is what decides its
    // parent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QFuture<bool> answer = HandoffFilesQuestion::ask(changes);
    auto* over = qobject_cast<HandoffFilesQuestion*>(QApplication::activeModalWidget());
    ASSERT_TRUE(over);
    EXPECT_EQ(over->parentWidget(), &window);
    EXPECT_EQ(over->windowModality(), Qt::WindowModal);
    // The length adds the horizontal and vertical offsets, so 2 allows one pixel each way for the
    // rounding of a centre in whole pixels.
    EXPECT_LE((over->geometry().center() - window.geometry().center()).manhattanLength(), 2);
    // This question has to be gone before the second one, because the search below takes any
    // visible question.
    QTest::keyClick(over, Qt::Key_Escape);
    ASSERT_TRUE(mirovanti::test::waitUntil([&] { return answer.isFinished(); }));

    // Hidden and no longer active, the window cannot become the parent, so the next question
    // stands alone.
    window.hide();
    QApplication::setActiveWindow(nullptr);
    answer = HandoffFilesQuestion::ask(changes);
    HandoffFilesQuestion* alone = nullptr;
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (auto* question = qobject_cast<HandoffFilesQuestion*>(shown); question && question->isVisible())
            alone = question;
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->parentWidget(), nullptr);
    // Measured against the available area, which leaves out space kept by the desktop, such as a
    // taskbar.
    EXPECT_LE((alone->geometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center())
                  .manhattanLength(),
              2);
    QTest::keyClick(alone, Qt::Key_Escape);
    ASSERT_TRUE(mirovanti::test::waitUntil([&] { return answer.isFinished(); }));
}
