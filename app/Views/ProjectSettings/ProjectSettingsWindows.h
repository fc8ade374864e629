#pragma once

#include <QObject>
#include <QUuid>
#include <optional>

namespace mirovanti {

// Which project's settings panel is open, if any.
class ProjectSettingsWindows : public QObject {
    Q_OBJECT
public:
    static ProjectSettingsWindows& shared();

    std::optional<QUuid> projectID() const { return m_projectID; }
    void open(const QUuid& projectID);
    // Closes the panel when it shows that project; otherwise does nothing.
    void close(const QUuid& projectID);

Q_SIGNALS:
    void projectIDChanged();

private:
    ProjectSettingsWindows() = default;
    std::optional<QUuid> m_projectID;
};

} // namespace mirovanti
