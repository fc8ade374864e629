#pragma once

#include "Foundation/EnumNames.h"
#include "Harness/HarnessEnums.h"

#include <QString>

namespace mirovanti {

enum class ThreadKind { Orchestrate, Research, Build, Long, Execute, Design };

template <>
struct EnumNames<ThreadKind> {
    static constexpr std::pair<ThreadKind, const char*> table[] = {
        {ThreadKind::Orchestrate, "orchestrate"}, {ThreadKind::Research, "research"},
        {ThreadKind::Build, "build"},             {ThreadKind::Long, "long"},
        {ThreadKind::Execute, "execute"},         {ThreadKind::Design, "design"}};
};

// Engine, model and effort chosen for a kind of thread; stored as one text.
struct ThreadRole {
    HarnessProvider provider = HarnessProvider::Claude;
    QString model;
    QString effort;

    bool operator==(const ThreadRole&) const = default;

    // "codex/<model>/<effort>", or "<provider>/<model>" with "/<effort>" when set.
    QString stored() const;
    // Never fails: text without a known provider is a Claude model name.
    static ThreadRole fromStored(const QString& text);
};

} // namespace mirovanti
