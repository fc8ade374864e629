#pragma once

// A project's thread roster as exchanged with a host daemon, merged role by
// role by the stamps of when each was changed. Its roles and profiles never
// fail to read: a broken map reads as empty.

#include "core/Host/HostdBrainCatalog.h"

#include <optional>

namespace mirovanti {

struct HostdProjectRoles {
    std::optional<HostdBrainCatalog> catalog;
    std::optional<QMap<QString, double>> updatedAt; // role key → seconds since 1970
    std::optional<bool> agyOnly;
    std::optional<double> agyOnlyUpdatedAt;
    std::optional<QMap<QString, QString>> beforeAgyOnly;
    std::optional<bool> profileConnectors;
    QMap<QString, QString> roles;    // kind → stored role text
    QMap<QString, QString> profiles; // engine → account profile name

    std::optional<ThreadRole> role(ThreadKind kind) const;
    // Trimmed; none when empty.
    std::optional<QString> profile(HarnessProvider engine) const;
    // The other roster, with this one's entries where this one changed them
    // later (a tie goes to this one).
    HostdProjectRoles merging(const HostdProjectRoles& other) const;

    bool operator==(const HostdProjectRoles&) const = default;
    Json toJson() const;
    static HostdProjectRoles fromJson(const JsonDecoder& decoder);
};

} // namespace mirovanti
