#pragma once

// The bodies of the host daemon's session routes that the app sends (the
// account move's are in HostdSessionProfile.h). Absent optionals are left
// out; the daemon's encoder sorts keys, and so does ours.

#include "core/Foundation/Json.h"
#include "core/Host/HostdFileMessages.h"
#include "core/Host/SessionRuntime.h"

#include <QUuid>
#include <optional>

namespace mirovanti {

// The engine conversation a new session continues: the engine's own id, the
// earlier daemon session that ran it, and whether the person chose the
// account (only ever sent as true).
struct HostdSessionResume {
    QString cliID;
    std::optional<QUuid> sessionID;
    std::optional<bool> profileConfirmed;

    bool operator==(const HostdSessionResume&) const = default;
    Json toJson() const;
    static HostdSessionResume fromJson(const JsonDecoder& decoder);
};

// POST /projects/<project id>/sessions.
struct HostdSessionCreateRequest {
    QString engine;
    std::optional<QUuid> id;
    std::optional<QUuid> parent;
    std::optional<QString> kind;
    std::optional<QString> name;
    std::optional<QString> model;
    std::optional<QString> permission;
    std::optional<QString> profile;
    std::optional<QString> replyLanguage;
    std::optional<QUuid> designID;
    std::optional<bool> meeting;
    std::optional<bool> profileConnectors;
    std::optional<QString> effort;
    std::optional<HostdSessionResume> resume;
    // Never sent by the app; a daemon reads them.
    std::optional<bool> isolated;
    std::optional<QString> prompt;
    std::optional<QString> from;
    std::optional<QString> cwd;

    // A thread of another session is isolated unless the body says otherwise.
    bool resolvedIsolated() const { return isolated.value_or(parent.has_value()); }

    bool operator==(const HostdSessionCreateRequest&) const = default;
    Json toJson() const;
    static HostdSessionCreateRequest fromJson(const JsonDecoder& decoder);
};

// One engine conversation of a project that no running session owns, as
// GET /projects/<project id>/sessions/archive lists it. `modified` travels
// as seconds since 1970.
struct HostdArchivedSession {
    std::optional<QUuid> sessionID;
    std::optional<bool> needsProfileChoice;
    std::optional<QStringList> profileChoices;
    std::optional<QString> origin;
    QString engine;
    QString cliID;
    std::optional<QString> title;
    std::optional<QString> model;
    QDateTime modified;
    std::optional<QString> profile;
    QString home;
    bool isThread = false;

    static HostdArchivedSession fromJson(const JsonDecoder& decoder);
};

// POST /sessions/<session id>/say. `requiresFullAccess` is sent only as
// true; `attachments` is always written and reads as empty when missing.
struct HostdSayRequest {
    QString text;
    std::vector<HostdUploadRef> attachments;
    QUuid clientTurnID;
    std::optional<QString> replyLanguage;
    std::optional<bool> requiresFullAccess;

    bool operator==(const HostdSayRequest&) const = default;
    Json toJson() const;
    static HostdSayRequest fromJson(const JsonDecoder& decoder);
};

// POST /sessions/<session id>/answer: answer texts keyed by question text.
struct HostdAnswerRequest {
    QString questionID;
    QMap<QString, QString> answers;

    bool operator==(const HostdAnswerRequest&) const = default;
    Json toJson() const;
    static HostdAnswerRequest fromJson(const JsonDecoder& decoder);
};

// POST /sessions/<session id>/resolve: resend (retry) or drop an uncertain
// turn. `retry` is always written and reads as false when missing.
struct HostdResolveRequest {
    QUuid turn;
    bool retry = false;

    bool operator==(const HostdResolveRequest&) const = default;
    Json toJson() const { return {{"turn", turn}, {"retry", retry}}; }
    static HostdResolveRequest fromJson(const JsonDecoder& decoder);
};

// The reply of POST /sessions/<session id>/integrate.
struct HostdIntegrateResponse {
    bool succeeded = false;
    std::optional<QString> message;

    static HostdIntegrateResponse from(const IntegrationResult& result) { return {result.succeeded, result.message}; }
    IntegrationResult result() const { return {succeeded, message}; }

    bool operator==(const HostdIntegrateResponse&) const = default;
    Json toJson() const;
    static HostdIntegrateResponse fromJson(const JsonDecoder& decoder);
};

} // namespace mirovanti
