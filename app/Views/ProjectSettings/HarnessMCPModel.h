#pragma once

#include "core/Agent/EngineMCPServers.h"
#include "app/Models/Project.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>

namespace mirovanti {

class HarnessSession;

// The MCP servers of one project's engine account, behind the MCP page of
// the project settings: listing and status checks, adding, removing and
// switching servers off, and signing in a server through the project's live
// Claude session. Failures become one sentence in `error`. Main thread only.
class HarnessMCPModel : public QObject {
    Q_OBJECT
public:
    using Server = ClaudeMCPServers::Server;
    using Status = ClaudeMCPServers::Status;

    HarnessMCPModel(Project project, HarnessSession* session, std::shared_ptr<EngineMCPAdapter> adapter,
                    QObject* parent = nullptr);

    // ---- Published state (each change is announced by `changed`) ----------------
    std::vector<Server> servers;
    QHash<QString, Status> statuses;
    QSet<QString> disabled;
    std::vector<Server> importable;
    bool isChecking = false;
    bool hasListing = false;
    bool isWorking = false;
    std::optional<QString> error;
    bool didChange = false;
    std::optional<QString> authorizing;
    std::optional<QUrl> authorizationURL;
    bool callbackExpected = false;
    std::optional<QString> authorizationOffer;

    // The project's live session the sign-in runs through; may go away at any time.
    QPointer<HarnessSession> session;
    // Opens a sign-in page in the browser; false when it could not.
    std::function<bool(const QUrl&)> openURL;
    // The wait before each poll of a sign-in watch.
    std::chrono::milliseconds watchInterval {2000};

    // The servers that are not the app's own, shadowing ones included.
    std::vector<Server> personal() const;
    // The app's own: the browser entry it registers, or an entry under one of its names that starts it.
    static bool isOwn(const Server& server);
    // The person's server under one of the app's own names: sessions load the app's in its place.
    static bool shadowsOwn(const Server& server);
    const EngineMCPAdapter& adapter() const { return *m_adapter; }
    const Project& project() const { return m_project; }

    void reload(bool recheck);
    QFuture<void> checkStatuses();
    QFuture<bool> add(const Server& server);
    QFuture<void> remove(const Server& server);
    void toggle(const QString& name);

    // ---- Signing a server in ----------------------------------------------------------
    bool canAuthorizeLive() const;
    std::optional<QString> authorizationCommand(const QString& name) const;
    QFuture<void> authorize(const QString& name);
    QFuture<void> submitCallback(const QString& text);
    QFuture<void> reconnect();
    QFuture<void> watchAuthorization();
    void endAuthorization();

    // One pair a line, split at the first separator, both sides trimmed of blanks.
    static QMap<QString, QString> parsePairs(const QString& text, QChar separator);
    // A sign-in page may open only over https, or http to this machine.
    static bool isSafeSignInPage(const QUrl& url);

Q_SIGNALS:
    void changed();

private:
    QString cacheKey() const;
    QFuture<bool> perform(const QStringList& arguments, bool recheck);
    void writeDisabled(QSet<QString> names);
    void merge(const QHash<QString, Status>& fresh);
    bool isConnected(const QString& name) const;
    void watchStep(QString name, int remaining, std::shared_ptr<QPromise<void>> done);

    Project m_project;
    std::shared_ptr<EngineMCPAdapter> m_adapter;
    int m_checkGeneration = 0;
};

} // namespace mirovanti
