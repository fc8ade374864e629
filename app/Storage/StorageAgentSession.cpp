/*
 * Drives one conversation with an engine CLI about disk cleanup. start() sends the prompt to a
 * conversation that is already running; otherwise resolution() turns the chosen provider and model
 * into an available engine, spawnArgs() turns that selection into launch arguments, and the
 * transcript is started with them. The setters only store a choice and emit changed(), so a choice
 * takes effect when resolution(), modelOptions() or spawnArgs() next reads it.
 */
#include "app/Storage/StorageAgentSession.h"

#include "app/Agent/BrisentaAgentSession.h"
#include "app/Engines/GeminiModels.h"
#include "core/Engines/CodexModels.h"
#include "core/Storage/StorageProposal.h"
#include "core/Storage/StorageTools.h"

#include <QDir>

namespace mirovanti {

namespace {

// Paths handed to the engine carry no trailing "/".
QString storageAgentPath(const QString& path)
{
    // Also folds "/a/./b//c/" to "/a/b/c" without looking at the disk; the root stays "/".
    return QDir::cleanPath(path);
}

// The fixed list, led by the "default" id, which spawnArgs() takes to mean that no model is named.
// modelOptions() also falls back on it when no engine can be resolved, so the choice is not left
// empty.
std::vector<StorageAgentSession::ModelOption> claudeModelOptions()
{
    return { { StorageAgentSession::defaultModel, QStringLiteral("Default") },
             { QStringLiteral("claude-opus-5"), QStringLiteral("Opus 5") },
             { QStringLiteral("sonnet"), QStringLiteral("Sonnet") },
             { QStringLiteral("haiku"), QStringLiteral("Haiku") } };
}

} // namespace

// The transcript is a child of this object, so QObject ownership deletes it along with the
// session.
StorageAgentSession::StorageAgentSession(QObject* parent)
    : QObject(parent)
    , m_transcript(new BrisentaAgentSession(this))
{
}

StorageAgentSession& StorageAgentSession::shared()
{
    // Held by a pointer that is not deleted, so no QObject teardown runs among the static
    // destructors at process exit.
    static StorageAgentSession* const session = new StorageAgentSession;
    return *session;
}

void StorageAgentSession::setModel(const QString& model)
{
    if (model == m_model)
        return;
    m_model = model;
    Q_EMIT changed();
}

void StorageAgentSession::setProvider(const std::optional<HarnessProvider>& provider)
{
    if (provider == m_provider)
        return;
    m_provider = provider;
    Q_EMIT changed();
}

EngineAvailability::Resolution StorageAgentSession::resolution() const
{
    std::optional<ThreadRole> preferred;
    if (m_provider) {
        // A role is preferred only when a provider is set, so under Automatic the chosen model
        // does not steer the engine. The "default" marker is swapped for the provider's default
        // model, so that it is not taken for a model name.
        preferred = ThreadRole { *m_provider,
                                 m_model == defaultModel
                                     ? EngineAvailability::defaultRole(*m_provider, std::nullopt).model
                                     : m_model,
                                 QString() };
    }
    return EngineAvailability::shared().resolve(preferred, std::nullopt, std::nullopt, {}, !m_provider, true, false);
}

std::vector<StorageAgentSession::ModelOption> StorageAgentSession::modelOptions() const
{
    std::optional<HarnessProvider> engine = m_provider;
    // Under Automatic the list follows the engine that would be picked now, so it can differ
    // between two calls.
    if (!engine) {
        const EngineAvailability::Resolution resolved = resolution();
        if (!resolved.selection)
            return claudeModelOptions();
        engine = resolved.selection->role.provider;
    }
    std::vector<ModelOption> options { { defaultModel, QStringLiteral("Default") } };
    switch (*engine) {
    case HarnessProvider::claude:
        return claudeModelOptions();
    case HarnessProvider::codex:
        // A failed discovery counts as an empty list and leaves "Default" alone; two discovered
        // models give three options.
        for (const CodexModels::Model& model :
             CodexModels::discovered(QDir::home().filePath(QStringLiteral(".codex"))).value_or(std::vector<CodexModels::Model> {}))
            options.emplace_back(model.slug, model.name);
        break;
    case HarnessProvider::gemini:
        for (const GeminiModels::Model& model : GeminiModels::catalog(std::nullopt, Environment {}).models)
            options.emplace_back(model.slug, model.name);
        break;
    }
    return options;
}

void StorageAgentSession::start(const QString& prompt)
{
    // A running conversation keeps the arguments it was started with: neither the engine nor the
    // model choice is read on this path.
    if (m_transcript->isRunning()) {
        m_transcript->send(prompt);
        return;
    }
    const EngineAvailability::Resolution resolved = resolution();
    if (!resolved.selection) {
        m_transcript->note(resolved.message().value_or(QStringLiteral("No engine available.")),
                           BrisentaItem::Tone::stderr_);
        return;
    }
    if (resolved.selection->role.provider == HarnessProvider::gemini) {
        const std::vector<BrisentaItem>& rows = m_transcript->items();
        // The transcript itself records whether the note was shown, so a later start does not
        // repeat it while that row is still there.
        const bool noted = std::any_of(rows.begin(), rows.end(), [](const BrisentaItem& row) {
            return row.kind == BrisentaItem::Kind::note && row.text == geminiNote;
        });
        if (!noted)
            m_transcript->note(geminiNote, BrisentaItem::Tone::info);
    }
    m_transcript->start(spawnArgs(*resolved.selection), prompt);
}

SpawnArgs StorageAgentSession::spawnArgs(const EngineAvailability::Selection& selection) const
{
    const HarnessProvider engine = selection.role.provider;
    const QString storage = StorageFiles::folder();
    SpawnArgs args;
    args.provider = toString(engine);
    args.profileID = selection.profileID;
    // The first status of the selected provider supplies the executable; without a match, command
    // keeps its initial value.
    for (const EngineStatus& status : EngineAvailability::shared().statuses(std::nullopt, true))
        if (status.provider == engine) {
            args.command = status.executable;
            break;
        }
    args.cwd = engine == HarnessProvider::codex ? storageAgentPath(StorageFiles::proposalsFolder(storage))
                                                : storageAgentPath(QDir::homePath());
    // Left unset for "default"; the model in the selection's role is not passed on either.
    if (m_model != defaultModel)
        args.model = m_model;
    args.permissionMode = QStringLiteral("bypassPermissions");
    args.disallowedTools = { QStringLiteral("Edit"), QStringLiteral("Write"), QStringLiteral("MultiEdit"),
                             QStringLiteral("NotebookEdit") };
    args.allowsSubagents = false;
    args.toolDirectory = storageAgentPath(StorageTools::directory());
    args.settings = storageAgentPath(StorageTools::settingsFile());
    args.systemPrompt = systemPrompt(storageAgentPath(StorageFiles::summaryFile(storage)),
                                     storageAgentPath(StorageFiles::proposalsFolder(storage)));
    return args;
}

} // namespace mirovanti
