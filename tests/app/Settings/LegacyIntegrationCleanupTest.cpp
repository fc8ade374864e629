// The once-only clean-up of the retired web-search integration: keychain,
// generated files, engine entries of local projects, and remote key files.
#include "core/Foundation/Defaults.h"
#include "core/Host/HostError.h"
#include "app/Host/HostdClient.h"
#include "app/Models/Project.h"
#include "core/Security/KeychainStore.h"
#include "app/Settings/LegacyIntegrationCleanup.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/HostdRouteLine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

namespace Cleanup = LegacyIntegrationCleanup;

// Makes the parent folder first by dropping the last path segment, so a.json under mcp creates
// mcp. An existing file is overwritten. The file closes as the helper returns, so its text is on
// disk for the next statement. A failed ASSERT ends only this helper, not the test that called it.
void writeText(const QString& path, const QString& text)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Records what is removed, and nothing else.
class RemovalLog : public KeychainBackend {
public:
    QStringList removed;
    // Listing and reading report an empty keychain, so the removals the tests expect cannot depend
    // on an item being found first.
    std::vector<KeychainItem> items(const QString&, bool) override { return {}; }
    std::optional<QByteArray> read(const KeychainItem&, bool) override { return std::nullopt; }
    void write(const QByteArray&, const KeychainItem&, bool) override {}
    void remove(const KeychainItem& item, bool protected_) override
    {
        // Logged before the throw below, so a refused removal still leaves its line. The bool
        // prints as 1 or 0, as in "Mirovanti.Perplexity/APIKey 1".
        removed << QStringLiteral("%1/%2 %3").arg(item.service, item.account).arg(protected_);
        if (protected_)
            throw KeychainStore::Failure::keychain(KeychainStore::Failure::notAvailable); // ignored
    }
};

class Cleanups : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A `claude` that logs where and with what it ran; nothing else on the path.
        const QString bin = test::home() + QStringLiteral("/.local/bin");
        // Each run appends one line, the working folder followed by the arguments, so the log
        // shows the order of the commands as well as their content.
        writeText(bin + QStringLiteral("/claude"),
                  QStringLiteral("#!/bin/sh\necho \"$PWD $*\" >> \"%1\"\n").arg(engineLog()));
        // This replaces the whole permission set, so read and write are named again beside
        // execute.
        QFile::setPermissions(bin + QStringLiteral("/claude"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", "/usr/bin:/bin");
        qputenv("SHELL", test::fake(QStringLiteral("login-shell")).toUtf8());
    }
    // Does not exist until the stub has run once, which lets a test take its absence as proof that
    // no engine was called.
    QString engineLog() const { return folder.filePath(QStringLiteral("claude.log")); }
    QString mcp() const { return folder.filePath(QStringLiteral("mcp")); }
    // With hostID left unset the project counts as local. Its folder really exists because
    // commands are run inside it.
    Project localProject(const QString& name)
    {
        Project project;
        project.id = QUuid::createUuid();
        project.name = name;
        project.path = folder.filePath(name);
        QDir().mkpath(project.path);
        return project;
    }

    QTemporaryDir folder;
    // Shared with the store, so a test can inspect the log after the clean-up has gone through the
    // store.
    std::shared_ptr<RemovalLog> keychain = std::make_shared<RemovalLog>();
    KeychainStore store {keychain, false};
    // A fresh name for each test keeps the done mark of one from turning the clean-up of another
    // into a no-op.
    Defaults defaults {QStringLiteral("test.cleanup-") + QUuid::createUuid().toString(QUuid::WithoutBraces)};
};

