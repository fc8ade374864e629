/*
 * Model choice is exercised at three levels: the picker widget alone, the picker inside its
 * popover, and the picker opened from a composer. The lists come from built-in models, a Codex
 * cache file or a run of agy, and a picker falls back on the built-in ones while a listing is
 * pending or has failed. A chosen row leaves the picker as a ThreadRole through its select
 * callback; in a composer it goes on to the session, the chip's label, the stored default and, if
 * an engine runs, to that engine. The account list and the engine availability are shared by the
 * whole process, so the tests that change them put them back with scope guards.
 */
#include "tests/app/Composer/ComposerFixture.h"
#include "core/Agent/ShellEnvironment.h"
#include "app/Engines/EngineAvailability.h"
#include "tests/support/BrokerTestSupport.h"
#include "tests/support/SignedInEngines.h"
#include "core/Foundation/Defaults.h"
#include "core/Engines/CodexModels.h"
#include "app/Engines/GeminiModels.h"
#include "app/Models/EngineProfileStore.h"
#include "app/Models/GeminiProfiles.h"
#include "core/Host/LocalHost.h"
#include "app/Views/Composer/ComposerPopover.h"
#include "app/Views/Composer/HarnessChip.h"
#include "app/Views/Composer/HarnessMainModelPicker.h"
#include "app/Views/Composer/HarnessOptionPicker.h"
#include "app/Style/ComposerStyle.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Label and detail are joined into one string per row, so a single comparison covers order,
// wording and number of rows, and a failure prints them all.
QStringList modelPickerLabels(const std::vector<HarnessOptionPicker::Option>& options)
{
    QStringList out;
    for (const auto& option : options)
        out << option.label + " | " + option.detail;
    return out;
}

} // namespace

class ModelPicker : public ComposerFixture {
protected:
    // Builds inputs whose picker opens on the tab of the selected role's own engine. Choices are
    // only recorded, never fed back, so a picker keeps the role it was given however many rows a
    // test chooses.
    HarnessMainModelPicker::Inputs inputs(ThreadRole selected, std::optional<QString> codexHome = std::nullopt)
    {
        HarnessMainModelPicker::Inputs made;
        made.selected = selected;
        made.provider = selected.provider;
        made.codexHome = std::move(codexHome);
        // The callback holds the fixture itself, so a picker made from these inputs must not
        // report after the fixture is gone.
        made.select = [this](const ThreadRole& role) { chosen.push_back(role); };
        return made;
    }
    // The returned reference stays good when a test asks for a second picker: the vector may move
    // its pointers, but not the widgets they own.
    HarnessMainModelPicker& picker(ThreadRole selected, std::optional<QString> codexHome = std::nullopt)
    {
        pickers.push_back(std::make_unique<HarnessMainModelPicker>(inputs(selected, std::move(codexHome))));
        return *pickers.back();
    }
    void TearDown() override
    {
        // The pickers are widgets that call back into this fixture, so they go before the base
        // class takes down what they may rest on.
        pickers.clear();
        ComposerFixture::TearDown();
    }
    // Reports in the order they came, from all pickers of the test together.
    std::vector<ThreadRole> chosen;
    std::vector<std::unique_ptr<HarnessMainModelPicker>> pickers;
};

TEST_F(ModelPicker, ListsTheClaudeModelsWithTheirDescriptionsAndTheRolesEffort)
{
    HarnessMainModelPicker& p = picker({HarnessProvider::claude, "sonnet", "high"});
    EXPECT_EQ(modelPickerLabels(p.filteredOptions()),
              (QStringList {"Opus | Deepest reasoning, slowest.", "Fable | Writes code well and keeps saying where it is.",
                            "Sonnet | The everyday balance.", "Haiku | Fastest, for small mechanical work."}));
    QStringList efforts;
    // A star marks the checked entry, so the comparison also shows that exactly one effort is
    // ticked.
    for (QAction* action : p.effortMenu()->actions())
        efforts << action->text() + (action->isChecked() ? "*" : "");
    EXPECT_EQ(efforts, (QStringList {"Model default", "Low", "Medium", "High*"}));

    // The picker was given Sonnet with high effort. Opus is another model and is reported with no
    // effort; Sonnet is still the given role, so it comes back with "high"; the empty effort then
    // means the model's default.
    p.chooseRow("opus");
    p.chooseRow("sonnet");
    p.chooseEffort("");
    ASSERT_EQ(chosen.size(), 3u);
    EXPECT_EQ(chosen[0], (ThreadRole {HarnessProvider::claude, "opus", ""}));
    EXPECT_EQ(chosen[1], (ThreadRole {HarnessProvider::claude, "sonnet", "high"}));
    EXPECT_EQ(chosen[2], (ThreadRole {HarnessProvider::claude, "sonnet", ""}));

    // Search by label, id or detail: "son" finds Sonnet and also Opus ("reasoning").
    p.setSearch("  son ");
    // The spaces around the word are ignored, and upper and lower case count as the same.
    EXPECT_EQ(p.filteredOptions().size(), 2u);
    p.setSearch("zzz");
    EXPECT_TRUE(p.filteredOptions().empty());
}

