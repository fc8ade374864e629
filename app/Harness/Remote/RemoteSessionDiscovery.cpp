// A host's project folders made projects of the app: the records the daemon
// lists, "phone" ones first, each eligible folder taken once, one stat after
// another, and imported into the project store.

#include "app/Harness/Session/RemoteSessionBinding.h"

#include "app/Host/HostdClient.h"
#include "app/Store/ProjectStore.h"
#include "core/Host/HostFutures.h"
#include "core/Host/HostdProjectRecord.h"
#include "core/Host/HostdWire.h"
#include "core/Host/RemoteProjectDiscovery.h"

#include <QPromise>
#include <algorithm>

namespace mirovanti {

// One discovery run: what is left to look at and what it found so far.
struct RemoteSessionBinding::DiscoveryWalk {
    std::vector<HostdProjectRecord> records;
    // Index of the next record. It moves on before that record's stat begins, so the callbacks
    // work from a saved index.
    std::size_t next = 0;
    QString root;
    // Host paths already taken. A later record for the same folder is skipped without another
    // stat.
    QSet<QString> adopted;
    std::vector<Project> found;
    QPromise<std::vector<Project>> done;
    // The binding's run when the walk began. Once current() refuses it, the walk ends with an
    // empty result.
    quint64 run = 0;
};

namespace {

QFuture<std::vector<Project>> noDiscovery()
{
    return QtFuture::makeReadyFuture(std::vector<Project>());
}

// The folder's kind on the host; none when the stat failed.
QFuture<std::optional<HostFileKind>> discoveredKind(HostdClient& client, const QString& path, QObject* context)
{
    // Takes the future rather than its value, so a failed stat is caught here and becomes "no
    // kind" instead of ending the whole walk.
    return client.stat(path).then(context, [](QFuture<HostFileAttributes> read) -> std::optional<HostFileKind> {
        try {
            return awaitHostResult(read).kind;
        } catch (...) {
            return std::nullopt;
        }
    });
}

} // namespace

QFuture<std::vector<Project>> RemoteSessionBinding::discoverProjects()
{
    if (!active || !client)
        return noDiscovery();
    const quint64 run = m_run;
    // A capability reading under way is waited for first. The binding may change meanwhile, so the
    // run, the server's description and the client are all checked again afterwards.
    QFuture<void> read = m_readingCapabilities ? m_capabilityWaiters.wait().then([](const CapabilityState&) {})
                                               : QtFuture::makeReadyFuture();
    return read
        .then(this,
              [this, run]() -> QFuture<std::vector<Project>> {
                  // Without the server's description there is no root to judge by.
                  if (!current(run) || !serverInfo || !client)
                      return noDiscovery();
                  const QString root = RemoteProjectDiscovery::projectsRoot(*serverInfo);
                  return client->projects()
                      .then(this,
                            [this, run, root](QFuture<std::vector<HostdProjectRecord>> listed) {
                                auto walk = std::make_shared<DiscoveryWalk>();
                                try {
                                    walk->records = awaitHostResult(listed);
                                } catch (...) {
                                    return noDiscovery();
                                }
                                // The first record adopted for a path wins, so this order decides
                                // between duplicates: given "/p" without an origin and then "/p"
                                // from "phone", the phone record comes first and the other is
                                // skipped. Within each group the host's order is kept.
                                std::stable_partition(walk->records.begin(), walk->records.end(),
                                                      [](const HostdProjectRecord& record) {
                                                          return record.origin == QLatin1String("phone");
                                                      });
                                walk->root = root;
                                walk->run = run;
                                walk->done.start();
                                // The future is taken before the walk starts, because with an
                                // empty or wholly ineligible list discoverNext finishes the
                                // promise before it returns.
                                QFuture<std::vector<Project>> found = walk->done.future();
                                discoverNext(walk);
                                return found;
                            })
                      .unwrap();
              })
        .unwrap()
        .onFailed([] { return std::vector<Project>(); });
}

// Works as an asynchronous loop: ineligible and duplicate records are passed over at once, the
// first candidate gets a stat and the method returns, and the callback calls it again for the
// rest. The callbacks hold the shared walk, which keeps it alive between steps. Each way out must
// finish the promise, or the caller would wait forever.
void RemoteSessionBinding::discoverNext(const std::shared_ptr<DiscoveryWalk>& walk)
{
    const auto giveUp = [walk] {
        // Imported projects stay in the store; none counts as found.
        walk->done.addResult(std::vector<Project>());
        walk->done.finish();
    };
    while (walk->next < walk->records.size()) {
        if (!current(walk->run) || !client)
            return giveUp();
        const HostdProjectRecord& record = walk->records[walk->next++];
        const QString path = HostdWire::hostPath(record.path);
        if (!RemoteProjectDiscovery::eligible(record, walk->root) || walk->adopted.contains(path))
            continue;
        const std::size_t index = walk->next - 1;
        discoveredKind(*client, path, this)
            .then(this,
                  [this, walk, path, index](std::optional<HostFileKind> kind) -> QFuture<bool> {
                      // A failed stat has no kind and so differs from Directory, which means that
                      // an unreachable folder is refused as well.
                      if (kind != HostFileKind::Directory || !client)
                          return QtFuture::makeReadyFuture(false);
                      // A folder holding "design.json" is a design, unless registered as a project.
                      if (walk->records[index].origin)
                          return QtFuture::makeReadyFuture(true);
                      // Only a regular file of that name rules the folder out. When the stat
                      // fails, as for a missing file, the folder is adopted.
                      return discoveredKind(*client, path + QStringLiteral("/design.json"), this)
                          .then([](std::optional<HostFileKind> design) { return design != HostFileKind::File; });
                  })
            .unwrap()
            .then(this,
                  [this, walk, path, index, giveUp](bool adopt) {
                      if (!current(walk->run))
                          return giveUp();
                      if (adopt) {
                          const HostdProjectRecord& record = walk->records[index];
                          // Recorded on adoption only. A folder refused as a design for a record
                          // without an origin can still be taken through a later record that has
                          // one.
                          walk->adopted.insert(path);
                          // Asked before the import, which may itself make the project known.
                          // Known projects are imported again but not reported as found.
                          const bool known = project(record.id).has_value();
                          if (ProjectStore* store = ProjectStore::current())
                              if (std::optional<Project> imported = store->importRemoteProject(record, hostID);
                                  imported && !known)
                                  walk->found.push_back(std::move(*imported));
                      }
                      discoverNext(walk);
                  })
            .onCanceled(this, giveUp);
        return;
    }
    // The run may have ended during the last import, so it is checked once more before anything is
    // reported.
    walk->done.addResult(current(walk->run) ? walk->found : std::vector<Project>());
    walk->done.finish();
}

} // namespace mirovanti
