// The storage agent's launch: the engine it resolves, what it may do, where
// it reads the scan and files proposals, and one conversation for the run.

#include "app/Agent/BrisentaAgentSession.h"
#include "app/Engines/EngineAvailability.h"
#include "app/Models/EngineProfiles.h"
#include "app/Storage/StorageAgentSession.h"
#include "app/Storage/StorageStore.h"
#include "core/Storage/StorageProposal.h"
#include "core/Storage/StorageTools.h"
#include "tests/support/BrokerTestSupport.h"
#include "tests/support/FakeEngines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The engines named are installed as the fakes and signed in; the others are missing.
std::unique_ptr<EngineAvailability> storageAgentEngines(const std::vector<HarnessProvider>& installed)
{
    std::vector<EngineStatus> engines;
    // Each row gives the provider, its default account and the program that stands for it. The
    // program's name is not always the provider's: Gemini is run as "agy".
    for (const auto& [provider, account, program] :
         { std::tuple { HarnessProvider::claude, ClaudeProfiles::defaultProfileIdentifier, "claude" },
           { HarnessProvider::codex, CodexProfiles::defaultProfileIdentifier, "codex" },
           { HarnessProvider::gemini, GeminiProfiles::defaultProfileIdentifier, "agy" } }) {
        EngineStatus status;
        status.provider = provider;
        // An engine left out still gets a status and a signed-in account. Only its executable
        // stays unset, so the missing program is the one reason it is unavailable.
        if (std::find(installed.begin(), installed.end(), provider) != installed.end())
            status.executable = fake(QString::fromLatin1(program));
        status.accounts = { { account, EngineStatus::SignIn::yes } };
        engines.push_back(status);
    }
    return std::make_unique<EngineAvailability>(engines);
}

// Drops doubled separators and dot parts so that paths can be compared as text. It does not
// resolve symbolic links.
QString storagePath(const QString& path)
{
    return QDir::cleanPath(path);
}

// Returns the expected system prompt: the fixture with this run's paths in place of its two
// placeholders, since those paths depend on the test's home folder.
QString goldenStoragePrompt()
{
    QFile file(fixture(QStringLiteral("storage/agent-prompt.md")));
    // EXPECT and not ASSERT, because a googletest ASSERT can only be used in a function returning
    // void. If the file does not open, the text is empty and the caller's comparison fails too.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    // Only the one newline that ends the file is dropped. Any further blank line would count as
    // part of the prompt.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    text.replace(QStringLiteral("<SUMMARY>"), storagePath(StorageFiles::summaryFile()));
    text.replace(QStringLiteral("<PROPOSALS>"), storagePath(StorageFiles::proposalsFolder()));
    return text;
}

// Counts the rows of one kind. An empty `text` matches every row of that kind, and otherwise the
// whole text has to be equal.
qsizetype storageRows(const BrisentaAgentSession& transcript, BrisentaItem::Kind kind, const QString& text = {})
{
    return std::count_if(transcript.items().begin(), transcript.items().end(), [&](const BrisentaItem& row) {
        return row.kind == kind && (text.isEmpty() || row.text == text);
    });
}

// Holds one session over three fake engines. The session is built before SetUp() installs them, so
// it has to look up the engines when it starts and not when it is made.
class StorageAgentSessionTest : public FakeEngines {
protected:
    void SetUp() override
    {
        useFakeEngines(BrisentaAgent::shared());
        EngineAvailability::install(storageAgentEngines({ HarnessProvider::claude, HarnessProvider::codex,
                                                          HarnessProvider::gemini }));
    }

    void TearDown() override
    {
        // The session stops first, while the broker it runs on is still working. The full set of
        // engines is then installed again, because availability is shared by the process and one
        // test narrows it.
        session.transcript().stop();
        stopEngines(BrisentaAgent::shared());
        EngineAvailability::install(storageAgentEngines({ HarnessProvider::claude, HarnessProvider::codex,
                                                          HarnessProvider::gemini }));
    }

