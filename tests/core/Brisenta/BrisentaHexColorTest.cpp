/*
 * Checks the parsing of hex colour text against a table in which nullopt marks refused input.
 */
#include "core/Brisenta/BrisentaHexColor.h"

#include <gtest/gtest.h>

using namespace mirovanti;

TEST(BrisentaHexColor, Forms)
{
    // Short digits are doubled, so #1a2 gives 0x11, 0xaa, 0x22. A sign is no digit, though number
    // parsers often accept one.
    const struct {
        const char* text;
        std::optional<BrisentaRGB> colour;
    } cases[] = {
        {" #0A0B0C ", BrisentaRGB {10, 11, 12}},
        {"\t#0a0b0c", BrisentaRGB {10, 11, 12}},
        {"#fff", BrisentaRGB {255, 255, 255}},
        {"#1a2", BrisentaRGB {0x11, 0xaa, 0x22}},
        {"#12345", std::nullopt},
        {"#1234567", std::nullopt},
        {"#12345678", std::nullopt},
        {"#1234", std::nullopt},
        {"0A0B0C", std::nullopt},
        {"#GGGGGG", std::nullopt},
        {"#+12345", std::nullopt},
        {"\n#0A0B0C", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        // Names the failing row's text in the test output.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(brisentaHexColor(QString::fromUtf8(c.text)), c.colour);
    }
}
