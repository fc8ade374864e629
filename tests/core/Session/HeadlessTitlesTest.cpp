/*
 * Checks how a HeadlessSession gets its automatic title: when a title job is asked for, where the
 * title comes from and what prevents it. A first request from the person makes the session hand a
 * delayed job to titleTimer, which here only stores it in waiting, so a test decides when the job
 * runs. The job may start the fake naming CLI, whose runs are counted from its log. The sessions
 * of a test share one storage folder, which is removed wherever the next one must not restore the
 * last one's record.
 */
#include "core/Session/HeadlessSession.h"
#include "tests/support/FakeEngines.h"

#include <QFile>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class HeadlessTitlesTest : public FakeEngines {
protected:
    QTemporaryDir root;
    const QUuid sessionID = QUuid::createUuid();
    const QUuid projectID = QUuid::createUuid();
    // The title jobs the sessions asked to run later, with their delays.
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> waiting;

    // The agent is shared between tests, so the fake engines set here have to be stopped again in
    // TearDown().
    void SetUp() override { useFakeEngines(BrisentaAgent::shared()); }
    void TearDown() override { stopEngines(BrisentaAgent::shared()); }

    // A session whose naming runs are the fake naming CLI and whose title
    // clock is the test's; it is kept busy so that no turn runs.
    std::unique_ptr<HeadlessSession> session(HarnessProvider provider = HarnessProvider::claude,
                                             std::optional<QString> profileHome = std::nullopt,
                                             std::optional<QString> name = std::nullopt)
    {
        auto made = std::make_unique<HeadlessSession>(HeadlessSession::Config {
            .id = sessionID, .projectID = projectID, .name = name, .provider = provider,
            .projectPath = root.path(), .workingPath = root.path(), .storage = root.filePath(QStringLiteral("session")),
            .command = test::fake("naming-cli"), .profileHome = profileHome});
        // The job is kept and not run, so nothing is named until a test calls it. The timer has to
        // be set before the first request is sent.
        made->titleTimer = [this](std::chrono::milliseconds delay, std::function<void()> job) {
            waiting.emplace_back(delay, std::move(job));
        };
        made->setBusy(true);
        return made;
    }

    static void ask(HeadlessSession& session, const QString& text, bool fromPeer = false)
    {
        session.send(text, {}, fromPeer, std::nullopt, std::nullopt, false);
    }

    std::vector<Json> namingRuns() const { return fakeLog(log(), "naming"); }

    // A failed ASSERT leaves only this helper, not the calling test, which then goes on without
    // the file.
    void writeFile(const QString& path, const QByteArray& content) const
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
};

TEST_F(HeadlessTitlesTest, ASmallModelNamesTheSessionAboutThreeSecondsAfterItsFirstRequest)
{
    auto named = session();
    int stateChanges = 0;
    named->onChange = [&](HeadlessSession::Change change) { stateChanges += change == HeadlessSession::Change::state; };
    // Two requests but a single job: only the first one asks for a title. The attempt is marked at
    // that moment, while the title itself is still unset.
    ask(*named, QStringLiteral("Make the query planner faster"));
    ask(*named, QStringLiteral("And add a benchmark"));
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting.front().first, std::chrono::milliseconds(3000));
    EXPECT_TRUE(named->titleAttempted());
    EXPECT_EQ(named->automaticTitle(), std::nullopt);

    // Reset so that the notices caused by sending do not count. At least one has to come from the
    // arriving title.
    stateChanges = 0;
    waiting.front().second();
    // The naming run is a process of its own, so its title arrives some time after the job was
    // called.
    ASSERT_TRUE(waitUntil([&] { return named->automaticTitle().has_value(); }));
    EXPECT_EQ(named->automaticTitle(), "Tune the query planner");
    EXPECT_EQ(named->title(), "Tune the query planner");
    EXPECT_GE(stateChanges, 1);
    ASSERT_EQ(namingRuns().size(), 1u);
    EXPECT_TRUE(namingRuns().front()["argv"].dump().find("haiku") != std::string::npos);
    QFile record(root.filePath(QStringLiteral("session/record.json")));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    EXPECT_EQ(parseJson(record.readAll())["automaticTitle"], "Tune the query planner");
}

