#pragma once

// A worker thread's structured report to the thread that opened it.

#include "core/Foundation/Json.h"
#include "core/Session/ThreadActivity.h"

#include <QStringList>
#include <QUuid>
#include <optional>
#include <vector>

namespace mirovanti {

struct EngineWorkerReport {
    enum class Status { completed, failed, cancelled, blocked };

    struct Check {
        QString command;
        bool succeeded = false;

        Json toJson() const;
        static Check fromJson(const JsonDecoder& decoder);
        friend bool operator==(const Check&, const Check&) = default;
    };

    QUuid turnID;
    QUuid threadID;
    Status status = Status::completed;
    QString summary;
    QString fullResponse;
    QStringList changedFiles;
    std::vector<Check> checks;
    std::optional<QString> unresolvedQuestion;
    std::optional<QString> workspace;

    // The note to the opener when the worker's turn ends before its work is
    // done; nothing once it is idle or finished. `artifact` names where the
    // full report was saved.
    std::optional<QString> interimMessage(const ThreadActivity& activity, const QString& artifact) const;

    Json toJson() const;
    // Strict: every key but the two optional ones is required.
    static EngineWorkerReport fromJson(const JsonDecoder& decoder);
    friend bool operator==(const EngineWorkerReport&, const EngineWorkerReport&) = default;
};

template <>
struct EnumNames<EngineWorkerReport::Status> {
    static constexpr std::pair<EngineWorkerReport::Status, const char*> table[] = {
        {EngineWorkerReport::Status::completed, "completed"},
        {EngineWorkerReport::Status::failed, "failed"},
        {EngineWorkerReport::Status::cancelled, "cancelled"},
        {EngineWorkerReport::Status::blocked, "blocked"},
    };
};

} // namespace mirovanti
