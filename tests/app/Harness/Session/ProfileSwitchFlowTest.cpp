// What an account choice touches, the words it is put in, and the one flow
// that asks before anything moves: over live conversations, and with the
// alerts on screen.

#include "tests/app/Harness/AccountsFixture.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/HostdHttpClient.h"
#include "app/Widgets/AppWindows.h"
#include "core/Sessions/EngineSessionDiscovery.h"
#include "tests/support/EventStreamSwitch.h"
#include "tests/support/FakeHostDaemon.h"
#include "tests/support/NullRemoteLink.h"
#include "tests/support/VisibleAlert.h"
#include "tests/support/WidgetPicture.h"

#include <QMainWindow>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using Impact = EngineProfileSwitchImpact;
using Scope = EngineProfileSwitch::Scope;

// Everything the flow called, in order.
struct FlowCalls {
    QStringList calls;
    // Counted apart from the calls, so a test can tell that the impact was never asked for.
    int impactReads = 0;
    // Stays empty until a choice is carried out, so a cancelled question can be told from a chosen
    // scope.
    std::optional<Scope> scope;
};

} // namespace

class ProfileSwitchFlow : public HarnessAccounts {
protected:
    void TearDown() override
    {
        // The main window is registered in a shared object, and a test registers one that lives on
        // its own stack. It is cleared before the next test runs.
        AppWindows::shared().setMainWindow(nullptr);
        HarnessAccounts::TearDown();
    }

    // A conversation of the project with rows; its Claude session lies in
    // the Personal home when `carried`, so a move can copy it.
    HarnessSession& withRows(bool carried = false)
    {
        HarnessSession& conversation = registered();
        // One user row is enough for the conversation to count as having content, which decides
        // whether it is asked about.
        conversation.setItems({HarnessItem(QUuid::createUuid().toString(), HarnessItem::Kind::user, "Port the parser")});
        if (carried) {
            // The id is also the transcript's file name, so it is made without braces.
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            conversation.profileState.profiles.insert("claude", personalAccount);
            conversation.setClaudeSessionID(id);
            // The file goes where the session is looked up: the account's home, then projects,
            // then a folder named after the project path, then the id with .jsonl.
            const QString transcript = accountHome("claude", "Personal") + "/projects/"
                + EngineSessionDiscovery::claudeSlug(projectPath()) + "/" + id + ".jsonl";
            QDir().mkpath(QFileInfo(transcript).path());
            QFile file(transcript);
            // EXPECT and not ASSERT, because an ASSERT returns without a value and this helper has
            // to return a conversation.
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QString(R"({"type":"user","cwd":"%1"})" "\n").arg(projectPath()).toUtf8());
        }
        return conversation;
    }

    // An empty result means there is nothing to ask about for the Claude conversations of the
    // project.
    std::optional<Impact> projectImpact(const Project& project) const
    {
        return Impact::project(HarnessProvider::claude, project);
    }

    // Runs a choice of "Work" through the flow with its real alerts.
    void choose(FlowCalls& flow, const std::optional<Impact>& impact, bool isSelected = false)
    {
        // The call returns while an alert may still be open, and the callbacks run later from its
        // buttons. They hold the flow by reference, so it must outlive the alert, while the impact
        // is copied.
        EngineProfileSwitch::select(
            "Work", isSelected, HarnessProvider::claude,
            [&flow, impact] {
                ++flow.impactReads;
                return impact;
            },
            [&flow] { flow.calls << "dismiss"; },
            [&flow](Scope scope) {
                flow.calls << "select " + toString(scope);
                flow.scope = scope;
            });
    }
};

