#pragma once

#include "core/Foundation/Json.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <optional>

namespace mirovanti {

// One paired phone, as both stores of phones keep it.
struct PairedPhone {
    QUuid id;
    QString name;
    QDateTime pairedAt;
    std::optional<QDateTime> lastSeen;
    std::optional<QString> linkedEmail; // none: paired with a code
    // The bearer token at the phone server: 64 lower-case hex characters.
    QString token;
    // Base64 of the 32-byte key the phone's calls are sealed with.
    std::optional<QString> callKey;
    // The phone's secret at the call worker: 64 lower-case hex characters.
    std::optional<QString> deviceSecret;

    bool operator==(const PairedPhone&) const = default;

    // "id", "name", "token", "pairedAt" always; the optional ones when set.
    // Without secrets: no "token", "callKey" or "deviceSecret".
    Json toJson(bool withSecrets = true) const;
    // "id", "name" and "pairedAt" required; "token" empty when absent.
    static PairedPhone fromJson(const JsonDecoder& decoder);
};

} // namespace mirovanti
