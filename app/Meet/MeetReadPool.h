#pragma once

class QThreadPool;

namespace mirovanti {

// Where a meeting reads a server project's files one after another, waiting
// on each host call; its own pool, so those waits never hold up the
// global pool the host calls themselves may run on.
QThreadPool& meetReadPool();

} // namespace mirovanti