TEST_F(ProfileSwitchFlow, TheImpactOfALocalProjectFollowsItsShownConversation)
{
    setProjectAccount(HarnessProvider::claude, personalAccount);
    const Project project = *store->project(projectID);
    HarnessSession& shown = registered();
    HarnessSession::select(shown.id, projectID);
    EXPECT_FALSE(projectImpact(project)) << "an empty idle conversation and nothing else that moves";

    FlowCalls flow;
    choose(flow, projectImpact(project));
    // With no impact the choice runs at once and for the conversation only, and the menu closes
    // after it. When a question is asked the order is reversed.
    EXPECT_EQ(flow.calls, QStringList({"select conversation", "dismiss"}));
    EXPECT_EQ(visibleAlert(), nullptr);

    withRows();
    withRows();
    // The empty conversation is made the shown one again, so the two with rows count as others.
    HarnessSession::select(shown.id, projectID);
    const auto defaultOnly = projectImpact(project);
    ASSERT_TRUE(defaultOnly);
    // The values are the continuation, whether a running turn is stopped, the other conversations
    // that move, and the running turns waited for. Here two others move and nothing runs.
    EXPECT_EQ(*defaultOnly, (Impact {Impact::Continuation::defaultOnly, false, 2, 0, {}}));
    // The shown conversation is empty and does not move, so the button counts only the 2 others.
    EXPECT_EQ(defaultOnly->projectButton(), "Whole Project (2)");
    EXPECT_TRUE(defaultOnly->scopeMessage("Work", HarnessProvider::claude)
                    .startsWith("Whole project: 2 conversations on Claude — conversations and threads — move to Work"));
    // Assigning {} clears the calls of the first choice before the second one is logged.
    choose(flow = {}, defaultOnly);
    QMessageBox* alert = visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alertButtons(*alert), QStringList({"Whole Project (2)", "New Conversations Only", "Cancel"}));
    EXPECT_EQ(flow.calls, QStringList({"dismiss"})) << "the menu closes before the question";
    alert->reject();
}

TEST_F(ProfileSwitchFlow, AShownConversationWithRowsIsAskedAboutAlone)
{
    setProjectAccount(HarnessProvider::claude, personalAccount);
    const Project project = *store->project(projectID);
    // With a transcript in the Personal home there is a session to copy, which makes the
    // continuation native.
    HarnessSession& shown = withRows(true);
    HarnessSession::select(shown.id, projectID);
    shown.setBusy(true);
    const auto native = projectImpact(project);
    ASSERT_TRUE(native);
    // No others, but the one running turn appears twice: as a turn this switch would stop, and in
    // the count of turns a project-wide move would wait for.
    EXPECT_EQ(*native, (Impact {Impact::Continuation::native, true, 0, 1, {}}));

    FlowCalls flow;
    choose(flow, native);
    QMessageBox* alert = visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Switch to Work?");
    EXPECT_EQ(alert->informativeText(), "This conversation continues on the Work account. The next reply may use more "
                                        "of your limit. A running turn will stop.");
    // With no other conversation to move there is no scope to choose, so the question has a single
    // Switch button.
    EXPECT_EQ(alertButtons(*alert), QStringList({"Switch", "Cancel"}));
    EXPECT_EQ(alert->defaultButton()->text(), "Switch");
    EXPECT_TRUE(clickAlertButton(*alert, "Switch"));
    // The menu closed when the question opened, and the selection came only with the click.
    EXPECT_EQ(flow.calls, QStringList({"dismiss", "select conversation"}));
    shown.setBusy(false);

    // Without a session to carry over it starts anew from a summary.
    HarnessSession& fresh = withRows();
    HarnessSession::select(fresh.id, projectID);
    const auto summary = projectImpact(project);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->continuation, Impact::Continuation::summary);
    EXPECT_EQ(summary->message("Work"), "This conversation starts a new session on the Work account with a summary of "
                                        "what was said. The full history stays visible.");
}

TEST_F(ProfileSwitchFlow, ADesignAgentIsAskedOnlyWhenItsConversationWouldBeCut)
{
    HarnessSession& design = make();
    // The flag alone leads to no question: the conversation is empty and idle, so nothing would be
    // lost.
    design.isDesignAgent = true;
    EXPECT_FALSE(Impact::designEngine(design));
    design.setBusy(true);
    // The session is busy, so the message is queued and not started. That gives the switch
    // something to cut off.
    ASSERT_TRUE(design.receive("peer", QUuid::createUuid(), "draw the icon"));
    ASSERT_FALSE(design.queuedTurns().empty());
    const auto impact = Impact::designEngine(design);
    ASSERT_TRUE(impact);
    EXPECT_EQ(impact->continuation, Impact::Continuation::unchanged);
    // The account's name does not appear in this text, so any name gives the same message.
    EXPECT_EQ(impact->message("Anything"),
              "This starts a new session on this account. Your current conversation will be cleared from this session "
              "and will not appear as a separate entry in Sessions. Running and queued turns will be canceled.");
    EXPECT_EQ(impact->others, 0);
    EXPECT_EQ(impact->waiting, 0);
    // False although the session is busy. The message already says that running and queued turns
    // are canceled, so the fields for the other texts stay at their defaults.
    EXPECT_FALSE(impact->stopsRunningTurn);
    design.setBusy(false);
}

