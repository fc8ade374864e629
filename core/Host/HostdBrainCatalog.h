#pragma once

// The engine and model choices a project's thread roles may take, the thread
// kinds and the agy-only role set, as exchanged with a host daemon; and how
// a requested role change is checked against them.

#include "core/Foundation/Json.h"
#include "core/Harness/ThreadOptions.h"

#include <QMap>
#include <vector>

namespace mirovanti {

struct HostdBrainCatalog {
    static constexpr char capability[] = "phone-brain-models";
    static constexpr char changedEvent[] = "project.brain.changed";

    struct Role {
        QString engine;
        QString model;
        QString effort;
        QString label;
        bool enabled = false;
        QStringList efforts;

        bool operator==(const Role&) const = default;
        Json json() const;
        Json toJson() const { return json(); }
        static Role fromJson(const JsonDecoder& decoder);
    };

    struct Kind {
        QString kind;
        QString label;
        QString detail;

        bool operator==(const Kind&) const = default;
        Json toJson() const { return {{"kind", kind}, {"label", label}, {"detail", detail}}; }
        static Kind fromJson(const JsonDecoder& decoder);
    };

    std::vector<Role> roles; // where two share engine and model, the first counts
    std::vector<Kind> kinds;
    QMap<QString, QString> agyRoles; // kind → stored role text

    // The role a change asks for ("engine", "model", "effort"); throws
    // PhoneInput::Problem with status 400.
    ThreadRole parse(const Json& change) const;
    // "engine", "model", "effort" and the catalog's label (else the model).
    Json roleJSON(const ThreadRole& role) const;

    bool operator==(const HostdBrainCatalog&) const = default;
    Json toJson() const;
    static HostdBrainCatalog fromJson(const JsonDecoder& decoder);
};

} // namespace mirovanti
