/*
 * Pins down the JSON stored for a board and the ranks that order tasks within a phase. The format
 * tests encode a plan header or task record, compare the exact text, then decode well-formed and
 * odd input to separate what gets a default from what throws DecodeError. The rank tests describe
 * a phase and its existing files as a RankScene, whose ranks() hands both to TaskFile::ranks.
 * Because the encoded text is compared literally, a change in key order, indentation or omitted
 * fields shows up here.
 */
#include "core/Tasks/TaskFile.h"
#include "core/Tasks/TaskRecord.h"

#include "tests/core/Tasks/TaskBoardTestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <limits>

using namespace mirovanti;

namespace {

// The file name is fixed because the callers look at the decoded fields or the thrown error, not
// at the name.
TaskRecord decodedRecord(const char* json)
{
    return TaskRecord(QStringLiteral("T1.1-0a0b0c.json"), QByteArray(json));
}

// A phase of tasks named by letters, and the files that exist for some of
// them: "A10" is a task A whose file in this phase has rank 10, "B" a task
// without a file, "C@P2:5" one whose file places it in P2.
struct RankScene {
    TaskPhase phase {QStringLiteral("P1"), QStringLiteral("Phase")};
    TaskRecordsByID existing;

    // The first letter serves as both identifier and title, so letters must be unique within a
    // scene for the lookup in existing to work.
    explicit RankScene(std::initializer_list<const char*> tasks)
    {
        qint64 second = 0;
        for (const char* spec : tasks) {
            const QString text = QString::fromLatin1(spec);
            ProjectTask task(text.left(1), text.left(1));
            // Later tasks were made later, so equal ranks order by position.
            task.createdAt = QDateTime::fromSecsSinceEpoch(1700000000 + ++second, Qt::UTC);
            // The task joins the phase before the check for a file, so a bare letter still takes
            // up a position.
            phase.tasks.push_back(task);
            if (text.size() == 1)
                continue;
            QString phaseID = phase.id;
            QString rank = text.mid(1);
            // For "C@P2:5" the rest is "@P2:5": the part between @ and the colon gives phase P2,
            // and the part after the colon gives rank 5. Without an @ the whole rest is the rank,
            // so "A-40" gives -40.
            if (rank.startsWith(u'@')) {
                phaseID = rank.mid(1).section(u':', 0, 0);
                rank = rank.section(u':', 1);
            }
            existing.emplace(task.id, TaskRecord(task.id + QStringLiteral(".json"), task, phaseID, rank.toLongLong()));
        }
    }

    std::vector<qint64> ranks() const { return TaskFile::ranks(phase, existing); }
};

} // namespace

TEST(TaskRecordFormat, TheHeaderHoldsVersionGoalAndPhasesOnly)
{
    TaskPlan plan;
    // The header writes version 2 whatever the plan says. The empty goal and the phase's tasks are
    // left out, while an empty phase list is still written as [].
    plan.version = 7;
    plan.phases.emplace_back(QStringLiteral("P1"), QStringLiteral("Setup"));
    plan.phases.back().tasks.emplace_back(QStringLiteral("T1.1"), QStringLiteral("t"));
    const QString text = QString::fromUtf8(TaskBoardJson::encode(PlanHeader(plan).toJson()));
    EXPECT_EQ(text, QStringLiteral("{\n  \"phases\": [\n    {\n      \"id\": \"P1\",\n      \"title\": \"Setup\"\n    }\n"
                                   "  ],\n  \"version\": 2\n}"));
    EXPECT_EQ(QString::fromUtf8(TaskBoardJson::encode(PlanHeader(TaskPlan()).toJson())),
              QStringLiteral("{\n  \"phases\": [],\n  \"version\": 2\n}"));

    const PlanHeader empty = PlanHeader::fromJson(JsonDecoder(Json::parse("{}")));
    EXPECT_EQ(empty.version, 2);
    EXPECT_TRUE(empty.goal.isEmpty() && empty.phases.empty());
    // A title of the wrong type or a missing one becomes "Phase", and a missing identifier becomes
    // the placeholder "P?". The leniency has limits: a numeric goal or a textual isCollapsed
    // throws.
    const PlanHeader lenient = PlanHeader::fromJson(JsonDecoder(Json::parse(R"({"phases":[{"title":3},{"id":"P2"}]})")));
    EXPECT_EQ(lenient.phases[0].id, "P?");
    EXPECT_EQ(lenient.phases[0].title, "Phase");
    EXPECT_EQ(lenient.phases[1].title, "Phase");
    EXPECT_THROW(PlanHeader::fromJson(JsonDecoder(Json::parse(R"({"goal":1})"))), DecodeError);
    EXPECT_THROW(PlanHeader::fromJson(JsonDecoder(Json::parse(R"({"phases":[{"isCollapsed":"no"}]})"))), DecodeError);
}

