/*
 * Supplies the title, subtitle and symbol name that the settings sidebar and header show for each
 * section. Titles come from the section's name table, the other two from a switch.
 */
#include "app/Views/ProjectSettings/ProjectSettingsSection.h"

namespace mirovanti {

QString title(ProjectSettingsSection section) { return toString(section); }

QString subtitle(ProjectSettingsSection section)
{
    switch (section) {
    case ProjectSettingsSection::general: return QStringLiteral("Name, colour and where it lives");
    case ProjectSettingsSection::engines: return QStringLiteral("Which agents and accounts this project uses");
    case ProjectSettingsSection::mcp: return QStringLiteral("Tool servers for new sessions");
    case ProjectSettingsSection::clis: return QStringLiteral("Command-line tools with this project's own logins");
    case ProjectSettingsSection::danger: return QStringLiteral("Take it out of Mirovanti");
    }
    // The switches have no default, so a compiler can warn when a new section lacks a case; a
    // value outside the enumeration falls through to an empty string.
    return {};
}

QString symbol(ProjectSettingsSection section)
{
    switch (section) {
    case ProjectSettingsSection::general: return QStringLiteral("folder");
    case ProjectSettingsSection::engines: return QStringLiteral("cpu");
    case ProjectSettingsSection::mcp: return QStringLiteral("server.rack");
    case ProjectSettingsSection::clis: return QStringLiteral("terminal");
    case ProjectSettingsSection::danger: return QStringLiteral("trash");
    }
    return {};
}

} // namespace mirovanti
