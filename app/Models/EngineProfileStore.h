#pragma once

#include "core/Foundation/Environment.h"
#include "core/Foundation/KeptRecords.h"
#include "core/Foundation/NewestAnswer.h"
#include "core/Harness/HarnessProvider.h"
#include "app/Models/EngineUsageState.h"
#include "core/Models/TintColor.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>
#include <vector>

namespace mirovanti {

class Defaults;
class JsonDecoder;

// One account of an engine: a name, a tint and the engine's home folder.
struct EngineProfile {
    QUuid id = QUuid::createUuid();
    QString name;
    TintColor tint = TintColor::blue;
    QString configDirectory; // as entered; empty for the Default profile
    // agy accounts only: the Google account last seen signed in, and the size
    // of each of agy's log files (by path) when the account was signed out.
    std::optional<QString> cachedEmail;
    std::optional<QMap<QString, quint64>> signOutLogOffsets;

    // The folder trimmed of spaces and tabs, "~" expanded; none when blank.
    std::optional<QString> resolvedDirectory() const;

    bool operator==(const EngineProfile&) const = default;
};

// The accounts of one engine, kept in the user defaults, with what is known
// of each: its size on disk and its usage limits (and, in the engines' own
// stores, its sign-in). Callers keep only profile ids and look them up each
// time, so a removed or unknown id falls back to the Default profile, which
// stands for the engine's shared home. Main thread only; the per-account
// work runs on the thread pool and publishes back under the id asked about.
class EngineProfileStore : public QObject {
    Q_OBJECT

public:
    // The shared store of an engine's accounts.
    static EngineProfileStore& of(HarnessProvider provider);

    const std::vector<EngineProfile>& profiles() const { return m_profiles; }
    // The fixed identifier of the engine's Default profile.
    QUuid defaultProfileID() const { return m_traits.defaultID; }
    const QString& defaultsKey() const { return m_traits.defaultsKey; }
    // The user-defaults key a stored list that could not be read was kept
    // under; the pane that shows the accounts says so once and clears it.
    QString unreadableValue;
    // The profiles that could not be read and are kept as they are, and why,
    // until the pane that shows the accounts has said so.
    QString keptNotice;
    // The profile with that id; else the Default profile; else the first.
    EngineProfile profile(const std::optional<QUuid>& id) const;
    // The home as shown: the shared home's own text, "~/…" under the user's home.
    QString displayDirectory(const EngineProfile& profile) const;
    // The variables selecting the profile in a child process (the home is
    // prepared first); none for a profile without a home.
    Environment environment(const std::optional<QUuid>& id) const;
    // Puts the profile into a child environment, replacing what is there; a
    // profile without a home removes the engine's home variables.
    void apply(const std::optional<QUuid>& id, Environment& environment) const;

    // A new profile in a home of its own under the engine's profiles folder;
    // none for a blank name or one refused.
    std::optional<EngineProfile> addProfile(const QString& name);
    // A name another profile has (ignoring case and outer spaces) is refused
    // here and when adding: the account menus would offer it twice.
    void rename(const QUuid& id, const QString& name);
    // Why a profile other than `except` (none when adding) cannot take the name; none when it can.
    std::optional<QString> nameRefusal(const QString& name, const QUuid& except = {}) const;
    void setTint(TintColor tint, const QUuid& id);
    // Points a profile at another home (kept as entered); what was known of
    // the account is forgotten. Not for the Default profile.
    void setDirectory(const QString& directory, const QUuid& id);
    // Forgets a profile; its home stays on disk. Not for the Default profile,
    // nor for one whose home cannot be let go of.
    void remove(const QUuid& id);

    const QHash<QUuid, qint64>& directorySize() const { return m_directorySize; }
    // Measures the profile's home, or the engine's folder in it, (the shared
    // home without one) in the background.
    void refreshDirectorySize(const QUuid& id);

