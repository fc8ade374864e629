// The studio's mode picker: its separators, the team dot with its texts,
// clicks that ask for a mode, and the kept mode.
#include "app/Views/DesignStudio/DesignStudioModePicker.h"
#include "core/Foundation/Defaults.h"
#include "tests/app/DesignTeamViews/TeamViewsSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using Pair = std::pair<DesignStudioMode, DesignStudioMode>;

// The picker as the pane keeps it: the chosen mode is set back.
struct BoundPicker {
    DesignStudioModePicker picker;
    BoundPicker()
    {
        // Tests that click rely on this connection: the click announces a mode, and setMode then
        // selects it. The picker is also the receiver, so the connection ends with it.
        QObject::connect(&picker, &DesignStudioModePicker::modeChosen, &picker, &DesignStudioModePicker::setMode);
        picker.show();
    }
};

// The segments stand in the order preview, assets, team, and a gap has a separator when both its
// neighbours are unselected. With preview chosen that leaves assets and team, with team chosen
// preview and assets. Assets in the middle touches both gaps, so none is left.
TEST(DesignStudioModePicker, SeparatorsStandOnlyBetweenUnselectedSegments)
{
    BoundPicker bound;
    DesignStudioModePicker& picker = bound.picker;
    EXPECT_EQ(picker.separators(), (QList<Pair> {{DesignStudioMode::assets, DesignStudioMode::team}}));
    EXPECT_EQ(picker.segment(DesignStudioMode::preview)->text(), QStringLiteral("Preview"));
    EXPECT_EQ(picker.segment(DesignStudioMode::assets)->text(), QString()) << "unselected: the icon alone";
    saveWidgetPictures(picker, QStringLiteral("design-studio-mode-picker-preview"));

    click(picker.segment(DesignStudioMode::assets));
    EXPECT_EQ(picker.mode(), DesignStudioMode::assets);
    EXPECT_TRUE(picker.separators().isEmpty());
    EXPECT_TRUE(picker.segment(DesignStudioMode::assets)->isChecked());
    EXPECT_FALSE(picker.segment(DesignStudioMode::preview)->isChecked());

    click(picker.segment(DesignStudioMode::team));
    EXPECT_EQ(picker.separators(), (QList<Pair> {{DesignStudioMode::preview, DesignStudioMode::assets}}));
    EXPECT_EQ(picker.segment(DesignStudioMode::team)->text(), QStringLiteral("Team"));
    // Taken with the title showing, to prove below that a second click on the same segment does
    // not change its width.
    const int wide = picker.segment(DesignStudioMode::team)->width();

    // Created after the earlier clicks, so the one signal it counts belongs to the click that
    // follows.
    QSignalSpy chosen(&picker, &DesignStudioModePicker::modeChosen);
    click(picker.segment(DesignStudioMode::team));
    ASSERT_EQ(chosen.size(), 1) << "the selected segment answers a click too";
    EXPECT_EQ(chosen.first().first().value<DesignStudioMode>(), DesignStudioMode::team);
    EXPECT_TRUE(picker.segment(DesignStudioMode::team)->isChecked()) << "and stays selected";
    EXPECT_EQ(picker.segment(DesignStudioMode::team)->width(), wide);
}