TEST_F(HeadlessTitlesTest, ANameGivenBeforeTheTitleIsStoredWins)
{
    // The first pass renames before the job runs, the second while the naming run is under way. In
    // both, the given name has to win and no automatic title may be stored.
    for (const bool duringRun : {false, true}) {
        // Without this, the second pass would restore a record that says a title was already
        // tried, and no job would be waiting.
        QDir(root.filePath(QStringLiteral("session"))).removeRecursively();
        waiting.clear();
        auto renamed = session();
        ask(*renamed, QStringLiteral("Make the query planner faster"));
        ASSERT_EQ(waiting.size(), 1u);
        if (duringRun)
            waiting.front().second();
        renamed->rename(QStringLiteral("Planner work"));
        if (!duringRun)
            waiting.front().second();
        // Nothing is expected to happen, so there is no condition to wait for. The longer time
        // lets the overtaken run finish and deliver its title; the shorter one is for the pass
        // that renamed first.
        settle(duringRun ? 1500 : 200);
        EXPECT_EQ(renamed->automaticTitle(), std::nullopt) << duringRun;
        EXPECT_EQ(renamed->title(), "Planner work");
    }
    // Closed during the wait: nothing is stored.
    QDir(root.filePath(QStringLiteral("session"))).removeRecursively();
    waiting.clear();
    auto closed = session();
    ask(*closed, QStringLiteral("Make the query planner faster"));
    closed->close();
    waiting.front().second();
    settle(200);
    EXPECT_EQ(closed->automaticTitle(), std::nullopt);
    EXPECT_TRUE(namingRuns().size() <= 1u) << "only the run that a rename overtook";
}

