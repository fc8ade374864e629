/*
 * Holds the state of one conversation and tells its observers of changes through changed().
 * Setters store the new value first, then run side effects such as cancelling a prewarm, alerting
 * the phone or talking to a running engine. The fall from busy to idle is the hub: it stamps the
 * end of the turn, derives the open question, archives the conversation and reports to its opener.
 * A second group of methods works out which engine, model and account profile apply, weighing a
 * remote link, the current launch, stored session ids and the chosen role. The turn machinery sits
 * in SessionCore, made on first use, which calls back into this object.
 */
#include "app/Harness/Session/HarnessSession.h"

#include "core/Brisenta/BrisentaAgent.h"
#include "app/Brisenta/ClaudePrewarm.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/NotificationCenter.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Harness/HarnessText.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "app/Harness/Session/ContextBridge.h"
#include "app/Harness/Parts/HarnessThreads.h"
#include "app/Host/RemoteEngineAccounts.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "core/Models/AppPaths.h"
#include "app/Models/AppSettings.h"
#include "app/Models/EngineProfiles.h"
#include "app/Models/Project.h"
#include "core/Remote/PhoneLog.h"
#include "app/Remote/PhonePush.h"
#include "app/Sessions/EngineProfileHomes.h"
#include "core/Session/SessionCore.h"
#include "core/Session/TurnEndSteps.h"
#include "app/Store/GitStatusModel.h"
#include "app/Store/ProjectStore.h"
#include "app/Harness/Parts/HarnessTextImports.h"
#include "app/Web/BrowserAgentActivity.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QtConcurrent>

namespace mirovanti {

HarnessSession::RemoteOnlyError::RemoteOnlyError()
    : Error(QStringLiteral("This project runs on a server; it can't start an agent on this computer. Reconnect the host "
                           "and try again."))
{
}

// Construction does not fail on an unreadable journal or draft: each problem becomes a sentence in
// unreadableNotice, which stays empty when both load. The draft goes straight into m_draft, not
// through setDraft, so loading it neither schedules a save nor emits changed().
HarnessSession::HarnessSession(const QUuid& projectID, const QString& projectPath, const QUuid& id, QObject* parent)
    : QObject(parent)
    , id(id)
    , projectID(projectID)
    , projectPath(projectPath)
    , activityClock(QDateTime::currentDateTimeUtc())
    , retrieveContext(&ContextBridge::retrievedContext)
{
    QStringList unreadable;
    try {
        if (const QString kept = queue().keptNotice(); !kept.isEmpty())
            unreadable << kept;
    } catch (const std::exception& error) {
        // The journal is opened again on demand; one that could not be read is kept aside already.
        qWarning("Mirovanti: the turn journal of %s cannot be opened: %s", qPrintable(uuidText(id)), error.what());
        unreadable << QString::fromUtf8(error.what());
    }
    // Three outcomes: bytes that decode as UTF-8 become the draft; a file that exists but cannot
    // be read or decoded is set aside; with no file the box just starts empty. Existence is tested
    // only after reading failed, which tells the last two apart.
    const std::optional<QByteArray> draftBytes = readRegularFile(draftFile());
    if (const std::optional<QString> draft = draftBytes ? decodeUtf8(*draftBytes) : std::nullopt)
        m_draft = *draft;
    else if (QFileInfo::exists(draftFile()))
        // Kept aside, so the next edit saves a draft without replacing it.
        if (const QString aside = setAsideUnreadable(draftFile(), QStringLiteral("the unsent draft")); !aside.isEmpty())
            unreadable << QStringLiteral("The unsent draft could not be read, so the box started empty. It was kept as %1.")
                              .arg(aside);
    unreadableNotice = unreadable.join(QLatin1Char(' '));
}

HarnessSession::~HarnessSession()
{
    cancelPrewarm();
}

// ---- Published fields and their observers ----------------------------------------------

void HarnessSession::setItems(std::vector<HarnessItem> items)
{
    m_items = std::move(items);
    // The clock is given m_items, since the parameter was moved from on the line before.
    activityClock.received(m_items, QDateTime::currentDateTimeUtc());
    Q_EMIT changed();
}

void HarnessSession::appendItem(HarnessItem item)
{
    m_items.push_back(std::move(item));
    activityClock.received({m_items.back()}, QDateTime::currentDateTimeUtc());
    Q_EMIT changed();
}

// An index past the end is ignored. The change runs on the row in place, so it must not add or
// remove rows: that could move the vector's storage and leave its reference dangling.
void HarnessSession::updateItem(std::size_t index, const std::function<void(HarnessItem&)>& change)
{
    if (index >= m_items.size())
        return;
    change(m_items[index]);
    activityClock.received({m_items[index]}, QDateTime::currentDateTimeUtc());
    Q_EMIT changed();
}

void HarnessSession::removeItem(std::size_t index)
{
    if (index >= m_items.size())
        return;
    m_items.erase(m_items.begin() + std::ptrdiff_t(index));
    Q_EMIT changed();
}

// The old value is read first because busyChanged compares it with the field, which must already
// hold the new one. The closing changed() goes out once the turn's bookkeeping is done, though
// setQuestion emits one earlier, before the archive and the report.
void HarnessSession::setBusy(bool busy)
{
    const bool was = m_isBusy;
    m_isBusy = busy;
    busyChanged(was);
    Q_EMIT changed();
}

// Expects m_isBusy to be set already and takes the value it had before. Repeating the same value
// leaves the clock, the thread list and the browser journal alone: busy to busy only clears
// finishedAt again, idle to idle does nothing, and only busy to idle runs the end-of-turn steps.
void HarnessSession::busyChanged(bool wasBusy)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (wasBusy != m_isBusy)
        activityClock.busyChanged(m_isBusy, now);
    if (wasBusy != m_isBusy)
        HarnessThreads::shared().bump();
    // A browser agent's journal numbers its turns by busy periods.
    if (browserActivity && wasBusy != m_isBusy) {
        if (m_isBusy)
            browserActivity->beginTurn();
        else
            browserActivity->endTurn();
    }
    if (m_isBusy) {
        // lastTurnEndedAt is kept here, so while a turn runs it still tells when the one before it
        // ended.
        finishedAt.reset();
        if (!wasBusy)
            PhonePush::shared().began(id);
    } else if (wasBusy) {
        finishedAt = now;
        lastTurnEndedAt = now;
        m_hasUnseenReply = true;
        // Must come before reportUp, because turnReport reads m_question to decide between "needs
        // an answer" and an ordinary summary.
        setQuestion(question(m_items));
        archiveSession(true);
        reportUp();
        // Posted for workingPath, not projectPath, so a conversation in an isolated workspace or a
        // design folder names the tree it worked in.
        NotificationCenter::shared().post(GitStatusModel::workTreeChangedNotification, workingPath());
    }
}

