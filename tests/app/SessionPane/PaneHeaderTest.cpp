/*
 * Checks the header above a conversation: its title, its chips, the export menu, and the actions
 * that compact, hand off, open in a terminal, delete and reopen sessions. Most tests open a pane
 * through the fixture, change the conversation that current() returns, then read the header, the
 * clipboard or the project's stores. What arrives through the event loop is polled with waitUntil;
 * what must hold at once is compared directly. The archive, trajectory and host registry are
 * shared objects outside the pane, so tests that put transcripts under the home folder or add
 * hosts take them away again at their end.
 */
#include "tests/app/SessionPane/SessionPaneFixture.h"

#include "app/Host/HostRegistry.h"
#include "core/Sessions/SessionArchive.h"
#include "app/Views/SessionPane/HarnessPaneHeader.h"
#include "app/Trajectory/TrajectoryStore.h"
#include "app/Models/HarnessPaneTab.h"
#include "app/Widgets/PaneChip.h"
#include "tests/support/PaintCount.h"
#include "tests/support/WidgetPicture.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>

namespace mirovanti::test {

class PaneHeader : public SessionPaneFixture {
protected:
    SessionArchive& archive() { return SessionArchive::store(projectID, projectPath()); }

    std::vector<SessionSpec> commandSessions()
    {
        std::vector<SessionSpec> found;
        // Read from the store on each call, so that sessions the header has added since the last
        // call are found.
        const Project stored = *store.project(projectID);
        for (const SessionSpec& spec : stored.sessions)
            if (std::holds_alternative<SessionSpec::Kind::Command>(spec.kind.value))
                found.push_back(spec);
        return found;
    }

    static HarnessItem userRow(const QString& id, const QString& text)
    {
        return HarnessItem(id, HarnessItem::Kind::user, text);
    }
};

TEST_F(PaneHeader, TitleBadgeAndChipsFollowTheConversation)
{
    HarnessPaneView& view = pane();
    HarnessPaneHeader* header = view.header();
    EXPECT_EQ(header->title(), "New session");
    EXPECT_FALSE(header->exportButton()->isEnabled()) << "nothing to export";
    EXPECT_EQ(header->sessionsButton()->chip()->label(), "Sessions");
    EXPECT_EQ(header->compactHelp(), "Not long enough to compact yet");

    HarnessSession& session = current();
    session.appendItem(userRow("u1", "Fix the login form"));
    EXPECT_EQ(header->title(), session.title());
    EXPECT_TRUE(header->exportButton()->isEnabled());
    beginTurn(session);
    // The conversation is still one short row, so this also shows that a running turn is named
    // ahead of the missing length.
    EXPECT_EQ(header->compactHelp(), "Wait for the current turn to finish");
    session.setBusy(false);

    header->showExport();
    QMenu* menu = header->exportMenu();
    ASSERT_TRUE(menu);
    QStringList enabled;
    // Disabled actions stay in the list, marked "(off)", so one comparison covers order, wording
    // and state.
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            enabled << action->text() + (action->isEnabled() ? "" : " (off)");
    EXPECT_EQ(enabled, (QStringList {"Copy Session as Markdown", "Copy Session as JSON", "Continue in a New Session",
                                     "Hand Off to Teammate (off)", "Copy Session ID (off)", "Show Transcript in File Manager (off)"}));
    menu->actions().first()->trigger();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("Fix the login form"));
    EXPECT_EQ(header->exportButton()->chip()->label(), "Copied");
    // The chip goes back to its own label by itself, with no further click.
    EXPECT_TRUE(waitUntil([&] { return header->exportButton()->chip()->label() == "Export"; }));

    // Narrow, the chips move under the heading.
    EXPECT_FALSE(header->isStacked());
    // 330 and 900 lie on either side of the width at which the header changes its layout.
    resizePane(view, 330);
    EXPECT_TRUE(header->isStacked());
    saveWidgetPictures(*header, "pane-header-narrow");
    resizePane(view, 900);
    EXPECT_FALSE(header->isStacked());
    saveWidgetPictures(*header, "pane-header");
}

