/*
 * Stands in for the conversation around a session core: accessors read and write public fields
 * directly, while event-like calls append a line to `calls` through `log`. A test seeds the
 * fields, drives the core, then checks the fields and the log. State changes leave no line in the
 * log, so they have to be checked on the fields themselves. Rows are checked by flattening them
 * with `describe` and handing the lines to `expectLines`.
 */
#pragma once

// A SessionCoreHost that keeps the conversation state in plain members and
// records every call the core makes, in order, as one line of text.

#include "core/Session/SessionCoreHost.h"

#include <QDir>
#include <QStringList>
#include <gtest/gtest.h>

namespace mirovanti::test {

class FakeSessionHost : public SessionCoreHost {
public:
    // The provider is fixed for the life of the host, and `artifacts` goes only into the engine
    // context, by default the system's temporary directory.
    explicit FakeSessionHost(HarnessProvider provider, QString artifacts = QDir::tempPath())
        : m_provider(provider), m_context(std::move(artifacts))
    {
    }

    // Recorded calls, oldest first.
    mutable QStringList calls;

    // This field and those below are the state itself, not copies of it: what the core sets
    // through an override is what the test reads here, and a value the test assigns is seen at the
    // core's next read.
    std::vector<HarnessItem> rows;
    bool busy = false;
    SessionEnginePhase phase = SessionEnginePhase::idle;
    std::optional<EngineRetry> retry;
    std::optional<QString> startup;
    std::vector<UserQuestionRequest> questions;
    int refused = 0;
    std::optional<BrisentaResultInfo> result;
    std::optional<QString> claudeSession;
    std::optional<QString> codexThread;
    std::optional<QString> geminiThread;
    std::optional<QString> resuming;
    bool missing = false;
    QSet<QString> refusals;
    QSet<QString> terminalIDs;
    EngineTurnRecord record;
    bool wedged = false;
    bool stop = false;
    // No override writes this, so it stays empty, meaning no process, until the test assigns an
    // id.
    std::optional<QUuid> process;
    QString working = QStringLiteral("/work/proj");
    // The answer `codexResumeLost` gives, whatever message it is asked about.
    bool resumeLost = false;
    // The answer `answerEngineQuestion` gives; false plays an answer that did not get through.
    bool answerDelivered = true;
    // When false, `onOutput` hands out an empty callback, as if nobody were listening for output.
    bool outputSet = true;

    // This refers to the live vector, so appending or removing a row can invalidate references and
    // iterators taken from it.
    const std::vector<HarnessItem>& items() const override { return rows; }
    void appendItem(HarnessItem item) override { rows.push_back(std::move(item)); }
    // The change runs on the stored row in place; an index past the end throws std::out_of_range
    // from `at`.
    void updateItem(std::size_t index, const std::function<void(HarnessItem&)>& change) override { change(rows.at(index)); }
    // Unlike `updateItem`, nothing checks the index here: it must be below `rows.size()`. Later
    // rows move down by one, so indexes held for them go stale.
    void removeItem(std::size_t index) override { rows.erase(rows.begin() + std::ptrdiff_t(index)); }
    bool isBusy() const override { return busy; }
    void setBusy(bool value) override { busy = value; }
    SessionEnginePhase enginePhase() const override { return phase; }
    void setEnginePhase(SessionEnginePhase value) override { phase = value; }
    std::optional<EngineRetry> engineRetry() const override { return retry; }
    void setEngineRetry(std::optional<EngineRetry> value) override { retry = std::move(value); }
    std::optional<QString> startupError() const override { return startup; }
    void setStartupError(std::optional<QString> value) override { startup = std::move(value); }
    const std::vector<UserQuestionRequest>& userQuestions() const override { return questions; }
    void setUserQuestions(std::vector<UserQuestionRequest> value) override { questions = std::move(value); }
    int refusedByPermissions() const override { return refused; }
    void setRefusedByPermissions(int value) override { refused = value; }
    std::optional<BrisentaResultInfo> lastResult() const override { return result; }
    void setLastResult(std::optional<BrisentaResultInfo> value) override { result = value; }
    std::optional<QString> claudeSessionID() const override { return claudeSession; }
    void setClaudeSessionID(std::optional<QString> value) override { claudeSession = std::move(value); }
    std::optional<QString> codexThreadID() const override { return codexThread; }
    void setCodexThreadID(std::optional<QString> value) override { codexThread = std::move(value); }
    std::optional<QString> geminiThreadID() const override { return geminiThread; }
    void setGeminiThreadID(std::optional<QString> value) override { geminiThread = std::move(value); }
    std::optional<QString> geminiResuming() const override { return resuming; }
    void setGeminiResuming(std::optional<QString> value) override { resuming = std::move(value); }
    bool resumeMissing() const override { return missing; }
    void setResumeMissing(bool value) override { missing = value; }
    // Handed out by reference, like the event ids and turn record below, so the core's edits land
    // in the field without a setter call.
    QSet<QString>& permissionRefusalMessages() override { return refusals; }
    QSet<QString>& terminalEventIDs() override { return terminalIDs; }
    EngineTurnRecord& turnRecord() override { return record; }
    bool isWedged() const override { return wedged; }
    void setWedged(bool value) override { wedged = value; }
    bool stopRequested() const override { return stop; }
    void setStopRequested(bool value) override { stop = value; }
    // No latency is tracked here, so a caller has to cope with null.
    TurnLatency* turnTiming() override { return nullptr; }
    EngineContext& engineContext() override { return m_context; }
    HarnessProvider provider() const override { return m_provider; }
    QString workingPath() const override { return working; }
    std::optional<QUuid> processID() const override { return process; }