TEST_F(HeadlessTitlesTest, SomeSessionsNeverStartATitle)
{
    // A configured name, even an empty one.
    auto named = session(HarnessProvider::claude, std::nullopt, QString());
    ask(*named, QStringLiteral("Make the query planner faster"));
    EXPECT_FALSE(named->titleAttempted());
    // Destroys the session before its folder is removed, so that the next one starts without a
    // stored record.
    named.reset();
    QDir(root.filePath(QStringLiteral("session"))).removeRecursively();

    // A first request without a title of its own, and a peer's message.
    auto quiet = session();
    QFile attachment(root.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(attachment.open(QIODevice::WriteOnly));
    // The attachment makes this a real request, but with no text there is nothing to take a title
    // from.
    quiet->send(QString(), {QUrl::fromLocalFile(attachment.fileName())}, false, std::nullopt, std::nullopt, false);
    ask(*quiet, QStringLiteral("From a peer"), true);
    EXPECT_FALSE(quiet->titleAttempted());
    quiet.reset();
    QDir(root.filePath(QStringLiteral("session"))).removeRecursively();

    // A restored session whose record says it tried once never tries again.
    session().reset();
    QFile file(root.filePath(QStringLiteral("session/record.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    Json record = parseJson(file.readAll());
    file.close();
    // Changes one flag in a record that a session wrote itself, so everything else in it matches
    // the configuration and the restore is accepted.
    record["titleAttempted"] = true;
    writeFile(file.fileName(), dumpJson(record));
    auto restored = session();
    EXPECT_TRUE(restored->titleAttempted());
    ask(*restored, QStringLiteral("Make the query planner faster"));
    // The list is never cleared in this test, so this covers all the sessions above and not just
    // the restored one.
    EXPECT_TRUE(waiting.empty());
    EXPECT_TRUE(namingRuns().empty());
}

TEST_F(HeadlessTitlesTest, TheEnginesOwnTitleWinsOverASmallModel)
{
    const QString home = root.filePath(QStringLiteral("codex-home"));
    const QString thread = QStringLiteral("0199A1B2-C3D4-7E5F-8A9B-0C1D2E3F4A5B");
    // Lists a small model that could be used for naming. That no naming run happens therefore
    // shows that the engine's own title was preferred.
    writeFile(home + QStringLiteral("/models_cache.json"), R"({"models":[{"slug":"gpt-6-luna"}]})");
    writeFile(home + QStringLiteral("/session_index.jsonl"),
              QStringLiteral(R"({"id":"%1","thread_name":"Planner speed work"})").arg(thread).toUtf8() + "\n");
    auto codex = session(HarnessProvider::codex, home);
    // This id links the session to its line in the index, from which the title is taken.
    codex->setCodexThreadID(thread);
    ask(*codex, QStringLiteral("Make the query planner faster"));
    waiting.front().second();
    ASSERT_TRUE(waitUntil([&] { return codex->automaticTitle().has_value(); }));
    EXPECT_EQ(codex->automaticTitle(), "Planner speed work");
    EXPECT_TRUE(namingRuns().empty());
}

TEST_F(HeadlessTitlesTest, TheSmallModelComesFromTheAccountsModelList)
{
    // Without a codexCache the session gets no profile home. Without a model, no naming run is
    // expected.
    struct Case {
        const char* name;
        HarnessProvider provider;
        std::optional<QByteArray> codexCache;
        std::optional<QString> model;
    };
    // A hidden model is passed over even when it is the only small one. In the third case
    // gpt-6-luna is hidden, so the listed gpt-5.6-luna is used although it stands second.
    const Case cases[] = {
        {"codex without a profile home", HarnessProvider::codex, std::nullopt, std::nullopt},
        {"codex with only a hidden small model", HarnessProvider::codex,
         QByteArray(R"({"models":[{"slug":"gpt-6-sol"},{"slug":"gpt-6-luna","visibility":"hide"}]})"), std::nullopt},
        {"codex with a listed small model", HarnessProvider::codex,
         QByteArray(R"({"models":[{"slug":"gpt-6-luna","visibility":"hide"},{"slug":"gpt-5.6-luna"}]})"),
         QStringLiteral("gpt-5.6-luna")},
        {"agy from its model list", HarnessProvider::gemini, std::nullopt, QStringLiteral("gemini-9-flash-low")},
    };
    for (const Case& c : cases) {
        QDir(root.filePath(QStringLiteral("session"))).removeRecursively();
        // The log is removed with the session, so that the runs counted below belong to this case
        // alone.
        QFile::remove(log());
        waiting.clear();
        scenario(Json::parse(R"({"naming": {"steps": [{"stdout": "gemini-9-flash-low\tfast"}]}})"));
        std::optional<QString> home;
        if (c.codexCache) {
            // The position in the table names the folder, such as home-1 for the second case, so
            // no case reads the model list of another.
            home = root.filePath(QStringLiteral("home-%1").arg(&c - cases));
            writeFile(*home + QStringLiteral("/models_cache.json"), *c.codexCache);
        }
        auto titled = session(c.provider, home);
        ask(*titled, QStringLiteral("Make the query planner faster"));
        ASSERT_EQ(waiting.size(), 1u) << c.name;
        waiting.front().second();
        ASSERT_TRUE(waitUntil([&] { return titled->automaticTitle().has_value(); })) << c.name;
        // The title ends as the request's own text in each case, whether a naming run took place
        // or not. The runs are what tells the cases apart.
        EXPECT_EQ(titled->automaticTitle(), "Make the query planner faster") << c.name;
        std::vector<Json> runs = namingRuns();
        // This engine is first asked for its models and only then for a title, which makes two
        // runs. Dropping the first lets the checks below serve all providers.
        if (c.provider == HarnessProvider::gemini) {
            ASSERT_EQ(runs.size(), 2u) << c.name;
            EXPECT_EQ(runs.front()["argv"], Json::parse(R"(["models"])")) << c.name;
            runs.erase(runs.begin());
        }
        if (!c.model) {
            EXPECT_TRUE(runs.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(runs.size(), 1u) << c.name;
        EXPECT_NE(runs.front()["argv"].dump().find(c.model->toStdString()), std::string::npos) << c.name;
    }
}

} // namespace
