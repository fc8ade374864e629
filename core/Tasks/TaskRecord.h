#pragma once

// The board's files in the tasks folder of a project's metadata folder:
// "plan.json", the header (goal and phases), and one JSON file per task
// holding the task's own keys plus "phase" and "rank". A task file's name
// does not identify its task; the writer only keeps writing each task to the
// file it already has.

#include "core/Foundation/Error.h"
#include "core/Tasks/TaskModel.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace mirovanti {

struct PlanHeader {
    struct Phase {
        QString id;
        QString title;
        QString summary;
        bool isCollapsed = false;

        bool operator==(const Phase& other) const;
        Json toJson() const;
        // A title of another kind reads as "Phase"; any other bad key fails.
        static Phase fromJson(const JsonDecoder& decoder);
    };

    // Written as 2 whatever the plan's own version.
    qint64 version = 2;
    QString goal;
    std::vector<Phase> phases;

    PlanHeader() = default;
    explicit PlanHeader(const TaskPlan& plan);

    bool operator==(const PlanHeader& other) const = default;
    Json toJson() const;
    static PlanHeader fromJson(const JsonDecoder& decoder);
};

// One task file in memory.
struct TaskRecord {
    QString fileName;
    ProjectTask task;
    QString phase;
    // The task's place within its phase: ordered by (rank, createdAt, id).
    qint64 rank = 0;
    // The file's bytes as read or as last written; none for a record made to be written.
    std::optional<QByteArray> data;
    // The file holds steps without an identifier, given fresh ones by this reading.
    bool gaveStepIDs = false;

    TaskRecord(QString fileName, ProjectTask task, QString phase, qint64 rank);
    // Decodes a task file; throws the decoding error. A rank that is not a
    // number reads as 0, a fractional one is cut toward zero, and one beyond
    // 64 bits saturates.
    TaskRecord(QString fileName, const QByteArray& data);

    // The file's bytes: the task's keys with "phase" and "rank".
    QByteArray encoded() const;
    // The six hexadecimal digits after the last hyphen of the file name, if
    // that is what follows it.
    std::optional<QString> suffix() const;
    // Whether this record orders before the other within a phase.
    bool ordersBefore(const TaskRecord& other) const;

    // "<stem>-<six hex digits>.json" for a task identifier. The stem is the
    // identifier with "/", ":", NUL and control characters and a leading "."
    // made "_", cut to fit the file system's 255-byte names.
    static QString fileNameFor(const QString& taskID, const QString& suffix);
    // Six random lower-case hexadecimal digits.
    static QString freshSuffix();
};

// A task file that does not decode: "tasks/<name>: <reason>".
class TaskFileError : public Error {
public:
    TaskFileError(const QString& fileName, const QString& reason);
    const QString& fileName() const { return m_fileName; }

private:
    QString m_fileName;
};

} // namespace mirovanti
