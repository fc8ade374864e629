#pragma once

// A project whose working folder is a real git clone of a bare origin, with
// the fake `gh` of tests/fakes first on PATH, answering from a scenario the
// test writes and recording every run.

#include "app/CLI/ProjectCLIs.h"
#include "app/Changes/ChangesModel.h"
#include "app/Store/ProjectStore.h"
#include "core/Foundation/Json.h"
#include "core/Host/LocalHost.h"
#include "tests/support/RelayHost.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mirovanti::test {

class ChangesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearStandardDefaults();
        ASSERT_TRUE(dir.isValid());
        bin = dir.path() + "/bin";
        QDir().mkpath(bin);
        QFile::link(fake("gh"), bin + "/gh");
        savedPath = qgetenv("PATH");
        qputenv("PATH", (bin + ":").toUtf8() + savedPath);
        qputenv("FAKE_GH_LOG", ghLog().toUtf8());
        qputenv("FAKE_GH_SCENARIO", (dir.path() + "/gh-scenario.json").toUtf8());
        answerGhText("[]");
        store = std::make_unique<ProjectStore>(dir.path() + "/projects.json");
    }

    void TearDown() override
    {
        qputenv("PATH", savedPath);
        qunsetenv("FAKE_GH_LOG");
        qunsetenv("FAKE_GH_SCENARIO");
    }

    // git in a folder, as a person would run it; fails the test when git fails.
    HostGitResult git(const QString& folder, const QStringList& arguments, bool mustSucceed = true)
    {
        const QMap<QString, QString> identity {{"GIT_AUTHOR_NAME", "Test"}, {"GIT_AUTHOR_EMAIL", "t@example.com"},
            {"GIT_COMMITTER_NAME", "Test"}, {"GIT_COMMITTER_EMAIL", "t@example.com"}};
        const HostGitResult result = LocalHost::shared().gitBlocking(arguments, folder, identity);
        if (mustSucceed)
            EXPECT_EQ(result.exitCode, 0) << arguments.join(' ').toStdString() << ": " << result.err().toStdString();
        return result;
    }

    void write(const QString& path, const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // A bare origin whose main has README.md and src/app.c, cloned to `work`,
    // which then stands on the branch feat with one committed, one modified
    // and one untracked file.
    void makeFeatureClone()
    {
        origin = dir.path() + "/origin.git";
        work = dir.path() + "/work";
        const QString seed = dir.path() + "/seed";
        QDir().mkpath(seed);
        git(dir.path(), {"init", "--quiet", "--bare", "-b", "main", origin});
        git(dir.path(), {"init", "--quiet", "-b", "main", seed});
        write(seed + "/README.md", "hello\n");
        write(seed + "/src/app.c", "int main() { return 0; }\n");
        git(seed, {"add", "."});
        git(seed, {"commit", "--quiet", "-m", "base"});
        git(seed, {"push", "--quiet", origin, "main"});
        git(dir.path(), {"clone", "--quiet", origin, work});
        git(work, {"checkout", "--quiet", "-b", "feat"});
        write(work + "/src/committed.c", "one\ntwo\n");
        git(work, {"add", "."});
        git(work, {"commit", "--quiet", "-m", "feature"});
        write(work + "/README.md", "hello\nworld\n");
        write(work + "/notes.txt", "untracked\n");
    }

    Project& addProject(const QString& path, bool withGh)
    {
        project.path = path;
        project.name = "work";
        if (withGh)
            project.clis = {ProjectCLIRecord {"gh", std::nullopt, true}};
        store->setProjects({project});
        return project;
    }

    void signIn(const QString& account = "octo")
    {
        ProjectCLIs::shared().setStatus(project.id, {{"gh", ProjectCLIStatus {ProjectCLIStatus::SignedIn {account, std::nullopt}}}});
    }

    // The fake's rules, as JSON text.
    void answerGhText(const QByteArray& rules) { write(dir.path() + "/gh-scenario.json", rules); }
    void answerGh(const std::vector<Json>& rules) { answerGhText(dumpJson(Json(rules))); }

public:
    // One rule: what gh prints and exits with for arguments that begin so.
    static Json ghRule(const QStringList& args, const QString& out, int exit = 0, const QString& err = {}, double sleep = 0)
    {
        Json list = Json::array();
        for (const QString& arg : args)
            list.push_back(arg.toStdString());
        return Json {{"args", list}, {"stdout", out.toStdString()}, {"stderr", err.toStdString()}, {"exit", exit}, {"sleep", sleep}};
    }
    // The pull request gh prints for the branch, with the given base and rollup.
    static QString pullRequestJSON(const QString& base = "main", const QString& rollup = "[]")
    {
        return QStringLiteral(R"({"number":12,"title":"Feature","url":"https://github.com/o/r/pull/12","state":"OPEN",)"
                              R"("isDraft":false,"baseRefName":"%1","headRefName":"feat","mergeable":"MERGEABLE",)"
                              R"("reviewDecision":"","mergeStateStatus":"CLEAN","statusCheckRollup":%2})")
            .arg(base, rollup);
    }
protected:
    // Runs of the fake whose arguments begin so.
    int ghRunsOf(const QStringList& prefix) const
    {
        int count = 0;
        for (const Json& run : ghRuns())
            if (argsOf(run).mid(0, prefix.size()) == prefix)
                ++count;
        return count;
    }
    QString ghLog() const { return dir.path() + "/gh-log.jsonl"; }
    // Every recorded run of the fake, in order: a line the fake is still writing is no run yet.
    std::vector<Json> ghRuns() const
    {
        std::vector<Json> runs;
        QFile file(ghLog());
        if (!file.open(QIODevice::ReadOnly))
            return runs;
        const QByteArray written = file.readAll();
        for (const QByteArray& line : written.left(written.lastIndexOf('\n') + 1).split('\n'))
            if (!line.trimmed().isEmpty())
                runs.push_back(parseJson(line));
        return runs;
    }
public:
    static QStringList argsOf(const Json& run)
    {
        QStringList args;
        for (const Json& arg : run["args"])
            args << QString::fromStdString(arg.get<std::string>());
        return args;
    }

protected:
    ChangesModel& makeModel()
    {
        models.push_back(std::make_unique<ChangesModel>(project, project.path));
        ChangesModel& model = *models.back();
        model.setHostLookup([this](const Project&) { return relay; });
        return model;
    }

    template <typename T> static bool finished(const QFuture<T>& future, int timeoutMs = 60000)
    {
        return waitUntil([&] { return future.isFinished(); }, timeoutMs);
    }

    QTemporaryDir dir;
    QString bin;
    QByteArray savedPath;
    QString origin;
    QString work;
    Project project;
    std::unique_ptr<ProjectStore> store;
    std::shared_ptr<RelayHost> relay = std::make_shared<RelayHost>();
    std::vector<std::unique_ptr<ChangesModel>> models;
};

} // namespace mirovanti::test
