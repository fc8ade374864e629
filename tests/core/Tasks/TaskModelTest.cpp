/*
 * Checks how tasks, steps, phases and whole boards turn into JSON and back, and how the values
 * behave in memory. Small helpers decode a task from text and encode a value to text, so the tests
 * can compare both exact keys and decoded fields. The writing tests show that defaults are left
 * out and dates lose their fraction; the reading tests separate keys that fall back to a default
 * from keys that fail the record. The rest covers date parsing, the enumerations, equality and the
 * counts of a board.
 */
#include "core/Tasks/TaskModel.h"

#include "tests/core/Tasks/TaskBoardTestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace mirovanti;
using mirovanti::test::boardDate;

namespace {

// A value of the wrong type under a strict key comes out of here as DecodeError, which the tests
// below rely on.
ProjectTask decodeModelTask(const char* json)
{
    return ProjectTask::fromJson(JsonDecoder(Json::parse(json)));
}

QString encodedModelText(const Json& value)
{
    return QString::fromUtf8(TaskBoardJson::encode(value));
}

// The keys of an encoded object in the order they were written.
QStringList writtenKeys(const QString& text)
{
    QStringList keys;
    // The pattern wants exactly two spaces before the quote, the indent of the outermost object,
    // so keys of nested objects are passed over. The multiline option lets the caret match at each
    // line start, and without it no key would be found after the opening brace.
    static const QRegularExpression topLevelKey(QStringLiteral("^  \"([^\"]+)\":"), QRegularExpression::MultilineOption);
    for (auto match = topLevelKey.globalMatch(text); match.hasNext();)
        keys.append(match.next().captured(1));
    return keys;
}

} // namespace

TEST(TaskModelJson, DefaultTaskIsWrittenWithItsFourKeysAndWholeSecondDates)
{
    ProjectTask task(QStringLiteral("T1.1"), QStringLiteral("Set up CI"));
    // The 250 milliseconds are there to be lost. Adding 61 seconds also carries into the minutes,
    // which gives 09:31:01 for the second date.
    task.createdAt = QDateTime::fromMSecsSinceEpoch(1738315800250, Qt::UTC); // 2025-01-31T09:30:00.250Z
    task.updatedAt = task.createdAt.addSecs(61);
    const QString text = encodedModelText(task.toJson());

    EXPECT_EQ(writtenKeys(text), (QStringList {"createdAt", "id", "title", "updatedAt"}));
    EXPECT_TRUE(text.contains(QStringLiteral("\"createdAt\": \"2025-01-31T09:30:00Z\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"updatedAt\": \"2025-01-31T09:31:01Z\"")));
    EXPECT_FALSE(text.endsWith(u'\n'));

    // Read back, the fraction is gone: the board in memory and on disk differ.
    const ProjectTask reread = decodeModelTask(text.toUtf8().constData());
    // A plan that was just written may thus differ from the same plan read back, so comparing the
    // two in memory does not tell whether a file needs writing.
    EXPECT_EQ(reread.createdAt, boardDate("2025-01-31T09:30:00Z"));
    EXPECT_NE(reread, task);
}

TEST(TaskModelJson, EveryFieldSurvivesARoundTripAndOptionalKeysAppearOnlyWhenSet)
{
    // Each optional field gets a value other than its default, since a field at its default would
    // be left out and the round trip would not test it.
    ProjectTask task(QStringLiteral("T2.4"), QStringLiteral("Ship it"), QStringLiteral("Notes"), TaskStatus::blocked,
                     TaskPriority::high);
    task.estimate = QStringLiteral("2d");
    task.files = {QStringLiteral("src/app/main.cpp"), QStringLiteral("docs/Ürün.md")};
    task.acceptance = {QStringLiteral("builds")};
    task.dependsOn = {QStringLiteral("T1.1"), QStringLiteral("T9.9")};
    // One step is done and the other is not. The false value is left out of the text and has to
    // come back as false when read.
    task.subtasks = {{QStringLiteral("S0a1b2c"), QStringLiteral("write"), true}, {QStringLiteral("S0a1b2d"), {}, false}};
    task.createdAt = boardDate("2024-12-01T08:00:00Z");
    task.updatedAt = boardDate("2025-01-02T03:04:05Z");
    const QString text = encodedModelText(task.toJson());

    EXPECT_EQ(writtenKeys(text), (QStringList {"acceptance", "createdAt", "dependsOn", "detail", "estimate", "files",
                                               "id", "priority", "status", "subtasks", "title", "updatedAt"}));
    EXPECT_TRUE(text.contains(QStringLiteral("\"src/app/main.cpp\""))) << "slashes are written as they are";
    EXPECT_TRUE(text.contains(QStringLiteral("Ürün"))) << "text is UTF-8, not escaped";
    EXPECT_FALSE(text.contains(QStringLiteral("\"done\": false")));
    EXPECT_EQ(decodeModelTask(text.toUtf8().constData()), task);
    // Encoding the same value twice must give the same bytes, or an unchanged task would look
    // changed when files are compared.
    EXPECT_EQ(TaskBoardJson::encode(task.toJson()), TaskBoardJson::encode(task.toJson()));
}

