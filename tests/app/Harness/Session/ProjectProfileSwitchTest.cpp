// Changing a whole project's account: which conversations move, how each
// moves (a busy one after its turn), the report and the refusals.

#include "tests/app/Harness/AccountsFixture.h"
#include "app/Harness/Session/ProjectEngineChoice.h"
#include "core/Sessions/EngineSessionDiscovery.h"
#include "tests/support/WidgetPicture.h"

#include <QLabel>
#include <QMessageBox>
#include <QScopeGuard>

using namespace mirovanti;
using namespace mirovanti::test;

// Runs account switches against conversations prepared by hand and checks where each one ends up.
// The fixture gives a conversation an account, a session ID and a transcript on disk, then starts
// a switch, which goes on working after the call returns. Tests therefore wait for the project to
// leave the set of running switches before they read the outcome from the conversations' notes,
// the stored account and the files. Refusals are read from message boxes and the startup error
// instead. The report's wording also has a test of its own that needs no conversation.
class ProjectAccountSwitch : public HarnessAccounts {
protected:
    // Returns while moves may still be running: the stored default or a refusal can be checked at
    // once, but notes need reported() first.
    void switchProject(const std::optional<QUuid>& account)
    {
        setProjectAccount(HarnessProvider::claude, account, projectID, EngineProfileSwitch::Scope::project);
    }

    // A live conversation whose Claude session lives in the account's home,
    // with a copy of its transcript there for a move to carry over.
    HarnessSession& conversationOn(const QUuid& account, const QString& sessionID, const QString& engineHome)
    {
        HarnessSession& conversation = registered();
        // Must name the account whose home is passed as engineHome, or the session and its
        // transcript would be in different places.
        conversation.profileState.profiles.insert("claude", account);
        conversation.setClaudeSessionID(sessionID);
        // Row IDs carry the session ID, so two conversations of one test differ. There are two
        // rows and no note, which the refusal test counts on.
        conversation.setItems({HarnessItem("u-" + sessionID, HarnessItem::Kind::user, "Port the parser"),
                               HarnessItem("a-" + sessionID, HarnessItem::Kind::assistant, "Ported half of it")});
        const QString transcript = accountHome("claude", engineHome) + "/projects/"
            + EngineSessionDiscovery::claudeSlug(projectPath()) + "/" + sessionID + ".jsonl";
        // QFile creates the file but not the folders above it.
        QDir().mkpath(QFileInfo(transcript).path());
        QFile file(transcript);
        // EXPECT, because ASSERT returns without a value and this method must return a reference.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The line break is a literal of its own, since an escape inside the raw string would stay
        // two characters. The file is closed when the method returns.
        file.write(QString(R"({"type":"user","cwd":"%1"})" "\n").arg(projectPath()).toUtf8());
        return conversation;
    }

    // Walks back from the newest row, since a move's own note and the project's report can both be
    // in one conversation. Empty means no note at all, which shows that a conversation was left
    // alone.
    static std::optional<QString> lastNote(const HarnessSession& conversation)
    {
        for (auto row = conversation.items().rbegin(); row != conversation.items().rend(); ++row)
            if (row->kind() == HarnessItem::Kind::note)
                return row->text();
        return std::nullopt;
    }

    // False also when there is no note, so tests check the note's text beside it.
    static bool lastNoteIsError(const HarnessSession& conversation)
    {
        for (auto row = conversation.items().rbegin(); row != conversation.items().rend(); ++row)
            if (row->kind() == HarnessItem::Kind::note)
                return row->isError();
        return false;
    }

    // The report has been written once the project is no longer switching.
    void reported() const
    {
        // The condition also holds before a switch begins, so this belongs after switchProject().
        ASSERT_TRUE(waitUntil([&] { return !HarnessSession::wholeProjectSwitches().contains(projectID); }));
    }

    // The alerts on screen, as title and reason.
    static QStringList alerts()
    {
        // Hidden widgets are in Qt's list too, hence the check for visibility. Comparing the whole
        // result also proves that no second alert is open.
        QStringList out;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* alert = qobject_cast<QMessageBox*>(widget); alert && alert->isVisible())
                out << alert->text() + " | " + alert->informativeText();
        return out;
    }

    std::optional<QUuid> storedClaudeAccount() const { return store->project(projectID)->claudeProfileID; }
};

