#pragma once

#include "core/Harness/HarnessProvider.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <optional>
#include <set>
#include <vector>

namespace mirovanti {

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

    // Yes when any account is signed in; no only when every one of at least
    // one account is signed out; unknown otherwise.
    SignIn signedIn() const;

    bool operator==(const EngineStatus&) const = default;
};

} // namespace mirovanti
