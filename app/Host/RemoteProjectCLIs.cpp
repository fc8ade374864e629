#include "app/Host/RemoteProjectCLIs.h"

#include "core/CLI/HostdCLIMessages.h"
#include "core/CLI/ProjectCLIEnvironment.h"
#include "core/Foundation/ArgumentSplit.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Foundation/ShellQuote.h"
#include "core/Host/HostError.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/HostdClient.h"
#include "app/Host/RemoteHost.h"
#include "app/Host/SSHConnection.h"

#include <algorithm>

namespace mirovanti {

namespace env = ProjectCLIEnvironment;

namespace {

template <typename T>
QFuture<T> cliFailure(const QString& message)
{
    return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(HostError::transport(message)));
}

} // namespace

RemoteProjectCLIs& RemoteProjectCLIs::shared()
{
    static RemoteProjectCLIs remote;
    return remote;
}

RemoteProjectCLIs::RemoteProjectCLIs(QObject* parent)
    : QObject(parent)
{
    client = [](const QString& hostID) -> std::shared_ptr<HostdClient> {
        const auto live = std::dynamic_pointer_cast<RemoteHost>(HostRegistry::shared().liveHost(hostID));
        return live ? live->client() : nullptr;
    };
}

std::optional<Project> RemoteProjectCLIs::project(const QUuid& projectID) const
{
    return m_store.project ? m_store.project(projectID) : std::nullopt;
}

std::vector<ProjectCLIRecord> RemoteProjectCLIs::records(const QUuid& projectID) const
{
    const std::optional<Project> found = project(projectID);
    return found ? found->clis : std::vector<ProjectCLIRecord> {};
}

QString RemoteProjectCLIs::cliRoot(const QString& home, const QUuid& projectID)
{
    return home + QStringLiteral("/cli/") + uuidText(projectID);
}

QFuture<std::shared_ptr<HostdClient>> RemoteProjectCLIs::connection(const QUuid& projectID)
{
    const std::optional<Project> found = project(projectID);
    const std::shared_ptr<HostdClient> daemon = found && found->hostID && client ? client(*found->hostID) : nullptr;
    if (!daemon)
        return cliFailure<std::shared_ptr<HostdClient>>(QStringLiteral("Server is offline"));
    return receivedBy(this, daemon->info()).then(this, [this, projectID, daemon](const HostdInfo& info) {
        const bool able = info.capabilities && info.capabilities->contains(capability);
        if (m_store.setHostNeedsUpdate)
            m_store.setHostNeedsUpdate(projectID, !able);
        if (!able)
            throw HostError::transport(QStringLiteral("Needs hostd update"));
        m_homes.insert(projectID, info.host.home);
        return daemon;
    });
}

QFuture<void> RemoteProjectCLIs::pending(const QUuid& projectID)
{
    const std::shared_ptr<Queued> last = m_pending.value(projectID);
    return last && !last->ended ? last->waiters.wait() : QtFuture::makeReadyFuture();
}

QFuture<bool> RemoteProjectCLIs::enqueue(const QUuid& projectID, Action action)
{
    QFuture<void> previous = pending(projectID);
    const auto queued = std::make_shared<Queued>();
    m_pending.insert(projectID, queued);
    const auto end = [queued] {
        queued->ended = true;
        queued->waiters.finish();
    };
    return previous
        .then(this,
              [this, projectID, action] {
                  return connection(projectID)
                      .then(this,
                            [this, action](const std::shared_ptr<HostdClient>& daemon) {
                                // The request keeps its client until it has ended.
                                return receivedBy(this, action(*daemon)).then([daemon] {});
                            })
                      .unwrap();
              })
        .unwrap()
        .then(this,
              [this, projectID, end] {
                  end();
                  if (m_store.refresh)
                      m_store.refresh(projectID);
                  return true;
              })
        .onFailed(this, [this, projectID, end](const std::exception& error) {
            end();
            if (m_store.setError)
                m_store.setError(projectID, QString::fromUtf8(error.what()));
            return false;
        })
        // Whatever else failed, the actions behind this one still run.
        .onFailed(this, [end] {
            end();
            return false;
        });
}

QFuture<RemoteProjectCLIs::Statuses> RemoteProjectCLIs::status(const QUuid& projectID)
{
    return pending(projectID)
        .then(this,
              [this, projectID] {
                  return connection(projectID)
                      .then(this,
                            [this, projectID](const std::shared_ptr<HostdClient>& daemon) {
                                return receivedBy(this, daemon->setProjectCLIs(projectID, records(projectID)))
                                    .then(this, [projectID, daemon] { return daemon->projectCLIStatus(projectID); })
                                    .unwrap();
                            })
                      .unwrap();
              })
        .unwrap();
}

void RemoteProjectCLIs::recordsChanged(const QUuid& projectID, const std::vector<ProjectCLIRecord>& records)
{
    const std::optional<Project> found = project(projectID);
    if (!found || !found->hostID)
        return;
    enqueue(projectID, [projectID, records](HostdClient& daemon) { return daemon.setProjectCLIs(projectID, records); });
}

bool RemoteProjectCLIs::token(const QString& token, const QString& cliID, const QUuid& projectID)
{
    const std::optional<QString> sendable = HostdCLIToken::sendable(token);
    if (!sendable)
        return false;
    enqueue(projectID, [projectID, cliID, value = *sendable](HostdClient& daemon) {
        return daemon.projectCLIToken(projectID, cliID, value);
    });
    return true;
}

QFuture<bool> RemoteProjectCLIs::action(const QString& action, const QString& cliID, const QUuid& projectID)
{
    return enqueue(projectID, [projectID, cliID, action](HostdClient& daemon) {
        return daemon.projectCLIAction(projectID, cliID, action);
    });
}

