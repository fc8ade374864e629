// A meeting talking through the real live voice client to the loopback
// stand-in Gemini Live server, with an audio end without devices: the setup,
// going live, tool calls on the project's own board, the transcript, the
// captions and the microphone.
#include "app/Meet/MeetLiveVoice.h"
#include "app/Meet/MeetToolset.h"
#include "core/Voice/VoiceLog.h"
#include "tests/app/Meet/MeetFixture.h"
#include "tests/support/FakeVoiceAudio.h"
#include "tests/support/GeminiLiveStandIn.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using Kind = MeetSession::Phase::Kind;

// Has to match the session's own wording exactly, since the turns the server receives are compared
// with it as whole strings.
const QString greeting = QStringLiteral("The meeting has started. Briefly greet the person, describe the project "
                                        "status from the brief, and ask what to focus on.");

// The tests hold both ends of the connection. They play the service with server.send() and read
// what the client sent with server.last(), while the session in the middle shows what the meeting
// made of it. Messages travel asynchronously, so each step waits for its effect before the next
// one.
class MeetVoiceWiring : public MeetFixture {
protected:
    void SetUp() override
    {
        MeetFixture::SetUp();
        // Keeps the log lines of these tests in the test's own directory.
        VoiceLog::setFileOverride(dir.filePath(QStringLiteral("voice.log")));
    }
    void TearDown() override
    {
        // The order matters: what is logged while the fixture shuts down still goes to the test's
        // file, and it is flushed before the override is lifted.
        MeetFixture::TearDown();
        VoiceLog::flush();
        VoiceLog::setFileOverride(std::nullopt);
    }

    // A started meeting whose voice has sent its setup.
    MeetSession& talking(bool micOn = true)
    {
        MeetSession& session = make(std::nullopt, micOn);
        // Has to be set before start(), so that the meeting builds the real client and not the
        // fixture's fake one. The meeting owns the client; `live` just points to it.
        session.makeVoice = [this](LiveVoiceToolset toolset) -> std::unique_ptr<MeetVoiceClient> {
            auto voice = std::make_unique<MeetLiveVoice>([] { return std::optional(QStringLiteral("AIza-meeting")); },
                audio, server.url(), std::move(toolset));
            live = voice.get();
            return voice;
        };
        session.start();
        // The setup carries the brief inside its instruction, so the brief is delivered before the
        // test waits for the setup.
        deliverBriefs();
        EXPECT_TRUE(server.waitFor("setup"));
        return session;
    }
    // Waits for the phase and also for the greeting to reach the server, so that a test starting
    // here knows the first user turn is already behind it.
    MeetSession& liveMeeting(bool micOn = true)
    {
        MeetSession& session = talking(micOn);
        EXPECT_TRUE(waitUntil([&] { return session.phase().kind == Kind::live; }));
        EXPECT_TRUE(server.waitFor("clientContent"));
        return session;
    }
    Json setup() { return server.last().with("setup").at(0)["setup"]; }
    // The texts of the user turns of the newest connection.
    QStringList turns()
    {
        QStringList texts;
        // Reads the newest connection alone, so turns sent before a reconnect, such as the first
        // greeting, are not in the list.
        for (const Json& turn : server.last().with("clientContent"))
            texts << turn["clientContent"]["turns"][0]["parts"][0]["text"].get<QString>();
        return texts;
    }
    // The result the service got for one call.
    QString call(const QString& name, const Json& arguments)
    {
        // The number of responses so far serves twice: with two already there the call is named
        // "call-2" and the wait is for a third. Calls have to be made one after another, because
        // the newest response is taken as the answer.
        const std::size_t before = server.last().with("toolResponse").size();
        const QString id = QStringLiteral("call-%1").arg(before);
        server.send({{"toolCall",
            {{"functionCalls", Json::array({{{"id", id}, {"name", name}, {"args", arguments}}})}}}});
        // Returns a readable text on a timeout, so the caller's comparison fails with it and no
        // missing response is read.
        if (!server.waitFor("toolResponse", before + 1))
            return QStringLiteral("<no response>");
        const Json response = server.last().with("toolResponse").back()["toolResponse"]["functionResponses"][0];
        EXPECT_EQ(response["id"], id.toStdString());
        EXPECT_EQ(response["name"], name.toStdString());
        return response["response"]["result"].get<QString>();
    }
    // Registers a conversation of the project; the registry takes ownership and the reference
    // stays usable for the test. Without a finish time it counts as never finished.
    HarnessSession& conversation(const std::optional<QString>& language, const std::optional<QDateTime>& finished)
    {
        HarnessSession& session = HarnessSession::add(
            std::make_unique<HarnessSession>(project.id, project.path, QUuid::createUuid()));
        session.savedReplyLanguage = language;
        session.finishedAt = finished;
        return session;
    }
    // The field decides the speaker: inputTranscription becomes a row of "You",
    // outputTranscription one of "Gemini". The `finished` key is sent when true and otherwise left
    // out.
    void transcribe(const char* field, const QString& text, bool finished = false)
    {
        Json part = {{"text", text}};
        if (finished)
            part["finished"] = true;
        server.send({{"serverContent", {{field, part}}}});
    }

