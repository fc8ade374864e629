/*
 * Converts between the board in memory and the JSON of its files: a header with the goal and
 * phases, and one record per task. Reading a record decodes the task's own keys first, then the
 * phase and rank stored beside them; encoding adds those two keys back to the task's JSON.
 * Optional header keys are left out when they hold their defaults, which reading fills in again.
 * The rest orders records within a phase and builds file names from task identifiers and random
 * suffixes.
 */
#include "core/Tasks/TaskRecord.h"

#include "core/Tasks/TaskText.h"

#include <QRandomGenerator>
#include <cmath>
#include <limits>

namespace mirovanti {

namespace {

// Longest file name the file systems of this machine and the servers take.
constexpr qsizetype maxFileNameBytes = 255;

qint64 saturatedRank(double value)
{
    // As a double this constant rounds up to 2^63, one past the largest 64-bit integer, so
    // equality must saturate as well. Values that pass both tests fit the cast: 2.9 becomes 2 and
    // -2.9 becomes -2.
    constexpr double top = 9223372036854775807.0;
    if (value >= top)
        return std::numeric_limits<qint64>::max();
    if (value <= -top)
        return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(value));
}

qint64 decodeRank(const Json& object)
{
    const auto found = object.find("rank");
    if (found == object.end())
        return 0;
    // Must come before the plain integer test, which also accepts unsigned numbers; a value of
    // 2^63 would otherwise wrap to a negative rank instead of saturating.
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        return value > std::uint64_t(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                          : qint64(value);
    }
    if (found->is_number_integer())
        return found->get<std::int64_t>();
    if (found->is_number_float())
        return saturatedRank(found->get<double>());
    return 0;
}

// Looks at the raw JSON because decoding has already given such steps fresh identifiers, leaving
// no trace in the task. A null "id" counts as missing.
bool stepsWithoutID(const Json& object)
{
    const auto steps = object.find("subtasks");
    if (steps == object.end() || !steps->is_array())
        return false;
    return std::any_of(steps->begin(), steps->end(), [](const Json& step) {
        const auto id = step.find("id");
        return id == step.end() || id->is_null();
    });
}

} // namespace

// ---- PlanHeader --------------------------------------------------------------------

bool PlanHeader::Phase::operator==(const Phase& other) const
{
    return TaskText::same(id, other.id) && TaskText::same(title, other.title)
        && TaskText::same(summary, other.summary) && isCollapsed == other.isCollapsed;
}

Json PlanHeader::Phase::toJson() const
{
    Json object = {{"id", id.toStdString()}, {"title", title.toStdString()}};
    if (!summary.isEmpty())
        object["summary"] = summary.toStdString();
    if (isCollapsed)
        object["isCollapsed"] = true;
    return object;
}

PlanHeader::Phase PlanHeader::Phase::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    Phase phase;
    phase.id = keyed.decode<QString>("id", QStringLiteral("P?"));
    // Looked up by hand so that a title of the wrong kind falls back to "Phase" instead of failing
    // the whole header.
    const auto title = keyed.json().find("title");
    phase.title = title != keyed.json().end() && title->is_string()
        ? QString::fromStdString(title->get_ref<const std::string&>())
        : QStringLiteral("Phase");
    phase.summary = keyed.decode<QString>("summary", {});
    phase.isCollapsed = keyed.decode<bool>("isCollapsed", false);
    return phase;
}

PlanHeader::PlanHeader(const TaskPlan& plan)
    : goal(plan.goal)
{
    // Copies only what the header stores; the tasks stay behind for their own files.
    for (const TaskPhase& phase : plan.phases)
        phases.push_back({phase.id, phase.title, phase.summary, phase.isCollapsed});
}

Json PlanHeader::toJson() const
{
    Json phaseArray = Json::array();
    for (const Phase& phase : phases)
        phaseArray.push_back(phase.toJson());
    Json object = {{"version", version}, {"phases", std::move(phaseArray)}};
    if (!goal.isEmpty())
        object["goal"] = goal.toStdString();
    return object;
}

PlanHeader PlanHeader::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    PlanHeader header;
    header.version = keyed.decode<qint64>("version", 2);
    header.goal = keyed.decode<QString>("goal", {});
    header.phases = keyed.decode<std::vector<Phase>>("phases", {});
    return header;
}