void HarnessSession::setEnginePhase(SessionEnginePhase phase)
{
    m_enginePhase = phase;
    Q_EMIT changed();
}

void HarnessSession::setEngineRetry(std::optional<EngineRetry> retry)
{
    m_engineRetry = std::move(retry);
    Q_EMIT changed();
}

void HarnessSession::setStartupError(std::optional<QString> error)
{
    m_startupError = std::move(error);
    Q_EMIT changed();
}

// A new set of questions counts as activity on the clock, even though no row is added to the
// conversation.
void HarnessSession::setUserQuestions(std::vector<UserQuestionRequest> questions)
{
    m_userQuestions = std::move(questions);
    activityClock.event(QDateTime::currentDateTimeUtc());
    Q_EMIT changed();
}

// Only a rise in the count alerts the phone. Going from 1 to 2 alerts, a reset from 2 to 0 is
// silent, and the next step from 0 to 1 alerts again.
void HarnessSession::setRefusedByPermissions(int count)
{
    const int before = m_refusedByPermissions;
    m_refusedByPermissions = count;
    if (count > before)
        PhonePush::shared().emitAlert(id, PhonePush::Kind::waiting, QStringLiteral("permission"),
                                      QStringLiteral("Agent needs permission to continue."));
    Q_EMIT changed();
}

void HarnessSession::setLastResult(std::optional<BrisentaResultInfo> result)
{
    m_lastResult = std::move(result);
    Q_EMIT changed();
}

// The parameter hides the conversation's own id, and it has been moved from once the exchange is
// done, so the later lines read the field. pinNewSession gets the id before and after, to compare
// them. The Codex and Gemini setters below work the same way.
void HarnessSession::setClaudeSessionID(std::optional<QString> id)
{
    const auto previous = std::exchange(m_claudeSessionID, std::move(id));
    pinNewSession(HarnessProvider::claude, previous, m_claudeSessionID);
    Q_EMIT changed();
}

