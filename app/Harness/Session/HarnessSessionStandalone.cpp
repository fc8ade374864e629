// Browser and design agents: conversations outside every project's list that
// keep their whole state, transcript included, in a state file of their own.

#include "app/Harness/Session/HarnessSession.h"

#include "app/Harness/Session/RemoteSessionLink.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "core/Session/SessionCore.h"
#include "core/Session/TurnEndSteps.h"
#include "app/Store/ProjectStore.h"
#include "app/Web/BrowserAgentActivity.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace mirovanti {

namespace {

const QUuid designAgentScope = QUuid::fromString(u"44455347-4E00-4000-A000-000000000001");

// The state file as it was saved, read below `root` (a design's folder may be
// a project's: no link below it is followed); none when there is none. One
// that exists but cannot be read or decoded is kept aside under another name,
// and `note` says so.
std::optional<HarnessSession::BrowserState> readBrowserState(const QString& stateFile, const QString& root,
                                                             std::optional<QString>& note)
{
    const QFileInfo found(stateFile);
    if (!found.exists() && !found.isSymLink())
        return std::nullopt;
    try {
        return JsonDecoder(parseJson(HostFiles(LocalHost::shared(), root).read(stateFile)))
            .decode<HarnessSession::BrowserState>();
    } catch (const std::exception& error) {
        const QString aside = setAsideUnreadable(stateFile, QStringLiteral("the agent conversation"));
        note = QStringLiteral("The saved conversation could not be read (") + QString::fromUtf8(error.what())
            + QStringLiteral("); it was kept as ") + QFileInfo(aside.isEmpty() ? stateFile : aside).fileName()
            + QStringLiteral(" and a new conversation started.");
        return std::nullopt;
    }
}

// The next save drops what could not be read: a copy of the whole file keeps it.
void keepSkippedAside(const QString& stateFile, const QString& root, const QStringList& skipped)
{
    for (const QString& element : skipped)
        qWarning("Mirovanti: %s: left out the unreadable %s", qUtf8Printable(stateFile), qUtf8Printable(element));
    const QString aside = stateFile + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    try {
        HostFiles files(LocalHost::shared(), root);
        HostWriteMode mode;
        mode.posixPermissions = 0600;
        files.write(aside, files.read(stateFile), mode);
        qWarning("Mirovanti: kept the whole file as %s", qUtf8Printable(aside));
    } catch (const std::exception& error) {
        qWarning("Mirovanti: could not keep the whole file as %s: %s", qUtf8Printable(aside), error.what());
    }
}

} // namespace

std::unique_ptr<HarnessSession> HarnessSession::standaloneAgent(const QString& stateFile,
                                                                const QString& workingDirectory,
                                                                const std::optional<QUuid>& id,
                                                                const QUuid& scopeID, bool design)
{
    std::optional<QString> unreadable;
    // A design agent's state is in the design's folder; the browser agent's in the program's own.
    const QString root = design ? workingDirectory : QFileInfo(stateFile).path();
    const std::optional<BrowserState> state = readBrowserState(stateFile, root, unreadable);
    auto session = std::make_unique<HarnessSession>(scopeID, workingDirectory,
                                                    state ? state->id : id.value_or(QUuid::createUuid()));
    session->isDesignAgent = design;
    HarnessSession* owner = session.get();
    QStringList skipped = state ? state->skippedRows : QStringList();
    if (!design) {
        // The mode the person left the journal in is kept ("askFirst" when none was saved).
        const auto mode = state && state->browserMode
            ? enumFromString<BrowserAgentActivity::Mode>(*state->browserMode)
            : std::nullopt;
        // The journal is read element by element, like the transcript.
        std::vector<BrowserAgentActivity::Step> steps;
        std::vector<BrowserAgentActivity::Turn> turns;
        if (state && state->browserSteps)
            steps = BrowserAgentActivity::decodeSteps(*state->browserSteps, skipped);
        if (state && state->browserTurns)
            turns = BrowserAgentActivity::decodeTurns(*state->browserTurns, skipped);
        session->browserActivity = std::make_unique<BrowserAgentActivity>(
            mode.value_or(BrowserAgentActivity::Mode::askFirst), std::move(steps), std::move(turns));
        session->browserActivity->onJournalChanged = [owner] { owner->persistSession(); };
        session->browserActivity->onModeChanged = [owner] {
            owner->persistSession();
            if (owner->onBrowserChoice)
                owner->onBrowserChoice(*owner);
        };
    }
    if (!skipped.isEmpty())
        keepSkippedAside(stateFile, root, skipped);
    session->browserStateURL = stateFile;
    if (state) {
        // Engine session ids put back pin no account.
        session->m_claudeSessionID = state->session;
        session->m_codexThreadID = state->codex;
        session->m_geminiThreadID = state->gemini;
        if (state->role)
            session->m_mainRole = ThreadRole::fromStored(*state->role);
        if (!design)
            session->browserProfiles = state->profiles.value_or(QMap<QString, QUuid>());
        session->profileState = state->profileState.value_or(SessionProfileSwitch::State {});
        session->m_browserConversationID = state->conversationID.value_or(session->m_browserConversationID);
        session->m_items = state->transcript.value_or(std::vector<HarnessItem> {});
        // No turn runs while the file is read: a call still waiting was cut off by the quit.
        TurnEndSteps::settleCutOffTools(session->m_items);
        SessionCore& core = session->core();
        core.counter = state->counter.value_or(0);
        core.codexTurn = state->codexTurn.value_or(0);
        core.geminiTurn = state->geminiTurn.value_or(0);
        session->m_model = enumFromString<HarnessModel>(state->model).value_or(HarnessModel::opus);
        session->savedReplyLanguage = state->language;
        session->titleAttempted = state->titleAttempted.value_or(false);
        session->m_automaticTitle = state->automaticTitle;
        session->m_name = state->name;
    }
    // A saved permission is not applied: every conversation runs with full access.
    session->m_permission = HarnessPermission::bypassPermissions;
    session->sharesContext = false;
    session->onOptionsChanged = [owner](HarnessModel, HarnessPermission) {
        owner->persistSession();
        if (owner->onBrowserChoice)
            owner->onBrowserChoice(*owner);
    };
    if (unreadable)
        session->appendNote(*unreadable, true);
    session->persistSession();
    return session;
}

