#pragma once

#include "core/Harness/HarnessProvider.h"

#include <QDateTime>
#include <QString>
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

    // Nothing known yet: no program, no accounts, enabled, text only.
    static EngineStatus notInstalled(HarnessProvider provider);

    // Yes when any account is signed in; no only when every one of at least
    // one account is signed out; unknown otherwise.
    SignIn signedIn() const;
    // "Not installed", or "Installed · <version> · <sign-in>".
    QString label() const;

    // The first non-empty line `executable --version` prints (at most 100
    // characters) when it exits 0 within `timeout` seconds; none otherwise.
    // Blocks the calling thread: never call it on the main thread.
    static std::optional<QString> probeVersion(const QString& executable, double timeout, BlockingProjectHost& host);
    // The version line in the first 4,096 bytes of a --version run's output.
    static std::optional<QString> versionLine(const QByteArray& output);

    bool operator==(const EngineStatus&) const = default;
};

} // namespace mirovanti
