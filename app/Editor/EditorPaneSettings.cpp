/*
 * Reads and writes the editor pane's column widths and visibility straight through the user
 * defaults, holding no copy of its own. Setters go through store(), which announces the change;
 * drags build on the stored width and then use the same setters.
 */
#include "app/Editor/EditorPaneSettings.h"

#include "core/Foundation/Defaults.h"

#include <QVariant>
#include <algorithm>

namespace mirovanti {

namespace {
constexpr const char* sidebarWidthKey = "editorSidebarWidth";
constexpr const char* showsSidebarKey = "editorShowsSidebar";
constexpr const char* agentWidthKey = "editorAgentWidth";
constexpr const char* showsAgentKey = "editorShowsAgent";
} // namespace

EditorPaneSettings& EditorPaneSettings::shared()
{
    static EditorPaneSettings settings;
    return settings;
}

double EditorPaneSettings::sidebarWidth() const
{
    return Defaults::standard().storedDouble(QLatin1String(sidebarWidthKey)).value_or(220);
}

bool EditorPaneSettings::showsSidebar() const
{
    return Defaults::standard().storedBool(QLatin1String(showsSidebarKey)).value_or(true);
}

double EditorPaneSettings::agentWidth() const
{
    return Defaults::standard().storedDouble(QLatin1String(agentWidthKey)).value_or(320);
}

bool EditorPaneSettings::showsAgent() const
{
    return Defaults::standard().storedBool(QLatin1String(showsAgentKey)).value_or(false);
}

void EditorPaneSettings::store(const char* key, const QVariant& value)
{
    // The value is written before the signal, so a listener that calls the getters already sees
    // the new one.
    Defaults::standard().setValue(QLatin1String(key), value);
    Q_EMIT changed();
}

void EditorPaneSettings::setSidebarWidth(double width) { store(sidebarWidthKey, width); }
void EditorPaneSettings::setShowsSidebar(bool shows) { store(showsSidebarKey, shows); }
void EditorPaneSettings::setAgentWidth(double width) { store(agentWidthKey, width); }
void EditorPaneSettings::setShowsAgent(bool shows) { store(showsAgentKey, shows); }

// Only drags clamp; the setters store what they are given. A width of 400 dragged by 50 stops at
// 420.
void EditorPaneSettings::dragSidebar(double dx)
{
    setSidebarWidth(std::clamp(sidebarWidth() + dx, sidebarMinimum, sidebarMaximum));
}

void EditorPaneSettings::dragAgent(double dx)
{
    // The handle is on the column's left, hence the minus: 320 dragged by 20 gives 300, and by 100
    // stops at 260.
    setAgentWidth(std::clamp(agentWidth() - dx, agentMinimum, agentMaximum));
}

} // namespace mirovanti
