#include "app/Voice/LiveVoiceSession.h"
#include "core/Voice/LiveVoiceWire.h"
#include "core/Voice/VoiceLog.h"
#include "core/Voice/VoiceMeter.h"
#include "tests/support/FakeVoiceAudio.h"
#include "tests/support/GeminiLiveStandIn.h"
#include "tests/support/SteppedClock.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Searched for as a plain substring in the URL, the sent frames and the log, so no other text in
// these tests may contain it.
const QString key = QStringLiteral("AIza-test-key-0123");

class LiveVoiceSessionTest : public ::testing::Test {
protected:
    // Each test logs into its own temporary folder, so log() sees no lines from elsewhere.
    void SetUp() override { VoiceLog::setFileOverride(m_logs.filePath(QStringLiteral("voice.log"))); }
    void TearDown() override
    {
        // The session goes first, so that whatever it logs while ending still lands in the
        // temporary file; the flush has to come before the override is lifted for the same reason.
        m_session.reset();
        VoiceLog::flush();
        VoiceLog::setFileOverride(std::nullopt);
    }

    LiveVoiceSession& session() { return session(echoTools()); }
    // Replaces the fixture's session, so a reference from an earlier call dangles afterwards. A
    // storedKey of nullopt stands for no key being stored.
    LiveVoiceSession& session(LiveVoiceToolset toolset, std::optional<QString> storedKey = key)
    {
        // make_unique would otherwise build the new session while the old one still held the same
        // audio end and clock.
        m_session.reset();
        // The key goes in as a callback that owns a copy of it, so it stays valid after this
        // helper has returned.
        m_session = std::make_unique<LiveVoiceSession>([storedKey] { return storedKey; }, audio, server.url(),
                                                       std::move(toolset), clock.clock());
        return *m_session;
    }

    // Tools that answer "did <name> <text>" and note each call.
    LiveVoiceToolset echoTools()
    {
        LiveVoiceToolset toolset;
        toolset.declarations = Json::array({{{"name", "note"}}});
        // The future is already finished when it is returned, so an answer needs no waiting.
        // Json::value() throws on anything but an object, so a call without args must still arrive
        // here with an object; its answer is then "did note " with nothing after the space.
        toolset.handle = [this](const QString& name, const Json& arguments) {
            calls << name;
            return QtFuture::makeReadyFuture(QStringLiteral("did %1 %2").arg(name, arguments.value("text", std::string())
                                                                                     .c_str()));
        };
        return toolset;
    }

    // Starts and waits until the service's setupComplete made it ready.
    LiveVoiceSession& ready(LiveVoiceToolset toolset)
    {
        LiveVoiceSession& s = session(std::move(toolset));
        s.start();
        // An ASSERT would return void, which a function returning a reference cannot do; a failed
        // wait is recorded and the test runs on.
        EXPECT_TRUE(waitUntil([&] { return s.ready(); }));
        return s;
    }
    LiveVoiceSession& ready() { return ready(echoTools()); }

