/*
 * Builds the JSON messages a Gemini Live client sends and reads the parts of the server's messages
 * it needs. The builders return Json values, which encode turns into bytes for the socket.
 * Incoming bytes go through parse first, and the lenient readers then pick members out of the
 * resulting object; modelAudio is built on those readers.
 */
#include "core/Voice/LiveVoiceWire.h"

#include "core/Voice/LiveVoiceToolset.h"

namespace mirovanti::LiveVoiceWire {

QUrl endpoint()
{
    return QUrl(QStringLiteral("wss://generativelanguage.googleapis.com/ws/"
                               "google.ai.generativelanguage.v1beta.GenerativeService.BidiGenerateContent"));
}

QNetworkRequest request(const QUrl& endpoint, const QString& key)
{
    QNetworkRequest request(endpoint);
    // The timeout is in milliseconds, so this is one minute.
    request.setTransferTimeout(60000);
    request.setRawHeader("x-goog-api-key", key.toUtf8());
    return request;
}

// Leaves out empty lists, so a toolset without hints gives an empty object, which setup still
// sends as the transcription setting.
Json inputTranscription(const LiveVoiceToolset& toolset)
{
    Json transcription = Json::object();
    if (!toolset.languageCodes.isEmpty())
        transcription["languageCodes"] = toolset.languageCodes;
    if (!toolset.vocabulary.isEmpty())
        transcription["customVocabulary"] = toolset.vocabulary;
    return transcription;
}

Json setup(const LiveVoiceToolset& toolset)
{
    Json setup = {
        {"model", "models/gemini-3.8-live"},
        {"generationConfig", {{"responseModalities", Json::array({"AUDIO"})}}},
        {"systemInstruction", {{"parts", Json::array({{{"text", toolset.systemInstruction}}})}}},
        {"inputAudioTranscription", inputTranscription(toolset)},
        {"outputAudioTranscription", Json::object()},
        {"realtimeInputConfig",
         {{"automaticActivityDetection", {{"disabled", false}}}, {"activityHandling", "START_OF_ACTIVITY_INTERRUPTS"}}},
        {"contextWindowCompression", {{"slidingWindow", Json::object()}}},
    };
    // The tools member is added only when there is something to declare; a toolset with no
    // functions sends none.
    if (toolset.declarations.is_array() && !toolset.declarations.empty())
        setup["tools"] = Json::array({{{"functionDeclarations", toolset.declarations}}});
    return {{"setup", setup}};
}

// Base64 makes the audio a third larger: 100 ms at this rate is 3200 bytes and becomes 4268
// characters.
Json realtimeAudio(QByteArrayView pcm)
{
    return {{"realtimeInput",
             {{"audio",
               {{"mimeType", "audio/pcm;rate=16000"},
                {"data", pcm.toByteArray().toBase64().toStdString()}}}}}};
}

Json clientContent(const QString& text, const QString& key)
{
    return {{"clientContent",
             {{"turns", Json::array({{{"role", "user"}, {"parts", Json::array({{{"text", redacted(text, key)}}})}}})},
              {"turnComplete", true}}}};
}

// The id and name should be those of the call being answered, since the id is what ties a result
// to its call.
Json toolResponse(const QString& id, const QString& name, const QString& result)
{
    return {{"toolResponse",
             {{"functionResponses",
               Json::array({{{"id", id}, {"name", name}, {"response", {{"result", result}}}}})}}}};
}

QByteArray encode(const Json& message)
{
    // The replace handler swaps invalid UTF-8 for the replacement character; the default handler
    // would throw instead.
    const std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::optional<Json> parse(QByteArrayView bytes)
{
    Json message = parseJson(bytes);
    if (message.is_object())
        return message;
    // An array is skipped quietly, while a number, string, boolean or null goes on to the throw
    // below.
    if (message.is_array())
        return std::nullopt;
    throw DecodeError(DecodeError::Kind::DataCorrupted, {}, QStringLiteral("A server message is no object."));
}

QString redacted(QString text, const QString& key)
{
    // The empty key has to be excluded, because QString's replace would match an empty string
    // between all the characters.
    if (!key.isEmpty())
        text.replace(key, QStringLiteral("[redacted]"));
    return text;
}

// False stands for a missing member, a member of another type and a real false alike, so callers
// cannot tell them apart.
bool flag(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// The pointer leads into the argument itself, so it must not outlive that value or be used after
// the value changes.
const Json* object(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

std::optional<QString> string(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<QString>();
}

// A missing turn or parts list gives an empty vector. Parts without PCM audio data are passed
// over, so positions in the result need not match positions in the parts list.
std::vector<std::optional<QByteArray>> modelAudio(const Json& serverContent)
{
    std::vector<std::optional<QByteArray>> audio;
    const Json* turn = object(serverContent, "modelTurn");
    if (!turn)
        return audio;
    const auto parts = turn->find("parts");
    if (parts == turn->end() || !parts->is_array())
        return audio;
    for (const Json& part : *parts) {
        const Json* inline_ = part.is_object() ? object(part, "inlineData") : nullptr;
        if (!inline_)
            continue;
        const std::optional<QString> mime = string(*inline_, "mimeType");
        const std::optional<QString> data = string(*inline_, "data");
        // A prefix test, so a type with parameters such as "audio/pcm;rate=24000" is accepted too.
        if (!mime || !mime->startsWith(QLatin1String("audio/pcm")) || !data)
            continue;
        QByteArray::FromBase64Result decoded =
            QByteArray::fromBase64Encoding(data->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // Undecodable data keeps its place as an empty optional, so the caller can notice a bad
        // part and still use the others.
        audio.push_back(decoded ? std::optional<QByteArray>(std::move(*decoded)) : std::nullopt);
    }
    return audio;
}

} // namespace mirovanti::LiveVoiceWire
