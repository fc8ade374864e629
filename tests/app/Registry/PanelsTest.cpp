// Side panels per conversation: slots fold each other, one panel is wide,
// layouts are kept in the user defaults and read back tidied.

#include "tests/app/Registry/RegistryFixture.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Harness/Session/HarnessPanels.h"
#include "app/Store/ProjectStore.h"

#include <QSignalSpy>

using namespace mirovanti;
using namespace mirovanti::test;
using Panel = HarnessPanels::Panel;

namespace {

// The tests build their own HarnessPanels on a separate set of defaults, so they can start several
// in a row over the same stored value, as restarts would.
class Panels : public RegistryFixture {
protected:
    // Returns a set, so the comparisons do not depend on the order in which panels were opened.
    QSet<Panel> openIn(const HarnessPanels& panels, const QUuid& id) const { return panels.layout(id).open; }

    // Stored layouts written as the program writes them.
    void storePanels(const QByteArray& json) { defaults.setValue("harnessPanels", json); }

    Defaults defaults {"test.panels"};
    QUuid conversation = QUuid::createUuid();
};

} // namespace

TEST_F(Panels, ASlotHoldsOnePanelAndWideFoldsItsSiblings)
{
    HarnessPanels panels(defaults);
    // Counts the requests from here on, so the total below covers every step up to the library
    // part.
    QSignalSpy requests(&panels, &HarnessPanels::openRequested);
    panels.open(Panel::threads, conversation);
    panels.open(Panel::terminal, conversation);
    // Threads and terminal share a slot, so the later one replaces the earlier.
    EXPECT_EQ(openIn(panels, conversation), QSet<Panel> {Panel::terminal});
    // Making a panel wide opens it too. Opening tasks then folds the editor from the same slot,
    // and the wide mark has to go with it, or it would name a closed panel.
    panels.setWide(Panel::editor, true, conversation);
    panels.open(Panel::tasks, conversation);
    EXPECT_EQ(openIn(panels, conversation), (QSet<Panel> {Panel::terminal, Panel::tasks}));
    EXPECT_FALSE(panels.layout(conversation).wide) << "the wide editor folded";

    panels.setWide(Panel::design, true, conversation);
    // Tasks folds, but the terminal stays: being wide affects only the panel's own slot.
    EXPECT_EQ(openIn(panels, conversation), (QSet<Panel> {Panel::terminal, Panel::design}));
    EXPECT_TRUE(panels.isWide(Panel::design, conversation));
    const QDateTime before = panels.layout(conversation).touched;
    panels.setWide(Panel::editor, false, conversation);
    EXPECT_TRUE(panels.isWide(Panel::design, conversation)) << "narrowing another panel changes nothing else";
    // Only an earlier time is ruled out; whether this call renews it is left open.
    EXPECT_GE(panels.layout(conversation).touched, before);
    panels.setWide(Panel::design, false, conversation);
    EXPECT_TRUE(panels.isOpen(Panel::design, conversation));
    EXPECT_FALSE(panels.layout(conversation).wide);
    // The three are threads, terminal and tasks. The setWide() calls add none, even where they
    // opened a panel.
    EXPECT_EQ(requests.size(), 3) << "opening asks the pane to show; wide does not";

    // The retired library is the changes panel.
    requests.clear();
    panels.open(Panel::library, conversation);
    EXPECT_TRUE(panels.isOpen(Panel::changes, conversation));
    ASSERT_EQ(requests.size(), 1);
    // The name is mapped before the signal goes out, so receivers never have to handle the retired
    // panel here.
    EXPECT_EQ(requests.front().at(0).value<Panel>(), Panel::changes);
    panels.toggle(Panel::library, conversation);
    EXPECT_FALSE(panels.isOpen(Panel::changes, conversation));

    // Another conversation is untouched.
    EXPECT_TRUE(openIn(panels, QUuid::createUuid()).isEmpty());
}

