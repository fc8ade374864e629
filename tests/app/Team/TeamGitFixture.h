#pragma once

// Real git repositories in a temporary folder: a bare "origin", a clone of it
// with one commit, and a count of the git processes the team's runner starts.

#include "core/Workspace/WorktreeSteps.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace mirovanti::test {

class TeamGitFixture : public ::testing::Test {
protected:
    // The runner under test, which the fixture makes count its processes.
    virtual WorktreeSteps& runner() = 0;

    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_saved = {runner().program, runner().leading};
        runner().program = QStringLiteral("/bin/sh");
        runner().leading = {QStringLiteral("-c"),
                            QStringLiteral("echo >> '%1'; exec /usr/bin/git \"$@\"").arg(path("count")),
                            QStringLiteral("git")};
        git({"init", "-q", "--bare", "-b", "main", origin()}, m_root.path());
        git({"clone", "-q", origin(), clone()}, m_root.path());
        writeFile(clone() + "/a.txt", "one\n");
        git({"add", "-A"});
        git({"-c", "user.name=Test", "-c", "user.email=test@example.invalid", "commit", "-q", "-m", "first"});
        git({"push", "-q", "origin", "main"});
    }
    void TearDown() override
    {
        runner().program = m_saved.first;
        runner().leading = m_saved.second;
    }

    QString path(const QString& name) const { return m_root.filePath(name); }
    QString origin() const { return path("origin.git"); }
    QString clone() const { return path("clone"); }

    // git as the test itself runs it, uncounted.
    QString git(const QStringList& arguments, const QString& folder = {}) const
    {
        const WorktreeSteps plain(QStringLiteral("/usr/bin/git"), {});
        return WorktreeSteps::text(plain.git(arguments, folder.isEmpty() ? clone() : folder));
    }
    // Processes the runner under test has started.
    int started() const
    {
        QFile count(path("count"));
        return count.open(QIODevice::ReadOnly) ? int(count.readAll().count('\n')) : 0;
    }

    static void writeFile(const QString& file, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

private:
    QTemporaryDir m_root;
    std::pair<QString, QStringList> m_saved;
};

} // namespace mirovanti::test
