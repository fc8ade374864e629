// Ranks that keep a phase's task order while rewriting as few task files as
// possible: the longest run of tasks whose stored order already agrees with
// the board keeps its ranks, and only the others get new ones.

#include "core/Tasks/TaskFile.h"

#include "core/Tasks/TaskText.h"

#include <limits>

namespace mirovanti {

namespace {

// The positions of a longest run of records, in position order, whose
// ordering keys strictly increase. Among equally long runs the one ending at
// the earliest position wins, and within it the earliest predecessor, so
// every writer picks the same run and writes the same ranks.
std::vector<bool> longestOrderedRun(const std::vector<const TaskRecord*>& usable)
{
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < usable.size(); ++i)
        if (usable[i])
            positions.push_back(i);
    std::vector<bool> inRun(usable.size(), false);
    if (positions.empty())
        return inRun;

    const std::size_t m = positions.size();
    std::vector<std::size_t> length(m, 1);
    std::vector<std::ptrdiff_t> previous(m, -1);
    for (std::size_t a = 1; a < m; ++a)
        for (std::size_t b = 0; b < a; ++b)
            if (usable[positions[b]]->ordersBefore(*usable[positions[a]]) && length[b] + 1 > length[a]) {
                length[a] = length[b] + 1;
                previous[a] = std::ptrdiff_t(b);
            }
    std::size_t end = 0;
    for (std::size_t a = 1; a < m; ++a)
        if (length[a] > length[end])
            end = a;
    for (std::ptrdiff_t at = std::ptrdiff_t(end); at >= 0; at = previous[std::size_t(at)])
        inRun[positions[std::size_t(at)]] = true;
    return inRun;
}

std::vector<qint64> renumbered(std::size_t count)
{
    std::vector<qint64> ranks(count);
    for (std::size_t i = 0; i < count; ++i)
        ranks[i] = qint64(i + 1) * 10;
    return ranks;
}

} // namespace

std::vector<qint64> TaskFile::ranks(const TaskPhase& phase, const TaskRecordsByID& existing)
{
    const std::size_t n = phase.tasks.size();
    std::vector<const TaskRecord*> usable(n, nullptr);
    for (std::size_t i = 0; i < n; ++i) {
        const auto found = existing.find(TaskText::key(phase.tasks[i].id));
        // A task that moved in from another phase has no usable place here.
        if (found != existing.end() && TaskText::same(found->second.phase, phase.id))
            usable[i] = &found->second;
    }
    const std::vector<bool> kept = longestOrderedRun(usable);
    if (std::find(kept.begin(), kept.end(), true) == kept.end())
        return renumbered(n);

    // Wide enough that no gap computation overflows; results beyond 64 bits
    // make the phase start over.
    std::vector<__int128> ranks(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (usable[i])
            ranks[i] = usable[i]->rank;
    for (std::size_t k = 0; k < n;) {
        if (kept[k]) {
            ++k;
            continue;
        }
        std::size_t j = k;
        while (j < n && !kept[j])
            ++j;
        const std::size_t gap = j - k;
        for (std::size_t c = 0; c < gap; ++c) {
            if (k == 0)
                ranks[c] = ranks[j] - __int128(gap - c) * 10;
            else if (j == n)
                ranks[k + c] = ranks[k - 1] + __int128(c + 1) * 10;
        }
        if (k > 0 && j < n) {
            const __int128 room = ranks[j] - ranks[k - 1];
            if (__int128(gap) >= room)
                return renumbered(n);
            const __int128 step = room / __int128(gap + 1);
            for (std::size_t c = 0; c < gap; ++c)
                ranks[k + c] = ranks[k - 1] + __int128(c + 1) * step;
        }
        k = j;
    }

    std::vector<qint64> result(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (ranks[i] < std::numeric_limits<qint64>::min() || ranks[i] > std::numeric_limits<qint64>::max())
            return renumbered(n);
        result[i] = qint64(ranks[i]);
    }
    return result;
}

} // namespace mirovanti
