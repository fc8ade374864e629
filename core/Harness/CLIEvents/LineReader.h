#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace mirovanti {

// Turns a stream of bytes into lines. Only the line feed is special: a
// carriage return before it stays part of the line, two in a row give an
// empty line, and a line has no length limit. Not thread-safe; its owner
// serialises the calls.
class LineReader {
public:
    // Appends the chunk and returns every line it completes, oldest first,
    // without their line feeds; an unfinished last line stays buffered.
    QList<QByteArray> lines(QByteArrayView chunk);
    // The buffered unfinished line (none when the buffer is empty); leaves
    // the reader empty and usable again.
    QList<QByteArray> finish();

private:
    QByteArray m_buffer;
};

} // namespace mirovanti
