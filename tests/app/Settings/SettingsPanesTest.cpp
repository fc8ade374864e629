/*
 * Drives the Appearance, Conversation, Shell and agent build panes as a user would and checks both
 * directions: a control writes its setting at once, and a setting changed elsewhere shows in the
 * control. The panes, AppSettings and Defaults meet in process-wide objects, so the fixture wipes
 * the stored values after each test and each test starts from the built-in defaults. Changes that
 * affect terminals are counted through the appearanceChanged signal of TerminalRegistry.
 */
#include "app/Agent/AgentResourceMonitor.h"
#include "app/Agent/MacLoadSummary.h"
#include "core/Foundation/Defaults.h"
#include "app/Models/AppSettings.h"
#include "app/SectionWheel/SectionWheelController.h"
#include "app/Style/AppPalette.h"
#include "app/Terminal/TerminalRegistry.h"
#include "tests/support/WidgetPicture.h"
#include "tests/support/TestEnvironment.h"
#include "app/Widgets/SegmentedControl.h"
#include "app/Views/Settings/AgentBuildSettings.h"
#include "app/Views/Settings/AppearanceSettings.h"
#include "app/Views/Settings/ConversationSettings.h"
#include "app/Views/Settings/ShellSettings.h"
#include "app/Widgets/SwitchButton.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Holds the shared settings and the store under them, so a test can write through one and read
// through the other.
class SettingsPanes : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The store outlives the fixture. Without this a font size or theme set by one test would
        // be the starting value of the next.
        test::clearStandardDefaults();
        // The colour scheme is applied to the whole application, so a test that ends on Dark must
        // not leave it to the tests after it.
        applyColorScheme(ColorScheme::light);
    }

    AppSettings& settings = AppSettings::shared();
    Defaults& defaults = Defaults::standard();
};

// Reads the keys now stored, so an empty list shows that a pane has written none of the compaction
// settings. The filter matches the text anywhere in a key, not just at its start.
QStringList compactionKeys()
{
    return Defaults::standard().keys().filter(QStringLiteral("compaction."));
}

// The texts in display order, so a comparison also shows where a value was inserted.
QStringList pickerItems(const QComboBox* picker)
{
    QStringList items;
    for (int i = 0; i < picker->count(); ++i)
        items.append(picker->itemText(i));
    return items;
}

// ---- Appearance ----

TEST_F(SettingsPanes, AppearancePickerShowsTheStoredAppearance)
{
    // The segments are System 0, Light 1 and Dark 2. An unknown name such as "sepia" falls back to
    // System.
    const std::pair<const char*, int> cases[] = {{"dark", 2}, {"light", 1}, {"system", 0}, {"sepia", 0}};
    for (const auto& [stored, index] : cases) {
        settings.setAppAppearanceName(QString::fromLatin1(stored));
        AppearanceSettings pane({});
        EXPECT_EQ(pane.appearancePicker()->currentIndex(), index) << stored;
    }
    // Choosing System over an unknown text stores "system".
    AppearanceSettings pane({});
    // The clicks below aim at positions, so the picker needs a real width before they are sent.
    pane.resize(600, 400);
    pane.show();
    QSignalSpy restyled(&TerminalRegistry::shared(), &TerminalRegistry::appearanceChanged);
    SegmentedControl* picker = pane.appearancePicker();
    // Ten pixels from the left edge lies in the first of three equal segments, the middle in the
    // second, ten from the right in the third. The loop left "sepia" stored, so System is already
    // selected here and the click must still store it.
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(10, picker->height() / 2));
    EXPECT_EQ(settings.appAppearanceName(), QStringLiteral("system"));
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(picker->width() / 2, picker->height() / 2));
    EXPECT_EQ(settings.appAppearanceName(), QStringLiteral("light"));
    EXPECT_EQ(currentColorScheme(), ColorScheme::light);
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(picker->width() - 10, picker->height() / 2));
    EXPECT_EQ(settings.appAppearanceName(), QStringLiteral("dark"));
    EXPECT_EQ(currentColorScheme(), ColorScheme::dark);
    // One signal for each of the three clicks, including the one on the segment already selected.
    EXPECT_EQ(restyled.size(), 3);
}

