#pragma once

// What a conversation offers its session core: the transcript, the open
// questions, engine session identifiers and turn state live here, and the
// core reports acknowledgements, turn ends, files written and tools run.
// Implemented by the conversation object and by the headless session; every
// call is made on the main thread.

#include "core/Brisenta/BrisentaResultInfo.h"
#include "core/Harness/EngineContext.h"
#include "core/Harness/EngineTurnQueue.h"
#include "core/Harness/EngineTurnRecord.h"
#include "core/Harness/HarnessItem.h"
#include "core/Harness/HarnessProvider.h"
#include "core/Harness/RowIDFloor.h"
#include "core/Harness/UserQuestionRequest.h"
#include "core/Session/EngineRetry.h"
#include "core/Session/SessionEnginePhase.h"
#include "core/Session/SessionOutcomes.h"

#include <QSet>
#include <functional>

namespace mirovanti {

class TurnLatency;

class SessionCoreHost {
public:
    using TextCallback = std::function<void(const QString&)>;

    virtual ~SessionCoreHost() = default;

    // The transcript, changed one row at a time. A row keeps its id for good:
    // it is never replaced by a row with another id (the whole transcript may be).
    virtual const std::vector<HarnessItem>& items() const = 0;
    virtual void appendItem(HarnessItem item) = 0;
    // Changes the row at `index` in place.
    virtual void updateItem(std::size_t index, const std::function<void(HarnessItem&)>& change) = 0;
    // Takes out the row at `index`: a streamed attempt the engine gave up on.
    virtual void removeItem(std::size_t index) = 0;
    // The numbers the ids of rows moved out of `items` (to an archive) used.
    virtual RowIDFloor archivedIDFloor() const { return {}; }

    virtual bool isBusy() const = 0;
    virtual void setBusy(bool busy) = 0;
    virtual SessionEnginePhase enginePhase() const = 0;
    virtual void setEnginePhase(SessionEnginePhase phase) = 0;
    // What the engine said of its latest retry; read while the phase is retrying.
    virtual std::optional<EngineRetry> engineRetry() const = 0;
    virtual void setEngineRetry(std::optional<EngineRetry> retry) = 0;
    virtual std::optional<QString> startupError() const = 0;
    virtual void setStartupError(std::optional<QString> error) = 0;
    virtual const std::vector<UserQuestionRequest>& userQuestions() const = 0;
    virtual void setUserQuestions(std::vector<UserQuestionRequest> questions) = 0;
    virtual int refusedByPermissions() const = 0;
    virtual void setRefusedByPermissions(int count) = 0;
    virtual std::optional<BrisentaResultInfo> lastResult() const = 0;
    virtual void setLastResult(std::optional<BrisentaResultInfo> result) = 0;
    virtual std::optional<QString> claudeSessionID() const = 0;
    virtual void setClaudeSessionID(std::optional<QString> id) = 0;
    virtual std::optional<QString> codexThreadID() const = 0;
    virtual void setCodexThreadID(std::optional<QString> id) = 0;
    virtual std::optional<QString> geminiThreadID() const = 0;
    virtual void setGeminiThreadID(std::optional<QString> id) = 0;
    // The agy conversation the host asked to resume.
    virtual std::optional<QString> geminiResuming() const = 0;
    virtual void setGeminiResuming(std::optional<QString> id) = 0;
    virtual bool resumeMissing() const = 0;
    virtual void setResumeMissing(bool missing) = 0;
    // Texts known to be permission refusals.
    virtual QSet<QString>& permissionRefusalMessages() = 0;
    // Uuids of terminal results already handled.
    virtual QSet<QString>& terminalEventIDs() = 0;
    virtual EngineTurnRecord& turnRecord() = 0;
    virtual bool isWedged() const = 0;
    virtual void setWedged(bool wedged) = 0;
    virtual bool stopRequested() const = 0;
    virtual void setStopRequested(bool requested) = 0;

    // The current turn's latency tracker, if any.
    virtual TurnLatency* turnTiming() = 0;
    virtual EngineContext& engineContext() = 0;
    virtual HarnessProvider provider() const = 0;
    // The folder against which agy tool paths are resolved.
    virtual QString workingPath() const = 0;
    // The broker's id of the running engine process.
    virtual std::optional<QUuid> processID() const = 0;
    // Called with tool result texts and each turn's final reply; may be empty.
    virtual TextCallback onOutput() const = 0;
    // Called with a new Claude session id; may be empty.
    virtual TextCallback onSessionChanged() const = 0;

    // The engine ended the turn.
    virtual void finishTurn(EngineTurn::State state) = 0;
    virtual void persistSession() = 0;
    // The engine took up the turn in progress (with the echoed message's id when known).
    virtual void acknowledgeTurn(const std::optional<QUuid>& turnID) = 0;
    virtual void settleResume(const SessionResumeOutcome& outcome, HarnessProvider provider, bool continuing) = 0;
    // True when a failed Codex turn means its stored thread is lost and the host has dealt with it.
    virtual bool codexResumeLost(const std::optional<QString>& message) = 0;
    // The wording of a failure note row.
    virtual QString failureNote(const QString& message, std::optional<qint64> code) = 0;
    virtual void wrote(const QString& path) = 0;
    // A tool row received its result.
    virtual void ran(const HarnessItem& item) = 0;
    // Sends a text as a new user turn.
    virtual void send(const QString& text, bool fromPeer) = 0;
    virtual void engineProcessClosed() = 0;
    // Usage accounting of one line, and of an agy init event.
    virtual void feedUsage(const QByteArray& line) = 0;
    virtual void feedGeminiInit(const Json& event) = 0;
    virtual void notifyWaitingQuestion(const QString& text) = 0;
    // Delivers answers to a question the engine process asked; true when delivered.
    virtual bool answerEngineQuestion(const QUuid& processID, const QString& requestID,
                                      const UserQuestionRequest::Answers& answers) = 0;
};

} // namespace mirovanti
