#pragma once

// The questions a conversation's worker threads left for the person, kept
// by the conversation that integrates them so the person can answer without
// opening the worker. Never stored: the list lives as long as the app runs.
// Main thread only.

#include "core/Harness/EngineWorkerReport.h"

#include <QObject>
#include <QStringList>
#include <QUuid>
#include <optional>
#include <vector>

namespace mirovanti {

class ThreadHumanQuestions : public QObject {
    Q_OBJECT
public:
    struct Entry {
        // The worker's id, ":", and the id of the turn that asked.
        QString id;
        QUuid threadID;
        // The worker's title when the question was captured.
        QString title;
        QString question;
        // Choices read from the worker's reply; may be empty.
        QStringList options;
        // Absent while the question is open.
        std::optional<QString> answer;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    using QObject::QObject;

    const std::vector<Entry>& entries() const { return m_entries; }

    // Takes the worker's open question: its report's unresolved question, the
    // question its reply ends with, or a blocked report's summary. A turn
    // already captured is left as it is, answered or not; a newer turn
    // replaces the worker's earlier entry. `fallbackID` keys the entry when
    // there is no report.
    void capture(const QUuid& threadID, const QString& title, const std::optional<EngineWorkerReport>& report,
                 const std::optional<QString>& question, const QString& fallbackID);
    // The person's message to the worker answers its open entries; answered
    // entries keep their first answer, and a blank message answers nothing.
    void answer(const QUuid& threadID, const QString& text);
    // Forgets every entry of a worker that is gone.
    void remove(const QUuid& threadID);
    bool hasOpenQuestion(const QUuid& threadID) const;

Q_SIGNALS:
    void changed();

private:
    std::vector<Entry> m_entries;
};

} // namespace mirovanti
