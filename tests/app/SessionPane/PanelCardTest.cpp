// Panel cards, their piles and strips, the header chip and the panel surface,
// driven by the pointer as a person drives them.

#include "app/Diagnostics/Diagnostics.h"
#include "app/Style/SystemStyle.h"
#include "tests/support/Animations.h"
#include "tests/support/TestEnvironment.h"
#include "app/Widgets/PaneChip.h"
#include "app/Views/SessionPane/PanelCard.h"

#include <QApplication>
#include <QPainterPath>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

PanelCard* makeTestCard(const QString& id, int* opened = nullptr, std::optional<int> count = std::nullopt,
                        std::optional<QColor> dot = std::nullopt, const QString& label = QStringLiteral("Tasks"))
{
    PanelCard::Values values;
    values.face = {id, QStringLiteral("checklist"), label};
    values.tint = QColor(175, 82, 222);
    values.count = count;
    values.dot = dot;
    values.help = QStringLiteral("Open ") + label;
    values.open = [opened] {
        if (opened)
            ++*opened;
    };
    return new PanelCard(values);
}

class PanelCards : public ::testing::Test {
protected:
    void TearDown() override { window.reset(); }

    // A window holding the pile, shown and active so the pointer reaches it.
    PanelPile& showPile(std::vector<PanelCard*> cards, bool trailing = false,
                        PanelPile::Form form = PanelPile::Form::pile, int width = 400)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, 120);
        auto* pile = new PanelPile(std::move(cards), trailing, form, window.get());
        pile->setGeometry(0, 10, width, pile->sizeHint().height());
        window->show();
        QApplication::setActiveWindow(window.get());
        QApplication::processEvents();
        return *pile;
    }

    // The pointer at a point of the pile, as the window system moves it.
    void pointAt(PanelPile& pile, QPoint at)
    {
        QTest::mouseMove(window.get(), pile.mapTo(window.get(), at));
        QApplication::processEvents();
        EXPECT_TRUE(test::waitForAnimations(pile)); // the hover's ease
    }

    std::unique_ptr<QWidget> window;
};

} // namespace

TEST_F(PanelCards, TheBadgeShowsOnlyAPositiveCount)
{
    struct Case {
        std::optional<int> count;
        QString shown;
    };
    const Case cases[] = {{std::nullopt, ""}, {0, ""}, {-3, ""}, {1, "1"}, {12, "12"}};
    for (const Case& c : cases) {
        std::unique_ptr<PanelCard> card(makeTestCard("tasks", nullptr, c.count));
        EXPECT_EQ(card->countText(), c.shown) << (c.count ? *c.count : -99);
    }
}

TEST_F(PanelCards, ACountAndADotSitInTheTopLeadingCorner)
{
    std::unique_ptr<PanelCard> card(makeTestCard("orchestrator", nullptr, 12, QColor(Qt::red)));
    card->resize(card->sizeHint());
    const QImage image = card->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    // The dot, five points wide, red, right of the digits and inside the corner's padding.
    int reddest = -1;
    for (int x = 0; x < image.width() / 2; ++x)
        for (int y = 0; y < image.height() / 3; ++y) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                reddest = std::max(reddest, x);
        }
    ASSERT_GE(reddest, 0) << "no dot";
    const qreal dotRight = reddest / ratio - PanelCard::margin;
    EXPECT_GT(dotRight, 6 + 10) << "the dot follows the two digits";
    EXPECT_LT(dotRight, 6 + 30);
}

TEST_F(PanelCards, OnlyALabelTooLongForItsAreaFades)
{
    std::unique_ptr<PanelCard> tasks(makeTestCard("tasks"));
    EXPECT_FALSE(tasks->labelFades());
    // A long word is set smaller to stay whole; only one too long even then fades.
    std::unique_ptr<PanelCard> orchestrator(makeTestCard("orchestrator", nullptr, {}, {}, QStringLiteral("Orchestrator")));
    EXPECT_FALSE(orchestrator->labelFades());
    std::unique_ptr<PanelCard> longer(
        makeTestCard("orchestrator", nullptr, {}, {}, QStringLiteral("Orchestrator and coordinator")));
    EXPECT_TRUE(longer->labelFades());
}