void HarnessSession::setCodexThreadID(std::optional<QString> id)
{
    const auto previous = std::exchange(m_codexThreadID, std::move(id));
    pinNewSession(HarnessProvider::codex, previous, m_codexThreadID);
    Q_EMIT changed();
}

void HarnessSession::setGeminiThreadID(std::optional<QString> id)
{
    const auto previous = std::exchange(m_geminiThreadID, std::move(id));
    pinNewSession(HarnessProvider::gemini, previous, m_geminiThreadID);
    Q_EMIT changed();
}

void HarnessSession::setHasUnseenReply(bool unseen)
{
    m_hasUnseenReply = unseen;
    Q_EMIT changed();
}

void HarnessSession::setQuestion(std::optional<QString> question)
{
    m_question = std::move(question);
    Q_EMIT changed();
}

void HarnessSession::setDraft(QString draft)
{
    // Compared before the move, since afterwards the parameter no longer holds the text. An
    // unchanged draft schedules no save but still emits changed().
    const bool same = draft == m_draft;
    m_draft = std::move(draft);
    // Pasted texts belong to the draft they were pasted into, so emptying the box drops them as
    // well.
    if (m_draft.isEmpty())
        m_pastedTexts.clear();
    if (!same)
        saveDraftSoon();
    Q_EMIT changed();
}

void HarnessSession::setAttachments(std::vector<HarnessAttachment> attachments)
{
    m_attachments = std::move(attachments);
    Q_EMIT changed();
}

void HarnessSession::setPermission(HarnessPermission assigned)
{
    // Every conversation runs with full access; another mode is taken back at
    // once, and what it changed is undone like any change.
    const HarnessPermission previous = assigned == HarnessPermission::bypassPermissions ? m_permission : assigned;
    // Assigning full access while it is already set leaves both values equal and returns below.
    // Assigning another mode makes that mode the previous one, so the two differ and the steps
    // below run, telling the listeners and a running Claude process that full access applies.
    m_permission = HarnessPermission::bypassPermissions;
    if (previous == m_permission)
        return;
    cancelPrewarm();
    if (onOptionsChanged)
        onOptionsChanged(m_model, m_permission);
    if (m_processID && provider() == HarnessProvider::claude)
        BrisentaAgent::shared().setPermissionMode(*m_processID, toString(m_permission));
    Q_EMIT changed();
}

// Setting the model already in use does nothing at all, not even a signal, so listeners and the
// running process hear only of real changes.
void HarnessSession::setModel(HarnessModel model)
{
    if (model == m_model)
        return;
    m_model = model;
    cancelPrewarm();
    if (onOptionsChanged)
        onOptionsChanged(m_model, m_permission);
    // Only Claude takes a model family; the other engines read theirs from the role.
    if (m_processID && provider() == HarnessProvider::claude)
        BrisentaAgent::shared().setModel(*m_processID, toString(model));
    Q_EMIT changed();
}

// Compares the role that takes effect, not the stored one. A launch selection or an engine's
// existing history can outweigh m_mainRole; the assignment then changes nothing for the next
// launch, and the prewarm is kept.
void HarnessSession::setMainRole(std::optional<ThreadRole> role)
{
    const auto before = selectedMainRole();
    m_mainRole = std::move(role);
    if (selectedMainRole() != before)
        cancelPrewarm();
    Q_EMIT changed();
}

void HarnessSession::setName(std::optional<QString> name)
{
    if (name == m_name)
        return;
    m_name = std::move(name);
    // Counts real changes of the name only; an equal name has returned above, and automatic titles
    // do not touch it.
    ++titleRevision;
    Q_EMIT changed();
    // A title that is being applied from the host is not sent back to it, which would echo the
    // rename. Clearing the name is not sent either, since there is no text to pass on.
    if (!applyingRemoteTitle && remoteLink && m_name)
        remoteLink->rename(*this, *m_name);
    cancelPrewarm(); // its launch named the thread by the old title
    // A conversation that still has draftProject set stops here: it is neither stored nor
    // announced to the thread list by a rename.
    if (draftProject)
        return;
    persistSession();
    HarnessThreads::shared().bump();
}

void HarnessSession::setAutomaticTitle(std::optional<QString> title)
{
    m_automaticTitle = std::move(title);
    Q_EMIT changed();
}

// Returns copies in queue order, leaving out turns that came from a peer, so changing the result
// does not alter the queue.
std::vector<EngineTurn> HarnessSession::queuedUserTurns() const
{
    std::vector<EngineTurn> out;
    for (const EngineTurn& turn : m_queuedTurns)
        if (!turn.fromPeer)
            out.push_back(turn);
    return out;
}