TEST_F(ProfileSwitchFlow, TheScopeQuestionCountsWhatMovesAndWhatWaits)
{
    // Stands for a shown conversation with a running turn, 2 others that move and 1 turn to wait
    // for. Each number appears in the text below, and the stop of its own turn is mentioned only
    // under the choice for this conversation.
    const Impact example {Impact::Continuation::native, true, 2, 1, {}};
    EXPECT_EQ(example.scopeMessage("Work", HarnessProvider::claude),
              "Whole project: This conversation and 2 others on Claude — conversations and threads — move to Work with "
              "their history, or with a summary if a copy isn’t possible. 1 running turn finishes first, then switches."
              "\n\nThis conversation: only this one moves; the others stay on their current account. Its running turn "
              "will stop.");
    // Two waiting turns need the plural, and with the flag false nothing follows about a turn
    // being stopped.
    EXPECT_TRUE(Impact({Impact::Continuation::native, false, 2, 2, {}})
                    .scopeMessage("Work", HarnessProvider::codex)
                    .contains(" on Codex — ")
                && Impact({Impact::Continuation::native, false, 2, 2, {}})
                       .scopeMessage("Work", HarnessProvider::codex)
                       .contains("move to Work with their history, or with a summary if a copy isn’t possible. 2 running "
                                 "turns finish first, then switch.\n\n"));
    const Impact four {Impact::Continuation::native, false, 3, 0, {}};
    // A native continuation moves the shown conversation too, so it is added to the others: 3 + 1
    // = 4.
    EXPECT_EQ(four.projectButton(), "Whole Project (4)");
    EXPECT_FALSE(four.scopeMessage("Work", HarnessProvider::claude).contains("running turn"));
    const Impact one {Impact::Continuation::defaultOnly, false, 1, 0, {}};
    // With defaultOnly the shown conversation is not counted, so 1 other gives 1, and the text
    // uses the singular.
    EXPECT_EQ(one.projectButton(), "Whole Project (1)");
    EXPECT_TRUE(one.scopeMessage("Work", HarnessProvider::gemini).startsWith("Whole project: 1 conversation on Gemini — "));
    EXPECT_TRUE(one.scopeMessage("Work", HarnessProvider::gemini)
                    .endsWith("\n\nNew conversations only: existing conversations stay on their current account."));
}

TEST_F(ProfileSwitchFlow, AChoiceAlreadyInEffectOnlyClosesTheMenu)
{
    FlowCalls flow;
    // The impact passed here would raise a question. It is never read, because the account is
    // already selected.
    choose(flow, Impact {Impact::Continuation::native, true, 3, 1, {}}, true);
    EXPECT_EQ(flow.calls, QStringList({"dismiss"}));
    EXPECT_EQ(flow.impactReads, 0);
    EXPECT_EQ(visibleAlert(), nullptr);
}