// Every listing of the project's transcripts is announced, an unchanged one too, and a follow that waits
// lists them every 0.4 s: the header repaints only when what it shows changed.
TEST_F(PaneHeader, AListingThatChangesNothingShownRepaintsNothing)
{
    HarnessPaneView& view = pane();
    HarnessPaneHeader* header = view.header();
    HarnessSession& session = current();
    session.appendItem(userRow("u1", "Fix the login form"));
    // The new row's own repaint has to be over before the counter starts, or it would be counted
    // as one caused by a listing.
    ASSERT_TRUE(test::nextPaintPass(view));
    test::PaintCounter counter(*header);
    TrajectoryStore& trajectory = TrajectoryStore::store(projectID, projectPath());
    QSignalSpy listings(&trajectory, &TrajectoryStore::sessionsChanged);
    for (int listing = 1; listing <= 3; ++listing) {
        trajectory.refreshSessions();
        // Each listing is waited for before the next is asked for, so three separate announcements
        // reach the header.
        ASSERT_TRUE(waitUntil([&] { return listings.count() == listing; }));
    }
    // Qt draws a requested repaint later, not at the request. Without another paint pass here, the
    // count could be zero merely because it was read too early.
    ASSERT_TRUE(test::nextPaintPass(view));
    EXPECT_EQ(counter.paints().count, 0) << counter.paints().describe().toStdString();

    // What it shows changes: that is drawn.
    session.setName(QStringLiteral("The login form"));
    EXPECT_EQ(header->title(), "The login form");
    // Also shows that the counter does see this header's paints, so the zero above means
    // something.
    EXPECT_TRUE(waitUntil([&] { return counter.paints().byClass.value("QLabel") > 0; }));
}

TEST_F(PaneHeader, AnEmptyConversationShowsTheTrajectorysNewestClaudeSession)
{
    const QString id = "0f0f0f0f-1111-2222-3333-444444444444";
    // The folder name is the slug of the project's path, which is how the transcript is found as
    // belonging to this project.
    const QString folder = home() + "/.claude/projects/" + ClaudeSessionIndex::slug(projectPath());
    QDir().mkpath(folder);
    QFile transcript(folder + "/" + id + ".jsonl");
    ASSERT_TRUE(transcript.open(QIODevice::WriteOnly));
    const QString first = QStringLiteral(R"({"type":"user","cwd":"%1","message":{"content":"Hi"}})").arg(projectPath());
    // The file offers two possible titles, the user's "Hi" and the ai-title row. The test expects
    // the ai-title to win.
    transcript.write(first.toUtf8() + "\n" + R"({"type":"ai-title","aiTitle":"Tidy the parser"})" + "\n");
    // Closed before the pane is made, so the whole transcript is on disk by the time it is first
    // listed.
    transcript.close();
    HarnessPaneView& view = pane();
    HarnessPaneHeader* header = view.header();
    ASSERT_TRUE(waitUntil([&] { return header->title() == "Tidy the parser"; }));
    EXPECT_TRUE(header->exportButton()->isEnabled());
    header->showExport();
    QStringList enabled;
    for (QAction* action : header->exportMenu()->actions())
        if (!action->isSeparator() && action->isEnabled())
            enabled << action->text();
    // The conversation itself has no rows, so copying and continuing it stay off. Just the two
    // actions that work on the trajectory's session are on.
    EXPECT_EQ(enabled, (QStringList {"Copy Session ID", "Show Transcript in File Manager"}));
    // The index counts separators too. Copy Session ID is the fifth named action, which would be
    // index 4, so one separator stands before it.
    header->exportMenu()->actions()[5]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), id);
    TrajectoryStore::forget(projectID);
    // Objects given to deleteLater live until this event is delivered. Sending it by hand makes
    // sure they are gone before the title is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(header->title(), "New session") << "a forgotten project's store is gone";
    QDir(folder).removeRecursively();
}

