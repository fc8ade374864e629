#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

namespace mirovanti {

// A teammate as presence reports them.
struct PresenceUser {
    QString id;
    QString name;
    bool operator==(const PresenceUser&) const = default;
};

// A project's presence connection to the team service: which teammate has
// taken which task. One per project, kept for the run.
class TeamPresence : public QObject {
    Q_OBJECT
public:
    // The project's connection, made on first use.
    static TeamPresence& presence(const QUuid& projectID);
    // The project's connection when one was made; makes nothing.
    static TeamPresence* existing(const QUuid& projectID);
    // The team service's origin: MIROVANTI_TEAM_ORIGIN when it is an https
    // address or an http one of this machine, otherwise the built-in one, so
    // the bearer token never travels in clear text. Read on every call.
    static QUrl origin();

    // The connection is up; set by the connection as it comes and goes.
    bool isLive() const { return m_live; }
    void setLive(bool live);
    // This user, as the team service knows them.
    const PresenceUser& me() const { return m_me; }
    void setMe(const PresenceUser& user) { m_me = user; }

    // Records the task as taken by this user, or drops it; nothing unless live.
    void task(const QString& taskID, bool doing);
    // Task id to the teammate who has taken it.
    const QHash<QString, PresenceUser>& tasks() const { return m_tasks; }
    // Tells the team that one of this user's threads edits the file (a
    // repository-relative path); nothing unless live, nor for a thread
    // without a kind or a name.
    void claim(const QString& path, const QString& threadID, const QString& threadName, const QString& kind);

Q_SIGNALS:
    void changed();
    // A claim for the connection to send.
    void claimed(const QString& path, const QString& threadID, const QString& threadName, const QString& kind);

private:
    TeamPresence() = default;

    bool m_live = false;
    PresenceUser m_me;
    QHash<QString, PresenceUser> m_tasks;
};

} // namespace mirovanti
