// Any text an agent writes goes through the reply renderers' readers without
// a crash or a sanitizer report: the Markdown blocks and the inline markup of
// each, reading emphasis, and the diff reader. Inline runs must cover the
// shown text exactly, and the diff reader keeps one line per input line.

#include "core/Render/DiffText.h"
#include "core/Render/InlineText.h"
#include "core/Render/MarkdownBlocks.h"
#include "core/Render/ReadingEmphasis.h"

#include <cstdio>
#include <cstdlib>

using namespace mirovanti;

namespace {

void checkRuns(const InlineText& text)
{
    qsizetype next = 0;
    for (const InlineText::Run& run : text.runs) {
        if (run.start != next || run.length <= 0) {
            std::fprintf(stderr, "inline runs leave a gap or overlap\n");
            std::abort();
        }
        next += run.length;
    }
    if (next != text.text.size()) {
        std::fprintf(stderr, "inline runs do not cover the text\n");
        std::abort();
    }
}

void readInline(const QString& markdown)
{
    InlineText text = InlineText::fromMarkdown(markdown).value_or(InlineText::plain(markdown));
    checkRuns(text);
    const QString shown = text.text;
    ReadingEmphasis::apply(text);
    checkRuns(text);
    if (text.text != shown)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const MarkdownBlocks::Block& block : MarkdownBlocks::blocks(text)) {
        std::visit(
            [](const auto& b) {
                using T = std::decay_t<decltype(b)>;
                if constexpr (std::is_same_v<T, MarkdownBlocks::Table>) {
                    for (const QString& cell : b.header)
                        readInline(cell);
                } else if constexpr (!std::is_same_v<T, MarkdownBlocks::Code> && !std::is_same_v<T, MarkdownBlocks::Rule>) {
                    readInline(b.text);
                }
            },
            block);
    }

    const QList<DiffText::Line> lines = DiffText::parse(text);
    if (lines.size() != text.count(QLatin1Char('\n')) + 1 || DiffText::rows(lines).size() != lines.size())
        std::abort();
    DiffText::stat(lines);
    DiffText::fileName(lines);
    DiffText::isUnifiedDiff(text);
    const qsizetype half = text.size() / 2;
    DiffText::between(text.left(half), text.mid(half));
    return 0;
}
