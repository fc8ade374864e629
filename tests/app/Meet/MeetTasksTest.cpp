// The meeting's task tools over the project's real board, and its status answers.
#include "tests/app/Meet/MeetFixture.h"
#include "tests/support/FakeTeamService.h"

#include "app/Meet/MeetBriefGather.h"
#include "app/Meet/MeetKnowledge.h"
#include "core/Host/HostFiles.h"
#include "core/Tasks/TaskFile.h"
#include "tests/support/QueuedWork.h"

#include <QFile>
#include <limits>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The tests call the tools on a session and compare both the text of the answer and the board
// behind it. answeredStore() is used where the board must be read before the test goes on, and
// TaskStore::store() where the tool has to wait for it itself.
class MeetTasksTest : public MeetFixture {
protected:
    // The list of sessions takes ownership and the reference points into it. The id can be given
    // when a test needs to know how it is printed.
    HarnessSession& conversation(const QString& name, const QUuid& id = QUuid::createUuid())
    {
        HarnessSession& session = HarnessSession::add(std::make_unique<HarnessSession>(project.id, project.path, id));
        session.setName(name);
        return session;
    }
};

} // namespace

TEST_F(MeetTasksTest, AddingATaskAnswersItsIDAndKeepsItsDetail)
{
    MeetSession& session = make();
    session.start();
    TaskStore& board = TaskStore::store(project);
    const QString answer = answerOf(session.addTask(QStringLiteral("Ship the beta"), QStringLiteral("By Friday")));
    ASSERT_EQ(board.plan().allTasks().size(), 1u);
    const ProjectTask task = board.plan().allTasks()[0];
    EXPECT_EQ(answer, QStringLiteral("Task ") + task.id + QStringLiteral(" added."));
    EXPECT_EQ(task.title, QStringLiteral("Ship the beta"));
    EXPECT_EQ(task.detail, QStringLiteral("By Friday"));
    // The tool and the board's own change notice both report the new task, so the list must not
    // hold its id twice.
    EXPECT_EQ(session.addedTaskIDs(), QStringList {task.id}) << "once, though the board also published it";
}