TEST_F(ModelPicker, GeminiKeepsItsEffortAndAnotherEnginesTabShowsNoChoice)
{
    HarnessMainModelPicker& p = picker({HarnessProvider::gemini, "gemini-4-argon-high", "medium"});
    // Unlike a Claude role, a Gemini role takes its effort along to another model: "medium" goes
    // from the first to the second.
    p.chooseRow("gemini-3.8-flash-low");
    EXPECT_EQ(chosen.back(), (ThreadRole {HarnessProvider::gemini, "gemini-3.8-flash-low", "medium"}));
    EXPECT_EQ(p.filteredOptions().front().label, "Gemini default");
    // The default entry and the 13 built-in models.
    EXPECT_EQ(p.filteredOptions().size(), 14u);

    HarnessMainModelPicker& claude = picker({HarnessProvider::claude, "opus", "high"});
    claude.chooseTab(HarnessProvider::gemini);
    // The one entry is from the first picker. Looking at another engine's tab is not a choice
    // until a row is taken.
    EXPECT_TRUE(chosen.size() == 1); // a tab reports nothing
    claude.chooseRow("gemini-4-argon-low");
    // The effort "high" belonged to the Claude role and is not carried over to another engine.
    EXPECT_EQ(chosen.back(), (ThreadRole {HarnessProvider::gemini, "gemini-4-argon-low", ""}));
}

TEST_F(ModelPicker, CodexReadsTheAccountsModelsAndSaysWhenItCannot)
{
    const QString home = dir.path() + "/codex-home";
    // The folder exists but holds no model cache, which is the case of an account whose list
    // cannot be read.
    QDir().mkpath(home);
    HarnessMainModelPicker& none = picker({HarnessProvider::codex, "", ""}, home);
    EXPECT_EQ(none.unavailableNote(), "Model list unavailable for this account — showing unverified models.");
    EXPECT_EQ(none.filteredOptions().size(), 7u); // default entry and the six built-in models
    // No model is selected, so there are no levels of its own to offer and the general four are
    // shown.
    EXPECT_EQ(none.efforts(), (QStringList {"low", "medium", "high", "xhigh"}));

    QFile cache(home + "/models_cache.json");
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    // Each entry tries one rule. The hidden model and the one with an empty slug are dropped,
    // although the latter has the lowest priority number. The rest are sorted by priority, 1
    // before 5, and m-plain, which has none, comes last.
    cache.write(R"({"models":[
        {"slug":"m-late","display_name":"Late","priority":5},
        {"slug":"m-hidden","visibility":"hide","priority":1},
        {"slug":"","priority":0},
        {"slug":"m-first","display_name":"First","description":"Quick","priority":1,
         "supported_reasoning_levels":[{"effort":"low"},{"effort":"high"}],"default_reasoning_level":"low"},
        {"slug":"m-plain"}]})");
    cache.close();
    const auto catalog = CodexModels::catalog(home);
    EXPECT_TRUE(catalog.verified);
    QStringList slugs;
    for (const auto& model : catalog.models)
        slugs << model.slug;
    EXPECT_EQ(slugs, (QStringList {"m-first", "m-late", "m-plain"}));
    EXPECT_EQ(CodexModels::efforts("m-first", home), (QStringList {"low", "high"}));
    // This model names no reasoning levels, so it gets the same four as an unknown one; for want
    // of a display name its slug serves as the label.
    EXPECT_EQ(CodexModels::efforts("m-plain", home), (QStringList {"low", "medium", "high", "xhigh"}));
    EXPECT_EQ(CodexModels::label("m-plain", home), "m-plain");

    // A second picker is made because the first was built before the cache file existed. The note
    // is gone now and the efforts are those of m-first.
    HarnessMainModelPicker& listed = picker({HarnessProvider::codex, "m-first", ""}, home);
    EXPECT_FALSE(listed.unavailableNote().has_value());
    EXPECT_EQ(listed.efforts(), (QStringList {"low", "high"}));
    EXPECT_EQ(modelPickerLabels(listed.filteredOptions()).first(), "Codex default | Use your configured model");
}

