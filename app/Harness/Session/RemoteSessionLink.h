#pragma once

#include "core/Foundation/FutureWaiters.h"
#include "app/Harness/Parts/HarnessAttachment.h"
#include "core/Harness/HarnessItem.h"
#include "core/Harness/HarnessProvider.h"
#include "app/Models/Project.h"

#include <QDateTime>
#include <QFuture>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

class HarnessSession;
class HostdClient;
class RemoteSessionBinding;
struct EngineTurn;

// The tie of a local mirror conversation to its session on a remote host:
// what the host last reported of the session, and the one way the mirror's
// turns, stops, queue controls, answers and closing reach the host daemon.
// A mirror never starts an engine here. Main thread.
class RemoteSessionLink : public std::enable_shared_from_this<RemoteSessionLink> {
public:
    RemoteSessionLink(Project project, RemoteSessionBinding* binding, bool created);
    virtual ~RemoteSessionLink();

    // The project as it was when the link was made; its id is the project's
    // id on the host, its hostID names the host.
    Project project;
    QPointer<RemoteSessionBinding> binding;
    // The session exists on the host.
    bool created = false;
    bool closed = false;
    // A mirror made only so a remote project shows something before its
    // conversation list is known.
    bool isPlaceholder = false;
    HarnessProvider engine = HarnessProvider::claude;
    std::optional<QString> model;
    std::optional<QString> effort;
    // Unknown until the host reports it; then a name, or none for the host's
    // default account.
    std::optional<std::optional<QString>> profile;
    std::optional<QString> profileHome;
    // The rows the host has archived for the session, and all the rows it
    // reports for it (once it did).
    qint64 archivedRows = 0;
    std::optional<qint64> itemCount;
    std::optional<qint64> turns;
    std::optional<QString> preview;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> activeAt;
    // Rows the mirror shows that the host does not have yet: turns on their
    // way and the notes about them.
    std::vector<HarnessItem> pendingItems;
    // Changed files of the last worker report applied to the mirror.
    qint64 reportedFileCount = 0;
    // The person was told the host must be updated to move the session to
    // another account; cleared when a move succeeds.
    bool designNeedsHostUpdate = false;

    // The host's binding: the one made with the link while it is active,
    // else the host registry's (active or not); none without either.
    RemoteSessionBinding* connection() const;
    // A conversation shown now reads its rows ahead of the others, once it
    // exists on the host and the host is connected.
    void prioritize(HarnessSession& session) const;
    // The project as the binding or the project store knows it now.
    Project currentProject() const;
    // The host's known capability names, sorted; none while unknown or absent.
    std::optional<QStringList> capabilities() const;
    // The title given to the session on this machine; dropped once a host
    // that keeps titles reports the same one.
    std::optional<QString> localTitle(const QUuid& sessionID, const std::optional<QString>& serverTitle) const;
    // The creation on the host is running.
    bool creating() const { return m_creating; }

    // Creates the session on the host now, when the host is live; a failure
    // shows on the mirror. Otherwise its first turn creates it.
    void beginCreate(HarnessSession& session);
    // Creates the session on the host once; callers while it runs wait for
    // the same creation. Fails with the host's error.
    QFuture<void> create(HarnessSession& session);
    // The session was closed: no more turns are sent.
    void didClose();

    // The account the session runs under on the host, else the one its
    // design work project wants there.
    std::optional<QString> designProfile(const HarnessSession& session) const;
    // Moving the session to another account needs a newer host program.
    bool designHostUpdateRequired(const HarnessSession& session) const;
    // Moves a design agent's session on the host to the account it wants,
    // once it is idle; a host that cannot move it says so once and the turn
    // goes on. Fails with SessionRuntimeError::notConnected, as cancelled
    // when the link closes during a wait, or with the host's error.
    QFuture<void> prepareDesignProfile(HarnessSession& session);
    // The design agent's session went idle: waiting preparations go on.
    void designDidBecomeIdle(const HarnessSession& session);