    // The flush puts buffered lines on disk before the file is read. A file that cannot be opened
    // reads as empty text.
    QString log()
    {
        VoiceLog::flush();
        QFile file(VoiceLog::url());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // A null `args` leaves the key out of the message altogether instead of sending it as null.
    static Json toolCall(const QString& id, const QString& name, const Json& args = nullptr)
    {
        Json call = {{"id", id}, {"name", name}};
        if (!args.is_null())
            call["args"] = args;
        return {{"toolCall", {{"functionCalls", Json::array({call})}}}};
    }

    // The results the service got, in order.
    QStringList results()
    {
        // Reads the first function response of each message, in line with toolCall(), which puts
        // one call into each.
        QStringList out;
        for (const Json& response : server.last().with("toolResponse"))
            out << response["toolResponse"]["functionResponses"][0]["response"]["result"].get<QString>();
        return out;
    }

    // The texts of the user turns the service got.
    QStringList turns()
    {
        // Also holds turns the session words itself, such as "READ ALOUD:" followed by a text, or
        // the note sent after an interruption.
        QStringList out;
        for (const Json& turn : server.last().with("clientContent"))
            out << turn["clientContent"]["turns"][0]["parts"][0]["text"].get<QString>();
        return out;
    }

    // Sends `message`, then a marker, and waits until the marker was handled.
    void deliver(const Json& message)
    {
        server.send(message);
        // The meter counts this message under its key, "marker", and messages are handled in
        // order, so a counted marker means `message` is done with. The number inside is not looked
        // at: the first call sends 0 and waits for a count of 1.
        server.send({{"marker", m_markers}});
        const int wanted = ++m_markers;
        // A session that `message` has ended counts no marker, hence the check of active(). A
        // failing ASSERT leaves this helper, not the test that called it.
        ASSERT_TRUE(waitUntil([&] {
            return !m_session->active() || VoiceMeter::shared().runningTotals().events["marker"] >= wanted;
        }));
    }

    QTemporaryDir m_logs;
    GeminiLiveStandIn server;
    // Shared with the session, so a test can still read its counters after the session has gone.
    // They add up over all sessions of one test.
    std::shared_ptr<FakeVoiceAudio> audio = std::make_shared<FakeVoiceAudio>();
    SteppedClock clock;
    QStringList calls;
    // Declared after the server, the audio end, the clock and `calls`, so it is destroyed before
    // the things it refers to.
    std::unique_ptr<LiveVoiceSession> m_session;
    int m_markers = 0;
};

TEST_F(LiveVoiceSessionTest, theKeyTravelsOnlyInItsHeader)
{
    LiveVoiceSession& s = ready();
    EXPECT_EQ(s.notice(), QString());
    // The reference stays good for the whole test because no further connection is opened.
    GeminiLiveStandIn::Connection& connection = server.last();
    EXPECT_EQ(connection.request.rawHeader("x-goog-api-key"), key.toUtf8());
    EXPECT_FALSE(connection.request.url().toString().contains(key));
    // Has to be an ASSERT, since front() on an empty container is undefined.
    ASSERT_FALSE(connection.frames.empty());
    EXPECT_TRUE(connection.frames.front().json.contains("setup"));
    EXPECT_EQ(connection.frames.front().json["setup"]["tools"][0]["functionDeclarations"][0]["name"], "note");
    s.say(QStringLiteral("my key is ") + key);
    s.announceCompletion(key);
    // One turn from say() and one from announceCompletion(); both must have arrived before the
    // frames are searched.
    ASSERT_TRUE(server.waitFor("clientContent", 2));
    // The raw bytes are searched rather than chosen JSON fields, so the key would be found
    // anywhere in a frame, the setup included.
    for (const GeminiLiveStandIn::Frame& frame : connection.frames)
        EXPECT_FALSE(frame.bytes.contains(key.toUtf8()));
    EXPECT_EQ(turns().front(), QStringLiteral("my key is [redacted]"));
    s.stop(QStringLiteral("Stopped with ") + key);
    EXPECT_EQ(s.notice(), QStringLiteral("Stopped with [redacted]"));
    EXPECT_FALSE(log().contains(key));
}

// No key and an empty key give the same notice, a key that cannot be read gives another, and in
// none of the three cases is a connection opened.
TEST_F(LiveVoiceSessionTest, withoutAUsableKeyNothingStarts)
{
    LiveVoiceSession& none = session(echoTools(), std::nullopt);
    none.start();
    EXPECT_FALSE(none.active());
    EXPECT_EQ(none.notice(), QStringLiteral("Add your Gemini API key in Settings → Voice."));
    LiveVoiceSession& empty = session(echoTools(), QString());
    empty.start();
    EXPECT_EQ(empty.notice(), QStringLiteral("Add your Gemini API key in Settings → Voice."));
    // Built by hand because session() can only offer a callback that returns. Here reading the key
    // throws, and start() has to turn that into a notice, as nothing in the test catches it.
    m_session.reset();
    m_session = std::make_unique<LiveVoiceSession>([]() -> std::optional<QString> { throw Error(QStringLiteral("locked")); },
                                                   audio, server.url(), echoTools(), clock.clock());
    m_session->start();
    EXPECT_FALSE(m_session->active());
    EXPECT_EQ(m_session->notice(), QStringLiteral("Could not read the Gemini API key from Keychain."));
    EXPECT_TRUE(server.connections.empty());
}

TEST_F(LiveVoiceSessionTest, noSetupCompleteWithinFifteenSecondsEndsTheConnection)
{
    // The server accepts the connection and then stays silent, which leaves the time limit as the
    // one thing that can end it.
    server.completeSetup = false;
    LiveVoiceSession& s = session();
    s.start();
    EXPECT_EQ(s.notice(), QStringLiteral("Connecting to Gemini Live…"));
    ASSERT_TRUE(server.waitFor("setup"));
    // 14999 ms is still inside the limit and one more makes 15000. The expectations follow
    // advance() directly, so the timeout has to run within that call.
    clock.advance(14999);
    EXPECT_TRUE(s.active());
    clock.advance(1);
    EXPECT_FALSE(s.active());
    EXPECT_EQ(s.notice(), QStringLiteral("Gemini did not finish connecting. Check the key, model access and network."));
    ASSERT_TRUE(server.waitForClose());
    EXPECT_EQ(*server.last().closeCode, 1000);
    // The microphone waits for setupComplete, so a connection that never got that far has not
    // opened it.
    EXPECT_EQ(audio->starts, 0);
}

TEST_F(LiveVoiceSessionTest, eachServerEndShowsItsOwnText)
{
    // The first message carries an error and a tool call: the error wins, and the call is neither
    // run nor answered. The last one is valid JSON but a bare number, which ends the session with
    // the general text.
    const struct {
        QByteArray message;
        QString notice;
    } cases[] = {
        {R"({"error":{"code":403},"toolCall":{"functionCalls":[{"id":"a","name":"note"}]}})",
         QStringLiteral("Gemini rejected the voice session. Check your API key, quota and model access.")},
        {R"({"goAway":{"timeLeft":"5s"}})",
         QStringLiteral("Gemini's connection time limit was reached. Press Talk to start a new voice conversation.")},
        {"5", QStringLiteral("Voice connection ended. Check microphone access, network and Gemini API key, then try Talk again.")},
    };
    // Each round builds a new session and connection on the same server, while `calls`, the audio
    // counters and the log carry over from one round to the next.
    for (const auto& each : cases) {
        LiveVoiceSession& s = ready();
        server.sendText(each.message);
        EXPECT_TRUE(waitUntil([&] { return !s.active(); })) << each.message.toStdString();
        EXPECT_EQ(s.notice(), each.notice);
        EXPECT_TRUE(server.last().with("toolResponse").empty());
        EXPECT_TRUE(calls.isEmpty());
        EXPECT_GE(audio->stops, 1);
    }
    EXPECT_TRUE(log().contains(QStringLiteral("server error code=403")));
    EXPECT_TRUE(log().contains(QStringLiteral("server goAway")));
    // The closing quote is left off because the logged reason goes on after this sentence.
    EXPECT_TRUE(log().contains(QStringLiteral("stop reason=\"Gemini rejected the voice session.")));
}

TEST_F(LiveVoiceSessionTest, anArrayIsIgnoredAndABinaryFrameIsReadLikeText)
{
    server.completeSetup = false;
    LiveVoiceSession& s = session();
    s.start();
    ASSERT_TRUE(server.waitFor("setup"));
    server.sendText("[1,2,3]");
    // Sent behind the array, so becoming ready shows that the array was read and passed over,
    // unlike the bare number that ends a session.
    server.sendBinary(R"({"setupComplete":{}})");
    EXPECT_TRUE(waitUntil([&] { return s.ready(); }));
    EXPECT_TRUE(s.active());
    EXPECT_EQ(audio->starts, 1);
}

TEST_F(LiveVoiceSessionTest, aDeniedMicrophoneEndsWithItsOwnText)
{
    // The refusal shows up only after setupComplete, when the session tries to start the
    // microphone, hence the wait below.
    audio->startFailure = LiveVoiceAudioError::Failure::permission;
    LiveVoiceSession& s = session();
    s.start();
    EXPECT_TRUE(waitUntil([&] { return !s.active(); }));
    EXPECT_EQ(s.notice(), QStringLiteral("Microphone access was denied. Enable it in Settings → Privacy → Microphone."));
}

TEST_F(LiveVoiceSessionTest, theMicrophoneGoesUpOnceReadyAndNotWhileMuted)
{
    LiveVoiceSession& s = ready();
    // Different fill bytes tell the chunks apart, so the decoded first upload also proves their
    // order.
    audio->speak(QByteArray(320, '\1'));
    audio->speak(QByteArray(320, '\2'));
    ASSERT_TRUE(server.waitFor("realtimeInput", 2));
    const Json first = server.last().with("realtimeInput").front();
    EXPECT_EQ(first["realtimeInput"]["audio"]["mimeType"], "audio/pcm;rate=16000");
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(first["realtimeInput"]["audio"]["data"])),
              QByteArray(320, '\1'));

    s.setMicMuted(true);
    for (int i = 0; i < 3; ++i)
        audio->speak(QByteArray(320, '\3'));
    // Waits until all three are counted before unmuting, so that none of them is still to be
    // handled when the microphone is open again.
    EXPECT_TRUE(waitUntil([] { return VoiceMeter::shared().runningTotals().mutedChunks == 3; }));
    s.setMicMuted(false);
    audio->speak(QByteArray(320, '\4'));
    ASSERT_TRUE(server.waitFor("realtimeInput", 3));
    // Two chunks from before the mute and one from after it.
    EXPECT_EQ(server.last().with("realtimeInput").size(), 3u);
    const VoiceMeter::Interval totals = VoiceMeter::shared().runningTotals();
    EXPECT_EQ(totals.uploadedChunks, 3);
    // Counts raw audio: 3 × 320 = 960 bytes, although each chunk takes 428 characters as base64.
    EXPECT_EQ(totals.uploadedBytes, 960);
}