    // Starts are recorded; `live` spawns the fake engine through the shared broker.
    void record(bool live)
    {
        // Has to be set before start(). When not live, the receiver is dropped and a made-up id
        // returned, so the session believes an engine is running but never hears from it.
        session.transcript().spawner = [this, live](const SpawnArgs& args, BrisentaAgent::Receiver onEvent) {
            spawned.push_back(args);
            return live ? BrisentaAgent::shared().spawn(args, std::move(onEvent)) : QUuid::createUuid();
        };
    }

    StorageAgentSession session;
    std::vector<SpawnArgs> spawned;
};

} // namespace

TEST_F(StorageAgentSessionTest, LaunchesClaudeAsTheStorageSpecialistWithoutEditingTools)
{
    // Live, because the arguments, the folder and the environment are checked as the started
    // process saw them, through the fake's log.
    record(true);
    session.start(QStringLiteral("Where did my space go?"));
    ASSERT_TRUE(waitUntil([&] { return !starts().empty(); }));
    const Json start = starts().front();
    QStringList argv;
    for (const Json& word : start.at("argv"))
        argv << QString::fromStdString(word.get<std::string>());

    // Gives the word after a flag. For a missing flag indexOf() is -1, so the result is the word
    // at 0, the first argument, and the comparison fails without reading out of range.
    const auto after = [&](const char* flag) { return argv.value(argv.indexOf(QString::fromLatin1(flag)) + 1); };
    EXPECT_EQ(after("--permission-mode"), QStringLiteral("bypassPermissions"));
    // No permission is asked for in this mode, so the list of forbidden tools is what keeps the
    // agent from editing files, starting subagents or asking questions.
    EXPECT_EQ(after("--disallowedTools"), QStringLiteral("AskUserQuestion Task Agent Edit Write MultiEdit NotebookEdit"));
    EXPECT_EQ(after("--settings"), storagePath(StorageFiles::folder()) + QStringLiteral("/agent-settings.json"));
    EXPECT_FALSE(argv.contains(QStringLiteral("--model")));
    EXPECT_EQ(QString::fromStdString(start.at("cwd").get<std::string>()), QDir::homePath());
    const QString path = QString::fromStdString(start.at("env").at("PATH").get<std::string>());
    // The tools folder must come first in PATH, so that "storage" finds this tool before any other
    // program of that name.
    EXPECT_TRUE(path.startsWith(storagePath(StorageFiles::folder()) + QStringLiteral("/tools:"))) << path.toStdString();
    EXPECT_TRUE(QFileInfo(storagePath(StorageFiles::folder()) + QStringLiteral("/tools/storage")).isExecutable());

    QFile prompt(after("--append-system-prompt-file"));
    ASSERT_TRUE(prompt.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(prompt.readAll()), goldenStoragePrompt());
}

TEST_F(StorageAgentSessionTest, CodexWorksInTheProposalsFolderAndAChosenModelIsPassed)
{
    record(false);
    session.setProvider(HarnessProvider::codex);
    session.start(QStringLiteral("hi"));
    ASSERT_EQ(spawned.size(), 1u);
    EXPECT_EQ(spawned[0].provider, QStringLiteral("codex"));
    EXPECT_EQ(spawned[0].cwd, storagePath(StorageFiles::proposalsFolder()));
    // The default choice is passed as no model at all, not as the word "default", which leaves the
    // engine to use its own.
    EXPECT_EQ(spawned[0].model, std::nullopt);
    EXPECT_FALSE(spawned[0].allowsSubagents);

    // Needed before the change of engine: a conversation that is still running keeps the one it
    // has.
    session.transcript().reset();
    session.setProvider(HarnessProvider::claude);
    session.setModel(QStringLiteral("sonnet"));
    session.start(QStringLiteral("hi"));
    ASSERT_EQ(spawned.size(), 2u);
    EXPECT_EQ(spawned[1].model, QStringLiteral("sonnet"));
    EXPECT_EQ(spawned[1].cwd, QDir::homePath());
}