TEST_F(Panels, LayoutsComeBackAfterARestartTidied)
{
    {
        // The inner scope ends this instance before the next is built, so the layout can only
        // travel through the defaults.
        HarnessPanels panels(defaults);
        panels.open(Panel::browser, conversation);
        panels.setWide(Panel::editor, true, conversation);
    }
    HarnessPanels again(defaults);
    EXPECT_EQ(openIn(again, conversation), (QSet<Panel> {Panel::browser, Panel::editor}));
    EXPECT_TRUE(again.isWide(Panel::editor, conversation));

    // Former names, an unknown one, and two panels of one slot.
    const std::string id = uuidText(conversation).toLower().toStdString();
    // In stored layouts "agents" is the orchestrator, while the same word typed as a name means
    // changes. The orchestrator keeps its slot against changes and library. The editor beats
    // tasks, though listed after it, because it is wide. "someday" is dropped from the list, and
    // the entry under "not-an-id" is dropped without harming the other.
    storePanels(QByteArray::fromStdString(R"({")" + id + R"(":{"open":["agents","changes","library","tasks","editor",)"
                                          R"("someday"],"wide":"editor","touched":700000000},"not-an-id":{}})"));
    HarnessPanels tidied(defaults);
    EXPECT_EQ(openIn(tidied, conversation), (QSet<Panel> {Panel::orchestrator, Panel::editor}));
    EXPECT_EQ(tidied.layout(conversation).touched, fromReferenceSeconds(700000000));
    EXPECT_EQ(tidied.layouts().size(), 1);
    // The same open list with tasks wide: now tasks keeps the slot and the editor folds, so the
    // wide mark decides and not the order.
    storePanels(QByteArray::fromStdString(R"({")" + id +
                                          R"(":{"open":["agents","changes","library","tasks","editor"],"wide":"tasks"}})"));
    HarnessPanels wideTasks(defaults);
    EXPECT_EQ(openIn(wideTasks, conversation), (QSet<Panel> {Panel::orchestrator, Panel::tasks}));
    EXPECT_LE(wideTasks.layout(conversation).touched.secsTo(QDateTime::currentDateTimeUtc()), 5)
        << "no time stored: the time of loading";

    // One malformed layout makes the whole value unreadable: everything starts closed, the value kept aside.
    storePanels(QByteArray::fromStdString(R"({")" + id + R"(":{"open":"terminal"}})"));
    HarnessPanels unreadable(defaults);
    EXPECT_TRUE(unreadable.layouts().isEmpty());
    const QStringList keys = defaults.keys();
    // The end of the key varies, so the test looks for its beginning.
    EXPECT_TRUE(std::any_of(keys.begin(), keys.end(),
                            [](const QString& key) { return key.startsWith("harnessPanels.unreadable-"); }));
}

TEST_F(Panels, TheOldestLayoutsGoBeyondFourHundred)
{
    // Four hundred stored layouts, the first one the oldest.
    Json stored = Json::object();
    std::vector<QUuid> ids;
    for (int i = 0; i < HarnessPanels::limit; ++i) {
        ids.push_back(QUuid::createUuid());
        // The times rise by one second per layout, so ids[0] is the oldest and ids[1] the next to
        // go.
        stored[uuidText(ids.back()).toStdString()] = {{"open", {"terminal"}}, {"touched", 700000000.0 + i}};
    }
    storePanels(dumpJson(stored));
    HarnessPanels panels(defaults);
    EXPECT_EQ(panels.layouts().size(), 400);
    // The 401st layout pushes out exactly one. It is stamped as it opens, so it is the newest and
    // cannot be the one dropped.
    panels.open(Panel::terminal, conversation);
    EXPECT_EQ(panels.layouts().size(), 400);
    EXPECT_FALSE(panels.layouts().contains(ids.front()));
    EXPECT_TRUE(panels.layouts().contains(ids[1]));
    EXPECT_TRUE(panels.layouts().contains(conversation));

    // Forgetting conversations without layouts writes nothing.
    defaults.remove("harnessPanels");
    panels.forget({QUuid::createUuid()});
    EXPECT_FALSE(defaults.contains("harnessPanels"));
    // Both ids have layouts, so 400 becomes 398 and the change is saved.
    panels.forget({conversation, ids.back()});
    EXPECT_EQ(panels.layouts().size(), 398);
    EXPECT_TRUE(defaults.contains("harnessPanels"));
}