// ---- TaskRecord --------------------------------------------------------------------

TaskRecord::TaskRecord(QString fileName, ProjectTask task, QString phase, qint64 rank)
    : fileName(std::move(fileName))
    , task(std::move(task))
    , phase(std::move(phase))
    , rank(rank)
{
}

TaskRecord::TaskRecord(QString name, const QByteArray& bytes)
    : fileName(std::move(name))
    , task(QString(), QString())
    , data(bytes)
{
    const Json object = parseJson(bytes);
    const JsonDecoder decoder(object);
    task = ProjectTask::fromJson(decoder);
    const KeyedDecoder keyed = decoder.keyed();
    phase = keyed.decode<QString>("phase", QStringLiteral("P?"));
    rank = decodeRank(object);
    gaveStepIDs = stepsWithoutID(object);
}

QByteArray TaskRecord::encoded() const
{
    Json object = task.toJson();
    object["phase"] = phase.toStdString();
    object["rank"] = rank;
    return TaskBoardJson::encode(object);
}

std::optional<QString> TaskRecord::suffix() const
{
    QString stem = fileName;
    if (stem.endsWith(QLatin1String(".json")))
        stem.chop(5);
    // The last hyphen counts, since the identifier may contain some itself: "a-b-0a1b2c.json"
    // gives "0a1b2c", while "a-b.json" gives none.
    const qsizetype hyphen = stem.lastIndexOf(QLatin1Char('-'));
    if (hyphen < 0)
        return std::nullopt;
    const QString digits = stem.mid(hyphen + 1);
    if (digits.size() != 6)
        return std::nullopt;
    for (const QChar c : digits)
        if (c.unicode() > 0x7F || !isxdigit(c.unicode()))
            return std::nullopt;
    return digits;
}

// Two records equal in rank, creation time and identifier order neither way, so the comparison is
// strict, as sorting needs.
bool TaskRecord::ordersBefore(const TaskRecord& other) const
{
    if (rank != other.rank)
        return rank < other.rank;
    if (task.createdAt != other.task.createdAt)
        return task.createdAt < other.task.createdAt;
    return TaskText::compare(task.id, other.task.id) < 0;
}

QString TaskRecord::fileNameFor(const QString& taskID, const QString& suffix)
{
    const QString tail = QLatin1Char('-') + suffix + QStringLiteral(".json");
    // With a six-digit suffix the tail takes 12 bytes, leaving 243 for the stem. The limit is in
    // UTF-8 bytes, not characters, so that is room for 81 three-byte characters.
    qsizetype room = maxFileNameBytes - tail.toUtf8().size();
    QString stem;
    for (const char32_t point : taskID.toUcs4()) {
        // A dot is replaced only while the stem is empty: "..a" becomes "_.a".
        const bool unsafe = point == U'/' || point == U':' || QChar::category(point) == QChar::Other_Control
            || (stem.isEmpty() && point == U'.');
        const char32_t kept = unsafe ? U'_' : point;
        // Whole characters only, so a long identifier is cut at a character's edge.
        const qsizetype bytes = kept < 0x80 ? 1 : kept < 0x800 ? 2 : kept < 0x10000 ? 3 : 4;
        // Stops at the first character that does not fit rather than trying shorter ones after it,
        // so the stem stays a prefix of the cleaned identifier.
        if (bytes > room)
            break;
        room -= bytes;
        stem.append(QString::fromUcs4(&kept, 1));
    }
    return stem + tail;
}

QString TaskRecord::freshSuffix()
{
    // The bound is exclusive, so the largest value is ffffff; smaller ones are padded with zeros,
    // 255 giving "0000ff", because suffix() accepts exactly six digits.
    return QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(0x1000000), 6, 16, QLatin1Char('0'));
}

// ---- TaskFileError -----------------------------------------------------------------

TaskFileError::TaskFileError(const QString& fileName, const QString& reason)
    : Error(QStringLiteral("tasks/") + fileName + QStringLiteral(": ") + reason)
    , m_fileName(fileName)
{
}

} // namespace mirovanti
