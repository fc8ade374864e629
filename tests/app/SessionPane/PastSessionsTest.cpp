// The header's past sessions as a person uses them: the chip opens the list,
// a right click on a row offers its actions, and what they change shows in
// the header, the sidebar and, after a restart, everywhere again.
#include "tests/app/SessionPane/SessionPaneFixture.h"

#include "app/Models/AppSettings.h"
#include "app/Terminal/TerminalRegistry.h"
#include "app/Views/SessionPane/HarnessPaneHeader.h"
#include "app/Views/Sidebar/SidebarList.h"
#include "app/Views/Sidebar/SidebarView.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"
#include "core/Models/AppPaths.h"
#include "core/Sessions/SessionArchive.h"
#include "tests/support/VisibleAlert.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

namespace mirovanti::test {

// Adds a terminal registry, an optional sidebar and pointer-driven helpers to the session pane
// fixture. A test opens the pane, gets the picker from openSessions(), acts on a row through
// chooseFromRowMenu(), and then waits for the result in the header, the sidebar or the index file.
// The waits matter because many of these changes arrive through the event loop, not within the
// call that causes them.
class PastSessions : public SessionPaneFixture {
protected:
    void TearDown() override
    {
        // The sidebar was built from the terminal registry and the store, so it goes first; the
        // terminals end next, before the base fixture takes down what it set up.
        sidebar.reset();
        terminals.terminateEverything();
        SessionPaneFixture::TearDown();
    }

    // Asked for at each call, not kept in a field. Tests upsert through one call and flush through
    // the next, so they count on both reaching the same archive for the project.
    SessionArchive& archive() { return SessionArchive::store(projectID, projectPath()); }

    // The picker the session chip opens with a click.
    HarnessSessionPicker* openSessions(HarnessPaneView& view)
    {
        QTest::mouseClick(view.header()->sessionsButton(), Qt::LeftButton);
        // The picker is read from the header again after the wait, because one from an earlier
        // opening may already be deleted. Null means none became visible in time, so callers
        // assert on the result before using it.
        return waitUntil([&] { return view.header()->picker() && view.header()->picker()->isVisible(); })
            ? view.header()->picker()
            : nullptr;
    }

