#pragma once

#include "core/Harness/HarnessProvider.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>
#include <set>
#include <vector>

namespace mirovanti {

class BlockingProjectHost;

// What is known of one engine on this machine: its program, its accounts'
// sign-in, and whether the switches in question let it run.
struct EngineStatus {
    enum class SignIn { unknown, yes, no };
    enum class Capability { text };

    struct Account {
        QUuid id;
        SignIn signedIn = SignIn::unknown;
        bool operator==(const Account&) const = default;
    };

    HarnessProvider provider = HarnessProvider::claude;
    std::optional<QString> executable; // none: not installed
    std::optional<QString> version;
    std::optional<QDateTime> checkedAt;
    std::vector<Account> accounts;
    bool enabled = true;
    std::set<Capability> capabilities { Capability::text };
    // What the program printed instead of its version, or a status command
    // instead of an account's sign-in: the warnings behind an unknown.
    QStringList warnings;

    // Nothing known yet: no program, no accounts, enabled, text only.
    static EngineStatus notInstalled(HarnessProvider provider);

    // Yes when any account is signed in; no only when every one of at least
    // one account is signed out; unknown otherwise.
    SignIn signedIn() const;
    // "Not installed", or "Installed · <version> · <sign-in>".
    QString label() const;

    // What a --version run told: its version, else the warnings it printed.
    struct VersionOutput {
        std::optional<QString> version;
        QStringList warnings; // only without a version
        bool operator==(const VersionOutput&) const = default;
    };
    // The first non-empty line `executable --version` prints that is not a
    // warning (at most 100 characters) when it exits 0 within `timeout`
    // seconds; no version otherwise. Blocks the calling thread: never call it
    // on the main thread.
    static VersionOutput probeVersion(const QString& executable, double timeout, BlockingProjectHost& host);
    // The version line in the first 4,096 bytes of a --version run's output.
    static VersionOutput versionLine(const QByteArray& output);
    // Adds warnings not yet listed.
    void addWarnings(const QStringList& more);

    bool operator==(const EngineStatus&) const = default;
};

} // namespace mirovanti
