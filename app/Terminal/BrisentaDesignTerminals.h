#pragma once

// The canvas projects' design agents: one terminal session per canvas
// project, made and started the first time it is asked for and kept while
// the app runs, in the project's design folder, with the engine and account
// of the code project holding the canvas (Claude with the design tools, the
// reference codebase and the design prompt; Codex or agy under their
// accounts). They are not in the terminal registry, but are restyled as its
// terminals are when the app's appearance is applied. Main thread.

#include "app/Brisenta/BrisentaProjects.h"
#include "app/Models/SessionSpec.h"
#include "core/Agent/AgentProcessPolicy.h"
#include "core/Harness/HarnessProvider.h"

#include <QObject>
#include <QUuid>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

class EngineAvailability;
class TerminalController;

class BrisentaDesignTerminals : public QObject {
    Q_OBJECT
public:
    struct LaunchChoice {
        SessionSpec::Kind kind;
        HarnessProvider provider = HarnessProvider::claude;
        std::optional<QUuid> profileID;
        bool operator==(const LaunchChoice&) const = default;
    };

    static BrisentaDesignTerminals& shared();
    BrisentaDesignTerminals();
    ~BrisentaDesignTerminals() override;

    // The project's session, running or ended; made and styled on first use,
    // and started once its design folder is prepared away from the window's
    // thread.
    TerminalController* controller(const BrisentaProject& project);
    // The session made before; none yet.
    TerminalController* existingController(const QString& projectID) const;

    // The engine, account and session kind for a design agent in the canvas
    // folder; no resolver means the shared one.
    static LaunchChoice launch(const QString& projectPath, EngineAvailability* resolver = nullptr);
    // The first 16 bytes of the SHA-256 of the path's UTF-8, as they are.
    static QUuid projectUUID(const QString& projectPath);

    // At quit: every session's program and the rest of its process group are
    // sent SIGTERM; answers what was signalled, for the caller to kill after
    // its grace. The sessions stay listed.
    std::vector<AgentProcessPolicy::Identity> terminateAll();

private:
    std::map<QString, std::unique_ptr<TerminalController>> m_controllers;
    bool m_quitting = false;
};

} // namespace mirovanti