TEST_F(ProjectAccountSwitch, AnIdleConversationMovesWithItsHistory)
{
    setProjectAccount(HarnessProvider::claude, personalAccount);
    HarnessSession& conversation = conversationOn(personalAccount, "s-1", "Personal");
    // The report goes to the selected conversation, so here it lands in the one that moves.
    HarnessSession::select(conversation.id, projectID);
    EXPECT_TRUE(HarnessSession::projectNeedsProfileSwitch(HarnessProvider::claude, workAccount, *store->project(projectID)));

    switchProject(workAccount);
    EXPECT_EQ(storedClaudeAccount(), workAccount) << "the default changes before anything moves";
    reported();
    // Searched among the rows because the report comes after it and is the last note.
    EXPECT_TRUE(rows(conversation).contains("note:Continuing on Work."));
    EXPECT_EQ(lastNote(conversation), "Switched the project to Work: 1 conversation moved with its history.");
    EXPECT_FALSE(lastNoteIsError(conversation));
    EXPECT_EQ(conversation.profileState.profiles.value("claude"), workAccount);
    EXPECT_TRUE(QFileInfo::exists(accountHome("claude", "Work") + "/projects/"
                                  + EngineSessionDiscovery::claudeSlug(projectPath()) + "/s-1.jsonl"));
    EXPECT_FALSE(HarnessSession::projectNeedsProfileSwitch(HarnessProvider::claude, workAccount, *store->project(projectID)));
}

TEST_F(ProjectAccountSwitch, WithNothingToMoveNewConversationsUseTheAccount)
{
    // No rows and no session, so there is nothing to move; it is selected below to receive the
    // report.
    HarnessSession& empty = registered();
    HarnessSession& alreadyThere = conversationOn(workAccount, "s-2", "Work");
    HarnessSession::select(empty.id, projectID);
    switchProject(workAccount);
    reported();
    EXPECT_EQ(lastNote(empty), "Switched the project to Work. New conversations use Work.");
    EXPECT_FALSE(lastNote(alreadyThere)) << "its session lives in that account already";
    EXPECT_EQ(storedClaudeAccount(), workAccount);
}

TEST_F(ProjectAccountSwitch, ABusyConversationMovesAfterItsTurnBeforeTheNextOne)
{
    scenario(slowClaudeScenario(1.5));
    setProjectAccount(HarnessProvider::claude, personalAccount);
    HarnessSession& conversation = registered();
    conversation.send("first", false, false);
    // Waits for the process too, so the first turn is launched on Personal before the account
    // changes.
    ASSERT_TRUE(waitUntil([&] { return conversation.isBusy() && !starts().empty(); }));
    conversation.send("second", false, false);
    ASSERT_EQ(conversation.queuedTurns().size(), 1u);

    switchProject(workAccount);
    // The report does not wait for the running turn: the conversation is counted as queued and is
    // still busy afterwards.
    reported();
    EXPECT_TRUE(rows(conversation).contains("note:This conversation switches to Work when its running turn ends."));
    EXPECT_EQ(lastNote(conversation), "Switched the project to Work: 1 switches when its running turn ends.");
    EXPECT_TRUE(conversation.isBusy()) << "the running turn is not stopped";

    ASSERT_TRUE(waitUntil([&] { return idle(conversation) && rows(conversation).count("assistant:ok") == 2; }, 30000));
    // The conversation's engine processes; the title is named by a run of its own.
    std::vector<Json> launched = starts();
    // Keeps the launches whose arguments hold --input-format, which leaves one for each of the two
    // turns.
    std::erase_if(launched, [](const Json& start) { return start.at("argv").dump().find("--input-format") == std::string::npos; });
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(QString::fromStdString(launched[0].at("env").value("CLAUDE_CONFIG_DIR", "")), accountHome("claude", "Personal"));
    EXPECT_EQ(QString::fromStdString(launched[1].at("env").value("CLAUDE_CONFIG_DIR", "")), accountHome("claude", "Work"))
        << "the queued turn went to the new account";
    const QStringList shown = rows(conversation);
    // The queued move ends in a summary instead of a copied history, so its note differs from the
    // idle conversation's.
    const qsizetype moved = shown.indexOf("note:Started a new session on Work with a summary of this conversation. The "
                                          "full history stays here.");
    // indexOf gives -1 for a missing note, which would pass the comparison below, so that is ruled
    // out first.
    ASSERT_GE(moved, 0) << shown.join("\n").toStdString();
    EXPECT_LT(moved, shown.lastIndexOf("assistant:ok")) << "the move came before the second reply";
}