    // A right click on the row of the record, then a click on the menu's item of that title.
    static bool chooseFromRowMenu(HarnessSessionPicker& picker, const QString& id, const QString& item)
    {
        // Null when the list has no row for the id, which the caller then sees as false.
        QWidget* row = picker.row(id);
        if (!row)
            return false;
        QWidget* top = row->window();
        // The click below goes to the native window, so a point 40 across and 16 down in the row
        // has to be turned into the top-level widget's coordinates.
        const QPoint at = row->mapTo(top, QPoint(40, 16));
        QTest::mouseClick(top->windowHandle(), Qt::RightButton, {}, at);
        // Inside a popup the offscreen platform asks for no context menu of its own.
        QWidget* under = top->childAt(at);
        // childAt() gives the innermost widget at the point, perhaps a label within the row. Qt
        // passes an ignored context menu event on to the parents, so the row can still answer it.
        // The event needs both the position local to that widget and the global one.
        QContextMenuEvent request(QContextMenuEvent::Mouse, under->mapFrom(top, at), top->mapToGlobal(at));
        QApplication::sendEvent(under, &request);
        // The list is itself in a popup, so an active popup alone proves nothing; the cast holds
        // the wait until the topmost one is a menu.
        if (!waitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }))
            return false;
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Kept after it closes: the offscreen platform takes the destruction of
        // the focused menu for the application losing the focus, which closes
        // the popover too (a display server gives the focus back).
        menu->setAttribute(Qt::WA_DeleteOnClose, false);
        // The title must match exactly, including the single ellipsis character in items such as
        // "Rename…".
        for (QAction* action : menu->actions())
            if (action->text() == item) {
                // A click on the item's rectangle takes the menu's own path, which triggers the
                // action and closes the menu. The true returned next says the item was found and
                // clicked, not that its action has finished.
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return true;
            }
        // No item has that title; the menu is still open at this point.
        return false;
    }

    // The entry titles the sidebar shows under the project.
    QStringList sidebarTitles()
    {
        // Titles are gathered in the order shown. The result is empty without a sidebar as well as
        // for a project with no entries, so comparing it with a one-title list demands exactly
        // that one entry.
        QStringList titles;
        if (!sidebar)
            return titles;
        for (const SidebarSection& section : sidebar->list()->sections())
            for (const SidebarRow& row : section.rows)
                if (row.project.id == projectID)
                    for (const SidebarSessionItem& item : row.sessions)
                        titles << item.title;
        return titles;
    }

    // The sidebar beside the pane, whose window keeps the focus.
    void showSidebar(HarnessPaneView& view)
    {
        sidebar = std::make_unique<SidebarView>(store, terminals, AppSettings::shared(), [] {});
        sidebar->resize(280, 600);
        sidebar->show();
        // Showing the sidebar can take the activation away from the pane, so the pane is activated
        // after show(), and the wait lets the change arrive.
        QApplication::setActiveWindow(&view);
        waitUntil([&] { return QApplication::activeWindow() == &view; });
    }

    // A conversation of the project whose one turn has just ended.
    static void finishTurn(HarnessSession& session, const QString& text)
    {
        // The item's id is made from the text, so turns with different texts get different ids.
        // Tests rely on the text coming back as the title: after "Tidy the parser" the picker
        // lists a session of that name.
        session.appendItem(HarnessItem(QStringLiteral("u-") + text, HarnessItem::Kind::user, text));
        beginTurn(session, text);
        // Clearing busy is what ends the turn that beginTurn() started.
        session.setBusy(false);
    }

    // Looks for the text in the bytes on disk, not in the archive's memory, so a change counts
    // once it has been saved. A missing or unopenable file also gives false.
    bool indexHolds(const QString& text) const
    {
        QFile file(SessionArchive::directoryFor(projectID) + "/index.json");
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8());
    }

    // Declared before the sidebar because members are destroyed in reverse order: the registry
    // then outlives the sidebar that was given it, even without the reset in TearDown().
    TerminalRegistry terminals;
    std::unique_ptr<SidebarView> sidebar;
};

TEST_F(PastSessions, DeletingAsksInAnAlertThatOutlivesThePopoverAndRemovesTheRecord)
{
    HarnessPaneView& view = pane();
    SessionRecord record;
    record.id = "GONE";
    record.cliID = "gone-session";
    record.title = "To be deleted";
    record.created = QDateTime::currentDateTimeUtc().addSecs(-600);
    record.lastActivity = record.created;
    // The record and its copy go straight into the archive, with no conversation behind them. The
    // flush and the two assertions that follow establish that both are on disk; without that,
    // their absence at the end would prove nothing about the deletion.
    archive().upsert(record);
    archive().saveCopy("GONE", {HarnessItem("u", HarnessItem::Kind::user, "old words")});
    archive().flush();
    const QString copy = SessionArchive::copyURL("GONE", SessionArchive::directoryFor(projectID));
    ASSERT_TRUE(QFile::exists(copy));
    ASSERT_TRUE(indexHolds("GONE"));

    HarnessSessionPicker* picker = openSessions(view);
    ASSERT_TRUE(picker);
    ASSERT_TRUE(chooseFromRowMenu(*picker, "GONE", "Delete…"));
    ASSERT_TRUE(waitUntil([] { return visibleAlert() != nullptr; })) << "the alert shows";
    QMessageBox* alert = visibleAlert();
    EXPECT_EQ(alert->text(), "Delete session?");
    EXPECT_EQ(alertButtons(*alert), (QStringList {"Cancel", "Delete"}));
    EXPECT_EQ(alert->parentWidget(), view.window()) << "the window's, not the popover's";
    saveWidgetPictures(*alert, "past-sessions-delete-alert");
    ASSERT_TRUE(clickAlertButton(*alert, "Delete"));

    // Index and copy are separate files and need not change at the same moment, so one wait covers
    // both.
    EXPECT_TRUE(waitUntil([&] { return !indexHolds("GONE") && !QFile::exists(copy); })) << "gone from disk";
    // The popover may or may not still be open after the alert, so Escape is sent just when it is
    // visible. The header must then have let go of it, or openSessions() could hand back the old
    // list.
    if (QWidget* popover = view.header()->sessionPopover(); popover && popover->isVisible())
        QTest::keyClick(popover, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !view.header()->sessionPopover(); }));
    picker = openSessions(view);
    ASSERT_TRUE(picker);
    EXPECT_FALSE(picker->row("GONE")) << "gone from the list";
    // The pane's own conversation has had no turn and is not listed, so removing this record
    // leaves the list empty.
    EXPECT_EQ(picker->emptyTitle(), "No sessions yet");
}

