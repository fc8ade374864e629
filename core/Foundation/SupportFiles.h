#pragma once

#include "core/Foundation/StoredFile.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfoList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace mirovanti {

// The program's own files: its support and cache folders, its logs, the
// engine homes it keeps, the kernel's and the desktop's files it reads. A
// call here states that the path is one of those, never a project's file
// (a project's files are reached through Host/HostFiles, made with the
// project's root). Reads go through readRegularFile / readStoredFile
// (without waiting, regular files only, capped). Links are followed.

// The cap for a file meant to be large: a cache, an engine's transcript.
inline constexpr qint64 largeSupportFileLimit = 1'000'000'000;

// The bytes written atomically, as writeFileAtomically writes them: the file
// gets `permissions` when given, else the mode of the file it replaces, else
// the default for new files. Throws SystemError with the errno.
bool writeSupportFile(const QString& path, const QByteArray& bytes, std::optional<int> permissions = {});

// Appends the bytes to a log, made with `permissionsWhenMade` (less the
// umask) when it is missing. Opened without waiting and taken only when it is
// a regular file, so a FIFO or a device in its place never blocks a writer;
// false when it cannot be opened or not all was written.
bool appendSupportFile(const QString& path, const QByteArray& bytes, int permissionsWhenMade = 0666);

// Makes the folder and any missing parent with the default mode; true when it
// is there as a folder. makePrivateFolder makes one only its owner can enter.
bool makeSupportFolder(const QString& path);

// The folder's entries, as QDir lists them with these filters, name filters
// and order (NoSort keeps QDir's order: by name, ignoring case).
QStringList supportFolderNames(const QString& folder, QDir::Filters filters, const QStringList& nameFilters = {},
                               QDir::SortFlags sort = QDir::NoSort);
QFileInfoList supportFolderEntries(const QString& folder, QDir::Filters filters, const QStringList& nameFilters = {},
                                   QDir::SortFlags sort = QDir::NoSort);
// Every entry below the folder with these filters, in the order found,
// descending into folders but never through a link to one.
QFileInfoList supportEntriesBelow(const QString& folder, QDir::Filters filters);

// At most `limit` bytes of the file from `offset`, read as readRegularFile
// reads (without waiting, regular files only); none when it cannot be read.
std::optional<QByteArray> readSupportFilePart(const QString& path, qint64 offset, qint64 limit);
// The file from `offset` on, opened once as readRegularFile opens it and
// handed to `take` in pieces of at most `pieceSize` bytes until its end or
// until `take` answers false, so a large file is never held whole. False when
// it cannot be opened or a read fails.
bool readSupportFileInPieces(const QString& path, qint64 offset, qint64 pieceSize,
                             const std::function<bool(const QByteArray& piece)>& take);

} // namespace mirovanti
