// The session core's handling of Claude: typed events, the partial-message
// stream, tool calls and results, sub-agent messages, system events and the
// result that ends a turn.

#include "core/Session/SessionCore.h"

#include "core/Harness/JsonFields.h"
#include "core/Session/TurnEndSteps.h"

namespace mirovanti {

namespace {

// Names of the tools whose streamed file_path is passed to the host's wrote(). handleStream
// compares them with the row's name, so the spelling must match the engine's exactly.
const QStringList fileWritingTools = {QStringLiteral("Edit"), QStringLiteral("MultiEdit"), QStringLiteral("Write"),
                                      QStringLiteral("NotebookEdit")};

Json inputOf(const std::optional<CLIJSON>& input)
{
    return input && input->foundation().is_object() ? input->foundation() : Json::object();
}

} // namespace

// Cases that return are settled here; those that break go on to handle() as JSON. Rows grow by two
// roads: stream events build them piece by piece, and the whole messages confirm, correct or add
// to them.
void SessionCore::handleClaude(const CLIEvent& event)
{
    switch (event.kind()) {
    case CLIEvent::Case::stream:
        // Sub-agent streams are skipped because the stream state follows one message at a time,
        // and their block indexes would overwrite those of the main reply. Sub-agent rows come
        // from whole messages, through adoptSubagent.
        if (const auto& stream = *event.as<CLIEvent::StreamEvent>(); !stream.parent_tool_use_id) {
            handleStream(stream.event.toJson());
            if (stream.abandoned_blocks)
                abandonStream(stream.abandoned_blocks->api_message_id, stream.abandoned_blocks->from_block_index);
        }
        return;
    case CLIEvent::Case::system: {
        const auto& system = *event.as<CLIEvent::SystemEvent>();
        return claudeSystem(system.subtype, system.status, system.session_id,
                            {system.attempt, system.retry_delay_ms, system.error_status, QDateTime::currentDateTimeUtc()});
    }
    case CLIEvent::Case::result: {
        const auto& result = *event.as<CLIEvent::ResultEvent>();
        return claudeResult(result.is_error, {result.total_cost_usd, result.num_turns, result.duration_ms, 0}, result.result,
                            result.api_error_status);
    }
    case CLIEvent::Case::rateLimit:
        if (const auto& info = event.as<CLIEvent::RateLimitEvent>()->rate_limit_info)
            noteRateLimit(*info);
        return;
    case CLIEvent::Case::message: {
        const auto& message = *event.as<CLIEvent::MessageEvent>();
        const bool assistant = message.type == QLatin1String("assistant");
        if (!assistant && message.type != QLatin1String("user"))
            break;
        const auto* blocks = message.message.content ? message.message.content->blocks() : nullptr;
        if (!blocks)
            return;
        const QString parent = message.parent_tool_use_id.value_or(QString());
        const QString messageID = message.message.id.value_or(QString());
        const bool apiError = message.is_api_error_message.value_or(false);
        if (assistant && parent.isEmpty())
            resumeAfterRetry();
        for (const CLIEvent::Block& block : *blocks) {
            // The order of these tests matters. Sub-agent blocks are taken first, or their text
            // would be matched against the main stream, and API error text is caught before the
            // plain text branch could take it for an answer. Tool results have no parent test: a
            // sub-agent's result finds its row by tool id alone.
            if (assistant && !parent.isEmpty())
                adoptSubagent(block.type, block.text, block.id, block.name, inputOf(block.input), parent);
            else if (assistant && block.type == QLatin1String("tool_use"))
                addToolUse(block.id, block.name, inputOf(block.input));
            else if (assistant && block.type == QLatin1String("text") && apiError)
                noteAPIError(block.text.value_or(QString()), message.api_error_status);
            else if (assistant && block.type == QLatin1String("text"))
                completeText(messageID, block.text.value_or(QString()));
            else if (assistant && block.type == QLatin1String("thinking"))
                confirmStreamed(messageID, HarnessItem::Kind::thinking);
            else if (!assistant && block.type == QLatin1String("tool_result") && block.tool_use_id)
                completeToolResult(*block.tool_use_id, block.is_error.value_or(false),
                                   block.content ? &block.content->foundation() : nullptr);
        }
        return;
    }
    default:
        break;
    }
    // Control requests and responses, failures and local events belong to the untyped handler.
    handle(event.toJson());
}

// The session id is checked after the subtype and whatever the subtype is, so an event with an
// unknown or missing subtype can still move the session to a new id.
void SessionCore::claudeSystem(const std::optional<QString>& subtype, const std::optional<QString>& status,
                               const std::optional<QString>& sessionID, const EngineRetry& retry)
{
    if (subtype == QLatin1String("compact_boundary")) {
        m_host.engineContext().reset();
        m_host.setEnginePhase(SessionEnginePhase::running);
    } else if (subtype == QLatin1String("status")) {
        if (status == QLatin1String("compacting"))
            m_host.setEnginePhase(SessionEnginePhase::compacting);
    } else if (subtype == QLatin1String("api_retry")) {
        // A stream cut without its stop belongs to the attempt given up.
        if (!m_openMessageID.isEmpty())
            dropStreamed([&](const StreamedRow& row) { return row.messageID == m_openMessageID; });
        // Cleared only after the drop, whose test reads this member. If it was empty already,
        // nothing is dropped: a message that reached message_stop keeps its rows.
        m_openMessageID.clear();
        // Set even when no row was dropped, because completeText needs it to show a new attempt
        // that arrives without a stream.
        m_attemptGivenUp = true;
        m_host.setEngineRetry(retry);
        m_host.setEnginePhase(SessionEnginePhase::retrying);
    }
    if (sessionID && !sessionID->isEmpty() && m_host.claudeSessionID() != sessionID) {
        m_host.setClaudeSessionID(sessionID);
        m_host.persistSession();
        if (const auto changed = m_host.onSessionChanged())
            changed(*sessionID);
    }
}

// The result text often repeats a reply that is a row already, so it is added only when the last
// row is not an answer: after a tool row, "Done." becomes a new assistant row; after an assistant
// row it is left out. An empty transcript counts as ending in a user row.
void SessionCore::claudeResult(bool isError, const BrisentaResultInfo& info, const std::optional<QString>& result,
                               std::optional<qint64> errorStatus)
{
    closeUserQuestions(std::nullopt);
    m_host.setLastResult(info);
    m_host.turnRecord().respond(result.value_or(QString()));
    // From here on a retry can't take back rows of this turn: those still unconfirmed stay in the
    // transcript. With m_attemptGivenUp reset, completeText again leaves out unstreamed text until
    // another attempt is given up.
    m_unconfirmed.clear();
    m_streamedMessages.clear();
    m_openMessageID.clear();
    m_attemptGivenUp = false;
    if (result && !result->isEmpty()) {
        const std::vector<HarnessItem>& items = m_host.items();
        const HarnessItem::Kind last = items.empty() ? HarnessItem::Kind::user : items.back().kind();
        const bool noted = last == HarnessItem::Kind::note && items.back().isError();
        // A model call that failed for good is the turn's error, not its answer.
        if (isError && (errorStatus || noted)) {
            if (!noted)
                noteAPIError(*result, errorStatus);
        } else if (last != HarnessItem::Kind::assistant) {
            append(HarnessItem(nextID(), HarnessItem::Kind::assistant, *result));
        }
    }
    reportLastReply();
    m_host.finishTurn(isError ? EngineTurn::State::failed : EngineTurn::State::completed);
}

void SessionCore::noteAPIError(const QString& text, std::optional<qint64> status)
{
    if (!text.trimmed().isEmpty())
        appendNote(m_host.failureNote(text, status), true);
}

// Only retrying is turned back into running, so a call in another phase, such as compacting,
// changes nothing. Callers can therefore use it at every sign that the engine got through.
void SessionCore::resumeAfterRetry()
{
    if (m_host.enginePhase() == SessionEnginePhase::retrying)
        m_host.setEnginePhase(SessionEnginePhase::running);
}

// Settles a streamed text row. Rows are matched by message and kind, not by block index, and the
// earliest match is taken: with text blocks 0 and 2 streamed, the first whole text settles the row
// of block 0 and the next one that of block 2. This relies on whole blocks arriving in stream
// order.
void SessionCore::completeText(const QString& messageID, const QString& text)
{
    const auto streamed = std::find_if(m_unconfirmed.begin(), m_unconfirmed.end(), [&](const StreamedRow& row) {
        return row.messageID == messageID && row.kind == HarnessItem::Kind::assistant;
    });
    if (streamed != m_unconfirmed.end()) {
        // Copied out first, since the erase invalidates the iterator and the row must still be
        // found.
        const QString rowID = streamed->rowID;
        m_unconfirmed.erase(streamed);
        // What the engine kept is the answer, whatever the stream delivered of it.
        if (const auto row = firstIndex(rowID); row && m_host.items()[*row].text() != text)
            update(*row, [&](HarnessItem& item) { item.setText(text); });
        return;
    }
    // After a given-up attempt, a message that never streamed (the engine
    // asked again without a stream) shows its text.
    if (m_attemptGivenUp && !m_streamedMessages.contains(messageID) && !text.trimmed().isEmpty())
        append(HarnessItem(nextID(), HarnessItem::Kind::assistant, text));
}

// Here only the arrival counts: the row leaves the unconfirmed list, so a later retry can't remove
// it, and its streamed text stays as it is.
void SessionCore::confirmStreamed(const QString& messageID, HarnessItem::Kind kind)
{
    const auto streamed = std::find_if(m_unconfirmed.begin(), m_unconfirmed.end(), [&](const StreamedRow& row) {
        return row.messageID == messageID && row.kind == kind;
    });
    if (streamed != m_unconfirmed.end())
        m_unconfirmed.erase(streamed);
}

// Takes back one message's blocks from an index upwards: with from at 2, the rows of blocks 2 and
// 3 go while 0 and 1 stay. Blocks confirmed earlier are no longer in m_unconfirmed and so survive.
void SessionCore::abandonStream(const std::optional<QString>& messageID, qint64 from)
{
    const QString message = messageID.value_or(m_currentMessageID);
    dropStreamed([&](const StreamedRow& row) { return row.messageID == message && row.index >= from; });
}

// Removes a row from the transcript, the slots and the unconfirmed list together. A slot left
// behind would make a new content_block_start with the same key create no row. The message id
// stays in m_streamedMessages, so its text arriving late adds no row.
void SessionCore::dropStreamed(const std::function<bool(const StreamedRow&)>& attempt)
{
    for (auto row = m_unconfirmed.begin(); row != m_unconfirmed.end();) {
        if (!attempt(*row)) {
            ++row;
            continue;
        }
        // Looked up by id each time, because a removal shifts the positions of the rows behind it.
        if (const auto index = firstIndex(row->rowID))
            m_host.removeItem(*index);
        m_attemptGivenUp = true;
        for (auto slot = keyToSlot.begin(); slot != keyToSlot.end();)
            slot = slot->itemID == row->rowID ? keyToSlot.erase(slot) : std::next(slot);
        row = m_unconfirmed.erase(row);
    }
}

void SessionCore::addToolUse(const std::optional<QString>& id, const std::optional<QString>& name, Json input)
{
    const QString rowID = id ? *id : nextID();
    // Must come before the early return: a streamed call left in the unconfirmed list could be
    // deleted by a later retry although the engine has kept it.
    std::erase_if(m_unconfirmed, [&](const StreamedRow& row) { return row.rowID == rowID; });
    if (firstIndex(rowID))
        return; // the stream made it already
    append(HarnessItem({.id = rowID, .kind = HarnessItem::Kind::tool, .name = name.value_or(QStringLiteral("tool")),
                        .input = std::move(input)}));
}

void SessionCore::completeToolResult(const QString& toolUseID, bool failed, const Json* content)
{
    const auto index = firstIndex(toolUseID);
    if (!index)
        return;
    // A call the person stopped failed with the CLI's word to the model; the
    // row keeps what the call had printed and says it stopped.
    const bool stopped = failed && m_host.stopRequested();
    const QString result = stopped ? TurnEndSteps::stoppedToolResult(m_host.items()[*index].result()) : textOf(content);
    update(*index, [&](HarnessItem& row) {
        // A failed call is an error only if no stop was requested. A stopped one ends as ok with
        // isError false, so it doesn't look like a fault of the tool.
        row.setStatus(failed && !stopped ? HarnessItem::Status::error : HarnessItem::Status::ok);
        row.setIsError(failed && !stopped);
        row.setResult(result);
    });
    if (failed && (isPermissionRefusal(result) || m_host.permissionRefusalMessages().contains(result)))
        m_host.setRefusedByPermissions(m_host.refusedByPermissions() + 1);
    m_host.ran(m_host.items()[*index]);
    if (const auto output = m_host.onOutput())
        output(result);
}

// Sub-agent text arrives whole, so each block becomes a finished row at once, tied by parentID to
// the tool call it belongs to. Block types other than text and tool_use leave no row, and a tool
// id already in the transcript is not added twice.
void SessionCore::adoptSubagent(const QString& type, const std::optional<QString>& text, const std::optional<QString>& id,
                                const std::optional<QString>& name, Json input, const QString& parent)
{
    if (type == QLatin1String("text")) {
        const QString trimmed = text.value_or(QString()).trimmed();
        if (!trimmed.isEmpty())
            append(HarnessItem({.id = nextID(), .kind = HarnessItem::Kind::assistant, .text = trimmed, .parentID = parent}));
    } else if (type == QLatin1String("tool_use")) {
        const QString rowID = id ? *id : nextID();
        if (!firstIndex(rowID))
            append(HarnessItem({.id = rowID, .kind = HarnessItem::Kind::tool, .name = name.value_or(QStringLiteral("tool")),
                                .input = std::move(input), .parentID = parent}));
    }
}

// A message comes as message_start, then for each block a start that makes the row, deltas that
// fill it and a stop that completes a tool's input. indexToKey leads from an event's block index
// to a key, and keyToSlot from the key to the row.
void SessionCore::handleStream(const Json& stream)
{
    const auto type = jsonField::string(stream, "type");
    if (!type)
        return;
    const qint64 index = jsonField::integer(stream, "index").value_or(-1);
    if (type == QLatin1String("message_start")) {
        const Json* message = jsonField::object(stream, "message");
        m_currentMessageID = (message ? jsonField::string(*message, "id") : std::nullopt).value_or(QString());
        // Marks the message still under way and is emptied at message_stop. m_currentMessageID
        // stays set, so abandonStream can still fall back to it afterwards.
        m_openMessageID = m_currentMessageID;
        // Block indexes are only unique within a message; an old entry could send new deltas into
        // the previous message's row.
        indexToKey.clear();
        resumeAfterRetry();
        m_host.setBusy(true);
        return;
    }
    if (type == QLatin1String("message_stop")) {
        m_openMessageID.clear();
        return;
    }
    if (type == QLatin1String("content_block_start")) {
        const Json* block = jsonField::object(stream, "content_block");
        if (!block)
            return;
        const QString blockType = jsonField::string(*block, "type").value_or(QString());
        QString key;
        if (blockType == QLatin1String("text") || blockType == QLatin1String("thinking")) {
            // Block 0 of message msg_1 gets the key msg_1#0. A repeated start finds that key and
            // goes on with the same row.
            key = m_currentMessageID + QLatin1Char('#') + QString::number(index);
            if (!keyToSlot.contains(key)) {
                const bool text = blockType == QLatin1String("text");
                const QString rowID = nextID();
                const auto kind = text ? HarnessItem::Kind::assistant : HarnessItem::Kind::thinking;
                append(HarnessItem(rowID, kind, jsonField::string(*block, text ? "text" : "thinking").value_or(QString())));
                keyToSlot.insert(key, {rowID, false, {}});
                m_unconfirmed.push_back({m_currentMessageID, index, rowID, kind});
                m_streamedMessages.insert(m_currentMessageID);
            }
        } else if (blockType == QLatin1String("tool_use")) {
            const auto id = jsonField::text(*block, "id");
            // A tool's own id serves as key and row id, which is how addToolUse and
            // completeToolResult find the row later. Without an id, block 2 of msg_1 gets the key
            // msg_1#t2 and a fresh row id.
            key = id ? *id : m_currentMessageID + QStringLiteral("#t") + QString::number(index);
            if (!keyToSlot.contains(key)) {
                const QString rowID = id ? *id : nextID();
                const Json* input = jsonField::object(*block, "input");
                append(HarnessItem({.id = rowID, .kind = HarnessItem::Kind::tool,
                                    .name = jsonField::string(*block, "name").value_or(QStringLiteral("tool")),
                                    .input = input ? *input : Json::object()}));
                keyToSlot.insert(key, {rowID, true, {}});
                m_unconfirmed.push_back({m_currentMessageID, index, rowID, HarnessItem::Kind::tool});
                m_streamedMessages.insert(m_currentMessageID);
            }
        } else {
            return;
        }
        indexToKey.insert(index, key);
        return;
    }
    if (type != QLatin1String("content_block_delta") && type != QLatin1String("content_block_stop"))
        return;
    const auto key = indexToKey.constFind(index);
    if (key == indexToKey.cend())
        return;
    const auto slot = keyToSlot.find(*key);
    if (slot == keyToSlot.end())
        return;
    if (type == QLatin1String("content_block_delta")) {
        const Json* delta = jsonField::object(stream, "delta");
        if (!delta)
            return;
        const auto deltaType = jsonField::string(*delta, "type");
        if (deltaType == QLatin1String("text_delta") || deltaType == QLatin1String("thinking_delta")) {
            auto piece = jsonField::string(*delta, "text");
            if (!piece)
                piece = jsonField::string(*delta, "thinking");
            if (slot->isTool || !piece || piece->isEmpty())
                return;
            if (const auto row = firstIndex(slot->itemID))
                update(*row, [&](HarnessItem& item) { item.appendText(*piece); });
        } else if (deltaType == QLatin1String("input_json_delta") && slot->isTool) {
            // The fragments are valid JSON only once joined, for example {"file_path": followed by
            // "/a.txt"}, so they are gathered as text until the block stops.
            slot->json += jsonField::string(*delta, "partial_json").value_or(QString());
        }
        return;
    }
    // content_block_stop: a tool's streamed input becomes its arguments.
    if (!slot->isTool || slot->json.isEmpty())
        return;
    const QByteArray bytes = slot->json.toUtf8();
    // Parsed with exceptions off: text that was cut short gives a discarded value, fails the
    // object test, and the row keeps the input it started with.
    Json input = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!input.is_object())
        return;
    const auto row = firstIndex(slot->itemID);
    if (!row)
        return;
    // Read before the input is moved into the row, after which it can no longer be relied on.
    const auto path = jsonField::text(input, "file_path");
    update(*row, [&](HarnessItem& item) { item.setInput(std::move(input)); });
    if (path && fileWritingTools.contains(m_host.items()[*row].name()))
        m_host.wrote(*path);
}

} // namespace mirovanti
