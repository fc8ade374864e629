#pragma once

// The helper scripts in the agents' tool folders that drive the running app:
// bash scripts that post one JSON request per command to the agent control
// server with curl, with every string escaped by python3's JSON encoder.
// The port is written in; the token of the launch is read at each call from
// the endpoint file, which only the person can read, so no script holds it;
// scripts for a place without that file hold the token and are private.

#include <QString>
#include <QUuid>
#include <sys/types.h>

namespace mirovanti::AgentToolScripts {

// Where the scripts find the control server.
struct Endpoint {
    quint16 port = 0;
    // The endpoint file that holds the token of this launch.
    QString file;
    // Without a file, the token itself, written into the script.
    QString token;
    // The address requests go to, as bash reads it inside double quotes ($PORT is the port).
    QString base = QStringLiteral("http://127.0.0.1:$PORT");
    // Before the routes of the commands the desktop app answers (browser, panel, phone, mac).
    QString bridge;
};

// `browser`: the browser pane; with a stage, every call carries it.
QString browser(const Endpoint& endpoint, const QString& stage);
// `phone`: the project's app in the phone panel.
QString phone(const Endpoint& endpoint, const QUuid& project);
// `panel`: the panels of the conversation's pane. Its calls carry the
// project's credential, read from `credentialFile` at each call: the app acts
// only on the project that credential names.
QString panel(const Endpoint& endpoint, const QUuid& project, const QString& credentialFile);
// The thread hand-off tool (`agent`, `thread`). Its help tells whether the
// project's threads may run another program than Claude, and whether agy is
// among them.
QString handOff(const Endpoint& endpoint, const QUuid& project, bool otherEngines, bool gemini);

// `ctx`: questions about the project the agent works in (its map, files,
// code, lines and memory), answered by the app for the project `stage` names
// (the selected project without one). Every argument goes in one JSON array.
QString context(const Endpoint& endpoint, const QString& stage);

// `ctx` answered lexically by a server on its own, for the project.
QString lexicalContext(const Endpoint& endpoint, const QUuid& project);
// `mac`: this computer through the running app; prints only the answer's text.
QString mac(const Endpoint& endpoint);
// `mirovanti`: the workbench itself, its projects, plans, threads, terminals and git.
QString manager(const Endpoint& endpoint);
// An old name of `mirovanti` that runs the one beside it.
QString managerAlias(const QString& name);

// Writes a file into a private tool folder (a script 0700), replacing it
// atomically unless it already holds exactly that with that mode. Failures
// are ignored: the agent finds the file missing or stale.
void write(const QString& folder, const QString& name, const QString& text, mode_t mode = 0700);

} // namespace mirovanti::AgentToolScripts
