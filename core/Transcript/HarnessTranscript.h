#pragma once

// A conversation's rows as the transcript shows them: blocks (a row alone, or
// a folded run of two or more tool calls), the window of the most recent root
// rows, and the child rows that belong to each visible row. Pure functions of
// the rows.
//
// Blocks and snapshots refer to the rows they were built from instead of
// copying them: they hold for one frame, while those rows stay unchanged.

#include "core/Harness/HarnessItem.h"

#include <QHash>
#include <QString>
#include <span>
#include <vector>

namespace mirovanti::HarnessTranscript {

using Rows = std::vector<const HarnessItem*>;
using RowSpan = std::span<const HarnessItem* const>;
// Row id → its child rows in transcript order.
using Children = QHash<QString, Rows>;

struct Block {
    enum class Kind { item, tools };
    Kind kind = Kind::item;
    // One row for an item block; the run's rows for a tools block.
    RowSpan items;

    const HarnessItem& first() const { return *items.front(); }
    // An item block's row id; a tools block's first row id, kept while the run grows.
    const QString& id() const
    {
        static const QString none;
        return items.empty() ? none : items.front()->id();
    }
};

// Whether a row is shown on its own.
bool isShown(const HarnessItem& row);

// The blocks of a list of root rows: every shown row on its own when
// `verbose`; otherwise runs of two or more tool calls (with the empty
// thinking rows inside them) fold into one block. The blocks point into `roots`.
std::vector<Block> blocks(RowSpan roots, bool verbose);

inline const HarnessItem& row(const HarnessItem& item) { return item; }
inline const HarnessItem& row(const HarnessItem* item) { return *item; }

// Same length and, pairwise, the same display (unchanged copies of one row).
template <typename A, typename B>
bool sameItems(const A& a, const B& b)
{
    if (std::size(a) != std::size(b))
        return false;
    auto other = std::begin(b);
    for (const auto& item : a)
        if (!row(item).hasSameDisplay(row(*other++)))
            return false;
    return true;
}

// One frame of the transcript: the blocks of the window of the last `count`
// root rows (earlier rows before live ones), the root rows before it, the
// children of each visible row and, for a browser agent, each visible row's
// user-turn number. Move-only: its blocks point into its own window.
class Snapshot {
public:
    Snapshot(const std::vector<HarnessItem>& live, const std::vector<HarnessItem>& earlier, int count, bool verbose,
             bool browser);
    Snapshot(Snapshot&&) = default;
    Snapshot& operator=(Snapshot&&) = default;
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    std::vector<Block> blocks;
    // Root rows, earlier and live, before the window.
    int hiddenCount = 0;
    Children childrenByParent;
    QHash<QString, int> browserTurns;
    int liveRootCount = 0;

    // The part of `childrenByParent` that belongs to the tool calls among `rows`.
    Children children(RowSpan rows) const;

private:
    Rows m_window;
};

} // namespace mirovanti::HarnessTranscript
