// The meeting brief as text: its sections, their limits, and decision titles.
#include "core/Meet/MeetBrief.h"
#include "core/Tasks/TaskModel.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <time.h>

using namespace mirovanti;
using MeetBrief::ThreadLine;

namespace {

// Sections are parted by one blank line and the brief ends in a single line break. section()
// relies on both, so a change of spacing in render() shows up here as a mismatch of the whole
// text.
const QString emptyBrief = QStringLiteral(
    "## Project brief for this meeting\n\nProject: Demo\n\n### Open questions\n_(none)_\n\n### Threads\n_(none)_\n\n"
    "### Task board\n_(none)_\n\n### Recent commits\n_(none)_\n\n### Decisions\n_(none)_\n\n"
    "### Previous meetings\n_(none)_\n");

// Cuts the body of one section out of a rendered brief, without its heading or the line breaks
// that close it. A missing heading gives "<missing>", so a dropped section fails its test instead
// of passing as an empty one.
QString section(const QString& brief, const QString& name)
{
    // The line break in the needle makes the whole heading match: "Task" would not find "### Task
    // board".
    const qsizetype start = brief.indexOf(QStringLiteral("### ") + name + QLatin1Char('\n'));
    if (start < 0)
        return QStringLiteral("<missing>");
    // Five is the four characters of "### " plus the line break after the name.
    const qsizetype bodyStart = start + name.size() + 5;
    const qsizetype end = brief.indexOf(QStringLiteral("\n\n### "), bodyStart);
    // The last section has no heading after it, so its body runs to the end less the brief's final
    // line break.
    return brief.mid(bodyStart, end < 0 ? brief.size() - bodyStart - 1 : end - bodyStart);
}

// The two empty lists passed on are the commits and the questions; a test that needs those calls
// render() itself.
QString renderWith(const std::vector<ThreadLine>& threads = {}, const TaskPlan& plan = TaskPlan(),
    const std::vector<MeetingRecord>& meetings = {}, const QStringList& decisions = {})
{
    return MeetBrief::render(QStringLiteral("Demo"), plan, {}, threads, {}, decisions, meetings);
}

} // namespace

TEST(MeetBriefRender, AnEmptyProjectShowsSixEmptySections)
{
    EXPECT_EQ(renderWith(), emptyBrief);
    EXPECT_EQ(MeetBrief::render(QStringLiteral(" Demo\n"), TaskPlan(), {}, {}, {}, {}, {}), emptyBrief);
}

TEST(MeetBriefRender, ListsCommitsQuestionsAndDecisionsAsOneLineEach)
{
    const QString brief = MeetBrief::render(QStringLiteral("Demo"), TaskPlan(), {QStringLiteral("abc123 Fix\nlogin")},
        {}, {QStringLiteral("Deploy: Which region?")}, {QStringLiteral("Use SQLite")}, {});
    EXPECT_EQ(section(brief, QStringLiteral("Recent commits")), QStringLiteral("- abc123 Fix login"));
    EXPECT_EQ(section(brief, QStringLiteral("Open questions")), QStringLiteral("- Deploy: Which region?"));
    EXPECT_EQ(section(brief, QStringLiteral("Decisions")), QStringLiteral("- Use SQLite"));
}

TEST(MeetBriefRender, WorkingThreadsComeFirstAndLongRepliesAreCut)
{
    const QString reply500(500, QLatin1Char('r'));
    const QString reply160(160, QLatin1Char('s'));
    // Working threads move ahead of idle ones and otherwise keep the order given. A role that is
    // unset and one that is empty both drop out together with their separator. The 160-character
    // reply stays whole; of the 500 characters 160 remain and the ellipsis comes on top, making
    // 161.
    const QString brief = renderWith({
        {QStringLiteral("Idle one"), QStringLiteral("research"), QStringLiteral("codex"), false, reply500},
        {QStringLiteral("Busy\none"), std::nullopt, QStringLiteral("claude"), true, reply160},
        {QStringLiteral("Busy two"), QString(), QStringLiteral("gemini"), true, std::nullopt},
    });
    EXPECT_EQ(section(brief, QStringLiteral("Threads")),
        QStringLiteral("- Busy one · claude · working · ") + reply160 + QStringLiteral("\n- Busy two · gemini · working\n")
            + QStringLiteral("- Idle one · research · codex · idle · ") + QString(160, QLatin1Char('r')) + QStringLiteral("…"));
}