TEST_F(Cleanups, OnceOnThisMachine)
{
    // The one file to be deleted: its name starts with "agent-", ends in ".json", and its text
    // mentions the integration, in whatever letter case.
    writeText(mcp() + QStringLiteral("/agent-a.json"), QStringLiteral(R"({"mcpServers":{"Perplexity-API":{}}})"));
    // The next three mention it too but miss on the name: an upper-case extension, no hyphen after
    // "agent", and another name altogether.
    writeText(mcp() + QStringLiteral("/agent-b.JSON"), QStringLiteral("perplexity"));
    writeText(mcp() + QStringLiteral("/agentc.json"), QStringLiteral("perplexity"));
    writeText(mcp() + QStringLiteral("/other.json"), QStringLiteral("perplexity"));
    // The opposite case: the name fits but the text has no mention, so the file stays.
    writeText(mcp() + QStringLiteral("/agent-d.json"), QStringLiteral(R"({"mcpServers":{"tasks":{}}})"));
    QFuture<void> engines = Cleanup::runIfNeeded({}, store, defaults, mcp());
    EXPECT_EQ(keychain->removed, (QStringList {"Mirovanti.Perplexity/APIKey 1", "Mirovanti.Perplexity/APIKey 0"}))
        << "both keychains, whatever the store uses, a failure ignored";
    EXPECT_EQ(QDir(mcp()).entryList(QDir::Files),
              (QStringList {"agent-b.JSON", "agent-d.json", "agentc.json", "other.json"}));
    // Checked before the engines future is waited for: the mark does not depend on the test
    // waiting for the engines.
    EXPECT_EQ(defaults.value(Cleanup::doneKey), QStringLiteral("done"));
    ASSERT_TRUE(test::waitUntil([&] { return engines.isFinished(); }));

    // Fits by both name and content, so only the done mark can save it from the second run.
    writeText(mcp() + QStringLiteral("/agent-e.json"), QStringLiteral("perplexity"));
    keychain->removed.clear();
    EXPECT_TRUE(Cleanup::runIfNeeded({}, store, defaults, mcp()).isFinished());
    EXPECT_TRUE(keychain->removed.isEmpty());
    EXPECT_TRUE(QFile::exists(mcp() + QStringLiteral("/agent-e.json"))) << "a second start does nothing";
}

TEST_F(Cleanups, AMissingFolderStillCompletes)
{
    // The folder "none" is never created. Having nothing to scan must still set the mark, or the
    // clean-up would run again at each start.
    Cleanup::runIfNeeded({}, store, defaults, folder.filePath(QStringLiteral("none")));
    EXPECT_EQ(defaults.value(Cleanup::doneKey), QStringLiteral("done"));
}

TEST_F(Cleanups, TheServerLeavesEveryScopeOfLocalProjectsOnly)
{
    Project app = localProject(QStringLiteral("app"));
    Project plain = localProject(QStringLiteral("plain"));
    Project remote = localProject(QStringLiteral("remote"));
    // The host ID is the only thing that sets this project apart. Its folder is real and gets a
    // matching .mcp.json below, so a visit would show up in the log.
    remote.hostID = QStringLiteral("srv");
    // Holds two scopes at once: the top-level entry is the user scope, and the one under the path
    // of app is its local scope. The project scope comes from .mcp.json in the project folder.
    writeText(test::home() + QStringLiteral("/.claude.json"),
              QStringLiteral(R"({"mcpServers":{"perplexity-api":{"url":"https://x"},"other":{}},)"
                             R"("projects":{"%1":{"mcpServers":{"perplexity-api":{}}}}})")
                  .arg(app.path));
    writeText(app.path + QStringLiteral("/.mcp.json"), QStringLiteral(R"({"mcpServers":{"perplexity-api":{}}})"));
    writeText(remote.path + QStringLiteral("/.mcp.json"), QStringLiteral(R"({"mcpServers":{"perplexity-api":{}}})"));

    // The remote project goes first, so skipping it must not end the walk over the others.
    QFuture<void> engines = Cleanup::runIfNeeded({remote, app, plain}, store, defaults, mcp());
    EXPECT_FALSE(QFile::exists(engineLog())) << "the engines are visited later, on the main thread";
    ASSERT_TRUE(test::waitUntil([&] { return engines.isFinished(); }));
    // app has the entry in all three scopes and gets three commands. plain has none of its own,
    // but the user entry is still in the file, since the stub only logs, so it gets one.
    EXPECT_EQ(readText(engineLog()),
              app.path + QStringLiteral(" mcp remove -s user perplexity-api\n") + app.path
                  + QStringLiteral(" mcp remove -s local perplexity-api\n") + app.path
                  + QStringLiteral(" mcp remove -s project perplexity-api\n") + plain.path
                  + QStringLiteral(" mcp remove -s user perplexity-api\n"))
        << "one command after another; the remote project is never visited";
}

