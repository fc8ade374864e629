/*
 * Turns each line an engine prints into calls on the host. A line is decoded and routed by family
 * to a typed consumer, or parsed as plain JSON when no typed decoder takes it. Both roads work in
 * the same order: show the line to the timing, acknowledge the turn, drop a repeated result,
 * change the rows, then pass usage on. Rows, open questions and seen result ids live in the host,
 * so both roads and the question methods work on the same state. New rows go through append, which
 * also keeps the host's wedged flag current, and existing rows are changed by index through
 * update.
 */
#include "core/Session/SessionCore.h"

#include "core/Engines/EngineSignInOutput.h"
#include "core/Harness/CLIEvents/CodexStderrClassifier.h"
#include "core/Harness/JsonFields.h"
#include "core/Session/TurnLatency.h"

namespace mirovanti {

// Looked for anywhere in a stderr text, whatever the provider, while wedgedReply has to be the
// whole trimmed reply.
const QString SessionCore::missingConversation = QStringLiteral("No conversation found with session ID");
const QString SessionCore::wedgedReply = QStringLiteral("No response requested.");

SessionCore::SessionCore(SessionCoreHost& host, QObject* parent) : QObject(parent), m_host(host) {}

// ---- line entry and routing ---------------------------------------------------

void SessionCore::ingest(const QString& line)
{
    // The raw bytes travel along with the decoded event because usage accounting is given the line
    // itself, not the decoded form.
    consume(line.toUtf8());
}

void SessionCore::ingestLegacy(const QString& line)
{
    consumeLegacy(line.toUtf8());
}

// A typed consumer ends the line with its return. Each break means that no typed event came out,
// and the line then falls to consumeLegacy, so one line is handled by one road and not by both.
void SessionCore::consume(const QByteArray& bytes)
{
    const CLIEvent::Decoded decoded = CLIEvent::decode(bytes);
    switch (CLIEvent::family(decoded, m_host.provider())) {
    case CLIEvent::Family::claude:
        // The provider is checked before the decoder is asked, so a Claude-shaped line from
        // another provider never reaches the Claude decoder and takes the untyped road.
        if (m_host.provider() == HarnessProvider::claude)
            if (const CLIEvent* event = m_claudeDecoder.accept(decoded); event && event->isClaude())
                return consumeClaude(*event, bytes);
        break;
    case CLIEvent::Family::codex:
        if (const CLIEvent* event = m_codexDecoder.accept(decoded))
            return consumeCodex(*event, bytes);
        break;
    case CLIEvent::Family::gemini:
        if (const CLIEvent* event = m_geminiDecoder.accept(decoded); event && event->as<CLIEvent::GeminiEvent>())
            return consumeGemini(*event, bytes);
        break;
    }
    consumeLegacy(bytes);
}

void SessionCore::showTiming(const Json& event)
{
    if (TurnLatency* timing = m_host.turnTiming())
        timing->receive(event);
}

// Asking also records: the first call for a uuid returns true and stores it, and a second call
// returns false. Call it once per result line. The set belongs to the host and serves both roads,
// so a result handled on one is also known on the other.
bool SessionCore::firstTerminal(const QString& uuid)
{
    QSet<QString>& ids = m_host.terminalEventIDs();
    if (ids.contains(uuid))
        return false;
    ids.insert(uuid);
    return true;
}

void SessionCore::consumeClaude(const CLIEvent& event, const QByteArray& bytes)
{
    // The event is turned back into JSON only when somebody is measuring. This comes before the
    // check for repeats, so timing also sees a result that is then dropped.
    if (m_host.turnTiming())
        showTiming(event.toJson());
    // The turn is acknowledged before handleClaude changes any row. Assistant and stream events
    // name no turn, so they pass no id.
    const auto* message = event.as<CLIEvent::MessageEvent>();
    if (message && message->type == QLatin1String("assistant")) {
        m_host.acknowledgeTurn(std::nullopt);
    } else if (message && message->type == QLatin1String("user")) {
        // A user line acknowledges only the turn its uuid names. With a missing or unreadable uuid
        // it acknowledges nothing, rather than passing the empty id that assistant lines use.
        if (const auto id = message->uuid ? parseUuid(*message->uuid) : std::nullopt)
            m_host.acknowledgeTurn(id);
    } else if (event.as<CLIEvent::StreamEvent>()) {
        // A result without a uuid can't be recognised as a repeat, so it skips the check below and
        // is handled each time.
        m_host.acknowledgeTurn(std::nullopt);
    } else if (const auto* result = event.as<CLIEvent::ResultEvent>(); result && result->uuid) {
        if (!firstTerminal(*result->uuid))
            return; // a repeated result is dropped whole
    }
    handleClaude(event);
    if (message && message->type == QLatin1String("assistant"))
        feedUsage(bytes);
}

void SessionCore::consumeCodex(const CLIEvent& event, const QByteArray& bytes)
{
    if (m_host.turnTiming())
        showTiming(event.toJson());
    // Any turn event feeds usage further down, but only turn.started acknowledges the turn.
    const auto* turn = event.as<CLIEvent::TurnEvent>();
    if (turn && turn->type == QLatin1String("turn.started"))
        m_host.acknowledgeTurn(std::nullopt);
    handleCodex(event);
    if (turn || event.as<CLIEvent::ThreadEvent>())
        feedUsage(bytes);
}

void SessionCore::consumeGemini(const CLIEvent& event, const QByteArray& bytes)
{
    if (m_host.turnTiming())
        showTiming(event.toJson());
    // Dereferenced without a check because consume calls this only after as<GeminiEvent>() gave a
    // value. Another caller would have to keep that rule.
    const auto& gemini = *event.as<CLIEvent::GeminiEvent>();
    if (gemini.event == QLatin1String("step_update"))
        m_host.acknowledgeTurn(std::nullopt);
    handleGemini(gemini);
    // The init event goes to the host as an object through its own call, the others as raw lines.
    // A step_update counts only when it carries usage, so plain progress steps don't reach the
    // accounting.
    if (gemini.event == QLatin1String("init"))
        feedGeminiInit(event.toJson());
    else if (gemini.event == QLatin1String("result"))
        feedUsage(bytes);
    else if (gemini.event == QLatin1String("step_update") && gemini.step_update && gemini.step_update->usage)
        feedUsage(bytes);
}

void SessionCore::consumeLegacy(const QByteArray& bytes)
{
    // Parsing is told not to throw: broken JSON gives a discarded value, which is not an object,
    // so the line is dropped silently like a bare number or array.
    const Json object = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!object.is_object())
        return;
    showTiming(object);
    // Both fields are optional. An absent one compares unequal to every name below, so a line
    // lacking it simply matches none of those branches.
    const auto type = jsonField::string(object, "type");
    const auto event = jsonField::string(object, "event");
    // The same check as on the typed road, made before any row changes, so a repeated result ends
    // here.
    if (type == QLatin1String("result"))
        if (const auto uuid = jsonField::string(object, "uuid"); uuid && !firstTerminal(*uuid))
            return;
    static const QStringList acknowledging = {QStringLiteral("assistant"), QStringLiteral("stream_event"), QStringLiteral("turn.started")};
    if ((type && acknowledging.contains(*type)) || event == QLatin1String("step_update"))
        m_host.acknowledgeTurn(std::nullopt);
    if (type == QLatin1String("user"))
        if (const auto uuid = jsonField::string(object, "uuid"))
            if (const auto id = parseUuid(*uuid))
                m_host.acknowledgeTurn(id);
    // A string field named event marks the line as one for handleGemini, whatever the provider is.
    // The return at the end of this block keeps such a line away from handle, which goes by type
    // instead.
    if (event) {
        handleGemini(object);
        if (event == QLatin1String("init")) {
            feedGeminiInit(object);
        } else if (event == QLatin1String("result")) {
            feedUsage(bytes);
        } else if (event == QLatin1String("step_update")) {
            if (const Json* step = jsonField::object(object, "step_update"); step && step->contains("usage"))
                feedUsage(bytes);
        }
        return;
    }
    handle(object);
    // Only these types reach usage accounting, and only after handle has updated the rows. A
    // result line is not among them, just as consumeClaude feeds assistant messages but no
    // results.
    static const QStringList usageTypes = {QStringLiteral("assistant"), QStringLiteral("thread.started"), QStringLiteral("turn.started"),
                                           QStringLiteral("turn.completed"), QStringLiteral("token_count"), QStringLiteral("event_msg"),
                                           QStringLiteral("turn_context")};
    if (type && usageTypes.contains(*type))
        feedUsage(bytes);
}

