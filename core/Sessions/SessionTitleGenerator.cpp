/*
 * Runs an engine's command line once to name a conversation and validates what it prints. The
 * constructor fixes the command and its environment; generate() then builds the prompt, output()
 * runs it and SessionTitle::generated() accepts or refuses the text. Two of the argument lists are
 * unfinished on purpose: output() recognises them by their last argument and completes them for
 * each run. The constructor and the hook in output() must therefore be changed together.
 * geminiModels() uses the same machinery with other arguments to list models.
 */
#include "core/Sessions/SessionTitleGenerator.h"

#include "core/Agent/CodexMCPConfig.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Sessions/OneShotRun.h"
#include "core/Sessions/SessionTitle.h"

#include <QRegularExpression>
#include <sstream>
#include <toml++/toml.h>

namespace mirovanti {

namespace {

// A TOML basic string, escaped by toml++ so no text breaks out of it.
QString tomlQuoted(const QString& text)
{
    // Without flags toml++ keeps to the basic form and does not choose a literal or multi-line
    // string.
    std::ostringstream out;
    out << toml::toml_formatter(toml::value<std::string>(text.toStdString()), toml::format_flags::none);
    return QString::fromStdString(out.str());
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

} // namespace

SessionTitleGenerator::SessionTitleGenerator(HarnessProvider provider, const QString& model, Environment env,
                                             const std::optional<QString>& executablePath)
{
    // With a path the arguments start at the engine's own flags; through env the command name has
    // to come first.
    if (executablePath) {
        executable = *executablePath;
    } else {
        executable = QStringLiteral("/usr/bin/env");
        arguments << engineCommand(provider);
    }
    switch (provider) {
    case HarnessProvider::claude:
        // Does not end in "-p" or "-", so output() leaves the list as it is and the prompt arrives
        // on standard input alone.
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
        // The final "-" makes codex read the prompt from standard input. It must stay last:
        // output() looks for it there and puts its overrides in front of it.
        arguments << QStringList {QStringLiteral("exec"), QStringLiteral("--ephemeral"), QStringLiteral("--sandbox"),
                                  QStringLiteral("read-only"), QStringLiteral("--skip-git-repo-check"),
                                  QStringLiteral("--model"), model, QStringLiteral("-c"),
                                  QStringLiteral("developer_instructions=\"\""), QStringLiteral("-c"),
                                  QStringLiteral("project_doc_max_bytes=0"), QStringLiteral("-c"),
                                  QStringLiteral("model_reasoning_effort=\"low\""), QStringLiteral("-")};
        break;
    case HarnessProvider::gemini:
        // "-p" must stay last, because output() appends the prompt as its value. The "20s" matches
        // the default of timeoutSeconds but does not follow it when that is changed.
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
    // The raw request goes along a second time so that the title's language can be checked against
    // it. The line feed a CLI prints at the end does no harm, since generated() trims; an answer
    // of several lines gives none.
    return SessionTitle::generated(output(SessionTitle::prompt(request)), request);
}

std::optional<QString> SessionTitleGenerator::output(const QString& input) const
{
    OneShotRun run;
    run.executable = executable;
    run.arguments = arguments;
    run.environment = environment;
    run.timeoutSeconds = timeoutSeconds;
    run.purpose = QStringLiteral("title");
    // Captures by reference, so it may only be called while output() is running. It changes the
    // argument list handed to it and leaves the member untouched, which lets one generator serve
    // several requests.
    run.prepare = [&](const QString& folder, QStringList& args) {
        // Tells the command by its shape: "exec" with a final "-" is the Codex run, a final "-p"
        // the Gemini one. The model listing ends in "models" and passes through unchanged. value()
        // gives an empty string for an empty list, where at() would assert.
        if (args.contains(QLatin1String("exec")) && args.value(args.size() - 1) == QLatin1String("-")) {
            const QString instructions = folder + QStringLiteral("/instructions.txt");
            try {
                writeSupportFile(instructions, SessionTitle::instruction().toUtf8(), 0600);
            } catch (const std::exception&) {
                return false;
            }
            // CODEX_HOME wins over $HOME/.codex. Both are read from the child's environment, not
            // this process's, so the servers switched off are those the child would load.
            QString home = environment.value(QStringLiteral("CODEX_HOME"));
            if (home.isEmpty() && environment.contains(QStringLiteral("HOME")))
                home = environment.value(QStringLiteral("HOME")) + QStringLiteral("/.codex");
            // Takes the "-" off and puts it back after the overrides, keeping it last.
            const QString last = args.takeLast();
            for (const QString& value :
                 codexOverrides(instructions, CodexMCPConfig::codexProfileTransports(home).keys()))
                args << QStringLiteral("-c") << value;
            args << last;
        } else if (args.value(args.size() - 1) == QLatin1String("-p")) {
            args << input;
        }
        return true;
    };
    const OneShotRun::Outcome outcome = run.run(input.toUtf8());
    // Text printed by a run that was stopped or exited with a status other than 0 is discarded, as
    // it may be partial or an error message.
    if (outcome.end != OneShotRun::Outcome::End::exited || outcome.status != 0)
        return std::nullopt;
    return QString::fromUtf8(outcome.output);
}

QStringList SessionTitleGenerator::codexOverrides(const QString& instructionsFile, QStringList servers)
{
    QStringList overrides = {QStringLiteral("model_instructions_file=") + tomlQuoted(instructionsFile)};
    // Sorting makes the command the same for the same set of servers: "b", "a.b" and "a" give
    // overrides for a and then b, while "a.b" is left out.
    servers.sort();
    // codex splits an override's key at every "." and unquotes nothing: a
    // quoted name would make a new, broken server and fail the run. Only a
    // bare TOML key addresses a server, so other names cannot be switched off.
    for (const QString& server : servers)
        if (CodexMCPConfig::isValidServerName(server))
            overrides << QStringLiteral("mcp_servers.") + server + QStringLiteral(".enabled=false");
    return overrides;
}

QStringList SessionTitleGenerator::geminiModels(const Environment& environment,
                                                const std::optional<QString>& executable)
{
    // The model is empty because the naming arguments are replaced as a whole below; what is kept
    // is the choice of executable and the cleaned environment.
    SessionTitleGenerator lister(HarnessProvider::gemini, QString(), environment, executable);
    lister.arguments = executable ? QStringList {QStringLiteral("models")}
                                  : QStringList {QStringLiteral("agy"), QStringLiteral("models")};
    lister.timeoutSeconds = 3;
    QStringList models;
    const std::optional<QString> printed = lister.output(QString());
    if (!printed)
        return models;
    // "name<TAB>description" lines; leading tabs are skipped, and a line
    // without both pieces (a header) names no model.
    for (const QString& line : printed->split(QRegularExpression(QStringLiteral("\\r\\n|[\\n\\r]")),
                                              Qt::SkipEmptyParts)) {
        // In "\tname\tabout" the start moves to 1 and the next tab is at 5, which gives "name".
        // "Models:" has no tab, so indexOf() returns -1 and the line is skipped, as is "name\t"
        // with nothing after its tab.
        qsizetype start = 0;
        while (start < line.size() && line[start] == QLatin1Char('\t'))
            ++start;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'), start);
        if (tab > start && tab + 1 < line.size())
            models << line.mid(start, tab - start);
    }
    return models;
}

} // namespace mirovanti
