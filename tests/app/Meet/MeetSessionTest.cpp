// A meeting's lifecycle, notes, switches, pointer and presence over a fake
// voice client and a board in a temporary project.
#include "app/Meet/MeetPresence.h"
#include "tests/app/Meet/MeetFixture.h"

#include <QFile>
#include <QSignalSpy>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using Kind = MeetSession::Phase::Kind;

// The tests drive a session by hand through MeetFixture: now is the time the session sees, briefs
// holds the requests for a brief until deliverBriefs() answers them, and voices lists the clients
// made so far.
class MeetSessionTest : public MeetFixture {};

// The ref and the target are the same in all marks, so two marks from here differ only by project
// and text.
BrowserPointer::Mark mark(const std::optional<QUuid>& projectID, const QString& text)
{
    BrowserPointer::Mark mark;
    mark.projectID = projectID;
    mark.ref = QStringLiteral("e3");
    mark.text = text;
    mark.target = QStringLiteral("button");
    return mark;
}

} // namespace

TEST_F(MeetSessionTest, StartingTwiceStartsOnce)
{
    MeetSession& session = make();
    QSignalSpy pointerChanges(&session, &MeetSession::pointerChanged);
    session.start();
    const QDateTime first = now;
    // With the clock moved by 90 seconds, a second start that took the time again would show in
    // startedAt().
    now = now.addSecs(90);
    // The task is added between the two starts. A baseline taken again by the second would already
    // hold it, and addedTaskIDs() would be empty.
    const QString added = *answeredStore(project).addTaskAnywhere(QStringLiteral("During the meeting"));
    session.start();

    EXPECT_EQ(session.phase().kind, Kind::connecting);
    EXPECT_EQ(session.startedAt(), first);
    EXPECT_EQ(briefs.size(), 1u);
    EXPECT_EQ(session.addedTaskIDs(), QStringList {added}) << "the board's baseline was taken once, before the task";
    BrowserPointer::shared().set(mark(project.id, QStringLiteral("Sign in")));
    EXPECT_EQ(pointerChanges.size(), 1) << "one pointer subscription";
}

TEST_F(MeetSessionTest, LeavingASessionNeverStartedSavesAnEmptyMeeting)
{
    MeetSession& session = make();
    // With no start there is no start time to measure from, so the record takes the present moment
    // and a duration of 0. Neither a brief nor a voice client is asked for, yet the notes file is
    // written.
    const std::optional<MeetingRecord> record = session.leave();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->duration, 0);
    EXPECT_EQ(record->startedAt, now);
    EXPECT_TRUE(QFile::exists(record->notesPath));
    EXPECT_TRUE(voices.empty());
    EXPECT_TRUE(briefs.empty());
    EXPECT_EQ(session.phase(), (MeetSession::Phase {Kind::ended, record}));
}

TEST_F(MeetSessionTest, ALeaveDuringTheLeaveGetsNoneAndALaterOneTheSameRecord)
{
    // The first round can save. In the second the meetings folder lies below a plain file, so it
    // cannot be made and the leave ends without a record.
    for (const bool saves : {true, false}) {
        if (!saves)
            meetings.root = dir.path() + QStringLiteral("/notes-file/meetings");
        QFile blocker(dir.path() + QStringLiteral("/notes-file"));
        if (!saves) {
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            blocker.close();
        }
        MeetSession& session = make();
        session.start();
        std::vector<std::optional<MeetingRecord>> inner;
        // leave() announces the ending phase while it is still running, so this handler calls
        // leave() again from inside the first call. The inner call must return nothing and must
        // not announce the phase again, or the handler would call itself without end.
        QObject::connect(&session, &MeetSession::phaseChanged, &session, [&] {
            if (session.phase().kind == Kind::ending)
                inner.push_back(session.leave());
        });
        const std::optional<MeetingRecord> first = session.leave();
        ASSERT_EQ(inner.size(), 1u);
        EXPECT_FALSE(inner[0]);
        EXPECT_EQ(first.has_value(), saves);
        // A later leave gives back the first outcome, including the empty one when the save
        // failed. It does not try to save again.
        EXPECT_EQ(session.leave(), first);
        EXPECT_EQ(session.phase(), (MeetSession::Phase {Kind::ended, first}));
    }
}

