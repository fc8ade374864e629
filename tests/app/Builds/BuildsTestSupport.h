#pragma once

// Build jobs for the views' tests: records made up, or naming real processes
// that lead their own group as a wrapped command does.

#include "core/Agent/BuildJob.h"
#include "app/Models/Project.h"
#include "core/System/ChildProcess.h"
#include "core/System/ProcessTable.h"

#include <QDateTime>
#include <csignal>
#include <gtest/gtest.h>

namespace mirovanti::test {

inline BuildJob madeUpJob(const QString& id, const char* state, const QStringList& args, double secondsAgo = 75)
{
    BuildJob job;
    job.id = id;
    job.pid = 999999;
    job.pgid = 999999;
    job.cwd = QStringLiteral("/work/app");
    job.args = args;
    job.state = QString::fromLatin1(state);
    job.queuedAt = double(QDateTime::currentMSecsSinceEpoch()) / 1000 - secondsAgo;
    if (job.isRunning())
        job.startedAt = job.queuedAt + 5;
    return job;
}

inline Project madeUpProject(const QString& name, const QString& path, TintColor tint)
{
    Project project;
    project.name = name;
    project.path = path;
    project.tint = tint;
    return project;
}

// A process that leads its own group until it is stopped (or the test ends).
class GroupLeader {
public:
    explicit GroupLeader(const QString& script)
    {
        ChildProcess::Options options;
        options.executable = QStringLiteral("/bin/sh");
        options.arguments = {QStringLiteral("-c"), script};
        options.environment = ChildProcess::currentEnvironment();
        options.newProcessGroup = true;
        m_process = ChildProcess::start(options);
    }
    ~GroupLeader()
    {
        m_process->sendSignal(SIGKILL, true);
        m_process->waitForFinished(10000);
    }
    qint32 pid() const { return m_process->pid(); }
    ChildProcess& process() { return *m_process; }

    // A running job record naming this process.
    BuildJob job(const QString& id) const
    {
        BuildJob record = madeUpJob(id, "running", {QStringLiteral("npm"), QStringLiteral("test")});
        const auto info = ProcessTable::info(pid());
        EXPECT_TRUE(info);
        record.pid = record.pgid = pid();
        record.processStarted = quint64(info->startSeconds);
        record.processMicroseconds = quint64(info->startMicroseconds);
        return record;
    }

private:
    std::unique_ptr<ChildProcess> m_process;
};

} // namespace mirovanti::test
