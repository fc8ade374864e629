// A meeting starts work through the app's own manager command: the thread
// runs on the fake engine and its answer reaches the voice.
#include "app/Engines/EngineAvailability.h"
#include "tests/support/SignedInEngines.h"
#include "app/Store/ProjectStore.h"
#include "core/Agent/ShellEnvironment.h"
#include "app/Models/EngineProfiles.h"
#include "tests/app/Meet/MeetFixture.h"
#include "tests/app/Registry/RegistryFixture.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Unlike the other meeting tests, no recorded command stands between: startWork() goes through the
// shared host, a conversation runs on a scripted engine, and its answer comes back to a fake
// voice.
class MeetWorkEngines : public RegistryFixture {
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        // An earlier test of this program may have asked the real login shell.
        ShellEnvironment::refreshPath();
        // Makes the fake claude program the one available engine, signed in with the default
        // profile.
        EngineStatus claude;
        claude.provider = HarnessProvider::claude;
        claude.executable = fake(QStringLiteral("claude"));
        claude.accounts = {{ClaudeProfiles::defaultProfileIdentifier, EngineStatus::SignIn::yes}};
        EngineAvailability::install(std::make_unique<EngineAvailability>(std::vector<EngineStatus> {claude}));
        store = std::make_unique<ProjectStore>(dir.path() + QStringLiteral("/projects.json"));
        QDir().mkpath(dir.path() + QStringLiteral("/web"));
        web = store->addProject(dir.path() + QStringLiteral("/web"));
        scenario(slowClaudeScenario(0));
    }
    void TearDown() override
    {
        // The meeting goes first, while the conversations and the store behind it still exist.
        meeting.reset();
        RegistryFixture::TearDown();
        TaskStore::forget(web.id);
        store.reset();
        // The installed engines outlive this test, so signed-in ones are put back for those that
        // follow.
        test::installSignedInEngines();
    }

    std::unique_ptr<ProjectStore> store;
    Project web;
    std::unique_ptr<MeetSession> meeting;
};

} // namespace

TEST_F(MeetWorkEngines, WorkRunsInAThreadOfTheProjectAndItsAnswerIsAnnounced)
{
    meeting = std::make_unique<MeetSession>(web, LocalHost::sharedHost(),
        true, std::nullopt, MeetStore {dir.path() + QStringLiteral("/meetings")});
    // The brief is ready at once, so the start does not gather a real one.
    meeting->gatherBrief = [] { return QtFuture::makeReadyFuture(QStringLiteral("## Brief")); };
    // Stays null until the meeting builds its voice, which is what the wait below looks for. The
    // meeting owns the object.
    FakeVoice* voice = nullptr;
    meeting->makeVoice = [&voice](LiveVoiceToolset) {
        auto made = std::make_unique<FakeVoice>();
        voice = made.get();
        return made;
    };
    meeting->start();
    ASSERT_TRUE(waitUntil([&] { return voice; }));
    voice->setReady(true);
    // The person's words have to be in before the work starts: they go verbatim into the prompt
    // and become the visible bubble.
    voice->row(QStringLiteral("You"), QStringLiteral("Check that the login works"));

    QFuture<QString> answer = meeting->startWork(QStringLiteral("Login check"), QStringLiteral("Check the login"),
        QStringLiteral("research"));
    ASSERT_TRUE(waitUntil([&] { return answer.isFinished(); }, turnGuard));
    ASSERT_TRUE(answer.result().startsWith(QStringLiteral("Started Login check in the project's Agent section (")))
        << answer.result().toStdString();
    ASSERT_EQ(meeting->startedThreads().size(), 1);
    // The meeting's record and the conversation share this id, which is how the thread is found
    // among those of the project.
    const QUuid id = meeting->startedThreads()[0].id;
    const auto conversations = HarnessSession::conversations(web.id);
    const auto found = std::find_if(conversations.begin(), conversations.end(),
        [&](const HarnessSession* session) { return session->id == id; });
    ASSERT_NE(found, conversations.end());
    const QString prompt = QStringLiteral("Task: Check the login\n\nThe person's words, verbatim (transcript data):\n"
                                          "<person-own-words>\nCheck that the login works\n</person-own-words>\n"
                                          "Report the outcome, checks and limitations when finished.");
    ASSERT_TRUE(waitUntil([&] { return !(*found)->items().empty(); }, turnGuard));
    EXPECT_EQ((*found)->items().front().kind(), HarnessItem::Kind::user);
    // The bubble shows the person's words; the engine is given the whole wrapper.
    EXPECT_EQ((*found)->items().front().text(), QStringLiteral("Check that the login works"));
    EXPECT_EQ((*found)->queue().turns().front().prompt, prompt);

    // If nothing is announced, the failure shows the thread's startup error.
    ASSERT_TRUE(waitUntil([&] { return !voice->announced.isEmpty(); }, turnGuard))
        << (*found)->startupError().value_or(QString()).toStdString();
    // The whole list is compared, so the answer "ok" has to be announced once, under the title the
    // meeting recorded.
    EXPECT_EQ(voice->announced,
        QStringList {QStringLiteral("Work thread ") + meeting->startedThreads()[0].title + QStringLiteral(":\nok")});
}
