// What the engines of phone chats print, turned into the chat's messages:
// reply text grows one message, tool calls gather in one steps message, and
// a result, failure or the end of the process ends the turn.

#include "app/PhoneAPI/PhoneChatStore.h"

#include "core/Harness/HarnessText.h"

namespace mirovanti {

namespace {

// Stands in wherever an engine reports a failure without a text of its own.
const QString stoppedEarly = QStringLiteral("The agent stopped before it finished.");
constexpr qsizetype commandCharacters = 80;

// Gives nullopt for a non-object, a missing key and a value that is not text alike, so engine
// output of an unexpected shape never throws here.
std::optional<QString> textAt(const Json& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? std::optional(QString::fromStdString(found->get<std::string>()))
                                                        : std::nullopt;
}

// The pointer goes into the given object and is valid only as long as that object lives unchanged.
const Json* objectAt(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found != object.end() && found->is_object() ? &*found : nullptr;
}

} // namespace

// Handles one output line of a turn: first the notes whose kind starts with "_", then the
// session's id, then the engine's own events. run() binds chat, turn and provider to the callback
// that calls this.
void PhoneChatStore::consume(const QString& line, const QUuid& chatID, const QUuid& turn, HarnessProvider provider)
{
    // finish() and cancel() remove the turn, and a new run() stores another id, so lines an ended
    // process still delivers are dropped here instead of landing in the next reply.
    if (m_turns.value(chatID) != turn || !m_running.contains(chatID))
        return;
    Json event;
    try {
        event = parseJson(line.toUtf8());
    } catch (const DecodeError&) {
        // A line that is not JSON is skipped and the turn goes on.
        return;
    }
    if (!event.is_object())
        return;
    // Some events name their kind under "type" and others under "event"; "type" wins when both are
    // text.
    const QString kind = textAt(event, "type").value_or(textAt(event, "event").value_or(QString()));
    if (kind == QLatin1String("_interrupted")) {
        // An interruption ends the turn without an error message or a notification, which finish()
        // could add.
        cancel(chatID);
        return;
    }
    if (kind == QLatin1String("_closed") || kind == QLatin1String("_delivery_failed")) {
        // Status 1 makes finish() add an error, but only if the turn does not already end in a
        // reply or an error.
        finish(chatID, 1, textAt(event, "message").value_or(stoppedEarly));
        return;
    }
    if (kind.startsWith(QLatin1Char('_')))
        return; // the engine's standard error and the broker's own notes stay out of the chat
    if (Conversation* chat = find(chatID);
        chat
        && (kind == QLatin1String("system") || kind == QLatin1String("assistant")
            || kind == QLatin1String("thread.started") || kind == QLatin1String("init"))) {
        // The engine has spoken, so its session exists: run() resumes only a chat that has both
        // this mark and a session id.
        chat->sessionStarted = true;
        if (provider == HarnessProvider::claude && kind == QLatin1String("system")) {
            // An id that does not parse as a UUID leaves the one run() chose before the start.
            if (const auto id = textAt(event, "session_id"))
                if (const std::optional<QUuid> uuid = parseUuid(*id))
                    chat->cliSessionID = uuidText(*uuid);
        } else if (provider == HarnessProvider::codex && kind == QLatin1String("thread.started")) {
            // run() clears the id before a fresh Codex start, so this event is where the next turn
            // gets the id to resume.
            if (const auto id = textAt(event, "thread_id"); id && !id->isEmpty())
                chat->cliSessionID = *id;
        } else if (provider == HarnessProvider::gemini && textAt(event, "event") == QLatin1String("init")) {
            if (const auto id = textAt(event, "conversation_id"); id && !id->isEmpty())
                chat->cliSessionID = *id;
        }
    }

    switch (provider) {
    case HarnessProvider::claude:
        // The event's messages must be in the chat before finish() runs, since finish() looks at
        // the last message to tell whether the turn was answered and what to notify.
        handleClaude(event, chatID);
        if (kind == QLatin1String("result"))
            finish(chatID, 0, QString());
        return;
    case HarnessProvider::codex:
        if (kind == QLatin1String("item.completed")) {
            const Json* item = objectAt(event, "item");
            if (!item)
                return;
            const std::optional<QString> type = textAt(*item, "type");
            if (type == QLatin1String("agent_message")) {
                if (const auto text = textAt(*item, "text"))
                    appendAssistant(*text, chatID);
            } else if (type == QLatin1String("command_execution")) {
                // Wraps the command in the {"input": {"command": ...}} shape of a Claude tool
                // block, so that appendStep reads both engines the same way.
                appendStep({ { "input", { { "command", textAt(*item, "command").value_or(QStringLiteral("tool")) } } } },
                           chatID);
            }
        } else if (kind == QLatin1String("turn.completed")) {
            finish(chatID, 0, QString());
        } else if (kind == QLatin1String("turn.failed") || kind == QLatin1String("error")) {
            const Json* error = objectAt(event, "error");
            // Prefers the nested error's message, then the event's own, then the stock text.
            appendError((error ? textAt(*error, "message") : std::nullopt).value_or(
                            textAt(event, "message").value_or(stoppedEarly)),
                        chatID);
            // The error just appended already counts as the turn's answer, so no failure text is
            // handed on.
            finish(chatID, 1, QString());
        }
        return;
    case HarnessProvider::gemini:
        if (kind == QLatin1String("step_update")) {
            const Json* step = objectAt(event, "step_update");
            if (!step)
                return;
            const std::optional<QString> type = textAt(*step, "step_type");
            if (type == QLatin1String("agent_response")) {
                if (const auto delta = textAt(*step, "text_delta"))
                    appendAssistant(*delta, chatID);
            } else if (type == QLatin1String("tool") && textAt(*step, "state") == QLatin1String("DONE")) {
                // A tool step is listed once it is DONE; updates in other states are ignored,
                // which keeps one call from filling several lines.
                appendStep({ { "name", textAt(*step, "tool_name").value_or(QStringLiteral("tool")) } }, chatID);
            }
        } else if (kind == QLatin1String("result")) {
            const Json* result = objectAt(event, "result");
            if (!result)
                return;
            const QString error = textAt(*result, "error").value_or(QString());
            // Either sign is enough: an ERROR status without a text, or an error text under
            // another status.
            if (textAt(*result, "status") == QLatin1String("ERROR") || !error.isEmpty()) {
                appendError(error.isEmpty() ? stoppedEarly : error, chatID);
                finish(chatID, 1, error);
                return;
            }
            // The final response repeats what the deltas brought, so it is used only when the turn
            // has no reply text yet.
            if (const auto response = textAt(*result, "response"); response && !hasAssistant(chatID))
                appendAssistant(*response, chatID);
            finish(chatID, 0, error);
        }
        return;
    }
}

// Adds the messages of one Claude event but does not end the turn; consume() does that after this
// returns.
void PhoneChatStore::handleClaude(const Json& event, const QUuid& chatID)
{
    const std::optional<QString> type = textAt(event, "type");
    if (type == QLatin1String("assistant")) {
        const Json* message = objectAt(event, "message");
        if (!message)
            return;
        const auto content = message->find("content");
        if (content == message->end() || !content->is_array())
            return;
        for (const Json& block : *content) {
            const std::optional<QString> kind = textAt(block, "type");
            if (kind == QLatin1String("text")) {
                if (const auto text = textAt(block, "text"); text && !text->isEmpty())
                    appendAssistant(*text, chatID);
            } else if (kind == QLatin1String("tool_use")) {
                // The whole block is passed, because the label may come from its "input" as well
                // as its "name".
                appendStep(block, chatID);
            }
        }
    } else if (type == QLatin1String("result")) {
        const std::optional<QString> subtype = textAt(event, "subtype");
        const auto failed = event.find("is_error");
        const std::optional<QString> result = textAt(event, "result");
        // is_error must be a real true to count, and a missing subtype is no failure. A result
        // with subtype "success" and no is_error falls through to the reply branch.
        if ((failed != event.end() && failed->is_boolean() && failed->get<bool>())
            || (subtype && *subtype != QLatin1String("success")))
            appendError(result.value_or(stoppedEarly), chatID);
        else if (result && !result->isEmpty() && !hasAssistant(chatID))
            appendAssistant(*result, chatID);
    }
}

// The chat must have at least one message. The last one keeps its id while its text grows, and the
// phone is sent the full text with replacing set, not just the added piece.
void PhoneChatStore::grow(Conversation& chat, const QString& more)
{
    ChatMessage& last = chat.messages.back();
    last.text += more;
    const ChatMessage grown = last;
    touch(chat.id);
    broadcastMessage(grown, chat.id, true);
}

// Pieces are joined with nothing between them: "Hel" and "lo" become one message "Hello". If steps
// came in between, the next piece starts a new message.
void PhoneChatStore::appendAssistant(const QString& text, const QUuid& chatID)
{
    Conversation* chat = find(chatID);
    if (!chat)
        return;
    // The engine-switch note lies before the turn and is never grown.
    if (qsizetype(chat->messages.size()) > turnStart(chatID)
        && chat->messages.back().role == ChatMessage::Role::assistant) {
        grow(*chat, text);
        return;
    }
    append({ QUuid::createUuid(), ChatMessage::Role::assistant, text, m_services.clock.now() }, chatID);
}

// The label is the input's command cut to 80 characters, else the last part of its file_path, else
// the tool's name. An Edit of "/src/app/main.cpp" is listed as "main.cpp".
void PhoneChatStore::appendStep(const Json& step, const QUuid& chatID)
{
    QString label = textAt(step, "name").value_or(QStringLiteral("tool"));
    if (const Json* input = objectAt(step, "input")) {
        if (const auto command = textAt(*input, "command"))
            label = text::leadingCharacters(*command, commandCharacters);
        else if (const auto file = textAt(*input, "file_path"))
            label = file->section(QLatin1Char('/'), -1);
    }
    Conversation* chat = find(chatID);
    if (!chat)
        return;
    // Needs no check against the turn's start: send() puts the user's message in first, so steps
    // of an earlier turn are no longer last.
    if (!chat->messages.empty() && chat->messages.back().role == ChatMessage::Role::steps) {
        grow(*chat, QLatin1Char('\n') + label);
        return;
    }
    append({ QUuid::createUuid(), ChatMessage::Role::steps, label, m_services.clock.now() }, chatID);
}

// An error is a message of its own; it never joins the text before it.
void PhoneChatStore::appendError(const QString& text, const QUuid& chatID)
{
    append({ QUuid::createUuid(), ChatMessage::Role::error, text, m_services.clock.now() }, chatID);
}

// Looks only at messages from the turn's start on, so replies of earlier turns and the
// engine-switch note do not count. The std::min keeps the start inside the list when it holds
// fewer messages than the recorded start.
bool PhoneChatStore::hasAssistant(const QUuid& chatID) const
{
    const Conversation* chat = conversation(chatID);
    if (!chat)
        return false;
    return std::any_of(chat->messages.begin() + std::min(turnStart(chatID), qsizetype(chat->messages.size())),
                       chat->messages.end(),
                       [](const ChatMessage& message) { return message.role == ChatMessage::Role::assistant; });
}

} // namespace mirovanti
