#pragma once

// The options a conversation is named by: Claude model family, permission
// mode and what it runs as on each engine, thread kind and the role (engine,
// model, effort) a kind of thread is given. Stored and sent by raw text.

#include "core/Harness/HarnessProvider.h"

#include <QStringList>
#include <optional>
#include <vector>

namespace mirovanti {

enum class HarnessModel { opus, fable, sonnet, haiku };

template <>
struct EnumNames<HarnessModel> {
    static constexpr std::pair<HarnessModel, const char*> table[] = {
        {HarnessModel::opus, "opus"},
        {HarnessModel::fable, "fable"},
        {HarnessModel::sonnet, "sonnet"},
        {HarnessModel::haiku, "haiku"},
    };
};

QString label(HarnessModel model);
QString detailText(HarnessModel model);
QString symbol(HarnessModel model);
// The engine's model flag: the raw value.
inline QString flag(HarnessModel model) { return toString(model); }

enum class HarnessPermission { plan, default_, acceptEdits, sandboxed, bypassPermissions };

template <>
struct EnumNames<HarnessPermission> {
    static constexpr std::pair<HarnessPermission, const char*> table[] = {
        {HarnessPermission::plan, "plan"},
        {HarnessPermission::default_, "default"},
        {HarnessPermission::acceptEdits, "acceptEdits"},
        {HarnessPermission::sandboxed, "sandboxed"},
        {HarnessPermission::bypassPermissions, "bypassPermissions"},
    };
};

QString label(HarnessPermission permission);
QString detailText(HarnessPermission permission);
QString symbol(HarnessPermission permission);
// Every mode runs with full access: the value passed after "--permission-mode".
inline QString flag(HarnessPermission) { return QStringLiteral("bypassPermissions"); }

// A permission mode as one engine runs it.
struct PermissionChoice {
    HarnessProvider provider;
    HarnessPermission stored;
    QString label;
    QString detail;
    QStringList argv;

    QString id() const { return toString(stored); }
    QString symbol() const { return mirovanti::symbol(stored); }
    // Codex only: the sandbox named by the last argument.
    std::optional<QString> codexSandbox() const;

    friend bool operator==(const PermissionChoice&, const PermissionChoice&) = default;
};

// The choices an engine offers: its one full-access choice.
std::vector<PermissionChoice> permissionChoices(HarnessProvider provider);
// The modes that can be stored for an engine.
std::vector<HarnessPermission> storedPermissions(HarnessProvider provider);
// What a stored mode runs as on an engine.
PermissionChoice choiceOn(HarnessPermission permission, HarnessProvider provider);
// The transcript note telling how a stored mode runs; absent for full access.
std::optional<QString> translationNote(HarnessPermission permission, HarnessProvider provider);

enum class ThreadKind { orchestrate, research, build, long_, execute, design };

template <>
struct EnumNames<ThreadKind> {
    static constexpr std::pair<ThreadKind, const char*> table[] = {
        {ThreadKind::orchestrate, "orchestrate"},
        {ThreadKind::research, "research"},
        {ThreadKind::build, "build"},
        {ThreadKind::long_, "long"},
        {ThreadKind::execute, "execute"},
        {ThreadKind::design, "design"},
    };
};

QString label(ThreadKind kind);
QString detailText(ThreadKind kind);
// The model that stands for the kind when it runs on Claude by fallback.
HarnessModel claudeFallback(ThreadKind kind);
// Lower-cases (absent counts as empty) and matches; anything else is build.
ThreadKind threadKindTolerant(const std::optional<QString>& text);

// The engine, model and effort chosen for a kind of thread.
struct ThreadRole {
    HarnessProvider provider = HarnessProvider::claude;
    QString model;
    QString effort;

    // Claude roles only, by exact raw value.
    std::optional<HarnessModel> claudeModel() const;
    std::optional<QString> modelFlag() const;
    std::optional<QString> effortFlag() const;
    // "engine/model[/effort]"; Codex always writes the effort part.
    QString stored() const;
    // Never fails: unreadable text becomes a Claude role named by the text.
    static ThreadRole fromStored(const QString& text);
    // "engine/model[/effort]" naming one of the engines; none for anything else.
    static std::optional<ThreadRole> parse(const QString& text);

    friend bool operator==(const ThreadRole&, const ThreadRole&) = default;
};

} // namespace mirovanti
