#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace mirovanti {

// A stored file that exists but cannot be read or decoded is never
// overwritten: it is renamed to "<name>.unreadable-<time>" and logged.
// Returns the new path (empty when the rename failed). `rename`, when given,
// moves the file in place of this machine's file system (a project's host).
QString setAsideUnreadable(const QString& path, const QString& what,
                           const std::function<bool(const QString& from, const QString& to)>& rename = {});
// The name such a file is kept under: "<path>.unreadable-<time>", with "-2",
// "-3"… after it when that name is taken.
QString unreadableAsidePath(const QString& path);

// Writes a file atomically: the bytes go to a new file in the target's folder,
// flushed to disk and renamed over the target, so a reader (or a writer killed
// half-way) sees the old content or the new, never a part. The file gets
// `permissions` when given, else the mode of the file it replaces (so 0600
// token files stay 0600), else the default for new files; while it is being
// written only the owner can read it. Throws SystemError with the errno.
// `beforeReplacing`, when given, is asked just before the rename: on false
// nothing is replaced and the answer is false.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, std::optional<int> permissions = {},
                         const std::function<bool()>& beforeReplacing = {});

// Makes the folder and any missing parent with mode 0700 from the start, and
// gives an existing folder that mode; false when that fails.
bool makePrivateFolder(const QString& path);

// The most a stored file is read to when its kind states no smaller size.
inline constexpr qint64 storedFileLimit = 64'000'000;

// The whole file as text; none when it cannot be read, is not a regular file
// (opened without waiting: a FIFO or a device never blocks), is larger than
// `limit` or is not valid UTF-8. Links are followed: for a project's files
// the host layer's confined reads are the way.
std::optional<QString> readUtf8File(const QString& path, qint64 limit = storedFileLimit);
// The whole file's bytes, read as readUtf8File reads; with `followLink`
// false a link in its place is not followed and gives none.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 limit = storedFileLimit, bool followLink = true);
// A stored file as read: none when it is missing; `unopenable`, with why,
// when it exists and cannot be read whole as readRegularFile reads (not a
// regular file, too large, no permission), which its store then never
// writes over.
struct StoredRead {
    std::optional<QByteArray> bytes;
    bool unopenable = false;
    QString why;
};
StoredRead readStoredFile(const QString& path, qint64 limit = storedFileLimit);
// The bytes as text; none when they are not valid UTF-8.
std::optional<QString> decodeUtf8(const QByteArray& bytes);

} // namespace mirovanti
