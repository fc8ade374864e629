#pragma once

#include <span>

namespace mirovanti {

class Defaults;
class HarnessItem;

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

    // Whether live rows are long enough to offer compaction: enabled, and at
    // least `rootRows` rows without parent or `bytes` estimated bytes.
    static bool shouldOffer(std::span<const HarnessItem> items, const CompactionThreshold& threshold);

    // "compaction.nativeEngineCompaction": engines compact their own context
    // natively where they can, else hand off to a fresh session (unset: off).
    static bool nativeEngineCompaction(const Defaults& defaults);
    static bool nativeEngineCompaction();
    static void setNativeEngineCompaction(bool on);

    friend bool operator==(const CompactionThreshold&, const CompactionThreshold&) = default;
};

} // namespace mirovanti
