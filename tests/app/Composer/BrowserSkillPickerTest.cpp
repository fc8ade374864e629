// The browser agent composer's skills: its picker offers the switched-on
// skills and "Manage skills…", which opens the skills panel, as does the
// notification a skill chip posts with the conversation's id.

#include "app/Views/BrowserSkills/BrowserSkillPicker.h"
#include "app/Views/BrowserSkills/BrowserSkillsPanel.h"
#include "app/Views/Composer/BrowserComposerControls.h"
#include "app/Web/BrowserSkillSettings.h"
#include "core/Foundation/NotificationCenter.h"
#include "tests/app/Composer/ComposerFixture.h"
#include "tests/support/WidgetPicture.h"

#include <QDir>
#include <QFile>

using namespace mirovanti;
using namespace mirovanti::test;

// Gives each test three project skills, one of them switched off, and helpers to find the picker
// and its rows. The skills are real files that the picker reads from disk, so SetUp writes them
// before a composer exists.
class BrowserSkillPickerTest : public ComposerFixture {
protected:
    void SetUp() override
    {
        ComposerFixture::SetUp();
        // Global skills would show up beside the project's own, so their folder is emptied to
        // leave exactly the three written below.
        QDir(AgentLibrary::folder(AgentDefinition::Scope::global, projectPath())).removeRecursively();
        // "Fill form" has the description "web", which the search test relies on: the word is in
        // none of the names.
        for (const auto& [slug, name, description] :
             {std::tuple {"flights", "Book flights", "Compares fares"}, {"hidden", "Hidden skill", "Switched off"},
              {"fill", "Fill form", "web"}})
            writeSkill(slug, name, description);
        BrowserSkillSettings::shared().setEnabled(false, "hidden");
    }
    void TearDown() override
    {
        // The switch lives in a shared settings object and would otherwise stay off for later
        // tests.
        BrowserSkillSettings::shared().setEnabled(true, "hidden");
        // An open panel is a window of its own, so it is deleted here, before the base TearDown
        // destroys the composers.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<BrowserSkillsPanel*>(top))
                delete top;
        ComposerFixture::TearDown();
    }

    void writeSkill(const QString& slug, const QString& name, const QString& description)
    {
        // Starts from the panel's own template, so the fields not set here hold what a newly made
        // skill would have.
        AgentDefinition skill = BrowserSkillsPanel::newSkill();
        skill.slug = slug;
        skill.name = name;
        skill.description = description;
        const QString folder = AgentLibrary::folder(AgentDefinition::Scope::project, projectPath());
        QDir().mkpath(folder);
        QFile file(folder + "/" + slug + ".md");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(AgentLibrary::text(skill).toUtf8());
    }

    BrowserComposerControls* browserControls(HarnessComposer& box)
    {
        return box.findChild<BrowserComposerControls*>();
    }

    HarnessSession& browserSession()
    {
        HarnessSession& session = make();
        // The file name holds the session's id, so two browser sessions in one test do not share a
        // state file.
        session.browserStateURL = dir.path() + "/" + session.id.toString(QUuid::WithoutBraces) + ".json";
        return session;
    }

    // Returns the picker only while the window around it is visible, and null otherwise. A picker
    // that was closed but not yet deleted is passed over.
    static BrowserSkillPicker* shownPicker()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* picker = top->findChild<BrowserSkillPicker*>(); picker && top->isVisible())
                return picker;
        return nullptr;
    }

    static QAbstractButton* pickerRow(BrowserSkillPicker& picker, const QString& name)
    {
        QApplication::processEvents(); // rows a layout has just taken show on the next turn
        for (QAbstractButton* row : picker.findChildren<QAbstractButton*>())
            if (row->accessibleName() == name && row->isVisibleTo(&picker))
                return row;
        return nullptr;
    }
};

