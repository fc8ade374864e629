#pragma once

#include "core/Foundation/Json.h"
#include "core/Remote/PhoneLog.h"
#include "core/System/ProcessTable.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <vector>

namespace mirovanti::test {

// Writes an executable file (creating its folder) and returns its path.
inline QString writeExecutable(const QString& folder, const QString& name, const QByteArray& body)
{
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Everything the phone log holds once its queue has written it.
inline QString phoneLogText()
{
    PhoneLog::flush();
    QFile file(PhoneLog::path());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Lets the event loop run for a while, for what must not happen.
inline void settle(int ms)
{
    waitUntil([] { return false; }, ms);
}

inline bool isZombie(qint32 pid)
{
    const auto info = ProcessTable::info(pid);
    return info && info->state == 'Z';
}

// The JSON lines a fake engine logged.
inline std::vector<Json> fakeLog(const QString& path)
{
    std::vector<Json> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    // A fake may be writing its last line right now: only whole lines are read.
    QList<QByteArray> lines = file.readAll().split('\n');
    lines.removeLast();
    for (const QByteArray& line : lines)
        if (!line.isEmpty())
            entries.push_back(Json::parse(line.toStdString()));
    return entries;
}

inline std::vector<Json> fakeLog(const QString& path, const char* event)
{
    std::vector<Json> matching;
    for (Json& entry : fakeLog(path))
        if (entry.value("event", "") == event)
            matching.push_back(std::move(entry));
    return matching;
}

// Waits until every fake engine that logged its start has ended; the broker
// kills what ignores its SIGTERM only after a grace.
inline bool enginesGone(const QString& log)
{
    return waitUntil([&] {
        for (const Json& start : fakeLog(log, "start"))
            if (!processGone(start.at("pid").get<qint32>()))
                return false;
        return true;
    });
}

// The stream-JSON lines a fake engine read on its standard input.
inline std::vector<Json> stdinLines(const QString& log)
{
    std::vector<Json> out;
    for (const Json& entry : fakeLog(log, "stdin"))
        out.push_back(Json::parse(entry.at("line").get<std::string>()));
    return out;
}

// The command line a fake engine was started with.
inline QStringList argv(const Json& start)
{
    QStringList out;
    for (const Json& word : start.at("argv"))
        out << QString::fromStdString(word.get<std::string>());
    return out;
}

} // namespace mirovanti::test
