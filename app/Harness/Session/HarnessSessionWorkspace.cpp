// Worker workspaces: the choice between the shared checkout and an isolated
// worktree, preparing and integrating the worktree, withdrawing the worker's
// pending report, clean-up on close and the sweep of stale worktrees.

#include "app/Harness/Session/HarnessSession.h"

#include "core/Agent/BuildJob.h"
#include "app/Editor/EditorRegistry.h"
#include "app/Store/GitStatusModel.h"
#include "core/Foundation/NotificationCenter.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Host/HostFutures.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "core/Models/AppPaths.h"
#include "core/Session/SessionCore.h"
#include "core/System/ChildProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QTimer>
#include <QtConcurrent>

namespace mirovanti {

namespace {

// Settles once per worker whether it edits the shared checkout or a worktree, then takes a
// worktree from preparation through integration to removal. Slow file work runs on pool threads,
// and its continuations return to the session or the application object, where members are
// changed. Preparing fills m_isolatedWorkspace, reading back restores it from its record, and
// integrating replaces it with the result. Closing waits for a running integration before removing
// the folder. The static set of closing worktrees, together with stored and live conversations,
// tells the sweep which folders to leave alone.
const QString waitForWorkerText = QStringLiteral("Wait for the isolated agent to finish before applying its changes.");

// Research and orchestration never need a worktree of their own.
bool sharesByKind(const std::optional<ThreadKind>& kind)
{
    // A conversation without a kind counts as build, so it can be given a worktree.
    const ThreadKind effective = kind.value_or(ThreadKind::build);
    return effective == ThreadKind::research || effective == ThreadKind::orchestrate;
}

// The sweep and leftCheckout spell out the same suffix themselves. A change of layout has to reach
// them too, or the sweep would compare paths that no longer match.
QString checkoutOf(const QString& engineFolder)
{
    return engineFolder + QStringLiteral("/workspace/checkout");
}

// A path as the file system reaches it: links resolved, or cleaned when it
// does not exist.
QString sweepResolved(const QString& path)
{
    // canonicalFilePath returns an empty string for a path that does not exist, hence the
    // fallback.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(path) : resolved;
}

// Lets integrateWorkspace refuse through its future, so callers handle an early refusal and a
// failed integration in one way.
QFuture<void> failedIntegration(const QString& message)
{
    return QtFuture::makeExceptionalFuture(std::make_exception_ptr(EngineWorkspace::Failure(message)));
}

// One folder after another, each judged against the paths in use right then.
struct WorkspaceSweep {
    QStringList folders;
    // Moved on before the folder is judged, so a folder that is skipped or fails to go is not
    // tried again in this sweep.
    qsizetype next = 0;
    QHash<QString, QString> resolved;
    QPromise<void> done;
};

// Each step starts the next from its last continuation, so two steps never overlap. The shared
// pointer captured by the lambdas keeps the sweep's state alive between them.
void sweepNext(const std::shared_ptr<WorkspaceSweep>& sweep)
{
    if (sweep->next >= sweep->folders.size()) {
        sweep->done.finish();
        return;
    }
    const QString folder = sweep->folders.at(sweep->next++);
    const QString checkout = folder + QStringLiteral("/workspace/checkout");
    // Collected before the pool task starts, because it reads live sessions and a static set; the
    // pool thread works on its own copy.
    const QSet<QString> protectedPaths = HarnessSession::protectedWorktreePaths();
    receivedBy(QCoreApplication::instance(), QtConcurrent::run([sweep, checkout, protectedPaths] {
        // Each protected path is resolved once per sweep; the cache is only
        // touched by one step at a time.
        for (const QString& path : protectedPaths)
            if (!sweep->resolved.contains(path))
                sweep->resolved.insert(path, sweepResolved(path));
        // A path inside the checkout protects it as well. The added slash keeps names apart: with
        // the target /e/checkout, /e/checkout/src counts as in use but /e/checkout2 does not.
        const QString target = sweepResolved(checkout);
        return std::any_of(protectedPaths.begin(), protectedPaths.end(), [&](const QString& path) {
            const QString used = sweep->resolved.value(path);
            return used == target || used.startsWith(target + QLatin1Char('/'));
        });
    })).then(QCoreApplication::instance(), [sweep, folder, checkout](bool inUse) {
        // The paths in use may have changed while the pool resolved links, so they are read again
        // just before removal. This second look compares plain text, without resolving links.
        if (inUse || HarnessSession::protectedWorktreePaths().contains(checkout)) {
            sweepNext(sweep);
            return;
        }
        // Entered before the removal is started, so protectedWorktreePaths reports this checkout
        // for as long as the pool works on it.
        HarnessSession::closingWorktrees().insert(checkout);
        receivedBy(QCoreApplication::instance(), QtConcurrent::run([folder, checkout] {
            try {
                EngineWorkspace::remove(folder + QStringLiteral("/workspace"));
            } catch (const std::exception& error) {
                // The error ends here as a log line. If it left the lambda, the next continuation
                // would be skipped, the checkout would stay marked as closing and the sweep would
                // never finish.
                qWarning("Mirovanti: Workspace cleanup could not finish at %s: %s", qPrintable(checkout), error.what());
            }
        })).then(QCoreApplication::instance(), [sweep, checkout] {
            HarnessSession::closingWorktrees().remove(checkout);
            sweepNext(sweep);
        });
    });
}

} // namespace

// Before a mode is chosen the label goes by parentage alone, so a worker can show "worktree" and
// still end up shared.
QString HarnessSession::workspaceLabel() const
{
    if (m_workspaceMode)
        return toString(*m_workspaceMode);
    return parentID ? QStringLiteral("worktree") : QStringLiteral("shared");
}

// The first choice for a worker is final: later calls return at once, as do calls on a
// conversation without a parent.
void HarnessSession::chooseWorkspace(bool isolated)
{
    if (!parentID || m_workspaceMode)
        return;
    const std::vector<BuildJob>& jobs = BuildJobs::shared().jobs();
    // A sibling counts while it is active, and also when it has chosen the shared checkout but not
    // finished a turn. So when two build workers start in a row, the first gets the shared
    // checkout and the second, seeing the first unfinished, gets a worktree.
    const bool busySibling = std::ranges::any_of(conversations(projectID), [&](const HarnessSession* other) {
        return other->id != id && other->parentID && !other->isClosed && !sharesByKind(other->kind)
            && (other->threadActivity(jobs).isInterim()
                || (other->m_workspaceMode == WorkerWorkspaceMode::shared && !other->m_workspaceTurnFinished));
    });
    // An explicit request or a remote link comes before the kind, so even a research worker gets a
    // worktree then.
    if (isolated || remoteLink)
        m_workspaceMode = WorkerWorkspaceMode::worktree;
    else if (sharesByKind(kind))
        m_workspaceMode = WorkerWorkspaceMode::shared;
    else
        m_workspaceMode = busySibling ? WorkerWorkspaceMode::worktree : WorkerWorkspaceMode::shared;
    Q_EMIT changed();
    persist(projectID, std::nullopt);
}

// ---- Preparing the worktree before a worker's first turn ----------------------------------------

void HarnessSession::prepareWorktree(const EngineTurn& turn)
{
    const HarnessSession* owner = integrationOwner();
    const QString source = owner ? owner->workingPath() : projectPath;
    const QString directory = engineFolder() + QStringLiteral("/workspace");
    const QUuid task = *m_retrievalTask;
    // On the pool as thrown, so a failure shows its own text, not "std::exception".
    receivedBy(this, runOnPool([source, directory] { return EngineWorkspace::prepare(source, directory); }))
        .then(this, [this, task, turn](const QFuture<EngineWorkspace>& prepared) {
            // Preparation takes time, and the turn may have ended or been replaced meanwhile. Both
            // the task and the turn ID have to match before the result may touch the conversation.
            const auto stillActive = [&] {
                const auto active = activeTurn();
                return m_retrievalTask == task && active && active->id == turn.id;
            };
            m_preparingWorkspace = false;
            try {
                const EngineWorkspace workspace = awaitHostResult(prepared);
                // A late result is not stored and starts nothing. The folder stays, and
                // readBackWorkspace looks in that same directory later.
                if (!stillActive()) {
                    Q_EMIT changed();
                    return;
                }
                m_isolatedWorkspace = workspace;
                // The worktree is ready: the note saying it is being prepared goes.
                const auto note = std::find_if(m_items.begin(), m_items.end(), [](const HarnessItem& row) {
                    return row.id() == QLatin1String("workspace-preparing");
                });
                if (note != m_items.end())
                    removeItem(std::size_t(note - m_items.begin()));
                Q_EMIT changed();
            } catch (const std::exception& error) {
                Q_EMIT changed();
                // Only a turn that is still current is failed; a late error must not end the turn
                // that took its place.
                if (stillActive()) {
                    engineFailure(QString::fromUtf8(error.what()));
                    finishTurn(EngineTurn::State::failed);
                }
                return;
            }
            // Outside the try block, so an exception from here is not mistaken for a failed
            // preparation.
            drainTask(turn);
        });
}

// ---- Integration ------------------------------------------------------------------------------

QFuture<void> HarnessSession::integrateWorkspace()
{
    if (remoteLink) {
        m_integrating = true;
        Q_EMIT changed();
        QPointer<HarnessSession> self(this);
        auto relay = std::make_shared<QPromise<void>>();
        relay->start();
        // The continuation takes the future itself and not its value, so it also runs after a
        // failure. waitForFinished then rethrows the error, which is passed on to the relay.
        remoteLink->integrate(*this).then(this, [self, relay](QFuture<void> done) {
            self->m_integrating = false;
            Q_EMIT self->changed();
            try {
                done.waitForFinished();
            } catch (...) {
                relay->setException(std::current_exception());
            }
            relay->finish();
        });
        return relay->future();
    }
    if (m_workspaceMode == WorkerWorkspaceMode::shared) {
        // The edits are already in the checkout. What remains is to remember which turn was
        // accepted and to withdraw the completion message still queued at the owner.
        integratedWorkerTurn = m_latestWorkerReport ? std::optional(m_latestWorkerReport->turnID) : std::nullopt;
        retractPendingCompletion();
        return QtFuture::makeReadyFuture();
    }
    // A turn cut off by a quit and held for "Send again" is half done, as a busy one is.
    if (m_isBusy || m_integrating || !m_queuedTurns.empty() || !uncertainTurns().empty())
        return failedIntegration(waitForWorkerText);
    // After a restart the workspace may exist only as a record. No text back does not prove that
    // one was found, so the member is checked again below.
    if (const std::optional<QString> gone = readBackWorkspace()) {
        integrationFailed(*gone);
        return failedIntegration(*gone);
    }
    if (!m_isolatedWorkspace)
        return failedIntegration(waitForWorkerText);
    // The closing slash limits the match to this repository: /w/app/ matches /w/app/a.cpp but not
    // /w/app2/a.cpp.
    const QString repository = m_isolatedWorkspace->repository + QLatin1Char('/');
    // The isolated workspace is integrated into a checkout on this machine.
    const QSet<QString> dirty = EditorRegistry::shared().dirtyPaths(QStringLiteral("local"));
    if (std::any_of(dirty.begin(), dirty.end(), [&](const QString& path) { return path.startsWith(repository); })) {
        const QString unsaved = QStringLiteral("Save the parent project's open files before applying isolated changes.");
        integrationFailed(unsaved);
        return failedIntegration(unsaved);
    }
    // Set before the pool task starts, so a second call made meanwhile is refused by the check
    // above.
    m_integrating = true;
    Q_EMIT changed();
    // The task works on a copy of the workspace, which keeps it independent of the session's
    // member and lifetime.
    QFuture<EngineWorkspace> task = runOnPool([workspace = *m_isolatedWorkspace] {
        return workspace.integrate();
    });
    // Kept so that startWorkspaceCleanup can wait for it; removing the folder during an
    // integration would pull the files away from under it.
    m_workspaceIntegrationTask = task;
    auto relay = std::make_shared<QPromise<void>>();
    relay->start();
    receivedBy(this, task).then(this, [this, relay](const QFuture<EngineWorkspace>& integrated) {
        // A failure said earlier is not the conversation's last word once it succeeds.
        const bool failedBefore = m_integrationFailure.has_value();
        try {
            // Throws when the integration failed, so everything below in this block runs on
            // success only and the old workspace and file list survive a failure.
            m_isolatedWorkspace = awaitHostResult(integrated);
            m_integrationFailure.reset();
            // Takes the conversation out of unintegratedWorkerCount; done before saving, so the
            // list is already empty when the session is persisted.
            m_unintegratedFiles.clear();
            persistSession();
            integratedWorkerTurn = m_latestWorkerReport ? std::optional(m_latestWorkerReport->turnID) : std::nullopt;
            retractPendingCompletion();
            if (HarnessSession* owner = failedBefore ? integrationOwner() : nullptr)
                owner->appendNote(title() + QStringLiteral(" was integrated."), false);
            // Retrieval results are sent again: the parent checkout changed.
            engineContext().reset();
            EditorRegistry::shared().checkForExternalChanges();
            NotificationCenter::shared().post(
                GitStatusModel::workTreeChangedNotification, m_isolatedWorkspace->repository);
        } catch (const std::exception& error) {
            integrationFailed(QString::fromUtf8(error.what()));
            relay->setException(std::current_exception());
        } catch (...) {
            relay->setException(std::current_exception());
        }
        // Both marks are cleared before the relay finishes, so a caller that reacts to the result
        // can start another integration at once.
        m_workspaceIntegrationTask.reset();
        m_integrating = false;
        Q_EMIT changed();
        // Queued turns start from the event loop, after this continuation has finished the relay.
        QTimer::singleShot(0, this, [this] { drainTurns(); });
        relay->finish();
    });
    return relay->future();
}

// The stored reason also serves the next success: integrateWorkspace tells the owner about that
// success only if a failure was noted before.
void HarnessSession::integrationFailed(const QString& reason)
{
    m_integrationFailure = reason;
    persistSession();
    Q_EMIT changed();
    if (HarnessSession* owner = integrationOwner())
        owner->appendNote(title() + QStringLiteral(" was not integrated: ") + reason, true);
}

// Returns text only when something is wrong. An empty result can mean that the workspace is
// loaded, that none applies, or that the worker has not finished a turn and has none yet.
std::optional<QString> HarnessSession::readBackWorkspace()
{
    // The last condition stops the recursion through the owners if a chain of owners leads back to
    // this conversation.
    if (m_isolatedWorkspace || !parentID || remoteLink || m_workspaceMode != WorkerWorkspaceMode::worktree
        || m_readingBackWorkspace)
        return std::nullopt;
    HarnessSession* owner = integrationOwner();
    // An isolated owner read back too works in its own worktree, where this one was made from.
    m_readingBackWorkspace = true;
    // The owner's own error text is dropped here; this call only wants its working path to be
    // right before the record is read.
    if (owner)
        owner->readBackWorkspace();
    m_readingBackWorkspace = false;
    const QString directory = engineFolder() + QStringLiteral("/workspace");
    // Where the work is when the record no longer leads there.
    const auto withCheckout = [this](QString reason) {
        if (const std::optional<QString> checkout = leftCheckout())
            reason += QStringLiteral(" Its checkout, with its changes, is still at %1.").arg(*checkout);
        return reason;
    };
    try {
        m_isolatedWorkspace = EngineWorkspace::recorded(owner ? owner->workingPath() : projectPath, directory);
    } catch (const std::exception& error) {
        return withCheckout(QString::fromUtf8(error.what()));
    }
    // A worker that finished a turn had a workspace; before its first turn it has none yet.
    if (!m_isolatedWorkspace && m_workspaceTurnFinished) {
        QString missing = WorktreeSteps::missingWorkspaceText();
        const QDir folder(directory);
        // QDir::Time puts the newest file first, so first() names the record set aside most
        // recently.
        const QStringList aside
            = supportFolderNames(directory, QDir::Files, {QStringLiteral("workspace.json.unreadable-*")}, QDir::Time);
        if (!aside.isEmpty())
            missing += QStringLiteral(" Its record was set aside as %1.").arg(folder.filePath(aside.first()));
        return withCheckout(missing);
    }
    return std::nullopt;
}

std::optional<QString> HarnessSession::leftCheckout() const
{
    // An empty result is also given when the workspace is loaded, since then nothing has been left
    // behind.
    if (m_isolatedWorkspace || !parentID || remoteLink || m_workspaceMode != WorkerWorkspaceMode::worktree)
        return std::nullopt;
    const QString checkout = engineFolder() + QStringLiteral("/workspace/checkout");
    // In a linked Git worktree .git is a file, not a folder, and exists() accepts both. A checkout
    // folder without it is not reported as holding work.
    if (!QFileInfo::exists(checkout + QStringLiteral("/.git")))
        return std::nullopt;
    return checkout;
}

// The text itself is the key for saying it once: a reason with different wording, such as one that
// now names a checkout, is added as a new note.
void HarnessSession::tellUnreadWorkspace()
{
    const std::optional<QString> reason = readBackWorkspace();
    if (!reason)
        return;
    // Said once, not at every start that finds it still so.
    const bool told = std::any_of(m_items.begin(), m_items.end(), [&](const HarnessItem& row) {
        return row.kind() == HarnessItem::Kind::note && row.text() == *reason;
    });
    if (!told)
        appendNote(*reason, true);
}

// Covers the open workers of all conversations, not of one project. The lists it looks at are
// filled at the end of a turn and emptied by a successful integration.
int HarnessSession::unintegratedWorkerCount()
{
    const std::vector<HarnessSession*> all = allConversations();
    return int(std::count_if(all.begin(), all.end(), [](const HarnessSession* session) {
        return session->parentID && !session->isClosed && !session->m_unintegratedFiles.isEmpty();
    }));
}

void HarnessSession::retractPendingCompletion()
{
    HarnessSession* owner = integrationOwner();
    if (!owner)
        return;
    // Has to match the opening of the queued message character for character, including the order
    // of the attributes; otherwise the message stays in the owner's queue.
    const QString prefix = QStringLiteral("<thread-message from=\"worker-completion\" thread=\"") + uuidText(id)
        + QLatin1Char('"');
    // Loops over a copy, because cancelling a turn may change the owner's queue during the loop.
    // The fromPeer test spares a user's prompt that happens to start with the same text.
    for (const EngineTurn& turn : std::vector(owner->m_queuedTurns))
        if (turn.fromPeer && turn.prompt.startsWith(prefix))
            owner->cancelQueuedTurn(turn.id);
}

// Gives the text that tells the reader what to do with a worker's result. It is empty for a worker
// that is not shared and has no workspace loaded.
QString HarnessSession::workerWorkspaceResult() const
{
    if (m_workspaceMode == WorkerWorkspaceMode::shared) {
        const QStringList files = m_latestWorkerReport ? m_latestWorkerReport->changedFiles : QStringList();
        return QStringLiteral("Shared checkout: nothing to integrate. Review the diff for these worker-reported "
                              "files:\n")
            + files.join(QLatin1Char('\n'))
            + QStringLiteral("\nThis list comes from this worker's edit events; shell edits may be missing. Read its "
                             "final file list too. Preserve other people's edits.");
    }
    if (!m_isolatedWorkspace)
        return {};
    return QStringLiteral("Isolated workspace: ") + workingPath() + QStringLiteral("\nIntegration target: ")
        + m_isolatedWorkspace->repository + QStringLiteral("\nInspect the diff, use `agent integrate ") + uuidText(id)
        + QStringLiteral("`, then run the relevant checks in the target checkout.");
}

// ---- Turn end: the worktree's own list of changed files ---------------------------------------

void HarnessSession::listWorktreeChanges(EngineTurn::State state)
{
    const QUuid token = QUuid::createUuid();
    // Marks this listing as the current one. If the ID has changed by the time the files arrive,
    // the result is dropped and finalizeTurn is not called from here.
    m_finishingID = token;
    receivedBy(this, QtConcurrent::run([workspace = *m_isolatedWorkspace] { return workspace.changes().files; }))
        .then(this, [this, token, state](const QFuture<QStringList>& listed) {
            if (m_finishingID != token)
                return;
            try {
                EngineWorkerReport report = *m_latestWorkerReport;
                report.changedFiles = awaitHostResult(listed);
                m_latestWorkerReport = report;
                Q_EMIT changed();
            } catch (const std::exception& error) {
                qInfo("Mirovanti: the worktree's changes could not be listed: %s", error.what());
            }
            // When the listing failed, this still holds the files from the worker's own report, so
            // the work is counted as not integrated even then.
            m_unintegratedFiles = m_latestWorkerReport->changedFiles;
            finalizeTurn(state);
        });
}

// ---- Closing -----------------------------------------------------------------------------------

void HarnessSession::startWorkspaceCleanup(QPointer<ChildProcess> stopped)
{
    const QString checkout = checkoutOf(engineFolder());
    const QString workspace = engineFolder() + QStringLiteral("/workspace");
    const HarnessSession* owner = integrationOwner();
    // The ID is kept instead of the pointer, because the owner may be closed before the removal
    // ends. It is looked up again then, with the project's existing conversation as the fallback.
    const std::optional<QUuid> ownerID = owner ? std::optional(owner->id) : std::nullopt;
    const QUuid project = projectID;
    std::optional<QFuture<EngineWorkspace>> integration = m_workspaceIntegrationTask;
    QFuture<void> integrated = QtFuture::makeReadyFuture();
    // Taking the future instead of its value swallows a failed integration; otherwise its
    // exception would skip the removal.
    if (integration)
        integrated = receivedBy(QCoreApplication::instance(), *integration)
                         .then([](const QFuture<EngineWorkspace>&) {}); // its outcome does not matter here
    auto removal = std::make_shared<QPromise<void>>();
    removal->start();
    m_workspaceCleanupTask = removal->future();
    // unwrap makes the chain wait for the future from processesExited, not just for the call that
    // creates it. Launch::Async then moves the removal off the application's thread.
    receivedBy(QCoreApplication::instance(),
               integrated.then(QCoreApplication::instance(), [stopped] { return processesExited({stopped}); })
                   .unwrap()
                   .then(QtFuture::Launch::Async, [workspace] { return EngineWorkspace::remove(workspace); }))
        .then(QCoreApplication::instance(),
              [removal, checkout, ownerID, project](const QFuture<std::optional<QString>>& outcome) {
                  HarnessSession* target = ownerID ? thread(*ownerID, project) : nullptr;
                  if (!target)
                      target = existing(project);
                  try {
                      if (const auto kept = awaitHostResult(outcome); kept && target)
                          target->appendNote(
                              QStringLiteral("Closed thread's unintegrated changes saved to ") + *kept, false);
                  } catch (const std::exception& error) {
                      const QString message = QStringLiteral("Workspace cleanup could not finish at ") + checkout
                          + QStringLiteral(". Backups and workspace records were kept where possible: ")
                          + QString::fromUtf8(error.what());
                      qWarning("Mirovanti: %s", qPrintable(message));
                      if (target)
                          target->appendNote(message, true);
                  }
                  // Reached after success and after a caught error alike. Left in the set, the
                  // checkout would stay protected from sweeps until the program ends.
                  closingWorktrees().remove(checkout);
                  removal->finish();
              });
}

// One set for the whole process, without a lock. The code here changes it in continuations on the
// application object, not inside the pool lambdas.
QSet<QString>& HarnessSession::closingWorktrees()
{
    static QSet<QString> closing;
    return closing;
}

// Joins three sources: checkouts of live and stored conversations, worktrees being removed, and
// the folders live conversations work in. Stored IDs matter because a conversation that is not
// loaded may still have work in its worktree.
QSet<QString> HarnessSession::protectedWorktreePaths()
{
    QSet<QUuid> ids;
    const std::vector<HarnessSession*> live = allConversations();
    for (const HarnessSession* session : live)
        ids.insert(session->id);
    Defaults& defaults = Defaults::standard();
    for (const QString& key : defaults.keys()) {
        if (!key.startsWith(QLatin1String("harnessConversations.")))
            continue;
        // A list kept aside as unreadable still names conversations whose worktrees may hold work.
        const QVariant value = defaults.value(key);
        if (value.typeId() != QMetaType::QByteArray)
            continue;
        for (const Stored& record : decodeStored(value.toByteArray()).records)
            ids.insert(record.id);
    }
    QSet<QString> paths;
    // Added for every known ID without asking whether the folder exists; a path too many does no
    // harm in the sweep.
    for (const QUuid& conversation : ids)
        paths.insert(checkoutOf(AppPaths::support(QStringLiteral("engine/") + uuidText(conversation), true)));
    paths.unite(closingWorktrees());
    for (const HarnessSession* session : live) {
        // A design root comes before a worktree, and the project path is the last resort. Such a
        // path protects a checkout even when it lies deeper inside it.
        if (session->designContext)
            paths.insert(session->designContext->designRoot);
        else if (session->m_isolatedWorkspace)
            paths.insert(session->m_isolatedWorkspace->workingPath());
        else
            paths.insert(session->projectPath);
    }
    return paths;
}

// The returned future finishes once the last folder has been judged, or right away when there is
// none. Folders that could not be removed do not make it fail.
QFuture<void> HarnessSession::sweepEngineWorkspaces(const QString& root)
{
    auto sweep = std::make_shared<WorkspaceSweep>();
    sweep->done.start();
    QFuture<void> done = sweep->done.future();
    receivedBy(QCoreApplication::instance(), QtConcurrent::run([root] {
        QStringList folders;
        // Only entries named by a UUID that contain a workspace are taken, so other things under
        // the root are never candidates for removal.
        for (const QFileInfo& entry :
             supportFolderEntries(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, {}, QDir::Name))
            if (parseUuid(entry.fileName()) && QFileInfo::exists(entry.filePath() + QStringLiteral("/workspace")))
                folders << entry.filePath();
        return folders;
    })).then(QCoreApplication::instance(), [sweep](const QStringList& folders) {
        sweep->folders = folders;
        sweepNext(sweep);
    });
    return done;
}

} // namespace mirovanti
