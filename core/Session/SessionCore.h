#pragma once

// The engine-independent heart of one conversation: every output line of
// its engine process (claude, codex or agy) comes in here, is decoded and
// routed by engine family, and becomes transcript rows, open questions,
// usage and rate-limit information and turn ends on the host. The core keeps
// only counters, stream bookkeeping and its decoders; everything else lives
// in the host and is read afresh for each line. Main thread only.

#include "core/Harness/CLIEvents/EngineEventDecoders.h"
#include "core/Session/SessionCoreHost.h"
#include "core/Session/TranscriptIndex.h"

#include <QHash>
#include <QObject>
#include <functional>

namespace mirovanti {

class SessionCore : public QObject {
    Q_OBJECT

public:
    // What a streamed content block became.
    struct Slot {
        QString itemID;
        bool isTool = false;
        // The tool input text received so far.
        QString json;
    };

    // One agy sub-agent as a "subagent" step reports it.
    struct GeminiSubagent {
        QString type;
        QString conversation;
        QString log;
    };

    // The engine's words for a stored session that no longer exists.
    static const QString missingConversation;
    // The reply of a Claude process that has nothing left to do.
    static const QString wedgedReply;

    // Keeps the host without owning it; the host outlives the core.
    explicit SessionCore(SessionCoreHost& host, QObject* parent = nullptr);

    SessionCoreHost& host() const { return m_host; }

    // One line of engine output, without its line end, in order.
    void ingest(const QString& line);
    // Straight to the untyped road, skipping the typed decoders.
    void ingestLegacy(const QString& line);

    // Withdraws the open question with that id, or every one.
    void closeUserQuestions(const std::optional<QString>& id);
    // Delivers the person's answers to the engine, or as a new message.
    void answerQuestion(const QString& id, const UserQuestionRequest::Answers& answers);

    // Appends a row, noting first whether an assistant row is the wedged reply.
    void append(HarnessItem item);
    // "h" and the next counter value no row carries, above every archived row's.
    QString nextID();
    // One more than the turn numbers in use by rows whose ids begin with `prefix`.
    int nextTurn(int after, const QString& prefix) const;

    // The text of a tool result's content.
    static QString textOf(const Json* content);
    static bool isPermissionRefusal(const QString& text);
    // The text shown for a Codex MCP tool result.
    static QString codexResult(const Json& value);
    // The media files listed in an agy sub-agent's log.
    static QStringList geminiSubagentMedia(const QString& location);
    // Where an agy write tool writes, made absolute against `root`.
    static std::optional<QString> geminiTargetPath(const Json& parameters, const QString& root);

    const std::optional<CLIEvent::RateLimitInfo>& lastRateLimit() const { return m_lastRateLimit; }
    const QSet<QString>& claudeDiagnostics() const { return m_claudeDecoder.diagnostics(); }
    const QSet<QString>& codexDiagnostics() const { return m_codexDecoder.diagnostics(); }
    const QSet<QString>& geminiDiagnostics() const { return m_geminiDecoder.diagnostics(); }

    // State the owner may read and set.
    qint64 counter = 0;
    int codexTurn = 0;
    int geminiTurn = 0;
    QHash<qint64, QString> indexToKey;
    QHash<QString, Slot> keyToSlot;
    // Codex MCP servers already reported as needing sign-in.
    const QSet<QString>& codexMCPServersNoted() const { return m_codexMCPServersNoted; }
    // Diagnostic tap: sees every line and init object given to usage accounting.
    std::function<void(const QString&)> usageTap;

Q_SIGNALS:
    // Claude reported new rate-limit information.
    void rateLimitChanged(const CLIEvent::RateLimitInfo& info);

private:
    struct GeminiStep;
    struct StreamedRow {
        QString messageID;
        qint64 index = 0;
        QString rowID;
        HarnessItem::Kind kind;
    };
    struct GeminiResult;

    void consume(const QByteArray& bytes);
    void consumeClaude(const CLIEvent& event, const QByteArray& bytes);
    void consumeCodex(const CLIEvent& event, const QByteArray& bytes);
    void consumeGemini(const CLIEvent& event, const QByteArray& bytes);
    void consumeLegacy(const QByteArray& bytes);
    void feedUsage(const QByteArray& bytes);
    void feedGeminiInit(const Json& event);
    void showTiming(const Json& event);
    // False when the result's uuid was handled before.
    bool firstTerminal(const QString& uuid);

