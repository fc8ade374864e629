/*
 * Writes the Markdown brief out of a project's questions, threads, tasks, commits, decisions and
 * past meetings, and reads the title from a decision file. render puts the sections in a fixed
 * order, with helpers that turn each thread, task or meeting into one list row, and cuts the
 * joined text to length as its last step. Limits on single sections are applied while the rows are
 * built, so the final cut only catches what is still too long. Inputs are taken in the order the
 * caller gives, except that working threads move to the front.
 */
#include "core/Meet/MeetBrief.h"

#include "core/Harness/HarnessText.h"
#include "core/Meet/MeetKnowledgeText.h"
#include "core/Tasks/TaskModel.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace mirovanti::MeetBrief {

namespace {

// A thread without a kind gives, for example, "- Fix login · claude · idle · Done". A reply of
// more than 160 characters keeps its first 160 and gains "…"; one that is empty after flattening
// adds no part.
QString threadRow(const ThreadLine& thread)
{
    QStringList parts {MeetStore::oneLine(thread.title)};
    if (thread.kind && !thread.kind->isEmpty())
        parts.append(*thread.kind);
    parts << thread.engine << (thread.working ? QStringLiteral("working") : QStringLiteral("idle"));
    const QString reply = thread.lastReply ? MeetStore::oneLine(*thread.lastReply) : QString();
    if (!reply.isEmpty())
        parts.append(text::characterCount(reply) > 160 ? text::leadingCharacters(reply, 160) + QStringLiteral("…") : reply);
    return QStringLiteral("- ") + parts.join(QStringLiteral(" · "));
}

QStringList taskBoard(const TaskPlan& plan)
{
    const QString goal = MeetStore::oneLine(plan.goal);
    // A plan with a goal but no phases still gets its goal line, so both must be missing before
    // the placeholder is used.
    if (plan.phases.empty() && goal.isEmpty())
        return {QStringLiteral("_(none)_")};
    QStringList lines;
    if (!goal.isEmpty())
        lines.append(QStringLiteral("Goal: ") + goal);
    for (const TaskPhase& phase : plan.phases) {
        lines.append(QStringLiteral("- ") + phase.id + QLatin1Char(' ') + MeetStore::oneLine(phase.title)
            + QStringLiteral(" — ") + QString::number(phase.doneCount()) + QLatin1Char('/')
            + QString::number(phase.tasks.size()) + QStringLiteral(" done"));
        // Only doing and blocked tasks are listed under their phase. Done tasks show up in the
        // count alone, and tasks still to do follow in their own list below.
        for (const ProjectTask& task : phase.tasks)
            if (task.status == TaskStatus::doing || task.status == TaskStatus::blocked)
                lines.append(QStringLiteral("  - [")
                    + (task.status == TaskStatus::doing ? QStringLiteral("doing") : QStringLiteral("blocked"))
                    + QStringLiteral("] ") + task.id + QLatin1Char(' ') + MeetStore::oneLine(task.title));
    }
    const std::vector<ProjectTask> todo = plan.tasks(TaskStatus::todo);
    if (todo.empty())
        return lines;
    lines.append(QStringLiteral("Up next:"));
    for (size_t i = 0; i < std::min<size_t>(todo.size(), 8); ++i)
        lines.append(QStringLiteral("- ") + todo[i].id + QLatin1Char(' ') + MeetStore::oneLine(todo[i].title));
    // With 11 tasks to do, 8 are listed and this line says "… and 3 more to do"; with exactly 8 it
    // is left out.
    if (todo.size() > 8)
        lines.append(QStringLiteral("- … and %1 more to do").arg(todo.size() - 8));
    return lines;
}

QString meetingDate(const QDateTime& time)
{
    // The C locale keeps the user's language settings from changing the digits, while the time
    // itself is shown in the local zone.
    return QLocale::c().toString(time.toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Strips quotes and spaces from both ends in any mix, without asking that the quotes pair up.
// Characters inside stay, so "it's" in double quotes becomes it's.
QString unquoted(const QString& value)
{
    qsizetype from = 0;
    qsizetype to = value.size();
    const auto strip = [](QChar c) { return c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char(' '); };
    while (from < to && strip(value[from]))
        ++from;
    while (to > from && strip(value[to - 1]))
        --to;
    return value.mid(from, to - from);
}

} // namespace

QString minutes(double seconds)
{
    // Written as a negated comparison so that NaN, which fails every comparison, becomes 0 along
    // with negative values.
    if (!(seconds > 0))
        seconds = 0;
    // 29 seconds round to 0 and show as "<1 min", 30 seconds round to 1, and 90 seconds round to
    // 2.
    const double count = std::round(seconds / 60);
    if (count < 1)
        return QStringLiteral("<1 min");
    // Only a hand-edited file holds more: such a meeting is shown at the largest count.
    const qint64 whole = count >= 9.2e18 ? std::numeric_limits<qint64>::max() : qint64(count);
    return QString::number(whole) + QStringLiteral(" min");
}

QString render(const QString& projectName, const TaskPlan& tasks, const QStringList& commits,
    const std::vector<ThreadLine>& threads, const QStringList& questions, const QStringList& decisions,
    const std::vector<MeetingRecord>& recentMeetings)
{
    QStringList lines {QStringLiteral("## Project brief for this meeting"), QString(),
        QStringLiteral("Project: ") + MeetStore::oneLine(projectName)};
    const auto section = [&](const char* name, const QStringList& body) {
        lines << QString() << QStringLiteral("### ") + QLatin1String(name);
        if (body.isEmpty())
            lines << QStringLiteral("_(none)_");
        else
            lines << body;
    };
    const auto bullets = [](const QStringList& items) {
        QStringList out;
        for (const QString& item : items)
            out.append(QStringLiteral("- ") + MeetStore::oneLine(item));
        return out;
    };
    section("Open questions", bullets(questions));
    // The sort works on a copy because the input is const. Being stable, it keeps the caller's
    // order within the working and the idle threads.
    std::vector<ThreadLine> ordered = threads;
    std::stable_sort(ordered.begin(), ordered.end(),
        [](const ThreadLine& a, const ThreadLine& b) { return a.working && !b.working; });
    QStringList threadLines;
    for (const ThreadLine& thread : ordered)
        threadLines.append(threadRow(thread));
    section("Threads", threadLines);
    section("Task board", taskBoard(tasks));
    section("Recent commits", bullets(commits));
    section("Decisions", bullets(decisions));
    QStringList meetings;
    // Takes the first three records as given without sorting them, so the caller must pass the
    // newest first for them to be the recent ones.
    for (size_t i = 0; i < std::min<size_t>(recentMeetings.size(), 3); ++i) {
        const MeetingRecord& record = recentMeetings[i];
        meetings.append(QStringLiteral("- ") + record.title + QStringLiteral(" · ") + meetingDate(record.startedAt)
            + QStringLiteral(" · ") + minutes(record.duration) + QStringLiteral(" · ")
            + QString::number(record.taskCount) + (record.taskCount == 1 ? QStringLiteral(" task") : QStringLiteral(" tasks")));
    }
    section("Previous meetings", meetings);
    // The cut removes text from the end, so previous meetings and decisions are lost first and
    // open questions last.
    return MeetKnowledge::cut(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'), 6000);
}

std::optional<QString> decisionTitle(const QString& text)
{
    if (const auto pairs = MeetStore::frontMatter(text)) {
        // A missing or empty status counts as current. Any other text than exactly "active" rules
        // the file out, even when it has a title.
        if (pairs->contains(QStringLiteral("status"))) {
            const QString status = unquoted(pairs->value(QStringLiteral("status")));
            if (!status.isEmpty() && status != QLatin1String("active"))
                return std::nullopt;
        }
        const QString title = unquoted(pairs->value(QStringLiteral("title")));
        if (!title.isEmpty())
            return title;
    }
    // CR LF stands first in the pattern so that it matches as one break, not two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\n\r\v\f\\x{85}\\x{2028}\\x{2029}]"));
    for (const QString& line : text.split(lineBreak)) {
        // Only a first-level heading at the very start of a line counts, since "## " has no space
        // as its second character. A heading with no text is passed over and the search goes on.
        if (!line.startsWith(QLatin1String("# ")))
            continue;
        const QString rest = text::trimmedWhiteSpace(QStringView(line).mid(2));
        if (!rest.isEmpty())
            return rest;
    }
    return std::nullopt;
}

} // namespace mirovanti::MeetBrief
