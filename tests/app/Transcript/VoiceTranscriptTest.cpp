// What a chat's voice conversation said aloud, shown under the chat's
// transcript, and the chat view taking the place of the placeholder once
// a line was spoken.

#include "tests/app/Transcript/TranscriptFixture.h"

#include "app/Harness/Chat/LiveVoiceChat.h"
#include "app/Views/Transcript/LiveVoiceChatContent.h"
#include "app/Views/Transcript/LiveVoiceTranscriptView.h"
#include "app/Views/Transcript/TranscriptParts.h"
#include "app/Voice/LiveVoiceSession.h"
#include "tests/support/FakeVoiceAudio.h"
#include "tests/support/GeminiLiveStandIn.h"
#include "tests/support/WidgetPicture.h"

#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class VoiceTranscript : public TranscriptFixture {
protected:
    void SetUp() override
    {
        TranscriptFixture::SetUp();
        // connection() returns a reference to shared state, so the old value is kept here and must
        // be put back in TearDown, or later tests would talk to a server that is gone.
        saved = LiveVoiceChat::connection();
        LiveVoiceChat::connection() = {[] { return std::optional<QString>(QStringLiteral("AIza-view-key")); },
                                       [] { return std::make_shared<FakeVoiceAudio>(); }, server.url()};
    }
    void TearDown() override
    {
        TranscriptFixture::TearDown();
        LiveVoiceChat::connection() = saved;
    }

    // The chat's voice session, connected to the stand-in and ready.
    LiveVoiceSession& talking(HarnessSession& chat)
    {
        LiveVoiceSession& voice = LiveVoiceChat::voice(chat);
        voice.start();
        // start() only begins connecting. The check is an EXPECT because an ASSERT can't be used
        // in a function that returns a value.
        EXPECT_TRUE(waitUntil([&] { return voice.ready(); }));
        return voice;
    }

    // The service transcribes `json` (a serverContent object) and the session has taken it.
    void transcribe(LiveVoiceSession& voice, const Json& content)
    {
        // The spy has to exist before the message is sent, or a quick answer could be missed. The
        // wait ends at the first change of the rows, so a message that changes none would fail
        // here.
        QSignalSpy rows(&voice, &LiveVoiceSession::rowsChanged);
        server.send({{"serverContent", content}});
        ASSERT_TRUE(waitUntil([&] { return rows.count() > 0; }));
    }

    static QStringList accessibleLines(QWidget& view)
    {
        // Joins the text and the accessible name of every line, so one comparison covers what is
        // seen and what a screen reader gets. Visibility is asked relative to the given widget,
        // which leaves out lines hidden inside it.
        QStringList out;
        for (auto* transcript : view.findChildren<LiveVoiceTranscriptView*>())
            for (SelectableText* line : transcript->lines())
                if (line->isVisibleTo(&view))
                    out << line->text() + QStringLiteral(" | ") + line->accessibleName();
        return out;
    }

    LiveVoiceChat::Connection saved;
    GeminiLiveStandIn server;
};

} // namespace

TEST_F(VoiceTranscript, ASpokenLineShowsUnderTheTranscriptAndIsAnnouncedAsVoice)
{
    HarnessSession& session = make();
    session.setItems({HarnessItem(QStringLiteral("u1"), HarnessItem::Kind::user, QStringLiteral("Fix the login")),
                      assistant(QStringLiteral("a1"), QStringLiteral("The login works again."))});
    LiveVoiceSession& voice = talking(session);
    HarnessChatView& view = chat(session);
    // A connected session alone adds no row; the voice row comes with the first spoken line.
    EXPECT_FALSE(view.rowKeys().contains(HarnessChatView::voiceTranscriptKey));

    transcribe(voice, {{"outputTranscription", {{"text", "Hello"}}}});
    // transcribe() waits for the session, not for the view, so the view gets time to catch up
    // before its rows are read.
    settle(view);
    const QStringList keys = view.rowKeys();
    ASSERT_TRUE(keys.contains(HarnessChatView::voiceTranscriptKey));
    // Under the chat's own rows.
    EXPECT_GT(keys.indexOf(HarnessChatView::voiceTranscriptKey), keys.indexOf(QStringLiteral("a1")));
    EXPECT_EQ(accessibleLines(view), QStringList {"Gemini: Hello | Voice transcript. Gemini: Hello"});
    EXPECT_TRUE(view.rowRect(HarnessChatView::voiceTranscriptKey).height() > 0);
    voice.stop(QString());
}

