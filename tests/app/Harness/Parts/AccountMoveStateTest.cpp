// The account state a conversation keeps across account moves: its JSON
// form inside the stored record, and what counts as engine output for the
// summary retry after a native move.

#include "app/Harness/Parts/SessionProfileSwitch.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using MoveState = SessionProfileSwitch::State;
using MoveRetry = SessionProfileSwitch::NativeRetry;

namespace {

// The two IDs differ only in their last digit, so accounts swapped between engines would show.
// Their letters make the case of the written form visible.
const QUuid moveStateClaudeAccount = QUuid::fromString(u"0A1B2C3D-0000-4000-8000-00000000000A");
const QUuid moveStateCodexAccount = QUuid::fromString(u"0A1B2C3D-0000-4000-8000-00000000000B");

// Goes through JSON text as a stored record would, and lets a DecodeError pass to the caller.
MoveState decodeMoveState(const char* text)
{
    return JsonDecoder(Json::parse(text)).decode<MoveState>();
}

// Returns the kind of error that decoding the text raises. If it decodes after all, the failure is
// recorded here, because the value returned then is only a filler and could match a case that
// expects corrupted data.
DecodeError::Kind moveStateDecodeFailure(const char* text)
{
    try {
        decodeMoveState(text);
    } catch (const DecodeError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "decoded: " << text;
    return DecodeError::Kind::DataCorrupted;
}

} // namespace

TEST(AccountMoveState, EveryFieldRoundTripsWithUpperCaseIDsAndRawEngineNames)
{
    MoveState state;
    // Each field is set, the optional ones included, so a field lost on the way out or back breaks
    // one of the two comparisons.
    state.profiles = {{"claude", moveStateClaudeAccount}, {"codex", moveStateCodexAccount}};
    state.transcriptPaths = QMap<QString, QString> {{"codex", "/home/me/.codex-profiles/work/sessions/r.jsonl"}};
    state.pendingSummary = "What happened so far";
    state.nativeRetry = MoveRetry {HarnessProvider::codex, "The summary", "Work"};

    const Json json = state.toJson();
    // Compared with literal text and not only decoded again, since a round trip alone would accept
    // any spelling that reader and writer share. QUuid's own text form is lower case in braces, so
    // the upper-case IDs have to be made on purpose.
    EXPECT_EQ(json, Json::parse(R"({
        "profiles": {"claude": "0A1B2C3D-0000-4000-8000-00000000000A", "codex": "0A1B2C3D-0000-4000-8000-00000000000B"},
        "transcriptPaths": {"codex": "/home/me/.codex-profiles/work/sessions/r.jsonl"},
        "pendingSummary": "What happened so far",
        "nativeRetry": {"provider": "codex", "summary": "The summary", "profileName": "Work"}})"));
    EXPECT_EQ(JsonDecoder(json).decode<MoveState>(), state);
}

TEST(AccountMoveState, AbsentOptionalsAreLeftOutAndAcceptedWhenMissing)
{
    // The profiles are written even when empty, and decoding requires them; the other three fields
    // leave no key behind when unset.
    EXPECT_EQ(MoveState {}.toJson(), Json::parse(R"({"profiles": {}})"));
    const MoveState decoded = decodeMoveState(R"({"profiles": {"gemini": "0A1B2C3D-0000-4000-8000-00000000000A"}})");
    EXPECT_EQ(decoded.profiles, (QMap<QString, QUuid> {{"gemini", moveStateClaudeAccount}}));
    EXPECT_FALSE(decoded.transcriptPaths);
    EXPECT_FALSE(decoded.pendingSummary);
    EXPECT_FALSE(decoded.nativeRetry);
    // An empty dictionary of paths is a present one: it survives a round trip.
    MoveState emptyPaths;
    // An optional that holds an empty map isn't equal to an unset one, so leaving the empty map
    // out of the JSON would fail the comparison.
    emptyPaths.transcriptPaths = QMap<QString, QString> {};
    EXPECT_EQ(JsonDecoder(emptyPaths.toJson()).decode<MoveState>(), emptyPaths);
}

TEST(AccountMoveState, MalformedStatesAreRejected)
{
    // The kind tells what went wrong: a required key is missing, a value has the wrong JSON type,
    // or the type is right but the content is unusable. The pin "work" is a string, as a pin
    // should be, but no UUID, so it counts as corrupted and not as a mismatch.
    const struct {
        const char* name;
        const char* json;
        DecodeError::Kind kind;
    } cases[] = {
        {"no profiles", R"({"pendingSummary": "x"})", DecodeError::Kind::KeyNotFound},
        {"profiles not an object", R"({"profiles": ["claude"]})", DecodeError::Kind::TypeMismatch},
        {"a pin that is no UUID", R"({"profiles": {"claude": "work"}})", DecodeError::Kind::DataCorrupted},
        {"a path that is no text", R"({"profiles": {}, "transcriptPaths": {"claude": 3}})",
         DecodeError::Kind::TypeMismatch},
        {"a retry without its account name",
         R"({"profiles": {}, "nativeRetry": {"provider": "claude", "summary": "s"}})", DecodeError::Kind::KeyNotFound},
        {"a retry without its summary",
         R"({"profiles": {}, "nativeRetry": {"provider": "claude", "profileName": "Work"}})",
         DecodeError::Kind::KeyNotFound},
        {"a retry of an unknown engine",
         R"({"profiles": {}, "nativeRetry": {"provider": "gpt", "summary": "s", "profileName": "Work"}})",
         DecodeError::Kind::DataCorrupted},
    };
    for (const auto& c : cases)
        EXPECT_EQ(moveStateDecodeFailure(c.json), c.kind) << c.name;
}

TEST(AccountMoveState, OnlyAssistantTextAndToolRowsCountAsOutput)
{
    // Builds a row with a random ID; without a status given, the item keeps the one it was
    // constructed with.
    const auto row = [](HarnessItem::Kind kind, const QString& text, std::optional<HarnessItem::Status> status = {}) {
        HarnessItem item(QUuid::createUuid().toString(), kind, text);
        if (status)
            item.setStatus(*status);
        return item;
    };
    using Kind = HarnessItem::Kind;
    using Status = HarnessItem::Status;
    // An assistant row counts by its text, so an empty one is no output. A tool row counts by
    // being there: both tool cases have empty text, and neither a pending nor a failed status
    // rules them out. One such row is enough, whatever stands before it.
    const struct {
        const char* name;
        std::vector<HarnessItem> rows;
        bool output;
    } cases[] = {
        {"no rows", {}, false},
        {"the person's turn, context, thinking and notes",
         {row(Kind::user, "go"), row(Kind::context, "ctx"), row(Kind::thinking, "hmm"), row(Kind::note, "Resumed")},
         false},
        {"an assistant row with empty text", {row(Kind::user, "go"), row(Kind::assistant, "")}, false},
        {"an assistant reply", {row(Kind::user, "go"), row(Kind::assistant, "Done.")}, true},
        {"a pending tool call", {row(Kind::thinking, "hmm"), row(Kind::tool, "", Status::pending)}, true},
        {"a failed tool call", {row(Kind::tool, "", Status::error)}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SessionProfileSwitch::hasOutput(c.rows), c.output) << c.name;
}
