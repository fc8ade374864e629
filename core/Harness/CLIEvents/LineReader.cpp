/*
 * Splits incoming chunks at line feeds, carrying the unfinished tail in m_buffer from one lines()
 * call to the next until finish() hands it over.
 */
#include "core/Harness/CLIEvents/LineReader.h"

namespace mirovanti {

QList<QByteArray> LineReader::lines(QByteArrayView chunk)
{
    QList<QByteArray> result;
    // Only the new bytes can hold a line feed: the buffer held none.
    qsizetype newline = chunk.indexOf('\n');
    if (newline < 0) {
        m_buffer.append(chunk);
        return result;
    }
    m_buffer.append(chunk.first(newline));
    // The exchange empties the buffer: with "ab" held, "c\nd\ne" gives "abc" and "d" and leaves
    // "e".
    result.append(std::exchange(m_buffer, {}));
    qsizetype start = newline + 1;
    while ((newline = chunk.indexOf('\n', start)) >= 0) {
        result.append(chunk.sliced(start, newline - start).toByteArray());
        start = newline + 1;
    }
    m_buffer = chunk.sliced(start).toByteArray();
    return result;
}

QList<QByteArray> LineReader::finish()
{
    if (m_buffer.isEmpty())
        return {};
    return {std::exchange(m_buffer, {})};
}

} // namespace mirovanti
