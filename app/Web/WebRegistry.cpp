#include "app/Web/WebRegistry.h"

#include "app/Models/AppSettings.h"
#include "app/Models/BrowserProfiles.h"
#include "app/Models/BrowserTab.h"
#include "app/Models/Project.h"
#include "app/Store/ProjectStore.h"
#include "app/Web/WebController.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Models/AppPaths.h"
#include "core/System/ProcessTable.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <algorithm>

namespace mirovanti {

// Forwards a controller's changes as the registry's own: the first at once,
// then at most one (the latest) per 250 ms.
struct WebRegistry::Forwarder {
    QTimer timer;
    bool pending = false;
};

namespace {

WebRegistry*& sharedWebRegistry()
{
    static WebRegistry* registry = nullptr;
    return registry;
}

} // namespace

WebRegistry& WebRegistry::shared()
{
    static WebRegistry registry;
    sharedWebRegistry() = &registry;
    return registry;
}

void WebRegistry::shutDownShared()
{
    if (WebRegistry* registry = sharedWebRegistry())
        registry->shutDown();
}

WebRegistry::WebRegistry()
    : WebRegistry(BrowserProfiles::shared(), AppPaths::support(QStringLiteral("WebProfiles"), true))
{
}

WebRegistry::WebRegistry(BrowserProfiles& profiles, const QString& webProfilesFolder)
    : m_profiles(profiles)
    , m_folder(webProfilesFolder)
{
    idleMinutes = [] { return AppSettings::shared().idleTabDiscardMinutes(); };
    connect(&profiles, &BrowserProfiles::profileRemoved, this, &WebRegistry::retire);
    // The website data of profiles no longer listed (removed while a page
    // used them, or by an earlier run) goes at start.
    const QDir folder(m_folder);
    for (const QString& name : supportFolderNames(m_folder, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const auto id = parseUuid(name);
        if (!id || *id == BrowserProfiles::defaultProfileIdentifier || profiles.isKept(*id))
            continue;
        const auto& listed = profiles.profiles();
        if (std::none_of(listed.begin(), listed.end(), [&](const BrowserProfile& p) { return p.id == *id; }))
            QDir(folder.filePath(name)).removeRecursively();
    }
}

WebRegistry::~WebRegistry()
{
    // The shared registry goes with the process's statics, after the quit has ended its pages
    // (shutDownShared), or on an exit that skipped the quit: ending them then would signal
    // application objects already destroyed.
    if (QCoreApplication::instance() && this != sharedWebRegistry()) {
        shutDown();
        return;
    }
    // Too late for the engine to end them cleanly: the process is ending,
    // and they are left to it.
    (void)new auto(std::move(m_controllers));
    (void)new auto(std::move(m_stores));
    (void)new auto(std::move(m_retired));
    (void)m_privateStore.release();
}

void WebRegistry::shutDown()
{
    // Views go before the website data their pages use.
    const bool had = !m_controllers.isEmpty();
    m_forwarders.clear();
    m_controllers.clear();
    m_stores.clear();
    m_retired.clear();
    m_privateStore.reset();
    waitUntilWebsiteDataIsClosed();
    if (had)
        Q_EMIT changed();
}

void WebRegistry::waitUntilWebsiteDataIsClosed() const
{
    // The engine writes a profile's last changes (a cookie set a moment ago: a
    // sign-in) and closes its files on threads of its own once the profile is
    // gone. A process that ends before then loses them; one whose disk hangs
    // still quits.
    const QString folder = QFileInfo(m_folder).canonicalFilePath();
    if (folder.isEmpty())
        return;
    const QString within = folder + QLatin1Char('/');
    const auto holdsOne = [&] {
        const QStringList open = ProcessTable::openFiles(QCoreApplication::applicationPid());
        return std::any_of(open.begin(), open.end(), [&](const QString& path) { return path.startsWith(within); });
    };
    const QDeadlineTimer deadline(std::chrono::seconds(5));
    while (holdsOne() && !deadline.hasExpired())
        QThread::msleep(2);
}

// ---- Website data ----------------------------------------------------------------------

QWebEngineProfile* WebRegistry::makeProfile(const QUuid& id)
{
    const QString path = QDir(m_folder).filePath(uuidText(id));
    makePrivateFolder(m_folder);
    makePrivateFolder(path);
    auto* profile = new QWebEngineProfile(uuidText(id));
    profile->setPersistentStoragePath(path);
    profile->setCachePath(QDir(path).filePath(QStringLiteral("Cache")));
    return profile;
}

namespace {

// A local page can neither read other local files nor send them out.
void confineLocalPages(QWebEngineProfile& profile)
{
    profile.settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    profile.settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
}

} // namespace

QWebEngineProfile* WebRegistry::dataStore(const std::optional<QUuid>& profileID)
{
    const QUuid id = m_profiles.profile(profileID).id;
    std::unique_ptr<QWebEngineProfile>& store = m_stores[id];
    if (!store) {
        store.reset(makeProfile(id));
        confineLocalPages(*store);
    }
    return store.get();
}

QWebEngineProfile* WebRegistry::privateStore()
{
    if (!m_privateStore) {
        m_privateStore = std::make_unique<QWebEngineProfile>();
        confineLocalPages(*m_privateStore);
    }
    return m_privateStore.get();
}

void WebRegistry::dropPrivateStore()
{
    const QWebEngineProfile* store = m_privateStore.get();
    if (store && std::none_of(m_controllers.cbegin(), m_controllers.cend(), [&](const auto& c) {
            return c->profile() == store;
        }))
        m_privateStore.reset();
}

// A profile's website data goes once no page uses it: the engine cannot end
// a profile under a live page.
void WebRegistry::retire(const QUuid& profileID)
{
    if (profileID == BrowserProfiles::defaultProfileIdentifier)
        return;
    if (auto node = m_stores.extract(profileID))
        m_retired[profileID] = std::move(node.mapped());
    else
        m_retired[profileID] = nullptr;
    eraseRetired();
}

void WebRegistry::eraseRetired()
{
    for (auto it = m_retired.begin(); it != m_retired.end();) {
        QWebEngineProfile* store = it->second.get();
        const bool used = store && std::any_of(m_controllers.cbegin(), m_controllers.cend(), [&](const auto& c) {
            return c->profile() == store;
        });
        if (used) {
            ++it;
            continue;
        }
        it->second.reset();
        const QString folder = QDir(m_folder).filePath(uuidText(it->first));
        QDir(folder).removeRecursively();
        // The engine closes a profile's databases after the profile is gone
        // and may write them once more; what is left then goes now or at the
        // next start.
        QTimer::singleShot(2000, this, [folder] { QDir(folder).removeRecursively(); });
        it = m_retired.erase(it);
    }
}

// ---- Controllers -----------------------------------------------------------------------

WebController* WebRegistry::existingController(const QUuid& tabID) const
{
    return m_controllers.value(tabID).get();
}

QSet<QUuid> WebRegistry::loadedTabs() const
{
    const QList<QUuid> ids = m_controllers.keys();
    return QSet<QUuid>(ids.begin(), ids.end());
}

WebController* WebRegistry::controller(const BrowserTab& tab, QWebEngineProfile* profile)
{
    if (WebController* existing = existingController(tab.id))
        return existing;
    QWebEngineProfile* store = profile ? profile : tab.isPrivate ? privateStore() : dataStore(tab.profileID);
    auto controller = std::make_shared<WebController>(tab.id, tab.address, store, tab.isPrivate, profile == nullptr);
    m_controllers.insert(tab.id, controller);
    // A tab with a download in flight is never unloaded as idle.
    controller->onDownloadsRunning = [this, id = tab.id](bool running) {
        if (running)
            downloadingTabs.insert(id);
        else
            downloadingTabs.remove(id);
    };
    stamp(tab.id);
    auto forwarder = std::make_unique<Forwarder>();
    forwarder->timer.setSingleShot(true);
    forwarder->timer.setInterval(250);
    connect(&forwarder->timer, &QTimer::timeout, this, [this, id = tab.id] {
        const auto it = m_forwarders.find(id);
        if (it != m_forwarders.end() && it->second->pending) {
            it->second->pending = false;
            it->second->timer.start();
            Q_EMIT tabChanged(id);
        }
    });
    m_forwarders[tab.id] = std::move(forwarder);
    connect(controller.get(), &WebController::changed, this, [this, id = tab.id] { forward(id); });
    Q_EMIT changed();
    return controller.get();
}

void WebRegistry::forward(const QUuid& tabID)
{
    const auto it = m_forwarders.find(tabID);
    if (it == m_forwarders.end())
        return;
    Forwarder& forwarder = *it->second;
    if (forwarder.timer.isActive()) {
        forwarder.pending = true;
        return;
    }
    forwarder.timer.start();
    Q_EMIT tabChanged(tabID);
}

void WebRegistry::stamp(const QUuid& tabID)
{
    lastActive.insert(tabID, clock());
}

void WebRegistry::setShowing(const std::optional<QUuid>& tabID, const QUuid& surfaceID)
{
    const std::optional<QUuid> before
        = m_showing.contains(surfaceID) ? std::optional(m_showing.value(surfaceID)) : std::nullopt;
    if (tabID)
        m_showing.insert(surfaceID, *tabID);
    else
        m_showing.remove(surfaceID);
    if (before)
        stamp(*before);
    if (tabID)
        stamp(*tabID);
}

// ---- Unloading -------------------------------------------------------------------------

void WebRegistry::startReaping()
{
    if (m_reaper)
        return;
    m_reaper = new QTimer(this);
    m_reaper->setInterval(60 * 1000);
    connect(m_reaper, &QTimer::timeout, this, &WebRegistry::discardIdleTabs);
    m_reaper->start();
}

void WebRegistry::discardIdleTabs()
{
    const int minutes = idleMinutes();
    if (minutes < 1)
        return;
    const QDateTime cutoff = clock().addSecs(-60LL * minutes);
    const QList<QUuid> shown = m_showing.values();
    QList<QUuid> idle;
    for (auto it = m_controllers.cbegin(); it != m_controllers.cend(); ++it) {
        const QUuid& id = it.key();
        const QDateTime active = lastActive.value(id, distantPast());
        if (active < cutoff && !protectedTabs.contains(id) && !downloadingTabs.contains(id) && !shown.contains(id))
            idle.push_back(id);
    }
    for (const QUuid& id : idle)
        drop(id);
    if (!idle.isEmpty()) {
        eraseRetired();
        Q_EMIT changed();
    }
}

// The tab stays in its browser's list; showing it again makes a new controller.
void WebRegistry::drop(const QUuid& tabID)
{
    m_forwarders.erase(tabID);
    lastActive.remove(tabID);
    downloadingTabs.remove(tabID);
    m_controllers.remove(tabID);
}

void WebRegistry::close(const QUuid& tabID)
{
    const bool had = m_controllers.contains(tabID);
    drop(tabID);
    if (had) {
        eraseRetired();
        Q_EMIT changed();
    }
}

void WebRegistry::closeAll(const Project& project)
{
    for (const BrowserTab& tab : project.browserTabs)
        close(tab.id);
}

void WebRegistry::follow(ProjectStore& store)
{
    connect(&store, &ProjectStore::browserTabClosing, this, &WebRegistry::close);
    connect(&store, &ProjectStore::projectClosing, this, &WebRegistry::closeAll);
}

} // namespace mirovanti
