#pragma once

#include "app/CLI/ProjectCLIs.h"
#include "app/Store/ProjectStore.h"
#include "core/Foundation/Json.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QMutex>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>
#include <atomic>
#include <memory>

namespace mirovanti::test {

// A logins service over a store of its own, a keychain in memory and fake
// tools on its search path.
class ProjectCLIsFixture : public ::testing::Test {
protected:
    // Called from the service's keychain worker while the test reads it.
    struct Keychain {
        QString value(const QString& key) const
        {
            const QMutexLocker locked(&lock);
            return items.value(key);
        }
        bool contains(const QString& key) const
        {
            const QMutexLocker locked(&lock);
            return items.contains(key);
        }
        bool isEmpty() const
        {
            const QMutexLocker locked(&lock);
            return items.isEmpty();
        }
        void insert(const QString& key, const QString& token)
        {
            const QMutexLocker locked(&lock);
            items.insert(key, token);
        }
        // "<key>=<token>" or "<key> deleted", in the order the keychain got them.
        QStringList log() const
        {
            const QMutexLocker locked(&lock);
            return written;
        }
        // Whether every write ran on a thread other than the test's own.
        bool writesOffThisThread() const
        {
            const QMutexLocker locked(&lock);
            return !writers.contains(QThread::currentThread());
        }

        std::atomic<bool> failWrites {false};
        // A slow keychain: while held, each write waits for a release (at most
        // 30 s, so a write on the test's own thread fails the test, not hangs it).
        std::atomic<bool> hold {false};
        QSemaphore released;
        std::atomic<int> reads {0};
        std::atomic<int> writes {0};

        mutable QMutex lock;
        QHash<QString, QString> items;
        QStringList written;
        QList<QThread*> writers;
    };

    void SetUp() override
    {
        QDir().mkpath(bin());
        service.searchPath = [this] { return bin() + QStringLiteral(":/usr/bin:/bin"); };
        local = store.addProject(folder(QStringLiteral("app"))).id;
        remote = store.addRemoteProject(QStringLiteral("host-1"), QStringLiteral("/srv/app"), QStringLiteral("Remote")).id;
    }

    QString folder(const QString& name) const
    {
        QDir().mkpath(dir.filePath(name));
        return QDir(dir.filePath(name)).canonicalPath();
    }
    QString bin() const { return dir.filePath(QStringLiteral("bin")); }
    QString root(const QUuid& project) const { return dir.filePath(QStringLiteral("support/cli/")) + uuidText(project); }

    // A fake tool on the search path: a shell script with this body.
    // Written beside and renamed over it: the last fake of that name may still be
    // starting, and a script the kernel is executing cannot be opened for writing.
    void tool(const QString& name, const QByteArray& body) const
    {
        const QString path = bin() + QLatin1Char('/') + name;
        QFile file(path + QStringLiteral(".new"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_EQ(::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()), 0);
    }

    template <typename T>
    static bool finished(const QFuture<T>& future)
    {
        return waitUntil([&] { return future.isFinished(); });
    }
    // The outcome of a token save, once the keychain has answered.
    static bool stored(const QFuture<bool>& saving) { return finished(saving) && saving.result(); }

    // The error text of a failed future, or "" when it succeeded.
    template <typename T>
    static QString failureOf(QFuture<T> future)
    {
        try {
            finished(future); // its continuation runs on this thread's loop
            future.waitForFinished();
            return {};
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
    }

    // Adds the record as it stands, without the service's checks.
    void record(const QUuid& project, const char* id, bool agents = true)
    {
        store.addCLI(ProjectCLIRecord {QString::fromUtf8(id), std::nullopt, agents}, project);
    }

    std::optional<ProjectCLIStatus> statusOf(const QUuid& project, const char* id) const
    {
        const auto statuses = service.status().value(project);
        const auto found = statuses.constFind(QString::fromUtf8(id));
        return found == statuses.constEnd() ? std::nullopt : std::optional(*found);
    }

    QTemporaryDir dir;
    ProjectStore store {dir.filePath(QStringLiteral("projects.json"))};
    std::shared_ptr<Keychain> keychain = std::make_shared<Keychain>();
    ProjectCLIs service {[this](const QUuid& project) { return root(project); },
                         [keychain = keychain](const QString& key) -> std::optional<QString> {
                             ++keychain->reads;
                             const QMutexLocker locked(&keychain->lock);
                             const auto found = keychain->items.constFind(key);
                             return found == keychain->items.constEnd() ? std::nullopt : std::optional(*found);
                         },
                         [keychain = keychain](const std::optional<QString>& token, const QString& key) {
                             ++keychain->writes;
                             if (keychain->hold)
                                 keychain->released.tryAcquire(1, 30000);
                             const QMutexLocker locked(&keychain->lock);
                             keychain->writers.append(QThread::currentThread());
                             if (keychain->failWrites)
                                 throw Error(QStringLiteral("The keychain refused."));
                             keychain->written << (token ? key + QLatin1Char('=') + *token : key + QStringLiteral(" deleted"));
                             if (token)
                                 keychain->items.insert(key, *token);
                             else
                                 keychain->items.remove(key);
                         }};
    QUuid local;
    QUuid remote;
};

} // namespace mirovanti::test