TEST_F(LiveVoiceSessionTest, modelSpeechPlaysAndAnOddPieceIsSkippedAndCounted)
{
    LiveVoiceSession& s = ready();
    QSignalSpy speaking(&s, &LiveVoiceSession::speakingChanged);
    const auto audioPart = [](const QByteArray& pcm) {
        return Json {{"inlineData", {{"mimeType", "audio/pcm;rate=24000"}, {"data", pcm.toBase64().toStdString()}}}};
    };
    // Of the three parts, the first has an odd number of bytes and the last is not valid base64,
    // so both count as badAudio. The four good bytes between them still play, and the session goes
    // on.
    deliver({{"serverContent",
              {{"modelTurn", {{"parts", Json::array({audioPart(QByteArray(3, '\1')), audioPart(QByteArray(4, '\2')),
                                                      {{"inlineData", {{"mimeType", "audio/pcm"}, {"data", "%%"}}}}})}}}}}});
    EXPECT_TRUE(s.active());
    EXPECT_EQ(audio->played, QByteArrayList {QByteArray(4, '\2')});
    EXPECT_TRUE(s.speaking());
    EXPECT_EQ(VoiceMeter::shared().runningTotals().events["badAudio"], 2);
    EXPECT_TRUE(log().contains(QStringLiteral("model audio skipped: bytes=3")));

    // An interrupted message's audio is dropped; the next message's plays.
    deliver({{"serverContent", {{"interrupted", true}, {"modelTurn", {{"parts", Json::array({audioPart(QByteArray(2, '\5'))})}}}}}});
    EXPECT_FALSE(s.speaking());
    EXPECT_EQ(audio->played.size(), 1);
    deliver({{"serverContent", {{"modelTurn", {{"parts", Json::array({audioPart(QByteArray(2, '\6'))})}}}}}});
    EXPECT_EQ(audio->played.size(), 2);
}

