#pragma once

#include "app/Host/HostSessionBinding.h"
#include "core/Foundation/Error.h"
#include "core/Foundation/FutureWaiters.h"
#include "core/Harness/HarnessItem.h"
#include "core/Sessions/SessionRecord.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

class HarnessSession;
class HostdClient;
struct HostdArchivedSession;
struct Project;

// Keeps one connected host's sessions in step with the app's.
class RemoteSessionBinding : public HostSessionBinding {
    Q_OBJECT
public:
    // What the host's daemon said it offers: a list of capability names, no
    // list at all (an older daemon), or nothing known yet.
    struct CapabilityState {
        enum class Kind { known, unknown, absent };
        Kind kind = Kind::unknown;
        QSet<QString> names; // of known

        // Known to be offered.
        bool has(const QString& name) const { return kind == Kind::known && names.contains(name); }
        bool operator==(const CapabilityState&) const = default;
    };

    // The account the person chose to continue an archived session with;
    // no name is the host's default account.
    struct ChosenProfile {
        std::optional<QString> name;
    };
    // Resuming a session whose account the host cannot tell, without a choice.
    class ArchiveError : public Error {
    public:
        enum class Kind { profileRequired };
        static ArchiveError profileRequired() { return ArchiveError(Kind::profileRequired); }
        Kind kind() const { return m_kind; }

    private:
        explicit ArchiveError(Kind kind)
            : Error(QStringLiteral("Choose an account to continue this session."))
            , m_kind(kind)
        {
        }
        Kind m_kind;
    };

    using HostSessionBinding::HostSessionBinding;

    // The binding of the connected host with this id; none while it has none.
    static RemoteSessionBinding* of(const QString& hostID);

    void registerProject(const Project& project) override;

    // The host session's rows before the row `before`: up to `limit` of
    // them, oldest first, and whether it holds older ones. Fails with the
    // host's error.
    struct EarlierPage {
        std::vector<HarnessItem> rows;
        bool hasMore = false;
    };
    virtual QFuture<EarlierPage> earlierPage(HarnessSession& session, const QString& before, int limit);
    // Reloads the mirror's rows from the host (its newest 200); fails with
    // the host's error. A page that arrives for a mirror no longer
    // registered, or after the binding stopped, changes nothing.
    virtual QFuture<void> readItems(HarnessSession& session);
    // Reads the mirror's rows, unless the binding stopped or the mirror's
    // session was closed (which fail as cancelled).
    QFuture<void> loadItems(HarnessSession& session);

    // Reloads the project's entry of `archives` from the host: emptied when
    // the host does not keep an archive, kept as it was when the host cannot
    // be asked or the read fails. Never fails.
    QFuture<void> refreshArchive(const Project& project);
    // An archived session of the host as a past-session record; none for an
    // engine this app does not run.
    static std::optional<SessionRecord> archivedRecord(const HostdArchivedSession& archived, const QString& hostID);
    // Continues an archived session of the project as a new session on the
    // host; ends with its mirror, its rows loaded (none when the mirror went
    // meanwhile). Without `chosen` the record's own account is asked for.
    // Fails with SessionRuntimeError::notConnected while the host is not
    // live, ArchiveError when the record needs a choice and has none, and
    // with the host's error (such as "session_profile_required").
    QFuture<QPointer<HarnessSession>> resume(const SessionRecord& record, const Project& project,
                                             const std::optional<ChosenProfile>& chosen);

    // The id of the host the binding serves.
    QString hostID;
    // The binding serves its host's sessions now.
    bool active = false;
    // The host daemon's client.
    std::shared_ptr<HostdClient> client;
    // The app's projects; the current project store's by default.
    std::function<std::vector<Project>()> projects;
    // The host's archived sessions of each project.
    QHash<QUuid, std::vector<SessionRecord>> archives;

    // Active, with a client whose event stream is open.
    bool isLive() const;

    const CapabilityState& capabilities() const { return m_capabilities; }
    // The capabilities, read from "/host/info" while nothing is known yet
    // and the binding is active (or `allowInactive`); a read under way is
    // joined, a failed one leaves them unknown. Never fails.
    QFuture<CapabilityState> readCapabilities(bool allowInactive);

private:
    // The projects that live on this host.
    std::vector<Project> remoteProjects() const;
    // Stores a read's result; a change reloads the archives of the projects
    // whose conversation list is known.
    void settleCapabilities(const CapabilityState& state);
    // The mirror of one session object of the host, registered (not
    // selected) when new; none for an object without a conversation id or
    // of a design agent.
    HarnessSession* adopt(const Json& object, const Project& project);

    CapabilityState m_capabilities;
    bool m_capabilityReadFailed = false;
    // Everyone waiting for the read under way (a future takes one continuation).
    bool m_readingCapabilities = false;
    FutureWaiters<CapabilityState> m_capabilityWaiters;
};

} // namespace mirovanti
