#pragma once

// The machine's sleep and wake as logind announces them on the system bus
// (org.freedesktop.login1.Manager.PrepareForSleep). A delay inhibitor is held
// while awake, so the work before a sleep can finish; it is let go once that
// work ends and taken again after the wake. Main thread.

#include <QDBusConnection>
#include <QFuture>
#include <QObject>
#include <functional>

namespace mirovanti {

class SleepWatch : public QObject {
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.freedesktop.login1");
    static inline const QString path = QStringLiteral("/org/freedesktop/login1");
    static inline const QString interface = QStringLiteral("org.freedesktop.login1.Manager");

    explicit SleepWatch(QDBusConnection bus, QObject* parent = nullptr);
    ~SleepWatch() override;

    // Runs before the sleep, under the inhibitor.
    std::function<QFuture<void>()> willSleep = [] { return QtFuture::makeReadyFuture(); };
    std::function<void()> didWake = [] {};

    // Listens and takes the inhibitor; false when the bus cannot be had.
    bool start();
    bool holdsInhibitor() const { return m_inhibitor >= 0; }

private Q_SLOTS:
    void prepareForSleep(bool sleeping);

private:
    void takeInhibitor();
    void releaseInhibitor();

    QDBusConnection m_bus;
    int m_inhibitor = -1;
    quint64 m_sleeps = 0;
};

} // namespace mirovanti
