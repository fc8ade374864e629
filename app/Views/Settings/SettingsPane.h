#pragma once

#include "core/Foundation/EnumNames.h"

#include <QString>
#include <vector>

namespace mirovanti {

// The panes of the app settings, in the order every list of them keeps.
enum class SettingsPane {
    account,
    appearance,
    shell,
    updates,
    engines,
    claude,
    conversation,
    macAgent,
    voice,
    browser,
    hosts,
    phone,
    usage,
};

template <>
struct EnumNames<SettingsPane> {
    static constexpr std::pair<SettingsPane, const char*> table[] = {
        {SettingsPane::account, "account"},   {SettingsPane::appearance, "appearance"},
        {SettingsPane::shell, "shell"},       {SettingsPane::updates, "updates"},
        {SettingsPane::engines, "engines"},   {SettingsPane::claude, "claude"},
        {SettingsPane::conversation, "conversation"}, {SettingsPane::macAgent, "macAgent"},
        {SettingsPane::voice, "voice"},       {SettingsPane::browser, "browser"},
        {SettingsPane::hosts, "hosts"},       {SettingsPane::phone, "phone"},
        {SettingsPane::usage, "usage"},
    };
};

QString title(SettingsPane pane);
QString subtitle(SettingsPane pane);
// Name of the symbol image beside the title.
QString symbol(SettingsPane pane);
// "General", "Agents" or "Connections".
QString group(SettingsPane pane);
// Words the search finds the pane by; never shown.
QString labels(SettingsPane pane);
// Listed only while developer features are on; can always be opened directly.
bool isHidden(SettingsPane pane);
// A hidden pane that a search finds all the same.
bool isFoundWhileHidden(SettingsPane pane);

// Every word of the search text occurs in the pane's title, group or labels,
// ignoring case and diacritics. A text without words matches every pane.
bool matches(SettingsPane pane, const QString& search);
// The panes the sidebar lists for a search, in catalogue order.
std::vector<SettingsPane> visibleSettingsPanes(const QString& search, bool devFeaturesEnabled);

} // namespace mirovanti
