// Changing the account of a whole project on a server: its host daemon moves
// each conversation, busy ones after their turn, asked again while it
// answers that they are busy.

#include "app/Harness/Session/HarnessSession.h"

#include "app/Host/HostdClient.h"
#include "app/Host/RemoteEngineAccounts.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Harness/Session/RemoteSessionLoading.h"
#include "core/Host/HostFutures.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace mirovanti {

namespace {

using RemoteMoveResult = ProjectProfileSwitchReport::Result;

const QString hostOfflineNote = QStringLiteral("Host offline — connect it in Settings → Hosts");

// At most one wait per conversation for its turn to end; a new one replaces it.
QHash<QUuid, QMetaObject::Connection>& remoteProfileWaits()
{
    // Keyed by conversation id. An entry is taken out when its wait is replaced or when the turn
    // has ended.
    static QHash<QUuid, QMetaObject::Connection> waits;
    return waits;
}

// No profile name means the host's default account, which is a real target and not a missing
// value.
QString remoteAccountLabel(const std::optional<QString>& profile)
{
    return profile.value_or(QStringLiteral("Default"));
}

} // namespace

// Works in stages: find the conversations not yet on the account, make sure the host can be asked,
// read what it supports, commit the new default, then move the conversations. The project stays in
// wholeProjectSwitches during the asynchronous part, so a second switch is refused until the first
// has reported.
void HarnessSession::changeWholeRemoteProfile(HarnessProvider provider, const std::optional<QUuid>& profileID,
    const Project& project, const std::function<void()>& commitDefault)
{
    if (wholeProjectSwitches().contains(project.id)) {
        EngineProfileSwitch::presentError(
            QStringLiteral("Cannot switch account"), SessionProfileSwitch::Failure::inProgress().message());
        return;
    }
    // A copy carries the new choice, so the profile name can be looked up without changing the
    // caller's project before anything is committed.
    Project switched = project;
    switched.profileID(provider) = profileID;
    const std::optional<QString> name
        = RemoteEngineAccounts::profileName(provider, switched, QStringList { "gemini-profiles" });
    const QString label = remoteAccountLabel(name);
    // Sessions the host already runs on that account stay; an unknown one is asked.
    std::vector<HarnessSession*> moving;
    for (HarnessSession* conversation : profileMoveCandidates(provider, project)) {
        // Two levels of optional are at work: the outer one says whether the account is known, the
        // inner one is empty for the default account. Known as default with default wanted stays,
        // known as default with a named account wanted moves, and unknown moves.
        const auto known = conversation->remoteLink ? conversation->remoteLink->profile : std::nullopt;
        if (!known || *known != name)
            moving.push_back(conversation);
    }
    // Notes go to the conversation that is current now. If it is gone when the host answers, they
    // are dropped.
    const QPointer<HarnessSession> current = existing(project.id);
    const auto tell = [current](const QString& text, bool isError) {
        if (current)
            current->appendNote(text, isError);
    };
    // With nothing to move the host is not needed, so the new default is committed even when it is
    // offline.
    if (moving.empty()) {
        commitDefault();
        return;
    }
    RemoteSessionBinding* connection = nullptr;
    // The assignment inside the condition is meant: the loop stops at the first conversation whose
    // link has a connection, and that one serves them all.
    for (const HarnessSession* conversation : moving)
        if (conversation->remoteLink && (connection = conversation->remoteLink->connection()))
            break;
    // Nothing is committed while the conversations that should follow cannot be asked.
    if (!connection || !connection->active || !connection->client
        || connection->client->events().state().phase != HostdEventStream::Phase::open) {
        tell(hostOfflineNote, true);
        return;
    }
    const QUuid projectID = project.id;
    // Entered only after the early returns above, which therefore have nothing to undo.
    wholeProjectSwitches().insert(projectID);
    const std::shared_ptr<HostdClient> client = connection->client;
    // Conversations can be closed while the host is answering, so they are held by guarded
    // pointers that turn null.
    const std::vector<QPointer<HarnessSession>> kept(moving.begin(), moving.end());
    const QString host = RemoteSessionLoading::hostName(project);
    // The application object is the context, so the continuations do not depend on one
    // conversation staying open.
    QObject* context = QCoreApplication::instance();
    connection->readCapabilities(false)
        .then(context,
            [=](const RemoteSessionBinding::CapabilityState& state) {
                using Kind = RemoteSessionBinding::CapabilityState::Kind;
                // An unknown state means the host could not say what it supports. The switch ends
                // with the default still uncommitted, so the user can simply try again.
                if (state.kind == Kind::unknown) {
                    tell(hostOfflineNote, true);
                    wholeProjectSwitches().remove(projectID);
                    return;
                }
                // Committed before the moves and whatever their outcome: new sessions use the new
                // account even if some conversations fail to move or the host cannot move them at
                // all.
                commitDefault();
                if (state.kind == Kind::known && state.names.contains(QStringLiteral("session-profile-switch"))) {
                    moveRemoteProfile(kept, name, client)
                        .then(context, [tell, projectID](const ProjectProfileSwitchReport& report) {
                            tell(report.text(), !report.failures().empty());
                            // Released only once the report is in. Conversations still waiting for
                            // their turn count as queued in it and do not hold the project back.
                            wholeProjectSwitches().remove(projectID);
                        });
                    return;
                }
                tell(QStringLiteral("Update Mirovanti host on %1 to move conversations to another account. They "
                                    "stay on their current accounts; new sessions use %2.")
                         .arg(host, label),
                    false);
                wholeProjectSwitches().remove(projectID);
            })
        .onCanceled(context, [tell, projectID] {
            // A cancelled read never reaches the continuation above, so the project is released
            // here too; otherwise later switches would be refused as in progress.
            tell(hostOfflineNote, true);
            wholeProjectSwitches().remove(projectID);
        });
}

