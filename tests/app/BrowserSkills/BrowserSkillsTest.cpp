// The browser agent's skills: the switched-off set in the user defaults, the
// panel that switches, creates and edits them, the header's button and the
// picker the composer shows.

#include "app/Views/BrowserSkills/BrowserSkillPicker.h"
#include "app/Views/BrowserSkills/BrowserSkillsButton.h"
#include "app/Views/BrowserSkills/BrowserSkillsPanel.h"

#include "app/Models/ClaudeProfiles.h"
#include "app/Models/CodexProfiles.h"
#include "app/Style/ComposerStyle.h"
#include "app/Web/BrowserSkillSettings.h"
#include "app/Widgets/SwitchButton.h"
#include "core/Foundation/Defaults.h"
#include "core/Models/AppPaths.h"
#include "tests/support/AgentLibraryReads.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Drives the skill widgets against a real library on disk and a separate defaults store. Skills
// are saved through the library or written as files, a widget is shown and waits for the library
// to list its folders, and clicks and typed keys then change the switched-off set or the files.
// Switch state is kept by slug, so the settings, panel, button and picker are checked for agreeing
// on it. Since library answers arrive on later event-loop turns, the helpers wait for them before
// a test looks at the result. Both scope folders are emptied around each test because they persist
// between tests.
QString skillsProjectFolder()
{
    return AppPaths::support(QStringLiteral("browser-agent"), true);
}

// The project scope resolves beneath the browser agent's own folder, so tests can count its files
// apart from the global ones.
QString skillsFolder(AgentDefinition::Scope scope)
{
    return AgentLibrary::folder(scope, skillsProjectFolder());
}

// A file that can't be opened gives empty bytes, the same as an empty file, so callers check that
// the file exists before comparing contents.
QByteArray skillsFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The texts a view shows now, in order; rows a layout has just taken are
// shown on the event loop's next turn.
QStringList skillsShownTexts(const QWidget& root)
{
    QApplication::processEvents();
    QStringList out;
    // `isVisibleTo` asks whether the child would show if `root` did, so texts on a hidden page are
    // left out even when `root` itself is not on screen.
    for (const QWidget* child : root.findChildren<QWidget*>())
        if (const auto* text = qobject_cast<const ComposerText*>(child); text && child->isVisibleTo(&root))
            out << text->text();
    return out;
}

// Matches the caption or the accessible name, since row buttons such as "Edit Alpha" are looked up
// by the latter. The first visible match wins, and null comes back when there is none.
QAbstractButton* skillsButtonNamed(const QWidget& root, const QString& text)
{
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>())
        if ((button->text() == text || button->accessibleName() == text) && button->isVisibleTo(&root))
            return button;
    return nullptr;
}

// The library answers a save on a later turn: the panel is then back on its list, or shows the failure.
void clickSave(BrowserSkillsPanel& panel, QAbstractButton* save)
{
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton);
    // The wait also ends at once when no draft is open or an earlier failure is still showing, so
    // the editor must be freshly opened before this is called.
    ASSERT_TRUE(waitUntil([&] { return !panel.draft() || panel.saveFailed(); })) << "the save never answered";
}

// The switches come back in widget-tree order, which the tests index as row order.
std::vector<SwitchButton*> skillsSwitches(const QWidget& root)
{
    QApplication::processEvents();
    std::vector<SwitchButton*> out;
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>())
        if (auto* toggle = dynamic_cast<SwitchButton*>(button); toggle && toggle->isVisibleTo(&root))
            out.push_back(toggle);
    return out;
}

// The library is looked up by folder and not owned here, so its listing can outlast one test. That
// is why the folders are emptied and then reloaded at both ends.
struct BrowserSkillsTest : ::testing::Test {
    Defaults defaults {QStringLiteral("test.browserskills")};
    std::unique_ptr<BrowserSkillSettings> settings;
    AgentLibrary& library = AgentLibrary::library(skillsProjectFolder());

    void SetUp() override
    {
        clearDefaults(defaults);
        // Built after the defaults are cleared, so no switched-off slug carries over from an
        // earlier test.
        settings = std::make_unique<BrowserSkillSettings>(defaults);
        QDir(skillsFolder(AgentDefinition::Scope::project)).removeRecursively();
        QDir(skillsFolder(AgentDefinition::Scope::global)).removeRecursively();
        libraryAnswer(library.reload());
    }

    void TearDown() override
    {
        QDir(skillsFolder(AgentDefinition::Scope::project)).removeRecursively();
        QDir(skillsFolder(AgentDefinition::Scope::global)).removeRecursively();
        libraryAnswer(library.reload());
    }

