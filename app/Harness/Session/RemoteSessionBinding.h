#pragma once

#include "app/Host/HostSessionBinding.h"
#include "app/Host/HostdEventStream.h"
#include "core/Foundation/Error.h"
#include "core/Foundation/FutureWaiters.h"
#include "core/Foundation/Json.h"
#include "core/Harness/HarnessItem.h"
#include "core/Host/HostValues.h"
#include "core/Phone/PhoneRequest.h"
#include "core/Sessions/SessionRecord.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

class HarnessSession;
class HostdClient;
struct HostdArchivedSession;
struct Project;

// Keeps one connected host's sessions in step with the app's: from start()
// to stop() it follows the host's event stream, mirrors the conversations
// the daemon lists into registered HarnessSessions and loads their rows.
// Every step that waited on the host checks afterwards that the binding is
// still running before it touches a mirror or a loading state. Main thread.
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
    ~RemoteSessionBinding() override;

    // The binding of the connected host with this id; none while it has none.
    static RemoteSessionBinding* of(const QString& hostID);
    // Hands a server's design conversation to its design's workspace and gives
    // it back when a workspace keeps it. The design side installs it before any
    // host connects; without it no design conversation is adopted.
    using DesignAdoption = std::function<HarnessSession*(const Json& object, const QUuid& designID,
                                                         const Project& project, RemoteSessionBinding& binding)>;
    static DesignAdoption& designAdoption();

    // ---- Lifecycle ------------------------------------------------------------------------------
    // Marks the host's projects loading, subscribes to the event stream
    // (before the host registry starts it) and begins the first refresh.
    // A second call does nothing.
    void start() override;
    // Ends the work: events, loads and reads still under way change nothing
    // any more, and every project of the host reads "Host disconnected".
    // The mirrors stay.
    void stop() override;

    // Announces the project's folder to the host and reads its conversation
    // list; nothing for a stopped binding or a project of another host.
    // A failure shows as the list's phase. Never fails.
    QFuture<void> announce(const Project& project);
    void registerProject(const Project& project) override;

    // The project of this host with the id.
    std::optional<Project> project(const QUuid& id) const;

    // ---- Events ---------------------------------------------------------------------------------
    // Applies one event of the host's stream; ends once its follow-up work
    // did. Events for a conversation whose rows are loading wait for the
    // load. Never fails.
    QFuture<void> receive(const HostdEvent& event);

    // ---- Conversation lists ---------------------------------------------------------------------
    // Makes the project's mirrors agree with the host's complete list and
    // starts loading the rows of those not loaded, the current one first.
    void reconcile(const std::vector<Json>& listed, const Project& project);
    // Reads the project's list from the host and reconciles it; fails with
    // the host's error (the list's phase stays loading).
    QFuture<void> refresh(const Project& project);
    // Refreshes the project in the background; a failure shows as its list's phase.
    void reload(const QUuid& projectID);
    // Every project of the host, announced first or only refreshed. Never fails.
    QFuture<void> refreshAll(bool announcing);
    // Finds the host's new projects and reads their lists. Never fails.
    QFuture<void> discoverAndRefresh();

    // ---- Rows -----------------------------------------------------------------------------------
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
    // Reads the mirror's rows once however many ask at a time, showing the
    // transcript's phase, then applies the events held back meanwhile. Fails
    // as cancelled on a stopped binding or a closed session.
    QFuture<void> loadItems(HarnessSession& session);
    // Brings a loaded mirror up to date with the newest rows, merging them
    // when they overlap; otherwise loads it.
    QFuture<void> refreshItems(HarnessSession& session);
    // Starts loading the mirror now unless this very object is loaded.
    void prioritize(HarnessSession& session);

    // ---- Archived sessions ----------------------------------------------------------------------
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
    // The daemon's event epoch from its last "hello".
    std::optional<QString> epoch;
    // The revision of each row last applied, per conversation.
    QHash<QUuid, QHash<QString, quint64>> revisions;
    // The mirror object each conversation's rows were read into.
    QHash<QUuid, QPointer<HarnessSession>> loaded;
    // Pages of rows read from the host.
    qint64 pagesRead = 0;
    // The host's description from the last capability read.
    std::optional<HostInfo> serverInfo;

    // Active, with a client whose event stream is open.
    bool isLive() const;
    // This very object holds its conversation's rows as read.
    bool isLoaded(const HarnessSession& session) const;

    const CapabilityState& capabilities() const { return m_capabilities; }
    // The capabilities, read from "/host/info" while nothing is known yet
    // and the binding is active (or `allowInactive`); a read under way is
    // joined, a failed one leaves them unknown. Never fails.
    QFuture<CapabilityState> readCapabilities(bool allowInactive);

    // ---- Phone control --------------------------------------------------------------------------
    // Forwards a phone request about the project (and its conversation) to
    // the host's daemon, which serves it only with "phone-brain-models"
    // (else 501 and the server's refusal); a failed request answers 502. A
    // change the daemon accepted refreshes the project's list first. Never fails.
    QFuture<PhoneResponse> phoneControl(const PhoneRequest& request, const QUuid& projectID,
                                        const std::optional<QUuid>& conversation);

