#pragma once

// What design turns changed outside their design folder and nobody acted on
// yet, and the host daemon's request to revert or dismiss it. One JSON form
// serves the guard, the host daemon and the headless runtime.

#include "core/Foundation/Json.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace mirovanti {

struct DesignTurnDiff {
    enum class Status { clean, modified, untracked, added, deleted };
    enum class Attribution { agent, unverified };

    struct Entry {
        QString path; // relative to the Work root, "/" separators
        Status before = Status::clean;
        Status after = Status::clean;
        Attribution attribution = Attribution::agent;

        const QString& id() const { return path; }
        bool isRevertable() const { return attribution == Attribution::agent; }
        friend bool operator==(const Entry&, const Entry&) = default;

        Json toJson() const;
        // A missing attribution is unverified; an unknown word fails.
        static Entry fromJson(const JsonDecoder& decoder);
    };

    // Sorted by path.
    std::vector<Entry> outside;
    // Outside entries clean before the turn and the agent's.
    std::vector<Entry> revertable;
    // Outside entries clean before the turn whose author is unknown.
    std::vector<Entry> uncertain;

    DesignTurnDiff() = default;
    // Sorts the entries and derives the two lists from them.
    explicit DesignTurnDiff(std::vector<Entry> outside);

    // Entries already changed before the turn: listed, never reverted, since
    // that would throw away older work.
    std::vector<Entry> notReverted() const;
    bool isEmpty() const { return outside.empty(); }
    // This (earlier) diff followed by a later one, path by path: a path keeps
    // its first state before and takes its latest after; a file created and
    // deleted again, or clean again as it began, drops out.
    DesignTurnDiff merged(const DesignTurnDiff& later) const;

    friend bool operator==(const DesignTurnDiff&, const DesignTurnDiff&) = default;

    Json toJson() const;
    // Reads "outside" only; the other two lists are derived again.
    static DesignTurnDiff fromJson(const JsonDecoder& decoder);
    // A diff from a value handed on as JSON (the host daemon's session
    // objects); none for anything that is not an object holding a diff.
    static std::optional<DesignTurnDiff> fromJsonObject(const std::optional<Json>& value);
    // The JSON value, or null when it cannot be made.
    Json jsonObject() const;
};

// The body with which the app asks the host daemon to revert or dismiss a
// remote session's design turn diff.
struct HostdDesignRevertRequest {
    static constexpr const char* revert = "revert";
    static constexpr const char* dismiss = "dismiss";

    QString action;
    // For a revert: the uncertain paths to revert besides the revertable ones.
    std::optional<QStringList> paths;

    friend bool operator==(const HostdDesignRevertRequest&, const HostdDesignRevertRequest&) = default;

    Json toJson() const;
    static HostdDesignRevertRequest fromJson(const JsonDecoder& decoder);
};

template <> struct EnumNames<DesignTurnDiff::Status> {
    static constexpr std::pair<DesignTurnDiff::Status, const char*> table[] = {
        {DesignTurnDiff::Status::clean, "clean"},
        {DesignTurnDiff::Status::modified, "modified"},
        {DesignTurnDiff::Status::untracked, "untracked"},
        {DesignTurnDiff::Status::added, "added"},
        {DesignTurnDiff::Status::deleted, "deleted"},
    };
};

template <> struct EnumNames<DesignTurnDiff::Attribution> {
    static constexpr std::pair<DesignTurnDiff::Attribution, const char*> table[] = {
        {DesignTurnDiff::Attribution::agent, "agent"},
        {DesignTurnDiff::Attribution::unverified, "unverified"},
    };
};

} // namespace mirovanti
