#pragma once

#include <QHash>
#include <QObject>
#include <QUuid>
#include <optional>

namespace mirovanti {

class Defaults;

// Each project's design studio state: whether the studio replaces the
// workspace view, and the design it shows. A saved state is also kept in the
// user defaults, so a later run finds the studio as it was left.
class WorkDesignStudioController : public QObject {
    Q_OBJECT
public:
    struct Saved {
        bool isOpen = false;
        std::optional<QUuid> selectedID;
        bool operator==(const Saved&) const = default;
    };

    static WorkDesignStudioController& shared();
    explicit WorkDesignStudioController(Defaults& defaults);

    // The state held for the project, else the one stored in the defaults,
    // else the default state (closed, nothing selected).
    Saved state(const QUuid& projectID) const;
    // Keeps and stores a state that differs from the one held, and announces it.
    void save(const Saved& saved, const QUuid& projectID);

    // "workDesignStudio.<UUID in upper case>".
    static QString defaultsKey(const QUuid& projectID);

Q_SIGNALS:
    void changed(const QUuid& projectID);

private:
    Defaults& m_defaults;
    QHash<QUuid, Saved> m_states;
};

} // namespace mirovanti
