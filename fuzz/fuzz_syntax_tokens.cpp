// Any text, as every language, gives tokens that lie within the text, each
// starting at or after the end of the one before it.

#include "app/Editor/SyntaxHighlighter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace mirovanti;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses UTF-8 text (what the seed files hold) or raw
    // UTF-16 units, which reach lone surrogates and every code unit.
    QString text;
    if (data[0] % 2 == 0) {
        text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    } else {
        text.resize(qsizetype((size - 1) / 2));
        std::memcpy(text.data(), data + 1, size_t(text.size()) * 2);
    }
    for (const CodeLanguage language : allCases<CodeLanguage>()) {
        qsizetype previousEnd = 0;
        for (const SyntaxHighlighter::Token& token : SyntaxHighlighter::tokens(text, language)) {
            if (token.length <= 0 || token.location < previousEnd || token.location + token.length > text.size()) {
                std::fprintf(stderr, "bad token %lld+%lld after %lld in %lld units as %s\n",
                             static_cast<long long>(token.location), static_cast<long long>(token.length),
                             static_cast<long long>(previousEnd), static_cast<long long>(text.size()),
                             qPrintable(toString(language)));
                std::abort();
            }
            previousEnd = token.location + token.length;
        }
    }
    return 0;
}
