/*
 * Reads, rewrites and conditionally edits a JSON object file that another program may also write.
 * A plain change is read followed by update, which compares the new object with the contents the
 * caller read earlier. An edit instead takes a snapshot, parses it, lets the callback change the
 * object, and replaces or removes the file only while a fresh snapshot equals the first. Both ways
 * parse through parseConfigContents, so blank and non-object content is judged alike.
 */
#include "core/Foundation/JsonConfigFile.h"

#include "core/Foundation/SupportFiles.h"
#include "core/System/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace mirovanti::JsonConfigFile {

namespace {

std::optional<Contents> parseConfigContents(const QByteArray& raw)
{
    // Invalid UTF-8 is repaired before parsing, as a text reader would.
    const QByteArray bytes = QString::fromUtf8(raw).trimmed().toUtf8();
    if (bytes.isEmpty())
        return Contents {};
    try {
        Json root = parseJson(bytes);
        if (!root.is_object())
            return std::nullopt;
        // A file holding "{}" sets hadContent, which a blank file does not, although both carry an
        // empty object.
        return Contents {std::move(root), true};
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

// Whether something, a link included, is at the path.
bool isThere(const QString& path)
{
    // Any failure other than ENOENT, such as a folder that may not be searched, counts as there,
    // so that doubt never leads to a replacement.
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 || errno != ENOENT;
}

// What a file was when it was read; none for a missing file.
struct ConfigFileState {
    std::optional<struct stat> info;
    QByteArray bytes;
    bool readable = true;

    static ConfigFileState of(const QString& path, Links links)
    {
        ConfigFileState state;
        struct stat info {};
        const QByteArray name = QFile::encodeName(path);
        // The stat comes before the read: if the file is replaced in between, the old inode stays
        // beside the newer bytes, and a later snapshot will not match it.
        if ((links == Links::followed ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info)) < 0) {
            // A missing file stays readable with no bytes, which parses as an empty object, so
            // edit can create it. Any other stat failure ends the edit as notAnObject.
            state.readable = errno == ENOENT;
            return state;
        }
        state.info = info;
        const std::optional<QByteArray> bytes = readRegularFile(path, storedFileLimit, links == Links::followed);
        state.readable = bytes.has_value();
        state.bytes = bytes.value_or(QByteArray());
        return state;
    }

    bool sameAs(const ConfigFileState& other) const
    {
        if (info.has_value() != other.info.has_value())
            return false;
        if (!info)
            return true;
        // The inode catches a file replaced by renaming. The bytes catch a rewrite of equal length
        // that falls within the clock's resolution.
        return info->st_dev == other.info->st_dev && info->st_ino == other.info->st_ino
            && info->st_size == other.info->st_size && info->st_mtim.tv_sec == other.info->st_mtim.tv_sec
            && info->st_mtim.tv_nsec == other.info->st_mtim.tv_nsec && readable == other.readable
            && bytes == other.bytes;
    }
};

constexpr int configEditTries = 5;

} // namespace

std::optional<Contents> read(const QString& path, Links links)
{
    const std::optional<QByteArray> bytes = readRegularFile(path, storedFileLimit, links == Links::followed);
    if (!bytes) {
        // Something that is there but cannot be read could still be the
        // person's: it is not ours to replace.
        const bool there = links == Links::followed ? QFileInfo::exists(path) : isThere(path);
        return there ? std::nullopt : std::optional(Contents {});
    }
    return parseConfigContents(*bytes);
}

bool update(const QString& path, const Contents& before, const Json& root, std::optional<int> permissions)
{
    // Equality alone is not enough: for a blank file and an empty root the values match, yet "{}"
    // still has to be written.
    if (before.hadContent && before.root == root)
        return true;
    if (!makeSupportFolder(QFileInfo(path).absolutePath()))
        return false;
    try {
        writeSupportFile(path, dumpJsonPretty(root) + '\n', permissions);
        return true;
    } catch (const Error&) {
        return false;
    }
}

EditOutcome edit(const QString& path, const std::function<EditStep(Contents&)>& edit,
                 const std::function<QByteArray(const Json&)>& encode, std::optional<int> permissions, Links links)
{
    // Each try starts from a new snapshot and a new object, so changes from a failed try are
    // dropped. The callback can therefore run up to five times for one edit and must not count on
    // running once.
    for (int attempt = 0; attempt < configEditTries; ++attempt) {
        const ConfigFileState before = ConfigFileState::of(path, links);
        std::optional<Contents> contents = before.readable ? parseConfigContents(before.bytes) : std::nullopt;
        if (!contents)
            return EditOutcome::notAnObject;
        const EditStep step = edit(*contents);
        if (step == EditStep::keep)
            return EditOutcome::kept;
        const auto unchanged = [&] { return ConfigFileState::of(path, links).sameAs(before); };
        if (step == EditStep::write) {
            // The check is handed to the writer, and a false result starts the next try.
            if (writeFileAtomically(path, encode(contents->root), permissions, unchanged))
                return EditOutcome::written;
            continue;
        }
        if (!before.info)
            return EditOutcome::kept;
        if (!unchanged())
            continue;
        // A file that is already gone is the result wanted, so ENOENT counts as removed.
        if (::unlink(QFile::encodeName(path).constData()) < 0 && errno != ENOENT) {
            // errno is copied first because building the message may overwrite it.
            const int error = errno;
            throw SystemError(QStringLiteral("Could not remove %1: %2").arg(path, systemErrorText(error)), error);
        }
        return EditOutcome::removed;
    }
    return EditOutcome::busy;
}

} // namespace mirovanti::JsonConfigFile