TEST_F(VoiceTranscript, TheRevisionFollowsTheTextNotTheFinishedFlag)
{
    HarnessSession& session = make();
    LiveVoiceSession& voice = talking(session);
    LiveVoiceTranscriptView transcript(voice);
    // Zero stands for a transcript without lines. "Hel" and then "Hello" each give a new revision,
    // while the end of the turn changes the flag but not the text and keeps the number.
    EXPECT_EQ(transcript.revision(), 0);
    transcribe(voice, {{"outputTranscription", {{"text", "Hel"}}}});
    const int first = transcript.revision();
    EXPECT_NE(first, 0);
    transcribe(voice, {{"outputTranscription", {{"text", "lo"}}}});
    const int grown = transcript.revision();
    EXPECT_NE(grown, first);
    transcribe(voice, {{"turnComplete", true}});
    // Makes sure the flag really changed; without that, an equal revision would prove nothing.
    ASSERT_TRUE(voice.rows().back().finished);
    EXPECT_EQ(transcript.revision(), grown);
    voice.stop(QString());
}

TEST_F(VoiceTranscript, AnEmptyChatShowsItsPlaceholderUntilALineIsSpoken)
{
    HarnessSession& session = make();
    LiveVoiceSession& voice = talking(session);
    auto* empty = new QLabel(QStringLiteral("Ask the agent"));
    LiveVoiceChatContent content(session, voice, TintColor::blue, 12, empty);
    content.resize(600, 400);
    content.show();
    QApplication::processEvents();
    EXPECT_TRUE(empty->isVisible());
    // The chat view isn't built in advance: the pointer stays null until something has been said.
    EXPECT_EQ(content.chatView(), nullptr);

    // An input transcription is the user's speech and is labelled "You", where an output
    // transcription is labelled "Gemini". The chat view is there as soon as the session has
    // reported the row.
    transcribe(voice, {{"inputTranscription", {{"text", "Fix the login"}}}});
    ASSERT_TRUE(content.chatView());
    EXPECT_TRUE(content.chatView()->isVisible());
    EXPECT_FALSE(empty->isVisible());
    settle(*content.chatView());
    EXPECT_EQ(accessibleLines(content), QStringList {"You: Fix the login | Voice transcript. You: Fix the login"});
    voice.stop(QString());
}

TEST_F(VoiceTranscript, PictureOfAChatWithSpokenLines)
{
    HarnessSession& session = make();
    session.setItems({HarnessItem(QStringLiteral("u1"), HarnessItem::Kind::user,
                                  QStringLiteral("The login form rejects valid passwords. Can you fix it?")),
                      assistant(QStringLiteral("a1"),
                                QStringLiteral("The password check compared the hash with the raw input. "
                                               "It now hashes the input first, and the login tests pass."))});
    LiveVoiceSession& voice = talking(session);
    transcribe(voice, {{"inputTranscription", {{"text", "Is the login fixed?"}}}});
    transcribe(voice, {{"outputTranscription", {{"text", "Yes. The agent fixed the password check; the tests pass."}}}});
    // Ends the turn without adding a line, so the two transcriptions above still make the two
    // lines counted below.
    transcribe(voice, {{"turnComplete", true}});

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    // The layout makes the view a child of the window, which deletes it at the end of the test.
    auto* view = new HarnessChatView(session, TintColor::blue, 12);
    column->addWidget(view);
    window.resize(720, 420);
    window.show();
    settle(*view);
    ASSERT_EQ(accessibleLines(window).size(), 2);
    saveWidgetPictures(window, QStringLiteral("transcript-voice"));
    voice.stop(QString());
}
