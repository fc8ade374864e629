// Any bytes of an event stream, fed in one piece and again in chunks whose
// sizes the input chooses, give the same frames without a crash or a
// sanitizer report; every frame then moves a resume position.

#include "core/Host/HostdEventPosition.h"
#include "core/Host/SSEParser.h"

#include <cstdio>
#include <cstdlib>

using namespace mirovanti;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte seeds the chunk sizes; the rest is the stream.
    const unsigned seed = data[0];
    const QByteArrayView stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    SSEParser whole;
    const std::vector<SSEFrame> expected = whole.feed(stream);

    SSEParser chunked;
    std::vector<SSEFrame> frames;
    qsizetype at = 0;
    unsigned step = seed;
    while (at < stream.size()) {
        step = step * 1103515245u + 12345u;
        const qsizetype length = std::min<qsizetype>(1 + qsizetype((step >> 16) % 17), stream.size() - at);
        for (SSEFrame& frame : chunked.feed(stream.sliced(at, length)))
            frames.push_back(std::move(frame));
        at += length;
    }
    if (frames != expected) {
        std::fprintf(stderr, "chunked feeding gave %zu frames, one feed %zu\n", frames.size(), expected.size());
        std::abort();
    }
    HostdEventPosition position;
    for (const SSEFrame& frame : frames)
        position.receive(frame);
    (void)position.eventsTarget();
    return 0;
}