TEST(TaskRecordFormat, ATaskFileIsTheTaskWithItsPlacement)
{
    ProjectTask task(QStringLiteral("T1.1"), QStringLiteral("Set up"));
    // Fixed, equal dates make the encoded text predictable.
    task.createdAt = task.updatedAt = mirovanti::test::boardDate("2025-01-31T09:30:00Z");
    const QString text = QString::fromUtf8(TaskRecord(QStringLiteral("x.json"), task, QStringLiteral("P1"), 10).encoded());
    EXPECT_EQ(text, QStringLiteral("{\n  \"createdAt\": \"2025-01-31T09:30:00Z\",\n  \"id\": \"T1.1\",\n  \"phase\": \"P1\","
                                   "\n  \"rank\": 10,\n  \"title\": \"Set up\",\n  \"updatedAt\": \"2025-01-31T09:30:00Z\"\n}"));

    const TaskRecord read(QStringLiteral("x.json"), text.toUtf8());
    EXPECT_EQ(read.task, task);
    EXPECT_EQ(read.phase, "P1");
    EXPECT_EQ(read.rank, 10);
    // The record keeps the exact bytes it was read from alongside the decoded task.
    EXPECT_EQ(read.data, text.toUtf8());
    EXPECT_FALSE(read.gaveStepIDs);
}

TEST(TaskRecordFormat, RanksAndPhasesReadLeniently)
{
    constexpr qint64 top = std::numeric_limits<qint64>::max();
    constexpr qint64 bottom = std::numeric_limits<qint64>::min();
    // Fractions are cut toward zero, so -3.9 gives -3 and not -4. Text and null count as 0.
    // Numbers beyond 64 signed bits are clamped to the nearest end; converting 1e30 directly would
    // be undefined behaviour in C++.
    const std::pair<const char*, qint64> ranks[] = {
        {R"({"title":"a"})", 0},
        {R"({"rank":12.7})", 12},
        {R"({"rank":-3.9})", -3},
        {R"({"rank":"12"})", 0},
        {R"({"rank":null})", 0},
        {R"({"rank":9223372036854775807})", top},
        {R"({"rank":18446744073709551615})", top},
        {R"({"rank":1e30})", top},
        {R"({"rank":-1e30})", bottom},
    };
    for (const auto& [json, rank] : ranks)
        EXPECT_EQ(decodedRecord(json).rank, rank) << json;

    EXPECT_EQ(decodedRecord(R"({"title":"a"})").phase, "P?");
    // Unlike a rank, a phase of the wrong type is an error; just a missing one falls back to the
    // placeholder.
    EXPECT_THROW(decodedRecord(R"({"phase":4})"), DecodeError);
    EXPECT_THROW(decodedRecord("{"), DecodeError);
    EXPECT_THROW(decodedRecord("[]"), DecodeError);
    EXPECT_TRUE(decodedRecord(R"({"subtasks":[{"title":"x"}]})").gaveStepIDs);
    EXPECT_FALSE(decodedRecord(R"({"subtasks":[{"id":"S1","title":"x"}]})").gaveStepIDs);
}

TEST(TaskRecordFormat, FileNamesAndTheirSuffixes)
{
    EXPECT_EQ(TaskRecord::fileNameFor(QStringLiteral("a/b:c"), QStringLiteral("0f3a9c")), "a_b_c-0f3a9c.json");
    // A leading dot is replaced, while dots further in stay, as the next case shows.
    EXPECT_EQ(TaskRecord::fileNameFor(QStringLiteral(".hidden"), QStringLiteral("000001")), "_hidden-000001.json");
    EXPECT_EQ(TaskRecord::fileNameFor(QStringLiteral("T1..2"), QStringLiteral("000001")), "T1..2-000001.json");
    // The explicit length of 8 bytes carries the text past the embedded null; U+0085 takes two of
    // them. Tab, U+0085 and null each become one underscore.
    EXPECT_EQ(TaskRecord::fileNameFor(QString::fromUtf8("a\tb\u0085c\0d", 8), QStringLiteral("abcdef")),
              "a_b_c_d-abcdef.json");

    // Long identifiers are cut at a character's edge to fit 255 bytes.
    const QString longName = TaskRecord::fileNameFor(QString(300, QChar(0x00e9)), QStringLiteral("abcdef"));
    // The ending "-abcdef.json" takes 12 bytes, leaving 243. At two bytes per character 121 fit,
    // so the name comes to 242 + 12 = 254 bytes.
    EXPECT_LE(longName.toUtf8().size(), 255);
    EXPECT_GE(longName.toUtf8().size(), 254);
    EXPECT_TRUE(longName.endsWith(QStringLiteral("-abcdef.json")));
    // A character cut in half would decode to a replacement character, and the round trip would no
    // longer match.
    EXPECT_EQ(QString::fromUtf8(longName.toUtf8()), longName);

    static const QRegularExpression suffixForm(QStringLiteral("^[0-9a-f]{6}$"));
    EXPECT_TRUE(suffixForm.match(TaskRecord::freshSuffix()).hasMatch());

    // A suffix is six hexadecimal digits in either case after the last dash, returned as spelled.
    // nullptr marks names that have none.
    const std::pair<const char*, const char*> suffixes[] = {
        {"a_b_c-0f3a9c.json", "0f3a9c"}, {"T7-ABCDEF.json", "ABCDEF"}, {"T7.json", nullptr},
        {"T7-12345g.json", nullptr},     {"T7-1234.json", nullptr},    {"x-y-00000a.json", "00000a"},
    };
    for (const auto& [name, suffix] : suffixes) {
        TaskRecord record(QString::fromLatin1(name), ProjectTask({}, {}), {}, 0);
        if (suffix)
            EXPECT_EQ(record.suffix(), QString::fromLatin1(suffix)) << name;
        else
            EXPECT_FALSE(record.suffix()) << name;
    }
}

