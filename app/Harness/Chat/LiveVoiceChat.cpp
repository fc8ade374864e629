/*
 * Keeps voice sessions in a process-wide map keyed by chat and links chat and voice in both
 * directions. Spoken requests travel through sendToChat into HarnessChatSend, while the chat's
 * changed signal carries the busy flag and finished replies back to the voice session. An entry is
 * made by the first voice() call for a chat and erased when that chat is destroyed, so callbacks
 * hold the chat through a QPointer. voice() reads connection() just when it makes a session, so
 * later changes to it do not reach sessions already in the map.
 */
#include "app/Harness/Chat/LiveVoiceChat.h"

#include "app/Harness/Chat/HarnessChatSend.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Voice/LiveVoiceAudio.h"
#include "core/Harness/HarnessText.h"
#include "core/Voice/LiveVoiceKey.h"
#include "core/Voice/LiveVoiceWire.h"

#include <QPointer>
#include <QTimer>
#include <memory>
#include <unordered_map>

namespace mirovanti::LiveVoiceChat {

namespace {

const QString chatClosedAnswer = QStringLiteral("The chat is no longer open.");

// The chat's newest assistant text that is not empty.
std::optional<QString> latestChatReply(const HarnessSession& chat)
{
    const auto& items = chat.items();
    for (auto item = items.rbegin(); item != items.rend(); ++item)
        if (item->kind() == HarnessItem::Kind::assistant && !item->text().isEmpty())
            return item->text();
    return std::nullopt;
}

// Keyed by the chat object; an entry goes with its chat. Never destroyed,
// since chats still let go of theirs while the program exits.
std::unordered_map<const HarnessSession*, std::unique_ptr<LiveVoiceSession>>& chatVoiceSessions()
{
    static auto* made = new std::unordered_map<const HarnessSession*, std::unique_ptr<LiveVoiceSession>>;
    return *made;
}

// The answer to the status question: busy or idle, and the latest reply.
QString chatStatusAnswer(const HarnessSession* chat)
{
    if (!chat)
        return chatClosedAnswer;
    // The cut at 2000 characters applies to the reply alone; the busy or idle sentence is put in
    // front afterwards.
    const QString reply =
        text::leadingCharacters(latestChatReply(*chat).value_or(QStringLiteral("No reply yet.")), 2000);
    return (chat->isBusy() ? QStringLiteral("Agent is working. ") : QStringLiteral("Agent is idle. ")) + reply;
}

} // namespace

Connection& connection()
{
    static Connection made {
        [key = LiveVoiceKey()] { return key.get(); },
        [] { return std::make_shared<LiveVoiceAudio>(); },
        LiveVoiceWire::endpoint(),
    };
    return made;
}

LiveVoiceSession& voice(HarnessSession& chat, const std::optional<Project>& project)
{
    auto found = chatVoiceSessions().find(&chat);
    if (found == chatVoiceSessions().end()) {
        auto made = std::make_unique<LiveVoiceSession>(
            connection().key, connection().audio(), connection().endpoint,
            [](const QString&) { return QStringLiteral("The chat is not available."); },
            [weak = QPointer(&chat)] { return chatStatusAnswer(weak.data()); });
        observe(*made, chat);
        // By the time destroyed is emitted the HarnessSession part is gone, so the pointer serves
        // purely as a map key and must not be dereferenced here. Erasing the entry also destroys
        // the voice session.
        QObject::connect(&chat, &QObject::destroyed, [key = &chat] { chatVoiceSessions().erase(key); });
        found = chatVoiceSessions().emplace(&chat, std::move(made)).first;
    }
    LiveVoiceSession& session = *found->second;
    // A later call with another project replaces the handler, and a call without one leaves the
    // earlier handler in place.
    if (project) {
        session.sendToChat = [weak = QPointer(&chat), project = *project](const QString& text) {
            if (!weak)
                return chatClosedAnswer;
            HarnessChatSend::send(text, *weak, project);
            return QStringLiteral("Request sent to the chat agent.");
        };
    }
    return session;
}

void observe(LiveVoiceSession& voice, HarnessSession& chat)
{
    voice.setAgentBusy(chat.isBusy());
    // The voice session is the context object, so the connection ends with it and the captured
    // reference cannot outlive it.
    QObject::connect(&chat, &HarnessSession::changed, &voice, [&voice, weak = QPointer(&chat)] {
        const bool busy = weak->isBusy();
        // The end of a turn is the step from busy to idle, so the old flag must be read before
        // setAgentBusy() overwrites it.
        const bool ended = voice.agentBusy() && !busy;
        voice.setAgentBusy(busy);
        if (!ended)
            return;
        // The announcement waits for the next pass of the event loop. The chat may be gone or the
        // session no longer ready by then, so both are tested inside.
        QTimer::singleShot(0, &voice, [&voice, weak] {
            if (weak && voice.ready())
                voice.announceCompletion(
                    latestChatReply(*weak).value_or(QStringLiteral("The turn ended without a text reply.")));
        });
    });
}

} // namespace mirovanti::LiveVoiceChat
