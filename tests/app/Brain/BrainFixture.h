#pragma once

// Brain resources for tests: the shipped ones, or a folder made from them
// with a change, and the warnings logged while loading.

#include "app/Brain/BrainResources.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

namespace mirovanti::test {

inline const QString shippedBrain = QStringLiteral(":/resources/brain");

// Collects the warnings logged while it lives.
class LoggedWarnings {
public:
    LoggedWarnings() : m_previous(qInstallMessageHandler(&LoggedWarnings::record)) { current() = this; }
    ~LoggedWarnings()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    const QStringList& lines() const { return m_lines; }

private:
    static LoggedWarnings*& current()
    {
        static LoggedWarnings* instance = nullptr;
        return instance;
    }
    static void record(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtWarningMsg && current())
            current()->m_lines << message;
    }
    QtMessageHandler m_previous;
    QStringList m_lines;
};

// A copy of the shipped brain resources that `change` may alter.
class BrainFolder {
public:
    explicit BrainFolder(const std::function<void(const QString& folder)>& change = {})
    {
        for (const QString& name : QDir(shippedBrain).entryList(QDir::Files))
            QFile::copy(shippedBrain + QLatin1Char('/') + name, m_dir.filePath(name));
        if (change)
            change(m_dir.path());
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QFile::remove(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

} // namespace mirovanti::test
