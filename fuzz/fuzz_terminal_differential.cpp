// Any bytes a program writes, cut into reads anywhere, leave our terminal
// screen and libvterm's showing the same cells, cursor and screen, apart
// from the cases where libvterm is wrong (tests/core/Terminal/
// TerminalDifferentialTest.cpp lists them; inputs holding them are skipped).

#include "core/Terminal/TerminalScreen.h"
#include "tests/support/TerminalOracle.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace mirovanti;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int rows = 1 + data[0] % 40;
    const int columns = 2 + data[1] % 119;
    // The reads: a control byte picks each one's length. libvterm loses a
    // UTF-8 character cut between two reads, so no cut falls inside one.
    std::vector<QByteArrayView> reads;
    QByteArray stream;
    size_t offset = 2;
    while (offset < size) {
        const uint8_t control = data[offset++];
        size_t length = std::min<size_t>(size - offset, 1 + control % 64);
        while (offset + length < size && (data[offset + length] & 0xc0) == 0x80)
            ++length;
        // A lead byte near the end whose continuation bytes lie past the next
        // control byte: the read ends before it, and again while what is left
        // ends in a character whose rest the next read would bring.
        for (bool cut = true; cut;) {
            cut = false;
            for (size_t back = 1; back <= std::min<size_t>(3, length); ++back) {
                const uint8_t byte = data[offset + length - back];
                if ((byte & 0xc0) == 0x80)
                    continue;
                const size_t needed = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 1;
                if (needed > back) {
                    length -= back;
                    cut = true;
                }
                break;
            }
        }
        reads.emplace_back(reinterpret_cast<const char*>(data + offset), qsizetype(length));
        stream += reads.back();
        offset += length;
    }
    if (!test::TerminalOracle::comparable(stream, rows))
        return 0;
    TerminalScreen screen(rows, columns, 64);
    test::TerminalOracle oracle(rows, columns);
    for (const QByteArrayView bytes : reads) {
        screen.feed(bytes);
        oracle.feed(bytes);
        if (const std::string difference = oracle.difference(screen); !difference.empty()) {
            std::fprintf(stderr, "the screens differ: %s\n", difference.c_str());
            std::abort();
        }
    }
    return 0;
}