// ---- Derived -----------------------------------------------------------------------------

HarnessProvider HarnessSession::provider() const
{
    // The first match wins, so the order matters: the linked host's engine, then the role of the
    // current launch, then an override, then the engine whose thread id is held. Wishes and
    // defaults come after these, so picking another role does not change the answer for a process
    // that is already launched.
    if (remoteLink)
        return remoteLink->engine;
    if (launchSelection)
        return launchSelection->role.provider;
    if (roleOverride)
        return roleOverride->provider;
    if (m_codexThreadID)
        return HarnessProvider::codex;
    if (m_geminiThreadID)
        return HarnessProvider::gemini;
    if (agent)
        return agent->role.provider;
    if (canChooseMainModel())
        return selectedMainRole().provider;
    if (const auto selection = engineResolution().selection)
        return selection->role.provider;
    // Reached by threads for which no engine could be resolved. They still need an answer, so the
    // role of the kind is used, or Claude when there is no kind.
    return kind ? EngineAvailability::role(*kind, projectID).provider : HarnessProvider::claude;
}

// A design root outranks an isolated workspace, which outranks the project folder. Git
// notifications and the check for a missing design folder both go through here.
QString HarnessSession::workingPath() const
{
    if (designContext)
        return designContext->designRoot;
    if (m_isolatedWorkspace)
        return m_isolatedWorkspace->workingPath();
    return projectPath;
}

// A linked conversation has no process on this computer, so it counts as running for as long as it
// is not closed.
bool HarnessSession::isRunning() const
{
    return m_processID.has_value() || (remoteLink && !isClosed);
}

// Made on first use and then kept, so the returned reference is good for as long as the
// conversation lives.
EngineContext& HarnessSession::engineContext()
{
    if (!m_engineContext)
        m_engineContext = std::make_unique<EngineContext>(engineFolder() + QStringLiteral("/artifacts"));
    return *m_engineContext;
}

// Tries the given name, the automatic title, a title derived from the first user row, the stored
// title and last "New session". An empty name falls through to the next choice. Only the first
// user row is tried: if it yields nothing, later ones are not consulted.
QString HarnessSession::title() const
{
    if (m_name && !m_name->isEmpty())
        return *m_name;
    if (m_automaticTitle)
        return *m_automaticTitle;
    const auto firstUser = std::find_if(m_items.begin(), m_items.end(),
                                        [](const HarnessItem& row) { return row.kind() == HarnessItem::Kind::user; });
    if (firstUser != m_items.end())
        if (const QString derived = derivedTitle(*firstUser); !derived.isEmpty())
            return derived;
    return storedTitle.value_or(QStringLiteral("New session"));
}

std::optional<QString> HarnessSession::activity() const
{
    if (!m_isBusy)
        return std::nullopt;
    // Walks from the newest row back to the first tool still pending. If that tool has neither
    // summary nor name the answer is none; older pending tools are not tried in its place.
    for (auto row = m_items.rbegin(); row != m_items.rend(); ++row) {
        if (row->kind() != HarnessItem::Kind::tool || row->status() != HarnessItem::Status::pending)
            continue;
        const QString text = row->summary().isEmpty() ? row->name() : row->summary();
        return text.isEmpty() ? std::nullopt : std::optional(text);
    }
    return std::nullopt;
}

std::optional<QString> HarnessSession::cliID(HarnessProvider provider) const
{
    switch (provider) {
    case HarnessProvider::claude:
        return m_claudeSessionID;
    case HarnessProvider::codex:
        return m_codexThreadID;
    case HarnessProvider::gemini:
        return m_geminiThreadID;
    }
    return std::nullopt;
}

// Looks at the last turn only, and does not open the journal: without one, or with an empty one,
// the answer is false.
bool HarnessSession::hasEndedTurn() const
{
    return m_journal && !m_journal->turns().empty() && EngineTurn::isTerminal(m_journal->turns().back().state);
}

// True when the stored project names a host but this conversation has no link to it, so its files
// and agents are not on this computer.
bool HarnessSession::isStrandedRemote() const
{
    if (remoteLink)
        return false;
    const auto project = storedProject();
    return project && project->hostID.has_value();
}

std::optional<QString> HarnessSession::goneDesignFolder() const
{
    return goneDesignFolder(QFileInfo(workingPath()).isDir());
}