TEST_F(ProjectAccountSwitch, ASignedOutAccountIsRefusedAndNothingChanges)
{
    scenario(Json::parse(R"({"claude": {"commands": {"auth status": [{"stdout": "{\"loggedIn\":false}"}, {"exit": 1}]}}})"));
    // The check must finish before the switch, as the refusal is expected as soon as the call
    // returns.
    const auto check = ClaudeProfiles::shared().refreshSignInState(workAccount);
    ASSERT_TRUE(check);
    ASSERT_TRUE(waitUntil([&] { return check->isFinished(); }, 30000));
    HarnessSession& conversation = conversationOn(personalAccount, "s-3", "Personal");
    // Writes what is pending, so the bytes read next are the state just before the switch.
    store->save();
    QFile file(store->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    // Closed so that the same object can open the file again below and read it from the start.
    file.close();

    switchProject(workAccount);
    EXPECT_EQ(alerts(), QStringList {"Cannot switch account | Sign in to Work before switching this conversation."});
    EXPECT_EQ(conversation.startupError(), "Sign in to Work before switching this conversation.");
    EXPECT_FALSE(storedClaudeAccount());
    // The byte comparison would miss a write that is still waiting, so that is ruled out first.
    EXPECT_FALSE(store->hasPendingSave());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before) << "projects.json is unchanged";
    EXPECT_EQ(rows(conversation).size(), 2) << "no conversation is touched";

    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* alert = qobject_cast<QMessageBox*>(widget))
            saveWidgetPictures(*alert, "account-switch-refused");
}

TEST_F(ProjectAccountSwitch, AFailedMoveIsListedAndASecondSwitchWaits)
{
    setProjectAccount(HarnessProvider::claude, personalAccount);
    HarnessSession& stuck = conversationOn(personalAccount, "s-4", "Personal");
    stuck.setName(QStringLiteral("Parser port"));
    stuck.switchingProfile = true; // a move of its own runs
    HarnessSession& plain = registered();
    // Rows without a session: this conversation continues with a summary, which the report counts
    // apart from a move with history.
    plain.setItems({HarnessItem("u", HarnessItem::Kind::user, "Hello")});
    HarnessSession::select(plain.id, projectID);

    switchProject(workAccount);
    // Called before the first switch has been waited for, so it meets one in progress and is
    // refused, not queued.
    switchProject(personalAccount);
    EXPECT_EQ(alerts(), QStringList {"Cannot switch account | An account switch is already in progress."});
    reported();
    EXPECT_EQ(storedClaudeAccount(), workAccount) << "the second choice was not committed";
    // The failed conversation gets its own note with the reason and the account it stays on; the
    // counts go to the selected one.
    EXPECT_EQ(lastNote(stuck), "Could not move this conversation to Work: An account switch is already in progress. It "
                               "stays on Personal.");
    EXPECT_TRUE(lastNoteIsError(stuck));
    EXPECT_EQ(lastNote(plain), "Switched the project to Work: 1 continued with a summary, 1 failed.\n"
                               "• Parser port: An account switch is already in progress.");
    // One failure marks the whole report as an error, though the other conversation moved.
    EXPECT_TRUE(lastNoteIsError(plain));
}