TEST_F(LiveVoiceSessionTest, callsAreAnsweredOnceAndNeverAfterTheirCancellation)
{
    LiveVoiceSession& s = ready();
    QStringList noted;
    s.onToolResult = [&](const QString& name, const QString& result) { noted << name + ": " + result; };
    // One character over the limit: answered with the refusal text without reaching the tools.
    deliver(toolCall("c1", "note", {{"text", QString(32001, 'x')}}));
    deliver(toolCall("c2", "note", {{"text", "hi " + key}}));
    // An id that was already answered is dropped without a second call or a second answer.
    deliver(toolCall("c2", "note", {{"text", "again"}}));
    // The cancellation arrives before its call, so the session has to remember the id and pass
    // over c3 when it comes.
    deliver({{"toolCallCancellation", {{"ids", {"c3"}}}}});
    deliver(toolCall("c3", "note", {{"text", "late"}}));
    // Without args the call still goes through, as a missing text is not refused the way a long
    // one is.
    deliver(toolCall("c4", "note"));
    deliver(toolCall("c5", "note", {{"text", QString(32000, 'y')}}));
    // Answers are due for c1, c2, c4 and c5; the repeated c2 and the cancelled c3 add none.
    ASSERT_TRUE(server.waitFor("toolResponse", 4));
    const QStringList answered = results();
    ASSERT_EQ(answered.size(), 4);
    EXPECT_EQ(answered[0], QStringLiteral("A nonempty text request of at most 32000 characters is required."));
    EXPECT_EQ(answered[1], QStringLiteral("did note hi [redacted]"));
    EXPECT_EQ(answered[2], QStringLiteral("did note "));
    EXPECT_TRUE(answered[3].startsWith(QStringLiteral("did note yyy")));
    EXPECT_EQ(calls.size(), 3); // neither the long text nor a repeated or cancelled id reached the tools
    // Index 1 is c2, so the refusal of c1 was reported to onToolResult as well, although no tool
    // ran for it.
    EXPECT_EQ(noted[1], QStringLiteral("note: did note hi [redacted]"));
    const Json response = server.last().with("toolResponse")[1]["toolResponse"]["functionResponses"][0];
    EXPECT_EQ(response["id"], "c2");
    EXPECT_EQ(response["name"], "note");
}

