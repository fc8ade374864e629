/*
 * Turns the project folder into a real git repository on branch main with one commit, and gives
 * tests helpers to run git, handle files and read futures. A derived SetUp has to call this one
 * first, since the git helpers need the repository.
 */
#pragma once

#include "tests/app/Harness/HarnessFixture.h"

#include <QDir>
#include <QFile>

namespace mirovanti::test {

// Conversations over a project that is a real git repository.
class WorktreeFixture : public HarnessFixture {
protected:
    void SetUp() override
    {
        HarnessFixture::SetUp();
        git({"init", "-q", "-b", "main"});
        writeFile(projectPath() + "/a.txt", "one\n");
        writeFile(projectPath() + "/.gitignore", "build/\n.env\n");
        commitAll("first");
    }

    QString git(const QStringList& arguments, const QString& folder = {}) const
    {
        // Trimming suits single values such as a hash; worktrees() reads the raw bytes, as its
        // output is NUL-separated.
        return QString::fromUtf8(EngineWorkspace::git(arguments, folder.isEmpty() ? projectPath() : folder)).trimmed();
    }

    void commitAll(const QString& message) const
    {
        git({"add", "-A"});
        git({"-c", "user.name=Test", "-c", "user.email=test@example.invalid", "commit", "-q", "-m", message});
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        // A missing file and an empty one look the same here.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The worktrees git lists for the project's repository.
    QStringList worktrees() const
    {
        return WorktreeSteps::registeredPaths(EngineWorkspace::git({"worktree", "list", "--porcelain", "-z"}, projectPath()));
    }

    template <typename T>
    static bool finished(QFuture<T> future)
    {
        return waitUntil([&] { return future.isFinished(); });
    }

    // The error text of a finished future, empty when it succeeded.
    template <typename T>
    static QString failure(QFuture<T> future)
    {
        EXPECT_TRUE(finished(future));
        try {
            // Rethrows the future's exception, and unlike result() also exists for a QFuture of
            // void.
            future.waitForFinished();
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return {};
    }
};

} // namespace mirovanti::test
