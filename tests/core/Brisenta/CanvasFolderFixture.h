#pragma once

// A canvas project in a temporary folder: its root, its design folder, and
// files written and read straight from the disk.

#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace mirovanti::test {

class CanvasFolderFixture : public ::testing::Test {
protected:
    QString root() const { return m_dir.path(); }
    QString design() const { return m_dir.path() + QStringLiteral("/.mirovanti/design"); }

    static void put(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(bytes);
    }
    static QByteArray bytesOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Entry names, hidden ones too, sorted.
    static QStringList namesIn(const QString& folder)
    {
        QStringList names
            = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }

private:
    QTemporaryDir m_dir;

public:
    HostFiles host { LocalHost::shared(), m_dir.path() };
};

} // namespace mirovanti::test