// ---- usage and rate limits ------------------------------------------------------

void SessionCore::feedUsage(const QByteArray& bytes)
{
    // The tap runs before the host and marks its entries with a leading word: "ingest " for lines,
    // "init " for init objects, where a missing model shows as "-".
    if (usageTap)
        usageTap(QStringLiteral("ingest ") + QString::fromUtf8(bytes));
    m_host.feedUsage(bytes);
}

void SessionCore::feedGeminiInit(const Json& event)
{
    if (usageTap) {
        const Json* init = jsonField::object(event, "init");
        usageTap(QStringLiteral("init ") + (init ? jsonField::string(*init, "model") : std::nullopt).value_or(QStringLiteral("-")));
    }
    m_host.feedGeminiInit(event);
}

void SessionCore::noteRateLimit(const CLIEvent::RateLimitInfo& info)
{
    // Stored before the signal goes out, so a directly connected slot that reads lastRateLimit()
    // already gets the new value.
    m_lastRateLimit = info;
    Q_EMIT rateLimitChanged(info);
}

// ---- rows ---------------------------------------------------------------------

QString SessionCore::nextID()
{
    // Raising the counter first keeps new ids clear of archived rows that are not in the live
    // list. With counter 4 and an archived floor of 10 the first candidate is h11, and if a live
    // row has that id, h12 is taken. The counter stays at the number used, so the next search
    // starts after it.
    counter = std::max(counter, m_host.archivedIDFloor().counter);
    QString candidate;
    do
        candidate = QLatin1Char('h') + QString::number(++counter);
    while (firstIndex(candidate));
    return candidate;
}