// Gives moveEach one step per conversation and returns its combined report. A busy conversation
// answers queued at once, so the report does not wait for running turns to end.
QFuture<ProjectProfileSwitchReport> HarnessSession::moveRemoteProfile(
    const std::vector<QPointer<HarnessSession>>& conversations, const std::optional<QString>& profile,
    const std::shared_ptr<HostdClient>& client)
{
    const QString label = remoteAccountLabel(profile);
    const QString waiting = QStringLiteral("This conversation switches to %1 when its running turn ends.").arg(label);
    return moveEach(
        conversations, label, [profile, client, waiting](HarnessSession& conversation) -> QFuture<RemoteMoveResult> {
            // The app never stops a remote turn for a move: a busy one is asked once idle.
            if (conversation.isBusy()) {
                conversation.waitThenMoveRemote(profile, client, 0);
                conversation.appendNote(waiting, false);
                return QtFuture::makeReadyFuture(RemoteMoveResult::of(RemoteMoveResult::Kind::queued));
            }
            const QPointer<HarnessSession> self(&conversation);
            // The continuation is bound to the conversation and does not run once that is
            // destroyed, which is why self is used without a check.
            return conversation.moveRemote(profile, client)
                .then(&conversation, [self, profile, client, waiting](const RemoteMoveResult& result) {
                    // The host can find a conversation busy that looked idle here, since the
                    // mirror may lag behind. It then joins the same wait as one that was busy from
                    // the start.
                    if (result.kind == RemoteMoveResult::Kind::queued) {
                        self->appendNote(waiting, false);
                        self->waitThenMoveRemote(profile, client, 0);
                    }
                    return result;
                });
        });
}

