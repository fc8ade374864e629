#pragma once

#include "core/Harness/ThreadOptions.h"
#include "app/Models/EngineStatus.h"

#include <QDateTime>
#include <QFuture>
#include <QMap>
#include <QObject>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace mirovanti {

// Which engines this machine can run (installed, accounts signed in) and a
// project allows, and the engine, model and account each thread runs on.
// The probe of the machine is slow: it runs in a background refresh at
// creation and when a resolution finds the statuses older than a minute;
// nobody waits for it. Main thread only.
class EngineAvailability : public QObject {
    Q_OBJECT
public:
    struct Selection {
        ThreadRole role;
        std::optional<QUuid> profileID;
        friend bool operator==(const Selection&, const Selection&) = default;
    };

    // Another engine runs instead of the wanted one, which has the problem `why`.
    struct Fallback {
        HarnessProvider from = HarnessProvider::claude;
        HarnessProvider to = HarnessProvider::claude;
        QString why;
        friend bool operator==(const Fallback&, const Fallback&) = default;
    };
    // No engine can run; the message says why and what to do.
    struct Unavailable {
        QString message;
        friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };
    // The wanted role runs.
    struct Preferred {
        friend bool operator==(const Preferred&, const Preferred&) = default;
    };
    using Reason = std::variant<Fallback, Unavailable, Preferred>;

    struct Resolution {
        std::optional<Selection> selection; // none exactly when unavailable
        Reason reason = Preferred {};
        // Set when the chosen account's sign-in is not confirmed.
        std::optional<QString> note;
        // What the person is told: none when the wanted role runs.
        std::optional<QString> message() const;
        friend bool operator==(const Resolution&, const Resolution&) = default;
    };

    // Without statuses the machine is probed at once; given statuses are
    // fixed: never refreshed, only narrowed by the projects' rosters.
    explicit EngineAvailability(
        std::optional<std::vector<EngineStatus>> fixed = std::nullopt, QObject* parent = nullptr);

    static EngineAvailability& shared();
    // Replaces the shared instance (tests bring statuses of their own).
    static void install(std::unique_ptr<EngineAvailability> availability);

    // The app-wide statuses, claude, codex, gemini; empty until a refresh publishes.
    const std::vector<EngineStatus>& snapshot() const { return m_snapshot; }
    // When the last refresh ended; none before one did.
    const std::optional<QDateTime>& refreshedAt() const { return m_refreshedAt; }
    bool isRefreshing() const { return m_refresh.has_value(); }
    // Probes the machine and every account of the engines found, unless a
    // refresh ended less than a minute ago (unforced) or one runs (joined).
    QFuture<void> refresh(bool force);
    // The statuses for a project: accounts and sign-in from the profile
    // stores, `enabled` from the switches (all on without the roster).
    std::vector<EngineStatus> statuses(const std::optional<QUuid>& projectID, bool respectRoster);

    // What a thread of `kind` asking for `preferred` runs on in the project,
    // with the accounts `profiles` names; a stale snapshot is refreshed in
    // the background for the next call. `assumeInstalled` takes every
    // engine as installed and signed in (threads that run on another machine).
    virtual Resolution resolve(const std::optional<ThreadRole>& preferred, const std::optional<ThreadKind>& kind,
        const std::optional<QUuid>& projectID, const QMap<HarnessProvider, QUuid>& profiles, bool allowFallback,
        bool respectRoster, bool assumeInstalled);
    // The same over statuses the caller holds; no side effects.
    static Resolution resolve(const std::vector<EngineStatus>& snapshot, const std::optional<ThreadRole>& preferred,
        const std::optional<ThreadKind>& kind, EngineStatus::Capability capability,
        const QMap<HarnessProvider, QUuid>& profiles, bool allowFallback);
    // The role an engine runs a kind of thread with when it stands in.
    static ThreadRole defaultRole(HarnessProvider provider, const std::optional<ThreadKind>& kind);
    // The role of a kind nobody chose one for; Claude Opus without a kind.
    static ThreadRole builtInRole(const std::optional<ThreadKind>& kind);
    // Installed, allowed in the project and not known to be signed out.
    bool available(HarnessProvider provider, const std::optional<QUuid>& projectID);
    // Found on this computer.
    bool installed(HarnessProvider provider);

    // The role a kind of thread uses in a project: the stored one checked
    // against the usable engines; one nobody chose may give way to another engine.
    static ThreadRole role(ThreadKind kind, const std::optional<QUuid>& projectID);

    // Seconds a snapshot counts as fresh.
    static constexpr int lifetime = 60;
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };

Q_SIGNALS:
    // The snapshot changed.
    void changed();

private:
    // The snapshot, else the statuses looked up once on the spot.
    const std::vector<EngineStatus>& current();
    void publish(std::vector<EngineStatus> statuses);
    bool isStale() const;

    std::vector<EngineStatus> m_snapshot;
    std::optional<QDateTime> m_refreshedAt;
    std::optional<QFuture<void>> m_refresh;
    bool m_fixed = false;
    std::optional<std::vector<EngineStatus>> m_provisional;
};

} // namespace mirovanti