TEST_F(LiveVoiceSessionTest, aCallWaitsForItsAnswerBeforeTheNextMessageIsRead)
{
    // The test keeps the producing end, so the answer stays open until it is reported below.
    QFutureInterface<QString> pending;
    LiveVoiceToolset slow = echoTools();
    slow.handle = [&](const QString&, const Json&) {
        // Marks the moment the handler was entered, which the test waits for before it looks at
        // the session.
        pending.reportStarted();
        return pending.future();
    };
    LiveVoiceSession& s = ready(slow);
    server.send(toolCall("slow", "note"));
    // This would end the session at once if it were read, so it shows whether reading goes on
    // while the call is open.
    server.send({{"goAway", Json::object()}});
    ASSERT_TRUE(waitUntil([&] { return pending.isStarted(); }));
    // Gives a wrongly read goAway the chance to take effect before active() is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(s.active());
    pending.reportResult(QStringLiteral("done"));
    pending.reportFinished();
    // The answer still goes out before the held-back goAway is read and ends the session.
    ASSERT_TRUE(server.waitFor("toolResponse"));
    EXPECT_TRUE(waitUntil([&] { return !s.active(); }));
}

TEST_F(LiveVoiceSessionTest, sayAndAnnounceAreCutToTheirLengths)
{
    LiveVoiceSession& s = session();
    s.start();
    // Dropped rather than kept for later: the first turn the server gets is the text sent after
    // ready().
    s.say(QStringLiteral("too early"));
    ASSERT_TRUE(waitUntil([&] { return s.ready(); }));
    s.say(QString(5000, 'a'));
    // The limit of 2000 applies to the reply alone; the instruction in front of it is added on
    // top.
    s.announceCompletion(QString(3000, 'b'));
    ASSERT_TRUE(server.waitFor("clientContent", 2));
    const QStringList sent = turns();
    EXPECT_EQ(sent[0], QString(4000, 'a'));
    EXPECT_EQ(sent[1], QStringLiteral("The chat agent finished. Briefly summarize this reply in the user's language. "
                                      "Reply data:\n")
                           + QString(2000, 'b'));
    // Stops the playback and also tells the model in a turn of its own, which makes the third one.
    s.interrupt();
    ASSERT_TRUE(server.waitFor("clientContent", 3));
    EXPECT_EQ(turns()[2], QStringLiteral("Stop — the user interrupted you. Wait for them."));
    EXPECT_GE(audio->interrupts, 1);
}

