/*
 * Pins down the catalogue of settings panes and the search over it, with no widget built. The
 * first test fixes the order, groups, hidden panes, raw names and one subtitle; the second runs a
 * table of searches through visibleSettingsPanes with developer features off or on. Both compare
 * titles as text, so a renamed or reordered pane fails here with readable names.
 */
#include "app/Views/Settings/SettingsPane.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Keeps the order and any duplicates of the input, so comparing the result checks order and count
// as well as membership.
QStringList paneTitles(const std::vector<SettingsPane>& panes)
{
    QStringList titles;
    for (SettingsPane pane : panes)
        titles.append(title(pane));
    return titles;
}

TEST(SettingsPaneCatalogue, OrderGroupsAndHiddenPanes)
{
    const std::vector<SettingsPane> panes = allCases<SettingsPane>();
    EXPECT_EQ(paneTitles(panes),
              (QStringList {"Account", "Appearance", "Shell", "Updates", "Engines", "Claude & models", "Conversation",
                            "Computer Agent", "Voice", "Browser", "Hosts", "Phone", "Usage"}));
    QStringList groups;
    for (SettingsPane pane : panes)
        groups.append(group(pane));
    EXPECT_EQ(groups, (QStringList {"General", "General", "General", "General", "Agents", "Agents", "Agents", "Agents",
                                    "Agents", "Connections", "Connections", "Connections", "Connections"}));
    // copy_if keeps catalogue order. Five of the thirteen panes are hidden, which leaves the eight
    // that an empty search lists in the next test.
    std::vector<SettingsPane> hidden;
    std::copy_if(panes.begin(), panes.end(), std::back_inserter(hidden), isHidden);
    EXPECT_EQ(hidden, (std::vector {SettingsPane::shell, SettingsPane::macAgent, SettingsPane::voice,
                                    SettingsPane::browser, SettingsPane::usage}));
    // The raw name is matched case by case and is not the title: macAgent is shown as "Computer
    // Agent".
    EXPECT_EQ(enumFromString<SettingsPane>(u"macAgent"), SettingsPane::macAgent);
    EXPECT_EQ(enumFromString<SettingsPane>(u"MacAgent"), std::nullopt);
    EXPECT_EQ(subtitle(SettingsPane::conversation), QStringLiteral("Long conversations and compacting"));
}

TEST(SettingsPaneSearch, ListsThePanesWhoseWordsHoldEverySearchWord)
{
    struct Case {
        const char* search;
        bool devFeatures;
        QStringList listed;
    };
    const QStringList all {"Account", "Appearance", "Updates", "Engines", "Claude & models", "Conversation", "Hosts",
                           "Phone"};
    // Every word must match, in whatever order. "gemini" finds Engines, Claude & models and Voice,
    // "key" finds Voice and Hosts, so "gemini key" leaves Voice alone.
    const Case cases[] = {
        {"dark", false, {"Appearance"}},
        {"size font", false, {"Appearance"}},
        // Subtitles are not searched.
        {"compacting", false, {}},
        {"compact", false, {"Claude & models", "Conversation"}},
        // "gen" is inside the group name "Agents".
        {"gen", false, {"Account", "Appearance", "Updates", "Engines", "Claude & models", "Conversation", "Voice"}},
        {"Général", false, {"Account", "Appearance", "Updates"}},
        {"GÉNÉRAL", false, {"Account", "Appearance", "Updates"}},
        {"sign in", false, {"Account", "Claude & models"}},
        {"sign in", true, {"Account", "Claude & models", "Usage"}},
        {"connections", false, {"Hosts", "Phone"}},
        {"connections", true, {"Browser", "Hosts", "Phone", "Usage"}},
        {"key", false, {"Voice", "Hosts"}},
        {"key", true, {"Voice", "Hosts"}},
        // The Voice pane is not listed, but a search finds it.
        {"voice", false, {"Voice"}},
        {"gemini", false, {"Engines", "Claude & models", "Voice"}},
        {"gemini key", false, {"Voice"}},
        {"   ", false, all},
        {"", false, all},
        {"\t dark \u2003", false, {"Appearance"}},
        {"xyz", false, {}},
        // The words of the Phone pane's own rows.
        {"pairing", false, {"Phone"}},
        {"computer's secret", false, {"Phone"}},
        {"don't call on", false, {"Phone"}},
    };
    // The searches are UTF-8 bytes, so fromUtf8 is needed for the accented ones to arrive intact.
    for (const Case& c : cases)
        EXPECT_EQ(paneTitles(visibleSettingsPanes(QString::fromUtf8(c.search), c.devFeatures)), c.listed)
            << c.search << (c.devFeatures ? " with developer features" : "");
}

} // namespace
