// The board layout of a design, "layout.json".
#include "core/Design/DesignFiles.h"
#include "core/Design/DesignLayout.h"

#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace mirovanti;

namespace {

// Covers reading and writing a design's "layout.json" in a temporary folder made for each test.
// Broken or partial text is put there directly, past DesignLayout, to see what read() accepts.
// Whole layouts go through write() and must read back equal, and a write that throws must leave
// the earlier file in place.
class DesignBoardLayout : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString root = QDir(folder.path()).canonicalPath();
    void put(const char* text) { DesignFiles(root).write(text, QStringLiteral("layout.json")); }
};

TEST_F(DesignBoardLayout, AFileMissingARequiredPartReadsAsNone)
{
    // No file at all gives the same result as a broken one, so callers cannot tell the two apart.
    EXPECT_EQ(DesignLayout::read(root), std::nullopt);
    // Each text breaks one thing: no scale, no offset, no version, an offset without y, a height
    // that is not a number, a board without y, and an array at the top. One bad board is enough to
    // refuse the whole layout.
    const char* broken[] = {
        R"({"version":1,"offset":{"x":0,"y":0},"boards":{}})",
        R"({"version":1,"scale":1,"boards":{}})",
        R"({"scale":1,"offset":{"x":0,"y":0},"boards":{}})",
        R"({"version":1,"scale":1,"offset":{"x":0},"boards":{}})",
        R"({"version":1,"scale":1,"offset":{"x":0,"y":0},"boards":{"artboards/a.tsx":{"x":1,"y":2,"height":"tall"}}})",
        R"({"version":1,"scale":1,"offset":{"x":0,"y":0},"boards":{"artboards/a.tsx":{"x":1}}})",
        "[]",
    };
    for (const char* text : broken) {
        put(text);
        EXPECT_EQ(DesignLayout::read(root), std::nullopt) << text;
    }
}

TEST_F(DesignBoardLayout, SizesAreOptional)
{
    // The unknown key `extra` is passed over, and a width of null reads the same as a width left
    // out.
    put(R"({"version":3,"scale":0.5,"offset":{"x":-10,"y":4.5},"extra":1,"boards":{
        "artboards/a.tsx":{"x":1,"y":2,"height":812.6},
        "artboards/b.tsx":{"x":3,"y":4,"width":null}}})");
    const std::optional<DesignLayout> layout = DesignLayout::read(root);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->version, 3);
    EXPECT_EQ(layout->scale, 0.5);
    EXPECT_EQ(layout->offset, (DesignLayout::Point {-10, 4.5}));
    // The order is x, y, width, height. Fractions are kept, so 812.6 is not rounded.
    EXPECT_EQ(layout->boards.at(QStringLiteral("artboards/a.tsx")), (DesignLayout::Placement {1, 2, std::nullopt, 812.6}));
    EXPECT_EQ(layout->boards.at(QStringLiteral("artboards/b.tsx")), (DesignLayout::Placement {3, 4, std::nullopt, std::nullopt}));
}

TEST_F(DesignBoardLayout, AWrittenLayoutReadsBackEqual)
{
    DesignLayout layout;
    layout.scale = 1.25;
    layout.offset = {12, -3.5};
    layout.boards[QStringLiteral("artboards/home.tsx")] = {0, 0, 1200, 900.5};
    layout.boards[QStringLiteral("artboards/about.tsx")] = {1300, 0, std::nullopt, std::nullopt};
    layout.write(root);
    EXPECT_EQ(DesignLayout::read(root), layout);
    const QByteArray bytes = DesignFiles(root).read(QStringLiteral("layout.json"));
    // Slashes inside the keys are written escaped, as `\/`.
    EXPECT_TRUE(bytes.contains(R"("artboards\/home.tsx")")) << bytes.toStdString();
    // Boards are written in key order, not in the order they were added: home was added first but
    // comes second.
    EXPECT_LT(bytes.indexOf("about"), bytes.indexOf("home"));
}

TEST_F(DesignBoardLayout, ANumberThatIsNotFiniteFailsTheWrite)
{
    // Puts a valid file in place first, so that the check at the end has something to compare
    // with.
    DesignLayout{}.write(root);
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        DesignLayout layout;
        // The bad number sits in an optional height, so such fields have to be checked as well.
        // JSON has no way to write NaN or infinity.
        layout.boards[QStringLiteral("artboards/a.tsx")] = {0, 0, std::nullopt, bad};
        EXPECT_THROW(layout.write(root), Error);
    }
    // The file written before is kept as it was.
    EXPECT_EQ(DesignLayout::read(root), DesignLayout {});
}

} // namespace
