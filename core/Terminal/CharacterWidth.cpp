#include "core/Terminal/CharacterWidth.h"

#include <algorithm>
#include <iterator>

namespace mirovanti {

namespace {

struct CharacterRange {
    char32_t first;
    char32_t last;
};

#include "core/Terminal/CharacterWidthTable.inc"

template <size_t N>
bool inRanges(const CharacterRange (&ranges)[N], char32_t character)
{
    const auto after = std::upper_bound(std::begin(ranges), std::end(ranges), character,
                                        [](char32_t value, const CharacterRange& range) { return value < range.first; });
    return after != std::begin(ranges) && character <= std::prev(after)->last;
}

} // namespace

int characterWidth(char32_t character)
{
    if (character < 0x300)
        return 1;
    if (inRanges(zeroWidthRanges, character))
        return 0;
    return inRanges(doubleWidthRanges, character) ? 2 : 1;
}

} // namespace mirovanti
