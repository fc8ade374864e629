/*
 * Checks how FlowLayout measures and places children of fixed size, set in rows that wrap at a
 * given width. The same sizes are asked of sizeFor or heightForWidth and of setGeometry, so that
 * the space reported and the places given agree. The tests differ in the limit: none, one narrower
 * than the first child, and one that holds three children a row.
 */
#include "app/Views/Accounts/FlowLayout.h"

#include <gtest/gtest.h>
#include <QWidget>

namespace mirovanti {
namespace {

// A child of a fixed ideal size.
QWidget* flowChild(int width, int height, QWidget* parent)
{
    auto* child = new QWidget(parent);
    child->setFixedSize(width, height);
    return child;
}

TEST(FlowLayout, WithoutAWidthItIsOneRowAsWideAsTheChildrenAndOneSpacingEach)
{
    QWidget host;
    auto* flow = new FlowLayout(5, &host);
    flow->addWidget(flowChild(40, 16, &host));
    flow->addWidget(flowChild(60, 20, &host));
    flow->addWidget(flowChild(30, 12, &host));
    // The last child is followed by a spacing too: 130 for the children and 15 for three spacings
    // make 145. The height is that of the tallest child, 20.
    EXPECT_EQ(flow->sizeFor(std::nullopt), QSize(40 + 60 + 30 + 3 * 5, 20));
    EXPECT_EQ(flow->sizeHint(), flow->sizeFor(std::nullopt));
}

TEST(FlowLayout, AFirstChildWiderThanTheLimitStaysOnRowOneAndTheNextWraps)
{
    QWidget host;
    auto* flow = new FlowLayout(5, &host);
    QWidget* wide = flowChild(200, 16, &host);
    QWidget* next = flowChild(30, 14, &host);
    flow->addWidget(wide);
    flow->addWidget(next);
    // The reported width is the limit, 100, although the first child keeps its full 200 when it is
    // placed.
    EXPECT_EQ(flow->sizeFor(100), QSize(100, 16 + 5 + 14));
    flow->setGeometry(QRect(10, 20, 100, 60));
    EXPECT_EQ(wide->geometry(), QRect(10, 20, 200, 16));
    EXPECT_EQ(next->geometry(), QRect(10, 20 + 16 + 5, 30, 14));
}

TEST(FlowLayout, ChildrenWrapAtTheRightEdgeInTheirOrder)
{
    QWidget host;
    auto* flow = new FlowLayout(5, &host);
    std::vector<QWidget*> chips;
    for (int i = 0; i < 10; ++i) {
        chips.push_back(flowChild(50, 18, &host));
        flow->addWidget(chips.back());
    }
    // 50 + 5 + 50 + 5 + 50 = 160 fits; a fourth would end at 215.
    flow->setGeometry(QRect(0, 0, 170, 200));
    // A step is 50 + 5 = 55 across and 18 + 5 = 23 down, so chip 4, in column 1 of row 1, sits at
    // (55, 23).
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(chips[size_t(i)]->pos(), QPoint((i % 3) * 55, (i / 3) * 23)) << i;
    EXPECT_EQ(flow->heightForWidth(170), 4 * 18 + 3 * 5);
    // Exactly filling the row still fits.
    EXPECT_EQ(flow->sizeFor(160).height(), 4 * 18 + 3 * 5);
}

} // namespace
} // namespace mirovanti
