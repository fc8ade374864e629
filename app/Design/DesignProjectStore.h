#pragma once

#include "app/Design/DesignMigration.h"
#include "core/Design/WorkDesignContext.h"

#include <QFuture>
#include <QObject>
#include <optional>
#include <vector>

namespace mirovanti {

// The designs of one Work project's catalog as the design panel and studio
// see them: the list in the catalog's order, the selected design, and the
// context of a listed design. Main thread; a change of the list or the
// selection emits `changed`.
class DesignProjectStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Reads the catalog again; fails with the catalog's error.
    virtual QFuture<void> reload() = 0;
    virtual std::vector<DesignProject> projects() const = 0;
    virtual std::optional<QUuid> selectedID() const = 0;
    // None for a design the catalog does not list.
    virtual std::optional<WorkDesignContext> context(const QUuid& designID) const = 0;

Q_SIGNALS:
    void changed();
};

} // namespace mirovanti
