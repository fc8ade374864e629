#pragma once

#include "app/Models/Project.h"
#include "app/Voice/LiveVoiceSession.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace mirovanti {

class HarnessSession;
class LiveVoiceAudioIO;

// At most one live voice session per agent chat, made on first use and kept
// while the chat exists. Its requests reach the chat once a caller has asked
// with a project; before that they are refused. Main thread only.
namespace LiveVoiceChat {

// What a new chat voice session reads its key from, plays and records
// through, and connects to: the keychain, the sound devices and Gemini Live.
struct Connection {
    LiveVoiceSession::KeyReader key;
    std::function<std::shared_ptr<LiveVoiceAudioIO>()> audio;
    QUrl endpoint;
};
Connection& connection();

LiveVoiceSession& voice(HarnessSession& chat, const std::optional<Project>& project = std::nullopt);

// Mirrors the chat's busy flag into the voice session and, when a turn ends
// while the session is ready, has the model sum up the latest reply.
void observe(LiveVoiceSession& voice, HarnessSession& chat);

} // namespace LiveVoiceChat
} // namespace mirovanti