TEST_F(ModelPicker, AgysListingIsParsedStrictly)
{
    // Two lines survive. The header, the blank line, the slug with a space, the line without a
    // tab, the name of spaces only and the repeated slug are all passed over, and the first name
    // of a repeated slug stays. Only the first tab divides a line, so the last name keeps its
    // inner tab, while outer spaces and the carriage return are cut off.
    const auto models = GeminiModels::parseListing("Slug\tName\n\ngemini-4-argon-high\t Gemini 4 Argon (High) \n"
                                                   "Bad Slug\tX\nno-tab-here\nx-empty\t  \n"
                                                   "gemini-4-argon-high\tDuplicate\nflash.3-lite\tFlash\tLite\r\n");
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0], (GeminiModels::Model {"gemini-4-argon-high", "Gemini 4 Argon (High)", ""}));
    EXPECT_EQ(models[1], (GeminiModels::Model {"flash.3-lite", "Flash\tLite", ""}));

    // A real run of "agy models": an agy first on the search path that lists two models.
    const QString bin = dir.path() + "/agy-bin";
    QDir().mkpath(bin);
    QFile script(bin + "/agy");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script exits with 3 unless it is asked for models. It puts the last part of HOME into a
    // slug, so the listing itself tells which home the run was given: ".../agyhome" gives
    // "home-agyhome".
    script.write("#!/bin/sh\n[ \"$1\" = models ] || exit 3\nprintf 'Model\\tName\\nhome-%s\\tHome\\nflash-x\\tFlash X\\n' \"$(basename \"$HOME\")\"\n");
    script.close();
    // A newly written file is not executable, and without the execute bit the search path would
    // not yield it.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The folder goes in front, so this agy is found before any installed one. The path has
    // changed while the process runs, hence the refresh that follows.
    qputenv("PATH", bin.toUtf8() + ":" + qgetenv("PATH"));
    ShellEnvironment::refreshPath();
    const QString home = dir.path() + "/agyhome";
    // The first question starts the run and returns without waiting for it. The later ones pass an
    // empty environment and still get the result, since the listing is kept for the home it was
    // asked for.
    const auto first = GeminiModels::catalog(home, {{"HOME", home}});
    EXPECT_EQ(first.discovery.state, GeminiModels::Discovery::State::discovering);
    EXPECT_EQ(first.models.size(), 13u); // the built-in list while agy is asked
    ASSERT_TRUE(waitUntil([&] { return GeminiModels::catalog(home, {}).discovery.state != GeminiModels::Discovery::State::discovering; }));
    const auto listed = GeminiModels::catalog(home, {});
    EXPECT_EQ(listed.discovery.state, GeminiModels::Discovery::State::listed);
    ASSERT_EQ(listed.models.size(), 2u);
    EXPECT_EQ(listed.models[0].slug, "home-agyhome"); // run with the account's HOME

    QFile failing(bin + "/agy");
    // Opening for writing empties the script but leaves its permissions as they were, so the new
    // text can be run without setting them again.
    ASSERT_TRUE(failing.open(QIODevice::WriteOnly));
    failing.write("#!/bin/sh\nexit 2\n");
    failing.close();
    // Another home is used, because the first already has a listing. This call gives back the
    // outcome of its own run, and after the failure the catalog offers the built-in models.
    const auto failed = GeminiModels::refreshNow(dir.path() + "/other", {}, LocalHost::shared());
    EXPECT_EQ(failed.message, "agy models exited 2");
    EXPECT_EQ(GeminiModels::catalog(dir.path() + "/other", {}).models.size(), 13u);
}

