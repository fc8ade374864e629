#pragma once

#include <QByteArray>
#include <QString>

namespace mirovanti {

// One file known to an index of a root folder.
struct IndexedFile {
    QString path; // absolute; the file's identity
    QString relativePath; // below the indexed root
    QString name; // the last component of relativePath
    QByteArray haystack; // relativePath's bytes with ASCII letters lower-cased, for name queries
    qsizetype nameOffset = 0; // where name begins in haystack

    IndexedFile(const QString& path, const QString& relativePath);
    bool operator==(const IndexedFile&) const = default;
};

} // namespace mirovanti
