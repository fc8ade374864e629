// Any bytes a program writes to its terminal, cut into reads anywhere and
// with resizes in between, go through the screen without a crash or a
// sanitizer report, and leave it whole (tests/support/TerminalScreenChecks.h):
// every row as wide as the screen, the cursor on it, the cells past a row's
// used extent blank, its plain start plain, and the scrollback giving it
// back cell for cell.

#include "core/Terminal/TerminalScreen.h"
#include "tests/support/TerminalScreenChecks.h"

#include <cstdint>
#include <cstdio>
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
        if (const std::string fault = test::terminalScreenFault(screen); !fault.empty()) {
            std::fprintf(stderr, "the screen is not whole: %s\n", fault.c_str());
            std::abort();
        }
    }
    screen.text();
    return 0;
}
