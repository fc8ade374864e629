// The turns of the phone's chats, with the engine start replaced by one that
// records what it was asked and lets the test speak for the engine.

#include "app/Engines/EngineAvailability.h"
#include "app/Models/EngineStatus.h"
#include "app/Models/Project.h"
#include "app/PhoneAPI/PhoneChatStore.h"
#include "app/Remote/PhoneAuth.h"
#include "app/Remote/PhoneServer.h"
#include "app/Remote/PushCenter.h"
#include "tests/app/PhoneAPI/HeldPushCenter.h"
#include "core/Brisenta/BrisentaError.h"
#include "core/Foundation/Defaults.h"

#include "tests/support/SteppedClock.h"
#include "tests/support/SignedInEngines.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Drives whole chat turns through a PhoneChatStore without a real engine process. A send reaches
// the spawn callback, which keeps the arguments in `spawned` and the event callback in `lines`;
// say() then feeds JSON lines to the newest callback, and the checks read the stored messages, the
// server's event log and the held alerts. Both vectors grow together, so the same index in each
// means the same successful start. Which engine a turn gets depends on shared state,
// EngineAvailability and Defaults, so a test sets these before it sends and TearDown() puts them
// back.
class PhoneChatRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shop.name = QStringLiteral("Shop");
        shop.path = test::home() + QStringLiteral("/Shop");
        QDir().mkpath(shop.path);
        engines({ HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini });
    }

    void TearDown() override
    {
        test::installSignedInEngines();
        // Removed here and not at the end of the test that sets it, so the key also goes away when
        // a failed ASSERT leaves that test early.
        Defaults::standard().remove(QStringLiteral("harnessMainRole.") + uuidText(shop.id));
    }

    // Only these engines are installed and signed in, each with its known account.
    void engines(const std::vector<HarnessProvider>& installed)
    {
        std::vector<EngineStatus> statuses;
        // Every provider gets a status, so one that is left out is reported as not installed
        // rather than missing from the list.
        for (const HarnessProvider provider : allCases<HarnessProvider>()) {
            EngineStatus status = EngineStatus::notInstalled(provider);
            if (std::find(installed.begin(), installed.end(), provider) != installed.end()) {
                status.executable = "/usr/bin/" + toString(provider);
                // The account id is copied at this moment, so a test that changes `accounts` must
                // call engines() again. A provider without an entry would get a null id.
                status.accounts.push_back({ accounts.value(provider), EngineStatus::SignIn::yes });
            }
            statuses.push_back(status);
        }
        EngineAvailability::install(std::make_unique<EngineAvailability>(statuses));
    }

    // What the engine of the newest turn prints.
    void say(const QByteArray& line) { lines.back()(QString::fromUtf8(line)); }

    // Flattens a chat to "role:text" strings, so one comparison covers order, roles and texts. The
    // chat must exist: conversation() gives null for an unknown id and the pointer is used
    // unchecked.
    QStringList messages(const QUuid& chat) const
    {
        QStringList out;
        for (const ChatMessage& message : store.conversation(chat)->messages)
            out << toString(message.role) + ":" + message.text;
        return out;
    }

    // Collects the data of the logged events with this name. It starts at the beginning of the log
    // on each call, so events of earlier turns are included and indexes count from the start of
    // the test.
    std::vector<Json> told(const QString& name)
    {
        std::vector<Json> out;
        // std::get throws if replay() answers with anything but a list of frames, which fails the
        // test at once.
        const auto frames = std::get<std::vector<QByteArray>>(server.log().replay(0));
        // The newline in the search text makes the name match as a whole, so a longer name
        // beginning the same way is passed over. The 6 is the length of "data: ".
        for (const QByteArray& frame : frames)
            if (frame.contains("event: " + name.toUtf8() + "\n"))
                out.push_back(Json::parse(frame.mid(frame.indexOf("data: ") + 6).trimmed().toStdString()));
        return out;
    }

    Project shop;
    QMap<HarnessProvider, QUuid> accounts { { HarnessProvider::claude, QUuid::createUuid() },
                                            { HarnessProvider::codex, QUuid::createUuid() },
                                            { HarnessProvider::gemini, QUuid::createUuid() } };
    PhoneAuth auth;
    PhoneServer server { auth, { .port = 0 } };
    // Held by pointer so that a test can swap in an empty center. The store's callback
    // dereferences it on each call and so follows the swap.
    std::unique_ptr<test::HeldPushCenter> push = std::make_unique<test::HeldPushCenter>();
    test::SteppedClock time;
    std::vector<SpawnArgs> spawned;
    std::vector<std::function<void(const QString&)>> lines;
    std::vector<QUuid> stopped;
    // While this is set, each start throws the text; it stays in force until a test resets it.
    std::optional<QString> spawnFailure;
    // Declared after everything its callbacks use. Members are destroyed in reverse order, so the
    // store goes first, while the server, clock and vectors still exist.
    PhoneChatStore store { {
        .server = [this]() -> PhoneServer& { return server; },
        .push = [this]() -> PushCenter& { return *push; },
        .spawn =
            [this](const SpawnArgs& args, std::function<void(const QString&)> onEvent) {
                // Thrown before anything is recorded, so a failed start leaves `spawned` and
                // `lines` at equal length.
                if (spawnFailure)
                    throw BrisentaError(*spawnFailure);
                spawned.push_back(args);
                lines.push_back(std::move(onEvent));
                return QUuid::createUuid();
            },
        .stop = [this](const QUuid& session) { stopped.push_back(session); },
        .lookupProject = [this](const QUuid& id) { return id == shop.id ? std::optional(shop) : std::nullopt; },
        .clock = time.clock(),
    } };
};

