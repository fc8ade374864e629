// Two processes of the program writing one board at once, as the app and a
// tasks server do: each keeps its own tasks up to date through many
// read-modify-write rounds, and neither may lose the other's tasks.

#include "core/Tasks/TaskFile.h"

#include "core/System/ChildProcess.h"
#include "tests/core/Tasks/TaskBoardTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

const char* const writerVariable = "MIROVANTI_TEST_TASK_WRITER";
constexpr int writerRounds = 1000;
constexpr int writerSlots = 8;

// A writer's own task of a slot: found by its title, "A3" or "B3".
std::optional<ProjectTask> ownTask(const TaskPlan& plan, const QString& title)
{
    for (const ProjectTask& task : plan.allTasks())
        if (task.title == title)
            return task;
    return std::nullopt;
}

} // namespace

// The body of one writer process; skipped unless a test started it as one.
TEST(TaskBoardWriterProcess, ChildWriter)
{
    const QStringList job = qEnvironmentVariable(writerVariable).split(u'|');
    if (job.size() != 2)
        GTEST_SKIP() << "runs only as a writer process of TwoProcessesKeepEachOthersTasks";
    const TaskFile file(job[0]);
    const QString& label = job[1];
    for (int round = 0; round < writerRounds; ++round) {
        const QString title = label + QString::number(round % writerSlots);
        const QString detail = QString::number(round);
        file.update([&](TaskPlan& plan) {
            if (plan.phases.empty())
                plan.addPhase(QStringLiteral("Shared"));
            const auto task = ownTask(plan, title);
            // Now and then a task is deleted and made again under a new identifier.
            if (task && round % 100 == 99)
                plan.removeTask(task->id);
            if (task && round % 100 != 99) {
                plan.updateTask(task->id, [&](ProjectTask& own) {
                    own.detail = detail;
                    own.status = nextStatus(own.status);
                });
            } else {
                ProjectTask made(QString(), title, detail);
                plan.addTask(plan.phases.front().id, made);
            }
        });
    }
}

TEST(TaskBoardConcurrency, TwoProcessesKeepEachOthersTasks)
{
    QTemporaryDir project;
    std::vector<std::unique_ptr<ChildProcess>> writers;
    for (const char* label : {"A", "B"}) {
        ChildProcess::Options options;
        options.executable = QCoreApplication::applicationFilePath();
        options.arguments = {QStringLiteral("--gtest_filter=TaskBoardWriterProcess.ChildWriter")};
        options.environment = ChildProcess::currentEnvironment();
        options.environment.insert(QString::fromLatin1(writerVariable), project.path() + u'|' + QLatin1String(label));
        options.stderrMode = ChildProcess::Stdio::inherit();
        writers.push_back(ChildProcess::start(options));
    }
    for (const auto& writer : writers) {
        ASSERT_TRUE(writer->waitForFinished(240000));
        EXPECT_EQ(writer->exitStatus(), (ChildProcess::ExitStatus {false, 0}));
    }

    BoardLogCapture log;
    const TaskPlan plan = TaskFile(project.path()).read();
    EXPECT_TRUE(log.taken().isEmpty()) << "no identifier was ever held twice: " << log.taken().join(u'\n').toStdString();
    ASSERT_EQ(plan.phases.size(), 1u);
    EXPECT_EQ(plan.totalCount(), 2 * writerSlots);
    for (const char* label : {"A", "B"})
        for (int slot = 0; slot < writerSlots; ++slot) {
            const QString title = QLatin1String(label) + QString::number(slot);
            const auto task = ownTask(plan, title);
            ASSERT_TRUE(task) << title.toStdString();
            // The last round of each slot is the one that stands.
            EXPECT_EQ(task->detail, QString::number(writerRounds - writerSlots + slot)) << title.toStdString();
        }
    EXPECT_EQ(boardFileNames(project.path() + QStringLiteral("/.mirovanti/tasks")).size(), 2 * writerSlots + 1)
        << "one file per task and the header";
}
