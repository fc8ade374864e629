/*
 * Clears away the stored traces of one retired server, on this machine and on remote hosts. The
 * local part deletes the keychain item and generated files at once, sets its mark, then walks the
 * local projects and, inside each, the engine commands, with the same one-at-a-time helper. The
 * remote part runs separately for each host and keeps a mark per host. A mark that is already set
 * makes either part return a finished future.
 */
#include "app/Settings/LegacyIntegrationCleanup.h"

#include "app/Agent/EngineMCPAdapters.h"
#include "core/Agent/ProjectMCPTokens.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Host/HostError.h"
#include "app/Host/HostdClient.h"
#include "app/Models/Project.h"
#include "core/Security/KeychainStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QPromise>
#include <QTimer>

namespace mirovanti::LegacyIntegrationCleanup {

namespace {

bool isDone(const Defaults& defaults, const QString& key)
{
    // Only a string counts as the mark, so a value of another type reads as not done.
    return defaults.value(key).typeId() == QMetaType::QString;
}

// Runs `step` for each item, one after another on the main thread: the next
// starts when the future of the one before has finished.
template <typename Item, typename Step>
QFuture<void> oneAfterAnother(std::vector<Item> items, Step step)
{
    // The walk's state is shared by the callbacks, so the items, the step and the promise outlive
    // this function's return.
    struct Walk {
        std::vector<Item> items;
        size_t next = 0;
        Step step;
        QPromise<void> done;
    };
    auto walk = std::make_shared<Walk>(Walk {std::move(items), 0, std::move(step), {}});
    walk->done.start();
    auto advance = std::make_shared<std::function<void()>>();
    *advance = [walk, advance] {
        // With two items the index goes 0, 1, 2 and the third call finishes the promise; an empty
        // list finishes at the first call.
        if (walk->next == walk->items.size()) {
            walk->done.finish();
            *advance = nullptr; // the walk no longer keeps itself alive
            return;
        }
        // The index moves on as the item is taken, so the callback finds the next one.
        receivedBy(QCoreApplication::instance(), walk->step(walk->items[walk->next++]))
            .then(QCoreApplication::instance(), [advance] { (*advance)(); });
    };
    // The first step waits for the event loop, so the caller holds the future before anything has
    // run.
    QTimer::singleShot(0, QCoreApplication::instance(), [advance] { (*advance)(); });
    return walk->done.future();
}

} // namespace

QFuture<void> runIfNeeded(const std::vector<Project>& projects, const KeychainStore& store, Defaults& defaults,
                          const QString& mcpDirectory)
{
    if (isDone(defaults, doneKey))
        return QtFuture::makeReadyFuture();
    const KeychainItem key {QStringLiteral("Mirovanti.Perplexity"), QStringLiteral("APIKey")};
    // The try sits inside the loop, so a failure for one kind of keychain does not keep the other
    // from being tried.
    for (const bool protected_ : {true, false}) {
        try {
            store.backend().remove(key, protected_);
        } catch (const KeychainStore::Failure&) {
            // Tried once; the item is harmless where it stays.
        }
    }
    removeGeneratedConfigs(mcpDirectory);
    defaults.setValue(doneKey, QStringLiteral("done"));
    std::vector<Project> local;
    // Remote projects are left out; what a host holds is removed through removeRemoteKey.
    std::copy_if(projects.begin(), projects.end(), std::back_inserter(local),
                 [](const Project& project) { return !project.isRemote(); });
    return oneAfterAnother(std::move(local), [](const Project& project) { return removeCatalogEntry(project); });
}

void removeGeneratedConfigs(const QString& folder)
{
    const QFileInfoList entries
        = supportFolderEntries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // The suffix is what follows the last dot: "agent-a.json" goes on, "agent-a.json.bak" is
        // passed over.
        if (!entry.fileName().startsWith(QLatin1String("agent-")) || entry.suffix() != QLatin1String("json"))
            continue;
        const std::optional<QByteArray> bytes = readRegularFile(entry.filePath());
        // A file that cannot be read or decoded is kept, because its content could not be checked.
        const std::optional<QString> text = bytes ? decodeUtf8(*bytes) : std::nullopt;
        if (text && text->contains(QLatin1String("perplexity"), Qt::CaseInsensitive))
            QFile::remove(entry.filePath());
    }
}

QFuture<void> removeCatalogEntry(const Project& project)
{
    try {
        ProjectMCPTokens::shared().save({}, serverName, project.id);
    } catch (const std::exception&) {
        // Nothing stored, or nowhere to store it: nothing to drop.
    }
    struct Removal {
        std::shared_ptr<EngineMCPAdapter> adapter;
        QStringList arguments;
    };
    // The commands are collected before any of them runs, so no removal changes a server list
    // while it is being read.
    std::vector<Removal> removals;
    for (const HarnessProvider provider : {HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini}) {
        std::shared_ptr<EngineMCPAdapter> adapter = EngineMCPServers::adapter(provider, project);
        for (const ClaudeMCPServers::Server& server : adapter->configuredServers().value_or(std::vector<ClaudeMCPServers::Server>()))
            if (server.name == serverName)
                removals.push_back({adapter, adapter->removeArguments(server)});
    }
    return oneAfterAnother(std::move(removals), [](const Removal& removal) {
        // The result is dropped, which gives the walk the plain future it expects.
        return removal.adapter->run(removal.arguments).then([](const EngineMCPCommandResult&) {});
    });
}

QFuture<void> removeRemoteKey(const QString& hostID, HostdClient& client, Defaults& defaults)
{
    const QString key = hostDoneKeyPrefix + hostID;
    if (isDone(defaults, key))
        return QtFuture::makeReadyFuture();
    // The removal is sent from inside a callback, so the outer chain ends before the host has
    // replied. This promise is what tells the caller that the reply came.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QObject* main = QCoreApplication::instance();
    receivedBy(main, client.info())
        .then(main,
              [&client, &defaults, key, done, main](const HostdInfo& info) {
                  QString home = info.host.home;
                  // A home of "/home/u/" becomes "/home/u", so the joined path has no double
                  // slash.
                  while (home.endsWith(QLatin1Char('/')))
                      home.chop(1);
                  // Success and a missing file set the mark, while other failures leave it unset
                  // so the host is asked again. These outcomes all reach the last step, which
                  // finishes the promise.
                  receivedBy(main,
                      client.send(HostdRoutes::removeItem(home + QStringLiteral("/.config/mirovanti/perplexity.key"))))
                      .then(main, [&defaults, key](const QByteArray&) { defaults.setValue(key, QStringLiteral("done")); })
                      .onFailed(main,
                                [&defaults, key](const HostError& error) {
                                    // Already gone is as good as removed.
                                    if (error.kind() == HostError::Kind::NotFound)
                                        defaults.setValue(key, QStringLiteral("done"));
                                })
                      .onFailed(main, [] {})
                      .then(main, [done] { done->finish(); });
              })
        .onFailed(main, [done] { done->finish(); });
    return done->future();
}

} // namespace mirovanti::LegacyIntegrationCleanup