    // ---- Host calls; a failure shows on the mirror as its remote error ------------
    // Shows the message at once as a pending row and posts it to the host,
    // after the turns sent before it; false when nothing was taken (closed,
    // host offline, the host's list not read yet, nothing to send).
    virtual bool say(HarnessSession& session, const QString& text, bool fromPeer, bool requiresFullAccess);
    // Stops the remote session's running turn.
    virtual void stop(HarnessSession& session);
    // Takes back a queued turn; with `editing` its text returns to the composer.
    virtual void cancelQueued(HarnessSession& session, const EngineTurn& turn, bool editing);
    // Settles an uncertain turn: sent again or dropped.
    virtual void resolve(HarnessSession& session, const QUuid& turnID, bool retry);
    // Integrates the remote session's workspace; fails with the host's error.
    virtual QFuture<void> integrate(HarnessSession& session);
    // Stores the name here and posts it to a host that keeps titles.
    virtual void rename(HarnessSession& session, const QString& name);
    // Closes the session on the host; the mirror goes once the host did.
    virtual void close(HarnessSession& session);
    // The person's answers (question text → answer); ends with whether the
    // host took them, or fails with the host's error.
    virtual QFuture<bool> answer(HarnessSession& session, const QString& questionID,
                                 const QMap<QString, QString>& answers);
    // Asks the host to deliver the session's queued messages now.
    virtual void drain(HarnessSession& session);

private:
    // One message on its way to the host.
    struct Turn {
        QUuid id; // the client turn id
        QString text;
        std::vector<HarnessAttachment> attachments;
        std::optional<QString> language;
        bool requiresFullAccess = false;
        // The pending row shows the turn under this id.
        QString rowID() const { return QStringLiteral("turn-") + uuidText(id); }
    };

    // The user-defaults key of a session's title given here.
    QString titleKey(const QUuid& sessionID) const;
    // Runs a host call when the host is live; its failure shows on the mirror.
    void perform(HarnessSession& session,
                 const std::function<QFuture<void>(const std::shared_ptr<HostdClient>&)>& action);
    QFuture<void> creationSteps(HarnessSession& session, RemoteSessionBinding& binding);
    QFuture<void> deliver(HarnessSession& session, const QPointer<RemoteSessionBinding>& binding, const Turn& turn);
    // The host took the turn: its pending row gives way to the host's newest rows.
    QFuture<void> delivered(HarnessSession& session, const QPointer<RemoteSessionBinding>& binding, const Turn& turn);
    // The design preparation's `round`th start; a round begins after the
    // host moved the session to an account it no longer wants.
    QFuture<void> prepareDesignProfile(HarnessSession& session, int round);
    // One round of the design preparation, after the liveness test.
    QFuture<void> designRound(HarnessSession& session, const QPointer<RemoteSessionBinding>& binding, int round);
    QFuture<void> switchDesignProfile(HarnessSession& session, const QPointer<RemoteSessionBinding>& binding,
                                      const std::optional<QStringList>& capabilities, int round);
    // Tells the person once that the host cannot move the session.
    void noteHostUpdate(HarnessSession& session, const std::optional<QString>& wanted);
    // Takes a turn that could not go back: its row goes, its text and files
    // return to the composer, and the error stays as a pending note.
    void rollBack(HarnessSession& session, const Turn& turn, const std::exception& error);

    bool m_creating = false;
    FutureWaiters<void> m_creationWaiters;
    // The newest delivery; each waits for the one before it.
    QFuture<void> m_delivery;
    QFuture<void> m_rename;
    // Queued turns whose cancellation request is in flight.
    QSet<QUuid> m_cancelling;
    // Counts the design agent's idle moments; the waiters go on at the next.
    int m_designIdleRevision = 0;
    FutureWaiters<void> m_designIdleWaiters;
};

} // namespace mirovanti