// The session id travels from the first start's arguments into the chat's record and from there
// into the second start's `resume`. A start carries one of the two fields, not both.
TEST_F(PhoneChatRunnerTest, ANewClaudeChatNamesItsSessionAndTheNextTurnResumesIt)
{
    const QUuid chat = store.create(shop, std::nullopt).id;
    // Blank text and an unknown chat are both refused before any start is tried.
    EXPECT_FALSE(store.send(QStringLiteral("  \n "), chat));
    EXPECT_FALSE(store.send(QStringLiteral("hi"), QUuid::createUuid()));
    EXPECT_TRUE(spawned.empty());

    // Longer than a title may be: the title is cut to 60 letters, while the prompt and the stored
    // message keep all 100.
    const QString first = QString(100, 'w');
    ASSERT_TRUE(store.send(first, chat));
    EXPECT_EQ(store.conversation(chat)->title, QString(60, 'w'));
    ASSERT_EQ(spawned.size(), 1u);
    // A copy, because the second send appends to `spawned` and a reallocation would leave a
    // reference dangling.
    const SpawnArgs args = spawned[0];
    EXPECT_EQ(args.provider, "claude");
    ASSERT_TRUE(args.sessionID);
    EXPECT_EQ(parseUuid(*args.sessionID).has_value(), true);
    EXPECT_EQ(*args.sessionID, args.sessionID->toUpper());
    EXPECT_FALSE(args.resume);
    EXPECT_EQ(args.permissionMode, "bypassPermissions");
    EXPECT_EQ(args.allowedTools, (QStringList { "Bash", "Read", "Write", "Edit", "Glob", "Grep" }));
    EXPECT_EQ(args.cwd, shop.path);
    EXPECT_EQ(args.initialPrompt, first);
    EXPECT_EQ(store.conversation(chat)->cliSessionID, args.sessionID);
    EXPECT_TRUE(store.running().contains(chat));
    EXPECT_FALSE(store.send(QStringLiteral("again"), chat)) << "a running chat takes no second turn";

    // The engine reports the same id in lower case. The resume check further down expects the
    // upper-case form, so this report must not leave its own spelling in the record.
    say(QStringLiteral(R"({"type":"system","session_id":"%1"})").arg(args.sessionID->toLower()).toUtf8());
    say(R"({"type":"assistant","message":{"content":[{"type":"text","text":"Hel"}]}})");
    say(R"({"type":"assistant","message":{"content":[{"type":"text","text":"lo"}]}})");
    say(R"({"type":"result","subtype":"success","result":"Hello"})");
    EXPECT_FALSE(store.running().contains(chat));
    EXPECT_EQ(messages(chat), (QStringList { "user:" + first, "assistant:Hello" }));
    // The clock stands still, and the three engine lines that carry text yield only two events.
    // After the user's message at index 0 comes the reply's first appearance, then its replacement
    // under the same message id.
    const std::vector<Json> grown = told("chat.message");
    ASSERT_EQ(grown.size(), 3u);
    EXPECT_EQ(grown[1]["replacing"], false);
    EXPECT_EQ(grown[2]["replacing"], true);
    EXPECT_EQ(grown[2]["message"]["id"], grown[1]["message"]["id"]);
    EXPECT_EQ(push->pending().value(uuidText(chat)), (PushCenter::Alert { "Shop · " + QString(60, 'w'), "Hello" }));

    ASSERT_TRUE(store.send(QStringLiteral("and now?"), chat));
    EXPECT_EQ(store.conversation(chat)->title, QString(60, 'w')) << "retitled once";
    ASSERT_EQ(spawned.size(), 2u);
    EXPECT_EQ(spawned[1].resume, args.sessionID);
    EXPECT_FALSE(spawned[1].sessionID);
    // Output of an ended turn never reaches the chat.
    lines[0](QStringLiteral(R"({"type":"assistant","message":{"content":[{"type":"text","text":"late"}]}})"));
    // The two questions and the first reply. The late line went to the first turn's callback while
    // the second turn was running, and must not be taken for output of the second.
    EXPECT_EQ(messages(chat).size(), 3u);
}

