#include "app/PhoneAPI/PhoneTerminalSessions.h"

#include "app/Engines/EngineAvailability.h"
#include "app/Harness/Commands/ManagerCommands.h"
#include "app/Harness/Parts/OneShotEngine.h"
#include "app/Models/Project.h"
#include "app/PhoneAPI/PhoneSends.h"
#include "app/PhoneAPI/SessionWatcher.h"
#include "app/Remote/PushCenter.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Terminal/TerminalController.h"
#include "app/Terminal/TerminalRegistry.h"
#include "core/Brisenta/BrisentaError.h"
#include "core/Trajectory/ClaudeSessionIndex.h"

namespace mirovanti::PhoneAPI {

namespace {

const QString engineUnavailable = QStringLiteral("Engine unavailable.");

PhoneResponse noStore()
{
    return PhoneResponse::error(400, QStringLiteral("no project store"));
}

PhoneResponse noSession()
{
    return PhoneResponse::error(400, QStringLiteral("no such session"));
}

bool names(const Project& project, const QString& value)
{
    return project.name == value || uuidText(project.id) == value;
}

// The store's first project the request's "project" names; the General project is never among them.
std::optional<Project> namedProject(const ProjectStore& store, const PhoneRequest& request)
{
    const std::optional<QString> value = request.string("project");
    if (!value)
        return std::nullopt;
    for (const Project& project : store.projects())
        if (names(project, *value))
            return project;
    return std::nullopt;
}

qint64 clamped(const PhoneRequest& request, const char* name, qint64 absent, qint64 most)
{
    const std::optional<qint64> given = request.int_(name);
    return given ? std::clamp<qint64>(*given, 1, most) : absent;
}

// Adds the session, starts its terminal and tells the watcher to expect its first quiet moment.
PhoneResponse openTerminal(ProjectStore& store, const Project& project, const SessionSpec::Kind& kind,
    const std::optional<QString>& title, Json extra = Json::object())
{
    const std::optional<SessionSpec> spec
        = ManagerCommands::addTerminal(store, project, kind, title.value_or(kind.defaultTitle()), std::nullopt);
    if (!spec)
        return PhoneResponse::error(400, QStringLiteral("couldn't add a session to ") + project.name);
    SessionWatcher::shared().expectReply(spec->id);
    extra["id"] = uuidText(spec->id).toStdString();
    extra["project"] = project.name.toStdString();
    extra["title"] = spec->title.toStdString();
    return PhoneResponse::ok(std::move(extra));
}

} // namespace

TerminalController* controller(const PhoneRequest& request)
{
    const std::optional<QUuid> id = parseUuid(request.string("session").value_or(QString()));
    return id ? TerminalRegistry::shared().existingController(*id) : nullptr;
}

SessionSpec::Kind sessionKind(const Project& project)
{
    const EngineAvailability::Resolution resolution = EngineAvailability::shared().resolve(
        std::nullopt, std::nullopt, project.id, OneShotEngine::profiles(project), true, true, false);
    if (!resolution.selection)
        throw BrisentaError(resolution.message().value_or(engineUnavailable));
    switch (resolution.selection->role.provider) {
    case HarnessProvider::claude: return SessionSpec::Kind::claude();
    case HarnessProvider::codex: return SessionSpec::Kind::command(QStringLiteral("codex"));
    case HarnessProvider::gemini: return SessionSpec::Kind::command(QStringLiteral("agy"));
    }
    return SessionSpec::Kind::claude();
}

PhoneResponse sessions(const PhoneRequest& request)
{
    const ProjectStore* store = ProjectStore::current();
    if (!store)
        return noStore();
    const std::optional<QString> filter = request.string("project");
    Json entries = Json::array();
    for (const Project& project : store->projects()) {
        if (filter && !names(project, *filter))
            continue;
        for (const SessionSpec& spec : project.sessions)
            if (const TerminalController* terminal = TerminalRegistry::shared().existingController(spec.id))
                entries.push_back({ { "id", uuidText(spec.id).toStdString() }, { "project", project.name.toStdString() },
                    { "projectId", uuidText(project.id).toStdString() },
                    { "title", terminal->reportedTitle().value_or(spec.title).toStdString() },
                    { "kind", spec.kind.defaultTitle().toStdString() }, { "running", terminal->isRunning() },
                    { "unseen", terminal->hasUnseenOutput() }, { "exit", ManagerCommands::exitStatus(*terminal) } });
    }
    return PhoneResponse::ok({ { "sessions", std::move(entries) } });
}

PhoneResponse transcripts(const PhoneRequest& request)
{
    const ProjectStore* store = ProjectStore::current();
    if (!store)
        return noStore();
    const std::optional<QString> filter = request.string("project");
    const qint64 limit = clamped(request, "limit", 40, 200);
    const bool codingOnly = request.string("scope") == QStringLiteral("coding");
    std::vector<std::pair<double, Json>> entries;
    for (const Project& project : store->projects()) {
        // A server project's logs are on its host, never in a local folder at its path.
        if ((filter && !names(project, *filter)) || project.isRemote())
            continue;
        for (const ClaudeSessionLog& log : ClaudeSessionIndex::sessions(project.path)) {
            const bool interactive = log.entrypoint == QLatin1String("cli");
            if (codingOnly && !interactive)
                continue;
            const double modified = log.modified.isValid() ? log.modified.toMSecsSinceEpoch() / 1000.0 : 0;
            const QString title = log.title && !log.title->isEmpty() ? *log.title : log.id.left(8);
            entries.emplace_back(modified,
                Json { { "id", log.id.toStdString() }, { "project", project.name.toStdString() },
                    { "projectId", uuidText(project.id).toStdString() }, { "title", title.toStdString() },
                    { "entrypoint", log.entrypoint.toStdString() }, { "interactive", interactive },
                    { "modified", modified }, { "bytes", log.byteSize } });
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    Json listed = Json::array();
    for (auto& [modified, entry] : entries) {
        if (qint64(listed.size()) == limit)
            break;
        listed.push_back(std::move(entry));
    }
    return PhoneResponse::ok({ { "transcripts", std::move(listed) } });
}

PhoneResponse sessionOpen(const PhoneRequest& request)
{
    ProjectStore* store = ProjectStore::current();
    if (!store)
        return noStore();
    const std::optional<Project> project = namedProject(*store, request);
    if (!project)
        return PhoneResponse::error(400, QStringLiteral("no such project"));
    std::optional<SessionSpec::Kind> kind;
    if (request.string("kind") == QStringLiteral("shell")) {
        kind = SessionSpec::Kind::shell();
    } else {
        try {
            kind = sessionKind(*project);
        } catch (const BrisentaError& error) {
            return PhoneResponse::error(400, error.message());
        }
    }
    return openTerminal(*store, *project, *kind, request.string("title"));
}

PhoneResponse sessionResume(const PhoneRequest& request)
{
    ProjectStore* store = ProjectStore::current();
    if (!store)
        return noStore();
    const QString transcript = request.string("transcript").value_or(QString());
    if (transcript.isEmpty())
        return PhoneResponse::error(400, QStringLiteral("a transcript id is required"));
    // Only a well-formed id becomes a word of the command line.
    if (!parseUuid(transcript))
        return PhoneResponse::error(400, QStringLiteral("that isn't a session id"));
    const std::optional<Project> project = namedProject(*store, request);
    if (!project)
        return PhoneResponse::error(400, QStringLiteral("no such project"));
    const EngineAvailability::Resolution resolution
        = EngineAvailability::shared().resolve(ThreadRole { HarnessProvider::claude, QStringLiteral("opus"), QString() },
            std::nullopt, project->id, OneShotEngine::profiles(*project), false, true, false);
    if (!resolution.selection || resolution.selection->role.provider != HarnessProvider::claude)
        return PhoneResponse::error(400, resolution.message().value_or(engineUnavailable));
    return openTerminal(*store, *project, SessionSpec::Kind::command(QStringLiteral("claude --resume ") + transcript),
        request.string("title"), { { "resumed", transcript.toStdString() } });
}

PhoneResponse sessionSend(const PhoneRequest& request)
{
    if (std::optional<PhoneResponse> duplicate = alreadySent(request))
        return *duplicate;
    TerminalController* terminal = controller(request);
    if (!terminal)
        return noSession();
    const std::optional<QString> text = request.string("text");
    if (!text)
        return PhoneResponse::error(400, QStringLiteral("text is required"));
    const auto submit = request.json.find("submit");
    const bool typedOnly = submit != request.json.end() && submit->is_boolean() && !submit->get<bool>();
    if (AppTerminalView* view = terminal->termView())
        view->send(typedOnly ? *text : *text + QLatin1Char('\r'));
    SessionWatcher::shared().expectReply(terminal->sessionID());
    remember(request);
    return PhoneResponse::ok({ { "sent", true } });
}

PhoneResponse sessionScreen(const PhoneRequest& request)
{
    const TerminalController* terminal = controller(request);
    if (!terminal)
        return noSession();
    const int lines = int(clamped(request, "lines", 80, 400));
    return PhoneResponse::ok({ { "screen", terminal->recentOutput(lines).toStdString() },
        { "running", terminal->isRunning() }, { "title", terminal->reportedTitle().value_or(QString()).toStdString() },
        { "exit", ManagerCommands::exitStatus(*terminal) } });
}

PhoneResponse sessionStop(const PhoneRequest& request)
{
    TerminalController* terminal = controller(request);
    if (!terminal)
        return noSession();
    terminal->terminate();
    SessionWatcher::shared().forget(terminal->sessionID());
    return PhoneResponse::ok({ { "stopped", true } });
}

PhoneResponse sessionWatch(const PhoneRequest& request)
{
    const QString session = request.string("session").value_or(QString());
    QSet<QString>& watched = PushCenter::shared().watched;
    watched.clear();
    if (session.isEmpty())
        return PhoneResponse::ok({ { "watching", nullptr } });
    watched.insert(session);
    return PhoneResponse::ok({ { "watching", session.toStdString() } });
}

} // namespace mirovanti::PhoneAPI