// A host daemon that answers as the test says.
class ScriptedHostd : public HostdClient {
public:
    // The two failures travel differently: this one as an exception in the future, as when no
    // connection exists, and removeFailure as an ordinary reply with an error status and body.
    std::optional<HostError> infoFailure;
    std::optional<HostError> removeFailure;
    // Ends in a slash on purpose of the path check: the expected key path has a single slash
    // before .config.
    QString home = QStringLiteral("/home/dev/");
    QStringList requests;

    QFuture<HostdReply> perform(const HostdRoute& route) override
    {
        // Any route other than info is treated as the removal.
        const bool info = route == HostdRoutes::info();
        // Logged before a failure is chosen, so failed requests are counted too.
        requests << (info ? QStringLiteral("info") : test::routeLine(route));
        if (info && infoFailure)
            return QtFuture::makeExceptionalFuture<HostdReply>(std::make_exception_ptr(*infoFailure));
        if (!info && removeFailure)
            return QtFuture::makeReadyFuture(HostdReply {
                removeFailure->httpStatus(), "Error", HostdWire::encode(HostdErrorBody {removeFailure->wireDetail()}.toJson())});
        HostdInfo reply;
        reply.host.home = home;
        return QtFuture::makeReadyFuture(HostdReply {200, "OK", info ? HostdWire::encode(reply.toJson()) : "{}"});
    }
};

TEST_F(Cleanups, TheKeyFileOfEachHostOnce)
{
    // Returns the mark stored for the host, or an empty string when none was set. It uses EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    const auto run = [&](ScriptedHostd& host, const QString& id) {
        QFuture<void> done = Cleanup::removeRemoteKey(id, host, defaults);
        EXPECT_TRUE(test::waitUntil([&] { return done.isFinished(); }));
        return defaults.value(Cleanup::hostDoneKeyPrefix + id).toString();
    };
    ScriptedHostd removed;
    EXPECT_EQ(run(removed, QStringLiteral("a")), QStringLiteral("done"));
    // The home folder has to be asked for first, since the path is built from it. The comparison
    // is on the encoded JSON, where each slash is written as \/.
    EXPECT_EQ(removed.requests,
              (QStringList {"info", R"(POST /fs/remove {"path":"\/home\/dev\/.config\/mirovanti\/perplexity.key"})"}));
    EXPECT_EQ(run(removed, QStringLiteral("a")), QStringLiteral("done"));
    EXPECT_EQ(removed.requests.size(), 2) << "a host already done is not asked again";

    // The defaults are shared by all the runs here, so each scenario needs its own host ID to
    // start unmarked.
    ScriptedHostd gone;
    gone.removeFailure = HostError::notFound(QStringLiteral("/home/dev/.config/mirovanti/perplexity.key"));
    EXPECT_EQ(run(gone, QStringLiteral("b")), QStringLiteral("done")) << "a file already gone counts";

    ScriptedHostd refused;
    refused.removeFailure = HostError::permissionDenied(QStringLiteral("/home/dev/.config"));
    EXPECT_EQ(run(refused, QStringLiteral("c")), QString()) << "asked again at the next connection";

    ScriptedHostd unreachable;
    unreachable.infoFailure = HostError::notConnected();
    EXPECT_EQ(run(unreachable, QStringLiteral("d")), QString());
    // Without the home folder there is no path to remove, so no second request may follow.
    EXPECT_EQ(unreachable.requests, QStringList {"info"});
}

} // namespace
