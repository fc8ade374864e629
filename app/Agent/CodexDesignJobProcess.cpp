/*
 * Builds the command line for one image job, gathers what matters from its JSON output lines and
 * turns the exit status into a result. prepare() ties Output::read() and collect() to the run
 * through readInto(), so one Output is filled line by line and read after the process has ended.
 * The files on disk decide the outcome: after a zero exit the job succeeds when every destination
 * exists, whatever the output said.
 */
#include "app/Agent/CodexDesignJobProcess.h"

#include "core/Agent/ProjectMCPTokens.h"
#include "core/Brisenta/BrisentaAgent.h"
#include "core/Design/DesignFiles.h"
#include "core/Design/DesignTeamPrompts.h"
#include "core/Foundation/StoredFile.h"
#include "core/Host/HostFiles.h"

#include <QDir>
#include <memory>

namespace mirovanti {

namespace {

// An empty setting is passed on as no option, not as an empty string.
std::optional<QString> codexOption(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

} // namespace

void CodexDesignJobProcess::Output::read(const QByteArray& line)
{
    const Json object = lineObject(line);
    if (!object.is_object())
        return;
    // The thread id names the folder of the image store that collect() searches.
    if (object.value("type", Json()) == "thread.started")
        threadID = textMember(object, "thread_id");
    const Json item = object.value("item", Json());
    if (!item.is_object())
        return;
    const std::optional<QString> type = textMember(item, "type");
    // A later message replaces an earlier one, so a failure quotes the last. A message without
    // text clears it.
    if (type == u"agent_message")
        lastMessage = textMember(item, "text").value_or(QString());
    // The kind counts before the type when both are there. The flag is only logged in collect()
    // and does not affect the result.
    if (const std::optional<QString> marked = textMember(item, "kind") ? textMember(item, "kind") : type;
        marked && marked->contains(QStringLiteral("image_gen")))
        imageTool = true;
}

CodexDesignJobProcess::CodexDesignJobProcess(DesignJob job, QString root, ThreadRole role)
    : DesignJobCommand(std::move(job), std::move(root), std::move(role))
{
}

DesignJobCommand::Run CodexDesignJobProcess::prepare()
{
    const QString prompt = DesignTeamPrompts::prompt(m_job, m_root, artDirection(), palette());
    Environment variables = environment();
    ProjectMCPTokens::shared().applyForPath(variables, m_root);
    // Looked up in the environment the child is given, not in ours, so that collect() searches
    // under the same home.
    const QString codexHome = variables.contains(QStringLiteral("CODEX_HOME"))
        ? variables.value(QStringLiteral("CODEX_HOME"))
        : QDir::homePath() + QStringLiteral("/.codex");
    Run codex = run(QStringLiteral("codex"),
                    BrisentaAgent::codexArguments(std::nullopt, QStringLiteral("danger-full-access"),
                                                  codexOption(m_role.effort), codexOption(m_role.model), m_root,
                                                  std::nullopt, {}, {}, prompt),
                    std::move(variables), QStringLiteral("Codex"));
    // The job, root and home are copied because collect() runs on a worker thread and may still be
    // running when this object is gone.
    readInto<Output>(codex, [job = m_job, root = m_root, codexHome](const Output& output, int status) {
        return collect(job, root, codexHome, output, status);
    });
    return codex;
}

DesignJobResult CodexDesignJobProcess::collect(const DesignJob& job, const QString& root, const QString& codexHome,
                                               const Output& output, int exitStatus)
{
    const DesignFiles files(root);
    const QStringList destinations = job.destinations();
    const auto allSaved = [&] {
        return std::all_of(destinations.begin(), destinations.end(),
                           [&](const QString& destination) { return files.exists(destination); });
    };
    const bool savedDirectly = allSaved();
    qInfo("Mirovanti design spike: image_gen stdout item=%s; saved directly=%s; exit=%d",
          output.imageTool ? "true" : "false", savedDirectly ? "true" : "false", exitStatus);
    // A non-zero exit fails the job even if all its files are in place.
    if (exitStatus != 0)
        return failed(QStringLiteral("Codex exited with status %1.").arg(exitStatus), output.lastMessage);
    try {
        // The id becomes part of a path, so it is used only when it parses as a UUID.
        if (!savedDirectly && output.threadID && parseUuid(*output.threadID)) {
            const QString store = codexHome + QStringLiteral("/generated_images/") + *output.threadID;
            QList<QByteArray> existing;
            // The contents already in place are gathered so that a stored copy of the same image
            // is not given to a second destination. A destination that cannot be read adds
            // nothing.
            for (const QString& destination : destinations)
                try {
                    existing.append(files.read(destination));
                } catch (const std::exception&) {
                }
            QList<QByteArray> fresh;
            for (const QString& candidate : freshImages(store, {QStringLiteral("png")}, job)) {
                if (const std::optional<QByteArray> bytes = readRegularFile(candidate, HostFiles::largeReadLimit, false);
                    bytes && !existing.contains(*bytes))
                    fresh.append(*bytes);
            }
            // Fresh images fill the gaps in order: with three destinations of which the second
            // exists, the first two images go to the first and the third. Running out is no error
            // here, since the check after the copying reports it.
            for (const QString& destination : destinations) {
                if (files.exists(destination))
                    continue;
                if (fresh.isEmpty())
                    break;
                files.create(fresh.takeFirst(), destination);
            }
        }
    } catch (const std::exception& error) {
        return failed(QString::fromUtf8(error.what()), output.lastMessage);
    }
    if (allSaved())
        return {destinations, std::nullopt};
    return failed(QStringLiteral("Codex produced no complete set of requested PNG files."), output.lastMessage);
}

} // namespace mirovanti
