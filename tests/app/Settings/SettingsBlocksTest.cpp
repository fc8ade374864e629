/*
 * Builds settings rows, cards, groups and a form, and checks their child widgets and geometry. One
 * test looks at what is left out when a row is last or a title is empty. The other lays out a
 * narrow form with long texts and measures where the switch ends up, which needs the form shown
 * first so that its layout has run.
 */
#include "app/Widgets/SettingsBlocks.h"

#include "app/Widgets/SwitchButton.h"
#include "tests/support/WidgetPicture.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// The blocks carry no meta-object of their own, so they are told apart by type.
template <typename Block>
std::vector<Block*> blocksIn(const QWidget& widget)
{
    // findChildren searches the whole tree below the widget, not just direct children; the cast
    // then keeps the blocks of the wanted type.
    std::vector<Block*> found;
    for (QWidget* child : widget.findChildren<QWidget*>())
        if (auto* block = dynamic_cast<Block*>(child))
            found.push_back(block);
    return found;
}

TEST(SettingsBlocks, RowsDrawASeparatorUnlessLastAndCardsATitleOnlyWhenGiven)
{
    for (const bool last : {false, true}) {
        SettingsRow row(QStringLiteral("Title"), {}, last, new QPushButton(QStringLiteral("Go")));
        EXPECT_EQ(blocksIn<SettingsLine>(row).size(), last ? 0u : 1u);
    }
    SettingsCard untitled;
    EXPECT_TRUE(untitled.findChildren<QLabel*>().isEmpty());
    SettingsCard titled(QStringLiteral("Terminal"));
    ASSERT_EQ(titled.findChildren<QLabel*>().size(), 1);
    EXPECT_EQ(titled.findChildren<QLabel*>().constFirst()->text(), QStringLiteral("Terminal"));
    SettingsGroup bare;
    EXPECT_TRUE(bare.findChildren<QLabel*>().isEmpty()) << "an empty header and footer are left out";
}

TEST(SettingsBlocks, AGroupPutsSwitchesAtTheTrailingEdgeAndTheFormNeverScrollsSideways)
{
    SettingsForm form;
    auto* group = new SettingsGroup(QStringLiteral("Header"), QStringLiteral("Footer"));
    SwitchButton* toggle = group->addToggle(
        QStringLiteral("A rather long label that has to wrap before it ever reaches the switch at the edge"));
    auto* detailCard = new SettingsCard;
    detailCard->addWidget(new SettingsRow(QStringLiteral("Row"),
                                          QStringLiteral("A detail long enough to wrap onto a second line of text "
                                                         "in a narrow form, which makes the row taller."),
                                          true, new QPushButton(QStringLiteral("Wide control button"))));
    form.addSection(group);
    form.addSection(detailCard);
    form.resize(420, 300);
    form.show();
    test::saveWidgetPictures(form, QStringLiteral("settings-blocks"));

    EXPECT_EQ(toggle->accessibleName().left(8), QStringLiteral("A rather"));
    auto* label = toggle->parentWidget()->findChild<QLabel*>();
    ASSERT_TRUE(label);
    // However the label wraps, this gap to the switch must remain.
    EXPECT_GE(toggle->geometry().left() - label->geometry().right(), 44);
    ASSERT_EQ(blocksIn<SettingsCardBox>(*group).size(), 1u);
    const QRect card = blocksIn<SettingsCardBox>(*group).front()->geometry();
    // QRect::right() is the last pixel inside, so the 1 added gives the outer edge, as
    // toggle->width() does for the switch.
    EXPECT_EQ(toggle->mapTo(group, QPoint(toggle->width(), 0)).x(), card.right() + 1 - 16)
        << "the switch ends 16 inside the card";
    // The form keeps 48 for its margins: 420 - 48 = 372, less the vertical scroll bar when one
    // shows.
    EXPECT_EQ(group->width(), 420 - 48 - (form.verticalScrollBar()->isVisible() ? form.verticalScrollBar()->width() : 0));
    // A maximum of 0 means there is nothing to scroll to sideways.
    EXPECT_EQ(form.horizontalScrollBar()->maximum(), 0);
}

} // namespace
