// A pinned web app in the built program: its home has one app pinned to the
// rail, whose page a loopback server serves. Clicking the app's rail button
// shows its name, its reload button and its loaded page. Pictured light and,
// after a restart, dark. Its side chat, run in the selected project's folder,
// never becomes one of that project's sessions.

#include "tests/app/EndToEnd/EndToEndFixture.h"
#include "tests/app/Web/PageServer.h"
#include "core/Sessions/EngineSessionDiscovery.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Upper-case text of the id. The rail button's note key, the "section" note and the appSection
// setting are all built from this one string, so they can't drift apart.
const QString teamMailID = QStringLiteral("0C6F2B3A-7E41-4D8B-A5C2-93F1E0D4B7A6");

class PinnedAppEndToEnd : public test::EndToEndFixture {
protected:
    void SetUp() override
    {
        EndToEndFixture::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the
        // server would still be started for a skipped test.
        if (IsSkipped())
            return;
        // The page's title differs from the name the app is seeded with, so a note holding "(2)
        // Team Mail" can only come from the loaded page.
        pages.pages.insert(QStringLiteral("/mail"),
            "<title>(2) Team Mail</title><body style='font: 15px sans-serif; margin: 0; color: #222'>"
            "<div style='background: #1f6feb; color: white; padding: 14px 24px; font-size: 18px'>Team Mail</div>"
            "<div style='padding: 18px 24px'><h2 style='margin-top: 0'>Inbox</h2>"
            "<p><b>Design review</b> &mdash; Notes from Tuesday's review are in the shared folder.</p>"
            "<p><b>Release 4.2</b> &mdash; The build passed; tagging this afternoon.</p>"
            "<p style='color: #777'>Lunch on Friday &mdash; Who is in?</p></div></body>");
        ASSERT_TRUE(pages.listen());
    }

    ::testing::AssertionResult shows(const QString& key, const QString& value)
    {
        // The whole value must match, not a part of it. On a timeout the note is read again for
        // the message, so the value printed may be newer than the last one compared.
        if (test::waitUntil([&] { return note(key) == value; }, 30000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << key.toStdString() << " is \"" << note(key).toStdString()
                                             << "\"; notes:\n" << contextLog().toStdString();
    }

    void openTheApp(const QString& appearance)
    {
        const QString railButton = QStringLiteral("control.rail.app:") + teamMailID;
        // A place is noted as numbers with commas between them, so a comma in the note means the
        // button has been laid out and can be clicked.
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.hideSidebar"),
            [&] { return note(railButton).contains(u','); }))
            << contextLog().toStdString();
        ASSERT_TRUE(clickPlaceUntil(railButton, [&] { return note(QStringLiteral("section")) == QStringLiteral("app:") + teamMailID; }))
            << contextLog().toStdString();
        ASSERT_TRUE(shows(QStringLiteral("pinnedApp"), QStringLiteral("Team Mail | (2) Team Mail")));
        // The first web page shown made the window anew: the picture's resize goes to the new one.
        focusWindow();
        EXPECT_TRUE(test::waitUntil([&] { return note(QStringLiteral("control.pinnedReload")).contains(u','); }, 20000))
            << contextLog().toStdString();
        // Holds for each launch only because the test empties the server's record before starting
        // the program again; otherwise the second run would count 2.
        EXPECT_EQ(pages.requestsFor(QStringLiteral("/mail")), 1) << "the page loaded at launch is the one shown";
        ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(QStringLiteral("end-to-end-pinned-app-") + appearance, QSize(1300, 820)));
    }

    // The fake engine keeps each conversation's transcript where the real one does.
    void keepTranscripts()
    {
        // ReadWrite keeps the old content, so the scenario already written is read and only this
        // one flag in it changes.
        QFile file(home.filePath(QStringLiteral("scenario.json")));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        Json scenario = Json::parse(file.readAll().toStdString());
        scenario["claude"]["transcript"] = true;
        // Cuts the old text and, as reading left the position at the end, moves it back to 0.
        // Without this the new JSON would follow the old and the file would no longer parse.
        file.resize(0);
        file.write(QByteArray::fromStdString(scenario.dump()));
    }

    void askTheSideChat(const QString& text)
    {
        // The condition is true at once, so nothing here confirms the typing. The proof is the
        // note awaited below, which must hold the exact question, " | " and the fake reply.
        ASSERT_TRUE(typeIntoPlaceUntil(QStringLiteral("place.panelChat.pane"), text, [] { return true; }));
        keys(QStringLiteral("Return"));
        ASSERT_TRUE(shows(QStringLiteral("panelChat pane"), text + QStringLiteral(" | ") + QLatin1String(test::fakeReply)));
    }

    // Lives as long as one test's fixture object, so it keeps serving the same address across a
    // restart of the program, while the next test gets a fresh one.
    test::PageServer pages;
};

} // namespace

TEST_F(PinnedAppEndToEnd, TheRailButtonShowsTheAppsLoadedPage)
{
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(seedPinnedApp(teamMailID, QStringLiteral("Team Mail"), pages.address(QStringLiteral("/mail"))));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(openTheApp(QStringLiteral("light")));

    // SIGKILL leaves the program no chance to save on exit, so the next start finds just what was
    // written while it ran. Waiting for its end keeps the two runs from overlapping.
    program->sendSignal(SIGKILL);
    ASSERT_TRUE(program->waitForFinished(20000));
    program.reset();
    pages.seen.clear();
    ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", "dark"));
    // Starts the second run outside the app, so that the section becoming "app:" plus the id is
    // the work of the rail click.
    ASSERT_NO_FATAL_FAILURE(setDefault("appSection", "work"));
    // Notes left from the first run, such as "Team Mail | (2) Team Mail", would satisfy the waits
    // before the new program had shown anything.
    QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(openTheApp(QStringLiteral("dark")));
}