TEST(TaskModelJson, PhasesAndBoardsWriteOnlyWhatIsSet)
{
    TaskPhase phase(QStringLiteral("P1"), QStringLiteral("Setup"));
    // A phase writes its "tasks" key even when the list is empty, while isCollapsed appears when
    // it is true.
    EXPECT_EQ(writtenKeys(encodedModelText(phase.toJson())), (QStringList {"id", "tasks", "title"}));
    phase.isCollapsed = true;
    const QString collapsed = encodedModelText(phase.toJson());
    EXPECT_EQ(writtenKeys(collapsed), (QStringList {"id", "isCollapsed", "tasks", "title"}));
    EXPECT_TRUE(collapsed.contains(QStringLiteral("\"isCollapsed\": true")));

    // This is the form with the whole board in one object, and its version is 1. The header in the
    // tasks folder is a different form and says version 2.
    const QString board = encodedModelText(TaskPlan().toJson());
    EXPECT_EQ(writtenKeys(board), (QStringList {"phases", "updatedAt", "version"}));
    EXPECT_TRUE(board.contains(QStringLiteral("\"phases\": []")));
    EXPECT_TRUE(board.contains(QStringLiteral("\"version\": 1")));
}

TEST(TaskModelJson, ATaskWithOnlyATitleReadsWithDefaultsAndOneInstantForBothDates)
{
    // Taken before decoding, as a lower bound: a missing date is filled with the current time,
    // which can't be compared with a fixed value. Both dates must come from one reading of the
    // clock, or they could differ by a moment.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const ProjectTask task = decodeModelTask(R"({"title":"Only a title","detail":null})");
    EXPECT_EQ(task.id, "T?");
    EXPECT_EQ(task.title, "Only a title");
    EXPECT_EQ(task.status, TaskStatus::todo);
    EXPECT_EQ(task.priority, TaskPriority::normal);
    EXPECT_TRUE(task.detail.isEmpty() && task.files.isEmpty() && task.subtasks.empty());
    EXPECT_GE(task.createdAt, before);
    EXPECT_EQ(task.updatedAt, task.createdAt);
}

TEST(TaskModelJson, LenientKeysFallBackAndStrictKeysFailTheRecord)
{
    struct Case {
        const char* json;
        TaskStatus status;
        TaskPriority priority;
        const char* title;
    };
    const Case cases[] = {
        {R"({"status":"Doing","priority":"urgent"})", TaskStatus::todo, TaskPriority::normal, "Untitled"},
        {R"({"status":"in_progress","priority":"HIGH"})", TaskStatus::todo, TaskPriority::normal, "Untitled"},
        {R"({"status":2,"priority":null,"title":7})", TaskStatus::todo, TaskPriority::normal, "Untitled"},
        {R"({"status":"done","priority":"low","title":"x","extra":{"kept":false}})", TaskStatus::done,
         TaskPriority::low, "x"},
    };
    for (const Case& c : cases) {
        const ProjectTask task = decodeModelTask(c.json);
        EXPECT_EQ(task.status, c.status) << c.json;
        EXPECT_EQ(task.priority, c.priority) << c.json;
        EXPECT_EQ(task.title, c.title) << c.json;
        EXPECT_FALSE(encodedModelText(task.toJson()).contains(QStringLiteral("extra")));
    }

    // A wrong type for a list, an identifier or a step's done mark is an error and not a default.
    // Falling back here would drop the user's data at the next write.
    EXPECT_THROW(decodeModelTask(R"({"files":"one.cpp"})"), DecodeError);
    EXPECT_THROW(decodeModelTask(R"({"id":12})"), DecodeError);
    EXPECT_THROW(decodeModelTask(R"({"subtasks":[{"id":"S1","done":"yes"}]})"), DecodeError);
    // A bad step fails its task, and the task its board.
    EXPECT_THROW(TaskPlan::fromJson(JsonDecoder(Json::parse(
                     R"({"phases":[{"id":"P1","tasks":[{"title":"a","files":"x"}]}]})"))),
                 DecodeError);

    // Defaults differ by type: a phase without a title is called "Phase", while a step gets an
    // empty one.
    const TaskPhase phase = TaskPhase::fromJson(JsonDecoder(Json::parse(R"({"title":null})")));
    EXPECT_EQ(phase.id, "P?");
    EXPECT_EQ(phase.title, "Phase");
    const Subtask step = Subtask::fromJson(JsonDecoder(Json::parse(R"({"id":"S1","title":false})")));
    EXPECT_EQ(step.title, "");
}