void SessionCore::append(HarnessItem item)
{
    // A blank assistant row leaves the wedged flag as it was, and so does every other kind of row.
    // An assistant row with different text clears it. The text has to be read here, before the
    // item is moved into the host.
    if (item.kind() == HarnessItem::Kind::assistant)
        if (const QString trimmed = item.text().trimmed(); !trimmed.isEmpty())
            m_host.setWedged(trimmed == wedgedReply);
    m_host.appendItem(std::move(item));
}

void SessionCore::appendNote(const QString& text, bool isError)
{
    append(HarnessItem({.id = nextID(), .kind = HarnessItem::Kind::note, .text = text, .isError = isError}));
}

int SessionCore::nextTurn(int after, const QString& prefix) const
{
    // Takes the number between the prefix and the first dash. With prefix "t", after 5 and rows
    // "t3-1", "t7" and "tx", the values are 3 and 7, "tx" is skipped, and the result is 8.
    // Starting from at least 0 means the first turn is 1 even when after is negative.
    int largest = std::max(after, 0);
    for (const HarnessItem& row : m_host.items()) {
        if (!row.id().startsWith(prefix))
            continue;
        QStringView number = QStringView(row.id()).mid(prefix.size());
        if (const qsizetype dash = number.indexOf(QLatin1Char('-')); dash >= 0)
            number = number.left(dash);
        bool ok = false;
        // Text that is empty, not a number or too large for an int leaves ok false, so the row
        // doesn't count.
        const int value = number.toInt(&ok);
        if (ok)
            largest = std::max(largest, value);
    }
    return largest + 1;
}

std::optional<std::size_t> SessionCore::firstIndex(const QString& id)
{
    return m_rows.first(m_host.items(), id);
}