    GeminiLiveStandIn server;
    // Shared with the client, so the test can still speak into it after the client has taken its
    // own reference.
    std::shared_ptr<FakeVoiceAudio> audio = std::make_shared<FakeVoiceAudio>();
    MeetLiveVoice* live = nullptr;
};

} // namespace

TEST_F(MeetVoiceWiring, TheSetupCarriesTheInstructionTheToolsAndTheRecognitionHints)
{
    // This name is also one of the fixed vocabulary words, so it has to move to the front and
    // appear once.
    project.name = QStringLiteral("GitHub");
    // Georgian has to win. The conversation of one day ago is newer but has no language, the
    // Spanish one is a day older, and the French one never finished.
    conversation(QStringLiteral("French"), std::nullopt);
    conversation(QStringLiteral("Spanish"), now.addDays(-3));
    conversation(std::nullopt, now.addDays(-1));
    conversation(QStringLiteral("Georgian"), now.addDays(-2));
    talking();
    const Json sent = setup();
    EXPECT_EQ(sent["systemInstruction"]["parts"][0]["text"], MeetToolset::instruction(QStringLiteral("## Brief")).toStdString());
    EXPECT_EQ(sent["tools"][0]["functionDeclarations"], MeetToolset::declarations());
    EXPECT_EQ(sent["inputAudioTranscription"]["languageCodes"], Json::array({"ka", "en"}))
        << "the latest finished conversation with a language; one that never finished counts last";
    EXPECT_EQ(sent["inputAudioTranscription"]["customVocabulary"],
        Json::array({"GitHub", "Mirovanti", "Claude", "Codex", "Gemini", "Cloudflare", "Product Hunt", "AI Studio"}));
}

TEST_F(MeetVoiceWiring, WithoutConversationsNoLanguageIsSent)
{
    talking();
    // The key is left out altogether; an empty list would fail here.
    EXPECT_FALSE(setup()["inputAudioTranscription"].contains("languageCodes"));
    EXPECT_EQ(setup()["inputAudioTranscription"]["customVocabulary"][0], "Demo");
}

TEST_F(MeetVoiceWiring, TheVocabularyKeepsEachWordOnceTheProjectsNameFirst)
{
    // Repeats are found without regard to case and the first spelling stays, so a project called
    // "claude" removes "Claude". An empty name adds no entry, and inner line breaks and runs of
    // blanks become one space.
    const struct {
        QString name;
        QStringList vocabulary;
    } cases[] = {
        {QStringLiteral("claude"), {"claude", "Mirovanti", "Codex", "Gemini", "Cloudflare", "GitHub", "Product Hunt",
                                       "AI Studio"}},
        {QString(), {"Mirovanti", "Claude", "Codex", "Gemini", "Cloudflare", "GitHub", "Product Hunt", "AI Studio"}},
        {QStringLiteral(" Release\n  plan "), {"Release plan", "Mirovanti", "Claude", "Codex", "Gemini", "Cloudflare",
                                                  "GitHub", "Product Hunt", "AI Studio"}},
    };
    for (const auto& c : cases) {
        project.name = c.name;
        // The fake voice keeps the toolset it was given, so the vocabulary can be read without a
        // connection.
        FakeVoice& voice = started(make());
        EXPECT_EQ(voice.toolset.vocabulary, c.vocabulary) << c.name.toStdString();
        EXPECT_TRUE(voice.toolset.languageCodes.isEmpty());
    }
}

TEST_F(MeetVoiceWiring, TheFirstReadinessGoesLiveWithOneGreeting)
{
    MeetSession& session = talking();
    ASSERT_TRUE(waitUntil([&] { return session.phase().kind == Kind::live; }));
    EXPECT_TRUE(session.agentReady());
    ASSERT_TRUE(server.waitFor("clientContent"));
    // Compares the whole list, so a second greeting would fail as well as a different text.
    EXPECT_EQ(turns(), QStringList {greeting});
    EXPECT_EQ(session.voiceNotice(), QString());
    EXPECT_EQ(session.voice(), live);
}

