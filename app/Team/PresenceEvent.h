#pragma once

#include <QDateTime>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

namespace mirovanti {

class JsonDecoder;

// A teammate as presence reports them.
struct PresenceUser {
    QString id;
    QString name;
    bool operator==(const PresenceUser&) const = default;
};

// One message of team presence, either way on the socket. The app writes
// claims, releases and tasks; snapshots, errors and hand-off notices come
// only from the service.
struct PresenceEvent {
    enum class Kind { Claim, Release, Task, Snapshot, Error, Handoff };

    // A thread as presence names it.
    struct Thread {
        QString id;
        QString name;
        QString kind;
        bool operator==(const Thread&) const = default;
    };

    Kind type = Kind::Claim;
    std::optional<QString> repo;
    std::optional<QString> path;
    std::optional<Thread> thread;
    // Whole seconds since 1970.
    std::optional<qint64> at;
    std::optional<QString> task;
    std::optional<QString> state;
    std::optional<PresenceUser> user;
    std::optional<QString> client;
    std::optional<std::vector<PresenceEvent>> claims;
    std::optional<std::vector<PresenceEvent>> tasks;
    std::optional<qint64> status;
    std::optional<QString> error;
    std::optional<QString> id;
    std::optional<QString> to;

    bool operator==(const PresenceEvent&) const = default;

    // The keys of the kind, absent ones as null; never `user` or `client`.
    // Throws Error for a kind only the service sends.
    nlohmann::json toJson() const;
    // Throws DecodeError when any part, at any depth, is not as it must be.
    static PresenceEvent fromJson(const JsonDecoder& decoder);

    // The task event of a task id of 1 to 200 characters; none otherwise.
    static std::optional<PresenceEvent> taskEvent(const QString& repo, const QString& id, bool doing);
    // The path when it is acceptable as repository-relative: not empty, at
    // most 512 characters as a person counts them, no leading "/" or "~", no
    // "..", no NUL, carriage return, line feed or backslash, no drive letter.
    static std::optional<QString> relative(const QString& path);
};

// A teammate's claim on a file.
struct RemoteClaim {
    PresenceUser user;
    PresenceEvent::Thread thread;
    QDateTime at;
    std::optional<QString> client;
    bool operator==(const RemoteClaim&) const = default;
};

// A name from outside, fit for one line of a note or a view: control and
// line-separator characters dropped, trimmed, cut to 80 characters with "…".
QString presenceName(const QString& name);

} // namespace mirovanti
