/*
 * Gives the last rows of a conversation's file without reading a long file whole. claudeLog finds
 * the log; claude then reads such a line-by-line log, and archive reads a file of JSON row
 * objects. Both go through read, which hands a window at the end of the file to its decoder and
 * retries with a larger one while rows are short. Both decoders give rows oldest first, which read
 * relies on when it trims.
 */
#include "core/Phone/PhoneTranscriptTail.h"

#include "core/Foundation/SupportFiles.h"
#include "core/Harness/BrowserTranscriptRow.h"
#include "core/Trajectory/ClaudeSessionIndex.h"
#include "core/Trajectory/TrajectoryParser.h"
#include "core/Trajectory/TrajectoryTranscript.h"

#include <QFile>
#include <QUuid>

namespace mirovanti::PhoneTranscriptTail {

namespace {

constexpr qint64 firstWindow = 0x80000;

// Complete top-level objects found scanning backwards, newest first, up to
// `limit`; an object cut by the window's start is never closed.
std::vector<HarnessItem> copyRows(QByteArrayView bytes, int limit)
{
    // Going backwards, "}" opens a level and "{" closes one. In {"a":{}} the depth runs 1, 2, 1,
    // 0, and the whole object is parsed at the last step. This counts on the window ending outside
    // a string.
    std::vector<HarnessItem> rows;
    bool inString = false;
    int depth = 0;
    qsizetype objectEnd = -1;
    for (qsizetype i = bytes.size() - 1; i >= 0 && int(rows.size()) < limit; --i) {
        const char c = bytes[i];
        if (c == '"') {
            // A quote after an odd number of backslashes is escaped and belongs to the string;
            // after an even number it is a real delimiter.
            qsizetype slashes = 0;
            while (i - 1 - slashes >= 0 && bytes[i - 1 - slashes] == '\\')
                ++slashes;
            if (slashes % 2 == 0)
                inString = !inString;
            continue;
        }
        if (inString)
            continue;
        if (c == '}') {
            // One past the outermost closing brace, the end that the parser's range needs.
            if (depth == 0)
                objectEnd = i + 1;
            ++depth;
        } else if (c == '{') {
            if (depth >= 2) {
                --depth;
            } else if (depth == 1) {
                depth = 0;
                // With exceptions turned off, bad text gives a discarded value instead of
                // throwing.
                const Json object = Json::parse(bytes.data() + i, bytes.data() + objectEnd, nullptr, false);
                try {
                    rows.push_back(JsonDecoder(object).decode<BrowserTranscriptRow>().item());
                } catch (const DecodeError&) {
                    // a damaged row is passed over
                }
            }
        }
    }
    std::reverse(rows.begin(), rows.end());
    return rows;
}

// The rows of the complete lines of a log window starting at `offset`; the
// first line is cut unless the window starts the file.
std::vector<HarnessItem> logRows(QByteArrayView bytes, qint64 offset, const QString& path)
{
    qsizetype from = 0;
    // Whatever precedes the first newline may be the tail of a line. Without a newline there is no
    // complete line, and the empty result makes read try a larger window.
    if (offset > 0) {
        const qsizetype feed = bytes.indexOf('\n');
        if (feed < 0)
            return {};
        from = feed + 1;
    }
    std::vector<std::pair<qsizetype, qsizetype>> lines;
    // Text after the last newline is left out as incomplete, and empty lines are skipped.
    for (qsizetype feed = bytes.indexOf('\n', from); feed >= 0; feed = bytes.indexOf('\n', from)) {
        if (feed > from)
            lines.emplace_back(from, feed);
        from = feed + 1;
    }
    // One state runs through all the lines, so they have to be fed in file order.
    TrajectoryParser::State state;
    std::vector<TrajectoryEvent> events;
    events.reserve(lines.size() * 2);
    for (const auto& [start, end] : lines) {
        const Json line = Json::parse(bytes.data() + start, bytes.data() + end, nullptr, false);
        // Positions are passed as places in the file: with a window at 1000, a line from 20 to 50
        // is given as 1020 to 1050.
        if (line.is_object())
            TrajectoryParser::emitLine(line, path, offset + start, offset + end, events, state);
    }
    return TrajectoryTranscript::transcriptItems(events, HarnessProvider::claude);
}

// Reads growing windows from the end of the file until `decode` finds
// `limit` rows or the window is the whole file.
template <typename Decode>
std::vector<HarnessItem> read(const QString& path, int limit, Decode decode)
{
    if (limit < 1)
        return {};
    // Measured once, so the windows all end at the same byte even if the file grows meanwhile.
    const qint64 size = QFileInfo(path).size();
    if (size <= 0)
        return {};
    qint64 window = std::min(size, firstWindow);
    while (true) {
        const std::optional<QByteArray> bytes = readSupportFilePart(path, size - window, window);
        if (!bytes || bytes->isEmpty())
            return {};
        std::vector<HarnessItem> rows = decode(QByteArrayView(*bytes), size - window);
        if (window < size && int(rows.size()) < limit) {
            // Doubles without passing the size: a file of 1.5 MiB is read with 512 KiB, then 1
            // MiB, then whole. Each pass decodes afresh, so no rows are repeated.
            window = size / 2 < window ? size : window * 2;
            continue;
        }
        // logRows does not know the limit and may give more; the oldest are dropped.
        if (int(rows.size()) > limit)
            rows.erase(rows.begin(), rows.end() - limit);
        return rows;
    }
}

} // namespace

std::optional<ClaudeLog> claudeLog(const QString& projectPath, const std::optional<QString>& wanted)
{
    // Without a wanted id, the first session the index lists is taken.
    if (!wanted) {
        const std::vector<ClaudeSessionLog> sessions = ClaudeSessionIndex::sessions(projectPath);
        if (sessions.empty())
            return std::nullopt;
        return ClaudeLog {sessions.front().id, sessions.front().url};
    }
    // The id becomes part of a file path, so just text in the 36-character UUID form goes further.
    if (wanted->size() != 36 || QUuid::fromString(*wanted).isNull())
        return std::nullopt;
    const QString slug = ClaudeSessionIndex::slug(projectPath);
    // The first root that holds the file wins.
    for (const QString& root : ClaudeSessionIndex::projectsRoots()) {
        const QString path = root + u'/' + slug + u'/' + *wanted + QStringLiteral(".jsonl");
        if (QFile::exists(path))
            return ClaudeLog {*wanted, path};
    }
    return std::nullopt;
}

std::vector<HarnessItem> claude(const QString& path, int limit)
{
    return read(path, limit, [&](QByteArrayView bytes, qint64 offset) { return logRows(bytes, offset, path); });
}

std::vector<HarnessItem> archive(const QString& path, int limit)
{
    return read(path, limit, [&](QByteArrayView bytes, qint64) { return copyRows(bytes, limit); });
}

} // namespace mirovanti::PhoneTranscriptTail
