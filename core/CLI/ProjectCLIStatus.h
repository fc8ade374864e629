#pragma once

#include "core/Foundation/Json.h"

#include <QHash>
#include <QString>
#include <optional>
#include <variant>

namespace mirovanti {

// The state of a tool's login in one project. As JSON, an object with one
// key, the case's name, holding the case's payload as an object.
struct ProjectCLIStatus {
    struct NotInstalled {
        bool operator==(const NotInstalled&) const = default;
    };
    struct SignedOut {
        bool operator==(const SignedOut&) const = default;
    };
    struct SignedIn {
        QString account;
        std::optional<QString> detail;
        bool operator==(const SignedIn&) const = default;
    };
    struct Unsupported {
        QString reason;
        bool operator==(const Unsupported&) const = default;
    };
    // Not probed yet, or the probe could not tell.
    struct Unknown {
        std::optional<QString> warning; // what the tool printed instead of an answer
        bool operator==(const Unknown&) const = default;
    };

    std::variant<NotInstalled, SignedOut, SignedIn, Unsupported, Unknown> value = Unknown {};

    bool operator==(const ProjectCLIStatus&) const = default;

    Json toJson() const;
    static ProjectCLIStatus fromJson(const JsonDecoder& decoder);
};

// Each tool's status by tool id: a JSON object of status objects.
struct ProjectCLIStatusMap {
    QHash<QString, ProjectCLIStatus> statuses;

    bool operator==(const ProjectCLIStatusMap&) const = default;

    Json toJson() const;
    static ProjectCLIStatusMap fromJson(const JsonDecoder& decoder);
};

} // namespace mirovanti
