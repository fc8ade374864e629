#pragma once

// The live terminal sessions of every project, by session id. A session's
// controller (and so its view and program) is made once, on first use, and
// survives every rebuild of the views that show it until the session or its
// project is closed. Lives on the main thread.

#include <QHash>
#include <QObject>
#include <QUuid>
#include <memory>
#include <optional>

namespace mirovanti {

class ProjectStore;
class TerminalController;
struct Project;
struct SessionSpec;

class TerminalRegistry : public QObject {
    Q_OBJECT
public:
    static TerminalRegistry& shared();
    TerminalRegistry();
    ~TerminalRegistry() override;

    // The session's controller: the one made before, else a new one, styled and started.
    TerminalController* controller(const SessionSpec& spec, const Project& project);
    TerminalController* existingController(const QUuid& sessionID) const;
    // Every live terminal, of any project.
    QList<TerminalController*> controllers() const;
    // The project's sessions whose program runs.
    int liveCount(const Project& project) const;
    // Every session whose program runs, of any project.
    int runningCount() const;
    // The running sessions a quit would cut off: all but agent tabs at rest.
    int busyCount() const;
    // Terminates the session and forgets it.
    void close(const QUuid& sessionID);
    // Terminates and forgets every session the project lists.
    void closeAll(const Project& project);
    // At quit: every running program is terminated (nothing waits for it) and every controller forgotten.
    void terminateEverything();
    void applyAppearanceToAll();
    // Restarts the project's running Claude Code sessions under the account.
    void applyClaudeProfile(const std::optional<QUuid>& profileID, const Project& project);

    // Closes sessions and projects as the store closes them, and moves
    // Claude terminals when a project's account changes.
    void follow(ProjectStore& store);

    // A controller's changes reach the registry's observers at most this often.
    static constexpr int changeInterval = 250;

Q_SIGNALS:
    // A controller was added or removed, or one of them changed.
    void changed();
    // Every live terminal re-read its font, theme and background.
    void appearanceChanged();

private:
    struct Entry;
    void forget(const QUuid& sessionID);

    QHash<QUuid, std::shared_ptr<Entry>> m_entries;
};

} // namespace mirovanti
