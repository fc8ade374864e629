#pragma once

// The "Runs on" menu of the agent form without widgets: its sections and
// items, taken afresh from the rosters and the model catalogues each time it
// is made, what each item writes into the role, and the face's colour.

#include "core/Harness/ThreadOptions.h"

#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

namespace mirovanti {

struct AgentRoleMenu {
    struct Item {
        enum class Kind { claude, codexDefault, codexModel, effortDefault, effort, geminiDefault, geminiModel };
        Kind kind;
        QString title;
        QString value; // the model's raw value or slug, or the effort name
    };
    struct Section {
        QString title; // "Claude", "Codex", "Effort" (a submenu), "Gemini"
        bool submenu = false;
        std::vector<Item> items;
    };
    // The role's engine colour, shared with the list's role chip.
    enum class Dot { purple, indigo, blue, teal, green, cyan };

    std::vector<Section> sections;

    static AgentRoleMenu make(const std::optional<QUuid>& projectID, const ThreadRole& role);
    // The role after choosing the item; nothing but the role changes.
    static ThreadRole apply(const Item& item, ThreadRole role);
    static Dot dot(const ThreadRole& role);
    // The Codex home whose model cache the menu lists.
    static QString codexHome();
};

} // namespace mirovanti
