// Bringing a local project's conversations back after a restart: each stored
// record becomes a conversation again, joined with its transcript, its
// compaction and its last activity from the project's session archive; twins
// of one Claude session become one, and threads whose parent is gone go.

#include "app/Harness/Session/HarnessSessionRegistry.h"

#include "core/Foundation/Defaults.h"
#include "core/Foundation/ReceivedFuture.h"
#include "app/Harness/Parts/HarnessThreads.h"
#include "app/Sessions/EngineProfileHomes.h"
#include "core/Sessions/EngineSessionDiscovery.h"
#include "core/Sessions/SessionArchive.h"
#include "core/Session/TurnEndSteps.h"

namespace mirovanti {

namespace {

// What the person sees of the name "Meet · …": a meeting's conversation.
const QString meetingPrefix = QStringLiteral("Meet \u00B7 ");

// A stored list that cannot be read whole is kept aside before anything of
// this run replaces it: the conversations it names are the person's.
// Returns the key it was kept under.
QString setAsideStoredConversations(Defaults& defaults, const QString& key, const QVariant& value,
                                    const QStringList& errors)
{
    const QString aside = key + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    defaults.setValue(aside, value);
    qWarning("Mirovanti: %d stored conversations in %s cannot be read (%s); the list is kept as %s",
             int(errors.size()), qUtf8Printable(key), qUtf8Printable(errors.join(QStringLiteral("; "))),
             qUtf8Printable(aside));
    return aside;
}

// Adds a conversation record for each open conversation of the index that
// `records` lacks, oldest first so the newest is shown; true when it added any.
bool seedFromIndex(std::vector<HarnessSession::Stored>& records, const std::vector<SessionRecord>& index)
{
    QSet<QUuid> known;
    for (const HarnessSession::Stored& record : records)
        known.insert(record.id);
    bool added = false;
    for (auto entry = index.rbegin(); entry != index.rend(); ++entry) {
        const std::optional<QUuid> id = parseUuid(entry->id);
        const bool conversation
            = entry->origin == SessionRecord::Origin::pane || entry->origin == SessionRecord::Origin::thread;
        if (!id || !conversation || entry->isClosed || known.contains(*id))
            continue;
        known.insert(*id);
        HarnessSession::Stored record {.id = *id};
        record.parent = entry->parentID ? parseUuid(*entry->parentID) : std::nullopt;
        if (entry->engine == HarnessProvider::claude)
            record.session = entry->cliID;
        else if (entry->engine == HarnessProvider::codex)
            record.codex = entry->cliID;
        else
            record.gemini = entry->cliID;
        // The title shown when the index was written, as its automatic title when it was no name.
        if (entry->titleRenamed == true) {
            record.name = entry->title;
        } else if (entry->title) {
            record.title = record.automaticTitle = entry->title;
            record.titleAttempted = true;
        }
        record.kind = entry->kind;
        if (entry->engine == HarnessProvider::claude)
            record.model = entry->model && enumFromString<HarnessModel>(*entry->model) ? entry->model : std::nullopt;
        else if (!record.parent)
            record.mainRole = ThreadRole {.provider = entry->engine, .model = entry->model.value_or(QString())}.stored();
        record.meeting = entry->meeting;
        records.push_back(std::move(record));
        added = true;
    }
    return added;
}

} // namespace

HarnessSession::Owned HarnessSession::restore(const Project& project)
{
    Defaults& defaults = Defaults::standard();
    const QString key = QStringLiteral("harnessConversations.") + uuidText(project.id);
    const QVariant value = defaults.value(key);
    StoredList decoded = !value.isValid()                  ? StoredList {}
        : value.typeId() == QMetaType::QByteArray ? decodeStored(value.toByteArray())
                                                  : StoredList {.errors = {QStringLiteral("the value is not data")}};
    Registry& r = registry();
    if (!decoded.errors.isEmpty())
        r.unreadableLists.insert(
            project.id,
            QStringLiteral("The project's conversations could not be read in full; the stored list was kept in the "
                           "settings as %1.")
                .arg(setAsideStoredConversations(defaults, key, value, decoded.errors)));
    // Records lost with the settings: the session index still knows each
    // conversation, and its draft, journal and copy are kept under its id.
    if (!value.isValid() || !decoded.errors.isEmpty()) {
        if (seedFromIndex(decoded.records, SessionArchive::store(project.id, project.path).records())) {
            Json list = Json::array();
            for (const Stored& record : decoded.records)
                list.push_back(record.toJson());
            defaults.setValue(key, dumpJson(list));
        }
    }
    if (decoded.records.empty())
        return {};

    r.restoring.insert(project.id);
    SessionArchive& archive = SessionArchive::store(project.id, project.path);
    Owned list;
    QSet<QUuid> seen;
    for (const Stored& record : decoded.records) {
        if (seen.contains(record.id)) {
            qWarning("Mirovanti: conversation %s is stored twice in %s; the first record is restored",
                     qPrintable(uuidText(record.id)), qUtf8Printable(key));
            continue;
        }
        seen.insert(record.id);
        auto conversation = std::make_unique<HarnessSession>(project.id, project.path, record.id);
        conversation->apply(record, project, archive);
        list.push_back(std::move(conversation));
    }

    const std::optional<QUuid> saved =
        parseUuid(defaults.storedString(QStringLiteral("harnessSelected.") + uuidText(project.id)).value_or(QString()));
    // Twins of one Claude session become one: the saved selection if it is
    // among them, else the last. Codex and agy ids do not merge.
    QStringList claudeSessions;
    for (const auto& conversation : list)
        if (!conversation->parentID && conversation->m_claudeSessionID
            && !claudeSessions.contains(*conversation->m_claudeSessionID))
            claudeSessions << *conversation->m_claudeSessionID;
    for (const QString& claudeSession : claudeSessions) {
        std::vector<HarnessSession*> holders;
        for (const auto& conversation : list)
            if (!conversation->parentID && conversation->m_claudeSessionID == claudeSession)
                holders.push_back(conversation.get());
        if (holders.size() < 2)
            continue;
        const auto chosen = std::find_if(holders.begin(), holders.end(),
                                         [&](const HarnessSession* holder) { return holder->id == saved; });
        fold(list, chosen != holders.end() ? **chosen : *holders.back());
    }
    // Threads whose parent is gone are closed, and so on down: nothing is
    // left that belongs to nobody. They leave the stored list at the next save.
    QSet<QUuid> present;
    for (bool pruned = true; pruned;) {
        pruned = false;
        present.clear();
        for (const auto& conversation : list)
            present.insert(conversation->id);
        for (auto& conversation : list)
            if (conversation->parentID && !present.contains(*conversation->parentID)) {
                conversation->closeWorkspace();
                retire(std::move(conversation));
                pruned = true;
            }
        std::erase(list, nullptr);
    }
    if (saved && present.contains(*saved))
        r.selection.insert(project.id, *saved);
    r.restoring.remove(project.id);
    return list;
}

void HarnessSession::apply(const Stored& record, const Project& project, SessionArchive& archive)
{
    parentID = record.parent;
    titleAttempted = record.titleAttempted.value_or(false);
    m_automaticTitle = record.automaticTitle;
    setName(record.name);
    isMeeting = record.meeting.value_or(record.name && record.name->startsWith(meetingPrefix));
    kind = record.kind ? enumFromString<ThreadKind>(*record.kind) : std::nullopt;
    if (record.agent)
        awaitAgent(*record.agent, project.path);
    // A title that reads as markup is an injected message, never a title.
    storedTitle = record.title && !record.title->startsWith(QLatin1Char('<')) ? record.title : std::nullopt;

    // The engine sessions come back without pinning an account again.
    restoringProfileState = true;
    setClaudeSessionID(record.session);
    setCodexThreadID(record.codex);
    setGeminiThreadID(record.gemini);
    roleOverride = record.roleOverride ? std::optional(ThreadRole::fromStored(*record.roleOverride)) : std::nullopt;
    profileConnectorsOverride = record.profileConnectors;
    openedBy = record.opener;
    m_workspaceMode = record.workspaceMode ? record.workspaceMode
        : record.parent                    ? std::optional(WorkerWorkspaceMode::worktree)
                                           : std::nullopt;
    m_workspaceTurnFinished = record.workspaceTurnFinished.value_or(false);
    const std::vector<QString> changedFiles = record.workspaceChangedFiles.value_or(std::vector<QString> {});
    m_workspaceChangedFiles = QStringList(changedFiles.begin(), changedFiles.end());
    m_integrationFailure = record.integrationFailure;
    const std::vector<QString> unintegrated = record.unintegratedFiles.value_or(std::vector<QString> {});
    m_unintegratedFiles = QStringList(unintegrated.begin(), unintegrated.end());
    savedReplyLanguage = record.replyLanguage;
    setModel(record.model ? enumFromString<HarnessModel>(*record.model).value_or(project.agentModel)
                          : project.agentModel);
    setMainRole(record.mainRole ? std::optional(ThreadRole::fromStored(*record.mainRole)) : std::nullopt);
    if (record.resolvedRole && record.resolvedProfileID)
        launchSelection = EngineAvailability::Selection {ThreadRole::fromStored(*record.resolvedRole),
                                                         *record.resolvedProfileID};
    profileState = record.profileState.value_or(SessionProfileSwitch::State {});
    restoringProfileState = false;
    migrateProfilePins(record.resolvedProfileID, project);
    // Every conversation runs with full access, whatever was stored.
    setPermission(HarnessPermission::bypassPermissions);

    const QString key = uuidText(id);
    m_archive.compaction = archive.compaction(key) ? archive.compaction(key) : record.compaction;
    std::optional<std::vector<HarnessItem>> copy = archive.liveTranscript(key);
    const bool copied = copy && !copy->empty();
    m_items = archive.lazyArchive(key, std::move(copy).value_or(std::vector<HarnessItem> {}));
    TurnEndSteps::settleCutOffTools(m_items);
    m_archive.hasMoreEarlier = archive.archivedRowCount(key) > 0;
    m_question = question(m_items);
    const auto archived = std::find_if(archive.records().begin(), archive.records().end(),
                                       [&](const SessionRecord& entry) { return entry.id == key; });
    if (archived == archive.records().end())
        return;
    if (archived->lastActivity > distantPast())
        activityClock = ThreadActivityClock(archived->lastActivity);
    // A copy that could not be read, or that holds no rows, is rebuilt from
    // the engine's transcript the index names, under the title the
    // conversation had.
    if (!copied && !m_archive.hasMoreEarlier && archived->engine != HarnessProvider::claude && archived->cliID
        && archived->transcriptPath)
        receivedBy(this, archive.readTranscript(*archived)).then(this, [this, key](std::vector<HarnessItem> rows) {
            if (rows.empty() || !m_items.empty() || isRunning())
                return;
            SessionArchive::store(projectID, projectPath).saveCopy(key, rows);
            if (!m_name && !m_automaticTitle)
                m_automaticTitle = storedTitle;
            setItems(std::move(rows));
        });
}

void HarnessSession::awaitAgent(const QString& nameOrSlug, const QString& projectPath)
{
    m_awaitedAgent = nameOrSlug;
    receivedBy(this, AgentLibrary::library(projectPath).read())
        .then(this, [this](const std::vector<AgentDefinition>& agents) {
            agent = AgentLibrary::resolve(*std::exchange(m_awaitedAgent, std::nullopt), agents);
            // The agent's name, engine and model are shown.
            Q_EMIT changed();
            HarnessThreads::shared().bump();
            for (const std::function<void()>& send : std::exchange(m_sendsAwaitingAgent, {}))
                send();
            drainTurns();
            if (std::exchange(m_warmUpAwaitingAgent, false))
                warmUp();
        });
}

void HarnessSession::migrateProfilePins(const std::optional<QUuid>& preferred, const std::optional<Project>& project)
{
    if ((browserStateURL && !isDesignAgent) || remoteLink)
        return;
    for (const HarnessProvider engine : allCases<HarnessProvider>()) {
        const std::optional<QString> session = cliID(engine);
        const QString key = toString(engine);
        if (!session || profileState.profiles.contains(key))
            continue;
        const std::optional<Project> owner = project ? project : designWorkProject() ? designWorkProject()
                                                                                     : storedProject();
        const std::optional<QUuid> account = preferred ? preferred : owner ? owner->profileID(engine) : std::nullopt;
        const EngineSessionHome first = EngineSessionHomes::home(engine, account);
        std::vector<EngineSessionHome> candidates {first};
        for (const EngineSessionHome& home : EngineSessionHomes::current(engine))
            if (home.path != first.path)
                candidates.push_back(home);
        // The home that really holds the session, else the account it would start on.
        std::optional<QUuid> pin = first.profileID;
        const QString folder = profileSessionPath();
        for (const EngineSessionHome& home : candidates)
            if (EngineSessionDiscovery::locate(engine, *session, home, folder)) {
                if (home.profileID)
                    pin = home.profileID;
                break;
            }
        if (pin)
            profileState.profiles.insert(key, *pin);
        else
            profileState.profiles.remove(key);
    }
}

} // namespace mirovanti
