#pragma once

#include <QHash>
#include <QObject>
#include <QUuid>
#include <optional>

namespace mirovanti {

// Each project's design studio state: whether the studio replaces the
// workspace view, and the design it shows.
class WorkDesignStudioController : public QObject {
    Q_OBJECT
public:
    struct Saved {
        bool isOpen = false;
        std::optional<QUuid> selectedID;
        bool operator==(const Saved&) const = default;
    };

    static WorkDesignStudioController& shared();

    Saved state(const QUuid& projectID) const { return m_states.value(projectID); }
    // Announces a state that differs from the one held.
    void save(const Saved& saved, const QUuid& projectID);

Q_SIGNALS:
    void changed(const QUuid& projectID);

private:
    QHash<QUuid, Saved> m_states;
};

} // namespace mirovanti
