#pragma once

#include "core/CLI/CLICatalog.h"

namespace mirovanti::CLICatalogEntries {

// The supported tools the catalog began with.
const std::vector<CLICatalogEntry>& existing();
// The supported tools added later.
const std::vector<CLICatalogEntry>& added();
// Tools listed but not isolable per project; each says why.
const std::vector<CLICatalogEntry>& unsupported();
// existing, then added, then unsupported.
const std::vector<CLICatalogEntry>& all();

} // namespace mirovanti::CLICatalogEntries
