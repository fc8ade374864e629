// The Claude & models pane: what it shows over empty defaults, what each
// control writes, its option lists, stored values it does not offer, and
// the Claude accounts at a glance.

#include "app/Design/DesignRole.h"
#include "app/Engines/GeminiModels.h"
#include "app/Models/AppSettings.h"
#include "app/Models/ClaudeProfiles.h"
#include "app/Views/Settings/AgentBuildSettings.h"
#include "app/Views/Settings/ClaudeSettings.h"
#include "app/Views/Settings/SettingsPresentation.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/SwitchButton.h"
#include "core/Foundation/Defaults.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Makes setSignInState callable from the tests, so that they can put a profile into a chosen state
// without a real sign-in check.
struct PaneClaudeProfiles : ClaudeProfiles {
    using ClaudeProfiles::ClaudeProfiles;
    using ClaudeProfiles::setSignInState;
};

QStringList claudePickerItems(const QComboBox* picker)
{
    QStringList items;
    for (int at = 0; at < picker->count(); ++at)
        items << picker->itemText(at);
    return items;
}

// Gives a test its own two defaults domains, one for the settings and one for the Claude profiles,
// so that stored values can be checked key by key. The pane gets the same settings and profiles
// objects the test holds, so a change made on either side is visible on the other.
class ClaudeSettingsTest : public ::testing::Test {
protected:
    // Clearing before the test as well as after covers a run that was aborted before TearDown and
    // left values on disk.
    void SetUp() override
    {
        test::clearDefaults(domain);
        test::clearDefaults(profileDomain);
    }
    void TearDown() override
    {
        // The presentation is a shared object, and the accounts test leaves it presented, so it
        // has to be closed for whichever test comes next.
        SettingsPresentation::shared().setPresented(false);
        test::clearDefaults(domain);
        test::clearDefaults(profileDomain);
        test::clearStandardDefaults();
    }

    // Returns only after no profile is still being checked, or the wait has failed. Without that,
    // a late answer could overwrite a sign-in state that the test sets by hand.
    std::unique_ptr<ClaudeSettings> shownPane(int width = 720)
    {
        auto pane = std::make_unique<ClaudeSettings>(settings, profiles);
        pane->resize(width, 900);
        pane->show();
        // The appearance's sign-in checks have answered.
        EXPECT_TRUE(test::waitUntil([&] {
            for (const EngineProfile& profile : profiles.profiles())
                if (profiles.signInState().value(profile.id).kind == ClaudeSignInState::Kind::checking)
                    return false;
            return true;
        }));
        return pane;
    }