TEST_F(ModelPicker, AnOptionRowKeepsTheHighlightWhenTheNextRowClaimedItFirst)
{
    std::vector<QString> picked;
    HarnessOptionPicker options("Which model answers",
                                {{"a", "A", "first", "brain", Qt::red}, {"b", "B", "second", "book", Qt::blue}}, "b",
                                [&](const QString& id) { picked.push_back(id); }, std::nullopt);
    options.show();
    // The events are sent by hand because their order is the point: the pointer enters B before A
    // has reported that it left.
    QEnterEvent enterA(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(options.row("a"), &enterA);
    QEnterEvent enterB(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(options.row("b"), &enterB);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(options.row("a"), &leave); // reported late
    // A row that is left may clear the highlight only if it still holds it. A's late report comes
    // when B has it, so B stays lit; B's own leave then clears it.
    EXPECT_EQ(options.hovered(), "b");
    QApplication::sendEvent(options.row("b"), &leave);
    EXPECT_FALSE(options.hovered().has_value());
    QTest::mouseClick(options.row("b"), Qt::LeftButton);
    EXPECT_EQ(picked, std::vector<QString> {"b"});
}

TEST_F(ModelPicker, ThePopoverStandsInsideTheWindowAndKeepsItsTopEdgeFromTabToTab)
{
    // A window narrower than the screen with the chip near its right edge.
    QWidget window;
    window.setGeometry(0, 0, 600, 580);
    auto* anchor = new QWidget(&window);
    // The chip starts at 420 in a window 600 wide, so only 180 points remain to its right. A wider
    // popover has to move left to stay inside.
    anchor->setGeometry(420, 540, 120, 24);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* p = new HarnessMainModelPicker(inputs({HarnessProvider::claude, "opus", ""}, dir.path() + "/codex-home"));
    auto* popover = new ComposerPopover(p, anchor, [] {});
    popover->present();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    // No compositor runs here: the panel is cut to its rounded shape, so no black corner shows.
    EXPECT_FALSE(popover->mask().contains(QPoint(0, 0)));
    // Two opposite corners are cut away while the centre and the middle of the top edge remain, so
    // the mask rounds the panel without trimming its sides.
    EXPECT_FALSE(popover->mask().contains(QPoint(popover->width() - 1, popover->height() - 1)));
    EXPECT_TRUE(popover->mask().contains(popover->rect().center()));
    EXPECT_TRUE(popover->mask().contains(QPoint(popover->width() / 2, 0)));
    // The popover is a window of its own with its geometry in screen coordinates, so the window's
    // area is mapped to the same coordinates before they are compared.
    const QRect room(window.mapToGlobal(QPoint(0, 0)), window.size());
    // The tabs have lists of different length. The top edge noted here has to hold for them all,
    // so that the tabs do not move under the pointer.
    const int top = popover->geometry().top();
    auto* search = p->findChild<QLineEdit*>();
    ASSERT_TRUE(search);
    const struct {
        HarnessProvider tab;
        const char* name;
        // With nothing to type, keyClicks sends no keys. Only the last case narrows its list,
        // which tries a much shorter content at the same top edge.
        const char* typed = "";
    } tabs[] = { { HarnessProvider::claude, "claude" }, { HarnessProvider::codex, "codex" },
        { HarnessProvider::gemini, "gemini" }, { HarnessProvider::claude, "claude-searched", "Son" } };
    for (const auto& tab : tabs) {
        p->chooseTab(tab.tab);
        QTest::keyClicks(search, tab.typed);
        // The new size takes effect through events, so these run before the geometry is read.
        QApplication::processEvents();
        EXPECT_TRUE(room.contains(popover->geometry()))
            << tab.name << ": " << popover->geometry().x() << "," << popover->geometry().y() << " " << popover->width()
            << "x" << popover->height();
        EXPECT_EQ(popover->geometry().top(), top) << tab.name;
        // The popover stands above the chip and may touch its top edge but not cover it.
        EXPECT_LE(popover->geometry().bottom(), anchor->mapToGlobal(QPoint(0, 0)).y()) << tab.name;
    }
}

TEST_F(ModelPicker, ChoosingInTheComposersPickerChangesTheRunningEnginesModel)
{
    HarnessSession& session = make(); // the fake Claude answers every turn and stays running
    HarnessComposer& box = composer(session);
    ASSERT_NE(box.modelChip(), nullptr);
    EXPECT_EQ(box.modelChip()->label(), "Opus");
    EXPECT_EQ(box.modelChip()->logo(), HarnessProvider::claude);

    box.showModels();
    ASSERT_TRUE(box.isShowingModels());
    auto* picker = box.modelPopover()->findChild<HarnessMainModelPicker*>();
    ASSERT_NE(picker, nullptr);
    // The four Claude models; the picker opens on the tab of the session's own engine.
    EXPECT_EQ(picker->filteredOptions().size(), 4u);
    QTest::mouseClick(picker->row("sonnet"), Qt::LeftButton);
    EXPECT_FALSE(box.isShowingModels());
    // No engine is running yet, so this choice only changes the session and what its chip shows.
    EXPECT_EQ(session.model(), HarnessModel::sonnet);
    EXPECT_EQ(session.selectedMainRole(), (ThreadRole {HarnessProvider::claude, "sonnet", ""}));
    EXPECT_EQ(box.modelChip()->label(), "Sonnet");

    // With the engine running, the next choice goes to it as a model switch.
    session.send("start", false, false);
    // The turn also has to be over, because the main model cannot be picked while the session is
    // busy.
    ASSERT_TRUE(waitUntil([&] { return session.processID().has_value() && idle(session); }));
    box.showModels();
    // The first popover closed with its choice, so its picker is not used again and the new one is
    // looked up.
    picker = box.modelPopover()->findChild<HarnessMainModelPicker*>();
    QTest::mouseClick(picker->row("haiku"), Qt::LeftButton);
    EXPECT_EQ(session.model(), HarnessModel::haiku);
    // The switch is one line among others on the engine's input, so all lines are searched at each
    // poll. The type is tested first, as only a control request is sure to carry the request
    // object read after it.
    ASSERT_TRUE(waitUntil([&] {
        for (const Json& line : stdinLines())
            if (line.value("type", "") == "control_request" && line["request"].value("subtype", "") == "set_model"
                && line["request"].value("model", "") == "haiku")
                return true;
        return false;
    }));
    // The choice is also stored for the project. The role has no effort, so the value is just
    // engine and model.
    EXPECT_EQ(Defaults::standard().value("harnessMainRole." + uuidText(session.projectID)).toString(), "claude/haiku");
}

TEST_F(ModelPicker, TheMainChipIsDimmedWhileBusyAndChildThreadsShowTheirFixedRole)
{
    HarnessSession& session = make();
    HarnessComposer& box = composer(session);
    session.setBusy(true);
    ASSERT_NE(box.modelChip(), nullptr);
    EXPECT_FALSE(box.modelChip()->isEnabled());
    EXPECT_FALSE(box.modelChip()->isChipEnabled());
    // Asking for the picker in code is refused as well, not only a click on the dimmed chip.
    box.showModels();
    EXPECT_FALSE(box.isShowingModels());
    session.setBusy(false);

    HarnessSession& child = make();
    // Parent and role are set before the composer is built, so that its bar is made for a child
    // thread from the start.
    child.parentID = session.id;
    child.roleOverride = ThreadRole {HarnessProvider::claude, "unknown-model", ""};
    HarnessComposer& childBox = composer(child);
    const auto chips = childBox.bar()->findChildren<HarnessChip*>();
    ASSERT_EQ(chips.size(), 1); // no Brain chip for a child thread
    // A model name that is not known shows as Opus, with Opus's description in the tooltip.
    EXPECT_EQ(chips[0]->label(), "Opus");
    EXPECT_EQ(chips[0]->toolTip(), "Deepest reasoning, slowest. Set when the thread was opened.");

    HarnessSession& codexChild = make();
    codexChild.parentID = session.id;
    codexChild.roleOverride = ThreadRole {HarnessProvider::codex, "", ""};
    HarnessComposer& codexBox = composer(codexChild);
    const auto codexChips = codexBox.bar()->findChildren<HarnessChip*>();
    ASSERT_EQ(codexChips.size(), 1);
    // An empty model means the engine's own default, and the chip says so instead of showing an
    // empty name.
    EXPECT_EQ(codexChips[0]->label(), "Codex default");
    EXPECT_EQ(codexChips[0]->toolTip(), "Runs on the Codex CLI. Set when the thread was opened.");
}

TEST_F(ModelPicker, TheClaudeModelMenuServesConversationsThatDoNotChooseTheirMainModel)
{
    HarnessSession& session = make();
    // With this kind and a fixed role the chip opens a plain option list of Claude models, not the
    // main picker with its engine tabs.
    session.kind = ThreadKind::build;
    session.roleOverride = ThreadRole {HarnessProvider::claude, "opus", ""};
    HarnessComposer& box = composer(session);
    ASSERT_NE(box.modelChip(), nullptr);
    EXPECT_EQ(box.modelChip()->toolTip(), "Deepest reasoning, slowest.");
    session.setBusy(true);
    box.showModels(); // usable while busy
    ASSERT_TRUE(box.isShowingModels());
    auto* options = box.modelPopover()->findChild<HarnessOptionPicker*>();
    ASSERT_NE(options, nullptr);
    saveWidgetPictures(*box.modelPopover(), "composer-claude-models");
    QTest::mouseClick(options->row("sonnet"), Qt::LeftButton);
    // The choice takes effect although the session is still busy, which the main picker would not
    // allow.
    EXPECT_EQ(session.model(), HarnessModel::sonnet);
    EXPECT_FALSE(box.isShowingModels());
    EXPECT_EQ(box.defaultsNote(), "Kept as the default for project. New sessions here start this way.");
    session.setBusy(false);
    saveWidgetPictures(*box.bar(), "composer-bar-claude-menu");
}

// The popover takes the size of the tab it shows, and its list (all rows, or
// a scrolled part of them) ends above the footer, after every tab switch.
TEST_F(ModelPicker, ThePopoverFollowsEachTabAndItsListEndsAboveTheFooter)
{
    QWidget window;
    window.resize(420, 760);
    auto* anchor = new QWidget(&window);
    // The chip sits 700 points down, which leaves room above it for the tallest tab.
    anchor->setGeometry(20, 700, 120, 24);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Until agy's own list is discovered the gemini tab offers the built-in models; its rows are read
    // once the discovery has ended, which on a busy machine may be after the tab is first built.
    const Environment gemini = GeminiProfiles::shared().environment(std::nullopt);
    // The home is taken from the same environment that the accounts provide, so the listing
    // awaited here is the one the gemini tab will show. Without a HOME entry it is passed as
    // absent, not as an empty path.
    const auto geminiHome = gemini.constFind(QStringLiteral("HOME"));
    const std::optional<QString> home = geminiHome == gemini.cend() ? std::nullopt : std::optional(*geminiHome);
    ASSERT_TRUE(waitUntil([&] {
        // Asking for the catalog is also what starts the listing, so this poll both begins it and
        // waits for its end, whether it succeeds or fails.
        return GeminiModels::catalog(home, gemini).discovery.state != GeminiModels::Discovery::State::discovering;
    }));
    auto* p = new HarnessMainModelPicker(inputs({HarnessProvider::codex, "", ""}, dir.path() + "/codex-home"));
    auto* popover = new ComposerPopover(p, anchor, [] {});
    popover->present();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    auto* search = p->findChild<QLineEdit*>();
    ASSERT_TRUE(search);
    // When height is short, a layout may squeeze the search field to make room for the list; its
    // height before any switch is kept to notice that.
    const int searchHeight = search->height();
    ComposerText* footer = nullptr;
    for (ComposerText* text : p->findChildren<ComposerText*>())
        if (text->text().startsWith("Switching providers"))
            footer = text;
    ASSERT_TRUE(footer);
    auto* list = p->findChild<QScrollArea*>();
    ASSERT_TRUE(list);

    // Order matters here. Claude comes again after the long gemini list to show that the popover
    // shrinks back, and the case that types comes last, because the field keeps its text and would
    // filter every tab after it.
    const struct {
        HarnessProvider tab;
        const char* name;
        const char* typed = ""; // into the search field, which keeps it
    } tabs[] = {{HarnessProvider::codex, "codex"},
                {HarnessProvider::claude, "claude"},
                {HarnessProvider::gemini, "gemini"},
                {HarnessProvider::claude, "claude-again"},
                {HarnessProvider::codex, "codex-searched", "Luna"}};
    for (const auto& tab : tabs) {
        p->chooseTab(tab.tab);
        QTest::keyClicks(search, tab.typed);
        QApplication::processEvents();
        EXPECT_EQ(popover->size(), popover->sizeHint()) << tab.name;
        EXPECT_EQ(search->height(), searchHeight) << tab.name;
        // The list is scrolled to its end, so that the last row can be checked even where not all
        // rows fit.
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QApplication::processEvents();
        // List and footer may have different parents, so both are mapped into the picker's
        // coordinates before they are compared.
        const QRect shownList(list->mapTo(p, QPoint(0, 0)), list->size());
        const QRect shownFooter(footer->mapTo(p, QPoint(0, 0)), footer->size());
        // The bottom of a QRect is its last row of pixels, so a list that ends exactly where the
        // footer begins passes, and one pixel of overlap fails.
        EXPECT_LT(shownList.bottom(), shownFooter.top()) << tab.name;
        // Every row shows, or 300 points of them and the last is scrolled to.
        const auto rows = list->widget()->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
        // Only direct children are counted, so a button inside a row would not pass for a row.
        ASSERT_EQ(std::size_t(rows.size()), p->filteredOptions().size()) << tab.name;
        ASSERT_FALSE(rows.isEmpty()) << tab.name;
        // If rows were 40 points high, four would need 160 and the list must be at least that;
        // fourteen would need 560, and 300 is enough.
        EXPECT_GE(list->height(), std::min(300, int(rows.size()) * rows.front()->height())) << tab.name;
        // Measured in the viewport, not in the scrolled content, so the last row has to be wholly
        // on screen.
        const QRect lastRow(rows.back()->mapTo(list->viewport(), QPoint(0, 0)), rows.back()->size());
        EXPECT_TRUE(list->viewport()->rect().contains(lastRow)) << tab.name;
        EXPECT_LE(popover->geometry().bottom(), anchor->mapToGlobal(QPoint(0, 0)).y()) << "stays above its chip";
        saveWidgetPictures(*popover, QStringLiteral("model-picker-%1").arg(QLatin1String(tab.name)));
    }
}

// An open gemini tab shows agy's own list the moment its listing ends, with the
// person's choice and the note brought up to date, not the built-in list it opened on.
TEST_F(ModelPicker, TheGeminiTabShowsAgysListWhenItsListingEndsWhileOpen)
{
    // The account's agy lists what the test writes into a pipe, and holds until then.
    const QString gate = dir.path() + "/listing-gate";
    // Opening a named pipe for reading blocks until someone opens it for writing. The agy run is
    // thus held in its listing for as long as the test wants to look at the built-in list.
    ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    Json steps = Json::array({{{"run", Json::array({"cat", gate.toStdString()})}}});
    scenario({{"agy", {{"modelsSteps", steps}}}});
    EngineProfileStore& accounts = EngineProfileStore::of(HarnessProvider::gemini);
    const std::optional<EngineProfile> account = accounts.addProfile(QStringLiteral("Listing"));
    ASSERT_TRUE(account);
    // The later tests of the process do not find it among the accounts.
    const auto forget = qScopeGuard([&] { accounts.remove(account->id); });
    // The account gets a folder of its own, since listings are kept by home and one made for
    // another would be shown at once.
    accounts.setDirectory(dir.path() + "/agy-account", account->id);

    // This model is not among the built-in ones, so the role has no row until the listing arrives.
    HarnessMainModelPicker::Inputs made = inputs({HarnessProvider::gemini, "gemini-late", "high"});
    made.geminiProfileID = account->id;
    HarnessMainModelPicker p(made);
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    // The names are read from the row widgets, not from filteredOptions, because the test is about
    // what stands on screen. The rows are looked up at each call, as a new list brings new ones.
    const auto shownRows = [&] {
        QStringList labels;
        auto* list = p.findChild<QScrollArea*>();
        for (QAbstractButton* row : list->widget()->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly))
            labels << row->accessibleName();
        return labels;
    };
    // Gives the note as the person sees it: an empty string if the text is missing or the widget
    // around it is hidden.
    const auto note = [&] {
        auto* text = p.findChild<ComposerText*>("model-list-unavailable");
        return text && text->parentWidget()->isVisible() ? text->text() : QString();
    };
    ASSERT_EQ(shownRows().size(), 14) << "the built-in list while agy lists";
    EXPECT_FALSE(p.row("gemini-late"));
    EXPECT_EQ(note(), "Asking agy which models this account has — showing unverified models.");
    // The pointer becomes null when the button is deleted, so tabs that were rebuilt along with
    // the list would be noticed further down.
    QPointer<QAbstractButton> claudeTab;
    for (QAbstractButton* button : p.findChildren<QAbstractButton*>())
        if (button->accessibleName() == "Claude")
            claudeTab = button;
    ASSERT_TRUE(claudeTab);

    // The writer has its own thread, because opening the pipe can block until agy reads from it,
    // while this thread has to keep running events for the list to change.
    std::thread lister([&] {
        QFile pipe(gate);
        if (pipe.open(QIODevice::WriteOnly))
            pipe.write("gemini-late\tGemini Late\ngemini-early\tGemini Early\n");
    });
    // Three rows are the default entry and the two models written. The result is kept and not
    // asserted here: returning with the thread unjoined would end the whole process.
    const bool shown = waitUntil([&] { return shownRows().size() == 3; });
    if (!shown) {
        // Frees a writer whose reader never came.
        const int reader = ::open(QFile::encodeName(gate).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader >= 0)
            ::close(reader);
    }
    lister.join();
    EXPECT_TRUE(shown) << shownRows().join(", ").toStdString();
    EXPECT_EQ(shownRows(), (QStringList {"Gemini default", "Gemini Late", "Gemini Early"}));
    EXPECT_EQ(note(), QString()) << "listed: no note";
    // Only the list changed: a press on a tab as it did still ends in that tab's click.
    EXPECT_TRUE(claudeTab && claudeTab->isVisible()) << "the tabs stay as they were";
    // The role's model, missing from the built-in list, is now a row to choose.
    QTest::mouseClick(p.row("gemini-late"), Qt::LeftButton);
    ASSERT_FALSE(chosen.empty());
    // The effort given with the role is still there after the list was replaced.
    EXPECT_EQ(chosen.back(), (ThreadRole {HarnessProvider::gemini, "gemini-late", "high"}));
}

TEST_F(ModelPicker, AnEngineThatCannotRunIsRefusedWithWhyAndTheConversationStaysAsItWas)
{
    // Codex installed (the fake) but its one account signed out; Claude ready.
    std::vector<EngineStatus> statuses;
    for (const HarnessProvider engine : allCases<HarnessProvider>()) {
        // All engines get an executable, are enabled and have one account. Codex differs only in
        // being signed out, so nothing else can be the reason for the refusal.
        EngineStatus status;
        status.provider = engine;
        status.executable = fake(toString(engine));
        status.enabled = true;
        const bool signedOut = engine == HarnessProvider::codex;
        status.accounts = {{QUuid::createUuid(), signedOut ? EngineStatus::SignIn::no : EngineStatus::SignIn::yes}};
        statuses.push_back(status);
    }
    EngineAvailability::install(std::make_unique<EngineAvailability>(statuses));
    // The availability is shared by the process; the guard restores it even if an ASSERT ends the
    // test early.
    const auto restore = qScopeGuard([] { test::installSignedInEngines(); });

    HarnessSession& session = registered();
    HarnessSession::select(session.id, projectID);
    // The conversation gets messages, an engine session and a draft, so the checks after the
    // refusal have something that could have been lost or changed.
    session.setItems({HarnessItem(QStringLiteral("u1"), HarnessItem::Kind::user, QStringLiteral("hi")),
                      assistant(QStringLiteral("a1"), QStringLiteral("hello"))});
    session.setClaudeSessionID(QStringLiteral("5f1c2a3e-0000-4000-8000-000000000001"));
    session.setDraft(QStringLiteral("keep this"));
    // Kept as a value from before the click, to compare with the role after it.
    const ThreadRole before = session.selectedMainRole();
    HarnessComposer& box = composer(session);

    box.showModels();
    auto* picker = box.modelPopover()->findChild<HarnessMainModelPicker*>();
    ASSERT_NE(picker, nullptr);
    QAbstractButton* codexTab = nullptr;
    for (QAbstractButton* button : picker->findChildren<QAbstractButton*>())
        if (button->text() == "Codex")
            codexTab = button;
    ASSERT_NE(codexTab, nullptr);
    QTest::mouseClick(codexTab, Qt::LeftButton);
    ASSERT_EQ(picker->provider(), HarnessProvider::codex);
    const auto rows = picker->filteredOptions();
    ASSERT_FALSE(rows.empty());
    // Which Codex model is taken does not matter, as the refusal concerns the engine; the last row
    // will do.
    QTest::mouseClick(picker->row(rows.back().id), Qt::LeftButton);

    EXPECT_EQ(box.notice(), "Codex is not signed in; sign in in Settings → Engines.");
    EXPECT_EQ(HarnessSession::selectedThreadID(projectID), session.id) << "no new conversation is selected";
    EXPECT_EQ(session.selectedMainRole(), before);
    EXPECT_EQ(session.provider(), HarnessProvider::claude);
    EXPECT_EQ(session.draft(), "keep this");
    EXPECT_EQ(box.modelChip()->logo(), HarnessProvider::claude);
    EXPECT_FALSE(session.processID());
    // A refused choice is not stored as the project's default either.
    EXPECT_FALSE(Defaults::standard().contains("harnessMainRole." + uuidText(projectID)));
    // The conversation's own Claude session may be warmed up meanwhile; nothing new is launched.
    for (const Json& start : fakeLog(log(), "start")) {
        // The loop also passes when nothing was started at all. Any start there is has to be
        // Claude for this very conversation.
        EXPECT_EQ(start.value("program", ""), "claude") << start.dump();
        EXPECT_EQ(start.at("env").value("MIROVANTI_THREAD", ""), uuidText(session.id).toStdString()) << start.dump();
    }
    saveWidgetPictures(box, "composer-engine-refused");

    // Typing keeps the note: what is sent goes to Claude, as the chip says, with why on screen.
    box.editor()->setFocus();
    QTest::keyClicks(box.editor(), " and more");
    // The box still takes text after the refusal, and the draft grows from what was there before.
    ASSERT_EQ(session.draft(), "keep this and more");
    EXPECT_EQ(box.notice(), "Codex is not signed in; sign in in Settings → Engines.");
    // Picking again answers it.
    box.showModels();
    picker = box.modelPopover()->findChild<HarnessMainModelPicker*>();
    ASSERT_NE(picker, nullptr);
    QAbstractButton* claudeTab = nullptr;
    for (QAbstractButton* button : picker->findChildren<QAbstractButton*>())
        if (button->text() == "Claude")
            claudeTab = button;
    ASSERT_NE(claudeTab, nullptr);
    QTest::mouseClick(claudeTab, Qt::LeftButton);
    ASSERT_EQ(picker->provider(), HarnessProvider::claude);
    const auto claudeRows = picker->filteredOptions();
    ASSERT_FALSE(claudeRows.empty());
    // The engine is the one the conversation already has, yet taking a row of it counts as an
    // answer and clears the note.
    QTest::mouseClick(picker->row(claudeRows.front().id), Qt::LeftButton);
    EXPECT_EQ(box.notice(), "");
}

TEST_F(ModelPicker, TheSearchFieldHasTheKeyboardAsThePickerOpens)
{
    HarnessSession& session = make();
    HarnessComposer& box = composer(session);
    ASSERT_NE(box.modelChip(), nullptr);
    // The picker is opened by a click on the chip, as a person would, because the click itself
    // also moves the focus.
    QTest::mouseClick(box.modelChip(), Qt::LeftButton);
    ASSERT_TRUE(box.isShowingModels());
    auto* picker = box.modelPopover()->findChild<HarnessMainModelPicker*>();
    ASSERT_NE(picker, nullptr);
    QLineEdit* search = nullptr;
    for (QLineEdit* field : picker->findChildren<QLineEdit*>())
        if (field->accessibleName() == QStringLiteral("Search models"))
            search = field;
    ASSERT_NE(search, nullptr);
    // Focus reaches the field through events after the popover is shown, so it is awaited.
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == search; }));
    // The keys go to whatever has the focus, not to the field by name, so the test fails if typing
    // would land elsewhere.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("son"));
    EXPECT_EQ(search->text(), QStringLiteral("son"));
    EXPECT_LT(picker->filteredOptions().size(), 4u) << "the list narrowed to what was typed";
}

