#pragma once

// The live web views of every browser tab, by tab id, each on the website
// data of its tab's browsing profile. A tab's controller is made when a
// browser shows the tab (or an agent drives it) and lives until the tab or its
// project closes, or until the tab has stayed in the background longer than
// the setting allows. Main thread.

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QTimer;
class QWebEngineProfile;

namespace mirovanti {

class BrowserProfiles;
class ProjectStore;
class WebController;
struct BrowserTab;
struct Project;

class WebRegistry : public QObject {
    Q_OBJECT
public:
    static WebRegistry& shared();
    // Over the shared browsing profiles, with website data under
    // "<support>/WebProfiles".
    WebRegistry();
    // Website data of each profile in "<webProfilesFolder>/<profile id>".
    WebRegistry(BrowserProfiles& profiles, const QString& webProfilesFolder);
    ~WebRegistry() override;

    WebController* existingController(const QUuid& tabID) const;
    // The tabs that have a controller now.
    QSet<QUuid> loadedTabs() const;
    // The tab's controller: the one made before, else a new one on the
    // tab's website data that loads the tab's address. Given a profile, a
    // new controller's view is built on it and loads nothing (a pop-up's).
    WebController* controller(const BrowserTab& tab, QWebEngineProfile* profile = nullptr);
    // The website data of a browsing profile (the default one for none or
    // an unknown id), made on first use; one per profile for the run.
    QWebEngineProfile* dataStore(const std::optional<QUuid>& profileID);
    // The one off-the-record website data of every private tab.
    QWebEngineProfile* privateStore();
    // Forgets the private website data once no page uses it, so the next
    // private tab starts with none.
    void dropPrivateStore();

    // When each tab was last created, shown or hidden.
    QHash<QUuid, QDateTime> lastActive;
    void stamp(const QUuid& tabID);
    // Tabs never unloaded as idle (pinned web apps), and tabs with a download in flight.
    QSet<QUuid> protectedTabs;
    QSet<QUuid> downloadingTabs;
    // Records the tab a browser area shows (none when it shows none).
    void setShowing(const std::optional<QUuid>& tabID, const QUuid& surfaceID);
    const QHash<QUuid, QUuid>& showing() const { return m_showing; }

    // Unloads idle background tabs every minute from now on; once.
    void startReaping();
    const QTimer* reaper() const { return m_reaper; }
    // One tick of the reaper.
    void discardIdleTabs();
    // The time idle tabs are counted with, and the minutes of the setting.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };
    std::function<int()> idleMinutes;

    // Closes the tab's web view and forgets it.
    void close(const QUuid& tabID);
    // Closes the web views of every tab of the project.
    void closeAll(const Project& project);
    // Closes web views as the store closes their tabs and projects.
    void follow(ProjectStore& store);
    // Lets every web view and website data go while the application still
    // exists (the engine cannot end them later), and returns once the data is
    // on disk; the shared registry, if made.
    void shutDown();
    static void shutDownShared();

Q_SIGNALS:
    // A controller was added or removed.
    void changed();
    // What a tab's controller publishes changed; at most four times a second per tab.
    void tabChanged(const QUuid& tabID);

private:
    struct Forwarder;
    void forward(const QUuid& tabID);
    void drop(const QUuid& tabID);
    QWebEngineProfile* makeProfile(const QUuid& id);
    void waitUntilWebsiteDataIsClosed() const;
    void retire(const QUuid& profileID);
    void eraseRetired();

    BrowserProfiles& m_profiles;
    QString m_folder;
    QHash<QUuid, std::shared_ptr<WebController>> m_controllers;
    std::map<QUuid, std::unique_ptr<Forwarder>> m_forwarders;
    QHash<QUuid, QUuid> m_showing;
    QTimer* m_reaper = nullptr;
    std::map<QUuid, std::unique_ptr<QWebEngineProfile>> m_stores;
    std::unique_ptr<QWebEngineProfile> m_privateStore;
    // Profiles removed while pages still use them: erased once none does.
    std::map<QUuid, std::unique_ptr<QWebEngineProfile>> m_retired;
};

} // namespace mirovanti
