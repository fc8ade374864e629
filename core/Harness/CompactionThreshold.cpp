/*
 * Loads and saves the compaction settings and tests a transcript against them. A setting with no
 * usable stored value keeps the one the struct starts with, so a partly filled store still gives a
 * complete threshold. The overloads without a Defaults argument work on Defaults::standard(). The
 * native compaction switch has its own key and accessors outside the struct, so setCurrent()
 * leaves it as it is.
 */
#include "core/Harness/CompactionThreshold.h"

#include "core/Foundation/Defaults.h"
#include "core/Harness/CompactionPolicy.h"

#include <algorithm>
#include <limits>

namespace mirovanti {

namespace {

const QString kCompactionRowsKey = QStringLiteral("compaction.rootRows");
const QString kCompactionBytesKey = QStringLiteral("compaction.bytes");
const QString kCompactionEnabledKey = QStringLiteral("compaction.enabled");
const QString kCompactionAutomaticKey = QStringLiteral("compaction.automatic");
const QString kCompactionNativeKey = QStringLiteral("compaction.nativeEngineCompaction");

} // namespace

CompactionThreshold CompactionThreshold::current(const Defaults& defaults)
{
    CompactionThreshold threshold;
    // The range is checked before the cast to int: a number that doesn't fit is ignored and
    // rootRows stays at 400, where a bare cast would give a different number.
    if (const auto rows = defaults.storedInteger(kCompactionRowsKey);
        rows && *rows >= std::numeric_limits<int>::min() && *rows <= std::numeric_limits<int>::max())
        threshold.rootRows = int(*rows);
    threshold.bytes = defaults.storedInteger(kCompactionBytesKey).value_or(threshold.bytes);
    threshold.enabled = defaults.storedBool(kCompactionEnabledKey).value_or(threshold.enabled);
    threshold.automatic = defaults.storedBool(kCompactionAutomaticKey).value_or(threshold.automatic);
    return threshold;
}

CompactionThreshold CompactionThreshold::current() { return current(Defaults::standard()); }

void CompactionThreshold::setCurrent(const CompactionThreshold& threshold, Defaults& defaults)
{
    defaults.setValue(kCompactionRowsKey, threshold.rootRows);
    defaults.setValue(kCompactionBytesKey, threshold.bytes);
    defaults.setValue(kCompactionEnabledKey, threshold.enabled);
    defaults.setValue(kCompactionAutomaticKey, threshold.automatic);
}

void CompactionThreshold::setCurrent(const CompactionThreshold& threshold)
{
    setCurrent(threshold, Defaults::standard());
}

bool CompactionThreshold::shouldOffer(std::span<const HarnessItem> items, const CompactionThreshold& threshold)
{
    if (!threshold.enabled)
        return false;
    const auto roots = std::count_if(items.begin(), items.end(), [](const HarnessItem& item) { return !item.parentID(); });
    // Either limit is enough, and reaching it exactly counts. The byte estimate walks the texts of
    // all rows, so it is skipped when the row count has already decided.
    return roots >= threshold.rootRows || CompactionPolicy::estimatedBytes(items) >= threshold.bytes;
}

bool CompactionThreshold::nativeEngineCompaction(const Defaults& defaults)
{
    return defaults.storedBool(kCompactionNativeKey).value_or(false);
}

bool CompactionThreshold::nativeEngineCompaction() { return nativeEngineCompaction(Defaults::standard()); }

void CompactionThreshold::setNativeEngineCompaction(bool on) { Defaults::standard().setValue(kCompactionNativeKey, on); }

} // namespace mirovanti
