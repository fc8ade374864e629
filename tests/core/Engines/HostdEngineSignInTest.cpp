/*
 * Pins the messages exchanged while a person signs in to an engine: the request that names the
 * engine, the input sent to it, and the state that reports progress. Each is written as JSON or
 * decoded from it, and absent fields are left out instead of being written as null. The state also
 * answers questions of its own: its output as bytes, whether its phase is final, and which page
 * may be opened.
 */
#include "core/Engines/HostdEngineSignIn.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using Phase = HostdEngineSignInState::Phase;

namespace {

HostdEngineSignInState decodeSignInState(const char* text)
{
    return JsonDecoder(Json::parse(text)).decode<HostdEngineSignInState>();
}

TEST(HostdEngineSignIn, RequestsAndInputsLeaveAbsentKeysOut)
{
    EXPECT_EQ(dumpJson(HostdEngineSignInRequest {QStringLiteral("codex"), {}}.toJson()), R"({"engine":"codex"})");
    EXPECT_EQ(dumpJson(HostdEngineSignInRequest {QStringLiteral("gemini"), QStringLiteral("work")}.toJson()),
              R"({"engine":"gemini","profile":"work"})");
    EXPECT_EQ(dumpJson(HostdEngineSignInInput {{}, QStringLiteral("AB-12")}.toJson()), R"({"code":"AB-12"})");
    // Raw input travels as Base64, so control bytes pass through JSON unharmed: the single byte
    // 0x0D becomes DQ==.
    EXPECT_EQ(dumpJson(HostdEngineSignInInput {QByteArray("\r"), {}}.toJson()), R"({"data":"DQ=="})");
    EXPECT_EQ(JsonDecoder(Json::parse("{}")).decode<HostdEngineSignInInput>(), HostdEngineSignInInput {});
    EXPECT_EQ(JsonDecoder(Json::parse(R"({"engine": "claude", "profile": null})")).decode<HostdEngineSignInRequest>(),
              (HostdEngineSignInRequest {QStringLiteral("claude"), {}}));
}

TEST(HostdEngineSignIn, StatesRoundTripWithSortedKeys)
{
    HostdEngineSignInState state;
    // Given in lower case with braces, but written in upper case without them.
    state.id = QUuid(QStringLiteral("{6f1c8a52-0a57-4d4b-9d7e-0f2a9f6d1c33}"));
    state.engine = QStringLiteral("codex");
    state.phase = Phase::timedOut;
    state.deviceCode = QStringLiteral("ABCD-12345");
    // Base64 for the two bytes of "hi", which outputBytes() gives back below.
    state.output = QStringLiteral("aGk=");
    state.offset = 2;
    EXPECT_EQ(dumpJson(state.toJson()),
              R"({"deviceCode":"ABCD-12345","engine":"codex","id":"6F1C8A52-0A57-4D4B-9D7E-0F2A9F6D1C33",)"
              R"("offset":2,"output":"aGk=","phase":"timedOut","wantsCode":false})");
    EXPECT_EQ(JsonDecoder(state.toJson()).decode<HostdEngineSignInState>(), state);
    EXPECT_EQ(state.outputBytes(), QByteArray("hi"));
    EXPECT_TRUE(state.isFinished());
}

TEST(HostdEngineSignIn, WhatDoesNotDecode)
{
    const char* const base = R"("id": "6f1c8a52-0a57-4d4b-9d7e-0f2a9f6d1c33", "engine": "claude")";
    // Adds the fields under test to an id and engine that are valid, so a failure can only come
    // from those fields.
    const auto with = [&](const char* rest) { return QByteArray("{") + base + ", " + rest + "}"; };
    const HostdEngineSignInState nullURL
        = decodeSignInState(with(R"("phase": "running", "wantsCode": true, "offset": 0, "url": null)"));
    EXPECT_FALSE(nullURL.url);
    // In turn: no wantsCode, no offset, two misspelt phases, a string where a boolean belongs, and
    // no id. Phases must match exactly, case included.
    for (const QByteArray& bad : {with(R"("phase": "running", "offset": 0)"), with(R"("phase": "running", "wantsCode": true)"),
                                  with(R"("phase": "timed_out", "wantsCode": true, "offset": 0)"),
                                  with(R"("phase": "TimedOut", "wantsCode": true, "offset": 0)"),
                                  with(R"("phase": "running", "wantsCode": "yes", "offset": 0)"),
                                  QByteArray(R"({"engine": "claude", "phase": "running", "wantsCode": true, "offset": 0})")})
        EXPECT_THROW(decodeSignInState(bad.constData()), DecodeError) << bad.constData();
    // Output that is not Base64 still decodes; the client adds nothing for it.
    EXPECT_EQ(decodeSignInState(with(R"("phase": "running", "wantsCode": false, "offset": 5, "output": "%%%")")).outputBytes(),
              std::nullopt);
}

TEST(HostdEngineSignIn, PhasesThatFinish)
{
    // Goes through every phase, so one added later is expected to be final unless it is named
    // here.
    for (const Phase phase : allCases<Phase>())
        EXPECT_EQ(HostdEngineSignInState::isFinished(phase), phase != Phase::running && phase != Phase::verifying)
            << toString(phase).toStdString();
}

TEST(HostdEngineSignIn, OnlyFitAddressesAreOpened)
{
    HostdEngineSignInState state;
    state.engine = QStringLiteral("codex");
    const struct {
        const char* url;
        bool opens;
    } cases[] = {
        {"https://auth.openai.com/codex/device", true},
        {"http://example.com/login", true},
        {"http://127.0.0.1:1455/auth/callback", false},
        {"javascript:alert(1)", false},
        {"file:///home/me/.codex/auth.json", false},
        {"not an address", false},
    };
    for (const auto& c : cases) {
        state.url = QString::fromLatin1(c.url);
        EXPECT_EQ(state.pageToOpen().has_value(), c.opens) << c.url;
    }
    // The address is the one accepted for codex above, so the refusal here comes from the engine's
    // name alone.
    state.engine = QStringLiteral("unknown-engine");
    state.url = QStringLiteral("https://auth.openai.com/codex/device");
    EXPECT_FALSE(state.pageToOpen());
}

} // namespace
