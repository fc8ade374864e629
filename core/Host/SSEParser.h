#pragma once

// The host daemon's event stream cut into frames. Lines end at a line feed
// (a carriage return before it is dropped, one alone stays in the line); a
// blank line ends a frame that had an id, event or data line. An id is never
// carried over to the next frame. A line or a frame longer than
// maxMessageBytes overflows the parser: the connection is to be dropped and
// resumed.

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace mirovanti {

struct SSEFrame {
    std::optional<quint64> id;
    std::optional<QString> event;
    QString data;

    bool operator==(const SSEFrame&) const = default;
};

class SSEParser {
public:
    static constexpr qsizetype maxMessageBytes = 64 * 1024 * 1024;

    // The frames this chunk completes, in stream order. After an overflow
    // nothing more is read.
    std::vector<SSEFrame> feed(QByteArrayView chunk);
    bool overflowed() const { return m_overflowed; }

private:
    void line(QByteArrayView line, std::vector<SSEFrame>& frames);
    void overflow();

    QByteArray m_buffer;
    qsizetype m_start = 0; // of the unread bytes in m_buffer
    std::optional<quint64> m_id;
    std::optional<QString> m_event;
    QByteArray m_data; // the data lines joined by line feeds, still UTF-8
    bool m_hasData = false;
    bool m_hasField = false;
    bool m_overflowed = false;
};

} // namespace mirovanti
