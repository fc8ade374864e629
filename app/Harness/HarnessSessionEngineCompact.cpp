// Compacting the engine's own context. Until the engines' compaction is
// built here, a conversation says why its engine context stays as it is;
// nothing is attempted.

#include "Harness/HarnessSession.h"

namespace mirovanti {

QSet<QUuid>& HarnessSession::engineCompactInFlight()
{
    static QSet<QUuid> inFlight;
    return inFlight;
}

QFuture<EngineCompactOutcome> HarnessSession::compactEngineContext(std::optional<EngineCompactStrategy> /*strategy*/)
{
    const auto unavailable = [](const char* reason) {
        return QtFuture::makeReadyFuture(
            EngineCompactOutcome {EngineCompactOutcome::Kind::unavailable, QString::fromUtf8(reason)});
    };
    if (remoteLink || isStrandedRemote())
        return unavailable("Remote sessions compact on their host.");
    if (isClosed)
        return unavailable("This conversation is closed.");
    if (m_isBusy || !m_queuedTurns.empty() || m_integrating || switchingProfile)
        return unavailable("Wait for the current turn to finish.");
    if (!cliID(provider()))
        return unavailable("Nothing to compact yet.");
    if (engineCompactInFlight().contains(id))
        return unavailable("Already compacting.");
    return unavailable("The engine's own context is not compacted in this version.");
}

} // namespace mirovanti
