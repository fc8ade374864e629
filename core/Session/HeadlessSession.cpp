/*
 * Keeps the state of one conversation (its rows, engine phase, CLI ids and options) and tells a
 * listener about changes. Setters store the new value first and then call notify(), so a listener
 * that reads the session back sees the new state. Row changes and questions also feed the activity
 * clock. A change of model is refused while the conversation runs; otherwise it retires the
 * process, stores the choice and saves a snapshot. The SessionCore is made at the first call of
 * core().
 */
#include "core/Session/HeadlessSession.h"

#include "core/Brisenta/BrisentaAgent.h"
#include "core/Brisenta/BrisentaError.h"
#include "core/Session/SessionCore.h"
#include "core/Session/TurnLatency.h"
#include "core/Sessions/SessionTitle.h"

#include <QDir>
#include <algorithm>
#include <utility>

namespace mirovanti {

// The parameter has been moved from once m_config is set, so later members read m_config instead.
// Members are initialised in declaration order, so m_config must stay declared before those that
// use it.
HeadlessSession::HeadlessSession(Config config)
    : m_config(std::move(config)),
      m_activityClock(QDateTime::currentDateTimeUtc()),
      m_engineContext(QDir(m_config.storage).filePath(QStringLiteral("context"))),
      m_replyLanguage(m_config.replyLanguage),
      m_createdAt(QDateTime::currentDateTimeUtc()),
      m_processGeneration(QUuid::createUuid())
{
    // Restoring has to come before saving, or the snapshot would be written from the fresh initial
    // values.
    restore();
    saveSnapshot();
}

// Defined here because SessionCore is a complete type in this file, which deleting the owned core
// requires.
HeadlessSession::~HeadlessSession() = default;

SessionCore& HeadlessSession::core()
{
    if (!m_core)
        m_core = std::make_unique<SessionCore>(*this);
    return *m_core;
}

void HeadlessSession::notify(Change change)
{
    if (onChange)
        onChange(change);
}

// The first title found wins: the configured name, the automatic title, the stored title if rows
// are archived, one made from the first user row, the stored title again, then "New session".
// Without a name or automatic title, a first user row that yields "Fix build" beats a stored "Old
// title" when m_archivedRows is 0, but loses to it when m_archivedRows is 5.
QString HeadlessSession::title() const
{
    if (m_config.name && !m_config.name->isEmpty())
        return *m_config.name;
    if (m_automaticTitle)
        return *m_automaticTitle;
    if (m_archivedRows > 0 && m_storedTitle)
        return *m_storedTitle;
    const auto user = std::find_if(m_items.begin(), m_items.end(),
                                   [](const HarnessItem& row) { return row.kind() == HarnessItem::Kind::user; });
    if (user != m_items.end())
        if (std::optional<QString> fallback = SessionTitle::fallback(user->text()))
            return *fallback;
    return m_storedTitle.value_or(QStringLiteral("New session"));
}

std::optional<QString> HeadlessSession::cliID() const
{
    // There is no default case, so a compiler can warn when a provider is added without its id
    // here.
    switch (m_config.provider) {
    case HarnessProvider::claude:
        return m_claudeSessionID;
    case HarnessProvider::codex:
        return m_codexThreadID;
    case HarnessProvider::gemini:
        return m_geminiThreadID;
    }
    return std::nullopt;
}

std::vector<EngineTurn> HeadlessSession::queuedTurns() const
{
    // Without a journal this reads as an empty list, as do the two methods below.
    return m_journal ? m_journal->pending() : std::vector<EngineTurn>();
}

std::vector<EngineTurn> HeadlessSession::uncertainTurns() const
{
    return m_journal ? m_journal->uncertain() : std::vector<EngineTurn>();
}

std::vector<EngineTurn> HeadlessSession::turns() const
{
    return m_journal ? m_journal->turns() : std::vector<EngineTurn>();
}

// ---- State ----------------------------------------------------------------------

void HeadlessSession::setItems(std::vector<HarnessItem> items)
{
    m_items = std::move(items);
    // The clock takes in the rows before the notice goes out, so a listener that asks it finds
    // them counted.
    m_activityClock.received(m_items, QDateTime::currentDateTimeUtc());
    notify(Change::items);
}

void HeadlessSession::appendItem(HarnessItem item)
{
    m_items.push_back(std::move(item));
    m_activityClock.received(m_items, QDateTime::currentDateTimeUtc());
    notify(Change::items);
}

void HeadlessSession::updateItem(std::size_t index, const std::function<void(HarnessItem&)>& change)
{
    // An index past the end is ignored and gives no notice. The callback edits the row in place
    // and must not keep the reference, since a later append or removal can move the rows.
    if (index >= m_items.size())
        return;
    change(m_items[index]);
    m_activityClock.received(m_items, QDateTime::currentDateTimeUtc());
    notify(Change::items);
}

void HeadlessSession::removeItem(std::size_t index)
{
    if (index >= m_items.size())
        return;
    m_items.erase(m_items.begin() + std::ptrdiff_t(index));
    notify(Change::items);
}

void HeadlessSession::setBusy(bool busy)
{
    // Only a real change reaches the clock, while the notice goes out each time: calling
    // setBusy(true) twice on an idle session gives one busyChanged and two state notices.
    if (busy != m_isBusy) {
        m_activityClock.busyChanged(busy, QDateTime::currentDateTimeUtc());
        m_isBusy = busy;
    }
    notify(Change::state);
}

void HeadlessSession::setEnginePhase(SessionEnginePhase phase)
{
    m_enginePhase = phase;
    notify(Change::state);
}

void HeadlessSession::setEngineRetry(std::optional<EngineRetry> retry)
{
    m_engineRetry = std::move(retry);
    notify(Change::state);
}

void HeadlessSession::setStartupError(std::optional<QString> error)
{
    m_startupError = std::move(error);
    notify(Change::state);
}

void HeadlessSession::setUserQuestions(std::vector<UserQuestionRequest> questions)
{
    m_userQuestions = std::move(questions);
    m_activityClock.event(QDateTime::currentDateTimeUtc());
    notify(Change::questions);
}

void HeadlessSession::setClaudeSessionID(std::optional<QString> id)
{
    m_claudeSessionID = std::move(id);
    notify(Change::state);
}

void HeadlessSession::setCodexThreadID(std::optional<QString> id)
{
    m_codexThreadID = std::move(id);
    notify(Change::state);
}

void HeadlessSession::setGeminiThreadID(std::optional<QString> id)
{
    m_geminiThreadID = std::move(id);
    notify(Change::state);
}

void HeadlessSession::setGeminiResuming(std::optional<QString> id)
{
    m_geminiResuming = std::move(id);
    notify(Change::state);
}

void HeadlessSession::setResumeMissing(bool missing)
{
    m_resumeMissing = missing;
    notify(Change::state);
}

void HeadlessSession::setLatestWorkerReport(std::optional<EngineWorkerReport> report)
{
    m_latestWorkerReport = std::move(report);
    notify(Change::report);
}

void HeadlessSession::setDesignTurnDiff(std::optional<DesignTurnDiff> diff)
{
    // An equal diff is dropped before either callback, so repeated reports of the same diff stay
    // silent. For a new one, the dedicated callback runs before the general notice.
    if (diff == m_designTurnDiff)
        return;
    m_designTurnDiff = std::move(diff);
    if (onDesignTurnDiff)
        onDesignTurnDiff(m_designTurnDiff);
    notify(Change::state);
}

void HeadlessSession::engineFailure(const std::exception& error)
{
    const QString description = QString::fromUtf8(error.what());
    // The text is stored before the phase changes, so a listener that reacts to the failed phase
    // already finds the reason. It gets two state notices, then one for the added row.
    setStartupError(description);
    setEnginePhase(SessionEnginePhase::failed);
    appendItem(HarnessItem({.id = uuidText(QUuid::createUuid()), .kind = HarnessItem::Kind::note,
                            .text = description, .isError = true}));
}

// ---- Options ----------------------------------------------------------------------

void HeadlessSession::retireProcess()
{
    // The generation changes and the process id is emptied before the kill, so whatever the kill
    // sets off already finds a session without that process.
    m_processGeneration = QUuid::createUuid();
    const std::optional<QUuid> process = std::exchange(m_processID, std::nullopt);
    if (process)
        BrisentaAgent::shared().kill(*process, false);
}

void HeadlessSession::setCLIIdentity(const std::optional<QString>& id)
{
    const HarnessProvider provider = m_config.provider;
    // The id goes to the configured provider and the other two are cleared, so none is left over
    // from before. With codex and "a1", the Codex id becomes "a1" and the Claude and Gemini ids
    // become empty.
    setClaudeSessionID(provider == HarnessProvider::claude ? id : std::nullopt);
    setCodexThreadID(provider == HarnessProvider::codex ? id : std::nullopt);
    setGeminiThreadID(provider == HarnessProvider::gemini ? id : std::nullopt);
    setGeminiResuming(std::nullopt);
    setResumeMissing(false);
}

void HeadlessSession::refuseWhileRunning() const
{
    // A profile switch blocks changes too, even when no turn is busy.
    if (m_isBusy || m_profileSwitching)
        throw BrisentaError(QStringLiteral("The conversation is running. Stop it before changing options."));
}

void HeadlessSession::rename(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    m_config.name = trimmed;
    saveSnapshot();
    notify(Change::state);
}

void HeadlessSession::changeModel(const std::optional<QString>& model, const std::optional<QString>& effort)
{
    refuseWhileRunning();
    // This comes after the refusal, so even an unchanged choice throws while running. When idle,
    // an unchanged choice keeps the process alive.
    if (model == m_config.model && effort == m_config.effort)
        return;
    retireProcess();
    m_config.model = model;
    m_config.effort = effort;
    saveSnapshot();
    notify(Change::state);
}

void HeadlessSession::changePermission(HarnessPermission)
{
    refuseWhileRunning();
}

void HeadlessSession::reopen()
{
    // An open session, or one that still has a process, is left as it is without an error.
    if (!m_isClosed || m_processID)
        return;
    // The flag changes before the save so that the snapshot can carry it. If the save throws, the
    // session is closed again and the caller gets the exception.
    m_isClosed = false;
    try {
        saveSnapshot();
    } catch (...) {
        m_isClosed = true;
        throw;
    }
}

void HeadlessSession::importSession(const std::optional<QString>& cliID, std::vector<HarnessItem> items)
{
    // The given rows replace the present ones, and the save comes last so that one snapshot covers
    // both the new id and the rows.
    setCLIIdentity(cliID);
    setItems(std::move(items));
    saveSnapshot();
}

} // namespace mirovanti