TEST_F(ProjectAccountSwitch, OnlyConversationsThatHoldSomethingOfTheEngineMove)
{
    HarnessSession& withSession = conversationOn(personalAccount, "s-5", "Personal");
    HarnessSession& withRows = registered();
    withRows.setItems({HarnessItem("u", HarnessItem::Kind::user, "Hello")});
    // Rows alone never need a switch; a session on another account does.
    const Project project = *store->project(projectID);
    EXPECT_FALSE(HarnessSession::projectNeedsProfileSwitch(HarnessProvider::claude, personalAccount, project));
    EXPECT_TRUE(HarnessSession::projectNeedsProfileSwitch(HarnessProvider::claude, workAccount, project));

    // A waiting summary is enough to make a candidate, even without rows or a session.
    HarnessSession& withSummary = registered();
    withSummary.profileState.pendingSummary = "summary";
    HarnessSession& empty = registered();
    HarnessSession& onCodex = registered();
    onCodex.roleOverride = ThreadRole {HarnessProvider::codex, {}, {}};
    onCodex.setCodexThreadID("t-1");
    HarnessSession& designAgent = registered();
    // Has a Claude session like withSession, so it is this flag that keeps it off the list. The
    // browser state file does the same for the next one.
    designAgent.isDesignAgent = true;
    designAgent.setClaudeSessionID("s-6");
    HarnessSession& browserAgent = registered();
    browserAgent.browserStateURL = dir.path() + "/browser.json";
    browserAgent.setClaudeSessionID("s-7");
    // Compared as a vector, so order counts: candidates come in the order they were registered.
    EXPECT_EQ(HarnessSession::profileMoveCandidates(HarnessProvider::claude, project),
              (std::vector<HarnessSession*> {&withSession, &withRows, &withSummary}));
    EXPECT_FALSE(empty.movesWithProject(HarnessProvider::claude));
    EXPECT_TRUE(onCodex.movesWithProject(HarnessProvider::codex));
    // The same call was false above. What changed is withSummary, which holds a summary but was
    // given no account, so Personal is a change for it.
    EXPECT_TRUE(HarnessSession::projectNeedsProfileSwitch(HarnessProvider::claude, personalAccount, project))
        << "the waiting summary belongs to the Default account";
}

TEST(ProjectProfileSwitchReport, PhrasesInTheirFixedOrder)
{
    using Result = ProjectProfileSwitchReport::Result;
    ProjectProfileSwitchReport report {"Work", {}};
    const auto add = [&](Result result, const QString& title = "Thread") {
        report.entries.push_back({QUuid::createUuid(), title, result});
    };
    // Added in another order than the text's, which is history, summary, queued, failed. An empty
    // title is shown as "Conversation".
    add(Result::failed("boom"), "");
    add(Result::of(Result::Kind::queued));
    add(Result::of(Result::Kind::native));
    add(Result::of(Result::Kind::summary));
    // Appears nowhere in the text: of seven entries the phrases count 2 + 1 + 1 + 2 = 6.
    add(Result::of(Result::Kind::unchanged));
    add(Result::of(Result::Kind::native));
    add(Result::failed("it kept running"), "Docs");
    EXPECT_EQ(report.text(), "Switched the project to Work: 2 conversations moved with their history, 1 continued with a "
                             "summary, 1 switches when its running turn ends, 2 failed.\n"
                             "• Conversation: boom\n"
                             "• Docs: it kept running");
    EXPECT_EQ(report.failures().size(), 2u);
    // Two queued entries change the wording from "1 switches when its" to "2 switch when their",
    // and kinds without an entry leave no phrase.
    report.entries = {{QUuid::createUuid(), "T", Result::of(Result::Kind::queued)},
                      {QUuid::createUuid(), "U", Result::of(Result::Kind::queued)}};
    EXPECT_EQ(report.text(), "Switched the project to Work: 2 switch when their running turn ends.");
    report.entries = {{QUuid::createUuid(), "T", Result::of(Result::Kind::unchanged)}};
    EXPECT_EQ(report.text(), "Switched the project to Work. New conversations use Work.");
}

TEST_F(ProjectAccountSwitch, TheConversationInUseMovesAloneOnceConfirmed)
{
    setProjectAccount(HarnessProvider::claude, personalAccount);
    HarnessSession& other = conversationOn(personalAccount, "s-7", "Personal");
    HarnessSession& current = conversationOn(personalAccount, "s-8", "Personal");
    HarnessSession::select(current.id, projectID);
    const Project project = *store->project(projectID);
    EXPECT_EQ(HarnessSession::shownProfileID(HarnessProvider::claude, project), personalAccount);
    EXPECT_TRUE(HarnessSession::needsProfileSwitch(HarnessProvider::claude, workAccount, project));
    EXPECT_FALSE(HarnessSession::needsProfileSwitch(HarnessProvider::claude, personalAccount, project));

    setProjectAccount(HarnessProvider::claude, workAccount);
    // Another set than the one reported() watches, which is for whole-project switches.
    ASSERT_TRUE(waitUntil([&] { return !HarnessSession::switchingProjects().contains(projectID); }));
    // The move's own note is the last one: this scope adds no project report.
    EXPECT_EQ(lastNote(current), "Continuing on Work.");
    EXPECT_EQ(current.profileState.profiles.value("claude"), workAccount);
    EXPECT_EQ(other.profileState.profiles.value("claude"), personalAccount) << "the others stay";
    EXPECT_FALSE(lastNote(other));
    EXPECT_EQ(storedClaudeAccount(), workAccount);
}

