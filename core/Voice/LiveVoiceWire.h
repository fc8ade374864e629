#pragma once

#include "core/Foundation/Json.h"

#include <QNetworkRequest>
#include <QUrl>
#include <optional>
#include <vector>

namespace mirovanti {

struct LiveVoiceToolset;

// What crosses the Gemini Live websocket: the opening request, the four
// messages the client sends and the members of a server message it reads.
// The key travels only in the "x-goog-api-key" header; every text sent has
// it replaced by "[redacted]".
namespace LiveVoiceWire {

// The Gemini API's realtime "BidiGenerateContent" service.
QUrl endpoint();
QNetworkRequest request(const QUrl& endpoint, const QString& key);

Json setup(const LiveVoiceToolset& toolset);
Json inputTranscription(const LiveVoiceToolset& toolset);
// One microphone chunk (16 kHz mono 16-bit PCM).
Json realtimeAudio(QByteArrayView pcm);
Json clientContent(const QString& text, const QString& key);
Json toolResponse(const QString& id, const QString& name, const QString& result);
// The compact text of a client message.
QByteArray encode(const Json& message);

// A server message (text or binary frame): an object to handle, or none for
// an array, which is ignored. Anything else raises DecodeError.
std::optional<Json> parse(QByteArrayView bytes);

// `text` with every occurrence of a non-empty key replaced by "[redacted]".
QString redacted(QString text, const QString& key);

// Members of a server message read leniently: a value of another JSON type
// counts as absent.
bool flag(const Json& object, const char* key);
const Json* object(const Json& object, const char* key);
std::optional<QString> string(const Json& object, const char* key);

// The model audio parts of a `serverContent`, in order: the decoded bytes,
// or none for data that is not Base64.
std::vector<std::optional<QByteArray>> modelAudio(const Json& serverContent);

} // namespace LiveVoiceWire
} // namespace mirovanti
