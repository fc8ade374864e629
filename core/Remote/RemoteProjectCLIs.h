#pragma once

#include <QObject>
#include <QPointer>

namespace mirovanti {

// Links the project-tools store of this machine to the remote hosts'
// project-tools registry.
class RemoteProjectCLIs {
public:
    static RemoteProjectCLIs& shared();

    // Keeps a weak link to the store (none: the shared project-tools store).
    void install(QObject* store = nullptr) { m_store = store; }

private:
    QPointer<QObject> m_store;
};

} // namespace mirovanti