    // No slug is given, so the library derives it from the name: "Fill form" becomes `fill-form`.
    // A failed save returns from this helper only, so callers wrap it in
    // `ASSERT_NO_FATAL_FAILURE`.
    void addSkill(const QString& name, const QString& description,
                  AgentDefinition::Scope scope = AgentDefinition::Scope::project)
    {
        AgentDefinition skill = BrowserSkillsPanel::newSkill();
        skill.name = name;
        skill.description = description;
        skill.scope = scope;
        skill.instructions = QStringLiteral("Do ") + name;
        ASSERT_TRUE(libraryAnswer(library.save(skill, std::nullopt)).saved) << name.toStdString();
    }

    // The panel and the picker read the folders again each time they show; that answer comes later.
    void showRead(QWidget& view)
    {
        // Listening starts before `show()` so the listing it triggers can't slip past. The view
        // must be hidden on entry, because showing a visible widget does nothing and the wait
        // would run out.
        QSignalSpy listed(&library, &AgentLibrary::agentsChanged);
        view.show();
        EXPECT_TRUE(waitUntil([&] { return !listed.isEmpty(); })) << "the library never listed the folders";
        QApplication::processEvents();
    }

    std::unique_ptr<BrowserSkillsPanel> shownPanel()
    {
        auto panel = std::make_unique<BrowserSkillsPanel>(library, *settings);
        showRead(*panel);
        // Qt gives keyboard focus only inside the active window, so the panel is made active
        // before tests type into it.
        QApplication::setActiveWindow(panel.get());
        QApplication::processEvents();
        return panel;
    }
};

} // namespace

TEST_F(BrowserSkillsTest, TheSwitchedOffSetIsStoredAsSortedLines)
{
    // The blank line and the trailing newline must not turn into empty slugs; just `alpha` and
    // `beta` are read.
    defaults.setValue(BrowserSkillSettings::key, QStringLiteral("alpha\n\nbeta\n"));
    BrowserSkillSettings stored(defaults);
    EXPECT_EQ(stored.disabled(), (QSet<QString> {"alpha", "beta"}));
    EXPECT_FALSE(stored.isEnabled("alpha"));
    EXPECT_TRUE(stored.isEnabled("gamma"));

    QSignalSpy changed(&stored, &BrowserSkillSettings::disabledChanged);
    stored.setEnabled(false, "gamma");
    EXPECT_EQ(defaults.storedString(BrowserSkillSettings::key), "alpha\nbeta\ngamma");
    // The slugs are switched on out of order, and the set empties whichever goes first. Together
    // with switching `gamma` off that makes 1 + 3 = 4 change signals.
    for (const char* slug : {"beta", "gamma", "alpha"})
        stored.setEnabled(true, slug);
    EXPECT_EQ(defaults.storedString(BrowserSkillSettings::key), "");
    EXPECT_EQ(changed.size(), 4);

    // Read again, and with nothing stored.
    EXPECT_TRUE(BrowserSkillSettings(defaults).disabled().isEmpty());
    // A missing key must read like the empty string checked above: nothing is switched off.
    defaults.remove(BrowserSkillSettings::key);
    EXPECT_TRUE(BrowserSkillSettings(defaults).disabled().isEmpty());
}

// Runs the same steps on both profile stores; the store's address decides which provider is asked
// about.
TEST_F(BrowserSkillsTest, TheAccountLabelFallsBackToTheDefaultProfile)
{
    for (EngineProfileStore* store : std::initializer_list<EngineProfileStore*> {&ClaudeProfiles::shared(), &CodexProfiles::shared()}) {
        const HarnessProvider provider = store == &ClaudeProfiles::shared() ? HarnessProvider::claude : HarnessProvider::codex;
        const QString fallback = store->profile(std::nullopt).name;
        EXPECT_FALSE(fallback.isEmpty());
        EXPECT_EQ(BrowserSkillSettings::account(provider, std::nullopt), fallback);
        const auto work = store->addProfile(QStringLiteral("Work"));
        ASSERT_TRUE(work);
        EXPECT_EQ(BrowserSkillSettings::account(provider, work->id), "Work");
        // The id now names a profile that is gone, and the label has to fall back instead of
        // coming out empty.
        store->remove(work->id);
        EXPECT_EQ(BrowserSkillSettings::account(provider, work->id), fallback) << "a removed profile";
    }
}