protected:
    // Imports the host's eligible project folders into the project store and
    // gives those the binding did not know, in the host's order; none
    // without the server's description or once the binding stopped. Never fails.
    virtual QFuture<std::vector<Project>> discoverProjects();

private:
    struct DiscoveryWalk;
    // Looks at the walk's next records until one waits on the host.
    void discoverNext(const std::shared_ptr<DiscoveryWalk>& walk);
    // The projects that live on this host.
    std::vector<Project> remoteProjects() const;
    // The project an event's "harness" names, of this host.
    std::optional<Project> projectFor(const Json& data) const;
    // Still running the start that `run` was taken in.
    bool current(quint64 run) const { return active && run == m_run; }

    // Takes the stream's events one at a time, each applied before the next.
    void pump();
    void connectionChanged(const HostdEventStream::State& state);
    QFuture<void> dispatchConversation(const QString& name, const Json& data, const HostdEvent& event);
    QFuture<void> applyConversation(const QString& name, const Json& data, HarnessSession& mirror);
    QFuture<void> applyDelta(const Json& data, HarnessSession& mirror);
    QFuture<void> snapshot(const Json& listed);
    QFuture<void> changedEpoch(const Json& data);
    // Re-reads a mirror whose rows went out of step; a failure shows in it.
    QFuture<void> refreshOrNote(HarnessSession& mirror);
    // The re-read's failure becomes a note in the mirror, while the binding runs.
    QFuture<void> noteFailure(QFuture<void> reread, HarnessSession& mirror);

    // Starts a capability read and records it.
    void beginCapabilityRead();
    // Stores a read's result; a change reloads the archives of the projects
    // whose conversation list is known.
    void settleCapabilities(const CapabilityState& state);
    // The mirror of one session object of the host, registered (not
    // selected) when new; none for an object without a conversation id, of
    // a design agent, or whose id a local conversation holds.
    HarnessSession* adopt(const Json& object, const Project& project);
    // Notes the revision of each listed row.
    void remember(const Json& rows, const HarnessSession& session);
    // A user or context row with its attachments here; others as they are.
    HarnessItem localized(const HarnessItem& row) const;
    // Applies held-back events one after another, then calls `finished`.
    void replay(std::deque<HostdEvent> events, std::function<void()> finished);
    // Loads the mirrors one after another while the binding runs.
    void loadInTurn(std::vector<QPointer<HarnessSession>> mirrors, quint64 run);
    // A page's archive count, compaction record and (with `reset`) paging state.
    void applyEarlier(const Json& page, HarnessSession& session, bool reset);

    CapabilityState m_capabilities;
    bool m_capabilityReadFailed = false;
    // Everyone waiting for the read under way (a future takes one continuation).
    bool m_readingCapabilities = false;
    int m_capabilityGeneration = 0;
    FutureWaiters<CapabilityState> m_capabilityWaiters;

    // Counts stops: work begun under an earlier start gives up.
    quint64 m_run = 0;
    HostdEventSubscription m_subscription;
    std::optional<QUuid> m_observer;
    std::deque<HostdEvent> m_events;
    bool m_receiving = false;
    // The one load of each conversation's rows, with everyone waiting for it.
    QHash<QUuid, std::shared_ptr<FutureWaiters<void>>> m_itemLoads;
    // Events for a conversation held back while its rows load, in arrival order.
    QHash<QUuid, std::vector<HostdEvent>> m_pendingEvents;
};

} // namespace mirovanti
