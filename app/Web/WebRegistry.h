#pragma once

// The live web views of every browser tab, by tab id. A tab's controller is
// made when a browser shows the tab (or an agent drives it) and lives until
// the tab or its project closes. Main thread.

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QUuid>
#include <memory>

class QWebEngineProfile;

namespace mirovanti {

class ProjectStore;
class WebController;
struct BrowserTab;
struct Project;

class WebRegistry : public QObject {
    Q_OBJECT
public:
    static WebRegistry& shared();
    WebRegistry();
    ~WebRegistry() override;

    WebController* existingController(const QUuid& tabID) const;
    // The tab's controller: the one made before, else a new one on the tab's
    // website data (a private tab's forgets everything when the app quits)
    // that loads the tab's address. Given a profile, a new controller's
    // view is built on it and loads nothing.
    WebController* controller(const BrowserTab& tab, QWebEngineProfile* profile = nullptr);
    // When each tab was last shown, for the reaping of idle tabs.
    QHash<QUuid, QDateTime> lastActive;
    // Closes the tab's web view and forgets it.
    void close(const QUuid& tabID);
    // Closes web views as the store closes their tabs and projects.
    void follow(ProjectStore& store);

Q_SIGNALS:
    // A controller was added or removed.
    void changed();

private:
    QWebEngineProfile* privateProfile();

    QHash<QUuid, std::shared_ptr<WebController>> m_controllers;
    std::unique_ptr<QWebEngineProfile> m_privateProfile;
};

} // namespace mirovanti