TEST(DesignStudioModePicker, TheTeamDotAndItsTexts)
{
    BoundPicker bound;
    DesignStudioModePicker& picker = bound.picker;
    // Held through the whole test: changes of mode and activity must update this same segment.
    DesignStudioModeSegment* team = picker.segment(DesignStudioMode::team);
    EXPECT_FALSE(team->showsDot());
    EXPECT_EQ(team->toolTip(), QStringLiteral("Team — the jobs the agent delegated"));
    EXPECT_EQ(team->accessibleName(), QStringLiteral("Team"));
    EXPECT_EQ(picker.segment(DesignStudioMode::preview)->toolTip(), QStringLiteral("Preview — the page live at 100%"));
    EXPECT_EQ(picker.segment(DesignStudioMode::assets)->toolTip(), QStringLiteral("Assets — images the design team made"));

    // Set before another mode is chosen, so the dot has to appear on an unselected segment, whose
    // visible text is empty. The tooltip and accessible name then carry the message alone.
    picker.setTeamActive(true);
    click(picker.segment(DesignStudioMode::assets));
    EXPECT_TRUE(team->showsDot());
    EXPECT_EQ(team->toolTip(), QStringLiteral("Team — the jobs the agent delegated · a job is running"));
    EXPECT_EQ(team->accessibleName(), QStringLiteral("Team, a job is running"));
    EXPECT_EQ(team->text(), QString());
    EXPECT_EQ(picker.segment(DesignStudioMode::assets)->accessibleName(), QStringLiteral("Assets"));
    saveWidgetPictures(picker, QStringLiteral("design-studio-mode-picker-assets-running"));
    click(team);
    saveWidgetPictures(picker, QStringLiteral("design-studio-mode-picker-team-running"));
    picker.setTeamActive(false);
    EXPECT_FALSE(team->showsDot());
    EXPECT_EQ(team->accessibleName(), QStringLiteral("Team"));
}

TEST(DesignStudioModePicker, TheKeptModeIsItsRawValue)
{
    // A domain of its own keeps the test away from the app's settings. It is cleared first,
    // because a value left by an earlier run would spoil the check for the default.
    Defaults defaults(QStringLiteral("com.mirovanti.test.studio-mode"));
    clearDefaults(defaults);
    EXPECT_EQ(DesignStudioModes::stored(defaults), DesignStudioMode::preview);
    DesignStudioModes::store(defaults, DesignStudioMode::team);
    EXPECT_EQ(defaults.value(DesignStudioModes::key).toString(), QStringLiteral("team"));
    EXPECT_EQ(DesignStudioModes::stored(defaults), DesignStudioMode::team);
    // The kept text must match exactly: a capital letter or an unknown word falls back to preview.
    // Team was stored just before, so preview cannot be a leftover.
    for (const char* text : {"Team", "gallery", ""}) {
        defaults.setValue(DesignStudioModes::key, QString::fromLatin1(text));
        EXPECT_EQ(DesignStudioModes::stored(defaults), DesignStudioMode::preview) << text;
    }
    clearDefaults(defaults);
}

} // namespace

TEST(DesignStudioModePicker, AChangeOfModeEasesUnlessMotionIsReduced)
{
    // The switch belongs to the whole application, so its value is remembered and put back at the
    // end for the tests that follow.
    const bool effects = QApplication::isEffectEnabled(Qt::UI_General);
    QApplication::setEffectEnabled(Qt::UI_General, true);
    BoundPicker bound;
    DesignStudioModePicker& picker = bound.picker;
    DesignStudioModeSegment* assets = picker.segment(DesignStudioMode::assets);
    DesignStudioModeSegment* preview = picker.segment(DesignStudioMode::preview);
    // The unselected width, with the icon alone, to compare with the width once the title has
    // eased in.
    const int narrow = assets->sizeHint().width();
    EXPECT_EQ(preview->selection(), 1.0) << "the first look is drawn at once";

    // No events are processed between this call and the two checks, so they see the animation's
    // starting point: 0 for the new segment, 1 for the old.
    picker.setMode(DesignStudioMode::assets);
    EXPECT_EQ(assets->selection(), 0.0) << "the new segment starts from its unselected look";
    EXPECT_EQ(preview->selection(), 1.0);
    ASSERT_TRUE(waitUntil([&] { return assets->selection() == 1.0 && preview->selection() == 0.0; }));
    EXPECT_GT(assets->sizeHint().width(), narrow) << "it ends as wide as its title makes it";

    // With effects off setMode must finish before it returns, which is why the checks after it do
    // not wait.
    QApplication::setEffectEnabled(Qt::UI_General, false);
    picker.setMode(DesignStudioMode::team);
    EXPECT_EQ(picker.segment(DesignStudioMode::team)->selection(), 1.0) << "reduced motion: at once";
    EXPECT_EQ(assets->selection(), 0.0);
    QApplication::setEffectEnabled(Qt::UI_General, effects);
}
