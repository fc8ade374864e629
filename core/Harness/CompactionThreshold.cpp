#include "Harness/CompactionThreshold.h"

#include "Foundation/Defaults.h"

#include <limits>

namespace mirovanti {

namespace {

const QString kCompactionRowsKey = QStringLiteral("compaction.rootRows");
const QString kCompactionBytesKey = QStringLiteral("compaction.bytes");
const QString kCompactionEnabledKey = QStringLiteral("compaction.enabled");
const QString kCompactionAutomaticKey = QStringLiteral("compaction.automatic");

} // namespace

CompactionThreshold CompactionThreshold::current(const Defaults& defaults)
{
    CompactionThreshold threshold;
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

} // namespace mirovanti