TEST_F(ProjectAccountSwitch, TheQuestionsAnswerRunsTheScopeItNames)
{
    struct Asked {
        QString title, message, project, conversation;
    };
    std::optional<Asked> asked;
    // Empty stands for a cancelled question.
    std::optional<EngineProfileSwitch::Scope> answer;
    // The process's presenter again when the test ends: this one asks into the test's own variables.
    const auto restore = qScopeGuard([kept = EngineProfileSwitch::scopePresenter()] {
        EngineProfileSwitch::scopePresenter() = kept;
    });
    // Assigned after the guard has copied the old presenter; the other way round it would put back
    // this lambda, whose references end with the test.
    EngineProfileSwitch::scopePresenter() = [&](const QString& title, const QString& message, const QString& project,
                                                const QString& conversation, const auto& completion) {
        asked = Asked {title, message, project, conversation};
        // Answers before the presenter returns, so a cancel can be checked right after
        // setProfile().
        completion(answer);
    };
    for (const auto scope : {std::optional(EngineProfileSwitch::Scope::project), std::optional<EngineProfileSwitch::Scope>()}) {
        answer = scope;
        // Conversations left from the first round would raise the counts in the question, which
        // expects 1 other and 2 in total.
        HarnessSession::closeAll();
        // The first round leaves the project on Work, so it is put back while there is no
        // conversation to move.
        setProjectAccount(HarnessProvider::claude, personalAccount);
        HarnessSession& other = conversationOn(personalAccount, "s-5", "Personal");
        HarnessSession& current = conversationOn(personalAccount, "s-6", "Personal");
        HarnessSession::select(current.id, projectID);
        // Passes the conversation scope, yet the first round moves both conversations: the answer
        // decides, not this argument.
        ProjectEngineChoice::setProfile(*store, HarnessProvider::claude, workAccount, projectID, false, EngineProfileSwitch::Scope::conversation);
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->title, "Switch to Work?");
        EXPECT_EQ(asked->message,
                  "Whole project: This conversation and 1 other on Claude — conversations and threads — move to Work "
                  "with their history, or with a summary if a copy isn’t possible.\n\nThis conversation: only this one "
                  "moves; the others stay on their current account.");
        EXPECT_EQ(asked->project, "Whole Project (2)");
        EXPECT_EQ(asked->conversation, "This Conversation");
        if (!scope) {
            EXPECT_EQ(storedClaudeAccount(), personalAccount) << "a cancel changes nothing";
            EXPECT_FALSE(lastNote(current));
            continue;
        }
        reported();
        EXPECT_EQ(storedClaudeAccount(), workAccount);
        EXPECT_EQ(other.profileState.profiles.value("claude"), workAccount) << "the whole project moved";
        EXPECT_EQ(current.profileState.profiles.value("claude"), workAccount);
    }
}

TEST_F(ProjectAccountSwitch, AConversationMoveThatCannotGoAheadChangesNothing)
{
    setProjectAccount(HarnessProvider::claude, personalAccount);
    HarnessSession& current = conversationOn(personalAccount, "s-9", "Personal");
    HarnessSession::select(current.id, projectID);
    // A fresh ID that belongs to no account. The reason is given in the conversation and in an
    // alert, and the stored account stays.
    setProjectAccount(HarnessProvider::claude, QUuid::createUuid());
    EXPECT_EQ(current.startupError(), "That account no longer exists. Choose another account.");
    EXPECT_TRUE(alerts().contains("Cannot switch account | That account no longer exists. Choose another account."));
    EXPECT_EQ(storedClaudeAccount(), personalAccount);
    EXPECT_EQ(current.profileState.profiles.value("claude"), personalAccount);
}
