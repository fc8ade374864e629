#pragma once

#include <QObject>

namespace mirovanti {

// The change signal every list of conversations observes: raised whenever
// something such a list shows changes (busy state, titles, the registry).
class HarnessThreads : public QObject {
    Q_OBJECT
public:
    static HarnessThreads& shared();

    int revision() const { return m_revision; }
    void bump();

Q_SIGNALS:
    void revisionChanged(int revision);

private:
    int m_revision = 0;
};

} // namespace mirovanti
