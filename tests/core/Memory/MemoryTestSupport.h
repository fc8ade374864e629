#pragma once

// What the memory tests share: a project folder with memory files, and a
// host that passes every call on to this machine's host while counting reads
// and letting a test act just before a file is moved into place.

#include "core/Memory/MemoryStore.h"
#include "tests/support/RelayHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace mirovanti::test {

class MemoryProject {
public:
    QString path() const { return m_dir.path(); }
    QString memory(const QString& relative) const { return MemoryStore::root(path()) + QLatin1Char('/') + relative; }
    QString file(const QString& relative) const { return path() + QLatin1Char('/') + relative; }

    // Writes a file below the project folder, making its folders.
    void put(const QString& relative, const QByteArray& bytes) const
    {
        const QString target = file(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
        QFile out(target);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }
    void putMemory(const QString& relative, const QString& text) const
    {
        put(QStringLiteral(".mirovanti/memory/") + relative, text.toUtf8());
    }
    QString memoryText(const QString& relative) const
    {
        QFile in(memory(relative));
        return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QStringLiteral("<unreadable>");
    }

private:
    QTemporaryDir m_dir;
};

// A decision file with the given id, title and status.
inline QString memoryDecisionText(const QString& id, const QString& title = QStringLiteral("A title"),
    const QString& status = QStringLiteral("active"))
{
    return QStringLiteral("---\nid: %1\ntitle: %2\nstatus: %3\ndate: 2025-01-01\nupdated: 2025-01-01\n---\nBody of %1\n")
        .arg(id, title, status);
}

// Rewrites a file in place with bytes of the same length and puts its
// modification time back, so a cache that trusts size and date cannot tell.
inline void replaceUnnoticed(const QString& path, const QByteArray& bytes)
{
    struct stat before;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    ASSERT_EQ(qint64(before.st_size), bytes.size());
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::ReadWrite));
        out.write(bytes);
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

} // namespace mirovanti::test
