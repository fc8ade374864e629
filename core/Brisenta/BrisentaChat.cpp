// A side chat's line handling: the dispatch, Claude's messages, results and
// streamed blocks, the broker's own lines, Codex items and agy steps.
#include "core/Brisenta/BrisentaChat.h"

#include <algorithm>

namespace mirovanti {

namespace {

// The pointer leads into the object and is valid only while that object lives unchanged. Null
// means no such member or not an object at all; a member whose value is JSON null still gives a
// pointer, so callers check the type as well.
const Json* chatMember(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A member of another type counts as missing, so a numeric "id" gives nullopt instead of an
// exception from get.
std::optional<QString> chatText(const Json& object, const char* key)
{
    const Json* value = chatMember(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

QString chatNonEmpty(const std::optional<QString>& text, const QString& fallback)
{
    return text && !text->isEmpty() ? *text : fallback;
}

// Parsing runs with exceptions off, so text that is not JSON, like an array or a bare value, comes
// back as a null Json. The chat helpers find no members in that, and handle then does nothing with
// the line.
Json chatObject(const QString& line)
{
    Json parsed = Json::parse(line.toStdString(), nullptr, false);
    return parsed.is_object() ? parsed : Json();
}

QString chatFreshTurn()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

// The clock is declared before m_lastActivity and so is already set when it is called here; moving
// it below that field in the class would break this. The first turn id serves items that arrive
// before any turn has started.
BrisentaChat::BrisentaChat(QObject* parent)
    : QObject(parent)
    , m_lastActivity(clock())
    , m_nativeTurn(chatFreshTurn())
{
}

void BrisentaChat::setDraft(const QString& draft)
{
    // Setting the same text emits nothing, so a view that writes the draft back when it hears
    // changed() does not loop.
    if (m_draft == draft)
        return;
    m_draft = draft;
    Q_EMIT changed();
}

void BrisentaChat::setBusy(bool busy)
{
    // Every assignment counts as activity, also one that changes nothing.
    m_lastActivity = clock();
    if (m_isBusy == busy)
        return;
    m_isBusy = busy;
    Q_EMIT changed();
}

void BrisentaChat::setClaudeSessionID(const std::optional<QString>& id)
{
    // Engines may repeat their id on many lines; only a new value emits the signal.
    if (m_claudeSessionID == id)
        return;
    m_claudeSessionID = id;
    Q_EMIT changed();
}

// Sets the id and its provider together, as an id means something only to the engine that issued
// it. No signal is emitted.
void BrisentaChat::setResuming(const std::optional<QString>& id, const std::optional<QString>& provider)
{
    m_resuming = id;
    m_resumeProvider = provider;
}

QString BrisentaChat::freshID()
{
    QString id;
    do {
        // Rows can also arrive with ids from outside, through upsert or from a tool call, so a
        // number may be taken: with the counter at 2 and a row "i3" present, the result is "i4".
        // The counter survives forgetConversation, so ids handed out before are not handed out
        // again.
        id = QStringLiteral("i") + QString::number(++m_counter);
    } while (row(id));
    return id;
}

// Searches the rows in order. The pointer goes stale as soon as a row is added, because the vector
// may move its storage; use it or copy from it before calling append or upsert.
BrisentaItem* BrisentaChat::row(const QString& id)
{
    const auto it = std::find_if(m_items.begin(), m_items.end(), [&](const BrisentaItem& item) { return item.id == id; });
    return it == m_items.end() ? nullptr : &*it;
}

void BrisentaChat::append(BrisentaItem item)
{
    m_items.push_back(std::move(item));
    Q_EMIT changed();
}

void BrisentaChat::upsert(const BrisentaItem& item)
{
    // A replaced row keeps its position, so a tool that reports again does not jump to the end.
    // The whole row is overwritten: callers that want to keep earlier text or results must copy
    // them into the new item first.
    if (BrisentaItem* existing = row(item.id))
        *existing = item;
    else
        m_items.push_back(item);
    Q_EMIT changed();
}

void BrisentaChat::note(const QString& text, BrisentaItem::Tone tone)
{
    append({.id = freshID(), .kind = BrisentaItem::Kind::note, .text = text, .tone = tone});
}

void BrisentaChat::completeNativeTurn()
{
    // Ending a turn that is not busy is harmless: it stamps the activity time and stores the same
    // pair again. Without an engine id yet, the resume id becomes empty.
    setBusy(false);
    setResuming(m_claudeSessionID, m_provider);
}

void BrisentaChat::startNativeTurn()
{
    // The new turn id goes into the row ids of Codex items and agy steps, so step 0 of this turn
    // gets its own row instead of overwriting step 0 of the last one. The start index separates
    // this turn's rows from older ones when handleGemini looks for the answer to replace.
    m_nativeTurn = chatFreshTurn();
    m_nativeTurnStart = qsizetype(m_items.size());
    setBusy(true);
}

void BrisentaChat::forgetConversation()
{
    m_items.clear();
    // The stream maps must go together with the rows: a key left in m_keyToSlot would make
    // handleStream believe that the block already has a row, and its text would then find none.
    m_indexToKey.clear();
    m_keyToSlot.clear();
    m_claudeSessionID.reset();
    setResuming(std::nullopt, std::nullopt);
    m_nativeTurn = chatFreshTurn();
    // An old index, say 12, would hide the rows of the new and shorter list from the answer search
    // in handleGemini.
    m_nativeTurnStart = 0;
    Q_EMIT changed();
}

// ---- Dispatch ----------------------------------------------------------------------------------

void BrisentaChat::consume(const QString& line)
{
    const CLIEvent::Decoded decoded = CLIEvent::decode(line.toUtf8());
    const CLIEvent& event = decoded.event;
    switch (event.kind()) {
    case CLIEvent::Case::message:
    case CLIEvent::Case::system:
    case CLIEvent::Case::result:
    case CLIEvent::Case::stream:
        handleClaude(event);
        break;
    case CLIEvent::Case::thread:
        setClaudeSessionID(event.as<CLIEvent::ThreadEvent>()->thread_id);
        break;
    case CLIEvent::Case::turn:
        // Turn events other than "turn.started" end the turn, whatever their outcome.
        if (event.as<CLIEvent::TurnEvent>()->type == QLatin1String("turn.started"))
            startNativeTurn();
        else
            completeNativeTurn();
        break;
    case CLIEvent::Case::item: {
        // The line is parsed a second time because handleCodex reads some members, such as
        // "arguments" and "result", from the raw JSON.
        const Json raw = chatObject(line);
        handleCodex(*event.as<CLIEvent::ItemEvent>(), raw.is_object() ? raw : Json::object());
        break;
    }
    case CLIEvent::Case::failure: {
        const auto& failure = *event.as<CLIEvent::FailureEvent>();
        // The message inside the error object wins over the event's own; the fixed text is used
        // when both are missing.
        const std::optional<QString> nested = failure.error ? failure.error->message : std::nullopt;
        note(nested ? *nested : failure.message.value_or(QStringLiteral("The turn failed.")),
             BrisentaItem::Tone::stderr_);
        completeNativeTurn();
        break;
    }
    case CLIEvent::Case::local: {
        // These three local lines mean that no further answer will come, so they end the turn even
        // when they carry no text to note. Other local lines go to handle, where "_stderr" leaves
        // the busy flag alone.
        const auto& local = *event.as<CLIEvent::LocalEvent>();
        if (local.type == QLatin1String("_interrupted") || local.type == QLatin1String("_delivery_failed")
            || local.type == QLatin1String("_control_error")) {
            if (const auto text = local.text ? local.text : local.message)
                note(*text, BrisentaItem::Tone::stderr_);
            completeNativeTurn();
        } else {
            handle(chatObject(line));
        }
        break;
    }
    case CLIEvent::Case::gemini:
        handleGemini(*event.as<CLIEvent::GeminiEvent>());
        break;
    default:
        handle(chatObject(line));
        break;
    }
    // Runs for lines that changed nothing too, and after the rows are up to date.
    if (onUpdate)
        onUpdate();
}

// ---- Claude ------------------------------------------------------------------------------------

void BrisentaChat::handleClaude(const CLIEvent& event)
{
    switch (event.kind()) {
    case CLIEvent::Case::message: {
        const Json object = event.toJson();
        const QString type = event.as<CLIEvent::MessageEvent>()->type;
        if (type == QLatin1String("assistant") || type == QLatin1String("user"))
            handleMessage(object);
        else
            handle(object);
        break;
    }
    case CLIEvent::Case::system:
        // An empty id must not replace a known one, which is needed to resume the conversation.
        if (const auto& id = event.as<CLIEvent::SystemEvent>()->session_id; id && !id->isEmpty())
            setClaudeSessionID(id);
        break;
    case CLIEvent::Case::result: {
        const auto& result = *event.as<CLIEvent::ResultEvent>();
        handleResult(result.is_error, result.result);
        break;
    }
    case CLIEvent::Case::stream:
        handleStream(event.as<CLIEvent::StreamEvent>()->event.toJson());
        break;
    default:
        break;
    }
}

// An "assistant" or "user" line as a JSON object: tool calls make rows, tool results settle them.
void BrisentaChat::handleMessage(const Json& object)
{
    const Json* message = chatMember(object, "message");
    const Json* content = message ? chatMember(*message, "content") : nullptr;
    // Content can also be a plain string; such a message makes no rows. Text blocks make none
    // either: answers come in through the stream or the final result.
    if (!content || !content->is_array())
        return;
    const bool assistant = chatText(object, "type") == QStringLiteral("assistant");
    for (const Json& block : *content) {
        if (!block.is_object())
            continue;
        const std::optional<QString> type = chatText(block, "type");
        if (assistant && type == QStringLiteral("tool_use")) {
            const QString id = chatNonEmpty(chatText(block, "id"), QString());
            // The engine's tool id becomes the row id, which is how a later "tool_result" finds
            // its row through "tool_use_id".
            const QString rowID = id.isEmpty() ? freshID() : id;
            // The stream usually made this row already at its block start; a second one with the
            // same id would never be settled.
            if (row(rowID))
                continue;
            const Json* input = chatMember(block, "input");
            append({.id = rowID,
                    .kind = BrisentaItem::Kind::tool,
                    .name = chatNonEmpty(chatText(block, "name"), QStringLiteral("tool")),
                    .input = input && input->is_object() ? *input : Json::object()});
        } else if (!assistant && type == QStringLiteral("tool_result")) {
            const std::optional<QString> toolID = chatText(block, "tool_use_id");
            BrisentaItem* tool = toolID ? row(*toolID) : nullptr;
            // A result whose call has no row is dropped.
            if (!tool)
                continue;
            const Json* isError = chatMember(block, "is_error");
            // Only a boolean true marks an error; a missing or differently typed flag counts as
            // success.
            tool->status = isError && isError->is_boolean() && isError->get<bool>() ? BrisentaItem::ToolStatus::error
                                                                                     : BrisentaItem::ToolStatus::ok;
            tool->result = textOf(chatMember(block, "content"));
            Q_EMIT changed();
        }
    }
}

void BrisentaChat::handleResult(bool isError, const std::optional<QString>& result)
{
    // Clears the busy flag for failures as well as successes. An empty or missing error text falls
    // back to a fixed sentence, while an empty successful result adds no row.
    setBusy(false);
    if (isError) {
        note(chatNonEmpty(result, QStringLiteral("The agent stopped before it finished.")), BrisentaItem::Tone::stderr_);
    } else if (result && !result->isEmpty()) {
        // The streamed answer is already the last row; a result after a tool row is a new answer.
        if (m_items.empty() || m_items.back().kind != BrisentaItem::Kind::assistant)
            append({.id = freshID(), .kind = BrisentaItem::Kind::assistant, .text = *result});
    }
    setResuming(m_claudeSessionID, m_provider);
}

// Follows one message through its blocks. A block index leads to a key in m_indexToKey, and the
// key to a slot in m_keyToSlot that names the row. Text block 0 of message "m1" has the key
// "m1#0"; a tool block uses its tool id, or "m1#t0" without one.
void BrisentaChat::handleStream(const Json& stream)
{
    const QString type = chatText(stream, "type").value_or(QString());
    const Json* indexValue = chatMember(stream, "index");
    const qint64 index = indexValue && indexValue->is_number() ? indexValue->get<qint64>() : -1;
    if (type == QLatin1String("message_start")) {
        const Json* message = chatMember(stream, "message");
        m_currentMessageID = message ? chatText(*message, "id").value_or(QString()) : QString();
        // Block indexes start again with each message, so an old entry would send new text into a
        // row of the previous one. The slots stay, which lets a repeated block start find its row
        // instead of adding another.
        m_indexToKey.clear();
        setBusy(true);
    } else if (type == QLatin1String("content_block_start")) {
        const Json* block = chatMember(stream, "content_block");
        const std::optional<QString> blockType = block ? chatText(*block, "type") : std::nullopt;
        if (blockType == QStringLiteral("text")) {
            const QString key = m_currentMessageID + QLatin1Char('#') + QString::number(index);
            if (!m_keyToSlot.contains(key)) {
                const QString id = freshID();
                append({.id = id, .kind = BrisentaItem::Kind::assistant});
                m_keyToSlot.insert(key, {id, false, QString()});
            }
            m_indexToKey.insert(index, key);
        } else if (blockType == QStringLiteral("tool_use")) {
            const QString toolID = chatNonEmpty(chatText(*block, "id"), QString());
            const QString key =
                toolID.isEmpty() ? m_currentMessageID + QStringLiteral("#t") + QString::number(index) : toolID;
            if (!m_keyToSlot.contains(key)) {
                const QString id = toolID.isEmpty() ? freshID() : toolID;
                const Json* input = chatMember(*block, "input");
                append({.id = id,
                        .kind = BrisentaItem::Kind::tool,
                        .name = chatNonEmpty(chatText(*block, "name"), QStringLiteral("tool")),
                        .input = input && input->is_object() ? *input : Json::object()});
                m_keyToSlot.insert(key, {id, true, QString()});
            }
            m_indexToKey.insert(index, key);
        }
    } else if (type == QLatin1String("content_block_delta")) {
        const auto key = m_indexToKey.constFind(index);
        // Deltas of a block that made no row, because of its type or a missing start, end here.
        const auto slot = key == m_indexToKey.cend() ? m_keyToSlot.end() : m_keyToSlot.find(*key);
        if (slot == m_keyToSlot.end())
            return;
        const Json* delta = chatMember(stream, "delta");
        const std::optional<QString> deltaType = delta ? chatText(*delta, "type") : std::nullopt;
        if (deltaType == QStringLiteral("text_delta") && !slot->isTool) {
            const QString text = chatText(*delta, "text").value_or(QString());
            if (BrisentaItem* item = row(slot->itemID); item && !text.isEmpty()) {
                item->text += text;
                Q_EMIT changed();
            }
        } else if (deltaType == QStringLiteral("input_json_delta") && slot->isTool) {
            // The pieces are only collected here, since a part of an object such as {"comm is not
            // valid JSON; the block stop parses the whole.
            slot->json += chatText(*delta, "partial_json").value_or(QString());
        }
    } else if (type == QLatin1String("content_block_stop")) {
        const auto key = m_indexToKey.constFind(index);
        if (key == m_indexToKey.cend())
            return;
        const Slot slot = m_keyToSlot.value(*key);
        // A tool that streamed no pieces keeps the input given at its block start.
        if (!slot.isTool || slot.json.isEmpty())
            return;
        // Pieces that do not make an object leave the input of the block start.
        const Json input = Json::parse(slot.json.toStdString(), nullptr, false);
        if (BrisentaItem* item = row(slot.itemID); item && input.is_object()) {
            item->input = input;
            Q_EMIT changed();
        }
    }
}

// Lines the typed decoding does not cover, and the broker's "_stderr" and "_closed".
void BrisentaChat::handle(const Json& object)
{
    const QString type = chatText(object, "type").value_or(QString());
    if (type == QLatin1String("stream_event")) {
        if (const Json* event = chatMember(object, "event"); event && event->is_object())
            handleStream(*event);
    } else if (type == QLatin1String("assistant") || type == QLatin1String("user")) {
        handleMessage(object);
    } else if (type == QLatin1String("system")) {
        if (const auto id = chatText(object, "session_id"); id && !id->isEmpty())
            setClaudeSessionID(id);
    } else if (type == QLatin1String("result")) {
        const Json* isError = chatMember(object, "is_error");
        handleResult(isError && isError->is_boolean() && isError->get<bool>(), chatText(object, "result"));
    } else if (type == QLatin1String("_stderr")) {
        if (const auto text = chatText(object, "text"); text && !text->isEmpty())
            note(*text, BrisentaItem::Tone::stderr_);
    } else if (type == QLatin1String("_closed")) {
        // The process is gone, so the chat stops counting as running, but the engine id stays for
        // a later resume. The signal is emitted explicitly because setBusy is silent when the flag
        // was already off.
        setBusy(false);
        m_sessionID.reset();
        Q_EMIT changed();
    }
}

// Unwraps nested results by calling itself: {"content": [{"text": "a"}, {"text": "b"}]} gives "a"
// and "b" on two lines. Numbers, booleans and null give an empty string.
QString BrisentaChat::textOf(const Json* value)
{
    if (!value)
        return {};
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    if (value->is_object()) {
        // The order of the keys decides: the first one present is used, even if its text turns out
        // empty.
        for (const char* key : {"content", "output", "message"})
            if (const Json* member = chatMember(*value, key))
                return textOf(member);
        // An object with none of these keys is shown as JSON; dump throws on strings that are not
        // valid UTF-8.
        try {
            return QString::fromStdString(value->dump());
        } catch (const std::exception&) {
            return {};
        }
    }
    if (value->is_array()) {
        QStringList texts;
        // Elements without a string "text", images for example, are left out.
        for (const Json& element : *value)
            if (const auto text = chatText(element, "text"))
                texts << *text;
        return texts.join(QLatin1Char('\n'));
    }
    return {};
}

} // namespace mirovanti
