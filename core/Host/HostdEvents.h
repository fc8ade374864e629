#pragma once

// The host daemon's event names and the payloads of its host-level events.

#include "core/Foundation/Json.h"

#include <QUuid>
#include <optional>

namespace mirovanti {

namespace HostdEventName {
inline constexpr char hello[] = "hello";
inline constexpr char resync[] = "resync";
inline constexpr char projectsChanged[] = "projects.changed";
inline constexpr char fsChanged[] = "fs.changed";
inline constexpr char portOpened[] = "port.opened";
inline constexpr char portClosed[] = "port.closed";
inline constexpr char processOutput[] = "process.output";
inline constexpr char processExit[] = "process.exit";
inline constexpr char sessionSnapshot[] = "session.snapshot";
inline constexpr char harnessThreads[] = "harness.threads";
inline constexpr char harnessChanged[] = "harness.changed";
inline constexpr char itemUpsert[] = "item.upsert";
inline constexpr char itemDelta[] = "item.delta";
inline constexpr char sessionIdle[] = "session.idle";
inline constexpr char sessionClosed[] = "session.closed";
inline constexpr char sessionReport[] = "session.report";
} // namespace HostdEventName

// The greeting of a connection: the daemon's log position, and whether the
// client must reload what it mirrors.
struct HostdHello {
    QString epoch;
    quint64 seq = 0;
    bool resync = false;

    bool operator==(const HostdHello&) const = default;
    Json toJson() const { return {{"epoch", epoch}, {"seq", seq}, {"resync", resync}}; }
    static HostdHello fromJson(const JsonDecoder& decoder);
};

struct HostdFSChangedEvent {
    QString watch;
    QString path;
    quint8 events = 0; // HostWatchEvents bits

    bool operator==(const HostdFSChangedEvent&) const = default;
    Json toJson() const { return {{"watch", watch}, {"path", path}, {"events", events}}; }
    static HostdFSChangedEvent fromJson(const JsonDecoder& decoder);
};

struct HostdPortOpenedEvent {
    qint64 port = 0;
    std::optional<qint32> pid;
    std::optional<QString> command;
    std::optional<QUuid> projectID;

    bool operator==(const HostdPortOpenedEvent&) const = default;
    Json toJson() const;
    static HostdPortOpenedEvent fromJson(const JsonDecoder& decoder);
};

struct HostdPortClosedEvent {
    qint64 port = 0;

    bool operator==(const HostdPortClosedEvent&) const = default;
    Json toJson() const { return {{"port", port}}; }
    static HostdPortClosedEvent fromJson(const JsonDecoder& decoder);
};

struct HostdProcessOutputEvent {
    QString id;
    QString stream; // "stderr"; anything else is standard output
    QByteArray data;

    bool operator==(const HostdProcessOutputEvent&) const = default;
    Json toJson() const { return {{"id", id}, {"stream", stream}, {"data", data}}; }
    static HostdProcessOutputEvent fromJson(const JsonDecoder& decoder);
};

struct HostdProcessExitEvent {
    QString id;
    qint32 code = 0;
    QString reason; // as HostdExit's

    bool operator==(const HostdProcessExitEvent&) const = default;
    Json toJson() const { return {{"id", id}, {"code", code}, {"reason", reason}}; }
    static HostdProcessExitEvent fromJson(const JsonDecoder& decoder);
};

// One event as subscribers get it: the frame's sequence number, name and data.
struct HostdEvent {
    std::optional<quint64> seq;
    QString name;
    QByteArray data;

    bool operator==(const HostdEvent&) const = default;
};

} // namespace mirovanti
