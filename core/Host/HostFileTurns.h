#pragma once

#include "core/Host/HostFiles.h"

#include <QPromise>
#include <QScopeGuard>
#include <memory>

namespace mirovanti {

// File work run in turn on the host layer's waiting pool: each starts once the
// one asked before it has ended, however it ended. A read asked after a write
// reads what it wrote, and writes land in the order they were asked, without
// the asking thread waiting or turning in between, so a window closed
// meanwhile loses none. The answer is read as withHostFiles's is. Asked on
// one thread.
class HostFileTurns {
public:
    template <typename Work>
    auto run(const std::shared_ptr<ProjectHost>& host, const QString& projectRoot, Work work)
        -> QFuture<std::invoke_result_t<Work&, HostFiles&>>
    {
        // Ended by the work itself, not continued from its future: the caller may continue that one, and a
        // future has one continuation.
        auto ended = std::make_shared<QPromise<void>>();
        ended->start();
        auto next = m_ahead.then(&HostFiles::waitingPool(), [host, projectRoot, work, ended](QFuture<void>) mutable {
            const auto end = qScopeGuard([&] { ended->finish(); });
            HostFiles files(*host, projectRoot);
            return work(files);
        });
        m_ahead = ended->future();
        return next;
    }
    // Ends once the work asked so far has ended.
    QFuture<void> ahead() const { return m_ahead; }

private:
    QFuture<void> m_ahead = QtFuture::makeReadyFuture();
};

} // namespace mirovanti