TEST_F(MeetSessionTest, ABriefThatArrivesAfterLeavingMakesNoVoice)
{
    MeetSession& left = make();
    left.start();
    left.leave();
    // The second session is the control. Once it has a voice, the delivery has taken effect, so
    // the missing voice of the session that was left is a result and not merely an early look.
    MeetSession& control = make();
    control.start();
    deliverBriefs();
    ASSERT_TRUE(waitUntil([&] { return control.voice(); }));
    EXPECT_EQ(left.voice(), nullptr);
    EXPECT_EQ(voices.size(), 1u);
    EXPECT_EQ(control.liveBrief(), QStringLiteral("## Brief"));
    EXPECT_EQ(left.liveBrief(), QString());
}

TEST_F(MeetSessionTest, WithoutAKeyTheMeetingStaysConnectingAndStillSaves)
{
    MeetSession& session = make();
    FakeVoice& voice = started(session);
    EXPECT_EQ(voice.starts, 1);
    // The notice is set by hand on the fake client, which never becomes ready. That is what keeps
    // the phase at connecting.
    voice.setNotice(QStringLiteral("Add your Gemini API key in Settings → Voice."));
    EXPECT_EQ(session.voiceNotice(), QStringLiteral("Add your Gemini API key in Settings → Voice."));
    EXPECT_EQ(session.phase().kind, Kind::connecting);

    const std::optional<MeetingRecord> record = session.leave();
    ASSERT_TRUE(record);
    EXPECT_TRUE(QFile::exists(record->notesPath));
    // Leaving stops the client with a reason, and that reason then replaces the earlier notice
    // about the key.
    EXPECT_EQ(voice.stops, QStringList {QStringLiteral("Meeting ended.")});
    EXPECT_EQ(session.voiceNotice(), QStringLiteral("Meeting ended."));
}

TEST_F(MeetSessionTest, TheFirstReadinessMakesTheMeetingLiveAndGreetsOnce)
{
    MeetSession& session = make();
    FakeVoice& voice = started(session);
    voice.setReady(true);
    EXPECT_TRUE(session.agentReady());
    // agentReady() follows the client at once, while the phase may turn live a little later, so
    // only the phase is waited for.
    ASSERT_TRUE(waitUntil([&] { return session.phase().kind == Kind::live; }));
    // Losing and regaining readiness stands for a link that dropped and came back. The greeting
    // belongs to the meeting and not to the link, so it must not be said again.
    voice.setReady(false);
    voice.setReady(true);
    // The spy is made after the readiness changes and so counts only the next notice. Two signals
    // would mean that the second readiness had connected the session to its client again.
    QSignalSpy notices(&session, &MeetSession::voiceNoticeChanged);
    voice.setNotice(QStringLiteral("back"));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(voice.said.size(), 1);
    EXPECT_TRUE(voice.said.value(0).startsWith(QStringLiteral("The meeting has started.")));
}

TEST_F(MeetSessionTest, TheVoiceLinkConnectsEndsAndReconnectsTheSameClientWhileTheMeetingGoesOn)
{
    MeetSession& session = make();
    EXPECT_EQ(session.voiceLink(), MeetSession::VoiceLink::connecting);
    FakeVoice& voice = started(session);
    EXPECT_EQ(session.voiceLink(), MeetSession::VoiceLink::connecting);
    // Reconnecting acts only on a client that has stopped. Here it is still connecting, so the
    // count of starts stays at 1.
    session.reconnect();
    EXPECT_EQ(voice.starts, 1) << "a client still connecting is left alone";

    // A stopped client changes the link and the notice but not the phase: the meeting goes on
    // without a voice.
    voice.stop(QStringLiteral("Voice connection ended."));
    EXPECT_EQ(session.voiceLink(), MeetSession::VoiceLink::notConnected);
    EXPECT_EQ(session.voiceNotice(), QStringLiteral("Voice connection ended."));
    EXPECT_EQ(session.phase().kind, Kind::connecting);
    session.setNotes(QStringLiteral("Kept"));
    const std::optional<QDateTime> started = session.startedAt();

    session.reconnect();
    // The link reads connecting as soon as reconnect() returns, although the client's second start
    // comes later and has to be waited for.
    EXPECT_EQ(session.voiceLink(), MeetSession::VoiceLink::connecting) << "said before the start";
    ASSERT_TRUE(waitUntil([&] { return voice.starts == 2; }));
    EXPECT_EQ(voices.size(), 1u) << "the same client starts again";
    EXPECT_EQ(session.voiceLink(), MeetSession::VoiceLink::connecting);
    // Starting the client is not enough to set the link's time; it stays empty until the client is
    // ready.
    EXPECT_EQ(session.linkedAt(), std::nullopt);
    voice.setReady(true);
    EXPECT_EQ(session.voiceLink(), MeetSession::VoiceLink::ready);
    EXPECT_EQ(session.linkedAt(), std::optional(now)) << "the call's time starts with the link";
    ASSERT_TRUE(waitUntil([&] { return session.phase().kind == Kind::live; }));
    // Notes and start time were taken before the reconnect and must come through it unchanged,
    // since it is the same meeting.
    EXPECT_EQ(session.notes(), QStringLiteral("Kept"));
    EXPECT_EQ(session.startedAt(), started);

    session.leave();
    session.reconnect();
    EXPECT_EQ(voice.starts, 2) << "an ended meeting does not reconnect";
}

