#pragma once

#include <QObject>

class QTimer;

namespace mirovanti {

// The one 1 Hz beat that the running-time labels of thread cards advance
// on. It runs only while a shown label holds it. Main thread.
class ElapsedTicker : public QObject {
    Q_OBJECT
public:
    static ElapsedTicker& shared();

    void hold();
    void release();
    bool isRunning() const;

Q_SIGNALS:
    void tick();

private:
    ElapsedTicker();

    QTimer* m_timer;
    int m_holders = 0;
};

} // namespace mirovanti