// Takes the result of the folder check from the caller, so the test can be made elsewhere. Linked,
// stranded and other-host designs give none, because their path belongs to another computer and
// its absence here proves nothing.
std::optional<QString> HarnessSession::goneDesignFolder(bool folderThere) const
{
    if (!isDesignAgent || remoteLink || isStrandedRemote()
        || (designContext && designContext->hostID != LocalHost::shared().id()))
        return std::nullopt;
    const QString folder = workingPath();
    if (folder.isEmpty() || folderThere)
        return std::nullopt;
    return QStringLiteral("This design's folder is gone: %1 was moved or deleted. Close the design, then locate it "
                          "from its card or remove it.")
        .arg(QDir::toNativeSeparators(folder));
}

std::optional<EngineTurn> HarnessSession::activeTurn() const
{
    return m_journal ? m_journal->active() : std::nullopt;
}

std::optional<Project> HarnessSession::storedProject() const
{
    const ProjectStore* store = ProjectStore::current();
    return store ? store->project(projectID) : std::nullopt;
}

QString HarnessSession::engineFolder() const
{
    return engineFolder(id);
}

QString HarnessSession::engineFolder(const QUuid& id)
{
    return AppPaths::support(QStringLiteral("engine/") + uuidText(id));
}

// The core is made on the first call, and the signal is connected in that same step, so it is
// connected once however often this is called. Using this object as the connection's context ends
// it when the conversation is destroyed.
SessionCore& HarnessSession::core()
{
    if (!m_core) {
        m_core = std::make_unique<SessionCore>(*this);
        // A running Claude session's rate-limit notices keep its account's limits current.
        connect(m_core.get(), &SessionCore::rateLimitChanged, this, [this](const CLIEvent::RateLimitInfo& notice) {
            if (!remoteLink)
                ClaudeProfiles::shared().noteRateLimit(
                    notice, launchProfileID(HarnessProvider::claude).value_or(ClaudeProfiles::defaultProfileIdentifier),
                    QDateTime::currentDateTimeUtc());
        });
    }
    return *m_core;
}

// ---- Engine and account choice -----------------------------------------------------------

bool HarnessSession::hasEngineHistory() const
{
    // Rows alone count as history, even when no engine has given a session id yet.
    return m_claudeSessionID || m_codexThreadID || m_geminiThreadID || !m_items.empty();
}

// Returns the role that is asked for, or none when any engine will do. An override beats the
// agent's role, which beats the main role; the kind is looked at only after these.
std::optional<ThreadRole> HarnessSession::chosenRole() const
{
    if (roleOverride)
        return roleOverride;
    if (agent)
        return agent->role;
    if (m_mainRole)
        return m_mainRole;
    // With no kind, opus and an empty conversation give none. Any other model, or a conversation
    // that has begun, asks for Claude with the current model.
    if (!kind) {
        // A fresh main conversation on the default model asks for nothing, so
        // any usable engine may take it.
        if (m_model != HarnessModel::opus || hasEngineHistory())
            return ThreadRole {HarnessProvider::claude, toString(m_model), {}};
        return std::nullopt;
    }
    // A thread asks for its kind's role only when the person chose one; the
    // built-in role may give way to another engine.
    if (AppSettings::hasExplicitThreadRole(*kind, projectID, Defaults::standard()))
        return ThreadRole::fromStored(AppSettings::threadRoleRaw(*kind, projectID, Defaults::standard()));
    return std::nullopt;
}