TEST_F(PanelCards, APileFansItsCardsEvenlyFromMinusFiveToFiveDegrees)
{
    EXPECT_EQ(PanelPile::tiltAt(0, 1), 0);
    EXPECT_EQ(PanelPile::tiltAt(0, 2), -5);
    EXPECT_EQ(PanelPile::tiltAt(1, 2), 5);
    const std::vector<qreal> five {-5, -2.5, 0, 2.5, 5};
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(PanelPile::tiltAt(i, 5), five[i]);

    PanelPile& pile = showPile({makeTestCard("a"), makeTestCard("b"), makeTestCard("c")});
    EXPECT_EQ(pile.cards()[0]->tilt(), -5);
    EXPECT_EQ(pile.cards()[1]->tilt(), 0);
    EXPECT_EQ(pile.cards()[2]->tilt(), 5);
    // Each card 6 points after the previous, from the leading edge.
    EXPECT_EQ(pile.tileRect(0).left(), PanelCard::margin);
    EXPECT_EQ(pile.tileRect(1).left() - pile.tileRect(0).right() - 1, 6);
    EXPECT_EQ(pile.tileRect(2).left() - pile.tileRect(1).right() - 1, 6);
}

// Fanned, at rest and with each of them lifted under the pointer, no tile covers another: every label
// is whole, as the Tasks and Design cards of a column's pile.
TEST_F(PanelCards, APilesTilesNeverOverlap)
{
    for (const int count : {2, 3, 5}) {
        std::vector<PanelCard*> made;
        for (int index = 0; index < count; ++index)
            made.push_back(makeTestCard(QString::number(index)));
        PanelPile& pile = showPile(std::move(made), count == 2, PanelPile::Form::pile, 420);
        const auto expectApart = [&](const char* when) {
            const std::vector<PanelCard*> cards = pile.cards();
            for (std::size_t a = 0; a < cards.size(); ++a)
                for (std::size_t b = a + 1; b < cards.size(); ++b) {
                    const QPainterPath first = cards[a]->tileShape().translated(cards[a]->pos());
                    const QPainterPath second = cards[b]->tileShape().translated(cards[b]->pos());
                    EXPECT_FALSE(first.intersects(second)) << count << " cards, " << when << ": " << a << " and " << b;
                }
        };
        expectApart("at rest");
        for (int index = 0; index < count; ++index) {
            pointAt(pile, pile.tileRect(index).center());
            ASSERT_TRUE(pile.cards()[index]->isHovering());
            expectApart("one lifted");
        }
    }
}

TEST_F(PanelCards, ATrailingPileEndsAtItsTrailingEdgeAndAStripStandsUpright)
{
    PanelPile& trailing = showPile({makeTestCard("a"), makeTestCard("b")}, true);
    EXPECT_EQ(trailing.tileRect(1).right() + 1, trailing.width() - PanelCard::margin);

    PanelPile& strip = showPile({makeTestCard("a"), makeTestCard("b"), makeTestCard("c")}, false,
                                PanelPile::Form::strip);
    EXPECT_EQ(strip.tileRect(1).left() - strip.tileRect(0).left(), 67) << "3 points between cards";
    for (PanelCard* card : strip.cards())
        EXPECT_EQ(card->tilt(), 0);
}

TEST_F(PanelCards, HoveringRaisesAndStraightensACardAndLeavingLowersIt)
{
    PanelPile& pile = showPile({makeTestCard("a"), makeTestCard("b")});
    PanelCard* first = pile.cards()[0];
    const QPoint firstOnly = pile.tileRect(0).center() - QPoint(20, 0);
    pointAt(pile, firstOnly);
    EXPECT_TRUE(first->isHovering());
    EXPECT_EQ(first->hoverProgress(), 1);
    EXPECT_EQ(PanelHover::shared().hovered(), QString("a"));
    // Lifted 7 points and upright.
    const QRectF tile = first->tileShape().boundingRect();
    EXPECT_NEAR(tile.top(), PanelCard::margin - 7, 0.01);
    EXPECT_NEAR(tile.width(), PanelCard::side, 0.01);
    // Raised over its neighbour, its deeper shadow drawn over it.
    EXPECT_EQ(pile.children().back(), first);

    pointAt(pile, QPoint(pile.width() - 5, 5));
    EXPECT_FALSE(first->isHovering());
    EXPECT_EQ(first->hoverProgress(), 0);
    EXPECT_FALSE(PanelHover::shared().hovered());
    // Back under its neighbour, tilted.
    EXPECT_EQ(pile.children().back(), pile.cards()[1]);
    EXPECT_GT(first->tileShape().boundingRect().width(), PanelCard::side + 1);
}

