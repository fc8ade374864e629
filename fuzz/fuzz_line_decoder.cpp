// Any bytes an engine prints, split into lines as the output reader does,
// go through the decoder, the family rule, the acceptors, re-encoding and
// the stderr classifier without a crash or a sanitizer report. The line
// parser must also agree with the library parser on every line.

#include "core/Harness/CLIEvents/CodexStderrClassifier.h"
#include "core/Harness/CLIEvents/EngineEventDecoders.h"
#include "core/Harness/CLIEvents/JsonLineParser.h"
#include "core/Harness/CLIEvents/LineReader.h"

#include <cstdio>
#include <cstdlib>

using namespace mirovanti;

namespace {

int depthOf(const Json& value)
{
    int deepest = 0;
    if (value.is_structured())
        for (const Json& inner : value)
            deepest = std::max(deepest, depthOf(inner));
    return value.is_structured() ? deepest + 1 : 0;
}

[[noreturn]] void disagree(const char* what, const QByteArray& line)
{
    std::fprintf(stderr, "line parser disagrees with the library (%s): %s\n", what, line.toHex().constData());
    std::abort();
}

void compareParsers(const QByteArray& line)
{
    std::optional<Json> expected;
    try {
        expected = Json::parse(line.begin(), line.end());
    } catch (const Json::parse_error&) {
    }
    try {
        const Json parsed = parseJsonLine(line);
        if (!expected)
            disagree("accepted", line);
        if (parsed.type() != expected->type() || parsed.dump() != expected->dump())
            disagree("value", line);
    } catch (const DecodeError&) {
        // The library stops at a NUL byte as if the text ended there; JSON
        // has no such rule, and the line parser refuses what follows.
        if (expected && depthOf(*expected) <= kJsonLineMaxDepth && !line.contains('\0'))
            disagree("refused", line);
    }
}

void decodeLine(const QByteArray& line)
{
    const CLIEvent::Decoded decoded = CLIEvent::decode(line);
    (void)dumpJson(decoded.event.toJson());
    (void)decoded.event.isClaude();
    for (HarnessProvider provider : {HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini})
        (void)CLIEvent::family(decoded, provider);
    ClaudeEventDecoder claude;
    CodexEventDecoder codex;
    GeminiEventDecoder gemini;
    (void)claude.accept(decoded);
    (void)codex.accept(decoded);
    (void)gemini.accept(decoded);
    (void)CodexStderrClassifier::classify(QString::fromUtf8(line));
    compareParsers(line);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The acceptors log each refusal; the fuzzer's output stays readable.
    static const bool quiet = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return true;
    }();
    (void)quiet;

    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    LineReader reader;
    QList<QByteArray> lines = reader.lines(input);
    lines += reader.finish();
    for (const QByteArray& line : lines)
        decodeLine(line);
    // Line feeds are white space to JSON: the whole input is a line too.
    if (lines.size() > 1)
        decodeLine(input);
    return 0;
}
