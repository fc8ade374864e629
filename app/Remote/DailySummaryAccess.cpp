/*
 * Keeps the one process-wide DailySummaryAccess: install() replaces it, and installed() gives out
 * shared ownership of it, or null before the first install.
 */
#include "app/Remote/DailySummaryAccess.h"

namespace mirovanti {

namespace {

std::shared_ptr<DailySummaryAccess>& installedSummaries()
{
    static std::shared_ptr<DailySummaryAccess> summaries;
    return summaries;
}

} // namespace

std::shared_ptr<DailySummaryAccess> DailySummaryAccess::installed() { return installedSummaries(); }

void DailySummaryAccess::install(std::shared_ptr<DailySummaryAccess> summaries)
{
    installedSummaries() = std::move(summaries);
}

} // namespace mirovanti
