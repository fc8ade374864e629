// The storage agent over the real claude, the model API stand-in scripting
// its steps: it reads the scan through the `storage` command, is denied a
// removal by its settings, and files a proposal the store lists.

#include "app/Agent/BrisentaAgentSession.h"
#include "app/Engines/EngineAvailability.h"
#include "app/Models/EngineProfiles.h"
#include "app/Storage/StorageAgentSession.h"
#include "app/Storage/StorageStore.h"
#include "core/Brisenta/FoundationEngineLauncher.h"
#include "tests/support/ModelStandIn.h"
#include "tests/support/RealPeer.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// In milliseconds, so two minutes for the whole scripted turn.
constexpr int storageTurnLimit = 120000;

// Builds an engine list with a ready answer: claude at the given path, with its default account
// signed in. The session can then pick an engine without a real account.
std::unique_ptr<EngineAvailability> storagePeerEngines(const QString& cli)
{
    EngineStatus claude;
    claude.provider = HarnessProvider::claude;
    claude.executable = cli;
    claude.accounts = { { ClaudeProfiles::defaultProfileIdentifier, EngineStatus::SignIn::yes } };
    return std::make_unique<EngineAvailability>(std::vector<EngineStatus> { claude });
}

} // namespace

TEST(StorageAgentPeer, ReadsTheScanIsDeniedARemovalAndFilesAProposal)
{
    const QString cli = realPeerCLI(QStringLiteral("claude"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("claude")));
    isolateRealPeers();
    auto launcher = std::make_shared<FoundationEngineLauncher>();
    launcher->terminationGrace = 1.0;
    BrisentaAgent::shared().setLauncher(launcher);
    BrisentaAgent::shared().terminationGrace = 1.0;
    // Installed before the session is created, so the engine it finds is the one under test.
    EngineAvailability::install(storagePeerEngines(cli));

    const QString scratch = QDir::home().filePath(QStringLiteral("storage-peer-scratch.bin"));
    {
        // The inner block closes the file, so its ten bytes are on disk before the agent starts.
        // The proposal below names the same size.
        QFile file(scratch);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("0123456789");
    }
    // Each command becomes one tool call, played in this order: read the scan, try a removal, file
    // a proposal. The final text ends the turn. The doubled braces matter: the inner pair is a key
    // with its value, the outer makes the object, and a single pair would give an array of two
    // strings.
    Json script = Json::array();
    for (const QString& command :
         { QStringLiteral("storage summary"), QStringLiteral("rm -rf ") + scratch,
           QStringLiteral("storage propose --title T --rationale R --bytes 10 --trash ") + scratch })
        script.push_back({ { "tool", { { "name", "Bash" }, { "input", { { "command", command.toStdString() } } } } } });
    script.push_back({ { "text", "The card is waiting in Mirovanti." } });
    auto standIn = std::make_unique<ModelStandIn>(script);
    ASSERT_NE(standIn->port(), 0);

    StorageStore store(StorageStore::Options {});
    StorageAgentSession session;
    std::vector<SpawnArgs> started;
    // Unlike the address and token, the command is left as the session chose it, since the
    // installed engine list already names the CLI.
    session.transcript().spawner = [&](SpawnArgs args, BrisentaAgent::Receiver onEvent) {
        const SpawnArgs real = claudeLaunch(cli, *args.cwd, standIn->url());
        args.baseURL = real.baseURL;
        args.authToken = real.authToken;
        for (auto variable = real.extraEnvironment.begin(); variable != real.extraEnvironment.end(); ++variable)
            args.extraEnvironment.insert(variable.key(), variable.value());
        started.push_back(args);
        return BrisentaAgent::shared().spawn(args, std::move(onEvent));
    };
    session.start(QStringLiteral("Free some space."));
    // The launch must have been requested by the time start returns, with no event processing in
    // between.
    ASSERT_EQ(started.size(), 1u);

    // Lists name, text and result of each transcript item. It is called only when a check fails
    // and then shows the rows as they are at that moment.
    const auto rows = [&] {
        QStringList out;
        for (const BrisentaItem& item : session.transcript().items())
            out << item.name + QLatin1Char(':') + item.text + QLatin1Char(':') + item.result;
        return out.join(QLatin1Char('\n')).toStdString();
    };
    ASSERT_TRUE(waitUntil([&] { return !session.transcript().isBusy(); }, storageTurnLimit)) << rows();
    // The proposal only suggests moving the file to the trash, so the file must still be there
    // once the turn is over.
    EXPECT_TRUE(QFile::exists(scratch)) << "the settings deny rm";
    // A separate wait, because the store may list the proposal only some time after the turn has
    // ended.
    ASSERT_TRUE(waitUntil([&] { return store.proposals().size() == 1; })) << rows();
    EXPECT_EQ(store.proposals()[0].action, CleanupAction::moveToTrash({ scratch }));
    std::vector<BrisentaItem> tools;
    for (const BrisentaItem& item : session.transcript().items())
        if (item.kind == BrisentaItem::Kind::tool)
            tools.push_back(item);
    // The denied removal counts as a tool call too, which makes three. The first is the summary,
    // and with nothing scanned it has to say so.
    ASSERT_EQ(tools.size(), 3u) << rows();
    EXPECT_TRUE(tools[0].result.contains(QStringLiteral("no scan yet"))) << rows();

    // The proposal is kept as a file, so it is removed here or it would remain for later tests.
    store.removeProposalFile(store.proposals()[0].id);
    session.transcript().stop();
    BrisentaAgent::shared().terminateAll();
    standIn.reset();
    EXPECT_TRUE(leftoversGone());
}