    // The untyped handler of Claude, Codex and broker lines.
    void handle(const Json& event);
    void handleClaude(const CLIEvent& event);
    void handleCodex(const CLIEvent& event);
    void handleGemini(const CLIEvent::GeminiEvent& event);
    void handleGemini(const Json& event);
    void handleStream(const Json& stream);
    // The blocks from `from` on of a message the engine gave up streaming.
    void abandonStream(const std::optional<QString>& messageID, qint64 from);
    // A text block of a complete main-agent message.
    void completeText(const QString& messageID, const QString& text);
    // The streamed row of that kind and message is now backed by a complete block.
    void confirmStreamed(const QString& messageID, HarnessItem::Kind kind);
    void dropStreamed(const std::function<bool(const StreamedRow&)>& attempt);
    // A complete main-agent message arrived: the stream is flowing again.
    void resumeAfterRetry();
    void handleStderr(const QString& text);
    void noteRateLimit(const CLIEvent::RateLimitInfo& info);

    // Rules shared by the typed and the untyped road.
    void claudeSystem(const std::optional<QString>& subtype, const std::optional<QString>& status,
                      const std::optional<QString>& sessionID, const EngineRetry& retry);
    void claudeResult(bool isError, const BrisentaResultInfo& info, const std::optional<QString>& result,
                      std::optional<qint64> errorStatus);
    // A message the engine wrote itself to say the model call failed.
    void noteAPIError(const QString& text, std::optional<qint64> status);
    void addToolUse(const std::optional<QString>& id, const std::optional<QString>& name, Json input);
    void completeToolResult(const QString& toolUseID, bool failed, const Json* content);
    void adoptSubagent(const QString& type, const std::optional<QString>& text, const std::optional<QString>& id,
                       const std::optional<QString>& name, Json input, const QString& parent);
    void codexThreadStarted(const QString& threadID);
    void codexTurnStarted();
    void codexTurnCompleted();
    void codexTurnFailed(const std::optional<QString>& message, std::optional<qint64> code);
    // A top-level `error` line: a reconnect the CLI goes on after, or a failure.
    void codexErrorLine(const QString& message, std::optional<qint64> code);
    void adoptCodex(const Json& item, bool finished);
    void geminiInit(const std::optional<QString>& conversationID);
    void geminiStep(const GeminiStep& step);
    void geminiResult(const GeminiResult& result);
    void adoptGemini(const GeminiStep& step);
    void adoptGeminiSubagents(const std::vector<GeminiSubagent>& subagents, qint64 index, const QString& state);
    void refreshGeminiSubagents();
    void noteGeminiSystemMessage(const std::optional<QString>& text, qint64 index);
    bool offerGeminiQuestion(qint64 index, const std::optional<QString>& name, const Json& parameters);
    QString geminiRowID(qint64 index) const;

    // Offers a request that is not open yet: notifies and adds its question row.
    void openQuestion(const UserQuestionRequest& request);
    void appendNote(const QString& text, bool isError);
    // Tells onOutput the text of the newest assistant row.
    void reportLastReply();
    bool hasToolOrReply() const;
    std::optional<std::size_t> firstIndex(const QString& id);
    void update(std::size_t index, const std::function<void(HarnessItem&)>& change);
    // Replaces the row with the item's id in place, or appends it.
    void store(HarnessItem item);

    SessionCoreHost& m_host;
    TranscriptIndex m_rows;
    std::optional<CLIEvent::RateLimitInfo> m_lastRateLimit;
    QSet<QString> m_codexMCPServersNoted;
    qsizetype m_geminiTurnStart = 0;
    std::vector<std::pair<QString, QString>> m_geminiSubagentLogs;
    QString m_currentMessageID;
    // The message whose stream is open: started, not yet stopped.
    QString m_openMessageID;
    // Streamed rows no complete message has vouched for yet: a retry or an
    // abandoned stream takes them out again, so a cut attempt never passes
    // for the answer.
    std::vector<StreamedRow> m_unconfirmed;
    // Messages of this turn that streamed rows.
    QSet<QString> m_streamedMessages;
    // This turn's engine gave up a streamed attempt (retried it or abandoned
    // it): a complete message that never streamed is then the one to show.
    bool m_attemptGivenUp = false;
    ClaudeEventDecoder m_claudeDecoder;
    CodexEventDecoder m_codexDecoder;
    GeminiEventDecoder m_geminiDecoder;
};

} // namespace mirovanti