// The brain chip gives way to its disc when a chip of its row asks for more room, not only when the row is
// resized: the model chip keeps its name whole.
TEST_F(ModelPicker, TheBrainChipGivesWayWhenAChipOfItsRowGrows)
{
    HarnessSession& session = make();
    auto* accessory = new QLabel("ok");
    HarnessComposer::Inputs given;
    given.providerAccessory = accessory;
    HarnessComposer& box = composer(session, given);
    // The chip is looked up by its label at each call, and is found in its compact form too, since
    // the label stays "Brain" when only the disc is drawn.
    const auto brain = [&] {
        for (HarnessChip* chip : box.findChildren<HarnessChip*>())
            if (chip->label() == "Brain")
                return chip;
        return static_cast<HarnessChip*>(nullptr);
    };
    ASSERT_TRUE(brain());
    ASSERT_TRUE(box.modelChip());
    // The composer is made just wide enough for every label: its least width, the extra points the
    // brain chip needs for its label, and 4 to spare. With a chip of 80 points whole and 28
    // compact, that is 52 + 4 above the least.
    box.resize(box.leastWidth() + brain()->labelledWidth() - brain()->compactWidth() + 4, box.height());
    ASSERT_TRUE(waitUntil([&] { return box.modelChip()->width() >= box.modelChip()->labelledWidth(); }));
    EXPECT_FALSE(brain()->isCompact()) << "room for every label";

    // The accessory beside the model chip grows, as a turn's figures do, by less than the brain's label
    // takes; the composer keeps its width.
    const int saved = brain()->labelledWidth() - brain()->compactWidth();
    // The growth below is at least half of this figure. Above 16 the half is 8 or more, which is
    // beyond the 4 spare points, so the row really runs short.
    ASSERT_GT(saved, 16);
    QString grown = "ok";
    const QFontMetrics metrics = accessory->fontMetrics();
    // Digits are added until the text is wider by half of what the brain chip can give up. That is
    // too much for the spare points but less than the label frees, so the model chip need not
    // shrink.
    while (metrics.horizontalAdvance(grown) - metrics.horizontalAdvance("ok") < saved / 2)
        grown += "0";
    const int width = box.width();
    accessory->setText(grown);
    ASSERT_TRUE(waitUntil([&] { return brain()->isCompact(); }));
    QApplication::processEvents();
    // The composer must not have grown to make the room, or the chip's change would prove nothing.
    EXPECT_EQ(box.width(), width);
    EXPECT_GE(box.modelChip()->width(), box.modelChip()->labelledWidth()) << "the model's name whole";

    accessory->setText("ok");
    EXPECT_TRUE(waitUntil([&] { return !brain()->isCompact(); })) << "room again: the label comes back";
}