TEST_F(MeetVoiceWiring, ReadinessRegainedGreetsNoMoreAndDeliversWaitingCompletions)
{
    MeetSession& session = liveMeeting();
    transcribe("inputTranscription", QStringLiteral("Please check the login"), true);
    ASSERT_TRUE(waitUntil([&] { return !session.transcript().isEmpty(); }));
    // The thread is registered under a chosen id, and the command's reply names that id as
    // started. That ties the meeting's work to this conversation, which the test can then finish
    // by hand.
    const QUuid id = QUuid::createUuid();
    HarnessSession& work = HarnessSession::add(std::make_unique<HarnessSession>(project.id, project.path, id));
    work.setName(QStringLiteral("Login check"));
    work.setBusy(true);
    reply = Json {{"started", uuidText(id).toStdString()}};
    EXPECT_TRUE(call(QStringLiteral("start_work"), {{"title", "Login check"}, {"text", "Check it"}, {"kind", "research"}})
                    .startsWith(QStringLiteral("Started Login check")));

    // Stopping the client takes readiness away but does not end the meeting; the reason given
    // becomes the notice.
    live->stop(QStringLiteral("Connection lost."));
    ASSERT_TRUE(server.waitForClose());
    EXPECT_FALSE(session.agentReady());
    EXPECT_EQ(session.voiceNotice(), QStringLiteral("Connection lost."));
    // The reply is put in place before the thread stops being busy, because the end of the work is
    // what makes the meeting pick up the last answer.
    std::vector<HarnessItem> rows = work.items();
    rows.emplace_back(QUuid::createUuid().toString(), HarnessItem::Kind::assistant, QStringLiteral("All green"));
    work.setItems(rows);
    work.setBusy(false);
    // The meeting has noticed the end while no voice is ready, so the announcement has to be kept
    // until the reconnect.
    ASSERT_TRUE(waitUntil([&] { return !session.agentWorking(); }));

    live->start();
    ASSERT_TRUE(server.waitForConnection(2));
    ASSERT_TRUE(server.waitFor("clientContent"));
    EXPECT_EQ(session.phase().kind, Kind::live);
    // The kept completion is the one turn on the second connection.
    EXPECT_EQ(turns(),
        QStringList {QStringLiteral("The chat agent finished. Briefly summarize this reply in the user's language. "
                                    "Reply data:\nWork thread Login check:\nAll green")})
        << "no second greeting";
}

TEST_F(MeetVoiceWiring, ReadinessAfterLeavingChangesNothing)
{
    // Set before the connection is made, so the server holds back its answer to the setup and the
    // meeting is left before it was ever ready.
    server.completeSetup = false;
    MeetSession& session = talking();
    session.leave();
    ASSERT_EQ(session.phase().kind, Kind::ended);
    // The late confirmation arrives after leaving. It must neither revive the meeting nor cause a
    // greeting, and the notice from leaving stays.
    server.send({{"setupComplete", Json::object()}});
    ASSERT_TRUE(server.waitForClose());
    EXPECT_EQ(session.phase().kind, Kind::ended);
    EXPECT_FALSE(session.agentReady());
    EXPECT_TRUE(turns().isEmpty());
    EXPECT_EQ(session.voiceNotice(), QStringLiteral("Meeting ended."));
}

TEST_F(MeetVoiceWiring, ToolCallsActOnTheMeetingAndTheProjectsBoard)
{
    MeetSession& session = liveMeeting();
    const QString added = call(QStringLiteral("task_add"), {{"title", "Write the release notes"}});
    ASSERT_EQ(session.addedTaskIDs().size(), 1);
    const QString id = session.addedTaskIDs()[0];
    EXPECT_EQ(added, QStringLiteral("Task ") + id + QStringLiteral(" added."));
    EXPECT_EQ(TaskStore::store(project).plan().task(id)->title, QStringLiteral("Write the release notes"));

    EXPECT_EQ(call(QStringLiteral("note_add"), {{"text", "Release on Friday"}}), QStringLiteral("Proposed."));
    ASSERT_EQ(session.suggestedNotes().size(), 1);
    EXPECT_EQ(session.suggestedNotes()[0].text, QStringLiteral("Release on Friday"));
    // A tool that does not exist still gets a response, so the service is not left waiting for
    // one.
    EXPECT_EQ(call(QStringLiteral("make_coffee"), Json::object()), QStringLiteral("Unknown tool."));
    EXPECT_EQ(call(QStringLiteral("meeting_status"), Json::object()), session.meetingStatus());
}