// Asks the host once and turns the reply into a result. A busy answer gives queued without a note,
// because the callers decide whether to tell the user, wait or give up; the other failures add
// their own note here.
QFuture<RemoteMoveResult> HarnessSession::moveRemote(
    const std::optional<QString>& profile, const std::shared_ptr<HostdClient>& client)
{
    const QString label = remoteAccountLabel(profile);
    // The continuation takes the future and not its value, so a failed request still gets here and
    // its exception can be caught below.
    return client->switchSessionProfile(id, profile, std::nullopt)
        .then(this, [this, label](QFuture<HostdSessionProfileSwitch> done) {
            const auto couldNotMove = [&](const QString& description) {
                appendNote(QStringLiteral("Could not move this conversation to %1: %2").arg(label, description), true);
                return RemoteMoveResult::failed(description);
            };
            try {
                const HostdSessionProfileSwitch reply = awaitHostResult(done);
                // Built in place so that a reply without a profile is stored as known to be the
                // default account. Assigning an empty value directly could clear the outer
                // optional and make the account unknown again.
                if (remoteLink)
                    remoteLink->profile = std::optional<std::optional<QString>>(std::in_place, reply.profile);
                Q_EMIT changed();
                // Only a native move adds a note here; any other mode is passed on as a summary
                // result without one.
                if (reply.mode != QLatin1String("native"))
                    return RemoteMoveResult::of(RemoteMoveResult::Kind::summary);
                appendNote(QStringLiteral("Continuing on %1.").arg(label), false);
                return RemoteMoveResult::of(RemoteMoveResult::Kind::native);
            } catch (const HostdClient::Failure& failure) {
                if (failure.kind() == HostdClient::Failure::Kind::sessionBusy)
                    return RemoteMoveResult::of(RemoteMoveResult::Kind::queued);
                if (failure.kind() == HostdClient::Failure::Kind::hostUpdateRequired) {
                    const QString text = QStringLiteral(
                        "This server needs a Mirovanti host update to move conversations to another account.");
                    appendNote(text, true);
                    return RemoteMoveResult::failed(text);
                }
                return couldNotMove(failure.message());
            } catch (const std::exception& error) {
                return couldNotMove(QString::fromUtf8(error.what()));
            }
        });
}

// Waits until the conversation is idle, pauses, then asks the host. While the host still answers
// busy, it calls itself with the next attempt number.
void HarnessSession::waitThenMoveRemote(
    const std::optional<QString>& profile, const std::shared_ptr<HostdClient>& client, int attempt)
{
    // Drops an earlier wait for this conversation, so two requests cannot both fire when the turn
    // ends. With no earlier wait, take returns an empty connection and the disconnect does
    // nothing.
    QObject::disconnect(remoteProfileWaits().take(id));
    const QPointer<HarnessSession> self(this);
    const auto askAgain = [self, profile, client, attempt] {
        // Attempt 0 uses the first delay and later attempts the retry delay. The timer has the
        // conversation as its context, so it does not fire after that is destroyed.
        const auto delay = attempt == 0 ? self->remoteMoveFirstDelay : self->remoteMoveRetryDelay;
        QTimer::singleShot(delay, self, [self, profile, client, attempt] {
            self->moveRemote(profile, client)
                .then(self, [self, profile, client, attempt](const RemoteMoveResult& result) {
                    if (result.kind != RemoteMoveResult::Kind::queued)
                        return;
                    // Attempts count from 0, so a busy answer to attempt 299 still starts attempt
                    // 300, and a busy answer to that one ends the series after 301 requests. Time
                    // spent waiting for a turn to end does not count as an attempt.
                    if (attempt > 299) {
                        self->appendNote(
                            QStringLiteral("Could not move this conversation to %1: it kept running. Switch it "
                                           "again when it is idle.")
                                .arg(remoteAccountLabel(profile)),
                            true);
                        return;
                    }
                    self->waitThenMoveRemote(profile, client, attempt + 1);
                });
        });
    };
    // An idle conversation may not emit changed again, so waiting for the signal could last
    // forever; it goes straight to the delayed request.
    if (!m_isBusy) {
        askAgain();
        return;
    }
    const QUuid conversation = id;
    remoteProfileWaits().insert(
        conversation, connect(this, &HarnessSession::changed, this, [this, askAgain, conversation] {
            // The changed signal comes for other reasons too, so the wait stays in place until the
            // turn has really ended.
            if (m_isBusy)
                return;
            // Copied to the stack first, because disconnecting gives up the connection that holds
            // this lambda and its captures. The disconnect comes before the request so that
            // further changes do not start a second one.
            const auto ask = askAgain;
            QObject::disconnect(remoteProfileWaits().take(conversation));
            ask();
        }));
}

} // namespace mirovanti