TEST_F(LiveVoiceSessionTest, rowsGrowInPlaceAndAreAnnouncedWhenTheyOpenAndFinish)
{
    LiveVoiceSession& s = ready();
    std::vector<LiveVoiceSession::Row> announced;
    s.onRow = [&](const LiveVoiceSession::Row& row) { announced.push_back(row); };
    deliver({{"serverContent", {{"inputTranscription", {{"text", "Hel"}}}}}});
    // "lo" grows the open row without an announcement, while "Hi" opens the second row. With the
    // opening of the first that makes two.
    deliver({{"serverContent", {{"inputTranscription", {{"text", "lo"}}}, {"outputTranscription", {{"text", "Hi"}}}}}});
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_EQ(announced[0].speaker, QStringLiteral("You"));
    EXPECT_EQ(announced[1].speaker, QStringLiteral("Gemini"));
    EXPECT_EQ(s.latestUserText(), QStringLiteral("Hello"));
    EXPECT_EQ(s.latestAgentText(), QStringLiteral("Hi"));
    // Finishes both open rows, so two more announcements follow, the person's row first.
    deliver({{"serverContent", {{"turnComplete", true}}}});
    ASSERT_EQ(announced.size(), 4u);
    EXPECT_TRUE(announced[2].finished);
    EXPECT_EQ(announced[2].text, QStringLiteral("Hello"));
    EXPECT_EQ(s.rows().size(), 2u);
    EXPECT_TRUE(s.rows()[1].finished);
}

TEST_F(LiveVoiceSessionTest, statisticsAreWrittenEveryIntervalAndTheTotalsAtStop)
{
    LiveVoiceSession& s = ready();
    audio->speak(QByteArray(100, '\1'));
    ASSERT_TRUE(server.waitFor("realtimeInput"));
    // One statistics interval. The 100 bytes sent during its 5 seconds give upBytesPerSec=20.
    clock.advance(5000);
    const QString written = log();
    EXPECT_TRUE(written.contains(QStringLiteral("start mode=tools languages=0 vocabulary=0 micMuted=false")));
    EXPECT_TRUE(written.contains(QStringLiteral("setupComplete; microphone started micMuted=false queuedReads=0")));
    EXPECT_TRUE(written.contains(QStringLiteral(
        "stats ready=true reading=false generating=false queue=0 capture=0 silent=0 peak=0 upChunks=1 upBytes=100 "
        "muted=0 upBytesPerSec=20 events{setupComplete=1}")))
        << written.toStdString();
    s.stop(QStringLiteral("Bye."));
    EXPECT_EQ(s.notice(), QStringLiteral("Bye."));
    EXPECT_TRUE(log().contains(QStringLiteral("stop reason=\"Bye.\" totals capture=0 silent=0 peak=0 upChunks=1 upBytes=100")));
    // Another interval after the stop adds no line, so the count stays at 1.
    clock.advance(5000);
    EXPECT_EQ(log().count(QStringLiteral(" stats ready=")), 1);
    // A stop of an idle session writes nothing and still shows its text.
    s.stop(QStringLiteral("Again."));
    EXPECT_EQ(log().count(QStringLiteral("stop reason=")), 1);
    EXPECT_EQ(s.notice(), QStringLiteral("Again."));
}

// Voice-only mode ------------------------------------------------------------

class LiveVoiceReadingTest : public LiveVoiceSessionTest {
protected:
    // A session with the same tools but in voice-only mode, where the model's own speech is muted
    // and only texts given to readAloud() are heard.
    LiveVoiceSession& reader()
    {
        LiveVoiceToolset toolset = echoTools();
        toolset.voiceOnly = true;
        return ready(toolset);
    }

