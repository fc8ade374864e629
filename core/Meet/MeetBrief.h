#pragma once

#include "core/Meet/MeetStore.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace mirovanti {

struct TaskPlan;

// The project brief a meeting agent starts with: compact Markdown under fixed
// headings and limits. Gathering it lives beside the conversations (app/Meet).
namespace MeetBrief {

// One agent thread as the brief shows it.
struct ThreadLine {
    QString title;
    // The kind's raw name; none when the thread has no kind.
    std::optional<QString> kind;
    // "claude", "codex" or "gemini".
    QString engine;
    bool working = false;
    std::optional<QString> lastReply;
    bool operator==(const ThreadLine&) const = default;
};

// At most 6,000 characters; every empty section reads "_(none)_".
QString render(const QString& projectName, const TaskPlan& tasks, const QStringList& commits,
    const std::vector<ThreadLine>& threads, const QStringList& questions, const QStringList& decisions,
    const std::vector<MeetingRecord>& recentMeetings);
// The title of a decision file; none when it is not a current decision or
// has no title.
std::optional<QString> decisionTitle(const QString& text);
// "<1 min", or the duration in whole minutes rounded half away from zero.
QString minutes(double seconds);

} // namespace MeetBrief
} // namespace mirovanti
