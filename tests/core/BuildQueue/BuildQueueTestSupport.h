#pragma once

// Running the build wrapper for real: a tool folder with the wrapper and its
// shims, fake build tools further down PATH, and the shims started as an
// agent would start them.

#include "core/Agent/AgentBuildTools.h"
#include "core/Foundation/Json.h"
#include "core/Models/AppPaths.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace mirovanti::test {

inline QString queueFolder()
{
    return QFileInfo(AgentBuildTools::configurationPath()).path();
}

// The permission bits of a file or folder; -1 when it is missing.
inline int fileMode(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

inline QStringList jobRecordFiles()
{
    return QDir(AgentBuildTools::jobsFolder()).entryList({QStringLiteral("*.json")}, QDir::Files);
}

inline Json readJsonFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    try {
        return parseJson(file.readAll());
    } catch (const DecodeError&) {
        return {};
    }
}

inline void writeTextFile(const QString& path, const QByteArray& text, QFile::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text);
    file.close();
    if (permissions)
        file.setPermissions(permissions);
}

inline void writeQueueSettings(const QByteArray& json)
{
    writeTextFile(AgentBuildTools::configurationPath(), json);
}

// A fake build tool: prints its name, arguments and the variables the queue
// sets, appends its start to `starts.log` beside it, and with RELEASE set
// waits until that file exists.
inline void writeFakeBuildTool(const QString& folder, const QString& name)
{
    writeTextFile(folder + QLatin1Char('/') + name,
                  "#!/bin/sh\n"
                  "echo \"ran $(basename \"$0\") $*\"\n"
                  "echo \"pid=$$ owner=$MIROVANTI_BUILD_OWNER jobs=$MIROVANTI_BUILD_JOBS cmake=$CMAKE_BUILD_PARALLEL_LEVEL"
                  " goflags=$GOFLAGS\"\n"
                  "echo \"${TAG:-$(basename \"$0\")}\" >> \"$(dirname \"$0\")/starts.log\"\n"
                  "if [ -n \"$RELEASE\" ]; then while [ ! -e \"$RELEASE\" ]; do sleep 0.05; done; fi\n"
                  "exit ${EXIT_CODE:-0}\n",
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The build queue as agents meet it: the shims in the heavy-bin folder first
// on PATH, fake tools after them.
class BuildQueueFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        tools = AppPaths::support(QStringLiteral("agent/heavy-bin"));
        fakes = home() + QStringLiteral("/fake-bin");
        work = home() + QStringLiteral("/project");
        QDir().mkpath(work);
        // Tests of one executable share a home when run outside ctest.
        QDir(queueFolder()).removeRecursively();
        QFile::remove(fakes + QStringLiteral("/starts.log"));
        AgentBuildTools::writeTools(tools, AgentBuildTools::configurationPath());
        for (const char* name : {"npm", "make", "swift", "jest", "go"})
            writeFakeBuildTool(fakes, QString::fromLatin1(name));
    }

    // The environment of an agent's shell (or, with `agent` false, of the person's).
    QProcessEnvironment environment(bool agent = true) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& name : env.keys())
            if (name.startsWith(QLatin1String("MIROVANTI_")) || name.startsWith(QLatin1String("BRISENTA_"))
                || name == QLatin1String("CI") || name == QLatin1String("MAKEFLAGS") || name == QLatin1String("MAKELEVEL")
                || name == QLatin1String("GOFLAGS") || name.endsWith(QLatin1String("_JOBS"))
                || name == QLatin1String("CMAKE_BUILD_PARALLEL_LEVEL"))
                env.remove(name);
        env.insert(QStringLiteral("PATH"), tools + QLatin1Char(':') + fakes + QStringLiteral(":/usr/bin:/bin"));
        if (agent)
            env.insert(QStringLiteral("MIROVANTI_AGENT_PROCESS"), QStringLiteral("1"));
        return env;
    }

    // Starts a tool by name through PATH, as a shell would.
    std::unique_ptr<QProcess> start(const QString& tool, const QStringList& args, const QProcessEnvironment& env) const
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(work);
        process->setProgram(QStringLiteral("/bin/sh"));
        process->setArguments(QStringList {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\""), tool} + args);
        process->start();
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    struct Run {
        int exitCode = -1;
        QString out;
        QString err;
    };

    static Run finish(QProcess& process)
    {
        EXPECT_TRUE(process.state() == QProcess::NotRunning || process.waitForFinished(60000)) << "the tool did not end";
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    Run run(const QString& tool, const QStringList& args, const QProcessEnvironment& env) const
    {
        return finish(*start(tool, args, env));
    }

    QStringList starts() const
    {
        QFile file(fakes + QStringLiteral("/starts.log"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QString tools;
    QString fakes;
    QString work;
};

// Evaluates Python expressions inside the wrapper, loaded as a module, one
// case at a time with the case's environment (and whether standard input
// counts as a terminal); answers their values as JSON. The folders a case
// makes with `tempfile` go with the evaluation.
inline Json evaluateInWrapper(const Json& cases)
{
    const QTemporaryDir scratch;
    QTemporaryFile script(QDir::tempPath() + QStringLiteral("/wrapper-XXXXXX.py"));
    EXPECT_TRUE(script.open());
    script.write(AgentBuildTools::wrapperText(AgentBuildTools::configurationPath()));
    script.flush();
    static const char* driver = R"PY(
import importlib.util, json, os, sys, tempfile
tempfile.tempdir = sys.argv[2]
spec = importlib.util.spec_from_file_location("wrapper", sys.argv[1])
wrapper = importlib.util.module_from_spec(spec)
spec.loader.exec_module(wrapper)
results = []
for case in json.load(sys.stdin):
    saved = dict(os.environ)
    os.environ.clear()
    os.environ.update(case.get("env", {}))
    wrapper.stdin_is_terminal = (lambda answer: (lambda: answer))(case.get("terminal", False))
    for statement in case.get("before", []):
        exec(statement, vars(wrapper))
    try:
        value = eval(case["expr"], vars(wrapper))
    except Exception as error:
        value = {"error": repr(error)}
    if "read" in case:
        value = {name: os.environ.get(name) for name in case["read"]}
    results.append(value)
    os.environ.clear()
    os.environ.update(saved)
print(json.dumps(results))
)PY";
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(driver), script.fileName(), scratch.path()});
    python.write(dumpJson(cases));
    python.closeWriteChannel();
    EXPECT_TRUE(python.waitForFinished(30000));
    const QByteArray out = python.readAllStandardOutput();
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    try {
        return parseJson(out);
    } catch (const DecodeError&) {
        ADD_FAILURE() << "not JSON: " << out.toStdString();
        return {};
    }
}

} // namespace mirovanti::test