TEST_F(PanelCards, MovingOntoTheNeighbourLeavesTheNeighbourRaisedWhateverTheOrderOfEvents)
{
    PanelPile& pile = showPile({makeTestCard("a"), makeTestCard("b")});
    pointAt(pile, pile.tileRect(0).center() - QPoint(20, 0));
    pointAt(pile, pile.tileRect(1).center() + QPoint(20, 0));
    EXPECT_TRUE(pile.cards()[1]->isHovering());
    EXPECT_FALSE(pile.cards()[0]->isHovering());
    EXPECT_EQ(PanelHover::shared().hovered(), QString("b"));

    // The neighbour's enter arriving before this card's leave.
    PanelHover& hover = PanelHover::shared();
    hover.set("a", true);
    hover.set("b", true);
    hover.set("a", false);
    EXPECT_EQ(hover.hovered(), QString("b"));
    hover.set("b", false);
    EXPECT_FALSE(hover.hovered());
}

TEST_F(PanelCards, AClickOnTheTileOpensAndTheTransparentCornerTakesNone)
{
    int opened = 0;
    PanelPile& pile = showPile({makeTestCard("a", &opened)});
    PanelCard* card = pile.cards()[0];
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(PanelCard::margin + 1, PanelCard::margin + 1));
    EXPECT_EQ(opened, 0) << "outside the rounded corner";
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    EXPECT_EQ(opened, 1);
}

TEST_F(PanelCards, ACardThatGoesWhileRaisedLeavesNoClaim)
{
    PanelPile& pile = showPile({makeTestCard("a"), makeTestCard("b")});
    pointAt(pile, pile.tileRect(0).center() - QPoint(20, 0));
    ASSERT_EQ(PanelHover::shared().hovered(), QString("a"));
    delete pile.cards()[0];
    EXPECT_FALSE(PanelHover::shared().hovered());
}

TEST_F(PanelCards, APileThatGoesWithACardRaisedLeavesNoClaim)
{
    // As when the click on a raised card opens its panel and the column is built anew.
    PanelPile& pile = showPile({makeTestCard("a"), makeTestCard("b")});
    pointAt(pile, pile.tileRect(1).center() + QPoint(20, 0));
    ASSERT_EQ(PanelHover::shared().hovered(), QString("b"));
    delete &pile;
    EXPECT_FALSE(PanelHover::shared().hovered());
}

TEST_F(PanelCards, ATilesNotedPlaceFollowsItsColumnWhenOnlyTheColumnMoves)
{
    // As the bottom pile of a side column when the window gets shorter: the column moves, the pile in it
    // neither moves nor resizes in its own coordinates, and a driver clicking the noted place must hit the tile.
    window = std::make_unique<QWidget>();
    window->resize(400, 300);
    auto* column = new QWidget(window.get());
    column->setGeometry(0, 150, 400, 120);
    auto* pile = new PanelPile({makeTestCard("followsItsColumn")}, false, PanelPile::Form::pile, column);
    pile->setGeometry(0, 0, 400, pile->sizeHint().height());
    window->show();
    const auto noted = [] { return Diagnostics::values()[QStringLiteral("place.card.followsItsColumn")]; };
    const auto centre = [&] {
        const QPoint at = pile->mapTo(window.get(), pile->tileRect(0).center());
        return QStringLiteral("%1,%2").arg(at.x()).arg(at.y());
    };
    ASSERT_TRUE(test::waitUntil([&] { return noted() == centre(); }, 20000)) << noted().toStdString();

    column->move(0, 60);
    const QString moved = centre();
    EXPECT_TRUE(test::waitUntil([&] { return noted() == moved; }, 20000))
        << "noted " << noted().toStdString() << ", the tile's centre is " << moved.toStdString();
}

TEST_F(PanelCards, AChipIsInItsTintWhenOnAndSecondaryWhenOff)
{
    const QColor tint(255, 45, 85);
    PaneChip chip(QStringLiteral("clock"), QStringLiteral("Sessions"), tint, false);
    EXPECT_EQ(chip.ink(), labelColor(LabelLevel::secondary, chip.palette()));
    chip.set(QStringLiteral("archivebox"), QStringLiteral("Compacting…"), true);
    EXPECT_EQ(chip.ink(), tint);
    EXPECT_EQ(chip.sizeHint().height(), 28);
}
