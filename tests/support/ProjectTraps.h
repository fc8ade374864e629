#pragma once

// What a cloned repository may put in place of a project's file, for the
// tables that try every reader and writer of a project's files against each.

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QString>

namespace mirovanti::test {

enum class Trap { fifo, deviceLink, outsideLink, linkedFolder };

inline const char* trapName(Trap trap)
{
    switch (trap) {
    case Trap::fifo:
        return "a FIFO with no writer";
    case Trap::deviceLink:
        return "a link to /dev/zero";
    case Trap::outsideLink:
        return "a link to a file outside the project";
    case Trap::linkedFolder:
        return "a folder on the way linked outside";
    }
    return "";
}

// Every file below the folder with its bytes: what outside the project must stay as it was.
inline QMap<QString, QByteArray> filesBelow(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator each(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (each.hasNext()) {
        const QString path = each.next();
        QFile in(path);
        files.insert(path, in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<unreadable>"));
    }
    return files;
}

} // namespace mirovanti::test