    // The default of four bytes is an even count, so the audio is not skipped as a broken piece.
    static Json speech(int bytes = 4)
    {
        return {{"serverContent",
                 {{"modelTurn",
                   {{"parts", Json::array({{{"inlineData",
                                             {{"mimeType", "audio/pcm"},
                                              {"data", QByteArray(bytes, '\1').toBase64().toStdString()}}}}})}}}}}};
    }
    // A name that was not counted yet reads as 0.
    int event(const char* name) { return VoiceMeter::shared().runningTotals().events[QString::fromLatin1(name)]; }
};

TEST_F(LiveVoiceReadingTest, aTextQueuedWhileTheModelSpeaksWaitsThreeSecondsOrForTheTurnsEnd)
{
    LiveVoiceSession& s = reader();
    deliver(speech()); // the model talks on its own: muted, and reads wait
    EXPECT_TRUE(audio->played.isEmpty());
    EXPECT_EQ(event("modelAudioMuted"), 1);
    s.readAloud(QStringLiteral("first"));
    // 2999 ms keeps the text back and the next one sends it, although the model's turn has not
    // ended.
    clock.advance(2999);
    EXPECT_TRUE(server.last().with("clientContent").empty());
    clock.advance(1);
    ASSERT_TRUE(server.waitFor("clientContent"));
    EXPECT_EQ(turns().back(), QStringLiteral("READ ALOUD:\nfirst"));

    // Speech that follows a sent read belongs to it and is played, where the same message was
    // muted before.
    deliver(speech());
    EXPECT_EQ(audio->played.size(), 1); // the read is heard
    deliver({{"serverContent", {{"turnComplete", true}}}});
    // The model's words alone, without audio, are enough to take it for busy again, so "second"
    // has to wait.
    deliver({{"serverContent", {{"outputTranscription", {{"text", "own words"}}}}}});
    s.readAloud(QStringLiteral("second"));
    // This time the turn's end releases the text, with no step of the clock.
    deliver({{"serverContent", {{"turnComplete", true}}}});
    ASSERT_TRUE(server.waitFor("clientContent", 2));
    EXPECT_EQ(turns().back(), QStringLiteral("READ ALOUD:\nsecond"));
    EXPECT_EQ(event("readSent"), 2);
}

TEST_F(LiveVoiceReadingTest, watchdogsEndAReadThatNeverStartsOrStalls)
{
    LiveVoiceSession& s = reader();
    s.readAloud(QStringLiteral("one"));
    ASSERT_TRUE(server.waitFor("clientContent"));
    // No speech has come for the read yet, so this end is taken for that of an earlier turn and
    // the read stays open.
    deliver({{"serverContent", {{"turnComplete", true}}}});
    EXPECT_EQ(event("readStaleTurnEnd"), 1);
    // 8000 ms without any speech give the read up.
    clock.advance(8000);
    EXPECT_EQ(event("readStartTimeout"), 1);
    EXPECT_TRUE(log().contains(QStringLiteral("read timeout started=false")));

    s.readAloud(QStringLiteral("two"));
    clock.advance(3000); // the expiry left the model taken for busy
    ASSERT_TRUE(server.waitFor("clientContent", 2));
    // Speech has begun, so from here the longer limit for a stall applies: 9999 ms pass and 10000
    // end the read.
    deliver(speech());
    clock.advance(9999);
    EXPECT_EQ(event("readIdleTimeout"), 0);
    clock.advance(1);
    EXPECT_EQ(event("readIdleTimeout"), 1);
    EXPECT_TRUE(log().contains(QStringLiteral("read timeout started=true")));
}

TEST_F(LiveVoiceReadingTest, anInterruptCancelsWhatIsQueued)
{
    LiveVoiceSession& s = reader();
    // Makes the model busy, so that all three texts stay in the queue instead of the first being
    // sent.
    deliver(speech());
    for (const char* text : {"a", "b", "c"})
        s.readAloud(QString::fromLatin1(text));
    s.interrupt();
    EXPECT_EQ(event("readCancelledByPerson"), 3);
    EXPECT_EQ(s.queuedReads(), 0);
    EXPECT_TRUE(server.last().with("clientContent").empty());
}