// The search is one case-insensitive substring of "Fill form web". "FORM WEB" therefore matches
// across the joint, while two spaces or none between the words do not. " form" matches because the
// search text is not trimmed.
TEST_F(BrowserSkillsTest, TheSearchLooksInTheNameASpaceAndTheDescription)
{
    AgentDefinition fill {.name = "Fill form", .description = "web"};
    const struct {
        const char* search;
        bool kept;
    } cases[] = {{"", true}, {"FORM WEB", true}, {"form", true}, {"Web", true}, {"form  web", false},
                 {" form", true}, {"formweb", false}, {"flights", false}};
    for (const auto& c : cases)
        EXPECT_EQ(BrowserSkillsPanel::matches(fill, c.search), c.kept) << c.search;
}

TEST_F(BrowserSkillsTest, WithNoSkillsThePanelSaysSoTheButtonCountsNoneAndThePickerOffersOnlyManage)
{
    auto panel = shownPanel();
    EXPECT_TRUE(skillsShownTexts(*panel).contains("No skills yet"));
    // With no skills at all the notice stays up under any search. When skills exist and none
    // match, it must not appear, which the listing test checks.
    QTest::keyClicks(panel->searchField(), "x");
    EXPECT_TRUE(skillsShownTexts(*panel).contains("No skills yet")) << "whatever the search";

    // Never shown here, so the count has to be right from construction.
    BrowserSkillsButton button(library, *settings);
    EXPECT_EQ(button.enabledCount(), 0);
    EXPECT_EQ(button.text(), "0");
    EXPECT_EQ(button.toolTip(), "Skills");

    // The empty callbacks are fine because no row is clicked in this test.
    BrowserSkillPicker picker(library, *settings, {}, {});
    showRead(picker);
    EXPECT_TRUE(picker.offered().empty());
    QStringList offered;
    for (QAbstractButton* row : picker.findChildren<QAbstractButton*>())
        if (row->isVisibleTo(&picker))
            offered << row->accessibleName();
    EXPECT_EQ(offered, QStringList {"Manage skills…"});
}

// The skills are added out of order, so the expected order can only come from the panel's sorting.
// Two of them share the name "x", and so the slug `x`, across the two scopes.
TEST_F(BrowserSkillsTest, ThePanelListsSearchesAndSwitchesSkillsBySlug)
{
    ASSERT_NO_FATAL_FAILURE(addSkill("Fill form", "web"));
    ASSERT_NO_FATAL_FAILURE(addSkill("x", "the project's"));
    ASSERT_NO_FATAL_FAILURE(addSkill("x", "everyone's", AgentDefinition::Scope::global));
    ASSERT_NO_FATAL_FAILURE(addSkill("Book flights", "airlines"));
    BrowserSkillsButton button(library, *settings);
    // Both skills called "x" count, giving 4 and not 3.
    EXPECT_EQ(button.text(), "4");

    auto panel = shownPanel();
    ASSERT_EQ(panel->shownSkills().size(), 4u);
    EXPECT_EQ(panel->shownSkills()[0].name, "Book flights"); // project by name, then global
    EXPECT_EQ(panel->shownSkills()[3].scope, AgentDefinition::Scope::global);
    EXPECT_FALSE(skillsShownTexts(*panel).contains("No skills yet"));

    // A project and a global "x" are two rows that switch together.
    std::vector<SwitchButton*> toggles = skillsSwitches(*panel);
    ASSERT_EQ(toggles.size(), 4u);
    EXPECT_TRUE(std::all_of(toggles.begin(), toggles.end(), [](SwitchButton* t) { return t->isChecked(); }));
    // Row 2 is the project's "x" and row 3 the global one. One click stores the single slug `x`,
    // unchecks both rows and takes the button from 4 to 2.
    QTest::mouseClick(toggles[2], Qt::LeftButton);
    EXPECT_EQ(settings->disabled(), QSet<QString> {"x"});
    EXPECT_EQ(defaults.storedString(BrowserSkillSettings::key), "x");
    EXPECT_FALSE(toggles[2]->isChecked());
    EXPECT_FALSE(toggles[3]->isChecked());
    EXPECT_EQ(button.text(), "2");
    // A switched-off skill stays listed.
    EXPECT_EQ(skillsSwitches(*panel).size(), 4u);

    QTest::keyClicks(panel->searchField(), "FORM WEB");
    ASSERT_EQ(panel->shownSkills().size(), 1u);
    EXPECT_EQ(panel->shownSkills()[0].name, "Fill form");
    // The keys are appended to the search already there, making "FORM WEBzzz", which matches
    // nothing.
    QTest::keyClicks(panel->searchField(), "zzz");
    EXPECT_TRUE(panel->shownSkills().empty());
    EXPECT_FALSE(skillsShownTexts(*panel).contains("No skills yet"));

    panel->searchField()->clear();
    // The switches are collected again because filtering changed the rows, and the earlier
    // pointers may no longer be the ones on show. This time the global row is clicked, to show the
    // pair also switches back on from the other side.
    toggles = skillsSwitches(*panel);
    QTest::mouseClick(toggles[3], Qt::LeftButton);
    EXPECT_TRUE(settings->disabled().isEmpty());
    EXPECT_TRUE(toggles[2]->isChecked());
    EXPECT_EQ(defaults.storedString(BrowserSkillSettings::key), "");
}

