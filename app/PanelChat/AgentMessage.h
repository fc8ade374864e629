#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <vector>

namespace mirovanti {

// One entry of a panel chat: the person's words, the engine's reply or note,
// a run of tool steps, or what failed.
struct AgentMessage {
    enum class Role { user, assistant, steps, error };

    struct Step {
        QUuid id;
        QString summary; // the line the views show
        QString detail;  // the whole command line of a shell command, else the tool's name
        bool operator==(const Step&) const = default;
    };

    QUuid id;
    Role role = Role::assistant;
    QString text; // empty for steps
    std::vector<Step> steps;
    QDateTime date;

    bool operator==(const AgentMessage&) const = default;

    static AgentMessage make(Role role, const QString& text)
    {
        return {QUuid::createUuid(), role, text, {}, QDateTime::currentDateTimeUtc()};
    }
};

} // namespace mirovanti