TEST_F(PastSessions, ConversationsThatNeverRanAreNoPastSessions)
{
    HarnessPaneView& view = pane();
    finishTurn(current(), "Tidy the parser");
    // The pane starts with one conversation and three clicks add three more, which makes the four
    // asserted next.
    for (int n = 0; n < 3; ++n)
        QTest::mouseClick(view.header()->newButton(), Qt::LeftButton);
    ASSERT_EQ(HarnessSession::sessions(project).size(), 4u);
    // The new conversations have recorded themselves in the archive.
    ASSERT_TRUE(waitUntil([&] { return archive().records().size() == 4; }));

    // The archive now holds four records, so a list of one shows that the picker leaves out the
    // three that never ran, not that they were never recorded.
    HarnessSessionPicker* picker = openSessions(view);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->shownTitles(), QStringList {"Tidy the parser"});
    EXPECT_EQ(picker->countText(), "1 session");
    QStringList texts;
    // The front conversation is the one whose turn was finished above. Its row should give an age
    // in seconds, since that turn ended moments ago.
    for (QLabel* label : picker->row(uuidText(HarnessSession::sessions(project).front()->id))->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& text) { return text.contains(" sec."); }))
        << texts.join(" | ").toStdString();
}

TEST_F(PastSessions, ARecordWithoutAFinishedTurnShowsNoTimeAndOneThatNeverRanOpensWithoutANote)
{
    HarnessPaneView& view = pane();
    SessionRecord adopted;
    adopted.id = "ADOPTED";
    adopted.engine = HarnessProvider::codex;
    adopted.title = "Carried over";
    adopted.created = QDateTime::currentDateTimeUtc();
    // Two turns but no real time of last activity: the record counts as having run, yet has no age
    // to show. Formatting this date as an age would produce a count of years, which the label
    // check below looks for.
    adopted.lastActivity = distantPast();
    adopted.turns = 2;
    archive().upsert(adopted);
    HarnessSessionPicker* picker = openSessions(view);
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->row("ADOPTED"));
    for (QLabel* label : picker->row("ADOPTED")->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains("yr.") || label->text().contains("ago")) << label->text().toStdString();
    saveWidgetPictures(*view.header()->sessionPopover(), "past-sessions-no-time");

    // Whatever reopens a record of a conversation that never ran gets its
    // empty history without the note about an unavailable session.
    SessionRecord unused;
    // Like the adopted record, this one has no cliID and the distant past as its last activity.
    // What sets it apart is that it has no title and its turns are not set, so the different notes
    // expected below come from whether the conversation ran.
    unused.id = "UNUSED";
    unused.engine = HarnessProvider::codex;
    unused.created = QDateTime::currentDateTimeUtc();
    unused.lastActivity = distantPast();
    bool done = false;
    // Starts with a value so that the empty note expected below must have been assigned by the
    // callback.
    std::optional<QString> note = "unset";
    HarnessSession::prepareArchivedSession(unused, project).then([&](const HarnessSession::PreparedSession& prepared) {
        note = prepared.note;
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(note, std::nullopt);
    // Without this reset the next wait would pass at once on the first answer.
    done = false;
    HarnessSession::prepareArchivedSession(adopted, project).then([&](const HarnessSession::PreparedSession& prepared) {
        note = prepared.note;
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // Asserted first because the next line dereferences the optional.
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->startsWith("The original session is unavailable")) << "a session that ran";
}

TEST_F(PastSessions, RenamingInThePickerNamesTheConversationEverywhereAlsoAfterARestart)
{
    store.setSelectedProjectID(projectID);
    HarnessPaneView& view = pane();
    HarnessSession& session = current();
    // Copied as text now, since the id is still needed after closeAll(), when the session
    // reference can no longer be used.
    const QString id = uuidText(session.id);
    finishTurn(session, "Fix the login form");
    showSidebar(view);
    ASSERT_TRUE(waitUntil([&] { return sidebarTitles() == QStringList {"Fix the login form"}; }))
        << sidebarTitles().join(" | ").toStdString();
    ASSERT_EQ(view.header()->title(), "Fix the login form");

    // A guarded pointer, because the picker can be deleted while events run; the wait below tests
    // it before each use.
    QPointer<HarnessSessionPicker> picker = openSessions(view);
    ASSERT_TRUE(picker);
    ASSERT_TRUE(chooseFromRowMenu(*picker, id, "Rename…"));
    ASSERT_TRUE(waitUntil([&] { return picker && picker->renameField() && picker->renameField()->isVisible(); }));
    QLineEdit* field = picker->renameField();
    EXPECT_EQ(field->text(), "Fix the login form");
    // Ready for typing over: the caret in the field, the title selected.
    EXPECT_TRUE(waitUntil([&] { return field->window()->focusWidget() == field; }));
    EXPECT_EQ(field->selectedText(), "Fix the login form");
    // Select all, then type over it. The new name has two spaces in front and one behind, and the
    // checks expect "Login revamp", so the rename has to trim both ends.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, "  Login revamp ");
    QTest::keyClick(field, Qt::Key_Return);

    EXPECT_TRUE(waitUntil([&] { return view.header()->title() == "Login revamp"; })) << view.header()->title().toStdString();
    EXPECT_TRUE(waitUntil([&] { return sidebarTitles() == QStringList {"Login revamp"}; }))
        << sidebarTitles().join(" | ").toStdString();
    // The picker is taken from the header again instead of through the earlier pointer, so the
    // check holds for whichever list is open now.
    EXPECT_TRUE(waitUntil([&] { return view.header()->picker() && view.header()->picker()->shownTitles() == QStringList {"Login revamp"}; }));

    // A restart: the conversations and the archive read back from disk.
    HarnessSession::closeAll();
    // Pending saves are written out before the archive is read back from the directory below.
    SessionArchive::flushAll();
    sidebar.reset();
    panes.clear();
    // Widgets released with deleteLater() wait for a deferred delete event. Sending those events
    // here destroys the old ones before the new pane is built.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A separate archive object over the same directory, so the title it reports was read back and
    // not left in the memory of the one that renamed it. It is given an empty list of engine
    // homes.
    SessionArchive reread(projectID, projectPath(), SessionArchive::directoryFor(projectID), Defaults::standard(),
                          [] { return std::vector<EngineSessionHome> {}; });
    reread.open();
    const auto stored = std::find_if(reread.records().begin(), reread.records().end(),
                                     [&](const SessionRecord& record) { return record.id == id; });
    ASSERT_NE(stored, reread.records().end());
    EXPECT_EQ(stored->title, "Login revamp");

    HarnessPaneView& again = pane();
    // The same id shows that the conversation was restored, not replaced by a new one.
    ASSERT_EQ(uuidText(current().id), id);
    EXPECT_EQ(again.header()->title(), "Login revamp");
    picker = openSessions(again);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->shownTitles(), QStringList {"Login revamp"});
    QTest::keyClick(again.header()->sessionPopover(), Qt::Key_Escape);
    // A further turn with different words must not replace the chosen name, which the sidebar
    // check below confirms.
    beginTurn(current(), "and the signup form");
    showSidebar(again);
    EXPECT_TRUE(waitUntil([&] { return sidebarTitles() == QStringList {"Login revamp"}; }))
        << sidebarTitles().join(" | ").toStdString();
    current().setBusy(false);
}

// A session list damaged after a clean quit: the picker lists the stored
// conversations under their titles again and says once where the old file is.
TEST_F(PastSessions, AnUnreadableSessionListIsRebuiltListedAndSaidOnce)
{
    // Two conversations stored in the defaults, apart from the index. As the index below cannot be
    // parsed, these entries are where the expected titles come from.
    Defaults::standard().setValue("harnessConversations." + uuidText(projectID), QByteArray(R"([
        {"id": "0a0b0c0d-0000-4000-8000-0000000000c1", "session": "claude-1", "title": "Mock side reply", "model": "opus"},
        {"id": "0a0b0c0d-0000-4000-8000-0000000000c2", "codex": "codex-1", "title": "Codex side task", "model": "gpt-5"}
    ])"));
    const QString directory = SessionArchive::directoryFor(projectID);
    QDir().mkpath(directory);
    QFile damaged(directory + "/index.json");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // Neither the array nor the object is closed, so the whole file fails to parse, not just one
    // record.
    damaged.write(R"({"garbage": [1,2)");
    damaged.close();

    HarnessPaneView& view = pane();
    QPointer<HarnessSessionPicker> picker = openSessions(view);
    ASSERT_TRUE(picker);
    EXPECT_TRUE(waitUntil([&] {
        QStringList titles = picker ? picker->shownTitles() : QStringList();
        // Sorted because the order of the rebuilt list is not under test.
        titles.sort();
        return titles == QStringList {"Codex side task", "Mock side reply"};
    })) << (picker ? picker->shownTitles().join(" | ").toStdString() : std::string());
    // The end of the file's name is not known beforehand, so it is read from the directory and put
    // into the expected notice. Exactly one such file may exist.
    const QStringList aside = QDir(directory).entryList({"index.json.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(picker->noticeText(), "The session list could not be read and was rebuilt; the old file was kept as "
                                        + directory + "/" + aside[0] + ".");
    saveWidgetPictures(*view.header()->sessionPopover(), "past-sessions-rebuilt");

    QTest::keyClick(view.header()->sessionPopover(), Qt::Key_Escape);
    // The guarded pointer clears once the picker is deleted, so the next opening must build a new
    // one, where a notice given twice would show.
    ASSERT_TRUE(waitUntil([&] { return !picker; }));
    picker = openSessions(view);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->noticeText(), QString());
    EXPECT_EQ(picker->shownTitles().size(), 2);
}

// A record of the session list that does not decode beside one that does:
// the good one is listed, the other stays in the file as it was through the
// saves, and the picker says once which record it keeps and why.
TEST_F(PastSessions, ARecordOfTheSessionListThatDoesNotDecodeIsKeptAndSaidOnce)
{
    const QDateTime then = QDateTime::currentDateTimeUtc().addSecs(-600);
    const Json good = SessionRecord {.id = "0A0B0C0D-0000-4000-8000-0000000000C1", .engine = HarnessProvider::claude,
                                     .cliID = "claude-1", .title = "Mock side reply", .created = then,
                                     .lastActivity = then, .turns = 1}
                          .toJson();
    // A copy of the good record with its own id and title; the engine value is the one thing in it
    // that does not decode, which is why the notice names that field.
    Json damaged = good;
    damaged["id"] = "0A0B0C0D-0000-4000-8000-0000000000C2";
    damaged["title"] = "Codex side task";
    damaged["engine"] = "grok";
    const QString directory = SessionArchive::directoryFor(projectID);
    QDir().mkpath(directory);
    QFile index(directory + "/index.json");
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    // Both records stand in one well-formed array, so the file parses and the failure is confined
    // to the second record.
    index.write(dumpJson(Json::array({good, damaged})));
    index.close();

    HarnessPaneView& view = pane();
    QPointer<HarnessSessionPicker> picker = openSessions(view);
    ASSERT_TRUE(picker);
    EXPECT_TRUE(waitUntil([&] { return picker && picker->shownTitles().contains("Mock side reply"); }))
        << (picker ? picker->shownTitles().join(" | ").toStdString() : std::string());
    EXPECT_EQ(picker->noticeText(), "1 session in index.json could not be read and is kept as it is: Codex side task "
                                    "(damaged): engine: Cannot initialize from invalid String value grok.");
    saveWidgetPictures(*view.header()->sessionPopover(), "past-sessions-kept-record");

    QTest::keyClick(view.header()->sessionPopover(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !picker; }));
    // Pushes out pending saves so that the file read at the end is the one left after them.
    archive().flush();
    picker = openSessions(view);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->noticeText(), QString()) << "said twice";
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const Json stored = parseJson(index.readAll());
    // Compares the whole JSON value: a count of one means the record was not dropped, altered or
    // written twice.
    EXPECT_EQ(std::count(stored.begin(), stored.end(), damaged), 1) << stored.dump();
    // One bad record does not cause the whole index to be set aside, unlike a file that cannot be
    // parsed.
    EXPECT_TRUE(QDir(directory).entryList({"index.json.unreadable-*"}).isEmpty());
}