TEST_F(BrowserSkillsTest, ANewSkillIsSavedInTheBrowserAgentsFolderUnderItsSlug)
{
    auto panel = shownPanel();
    QTest::mouseClick(skillsButtonNamed(*panel, "New skill"), Qt::LeftButton);
    ASSERT_TRUE(panel->draft().has_value());
    QLineEdit* nameField = nullptr;
    QLineEdit* descriptionField = nullptr;
    // The fields are told apart by their placeholders. The pointers are used again for the second
    // skill below, so the editor's fields must outlive a return to the list.
    for (QLineEdit* field : panel->findChildren<QLineEdit*>()) {
        if (field->placeholderText() == "Name")
            nameField = field;
        if (field->placeholderText() == "Description")
            descriptionField = field;
    }
    ASSERT_NE(nameField, nullptr);
    ASSERT_NE(descriptionField, nullptr);
    QAbstractButton* save = skillsButtonNamed(*panel, "Save");
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->isEnabled());
    QTest::keyClicks(nameField, "   ");
    EXPECT_FALSE(save->isEnabled()) << "spaces only";
    // Without clearing, the name would keep the three leading spaces typed above.
    nameField->clear();
    QTest::keyClicks(nameField, "My Skill");
    QTest::keyClicks(descriptionField, "Finds things");
    QTest::keyClicks(panel->findChild<QPlainTextEdit*>(), "Search first.");
    ASSERT_TRUE(save->isEnabled());
    clickSave(*panel, save);

    // The name becomes the slug `my-skill`, which is also the file's base name, and a new skill
    // lands in the project scope.
    const QString file = skillsProjectFolder() + "/.mirovanti/agents/my-skill.md";
    EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    EXPECT_FALSE(panel->draft().has_value()) << "back to the list";
    ASSERT_EQ(panel->shownSkills().size(), 1u);
    const AgentDefinition saved = panel->shownSkills()[0];
    EXPECT_EQ(saved.slug, "my-skill");
    EXPECT_EQ(saved.description, "Finds things");
    EXPECT_EQ(saved.instructions, "Search first.");
    // Role and icon have no field filled in here, so the saved skill must carry the defaults from
    // `newSkill()`.
    EXPECT_EQ(saved.role.stored(), BrowserSkillsPanel::newSkill().role.stored());
    EXPECT_EQ(saved.icon, "sparkles");

    // A second new "My Skill" would write over the first: refused, the draft kept.
    const QByteArray first = skillsFileBytes(file);
    QTest::mouseClick(skillsButtonNamed(*panel, "New skill"), Qt::LeftButton);
    EXPECT_FALSE(skillsShownTexts(*panel).contains(BrowserSkillsPanel::failureText));
    // Typed without clearing first. The later check for exactly "My Skill" holds only if opening a
    // new draft emptied the fields.
    QTest::keyClicks(nameField, "My Skill");
    QTest::keyClicks(descriptionField, "Another one");
    clickSave(*panel, save);
    EXPECT_TRUE(panel->saveFailed());
    EXPECT_TRUE(skillsShownTexts(*panel).contains(BrowserSkillsPanel::failureText));
    EXPECT_EQ(nameField->text(), "My Skill");
    EXPECT_EQ(descriptionField->text(), "Another one");
    EXPECT_EQ(skillsFileBytes(file), first);
    // Still one file: the clash is refused and not settled by saving under another slug.
    EXPECT_EQ(QDir(skillsFolder(AgentDefinition::Scope::project)).entryList(QDir::Files).size(), 1);

    // Cancel returns to the list and forgets the failure.
    QTest::mouseClick(skillsButtonNamed(*panel, "Cancel"), Qt::LeftButton);
    EXPECT_FALSE(panel->draft().has_value());
    EXPECT_FALSE(panel->saveFailed());
    QTest::mouseClick(skillsButtonNamed(*panel, "New skill"), Qt::LeftButton);
    EXPECT_FALSE(skillsShownTexts(*panel).contains(BrowserSkillsPanel::failureText));
}

