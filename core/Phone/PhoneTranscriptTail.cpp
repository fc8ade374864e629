#include "core/Phone/PhoneTranscriptTail.h"

#include "core/Harness/BrowserTranscriptRow.h"

#include <QFile>

namespace mirovanti::PhoneTranscriptTail {

namespace {

constexpr qint64 firstWindow = 0x80000;

// Complete top-level objects found scanning backwards, newest first, up to
// `limit`; an object cut by the window's start is never closed.
std::vector<HarnessItem> copyRows(QByteArrayView bytes, int limit)
{
    std::vector<HarnessItem> rows;
    bool inString = false;
    int depth = 0;
    qsizetype objectEnd = -1;
    for (qsizetype i = bytes.size() - 1; i >= 0 && int(rows.size()) < limit; --i) {
        const char c = bytes[i];
        if (c == '"') {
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
            if (depth == 0)
                objectEnd = i + 1;
            ++depth;
        } else if (c == '{') {
            if (depth >= 2) {
                --depth;
            } else if (depth == 1) {
                depth = 0;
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

} // namespace

std::vector<HarnessItem> archive(const QString& path, int limit)
{
    if (limit < 1)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size();
    if (size <= 0)
        return {};
    qint64 window = std::min(size, firstWindow);
    while (true) {
        if (!file.seek(size - window))
            return {};
        const QByteArray bytes = file.read(window);
        if (bytes.isEmpty())
            return {};
        std::vector<HarnessItem> rows = copyRows(bytes, limit);
        if (window < size && int(rows.size()) < limit) {
            window = size / 2 < window ? size : window * 2;
            continue;
        }
        if (int(rows.size()) > limit)
            rows.erase(rows.begin(), rows.end() - limit);
        return rows;
    }
}

} // namespace mirovanti::PhoneTranscriptTail
