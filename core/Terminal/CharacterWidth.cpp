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
        m_bits.fill(0x55); // width 1 throughout
        // Zero width wins where the tables overlap, as in searchedWidth.
        set(doubleWidthRanges, 2);
        set(zeroWidthRanges, 0);
    }
    int operator[](char32_t character) const { return m_bits[character / 4] >> (character % 4 * 2) & 3; }

private:
    template <size_t N>
    void set(const CharacterRange (&ranges)[N], uint8_t width)
    {
        for (const CharacterRange& range : ranges) {
            for (char32_t character = range.first; character <= range.last && character < 0x10000; ++character) {
                uint8_t& bits = m_bits[character / 4];
                const int shift = int(character % 4 * 2);
                bits = uint8_t((bits & ~(3 << shift)) | width << shift);
            }
        }
    }

    std::array<uint8_t, 0x10000 / 4> m_bits;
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
