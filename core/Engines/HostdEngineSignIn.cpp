/*
 * Converts the sign-in records to and from JSON and interprets two fields of the state on demand.
 * The address and the terminal output are kept as the text that was received; they are checked or
 * decoded only when a caller asks for the page or the bytes, so a bad value there does not stop
 * the state from being read.
 */
#include "core/Engines/HostdEngineSignIn.h"

#include "core/Engines/EngineSignInOutput.h"

namespace mirovanti {

Json HostdEngineSignInRequest::toJson() const
{
    Json json = {{"engine", engine}};
    putIfPresent(json, "profile", profile);
    return json;
}

HostdEngineSignInRequest HostdEngineSignInRequest::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    // The braces fill the members in the order they are declared, so reordering the struct would
    // break this.
    return {keyed.decode<QString>("engine"), keyed.decodeIfPresent<QString>("profile")};
}

Json HostdEngineSignInInput::toJson() const
{
    Json json = Json::object();
    putIfPresent(json, "data", data);
    putIfPresent(json, "code", code);
    return json;
}

HostdEngineSignInInput HostdEngineSignInInput::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decodeIfPresent<QByteArray>("data"), keyed.decodeIfPresent<QString>("code")};
}

std::optional<QUrl> HostdEngineSignInState::pageToOpen() const
{
    // The engine name must map to a known provider, because the check of the address depends on
    // it. An unknown engine therefore has no page, even with a url present.
    const auto provider = enumFromString<HarnessProvider>(engine);
    if (!url || !provider)
        return std::nullopt;
    return EngineSignInOutput::openable(*provider, *url);
}

std::optional<QByteArray> HostdEngineSignInState::outputBytes() const
{
    if (!output)
        return std::nullopt;
    // Without the abort flag, Qt would skip invalid characters and return wrong bytes. So aGk=
    // gives the two bytes of hi, while a stray character gives none. Empty text is valid and gives
    // an empty array, not an absent one.
    auto decoded = QByteArray::fromBase64Encoding(output->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

Json HostdEngineSignInState::toJson() const
{
    Json json = {{"id", id}, {"engine", engine}, {"phase", phase}, {"wantsCode", wantsCode}, {"offset", offset}};
    // Absent optionals are left out instead of being written as null.
    putIfPresent(json, "profile", profile);
    putIfPresent(json, "url", url);
    putIfPresent(json, "deviceCode", deviceCode);
    putIfPresent(json, "account", account);
    putIfPresent(json, "message", message);
    putIfPresent(json, "output", output);
    return json;
}

HostdEngineSignInState HostdEngineSignInState::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    HostdEngineSignInState state;
    state.id = keyed.decode<QUuid>("id");
    state.engine = keyed.decode<QString>("engine");
    state.profile = keyed.decodeIfPresent<QString>("profile");
    state.phase = keyed.decode<Phase>("phase");
    state.url = keyed.decodeIfPresent<QString>("url");
    state.deviceCode = keyed.decodeIfPresent<QString>("deviceCode");
    state.wantsCode = keyed.decode<bool>("wantsCode");
    state.account = keyed.decodeIfPresent<QString>("account");
    state.message = keyed.decodeIfPresent<QString>("message");
    state.output = keyed.decodeIfPresent<QString>("output");
    state.offset = keyed.decode<qint64>("offset");
    return state;
}

} // namespace mirovanti
