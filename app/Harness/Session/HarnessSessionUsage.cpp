// What a conversation tells usage accounting: where its usage is read from,
// and the live engine lines that carry usage.

#include "app/Harness/Session/HarnessSession.h"

#include "app/Models/EngineProfileStore.h"
#include "app/Store/ProjectStore.h"
#include "core/Usage/SessionUsageFeed.h"

#include <QDir>

namespace mirovanti {

// Builds a snapshot of who a conversation is, which model it runs and which folders hold its
// engine's records, then passes that snapshot to the shared SessionUsageFeed with each line or
// Gemini init event. The snapshot is made anew on every call, so a changed role, profile or thread
// ID takes effect with the next line. Session ID and roots always come from the same engine, the
// one provider() returns at that moment.
SessionUsageDescriptor HarnessSession::usageDescriptor() const
{
    const ProjectStore* store = ProjectStore::current();
    const std::optional<Project> project = store ? store->project(projectID) : std::nullopt;

    QString model;
    // The first source that applies wins, even when its model is empty; an empty result is
    // reported as "unknown" further down.
    if (roleOverride)
        model = roleOverride->model;
    else if (canChooseMainModel())
        model = selectedMainRole().model;
    else if (agent)
        model = agent->role.model;
    else if (kind)
        model = EngineAvailability::role(*kind, projectID).model;

    const HarnessProvider engine = provider();
    const std::optional<QUuid> profileID = project ? project->profileID(engine) : std::nullopt;
    const std::optional<QString> directory = EngineProfileStore::of(engine).profile(profileID).resolvedDirectory();
    const QString home = QDir::homePath();

    SessionUsageDescriptor descriptor;
    descriptor.id = id;
    descriptor.parentID = parentID;
    descriptor.name = title();
    descriptor.provider = toString(engine);
    descriptor.model = model.isEmpty() ? QStringLiteral("unknown") : model;
    descriptor.runStarted = usageRunStarted;
    switch (engine) {
    case HarnessProvider::claude:
        descriptor.roots = { directory.value_or(home + QStringLiteral("/.claude")) + QStringLiteral("/projects") };
        descriptor.session = claudeSessionID();
        break;
    case HarnessProvider::codex: {
        const QString base = directory.value_or(home + QStringLiteral("/.codex"));
        descriptor.roots = { base + QStringLiteral("/sessions"), base + QStringLiteral("/archived_sessions") };
        descriptor.session = codexThreadID();
        break;
    }
    // Here a profile directory of /a gives /a/.gemini/tmp, while for Codex the same directory
    // replaces .codex itself and gives /a/sessions.
    case HarnessProvider::gemini:
        // An agy account's folder stands for a whole home.
        descriptor.roots = { directory.value_or(home) + QStringLiteral("/.gemini/tmp") };
        descriptor.session = geminiThreadID();
        break;
    }
    return descriptor;
}

void HarnessSession::feedUsage(const QByteArray& line)
{
    SessionUsageFeed::shared().ingest(line, usageDescriptor());
}

void HarnessSession::feedGeminiInit(const Json& event)
{
    SessionUsageFeed::shared().geminiInit(event, usageDescriptor());
}

} // namespace mirovanti
