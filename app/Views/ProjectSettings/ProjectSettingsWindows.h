#pragma once

#include "app/Views/ProjectSettings/ProjectSettingsSection.h"

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <optional>

namespace mirovanti {

class ProjectStore;
struct Project;

// The one way any part of the program shows a project's settings: which
// project, from which store, at which page. The settings are a panel over
// the main window (ProjectSettingsOverlay); at most one project's at a time.
class ProjectSettingsWindows : public QObject {
    Q_OBJECT
public:
    static ProjectSettingsWindows& shared();

    // The project shown; none while nothing is.
    std::optional<QUuid> projectID() const { return m_projectID; }
    ProjectStore* store() const;
    // The page the current or next presentation opens at.
    ProjectSettingsSection section() const { return m_section; }
    // A new identity makes a fresh settings view.
    QUuid presentationID() const { return m_presentationID; }
    bool isShowing() const;

    // Shows the project at the page, always as a fresh presentation: it
    // replaces whatever is shown, the same project included.
    void show(const Project& project, ProjectStore& store, ProjectSettingsSection section);
    // Ends the presentation when it shows that project; otherwise does nothing.
    // The section and the presentation's identity stay.
    void close(const QUuid& projectID);

Q_SIGNALS:
    void changed();

private:
    ProjectSettingsWindows() = default;

    std::optional<QUuid> m_projectID;
    QPointer<ProjectStore> m_store;
    ProjectSettingsSection m_section = ProjectSettingsSection::general;
    QUuid m_presentationID = QUuid::createUuid();
};

} // namespace mirovanti