    const QHash<QUuid, EngineUsageState>& usage() const { return m_usage; }
    const EngineUsageSchedule<QUuid>& usageSchedule() const { return m_usageSchedule; }
    // Probes the account's limits unless a probe runs or, unforced, one
    // ended within the engine's interval.
    void refreshUsage(const QUuid& id, bool force);

    // The program a usage refresh runs; none settles it as "no_cli".
    std::function<std::optional<QString>()> usageExecutable;
    // Reads the limits with that program and the account's environment, on
    // a worker thread.
    std::function<EngineUsageReport(const QString& executable, const Environment& environment)> usageProbe;
    // The time the usage schedule counts with.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };

    // The app's environment with the login shell's search path (never
    // waited for on the main thread): what the engine's status, sign-out,
    // sign-in and usage processes start from.
    static Environment processEnvironment();

    // The folder name made from a profile name.
    static QString slug(const QString& name);
    // Bytes allocated to the regular files under a folder, links not
    // followed; 0 for a folder that cannot be read.
    static qint64 directoryBytes(const QString& folder);

Q_SIGNALS:
    void profilesChanged();
    void signInStateChanged(const QUuid& id);
    void directorySizeChanged(const QUuid& id);
    void usageChanged(const QUuid& id);

protected:
    struct Traits {
        QString defaultsKey;
        QUuid defaultID;
        TintColor fallbackTint;
        QString variable;              // names the home in a child environment
        QStringList clearedForDefault; // removed by a launch without a home
        QString profilesFolder;        // under the user's home: where added profiles live
        QString sharedHome;            // under the user's home: measured for a profile without a home
        QString measuredFolder;        // in a profile's home: what its size counts; empty: the whole home
        QString sharedDisplay;         // how a profile without a home shows its folder
        // Readies a home: before every launch, and after adding or re-pointing.
        std::function<void(const QString&)> prepare;
        int usageInterval;       // seconds an unforced refresh waits after a probe that succeeded
        int failedUsageInterval; // … after one that failed
        bool removalDropsSize;
    };
    EngineProfileStore(Traits traits, Defaults& defaults);

    // The engine's sign-in states: the id's entry becomes unknown, or goes.
    virtual void forgetSignIn(const QUuid&, bool /*drop*/) {}
    // An added or re-pointed profile's home is ready.
    virtual void homeReady(const EngineProfile&) {}
    // Lets go of what the app keeps in the home of a profile being removed;
    // false keeps the profile.
    virtual bool releaseHome(const EngineProfile&) { return true; }
    // A new sign-in check of the account: earlier ones finish stale.
    quint64 nextSignInTicket(const QUuid& id);
    bool isCurrentSignInTicket(const QUuid& id, quint64 ticket) const;
    bool hasProfile(const QUuid& id) const;
    // Changes the stored profile with that id and saves; false for none.
    bool update(const QUuid& id, const std::function<void(EngineProfile&)>& change);
    void setUsage(const QUuid& id, const EngineUsageState& state);
    // The usage becomes unknown and its schedule forgets the account.
    void resetUsage(const QUuid& id);

    // Makes the missing folders of a home private (0700); an existing one
    // is left as it is.
    static void makeHomeFolder(const QString& folder);

private:
    EngineProfile decodeProfile(const JsonDecoder& decoder) const;
    void load();
    void save() const;
    EngineProfile* find(const QUuid& id);
    void finishUsage(const EngineUsageReport& report, const QUuid& id, const QUuid& ticket);

    Traits m_traits;
    Defaults& m_defaults;
    std::vector<EngineProfile> m_profiles;
    // The profiles that could not be read, written back with every save.
    KeptRecords m_kept;
    QHash<QUuid, qint64> m_directorySize;
    QHash<QUuid, NewestAnswer> m_sizeAnswers; // kept after a removal, so older tickets stay stale
    QHash<QUuid, EngineUsageState> m_usage;
    EngineUsageSchedule<QUuid> m_usageSchedule;
    QHash<QUuid, quint64> m_signInTickets;
};

} // namespace mirovanti