TEST(TaskModelJson, AStepWithoutIdentifierGetsAFreshOneAtEachReading)
{
    const Json json = Json::parse(R"({"title":"step"})");
    const Subtask first = Subtask::fromJson(JsonDecoder(json));
    // The same text gives a different identifier at each reading, so two readings of such a step
    // are not equal. The form is "S" and six hexadecimal digits, which allows 16777216 values.
    const Subtask second = Subtask::fromJson(JsonDecoder(json));
    static const QRegularExpression form(QStringLiteral("^S[0-9a-f]{6}$"));
    EXPECT_TRUE(form.match(first.id).hasMatch()) << first.id.toStdString();
    EXPECT_TRUE(form.match(Subtask::freshID()).hasMatch());
    EXPECT_NE(first.id, second.id);
}

TEST(TaskModelDates, TheAcceptedFormsAndNothingElse)
{
    struct Case {
        const char* text;
        const char* expected; // null: not a date
    };
    // A time without a zone is taken as UTC, and an offset is converted: 11:30 at +02:00 and 04:30
    // at -05:00 are both 09:30 UTC. A space may replace the "T" when no zone follows. 2025 has no
    // 29 February, and hour 24, a missing second and a one-digit month are refused.
    const Case cases[] = {
        {"2025-01-31T09:30:00Z", "2025-01-31T09:30:00.000Z"},
        {"2025-01-31T09:30:00.250Z", "2025-01-31T09:30:00.250Z"},
        {"2025-01-31T11:30:00.250+02:00", "2025-01-31T09:30:00.250Z"},
        {"2025-01-31T04:30:00-05:00", "2025-01-31T09:30:00.000Z"},
        {"2025-01-31T09:30:00", "2025-01-31T09:30:00.000Z"},
        {"2025-01-31 09:30:00", "2025-01-31T09:30:00.000Z"},
        {"2025-01-31", "2025-01-31T00:00:00.000Z"},
        {"2024-02-29", "2024-02-29T00:00:00.000Z"},
        {"2025-02-29", nullptr},
        {"2025-01-31T24:00:00Z", nullptr},
        {"2025-01-31 09:30:00Z", nullptr},
        {"2025-01-31T09:30:00.Z", nullptr},
        {"2025-01-31T09:30Z", nullptr},
        {" 2025-01-31", nullptr},
        {"2025-1-31", nullptr},
        {"yesterday", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const auto date = TaskBoardJson::parseDate(QString::fromLatin1(c.text));
        // A refused form has nothing to compare, so it must leave the loop here, before the empty
        // result would be used below.
        if (!c.expected) {
            EXPECT_FALSE(date) << c.text;
            continue;
        }
        ASSERT_TRUE(date) << c.text;
        EXPECT_EQ(date->toUTC().toString(Qt::ISODateWithMs), QString::fromLatin1(c.expected)) << c.text;
    }
}

TEST(TaskModelDates, ADateValueNeverFailsAndAnUnreadableOneIsTheSameEveryTime)
{
    // A number counts seconds since 1970 and may have a fraction: 1.5 becomes 1500 milliseconds.
    // 1e300 seconds is far beyond what a 64-bit count of milliseconds can hold, so it is treated
    // like an unreadable text.
    EXPECT_EQ(TaskBoardJson::decodeDate(Json::parse("60")), QDateTime::fromMSecsSinceEpoch(60000, Qt::UTC));
    EXPECT_EQ(TaskBoardJson::decodeDate(Json::parse("1.5")), QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC));
    for (const char* unreadable : {R"("yesterday")", R"("")", "true", "[]", R"({"a":1})", "1e300"})
        EXPECT_EQ(TaskBoardJson::decodeDate(Json::parse(unreadable)), TaskBoardJson::unreadableDate()) << unreadable;
    EXPECT_EQ(TaskBoardJson::unreadableDate(), boardDate("1970-01-01T00:00:00Z"));

    // So two readings of a task with a bad date are equal.
    const char* json = R"({"id":"T1.1","title":"a","createdAt":"soon","updatedAt":false})";
    EXPECT_EQ(decodeModelTask(json), decodeModelTask(json));
    EXPECT_EQ(decodeModelTask(json).updatedAt, TaskBoardJson::unreadableDate());
}

