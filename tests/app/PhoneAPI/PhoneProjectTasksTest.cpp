/*
 * Reads and changes a project's task board through the phone's routes, then looks for the change
 * in the answer, in the store and in the task files on disk. The fixture saves a board with one
 * phase, two tasks and three steps before a test starts. The TaskStore is kept per project outside
 * the fixture: forgetting it drops the loaded board, and the next use reads the files again. Other
 * cases cover a board that can't be read or written, one not yet loaded, and one shown in a
 * window.
 */
#include "app/Models/Project.h"
#include "app/Store/ProjectStore.h"
#include "app/Tasks/TaskStore.h"
#include "app/Views/TaskViews/TaskBoardView.h"
#include "core/Tasks/TaskFile.h"
#include "core/Tasks/TaskModel.h"

#include "tests/app/PhoneAPI/PhoneRouteCall.h"
#include "tests/support/AnsweredBoard.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>
#include <limits>

using namespace mirovanti;

namespace {

class PhoneProjectTasksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter gives each test its own project name and folder, so no board is found with
        // tasks from an earlier test.
        project.name = QStringLiteral("Board ") + QString::number(++counter);
        project.path = QDir::homePath() + QStringLiteral("/board-") + QString::number(counter);
        ASSERT_TRUE(QDir().mkpath(project.path));
        projects.setProjects({ project });
        TaskStore& board = test::answeredStore(project);
        const QString phase = board.addPhase(QStringLiteral("First"));
        first = *board.addTask(phase, QStringLiteral("Write it"));
        second = *board.addTask(phase, QStringLiteral("Ship it"));
        // The first task gets two steps and the second gets one, so a test can see a neighbour
        // stay as it was and can try a step under the wrong task.
        board.addSubtask(QStringLiteral("Draft"), first);
        board.addSubtask(QStringLiteral("Review"), first);
        board.addSubtask(QStringLiteral("Tag"), second);
        // Waits for the save to finish, since later checks read the files and not only the store.
        ASSERT_TRUE(test::finished(board.saveNow()));
        ASSERT_FALSE(board.loadError());
    }

    // Both the store and the delays outlive the fixture, and one test raises a delay to its
    // maximum. They are reset here so that the next test starts with the usual values.
    void TearDown() override
    {
        TaskStore::forget(project.id);
        TaskStore::delays() = {};
    }

    // Looked up at each use and not kept as a reference, because a test may forget the store in
    // between.
    TaskStore& board() { return TaskStore::store(project); }
    // Gives a copy, as the task is at that moment. The id has to be on the board, since the result
    // is dereferenced unchecked.
    ProjectTask task(const QString& id) { return *board().plan().task(id); }
    // Adds the project by name to a copy of the fields; the cases without a project pass their
    // fields directly.
    Json body(const Json& fields)
    {
        Json made = fields;
        made["project"] = project.name.toStdString();
        return made;
    }

    // Takes a QString because some expected errors are the store's own text. The reason reads "Bad
    // Request" even when the status is 500.
    static void expectRefused(const test::PhoneAnswer& answer, int status, const QString& error)
    {
        EXPECT_EQ(answer.status, status) << error.toStdString();
        EXPECT_EQ(answer.reason, "Bad Request");
        EXPECT_EQ(answer.body.dump(), Json({ { "error", error.toStdString() } }).dump());
    }
    // An unknown project, task or step gets the same answer as a route that doesn't exist.
    static void expectNotFound(const test::PhoneAnswer& answer)
    {
        EXPECT_EQ(answer.status, 404);
        EXPECT_EQ(answer.body.dump(), R"({"error":"no such endpoint"})");
    }

    inline static int counter = 0;
    ProjectStore projects { test::home() + QStringLiteral("/projects.json") };
    Project project;
    QString first;
    QString second;
    test::PhoneRouteCall call;
};

TEST_F(PhoneProjectTasksTest, TheBoardIsReadByNameOrId)
{
    const test::PhoneAnswer byName = call("GET", "project/tasks?project=" + QUrl::toPercentEncoding(project.name));
    ASSERT_EQ(byName.status, 200) << byName.body.dump();
    EXPECT_EQ(byName.body["total"], 2);
    EXPECT_EQ(byName.body["done"], 0);
    EXPECT_EQ(byName.body["phases"][0]["tasks"][1]["title"], "Ship it");
    // By id and from the body instead of by name and from the query, the whole answer has to be
    // the same.
    EXPECT_EQ(call("GET", "project/tasks", { { "project", uuidText(project.id).toStdString() } }).body, byName.body);
    expectNotFound(call("GET", "project/tasks?project=" + uuidText(project.id).toLower().toUtf8()));
    expectNotFound(call("GET", "project/tasks"));
    expectRefused(call("POST", "project/tasks", body({})), 405, "Use GET");
    expectRefused(call("GET", "project/tasks/status", body({})), 405, "Use POST");
    expectRefused(call("GET", "project/tasks/subtask", body({})), 405, "Use POST");
}

