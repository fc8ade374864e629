#pragma once

#include "core/Storage/StorageScanSummary.h"

#include <QString>
#include <optional>
#include <vector>

namespace mirovanti {

// Which page the Storage section shows: the overview, a place in the scanned
// folder tree (the first node the page's base, further nodes crumbs before
// its own trail), or a catalogue category. A route holds copies of what it
// names, as they were when it was made.
struct StorageRoute {
    enum class Kind { overview, tree, category };

    Kind kind = Kind::overview;
    std::vector<StorageNode> nodes;
    std::optional<StorageCategory> category;

    static StorageRoute overview() { return {}; }
    static StorageRoute tree(std::vector<StorageNode> nodes) { return { Kind::tree, std::move(nodes), std::nullopt }; }
    static StorageRoute of(StorageCategory category) { return { Kind::category, {}, std::move(category) }; }

    // "overview", "tree:" and the last node's path, or "category:" and the
    // category's id: a page keeps its state while the key stays.
    QString key() const;

    bool operator==(const StorageRoute&) const = default;
};

} // namespace mirovanti