TEST_F(StorageAgentSessionTest, AnEngineThatIsNotAvailableDropsTheMessageWithANote)
{
    EngineAvailability::install(storageAgentEngines({ HarnessProvider::claude }));
    record(false);
    session.setProvider(HarnessProvider::codex);
    // Taken before start(), so the note in the transcript can be compared with the very reason the
    // session gives.
    const std::optional<QString> why = session.resolution().message();
    ASSERT_TRUE(why.has_value());
    session.start(QStringLiteral("hi"));
    EXPECT_TRUE(spawned.empty());
    EXPECT_EQ(storageRows(session.transcript(), BrisentaItem::Kind::userMessage), 0);
    ASSERT_EQ(session.transcript().items().size(), 1u);
    EXPECT_EQ(session.transcript().items()[0].text, *why);
    EXPECT_EQ(session.transcript().items()[0].tone, BrisentaItem::Tone::stderr_);
}

TEST_F(StorageAgentSessionTest, GeminiIsToldOnceThatItCanOnlyAdvise)
{
    record(false);
    session.setProvider(HarnessProvider::gemini);
    for (int i = 0; i < 2; ++i) {
        // The stop makes the second start() spawn again instead of adding to a running
        // conversation. The transcript is not reset, so the note from the first round is still
        // there and must not be repeated.
        session.start(QStringLiteral("hi"));
        session.transcript().stop();
    }
    EXPECT_EQ(spawned.size(), 2u);
    EXPECT_EQ(storageRows(session.transcript(), BrisentaItem::Kind::note, StorageAgentSession::geminiNote), 1);
}

TEST_F(StorageAgentSessionTest, ARunningConversationKeepsItsEngine)
{
    record(false);
    session.start(QStringLiteral("first"));
    session.setProvider(HarnessProvider::codex);
    session.setModel(QStringLiteral("gpt-x"));
    // The second message joins the running conversation: it adds a row but spawns nothing, and the
    // engine and model chosen in between have no effect on it.
    session.start(QStringLiteral("second"));
    ASSERT_EQ(spawned.size(), 1u);
    EXPECT_EQ(spawned[0].provider, QStringLiteral("claude"));
    EXPECT_EQ(storageRows(session.transcript(), BrisentaItem::Kind::userMessage), 2);
}

TEST_F(StorageAgentSessionTest, OffersTheModelsOfTheChosenEngine)
{
    EXPECT_EQ(session.modelOptions().size(), 4u);
    EXPECT_EQ(session.modelOptions()[2], StorageAgentSession::ModelOption(QStringLiteral("sonnet"), QStringLiteral("Sonnet")));
    session.setProvider(HarnessProvider::codex);
    EXPECT_EQ(session.modelOptions().front(),
              StorageAgentSession::ModelOption(QStringLiteral("default"), QStringLiteral("Default")));
}

TEST(StorageAgentTool, AProposalFiledWithTheCommandIsListedByTheStore)
{
    // Homebrew in the person's own folder, so the tool is installed whatever this computer has.
    const QString brew = test::writeExecutable(QDir::home().filePath(QStringLiteral(".linuxbrew/bin")),
                                               QStringLiteral("brew"), "#!/bin/sh\n");

    // Opened before the tool runs, so the proposal has to reach the store as a change on disk and
    // not in its first read.
    StorageStore store(StorageStore::Options {});
    QProcess tool;
    // --command comes last and is followed by the command word by word: the program, then
    // "cleanup" and "--prune=all" as separate arguments, with no shell line to split.
    tool.start(QStringLiteral("/usr/bin/python3"),
        { QDir(StorageTools::directory()).filePath(QStringLiteral("storage")), QStringLiteral("propose"),
            QStringLiteral("--title"), QStringLiteral("Homebrew cache"), QStringLiteral("--rationale"),
            QStringLiteral("Downloaded again when needed."), QStringLiteral("--bytes"), QStringLiteral("2000000000"),
            QStringLiteral("--command"), brew, QStringLiteral("cleanup"), QStringLiteral("--prune=all") });
    ASSERT_TRUE(tool.waitForFinished(-1));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntil([&] { return store.proposals().size() == 1; }));
    EXPECT_EQ(store.proposals()[0].title, QStringLiteral("Homebrew cache"));
    EXPECT_EQ(store.proposals()[0].source, QStringLiteral("agent"));
    // Removes the proposal and the brew script, so that neither is left for a later test in the
    // same home folder.
    store.removeProposalFile(store.proposals()[0].id);
    QFile::remove(brew);
}