TEST_F(PhoneProjectTasksTest, AStatusChangeIsSavedAtOnce)
{
    const std::string id = first.toStdString();
    // Four bodies with one error: a status in the wrong case, no status, a task that is a number,
    // and no task.
    for (const Json& wrong : { body({ { "task", id }, { "status", "Done" } }), body({ { "task", id } }),
             body({ { "task", 7 }, { "status", "done" } }), body({ { "status", "done" } }) })
        expectRefused(call("POST", "project/tasks/status", wrong), 400, "task and valid status are required");
    // Task fields come from the body only.
    expectRefused(call("POST",
                      "project/tasks/status?task=" + first.toUtf8()
                          + "&status=done&project=" + QUrl::toPercentEncoding(project.name)),
        400, "task and valid status are required");
    // Here the fields are well formed and only the task is unknown, so the answer is 404 and no
    // longer 400.
    expectNotFound(call("POST", "project/tasks/status", body({ { "task", "T-none" }, { "status", "done" } })));
    expectNotFound(call("POST", "project/tasks/status", { { "task", id }, { "status", "done" } }));
    // The status is still the first one, so no refused request has changed the board on its way.
    EXPECT_EQ(task(first).status, TaskStatus::todo);

    const test::PhoneAnswer done = call("POST", "project/tasks/status", body({ { "task", id }, { "status", "done" } }));
    ASSERT_EQ(done.status, 200) << done.body.dump();
    EXPECT_EQ(done.body["id"], id);
    EXPECT_EQ(done.body["status"], "done");
    // The save is already over when the answer arrives; the phone isn't told "done" while the
    // write is still waiting.
    EXPECT_FALSE(board().hasPendingSave());
    // Reads the files separately from the store, so a change that was only made in memory would
    // fail here.
    EXPECT_EQ(TaskFile(project.path).read().task(first)->status, TaskStatus::done);

    // The same status again answers the task, saved.
    const test::PhoneAnswer again
        = call("POST", "project/tasks/status", body({ { "task", id }, { "status", "done" } }));
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body["status"], "done");
    EXPECT_FALSE(board().hasPendingSave());
}

TEST_F(PhoneProjectTasksTest, AStepFlipsOnlyInItsOwnTask)
{
    const QString draft = task(first).subtasks[0].id;
    const QString tag = task(second).subtasks[0].id;
    expectRefused(call("POST", "project/tasks/subtask", body({ { "task", first.toStdString() } })), 400,
        "task and subtask are required");
    // The step exists, but in the second task. It is looked up only in the task named, so nothing
    // flips.
    expectNotFound(call(
        "POST", "project/tasks/subtask", body({ { "task", first.toStdString() }, { "subtask", tag.toStdString() } })));

    const test::PhoneAnswer flipped = call(
        "POST", "project/tasks/subtask", body({ { "task", first.toStdString() }, { "subtask", draft.toStdString() } }));
    ASSERT_EQ(flipped.status, 200) << flipped.body.dump();
    EXPECT_EQ(flipped.body["subtasks"][0]["done"], true);
    EXPECT_EQ(flipped.body["subtasks"][1]["done"], false);
    EXPECT_TRUE(TaskFile(project.path).read().task(first)->subtasks[0].done);

    // Two steps sharing an id: only the first flips.
    board().update(first, [&draft](ProjectTask& edited) { edited.subtasks[1].id = draft; });
    const test::PhoneAnswer back = call(
        "POST", "project/tasks/subtask", body({ { "task", first.toStdString() }, { "subtask", draft.toStdString() } }));
    // The first step was done and goes back to false. The second, now with the same id, was false
    // and stays so; had both flipped, it would be true.
    EXPECT_EQ(back.body["subtasks"][0]["done"], false);
    EXPECT_EQ(back.body["subtasks"][1]["done"], false);
}