TEST_F(Panels, NamesAndWordsResolveToPanels)
{
    // Spaces and tabs around a name are trimmed and case is ignored, but a line break is not
    // trimmed, so "\nterminal" fails. The whole text has to match: "terminal panel" is not found
    // by its first word.
    const std::vector<std::pair<QString, std::optional<Panel>>> cases = {
        {" Artboards\t", Panel::design}, {"agents", Panel::changes},   {"library", Panel::changes},
        {"terminal", Panel::terminal},   {"PR", Panel::changes},       {"todo", Panel::tasks},
        {"web", Panel::browser},         {"device", Panel::phone},     {"files", Panel::editor},
        {"orchestrate", Panel::orchestrator}, {"terminal panel", std::nullopt}, {"\nterminal", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, panel] : cases)
        EXPECT_EQ(HarnessPanels::named(text), panel) << text.toStdString();
    EXPECT_EQ(HarnessPanels::available().size(), 9);
    EXPECT_EQ(HarnessPanels::siblings(Panel::editor), (QList<Panel> {Panel::tasks, Panel::design}));
    // The retired panel is not mapped to changes here: its siblings include changes itself, while
    // the editor's list leaves the editor out.
    EXPECT_EQ(HarnessPanels::siblings(Panel::library), (QList<Panel> {Panel::orchestrator, Panel::changes}));
    EXPECT_EQ(HarnessPanels::label(Panel::library), "Agents");
    EXPECT_EQ(HarnessPanels::icon(Panel::changes), "arrow.triangle.pull");
}

TEST_F(Panels, EveryChangeIsNotedForTheHangReports)
{
    HarnessPanels panels(defaults);
    panels.open(Panel::terminal, conversation);
    panels.setWide(Panel::editor, true, conversation);
    // Just the first eight characters of the id are noted, enough to tell conversations apart in a
    // report.
    EXPECT_EQ(Diagnostics::values()["session"], uuidText(conversation).left(8));
    // The editor comes first although the terminal was opened first, so the text does not follow
    // the order of opening.
    EXPECT_EQ(Diagnostics::values()["panels"], "editor(wide), terminal");
    panels.setOpen(Panel::editor, false, conversation);
    panels.setOpen(Panel::terminal, false, conversation);
    // Closing the last panel writes a word instead of leaving the earlier list behind.
    EXPECT_EQ(Diagnostics::values()["panels"], "none");
}

TEST_F(Panels, AProjectsCurrentConversationIsMadeWhenOpeningNeedsIt)
{
    EXPECT_FALSE(HarnessPanels::openInCurrentSession(Panel::tasks, QUuid::createUuid())) << "no project store";
    // Building the store is enough for the static calls below to find the project; it is never
    // passed to them.
    ProjectStore store(dir.path() + "/projects.json");
    const Project project = store.addProject(localProject().path);
    // Asking and closing must not create a conversation as a side effect, which the empty list
    // below confirms. Only opening does.
    EXPECT_FALSE(HarnessPanels::isOpenInCurrentSession(Panel::tasks, project.id));
    HarnessPanels::closeInCurrentSession(Panel::tasks, project.id); // no conversation: nothing
    EXPECT_TRUE(HarnessSession::conversations(project.id).empty());
    EXPECT_TRUE(HarnessPanels::openInCurrentSession(Panel::tasks, project.id));
    // Dereferenced without a check, because the successful open before it has made the
    // conversation.
    const QUuid current = *HarnessSession::currentSessionID(project.id);
    EXPECT_TRUE(HarnessPanels::shared().isOpen(Panel::tasks, current));
    EXPECT_TRUE(HarnessPanels::isOpenInCurrentSession(Panel::tasks, project.id));
    HarnessPanels::toggleInCurrentSession(Panel::tasks, project.id);
    EXPECT_FALSE(HarnessPanels::isOpenInCurrentSession(Panel::tasks, project.id));
    // Without a project there is no conversation to ask, so the answer is false.
    EXPECT_FALSE(HarnessPanels::isOpenInCurrentSession(Panel::tasks, std::nullopt));
}
