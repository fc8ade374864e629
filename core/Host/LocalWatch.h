#pragma once

#include "core/Host/ProjectHost.h"
#include "core/System/FileWatch.h"

#include <vector>

namespace mirovanti {

// A file watch of this machine: one FileWatch per watched path, whose events
// are folded on the serial queue "mirovanti.localhost.watch" into at most one
// event per 100 ms, carrying the path that changed, or the root when several
// did, with every kind seen.
class LocalWatch : public HostWatchSubscription, public std::enable_shared_from_this<LocalWatch> {
public:
    // Watches every path; throws HostError for the first that cannot be
    // watched, having let go of those it watched already.
    static std::shared_ptr<LocalWatch> start(const QString& root, const QStringList& paths, HostWatchEvents events);
    ~LocalWatch() override;

    std::shared_ptr<HostStream<HostWatchEvent>> events() const override { return m_events; }
    // Ends the stream at once; an event still being gathered is dropped.
    QFuture<void> cancel() override;

private:
    LocalWatch(QString root, FileWatch::Changes mask);
    void record(const QString& path, FileWatch::Changes changes);
    void flush();

    const QString m_root;
    const FileWatch::Changes m_mask;
    const std::shared_ptr<HostStream<HostWatchEvent>> m_events = HostStream<HostWatchEvent>::create();
    // Touched only on the queue once started.
    std::vector<std::unique_ptr<FileWatch>> m_sources;
    std::optional<QString> m_pendingPath;
    HostWatchEvents m_pendingEvents;
    bool m_flushScheduled = false;
    bool m_cancelled = false;
};

} // namespace mirovanti