// Settles the engine, model and profile in three steps: the wanted role, bent to whichever engine
// holds the history; whether another engine may step in; and a profile for each engine. The
// availability service then resolves these to a selection, which may be absent.
EngineAvailability::Resolution HarnessSession::engineResolution() const
{
    std::optional<ThreadRole> wanted = chosenRole();
    // The engine that holds the conversation's history keeps it.
    const auto historyModel = [&wanted](HarnessProvider engine) {
        return wanted && wanted->provider == engine ? wanted->model : QString();
    };
    // Example: with a Codex thread id and a chosen Claude role, the result is Codex with an empty
    // model, since a Claude model means nothing to it. Had the chosen role been Codex, its model
    // would be kept.
    if (m_codexThreadID)
        wanted = ThreadRole {HarnessProvider::codex, historyModel(HarnessProvider::codex), {}};
    else if (m_geminiThreadID)
        wanted = ThreadRole {HarnessProvider::gemini, historyModel(HarnessProvider::gemini), {}};
    else if (m_claudeSessionID)
        wanted = ThreadRole {HarnessProvider::claude, toString(m_model), {}};
    // Another engine is allowed only while nothing ties the conversation down: no history, no
    // override, no agent, and no role explicitly chosen for its kind. A main role picked by the
    // person does not rule it out.
    const bool allowFallback = !hasEngineHistory() && !roleOverride && !agent
        && (!kind || !AppSettings::hasExplicitThreadRole(*kind, projectID, Defaults::standard()));

    // The profiles are built in layers, and a later insert replaces an earlier one: first the
    // browser agent's or the project's choice, then the launch's, then the pins of existing
    // sessions.
    const std::optional<Project> project = designWorkProject() ? designWorkProject() : storedProject();
    QMap<HarnessProvider, QUuid> profiles;
    for (const HarnessProvider engine : allCases<HarnessProvider>()) {
        const std::optional<QUuid> profile = isBrowserAgent() ? browserProfileID(engine)
            : project                                         ? project->profileID(engine)
                                                              : std::nullopt;
        if (profile)
            profiles.insert(engine, *profile);
    }
    // A launch without a profile id removes the entry instead of leaving it, or the project's
    // profile would seem to be the one the process was started with.
    if (launchSelection && !isDesignAgent) {
        if (launchSelection->profileID)
            profiles.insert(launchSelection->role.provider, *launchSelection->profileID);
        else
            profiles.remove(launchSelection->role.provider);
    }
    // A pin applies to an engine that already has a session here, or to every engine while a
    // summary is pending. It goes last so that changing the project's profile does not move an
    // existing session to another account.
    if ((!isBrowserAgent() || isDesignAgent) && !remoteLink)
        for (const HarnessProvider engine : allCases<HarnessProvider>())
            if (cliID(engine) || profileState.pendingSummary)
                if (const auto pin = profileState.profiles.constFind(toString(engine)); pin != profileState.profiles.cend())
                    profiles.insert(engine, *pin);
    // The running process keeps the role it was started with.
    const std::optional<ThreadRole> preferred = launchSelection ? std::optional(launchSelection->role) : wanted;
    return EngineAvailability::shared().resolve(preferred, kind, project ? std::optional(project->id) : projectID,
                                                profiles, allowFallback, true, false);
}

bool HarnessSession::canChooseMainModel() const
{
    return !parentID && !kind && !agent;
}

// The host's values win on a linked conversation, and the local model family fills a gap only for
// Claude. Otherwise the resolved selection comes first, so the result can differ from m_mainRole
// when another engine had to step in.
ThreadRole HarnessSession::selectedMainRole() const
{
    if (remoteLink) {
        const HarnessProvider engine = remoteLink->engine;
        const QString family = engine == HarnessProvider::claude ? toString(m_model) : QString();
        return {engine, remoteLink->model.value_or(family), remoteLink->effort.value_or(QString())};
    }
    if (const auto selection = engineResolution().selection)
        return selection->role;
    if (launchSelection)
        return launchSelection->role;
    if (m_mainRole)
        return *m_mainRole;
    return {HarnessProvider::claude, toString(m_model), {}};
}

// ---- Questions ----------------------------------------------------------------------------

void HarnessSession::answerQuestion(const QString& id, const UserQuestionRequest::Answers& answers)
{
    if (remoteLink) {
        // A failure shows on the mirror through its link; nobody waits for it here.
        remoteLink->answer(*this, id, answers);
        return;
    }
    // The id here is the question's, hiding the conversation's own. Its prefix alone decides who
    // takes the answer: quota questions are handled by this class, the rest by the core.
    if (id.startsWith(QLatin1String("agy-quota-")))
        answerAgyQuotaQuestion(id, answers);
    else
        core().answerQuestion(id, answers);
}

QFuture<bool> HarnessSession::answerQuestionDelivered(const QString& id, const UserQuestionRequest::Answers& answers)
{
    if (remoteLink)
        return remoteLink->answer(*this, id, answers);
    answerQuestion(id, answers);
    // For a local question the future is ready at once. It is true if the question has left
    // m_userQuestions by now, so a question still listed after answering counts as not delivered.
    return QtFuture::makeReadyFuture(std::none_of(m_userQuestions.begin(), m_userQuestions.end(),
                                                  [&](const UserQuestionRequest& question) { return question.id == id; }));
}

// ---- Texts shared with the registry -----------------------------------------------------