std::unique_ptr<HarnessSession> HarnessSession::designAgent(const QString& stateFile, const QString& workingDirectory,
                                                            const std::optional<QUuid>& id,
                                                            const QStringList& linkedFolders,
                                                            const std::optional<WorkDesignContext>& designContext)
{
    std::unique_ptr<HarnessSession> session = standaloneAgent(
        stateFile, designContext ? designContext->designRoot : workingDirectory, id, designAgentScope, true);
    session->designContext = designContext;
    session->designLinkedFolders = designContext ? designContext->referenceDirs() : linkedFolders;
    session->migrateProfilePins(std::nullopt, std::nullopt);
    session->observeDesignProject();
    session->persistSession();
    return session;
}

void HarnessSession::observeDesignProject()
{
    ProjectStore* store = ProjectStore::current();
    if (!isDesignAgent || !store)
        return;
    // Its work project and that project's accounts come from the store.
    const auto redraw = [this] { QMetaObject::invokeMethod(this, [this] { Q_EMIT changed(); }, Qt::QueuedConnection); };
    connect(store, &ProjectStore::projectsChanged, this, redraw);
    connect(store, &ProjectStore::generalChanged, this, redraw);
}

QFuture<void> HarnessSession::prepareDesignProfile()
{
    if (remoteLink)
        return remoteLink->prepareDesignProfile(*this);
    if (!isDesignAgent || !designContext || m_isBusy || switchingProfile)
        return QtFuture::makeReadyFuture();
    migrateProfilePins(std::nullopt, std::nullopt);
    const HarnessProvider engine = provider();
    const SessionProfileSwitch::Target target = profileTarget(engine, designProfileID(engine));
    if (!cliID(engine) && !profileState.pendingSummary) {
        // The next launch resolves the engine and account afresh.
        launchSelection.reset();
        return QtFuture::makeReadyFuture();
    }
    const auto pin = profileState.profiles.constFind(toString(engine));
    const std::optional<QUuid> pinned = pin == profileState.profiles.cend() ? std::nullopt : std::optional(*pin);
    if (pinned == target.home.profileID)
        return QtFuture::makeReadyFuture();
    return switchProfile(target, true, std::nullopt, [] {}).then([](const SessionProfileSwitch::Outcome&) {});
}

void HarnessSession::clearEngineState()
{
    engineContext().reset();
    m_lastResult.reset();
    m_startupError.reset();
    m_refusedByPermissions = 0;
    core().indexToKey.clear();
    core().keyToSlot.clear();
}

void HarnessSession::reset()
{
    stop(true);
    ++titleRevision;
    m_automaticTitle.reset();
    titleAttempted = false;
    launchSelection.reset();
    profileState = SessionProfileSwitch::State {};
    launchingProfiles.clear();
    // The core's counters go on, so the next conversation's row ids are new.
    clearEngineState();
    setClaudeSessionID(std::nullopt);
    setCodexThreadID(std::nullopt);
    setGeminiThreadID(std::nullopt);
    setItems({});
}

void HarnessSession::resetBrowserConversation()
{
    stop(true);
    if (browserStateURL) {
        // The conversation that ends stays readable as its history copy.
        const QString history = QFileInfo(*browserStateURL).path() + QStringLiteral("/history");
        const QString copy = history + QLatin1Char('/') + uuidText(m_browserConversationID) + QStringLiteral(".json");
        try {
            if (isDesignAgent) {
                // In the design's folder, a project's: no link below it is followed.
                HostFiles files(LocalHost::shared(), projectPath);
                if (files.exists(*browserStateURL)) {
                    HostWriteMode mode;
                    mode.createIntermediateDirectories = true;
                    files.write(copy, files.read(*browserStateURL), mode);
                }
            } else if (const std::optional<QByteArray> current = readRegularFile(*browserStateURL)) {
                makeSupportFolder(history);
                writeSupportFile(copy, *current);
            }
        } catch (const std::exception& error) {
            qWarning("Mirovanti: the agent conversation's history copy cannot be written: %s", error.what());
        }
    }
    reset();
    pendingContext.clear();
    m_terminalEventIDs.clear();
    m_browserConversationID = QUuid::createUuid();
    Q_EMIT changed();
}

} // namespace mirovanti