void SessionCore::update(std::size_t index, const std::function<void(HarnessItem&)>& change)
{
    m_host.updateItem(index, change);
}

// The item is moved into the row inside the callback, so the callback must not run twice: a second
// run would store an emptied item. An existing row keeps its place in the transcript, and the
// wedged check in append is not made for it.
void SessionCore::store(HarnessItem item)
{
    if (const auto index = firstIndex(item.id()))
        update(*index, [&](HarnessItem& row) { row = std::move(item); });
    else
        append(std::move(item));
}

void SessionCore::reportLastReply()
{
    const SessionCoreHost::TextCallback output = m_host.onOutput();
    if (!output)
        return;
    const std::vector<HarnessItem>& items = m_host.items();
    // Searches from the end and stops at the first assistant row, even if its text is empty.
    // Without an assistant row the callback is not called at all.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (it->kind() == HarnessItem::Kind::assistant)
            return output(it->text());
}

bool SessionCore::hasToolOrReply() const
{
    return std::any_of(m_host.items().begin(), m_host.items().end(), [](const HarnessItem& row) {
        return row.kind() == HarnessItem::Kind::tool || row.kind() == HarnessItem::Kind::assistant;
    });
}

// Accepts a plain string or a list of objects. The parts {"text":"a"}, {"type":"image"},
// {"text":"b"} give "a" and "b" on two lines, as a part without text adds nothing. One element
// that isn't an object makes the whole result empty, as does null.
QString SessionCore::textOf(const Json* content)
{
    if (!content)
        return {};
    if (content->is_string())
        return QString::fromStdString(content->get_ref<const std::string&>());
    if (!content->is_array() || !std::all_of(content->begin(), content->end(), [](const Json& e) { return e.is_object(); }))
        return {};
    QStringList texts;
    for (const Json& part : *content)
        if (const auto text = jsonField::string(part, "text"))
            texts << *text;
    return texts.join(QLatin1Char('\n'));
}

bool SessionCore::isPermissionRefusal(const QString& text)
{
    // The two short phrases may stand anywhere in the text. The longer sentence must match at both
    // its start and its end, because the part between them varies.
    return text.contains(QLatin1String("requires approval")) || text.contains(QLatin1String("require approval"))
        || (text.startsWith(QLatin1String("Claude requested permissions to "))
            && text.endsWith(QLatin1String(", but you haven't granted it yet.")));
}

// ---- the untyped handler ------------------------------------------------------------

