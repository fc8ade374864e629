#pragma once

#include <QString>
#include <QUuid>
#include <vector>

namespace mirovanti {

// What a change of a whole project's account did to each of its
// conversations, told as one note.
struct ProjectProfileSwitchReport {
    struct Result {
        enum class Kind {
            failed, // the move failed, for the reason given
            native, // moved; its engine session continues there
            summary, // moved; a new engine session starts with a summary
            queued, // busy: it moves when its running turn ends
            unchanged, // its engine session lives in that account already
        };
        Kind kind = Kind::unchanged;
        QString failure;

        static Result failed(const QString& reason) { return { Kind::failed, reason }; }
        static Result of(Kind kind) { return { kind, {} }; }
        bool operator==(const Result&) const = default;
    };

    struct Entry {
        QUuid id;
        QString title; // as shown when its move was handled
        Result result;
        bool operator==(const Entry&) const = default;
    };

    QString profileName; // the account switched to; "Default" without a name
    std::vector<Entry> entries;

    std::vector<Entry> failures() const;
    // "Switched the project to Work: 1 conversation moved with its history.",
    // then one bullet line per failure.
    QString text() const;

    bool operator==(const ProjectProfileSwitchReport&) const = default;
};

} // namespace mirovanti
