#pragma once

#include <QObject>
#include <QSet>
#include <QUuid>

namespace mirovanti {

// The projects whose meeting is open: their workspace shows the meeting on top.
class MeetPresence : public QObject {
    Q_OBJECT
public:
    static MeetPresence& shared();

    const QSet<QUuid>& open() const { return m_open; }
    bool isOpen(const QUuid& projectID) const { return m_open.contains(projectID); }
    void setOpen(bool open, const QUuid& projectID);

Q_SIGNALS:
    void changed(const QUuid& projectID);

private:
    QSet<QUuid> m_open;
};

} // namespace mirovanti