TEST_F(PaneHeader, ACompactionWithNothingToMoveSaysSoOnTheSessionChip)
{
    HarnessPaneView& view = pane();
    HarnessSession& session = current();
    session.appendItem(userRow("u1", "short"));
    HarnessPaneHeader* header = view.header();
    EXPECT_FALSE(header->canCompact());
    // Called although canCompact() is false: the refusal has to be shown on the chip, not passed
    // over in silence.
    header->compact();
    ASSERT_TRUE(waitUntil([&] { return header->sessionsButton()->chip()->label() == "Nothing to compact"; }));
    EXPECT_TRUE(header->sessionsButton()->chip()->isOn());
    EXPECT_TRUE(waitUntil([&] { return header->sessionsButton()->chip()->label() == "Sessions"; }));
}

TEST_F(PaneHeader, HandOffOpensANewConversationWithTheDraft)
{
    HarnessPaneView& view = pane();
    HarnessSession& first = current();
    first.appendItem(userRow("u1", "Write the migration for the orders table"));
    first.appendItem(assistant("a1", "Done: orders now have a status column."));
    // Starts on the other tab, so that the switch to chat checked below is the hand-off's doing.
    HarnessPaneTabSetting::shared().setValue(HarnessPaneTab::trajectory);
    view.header()->handOff();
    // current() now returns the conversation that the hand-off opened, while first still refers to
    // the old one.
    HarnessSession& next = current();
    ASSERT_NE(next.id, first.id);
    EXPECT_FALSE(next.draft().isEmpty());
    EXPECT_TRUE(next.items().empty()) << "the draft waits unsent";
    EXPECT_EQ(HarnessPaneTabSetting::shared().value(), HarnessPaneTab::chat);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("orders table"));
}

TEST_F(PaneHeader, AHandOffConversationIsTitledByWhatWasLastAsked)
{
    HarnessPaneView& view = pane();
    HarnessSession& first = current();
    first.appendItem(userRow("u1", "Write the migration for the orders table"));
    first.appendItem(assistant("a1", "Done: orders now have a status column."));
    view.header()->handOff();
    HarnessSession& next = current();
    ASSERT_NE(next.id, first.id);
    ASSERT_TRUE(next.draft().contains("The full transcript is at /")) << "the draft names the saved transcript";
    // Stands for sending the draft unchanged. The draft is a long text about the earlier session,
    // yet the title must be the request made there, not the draft's opening words.
    next.appendItem(userRow("u2", next.draft()));
    EXPECT_EQ(next.title(), "Write the migration for the orders table");
    EXPECT_EQ(view.header()->title(), next.title());
}

TEST_F(PaneHeader, ANewConversationIsANewSessionWhileTheTrajectoryStillShowsThePreviousOne)
{
    const QString id = "9592580b-1111-2222-3333-444444444444";
    const QString folder = home() + "/.claude/projects/" + ClaudeSessionIndex::slug(projectPath());
    QDir().mkpath(folder);
    QFile transcript(folder + "/" + id + ".jsonl");
    ASSERT_TRUE(transcript.open(QIODevice::WriteOnly));
    transcript.write(QStringLiteral(R"({"type":"user","cwd":"%1","message":{"content":"Hi"}})").arg(projectPath()).toUtf8() + "\n");
    transcript.close();
    HarnessPaneView& view = pane();
    HarnessSession& previous = current();
    previous.appendItem(userRow("u1", "Hi"));
    // Ties this conversation to the transcript's id, so the session that the trajectory follows
    // belongs to it and not to the one opened next.
    previous.resumeQuietly(id);
    TrajectoryStore& trajectory = TrajectoryStore::store(projectID, projectPath());
    trajectory.follow(id);
    ASSERT_TRUE(waitUntil([&] { return trajectory.selectedSessionID() == id; }));

    QTest::mouseClick(view.header()->newButton(), Qt::LeftButton);
    ASSERT_NE(current().id, previous.id);
    // Lets queued updates run first, so a late one that brought back the old title would be
    // caught.
    QApplication::processEvents();
    EXPECT_EQ(trajectory.selectedSessionID(), id) << "the trajectory still lists the previous session";
    // The new conversation is empty too, but here the trajectory's session belongs to another
    // conversation, so its title is not borrowed.
    EXPECT_EQ(view.header()->title(), "New session");
    QDir(folder).removeRecursively();
}