TEST_F(MeetVoiceWiring, FinishedRowsAreKeptOnceAndAllOfThem)
{
    MeetSession& session = liveMeeting();
    // Pieces of one speaker join into a single open row: "Hello, " and the next piece read as one
    // sentence in the caption.
    transcribe("outputTranscription", QStringLiteral("Hello, "));
    transcribe("outputTranscription", QStringLiteral("where shall we start?"));
    ASSERT_TRUE(waitUntil([&] { return session.caption() == QStringLiteral("Hello, where shall we start?"); }));
    transcribe("inputTranscription", QStringLiteral("The release"));
    ASSERT_TRUE(waitUntil([&] { return session.latestUserText() == QStringLiteral("The release"); }));
    EXPECT_TRUE(session.transcript().isEmpty()) << "unfinished rows stay out";

    // The end of the turn finishes the open rows of both speakers. The person's row comes first
    // although the model's text began to arrive earlier.
    server.send({{"serverContent", {{"turnComplete", true}}}});
    ASSERT_TRUE(waitUntil([&] { return session.transcript().size() == 2; }));
    EXPECT_EQ(session.transcript()[0].speaker, QStringLiteral("You"));
    EXPECT_EQ(session.transcript()[0].text, QStringLiteral("The release"));
    EXPECT_EQ(session.transcript()[1].speaker, QStringLiteral("Gemini"));
    EXPECT_EQ(session.transcript()[1].text, QStringLiteral("Hello, where shall we start?"));
    EXPECT_TRUE(session.transcript()[1].finished);

    // Two rows are there already, so 250 more make 252. The client keeps 200, so the meeting has
    // to copy each row as it finishes; reading the client's list at the end would lose the early
    // ones.
    for (int line = 0; line < 250; ++line)
        transcribe("inputTranscription", QStringLiteral("line %1").arg(line), true);
    ASSERT_TRUE(waitUntil([&] { return session.transcript().size() == 252; }));
    EXPECT_EQ(live->session().rows().size(), 200u);
    EXPECT_EQ(session.transcript()[2].text, QStringLiteral("line 0"));
    EXPECT_EQ(session.transcript().back().text, QStringLiteral("line 249"));

    const std::optional<MeetingRecord> record = session.leave();
    ASSERT_TRUE(record);
    QFile saved(record->transcriptPath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("line 0")));
    EXPECT_TRUE(text.contains(QStringLiteral("line 249")));
}

TEST_F(MeetVoiceWiring, AFinishedRowReportedTwiceIsKeptOnce)
{
    MeetSession& session = make();
    FakeVoice& voice = started(session);
    // The same row, with the same id, is reported twice and kept once. The third row is unfinished
    // and stays out of the transcript.
    const MeetTranscriptRow row {QUuid::createUuid(), QStringLiteral("You"), QStringLiteral("Hi"), true};
    voice.onRow(row);
    voice.onRow(row);
    voice.onRow({QUuid::createUuid(), QStringLiteral("Gemini"), QStringLiteral("Hel"), false});
    EXPECT_EQ(session.transcript(), QList<MeetTranscriptRow> {row});
}

TEST_F(MeetVoiceWiring, ThePersonSpeakingAgainLetsAnotherAgentsUseOfferTheBrowser)
{
    MeetSession& session = liveMeeting();
    const BrowserBridge::ProjectUse use {project.id, QUuid::createUuid(), QStringLiteral("click")};
    // After a refusal, another agent's use of the browser brings up no new offer until the person
    // has spoken again.
    session.declineShare();
    transcribe("outputTranscription", QStringLiteral("Shall I share?"), true);
    ASSERT_TRUE(waitUntil([&] { return session.transcript().size() == 1; }));
    session.browserUsed(use);
    EXPECT_FALSE(session.shareOffered()) << "the model's row";
    // A finished row of the person lifts the refusal; the same use that was ignored a moment ago
    // now leads to an offer.
    transcribe("inputTranscription", QStringLiteral("Go on"), true);
    ASSERT_TRUE(waitUntil([&] { return session.transcript().size() == 2; }));
    session.browserUsed(use);
    EXPECT_TRUE(session.shareOffered());
}

TEST_F(MeetVoiceWiring, AMicrophoneOffInTheLobbySendsNoAudioUntilItIsOn)
{
    MeetSession& session = liveMeeting(false);
    EXPECT_TRUE(live->micMuted());
    // Capture runs even while muted, so the chunk below does reach the client and is dropped
    // there.
    ASSERT_TRUE(audio->capturing());
    // The two chunks are filled with different bytes, so the data received later shows which one
    // was sent.
    audio->speak(QByteArray(320, '\1'));
    // A round trip after the chunk: it was taken and dropped before the answer came.
    call(QStringLiteral("meeting_status"), Json::object());
    EXPECT_TRUE(server.last().with("realtimeInput").empty());

    session.setMicOn(true);
    EXPECT_FALSE(live->micMuted());
    audio->speak(QByteArray(320, '\2'));
    ASSERT_TRUE(server.waitFor("realtimeInput"));
    const std::vector<Json> chunks = server.last().with("realtimeInput");
    // Exactly one chunk: what was spoken while muted was dropped, not held back and sent once the
    // microphone came on.
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0]["realtimeInput"]["audio"]["data"], QByteArray(320, '\2').toBase64().toStdString());
}