TEST_F(ProfileSwitchFlow, TheScopeAlertAnswersWithTheScopeOfEachButtonAndEscapeWithNothing)
{
    // Two others and the shown conversation make the 3 on the project button.
    const Impact moving {Impact::Continuation::native, false, 2, 0, {}};
    const struct {
        QString button;
        // Empty for Cancel, where no scope may be passed on.
        std::optional<Scope> scope;
    } cases[] = {{"Whole Project (3)", Scope::project}, {"This Conversation", Scope::conversation}, {"Cancel", {}}};
    for (const auto& c : cases) {
        FlowCalls flow;
        choose(flow, moving);
        QMessageBox* alert = visibleAlert();
        ASSERT_NE(alert, nullptr) << c.button.toStdString();
        EXPECT_EQ(flow.calls, QStringList({"dismiss"})) << "the question is open: nothing ran yet";
        EXPECT_EQ(alertButtons(*alert), QStringList({"Whole Project (3)", "This Conversation", "Cancel"}));
        EXPECT_EQ(alert->defaultButton()->text(), "Whole Project (3)");
        EXPECT_EQ(alert->icon(), QMessageBox::Warning);
        EXPECT_TRUE(clickAlertButton(*alert, c.button));
        EXPECT_EQ(flow.scope, c.scope) << c.button.toStdString();
        // The menu's dismissal is logged in each case, and a chosen scope adds one more call.
        EXPECT_EQ(flow.calls.size(), c.scope ? 2 : 1);
        // The next round looks for a visible alert, so the old one has to be gone first, or it
        // would be found in its place.
        EXPECT_TRUE(waitUntil([] { return visibleAlert() == nullptr; }));
    }

    FlowCalls escaped;
    choose(escaped, moving);
    QMessageBox* alert = visibleAlert();
    ASSERT_NE(alert, nullptr);
    // Escape must act like Cancel: the alert closes and no selection follows.
    QTest::keyClick(alert, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([] { return visibleAlert() == nullptr; }));
    EXPECT_EQ(escaped.calls, QStringList({"dismiss"}));
    EXPECT_FALSE(escaped.scope);
}

TEST_F(ProfileSwitchFlow, AlertsAreSheetsOnTheMainWindowAndApplicationModalWithoutOne)
{
    FlowCalls flow;
    // No main window is registered at this point, so the alert has nothing to attach to.
    EXPECT_EQ(EngineProfileSwitch::sheetWindow(), nullptr);
    choose(flow, Impact {Impact::Continuation::native, false, 0, 0, {}});
    QMessageBox* alone = visibleAlert();
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->parentWidget(), nullptr);
    EXPECT_EQ(alone->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(clickAlertButton(*alone, "Cancel"));
    EXPECT_TRUE(waitUntil([] { return visibleAlert() == nullptr; }));

    QMainWindow window;
    window.resize(640, 420);
    // From here on alerts are attached to this window and block only it, not the whole
    // application.
    AppWindows::shared().setMainWindow(&window);
    window.show();
    EXPECT_EQ(EngineProfileSwitch::sheetWindow(), &window);
    choose(flow = {}, Impact {Impact::Continuation::defaultOnly, false, 2, 0, {}});
    QMessageBox* sheet = visibleAlert();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->parentWidget(), &window);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    saveWidgetPictures(*sheet, "profile-switch-scope-alert");
    EXPECT_TRUE(clickAlertButton(*sheet, "New Conversations Only"));
    // "New Conversations Only" passes the same scope as "This Conversation" does in the other form
    // of the question. Only the wording depends on the continuation.
    EXPECT_EQ(flow.scope, Scope::conversation);
}

TEST_F(ProfileSwitchFlow, TheScopelessChoiceRunsItsActionForEitherScope)
{
    for (const QString button : {"Whole Project (2)", "New Conversations Only"}) {
        int selected = 0;
        // This form takes an action without a scope, so both buttons lead to the same call. The
        // empty dismiss callback must be accepted as well.
        EngineProfileSwitch::select(
            "Work", false, HarnessProvider::codex, [] { return Impact {Impact::Continuation::defaultOnly, false, 2, 0, {}}; },
            {}, [&selected] { ++selected; });
        QMessageBox* alert = visibleAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(alert->informativeText().contains(" on Codex — ")) << "the scope text names the engine given";
        EXPECT_TRUE(clickAlertButton(*alert, button));
        // One click runs the action exactly once.
        EXPECT_EQ(selected, 1) << button.toStdString();
        EXPECT_TRUE(waitUntil([] { return visibleAlert() == nullptr; }));
    }
}

