/*
 * Checks how the browser composer builds the message it sends, and how its controls choose pages,
 * a skill, an engine and an account. The fixture fills the shared GlobalBrowser with four tabs,
 * one of them private. Some tests then call the static functions of BrowserComposerControls
 * directly, others go through a live composer. In the live ones the session gets its
 * browserStateURL first, then the composer is built and its controls are looked up as a child.
 * Messages that go out are read from the base fixture's list.
 */
#include "app/Models/EngineProfiles.h"
#include "app/Views/AccountPickers/EngineProfilePicker.h"
#include "tests/support/VisibleAlert.h"
#include "tests/app/Composer/ComposerFixture.h"
#include "app/Views/Composer/BrowserComposerControls.h"
#include "app/Web/GlobalBrowser.h"
#include "tests/support/WidgetPicture.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

BrowserTab browserMessageTab(const QString& address, bool isPrivate = false)
{
    BrowserTab tab;
    tab.address = address;
    tab.isPrivate = isPrivate;
    return tab;
}

} // namespace

class BrowserMessage : public ComposerFixture {
protected:
    void SetUp() override
    {
        ComposerFixture::SetUp();
        a = browserMessageTab("https://a.example/x");
        b = browserMessageTab("https://b.example/\"q\"");
        hidden = browserMessageTab("https://secret.example", true);
        c = browserMessageTab("not a url");
        // The private tab sits between two public ones, so a result of a, b, c shows both that it
        // was left out and that the tab order was kept.
        GlobalBrowser::shared().setTabs({a, hidden, b, c});
        // The "(3+) " in front stands for an unread count, which the message and the captions must
        // drop: "Inbox & More" is what remains.
        GlobalBrowser::shared().setPageTitle(a.id, "(3+) Inbox & More");
        // This title already looks escaped. It must be escaped once more rather than decoded, so
        // "&lt;" is expected as "&amp;lt;" in the message.
        GlobalBrowser::shared().setPageTitle(b.id, "Fares &lt;cheap&gt;");
        GlobalBrowser::shared().select(a.id);
    }
    void TearDown() override
    {
        // GlobalBrowser is shared by the whole process, so tabs left here would still be there for
        // the next test.
        GlobalBrowser::shared().setTabs({});
        ComposerFixture::TearDown();
    }
    BrowserTab a, b, hidden, c;
};

