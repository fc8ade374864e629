/*
 * Pairs each enumerator with the text it is stored under. The texts, not the enumerators' order or
 * spelling, are what saved data depends on.
 */
#pragma once

// The engines, Claude model families and permission modes a project and its
// session panes store by raw text.

#include "Foundation/EnumNames.h"

namespace mirovanti {

enum class HarnessProvider { Claude, Codex, Gemini };

enum class HarnessModel { Opus, Fable, Sonnet, Haiku };

enum class HarnessPermission { Plan, Default, AcceptEdits, Sandboxed, BypassPermissions };

// An enumerator can be renamed freely, but a changed text no longer matches values already stored.
template <>
struct EnumNames<HarnessProvider> {
    static constexpr std::pair<HarnessProvider, const char*> table[] = {
        {HarnessProvider::Claude, "claude"}, {HarnessProvider::Codex, "codex"}, {HarnessProvider::Gemini, "gemini"}};
};

template <>
struct EnumNames<HarnessModel> {
    static constexpr std::pair<HarnessModel, const char*> table[] = {
        {HarnessModel::Opus, "opus"}, {HarnessModel::Fable, "fable"},
        {HarnessModel::Sonnet, "sonnet"}, {HarnessModel::Haiku, "haiku"}};
};

// The stored text starts in lower case, so AcceptEdits is kept as "acceptEdits". A new permission
// needs its row here as well as its enumerator.
template <>
struct EnumNames<HarnessPermission> {
    static constexpr std::pair<HarnessPermission, const char*> table[] = {
        {HarnessPermission::Plan, "plan"},
        {HarnessPermission::Default, "default"},
        {HarnessPermission::AcceptEdits, "acceptEdits"},
        {HarnessPermission::Sandboxed, "sandboxed"},
        {HarnessPermission::BypassPermissions, "bypassPermissions"}};
};

} // namespace mirovanti
