#pragma once

// What the agents of a project are doing, as the phone shows it: each live
// conversation's status as plain values, and its grouping into those that
// work, those that finished with a worker report and those that wait for
// the person. Pure; the application reads the live conversations into entries.

#include "core/Foundation/Json.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace mirovanti::PhoneStatus {

struct Entry {
    QString conversation; // upper-case id
    QString title;
    std::optional<QString> kind; // none for a main conversation
    QString engine;
    bool busy = false;
    std::optional<QString> activity;
    qint64 turns = 0;
    std::optional<QString> reportStatus;
    // A blocked report's unresolved question when it has one, else its summary.
    std::optional<QString> reportSummary;
    std::optional<QString> question; // at the end of the last reply
    std::optional<QString> pendingQuestion; // asked through the engine's question protocol
    std::optional<QDateTime> lastUserMessageAt;
    std::optional<QDateTime> lastTurnEndedAt;
};

struct Classified {
    std::vector<Json> working;
    std::vector<Json> finished;
    std::vector<Json> questions;

    bool isEmpty() const { return working.empty() && finished.empty() && questions.empty(); }
};

// The report statuses that count as finished; "blocked" waits for the person.
const QSet<QString>& finishedStatuses();

// Each entry in at most one list, in input order: a pending question, then a
// running turn, then an end-of-reply question, then a blocked report, then a
// finished one.
Classified classify(const std::vector<Entry>& entries);
// The latest time the person wrote or a turn ended, over all entries.
std::optional<QDateTime> lastActivity(const std::vector<Entry>& entries);

} // namespace mirovanti::PhoneStatus
