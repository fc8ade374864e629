#include "core/Terminal/CharacterWidth.h"

#include <algorithm>
#include <array>
#include <cstdint>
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

int searchedWidth(char32_t character)
{
    if (inRanges(zeroWidthRanges, character))
        return 0;
    return inRanges(doubleWidthRanges, character) ? 2 : 1;
}

// The basic multilingual plane's widths, two bits a character (16 KiB), so the
// text a terminal mostly shows costs one lookup rather than two searches.
class PlaneWidths {
public:
    PlaneWidths()
    {
        for (char32_t character = 0; character < 0x10000; ++character)
            m_bits[character / 4] |= uint8_t(searchedWidth(character) << (character % 4 * 2));
    }
    int operator[](char32_t character) const { return m_bits[character / 4] >> (character % 4 * 2) & 3; }

private:
    std::array<uint8_t, 0x10000 / 4> m_bits {};
};

} // namespace

int characterWidth(char32_t character)
{
    if (character < 0x300)
        return 1;
    if (character < 0x10000) {
        static const PlaneWidths plane;
        return plane[character];
    }
    return searchedWidth(character);
}

} // namespace mirovanti
