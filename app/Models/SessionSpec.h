#pragma once

#include "core/Foundation/Json.h"
#include "core/Harness/ThreadOptions.h"

#include <QString>
#include <QUuid>
#include <optional>
#include <variant>

namespace mirovanti {

// The role whose prompt and tool folders an agent pane starts with.
enum class SessionRole { general, planning, design };

template <>
struct EnumNames<SessionRole> {
    static constexpr std::pair<SessionRole, const char*> table[] = {
        {SessionRole::general, "general"}, {SessionRole::planning, "planning"}, {SessionRole::design, "design"}};
};

// One session pane of a project's workspace.
struct SessionSpec {
    // What runs in the pane. Stored as a one-key object named after the case,
    // with the text of `command` and `web` under "_0".
    struct Kind {
        struct Shell {
            bool operator==(const Shell&) const = default;
        };
        struct Claude { // the interactive CLI of the spec's provider
            bool operator==(const Claude&) const = default;
        };
        struct Command {
            QString line;
            bool operator==(const Command&) const = default;
        };
        struct Web {
            QString address;
            bool operator==(const Web&) const = default;
        };

        std::variant<Shell, Claude, Command, Web> value;

        static Kind shell() { return {Shell {}}; }
        static Kind claude() { return {Claude {}}; }
        static Kind command(const QString& line) { return {Command {line}}; }
        static Kind web(const QString& address) { return {Web {address}}; }

        bool isWeb() const { return std::holds_alternative<Web>(value); }
        // The title a new pane of this kind gets before it is made unique.
        QString defaultTitle() const;

        bool operator==(const Kind&) const = default;

        Json toJson() const;
        static Kind fromJson(const JsonDecoder& decoder);
    };

    QUuid id;
    QString title;
    Kind kind;
    std::optional<SessionRole> role;
    HarnessProvider provider = HarnessProvider::claude;
    std::optional<QUuid> profileID; // engine account the pane runs under

    // A new pane with a fresh id.
    static SessionSpec make(const QString& title, Kind kind, std::optional<QUuid> profileID = std::nullopt);

    bool operator==(const SessionSpec&) const = default;

    Json toJson() const;
    static SessionSpec fromJson(const JsonDecoder& decoder);
};

} // namespace mirovanti
