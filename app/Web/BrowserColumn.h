#pragma once

#include <QObject>
#include <QSet>
#include <QUuid>

namespace mirovanti {

// Which workspaces have the browser column open beside them. Main thread.
class BrowserColumn : public QObject {
    Q_OBJECT
public:
    static BrowserColumn& shared();
    bool isOpen(const QUuid& workspaceID) const { return m_open.contains(workspaceID); }
    void toggle(const QUuid& workspaceID);

Q_SIGNALS:
    void changed(const QUuid& workspaceID);

private:
    QSet<QUuid> m_open;
};

} // namespace mirovanti