// Two conversations in the side chat, one before and one after its "Start a
// new conversation", both kept by the engine in the selected project's folder:
// after a restart the project's header shows its own last session and its
// session index holds neither side chat conversation.
TEST_F(PinnedAppEndToEnd, TheSideChatLeavesTheProjectsSessionsAloneAcrossARestart)
{
    const Project shop = seedProject(QStringLiteral("shop"));
    // The folder name comes from the program's own slug function, so the transcript written by
    // hand lies where session discovery looks for this project.
    const QString transcripts
        = home.filePath(QStringLiteral(".claude/projects/")) + EngineSessionDiscovery::claudeSlug(shop.path);
    const QString ownSession = QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    ASSERT_TRUE(QDir().mkpath(transcripts));
    QFile own(transcripts + QLatin1Char('/') + ownSession + QStringLiteral(".jsonl"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    // Two JSON lines: a user message tied to the project's folder, then a title. The header is
    // later expected to show the title, "Shop set-up", and not the message, "Set up the shop".
    own.write(QByteArray::fromStdString(Json {{"type", "user"}, {"sessionId", ownSession.toStdString()},
                                              {"cwd", shop.path.toStdString()}, {"timestamp", "2026-01-05T10:00:00.000Z"},
                                              {"message", {{"role", "user"}, {"content", "Set up the shop"}}}}
                                            .dump())
        + "\n" + R"({"type":"ai-title","aiTitle":"Shop set-up"})" + "\n");
    // Closing flushes the buffered lines to disk before the program starts.
    own.close();
    ASSERT_NO_FATAL_FAILURE(keepTranscripts());
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(seedPinnedApp(teamMailID, QStringLiteral("Team Mail"), pages.address(QStringLiteral("/mail"))));
    ASSERT_NO_FATAL_FAILURE(setDefault("appSection", ("app:" + teamMailID).toStdString()));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(shows(QStringLiteral("pinnedApp"), QStringLiteral("Team Mail | (2) Team Mail")));

    ASSERT_NO_FATAL_FAILURE(askTheSideChat(QStringLiteral("What is new?")));
    // Waits for the empty pane, since a question sent too early would join the first conversation
    // and leave one transcript instead of two.
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.panelChatNew.pane"),
        [&] { return note(QStringLiteral("panelChat pane")) == QLatin1String("empty"); }))
        << contextLog().toStdString();
    ASSERT_NO_FATAL_FAILURE(askTheSideChat(QStringLiteral("And since then?")));
    QStringList sideChats = QDir(transcripts).entryList({ QStringLiteral("*.jsonl") });
    sideChats.removeOne(ownSession + QStringLiteral(".jsonl"));
    ASSERT_EQ(sideChats.size(), 2) << "each side chat conversation has its transcript in the project's folder";
    // Drops ".jsonl", six characters, leaving the bare session id to search for.
    for (QString& name : sideChats)
        name.chop(6);
    // Killed once the chats' file holds the second conversation.
    ASSERT_TRUE(test::waitUntil([&] {
        QFile chats(home.filePath(QStringLiteral(".local/share/Mirovanti/agent-chats.json")));
        // A file that can't be opened yet reads as empty text, which matches no id, so the wait
        // goes on.
        const QString saved = chats.open(QIODevice::ReadOnly) ? QString::fromUtf8(chats.readAll()) : QString();
        // The listing doesn't tell which id is the second conversation, so either will do,
        // provided the first question's text is gone from the file.
        return std::any_of(sideChats.begin(), sideChats.end(),
            [&](const QString& id) { return saved.contains(QStringLiteral("\"sessionID\":\"") + id, Qt::CaseInsensitive); })
            && !saved.contains(QLatin1String("What is new?"));
    }));
    program->sendSignal(SIGKILL);
    ASSERT_TRUE(program->waitForFinished(20000));
    program.reset();

    ASSERT_NO_FATAL_FAILURE(setDefault("appSection", "work"));
    QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(shows(QStringLiteral("project"), QStringLiteral("shop")));
    EXPECT_TRUE(shows(QStringLiteral("sessionHeader"), QStringLiteral("Shop set-up")));
    const QString index = home.filePath(QStringLiteral(".local/share/Mirovanti/sessions/")) + uuidText(shop.id)
        + QStringLiteral("/index.json");
    // Declared outside the wait so that the text which ended it is the same text checked for the
    // side chats below.
    QString indexed;
    ASSERT_TRUE(test::waitUntil([&] {
        QFile file(index);
        indexed = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        // Finding the project's own session shows that the index has been filled. Without it, a
        // missing or empty index would pass the checks below.
        return indexed.contains(ownSession, Qt::CaseInsensitive);
    }, 60000)) << "the project's own session is indexed; notes:\n" << contextLog().toStdString();
    for (const QString& id : sideChats)
        EXPECT_FALSE(indexed.contains(id, Qt::CaseInsensitive)) << id.toStdString() << " is filed as the project's";
}