void SessionCore::handle(const Json& event)
{
    const auto type = jsonField::string(event, "type");
    // A line without a type is ignored, and a type that none of the branches names falls through
    // without effect.
    if (!type)
        return;
    const QString& t = *type;
    if (t == QLatin1String("control_request")) {
        if (const auto request = UserQuestionRequest::fromEvent(event))
            openQuestion(*request);
    } else if (t == QLatin1String("control_cancel_request")) {
        // The id has to be present, because closeUserQuestions takes an empty id to mean every
        // open question.
        if (const auto id = jsonField::string(event, "request_id"))
            closeUserQuestions(id);
    } else if (t == QLatin1String("_permission_refusal")) {
        if (const auto message = jsonField::string(event, "message"))
            m_host.permissionRefusalMessages().insert(*message);
    } else if (t == QLatin1String("stream_event")) {
        // Returning here also skips any abandoned_blocks on the line, so a sub-agent's stream
        // can't take out rows of the main agent.
        if (jsonField::string(event, "parent_tool_use_id"))
            return; // a sub-agent's stream is never shown live
        // One line may hold both a stream event and a list of abandoned blocks. The stream event
        // is applied first, so the removal works on up-to-date bookkeeping.
        if (const Json* stream = jsonField::object(event, "event"))
            handleStream(*stream);
        if (const Json* abandoned = jsonField::object(event, "abandoned_blocks"))
            if (const auto from = jsonField::integer(*abandoned, "from_block_index"))
                abandonStream(jsonField::string(*abandoned, "api_message_id"), *from);
    } else if (t == QLatin1String("assistant") || t == QLatin1String("user")) {
        const Json* message = jsonField::object(event, "message");
        const Json* blocks = message ? jsonField::objects(*message, "content") : nullptr;
        if (!blocks)
            return;
        const auto parent = jsonField::text(event, "parent_tool_use_id");
        const QString messageID = jsonField::string(*message, "id").value_or(QString());
        const bool apiError = jsonField::boolean(event, "is_api_error_message").value_or(false);
        // Runs once per message and before its blocks, so the retry state is settled when
        // completeText and confirmStreamed look at the streamed rows. Sub-agent messages don't
        // count as the main stream resuming.
        if (t == QLatin1String("assistant") && !parent)
            resumeAfterRetry();
        for (const Json& block : *blocks) {
            const QString blockType = jsonField::string(block, "type").value_or(QString());
            const Json* input = jsonField::object(block, "input");
            // The parent id decides first: every block of a sub-agent's assistant message goes to
            // adoptSubagent, also its text and tool calls. Tool results in user messages are
            // handled alike with or without a parent.
            if (t == QLatin1String("assistant") && parent) {
                adoptSubagent(blockType, jsonField::string(block, "text"), jsonField::string(block, "id"),
                              jsonField::string(block, "name"), input ? *input : Json::object(), *parent);
            } else if (t == QLatin1String("assistant")) {
                const QString text = jsonField::string(block, "text").value_or(QString());
                // The API error flag belongs to the message but changes only its text blocks,
                // which become an error note instead of a reply. A thinking block passes on no
                // text here; it only confirms the row that was streamed.
                if (blockType == QLatin1String("tool_use"))
                    addToolUse(jsonField::string(block, "id"), jsonField::string(block, "name"), input ? *input : Json::object());
                else if (blockType == QLatin1String("text") && apiError)
                    noteAPIError(text, jsonField::integer(event, "api_error_status"));
                else if (blockType == QLatin1String("text"))
                    completeText(messageID, text);
                else if (blockType == QLatin1String("thinking"))
                    confirmStreamed(messageID, HarnessItem::Kind::thinking);
            } else if (blockType == QLatin1String("tool_result")) {
                if (const auto toolUseID = jsonField::string(block, "tool_use_id"))
                    completeToolResult(*toolUseID, jsonField::boolean(block, "is_error").value_or(false),
                                       jsonField::member(block, "content"));
            }
        }
    } else if (t == QLatin1String("system")) {
        // The retry fields are gathered for every system line, whatever its subtype, and stamped
        // with the current UTC time so that a delay in milliseconds has a starting point.
        claudeSystem(jsonField::string(event, "subtype"), jsonField::string(event, "status"), jsonField::string(event, "session_id"),
                     {jsonField::integer(event, "attempt"), jsonField::integer(event, "retry_delay_ms"),
                      jsonField::integer(event, "error_status"), QDateTime::currentDateTimeUtc()});
    } else if (t == QLatin1String("result")) {
        claudeResult(jsonField::boolean(event, "is_error").value_or(false), BrisentaResultInfo::fromResultLine(event),
                     jsonField::string(event, "result"), jsonField::integer(event, "api_error_status"));
    } else if (t == QLatin1String("thread.started")) {
        if (const auto id = jsonField::text(event, "thread_id"))
            codexThreadStarted(*id);
    } else if (t == QLatin1String("turn.started")) {
        codexTurnStarted();
    } else if (t == QLatin1String("item.started") || t == QLatin1String("item.completed")) {
        if (const Json* item = jsonField::object(event, "item"))
            adoptCodex(*item, t == QLatin1String("item.completed"));
    } else if (t == QLatin1String("turn.completed")) {
        codexTurnCompleted();
    } else if (t == QLatin1String("turn.failed") || t == QLatin1String("error")) {
        const Json* error = jsonField::object(event, "error");
        std::optional<qint64> code;
        // The error's code is preferred, and its status is read only when the code gives no
        // number.
        if (error) {
            code = SessionFailureKind::code(jsonField::member(*error, "code"));
            if (!code)
                code = SessionFailureKind::code(jsonField::member(*error, "status"));
        }
        // A failed turn is reported even without a message, since the turn has ended either way. A
        // bare error line without a message is ignored.
        if (t == QLatin1String("turn.failed"))
            codexTurnFailed(error ? jsonField::string(*error, "message") : std::nullopt, code);
        else if (const auto message = jsonField::text(event, "message"))
            codexErrorLine(*message, code);
    } else if (t == QLatin1String("_stderr")) {
        if (const auto text = jsonField::text(event, "text"))
            handleStderr(*text);
    } else if (t == QLatin1String("_control_error")) {
        appendNote(jsonField::string(event, "message").value_or(QStringLiteral("Agent control request failed.")), true);
    } else if (t == QLatin1String("_delivery_failed")) {
        m_host.finishTurn(EngineTurn::State::uncertain);
    } else if (t == QLatin1String("_interrupted")) {
        // The stop is recorded first, so the host already knows of it when finishTurn ends the
        // turn as cancelled.
        m_host.setStopRequested(true);
        m_host.finishTurn(EngineTurn::State::cancelled);
    } else if (t == QLatin1String("_closed")) {
        m_host.engineProcessClosed();
    }
}

