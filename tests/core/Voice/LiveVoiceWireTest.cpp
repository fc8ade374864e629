/*
 * Pins the JSON sent to and read from the live voice service, along with the counters and
 * transcript rows fed by its answers. A toolset supplies both halves of the tool contract: the
 * setup message declares its tools, and handle() answers calls to them by name. Server messages
 * are parsed first, then read for audio and flags or counted into a meter. The transcript tests
 * lean on state kept by the caller: an optional row id that append() fills and finish() clears, so
 * pieces passed with the same id grow the same row.
 */
#include "core/Voice/LiveVoiceStatistics.h"
#include "core/Voice/LiveVoiceToolset.h"
#include "core/Voice/LiveVoiceTranscript.h"
#include "core/Voice/LiveVoiceWire.h"
#include "core/Voice/VoiceMeter.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

QString answer(const LiveVoiceToolset& toolset, const QString& name, const Json& arguments)
{
    // result() blocks until the future has a value, so a tool that needed this thread's event loop
    // to finish would hang here.
    QFuture<QString> future = toolset.handle(name, arguments);
    return future.result();
}

TEST(LiveVoiceToolsetTest, theChatSetupCarriesBothDeclarationsAndNoHints)
{
    const Json setup =
        LiveVoiceWire::setup(LiveVoiceToolset::chat([](const QString&) { return QString(); }, [] { return QString(); }))["setup"];
    EXPECT_EQ(setup["model"], "models/gemini-3.8-live");
    EXPECT_EQ(setup["generationConfig"]["responseModalities"], Json::array({"AUDIO"}));
    EXPECT_EQ(setup["inputAudioTranscription"], Json::object());
    EXPECT_EQ(setup["outputAudioTranscription"], Json::object());
    EXPECT_EQ(setup["contextWindowCompression"]["slidingWindow"], Json::object());
    EXPECT_EQ(setup["realtimeInputConfig"]["activityHandling"], "START_OF_ACTIVITY_INTERRUPTS");
    EXPECT_EQ(setup["realtimeInputConfig"]["automaticActivityDetection"], Json({{"disabled", false}}));
    // ASSERT, because the lines below index into the array; setup is const, so a missing element
    // would not be created on access.
    ASSERT_EQ(setup["tools"].size(), 1u);
    const Json& declarations = setup["tools"][0]["functionDeclarations"];
    ASSERT_EQ(declarations.size(), 2u);
    EXPECT_EQ(declarations[0]["name"], "send_to_chat");
    EXPECT_EQ(declarations[0]["behavior"], "BLOCKING");
    EXPECT_EQ(declarations[0]["parameters"]["required"], Json::array({"text"}));
    EXPECT_EQ(declarations[1]["name"], "chat_status");
    EXPECT_EQ(declarations[1]["behavior"], "BLOCKING");
    EXPECT_EQ(declarations[1]["parameters"]["properties"], Json::object());
    const std::string instruction = setup["systemInstruction"]["parts"][0]["text"];
    // Only the four line breaks and the opening sentence are held fixed, so other wording can
    // change without touching this test.
    EXPECT_EQ(std::count(instruction.begin(), instruction.end(), '\n'), 4);
    EXPECT_TRUE(instruction.starts_with("You are the voice front end for the current Mirovanti chat."));
}

TEST(LiveVoiceToolsetTest, hintsAndDeclarationsAppearOnlyWhenGiven)
{
    LiveVoiceToolset bare;
    // A toolset without declarations leaves the key out altogether instead of sending an empty
    // list.
    EXPECT_FALSE(LiveVoiceWire::setup(bare)["setup"].contains("tools"));
    bare.vocabulary = {QStringLiteral("Mirovanti")};
    // Each hint list appears only once it is filled: no languageCodes key here, both keys after
    // the next assignment.
    EXPECT_EQ(LiveVoiceWire::inputTranscription(bare), Json({{"customVocabulary", {"Mirovanti"}}}));
    bare.languageCodes = {QStringLiteral("ka-GE")};
    EXPECT_EQ(LiveVoiceWire::inputTranscription(bare),
              Json({{"languageCodes", {"ka-GE"}}, {"customVocabulary", {"Mirovanti"}}}));
}

