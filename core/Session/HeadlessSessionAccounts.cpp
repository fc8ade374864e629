#include "core/Session/HeadlessSession.h"

#include "core/Brisenta/BrisentaError.h"
#include "core/Session/SessionCore.h"
#include "core/Sessions/SessionHandoffSummary.h"

// Moving a headless session to another account, with a hand-off summary and a
// fallback for a moved engine session that cannot be resumed, and replacing
// the engine's own context by a summary.

namespace mirovanti {

std::optional<QUuid> HeadlessSession::prepareProfileSwitch()
{
    saveSnapshot();
    m_profileSwitching = true;
    const std::optional<QUuid> process = m_processID;
    m_stopRequested = true;
    retireProcess();
    core().closeUserQuestions(std::nullopt);
    if (m_journal && m_journal->active())
        finishTurn(EngineTurn::State::cancelled);
    setBusy(false);
    saveSnapshot();
    return process;
}

void HeadlessSession::finishProfileSwitch(bool resumeQueue)
{
    m_profileSwitching = false;
    m_stopRequested = false;
    notify(Change::state);
    if (resumeQueue)
        drainTurns();
}

HeadlessSession::ProfileState HeadlessSession::profileState() const
{
    ProfileState state;
    state.m_profile = m_config.profile;
    state.m_profileHome = m_config.profileHome;
    state.m_environment = m_config.extraEnvironment;
    state.m_cliID = cliID();
    state.m_summary = m_pendingHandoffSummary;
    state.m_retry = m_handoffRetry;
    state.m_items = m_items;
    return state;
}

void HeadlessSession::restoreProfileState(const ProfileState& state)
{
    m_config.profile = state.m_profile;
    m_config.profileHome = state.m_profileHome;
    m_config.extraEnvironment = state.m_environment;
    setCLIIdentity(state.m_cliID);
    m_pendingHandoffSummary = state.m_summary;
    m_handoffRetry = state.m_retry;
    setItems(state.m_items);
    saveSnapshot();
}

void HeadlessSession::recordProfile(const std::optional<QString>& profile, const QString& home)
{
    m_config.profile = profile;
    m_config.profileHome = home;
    saveSnapshot();
}

void HeadlessSession::applyProfile(const QMap<QString, QString>& environment, const std::optional<QString>& summary,
                                   const std::optional<QString>& note, const std::optional<QString>& retrySummary,
                                   const std::optional<QString>& retryNote)
{
    m_config.extraEnvironment = environment;
    m_handoffRetry.reset();
    if (retrySummary && retryNote)
        m_handoffRetry = HandoffRetry {*retrySummary, *retryNote};
    if (summary) {
        m_pendingHandoffSummary = summary;
        // The next turn opens a fresh engine session, which carries the summary.
        setCLIIdentity(std::nullopt);
    }
    if (note)
        appendItem(HarnessItem({.id = uuidText(QUuid::createUuid()), .kind = HarnessItem::Kind::note, .text = *note}));
    saveSnapshot();
}

bool HeadlessSession::compactEngineContext()
{
    if (m_isClosed)
        return false;
    if (m_isBusy || (m_journal && m_journal->active()) || m_profileSwitching)
        throw BrisentaError(QStringLiteral("The conversation is running. Stop it before compacting."));
    if (!cliID() && !m_processID)
        return false;
    const QString summary = SessionHandoffSummary::compaction(fullTranscript(), title(), m_config.provider,
                                                              SessionHandoffSummary::byteLimit);
    retireProcess();
    core().closeUserQuestions(std::nullopt);
    m_engineContext.reset();
    m_handoffRetry.reset();
    m_handoffCarrier.reset();
    m_pendingHandoffSummary = summary;
    setCLIIdentity(std::nullopt);
    appendItem(HarnessItem({.id = uuidText(QUuid::createUuid()), .kind = HarnessItem::Kind::note,
                            .text = SessionHandoffSummary::compactionNote(m_config.provider)}));
    saveSnapshot();
    notify(Change::state);
    return true;
}

} // namespace mirovanti