void SessionCore::handleStderr(const QString& text)
{
    // The checks run from the most specific to the most general, and each one that recognises the
    // text returns. Only text that none of them claims becomes an error note at the end.
    const HarnessProvider provider = m_host.provider();
    const auto isNote = [](const HarnessItem& row, const QString& note, bool isError) {
        return row.kind() == HarnessItem::Kind::note && row.isError() == isError && row.text() == note;
    };
    // This refers to the host's own list, which appendNote can grow. Each branch that appends
    // returns straight after, so no iterator into the old list is used again.
    const std::vector<HarnessItem>& rows = m_host.items();
    if (provider == HarnessProvider::codex) {
        const auto classification = CodexStderrClassifier::classify(text);
        if (classification.kind == CodexStderrClassifier::Classification::Kind::needsSignIn) {
            qInfo("Codex MCP stderr: %s", qUtf8Printable(text));
            const QString note = CodexStderrClassifier::note(classification.server);
            // Read before the insert, which would otherwise make every server look known. The set
            // starts empty with each new core, so the rows are searched as well, and a transcript
            // that already shows the note doesn't get it again.
            const bool known = m_codexMCPServersNoted.contains(classification.server);
            m_codexMCPServersNoted.insert(classification.server);
            if (!known && std::none_of(rows.begin(), rows.end(), [&](const HarnessItem& row) { return isNote(row, note, false); }))
                appendNote(note, false);
            return;
        }
    }
    if (provider == HarnessProvider::gemini) {
        if (EngineSignInOutput::isAgySignInPrompt(text)) {
            // One sign-in note per user turn.
            const QString note = m_host.failureNote(EngineSignInOutput::agySignedOutMessage, 401);
            // The reverse search gives the range of rows after the newest user row, or all rows
            // when there is no user row. A note from before that user row is outside the range, so
            // a new turn can show it again.
            const auto lastUser = std::find_if(rows.rbegin(), rows.rend(), [](const HarnessItem& row) {
                return row.kind() == HarnessItem::Kind::user;
            });
            if (std::none_of(rows.rbegin(), lastUser, [&](const HarnessItem& row) {
                    return row.kind() == HarnessItem::Kind::note && row.text() == note;
                }))
                appendNote(note, true);
            return;
        }
        // agy echoes the error it already reported as a result on stderr.
        static const QString errorPrefix = QStringLiteral("error: ");
        // Rebuilds the note this text would give and compares it with the last row only. "error:
        // quota" is looked up as "quota". If another row has come in between, the text is not
        // taken for an echo.
        const QString stripped = text.startsWith(errorPrefix) ? text.mid(errorPrefix.size()) : text;
        const QString echoed = SessionFailureKind::note(SessionFailureKind::classify(std::nullopt, stripped), stripped);
        if (!rows.empty() && isNote(rows.back(), echoed, true))
            return;
    }
    // Sets the flag instead of adding a note, so the person doesn't see the engine's raw message
    // from here.
    if (text.contains(missingConversation)) {
        m_host.setResumeMissing(true);
        return;
    }
    // Lost history only matters when there is a thread to resume, so without a thread id the same
    // text ends up as an ordinary note.
    if (provider == HarnessProvider::codex && m_host.codexThreadID()
        && SessionResumeOutcome::classify(provider, text) == SessionResumeOutcome::historyLost()) {
        m_host.setResumeMissing(true);
        return;
    }
    appendNote(provider == HarnessProvider::claude ? text : m_host.failureNote(text, std::nullopt), true);
}