TEST(TaskModelEnumerations, TitlesSymbolsAndTheOneClickAdvance)
{
    EXPECT_EQ(allCases<TaskStatus>(),
              (std::vector {TaskStatus::todo, TaskStatus::doing, TaskStatus::blocked, TaskStatus::done}));
    EXPECT_EQ(label(TaskStatus::doing), "In Progress");
    EXPECT_EQ(symbol(TaskStatus::blocked), "exclamationmark.circle");
    EXPECT_EQ(label(TaskPriority::high), "High");
    EXPECT_EQ(symbol(TaskPriority::low), "arrow.down");

    TaskStatus status = TaskStatus::todo;
    std::vector<TaskStatus> seen;
    for (int i = 0; i < 4; ++i)
        seen.push_back(status = nextStatus(status));
    EXPECT_EQ(seen, (std::vector {TaskStatus::doing, TaskStatus::done, TaskStatus::todo, TaskStatus::doing}));
    EXPECT_EQ(nextStatus(TaskStatus::blocked), TaskStatus::doing);
    EXPECT_TRUE(isDone(TaskStatus::done));
    EXPECT_FALSE(enumFromString<TaskStatus>(u"Done"));
    EXPECT_FALSE(enumFromString<TaskPriority>(u" high"));
}

TEST(TaskModelValues, EqualityIsUnicodeAwareAndExactOnDates)
{
    ProjectTask composed(QStringLiteral("T1.1"), QString::fromUtf8("Caf\u00e9"));
    // A copy is needed here, because it has the same dates; then the title alone can make the two
    // unequal.
    ProjectTask decomposed = composed;
    decomposed.title = QString::fromUtf8("Cafe\u0301");
    // One title holds the accented letter as a single character and the other as "e" with a
    // combining accent. They are the same text to a reader and must not count as a change.
    EXPECT_EQ(composed, decomposed);
    decomposed.title = QStringLiteral("cafe");
    EXPECT_NE(composed, decomposed);

    ProjectTask later = composed;
    // A single millisecond is enough to make two tasks differ, even though both would be written
    // with the same whole second unless it crosses into the next.
    later.updatedAt = composed.updatedAt.addMSecs(1);
    EXPECT_NE(composed, later);

    TaskPlan plan;
    for (const char* id : {"P1", "P2", "P3"})
        plan.phases.emplace_back(QString::fromLatin1(id), QStringLiteral("Phase"));
    EXPECT_TRUE(plan.isEmpty()) << "phases without tasks do not count";
    plan.goal = QStringLiteral("Ship");
    EXPECT_FALSE(plan.isEmpty());
    // The goal alone made the plan count as not empty, so it is cleared before tasks are added;
    // the next check then speaks for the tasks.
    plan.goal.clear();
    plan.phases[1].tasks.push_back(composed);
    plan.phases[2].tasks.push_back(ProjectTask(QStringLiteral("T3.1"), QStringLiteral("b"), {}, TaskStatus::done));
    EXPECT_FALSE(plan.isEmpty());
    EXPECT_EQ(plan.totalCount(), 2);
    EXPECT_EQ(plan.doneCount(), 1);
    // Tasks are listed phase by phase, and the phase P1 without tasks adds nothing, so the last
    // one comes from P3.
    EXPECT_EQ(plan.allTasks().back().id, "T3.1");

    TaskPlan copy = plan;
    // The step is added through the copy, down at the third level. If the phases or tasks were
    // shared between copies, it would appear in the first plan too.
    copy.phases[1].tasks[0].subtasks.push_back({QStringLiteral("S1"), QStringLiteral("x"), true});
    EXPECT_EQ(plan.phases[1].tasks[0].subtasks.size(), 0u) << "a copy is independent";
    EXPECT_EQ(copy.phases[1].tasks[0].doneSubtasks(), 1);
}