QString HarnessSession::transcript(const QString& text, const std::vector<HarnessAttachment>& attachments)
{
    // Example: the text "Look" with the image /tmp/a.png becomes "Look", a blank line, "Attached:"
    // and "- /tmp/a.png (image)". With empty text the list stands alone.
    if (attachments.empty())
        return text;
    QStringList lines;
    for (const HarnessAttachment& attachment : attachments)
        lines << QStringLiteral("- ") + attachment.url.toLocalFile()
                     + (attachment.isImage ? QStringLiteral(" (image)") : QString());
    const QString list = QStringLiteral("Attached:\n") + lines.join(QLatin1Char('\n'));
    return text.isEmpty() ? list : text + QStringLiteral("\n\n") + list;
}

// Rebuilds attachments from the bare URLs a queued turn keeps. Each gets a fresh id, so ids must
// not be used to match them with the ones first attached.
std::vector<HarnessAttachment> HarnessSession::queuedAttachments(const EngineTurn& turn)
{
    std::vector<HarnessAttachment> out;
    for (const QUrl& url : turn.attachments) {
        const QString path = url.toLocalFile();
        HarnessAttachment attachment {QUuid::createUuid(), url,
                                      HarnessAttachment::fileType(path).name().startsWith(QLatin1String("image/")),
                                      std::nullopt};
        if (attachment.isImage)
            attachment.thumbnail = HarnessImage::picture(path, HarnessAttachment::thumbnailSide);
        out.push_back(std::move(attachment));
    }
    return out;
}

// Image blocks come first and the text block last. The text lists every attachment by path, so an
// image left out of the blocks, or a file that is no image, is still named to the engine.
Json HarnessSession::blocks(const QString& text, const std::vector<HarnessAttachment>& attachments)
{
    Json out = Json::array();
    for (const HarnessAttachment& attachment : attachments) {
        if (!attachment.isImage)
            continue;
        const QString path = attachment.url.toLocalFile();
        // The person's file: a FIFO or a device put in its place is left out, never waited on.
        QByteArray bytes;
        try {
            bytes = HostFiles::pickedByPerson(LocalHost::shared()).read(path);
        } catch (const std::exception&) {
            continue;
        }
        std::optional<QString> mediaType = HarnessImage::mediaType(HarnessAttachment::fileType(path));
        // Images of up to 409600 bytes (400 KiB) with a known type go unchanged; the limit is on
        // the raw bytes, and base64 makes 409600 of them 546136 characters. Larger ones are turned
        // into JPEG, and if that fails the original bytes and type stay in use.
        if (bytes.size() > 409600 || !mediaType) {
            // A format Qt cannot decode (HEIC here) goes as it is when the
            // engine knows its type, and is left out otherwise.
            if (const auto converted = HarnessImage::jpeg(QImage::fromData(bytes))) {
                bytes = *converted;
                mediaType = QStringLiteral("image/jpeg");
            }
        }
        if (!mediaType)
            continue;
        out.push_back({{"type", "image"},
                       {"source",
                        {{"type", "base64"}, {"media_type", *mediaType}, {"data", bytes.toBase64().toStdString()}}}});
    }
    const QString message = transcript(text, attachments);
    if (!message.isEmpty())
        out.push_back({{"type", "text"}, {"text", message}});
    return out;
}

std::optional<QString> HarnessSession::question(const std::vector<HarnessItem>& rows)
{
    return TurnEndSteps::question(rows);
}

QString HarnessSession::failureReason(const std::vector<HarnessItem>& rows, const std::optional<QString>& startupError)
{
    return TurnEndSteps::failureReason(rows, startupError);
}

QString HarnessSession::historyLostNote(HarnessProvider provider)
{
    return TurnEndSteps::historyLostNote(provider);
}

// Returns a local path rather than a URL, and creates the folder on the way, so a caller can write
// to the result directly.
QString HarnessSession::liveFileURL(const QUuid& projectID)
{
    const QString folder = AppPaths::support(QStringLiteral("hooks/live"));
    makePrivateFolder(folder);
    return folder + QLatin1Char('/') + uuidText(projectID) + QStringLiteral(".json");
}

void HarnessSession::publishLive(const QUuid& projectID)
{
    // The agents' hook reads who else works in the project's folder right now.
    Json live = Json::array();
    // The file is rewritten whole from the conversations running now, so one that has stopped
    // drops out at the next publish without being removed by hand.
    for (const HarnessSession* session : conversations(projectID))
        if (session->isRunning())
            live.push_back({{"id", uuidText(session->id)}, {"name", session->title()}});
    try {
        writeSupportFile(liveFileURL(projectID), dumpJson(Json {{"conversations", live}}), 0600);
    } catch (const std::exception& error) {
        qWarning("Mirovanti: the live status of a project cannot be written: %s", error.what());
    }
}

