#pragma once

#include <QDateTime>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QUuid>
#include <functional>
#include <optional>

namespace mirovanti {

class Defaults;
class ProjectStore;

// When each project was last worked on: every new selection of a project
// store is stamped and saved at once in "notchSwitcherWorkRecency" (project
// ids in upper case to times). Entries stay, also for projects that are gone.
class WorkRecency {
public:
    static WorkRecency& shared();
    explicit WorkRecency(Defaults& defaults, std::function<QDateTime()> now = &QDateTime::currentDateTimeUtc);
    ~WorkRecency();

    // Records this store's selection from now on, the current one at once;
    // the same store again changes nothing. A selection cleared and made
    // again of the same project is not stamped again.
    void watch(ProjectStore& store);
    // The sort key of a project: the far future for the selected one, else
    // its stamp, else the far past.
    QDateTime rank(const QUuid& id, const std::optional<QUuid>& selected) const;
    const QHash<QUuid, QDateTime>& stamps() const { return m_stamps; }

private:
    void note(const QUuid& id);

    Defaults& m_defaults;
    std::function<QDateTime()> m_now;
    QHash<QUuid, QDateTime> m_stamps;
    QPointer<ProjectStore> m_watched;
    QMetaObject::Connection m_selection;
    std::optional<QUuid> m_lastSelected;
};

} // namespace mirovanti
