#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

namespace mirovanti {

class MeetSession;

// The projects whose meeting is open (their workspace shows the meeting on
// top) and those that have a meeting, from joining until its leave finished.
class MeetPresence : public QObject {
    Q_OBJECT
public:
    static MeetPresence& shared();

    const QSet<QUuid>& open() const { return m_open; }
    bool isOpen(const QUuid& projectID) const { return m_open.contains(projectID); }
    void setOpen(bool open, const QUuid& projectID);

    QSet<QUuid> live() const;
    bool isLive(const QUuid& projectID) const { return m_live.contains(projectID); }
    // The session's project has a meeting: this one.
    void enterLive(const MeetSession& session);
    // After the session's leave; a newer session of the project keeps the mark.
    void leaveLive(const MeetSession& session);

Q_SIGNALS:
    void changed(const QUuid& projectID);

private:
    QSet<QUuid> m_open;
    QHash<QUuid, QPointer<const MeetSession>> m_live;
};

} // namespace mirovanti
