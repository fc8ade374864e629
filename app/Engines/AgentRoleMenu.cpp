/*
 * Builds the menu as plain data and turns a picked item back into a role. make() adds a section
 * for each engine switched on for the project and tags every item with a kind and a value. apply()
 * needs no more than that item and the role being edited, because the kind alone decides which
 * parts of the role are replaced. No state is kept between calls, so a menu made before the role
 * or a roster changed has to be made again to show it.
 */
#include "app/Engines/AgentRoleMenu.h"

#include "core/Engines/CodexModels.h"
#include "app/Engines/GeminiModels.h"
#include "app/Engines/ProjectEngineRoster.h"

#include <QDir>

namespace mirovanti {

namespace {

// Raises the first letter alone, so "high" shows as "High" while the item keeps the raw name as
// its value. The check guards the indexing, as an empty string has no first character.
QString effortTitle(QString effort)
{
    if (!effort.isEmpty())
        effort[0] = effort[0].toUpper();
    return effort;
}

} // namespace

QString AgentRoleMenu::codexHome()
{
    return QDir::homePath() + QStringLiteral("/.codex");
}

AgentRoleMenu AgentRoleMenu::make(const std::optional<QUuid>& projectID, const ThreadRole& role)
{
    using K = Item::Kind;
    AgentRoleMenu menu;
    if (ClaudeRoster::enabled(projectID)) {
        Section claude {QStringLiteral("Claude"), false, {}};
        for (const HarnessModel model : allCases<HarnessModel>())
            claude.items.push_back({K::claude, label(model), toString(model)});
        menu.sections.push_back(std::move(claude));
    }
    if (CodexRoster::enabled(projectID)) {
        Section codex {QStringLiteral("Codex"), false, {{K::codexDefault, QStringLiteral("Codex default"), {}}}};
        // When nothing is discovered the list is empty and the section holds its default entry
        // alone.
        for (const CodexModels::Model& model : CodexModels::discovered(codexHome()).value_or(std::vector<CodexModels::Model>()))
            codex.items.push_back({K::codexModel, model.name, model.slug});
        menu.sections.push_back(std::move(codex));
        // Efforts are listed for the role's current model, so the section appears once the role is
        // already on Codex.
        if (role.provider == HarnessProvider::codex) {
            Section effort {QStringLiteral("Effort"), true, {{K::effortDefault, QStringLiteral("The model's default"), {}}}};
            for (const QString& name : CodexModels::efforts(role.model, std::nullopt))
                effort.items.push_back({K::effort, effortTitle(name), name});
            menu.sections.push_back(std::move(effort));
        }
    }
    if (GeminiRoster::enabled(projectID)) {
        Section gemini {QStringLiteral("Gemini"), false, {{K::geminiDefault, QStringLiteral("Gemini default"), {}}}};
        for (const GeminiModels::Model& model : GeminiModels::catalog(std::nullopt, Environment()).models)
            gemini.items.push_back({K::geminiModel, model.name, model.slug});
        menu.sections.push_back(std::move(gemini));
    }
    return menu;
}

ThreadRole AgentRoleMenu::apply(const Item& item, ThreadRole role)
{
    using K = Item::Kind;
    switch (item.kind) {
    case K::claude: return {HarnessProvider::claude, item.value, QString()};
    case K::codexDefault: return {HarnessProvider::codex, QString(), role.effort};
    // The effort outlives a change of Codex model: a role with "high" still has it afterwards,
    // whereas the Claude and Gemini items clear it.
    case K::codexModel: return {HarnessProvider::codex, item.value, role.effort};
    case K::effortDefault: return {HarnessProvider::codex, role.model, QString()};
    case K::effort: return {HarnessProvider::codex, role.model, item.value};
    case K::geminiDefault: return {HarnessProvider::gemini, QString(), QString()};
    case K::geminiModel: return {HarnessProvider::gemini, item.value, QString()};
    }
    return role;
}

AgentRoleMenu::Dot AgentRoleMenu::dot(const ThreadRole& role)
{
    switch (role.provider) {
    case HarnessProvider::codex: return Dot::green;
    case HarnessProvider::gemini: return Dot::cyan;
    case HarnessProvider::claude: break;
    }
    // Claude's colour depends on the model; a text that names no known model counts as opus and
    // gives purple.
    switch (enumFromString<HarnessModel>(role.model).value_or(HarnessModel::opus)) {
    case HarnessModel::opus: return Dot::purple;
    case HarnessModel::fable: return Dot::indigo;
    case HarnessModel::sonnet: return Dot::blue;
    case HarnessModel::haiku: return Dot::teal;
    }
    return Dot::purple;
}

} // namespace mirovanti
