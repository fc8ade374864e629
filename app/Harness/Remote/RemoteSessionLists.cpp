// A project's conversation list as the host gives it, made the app's:
// one mirror per listed conversation, the others dropped, then the rows of
// those not loaded yet read one after another, the current one first.

#include "app/Harness/Session/RemoteSessionBinding.h"

#include "app/Harness/Parts/FutureOutcome.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Harness/Session/RemoteSessionLoading.h"
#include "app/Host/HostdClient.h"
#include "app/Models/Project.h"
#include "app/Remote/RemoteAttachmentStore.h"

namespace mirovanti {

namespace {

QFuture<void> listDone()
{
    return QtFuture::makeReadyFuture();
}

bool hasUserRow(const HarnessSession& session)
{
    return std::any_of(session.items().begin(), session.items().end(),
                       [](const HarnessItem& row) { return row.kind() == HarnessItem::Kind::user; });
}

// Ends once every future did, whatever each ended with.
QFuture<void> allSettled(const std::vector<QFuture<void>>& futures, QObject* context)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> ended = promise->future();
    auto left = std::make_shared<std::size_t>(futures.size());
    if (futures.empty())
        promise->finish();
    for (const QFuture<void>& future : futures)
        whenFinished(future, context, [promise, left](const std::exception_ptr&) {
            if (--*left == 0)
                promise->finish();
        });
    return ended;
}

} // namespace

void RemoteSessionBinding::reconcile(const std::vector<Json>& listed, const Project& project)
{
    // Design agents' conversations stay with their design's workspace.
    std::vector<HarnessSession*> adopted;
    for (const Json& object : listed)
        if (HarnessSession* mirror = adopt(object, project))
            adopted.push_back(mirror);
    QSet<QUuid> adoptedIDs;
    for (const HarnessSession* mirror : adopted)
        adoptedIDs.insert(mirror->id);

    for (HarnessSession* conversation : HarnessSession::conversations(project.id)) {
        RemoteSessionLink* link = conversation->remoteLink.get();
        if (!link || conversation->designContext)
            continue;
        link->binding = this;
        if (adoptedIDs.contains(conversation->id))
            continue;
        if (link->created)
            HarnessSession::removeRemote(*conversation);
        else if (link->isPlaceholder && !adopted.empty() && !link->creating() && !hasUserRow(*conversation))
            HarnessSession::removeRemote(*conversation);
    }
    HarnessSession::selectFirstRemoteIfNeeded(project.id);

    RemoteSessionLoading& loading = RemoteSessionLoading::state(project.id);
    loading.knowsList = true;
    loading.setList({});
    Q_EMIT loading.changed();

    const std::optional<QUuid> currentID = HarnessSession::currentSessionID(project.id);
    std::vector<QPointer<HarnessSession>> pending;
    for (HarnessSession* mirror : adopted)
        if (!isLoaded(*mirror)) {
            loading.setTranscript(mirror->id, RemoteSessionLoading::Phase::loading());
            pending.emplace_back(mirror);
        }
    std::stable_partition(pending.begin(), pending.end(),
                          [&](const QPointer<HarnessSession>& mirror) { return mirror->id == currentID; });
    if (!pending.empty())
        loadInTurn(std::move(pending), m_run);
}

void RemoteSessionBinding::loadInTurn(std::vector<QPointer<HarnessSession>> mirrors, quint64 run)
{
    while (!mirrors.empty() && current(run)) {
        const QPointer<HarnessSession> next = mirrors.front();
        mirrors.erase(mirrors.begin());
        if (!next || isLoaded(*next))
            continue;
        QFuture<void> load = loadItems(*next);
        if (load.isFinished())
            continue;
        whenFinished(load, this, [this, mirrors = std::move(mirrors), run](const std::exception_ptr&) {
            loadInTurn(mirrors, run);
        });
        return;
    }
}

void RemoteSessionBinding::remember(const Json& rows, const HarnessSession& session)
{
    if (!rows.is_array())
        return;
    for (const Json& row : rows) {
        if (!row.is_object())
            continue;
        const auto id = row.find("id");
        const auto rev = row.find("rev");
        if (id == row.end() || !id->is_string() || rev == row.end() || !rev->is_number())
            continue;
        const quint64 value = rev->is_number_float() ? quint64(std::max(0.0, rev->get<double>()))
                                                      : rev->is_number_unsigned() ? rev->get<quint64>()
                                                                                  : quint64(std::max<qint64>(0, rev->get<qint64>()));
        revisions[session.id].insert(QString::fromStdString(id->get<std::string>()), value);
    }
}

HarnessItem RemoteSessionBinding::localized(const HarnessItem& row) const
{
    if (row.kind() != HarnessItem::Kind::user && row.kind() != HarnessItem::Kind::context)
        return row;
    HarnessItem copy = row;
    copy.setText(RemoteAttachmentStore::shared().localize(row.text(), client));
    return copy;
}

// ---- Refreshing -----------------------------------------------------------------------------

QFuture<void> RemoteSessionBinding::refresh(const Project& project)
{
    if (!client)
        return QtFuture::makeExceptionalFuture(std::make_exception_ptr(HostError::notConnected()));
    RemoteSessionLoading::state(project.id).setList(RemoteSessionLoading::Phase::loading());
    const quint64 run = m_run;
    return client->sessions(project.id).then(this, [this, project, run](const std::vector<Json>& listed) {
        if (!current(run))
            return;
        reconcile(listed, project);
        refreshArchive(project);
    });
}

void RemoteSessionBinding::reload(const QUuid& projectID)
{
    if (!active)
        return;
    const std::optional<Project> known = project(projectID);
    if (!known)
        return;
    const quint64 run = m_run;
    whenFinished(refresh(*known), this, [this, projectID, run](const std::exception_ptr& failure) {
        if (failure && current(run))
            RemoteSessionLoading::state(projectID).setList(RemoteSessionLoading::Phase::failed(failureText(failure)));
    });
}

QFuture<void> RemoteSessionBinding::refreshAll(bool announcing)
{
    const quint64 run = m_run;
    std::vector<QFuture<void>> each;
    for (const Project& project : remoteProjects()) {
        if (!current(run))
            break;
        if (announcing) {
            each.push_back(announce(project));
            continue;
        }
        const QUuid projectID = project.id;
        each.push_back(refresh(project).then(this, [this, projectID, run](QFuture<void> done) {
            if (const std::exception_ptr failure = futureFailure(done); failure && current(run))
                RemoteSessionLoading::state(projectID).setList(RemoteSessionLoading::Phase::failed(failureText(failure)));
        }));
    }
    return allSettled(each, this);
}

QFuture<void> RemoteSessionBinding::discoverAndRefresh()
{
    const quint64 run = m_run;
    return discoverProjects()
        .then(this,
              [this, run](const std::vector<Project>& found) {
                  // One after another, as the host's list of them goes.
                  QFuture<void> chain = listDone();
                  for (const Project& project : found)
                      chain = chain
                                  .then(this,
                                        [this, project, run] {
                                            if (!current(run))
                                                return listDone();
                                            return refresh(project).then(this, [this, project, run](QFuture<void> done) {
                                                if (const std::exception_ptr failure = futureFailure(done);
                                                    failure && current(run))
                                                    RemoteSessionLoading::state(project.id).setList(
                                                        RemoteSessionLoading::Phase::failed(failureText(failure)));
                                            });
                                        })
                                  .unwrap();
                  return chain;
              })
        .unwrap()
        .onFailed([] {});
}

} // namespace mirovanti
