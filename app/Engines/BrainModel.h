#pragma once

#include "core/Harness/ThreadOptions.h"
#include "app/Models/EngineStatus.h"

#include <QMap>
#include <QObject>
#include <QUuid>
#include <functional>
#include <optional>
#include <vector>

namespace mirovanti {

// The role (engine, model, effort) each thread kind of one project runs on,
// the roster a person chooses from and the choice waiting for a region.
// Every change is written through at once. Main thread only.
class BrainModel : public QObject {
    Q_OBJECT
public:
    // How the model reads and writes a project's roles and reaches its
    // conversations; an empty behaviour takes the default bound to the project.
    struct Behaviours {
        std::function<ThreadRole(ThreadKind)> read;
        std::function<void(const ThreadRole&, ThreadKind)> write;
        std::function<bool(HarnessProvider)> enabled;
        std::function<void()> announce;
        std::function<bool()> agyOnly;
        std::function<void(bool)> setAgyOnly;
        // The main conversation's refusal of the role, when it refuses.
        std::function<std::optional<QString>(const ThreadRole&)> applyMainRole;
    };
    // What the default behaviours need of the conversations, the control
    // server and the project store; the shell installs them at launch.
    struct Services {
        std::function<void(const QUuid&)> announceRoster;
        std::function<std::optional<QString>(const ThreadRole&, const QUuid&)> applyMainRole;
        std::function<void(HarnessProvider, bool, const QUuid&)> setAgents;
        std::function<void(const QUuid&)> rewriteToolFolders;
    };
    static Services& services();

    explicit BrainModel(const QUuid& projectID, std::optional<std::vector<ThreadRole>> roles = std::nullopt,
                        Behaviours behaviours = {}, QObject* parent = nullptr);

    const QUuid& projectID() const { return m_projectID; }
    const std::vector<ThreadRole>& roles() const { return m_roles; }
    const QMap<ThreadKind, ThreadRole>& assignments() const { return m_assignments; }
    const std::optional<ThreadRole>& selected() const { return m_selected; }
    void setSelected(const std::optional<ThreadRole>& role);
    const QString& search() const { return m_search; }
    void setSearch(const QString& search);
    const std::optional<HarnessProvider>& filter() const { return m_filter; }
    void setFilter(const std::optional<HarnessProvider>& filter);
    const std::optional<ThreadKind>& hovered() const { return m_hovered; }
    void setHovered(const std::optional<ThreadKind>& kind);
    // Assignments each kind received in this model's life; a missing kind had none.
    const QMap<ThreadKind, int>& tickets() const { return m_tickets; }
    bool agyOnly() const { return m_agyOnly; }
    // Why the main conversation did not follow the last agy-only switch
    // (agy not signed in, say); nothing when it did.
    const std::optional<QString>& mainRoleRefusal() const { return m_mainRoleRefusal; }
    bool isEnabled(HarnessProvider provider) const { return m_behaviours.enabled(provider); }

    ThreadRole role(ThreadKind kind) const;
    // False, changing nothing, when the role's engine is off for the project.
    bool assign(const ThreadRole& role, ThreadKind kind);
    // A drag's text: "mirovanti-role:" and the stored text of a roster role.
    bool accept(const QString& payload, ThreadKind kind);
    // Efforts the role's engine does not offer are ignored.
    void effort(const QString& effort, ThreadKind kind);
    // Same engine and model on some kind; the effort does not count.
    bool isAssigned(const ThreadRole& role) const;
    std::vector<ThreadRole> visibleRoles() const;
    void setEnabled(bool on, HarnessProvider provider);
    void setAgyOnly(bool on);
    void refresh();
    void reset();

    static std::vector<ThreadRole> registry();
    static QString name(const ThreadRole& role);
    static std::optional<QString> effortLabel(const ThreadRole& role);
    static ThreadRole defaultRole(ThreadKind kind);
    // Moves the app-wide roles nobody touched onto the usable chosen engines.
    static void applyInitialEngineSelection(
        const std::vector<HarnessProvider>& selection, const std::vector<EngineStatus>& statuses);

Q_SIGNALS:
    // Any published member changed.
    void changed();

private:
    void readAssignments();

    QUuid m_projectID;
    std::vector<ThreadRole> m_roles;
    QMap<ThreadKind, ThreadRole> m_assignments;
    std::optional<ThreadRole> m_selected;
    QString m_search;
    std::optional<HarnessProvider> m_filter;
    std::optional<ThreadKind> m_hovered;
    QMap<ThreadKind, int> m_tickets;
    bool m_agyOnly = false;
    std::optional<QString> m_mainRoleRefusal;
    Behaviours m_behaviours;
};

} // namespace mirovanti