TEST_F(MeetSessionTest, AMeetingsFolderThatCannotBeMadeEndsWithNoRecord)
{
    // A plain file stands where a parent folder is needed, so creating the meetings folder below
    // it fails.
    QFile blocker(dir.path() + QStringLiteral("/taken"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    meetings.root = blocker.fileName() + QStringLiteral("/meetings");
    MeetSession& session = make();
    session.start();
    EXPECT_FALSE(session.leave());
    EXPECT_TRUE(session.voiceNotice().startsWith(QStringLiteral("Could not save the meeting notes: ")))
        << session.voiceNotice().toStdString();
    // The text must be longer than its fixed beginning, which shows that a reason follows it. The
    // reason itself depends on the system and is not compared.
    EXPECT_GT(session.voiceNotice().size(), QStringLiteral("Could not save the meeting notes: ").size());
    EXPECT_EQ(session.phase(), (MeetSession::Phase {Kind::ended, std::nullopt}));
}

TEST_F(MeetSessionTest, TheTitleIsTrimmedOrTheDaysDefault)
{
    // A title of nothing but spaces or line breaks is empty once trimmed, and so gets the same
    // default as no title at all.
    const struct {
        std::optional<QString> given;
        QString title;
    } cases[] = {
        {std::nullopt, QStringLiteral("Mar 4 meeting")},
        {QStringLiteral("   "), QStringLiteral("Mar 4 meeting")},
        {QStringLiteral(" \n"), QStringLiteral("Mar 4 meeting")},
        {QStringLiteral("  Sprint review "), QStringLiteral("Sprint review")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(make(c.given).title(), c.title) << c.given.value_or("(none)").toStdString();
    // The default is built from the date passed in, so this case does not depend on the fixture's
    // clock.
    EXPECT_EQ(MeetSession::defaultTitle(QDateTime(QDate(2026, 12, 25), QTime(12, 0))), QStringLiteral("Dec 25 meeting"));
}

TEST_F(MeetSessionTest, ANoteIsProposedOnceForTheWholeMeeting)
{
    MeetSession& session = make();
    // The text is trimmed before it is compared and kept, so the second proposal is a duplicate of
    // the first. The third is empty after trimming and is ignored. Three calls leave one
    // suggestion.
    session.proposeNote(QStringLiteral("  Ship the beta \n"), QStringLiteral("voice"));
    session.proposeNote(QStringLiteral("Ship the beta"), QStringLiteral("voice"));
    session.proposeNote(QStringLiteral("   "), QStringLiteral("voice"));
    ASSERT_EQ(session.suggestedNotes().size(), 1);
    EXPECT_EQ(session.suggestedNotes()[0].text, QStringLiteral("Ship the beta"));
    EXPECT_EQ(session.suggestedNotes()[0].source, QStringLiteral("voice"));

    // Accepting takes the note off the list but its text is remembered, so proposing it again adds
    // nothing.
    session.acceptNote(session.suggestedNotes()[0].id);
    session.proposeNote(QStringLiteral("Ship the beta"), QStringLiteral("voice"));
    EXPECT_TRUE(session.suggestedNotes().isEmpty()) << "accepted";

    session.proposeNote(QStringLiteral("Drop it"), QStringLiteral("voice"));
    // Clearing the list is how suggestions are dropped. What was proposed before is remembered
    // apart from the list, so the dropped note does not return.
    session.setSuggestedNotes({});
    session.proposeNote(QStringLiteral("Drop it"), QStringLiteral("voice"));
    EXPECT_TRUE(session.suggestedNotes().isEmpty()) << "dropped";

    // The comparison is exact about case: a small first letter makes this a new note, even though
    // "Ship the beta" was accepted.
    session.proposeNote(QStringLiteral("ship the beta"), QStringLiteral("voice"));
    ASSERT_EQ(session.suggestedNotes().size(), 1);
    EXPECT_EQ(session.suggestedNotes()[0].text, QStringLiteral("ship the beta"));
}

TEST_F(MeetSessionTest, AnAcceptedNoteIsAppendedOnItsOwnLine)
{
    // A line break is put in only when the notes have text that does not already end with one.
    // Empty notes get no blank first line, and "A\n" gets no second break.
    const struct {
        QString notes;
        QString after;
    } cases[] = {
        {QString(), QStringLiteral("B")},
        {QStringLiteral("A"), QStringLiteral("A\nB")},
        {QStringLiteral("A\n"), QStringLiteral("A\nB")},
    };
    for (const auto& c : cases) {
        MeetSession& session = make();
        session.setNotes(c.notes);
        session.proposeNote(QStringLiteral("B"), QStringLiteral("voice"));
        session.acceptNote(session.suggestedNotes()[0].id);
        EXPECT_EQ(session.notes(), c.after) << c.notes.toStdString();
        EXPECT_TRUE(session.suggestedNotes().isEmpty());
    }
    MeetSession& session = make();
    session.proposeNote(QStringLiteral("B"), QStringLiteral("voice"));
    QSignalSpy notes(&session, &MeetSession::notesChanged);
    // An id that matches no suggestion changes nothing: the notes are not signalled and the
    // suggestion stays.
    session.acceptNote(QUuid::createUuid());
    EXPECT_EQ(notes.size(), 0);
    EXPECT_EQ(session.suggestedNotes().size(), 1);
}

TEST_F(MeetSessionTest, TheMicrophoneTurnedOffBeforeTheClientMakesItMuted)
{
    // The second argument is the microphone's first state. It is turned off while no client
    // exists, so the session has to keep the setting and apply it when it makes one. Afterwards a
    // change reaches the client directly.
    MeetSession& session = make(std::nullopt, true);
    session.setMicOn(false);
    FakeVoice& voice = started(session);
    EXPECT_TRUE(voice.muted);
    session.setMicOn(true);
    EXPECT_FALSE(voice.muted);
    EXPECT_TRUE(make(std::nullopt, false).micOn() == false);
}

TEST_F(MeetSessionTest, ThePointerFollowsOnlyThisProjectsMarks)
{
    MeetSession& session = make();
    session.start();
    const BrowserPointer::Mark own = mark(project.id, QStringLiteral("Sign in"));
    // A foreign mark is tried twice: before the session has a mark, where it must not be taken,
    // and after, where it must not clear the session's own.
    BrowserPointer::shared().set(mark(QUuid::createUuid(), QStringLiteral("Elsewhere")));
    EXPECT_FALSE(session.pointer());
    BrowserPointer::shared().set(own);
    EXPECT_EQ(session.pointer(), own);
    BrowserPointer::shared().set(mark(QUuid::createUuid(), QStringLiteral("Elsewhere")));
    EXPECT_EQ(session.pointer(), own) << "another project's mark leaves it";
    // A mark with no project belongs to all of them, so it replaces the session's own mark.
    const BrowserPointer::Mark appWide = mark(std::nullopt, QStringLiteral("App-wide"));
    BrowserPointer::shared().set(appWide);
    EXPECT_EQ(session.pointer(), appWide);
    // Clearing the shared pointer clears the session's too; only marks naming another project are
    // ignored.
    BrowserPointer::shared().set(std::nullopt);
    EXPECT_FALSE(session.pointer());
}

TEST_F(MeetSessionTest, TheLiveMarkGoesOnlyWithTheLeaveOfTheRegisteredSession)
{
    MeetPresence& presence = MeetPresence::shared();
    // Both sessions belong to the same project, so the second enterLive() takes over the project's
    // single entry. A late leave by the first must not remove it, or the running meeting would no
    // longer show as live.
    MeetSession& old = make();
    MeetSession& newer = make();
    presence.enterLive(old);
    EXPECT_TRUE(presence.live().contains(project.id));
    presence.enterLive(newer);
    presence.leaveLive(old);
    EXPECT_TRUE(presence.isLive(project.id)) << "a newer session replaced the old one";
    presence.leaveLive(newer);
    EXPECT_FALSE(presence.isLive(project.id));
    EXPECT_FALSE(presence.live().contains(project.id));
}
