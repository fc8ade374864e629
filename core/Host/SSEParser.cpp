/*
 * Turns bytes that arrive in arbitrary chunks into event frames. feed() buffers them and passes
 * each complete line to line(), which gathers fields until a blank line closes the frame; a
 * half-read line and a half-built frame both wait for the next chunk. An overflow is final, so a
 * resumed connection needs a new parser.
 */
#include "core/Host/SSEParser.h"

#include <cstring>

namespace mirovanti {

namespace {

// A decimal unsigned 64-bit number; none for anything else.
std::optional<quint64> decimalId(QByteArrayView text)
{
    // The largest 64-bit value, 18446744073709551615, has 20 digits.
    if (text.isEmpty() || text.size() > 20)
        return std::nullopt;
    quint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const quint64 digit = quint64(c - '0');
        // Tests before multiplying, so value never wraps: after 1844674407370955161 a digit of 5
        // is accepted and a 6 is refused.
        if (value > (~quint64(0) - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

std::vector<SSEFrame> SSEParser::feed(QByteArrayView chunk)
{
    std::vector<SSEFrame> frames;
    if (m_overflowed)
        return frames;
    m_buffer.append(chunk.data(), chunk.size());
    const char* base = m_buffer.constData();
    const qsizetype size = m_buffer.size();
    while (m_start < size) {
        const void* found = std::memchr(base + m_start, '\n', size_t(size - m_start));
        if (!found)
            break;
        const qsizetype end = static_cast<const char*>(found) - base;
        qsizetype lineEnd = end;
        if (lineEnd > m_start && base[lineEnd - 1] == '\r')
            --lineEnd;
        if (lineEnd - m_start > maxMessageBytes) {
            overflow();
            return frames;
        }
        line(QByteArrayView(base + m_start, lineEnd - m_start), frames);
        m_start = end + 1;
        // overflow() has emptied the buffer that base points into, so the loop must not go on.
        // Frames completed earlier in this chunk are still returned.
        if (m_overflowed)
            return frames;
    }
    // The unfinished line counts too; otherwise a stream without line feeds would grow the buffer
    // without bound.
    if (size - m_start > maxMessageBytes) {
        overflow();
        return frames;
    }
    // Keep only the partial line; drop what was read once it is the larger part.
    if (m_start == size) {
        m_buffer.clear();
        m_start = 0;
    } else if (m_start > size / 2) {
        m_buffer.remove(0, m_start);
        m_start = 0;
    }
    return frames;
}

void SSEParser::line(QByteArrayView line, std::vector<SSEFrame>& frames)
{
    if (line.isEmpty()) {
        if (m_hasField)
            frames.push_back({m_id, std::move(m_event), QString::fromUtf8(m_data)});
        m_id.reset();
        m_event.reset();
        m_data.clear();
        m_hasData = false;
        m_hasField = false;
        return;
    }
    if (line.front() == ':')
        return;
    const qsizetype colon = line.indexOf(':');
    const QByteArrayView name = colon < 0 ? line : line.first(colon);
    QByteArrayView value = colon < 0 ? QByteArrayView() : line.sliced(colon + 1);
    // Only one space is removed: "data:  x" keeps the second.
    if (!value.isEmpty() && value.front() == ' ')
        value = value.sliced(1);
    if (name == "data") {
        // Testing the flag rather than the size keeps an empty first line: "data:" followed by
        // "data: x" gives a line feed and "x".
        if (m_hasData)
            m_data.append('\n');
        if (m_data.size() + value.size() > maxMessageBytes) {
            overflow();
            return;
        }
        m_data.append(value.data(), value.size());
        m_hasData = true;
        m_hasField = true;
    } else if (name == "event") {
        m_event = QString::fromUtf8(value);
        m_hasField = true;
    } else if (name == "id") {
        // An id that is no valid number becomes none, yet the frame is still delivered.
        m_id = decimalId(value);
        m_hasField = true;
    }
}

void SSEParser::overflow()
{
    m_overflowed = true;
    m_buffer.clear();
    m_start = 0;
    m_data.clear();
}

} // namespace mirovanti
