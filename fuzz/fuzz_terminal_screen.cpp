// Any bytes a program writes to its terminal, cut into reads anywhere and
// with resizes in between, go through the screen without a crash or a
// sanitizer report, and leave it whole: every row as wide as the screen,
// the cursor on it, the cells past a row's used extent blank.

#include "core/Terminal/TerminalScreen.h"

#include <cstdint>
#include <cstdlib>

using namespace mirovanti;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    TerminalScreen screen(1 + data[0] % 40, 1 + data[1] % 120, 64);
    screen.setCallbacks({.output = [](QByteArrayView) {}});
    size_t offset = 2;
    while (offset < size) {
        // A control byte picks the next read's length, and sometimes a resize.
        const uint8_t control = data[offset++];
        const size_t length = std::min<size_t>(size - offset, 1 + control % 64);
        screen.feed(QByteArrayView(reinterpret_cast<const char*>(data + offset), qsizetype(length)));
        offset += length;
        if (control >= 250 && offset + 1 < size) {
            screen.resize(1 + data[offset] % 40, 1 + data[offset + 1] % 120);
            offset += 2;
        }
        if (screen.cursor().row >= screen.rows() || screen.cursor().column >= screen.columns())
            std::abort();
        for (int row = 0; row < screen.rows(); ++row) {
            const TerminalLine& line = screen.screenLine(row);
            if (int(line.cells.size()) != screen.columns())
                std::abort();
            for (int column = std::max(line.used, 0); column < screen.columns(); ++column) {
                if (!(line.cells[size_t(column)] == TerminalCell {}))
                    std::abort();
            }
        }
    }
    screen.text();
    return 0;
}
