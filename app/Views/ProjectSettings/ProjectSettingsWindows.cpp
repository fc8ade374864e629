/*
 * Holds which project's settings are shown, in one process-wide object: show() and close() change
 * that state and then emit changed() for listeners to read it.
 */
#include "app/Views/ProjectSettings/ProjectSettingsWindows.h"

#include "app/Store/ProjectStore.h"

namespace mirovanti {

ProjectStore* ProjectSettingsWindows::store() const
{
    return m_store;
}

bool ProjectSettingsWindows::isShowing() const
{
    return m_projectID && m_store;
}

ProjectSettingsWindows& ProjectSettingsWindows::shared()
{
    static ProjectSettingsWindows windows;
    return windows;
}

void ProjectSettingsWindows::show(const Project& project, ProjectStore& store, ProjectSettingsSection section)
{
    m_store = &store;
    m_section = section;
    m_projectID = project.id;
    m_presentationID = QUuid::createUuid();
    Q_EMIT changed();
}

void ProjectSettingsWindows::close(const QUuid& projectID)
{
    // An empty m_projectID equals no id, so closing when nothing is shown also stops here without
    // a signal.
    if (m_projectID != projectID)
        return;
    m_projectID.reset();
    m_store = nullptr;
    Q_EMIT changed();
}

} // namespace mirovanti
