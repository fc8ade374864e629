#include "core/Transcript/HarnessTranscript.h"

#include <QSet>

namespace mirovanti::HarnessTranscript {

bool isShown(const HarnessItem& row)
{
    switch (row.kind()) {
    case HarnessItem::Kind::user:
    case HarnessItem::Kind::note: return true;
    case HarnessItem::Kind::context: return row.threadMessage().has_value() || !row.foldedText().isEmpty();
    case HarnessItem::Kind::assistant: return row.hasVisibleText();
    case HarnessItem::Kind::thinking: return !row.text().isEmpty();
    // A call with no arguments (`design_list`) has nothing to say until its answer comes.
    case HarnessItem::Kind::tool:
        return !row.argumentSummary().isEmpty() || row.status() != HarnessItem::Status::pending;
    }
    return false;
}

std::vector<Block> blocks(RowSpan roots, bool verbose)
{
    std::vector<Block> out;
    out.reserve(roots.size());
    const auto single = [&](std::size_t at) {
        if (isShown(*roots[at]))
            out.push_back(Block {Block::Kind::item, roots.subspan(at, 1)});
    };
    if (verbose) {
        for (std::size_t at = 0; at < roots.size(); ++at)
            single(at);
        return out;
    }

    // The pending run is the rows [runStart, runStart + runLength) of `roots`:
    // tool calls and the empty thinking rows between them are always adjacent.
    std::size_t runStart = 0;
    std::size_t runLength = 0;
    int runTools = 0;
    const auto flush = [&] {
        if (runTools >= 2) {
            out.push_back(Block {Block::Kind::tools, roots.subspan(runStart, runLength)});
        } else if (runTools == 1) {
            // A lone tool call never folds; the empty thinking rows after it go.
            for (std::size_t at = runStart; at < runStart + runLength; ++at)
                single(at);
        }
        runLength = 0;
        runTools = 0;
    };
    for (std::size_t at = 0; at < roots.size(); ++at) {
        const HarnessItem& row = *roots[at];
        if (row.kind() == HarnessItem::Kind::tool) {
            if (runLength == 0)
                runStart = at;
            ++runLength;
            ++runTools;
        } else if (row.kind() == HarnessItem::Kind::thinking && row.text().isEmpty()) {
            if (runLength > 0)
                ++runLength;
        } else {
            flush();
            single(at);
        }
    }
    flush();
    return out;
}

Snapshot::Snapshot(const std::vector<HarnessItem>& live, const std::vector<HarnessItem>& earlier, int count,
                   bool verbose, bool browser)
{
    const auto isRoot = [](const HarnessItem& row) { return !row.parentID().has_value(); };

    // The window: the last `count` root rows, earlier rows before live ones.
    if (count > 0) {
        for (auto rows : {&live, &earlier})
            for (auto at = rows->rbegin(); at != rows->rend() && int(m_window.size()) < count; ++at)
                if (isRoot(*at))
                    m_window.push_back(&*at);
        std::reverse(m_window.begin(), m_window.end());
    }

    // Counters and turn numbers over every root row; child rows wait for the
    // set of visible ids, which is made only when there are children at all.
    int totalRoots = 0;
    for (const HarnessItem& row : earlier)
        totalRoots += isRoot(row);
    for (const HarnessItem& row : live)
        liveRootCount += isRoot(row);
    totalRoots += liveRootCount;
    const int firstVisible = totalRoots - int(m_window.size());

    Rows childRows;
    int rootIndex = 0;
    int userTurn = 0;
    for (auto rows : {&earlier, &live}) {
        for (const HarnessItem& row : *rows) {
            if (!isRoot(row)) {
                childRows.push_back(&row);
                continue;
            }
            if (browser) {
                if (row.kind() == HarnessItem::Kind::user)
                    ++userTurn;
                if (rootIndex >= firstVisible)
                    browserTurns.insert(row.id(), userTurn);
            }
            ++rootIndex;
        }
    }
    if (!childRows.empty() && !m_window.empty()) {
        QSet<QString> visible;
        visible.reserve(qsizetype(m_window.size()));
        for (const HarnessItem* row : m_window)
            visible.insert(row->id());
        for (const HarnessItem* child : childRows)
            if (visible.contains(*child->parentID()))
                childrenByParent[*child->parentID()].push_back(child);
    }

    blocks = HarnessTranscript::blocks(m_window, verbose);
    hiddenCount = std::max(0, totalRoots - std::max(count, 0));
}

Children Snapshot::children(RowSpan rows) const
{
    Children out;
    if (childrenByParent.isEmpty())
        return out;
    for (const HarnessItem* row : rows)
        if (row->kind() == HarnessItem::Kind::tool)
            if (const auto found = childrenByParent.constFind(row->id()); found != childrenByParent.cend())
                out.insert(row->id(), *found);
    return out;
}

} // namespace mirovanti::HarnessTranscript