TEST(TaskRanks, WorkedExamples)
{
    // Ranks that already ascend are kept, and new ones go 10 apart at the ends. In the first case
    // D20 comes after C30, so it is renumbered to 40. Between two kept ranks the room is split
    // evenly: from -40 to 40 with two tasks inside, the step is 80 / 3 = 26, giving -14 and 12.
    // Between 10 and 11 there is no room, so Q and R move on to 20 and 30. Equal neighbours may
    // stay, as creation dates order them.
    const std::pair<RankScene, std::vector<qint64>> cases[] = {
        {RankScene {"A10", "B", "C30", "D20", "E"}, {10, 20, 30, 40, 50}},
        {RankScene {"X", "Y", "Z15"}, {-5, 5, 15}},
        {RankScene {"P10", "Q", "R11"}, {10, 20, 30}},
        {RankScene {"A10", "B20", "C30"}, {10, 20, 30}},
        {RankScene {"N", "A10", "B20", "C30"}, {0, 10, 20, 30}},
        {RankScene {"A10", "B10"}, {10, 10}},
        {RankScene {"A10", "N", "B10"}, {10, 20, 30}},
        {RankScene {"A", "B"}, {10, 20}},
        {RankScene {"A10", "M@P2:15", "B20"}, {10, 15, 20}},
        {RankScene {"A-40", "B", "C", "D40"}, {-40, -14, 12, 40}},
    };
    for (const auto& [scene, expected] : cases)
        EXPECT_EQ(scene.ranks(), expected);
    EXPECT_TRUE(RankScene {}.ranks().empty());
}

TEST(TaskRanks, RanksThatWouldLeaveSixtyFourBitsStartThePhaseOver)
{
    // B would need A's rank plus 10, which is past the maximum, so the kept rank is dropped and
    // numbering restarts at 10.
    RankScene trailing {"A", "B"};
    trailing.existing.emplace(QStringLiteral("A"),
                              TaskRecord(QStringLiteral("A.json"), trailing.phase.tasks[0], QStringLiteral("P1"),
                                         std::numeric_limits<qint64>::max() - 5));
    EXPECT_EQ(trailing.ranks(), (std::vector<qint64> {10, 20}));

    // The mirror case: N would need a rank below the minimum.
    RankScene leading {"N", "A"};
    leading.existing.emplace(QStringLiteral("A"), TaskRecord(QStringLiteral("A.json"), leading.phase.tasks[1],
                                                             QStringLiteral("P1"), std::numeric_limits<qint64>::min()));
    EXPECT_EQ(leading.ranks(), (std::vector<qint64> {10, 20}));

    // The widest room there is still splits without overflow.
    RankScene wide {"A", "N", "B"};
    wide.existing.emplace(QStringLiteral("A"), TaskRecord(QStringLiteral("A.json"), wide.phase.tasks[0],
                                                          QStringLiteral("P1"), std::numeric_limits<qint64>::min()));
    wide.existing.emplace(QStringLiteral("B"), TaskRecord(QStringLiteral("B.json"), wide.phase.tasks[2],
                                                          QStringLiteral("P1"), std::numeric_limits<qint64>::max()));
    // The distance between the ends is 2^64 - 1, too large for qint64. Half of it, rounded down,
    // is 2^63 - 1, and adding that to the minimum gives -1.
    EXPECT_EQ(wide.ranks(), (std::vector<qint64> {std::numeric_limits<qint64>::min(), -1,
                                                  std::numeric_limits<qint64>::max()}));
}
