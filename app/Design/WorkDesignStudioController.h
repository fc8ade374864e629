#pragma once

#include <QHash>
#include <QUuid>
#include <optional>

namespace mirovanti {

// Each project's design studio state: whether the studio replaces the
// workspace view, and the design it shows.
class WorkDesignStudioController {
public:
    struct Saved {
        bool isOpen = false;
        std::optional<QUuid> selectedID;
        bool operator==(const Saved&) const = default;
    };

    static WorkDesignStudioController& shared();

    Saved state(const QUuid& projectID) const { return m_states.value(projectID); }
    void save(const Saved& saved, const QUuid& projectID) { m_states.insert(projectID, saved); }

private:
    QHash<QUuid, Saved> m_states;
};

} // namespace mirovanti