TEST(LiveVoiceToolsetTest, theChatDispatcherPassesRequestsAndRefusesBlankOnes)
{
    QStringList sent;
    const LiveVoiceToolset toolset = LiveVoiceToolset::chat(
        [&](const QString& text) {
            sent << text;
            return QStringLiteral("Sent.");
        },
        [] { return QStringLiteral("Idle."); });
    // Blank, non-string and missing text all get the same answer, and none of the three may reach
    // the send callback.
    EXPECT_EQ(answer(toolset, "send_to_chat", {{"text", " \n\t"}}), liveVoiceTextRequired);
    EXPECT_EQ(answer(toolset, "send_to_chat", {{"text", 7}}), liveVoiceTextRequired);
    EXPECT_EQ(answer(toolset, "send_to_chat", Json::object()), liveVoiceTextRequired);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(answer(toolset, "send_to_chat", {{"text", "  fix it \n"}}), QStringLiteral("Sent."));
    // Trimming serves only the blank check. The accepted text arrives with its outer spaces and
    // line end intact.
    EXPECT_EQ(sent, QStringList {QStringLiteral("  fix it \n")});
    // The status tool ignores arguments it did not declare.
    EXPECT_EQ(answer(toolset, "chat_status", {{"text", 1}}), QStringLiteral("Idle."));
    // Tool names are matched with their case.
    EXPECT_EQ(answer(toolset, "Send_To_Chat", {{"text", "x"}}), QStringLiteral("Unknown tool."));
}

TEST(LiveVoiceWireTest, clientMessagesHaveTheirShapesAndNeverTheKey)
{
    // The length is passed explicitly, since audio is binary and may hold zero bytes. Bytes 1, 2,
    // 3 are AQID in base64.
    EXPECT_EQ(LiveVoiceWire::realtimeAudio(QByteArray("\1\2\3", 3)),
              Json::parse(R"({"realtimeInput":{"audio":{"mimeType":"audio/pcm;rate=16000","data":"AQID"}}})"));
    // The key is replaced even inside text the user typed, before the message is built.
    EXPECT_EQ(LiveVoiceWire::clientContent("key k3y here", "k3y"),
              Json::parse(R"({"clientContent":{"turns":[{"role":"user","parts":[{"text":"key [redacted] here"}]}],"turnComplete":true}})"));
    EXPECT_EQ(LiveVoiceWire::toolResponse("c1", "chat_status", "ok"),
              Json::parse(R"({"toolResponse":{"functionResponses":[{"id":"c1","name":"chat_status","response":{"result":"ok"}}]}})"));
    // The key travels in a header only; an address is more likely to end up in logs and error
    // texts.
    const QNetworkRequest request = LiveVoiceWire::request(QUrl("ws://127.0.0.1:1/x"), "k3y");
    EXPECT_EQ(request.rawHeader("x-goog-api-key"), "k3y");
    EXPECT_FALSE(request.url().toString().contains("k3y"));
    EXPECT_EQ(LiveVoiceWire::endpoint().path(),
              "/ws/google.ai.generativelanguage.v1beta.GenerativeService.BidiGenerateContent");
}

TEST(LiveVoiceWireTest, serverMessagesAreObjectsArraysAreIgnoredAndTheRestIsAnError)
{
    EXPECT_TRUE(LiveVoiceWire::parse("{\"setupComplete\":{}}"));
    EXPECT_FALSE(LiveVoiceWire::parse("[1,2]"));
    // The first three are valid JSON of the wrong kind and the last is malformed. Both cases must
    // surface as DecodeError, so callers have one exception to catch.
    for (const char* bad : {"5", "\"x\"", "null", "{oops"})
        EXPECT_THROW(LiveVoiceWire::parse(bad), DecodeError) << bad;
}

TEST(LiveVoiceWireTest, modelAudioIsReadByTheMimePrefixAndBadBase64IsMarked)
{
    const Json content = Json::parse(R"({"modelTurn":{"parts":[
        {"inlineData":{"mimeType":"audio/pcm;rate=44100","data":"AQI="}},
        {"inlineData":{"mimeType":"audio/wav","data":"AQI="}},
        {"text":"hello"},
        {"inlineData":{"mimeType":"audio/pcm","data":"*not*"}},
        {"inlineData":{"mimeType":"audio/pcm","data":5}}]}})");
    // Five parts give two entries. The rate suffix does not matter to the audio/pcm prefix, the
    // wav and text parts are skipped, undecodable base64 keeps its place as an empty entry, and
    // numeric data leaves none.
    const auto audio = LiveVoiceWire::modelAudio(content);
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_EQ(audio[0], QByteArray("\1\2", 2));
    EXPECT_FALSE(audio[1]);
    // Only a JSON boolean counts as a flag; the string "true" reads as false.
    EXPECT_FALSE(LiveVoiceWire::flag(Json::parse(R"({"interrupted":"true"})"), "interrupted"));
}

