#pragma once

namespace mirovanti {

class Defaults;

// When a long conversation is offered compaction, and whether it is compacted
// without asking. Kept in the user defaults under the "compaction." keys.
struct CompactionThreshold {
    int rootRows = 400;      // top-level transcript rows
    long long bytes = 1500000; // transcript size
    bool enabled = true;     // offer compaction
    bool automatic = false;  // compact without asking

    // A stored value of the wrong type reads as its default.
    static CompactionThreshold current(const Defaults& defaults);
    static CompactionThreshold current();
    // Writes all four keys.
    static void setCurrent(const CompactionThreshold& threshold, Defaults& defaults);
    static void setCurrent(const CompactionThreshold& threshold);

    friend bool operator==(const CompactionThreshold&, const CompactionThreshold&) = default;
};

} // namespace mirovanti
