#include "Harness/CompactionPolicy.h"

#include <gtest/gtest.h>

using namespace mirovanti;

TEST(CompactionPolicy, EstimatedBytesCountTextsAndArguments)
{
    EXPECT_EQ(CompactionPolicy::estimatedBytes({}), 0);
    EXPECT_EQ(CompactionPolicy::estimatedBytes({HarnessItem(QStringLiteral("a"), HarnessItem::Kind::note)}), 64);
    EXPECT_EQ(CompactionPolicy::estimatedBytes(
                  {HarnessItem(QStringLiteral("a"), HarnessItem::Kind::note, QString(QChar(0xE9)))}),
              66);
    HarnessItem::Fields call {.id = "t", .kind = HarnessItem::Kind::tool, .name = "Bash", .summary = "ls",
                              .result = "ok"};
    call.input["command"] = "ls";
    // 64 + "Bash" + "ls" + "ok" + {"command":"ls"}
    EXPECT_EQ(CompactionPolicy::estimatedBytes({HarnessItem(call)}), 64 + 4 + 2 + 2 + 16);
}