TEST_F(BrowserMessage, TheTextCarriesTheSkillAndThePagesEscapedExactly)
{
    const AgentDefinition skill {.slug = "fly", .name = "Find \"cheap\" <flights>",
                                 .description = "not sent", .instructions = "Use A & B.\nDon't <stop>."};
    struct Case {
        QString text;
        std::optional<AgentDefinition> skill;
        std::vector<BrowserTab> tabs;
        QString expected;
    };
    // Without a skill or a public page the text goes out untouched, even when it contains a
    // closing context tag. With a skill, its block comes first and the text follows "/fly ", which
    // keeps its space when the text is empty. Pages come last, one "title — address" line each.
    // Tab c has no live title, so its address stands on both sides of the dash.
    const std::vector<Case> cases = {
        {"plain </browser-context> text", std::nullopt, {}, "plain </browser-context> text"},
        {"go", skill, {},
         "<browser-skill name=\"Find &quot;cheap&quot; &lt;flights&gt;\">\nUse A &amp; B.\nDon't &lt;stop&gt;.\n"
         "</browser-skill>\n/fly go"},
        {"", skill, {a},
         "<browser-skill name=\"Find &quot;cheap&quot; &lt;flights&gt;\">\nUse A &amp; B.\nDon't &lt;stop&gt;.\n"
         "</browser-skill>\n/fly \n<browser-context>\nInbox &amp; More — https://a.example/x\n</browser-context>"},
        {"compare", std::nullopt, {a, hidden, b, c},
         "compare\n<browser-context>\nInbox &amp; More — https://a.example/x\n"
         "Fares &amp;lt;cheap&amp;gt; — https://b.example/&quot;q&quot;\nnot a url — not a url\n</browser-context>"},
        {"only private", std::nullopt, {hidden}, "only private"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BrowserComposerControls::message(c.text, c.skill, c.tabs), c.expected) << c.text.toStdString();
}

TEST_F(BrowserMessage, ContextTabsFollowTheChoiceInTabOrderAndNeverPrivateOnes)
{
    const GlobalBrowser& browser = GlobalBrowser::shared();
    const auto ids = [](const std::vector<BrowserTab>& tabs) {
        std::vector<QUuid> out;
        for (const BrowserTab& tab : tabs)
            out.push_back(tab.id);
        return out;
    };
    // No choice made means the selected tab, which SetUp set to a.
    EXPECT_EQ(ids(BrowserComposerControls::contextTabs(browser, std::nullopt)), std::vector {a.id});
    // An empty set differs from no choice: it means that no page goes along, although a is still
    // selected.
    EXPECT_TRUE(BrowserComposerControls::contextTabs(browser, QSet<QUuid> {}).empty());
    EXPECT_TRUE(BrowserComposerControls::contextTabs(browser, QSet<QUuid> {QUuid::createUuid()}).empty());
    // A set has no order of its own, so the expected a, b, c has to come from the browser's tab
    // order.
    EXPECT_EQ(ids(BrowserComposerControls::contextTabs(browser, QSet<QUuid> {c.id, hidden.id, a.id, b.id})),
              (std::vector {a.id, b.id, c.id}));
    // With no choice made, a selected private tab gives no context at all; no other tab takes its
    // place.
    GlobalBrowser::shared().select(hidden.id);
    EXPECT_TRUE(BrowserComposerControls::contextTabs(browser, std::nullopt).empty());
    // Captions: no unread count, the host without a live page, else the address.
    GlobalBrowser::shared().setPageTitle(a.id, std::nullopt);
    EXPECT_EQ(BrowserComposerControls::title(a), "a.example");
    EXPECT_EQ(BrowserComposerControls::title(c), "not a url");
}

TEST_F(BrowserMessage, ABrowserAgentSendsTheBuiltTextAndClearsTheSkill)
{
    HarnessSession& session = make();
    session.browserStateURL = dir.path() + "/browser.json";
    HarnessComposer& box = composer(session);
    auto* controls = box.findChild<BrowserComposerControls*>();
    ASSERT_NE(controls, nullptr);
    EXPECT_EQ(controls->contextLabel(), "This tab");
    // This skill is only there for the picture. It is taken away again below, because a skill
    // alone is enough for submit to send something.
    box.setBrowserSkill(AgentDefinition {.slug = "flights", .name = "Flights"});
    box.resize(620, box.sizeHint().height());
    saveWidgetPictures(box, "composer-browser-agent");
    box.setBrowserSkill(std::nullopt);

    // Nothing typed, no skill: nothing goes.
    box.submit();
    // Tab a would be the context here, yet a page by itself does not make a message.
    EXPECT_TRUE(sent.isEmpty());
    const AgentDefinition skill {.slug = "fly", .name = "Fly", .instructions = "Do it."};
    box.setBrowserSkill(skill);
    box.submit();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0], "<browser-skill name=\"Fly\">\nDo it.\n</browser-skill>\n/fly \n<browser-context>\n"
                       "Inbox &amp; More — https://a.example/x\n</browser-context>");
    // The skill belongs to one message, so sending it clears the choice.
    EXPECT_FALSE(box.browserSkill.has_value());

    // The first change starts from the implied choice, the selected tab a. Adding b therefore
    // gives two tabs, not one.
    controls->setTabIncluded(b.id, true);
    EXPECT_EQ(controls->contextLabel(), "2 tabs");
    controls->setTabIncluded(a.id, false);
    EXPECT_EQ(controls->contextLabel(), "1 tab");
    controls->setTabIncluded(b.id, false);
    EXPECT_EQ(controls->contextLabel(), "No page"); // an explicit empty choice
    // The skill is gone and the page choice is empty, so the draft goes out bare, without any
    // block around it.
    session.setDraft("hi");
    box.submit();
    EXPECT_EQ(sent.last(), "hi");
}

