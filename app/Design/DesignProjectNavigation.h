#pragma once

#include <QDateTime>
#include <QObject>
#include <QUuid>
#include <map>
#include <vector>

namespace mirovanti {

class Defaults;
struct DesignProject;

// What a design browser shows in one scope (an app-level design folder, or
// one Work project's catalog on one host): the list of its designs or one
// opened design, and when each design was last opened there. Kept in the
// user defaults at once on every change. Main thread; a change emits `changed`.
class DesignProjectNavigation : public QObject {
    Q_OBJECT
public:
    enum class Level { projects, project };

    // "designProjectNavigation:" + the directory's standardized path (links not resolved).
    DesignProjectNavigation(const QString& directory, Defaults& defaults, QObject* parent = nullptr);
    // "workDesignNavigation:" + Base64 of the host id + ":" + the Work project id in upper case.
    DesignProjectNavigation(const QString& hostID, const QUuid& workProjectID, Defaults& defaults,
                            QObject* parent = nullptr);

    const QString& key() const { return m_key; }
    Level level() const { return m_level; }
    // Stamps the design as opened now and shows it.
    void open(const QUuid& id, const QDateTime& date);
    void showProjects();
    // Newest first by the last opening here, else by creation; equal dates by
    // the id's upper-case text; stable.
    std::vector<DesignProject> sorted(std::vector<DesignProject> projects) const;

Q_SIGNALS:
    void changed();

private:
    void load();
    void persist();

    Defaults& m_defaults;
    QString m_key;
    Level m_level = Level::projects;
    std::map<QUuid, QDateTime> m_opened;
};

} // namespace mirovanti
