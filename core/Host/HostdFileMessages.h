#pragma once

// The bodies of the host daemon's file routes. Every field is required.

#include "core/Foundation/Json.h"

namespace mirovanti {

// POST /fs/remove and POST /fs/trash.
struct HostdPathRequest {
    QString path;

    bool operator==(const HostdPathRequest&) const = default;
    Json toJson() const { return {{"path", path}}; }
    static HostdPathRequest fromJson(const JsonDecoder& decoder);
};

// POST /fs/mkdir.
struct HostdMkdirRequest {
    QString path;
    bool recursive = false;

    bool operator==(const HostdMkdirRequest&) const = default;
    Json toJson() const { return {{"path", path}, {"recursive", recursive}}; }
    static HostdMkdirRequest fromJson(const JsonDecoder& decoder);
};

// POST /fs/move.
struct HostdMoveRequest {
    QString from;
    QString to;

    bool operator==(const HostdMoveRequest&) const = default;
    Json toJson() const { return {{"from", from}, {"to", to}}; }
    static HostdMoveRequest fromJson(const JsonDecoder& decoder);
};

// POST /fs/watch; `events` is the raw HostWatchEvents byte, upper bits kept.
struct HostdWatchRequest {
    QString path;
    quint8 events = 0;
    bool recursive = false;

    bool operator==(const HostdWatchRequest&) const = default;
    Json toJson() const { return {{"path", path}, {"events", events}, {"recursive", recursive}}; }
    static HostdWatchRequest fromJson(const JsonDecoder& decoder);
};

// The reply to POST /fs/watch: the id its "fs.changed" events carry.
struct HostdWatchStarted {
    QString id;

    bool operator==(const HostdWatchStarted&) const = default;
    Json toJson() const { return {{"id", id}}; }
    static HostdWatchStarted fromJson(const JsonDecoder& decoder);
};

// A file uploaded earlier, by the name POST /uploads gave it.
struct HostdUploadRef {
    QString upload;

    bool operator==(const HostdUploadRef&) const = default;
    Json toJson() const { return {{"upload", upload}}; }
    static HostdUploadRef fromJson(const JsonDecoder& decoder);
};

} // namespace mirovanti
