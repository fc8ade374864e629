#pragma once

// The bodies of the host daemon's session routes that the app sends (the
// account move's are in HostdSessionProfile.h). Absent optionals are left
// out; the daemon's encoder sorts keys, and so does ours.

#include "core/Foundation/Json.h"

#include <QUuid>
#include <optional>

namespace mirovanti {

// PUT /projects/<project id>: announces a project folder to the host.
struct HostdProjectRegisterRequest {
    QString path;
    QString name;
    QString origin;
    Json toJson() const { return {{"path", path}, {"name", name}, {"origin", origin}}; }
};

// The engine conversation a new session continues: the engine's own id, the
// earlier daemon session that ran it, and whether the person chose the
// account (only ever sent as true).
struct HostdSessionResume {
    QString cliID;
    std::optional<QUuid> sessionID;
    std::optional<bool> profileConfirmed;

    Json toJson() const;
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

    Json toJson() const;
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

// POST /sessions/<session id>/say. `requiresFullAccess` is sent only as true.
struct HostdSayRequest {
    QString text;
    QStringList attachments; // upload names
    QUuid clientTurnID;
    std::optional<QString> replyLanguage;
    std::optional<bool> requiresFullAccess;

    Json toJson() const;
};

} // namespace mirovanti