TEST_F(PaneHeader, OpenInTerminalTakesOnlyAClaudeSessionIdOfItsOwnForm)
{
    HarnessPaneView& view = pane();
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    current().resumeQuietly(uuid);
    ASSERT_EQ(current().claudeSessionID(), uuid);
    ASSERT_EQ(current().provider(), HarnessProvider::claude);
    view.header()->openInTerminal();
    // Called twice on purpose: each call adds a command session of its own, and the two titles
    // must differ so they can be told apart.
    view.header()->openInTerminal();
    const auto made = commandSessions();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(std::get<SessionSpec::Kind::Command>(made[0].kind.value).line, "claude --resume '" + uuid + "'");
    EXPECT_TRUE(made[0].title.startsWith("claude")) << made[0].title.toStdString();
    EXPECT_NE(made[1].title, made[0].title);
    // The terminal opens as a panel beside the conversation, so the project stays in its agent
    // view.
    EXPECT_EQ(store.project(projectID)->viewMode, ProjectViewMode::agent);
    EXPECT_TRUE(HarnessPanels::shared().isOpen(HarnessPanels::Panel::terminal, current().id));

    // The id becomes part of a shell line, and this one holds a separator and a second command. It
    // is not in the form of a UUID, so no session is made and the count stays at 2.
    const QString hostile = "x;touch $HOME/pwned";
    current().resumeQuietly(hostile);
    view.header()->openInTerminal();
    EXPECT_EQ(commandSessions().size(), 2u) << "no session for an id of another form";
    EXPECT_FALSE(QFile::exists(QDir::homePath() + "/pwned"));
}

TEST_F(PaneHeader, DeletingFromThePickerRemovesTheRecordAndItsFiles)
{
    HarnessPaneView& view = pane();
    SessionRecord record;
    record.id = "GONE";
    record.title = "To be deleted";
    record.created = QDateTime::currentDateTimeUtc();
    record.lastActivity = record.created;
    archive().upsert(record);
    archive().saveCopy("GONE", {userRow("u", "old words")});
    // Writes the index and the copy out now, since the checks below look at the files themselves.
    archive().flush();
    const QString index = SessionArchive::directoryFor(projectID) + "/index.json";
    const QString copy = SessionArchive::copyURL("GONE", SessionArchive::directoryFor(projectID));
    ASSERT_TRUE(QFile::exists(copy));

    view.header()->showSessions();
    HarnessSessionPicker* picker = view.header()->picker();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->row("GONE"));
    // Delete is the last action of the row's menu. It removes nothing yet but brings up the alert,
    // whose Delete button is then found by its text.
    picker->contextMenu("GONE")->actions().last()->trigger();
    ASSERT_TRUE(picker->deleteAlert());
    for (QAbstractButton* button : picker->deleteAlert()->buttons())
        if (button->text() == "Delete") {
            button->click();
            break;
        }
    // An index that cannot be opened counts as not holding the record. The copy is checked beside
    // it, because the two are separate files.
    const auto indexHolds = [&] {
        QFile file(index);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("GONE");
    };
    EXPECT_TRUE(waitUntil([&] { return !indexHolds() && !QFile::exists(copy); }));
    // The archive's change may have rebuilt the popover with a new picker.
    HarnessSessionPicker* shown = view.header()->picker();
    // A closed popover is accepted as well: what matters is that no picker shown still lists the
    // record.
    EXPECT_FALSE(shown && shown->row("GONE"));
}