TEST(MeetBriefRender, TaskBoard)
{
    TaskPlan plan;
    plan.goal = QStringLiteral("Ship\nit");
    TaskPhase first(QStringLiteral("P1"), QStringLiteral("Build"));
    // A done task counts in "1/3 done" but gets no line of its own, unlike the blocked and doing
    // ones below.
    first.tasks.emplace_back(QStringLiteral("T1.1"), QStringLiteral("Done one"), QString(), TaskStatus::done);
    first.tasks.emplace_back(QStringLiteral("T1.2"), QStringLiteral("Blocked one"), QString(), TaskStatus::blocked);
    first.tasks.emplace_back(QStringLiteral("T1.3"), QStringLiteral("Doing one"), QString(), TaskStatus::doing);
    TaskPhase second(QStringLiteral("P2"), QStringLiteral("Later"));
    // Tasks built without a status count as still to do and land under "Up next". Nine is one over
    // the eight shown there, which gives the closing "1 more to do".
    for (int i = 1; i <= 9; ++i)
        second.tasks.emplace_back(QStringLiteral("T2.%1").arg(i), QStringLiteral("To do %1").arg(i));
    plan.phases = {first, second};

    QString expected = QStringLiteral("Goal: Ship it\n- P1 Build — 1/3 done\n  - [blocked] T1.2 Blocked one\n"
                                      "  - [doing] T1.3 Doing one\n- P2 Later — 0/9 done\nUp next:\n");
    for (int i = 1; i <= 8; ++i)
        expected += QStringLiteral("- T2.%1 To do %1\n").arg(i);
    expected += QStringLiteral("- … and 1 more to do");
    EXPECT_EQ(section(renderWith({}, plan), QStringLiteral("Task board")), expected);

    // Eight tasks meet the limit exactly, so the line that counts the rest has to go.
    plan.phases[1].tasks.pop_back();
    EXPECT_FALSE(section(renderWith({}, plan), QStringLiteral("Task board")).contains(QStringLiteral("more to do")));

    TaskPlan goalOnly;
    goalOnly.goal = QStringLiteral("Only a goal");
    EXPECT_EQ(section(renderWith({}, goalOnly), QStringLiteral("Task board")), QStringLiteral("Goal: Only a goal"));
}

TEST(MeetBriefRender, PreviousMeetingsShowMinutesAndTasks)
{
    // The brief prints start times in local time, so the zone is pinned while it renders. tzset()
    // makes the C library take up the changed variable, and a null value here means TZ was not set
    // at all.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "UTC");
    tzset();
    const auto meeting = [](const char* title, double seconds, qint64 tasks) {
        MeetingRecord record;
        record.id = QString::fromUtf8(title);
        record.title = QString::fromUtf8(title);
        record.startedAt = QDateTime(QDate(2025, 3, 4), QTime(9, 15, 27), Qt::UTC);
        record.duration = seconds;
        record.taskCount = tasks;
        return record;
    };
    // Four meetings go in and the first three come out, so "D" is missing from the expected text.
    // Rendering has to happen before the zone is put back.
    const QString meetings = section(
        renderWith({}, TaskPlan(), {meeting("A", 29, 1), meeting("B", 30, 0), meeting("C", 90, 2), meeting("D", 600, 3)}),
        QStringLiteral("Previous meetings"));
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
    EXPECT_EQ(meetings,
        QStringLiteral("- A · 2025-03-04 09:15 · <1 min · 1 task\n- B · 2025-03-04 09:15 · 1 min · 0 tasks\n"
                       "- C · 2025-03-04 09:15 · 2 min · 2 tasks"));
}

TEST(MeetBriefRender, Minutes)
{
    // Seconds round to the nearest minute with halves going up: 89 / 60 is 1.48 and gives 1, 90 /
    // 60 is 1.5 and gives 2. Whatever rounds to zero, is negative or is not a number reads "<1
    // min". Hours are not split off.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{29, "<1 min"}, {30, "1 min"}, {89, "1 min"}, {90, "2 min"}, {-5, "<1 min"}, {std::nan(""), "<1 min"},
        {3600, "60 min"}};
    for (const auto& c : cases)
        EXPECT_EQ(MeetBrief::minutes(c.seconds), QLatin1String(c.text)) << c.seconds;
}

TEST(MeetBriefRender, ALongBriefIsCutToSixThousandCharacters)
{
    QStringList decisions;
    // Two hundred lines of 36 to 38 characters come to about 7,490, well past the limit. The
    // ellipsis counts towards the 6,000, so 5,999 characters of the brief remain.
    for (int i = 0; i < 200; ++i)
        decisions.append(QStringLiteral("Decision number %1 about something").arg(i));
    const QString brief = renderWith({}, TaskPlan(), {}, decisions);
    EXPECT_EQ(brief.size(), 6000);
    EXPECT_TRUE(brief.endsWith(QStringLiteral("…")));
}

TEST(MeetBriefText, DecisionTitle)
{
    // A title in the front matter beats a heading. Without one, the first level-one heading that
    // has text is taken, so "## Sub", a bare "#" and "#NoSpace" are passed over. A superseded
    // decision has no title, whether or not the status is quoted, while a blank status changes
    // nothing.
    const struct {
        const char* text;
        std::optional<QString> title;
    } cases[] = {
        {"---\ntitle: \"Use Postgres\"\nstatus: active\n---\n# Other", QStringLiteral("Use Postgres")},
        {"---\ntitle: Old way\nstatus: \"superseded\"\n---\n", std::nullopt},
        {"---\ntitle: Old way\nstatus: superseded\n---\n", std::nullopt},
        {"---\ntitle: Draft\nstatus: ' '\n---\n", QStringLiteral("Draft")},
        {"---\nstatus: active\n---\n## Sub\n# Use SQLite\n", QStringLiteral("Use SQLite")},
        {"Intro\n#   \n# Use SQLite\n# Later", QStringLiteral("Use SQLite")},
        {"## Only second level\n#NoSpace", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeetBrief::decisionTitle(QString::fromUtf8(c.text)), c.title) << c.text;
}