TEST_F(PhoneProjectTasksTest, AnUnreadableOrUnwritableBoardAnswersItsError)
{
    const QString folder = project.path + QStringLiteral("/.mirovanti/tasks");
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    // Picks the file with the first task's id in its name, or simply the first file if none has
    // it.
    QFile broken(folder + QLatin1Char('/') + files.filter(first).value(0, files.front()));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A lone opening brace is no complete JSON, so reading this file has to fail.
    broken.write("{");
    broken.close();
    ASSERT_TRUE(test::finished(board().load()));
    ASSERT_TRUE(board().loadError());
    // Taken from the store so the test can require that the phone gets this very text, for reading
    // and for changing alike.
    const QString unreadable = *board().loadError();
    expectRefused(call("GET", "project/tasks", body({})), 500, unreadable);
    expectRefused(call("POST", "project/tasks/status", body({ { "task", first.toStdString() }, { "status", "done" } })),
        500, unreadable);

    // A board folder that became a file cannot be written. The store reads the
    // changed folder only after the phone's change: it still holds the task it read.
    TaskStore::delays().reloadMs = std::numeric_limits<int>::max();
    // With the damaged file gone the board loads without error again. From here the test uses the
    // second task, whose file was left alone.
    ASSERT_TRUE(broken.remove());
    ASSERT_TRUE(test::finished(board().load()));
    ASSERT_FALSE(board().loadError());
    const QString kept = second;
    ASSERT_TRUE(board().plan().task(kept));
    // Replaces the folder by a plain file of the same name. The board can then neither create the
    // folder nor write into it.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const test::PhoneAnswer failed
        = call("POST", "project/tasks/status", body({ { "task", kept.toStdString() }, { "status", "doing" } }));
    EXPECT_EQ(failed.status, 500);
    // Only the start of the message is compared, since the rest depends on the path and the
    // system's error.
    EXPECT_TRUE(QString::fromStdString(failed.body.value("error", "")).startsWith("Couldn't write "))
        << failed.body.dump();
    // The failed write doesn't undo the change: the answer is 500, but the store in memory already
    // holds the new status.
    EXPECT_EQ(task(kept).status, TaskStatus::doing);
}

// A board not yet read takes the phone's change once it is: the answer waits for the read and the write.
TEST_F(PhoneProjectTasksTest, AChangeAskedBeforeTheBoardIsReadWaitsForIt)
{
    // Drops the board the fixture loaded, so the request meets a store that has not read its files
    // yet.
    TaskStore::forget(project.id);
    const test::PhoneAnswer done
        = call("POST", "project/tasks/status", body({ { "task", second.toStdString() }, { "status", "done" } }));
    ASSERT_EQ(done.status, 200) << done.body.dump();
    EXPECT_EQ(done.body["status"], "done");
    EXPECT_EQ(TaskFile(project.path).read().task(second)->status, TaskStatus::done);
    // Forgotten a second time, so the count below comes from the files and not from the board the
    // change was made on.
    TaskStore::forget(project.id);
    const test::PhoneAnswer board = call("GET", "project/tasks", body({}));
    ASSERT_EQ(board.status, 200) << board.body.dump();
    EXPECT_EQ(board.body["done"], 1) << "the board as read, not an empty one";
}

// The board open on the desktop follows a change the phone made.
TEST_F(PhoneProjectTasksTest, TheBoardOnScreenShowsThePhonesChange)
{
    // The view is given the same store that the phone's request changes; nothing else links the
    // two.
    TaskBoardView view(board(), TintColor::blue, false, {});
    view.resize(1160, 560);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Lists the ids in the order of the cards, so a comparison also notices a card in the wrong
    // place.
    const auto cardsIn = [&view](TaskStatus status) {
        QStringList ids;
        for (TaskBoardCard* card : view.column(status)->cards())
            ids << card->taskID();
        return ids;
    };
    ASSERT_EQ(cardsIn(TaskStatus::todo), (QStringList { first, second }));
    const test::PhoneAnswer moved
        = call("POST", "project/tasks/status", body({ { "task", second.toStdString() }, { "status", "doing" } }));
    ASSERT_EQ(moved.status, 200);
    // The view may redraw after the answer is back, so the test waits for the card to arrive in
    // its new column.
    EXPECT_TRUE(test::waitUntil([&] { return cardsIn(TaskStatus::doing) == QStringList { second }; }));
    // The card must also have left its old column, not just been added to the new one.
    EXPECT_EQ(cardsIn(TaskStatus::todo), QStringList { first });
}

} // namespace