TEST_F(ProfileSwitchFlow, ANameIsShownAsPlainText)
{
    FlowCalls flow;
    EngineProfileSwitch::select(
        "<b>R&D</b>", false, HarnessProvider::claude, [] { return Impact {Impact::Continuation::native, false, 0, 0, {}}; },
        {}, [](Scope) {});
    QMessageBox* alert = visibleAlert();
    ASSERT_NE(alert, nullptr);
    // A message box detects rich text by default, so an account name with tags would be shown
    // formatted and not as typed.
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    EXPECT_EQ(alert->text(), "Switch to <b>R&D</b>?");
    // The informative text sits in a label of its own, which Qt gives this object name, so its
    // format is checked separately from the box's.
    auto* reason = alert->findChild<QLabel*>("qt_msgbox_informativelabel");
    ASSERT_NE(reason, nullptr);
    EXPECT_EQ(reason->textFormat(), Qt::PlainText);
    alert->reject();
}

// A project on a server: the host's capabilities decide whether its conversations can move.
class RemoteProfileSwitchFlow : public ProfileSwitchFlow {
protected:
    void SetUp() override
    {
        // The base has to be set up first, because the project is read from its store.
        ProfileSwitchFlow::SetUp();
        // A copy is changed, so the project in the store stays local and only the tests that pass
        // this one see a host.
        remote = *store->project(projectID);
        remote.hostID = QStringLiteral("box");
        HostRecord host;
        host.id = QStringLiteral("box");
        HostRegistry::shared().hosts = {host};
        binding.active = true;
        binding.client = std::make_shared<HostdHttpClient>(daemon.address(), QStringLiteral("token"));
        // Needs the client's event stream, so it can only be built once the client exists.
        stream.emplace(binding.client->events(), daemon);
        ASSERT_TRUE(stream->open());
    }

    // A conversation that stands for one on the server. Its link points to the fixture's binding,
    // so it sees the capabilities the test reads later.
    HarnessSession& mirror()
    {
        HarnessSession& conversation = registered();
        auto link = std::make_shared<NullRemoteLink>(remote);
        link->created = true;
        link->binding = &binding;
        conversation.remoteLink = link;
        return conversation;
    }

    // The order matters at the end of a test: members are destroyed from last to first, so the
    // stream goes before the binding with its client, and the daemon goes last.
    FakeHostDaemon daemon;
    RemoteSessionBinding binding;
    std::optional<test::EventStreamSwitch> stream;
    Project remote;
};

TEST_F(RemoteProfileSwitchFlow, AHostThatCannotMoveConversationsGetsThePlainQuestion)
{
    // One conversation is shown and the next two are the others counted further down.
    HarnessSession& shown = mirror();
    mirror();
    mirror();
    HarnessSession::select(shown.id, projectID);
    const auto unread = projectImpact(remote);
    ASSERT_TRUE(unread);
    // As long as the capabilities are unknown, the move is taken to be possible.
    EXPECT_EQ(unread->continuation, Impact::Continuation::native) << "capabilities not read yet";

    // The host now answers, but its one capability is not enough to move a Claude conversation.
    daemon.capabilities(QStringList {"gemini-profiles"});
    auto read = binding.readCapabilities(true);
    // The answer comes over the connection, so the test waits for the read before it checks the
    // state.
    ASSERT_TRUE(waitUntil([&] { return read.isFinished(); }));
    ASSERT_EQ(binding.capabilities().kind, RemoteSessionBinding::CapabilityState::Kind::known);
    const auto old = projectImpact(remote);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->continuation, Impact::Continuation::remoteUpdate);
    // The others are still counted, but the alert below offers no project button for them, since
    // none of them can move.
    EXPECT_EQ(old->others, 2);

    FlowCalls flow;
    choose(flow, old);
    QMessageBox* alert = visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alertButtons(*alert), QStringList({"Switch", "Cancel"})) << "even with others that would move";
    EXPECT_EQ(alert->informativeText(), "This server needs a Mirovanti host update to move a conversation to another "
                                        "account. This conversation stays on its current account; new sessions use Work.");
    EXPECT_TRUE(clickAlertButton(*alert, "Switch"));
    // The choice still goes through with the conversation scope, while the text says the shown
    // conversation stays where it is and new sessions use Work.
    EXPECT_EQ(flow.scope, Scope::conversation);
}
