#pragma once

// A team project's live presence connection to the team service: a
// websocket on which the app announces the files its threads edit and the
// tasks the person is doing, and learns the same of teammates on the same
// repository, with hand-off notices and the service's refusal of writes.
// One per project, made by `presence` and kept until `forget`.

#include "app/Team/PresenceEvent.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <optional>

class QWebSocket;

namespace mirovanti {

class TeamPresence : public QObject {
    Q_OBJECT
public:
    // What presence needs of the layers above it, installed at launch.
    // Until then there is no token, so no project has a presence.
    struct Hooks {
        // The bearer token of the signed-in account.
        std::function<std::optional<QString>()> token;
        // Whether one of this app's conversations still works on its claims.
        std::function<bool(const QUuid& conversation)> isAlive;
        // Tells the project's local threads of a teammate's new claim.
        std::function<void(const QString& path, const RemoteClaim& claim, const QUuid& projectID)> remoteClaim;
    };
    static Hooks& hooks();
    // Starts a presence timer (reconnection or heartbeat) for its wait;
    // tests put another here to see the waits and skip them.
    static std::function<void(QTimer& timer, int ms)>& startTimer();

    // The project's connection, made (and connected) when needed; none
    // without a team or a token, and a former one is then forgotten.
    static TeamPresence* presence(const QUuid& projectID, const QString& projectPath, const QString& teamID);
    // The account's token changed: every project asked for since is made,
    // replaced or forgotten as `presence` would now.
    static void tokenChanged();
    // The registered connection; makes nothing.
    static TeamPresence* existing(const QUuid& projectID);
    // Unregisters and closes the project's connection.
    static void forget(const QUuid& projectID);
    // This installation's id, made once and kept in the user defaults.
    static QString clientID();
    // The team service's origin: MIROVANTI_TEAM_ORIGIN when it is an https
    // address or an http one of this machine, otherwise the built-in one, so
    // the bearer token never travels in clear text. Read on every call.
    static QUrl origin();

    ~TeamPresence() override;

    const QUuid& projectID() const { return m_projectID; }
    const QString& projectPath() const { return m_projectPath; }
    const QString& teamID() const { return m_teamID; }
    const std::optional<QString>& repo() const { return m_repo; }
    // Teammates holding a claim or doing a task, once each, by name then id.
    const QList<PresenceUser>& members() const { return m_members; }
    // Teammates' claims by repository-relative path.
    const QHash<QString, RemoteClaim>& claims() const { return m_claims; }
    // Task id to the teammate doing it.
    const QHash<QString, PresenceUser>& tasks() const { return m_tasks; }
    // False for good once the service refused this user's writes.
    bool canWrite() const { return m_canWrite; }
    // Hand-off notices received, oldest first, the newest 200.
    const QStringList& pendingHandoffIDs() const { return m_handoffIDs; }
    // The wait before the next reconnection.
    int retryDelaySeconds() const { return m_retryDelay; }

    // The socket's address; none until the repository id is known.
    std::optional<QUrl> presenceURL() const;
    // Opens the socket unless one is open or the object is closed.
    void connect();
    // Releases every claim and task this app announced, then closes for good.
    void close();

    // One of this app's conversations edits the file (a repository-relative
    // path); nothing for a conversation without a kind or a name.
    void claim(const QString& path, const QUuid& conversation, const QString& name, const QString& kind);
    // The person starts or stops doing a task.
    void task(const QString& taskID, bool doing);
    // Releases claims of conversations that ended; with `resend`, announces
    // the live ones again.
    void refreshClaims(bool resend);
    // Applies one message from the service.
    void handle(const QString& text);

Q_SIGNALS:
    void changed();

private:
    TeamPresence(const QUuid& projectID, const QString& projectPath, const QString& teamID, const QString& token);

    struct OwnClaim {
        QUuid conversation;
        PresenceEvent::Thread thread;
    };

    std::optional<RemoteClaim> store(const PresenceEvent& event);
    void send(const PresenceEvent& event);
    void sendClaim(const QString& path, const PresenceEvent::Thread& thread);
    void sendRelease(const QString& path);
    void dropped();
    void closeSocket(int code);
    void updateMembers();

    QUuid m_projectID;
    QString m_projectPath;
    QString m_teamID;
    QString m_token;
    QString m_client;
    QUrl m_origin;
    std::optional<QString> m_repo;
    QList<PresenceUser> m_members;
    QHash<QString, RemoteClaim> m_claims;
    QHash<QString, PresenceUser> m_tasks;
    bool m_canWrite = true;
    QStringList m_handoffIDs;
    QHash<QString, OwnClaim> m_sent;
    QStringList m_sentOrder; // the paths of m_sent, first claimed first
    QSet<QString> m_taken;
    QPointer<QWebSocket> m_socket;
    QTimer m_handshake;
    QTimer m_reconnect;
    QTimer m_heartbeat;
    int m_retryDelay = 2;
    bool m_beating = false; // the heartbeat runs from the first connection on
    bool m_closed = false;
};

} // namespace mirovanti
