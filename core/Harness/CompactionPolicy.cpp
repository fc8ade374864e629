#include "Harness/CompactionPolicy.h"

namespace mirovanti::CompactionPolicy {

qint64 estimatedBytes(const std::vector<HarnessItem>& rows)
{
    qint64 bytes = 0;
    for (const HarnessItem& row : rows) {
        bytes += 64 + row.text().toUtf8().size() + row.result().toUtf8().size() + row.summary().toUtf8().size()
                 + row.name().toUtf8().size();
        if (!row.input().empty())
            bytes += row.argumentsJSON().toUtf8().size();
    }
    return bytes;
}

} // namespace mirovanti::CompactionPolicy
