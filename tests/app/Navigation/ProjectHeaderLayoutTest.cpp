/*
 * Checks where a project header places its identity, accounts and actions, and when it breaks into
 * two rows, with child widgets whose sizes are known in advance. Each test builds a HeaderFixture,
 * asks the layout for a measurement or sets a geometry, and compares the result with sums of child
 * sizes and gaps. The host is never shown, so results come straight from calls to the layout. The
 * counter in each child tells whether a remembered measurement was reused.
 */
#include "app/Views/Workspace/ProjectHeaderLayout.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// A child of a given ideal size that wraps to be taller when narrower, and
// counts how often it is measured at a width.
class HeaderChild : public QWidget {
public:
    HeaderChild(QSize ideal, QWidget* parent)
        : QWidget(parent)
        , m_ideal(ideal)
    {
        QSizePolicy policy = sizePolicy();
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    QSize sizeHint() const override { return m_ideal; }
    // A zero minimum lets the layout squeeze a child to nothing, as happens to the accounts at
    // width 110.
    QSize minimumSizeHint() const override { return { 0, 0 }; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        ++measured;
        // With an ideal of 200 x 20, width 200 gives height 20 and width 199 gives 40.
        return width >= m_ideal.width() ? m_ideal.height() : m_ideal.height() * 2;
    }
    void setIdeal(QSize ideal)
    {
        m_ideal = ideal;
        updateGeometry();
    }

    mutable int measured = 0;

private:
    QSize m_ideal;
};

struct HeaderFixture {
    explicit HeaderFixture(QSize identity = { 200, 20 }, QSize accounts = { 150, 24 }, QSize actions = { 100, 28 })
        : layout(new ProjectHeaderLayout(&host))
        , identity(new HeaderChild(identity, &host))
        , accounts(new HeaderChild(accounts, &host))
        , actions(new HeaderChild(actions, &host))
    {
        layout->setContentsMargins(0, 0, 0, 0);
        // The parameters of the same names are sizes, so this-> is needed to reach the widgets.
        // The order of adding is all that tells the layout which child is which.
        layout->addWidget(this->identity);
        layout->addWidget(this->accounts);
        layout->addWidget(this->actions);
        layout->invalidate();
    }

    // Must stay the first member: the layout and the children take it as their parent while they
    // are built.
    QWidget host;
    ProjectHeaderLayout* layout;
    HeaderChild* identity;
    HeaderChild* accounts;
    HeaderChild* actions;
};

} // namespace

TEST(ProjectHeaderLayout, KeepsOneRowWhileTheGroupsFit)
{
    HeaderFixture header;
    EXPECT_EQ(header.layout->sizeHint(), QSize(510, 28));
    EXPECT_FALSE(header.layout->measure(510).twoRows);
    EXPECT_TRUE(header.layout->measure(509.5).twoRows);
    header.layout->setGeometry(QRect(0, 0, 600, 28));
    // Groups are centred in the 28 high row: (28 - 20) / 2 = 4 here, (28 - 24) / 2 = 2 for the
    // accounts. The actions end at the right edge: 600 - 100 = 500.
    EXPECT_EQ(header.identity->geometry(), QRect(0, 4, 200, 20));
    EXPECT_EQ(header.actions->geometry(), QRect(500, 0, 100, 28));
    EXPECT_EQ(header.accounts->geometry(), QRect(500 - 16 - 150, 2, 150, 24));
}

TEST(ProjectHeaderLayout, WrapsAccountsAndActionsToASecondRow)
{
    HeaderFixture header;
    const ProjectHeaderLayout::Measurement narrow = header.layout->measure(300);
    EXPECT_TRUE(narrow.twoRows);
    EXPECT_EQ(narrow.accounts.width(), 150); // offered 180, its ideal is less
    // The actions (100) and the gap (10) use up all 110, so the accounts get 0.
    EXPECT_EQ(header.layout->measure(110).accounts.width(), 0);
    // The identity fits its 200 points; the second row is as high as the actions.
    EXPECT_EQ(narrow.size, QSize(300, 20 + 10 + 28));
    header.layout->setGeometry(QRect(0, 0, 300, 58));
    EXPECT_EQ(header.actions->geometry(), QRect(200, 30, 100, 28));
    EXPECT_EQ(header.accounts->geometry(), QRect(200 - 10 - 150, 32, 150, 24));
}

TEST(ProjectHeaderLayout, RemembersMeasurementsPerWidthUntilTheChildrenChange)
{
    HeaderFixture header;
    header.layout->measure(300);
    const int identityMeasured = header.identity->measured;
    const int accountsMeasured = header.accounts->measured;
    header.layout->measure(300);
    EXPECT_EQ(header.identity->measured, identityMeasured);
    EXPECT_EQ(header.accounts->measured, accountsMeasured);
    for (int width = 301; width <= 307; ++width)
        header.layout->measure(width);
    // Widths 300 to 307 fill the cache. A ninth width drops all eight entries instead of the
    // oldest one, so only 308 remains.
    EXPECT_EQ(header.layout->cachedMeasurements(), 8u);
    header.layout->measure(308);
    EXPECT_EQ(header.layout->cachedMeasurements(), 1u);
    header.identity->setIdeal({ 260, 20 });
    header.layout->invalidate();
    EXPECT_EQ(header.layout->cachedMeasurements(), 0u);
    EXPECT_EQ(header.layout->sizeHint().width(), 260 + 150 + 100 + 60);
}
