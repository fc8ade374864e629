#pragma once

// The scrollback of a terminal screen, kept compact: a line pushed off the
// top is stored as its text (UTF-8, one character per cell) and the runs of
// cells that share a style, and is made into cells again only when read. A
// full scrollback of cells would take twenty bytes a cell and miss the cache
// on every line a busy program scrolls away.

#include "core/Terminal/TerminalCell.h"

#include <QString>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace mirovanti {

class TerminalHistory {
public:
    explicit TerminalHistory(int limit)
        : m_limit(limit)
    {
    }

    int size() const { return int(m_lines.size()); }
    int limit() const { return m_limit; }
    // A lower limit than the lines held drops one line a push, as ever:
    // the scrollback comes down to it only as it is widened again.
    void setLimit(int limit) { m_limit = limit; }

    // Keeps the line's cells up to its last visible one (a printed space in
    // the last column too: it is not a cell left for a wide character); when
    // the scrollback is full the oldest line of output makes room, all its
    // rows, so that no line is left without its head. Answers how many rows
    // were dropped.
    int push(const TerminalLine& line);
    // The line at `index` (0: the oldest) as cells.
    TerminalLine line(int index) const;
    // The line's text (a never-written cell as a space) and whether it
    // continues the line before, without making cells; none for a line with
    // combining marks.
    std::optional<std::pair<QString, bool>> plainText(int index) const;
    // Takes the newest line out, as cells.
    TerminalLine takeNewest();
    void clear();

private:
    // Cells in a row that look alike apart from their characters.
    struct StyleRun {
        int length; // characters in the text
        uint16_t attributes;
        TerminalColor foreground;
        TerminalColor background;
    };
    struct Mark {
        int cell;
        char32_t mark;
    };
    // A stored line is a record in a block: this header, the text (UTF-8, a
    // never-written cell as a NUL, a wide character's right half left out:
    // it follows from the left half), then the style runs and the combining
    // marks, which are rare and so kept aside from the text.
    struct Header {
        uint32_t textSize;
        uint32_t runCount;
        uint32_t markCount;
        bool continued;
    };
    // Records are written one after another into large blocks, so that
    // scrolling a busy program's output away writes memory in order and
    // allocates nothing; a block is reused once its lines have all been dropped.
    struct Block {
        std::unique_ptr<char[]> bytes;
        size_t capacity = 0;
        size_t used = 0;
        int lines = 0;
    };

    // A block at the end with `size` bytes free.
    Block& blockWithRoom(size_t size);
    void dropOldest();
    static TerminalLine decode(const char* record);
    static bool continues(const char* record);

    int m_limit;
    std::deque<Block> m_blocks; // oldest first; new lines go to the last
    std::deque<const char*> m_lines; // where each line's record begins, oldest first
    Block m_spare;
    // Reused for every line, so encoding allocates nothing.
    std::vector<StyleRun> m_runs;
    std::vector<Mark> m_marks;
};

} // namespace mirovanti