// "!!!" is not blank, so Save is enabled, but no slug can be made from it. The failure therefore
// comes from the library's answer and not from the button's own check, and no file may be left
// behind.
TEST_F(BrowserSkillsTest, ANameWithoutLettersOrDigitsFailsAndKeepsTheDraft)
{
    auto panel = shownPanel();
    QTest::mouseClick(skillsButtonNamed(*panel, "New skill"), Qt::LeftButton);
    QLineEdit* nameField = nullptr;
    for (QLineEdit* field : panel->findChildren<QLineEdit*>())
        if (field->placeholderText() == "Name")
            nameField = field;
    ASSERT_NE(nameField, nullptr);
    QTest::keyClicks(nameField, "!!!");
    QAbstractButton* save = skillsButtonNamed(*panel, "Save");
    ASSERT_TRUE(save->isEnabled());
    clickSave(*panel, save);
    EXPECT_TRUE(panel->saveFailed());
    EXPECT_TRUE(skillsShownTexts(*panel).contains(BrowserSkillsPanel::failureText));
    ASSERT_TRUE(panel->draft().has_value());
    EXPECT_EQ(panel->draft()->name, "!!!");
    EXPECT_TRUE(QDir(skillsFolder(AgentDefinition::Scope::project)).entryList(QDir::Files).isEmpty());
}

// Switched-off skills are stored by slug, so a slug that followed the name would lose the skill's
// switch state on a rename.
TEST_F(BrowserSkillsTest, RenamingASkillKeepsItsSlugAndFile)
{
    ASSERT_NO_FATAL_FAILURE(addSkill("Alpha", "first"));
    auto panel = shownPanel();
    QTest::mouseClick(skillsButtonNamed(*panel, "Edit Alpha"), Qt::LeftButton);
    ASSERT_TRUE(panel->draft().has_value());
    QLineEdit* nameField = nullptr;
    for (QLineEdit* field : panel->findChildren<QLineEdit*>())
        if (field->placeholderText() == "Name")
            nameField = field;
    EXPECT_EQ(nameField->text(), "Alpha");
    // Selecting everything makes the typed text replace "Alpha" instead of extending it.
    nameField->selectAll();
    QTest::keyClicks(nameField, "Beta Thing");
    clickSave(*panel, skillsButtonNamed(*panel, "Save"));
    EXPECT_FALSE(panel->draft().has_value());
    // The one file is still `alpha.md`; a new skill called "Beta Thing" would have gone to
    // `beta-thing.md`.
    EXPECT_EQ(QDir(skillsFolder(AgentDefinition::Scope::project)).entryList(QDir::Files), QStringList {"alpha.md"});
    ASSERT_EQ(library.agents().size(), 1u);
    EXPECT_EQ(library.agents()[0].name, "Beta Thing");
    EXPECT_EQ(library.agents()[0].slug, "alpha");
}

TEST_F(BrowserSkillsTest, DoneClosesAndEachPresentationStartsWithTheList)
{
    ASSERT_NO_FATAL_FAILURE(addSkill("Alpha", "first"));
    BrowserSkillsButton button(library, *settings);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_TRUE(button.isShowing());
    BrowserSkillsPanel* panel = button.panel();
    EXPECT_TRUE(waitUntil([&] { return panel->shownSkills().size() == 1u; }));
    // Leaves a search and an open draft behind on purpose, so the second opening has something to
    // reset.
    QTest::keyClicks(panel->searchField(), "alp");
    QTest::mouseClick(skillsButtonNamed(*panel, "New skill"), Qt::LeftButton);
    QTest::mouseClick(skillsButtonNamed(*panel, "Done"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !button.isShowing(); }));

    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_TRUE(button.isShowing());
    // The panel is asked for again, so the check holds whether the button keeps one panel or makes
    // another for each opening.
    EXPECT_FALSE(button.panel()->draft().has_value());
    EXPECT_TRUE(button.panel()->searchField()->text().isEmpty());
    button.panel()->close();
}