// ---- questions ------------------------------------------------------------------

void SessionCore::openQuestion(const UserQuestionRequest& request)
{
    std::vector<UserQuestionRequest> open = m_host.userQuestions();
    // A request that is sent again under an open id stops here, before a second notification or
    // row can appear.
    if (std::any_of(open.begin(), open.end(), [&](const UserQuestionRequest& r) { return r.id == request.id; }))
        return;
    open.push_back(request);
    m_host.setUserQuestions(std::move(open));
    const QString text = request.questionText();
    m_host.notifyWaitingQuestion(text);
    // The row id is built from the request id. closeUserQuestions and answerQuestion find the row
    // by the same "question-" prefix, so the three have to change together.
    append(HarnessItem(QStringLiteral("question-") + request.id, HarnessItem::Kind::note, text));
}

void SessionCore::closeUserQuestions(const std::optional<QString>& id)
{
    // Works on a copy, because the rows are updated first and the list is handed back afterwards.
    // A question whose row can't be found is still closed.
    std::vector<UserQuestionRequest> open = m_host.userQuestions();
    const auto closing = [&](const UserQuestionRequest& request) { return !id || request.id == *id; };
    for (const UserQuestionRequest& request : open)
        if (closing(request))
            if (const auto row = firstIndex(QStringLiteral("question-") + request.id))
                update(*row, [](HarnessItem& item) { item.setText(QStringLiteral("Question cancelled")); });
    // The host's list is set only if something was removed, so an unknown id causes no change.
    if (std::erase_if(open, closing) > 0)
        m_host.setUserQuestions(std::move(open));
}

void SessionCore::answerQuestion(const QString& id, const UserQuestionRequest::Answers& answers)
{
    const std::vector<UserQuestionRequest>& open = m_host.userQuestions();
    // An unknown id, or answers the request doesn't accept, leave everything as it is.
    const auto found = std::find_if(open.begin(), open.end(), [&](const UserQuestionRequest& r) { return r.id == id; });
    if (found == open.end() || !found->accepts(answers))
        return;
    // Copied because found points into the host's list, which the calls below may change.
    const UserQuestionRequest request = *found;
    // Here the answers go out as an ordinary message, and this method leaves the open list and the
    // question row untouched.
    if (request.answersAsTurn)
        return m_host.send(request.turnText(answers), false);
    const auto process = m_host.processID();
    if (!process || !m_host.answerEngineQuestion(*process, id, answers))
        return; // the question stays open
    // Reached only after the engine took the answers, so the row never shows an answer that was
    // not delivered. Headers Color and Size with answers red and L give "Color: red · Size: L".
    if (const auto row = firstIndex(QStringLiteral("question-") + id)) {
        QStringList parts;
        for (const auto& question : request.questions)
            parts << question.header + QStringLiteral(": ") + answers.value(question.question);
        const QString summary = parts.join(QStringLiteral(" · "));
        update(*row, [&](HarnessItem& item) { item.setText(summary); });
    }
    // The list is read again instead of reusing the earlier one, so a question opened or closed
    // while the answer was being delivered is not undone.
    std::vector<UserQuestionRequest> remaining = m_host.userQuestions();
    std::erase_if(remaining, [&](const UserQuestionRequest& r) { return r.id == id; });
    m_host.setUserQuestions(std::move(remaining));
}

} // namespace mirovanti
