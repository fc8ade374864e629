#pragma once

#include "core/Foundation/Json.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>

namespace mirovanti {

// What a live voice conversation is for: the model's instruction, the
// functions it may call, transcription hints, the answer to each call, and
// whether the model only reads texts aloud.
struct LiveVoiceToolset {
    QString systemInstruction;
    // Function declarations in the Gemini function-calling form, sent as they are.
    Json declarations = Json::array();
    QStringList languageCodes;
    QStringList vocabulary;
    // Answers one function call (name, arguments object) on the main thread.
    std::function<QFuture<QString>(const QString& name, const Json& arguments)> handle;
    bool voiceOnly = false;

    // The voice front end of an agent chat: requests go to the chat, and the
    // model may ask how it is doing.
    static LiveVoiceToolset chat(std::function<QString(const QString& text)> sendToChat,
                                 std::function<QString()> chatStatus);
};

// The answer to a call whose text is missing, blank or too long.
inline const QString liveVoiceTextRequired =
    QStringLiteral("A nonempty text request of at most 32000 characters is required.");

} // namespace mirovanti
