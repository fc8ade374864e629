/*
 * Splits a long text into pages and counts its lines in a single pass, and decides by UTF-8 size
 * whether a text is long. Both walks read UTF-16 units and join surrogate pairs. An empty text
 * gives no pages but still one line.
 */
#include "core/Transcript/PastedTextPages.h"

namespace mirovanti {

PastedTextPages PastedTextPages::of(const QString& text)
{
    PastedTextPages result;
    qsizetype pageStart = 0;
    int pageLength = 0;
    bool afterCarriageReturn = false;
    for (qsizetype at = 0; at < text.size();) {
        const QChar unit = text.at(at);
        // Taking both halves in one step keeps a page from ending inside a pair.
        const bool pair = unit.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate();
        const char32_t scalar = pair ? QChar::surrogateToUcs4(unit, text.at(at + 1)) : unit.unicode();
        at += pair ? 2 : 1;
        switch (scalar) {
        case U'\n':
            // The CR before it was already counted, even if a page ended between them.
            result.lines += !afterCarriageReturn;
            break;
        case 0x0B:
        case 0x0C:
        case U'\r':
        case 0x85:
        case 0x2028:
        case 0x2029: ++result.lines; break;
        default: break;
        }
        afterCarriageReturn = scalar == U'\r';
        if (++pageLength == pageScalars) {
            result.pages.push_back(text.mid(pageStart, at - pageStart));
            pageStart = at;
            pageLength = 0;
        }
    }
    // Skipped when the last page filled exactly, so no empty page is added.
    if (pageLength > 0)
        result.pages.push_back(text.mid(pageStart));
    return result;
}

bool PastedTextPages::isLarge(const QString& text)
{
    qsizetype bytes = 0;
    // Stops once the limit is reached, so a huge text costs no more than a large one.
    for (qsizetype at = 0; at < text.size() && bytes < largeTextBytes; ++at) {
        const QChar unit = text.at(at);
        if (unit.unicode() < 0x80) {
            bytes += 1;
        } else if (unit.unicode() < 0x800) {
            bytes += 2;
        } else if (unit.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
            bytes += 4;
            ++at;
        } else {
            bytes += 3; // a lone surrogate is written as U+FFFD
        }
    }
    return bytes >= largeTextBytes;
}

} // namespace mirovanti