    // Replaces the Codex model list under the home directory, which the pickers take their Codex
    // items from. The tests call it before they build a pane. A failed ASSERT leaves only this
    // helper, and the calling test carries on.
    static void writeCodexCache(const QByteArray& json)
    {
        QDir().mkpath(QDir::homePath() + QStringLiteral("/.codex"));
        QFile file(QDir::homePath() + QStringLiteral("/.codex/models_cache.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
    }

    // Gives the raw bytes of the settings domain, or an empty array when the file can't be opened.
    // A caller comparing two snapshots must first check that one isn't empty, since two failed
    // reads would compare equal.
    QByteArray storedDefaults() const
    {
        QFile file(Defaults::domainPath(QStringLiteral("test.claudeSettings")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The domains are declared before the settings and profiles that are constructed from them;
    // members are initialised in this order.
    Defaults domain {QStringLiteral("test.claudeSettings")};
    Defaults profileDomain {QStringLiteral("test.claudeSettingsProfiles")};
    AppSettings settings {domain};
    PaneClaudeProfiles profiles {profileDomain};
};

TEST_F(ClaudeSettingsTest, EmptyDefaultsShowTheDefaultsAndEveryControlWritesAtOnce)
{
    writeCodexCache(R"({"models":[{"slug":"gpt-6-astra","display_name":"GPT-6 Astra"}]})");
    const auto pane = shownPane();
    EXPECT_EQ(pane->commandField()->text(), QStringLiteral("claude"));
    EXPECT_TRUE(pane->claudeTabToggle()->isChecked());
    EXPECT_EQ(pane->compactPicker()->currentText(), QStringLiteral("Claude Code's default"));
    EXPECT_TRUE(pane->agentBuilds()->limitSwitch()->isChecked());
    EXPECT_EQ(pane->agentBuilds()->concurrencyPicker()->currentText(), QStringLiteral("Auto (recommended)"));
    // With nothing stored, the roles split between engines: orchestrate, research and long threads
    // go to Claude, while build, execute and design go to Codex. The Codex ones show the single
    // model written to the cache above.
    const std::vector<std::pair<ThreadKind, QString>> roles {
        {ThreadKind::orchestrate, "Fable · Claude"}, {ThreadKind::research, "Sonnet · Claude"},
        {ThreadKind::build, "GPT-6 Astra · Codex"},  {ThreadKind::long_, "Fable · Claude"},
        {ThreadKind::execute, "GPT-6 Astra · Codex"}, {ThreadKind::design, "GPT-6 Astra · Codex"}};
    for (const auto& [kind, shown] : roles)
        EXPECT_EQ(pane->rolePicker(kind)->currentText(), shown) << toString(kind).toStdString();
    EXPECT_FALSE(pane->codeContextToggle()->isChecked());
    EXPECT_TRUE(pane->autoEffortToggle()->isChecked());
    EXPECT_TRUE(pane->codexAgentsToggle()->isChecked());
    EXPECT_TRUE(pane->geminiAgentsToggle()->isChecked());
    EXPECT_EQ(pane->newProjectPicker()->currentText(), QStringLiteral("Opus"));
    // The item data is engine, model and effort joined by slashes. The trailing slash stands for
    // an empty effort.
    EXPECT_EQ(pane->assetsPicker()->currentData().toString(), QStringLiteral("codex/gpt-6-astra/"));
    EXPECT_EQ(pane->assetsPicker()->currentText(), QStringLiteral("GPT-6 Astra · Codex"));
    // Showing a default must not store it; the key stays absent until someone makes a choice.
    EXPECT_FALSE(domain.contains(QStringLiteral("threadModelBuild")));

    pane->commandField()->setFocus();
    // The cursor goes to the end first so that the typed text is appended: "claude" becomes
    // "claude --model opus".
    pane->commandField()->end(false);
    QTest::keyClicks(pane->commandField(), QStringLiteral(" --model opus"));
    EXPECT_EQ(domain.value(QStringLiteral("claudeCommand")).toString(), QStringLiteral("claude --model opus"));

    const std::vector<std::pair<SwitchButton*, const char*>> toggles {
        {pane->claudeTabToggle(), "autoClaudeSession"},  {pane->codeContextToggle(), "automaticCodeRetrieval"},
        {pane->autoEffortToggle(), "autoEffortForShortTurns"}, {pane->codexAgentsToggle(), "codexAgentsEnabled"},
        {pane->geminiAgentsToggle(), "geminiAgentsEnabled"}};
    // The switches don't all start on, since code retrieval is off by default. The expected value
    // is therefore the opposite of what the switch showed before the click, not a fixed one.
    for (const auto& [toggle, key] : toggles) {
        const bool before = toggle->isChecked();
        QTest::mouseClick(toggle, Qt::LeftButton);
        EXPECT_EQ(domain.storedBool(QLatin1String(key)), !before) << key;
    }

    // A picker writes the option the person moves to with the keyboard.
    const auto pick = [](QComboBox* picker, int steps) {
        picker->setFocus();
        for (int step = 0; step < steps; ++step)
            QTest::keyClick(picker, Qt::Key_Down);
    };
    // Zero steps only move the focus to the picker, because the wanted option lies above the
    // default and is reached with the Up key.
    pick(pane->compactPicker(), 0);
    QTest::keyClick(pane->compactPicker(), Qt::Key_Up); // 400k, the one above the default
    EXPECT_EQ(domain.storedInteger(QStringLiteral("autocompactTokens")), 400000);
    // Sonnet is the third item, so two steps down pass Haiku and land on "Codex default". That
    // option names neither model nor effort, hence "codex//".
    pick(pane->rolePicker(ThreadKind::research), 2); // Sonnet → Codex default
    EXPECT_EQ(domain.value(QStringLiteral("threadModelResearch")).toString(), QStringLiteral("codex//"));
    // The cache holds one model, so Astra is the last Codex item and a single step reaches Gemini.
    // The key here starts with threadRole, unlike threadModelResearch above, so key names can't be
    // derived from the kind alone.
    pick(pane->rolePicker(ThreadKind::execute), 1); // Astra → Gemini default
    EXPECT_EQ(domain.value(QStringLiteral("threadRoleExecute")).toString(), QStringLiteral("gemini/"));
    // Two steps from Opus pass Fable and reach Sonnet. This picker stores the bare model name,
    // with no engine in front.
    pick(pane->newProjectPicker(), 2);
    EXPECT_EQ(domain.value(QStringLiteral("newProjectModel")).toString(), QStringLiteral("sonnet"));
    // One step past Astra is the agy item, which is stored with a full Gemini model name.
    pick(pane->assetsPicker(), 1);
    EXPECT_EQ(domain.value(QStringLiteral("designRoleAssets")).toString(), QStringLiteral("gemini/gemini-3.8-flash-medium"));
    QTest::mouseClick(pane->agentBuilds()->limitSwitch(), Qt::LeftButton);
    EXPECT_EQ(domain.storedBool(QStringLiteral("agentBuildLimitEnabled")), false);
}

TEST_F(ClaudeSettingsTest, OptionsListEveryEngineAndTheDesignPickerOffersCodexAndAgy)
{
    writeCodexCache(R"({"models":[{"slug":"gpt-6-astra","display_name":"GPT-6 Astra"},
                                  {"slug":"gpt-6-mini","display_name":"GPT-6 Mini"}]})");
    domain.setValue(QStringLiteral("threadModelResearch"), QStringLiteral("sonnet"));
    domain.setValue(QStringLiteral("designRoleAssets"), QStringLiteral("claude/opus"));
    const auto pane = shownPane();

    // The order matters as much as the content: Claude's models, then the Codex default and the
    // two cached models, then the Gemini default.
    QStringList expected {"Opus · Claude", "Fable · Claude", "Sonnet · Claude", "Haiku · Claude",
                          "Codex default · Codex", "GPT-6 Astra · Codex", "GPT-6 Mini · Codex",
                          "Gemini default · Gemini"};
    // The named Gemini models come from the catalog itself, so the expectation follows it when
    // models are added or dropped.
    for (const GeminiModels::Model& model : GeminiModels::catalog(std::nullopt, {}).models)
        expected << model.name + QStringLiteral(" · Gemini");
    // Eight entries are spelled out above, so more than eight proves that the catalog supplied at
    // least one model. An empty catalog would otherwise go unnoticed.
    EXPECT_GT(expected.size(), 8);
    EXPECT_EQ(claudePickerItems(pane->rolePicker(ThreadKind::orchestrate)), expected);
    EXPECT_EQ(claudePickerItems(pane->assetsPicker()),
              (QStringList {"Codex default · Codex", "GPT-6 Astra · Codex", "GPT-6 Mini · Codex",
                            "agy generate_image (Gemini 3.8 Flash)"}));

    // A bare model reads as Claude's; a Claude design role reads as the Codex default.
    EXPECT_EQ(pane->rolePicker(ThreadKind::research)->currentText(), QStringLiteral("Sonnet · Claude"));
    // The role text is the full form, "claude/sonnet", although the store holds just "sonnet". The
    // checks below confirm that this form is not written back.
    EXPECT_EQ(pane->roleText(ThreadKind::research), QStringLiteral("claude/sonnet"));
    EXPECT_EQ(pane->assetsPicker()->currentText(), QStringLiteral("Codex default · Codex"));
    EXPECT_EQ(designRole(DesignRole::assets, settings), (ThreadRole {HarnessProvider::codex, {}, {}}));
    // Reading normalised nothing into the store.
    EXPECT_EQ(domain.value(QStringLiteral("threadModelResearch")).toString(), QStringLiteral("sonnet"));
    EXPECT_EQ(domain.value(QStringLiteral("designRoleAssets")).toString(), QStringLiteral("claude/opus"));

    // An empty text reads as Claude Opus; a Codex pick stores no effort.
    EXPECT_EQ(ThreadRole::fromStored(QString()).stored(), QStringLiteral("claude/opus"));
    // Setting the text from code must reach both the stored role and the picker's selection.
    pane->setRoleText(ThreadKind::long_, QStringLiteral("codex/gpt-6-mini/"));
    EXPECT_EQ(settings.threadRoleLong(), QStringLiteral("codex/gpt-6-mini/"));
    EXPECT_EQ(pane->rolePicker(ThreadKind::long_)->currentText(), QStringLiteral("GPT-6 Mini · Codex"));
}

TEST_F(ClaudeSettingsTest, StoredValuesOutsideTheOptionsAreShownAndOpeningThePaneWritesNothing)
{
    writeCodexCache(R"({"models":[{"slug":"gpt-6-astra","display_name":"GPT-6 Astra"}]})");
    // Four values that the pickers don't offer: a Claude model with an effort, a Codex model
    // absent from the cache, an unlisted token count and an unknown project model.
    domain.setValue(QStringLiteral("threadModelResearch"), QStringLiteral("claude/sonnet/high"));
    domain.setValue(QStringLiteral("threadModelBuild"), QStringLiteral("codex/gpt-4-retired/"));
    domain.setValue(QStringLiteral("autocompactTokens"), 90000);
    domain.setValue(QStringLiteral("newProjectModel"), QStringLiteral("mythos"));
    // The comparison works on the file's bytes, so pending values have to be on disk before the
    // first snapshot is taken.
    domain.sync();
    const QByteArray before = storedDefaults();
    ASSERT_FALSE(before.isEmpty());
    {
        // The inner scope destroys the pane before the second snapshot, so a write made while
        // closing or tearing down would be caught too.
        const auto pane = shownPane();
        EXPECT_EQ(pane->rolePicker(ThreadKind::research)->currentText(), QStringLiteral("Sonnet · Claude · high"));
        EXPECT_EQ(pane->rolePicker(ThreadKind::research)->currentData().toString(),
                  QStringLiteral("claude/sonnet/high"));
        EXPECT_EQ(pane->rolePicker(ThreadKind::build)->currentText(), QStringLiteral("gpt-4-retired · Codex"));
        EXPECT_EQ(pane->compactPicker()->currentText(), QStringLiteral("90000 tokens"));
        EXPECT_EQ(pane->newProjectPicker()->currentText(), QStringLiteral("mythos"));
        // The extra item is the last; the real options are all still there.
        EXPECT_EQ(pane->rolePicker(ThreadKind::research)->currentIndex(),
                  pane->rolePicker(ThreadKind::research)->count() - 1);
        // Lets queued events run, so that a delayed write would happen before the comparison.
        QApplication::processEvents();
        pane->close();
    }
    domain.sync();
    EXPECT_EQ(storedDefaults(), before);
}

TEST_F(ClaudeSettingsTest, TheAccountsRowCountsSignedInProfilesAndDrawsFiveAvatars)
{
    const EngineProfile work = *profiles.addProfile(QStringLiteral("work"));
    // A name made only of spaces is refused and adds no profile, which is why the count below is
    // 3: the default one, "work" and "side".
    EXPECT_FALSE(profiles.addProfile(QStringLiteral("  ")).has_value());
    const EngineProfile side = *profiles.addProfile(QStringLiteral("side"));
    auto pane = shownPane();
    ASSERT_EQ(profiles.profiles().size(), 3u);
    profiles.setSignInState(ClaudeProfiles::defaultProfileIdentifier,
                            ClaudeSignInState::signedIn({QStringLiteral("a@b.c"), std::nullopt, std::nullopt, std::nullopt}));
    // Signed in with no account details still counts. The third profile, still being checked, does
    // not, which gives "2 of 3".
    profiles.setSignInState(work.id, ClaudeSignInState::signedIn({std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    profiles.setSignInState(side.id, {ClaudeSignInState::Kind::checking});
    EXPECT_EQ(pane->summaryLabel()->text(), QStringLiteral("2 of 3 signed in"));
    EXPECT_EQ(pane->profileAvatars().size(), 3u);
    EXPECT_EQ(pane->profileAvatars()[1]->toolTip(), QStringLiteral("work"));

    // Four more profiles make 3 + 4 = 7. The avatar row stops at five while the summary goes on
    // counting all seven, and the pane that is already open has to follow the change.
    for (const char* name : {"four", "five", "six", "seven"})
        profiles.addProfile(QLatin1String(name));
    EXPECT_EQ(profiles.profiles().size(), 7u);
    EXPECT_EQ(pane->profileAvatars().size(), 5u);
    EXPECT_EQ(pane->summaryLabel()->text(), QStringLiteral("2 of 7 signed in"));

    QTest::mouseClick(pane->enginesButton(), Qt::LeftButton);
    EXPECT_TRUE(SettingsPresentation::shared().isPresented());
    EXPECT_EQ(SettingsPresentation::shared().pane(), SettingsPane::engines);
}

TEST_F(ClaudeSettingsTest, Pictures)
{
    writeCodexCache(R"({"models":[{"slug":"gpt-6-astra","display_name":"GPT-6 Astra"}]})");
    profiles.addProfile(QStringLiteral("Work"));
    profiles.addProfile(QStringLiteral("Side project"));
    for (const auto& [width, name] : {std::pair {560, "narrow"}, {900, "wide"}}) {
        auto pane = shownPane(width);
        // The pane was shown 900 high; the picture is taken at 2400 so that more of its length is
        // laid out in view.
        pane->resize(width, 2400);
        test::saveWidgetPictures(*pane, QStringLiteral("claude-settings-") + QLatin1String(name));
    }
}

} // namespace
