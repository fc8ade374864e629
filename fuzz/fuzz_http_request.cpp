// Any bytes a local client sends, in reads of any sizes, go through the
// request reader without a crash or a sanitizer report; a request it calls
// complete has a head within the limit and exactly the announced body (or,
// chunked, no more than the limit and no more than what came after the
// head), and its body reads as a JSON object or as nothing.

#include "core/Net/HttpRequest.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace mirovanti;

namespace {

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "request reader broke its promise: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the read size, so one input covers many splits.
    const qsizetype readSize = 1 + data[0] % 64;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const HttpLimits limits { .maxHead = 512, .maxBody = 1024 };
    HttpRequestReader reader(limits);
    for (qsizetype at = 0; at < bytes.size() && reader.state() == HttpRequestReader::State::Reading; at += readSize)
        reader.append(bytes.sliced(at, std::min(readSize, bytes.size() - at)));
    if (reader.state() != HttpRequestReader::State::Complete)
        return 0;
    const HttpRequest& request = reader.request();
    const qsizetype headEnd = bytes.indexOf(QByteArrayView("\r\n\r\n"));
    if (headEnd < 0 || headEnd + 4 > limits.maxHead)
        broken("a complete request without a head within the limit");
    if (request.body.size() > limits.maxBody || request.body.size() > bytes.size() - headEnd - 4)
        broken("a body larger than the limit or than what came");
    if (!reader.isChunked() && request.body != bytes.sliced(headEnd + 4, request.body.size()))
        broken("a body that is not the bytes after the head");
    if (!request.jsonObject().is_object())
        broken("a body that reads as something other than an object");
    return 0;
}