TEST(LiveVoiceStatisticsTest, everyKindOfServerMessageIsCounted)
{
    VoiceMeter meter;
    LiveVoiceStatistics::count(Json::object(), meter);
    LiveVoiceStatistics::count(Json::parse(R"({"setupComplete":{},"voiceActivity":{"type":"ACTIVITY_START"}})"), meter);
    // A type that is not recognised still counts as voiceActivity but gets no counter of its own,
    // which is why the expected total is 2 with a single ACTIVITY_START.
    LiveVoiceStatistics::count(Json::parse(R"({"voiceActivity":{"type":"start2"}})"), meter);
    LiveVoiceStatistics::count(Json::parse(R"({"serverContent":{}})"), meter);
    // Counting goes by the presence of a key, so interrupted is counted although its value is
    // "no". Audio is counted per inlineData part, giving 2 here, and the text part adds nothing.
    LiveVoiceStatistics::count(Json::parse(R"({"serverContent":{"interrupted":"no","turnComplete":true,
        "modelTurn":{"parts":[{"inlineData":{}},{"inlineData":{}},{"text":"x"}]}}})"), meter);
    const std::map<QString, int> expected {
        {"emptyEvent", 1},       {"setupComplete", 1},      {"voiceActivity", 2}, {"voiceActivity.ACTIVITY_START", 1},
        {"emptyServerContent", 1}, {"interrupted", 1},      {"turnComplete", 1},  {"modelAudio", 2},
    };
    // The whole map is compared, so an unexpected extra counter fails the test too.
    EXPECT_EQ(meter.snapshot().events, expected);
    EXPECT_EQ(LiveVoiceStatistics::label(true, false, true, 2),
              QStringLiteral("stats ready=true reading=false generating=true queue=2"));
}

TEST(LiveVoiceTranscriptTest, piecesJoinWithoutSeparatorAndTheTailIsKept)
{
    LiveVoiceTranscript transcript;
    // Empty means no row is in progress. The first append opens a row and stores its id here, and
    // the second finds that row through it.
    std::optional<QUuid> open;
    auto first = transcript.append({{"text", "Hel"}}, "You", open, {});
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->opened);
    auto second = transcript.append({{"text", "lo"}, {"finished", true}}, "You", open, {});
    EXPECT_FALSE(second->opened);
    EXPECT_EQ(transcript.rows().back().text, "Hello");
    // An empty piece yields nothing, even when it is marked finished, and so does a value that is
    // not an object.
    EXPECT_FALSE(transcript.append({{"text", ""}, {"finished", true}}, "You", open, {}));
    EXPECT_FALSE(transcript.append(Json::array(), "You", open, {}));

    // A row holds at most 8000 characters and loses them from the front. This piece fills it
    // whatever stood there before, so adding "b" leaves 7999 a's and the b.
    transcript.append({{"text", QString(8000, 'a')}}, "You", open, {});
    transcript.append({{"text", "b"}}, "You", open, {});
    EXPECT_EQ(transcript.rows().back().text, QString(7999, 'a') + "b");
    std::optional<QUuid> other;
    // A single piece over the limit is cut as well, from 9000 to 8000.
    transcript.append({{"text", QString(9000, 'c')}}, "Gemini", other, {});
    EXPECT_EQ(transcript.rows().back().text, QString(8000, 'c'));
}

TEST(LiveVoiceTranscriptTest, aKeyIsRedactedEvenWhenSplitAcrossPieces)
{
    LiveVoiceTranscript transcript;
    std::optional<QUuid> open;
    // Neither piece contains the whole key, so redaction has to look at the joined row text and
    // not at each piece alone.
    transcript.append({{"text", "my key is SEC"}}, "You", open, "SECRET");
    transcript.append({{"text", "RET ok"}}, "You", open, "SECRET");
    EXPECT_EQ(transcript.rows().back().text, "my key is [redacted] ok");
}

TEST(LiveVoiceTranscriptTest, theTwoHundredAndFirstRowDropsTheOldest)
{
    LiveVoiceTranscript transcript;
    std::optional<QUuid> first;
    transcript.append({{"text", "first"}}, "You", first, {});
    // A fresh id each round forces a new row. With "first" that makes 1 + 199 = 200 rows, exactly
    // the limit.
    for (int i = 1; i < 200; ++i) {
        std::optional<QUuid> row;
        transcript.append({{"text", QString::number(i)}}, "You", row, {});
    }
    EXPECT_EQ(transcript.rows().size(), 200u);
    std::optional<QUuid> last;
    // Row 201 pushes out "first", leaving "1" at the front.
    transcript.append({{"text", "200"}}, "You", last, {});
    EXPECT_EQ(transcript.rows().size(), 200u);
    EXPECT_EQ(transcript.rows().front().text, "1");
    // The dropped row was open: its next piece opens a new one.
    EXPECT_TRUE(transcript.append({{"text", "again"}}, "You", first, {})->opened);
    // finish() hands back the row and clears the caller's id, so a second call has nothing to
    // finish and returns empty.
    EXPECT_FALSE(transcript.finish(last)->text.isEmpty());
    EXPECT_FALSE(last);
    EXPECT_FALSE(transcript.finish(last));
}

} // namespace