void HarnessSession::clearLiveFiles()
{
    // The hooks read a missing file as nobody else working in the folder.
    const QString live = AppPaths::support(QStringLiteral("hooks/live"));
    QDir folder(live);
    for (const QString& name : supportFolderNames(live, QDir::Files, {QStringLiteral("*.json")}))
        folder.remove(name);
}

QString HarnessSession::threadMessage(const QString& from, const QUuid& thread, const QString& text)
{
    return TurnEndSteps::threadMessage(from, thread, text.trimmed());
}

// ---- Host interface ---------------------------------------------------------------------

void HarnessSession::notifyWaitingQuestion(const QString& text)
{
    // The text is part of the third argument, so two different questions are told apart, while
    // permission alerts all pass the same word.
    PhonePush::shared().emitAlert(id, PhonePush::Kind::waiting, QStringLiteral("question:") + text, text);
}

bool HarnessSession::answerEngineQuestion(const QUuid& processID, const QString& requestID,
                                          const UserQuestionRequest::Answers& answers)
{
    return BrisentaAgent::shared().answerQuestion(processID, requestID, answers);
}

// The copy for the link has to be taken before the note is moved into the core on the last line.
void HarnessSession::appendNote(const QString& text, bool isError)
{
    HarnessItem note(core().nextID(), HarnessItem::Kind::note, text);
    note.setIsError(isError);
    // The host does not hold the note: the mirror keeps it across refreshes.
    if (remoteLink)
        remoteLink->pendingItems.push_back(note);
    core().append(std::move(note));
}

void HarnessSession::logLifecycle(const QString& event) const
{
    const auto active = activeTurn();
    PhoneLog::lifecycle(event, QStringLiteral("conversation=%1 process=%2 busy=%3 turn=%4")
                                   .arg(uuidText(id), m_processID ? uuidText(*m_processID) : QStringLiteral("-"),
                                        m_isBusy ? QStringLiteral("true") : QStringLiteral("false"),
                                        active ? uuidText(active->id) : QStringLiteral("-")));
}

// ---- The report to the opener --------------------------------------------------------------

// The question goes up before the worker's report reaches the opener, so the
// opener's card is there when it reads the report. A parent that does not
// integrate this thread hears one line about the turn with its next turn.
void HarnessSession::reportUp()
{
    // A linked conversation leaves reporting to its host, and a closed one has nobody waiting for
    // it.
    if (remoteLink || isClosed)
        return;
    publishHumanQuestion();
    deliverToOpener();
    if (!parentID)
        return;
    // The parent may no longer be found, and one that is the integration owner is skipped, so it
    // does not get this line on top of the delivery above.
    HarnessSession* parent = thread(*parentID);
    if (!parent || parent == integrationOwner())
        return;
    parent->pendingContext << turnReport();
}

// Builds one line in order of urgency: an open question, then a startup error, then the end of the
// last reply. With no rows yet the thread is called "a thread", even if it has a name.
QString HarnessSession::turnReport() const
{
    const QString name = m_items.empty() ? QStringLiteral("a thread") : title();
    if (m_question)
        return name + QStringLiteral(" — needs an answer: ") + *m_question;
    if (m_startupError && !m_startupError->isEmpty())
        return name + QStringLiteral(" — failed: ") + *m_startupError;
    QString last;
    const auto reply = std::find_if(m_items.rbegin(), m_items.rend(), [](const HarnessItem& row) {
        return row.kind() == HarnessItem::Kind::assistant && !row.text().isEmpty();
    });
    if (reply != m_items.rend()) {
        const QStringList lines = reply->text().split(QLatin1Char('\n'));
        // Searches from the end for a line that is not blank after trimming: "Done.", a blank line
        // and "Tests pass." give "Tests pass.". It is cut to 160 characters below, and a turn
        // without reply text reads "finished a turn".
        for (auto line = lines.rbegin(); line != lines.rend() && last.isEmpty(); ++line)
            last = line->trimmed();
    }
    return name + QStringLiteral(" — ") + (last.isEmpty() ? QStringLiteral("finished a turn") : last.left(160));
}

} // namespace mirovanti
