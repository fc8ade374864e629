#pragma once

#include <QDateTime>
#include <QObject>
#include <QUuid>
#include <map>

namespace mirovanti {

class Defaults;

// Whether a design scope's browser shows its projects or an opened design,
// and when each design was last opened there, kept in the user defaults so
// the browser comes back as it was left. Main thread; every change emits
// `changed` and is written at once.
class DesignProjectNavigation : public QObject {
    Q_OBJECT
public:
    enum class Level { projects, project };
    struct Saved {
        Level level = Level::projects;
        std::map<QUuid, QDateTime> opened;
        bool operator==(const Saved&) const = default;
    };

    // An app-level store's folder: "designProjectNavigation:<standardized path>".
    DesignProjectNavigation(const QString& directory, Defaults& defaults, QObject* parent = nullptr);
    // A Work project's catalog: "workDesignNavigation:<Base64 of the host id>:<project UUID>".
    DesignProjectNavigation(const QString& hostID, const QUuid& workProjectID, Defaults& defaults,
                            QObject* parent = nullptr);

    const QString& key() const { return m_key; }
    const Saved& saved() const { return m_saved; }
    Level level() const { return m_saved.level; }
    // Records the date, shows the project level and persists.
    void open(const QUuid& id, const QDateTime& date);
    // Shows the projects level and persists; the dates stay.
    void showProjects();

Q_SIGNALS:
    void changed();

private:
    void load();
    void persist();

    Defaults& m_defaults;
    QString m_key;
    Saved m_saved;
};

} // namespace mirovanti