TEST_F(PhoneChatRunnerTest, AStartedChatWhoseEngineIsGoneContinuesOnAnother)
{
    const QUuid chat = store.create(shop, QStringLiteral("Fix login")).id;
    ASSERT_TRUE(store.send(QStringLiteral("look"), chat));
    say(R"({"type":"system","session_id":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"})");
    say(R"({"type":"result","subtype":"success","result":"Looked."})");

    // Replacing the availability between two turns is enough, as the engine is checked again at
    // the next send.
    engines({ HarnessProvider::codex });
    ASSERT_TRUE(store.send(QStringLiteral("more"), chat));
    ASSERT_EQ(spawned.size(), 2u);
    EXPECT_EQ(spawned[1].provider, "codex");
    // Neither id is passed on: the stored one belongs to a Claude session, and Codex names its own
    // thread once it runs.
    EXPECT_FALSE(spawned[1].resume);
    EXPECT_FALSE(spawned[1].sessionID);
    // mid(2) skips the first turn's question and answer. The note comes after the user's text, not
    // before it.
    EXPECT_EQ(messages(chat).mid(2), (QStringList { "user:more", "assistant:continued on Codex; earlier context not carried over" }));
    EXPECT_EQ(store.conversation(chat)->provider, "codex");

    say(R"({"type":"thread.started","thread_id":"thread-7"})");
    say(R"({"type":"item.completed","item":{"type":"command_execution"}})");
    say(R"({"type":"item.completed","item":{"type":"agent_message","text":"Done."}})");
    say(R"({"type":"turn.completed"})");
    // A command without details is shown as the step "tool". The reply opens a new message
    // although the note also has the assistant role.
    EXPECT_EQ(messages(chat).mid(4), (QStringList { "steps:tool", "assistant:Done." }))
        << "the note before the turn is never grown";
    ASSERT_TRUE(store.send(QStringLiteral("last"), chat));
    // The thread id comes back exactly as Codex gave it. It is no UUID, and it is not put in upper
    // case.
    EXPECT_EQ(spawned[2].resume, "thread-7");
}

TEST_F(PhoneChatRunnerTest, AProjectsMainRoleAndAccountChooseTheEngine)
{
    const QUuid chosen = QUuid::createUuid();
    // The map has to change before engines() runs, since that call copies the ids into the
    // statuses. The project's profile id then names a signed-in account.
    accounts.insert(HarnessProvider::codex, chosen);
    // Claude stays available, so Codex must win through the settings and not by being the only
    // engine left.
    engines({ HarnessProvider::claude, HarnessProvider::codex });
    shop.codexProfileID = chosen;
    // The first part of the value picks the provider and the second the model; the third is not
    // checked here.
    Defaults::standard().setValue(QStringLiteral("harnessMainRole.") + uuidText(shop.id), QStringLiteral("codex/gpt-5.1-codex/high"));
    const QUuid chat = store.create(shop, std::nullopt).id;
    ASSERT_TRUE(store.send(QStringLiteral("go"), chat));
    ASSERT_EQ(spawned.size(), 1u);
    EXPECT_EQ(spawned[0].provider, "codex");
    EXPECT_EQ(spawned[0].profileID, chosen);
    EXPECT_EQ(spawned[0].model, "gpt-5.1-codex");
    EXPECT_EQ(store.conversation(chat)->profileID, chosen);
}

