/*
 * Keeps one document per host and path and runs the work that spans them. Asking for a file with
 * its host creates the document on first use, and from then on its changed() signal keeps m_dirty
 * up to date; saveAll() asks the documents themselves instead. The registry is the documents'
 * parent and deletes them in close(), which the store's signals also reach once follow() has been
 * called. A timer polls for outside changes, and a server's new connection is passed on to its
 * documents.
 */
#include "app/Editor/EditorRegistry.h"

#include "app/Editor/EditorDocument.h"
#include "app/Host/HostRegistry.h"
#include "app/Models/AppSettings.h"
#include "app/Models/Project.h"
#include "app/Store/ProjectStore.h"
#include "core/Host/HostFutures.h"
#include "core/Host/LocalHost.h"

#include <QPointer>
#include <algorithm>

namespace mirovanti {

size_t qHash(const EditorFileKey& key, size_t seed)
{
    return qHashMulti(seed, key.hostID, key.path);
}

EditorRegistry& EditorRegistry::shared()
{
    static EditorRegistry registry;
    return registry;
}

EditorRegistry::EditorRegistry()
{
    connect(&HostRegistry::shared(), &HostRegistry::connectionChanged, this, &EditorRegistry::hostConnectionChanged);
    connect(&AppSettings::shared(), &AppSettings::changed, this, &EditorRegistry::applyAppearanceToAll);
    // Light or dark is known only once the app has applied it: a setting's change comes before that.
    connect(&AppSettings::shared(), &AppSettings::appearanceApplied, this, &EditorRegistry::applyAppearanceToAll);
}

QString EditorRegistry::hostID(const Project& project)
{
    // A project without a host ID belongs to this machine.
    return project.hostID.value_or(LocalHost::shared().id());
}

EditorDocument& EditorRegistry::document(const QString& path, const std::shared_ptr<ProjectHost>& host)
{
    const EditorFileKey key {host->id(), path};
    if (EditorDocument* existing = m_documents.value(key)) {
        if (host->isRemote())
            existing->rebind(host);
        return *existing;
    }
    // The reference handed out stays valid until close() deletes the document, so callers should
    // not keep it beyond that.
    auto* document = new EditorDocument(path, host, this);
    m_documents.insert(key, document);
    connect(document, &EditorDocument::changed, this, [this, key, document] {
        // m_dirty is updated before the second signal, so its listeners read the current set. A
        // flip of the unsaved state therefore signals twice: once from setDirty() and once here.
        setDirty(key, document->isDirty());
        Q_EMIT changed();
    });
    setDirty(key, document->isDirty());
    Q_EMIT changed();
    return *document;
}

EditorDocument& EditorRegistry::open(const QString& path)
{
    return document(path, LocalHost::sharedHost());
}

EditorDocument* EditorRegistry::document(const QString& path) const
{
    return find(LocalHost::shared().id(), path);
}

EditorDocument* EditorRegistry::document(const Project& project, const QString& path) const
{
    return find(hostID(project), path);
}

void EditorRegistry::openMissingDocuments(const Project& project)
{
    const std::shared_ptr<ProjectHost> host = ProjectStore::host(project);
    // Checking with find() first leaves open documents alone; document() would also rebind those
    // of a server.
    for (const QString& path : project.editorFiles)
        if (!find(host->id(), path))
            document(path, host);
}

void EditorRegistry::close(const QString& hostID, const QString& path)
{
    // The entry leaves the hash before the document is closed and deleted, so a lookup made
    // meanwhile does not return it. changed() follows even if nothing was open under the key.
    EditorDocument* document = m_documents.take({hostID, path});
    m_dirty.remove({hostID, path});
    if (document) {
        document->close();
        delete document;
    }
    Q_EMIT changed();
}

void EditorRegistry::close(const QString& path)
{
    close(LocalHost::shared().id(), path);
}

void EditorRegistry::closeAll(const Project& project, const std::function<bool(const EditorFileKey&)>& listedElsewhere)
{
    const QString host = hostID(project);
    for (const QString& path : project.editorFiles) {
        const EditorFileKey key {host, path};
        // Without a listedElsewhere function, each open document of the project is closed.
        if (m_documents.contains(key) && !(listedElsewhere && listedElsewhere(key)))
            close(host, path);
    }
}

void EditorRegistry::follow(ProjectStore& store)
{
    connect(&store, &ProjectStore::editorFileReleased, this,
            [this](const QString& hostID, const QString& path) { close(hostID, path); });
    // The store is held weakly; if it is gone, no other project counts as listing the file.
    connect(&store, &ProjectStore::projectClosing, this, [this, store = QPointer(&store)](const Project& closing) {
        closeAll(closing, [&](const EditorFileKey& key) {
            if (!store)
                return false;
            const auto lists = [&](const Project& other) {
                // The closing project is skipped by its id, as its own list would otherwise keep
                // its files open. The host must match too, since the same path on another host is
                // another file.
                return other.id != closing.id && hostID(other) == key.hostID && other.editorFiles.contains(key.path);
            };
            return std::any_of(store->projects().begin(), store->projects().end(), lists) || lists(store->general());
        });
    });
}

QSet<QString> EditorRegistry::dirtyPaths(const QString& hostID) const
{
    QSet<QString> paths;
    for (const EditorFileKey& key : m_dirty)
        if (key.hostID == hostID)
            paths.insert(key.path);
    return paths;
}

void EditorRegistry::setDirty(const EditorFileKey& key, bool dirty)
{
    // Returning early on an unchanged state keeps this signal to real transitions.
    if (m_dirty.contains(key) == dirty)
        return;
    if (dirty)
        m_dirty.insert(key);
    else
        m_dirty.remove(key);
    Q_EMIT changed();
}

QFuture<std::vector<EditorRegistry::SaveFailure>> EditorRegistry::saveAll()
{
    // A document may be closed while its write is running: the weak pointer then turns null, and
    // the copied path still names the failure.
    struct Pending {
        QString path;
        QPointer<EditorDocument> document;
        QFuture<bool> saved;
    };
    auto pending = std::make_shared<std::vector<Pending>>();
    QList<QFuture<bool>> writes;
    for (EditorDocument* document : std::as_const(m_documents)) {
        if (!document->isDirty())
            continue;
        QFuture<bool> saved = document->saveFinished();
        pending->push_back({document->path(), document, saved});
        writes << saved;
    }
    const auto failures = [pending] {
        std::vector<SaveFailure> failed;
        for (const Pending& write : *pending) {
            bool ok = false;
            try {
                // A future without a result, a result of false and an exception all count as a
                // failed save, and the loop goes on to the remaining writes. The result count is
                // checked first because a cancelled future has nothing to fetch.
                ok = write.saved.isValid() && write.saved.resultCount() > 0 && awaitHostResult(write.saved);
            } catch (const std::exception&) {
            }
            if (!ok) {
                QString reason;
                // The save error is preferred, then the load error; if neither is set or the
                // document is gone, the reason stays empty.
                if (write.document)
                    reason = write.document->saveError().value_or(write.document->loadError().value_or(QString()));
                failed.push_back({write.path, reason});
            }
        }
        std::sort(failed.begin(), failed.end(), [](const SaveFailure& a, const SaveFailure& b) { return a.path < b.path; });
        return failed;
    };
    // This also covers having nothing to save: the list is empty, and the answer is ready on
    // return. Otherwise failures() runs on this object's thread after the last write has finished,
    // whether it succeeded or not.
    if (std::all_of(writes.begin(), writes.end(), [](const QFuture<bool>& write) { return write.isFinished(); }))
        return QtFuture::makeReadyFuture(failures());
    return QtFuture::whenAll(writes.begin(), writes.end()).then(this, [failures](const QList<QFuture<bool>>&) {
        return failures();
    });
}

void EditorRegistry::startWatching()
{
    // The timer's existence doubles as the "watching" flag, so a second call does not add another
    // timer.
    if (m_watcher)
        return;
    m_watcher = new QTimer(this);
    m_watcher->setInterval(2000);
    connect(m_watcher, &QTimer::timeout, this, &EditorRegistry::checkForExternalChanges);
    m_watcher->start();
}

void EditorRegistry::checkForExternalChanges()
{
    // values() is a copy, so a document opened during the loop cannot invalidate the iteration; it
    // gets its first check on the next tick.
    for (EditorDocument* document : m_documents.values())
        document->checkForExternalChange();
}

void EditorRegistry::applyAppearanceToAll()
{
    for (EditorDocument* document : m_documents.values())
        document->applyAppearance();
    Q_EMIT appearanceApplied();
}

void EditorRegistry::hostConnectionChanged(const QString& id)
{
    const HostRegistry& hosts = HostRegistry::shared();
    // Other states are ignored, so after a lost connection the documents keep their old host until
    // a live one can replace it.
    if (hosts.states.value(id).kind != HostConnectionState::Kind::connected)
        return;
    const std::shared_ptr<ProjectHost> live = hosts.liveHost(id);
    if (!live)
        return;
    for (EditorDocument* document : m_documents.values())
        if (document->host()->isRemote() && document->hostID() == id)
            document->rebind(live);
}

} // namespace mirovanti
