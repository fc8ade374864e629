#include "app/Views/ProjectSettings/ProjectSettingsWindows.h"

namespace mirovanti {

ProjectSettingsWindows& ProjectSettingsWindows::shared()
{
    static ProjectSettingsWindows windows;
    return windows;
}

void ProjectSettingsWindows::open(const QUuid& projectID)
{
    if (m_projectID == projectID)
        return;
    m_projectID = projectID;
    Q_EMIT projectIDChanged();
}

void ProjectSettingsWindows::close(const QUuid& projectID)
{
    if (m_projectID != projectID)
        return;
    m_projectID.reset();
    Q_EMIT projectIDChanged();
}

} // namespace mirovanti
