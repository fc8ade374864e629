/*
 * Reads and appends archive files of one row a line, and builds pages that span live and archived
 * rows. Reading runs backward from the last line feed in fixed pieces, which lets the newest rows
 * be found without loading the file. The `detail` functions take no lock, so their callers must
 * hold a `Lock` on the path; `count` takes it itself and must not be called while holding it,
 * since the mutex is not recursive. The paging function at the end opens no file and reaches the
 * archive through its callback.
 */
#include "core/Harness/TranscriptArchiveFile.h"

#include "core/System/SystemError.h"
#include "core/System/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace mirovanti {

TranscriptArchiveRow::TranscriptArchiveRow(const HarnessItem& item)
    : BrowserTranscriptRow(BrowserTranscriptRow::from(item))
{
    if (item.input().empty())
        input.reset();
}

} // namespace mirovanti

namespace mirovanti::TranscriptArchiveFile {

namespace {

// Bytes read in one step, 64 KiB, which bounds the memory a scan needs for a piece whatever the
// file's size.
constexpr qint64 archiveChunk = 0x10000;

// Hands out one mutex per path while anyone holds it. The table keeps weak pointers, so the last
// `Lock` to go frees the mutex and a later call puts a new one in the same entry. The key is the
// path's text, so callers must spell a file's path the same way to share its lock.
std::shared_ptr<std::mutex> archiveFileMutex(const QString& path)
{
    static std::mutex tableLock;
    // Never deleted, so no static destructor can take the table from a late caller.
    static auto* table = new QHash<QString, std::weak_ptr<std::mutex>>;
    std::lock_guard guard(tableLock);
    std::shared_ptr<std::mutex> mutex = table->value(path).lock();
    if (!mutex) {
        mutex = std::make_shared<std::mutex>();
        table->insert(path, mutex);
    }
    return mutex;
}

[[noreturn]] void failReading(const QString& path, int error)
{
    throw SystemError(QStringLiteral("Could not read %1: %2").arg(path, systemErrorText(error)), error);
}

[[noreturn]] void failWriting(const QString& path, int error)
{
    throw SystemError(QStringLiteral("Could not write %1: %2").arg(path, systemErrorText(error)), error);
}

// Reads exactly `length` bytes at `offset`; a short read means the file
// changed underneath and fails like a read error.
QByteArray readArchiveRange(int fd, const QString& path, qint64 offset, qint64 length)
{
    // Left uninitialized because the loop either fills every byte or throws.
    QByteArray bytes(length, Qt::Uninitialized);
    qint64 done = 0;
    while (done < length) {
        const ssize_t count = ::pread(fd, bytes.data() + done, size_t(length - done), off_t(offset + done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            failReading(path, errno);
        // End of file sets no errno, so a fixed error code stands in for it.
        if (count == 0)
            failReading(path, EIO);
        done += count;
    }
    return bytes;
}

// The length of the file up to and including its last line feed.
qint64 completeLength(int fd, const QString& path, qint64 size)
{
    // An empty file, or one that ends in a line feed, has no torn line, and one byte is enough to
    // tell.
    if (size == 0 || readArchiveRange(fd, path, size - 1, 1) == "\n")
        return size;
    // Searches backward a piece at a time. With 70000 bytes the first piece starts at 4464; a last
    // feed at index 100 in it gives a length of 4565.
    for (qint64 end = size; end > 0;) {
        const qint64 start = std::max<qint64>(0, end - archiveChunk);
        const QByteArray piece = readArchiveRange(fd, path, start, end - start);
        const qsizetype feed = piece.lastIndexOf('\n');
        if (feed >= 0)
            return start + feed + 1;
        end = start;
    }
    // Without a line feed the whole content is one torn line, so nothing is complete.
    return 0;
}

UniqueFd openArchiveForReading(const QString& path)
{
    UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    // A missing file is not an error here: the invalid descriptor goes back and the caller treats
    // it as an empty archive.
    if (!fd.valid() && errno != ENOENT)
        failReading(path, errno);
    return fd;
}

qint64 archiveSize(int fd, const QString& path)
{
    struct stat info {};
    if (::fstat(fd, &info) < 0)
        failReading(path, errno);
    return info.st_size;
}

} // namespace

qint64 count(const QString& path)
{
    Lock lock(path);
    const UniqueFd fd = openArchiveForReading(path);
    if (!fd.valid())
        return 0;
    const qint64 end = completeLength(fd.get(), path, archiveSize(fd.get(), path));
    qint64 rows = 0;
    // Kept across pieces, so a line cut by a piece boundary counts once. Empty lines do not count:
    // "a\n\nb\n" gives 2, in step with `reverseLines`, which skips them.
    bool inLine = false;
    for (qint64 start = 0; start < end; start += archiveChunk) {
        const QByteArray piece = readArchiveRange(fd.get(), path, start, std::min(archiveChunk, end - start));
        for (const char byte : piece) {
            if (byte != '\n')
                inLine = true;
            else if (std::exchange(inLine, false))
                ++rows;
        }
    }
    return rows;
}

// The mutex pointer is declared before the guard, so it is set first and released last; the guard
// thus never unlocks a freed mutex.
Lock::Lock(const QString& path)
    : m_mutex(archiveFileMutex(path))
    , m_guard(*m_mutex)
{
}

namespace detail {

void reverseLines(const QString& path, const std::function<bool(const QByteArray& line)>& visit)
{
    const UniqueFd fd = openArchiveForReading(path);
    if (!fd.valid())
        return;
    // Bytes after the last line feed are a torn write, never a row.
    qint64 end = completeLength(fd.get(), path, archiveSize(fd.get(), path));
    QByteArray carry; // the later part of a line that began in an earlier piece
    while (end > 0) {
        const qint64 start = std::max<qint64>(0, end - archiveChunk);
        const QByteArray piece = readArchiveRange(fd.get(), path, start, end - start);
        qsizetype lineEnd = piece.size();
        for (qsizetype i = piece.size() - 1; i >= 0; --i) {
            if (piece[i] != '\n')
                continue;
            QByteArray line = piece.mid(i + 1, lineEnd - i - 1);
            // This feed is the start of the line whose later part was carried over, so the two are
            // joined before the visit.
            if (!carry.isEmpty()) {
                line += carry;
                carry.clear();
            }
            lineEnd = i;
            // Also drops the empty stretch after the file's final line feed.
            if (!line.isEmpty() && !visit(line))
                return;
        }
        // Bytes before the first feed belong to a line that starts further back. If pieces were 3
        // bytes, "ab\ncd\n" would first carry "cd", then join it at the feed after "ab" and carry
        // "ab". Prepending lets a line span several pieces.
        carry.prepend(piece.left(lineEnd));
        end = start;
    }
    // The file's first line has no feed before it, so the loop leaves it here.
    if (!carry.isEmpty())
        visit(carry);
}

namespace {

// Stops at the top-level "id" member; nested objects are skipped over.
class ArchiveLineIDReader : public nlohmann::json_sax<Json> {
public:
    std::optional<QString> id;

    bool null() override { return afterValue(); }
    bool boolean(bool) override { return afterValue(); }
    bool number_integer(number_integer_t) override { return afterValue(); }
    bool number_unsigned(number_unsigned_t) override { return afterValue(); }
    bool number_float(number_float_t, const string_t&) override { return afterValue(); }
    bool binary(binary_t&) override { return afterValue(); }
    bool string(string_t& value) override
    {
        if (m_atID) {
            id = QString::fromStdString(value);
            // Answering false ends the parse, so whatever follows the id is neither read nor
            // checked.
            return false;
        }
        return afterValue();
    }
    bool start_object(std::size_t) override { return open(); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return close(); }
    bool key(string_t& name) override
    {
        // Depth 1 is the inside of the outermost object: {"a":{"id":"x"},"id":"y"} yields "y".
        m_atID = m_depth == 1 && name == "id";
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool afterValue()
    {
        // Clears the flag after an id that is not a string, so {"id":5} yields none and a later
        // string is not mistaken for the id.
        m_atID = false;
        return true;
    }
    bool open()
    {
        ++m_depth;
        return afterValue();
    }
    bool close()
    {
        --m_depth;
        return true;
    }

    int m_depth = 0;
    bool m_atID = false;
};

} // namespace

std::optional<QString> lineID(const QByteArray& line)
{
    ArchiveLineIDReader reader;
    Json::sax_parse(line.cbegin(), line.cend(), &reader);
    return reader.id;
}

void appendLines(const QString& path, const std::vector<QByteArray>& lines)
{
    const QString folder = QFileInfo(path).absolutePath();
    // Cleared so that an old errno is not reported when the folder cannot be made.
    errno = 0;
    if (!QDir().mkpath(folder))
        failWriting(folder, errno ? errno : EACCES);
    // Opened for reading too, because `completeLength` reads through the same descriptor. O_APPEND
    // must stay out: on Linux it makes `pwrite` ignore its offset.
    UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd.valid())
        failWriting(path, errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) < 0)
        failWriting(path, errno);
    // A torn last line is cut away, so it never blocks what follows.
    const qint64 rollback = completeLength(fd.get(), path, info.st_size);
    if (rollback != info.st_size && ::ftruncate(fd.get(), off_t(rollback)) < 0)
        failWriting(path, errno);
    QByteArray bytes;
    for (const QByteArray& line : lines) {
        bytes += line;
        bytes += '\n';
    }
    // Never returns, as `failWriting` throws. The error comes in as an argument because the
    // truncation may overwrite errno; the truncation's own result is ignored so that the first
    // error is the one reported.
    const auto undo = [&](int error) {
        (void)::ftruncate(fd.get(), off_t(rollback));
        failWriting(path, error);
    };
    for (qint64 written = 0; written < bytes.size();) {
        const ssize_t count = ::pwrite(fd.get(), bytes.constData() + written, size_t(bytes.size() - written),
                                       off_t(rollback + written));
        if (count < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as a failure, or the loop could spin forever.
        if (count <= 0)
            undo(count < 0 ? errno : EIO);
        written += count;
    }
    // Rows that may not have reached the disk are taken back as well, so a caller that sees the
    // error can append them again.
    if (::fdatasync(fd.get()) < 0)
        undo(errno);
}

std::optional<QByteArray> newestLine(const QString& path)
{
    std::optional<QByteArray> newest;
    reverseLines(path, [&](const QByteArray& line) {
        newest = line;
        // Stops after the first visit, which is the newest line.
        return false;
    });
    return newest;
}

} // namespace detail

} // namespace mirovanti::TranscriptArchiveFile

namespace mirovanti::TranscriptPaging {

Page page(const std::vector<HarnessItem>& live, qint64 archivedRows, int limit, const std::optional<QString>& before,
          const ArchivedRows& archived)
{
    const std::size_t k = std::size_t(std::max(limit, 1));
    std::size_t end = live.size();
    if (before) {
        const auto at = std::find_if(live.begin(), live.end(), [&](const HarnessItem& row) { return row.id() == *before; });
        // The row is not live, so only the archive can hold it; with no archived rows the default
        // page says not found.
        if (at == live.end()) {
            if (archivedRows < 1)
                return {};
            auto older = archived(before, int(k));
            const bool found = !older.rows.empty() || older.hasMore;
            return {std::move(older.rows), older.hasMore, found};
        }
        end = std::size_t(at - live.begin());
    }
    // Takes the `k` rows just before `end`: with `end` 7 and `k` 4, rows 3 to 6 are returned and
    // `hasMore` is true. When `before` is the first live row this range is empty and the archive
    // fills the page.
    const std::size_t start = end > k ? end - k : 0;
    Page result {.rows = std::vector<HarnessItem>(live.begin() + qsizetype(start), live.begin() + qsizetype(end)),
                 .hasMore = start > 0,
                 .found = true};
    if (start > 0 || archivedRows < 1)
        return result;
    // The live rows fill the page exactly, and the row count alone shows that older ones exist, so
    // the archive is not read.
    if (result.rows.size() == k) {
        result.hasMore = true;
        return result;
    }
    // Asks for the archive's newest rows, as they come directly before the first live one. With
    // `k` 5 and 2 live rows it requests 3 and puts them in front.
    auto older = archived(std::nullopt, int(k - result.rows.size()));
    older.rows.insert(older.rows.end(), std::make_move_iterator(result.rows.begin()),
                      std::make_move_iterator(result.rows.end()));
    return {std::move(older.rows), older.hasMore, true};
}

} // namespace mirovanti::TranscriptPaging