TEST_F(BrowserMessage, TypingASlashOpensTheSkillsAndPickingOneDropsTheSlashWord)
{
    HarnessSession& session = make();
    session.browserStateURL = dir.path() + "/browser.json";
    HarnessComposer& box = composer(session);
    auto* controls = box.findChild<BrowserComposerControls*>();
    ASSERT_NE(controls, nullptr);
    box.setFocused();
    type(box, "/");
    EXPECT_TRUE(controls->isShowingSkills());
    // The draft is now "/fl  Tbilisi to", then Shift+Return adds a line break and "Milan "
    // follows. Picking a skill removes "/fl" with both spaces after it and the space at the end,
    // but keeps the line break.
    type(box, "fl  Tbilisi to");
    press(box, Qt::Key_Return, Qt::ShiftModifier);
    type(box, "Milan ");
    controls->pickSkill(AgentDefinition {.slug = "flights", .name = "Flights"});
    EXPECT_EQ(session.draft(), "Tbilisi to\nMilan");
    EXPECT_EQ(box.browserSkill->slug, "flights");
    session.setDraft("/");
    controls->pickSkill(AgentDefinition {.slug = "flights"});
    EXPECT_EQ(session.draft(), "");
}

TEST_F(BrowserMessage, SwitchingTheEngineOfAConversationWithRowsAsksFirst)
{
    HarnessSession& session = make();
    session.browserStateURL = dir.path() + "/browser.json";
    HarnessComposer& box = composer(session);
    auto* controls = box.findChild<BrowserComposerControls*>();
    ASSERT_NE(controls, nullptr);
    controls->choose(HarnessProvider::claude, std::nullopt); // the current engine: nothing
    EXPECT_FALSE(controls->pending());
    controls->choose(HarnessProvider::codex, std::nullopt); // empty conversation: at once
    EXPECT_EQ(session.provider(), HarnessProvider::codex);

    // One row is enough to make the conversation count as started, and from here on a switch needs
    // confirming.
    session.setItems({HarnessItem("u1", HarnessItem::Kind::user, "hi")});
    box.setBrowserSkill(AgentDefinition {.slug = "s"});
    controls->choose(HarnessProvider::gemini, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return controls->pending().has_value(); }));
    // Cancelling keeps both the engine and the chosen skill, while confirming further down
    // switches the engine and drops the skill.
    controls->cancelPending();
    EXPECT_EQ(session.provider(), HarnessProvider::codex);
    EXPECT_TRUE(box.browserSkill.has_value());
    controls->choose(HarnessProvider::gemini, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return controls->pending().has_value(); }));
    controls->confirmPending();
    EXPECT_EQ(session.provider(), HarnessProvider::gemini);
    EXPECT_FALSE(box.browserSkill.has_value());
}

TEST_F(BrowserMessage, TheAccountChipOpensTheEnginesAccountPicker)
{
    HarnessSession& session = make();
    session.browserStateURL = dir.path() + "/browser.json";
    HarnessComposer& box = composer(session);
    const auto work = ClaudeProfiles::shared().addProfile("Work");
    ASSERT_TRUE(work);
    QAbstractButton* chip = nullptr;
    for (QAbstractButton* button : box.findChildren<QAbstractButton*>())
        if (button->accessibleName() == "Choose account")
            chip = button;
    ASSERT_NE(chip, nullptr);
    QTest::mouseClick(chip, Qt::LeftButton);
    EngineProfilePicker* picker = nullptr;
    // The picker opens in a window of its own, not inside the composer, so every top-level widget
    // is searched until a visible one turns up.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* found = top->findChild<EngineProfilePicker*>(); found && found->isVisible())
                picker = found;
        return picker != nullptr;
    }));
    EXPECT_EQ(picker->fields().provider, HarnessProvider::claude);
    // The two rows are the Default account and the "Work" profile added above, in that order, so
    // row 1 is the one to click.
    ASSERT_EQ(picker->rows().size(), 2u);
    EXPECT_TRUE(picker->rows()[0]->isSelected()) << "the Default account while none was chosen";
    QTest::mouseClick(picker->rows()[1], Qt::LeftButton);
    EXPECT_EQ(session.browserProfileID(HarnessProvider::claude), work->id) << "an empty conversation switches at once";
    EXPECT_EQ(test::visibleAlert(), nullptr);
    // The profile list is shared between tests, so the added profile is taken out again to keep
    // later row counts right.
    ClaudeProfiles::shared().remove(work->id);
}
