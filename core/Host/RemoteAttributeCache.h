#pragma once

// What listings, stats and a server host's own changes taught it about paths,
// so that existence and attributes are answered without asking the server.
// The server's file-change events correct it. Safe from any thread.

#include "core/Host/HostValues.h"

#include <QHash>
#include <mutex>
#include <optional>
#include <variant>

namespace mirovanti {

class RemoteAttributeCache {
public:
    struct Missing {
        bool operator==(const Missing&) const = default;
    };
    // Present with its attributes, or known to be missing.
    using Entry = std::variant<HostFileAttributes, Missing>;

    // The path without trailing "/" ("/" stays); nothing else is normalised.
    static QString key(const QString& path);

    std::optional<Entry> entry(const QString& path) const;
    void setPresent(const QString& path, const HostFileAttributes& attributes);
    void setMissing(const QString& path);
    void drop(const QString& path);
    // A change at the path: drops it, its parent and everything below it ("/" drops all).
    void invalidate(const QString& path);
    void clear();

    HostExistence existence(const QString& path) const;
    std::optional<HostFileAttributes> attributes(const QString& path) const;

private:
    mutable std::mutex m_mutex;
    QHash<QString, Entry> m_entries;
};

} // namespace mirovanti
