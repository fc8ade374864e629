#pragma once

// A project's plan: a goal and ordered phases of tasks with steps. Plain
// values: a copy is a deep, independent copy, and nothing refers back to its
// owner. Identifiers and texts compare as Unicode text (TaskText.h); dates
// compare as exact instants.
//
// The JSON form of every record (toJson / fromJson) is the one all board files
// and the tasks server use: written with boardJson(), sorted keys, dates in
// whole seconds ("2025-01-31T09:30:00Z"); read leniently (defaults for missing
// keys, a date never fails a read).

#include "core/Foundation/EnumNames.h"
#include "core/Foundation/Json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace mirovanti {

enum class TaskStatus { todo, doing, blocked, done };

template <>
struct EnumNames<TaskStatus> {
    static constexpr std::pair<TaskStatus, const char*> table[] = {
        {TaskStatus::todo, "todo"},
        {TaskStatus::doing, "doing"},
        {TaskStatus::blocked, "blocked"},
        {TaskStatus::done, "done"},
    };
};

// "To Do", "In Progress", "Blocked", "Done".
QString label(TaskStatus status);
// The name of the status's icon.
QString symbol(TaskStatus status);
// Where a one-click advance goes: todo → doing → done → todo; blocked → doing.
TaskStatus nextStatus(TaskStatus status);
inline bool isDone(TaskStatus status) { return status == TaskStatus::done; }

enum class TaskPriority { low, normal, high };

template <>
struct EnumNames<TaskPriority> {
    static constexpr std::pair<TaskPriority, const char*> table[] = {
        {TaskPriority::low, "low"},
        {TaskPriority::normal, "normal"},
        {TaskPriority::high, "high"},
    };
};

QString label(TaskPriority priority);
QString symbol(TaskPriority priority);

// One step of a task.
struct Subtask {
    QString id;
    QString title;
    bool done = false;

    // "S" and six lower-case hexadecimal digits, unique by chance only.
    static QString freshID();

    bool operator==(const Subtask& other) const;
    Json toJson() const;
    // A step without "id" gets a fresh one.
    static Subtask fromJson(const JsonDecoder& decoder);
};

struct ProjectTask {
    ProjectTask(QString id, QString title, QString detail = {}, TaskStatus status = TaskStatus::todo,
        TaskPriority priority = TaskPriority::normal);

    QString id;
    QString title;
    QString detail;
    TaskStatus status = TaskStatus::todo;
    TaskPriority priority = TaskPriority::normal;
    QString estimate;
    QStringList files;
    QStringList acceptance;
    // Tasks to finish first; identifiers of tasks not on the board block nothing.
    QStringList dependsOn;
    std::vector<Subtask> subtasks;
    QDateTime createdAt;
    QDateTime updatedAt;

    int doneSubtasks() const;

    // The longest texts, in characters, that an agent or a helper command may
    // write; the board's files may hold longer ones. A step, an acceptance
    // line and a phase title are held like a title, a goal like a summary.
    static constexpr int titleLimit = 300;
    static constexpr int detailLimit = 40000;
    static constexpr int summaryLimit = 4000;
    static constexpr int estimateLimit = 40;
    static constexpr int pathLimit = 4096;

    bool operator==(const ProjectTask& other) const;
    Json toJson() const;
    static ProjectTask fromJson(const JsonDecoder& decoder);
};

struct TaskPhase {
    TaskPhase(QString id, QString title, QString summary = {}, std::vector<ProjectTask> tasks = {});

    QString id;
    QString title;
    QString summary;
    bool isCollapsed = false;
    std::vector<ProjectTask> tasks;

    int doneCount() const;

    bool operator==(const TaskPhase& other) const;
    Json toJson() const;
    static TaskPhase fromJson(const JsonDecoder& decoder);
};

struct TaskPlan {
    TaskPlan();

    // Carried as stored, never interpreted.
    qint64 version = 1;
    QString goal;
    // Set when the board is made or read; edits leave it alone.
    QDateTime updatedAt;
    std::vector<TaskPhase> phases;

    // Every task in board order.
    std::vector<ProjectTask> allTasks() const;
    int totalCount() const;
    int doneCount() const;
    // No task and no goal; phases without tasks do not count.
    bool isEmpty() const;

    // ---- Lookups: the first match in board order ----
    std::optional<int> phaseIndex(const QString& phaseID) const;
    std::optional<ProjectTask> task(const QString& taskID) const;
    std::optional<QString> phaseID(const QString& taskID) const;
    std::vector<ProjectTask> tasks(TaskStatus status) const;
    // The dependencies that name a task on the board that is not done.
    QStringList unmetDependencies(const ProjectTask& task) const;
    // Work under way first, then the earliest ready task; never blocked or done.
    std::optional<ProjectTask> nextTask() const;
    // "P" and the first free number from the phase count plus one.
    QString freshPhaseID() const;
    // "T", the phase's digits (or the phase count), "." and the first free
    // number from the phase's task count plus one, unused on the whole board.
    QString freshTaskID(const TaskPhase& phase) const;

    // ---- Edits: in memory, never fail; an unknown identifier changes nothing ----
    void setGoal(const QString& goal);
    QString addPhase(const QString& title, const QString& summary = {});
    // Trimmed; a blank title changes nothing.
    void renamePhase(const QString& phaseID, const QString& title);
    void setPhaseSummary(const QString& summary, const QString& phaseID);
    // Every phase with the identifier, with its tasks.
    void removePhase(const QString& phaseID);
    void toggleCollapsed(const QString& phaseID);
    // Keeps the task's identifier unless it is empty or taken on the board.
    std::optional<QString> addTask(const QString& phaseID, ProjectTask task);
    std::optional<QString> addTask(const QString& phaseID, const QString& title);
    // To the last phase, made as "Backlog" when the board has none.
    QString addTaskAnywhere(const QString& title);
    // Runs the edit on the first task with the identifier, keeps its identifier
    // and stamps updatedAt; false (and the edit not run) when there is none.
    bool updateTask(const QString& taskID, const std::function<void(ProjectTask&)>& edit);
    // Every task with the identifier.
    bool removeTask(const QString& taskID);
    // Appends the task, unchanged, to the phase; true when it ends up there.
    bool moveTask(const QString& taskID, const QString& phaseID);
    // Fresh identifiers for missing, placeholder ("P?", "T?") and repeated
    // ones: phases across the board, tasks within their phase.
    void normalizeIDs();

    bool operator==(const TaskPlan& other) const;
    Json toJson() const;
    static TaskPlan fromJson(const JsonDecoder& decoder);
};

namespace TaskBoardJson {

// The board's one encoding: pretty printed, keys sorted, "/" as is, UTF-8,
// no newline at the end. The same value always gives the same bytes.
QByteArray encode(const Json& value);
// A board date as written: UTC, whole seconds, "Z".
QString formatDate(const QDateTime& date);
// A date text in one of the forms a board accepts: ISO 8601 with or without
// fractional seconds and with a zone; "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd
// HH:mm:ss" and "yyyy-MM-dd" as UTC. None for anything else.
std::optional<QDateTime> parseDate(const QString& text);
// The value of a date key: seconds since 1970 as a number, or a text as
// parseDate reads it; anything unreadable is the fixed instant below, so
// reading the same file twice gives the same board.
QDateTime decodeDate(const Json& value);
// Where unreadable dates land: 1970-01-01 00:00:00 UTC.
QDateTime unreadableDate();

} // namespace TaskBoardJson

} // namespace mirovanti
