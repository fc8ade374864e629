#include "tests/support/TestEnvironment.h"
#include "app/Views/Transcript/MarkdownBlockLayout.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// A child whose height is its area divided by the width, counting its measurements.
class AreaChild : public MarkdownBlockLayout::Child {
public:
    explicit AreaChild(qreal area) : m_area(area) {}
    QSizeF measure(std::optional<qreal> width) override
    {
        ++measured;
        if (!width)
            return {m_area / 10, 10};
        return {*width, *width > 0 ? std::ceil(m_area / *width) : m_area};
    }
    void place(const QRectF& frame) override { placed = frame; }
    int measured = 0;
    QRectF placed;

private:
    qreal m_area;
};

} // namespace

TEST(MarkdownBlockLayout, MeasuresOncePerWidthKey)
{
    AreaChild a(1000), b(500);
    MarkdownBlockLayout layout(7);
    layout.setChildren({&a, &b});
    // No width: the ideal sizes, the widest child giving the width.
    EXPECT_EQ(layout.sizeThatFits(std::nullopt), QSizeF(100, 27));
    EXPECT_EQ(layout.sizeThatFits(std::nullopt), QSizeF(100, 27));
    EXPECT_EQ(a.measured, 1);
    EXPECT_EQ(layout.sizeThatFits(100), QSizeF(100, 10 + 7 + 5));
    layout.placeSubviews(QRectF(4, 2, 100, 50));
    EXPECT_EQ(a.measured, 2);
    EXPECT_EQ(a.placed, QRectF(4, 2, 100, 10));
    EXPECT_EQ(b.placed, QRectF(4, 19, 100, 5));
    // Infinite proposals are no width; negative ones are 0.
    layout.sizeThatFits(std::numeric_limits<qreal>::infinity());
    EXPECT_EQ(a.measured, 3);
    layout.sizeThatFits(std::nullopt);
    EXPECT_EQ(a.measured, 3);
    EXPECT_EQ(layout.sizeThatFits(-5).width(), 0);
    EXPECT_EQ(layout.measureCount(), 8);
    // A child that stays keeps its size; a new one is measured.
    AreaChild c(200);
    layout.setChildren({&a, &c});
    layout.sizeThatFits(0);
    EXPECT_EQ(a.measured, 4);
    EXPECT_EQ(c.measured, 1);
    MarkdownBlockLayout empty;
    EXPECT_EQ(empty.sizeThatFits(std::nullopt), QSizeF(0, 0));
}
