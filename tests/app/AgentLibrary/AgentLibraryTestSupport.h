#pragma once

#include "app/Harness/Threads/AgentLibraryPanelModel.h"
#include "app/Models/AgentLibrary.h"
#include "core/Models/AppPaths.h"
#include "tests/app/ThreadPanels/ThreadPanelTestSupport.h"
#include "tests/support/AgentLibraryReads.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <functional>
#include <mutex>

namespace mirovanti::test {

inline AgentDefinition agentNamed(const QString& name, const QString& description, const QString& slug = {})
{
    AgentDefinition agent;
    agent.name = name;
    agent.description = description;
    agent.slug = slug;
    return agent;
}

inline void writeText(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text.toUtf8());
}

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QString readText(const QString& path)
{
    return QString::fromUtf8(readBytes(path));
}

// What qWarning printed while `work` ran.
inline QStringList capturedWarnings(const std::function<void()>& work)
{
    static std::mutex lock;
    static QStringList* lines = nullptr;
    QStringList captured;
    {
        std::lock_guard guard(lock);
        lines = &captured;
    }
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        std::lock_guard guard(lock);
        if (type == QtWarningMsg && lines)
            lines->append(text);
    });
    work();
    qInstallMessageHandler(previous);
    std::lock_guard guard(lock);
    lines = nullptr;
    return captured;
}

// The session pane's fixture with definition files and agent threads.
class AgentLibraryFixture : public ThreadPanelFixture {
protected:
    // The agents of every project live in the process's one support folder:
    // the next test must not find those this one wrote.
    void TearDown() override
    {
        ThreadPanelFixture::TearDown();
        QDir(AppPaths::support(QStringLiteral("agents"), true)).removeRecursively();
    }

    QString projectAgents() const { return projectPath() + "/.mirovanti/agents"; }

    static void writeAgent(const QString& path, const QString& name, const QString& description = {},
                           const QString& role = QStringLiteral("claude/sonnet"))
    {
        writeText(path, QStringLiteral("---\nname: %1\ndescription: %2\nrole: %3\nkind: research\nicon: eye\ntint: green\n---\n\nRead the diff.\n")
                            .arg(name, description, role));
    }

    // A child thread of the current conversation that runs as the agent.
    HarnessSession& agentThread(const AgentDefinition& agent)
    {
        HarnessSession& thread = HarnessSession::open(project, current().id, false);
        thread.agent = agent;
        thread.kind = agent.kind;
        return thread;
    }

    void setCodexAgents(bool on)
    {
        Project changed = project;
        changed.codexAgents = on;
        store.setProjects({changed});
        project = changed;
    }

    static bool idleThread(const HarnessSession& thread) { return idle(thread); }

    // The model's file work answers on a later turn of the event loop: the action (a save, the
    // briefing's creation), then the change its answer makes.
    static void answered(AgentLibraryPanelModel& model, const std::function<void()>& action)
    {
        QSignalSpy changed(&model, &AgentLibraryPanelModel::changed);
        action();
        ASSERT_TRUE(waitUntil([&] { return !changed.isEmpty(); })) << "the model's file work never answered";
    }

    // The panel came on screen and has heard whether the briefing is there and what the folders hold.
    static void appeared(AgentLibraryPanelModel& model)
    {
        answered(model, [&] { model.appear(); });
        libraryAnswer(model.library().reload());
    }

    static void saved(AgentLibraryPanelModel& model)
    {
        answered(model, [&] { model.save(); });
    }

    // The confirmed deletion, once the library has listed its folders after it. Another listing
    // still on its way may answer first, so the wait is for the deletion's own answer.
    static void deleted(AgentLibraryPanelModel& model, const AgentDefinition& agent)
    {
        model.askDelete(agent);
        libraryAnswer(model.confirmDelete());
    }
};

} // namespace mirovanti::test