TEST_F(LiveVoiceReadingTest, anUtteranceGoesToTheOwnerAfterItsSilence)
{
    LiveVoiceSession& s = reader();
    QStringList heard;
    s.onUtterance = [&](const QString& text) { heard << text; };
    deliver({{"serverContent", {{"inputTranscription", {{"text", " turn on"}}}}}});
    // The second piece restarts the silence. Were it counted from the first piece, the text would
    // be handed over 800 ms after the second.
    clock.advance(1000);
    deliver({{"serverContent", {{"inputTranscription", {{"text", " the lights "}}}}}});
    clock.advance(1799);
    EXPECT_TRUE(heard.isEmpty());
    clock.advance(1);
    // The pieces are joined as they came and trimmed at both ends, so the space before "the"
    // survives.
    EXPECT_EQ(heard, QStringList {QStringLiteral("turn on the lights")});
    EXPECT_EQ(event("utteranceForwarded"), 1);
    // A piece of nothing but spaces is empty once trimmed and is not handed over.
    deliver({{"serverContent", {{"inputTranscription", {{"text", "   "}}}}}});
    clock.advance(1800);
    EXPECT_EQ(heard.size(), 1);
}

} // namespace

namespace {

TEST_F(LiveVoiceSessionTest, aKeyOfOneSpaceStartsAndAStartWhileActiveChangesNothing)
{
    // A key is refused when it is absent or empty; it is not trimmed first, so one space counts as
    // a key.
    LiveVoiceSession& s = session(echoTools(), QStringLiteral(" "));
    s.start();
    EXPECT_TRUE(s.active());
    ASSERT_TRUE(server.waitForConnection());
    ASSERT_TRUE(waitUntil([&] { return s.ready(); }));
    s.start();
    EXPECT_EQ(server.connections.size(), 1u);
    EXPECT_EQ(s.notice(), QString());
}

TEST_F(LiveVoiceSessionTest, theMicrophoneStartsBeforeTheContentOfTheSameMessage)
{
    server.completeSetup = false;
    LiveVoiceSession& s = session();
    s.start();
    ASSERT_TRUE(server.waitFor("setup"));
    // Setup and speech share one message. Were the content handled first, it would reach a session
    // that is not ready; the data is two bytes long, an even count that can be played.
    server.send({{"setupComplete", Json::object()},
                 {"serverContent",
                  {{"modelTurn",
                    {{"parts", Json::array({{{"inlineData", {{"mimeType", "audio/pcm"}, {"data", "AQI="}}}}})}}}}}});
    ASSERT_TRUE(waitUntil([&] { return !audio->played.isEmpty(); }));
    EXPECT_TRUE(s.ready());
    EXPECT_EQ(audio->starts, 1);
    // A second setupComplete is ignored.
    server.send({{"setupComplete", Json::object()}});
    // Handled after the repeated setupComplete, so once the session has ended, that message is
    // known to have been read without starting the microphone again.
    server.send({{"goAway", Json::object()}});
    ASSERT_TRUE(waitUntil([&] { return !s.active(); }));
    EXPECT_EQ(audio->starts, 1);
}

TEST_F(LiveVoiceSessionTest, aServerThatGoesAwayEndsTheConversation)
{
    LiveVoiceSession& s = ready();
    // The server closes without a goAway, so the session shows the general text instead of the one
    // about the time limit.
    server.last().socket->close();
    ASSERT_TRUE(waitUntil([&] { return !s.active(); }));
    EXPECT_EQ(s.notice(),
              QStringLiteral("Voice connection ended. Check microphone access, network and Gemini API key, then try Talk again."));
    // The transcript and the mute switch outlive the run, and a new run starts on the same object.
    s.setMicMuted(true);
    s.start();
    ASSERT_TRUE(waitUntil([&] { return s.ready(); }));
    EXPECT_EQ(server.connections.size(), 2u);
    EXPECT_TRUE(s.micMuted());
}

} // namespace