// A Codex conversation whose copy was left empty (no bytes, or a list of no
// rows), beside the rollout its record names and its draft: it opens whole as
// the same record, read as the live conversation showed it, and picking it in
// Sessions selects it.
class EmptyCodexCopy : public PastSessions, public testing::WithParamInterface<const char*> {};

// Runs the test twice: with a copy of zero bytes, which is not valid JSON, and with "[]", which
// parses but holds no rows.
INSTANTIATE_TEST_SUITE_P(PastSessions, EmptyCodexCopy, testing::Values("", "[]"));

TEST_P(EmptyCodexCopy, IsRebuiltIntoItsOwnRecord)
{
    // This id ties the pieces together: it is in the rollout's file name, the stored conversation
    // and the index record. The second id is the conversation's own, and also names the copy and
    // the draft's folder.
    const QString cliID = "01a2844a-19ca-7f43-a748-5b53a2aa49e5";
    const QString id = "0A0B0C0D-0000-4000-8000-0000000000C7";
    const QString rollout = QDir::homePath() + "/.codex/sessions/2026/12/17/rollout-2026-12-17T13-56-18-" + cliID + ".jsonl";
    QDir().mkpath(QFileInfo(rollout).path());
    QFile transcript(rollout);
    ASSERT_TRUE(transcript.open(QIODevice::WriteOnly));
    QFile recorded(fixture("sessions/codex-app-rollout.jsonl"));
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    // The recorded rollout names another project folder; replacing it makes the session belong to
    // this test's project.
    transcript.write(recorded.readAll().replace("/home/dev/project", projectPath().toUtf8()));
    transcript.close();
    Defaults::standard().setValue("harnessConversations." + uuidText(projectID),
                                  dumpJson(Json::array({{{"id", id.toStdString()}, {"codex", cliID.toStdString()},
                                                         {"title", "Run the command"}, {"titleAttempted", true},
                                                         {"automaticTitle", "Run the command"}}})));
    const QDateTime then = QDateTime::currentDateTimeUtc().addSecs(-600);
    const QString directory = SessionArchive::directoryFor(projectID);
    QDir().mkpath(directory + "/copies");
    QFile index(directory + "/index.json");
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    // The record claims a copy although that copy is empty, and its transcriptPath names the
    // rollout the rows can be read from. Its two turns match the two user rows expected below.
    index.write(dumpJson(Json::array({SessionRecord {.id = id, .engine = HarnessProvider::codex, .cliID = cliID,
                                                     .title = "Run the command", .model = "gpt-5-codex",
                                                     .created = then, .lastActivity = then, .turns = 2,
                                                     .transcriptPath = rollout, .hasCopy = true}
                                           .toJson()})));
    index.close();
    QFile copy(SessionArchive::copyURL(id, directory));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    // For the empty parameter this writes nothing, but opening the file has already created it
    // with zero bytes.
    copy.write(GetParam());
    copy.close();
    QDir().mkpath(AppPaths::support("engine/" + id));
    QFile draft(AppPaths::support("engine/" + id + "/draft.txt"));
    ASSERT_TRUE(draft.open(QIODevice::WriteOnly));
    draft.write("Now the tests");
    draft.close();
    // Counts by cliID, not by record id, so a second record made for the same session under a new
    // id would be noticed.
    const auto recordsOfTheSession = [&] {
        return std::count_if(archive().records().begin(), archive().records().end(),
                             [&](const SessionRecord& record) { return record.cliID == cliID; });
    };

    // The pane is opened after all the files and defaults are in place, because the conversation
    // is restored from them.
    HarnessPaneView& view = pane();
    ASSERT_EQ(HarnessSession::sessions(project).size(), 1u);
    HarnessSession& conversation = current();
    EXPECT_EQ(uuidText(conversation.id), id);
    ASSERT_TRUE(waitUntil([&] { return !conversation.items().empty(); })) << "the rows come back from the rollout";
    EXPECT_EQ(rows(conversation), (QStringList {"user:Say hi", "assistant:Codex here.", "user:Run the command", "tool:",
                                                "assistant:It printed read-back-42."}));
    for (const HarnessItem& row : conversation.items())
        EXPECT_FALSE(row.text().contains("how-this-thread-works")) << row.text().toStdString();
    // Index 3 is the "tool:" row of the list above. Its text is empty there, so the command and
    // its output are checked through the item's own fields.
    const HarnessItem& tool = conversation.items()[3];
    EXPECT_EQ(tool.name(), "Bash");
    EXPECT_EQ(tool.argumentSummary(), "echo read-back-42");
    EXPECT_EQ(tool.result(), "read-back-42\n");
    EXPECT_EQ(tool.status(), HarnessItem::Status::ok);
    EXPECT_EQ(conversation.title(), "Run the command");
    EXPECT_EQ(view.header()->title(), "Run the command");
    EXPECT_EQ(conversation.draft(), "Now the tests");
    EXPECT_EQ(recordsOfTheSession(), 1);

    // Picked from another conversation, it is selected, not made again.
    QTest::mouseClick(view.header()->newButton(), Qt::LeftButton);
    // Compares addresses: the new conversation must be current, or picking the old one would
    // change nothing.
    ASSERT_NE(&current(), &conversation);
    QPointer<HarnessSessionPicker> picker = openSessions(view);
    ASSERT_TRUE(picker);
    ASSERT_TRUE(waitUntil([&] { return picker && picker->row(id); }));
    // Two conversations are open, but the new one never ran and is not counted.
    EXPECT_EQ(picker->countText(), "1 session");
    QTest::mouseClick(picker->row(id)->findChild<QAbstractButton*>(), Qt::LeftButton);
    // The wait also ends when a third conversation appears, so a wrong outcome reaches the checks
    // below without waiting for the timeout.
    ASSERT_TRUE(waitUntil([&] { return &current() == &conversation || HarnessSession::sessions(project).size() > 2; }));
    EXPECT_EQ(&current(), &conversation);
    // The two are the restored conversation and the one added with the new button.
    EXPECT_EQ(HarnessSession::sessions(project).size(), 2u) << "a second conversation for the session";
    EXPECT_EQ(current().draft(), "Now the tests");
    archive().flush();
    EXPECT_EQ(recordsOfTheSession(), 1);
    picker = openSessions(view);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->shownTitles(), QStringList {"Run the command"});
}

} // namespace mirovanti::test