TEST_F(PhoneChatRunnerTest, TurnsThatEndWithoutAReplySayWhy)
{
    // The process ended after steps only.
    const QUuid chat = store.create(shop, QStringLiteral("Steps")).id;
    ASSERT_TRUE(store.send(QStringLiteral("work"), chat));
    // Three tools make one steps message with a line each: the command cut from 200 to 80
    // characters, the path reduced to its file name, and the tool's name where the input offers
    // nothing to show.
    say(QStringLiteral(R"({"type":"assistant","message":{"content":[
        {"type":"tool_use","name":"Bash","input":{"command":"%1"}},
        {"type":"tool_use","name":"Read","input":{"file_path":"/home/u/shop/src/login.swift"}},
        {"type":"tool_use","name":"Glob","input":{}}]}})")
            .arg(QString(200, 'c'))
            .toUtf8());
    // The stderr line leaves no trace in the chat. The close then ends the turn, and as no result
    // came before it, the turn ends with an error.
    say(R"({"type":"_stderr","line":"noise"})");
    say(R"({"type":"_closed"})");
    EXPECT_EQ(messages(chat), (QStringList { "user:work", "steps:" + QString(80, 'c') + "\nlogin.swift\nGlob",
                                             "error:The agent stopped before it finished." }));
    EXPECT_EQ(push->pending().value(uuidText(chat)),
              (PushCenter::Alert { "Shop · Steps", "The agent stopped before it finished." }));

    // The last line with words of what the broker said, else the exit code.
    const QUuid failed = store.create(shop, QStringLiteral("Failed")).id;
    ASSERT_TRUE(store.send(QStringLiteral("a"), failed));
    say(R"({"type":"_delivery_failed","message":"first words\n  \n last words\n"})");
    // The space after the colon belongs to the message: the chosen line is " last words" and is
    // not trimmed, while the blank line and the final newline are passed over.
    EXPECT_EQ(messages(failed).last(), "error: last words");
    ASSERT_TRUE(store.send(QStringLiteral("b"), failed));
    // Nothing but white space, so there is no line to quote and the sentence with the exit code
    // takes its place.
    say(R"({"type":"_delivery_failed","message":" \t\n"})");
    EXPECT_EQ(messages(failed).last(), "error:The agent exited with code 1 without answering.");

    // agy's failed result.
    engines({ HarnessProvider::gemini });
    const QUuid agy = store.create(shop, QStringLiteral("Agy")).id;
    ASSERT_TRUE(store.send(QStringLiteral("c"), agy));
    EXPECT_EQ(spawned.back().provider, "gemini");
    // Text that is not JSON and JSON that is not an object are both passed over; the exact message
    // list below would show any trace of them.
    say("not json");
    say("[1]");
    say(R"({"type":"result"})");
    EXPECT_TRUE(store.running().contains(agy)) << "a result without its object ends nothing";
    // The two deltas join into one message, "Partly". It stays in the chat when the failed result
    // adds its error after it.
    say(R"({"type":"step_update","step_update":{"step_type":"agent_response","text_delta":"Par"}})");
    say(R"({"type":"step_update","step_update":{"step_type":"agent_response","text_delta":"tly"}})");
    say(R"({"type":"result","result":{"status":"ERROR"}})");
    EXPECT_EQ(messages(agy), (QStringList { "user:c", "assistant:Partly", "error:The agent stopped before it finished." }));
    EXPECT_FALSE(store.running().contains(agy));
}

TEST_F(PhoneChatRunnerTest, AStartThatFailsAndACancelEndTheTurn)
{
    const QUuid chat = store.create(shop, QStringLiteral("Broken")).id;
    spawnFailure = QStringLiteral("no such program");
    // The send counts as accepted although the start throws: the failure is told inside the chat,
    // not by the return value.
    ASSERT_TRUE(store.send(QStringLiteral("go"), chat));
    EXPECT_EQ(messages(chat).last(), "error:Couldn't start the agent: no such program");
    // A failed start still gives the full pair of states, so a phone that saw the chat begin to
    // run also sees it end.
    const std::vector<Json> states = told("chat.state");
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0]["running"], true);
    EXPECT_EQ(states[1]["running"], false);
    EXPECT_EQ(push->pending().value(uuidText(chat)).body, "Couldn't start the agent: no such program");

    spawnFailure.reset();
    // The failed start left an alert pending under this same chat id. Without a fresh center the
    // final check could not tell whether the cancel raised one.
    push = std::make_unique<test::HeldPushCenter>();
    ASSERT_TRUE(store.send(QStringLiteral("again"), chat));
    say(R"({"type":"_interrupted"})");
    EXPECT_FALSE(store.running().contains(chat));
    // One stop in total: the failed start returned no session and asked for none.
    EXPECT_EQ(stopped.size(), 1u) << "its engine is stopped";
    // Sent through the callback of the cancelled turn, so a result arriving after the cancel must
    // change nothing.
    say(R"({"type":"result","subtype":"success","result":"too late"})");
    EXPECT_EQ(messages(chat).last(), "user:again") << "a cancel adds no message";
    EXPECT_TRUE(push->pending().isEmpty()) << "and raises no alert";
}

} // namespace
