#pragma once

// The shared local copy of a design whose Work project lives on a server: a
// cache folder on this machine that follows the server's design folder while
// somebody retains it. Passes download changed files into a staging folder
// beside the cache folder and publish them under publicationLock(). Main
// thread, except the connection observer, which only posts to it.

#include "core/Design/DesignMetadata.h"
#include "core/Design/WorkDesignContext.h"
#include "core/Host/HostValues.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

class ProjectHost;
class HostWatchSubscription;

class RemoteDesignMirror : public QObject {
    Q_OBJECT
public:
    using Attributes = QHash<QString, HostFileAttributes>;

    // The quiet time after the last watch event before a pass runs.
    static constexpr int debounceMilliseconds = 150;
    // One read of a file asks for at most this many bytes.
    static constexpr qint64 rangeLength = 1 << 20;
    // Transfers running at once within one folder.
    static constexpr int transfersPerFolder = 8;

    // The one mirror of the context's host, Work project and design; a later
    // lookup gives the same object with the new context and host. A context
    // without a design, or for another host, is refused (wrongHost).
    static RemoteDesignMirror& mirror(const WorkDesignContext& context, const std::shared_ptr<ProjectHost>& host);
    // `cache` replaces "design/mirrors" of the support folder (tests).
    RemoteDesignMirror(const WorkDesignContext& context, std::shared_ptr<ProjectHost> host,
        const std::optional<QString>& cache = std::nullopt);
    ~RemoteDesignMirror() override;

    // The folder on this machine holding the Work project's design mirrors.
    static QString cacheDirectory(const WorkDesignContext& context);
    // The folder on this machine holding one design's mirror in that folder.
    static QString designFolder(const WorkDesignContext& context, const QUuid& designID);
    // The designs found there, by name; never fails.
    static std::vector<DesignMetadata> cachedMetadata(const WorkDesignContext& context);
    // Whether two local files hold the same bytes, compared a chunk at a
    // time; false when either cannot be read.
    static bool sameBytes(const QString& a, const QString& b);
    // The host id's UTF-8 bytes in lower-case hexadecimal.
    static QString hostFolderName(const QString& hostID);

    // One more user; the first starts following the server. Finishes when
    // the pass it started or joined has ended; never fails (see stale()).
    QFuture<void> retain();
    // One user less; with none left the watch and the observer go. A running
    // pass still ends and may publish.
    void release();
    // Brings the cache folder up to date, joining a pass that runs.
    QFuture<void> refresh();
    // Drops the running pass and the watch, then catches up.
    QFuture<void> reconnect();

    const QString& root() const { return m_root; }
    int revision() const { return m_revision; }
    bool stale() const { return m_stale; }
    const WorkDesignContext& context() const { return m_context; }
    const std::shared_ptr<ProjectHost>& host() const { return m_host; }

Q_SIGNALS:
    void revisionChanged(int revision);
    void staleChanged(bool stale);

private:
    struct Pass;

    void runPass(const std::shared_ptr<Pass>& pass);
    void download(const std::shared_ptr<Pass>& pass);
    void finishPass(const std::shared_ptr<Pass>& pass, std::exception_ptr error);
    void publish(const QString& staging, const QSet<QString>& names);
    void follow(const std::shared_ptr<HostWatchSubscription>& subscription);
    void noteEvent(const QString& path);
    void closeWatch();
    void addObserver();
    void removeObserver();
    void setStale(bool stale);

    WorkDesignContext m_context;
    std::shared_ptr<ProjectHost> m_host;
    QString m_root;
    int m_revision = 0;
    bool m_stale = true;
    std::shared_ptr<HostWatchSubscription> m_subscription;
    // Bumped to end the watch-event reader: a reader whose number differs drops its events.
    int m_eventsEpoch = 0;
    std::shared_ptr<Pass> m_pass;
    Attributes m_published;
    QTimer m_debounce;
    // Read by the download's threads, set here by watch events.
    std::shared_ptr<std::atomic<bool>> m_dirty = std::make_shared<std::atomic<bool>>(false);
    int m_references = 0;
    std::optional<QUuid> m_observer;
    int m_generation = 0;
};

} // namespace mirovanti
