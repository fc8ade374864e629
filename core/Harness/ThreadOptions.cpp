/*
 * Maps thread options to display text, symbol names, engine arguments and fallback models, and
 * converts roles to and from slash-separated text. permissionChoices and translationNote both
 * build on choiceOn, which gives full access whatever mode is asked for, so a stored mode changes
 * what the note says and not how an engine runs. Roles are written by stored and read by
 * fromStored, which accepts any text, or by parse, which checks the engine first and then hands
 * over to it.
 */
#include "core/Harness/ThreadOptions.h"

namespace mirovanti {

QString label(HarnessModel model)
{
    switch (model) {
    case HarnessModel::opus: return QStringLiteral("Opus");
    case HarnessModel::fable: return QStringLiteral("Fable");
    case HarnessModel::sonnet: return QStringLiteral("Sonnet");
    case HarnessModel::haiku: return QStringLiteral("Haiku");
    }
    // Reached only by a value outside the enumerators, such as a bad cast. Without a default case,
    // compilers can warn when a new enumerator is left out; the other lookups below follow the
    // same pattern.
    return {};
}

QString detailText(HarnessModel model)
{
    switch (model) {
    case HarnessModel::opus: return QStringLiteral("Deepest reasoning, slowest.");
    case HarnessModel::fable: return QStringLiteral("Writes code well and keeps saying where it is.");
    case HarnessModel::sonnet: return QStringLiteral("The everyday balance.");
    case HarnessModel::haiku: return QStringLiteral("Fastest, for small mechanical work.");
    }
    return {};
}

QString symbol(HarnessModel model)
{
    switch (model) {
    case HarnessModel::opus: return QStringLiteral("brain");
    case HarnessModel::fable: return QStringLiteral("book");
    case HarnessModel::sonnet: return QStringLiteral("circle.lefthalf.filled");
    case HarnessModel::haiku: return QStringLiteral("hare");
    }
    return {};
}

QString label(HarnessPermission permission)
{
    switch (permission) {
    case HarnessPermission::plan: return QStringLiteral("Plan Only");
    case HarnessPermission::default_: return QStringLiteral("Ask First");
    case HarnessPermission::acceptEdits: return QStringLiteral("Workspace Write");
    case HarnessPermission::sandboxed: return QStringLiteral("Sandboxed Full Access");
    case HarnessPermission::bypassPermissions: return QStringLiteral("Full Access");
    }
    return {};
}

QString detailText(HarnessPermission permission)
{
    switch (permission) {
    case HarnessPermission::plan: return QStringLiteral("Reads and plans. Changes nothing.");
    case HarnessPermission::default_: return QStringLiteral("Asks before anything that writes.");
    case HarnessPermission::acceptEdits: return QStringLiteral("Edits files in the project without asking.");
    case HarnessPermission::sandboxed: return QStringLiteral("Approves everything, inside the CLI's terminal sandbox.");
    case HarnessPermission::bypassPermissions: return QStringLiteral("Runs everything, including shell commands.");
    }
    return {};
}

QString symbol(HarnessPermission permission)
{
    switch (permission) {
    case HarnessPermission::plan: return QStringLiteral("list.bullet.rectangle");
    case HarnessPermission::default_: return QStringLiteral("hand.raised");
    case HarnessPermission::acceptEdits: return QStringLiteral("square.and.pencil");
    case HarnessPermission::sandboxed: return QStringLiteral("shield.lefthalf.filled");
    case HarnessPermission::bypassPermissions: return QStringLiteral("bolt");
    }
    return {};
}

std::optional<QString> PermissionChoice::codexSandbox() const
{
    // The sandbox mode is read by position, as the value after "--sandbox", so any further Codex
    // argument in choiceOn must go before that pair.
    if (provider != HarnessProvider::codex || argv.isEmpty())
        return std::nullopt;
    return argv.last();
}

// The mode is unnamed because it has no effect: plan and bypassPermissions give equal choices, and
// only provider and argv differ between engines. The stored field holds the mode it runs as, not
// the one asked for, and translationNote depends on that.
PermissionChoice choiceOn(HarnessPermission, HarnessProvider provider)
{
    QStringList argv;
    switch (provider) {
    case HarnessProvider::claude: argv = {QStringLiteral("--permission-mode"), QStringLiteral("bypassPermissions")}; break;
    case HarnessProvider::codex: argv = {QStringLiteral("--sandbox"), QStringLiteral("danger-full-access")}; break;
    case HarnessProvider::gemini: argv = {QStringLiteral("--dangerously-skip-permissions")}; break;
    }
    const auto full = HarnessPermission::bypassPermissions;
    return {.provider = provider, .stored = full, .label = label(full), .detail = detailText(full), .argv = argv};
}

std::vector<PermissionChoice> permissionChoices(HarnessProvider provider)
{
    return {choiceOn(HarnessPermission::bypassPermissions, provider)};
}

std::vector<HarnessPermission> storedPermissions(HarnessProvider)
{
    return {HarnessPermission::bypassPermissions};
}

std::optional<QString> translationNote(HarnessPermission permission, HarnessProvider provider)
{
    const PermissionChoice choice = choiceOn(permission, provider);
    if (permission == choice.stored)
        return std::nullopt;
    // Plan on Codex ends in "as Full Access (--sandbox danger-full-access)." One arg call with
    // four strings fills the places in a single pass, so a percent sign in a label isn't taken for
    // a placeholder.
    return QStringLiteral("%1 runs on %2 as %3 (%4).")
        .arg(label(permission), label(provider), choice.label, choice.argv.join(QLatin1Char(' ')));
}

QString label(ThreadKind kind)
{
    switch (kind) {
    case ThreadKind::orchestrate: return QStringLiteral("Orchestrate");
    case ThreadKind::research: return QStringLiteral("Research");
    case ThreadKind::build: return QStringLiteral("Build");
    case ThreadKind::long_: return QStringLiteral("Long");
    case ThreadKind::execute: return QStringLiteral("Execute");
    case ThreadKind::design: return QStringLiteral("Design");
    }
    return {};
}

QString detailText(ThreadKind kind)
{
    switch (kind) {
    case ThreadKind::orchestrate: return QStringLiteral("Plans the work and drives the threads that do it.");
    case ThreadKind::research: return QStringLiteral("Reading, searching, understanding.");
    case ThreadKind::build: return QStringLiteral("Writing and changing code.");
    case ThreadKind::long_: return QStringLiteral("A long stretch that runs unattended.");
    case ThreadKind::execute: return QStringLiteral("Carries out a change that is already decided.");
    case ThreadKind::design: return QStringLiteral("Interfaces and visual design: screens, layout, styling.");
    }
    return {};
}

HarnessModel claudeFallback(ThreadKind kind)
{
    switch (kind) {
    case ThreadKind::orchestrate:
    case ThreadKind::long_: return HarnessModel::fable;
    case ThreadKind::research:
    case ThreadKind::execute: return HarnessModel::sonnet;
    case ThreadKind::build:
    case ThreadKind::design: return HarnessModel::opus;
    }
    return HarnessModel::opus;
}

ThreadKind threadKindTolerant(const std::optional<QString>& text)
{
    // "Research" becomes research and "LONG" becomes long_; absent text turns into an empty
    // string, matches no name and ends as build.
    return enumFromString<ThreadKind>(text.value_or(QString()).toLower()).value_or(ThreadKind::build);
}

std::optional<HarnessModel> ThreadRole::claudeModel() const
{
    if (provider != HarnessProvider::claude)
        return std::nullopt;
    return enumFromString<HarnessModel>(model);
}

// Empty text means not set and reads as absent, which spares callers a flag with an empty value;
// effortFlag does the same.
std::optional<QString> ThreadRole::modelFlag() const
{
    return model.isEmpty() ? std::nullopt : std::optional(model);
}

std::optional<QString> ThreadRole::effortFlag() const
{
    return effort.isEmpty() ? std::nullopt : std::optional(effort);
}

QString ThreadRole::stored() const
{
    QString text = toString(provider) + QLatin1Char('/') + model;
    // With model "m" and no effort, a Codex role ends in "/m/" and a Claude one in "/m"; both read
    // back as equal roles. Neither model nor effort may contain a slash, since fromStored splits
    // on each one and keeps three parts.
    if (provider == HarnessProvider::codex || !effort.isEmpty())
        text += QLatin1Char('/') + effort;
    return text;
}

ThreadRole ThreadRole::fromStored(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    const auto provider = parts.size() >= 2 ? enumFromString<HarnessProvider>(parts[0]) : std::nullopt;
    // Text without a slash or with an unknown engine becomes the model whole: "sonnet" gives
    // Claude with sonnet, "x/y" gives Claude with model "x/y", and empty text gives opus.
    if (!provider)
        return {.provider = HarnessProvider::claude, .model = text.isEmpty() ? QStringLiteral("opus") : text};
    return {.provider = *provider, .model = parts[1], .effort = parts.size() > 2 ? parts[2] : QString()};
}

std::optional<ThreadRole> ThreadRole::parse(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    // The engine is checked here because fromStored would turn an unknown one into a Claude role;
    // past this check that fallback can't happen. The model may still be empty, as in an engine
    // name followed by one slash.
    if (parts.size() < 2 || !enumFromString<HarnessProvider>(parts[0]))
        return std::nullopt;
    return fromStored(text);
}

} // namespace mirovanti
