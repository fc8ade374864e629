/*
 * Keeps one design session per canvas project, keyed by project ID, and ends them together at
 * quit. controller() answers the kept session or makes one: launch() picks engine and account, the
 * session is styled and stored, and its design folder is prepared in the background before the
 * session starts there. m_quitting links the two ends, since a folder that becomes ready after
 * terminateAll() must not start a program. Sessions stay in the map after they end.
 */
#include "app/Terminal/BrisentaDesignTerminals.h"

#include "app/Engines/EngineAvailability.h"
#include "app/Models/AppSettings.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Terminal/TerminalController.h"
#include "core/Brisenta/BrisentaDesign.h"
#include "core/Foundation/Error.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Foundation/ShellQuote.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "core/Tasks/ProjectDirectory.h"

#include <QCryptographicHash>
#include <csignal>

namespace mirovanti {

BrisentaDesignTerminals& BrisentaDesignTerminals::shared()
{
    // Created on first use and not deleted, so the destructor does not run for this instance; its
    // sessions are ended through terminateAll().
    static auto* terminals = new BrisentaDesignTerminals;
    return *terminals;
}

BrisentaDesignTerminals::BrisentaDesignTerminals()
{
    // Restyled with the workspace terminals when the app's appearance is applied.
    connect(&AppSettings::shared(), &AppSettings::appearanceApplied, this, [this] {
        for (const auto& [id, controller] : m_controllers)
            controller->applyAppearance();
    });
}

BrisentaDesignTerminals::~BrisentaDesignTerminals()
{
    for (const auto& [id, controller] : m_controllers)
        controller->terminate();
}

TerminalController* BrisentaDesignTerminals::existingController(const QString& projectID) const
{
    const auto found = m_controllers.find(projectID);
    return found == m_controllers.end() ? nullptr : found->second.get();
}

TerminalController* BrisentaDesignTerminals::controller(const BrisentaProject& project)
{
    // A session that has ended is answered too and is not started again here.
    if (TerminalController* existing = existingController(project.id))
        return existing;
    const LaunchChoice choice = launch(project.path);
    // Named from the host's quick answers until the folder is prepared.
    const QString named = ProjectDirectory::child(ProjectDirectory::peek(project.path, LocalHost::shared()),
                                                  QStringLiteral("design"));
    auto made = std::make_unique<TerminalController>(QUuid::createUuid(), projectUUID(project.path), choice.kind,
                                                     named, std::nullopt, SessionRole::design, choice.provider,
                                                     choice.profileID, std::nullopt);
    made->applyAppearance();
    // Taken before the move below empties the unique_ptr; the map then owns the session.
    TerminalController* controller = made.get();
    m_controllers.emplace(project.id, std::move(made));
    // The design folder is prepared on the host layer's pool, and the session starts in it once it is.
    const auto prepare = [root = project.path](HostFiles& files) {
        BrisentaDesign::migrate(root, files);
        const QString folder = BrisentaDesign::madeDesignDir(root, files);
        BrisentaDesign::seedGuide(root, files);
        return folder;
    };
    // The caller gets the controller before the folder is ready. The directory has to be set
    // before start(), which reads it for the launch.
    receivedBy(controller, withHostFiles(LocalHost::sharedHost(), project.path, prepare))
        .then(controller, [this, controller](const QString& folder) {
            controller->setWorkingDirectory(folder);
            if (!m_quitting)
                controller->start();
        });
    return controller;
}

BrisentaDesignTerminals::LaunchChoice BrisentaDesignTerminals::launch(const QString& projectPath,
                                                                     EngineAvailability* resolver)
{
    std::optional<QUuid> codeProject;
    QMap<HarnessProvider, QUuid> profiles;
    if (const ProjectStore* store = ProjectStore::current()) {
        // The first match in the store's order wins. With a project at /work/app, the canvas
        // /work/app/design matches and /work/application does not.
        for (const Project& project : store->projects()) {
            // Inside the project's folder, not merely beginning with its letters.
            if (projectPath != project.path && !projectPath.startsWith(project.path + QLatin1Char('/')))
                continue;
            codeProject = project.id;
            profiles = project.profiles();
            break;
        }
    }
    EngineAvailability& availability = resolver ? *resolver : EngineAvailability::shared();
    const EngineAvailability::Resolution resolution
        = availability.resolve(std::nullopt, std::nullopt, codeProject, profiles, true, true, false);
    // Without an engine the session just prints the reason. The message is an argument to printf's
    // %s, so a percent sign in it is printed as it stands.
    if (!resolution.selection) {
        const QString message
            = resolution.message().value_or(QStringLiteral("No engine is available for the design agent."));
        return {SessionSpec::Kind::command(QStringLiteral("printf '%s\\n' ") + shellQuoted(message)),
                HarnessProvider::claude, std::nullopt};
    }
    const HarnessProvider provider = resolution.selection->role.provider;
    // The kind is claude() for whichever engine was chosen, and the provider tells them apart; an
    // account goes along only for engines other than Claude.
    return {SessionSpec::Kind::claude(), provider,
            provider == HarnessProvider::claude ? std::nullopt : resolution.selection->profileID};
}

QUuid BrisentaDesignTerminals::projectUUID(const QString& projectPath)
{
    // fromRfc4122 needs 16 bytes and the hash has 32, hence the cut. The same path gives the same
    // ID in each run, while another spelling of it, such as a trailing slash, gives a different
    // one.
    return QUuid::fromRfc4122(QCryptographicHash::hash(projectPath.toUtf8(), QCryptographicHash::Sha256).left(16));
}

std::vector<AgentProcessPolicy::Identity> BrisentaDesignTerminals::terminateAll()
{
    // A folder prepared after this starts nothing.
    m_quitting = true;
    std::vector<AgentProcessPolicy::Identity> signalled;
    for (const auto& [id, controller] : m_controllers) {
        // Without a process the pid is not above 0 and there is no group to look up.
        const qint32 pid = controller->termView()->processID();
        // Read before the shell goes: its group and children stay findable only while it leads them.
        const std::vector<AgentProcessPolicy::Identity> group
            = pid > 0 ? AgentProcessPolicy::tree(pid, true) : std::vector<AgentProcessPolicy::Identity> {};
        controller->terminate();
        for (const AgentProcessPolicy::Identity& identity : group)
            identity.signal(SIGTERM);
        signalled.insert(signalled.end(), group.begin(), group.end());
    }
    return signalled;
}

} // namespace mirovanti
