#pragma once

// The agents' `mirovanti` command (and the thread helper's commands) in the
// app: a request of the control server's manager route is matched against a
// fixed route table, its project resolved by id, name, path or a unique
// partial match, and answered with one object; every failure is an answer
// with one "error" sentence, nothing throws. Main thread.

#include "app/Models/Project.h"
#include "app/Models/EngineStatus.h"
#include "core/Agent/AgentPolicy.h"
#include "core/Foundation/Json.h"
#include "core/Harness/ThreadOptions.h"
#include "core/Tasks/TaskModel.h"

#include <QFuture>
#include <QString>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace mirovanti {

struct AgentDefinition;
class EngineAvailability;
class HarnessItem;
class HarnessSession;
class ProjectStore;
class TerminalController;

namespace ManagerCommands {

// A found project (a copy of the store's record), or the sentence to answer.
struct Failed {
    QString error;
};
using Resolved = std::variant<Project, Failed>;

QFuture<Json> perform(const QString& command, const Json& body);
Resolved resolve(const std::optional<QString>& query, const ProjectStore& store);

// ---- Readers of a request ---------------------------------------------------------
// The trimmed string under the key; none when absent, not a string or blank.
std::optional<QString> text(const Json& body, const char* key);
// A JSON integer, or a string of decimal digits with an optional sign.
std::optional<qint64> number(const Json& body, const char* key);
// A look-back span such as 30m, 6h or 2d in seconds; a day when unreadable.
qint64 interval(const std::optional<QString>& text);
// Cut on a character boundary to at most `bytes` UTF-8 bytes, then "…".
QString clipped(const QString& text, qsizetype bytes);
// The engine's own id of the thread's conversation, once it has reported one.
std::optional<QString> cliID(const HarnessSession& thread);

// ---- Projects, status and activity ------------------------------------------------
Json projects(const ProjectStore& store);
// Git's branch and changes on the project's host, its plan, sessions and open files.
QFuture<Json> status(const Json& body, const ProjectStore& store);
// The Claude Code sessions of every project modified within `since`.
Json activity(const Json& body, const ProjectStore& store);

// ---- Plans and tasks ---------------------------------------------------------------
// The project's task board on this machine; none when it cannot be read, or
// when the project lives on a server.
std::optional<TaskPlan> board(const Project& project);
Json plan(const Project& project);
Json taskNext(const Project& project);
Json taskAdd(const Json& body, const Project& project);
Json taskUpdate(const Json& body, const Project& project);
Json taskStatus(const Json& body, const ProjectStore& store);

// ---- Starting a thread -------------------------------------------------------------
// What a start reaches outside itself; tests bring their own.
struct ThreadStartHooks {
    // An executable's full path; none when it is not found. Default: the search path.
    std::function<std::optional<QString>(const QString& name)> executable;
    // Statuses to resolve against instead of the live availability.
    std::optional<std::vector<EngineStatus>> engineStatuses;
    // A commit (40 lower-case hex digits) at which the thread's own worktree is made, for a received hand-off.
    std::optional<QString> atCommit;
    // Whether the start is still awaited once that worktree is made; one nobody awaits opens no thread and ends
    // cancelled. Default: always.
    std::function<bool()> awaited;
    // Delivers the opening to the new thread, its chat showing `shown`. Default: its first user turn.
    std::function<void(HarnessSession& thread, const QString& opening, const QString& shown)> send;
};
// Answered on the window's thread once the agent definitions a kind may name and the state of the checkout an
// isolated thread is made from are read on the host layer's pool, where a hand-off's worktree is made too; the
// thread opens then, in the project and under the conversations as they are by that time.
QFuture<Json> threadStart(const Json& body, const Project& project, const ThreadStartHooks& hooks = {});
// "claude[/alias]", "codex[/model[/effort]]" or "gemini[/model]".
std::optional<ThreadRole> engineRole(const QString& text, ThreadKind kind);
QString unknownKind(const QString& text, const Project& project, const std::vector<AgentDefinition>& agents);
QString opening(const QString& prompt, const Json& body, ThreadKind kind);
QString orchestratorBrief(bool codex, bool gemini);

// ---- Following and steering threads -----------------------------------------------
// The live conversation named by the request's `thread`.
HarnessSession* namedThread(const Json& body);
// The project's threads and the agent definitions given.
Json threadList(const Project& project, const std::vector<AgentDefinition>& agents);
struct ThreadReadHooks {
    // The archived copy of a thread's transcript; none when there is none. Default: its project's archive.
    std::function<std::optional<std::vector<HarnessItem>>(const HarnessSession& thread)> archive;
    // Starts loading a thread's rows from elsewhere; true while a load runs. Default: no load.
    std::function<bool(HarnessSession& thread)> restore;
};
Json threadRead(const Json& body, const ThreadReadHooks& hooks = {});
Json threadSay(const Json& body);
Json threadClose(const Json& body);
Json threadContext(const Json& body, const Project& project);

// ---- Terminal sessions -------------------------------------------------------------
Json sessions(const ProjectStore& store);
// The live terminal named by `session`: its id, or a unique prefix of it in any case.
TerminalController* session(const Json& body);
struct SessionStartHooks {
    // Resolves the engine instead of the shared availability.
    EngineAvailability* resolver = nullptr;
    // Starts the new session's terminal. Default: the terminal registry.
    std::function<void(const SessionSpec& spec, const Project& project)> spawn;
};
Json sessionStart(const Json& body, ProjectStore& store, const Project& project, const SessionStartHooks& hooks = {});
// Adds a session of the kind to the project, selected, under a unique title
// (the kind's own when none is given) and starts its terminal; none when the
// store no longer has the project.
std::optional<SessionSpec> addTerminal(ProjectStore& store, const Project& project, const SessionSpec::Kind& kind,
    const std::optional<QString>& title, const std::optional<QUuid>& profileID, const SessionStartHooks& hooks = {});
// How the terminal's last program ended; null while there is none.
Json exitStatus(const TerminalController& controller);
Json sessionSend(const Json& body);
Json sessionOutput(const Json& body);
Json sessionStop(const Json& body, ProjectStore& store);

// ---- Git -------------------------------------------------------------------------------
// The six git routes; a push waits for the person's approval.
QFuture<Json> git(const QString& command, const Json& body, const ProjectStore& store);

// ---- Approvals ---------------------------------------------------------------------
struct ApprovalTexts {
    QString summary;
    QString detail;
};
// What the person must approve before the command runs; none for most commands.
std::optional<ApprovalTexts> approval(const QString& command, const Project& project, bool force,
                                      const std::optional<QString>& remote);
// Asks the person in the agents' one approval queue, for 180 s at most.
QFuture<AgentPolicy::Answer> requestApproval(const ApprovalTexts& texts);

// Makes perform the owner of the control server's manager route.
void install();

} // namespace ManagerCommands
} // namespace mirovanti
