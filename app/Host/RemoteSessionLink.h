#pragma once

#include "Harness/HarnessItem.h"
#include "Harness/HarnessProvider.h"
#include "Host/RemoteSessionBinding.h"
#include "Models/Project.h"

#include <QFuture>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>
#include <vector>

namespace mirovanti {

class HarnessSession;
struct EngineTurn;

// The tie of a local mirror conversation to its session on a remote host:
// what the mirror's turns, stops and queue controls are handed to. The host
// binding implements it; a mirror never starts an engine here.
class RemoteSessionLink {
public:
    virtual ~RemoteSessionLink() = default;

    // The engine the remote session runs on.
    virtual HarnessProvider engine() const = 0;
    // Shows the message at once as a pending row and posts it to the host.
    virtual void say(HarnessSession& session, const QString& text, bool fromPeer, bool requiresFullAccess) = 0;
    // Asks the host to stop the remote session's running turn.
    virtual void stop(HarnessSession& session) = 0;
    // Asks the host to cancel a queued turn, then updates the mirror.
    virtual void cancelQueued(HarnessSession& session, const EngineTurn& turn, bool editing) = 0;
    // Asks the host to settle an uncertain turn.
    virtual void resolve(HarnessSession& session, const QUuid& turnID, bool retry) = 0;
    // Asks the host to integrate the remote session's workspace; fails with
    // the host's error.
    virtual QFuture<void> integrate(HarnessSession& session) = 0;
    // Stores the name and posts it to the host.
    virtual void rename(HarnessSession& session, const QString& name) = 0;
    // Closes the session on the host.
    virtual void close(HarnessSession& session) = 0;
    // Sends the person's answers (question text → answer) to a question of
    // the remote session; ends with whether the host took them, or fails
    // with the host's error.
    virtual QFuture<bool> answer(HarnessSession& session, const QString& questionID,
                                 const QMap<QString, QString>& answers) = 0;

    // The session exists on the host.
    virtual bool created() const = 0;
    // The profile the host session runs on: unknown until the host reports
    // it, then a name or none for the host's default account.
    virtual std::optional<std::optional<QString>> profile() const = 0;
    // Records the account the host reported (none: its default account).
    virtual void setProfile(const std::optional<QString>& profile) = 0;
    // The engine profile a design agent session should use on the host.
    virtual std::optional<QString> designProfile(const HarnessSession& session) const = 0;
    // The host is too old to switch a design agent's profile.
    virtual bool designHostUpdateRequired(const HarnessSession& session) const = 0;
    // The link's project as now known.
    virtual std::optional<Project> currentProject() const = 0;
    // The host's capability names, once its binding reported them.
    virtual std::optional<QStringList> capabilities() const = 0;
    // Asks the host to deliver the session's queued messages now; a failure
    // shows on the session as its remote error.
    virtual void drain(HarnessSession& session) = 0;

    // The binding the session was made through, while it exists.
    QPointer<RemoteSessionBinding> binding;
    // The rows the host has archived for the session, and all the rows it
    // reports for it (once it did); the binding keeps them current.
    qint64 archivedRows = 0;
    std::optional<qint64> itemCount;
    // Rows added here that the host does not hold yet; they outlive a
    // refresh of the mirror's rows from the host.
    std::vector<HarnessItem> pendingItems;
    // The binding that serves the session: its own while active, else the
    // one the host registry keeps for the project's host; none without.
    RemoteSessionBinding* connection() const;
};

} // namespace mirovanti
