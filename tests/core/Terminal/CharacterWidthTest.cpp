/*
 * Checks characterWidth against a table of code points and the columns expected for them, 0, 1 or
 * 2, pairing neighbours such as 0x115f and 0x1160 where the width changes.
 */
#include "core/Terminal/CharacterWidth.h"

#include <gtest/gtest.h>

using namespace mirovanti;

// Edges of the ranges on both sides of the plane table's reach.
TEST(CharacterWidth, RangeEdgesInAndBeyondTheBasicPlane)
{
    const struct {
        char32_t character;
        int width;
    } cases[] = {
        {U'A', 1},     {0xe9, 1},     {0x2ff, 1},    {0x300, 0},     {0x36f, 0},    {0x370, 1},
        {0x10ff, 1},   {0x1100, 2},   {0x115f, 2},   {0x1160, 0},    {0x11ff, 0},   {0x1200, 1},
        {0x200b, 0},   {0x2713, 1},   {0x231a, 2},   {0x3000, 2},    {0x4e00, 2},   {0xac00, 2},
        {0xd7a3, 2},   {0xd7a4, 1},   {0xff01, 2},   {0xff60, 2},    {0xff61, 1},   {0xfffd, 1},
        {0xffff, 1},   {0x10f46, 0},  {0x1f600, 2},  {0x10ffff, 1},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the hex code point names the failing
    // row.
    for (const auto& [character, width] : cases)
        EXPECT_EQ(characterWidth(character), width) << std::hex << uint32_t(character);
}
