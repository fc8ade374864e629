#include "core/Session/HeadlessSession.h"

#include "core/Brisenta/BrisentaAgent.h"

// The session's answers to its core about turns. The turn road itself
// (queueing, delivery to an engine process, settling) is not built yet: a
// session starts no engine process and its queue never has an active turn,
// so the answers that act on those have nothing to do.

namespace mirovanti {

void HeadlessSession::finishTurn(EngineTurn::State)
{
    if (!m_isBusy)
        return;
    m_turnRecord = {};
    m_turnTiming.reset();
    setEnginePhase(SessionEnginePhase::idle);
    setBusy(false);
    persistSession();
}

void HeadlessSession::send(const QString&, bool) {}

void HeadlessSession::acknowledgeTurn(const std::optional<QUuid>&) {}

void HeadlessSession::settleResume(const SessionResumeOutcome&, HarnessProvider, bool) {}

bool HeadlessSession::codexResumeLost(const std::optional<QString>&)
{
    return false;
}

void HeadlessSession::engineProcessClosed() {}

QString HeadlessSession::failureNote(const QString& message, std::optional<qint64> code)
{
    const SessionFailureKind::Kind kind = SessionFailureKind::classify(code, message);
    if (kind == SessionFailureKind::Kind::generic) {
        if (!m_failureKind)
            m_failureKind = kind;
        return message;
    }
    m_failureKind = kind;
    return SessionFailureKind::note(kind, message);
}

void HeadlessSession::wrote(const QString& path)
{
    m_turnRecord.changed(path);
}

void HeadlessSession::ran(const HarnessItem& item)
{
    if (item.kind() == HarnessItem::Kind::tool && item.name() == QLatin1String("Bash")
        && item.status() != HarnessItem::Status::pending)
        m_turnRecord.checked(item.id(), item.argumentSummary(), item.status() == HarnessItem::Status::ok);
}

bool HeadlessSession::answerEngineQuestion(const QUuid& processID, const QString& requestID,
                                           const UserQuestionRequest::Answers& answers)
{
    return BrisentaAgent::shared().answerQuestion(processID, requestID, answers);
}

} // namespace mirovanti
