#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>

namespace mirovanti {

class JsonDecoder;

// The token usage of one model request, as an engine recorded it. Ids are
// digests: the request and the session are never readable, the project is
// only the name of its folder.
struct UsageEvent {
    QString id; // digest of provider ":" request key
    QString provider; // "claude", "codex" or "gemini"
    QString session; // digest of provider ":" engine session id
    QString project;
    QString model;
    QString role;
    qint64 timestamp = 0; // seconds since 1970
    qint64 input = 0; // Claude: without cache reads and writes; the others: with them
    qint64 output = 0;
    qint64 cacheRead = 0;
    qint64 cacheWrite = 0;
    qint64 cache5m = 0; // the part of cacheWrite with the 5-minute lifetime
    qint64 cache1h = 0; // the part with the 1-hour lifetime
    bool writesKnown = false; // the engine reports cache writes at all

    bool operator==(const UsageEvent&) const = default;

    nlohmann::json toJson() const;
    static UsageEvent fromJson(const JsonDecoder& d);
};

} // namespace mirovanti
