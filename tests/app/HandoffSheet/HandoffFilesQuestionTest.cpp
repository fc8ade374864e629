// The question before new files go into a hand-off commit.

#include "tests/support/WidgetPicture.h"
#include "tests/support/TestEnvironment.h"

#include "app/Views/Handoff/HandoffFilesQuestion.h"

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace mirovanti;

namespace {

const QList<HandoffChanges::Change> changes {
    {"src/importer/reader.cpp", false}, {"src/importer/reader.h", false}, {"notes/.env", true}, {"notes/plan.md", true}};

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
    const struct {
        const char* name;
        std::function<void(HandoffFilesQuestion&)> answer;
        bool approved;
    } cases[] = {
        {"Push these files", [](HandoffFilesQuestion& q) { QTest::mouseClick(q.pushButton(), Qt::LeftButton); }, true},
        {"Cancel", [](HandoffFilesQuestion& q) { QTest::mouseClick(q.cancelButton(), Qt::LeftButton); }, false},
        {"Escape", [](HandoffFilesQuestion& q) { QTest::keyClick(&q, Qt::Key_Escape); }, false},
        {"Return", [](HandoffFilesQuestion& q) {
             QTest::keyClick(&q, Qt::Key_Return);
             QTest::keyClick(&q, Qt::Key_Escape);
         }, false},
    };
    for (const auto& c : cases) {
        QFuture<bool> answer = HandoffFilesQuestion::ask(changes);
        HandoffFilesQuestion* question = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* open = qobject_cast<HandoffFilesQuestion*>(top); open && open->isVisible())
                question = open;
        ASSERT_NE(question, nullptr) << c.name;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(question)) << c.name;
        c.answer(*question);
        ASSERT_TRUE(mirovanti::test::waitUntil([&] { return answer.isFinished(); })) << c.name;
        EXPECT_EQ(answer.result(), c.approved) << c.name;
    }
}
