#pragma once

// The real agent CLIs that `make realpeer` installs into the build folder
// (npm ci of tests/realpeer), and their launch requests pointed at a
// loopback ModelStandIn. Whatever drives the conversation (the session core
// alone, or the whole conversation object) starts its engine from these.

#include "core/Agent/AgentProcessPolicy.h"
#include "core/Agent/CodexMCPConfig.h"
#include "core/Brisenta/SpawnArgs.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <unistd.h>

namespace mirovanti::test {

// The installed CLI (`claude` or `codex`); empty when it is not installed.
inline QString realPeerCLI(const QString& name)
{
    const QString path = QStringLiteral(MIROVANTI_BINARY_DIR "/realpeer/node_modules/.bin/") + name;
    return QFileInfo(path).isExecutable() ? path : QString();
}

inline std::string realPeerMissing(const QString& name)
{
    return QStringLiteral("the real %1 is not installed under %2/realpeer: `make realpeer` installs it with npm ci "
                          "(npm missing or the registry unreachable)")
        .arg(name, QStringLiteral(MIROVANTI_BINARY_DIR))
        .toStdString();
}

// A long-lived claude in `project`. With a stand-in address it talks to the
// stand-in with a token; without one it has no credentials at all.
inline SpawnArgs claudeLaunch(const QString& cli, const QString& project, const std::optional<QString>& standIn)
{
    SpawnArgs args;
    args.command = cli;
    args.cwd = project;
    if (standIn) {
        args.baseURL = standIn;
        args.authToken = QStringLiteral("stand-in-token");
    }
    args.extraEnvironment.insert(QStringLiteral("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"), QStringLiteral("1"));
    // claude refuses to bypass permissions as root outside a sandbox.
    if (::geteuid() == 0)
        args.extraEnvironment.insert(QStringLiteral("IS_SANDBOX"), QStringLiteral("1"));
    return args;
}

// codex turns in `project` against the stand-in's Responses API, through a
// model provider of its own. codex keeps no helper files in a home under the
// system temporary folder, and a checkout may well lie there: codex is given
// a temporary folder inside its home, so the home is never under it.
inline SpawnArgs codexLaunch(
    const QString& cli, const QString& project, const QString& codexHome, const QString& standIn)
{
    using CodexMCPConfig::tomlString;
    SpawnArgs args;
    args.provider = QStringLiteral("codex");
    args.command = cli;
    args.cwd = project;
    args.model = QStringLiteral("gpt-test");
    args.extraEnvironment.insert(QStringLiteral("CODEX_HOME"), codexHome);
    const QString temporary = codexHome + QStringLiteral("/tmp");
    QDir().mkpath(temporary);
    args.extraEnvironment.insert(QStringLiteral("TMPDIR"), temporary);
    args.extraEnvironment.insert(QStringLiteral("STANDIN_KEY"), QStringLiteral("stand-in-key"));
    args.codexMCPConfig = {
        QStringLiteral("model_provider=") + tomlString(QStringLiteral("standin")),
        QStringLiteral("model_providers.standin.name=") + tomlString(QStringLiteral("standin")),
        QStringLiteral("model_providers.standin.base_url=") + tomlString(standIn + QStringLiteral("/v1")),
        QStringLiteral("model_providers.standin.wire_api=") + tomlString(QStringLiteral("responses")),
        QStringLiteral("model_providers.standin.env_key=") + tomlString(QStringLiteral("STANDIN_KEY")),
    };
    return args;
}

// Leaves the CLIs only what a test gives them: no credentials or settings
// of the machine, and a search path probe that reports this process's PATH.
inline void isolateRealPeers()
{
    for (const char* name : { "ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_BASE_URL", "CLAUDE_CONFIG_DIR",
             "OPENAI_API_KEY", "OPENAI_BASE_URL", "CODEX_HOME" })
        qunsetenv(name);
    qputenv("SHELL", fake(QStringLiteral("login-shell")).toUtf8());
}

// Rows written "kind:text", without the notes: the real claude may warn on its
// stderr (a busy machine once had it find its own settings file missing for a
// moment), and each warning is a note of the conversation.
inline QStringList withoutNotes(QStringList rows)
{
    rows.removeIf([](const QString& row) { return row.startsWith(QStringLiteral("note:")); });
    return rows;
}

// The processes this test process started that still run; the keepers they
// run under are left out, as each goes once what it keeps has ended.
inline std::vector<AgentProcessPolicy::Identity> leftoverProcesses()
{
    auto tree = AgentProcessPolicy::tree(qint32(::getpid()), false);
    std::erase_if(tree, [](const AgentProcessPolicy::Identity& identity) {
        return identity.pid == ::getpid()
            || QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(identity.pid)).endsWith(QStringLiteral("/mirovanti-keeper"));
    });
    return tree;
}

// Waits until nothing this test process started still runs.
inline bool leftoversGone()
{
    return waitUntil([] { return leftoverProcesses().empty(); });
}

} // namespace mirovanti::test