    TextCallback onOutput() const override
    {
        // The flag is read when the callback is requested; one already handed out keeps logging
        // after the flag changes.
        if (!outputSet)
            return {};
        // The callback holds a plain pointer to this host, which must outlive it.
        return [this](const QString& text) { log(QStringLiteral("output ") + text); };
    }
    TextCallback onSessionChanged() const override
    {
        return [this](const QString& id) { log(QStringLiteral("session ") + id); };
    }

    void finishTurn(EngineTurn::State state) override { log(QStringLiteral("finish ") + toString(state)); }
    void persistSession() override { log(QStringLiteral("persist")); }
    void acknowledgeTurn(const std::optional<QUuid>& id) override
    {
        // A turn without an id leaves the bare word "ack", so a test can tell it from "ack "
        // followed by an id.
        log(id ? QStringLiteral("ack ") + uuidText(*id) : QStringLiteral("ack"));
    }
    void settleResume(const SessionResumeOutcome& outcome, HarnessProvider provider, bool continuing) override
    {
        // Whatever is neither Restored nor HistoryLost is logged as "unavailable".
        const QString name = std::holds_alternative<SessionResumeOutcome::Restored>(outcome.value)      ? QStringLiteral("restored")
                             : std::holds_alternative<SessionResumeOutcome::HistoryLost>(outcome.value) ? QStringLiteral("historyLost")
                                                                                                         : QStringLiteral("unavailable");
        // All three values go into one `arg` call, and the last is empty unless continuing: a
        // restored session ends in " continuing" or directly after the provider's name.
        log(QStringLiteral("settle %1 %2%3").arg(name, toString(provider), continuing ? QStringLiteral(" continuing") : QString()));
    }
    bool codexResumeLost(const std::optional<QString>& message) override
    {
        // No message is logged as "-", while an empty one leaves nothing after the question mark
        // and space.
        log(QStringLiteral("resumeLost? ") + message.value_or(QStringLiteral("-")));
        return resumeLost;
    }
    QString failureNote(const QString& message, std::optional<qint64> code) override
    {
        // The conversation's own wording.
        return SessionFailureKind::note(SessionFailureKind::classify(code, message), message);
    }
    void wrote(const QString& path) override { log(QStringLiteral("wrote ") + path); }
    void ran(const HarnessItem& item) override { log(QStringLiteral("ran %1 %2").arg(item.id(), toString(item.status()))); }
    void send(const QString& text, bool fromPeer) override
    {
        // Both values are filled in one pass, so a "%1" inside the text stays as it is. A peer's
        // "hi" gives "send peer hi", any other "send hi".
        log(QStringLiteral("send%1 %2").arg(fromPeer ? QStringLiteral(" peer") : QString(), text));
    }
    void engineProcessClosed() override { log(QStringLiteral("closed")); }
    void feedUsage(const QByteArray&) override { log(QStringLiteral("usage")); }
    void feedGeminiInit(const Json& event) override
    {
        // An event without the id logs "-". The event must be a JSON object and the id, if
        // present, a string, since `value` throws otherwise.
        log(QStringLiteral("geminiInit ") + QString::fromStdString(event.value("conversation_id", std::string("-"))));
    }
    void notifyWaitingQuestion(const QString& text) override { log(QStringLiteral("notify ") + text); }
    bool answerEngineQuestion(const QUuid&, const QString& requestID, const UserQuestionRequest::Answers& answers) override
    {
        log(QStringLiteral("answer %1 %2").arg(requestID, QStringList(answers.values()).join(QLatin1Char(','))));
        return answerDelivered;
    }

private:
    // Const because the callbacks come from const methods; `calls` is mutable for the same reason.
    void log(const QString& call) const { calls << call; }

    HarnessProvider m_provider;
    EngineContext m_context;
};

// One row as a line: id, kind, text, name, argument summary, status, result,
// and "error" / "parent=<id>" marks.
inline QString describe(const HarnessItem& row)
{
    // Empty fields keep their place between the bars, so a row with no text still has its third
    // field. A bar inside a text is not escaped.
    QStringList parts {row.id(), toString(row.kind()), row.text()};
    // Only tool rows carry these four fields, so a mark such as "error" comes fourth on other rows
    // and eighth on a tool row.
    if (row.kind() == HarnessItem::Kind::tool)
        parts << row.name() << row.argumentSummary() << toString(row.status()) << row.result();
    if (row.isError())
        parts << QStringLiteral("error");
    if (row.parentID())
        parts << QStringLiteral("parent=") + *row.parentID();
    // Last of the marks, whose order is fixed: a row with all three ends in
    // "error|parent=p1|folds".
    if (row.foldsBeforeTool())
        parts << QStringLiteral("folds");
    return parts.join(QLatin1Char('|'));
}

// Gives one line per row in row order, ready for `expectLines`; no rows give an empty list.
inline QStringList describe(const std::vector<HarnessItem>& rows)
{
    QStringList out;
    for (const HarnessItem& row : rows)
        out << describe(row);
    return out;
}

// Compares line by line, so a failure names the first differing line.
inline void expectLines(const QStringList& actual, const QStringList& expected)
{
    EXPECT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < std::max(actual.size(), expected.size()); ++i)
        EXPECT_EQ(actual.value(i), expected.value(i)) << "line " << i;
}

} // namespace mirovanti::test