TEST_F(MeetTasksTest, ABoardShowingALoadErrorAddsNothing)
{
    TaskStore& board = answeredStore(project);
    board.addTaskAnywhere(QStringLiteral("First"));
    // Saved first, so that there are task files on disk for the loop to break.
    ASSERT_TRUE(finished(board.saveNow()));
    const QString folder = project.path + QStringLiteral("/.mirovanti/tasks");
    for (const QString& name : QDir(folder).entryList({QStringLiteral("T*.json")}, QDir::Files)) {
        QFile broken(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A lone opening brace is not valid JSON, so the next load fails and leaves an error on
        // the board.
        broken.write("{");
    }
    ASSERT_TRUE(finished(board.load()));
    ASSERT_TRUE(board.loadError());
    MeetSession& session = make();
    // Both tools refuse while the load error stands. Only the answer to the update carries the
    // board's own message.
    EXPECT_EQ(answerOf(session.addTask(QStringLiteral("Refused"), std::nullopt)), QStringLiteral("Could not add the task."));
    EXPECT_EQ(answerOf(session.updateTask(QStringLiteral("T1.1"), QStringLiteral("done"), std::nullopt, std::nullopt)),
        QStringLiteral("Could not change the task: ") + *board.loadError());
    EXPECT_TRUE(session.addedTaskIDs().isEmpty());
}

TEST_F(MeetTasksTest, TheMeetingWaitsForTheBoardBeforeItCountsOrAddsTasks)
{
    TaskPlan onDisk;
    onDisk.addTaskAnywhere(QStringLiteral("Found on the board"));
    // Written straight to disk and not through the store, so the board learns of this task only by
    // reading the file.
    TaskFile(project.path).write(onDisk);
    MeetSession& session = make();
    QFuture<QString> added;
    {
        // While the hold lives, the pool's work does not run and the read of the board stays
        // pending. Leaving the block lets it go on, so the early request can be checked as
        // unfinished inside and finished outside.
        ThreadPoolHold unread(HostFiles::waitingPool());
        session.start();
        added = session.addTask(QStringLiteral("Asked for early"), std::nullopt);
        EXPECT_FALSE(added.isFinished()) << "the board is not read yet";
    }
    const QString answer = answerOf(added);
    const TaskPlan board = answeredStore(project).plan();
    ASSERT_EQ(board.allTasks().size(), 2u);
    // The new task is added after the one read from disk, so it is the last of the two.
    const QString early = board.allTasks().back().id;
    EXPECT_EQ(answer, QStringLiteral("Task ") + early + QStringLiteral(" added."));
    // The baseline has to be taken after the read. Taken at start(), it would be empty and both
    // tasks would count as added.
    EXPECT_EQ(session.addedTaskIDs(), QStringList {early}) << "the task read from the board was there before";
    EXPECT_EQ(TaskFile(project.path).read().allTasks().size(), 2u) << "written before the answer";
}

TEST_F(MeetTasksTest, AWriteThatFailsIsSaidInTheAnswer)
{
    // The board is read while its folder can still be used, so the only failure left is that of
    // the write.
    answeredStore(project);
    // The store reads the changed folder only after the tool's change.
    TaskStore::delays().reloadMs = std::numeric_limits<int>::max();
    QDir().mkpath(project.path + QStringLiteral("/.mirovanti"));
    // A plain file takes the place of the tasks folder, so nothing can be written below it.
    QFile blocker(project.path + QStringLiteral("/.mirovanti/tasks"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MeetSession& session = make();
    const QString answer = answerOf(session.addTask(QStringLiteral("Lost"), std::nullopt));
    const std::vector<ProjectTask> shown = TaskStore::store(project).plan().allTasks();
    ASSERT_EQ(shown.size(), 1u) << "kept on the board as it is shown";
    const QString id = shown[0].id;
    // Only the beginning is compared, because the system's own error text follows the colon.
    EXPECT_TRUE(answer.startsWith(QStringLiteral("Task ") + id
        + QStringLiteral(" added, but not saved: Couldn't write .mirovanti/tasks/: "))) << answer.toStdString();
}

TEST_F(MeetTasksTest, TheStatusAndTheBriefTellTheBoardAsRead)
{
    TaskPlan onDisk;
    onDisk.setGoal(QStringLiteral("Ship the beta"));
    onDisk.addTaskAnywhere(QStringLiteral("Write the release notes"));
    TaskFile(project.path).write(onDisk);
    // No store was asked to read the board before this call, so the status has to wait for the
    // read. A count taken too early would miss the task on disk.
    const QString status = answerOf(MeetKnowledge::projectStatus(project, LocalHost::shared()));
    EXPECT_TRUE(status.startsWith(QStringLiteral("Task board: 0 of 1 done."))) << status.toStdString();
    // Forgetting the store makes the brief begin with an unread board as well, instead of using
    // what the status call had loaded.
    TaskStore::forget(project.id);
    const QString brief = answerOf(MeetBrief::gather(project, LocalHost::shared()));
    EXPECT_TRUE(brief.contains(QStringLiteral("Write the release notes"))) << brief.toStdString();
}

TEST_F(MeetTasksTest, ChangingATaskAnswersWhatChanged)
{
    TaskStore& board = answeredStore(project);
    const QString id = *board.addTaskAnywhere(QStringLiteral("Login"));
    const QString other = *board.addTaskAnywhere(QStringLiteral("Docs"));
    board.update(other, [](ProjectTask& task) { task.detail = QStringLiteral("Old"); });
    MeetSession& session = make();
    session.start();
    const QString lower = id.toLower();
    // The rows run in order on one board, so later ones build on earlier ones. They show that an
    // id is matched without its outer spaces or its case, that a status may be capitalised, that
    // an unknown status is answered with the permitted ones, and that the answer names the changed
    // fields in the order status, title, notes.
    const struct {
        QString id;
        std::optional<QString> status, title, notes;
        QString answer;
    } cases[] = {
        {QStringLiteral(" ") + lower + QStringLiteral(" "), QStringLiteral("Done"), std::nullopt, std::nullopt,
            QStringLiteral("Task ") + id + QStringLiteral(" updated: status done.")},
        {id, QStringLiteral("finished"), QStringLiteral("Not applied"), std::nullopt,
            QStringLiteral("Status must be todo, doing, blocked or done.")},
        {id, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("Say what to change.")},
        {id, QStringLiteral("doing"), QStringLiteral("Login page"), QStringLiteral("First note"),
            QStringLiteral("Task ") + id + QStringLiteral(" updated: status doing, title, notes.")},
        {other, std::nullopt, std::nullopt, QStringLiteral("New"), QStringLiteral("Task ") + other
            + QStringLiteral(" updated: notes.")},
        {QStringLiteral("T9.9"), QStringLiteral("done"), std::nullopt, std::nullopt,
            QStringLiteral("No task T9.9 on the board.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(answerOf(session.updateTask(c.id, c.status, c.title, c.notes)), c.answer) << c.id.toStdString();
    const ProjectTask changed = *board.plan().task(id);
    // The first row set the task to done and the fourth to doing; the later one stands.
    EXPECT_EQ(changed.status, TaskStatus::doing);
    EXPECT_EQ(changed.title, QStringLiteral("Login page"));
    EXPECT_EQ(changed.detail, QStringLiteral("First note")) << "an empty detail becomes the notes";
    // Notes are added to an existing detail on a new line and do not replace it.
    EXPECT_EQ(board.plan().task(other)->detail, QStringLiteral("Old\nNew"));
    EXPECT_TRUE(session.addedTaskIDs().isEmpty()) << "tasks only edited were on the board before";
}

TEST_F(MeetTasksTest, AStatusChangeIsToldToTheTeam)
{
    TaskStore& board = answeredStore(project);
    const QString id = *board.addTaskAnywhere(QStringLiteral("Ship"));
    FakeTeamService service;
    FakeTeamService::makeRepository(project.path);
    // The presence must exist before the update, since it makes the connection that the change is
    // sent over.
    ASSERT_TRUE(service.presenceOf(project.id, project.path));
    MeetSession& session = make();
    EXPECT_EQ(answerOf(session.updateTask(id, QStringLiteral("Doing"), std::nullopt, std::nullopt)),
        QStringLiteral("Task ") + id + QStringLiteral(" updated: status doing."));
    // Held by reference, so the wait below sees messages that arrive after this line.
    const QStringList& received = service.connections.back()->received;
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    const Json event = Json::parse(received.back().toStdString());
    EXPECT_EQ(event["task"], id.toStdString());
    EXPECT_EQ(event["state"], "doing");
}

TEST_F(MeetTasksTest, ATaskAddedBySomeoneElseDuringTheMeetingCounts)
{
    TaskStore& board = answeredStore(project);
    // Added before the start, so it is part of the baseline, and the later edit of its title does
    // not make it count as added.
    const QString before = *board.addTaskAnywhere(QStringLiteral("Before"));
    MeetSession& session = make();
    session.start();
    // Added through the store and not through the meeting's tool: the session learns of it from
    // the board's changes.
    const QString during = *board.addTaskAnywhere(QStringLiteral("From the task pane"));
    board.update(before, [](ProjectTask& task) { task.title = QStringLiteral("Edited"); });
    board.removeTask(during);
    EXPECT_EQ(session.addedTaskIDs(), QStringList {during}) << "kept after it was deleted";
}

TEST_F(MeetTasksTest, TheMeetingStatusCountsWholeMinutes)
{
    MeetSession& session = make();
    EXPECT_TRUE(session.meetingStatus().startsWith(QStringLiteral("Elapsed: 0 minutes.\n"))) << "never started";
    session.start();
    const QDateTime start = now;
    const struct {
        int seconds;
        QString line;
    } cases[] = {
        {59, QStringLiteral("Elapsed: 0 minutes.")},
        {61, QStringLiteral("Elapsed: 1 minute.")},
        {120, QStringLiteral("Elapsed: 2 minutes.")},
    };
    for (const auto& c : cases) {
        // Set from the start time and not from the previous row. Seconds are cut off and not
        // rounded: 59 gives 0 minutes, 61 gives 1 and 120 gives 2. Only 1 is written without the
        // plural s.
        now = start.addSecs(c.seconds);
        EXPECT_EQ(session.meetingStatus().section(QLatin1Char('\n'), 0, 0), c.line) << c.seconds;
    }
    // The first line was checked in the loop; this takes the rest, where empty lists are spelled
    // out in words.
    EXPECT_EQ(session.meetingStatus().section(QLatin1Char('\n'), 1),
        QStringLiteral("Tasks added: none.\nThreads started: none.\nBrowser pointer: nothing."));

    // Waiting for both answers makes sure that the ids are listed before the status is read.
    answerOf(session.addTask(QStringLiteral("One"), std::nullopt));
    answerOf(session.addTask(QStringLiteral("Two"), std::nullopt));
    BrowserPointer::Mark mark;
    mark.projectID = project.id;
    // Only the target is set besides the project, and it is the target that the status line
    // prints.
    mark.target = QStringLiteral("button Sign in");
    BrowserPointer::shared().set(mark);
    const QStringList ids = session.addedTaskIDs();
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(session.meetingStatus().section(QLatin1Char('\n'), 1),
        QStringLiteral("Tasks added: 2 (") + ids.join(QStringLiteral(", "))
            + QStringLiteral(").\nThreads started: none.\nBrowser pointer: button Sign in."));
}

TEST_F(MeetTasksTest, TheThreadStatusListsFifteenThreads)
{
    MeetSession& session = make();
    EXPECT_EQ(session.threadStatus(), QStringLiteral("No open threads."));
    // The fixed id makes its first eight characters known for the line below. The line break in
    // the name must come out as a space, or the thread would take up two lines.
    HarnessSession& login = conversation(QStringLiteral("Fix\nlogin"), QUuid(QStringLiteral("3f2a9c1d-0000-4000-8000-000000000001")));
    login.kind = ThreadKind::build;
    login.roleOverride = ThreadRole {HarnessProvider::claude, QStringLiteral("opus"), QString()};
    login.setBusy(true);
    // Fourteen more make fifteen threads, which with the heading gives 16 lines and nothing left
    // over.
    for (int i = 2; i <= 15; ++i)
        conversation(QStringLiteral("Thread %1").arg(i));
    QStringList lines = session.threadStatus().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 16);
    EXPECT_EQ(lines[0], QStringLiteral("15 open, 1 working:"));
    EXPECT_EQ(lines[1], QStringLiteral("- [3f2a9c1d] Fix login \u00B7 build \u00B7 Claude \u00B7 working"));
    // This thread has a random id and no role of its own, so only the end of the line is compared,
    // with the provider's label taken from the conversation itself.
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("] Thread 2 \u00B7 ") + label(HarnessSession::conversations(project.id)[1]->provider())
        + QStringLiteral(" \u00B7 idle"))) << lines[2].toStdString();

    // One thread past the limit: the heading counts all 16, fifteen are listed, and the last line
    // tells how many are left out, which makes 17 lines.
    conversation(QStringLiteral("Thread 16"));
    lines = session.threadStatus().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 17);
    EXPECT_EQ(lines[0], QStringLiteral("16 open, 1 working:"));
    EXPECT_EQ(lines.last(), QStringLiteral("- and 1 more"));
}
