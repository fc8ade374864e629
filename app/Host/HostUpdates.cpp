/*
 * Checks whether a connected host can take a newer hostd release, and runs the update of one host
 * at a time from a dialog. A check fetches the release list, probes the host's system over ssh and
 * records an offer, a reason or a failure by host id. The dialog must go through prepare, which
 * counts the sessions at work, before update will start. A started run streams the script's output
 * into the log, reconnects the host through the registry and compares the version it then reports.
 * State changes are announced by the one signal, changed, so listeners read the fields again.
 */
#include "app/Host/HostUpdates.h"

#include "app/Host/HostRegistry.h"
#include "app/Host/HostdClient.h"
#include "app/Host/SSHConnection.h"
#include "app/Style/AppResources.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Foundation/StoredFile.h"
#include "core/Host/HostError.h"
#include "core/Host/HostValues.h"
#include "core/Host/HostdProjectRecord.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QScopeGuard>
#include <QTimer>

namespace mirovanti {

using namespace std::chrono_literals;

namespace {

QString noticeKey(const QString& id, const QString& version)
{
    return QStringLiteral("hostd.notice.") + id + QLatin1Char('.') + version;
}

QFuture<void> readyFuture() { return QtFuture::makeReadyFuture(); }

} // namespace

// What one update works with from start to end. Release and artifact are copies, because a check
// during the run may remove the host's entry from the available releases; the shared pointer keeps
// the ssh object alive until the run lets go of it.
struct HostUpdates::Run {
    QString id;
    HostdRelease release;
    HostdRelease::Artifact artifact;
    std::shared_ptr<SSHConnection> ssh;
    QPromise<void> done;
};

HostUpdates& HostUpdates::shared()
{
    // Created at the first call and never deleted, so no destructor runs at exit.
    static HostUpdates* updates = new HostUpdates(HostRegistry::shared());
    return *updates;
}

HostUpdates::HostUpdates(HostRegistry& registry)
    : registry(registry)
    , scriptPath(AppResources::path(QStringLiteral("update-hostd"), QStringLiteral("sh"), QStringLiteral("Hostd")))
{
}

// Drops only the notice on screen. The stored key stays set, so the same version raises no second
// notice for this host.
void HostUpdates::dismissNotice(const QString& id)
{
    if (notices.removeAll(id) > 0)
        Q_EMIT changed();
}

// ---- The release check

QFuture<void> HostUpdates::check(const QString& id)
{
    // Without a connection or a reported version there is nothing to probe or compare with, so the
    // check ends at once and leaves earlier results alone.
    const std::shared_ptr<SSHConnection> ssh = registry.connections.value(id);
    if (!ssh || !registry.hostVersions.contains(id))
        return readyFuture();
    const QString current = registry.hostVersions.value(id);
    // The previous offer is withdrawn before the new answer is known, so a check that fails leaves
    // the host with no offer.
    if (available.remove(id) > 0)
        Q_EMIT changed();

    // Still the connection the check began with, and connected.
    const auto stillCurrent = [this, id, ssh] {
        return registry.connections.value(id) == ssh
               && registry.states.value(id).kind == HostConnectionState::Kind::connected;
    };
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> finished = promise->future();

    // A fresh client per check: nothing kept on disk, no cookies, 10 s.
    auto* network = new QNetworkAccessManager(this);
    QNetworkRequest request(manifestURL);
    request.setTransferTimeout(10000);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    QNetworkReply* reply = network->get(request);
    connect(reply, &QNetworkReply::finished, this, [=, this] {
        // Deletion waits for the event loop, so the reply, which is a child of the manager, can
        // still be read in the rest of this handler.
        network->deleteLater();
        // Finishes the promise on each early return below, whatever the outcome; callers learn
        // from the future only that the check is over.
        auto end = qScopeGuard([promise] { promise->finish(); });
        // The host may have disconnected or got a new connection during the fetch. The answer is
        // then dropped without a message.
        if (!stillCurrent())
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Status 0 means that no HTTP answer arrived, as with a failed name lookup. A 404 also
        // sets the reply's error but has a status, so it falls through to the next test and is
        // reported by its number.
        if (reply->error() != QNetworkReply::NoError && status == 0) {
            failed(id, QStringLiteral("The release list could not be fetched: %1.").arg(reply->errorString()));
            return;
        }
        if (status != 200) {
            failed(id, QStringLiteral("The release list answered HTTP %1.").arg(status));
            return;
        }
        HostdRelease release;
        try {
            release = JsonDecoder(parseJson(reply->readAll())).decode<HostdRelease>();
        } catch (const DecodeError&) {
            failed(id, QStringLiteral("The release list could not be read."));
            return;
        }
        failures.remove(id);
        if (!HostdRelease::newer(release.version, current)) {
            reasons.insert(id, QStringLiteral("Hostd is up to date."));
            Q_EMIT changed();
            return;
        }
        if (!release.artifact()) {
            reasons.insert(id, QStringLiteral("No compatible hostd artifact."));
            Q_EMIT changed();
            return;
        }
        // From here the promise belongs to the ssh probe's continuations; left armed, the guard
        // would finish it when this handler returns, before the probe has answered.
        end.dismiss();
        // The host is asked about its system only once a newer release with an artifact exists, so
        // an up-to-date host costs no remote command.
        receivedBy(this, ssh->runRemote(QStringLiteral("uname -sm; getconf GNU_LIBC_VERSION"), 60s))
            .then(this, [this, id, release, stillCurrent](const HostProcessResult& result) {
                if (stillCurrent())
                    offer(id, release, result.stdout);
            })
            .onFailed(this, [this, id](const std::exception& error) {
                failed(id, QStringLiteral("The host's system could not be read: %1").arg(QString::fromUtf8(error.what())));
            })
            .onCanceled(this, [] {})
            .then(this, [promise] { promise->finish(); });
    });
    return finished;
}

void HostUpdates::failed(const QString& id, const QString& reason)
{
    // A repeated identical reason is not announced again, so checks that keep failing the same way
    // cause no further signals.
    if (failures.value(id) == reason)
        return;
    failures.insert(id, reason);
    Q_EMIT changed();
}

// Judges the probe's output. A host with a problem gets the reason alone; its old offer was
// already removed when the check began.
void HostUpdates::offer(const QString& id, const HostdRelease& release, const QByteArray& probeOutput)
{
    if (const std::optional<QString> problem = hostdHostProblem(probeOutput)) {
        reasons.insert(id, *problem);
    } else {
        available.insert(id, release);
        reasons.insert(id, QStringLiteral("Hostd %1 is available.").arg(release.version));
        // Once per host and version, across launches, seen or not.
        Defaults& defaults = Defaults::standard();
        const QString key = noticeKey(id, release.version);
        if (!defaults.boolValue(key)) {
            if (!notices.contains(id))
                notices.append(id);
            defaults.setValue(key, true);
        }
    }
    Q_EMIT changed();
}

// ---- The dialog

void HostUpdates::prepare(const QString& id)
{
    // The fields reset below belong to the running update's dialog, so a second one cannot be
    // prepared until the run has ended.
    if (running)
        return;
    // Marks this preparation as the latest. A session count still under way from an earlier one
    // carries an older token and is ignored when it settles.
    const QUuid token = QUuid::createUuid();
    preparation = token;
    // Both versions are remembered as the dialog shows them; update compares them with the current
    // ones, so the user confirms exactly what will be installed.
    fromVersion = registry.hostVersions.value(id, QStringLiteral("unknown"));
    targetVersion = available.contains(id) ? available.value(id).version : QStringLiteral("unknown");
    selected = id;
    finished = false;
    log.clear();
    workingCount.reset();
    workingUnknown = false;
    preparing = true;
    Q_EMIT changed();
    countWorkingSessions(id, token);
}

void HostUpdates::close()
{
    // The selection stays while a run is going, so its log remains attached to a host.
    if (running || !selected)
        return;
    selected.reset();
    Q_EMIT changed();
}

void HostUpdates::countWorkingSessions(const QString& id, const QUuid& token)
{
    // Ends the count for the dialog: a number when all sessions were read, none when that failed.
    // Unknown is kept apart from zero, and either lets update proceed.
    const auto settle = [this, id, token](std::optional<int> count) {
        if (preparation != token)
            return;
        if (selected == id) {
            if (count)
                workingCount = count;
            else
                workingUnknown = true;
        }
        preparing = false;
        Q_EMIT changed();
    };
    HostdClient* client = registry.client(id);
    if (!client) {
        // Settled from the event loop, so prepare returns with the preparation still shown as
        // under way, as it does with a real count.
        QTimer::singleShot(0, this, [settle] { settle(std::nullopt); });
        return;
    }
    // One project after another, each one's sessions counted.
    struct Count {
        std::vector<HostdProjectRecord> projects;
        std::size_t next = 0;
        int busy = 0;
        std::function<void()> step;
    };
    auto count = std::make_shared<Count>();
    const auto failed = [settle] { settle(std::nullopt); };
    // The step holds itself only weakly, since a strong pointer stored inside its own object would
    // never be released. The pending continuations hold the strong one, which keeps the count
    // alive between requests.
    count->step = [this, id, client, settle, failed, weak = std::weak_ptr<Count>(count)] {
        const std::shared_ptr<Count> self = weak.lock();
        if (self->next == self->projects.size()) {
            settle(self->busy);
            return;
        }
        // A disconnect meanwhile deletes the client the count began with.
        if (registry.client(id) != client) {
            failed();
            return;
        }
        receivedBy(this, client->sessions(self->projects[self->next++].id))
            .then(this, [self](const std::vector<Json>& sessions) {
                for (const Json& session : sessions) {
                    const auto busy = session.is_object() ? session.find("busy") : session.end();
                    // One session without a boolean "busy" makes the whole count unknown, since
                    // skipping it could show too few. With two projects answering true, false and
                    // true, the result is 2.
                    if (!session.is_object() || busy == session.end() || !busy->is_boolean())
                        throw HostError::transport(QStringLiteral("Unknown session state"));
                    self->busy += busy->get<bool>() ? 1 : 0;
                }
                self->step();
            })
            .onFailed(this, failed)
            .onCanceled(this, failed);
    };
    receivedBy(this, client->projects())
        .then(this, [count](const std::vector<HostdProjectRecord>& projects) {
            count->projects = projects;
            // A host without projects settles here at once with 0.
            count->step();
        })
        .onFailed(this, failed)
        .onCanceled(this, failed);
}

// ---- The update run

void HostUpdates::append(const QString& text)
{
    log += text;
    Q_EMIT changed();
}

QFuture<void> HostUpdates::update()
{
    // Refused until the session count has settled one way or the other, so nobody confirms without
    // having been told of the work an update may interrupt.
    if (running || !selected || (!workingCount && !workingUnknown))
        return readyFuture();
    const QString id = *selected;
    if (registry.states.value(id).kind != HostConnectionState::Kind::connected || !available.contains(id))
        return readyFuture();
    const HostdRelease release = available.value(id);
    const std::optional<HostdRelease::Artifact> artifact = release.artifact();
    const std::shared_ptr<SSHConnection> ssh = registry.connections.value(id);
    if (!artifact || !ssh)
        return readyFuture();
    if (targetVersion != release.version || !registry.hostVersions.contains(id)
        || registry.hostVersions.value(id) != fromVersion) {
        // The dialog ends without running anything. A new prepare is needed, because it takes the
        // versions afresh.
        log = QStringLiteral("Host or release version changed. Close this window and confirm again.");
        finished = true;
        Q_EMIT changed();
        return readyFuture();
    }
    running = true;
    Q_EMIT changed();

    auto run = std::make_shared<Run>();
    run->id = id;
    run->release = release;
    run->artifact = *artifact;
    run->ssh = ssh;
    run->done.start();
    QFuture<void> done = run->done.future();
    runScript(run);
    return done;
}

void HostUpdates::runScript(const std::shared_ptr<Run>& run)
{
    if (!scriptPath || !QFileInfo::exists(*scriptPath)) {
        endRun(run, QStringLiteral("Updater resource is missing"));
        return;
    }
    const StoredRead script = readStoredFile(*scriptPath, 1'000'000);
    if (!script.bytes) {
        endRun(run, QStringLiteral("The updater resource couldn't be read: %1").arg(script.why));
        return;
    }
    const QString command = hostdUpdateCommand(QString::fromUtf8(*script.bytes), run->artifact, run->release.version);
    // Pieces come from the ssh readers' threads; each is appended here, in order.
    const auto output = [self = QPointer<HostUpdates>(this)](const QString& piece) {
        QMetaObject::invokeMethod(self, [self, piece] { if (self) self->append(piece); }, Qt::QueuedConnection);
    };
    receivedBy(this, run->ssh->runRemoteStreaming(command, output))
        .then(this, [this, run](const HostExitStatus& status) {
            // Behind the output queued before the exit.
            QMetaObject::invokeMethod(this, [this, run, status] { scriptEnded(run, status); }, Qt::QueuedConnection);
        })
        .onFailed(this, [this, run](const std::exception& error) { endRun(run, HostRegistry::describe(error)); })
        .onCanceled(this, [this, run] { endRun(run, HostRegistry::describe(HostError::cancelled())); });
}

void HostUpdates::scriptEnded(const std::shared_ptr<Run>& run, const HostExitStatus& status)
{
    // Exit code 0 is not enough: the log must also show success for this version. The log
    // therefore has to be complete by now, which is why this call is queued behind the output.
    if (status.reason != HostExitStatus::Reason::Exit || status.code != 0
        || !hostdUpdateSucceeded(log, run->release.version)) {
        endRun(run, QStringLiteral("Host update failed; see the log above."));
        return;
    }
    append(QStringLiteral("\nReconnecting\u2026"));
    // The host must be down first: the registry ignores a connect while it is connected, and a
    // host's version is recorded at its connect.
    receivedBy(this, registry.disconnect(run->id)).then(this, [this, run] { reconnect(run, 1); });
}

void HostUpdates::reconnect(const std::shared_ptr<Run>& run, int attempt)
{
    // The host may have come up by other means during the pause. Connecting would then do nothing,
    // and no state change would arrive to wait for.
    if (registry.states.value(run->id).kind == HostConnectionState::Kind::connected) {
        confirm(run);
        return;
    }
    // The attempt's outcome is the host's next state that is not connecting.
    auto watch = std::make_shared<QMetaObject::Connection>();
    *watch = connect(&registry, &HostRegistry::connectionChanged, this, [this, run, attempt, watch](const QString& id) {
        const HostConnectionState state = registry.states.value(run->id);
        if (id != run->id || state.kind == HostConnectionState::Kind::connecting)
            return;
        // Each attempt handles one outcome. Without this, the next attempt's state changes would
        // also reach this watcher and start further attempts.
        disconnect(*watch);
        if (state.kind == HostConnectionState::Kind::connected) {
            confirm(run);
        } else if (attempt < maxReconnectAttempts) {
            QTimer::singleShot(reconnectPause, this, [this, run, attempt] { reconnect(run, attempt + 1); });
        } else {
            const QString detail = state.kind == HostConnectionState::Kind::failed && !state.message.isEmpty()
                                       ? QStringLiteral(" (%1)").arg(state.message)
                                       : QString();
            endRun(run, QStringLiteral("Hostd %1 is installed, but the app could not reconnect%2. Press Connect in "
                                       "Hosts settings.")
                            .arg(run->release.version, detail));
        }
    });
    // Called only after the watcher is in place, so even an outcome reported during this call is
    // seen.
    registry.connect(run->id);
}

void HostUpdates::confirm(const std::shared_ptr<Run>& run)
{
    const QString version = run->release.version;
    const std::optional<QString> reported = registry.hostVersions.contains(run->id)
                                                ? std::optional<QString>(registry.hostVersions.value(run->id))
                                                : std::nullopt;
    // A host that reported no version compares unequal too, and is shown as "unknown". An
    // installed script alone does not count as success; the daemon that answers must be the new
    // one.
    if (reported != version) {
        endRun(run, QStringLiteral("The host reports hostd %1 instead of %2.").arg(reported.value_or(QStringLiteral("unknown")), version));
        return;
    }
    // The offer is used up, so update refuses this host until another check finds a newer release.
    available.remove(run->id);
    notices.removeAll(run->id);
    append(QStringLiteral("\nReconnected: hostd %1.").arg(version));
    endRun(run, std::nullopt);
}

// Success and failure both finish here. The failure goes into the log and not into the future,
// which finishes normally either way.
void HostUpdates::endRun(const std::shared_ptr<Run>& run, const std::optional<QString>& failure)
{
    if (failure)
        log += QLatin1Char('\n') + *failure;
    running = false;
    finished = true;
    Q_EMIT changed();
    // Last, so that whoever waits on the future finds the flags and the log already final.
    run->done.finish();
}

} // namespace mirovanti
