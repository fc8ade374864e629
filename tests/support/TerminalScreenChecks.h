#pragma once

// What keeps a terminal screen whole, checked after any output: every row
// as wide as the screen, the cursor on it, the cells past a row's used
// extent blank, a row's plain start as plain as it claims, and each row
// coming back from the scrollback cell for cell. Used by the screen's test
// and its fuzz target.

#include "core/Terminal/TerminalHistory.h"
#include "core/Terminal/TerminalScreen.h"

#include <string>

namespace mirovanti::test {

inline std::string describe(const TerminalCell& cell)
{
    return "U+" + std::to_string(uint32_t(cell.character)) + " marks " + std::to_string(cell.mark(0)) + "," + std::to_string(cell.mark(1))
        + " attributes " + std::to_string(cell.attributes) + " colours " + std::to_string(cell.foreground.value) + "/"
        + std::to_string(cell.background.value);
}

// Empty when the screen is whole, else what is wrong, and where.
inline std::string terminalScreenFault(const TerminalScreen& screen)
{
    if (screen.cursor().row >= screen.rows() || screen.cursor().column >= screen.columns())
        return "the cursor is off the screen";
    const auto at = [](const char* what, int row, int column) {
        return std::string(what) + " at row " + std::to_string(row) + " column " + std::to_string(column);
    };
    TerminalHistory history(1);
    for (int row = 0; row < screen.rows(); ++row) {
        const TerminalLine& line = screen.screenLine(row);
        if (int(line.cells.size()) != screen.columns())
            return at("a row of another width", row, 0);
        for (int column = std::max(line.used, 0); column < screen.columns(); ++column) {
            if (!(line.cells[size_t(column)] == TerminalCell {}))
                return at("a cell past the used extent is not blank", row, column);
        }
        if (line.plain > screen.columns())
            return at("the plain start is past the margin", row, line.plain);
        for (int column = 0; column < line.plain; ++column) {
            const TerminalCell& cell = line.cells[size_t(column)];
            const TerminalCell& first = line.cells[0];
            if (cell.character < 0x20 || cell.character > 0x7e || cell.marks || cell.foreground != first.foreground
                || cell.background != first.background || cell.attributes != first.attributes)
                return at("a cell of the plain start is not plain", row, column);
        }
        history.push(line);
        const TerminalLine stored = history.line(0);
        if (stored.continued != line.continued)
            return at("the scrollback lost the line's continuation", row, 0);
        for (int column = 0; column < screen.columns(); ++column) {
            const TerminalCell& cell = line.cells[size_t(column)];
            if (column < int(stored.cells.size())) {
                const TerminalCell& back = stored.cells[size_t(column)];
                if (!(back == cell))
                    return at("the scrollback changed a cell", row, column) + ": " + describe(cell) + " came back as "
                        + describe(back);
                continue;
            }
            // Blanks after the last visible cell are left off.
            constexpr uint16_t visible = TerminalCell::reverse | TerminalCell::underline
                | TerminalCell::doubleUnderline | TerminalCell::strike;
            if ((cell.character != 0 && cell.character != U' ') || cell.background != TerminalColor {}
                || (cell.attributes & visible))
                return at("the scrollback left off a visible cell", row, column);
        }
    }
    return {};
}

} // namespace mirovanti::test