TEST_F(BrowserSkillPickerTest, ThePickerLeavesOutSwitchedOffSkillsAndEndsWithManage)
{
    HarnessComposer& box = composer(browserSession());
    BrowserComposerControls* controls = browserControls(box);
    ASSERT_NE(controls, nullptr);
    QAbstractButton* wand = nullptr;
    // The button is found by its accessible name, so renaming that label breaks this lookup.
    for (QAbstractButton* button : box.findChildren<QAbstractButton*>())
        if (button->accessibleName() == "Choose a skill")
            wand = button;
    ASSERT_NE(wand, nullptr);
    QTest::mouseClick(wand, Qt::LeftButton);
    ASSERT_TRUE(controls->isShowingSkills());
    BrowserSkillPicker* picker = shownPicker();
    ASSERT_NE(picker, nullptr);
    // Collects the names again on each call, because the rows change while the picker loads. "Fill
    // form" comes after "Book flights" although its slug sorts first.
    const auto rows = [&] {
        QStringList shown;
        for (QAbstractButton* row : picker->findChildren<QAbstractButton*>())
            if (row->isVisibleTo(picker))
                shown << row->accessibleName();
        return shown;
    };
    // Shown, the picker reads the skills' folders; the answer comes on a later turn.
    EXPECT_TRUE(waitUntil([&] { return rows() == QStringList {"Book flights", "Fill form", "Manage skills…"}; }))
        << rows().join(", ").toStdString();
    saveWidgetPictures(*picker->window(), "composer-browser-skill-picker");

    // Typing narrows, then a click picks for the next message.
    QTest::keyClicks(picker->searchField(), "WEB");
    // "WEB" matches the description "web", so the search ignores case and looks beyond the name.
    // Only "Fill form" is left.
    ASSERT_EQ(picker->offered().size(), 1u);
    QTest::mouseClick(pickerRow(*picker, "Fill form"), Qt::LeftButton);
    ASSERT_TRUE(box.browserSkill.has_value());
    EXPECT_EQ(box.browserSkill->slug, "fill");
    // The picker may close on a later turn of the event loop, so its closing is waited for while
    // the picked skill is checked at once.
    ASSERT_TRUE(waitUntil([&] { return !controls->isShowingSkills(); }));
}

TEST_F(BrowserSkillPickerTest, ManageSkillsOpensThePanel)
{
    HarnessComposer& box = composer(browserSession());
    BrowserComposerControls* controls = browserControls(box);
    controls->showSkills();
    BrowserSkillPicker* picker = shownPicker();
    ASSERT_NE(picker, nullptr);
    QTest::mouseClick(pickerRow(*picker, "Manage skills…"), Qt::LeftButton);
    // The picker has to be gone first, then the panel must be open: the Manage row replaces one
    // with the other.
    ASSERT_TRUE(waitUntil([&] { return !controls->isShowingSkills(); }));
    ASSERT_TRUE(controls->isShowingSkillsPanel());
    // The panel lists the switched-off skill too.
    BrowserSkillsPanel* panel = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<BrowserSkillsPanel*>(top); found && found->isVisible())
            panel = found;
    ASSERT_NE(panel, nullptr);
    // Three is the two skills the picker offers plus "hidden".
    EXPECT_EQ(panel->shownSkills().size(), 3u);
}

TEST_F(BrowserSkillPickerTest, TheOpenSkillsNotificationOpensOnlyThatConversationsPanel)
{
    HarnessSession& first = browserSession();
    HarnessSession& second = browserSession();
    BrowserComposerControls* one = browserControls(composer(first));
    BrowserComposerControls* other = browserControls(composer(second));
    ASSERT_NE(one, nullptr);
    ASSERT_NE(other, nullptr);

    // The first post has a matching id but another name, the second the right name but an unknown
    // id. Neither may open a panel, so both parts have to match.
    NotificationCenter::shared().post("Mirovanti.somethingElse", first.id);
    NotificationCenter::shared().post(BrowserSkillSettings::openSkillsNotification, QUuid::createUuid());
    EXPECT_FALSE(one->isShowingSkillsPanel());
    EXPECT_FALSE(other->isShowingSkillsPanel());

    // The name is written out here instead of using the constant, so a change to the constant's
    // text makes this test fail.
    NotificationCenter::shared().post("Mirovanti.browserAgentOpenSkills", second.id);
    EXPECT_TRUE(other->isShowingSkillsPanel());
    EXPECT_FALSE(one->isShowingSkillsPanel());
    // Again: the one panel, not a second.
    NotificationCenter::shared().post("Mirovanti.browserAgentOpenSkills", second.id);
    int panels = 0;
    // A panel adds one only if it is visible. Posting twice must still give a total of one.
    for (QWidget* top : QApplication::topLevelWidgets())
        panels += qobject_cast<BrowserSkillsPanel*>(top) && top->isVisible();
    EXPECT_EQ(panels, 1);
}