TEST_F(BrowserSkillsTest, ThePanelReloadsTheSkillsEachTimeItAppears)
{
    auto panel = shownPanel();
    EXPECT_TRUE(panel->shownSkills().empty());
    panel->hide();
    // Written straight to disk, past the library, so only a fresh read of the folder can find it.
    // The slug is set by hand because no save derives it.
    AgentDefinition later = BrowserSkillsPanel::newSkill();
    later.slug = "later";
    later.name = "Later";
    QDir().mkpath(skillsFolder(AgentDefinition::Scope::project));
    QFile file(skillsFolder(AgentDefinition::Scope::project) + "/later.md");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AgentLibrary::text(later).toUtf8());
    // Closing flushes the buffered text; a panel shown before that could read an incomplete file.
    file.close();
    showRead(*panel);
    ASSERT_EQ(panel->shownSkills().size(), 1u);
    EXPECT_EQ(panel->shownSkills()[0].name, "Later");
}

// The settings are keyed by slug, so "Hidden" is switched off as `hidden`. It drops out of the
// picker, although the panel keeps listing such skills.
TEST_F(BrowserSkillsTest, ThePickerOffersSwitchedOnSkillsAndEndsWithManage)
{
    ASSERT_NO_FATAL_FAILURE(addSkill("Fill form", "web"));
    ASSERT_NO_FATAL_FAILURE(addSkill("Book flights", "Compares every airline's fares for the dates and the airports "
                                                     "you give, then lists the cheapest three with their times"));
    ASSERT_NO_FATAL_FAILURE(addSkill("Hidden", "off"));
    settings->setEnabled(false, "hidden");
    QStringList picked;
    int managed = 0;
    BrowserSkillPicker picker(
        library, *settings, [&](const AgentDefinition& skill) { picked << skill.slug; }, [&] { ++managed; });
    showRead(picker);
    QApplication::processEvents();
    QStringList rows;
    for (QAbstractButton* row : picker.findChildren<QAbstractButton*>())
        if (row->isVisibleTo(&picker))
            rows << row->accessibleName();
    EXPECT_EQ(rows, (QStringList {"Book flights", "Fill form", "Manage skills…"}));

    QTest::mouseClick(skillsButtonNamed(picker, "Fill form"), Qt::LeftButton);
    EXPECT_EQ(picked, QStringList {"fill-form"});
    QTest::mouseClick(skillsButtonNamed(picker, "Manage skills…"), Qt::LeftButton);
    EXPECT_EQ(managed, 1);

    // Matches the description's "airline's", as the name "Book flights" doesn't contain the word.
    QTest::keyClicks(picker.searchField(), "AIRLINE");
    ASSERT_EQ(picker.offered().size(), 1u);
    EXPECT_EQ(picker.offered()[0].name, "Book flights");
    picker.searchField()->clear();
    // The offer grows from 2 to 3 without showing the picker again, so it follows the settings and
    // not just the folder read done on showing.
    settings->setEnabled(true, "hidden");
    EXPECT_EQ(picker.offered().size(), 3u);
}

// Covers a switched-off skill and a global one in the list, then the editor in its failed state.
// The images are saved and not compared here.
TEST_F(BrowserSkillsTest, Pictures)
{
    ASSERT_NO_FATAL_FAILURE(addSkill("Book flights", "Compares fares across airlines and lists the cheapest"));
    ASSERT_NO_FATAL_FAILURE(addSkill("Fill form", "Fills a web form from your saved details"));
    ASSERT_NO_FATAL_FAILURE(addSkill("Summarise page", "A short summary of the open page",
                                     AgentDefinition::Scope::global));
    settings->setEnabled(false, "fill-form");
    auto panel = shownPanel();
    saveWidgetPictures(*panel, "browser-skills-panel");
    QTest::mouseClick(skillsButtonNamed(*panel, "New skill"), Qt::LeftButton);
    // A name with no letters or digits is the quickest way to a refused save, which brings up the
    // failure text for the picture.
    for (QLineEdit* field : panel->findChildren<QLineEdit*>())
        if (field->placeholderText() == "Name")
            QTest::keyClicks(field, "!!!");
    clickSave(*panel, skillsButtonNamed(*panel, "Save"));
    saveWidgetPictures(*panel, "browser-skills-editor-failed");

    BrowserSkillPicker picker(library, *settings, {}, {});
    showRead(picker);
    saveWidgetPictures(picker, "browser-skill-picker");
    BrowserSkillsButton button(library, *settings);
    // The button stands alone with no layout to size it, so it is given its preferred size before
    // the picture is taken.
    button.resize(button.sizeHint());
    button.show();
    saveWidgetPictures(button, "browser-skills-button");
}
