#pragma once

// The store's scanner of the real disk: one scan on a worker thread.

#include "app/Storage/StorageStore.h"

namespace mirovanti {

std::unique_ptr<StorageScanning> makeStorageDiskScanner();

} // namespace mirovanti