TEST_F(SettingsPanes, AppearanceFontPickerAndSizeFollowTheSettings)
{
    // The families are handed in, so the items do not depend on the fonts installed on the
    // machine.
    const QStringList fonts {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Menlo")};
    AppearanceSettings pane(fonts);
    pane.show();
    EXPECT_EQ(pickerItems(pane.fontPicker()), fonts);
    // indexOf gives -1 when the family in use is not among those offered, which is also the index
    // of a picker with nothing selected, so one comparison covers both cases.
    EXPECT_EQ(pane.fontPicker()->currentIndex(), fonts.indexOf(QFontInfo(settings.nsFont()).family()))
        << "the stored family is not offered: the one in use, or none";
    {
        // QFontInfo reports the family the system really resolved, which can differ from the one
        // the font asked for.
        const QString used = QFontInfo(settings.nsFont()).family();
        AppearanceSettings offered({QStringLiteral("Menlo"), used});
        EXPECT_EQ(offered.fontPicker()->currentText(), used) << "the family in use shows as the value, not a hint";
        EXPECT_NE(settings.fontName(), used) << "nothing was stored";
        offered.resize(600, 400);
        offered.show();
        test::saveWidgetPictures(offered, QStringLiteral("settings-appearance-font"));
    }
    EXPECT_EQ(pane.sizeLabel()->text(), QStringLiteral("13 pt"));

    QSignalSpy restyled(&TerminalRegistry::shared(), &TerminalRegistry::appearanceChanged);
    settings.setFontName(QStringLiteral("Menlo"));
    EXPECT_EQ(pane.fontPicker()->currentText(), QStringLiteral("Menlo"));
    // The slider holds whole numbers, so 17.9 is cut to 17 rather than rounded to 18, and the
    // label follows the slider.
    settings.setFontSize(17.9);
    EXPECT_EQ(pane.sizeSlider()->value(), 17);
    EXPECT_EQ(pane.sizeLabel()->text(), QStringLiteral("17 pt"));
    // Two settings changed, two signals: bringing the picker, slider and label into line adds
    // none.
    EXPECT_EQ(restyled.size(), 2);

    // Menlo is at index 1, so one step up lands on DejaVu Sans Mono at index 0 and stores it as a
    // user's choice.
    QTest::keyClick(pane.fontPicker(), Qt::Key_Up);
    EXPECT_EQ(settings.fontName(), QStringLiteral("DejaVu Sans Mono"));
}

TEST_F(SettingsPanes, AppearanceSizeSliderStoresWholePointsBetween9And24)
{
    AppearanceSettings pane({});
    pane.show();
    QSignalSpy restyled(&TerminalRegistry::shared(), &TerminalRegistry::appearanceChanged);
    // One step from the default of 13 gives 14. The store itself is read, to show that the value
    // was written and not just held by the slider.
    QTest::keyClick(pane.sizeSlider(), Qt::Key_Right);
    EXPECT_EQ(defaults.value(QStringLiteral("fontSize")).toDouble(), 14.0);
    EXPECT_EQ(pane.sizeLabel()->text(), QStringLiteral("14 pt"));
    EXPECT_EQ(restyled.size(), 1);
    // End and Home jump to the slider's limits, so they reveal its range without many single
    // steps.
    QTest::keyClick(pane.sizeSlider(), Qt::Key_End);
    EXPECT_EQ(settings.fontSize(), 24.0);
    QTest::keyClick(pane.sizeSlider(), Qt::Key_Home);
    EXPECT_EQ(settings.fontSize(), 9.0);
    EXPECT_EQ(pane.sizeLabel()->text(), QStringLiteral("9 pt"));
}

TEST_F(SettingsPanes, AppearanceKeepsTerminalsAndTheWheelInStepWhileShown)
{
    // show() is not called: building the pane is enough for it to follow the settings.
    AppearanceSettings pane({});
    QSignalSpy restyled(&TerminalRegistry::shared(), &TerminalRegistry::appearanceChanged);
    settings.setThemeName(QStringLiteral("Nord"));
    settings.setTerminalUsesAppBackground(false);
    settings.setUseMetalRenderer(false);
    settings.setShowRailStats(false);
    // Theme, background and renderer each restyle the terminals. The rail statistics do not
    // concern them, so four changes give three signals.
    EXPECT_EQ(restyled.size(), 3);

    // Installed first, so that switching the setting off has something to remove.
    SectionWheelController::shared().install();
    settings.setSectionWheel(false);
    EXPECT_FALSE(SectionWheelController::shared().isInstalled());
    settings.setSectionWheel(true);
    EXPECT_TRUE(SectionWheelController::shared().isInstalled());
}

TEST_F(SettingsPanes, ReadingEmphasisIsOffByDefaultAndStoredAtOnce)
{
    AppearanceSettings pane({});
    pane.resize(700, 400);
    pane.show();
    EXPECT_FALSE(pane.readingEmphasisSwitch()->isChecked());
    QTest::mouseClick(pane.readingEmphasisSwitch(), Qt::LeftButton);
    EXPECT_EQ(defaults.value(QStringLiteral("readingEmphasis")), true);
    // A second pane takes its state from the store, which proves that the click reached it and not
    // only the first pane's switch.
    AppearanceSettings again({});
    EXPECT_TRUE(again.readingEmphasisSwitch()->isChecked());
}

// ---- Conversation ----

TEST_F(SettingsPanes, ConversationStartsFromTheStoredLimits)
{
    ConversationSettings fresh;
    EXPECT_TRUE(fresh.offerSwitch()->isChecked());
    EXPECT_EQ(fresh.rowsPicker()->currentText(), QStringLiteral("400 rows"));
    EXPECT_EQ(fresh.sizePicker()->currentText(), QStringLiteral("1.5 MB"));
    EXPECT_FALSE(fresh.automaticSwitch()->isChecked());
    EXPECT_FALSE(fresh.nativeSwitch()->isChecked());
    EXPECT_TRUE(compactionKeys().isEmpty()) << "showing the pane writes nothing";

    // Written straight to the store, before the second pane is built. Neither 600 rows nor 2 MB is
    // among the usual choices, so each must be added at its sorted place: 600 between 400 and 800,
    // 2 MB between 1.5 and 3.
    defaults.setValue(QStringLiteral("compaction.rootRows"), 600);
    defaults.setValue(QStringLiteral("compaction.bytes"), 2000000);
    ConversationSettings stored;
    EXPECT_EQ(pickerItems(stored.rowsPicker()),
              (QStringList {"200 rows", "400 rows", "600 rows", "800 rows", "1200 rows"}));
    EXPECT_EQ(stored.rowsPicker()->currentText(), QStringLiteral("600 rows"));
    EXPECT_EQ(pickerItems(stored.sizePicker()), (QStringList {"1 MB", "1.5 MB", "2 MB", "3 MB", "5 MB"}));
    EXPECT_EQ(stored.sizePicker()->currentText(), QStringLiteral("2 MB"));
}

TEST_F(SettingsPanes, ConversationOfferSwitchDisablesTheLimitsAndStoresAllFour)
{
    ConversationSettings pane;
    pane.resize(600, 400);
    pane.show();
    // One click writes the limits too, although nobody touched them: 400 rows, 1500000 bytes and
    // automatic off are stored next to the switch itself.
    QTest::mouseClick(pane.offerSwitch(), Qt::LeftButton);
    EXPECT_FALSE(pane.rowsPicker()->isEnabled());
    EXPECT_FALSE(pane.sizePicker()->isEnabled());
    EXPECT_FALSE(pane.automaticSwitch()->isEnabled());
    EXPECT_EQ(defaults.value(QStringLiteral("compaction.enabled")), false);
    EXPECT_EQ(defaults.value(QStringLiteral("compaction.rootRows")).toInt(), 400);
    EXPECT_EQ(defaults.value(QStringLiteral("compaction.bytes")).toLongLong(), 1500000);
    EXPECT_EQ(defaults.value(QStringLiteral("compaction.automatic")), false);
}

TEST_F(SettingsPanes, ConversationPickersWriteOnlyChanges)
{
    ConversationSettings pane;
    pane.show();
    // Emitted by hand, as the signal a user's choice sends, with the index that is already
    // selected.
    Q_EMIT pane.rowsPicker()->activated(pane.rowsPicker()->findText(QStringLiteral("400 rows")));
    EXPECT_TRUE(compactionKeys().isEmpty()) << "choosing the selected value writes nothing";
    // The step down from 1.5 MB goes to 3 MB, because 2 MB is offered only while it is the stored
    // value.
    QTest::keyClick(pane.sizePicker(), Qt::Key_Down);
    EXPECT_EQ(defaults.value(QStringLiteral("compaction.bytes")).toLongLong(), 3000000);
    EXPECT_EQ(pane.sizePicker()->currentText(), QStringLiteral("3 MB"));

    QTest::mouseClick(pane.nativeSwitch(), Qt::LeftButton);
    EXPECT_EQ(defaults.value(QStringLiteral("compaction.nativeEngineCompaction")), true);
}

TEST_F(SettingsPanes, CompactionLabelsAndChoices)
{
    // A megabyte is 1000000 bytes here. Exact millions lose the decimal, decided before rounding:
    // 3000000 is "3 MB" but 2960000 rounds to "3.0 MB". 2.25 is an exact tie and goes to the even
    // digit, 2.2, while 2.35 held in binary is a little above the tie and gives 2.4.
    const std::pair<long long, const char*> labels[] = {
        {1000000, "1 MB"}, {1500000, "1.5 MB"}, {3000000, "3 MB"}, {2250000, "2.2 MB"},
        {2350000, "2.4 MB"}, {2960000, "3.0 MB"}, {500000, "0.5 MB"}};
    for (const auto& [bytes, label] : labels)
        EXPECT_EQ(CompactionSettingsModel::bytesLabel(bytes), QString::fromLatin1(label)) << bytes;
    // The current value joins the choices only when it is missing, and in order: 400 is not
    // doubled, 50 goes to the front, 9000 to the end.
    EXPECT_EQ(ConversationSettings::choices({200, 400, 800}, 400), (std::vector<long long> {200, 400, 800}));
    EXPECT_EQ(ConversationSettings::choices({200, 400, 800}, 50), (std::vector<long long> {50, 200, 400, 800}));
    EXPECT_EQ(ConversationSettings::choices({200, 400, 800}, 9000), (std::vector<long long> {200, 400, 800, 9000}));
}

// ---- Shell ----

TEST_F(SettingsPanes, ShellPathIsWrittenAsTypedAndChosenFromAFile)
{
    // Set before the pane is built, so that the placeholder can show it.
    qputenv("SHELL", "/bin/testsh");
    // The chooser captures this by reference, so changing it later decides what the next press of
    // the button returns. An empty optional stands for a cancelled dialog.
    std::optional<QString> chosen = QStringLiteral("/bin/dash");
    ShellSettings pane({}, [&](QWidget*) { return chosen; });
    pane.show();
    EXPECT_EQ(pane.shellField()->placeholderText(), QStringLiteral("/bin/testsh"));
    // No Return and no loss of focus follows: the path is stored from the edit alone.
    QTest::keyClicks(pane.shellField(), QStringLiteral("/bin/sh"));
    EXPECT_EQ(settings.shellPath(), QStringLiteral("/bin/sh"));

    QTest::mouseClick(pane.chooseButton(), Qt::LeftButton);
    EXPECT_EQ(settings.shellPath(), QStringLiteral("/bin/dash"));
    EXPECT_EQ(pane.shellField()->text(), QStringLiteral("/bin/dash"));
    chosen.reset();
    QTest::mouseClick(pane.chooseButton(), Qt::LeftButton);
    EXPECT_EQ(settings.shellPath(), QStringLiteral("/bin/dash")) << "cancelling keeps the path";

    // Emptying the field stores an empty path, and a path set elsewhere then appears in the field.
    pane.shellField()->selectAll();
    QTest::keyClick(pane.shellField(), Qt::Key_Delete);
    EXPECT_EQ(settings.shellPath(), QString());
    settings.setShellPath(QStringLiteral("/usr/bin/zsh"));
    EXPECT_EQ(pane.shellField()->text(), QStringLiteral("/usr/bin/zsh"));
}

TEST_F(SettingsPanes, ShellShowsFullDiskAccessAndAsksAgainWhenShown)
{
    // Captured by reference, so the answer can change while the pane lives.
    bool granted = false;
    ShellSettings pane([&] { return granted; });
    pane.show();
    EXPECT_EQ(pane.accessTitle()->text(), QStringLiteral("Full Disk Access not granted"));
    EXPECT_EQ(pane.accessDetail()->text(),
              QStringLiteral("Without it Linux blocks some folders for the terminal — add Mirovanti to the list."));
    EXPECT_TRUE(pane.openSettingsButton()->isVisible());

    granted = true;
    // The pane asks for access when it is shown, so it has to be hidden and shown again to notice
    // the new answer.
    pane.hide();
    pane.show();
    EXPECT_EQ(pane.accessTitle()->text(), QStringLiteral("Full Disk Access granted"));
    EXPECT_EQ(pane.accessDetail()->text(), QStringLiteral("Sessions can read files anywhere, like any terminal."));
    EXPECT_FALSE(pane.openSettingsButton()->isVisible());

    ShellSettings onThisMachine;
    EXPECT_TRUE(onThisMachine.hasFullDiskAccess()) << "Linux has no such gate";
}

// ---- Agent builds ----

TEST_F(SettingsPanes, AgentBuildsEditTheLimitAndShowTheBudget)
{
    // The budget line is compared with what MacLoadSummary makes of the same monitor, so its text
    // does not depend on this machine's load or core count.
    AgentBuildSettings pane(settings, AgentResourceMonitor::shared());
    pane.resize(600, 300);
    pane.show();
    EXPECT_TRUE(pane.limitSwitch()->isChecked());
    EXPECT_EQ(pane.concurrencyPicker()->currentText(), QStringLiteral("Auto (recommended)"));
    EXPECT_EQ(pane.budgetLine()->text(), MacLoadSummary::budget(AgentResourceMonitor::shared().budget()));
    EXPECT_TRUE(pane.budgetLine()->text().startsWith(QStringLiteral("Now: ")));

    // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the signal
    // is sent by hand. Index 0 is Auto and index 3 stores 3.
    pane.concurrencyPicker()->setCurrentIndex(3);
    Q_EMIT pane.concurrencyPicker()->activated(3);
    EXPECT_EQ(defaults.value(QStringLiteral("agentBuildConcurrency")).toInt(), 3);
    EXPECT_TRUE(pane.budgetLine()->text().contains(QStringLiteral("3 builds at a time")));

    QTest::mouseClick(pane.limitSwitch(), Qt::LeftButton);
    EXPECT_EQ(defaults.value(QStringLiteral("agentBuildLimitEnabled")), false);
    EXPECT_EQ(pane.budgetLine()->text(),
              QStringLiteral("No limit: agent builds start at once with their own parallelism."));
    EXPECT_TRUE(pane.concurrencyPicker()->isEnabled()) << "the picker stays usable";

    // The pane shows no selection for 7 but must not correct it: the stored number is still 7
    // afterwards.
    settings.setAgentBuildConcurrency(7);
    EXPECT_EQ(pane.concurrencyPicker()->currentIndex(), -1) << "a number outside the options selects none";
    EXPECT_EQ(settings.agentBuildConcurrency(), 7);
}

} // namespace
