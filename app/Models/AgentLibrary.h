#pragma once

#include "core/Foundation/EnumNames.h"
#include "core/Harness/ThreadOptions.h"
#include "core/Models/TintColor.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace mirovanti {

class HostFiles;
class ProjectHost;

// A reusable agent the person wrote down: one Markdown file with a front-matter
// block, in the project's ".mirovanti/agents" or the global "agents" folder.
struct AgentDefinition {
    enum class Scope { project, global };

    QString slug; // the file name without ".md"
    QString name;
    QString description;
    QString instructions;
    ThreadRole role;
    ThreadKind kind = ThreadKind::build;
    Scope scope = Scope::project;
    QString icon = QStringLiteral("sparkles");
    TintColor tint = TintColor::blue;
    // Front-matter keys that are not fields above, in file order.
    std::vector<std::pair<QString, QString>> extras;

    QString id() const;
    // The "tools" extra as an allow-list; none when absent or not bracketed.
    std::optional<QStringList> tools() const;

    bool operator==(const AgentDefinition&) const = default;
};

template <>
struct EnumNames<AgentDefinition::Scope> {
    static constexpr std::pair<AgentDefinition::Scope, const char*> table[] = {
        {AgentDefinition::Scope::project, "project"},
        {AgentDefinition::Scope::global, "global"},
    };
};

// The one reader and writer of agent definition files. The global folder is
// this machine's; a project's folder is on the project's host, reached through
// that host (a server's files are never looked for on this machine's disk).
// Each project folder has one shared library whose `agents` the views show.
class AgentLibrary : public QObject {
    Q_OBJECT
public:
    struct SaveResult {
        bool saved = false;
        QString message; // why it was not saved
    };

    // The shared library of a project on this machine, or on the given host;
    // one per path text as given (and host).
    static AgentLibrary& library(const QString& projectPath);
    static AgentLibrary& library(const QString& projectPath, const std::shared_ptr<ProjectHost>& host);

    // The project's definitions, then the global ones, each sorted by name;
    // files that cannot be read are left out. Read afresh.
    static std::vector<AgentDefinition> load(const QString& projectPath);
    static std::vector<AgentDefinition> load(const QString& projectPath, HostFiles& projectFiles);
    // The definition whose slug, else whose name, is the text (any case).
    static std::optional<AgentDefinition> resolve(const QString& nameOrSlug, const QString& projectPath);
    static std::optional<AgentDefinition> resolve(const QString& nameOrSlug, const std::vector<AgentDefinition>& agents);
    // The folder of a scope's definitions on this machine as it is now, from the host's quick
    // answers: nothing is read or moved (a lone legacy folder moves at the library's next read).
    static QString folder(AgentDefinition::Scope scope, const QString& projectPath);
    static QString url(const AgentDefinition& agent, const QString& projectPath);
    // The whole file of a definition (its slug is the file's name).
    static QString text(const AgentDefinition& agent);
    // "Code Reviewer!" → "code-reviewer": letters and digits in lower case,
    // everything else one hyphen between them; empty without letters or digits.
    static QString slug(const QString& name);
    // Tolerant: any UTF-8 text makes a definition.
    static AgentDefinition parse(const QString& text, const QString& slug, AgentDefinition::Scope scope);
    // None when the file cannot be read as UTF-8 through `files`.
    static std::optional<AgentDefinition> parse(HostFiles& files, const QString& filePath, AgentDefinition::Scope scope);

    const QString& projectPath() const { return m_projectPath; }
    const std::vector<AgentDefinition>& agents() const { return m_agents; }
    // Replaces the list: a listing on its way whose reading began before this loses to it.
    void setAgents(std::vector<AgentDefinition> agents);
    std::vector<AgentDefinition> projectAgents() const;
    std::vector<AgentDefinition> globalAgents() const;

    // Writes the definition (replacing the one the editor started from, which
    // is removed when its file was another), then reloads. Refused with a
    // message: a name without letters or digits, a slug not in slug form, and
    // a file that belongs to another definition. Answered on the library's
    // thread, later, on every host.
    QFuture<SaveResult> save(const AgentDefinition& agent, const std::optional<AgentDefinition>& replacing);
    // Removes the definition's file, then reloads.
    QFuture<void> remove(const AgentDefinition& agent);
    // Reads both folders again into `agents`.
    QFuture<void> reload();
    // `agents` once both folders were read again, answered on the library's thread; never a failure.
    QFuture<std::vector<AgentDefinition>> read();

Q_SIGNALS:
    void agentsChanged();

private:
    AgentLibrary(QString projectPath, std::shared_ptr<ProjectHost> host);
    // Runs file work on the host layer's pool, this machine's too; `agents`
    // is set on the library's thread.
    template <typename Work> auto perform(Work work);
    // The folders' agents, numbered in the order their reading began: a later number saw at least
    // what an earlier one did.
    struct Listing {
        quint64 readAt;
        std::vector<AgentDefinition> agents;
    };
    static Listing listing(const QString& projectPath, HostFiles& projectFiles);

    QString m_projectPath;
    std::shared_ptr<ProjectHost> m_host; // none: this machine
    std::vector<AgentDefinition> m_agents;
    quint64 m_listedAt = 0; // the listing the agents come from
};

} // namespace mirovanti
