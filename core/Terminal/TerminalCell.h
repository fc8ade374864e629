#pragma once

// What a terminal screen is made of: colours, cells and lines of cells.

#include <cstdint>
#include <type_traits>
#include <vector>

namespace mirovanti {

// A cell colour: the terminal's default, one of the 256 indexed colours, or RGB.
struct TerminalColor {
    enum class Kind : uint8_t { standard, indexed, rgb };

    static TerminalColor indexed(uint8_t index) { return {uint32_t(Kind::indexed) << 24 | index}; }
    static TerminalColor rgb(uint8_t red, uint8_t green, uint8_t blue)
    {
        return {uint32_t(Kind::rgb) << 24 | uint32_t(red) << 16 | uint32_t(green) << 8 | blue};
    }

    Kind kind() const { return Kind(value >> 24); }
    uint8_t index() const { return uint8_t(value); }
    uint8_t red() const { return uint8_t(value >> 16); }
    uint8_t green() const { return uint8_t(value >> 8); }
    uint8_t blue() const { return uint8_t(value); }

    bool operator==(const TerminalColor&) const = default;

    uint32_t value; // 0: the default colour
};

struct TerminalCell {
    enum Attribute : uint16_t {
        bold = 1 << 0,
        italic = 1 << 1,
        underline = 1 << 2,
        doubleUnderline = 1 << 3, // with `underline`: double; alone: curly
        blink = 1 << 4,
        reverse = 1 << 5,
        strike = 1 << 6,
        protectedCell = 1 << 7,
        wide = 1 << 8,     // the left half of a two-column character
        wideTail = 1 << 9, // the right half; it holds no character of its own
        dim = 1 << 10,     // faint: drawn between its colour and the background
        conceal = 1 << 11, // hidden: its background drawn, not its text
        // A two-column character in a column too narrow for it: one cell
        // holds it, and a rewrap wide enough makes it two again.
        squeezed = 1 << 12,
    };

    static constexpr int markLimit = 2;

    char32_t character; // 0: never written (shown as a space)
    // The combining marks after the character, up to `markLimit`, further
    // ones dropped: the first in the low 21 bits, the second's bits 16 to 20
    // above it and its low 16 in `secondMarkLow`. Packed so that a cell stays
    // twenty bytes, as the writes of text runs and the scrollback's reads
    // take it; a cell without marks has both zero.
    uint32_t marks;
    TerminalColor foreground;
    TerminalColor background;
    uint16_t attributes;
    uint16_t secondMarkLow;

    bool has(Attribute attribute) const { return attributes & attribute; }
    char32_t mark(int index) const
    {
        return index == 0 ? marks & 0x1fffff : (marks >> 21) << 16 | secondMarkLow;
    }
    int markCount() const { return !marks ? 0 : mark(1) ? 2 : 1; }
    // Answers false when the cell holds as many as it can.
    bool addMark(char32_t added)
    {
        if (!marks) {
            marks = added;
            return true;
        }
        if (mark(1))
            return false;
        marks |= uint32_t(added >> 16) << 21;
        secondMarkLow = uint16_t(added);
        return true;
    }
    // Looks like a never-written cell, so a line can leave it off at its end.
    bool looksBlank() const
    {
        return (character == 0 || character == U' ') && background == TerminalColor {}
            && !(attributes & (reverse | underline | doubleUnderline | strike));
    }
    bool operator==(const TerminalCell&) const = default;
};

// Cells are trivial so that rows are copied and cleared as plain memory;
// `TerminalCell {}` (all zero) is the default cell.
static_assert(std::is_trivial_v<TerminalCell>);

struct TerminalLine {
    std::vector<TerminalCell> cells;
    // The previous line ran into this one at the right margin, so the two are
    // one line of output.
    bool continued = false;
    // Every cell from here on is a default TerminalCell, so scrolling and
    // clearing touch only the part in use.
    int used = 0;
    // Cells [0, plain) are printable ASCII without marks in the first cell's
    // colours and attributes, as printed text leaves them, so the scrollback
    // takes their characters without comparing each cell. A change to any
    // cell before it lowers it.
    int plain = 0;
};

} // namespace mirovanti