TEST_F(PaneHeader, ReopeningAClaudeSessionAlreadyOpenSelectsItsConversation)
{
    HarnessPaneView& view = pane();
    HarnessSession& holder = current();
    holder.appendItem(userRow("u1", "Earlier work"));
    holder.resumeQuietly("11111111-2222-3333-4444-555555555555");
    const QString transcript = projectPath() + "/session.jsonl";
    QFile file(transcript);
    // An empty file is enough: the record has to name a transcript that exists, and its contents
    // play no part in finding the open conversation.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Moves away from holder, so that opening the record has to select it again.
    QTest::mouseClick(view.header()->newButton(), Qt::LeftButton);
    const QUuid fresh = current().id;
    ASSERT_NE(fresh, holder.id);

    SessionRecord record;
    record.id = "ELSEWHERE";
    // The match is made on this id, the one holder was resumed with. The record's own id,
    // "ELSEWHERE", belongs to no open conversation.
    record.cliID = "11111111-2222-3333-4444-555555555555";
    record.transcriptPath = transcript;
    view.header()->open(record);
    EXPECT_EQ(current().id, holder.id);
    // The two are holder and the fresh one; a third would mean that the session had been opened
    // twice.
    EXPECT_EQ(HarnessSession::sessions(project).size(), 2u) << "no new conversation";
}

TEST_F(PaneHeader, AnUnresumableRecordAdoptsItsHistoryWithANote)
{
    HarnessPaneView& view = pane();
    // The record gets neither a cliID nor a transcriptPath, so there is nothing to resume and the
    // archive's saved copy is the source of its rows.
    SessionRecord record;
    record.id = "PAST";
    record.engine = HarnessProvider::codex;
    record.title = "Past work";
    record.created = QDateTime::currentDateTimeUtc().addDays(-2);
    record.lastActivity = record.created;
    archive().upsert(record);
    archive().saveCopy("PAST", {userRow("u", "what we did then")});
    const QUuid before = current().id;
    view.header()->open(*std::find_if(archive().records().begin(), archive().records().end(),
                                      [](const SessionRecord& r) { return r.id == "PAST"; }));
    // The history arrives in another conversation, so a changed id is the sign that the adoption
    // has happened.
    ASSERT_TRUE(waitUntil([&] { return current().id != before; }));
    const QStringList shown = rows(current());
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first(), "user:what we did then");
    // The note comes after the old rows, so the history reads first and the explanation stands
    // where new messages follow.
    EXPECT_TRUE(shown.last().startsWith("note:The original session is unavailable")) << shown.join(" | ").toStdString();
}

TEST_F(PaneHeader, AConnectingServerProjectShowsServerSessionsWithNewDisabled)
{
    Project remote = project;
    // Its own id keeps the loading state set below apart from that of the fixture's project.
    remote.id = QUuid::createUuid();
    remote.hostID = "build-box";
    // A server in the Hosts list: one that is not says so instead.
    HostRegistry::shared().hosts.push_back(HostRecord {"build-box", "Build box", "build.internal", "dev"});
    HostRegistry::shared().states.insert("build-box", HostConnectionState {HostConnectionState::Kind::connecting, {}});
    // Built directly, without a pane, so nothing but the calls below gives it a session.
    HarnessPaneHeader header(store, remote);
    HarnessSession& shown = make();
    shown.appendItem(userRow("u", "remote words"));
    header.setSession(shown, {});
    // The conversation already has a row, but its title is held back until the server is connected
    // and its sessions are known.
    EXPECT_EQ(header.title(), "Server sessions");
    EXPECT_EQ(header.badgeText(), "");
    EXPECT_FALSE(header.newButton()->isEnabled());

    HostRegistry::shared().states.insert("build-box", HostConnectionState {HostConnectionState::Kind::connected, {}});
    // The host's list and the conversation's rows were read.
    RemoteSessionLoading::state(remote.id).knowsList = true;
    // Both answers are empty on purpose: an empty list that was read counts as known, unlike one
    // still awaited.
    RemoteSessionLoading::state(remote.id).setList({});
    RemoteSessionLoading::state(remote.id).setTranscript(shown.id, {});
    // The state was put straight into the registry's map, so the session is set again to make the
    // header read it.
    header.setSession(shown, {});
    EXPECT_EQ(header.title(), shown.title());
    EXPECT_TRUE(header.newButton()->isEnabled());
    // The registry outlives the test, so the host and its state are taken out for the tests that
    // follow.
    HostRegistry::shared().states.remove("build-box");
    HostRegistry::shared().hosts.clear();
}

} // namespace mirovanti::test
