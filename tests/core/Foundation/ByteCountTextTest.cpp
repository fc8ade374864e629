/*
 * Holds byteCountText to exact texts over a table of sizes.
 */
#include "core/Foundation/ByteCountText.h"

#include <gtest/gtest.h>

using namespace mirovanti;

TEST(ByteCountText, DecimalUnitsWithTheirOwnPrecision)
{
    // Units step by 1000. Kilobytes are whole, so 1500 rounds to "2 KB"; larger units may carry
    // decimals, without trailing zeros.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 bytes"},         {1, "1 byte"},        {999, "999 bytes"},         {1000, "1 KB"},
        {1500, "2 KB"},         {999499, "999 KB"},   {1200000, "1.2 MB"},        {5000000, "5 MB"},
        {1234567890, "1.23 GB"}, {2000000000, "2 GB"}, {1500000000000, "1.5 TB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(byteCountText(bytes), QString::fromUtf8(text)) << bytes;
}
