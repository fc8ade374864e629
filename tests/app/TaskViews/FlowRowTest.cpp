/*
 * Checks how a row of children breaks into lines, first through the free functions flowMeasure and
 * flowPlace, then through the FlowRow layout holding real widgets. Both levels are fed the same
 * three sizes, so their numbers can be compared: a width of 80 gives a height of 38 and the same
 * three corners. The widget tests call setGeometry themselves and never show the host, so the
 * results don't depend on a window system laying anything out.
 */
#include "app/Widgets/FlowRow.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <limits>

using namespace mirovanti;

namespace {

const std::vector<QSizeF> threeChildren { { 30, 16 }, { 40, 18 }, { 50, 16 } };

// One call of flowMeasure and the size it must return; an empty width means that the caller
// proposes none.
struct FlowMeasureCase {
    const char* name;
    std::vector<QSizeF> sizes;
    std::optional<qreal> width;
    QSizeF expected;
};

} // namespace

TEST(FlowLayout, MeasuresAgainstTheProposedWidth)
{
    // With a gap of 4 the first two children take 30 + 4 + 40 = 74 of 80. The third would end at
    // 128, so it wraps, and the height is 18 + 4 + 16 = 38. Without a width the trailing gap
    // counts too: 30 + 4 + 40 + 4 + 50 + 4 = 132. Half a pixel decides a fit: 40 + 4 + 36 = 80
    // stays, 80.5 wraps.
    const FlowMeasureCase cases[] = {
        { "two share a line, the third wraps", threeChildren, 80, { 80, 38 } },
        { "no width: one line with a gap after each", threeChildren, std::nullopt, { 132, 18 } },
        { "no children, no width", {}, std::nullopt, { 0, 0 } },
        { "no children keep the proposed width", {}, 80, { 80, 0 } },
        { "a child wider than the row stays on the first line", { { 120, 20 } }, 80, { 80, 20 } },
        { "an exact fit stays on the line", { { 40, 10 }, { 36, 12 } }, 80, { 80, 12 } },
        { "passing the edge by a little wraps", { { 40, 10 }, { 36.5, 12 } }, 80, { 80, 26 } },
    };
    for (const FlowMeasureCase& test : cases)
        EXPECT_EQ(flowMeasure(test.sizes, 4, test.width), test.expected) << test.name;

    const qreal infinity = std::numeric_limits<qreal>::infinity();
    const QSizeF unbounded = flowMeasure(threeChildren, 4, infinity);
    EXPECT_EQ(unbounded.width(), infinity) << "an infinite proposal is reported as it came";
    EXPECT_EQ(unbounded.height(), 18) << "all on one line";
}

TEST(FlowLayout, PlacesAgainstTheGrantedBounds)
{
    const std::vector<QPointF> corners = flowPlace(threeChildren, 4, QRectF(0, 0, 80, 38));
    EXPECT_EQ(corners, (std::vector<QPointF> { { 0, 0 }, { 34, 0 }, { 0, 22 } }));

    // The right edge is now 10 + 200 = 210, and the last child ends at 88 + 50 = 138, so nothing
    // wraps.
    const std::vector<QPointF> shifted = flowPlace(threeChildren, 4, QRectF(10, 5, 200, 38));
    EXPECT_EQ(shifted, (std::vector<QPointF> { { 10, 5 }, { 44, 5 }, { 88, 5 } }))
        << "wide bounds: one line from the origin";

    EXPECT_EQ(
        flowPlace({ { 120, 20 }, { 10, 10 } }, 4, QRectF(0, 0, 80, 50)), (std::vector<QPointF> { { 0, 0 }, { 0, 24 } }))
        << "an overflowing child sits alone on its line";
    EXPECT_EQ(
        flowPlace({ { 40, 10 }, { 36, 12 } }, 4, QRectF(0, 0, 80, 50)), (std::vector<QPointF> { { 0, 0 }, { 44, 0 } }))
        << "ending exactly on the right edge stays on the line";
    EXPECT_TRUE(flowPlace({}, 4, QRectF(0, 0, 80, 50)).empty());
}

TEST(FlowRowLayout, SetsWidgetsInTheirIdealSizesAndReportsHeightForWidth)
{
    QWidget host;
    auto* row = new FlowRow(4, &host);
    std::vector<QWidget*> children;
    for (const QSizeF& size : threeChildren) {
        auto* child = new QWidget(&host);
        child->setFixedSize(size.toSize());
        row->addWidget(child);
        children.push_back(child);
    }
    EXPECT_EQ(row->sizeHint(), QSize(132, 18));
    EXPECT_EQ(row->heightForWidth(80), 38);
    row->setGeometry(QRect(0, 0, 80, 38));
    EXPECT_EQ(children[0]->geometry(), QRect(0, 0, 30, 16));
    EXPECT_EQ(children[1]->geometry(), QRect(34, 0, 40, 18));
    EXPECT_EQ(children[2]->geometry(), QRect(0, 22, 50, 16));

    // No child is ever visible here, as the host is not shown, so it is the explicit hide that
    // takes one out of the row. The remaining two need 30 + 4 + 50 = 84, more than 80, and stack
    // to 16 + 4 + 16 = 36.
    children[1]->hide();
    row->invalidate();
    EXPECT_EQ(row->heightForWidth(80), 36) << "a hidden child takes no place: the other two no longer share a line";
    EXPECT_EQ(row->sizeHint(), QSize(88, 16));
}

namespace {

// A child of a fixed ideal size.
QWidget* flowRowChild(int width, int height, QWidget* parent)
{
    auto* child = new QWidget(parent);
    child->setFixedSize(width, height);
    return child;
}

} // namespace

TEST(FlowRowLayout, AFirstChildWiderThanTheRowStaysOnLineOneAndTheNextWraps)
{
    QWidget host;
    auto* row = new FlowRow(5, &host);
    QWidget* wide = flowRowChild(200, 16, &host);
    QWidget* next = flowRowChild(30, 14, &host);
    row->addWidget(wide);
    row->addWidget(next);
    // Wrapping can't make the wide child fit, so no empty line is put before it; the second child
    // wraps because the first has already passed the edge.
    EXPECT_EQ(row->heightForWidth(100), 16 + 5 + 14);
    row->setGeometry(QRect(10, 20, 100, 60));
    EXPECT_EQ(wide->pos(), QPoint(10, 20));
    EXPECT_EQ(next->geometry(), QRect(10, 20 + 16 + 5, 30, 14));
}

TEST(FlowRowLayout, ChildrenWrapAtTheRightEdgeInTheirOrder)
{
    QWidget host;
    auto* row = new FlowRow(5, &host);
    std::vector<QWidget*> chips;
    for (int i = 0; i < 10; ++i) {
        chips.push_back(flowRowChild(50, 18, &host));
        row->addWidget(chips.back());
    }
    EXPECT_EQ(row->sizeHint(), QSize(10 * 55, 18)) << "without a width: one line, a gap after each";
    // 50 + 5 + 50 + 5 + 50 = 160 fits; a fourth would end at 215.
    row->setGeometry(QRect(0, 0, 170, 200));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(chips[size_t(i)]->pos(), QPoint((i % 3) * 55, (i / 3) * 23)) << i;
    EXPECT_EQ(row->heightForWidth(170), 4 * 18 + 3 * 5);
    // Exactly filling the line still fits.
    EXPECT_EQ(row->heightForWidth(160), 4 * 18 + 3 * 5);
}