RemoteProjectCLIs::Launch RemoteProjectCLIs::signInLaunch(const QString& cliID, const QUuid& projectID) const
{
    const std::optional<Project> found = project(projectID);
    if (!found || !found->hostID)
        return {};
    const auto tool = std::find_if(found->clis.cbegin(), found->clis.cend(),
                                   [&](const ProjectCLIRecord& record) { return record.id == cliID; });
    if (tool == found->clis.cend())
        return {};
    const HostRecord* host = HostRegistry::shared().host(*found->hostID);
    const auto home = m_homes.constFind(projectID);
    if (!host || home == m_homes.cend() || SSHConnection::destinationProblem(*host)
        || (m_store.hostNeedsUpdate && m_store.hostNeedsUpdate(projectID)))
        return {};
    QStringList argv;
    if (tool->custom) {
        argv = splitArguments(tool->custom->signInCommand);
    } else if (const CLICatalogEntry* entry = CLICatalog::entry(cliID)) {
        const QString folder = cliRoot(*home, projectID) + QLatin1Char('/') + cliID;
        for (QString argument : entry->signInCommand())
            argv << argument.replace(QStringLiteral("<cliDir>"), folder);
    }
    if (argv.isEmpty())
        return {};
    QStringList arguments = SSHConnection::baseArguments(*host, SSHConnection::controlSocketPath(host->id));
    arguments << QStringLiteral("-t") << QStringLiteral("--") << SSHConnection::target(*host)
              << signInLine(argv, *tool, found->clis, *home, projectID, found->path);
    return {QStringLiteral("/usr/bin/ssh"), arguments, processEnvironment()};
}

QString RemoteProjectCLIs::signInLine(const QStringList& argv, const ProjectCLIRecord& record,
                                      const std::vector<ProjectCLIRecord>& records, const QString& home,
                                      const QUuid& projectID, const QString& path)
{
    QString line = QStringLiteral("cd ") + remoteShellPath(path) + QStringLiteral(" && { ")
        + env::shellScript({}, records, cliRoot(home, projectID), {}, false);
    for (const QString& name : record.isolation().tokenVariables())
        line += QStringLiteral("unset ") + name + QLatin1Char('\n');
    line += QStringLiteral("export PATH=")
        + shellQuoted(home + QStringLiteral("/.local/bin:") + home + QStringLiteral("/.npm-global/bin:") + home
                      + QStringLiteral("/.local/node/bin:"))
        + QStringLiteral("\"$PATH\"; exec env");
    for (const QString& argument : argv)
        line += QLatin1Char(' ') + shellQuoted(argument);
    return line + QStringLiteral("; }");
}

QFuture<RemoteProjectCLIs::TerminalEnvironment> RemoteProjectCLIs::terminalEnvironment(const QUuid& projectID)
{
    const std::vector<ProjectCLIRecord> tools = records(projectID);
    if (tools.empty())
        return QtFuture::makeReadyFuture(TerminalEnvironment {});
    return pending(projectID)
        .then(this,
              [this, projectID, tools] {
                  return connection(projectID)
                      .then(this,
                            [this, projectID, tools](const std::shared_ptr<HostdClient>& daemon) {
                                return receivedBy(this, daemon->setProjectCLIs(projectID, tools))
                                    .then([this, projectID, daemon] {
                                        return receivedBy(this, daemon->projectCLIEnvironmentFile(projectID, false));
                                    })
                                    .unwrap();
                            })
                      .unwrap();
              })
        .unwrap()
        .then(this,
              [](const HostdCLIEnvironmentFile& file) {
                  return TerminalEnvironment {TerminalEnvironment::Kind::file, file.path};
              })
        .onFailed(this, [this, projectID, tools] {
            const auto home = m_homes.constFind(projectID);
            return TerminalEnvironment {TerminalEnvironment::Kind::script,
                                        secretFreeScript(tools,
                                                         home == m_homes.cend() ? std::nullopt : std::optional(*home),
                                                         projectID)};
        });
}

QString RemoteProjectCLIs::secretFreeScript(const std::vector<ProjectCLIRecord>& records,
                                            const std::optional<QString>& home, const QUuid& projectID)
{
    if (home)
        return env::shellScript({}, records, cliRoot(*home, projectID), {}, false);
    std::vector<ProjectCLIRecord> kept;
    for (const ProjectCLIRecord& record : records)
        if (env::validID(record.id) && !record.isolation().unsupportedReason)
            kept.push_back(record);
    QStringList tokens;
    for (const ProjectCLIRecord& record : kept)
        tokens << record.isolation().tokenVariables();
    tokens.removeDuplicates();
    QStringList cleared;
    for (const QString& name : env::credentialKeys(kept))
        if (!name.endsWith(QLatin1Char('*')) && !tokens.contains(name))
            cleared << name;
    cleared.sort();
    tokens.sort();
    QString script;
    for (const QString& name : cleared)
        script += QStringLiteral("unset ") + name + QLatin1Char('\n');
    for (const QString& name : tokens)
        script += QStringLiteral("export ") + name + QLatin1Char('=') + shellQuoted(env::signedOutToken)
            + QLatin1Char('\n');
    return script;
}

QString RemoteProjectCLIs::terminalPrefix(const TerminalEnvironment& environment)
{
    switch (environment.kind) {
    case TerminalEnvironment::Kind::file: {
        const QString file = shellQuoted(environment.text);
        return QStringLiteral(". ") + file + QStringLiteral("; rm -f ") + file + QStringLiteral("; ");
    }
    case TerminalEnvironment::Kind::script:
        return environment.text
            + QStringLiteral("echo 'Mirovanti: project CLI logins unavailable (hostd unreachable)'; ");
    case TerminalEnvironment::Kind::none:
        break;
    }
    return {};
}

} // namespace mirovanti
