#pragma once

#include <QObject>
#include <QString>

namespace mirovanti {

// The self-updater: where it stands with the release feed.
class AppUpdater : public QObject {
    Q_OBJECT
public:
    enum class Phase { idle, checking, upToDate, available, downloading, verifying, readyToRelaunch, failed };

    static AppUpdater& shared();
    // The running program's version.
    static QString currentVersion();

    Phase phase() const { return m_phase; }
    void setPhase(Phase phase);
    // A newer version is on its way: offered, downloading, checked or waiting for a restart.
    bool updateAvailable() const;

Q_SIGNALS:
    void phaseChanged();

private:
    AppUpdater() = default;
    Phase m_phase = Phase::idle;
};

} // namespace mirovanti
