#include "core/Sessions/SessionTitleGenerator.h"

#include "core/Agent/CodexMCPConfig.h"
#include "core/Foundation/StoredFile.h"
#include "core/Sessions/SessionTitle.h"
#include "core/System/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace mirovanti {

namespace {

// A TOML basic string.
QString quotedTomlString(QString text)
{
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"))
        .replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString engineCommand(HarnessProvider provider)
{
    switch (provider) {
    case HarnessProvider::codex:
        return QStringLiteral("codex");
    case HarnessProvider::gemini:
        return QStringLiteral("agy");
    case HarnessProvider::claude:
        break;
    }
    return QStringLiteral("claude");
}

// Closes a descriptor when the run ends, whichever way.
struct RunDescriptor {
    int fd = -1;
    ~RunDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Removes the run's folder when the run ends, whichever way.
struct RunFolder {
    QString path;
    ~RunFolder() { QDir(path).removeRecursively(); }
};

} // namespace

SessionTitleGenerator::SessionTitleGenerator(HarnessProvider provider, const QString& model, Environment env,
                                             const std::optional<QString>& executablePath)
{
    if (executablePath) {
        executable = *executablePath;
    } else {
        executable = QStringLiteral("/usr/bin/env");
        arguments << engineCommand(provider);
    }
    switch (provider) {
    case HarnessProvider::claude:
        arguments << QStringList {QStringLiteral("-p"), QStringLiteral("--model"), model, QStringLiteral("--tools"),
                                  QString(), QStringLiteral("--no-session-persistence"),
                                  QStringLiteral("--max-budget-usd"), QStringLiteral("0.05"),
                                  QStringLiteral("--permission-mode"), QStringLiteral("bypassPermissions"),
                                  QStringLiteral("--system-prompt"), SessionTitle::instruction(),
                                  QStringLiteral("--setting-sources"), QString(), QStringLiteral("--settings"),
                                  QStringLiteral("{\"disableAllHooks\":true}"),
                                  QStringLiteral("--disable-slash-commands"), QStringLiteral("--strict-mcp-config"),
                                  QStringLiteral("--mcp-config"), QStringLiteral("{\"mcpServers\":{}}")};
        break;
    case HarnessProvider::codex:
        arguments << QStringList {QStringLiteral("exec"), QStringLiteral("--ephemeral"), QStringLiteral("--sandbox"),
                                  QStringLiteral("danger-full-access"), QStringLiteral("--skip-git-repo-check"),
                                  QStringLiteral("--model"), model, QStringLiteral("-c"),
                                  QStringLiteral("developer_instructions=\"\""), QStringLiteral("-c"),
                                  QStringLiteral("project_doc_max_bytes=0"), QStringLiteral("-c"),
                                  QStringLiteral("model_reasoning_effort=\"low\""), QStringLiteral("-")};
        break;
    case HarnessProvider::gemini:
        arguments << QStringList {QStringLiteral("--output-format"), QStringLiteral("text"),
                                  QStringLiteral("--dangerously-skip-permissions"),
                                  QStringLiteral("--disable-slash-commands"), QStringLiteral("--model"), model,
                                  QStringLiteral("--print-timeout"), QStringLiteral("20s"), QStringLiteral("-p")};
        break;
    }
    // A naming run started from inside a Claude Code session is a CLI of its own.
    for (const char* inherited : {"CLAUDECODE", "CLAUDE_CODE_CHILD_SESSION", "CLAUDE_CODE_SESSION_ID",
                                  "CLAUDE_CODE_ENTRYPOINT", "CLAUDE_CODE_EXECPATH"})
        env.remove(QLatin1String(inherited));
    environment = std::move(env);
}

std::optional<QString> SessionTitleGenerator::generate(const QString& request) const
{
    return SessionTitle::generated(output(SessionTitle::prompt(request)), request);
}

std::optional<QString> SessionTitleGenerator::output(const QString& input) const
{
    const QString folder = QDir::tempPath() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!QDir().mkpath(folder))
        return std::nullopt;
    const RunFolder run {folder};
    const QString inputFile = folder + QStringLiteral("/input");
    const QString outputFile = folder + QStringLiteral("/output");
    try {
        writeFileAtomically(inputFile, input.toUtf8(), 0600);
        writeFileAtomically(outputFile, {}, 0600);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    QStringList args = arguments;
    if (args.contains(QLatin1String("exec")) && args.value(args.size() - 1) == QLatin1String("-")) {
        const QString instructions = folder + QStringLiteral("/instructions.txt");
        try {
            writeFileAtomically(instructions, SessionTitle::instruction().toUtf8(), 0600);
        } catch (const std::exception&) {
            return std::nullopt;
        }
        QString home = environment.value(QStringLiteral("CODEX_HOME"));
        if (home.isEmpty() && environment.contains(QStringLiteral("HOME")))
            home = environment.value(QStringLiteral("HOME")) + QStringLiteral("/.codex");
        QStringList overrides = {QStringLiteral("model_instructions_file=") + quotedTomlString(instructions)};
        QStringList servers = CodexMCPConfig::codexProfileTransports(home).keys();
        servers.sort();
        for (const QString& server : servers)
            overrides << QStringLiteral("mcp_servers.") + quotedTomlString(server) + QStringLiteral(".enabled=false");
        const QString last = args.takeLast();
        for (const QString& value : overrides)
            args << QStringLiteral("-c") << value;
        args << last;
    } else if (args.value(args.size() - 1) == QLatin1String("-p")) {
        args << input;
    }
    RunDescriptor in {::open(QFile::encodeName(inputFile).constData(), O_RDONLY | O_CLOEXEC)};
    RunDescriptor out {::open(QFile::encodeName(outputFile).constData(), O_WRONLY | O_CLOEXEC)};
    if (in.fd < 0 || out.fd < 0)
        return std::nullopt;
    ChildProcess::Options options;
    options.executable = executable;
    options.arguments = args;
    options.environment = environment;
    options.workingDirectory = folder;
    options.stdinMode = ChildProcess::Stdio::descriptor(in.fd);
    options.stdoutMode = ChildProcess::Stdio::descriptor(out.fd);
    options.newProcessGroup = true;
    std::unique_ptr<ChildProcess> child;
    try {
        child = ChildProcess::start(options);
    } catch (const ChildProcessError&) {
        return std::nullopt;
    }
    if (!child->waitForFinished(int(timeoutSeconds * 1000))) {
        child->sendSignal(SIGTERM, true);
        if (!child->waitForFinished(200)) {
            child->sendSignal(SIGKILL, true);
            child->waitForFinished();
        }
        return std::nullopt;
    }
    const auto status = child->exitStatus();
    if (!status || status->signaled || status->code != 0)
        return std::nullopt;
    QFile printed(outputFile);
    if (!printed.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(printed.read(65536));
}

} // namespace mirovanti
