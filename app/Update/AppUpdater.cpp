#include "app/Update/AppUpdater.h"

namespace mirovanti {

AppUpdater& AppUpdater::shared()
{
    static AppUpdater updater;
    return updater;
}

QString AppUpdater::currentVersion() { return QStringLiteral(MIROVANTI_VERSION); }

void AppUpdater::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
}

bool AppUpdater::updateAvailable() const
{
    switch (m_phase) {
    case Phase::available:
    case Phase::downloading:
    case Phase::verifying:
    case Phase::readyToRelaunch: return true;
    case Phase::idle:
    case Phase::checking:
    case Phase::upToDate:
    case Phase::failed: break;
    }
    return false;
}

} // namespace mirovanti
