#pragma once

// The catalogue of the Storage section: the kinds of space consumer this
// system can hold, with their places on disk, safety and cleanup, and how a
// scan's measurements turn into each category's size, places and cleanup.

#include "core/Storage/StorageScanSummary.h"

#include <QHash>
#include <functional>

namespace mirovanti::StorageCatalog {

// The catalogue for the person's home folder, built once per process: a tool
// installed later is seen at the next start.
const std::vector<StorageCategory>& all();

// The catalogue for a home folder; `isExecutable` answers whether a tool's
// candidate path is an executable file.
std::vector<StorageCategory> catalog(const QString& home, const std::function<bool(const QString&)>& isExecutable);
std::vector<StorageCategory> catalog(const QString& home);

// The categories with their final sizes, places and cleanups, in the same
// order. `sizes`: bytes measured by path (absent counts as 0); `artifacts`:
// bytes of the project dependency and build folders found; `walkedApart`: a
// folder (the home) that the measures of the places around it left out.
std::vector<StorageCategory> resolve(std::vector<StorageCategory> categories, const QHash<QString, int64_t>& sizes,
                                     const QHash<QString, int64_t>& artifacts,
                                     const std::vector<LocalSnapshot>& snapshots, const QString& walkedApart = {});

// The folders of a cache folder that "Other app caches" leaves alone: those
// of this program and of the engines it runs, which are in use while it runs.
const QStringList& keptCacheNames();

// Ascending by the code points of the paths' composed forms.
void sortPaths(QStringList& paths);

} // namespace mirovanti::StorageCatalog
