/*
 * Gives the board's values their labels and symbols, their equality and their JSON form. Encoding
 * goes down from TaskPlan through TaskPhase and ProjectTask to Subtask, leaving out optional
 * fields that hold their default; decoding takes the same path and fills those defaults back in,
 * so the two sides must agree on them. Dates pass through TaskBoardJson, which writes one UTC form
 * but reads several. Equality compares texts with TaskText::same and takes the order of lists into
 * account.
 */
#include "core/Tasks/TaskModel.h"

#include "core/Tasks/TaskText.h"

#include <QDate>
#include <QTime>
#include <QUuid>
#include <cmath>

namespace mirovanti {

// ---- Enumerations ------------------------------------------------------------------

QString label(TaskStatus status)
{
    // There is no default case: the return after the switch serves only a value that matches none
    // of the cases, such as one made by a cast.
    switch (status) {
    case TaskStatus::todo:
        return QStringLiteral("To Do");
    case TaskStatus::doing:
        return QStringLiteral("In Progress");
    case TaskStatus::blocked:
        return QStringLiteral("Blocked");
    case TaskStatus::done:
        return QStringLiteral("Done");
    }
    return {};
}

QString symbol(TaskStatus status)
{
    switch (status) {
    case TaskStatus::todo:
        return QStringLiteral("circle");
    case TaskStatus::doing:
        return QStringLiteral("circle.lefthalf.filled");
    case TaskStatus::blocked:
        return QStringLiteral("exclamationmark.circle");
    case TaskStatus::done:
        return QStringLiteral("checkmark.circle.fill");
    }
    return {};
}

TaskStatus nextStatus(TaskStatus status)
{
    switch (status) {
    case TaskStatus::todo:
    case TaskStatus::blocked:
        return TaskStatus::doing;
    case TaskStatus::doing:
        return TaskStatus::done;
    case TaskStatus::done:
        return TaskStatus::todo;
    }
    return TaskStatus::todo;
}

QString label(TaskPriority priority)
{
    switch (priority) {
    case TaskPriority::low:
        return QStringLiteral("Low");
    case TaskPriority::normal:
        return QStringLiteral("Normal");
    case TaskPriority::high:
        return QStringLiteral("High");
    }
    return {};
}

QString symbol(TaskPriority priority)
{
    switch (priority) {
    case TaskPriority::low:
        return QStringLiteral("arrow.down");
    case TaskPriority::normal:
        return QStringLiteral("minus");
    case TaskPriority::high:
        return QStringLiteral("arrow.up");
    }
    return {};
}

// ---- Board dates and encoding ------------------------------------------------------

namespace TaskBoardJson {

namespace {

// The value of `count` ASCII digits at `position`; -1 when any is missing.
int boardDateDigits(const QString& text, qsizetype position, int count)
{
    // Covers a position beyond the end too, so callers can read every field first and test for -1
    // afterwards, even on a short text.
    if (position + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        // Compared with '0' to '9' directly because QChar::isDigit() also accepts the digits of
        // other scripts.
        const char16_t c = text[position + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

bool boardDateCharIs(const QString& text, qsizetype position, char16_t expected)
{
    return position < text.size() && text[position].unicode() == expected;
}

// "yyyy-MM-dd" at the start of the text.
std::optional<QDate> boardCalendarDate(const QString& text)
{
    // Only the first ten characters are looked at; whatever follows is left for parseDate() to
    // judge.
    const int year = boardDateDigits(text, 0, 4);
    const int month = boardDateDigits(text, 5, 2);
    const int day = boardDateDigits(text, 8, 2);
    if (year < 0 || month < 0 || day < 0 || !boardDateCharIs(text, 4, u'-') || !boardDateCharIs(text, 7, u'-'))
        return std::nullopt;
    // Digits and dashes alone do not make a date: "2024-02-30" gets this far as 2024, 2, 30 and is
    // turned down by isValid().
    const QDate date(year, month, day);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

// "HH:mm:ss" at the position; a 24-hour clock without leap seconds.
std::optional<QTime> boardClockTime(const QString& text, qsizetype position)
{
    // The fields sit at offsets 0, 3 and 6 with colons at 2 and 5. "23:59:60" gives none, as
    // seconds end at 59.
    const int hour = boardDateDigits(text, position, 2);
    const int minute = boardDateDigits(text, position + 3, 2);
    const int second = boardDateDigits(text, position + 6, 2);
    if (hour < 0 || minute < 0 || second < 0 || !boardDateCharIs(text, position + 2, u':')
        || !boardDateCharIs(text, position + 5, u':') || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    return QTime(hour, minute, second);
}

// The internet date-time form: fractional seconds optional, zone required.
std::optional<QDateTime> boardInternetDateTime(const QString& text, const QDate& date, const QTime& time)
{
    // Just past "yyyy-MM-ddTHH:mm:ss": 10 characters of date, the "T" and 8 of time, which
    // parseDate() has checked already.
    qsizetype position = 19;
    int milliseconds = 0;
    if (boardDateCharIs(text, position, u'.')) {
        const qsizetype first = ++position;
        while (position < text.size() && text[position].isDigit() && text[position].unicode() < 0x80)
            ++position;
        // A dot needs at least one digit after it, so "12:00:00.Z" is refused.
        if (position == first)
            return std::nullopt;
        // Padding and cutting to three digits turns the fraction into milliseconds: "5" becomes
        // "500", "25" becomes "250", and "123987" becomes "123", cut and not rounded.
        const QString fraction = (text.mid(first, position - first) + QStringLiteral("00")).left(3);
        milliseconds = fraction.toInt();
    }
    int offsetSeconds = 0;
    if (boardDateCharIs(text, position, u'Z')) {
        ++position;
    } else if (boardDateCharIs(text, position, u'+') || boardDateCharIs(text, position, u'-')) {
        const int hours = boardDateDigits(text, position + 1, 2);
        const int minutes = boardDateDigits(text, position + 4, 2);
        if (hours < 0 || minutes < 0 || !boardDateCharIs(text, position + 3, u':') || hours > 23 || minutes > 59)
            return std::nullopt;
        // The sign is read before `position` moves on. The 6 below spans the sign, two digits, the
        // colon and two digits.
        offsetSeconds = (hours * 3600 + minutes * 60) * (text[position] == u'-' ? -1 : 1);
        position += 6;
    } else {
        return std::nullopt;
    }
    // Anything after the zone makes the whole text unreadable.
    if (position != text.size())
        return std::nullopt;
    // The clock time is first taken as UTC, then the offset is subtracted, because local time is
    // UTC plus offset. "2024-05-01T12:00:00+02:00" has an offset of 7200 seconds and becomes 10:00
    // UTC.
    return QDateTime(date, time, Qt::UTC).addMSecs(milliseconds).addSecs(-offsetSeconds);
}

} // namespace

QByteArray encode(const Json& value)
{
    return dumpJsonPretty(value);
}

QString formatDate(const QDateTime& date)
{
    const QDateTime utc = (date.isValid() ? date : unreadableDate()).toUTC();
    const QDate day = utc.date();
    const QTime time = utc.time();
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", day.year(), day.month(), day.day(), time.hour(),
                             time.minute(), time.second());
}

std::optional<QDateTime> parseDate(const QString& text)
{
    const auto date = boardCalendarDate(text);
    if (!date)
        return std::nullopt;
    // The exact length picks the form. Ten characters are a bare day, taken as midnight UTC.
    if (text.size() == 10)
        return QDateTime(*date, QTime(0, 0), Qt::UTC);
    if (!boardDateCharIs(text, 10, u'T') && !boardDateCharIs(text, 10, u' '))
        return std::nullopt;
    const auto time = boardClockTime(text, 11);
    if (!time)
        return std::nullopt;
    // Without a zone the time counts as UTC, with "T" or a space between: "2024-05-01 09:30:00" is
    // 09:30 UTC, but the same text with a "Z" added is refused for its space.
    if (text.size() == 19)
        return QDateTime(*date, *time, Qt::UTC);
    // Only the "T" form carries a fraction or a zone.
    if (text[10] != u'T')
        return std::nullopt;
    return boardInternetDateTime(text, *date, *time);
}

QDateTime decodeDate(const Json& value)
{
    if (value.is_number()) {
        // Numbers are seconds since the start of 1970 in UTC, fractions allowed: 1.5 becomes 1500
        // milliseconds. The bound below also keeps the product under 1e16, well within the 64 bits
        // llround() returns, and the finite check keeps NaN and infinity out of it.
        const double seconds = value.get<double>();
        // Far enough for any calendar a person means; beyond it the value is noise.
        if (std::isfinite(seconds) && std::abs(seconds) < 1e13)
            return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000), Qt::UTC);
        return unreadableDate();
    }
    if (value.is_string())
        return parseDate(QString::fromStdString(value.get_ref<const std::string&>())).value_or(unreadableDate());
    return unreadableDate();
}

QDateTime unreadableDate()
{
    // The Unix epoch serves in place of an error, so a bad date does not stop its board from being
    // decoded. It cannot be told from a stored date of that very moment.
    return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

} // namespace TaskBoardJson

// ---- JSON helpers ------------------------------------------------------------------

namespace {

// A text that never fails: any other kind of value is the fallback.
QString boardLenientText(const KeyedDecoder& keyed, const char* key, const QString& fallback)
{
    // Looks at the raw JSON instead of decoding the key, so a title of 42 or null yields the
    // fallback and not an error.
    const Json& object = keyed.json();
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return fallback;
    return QString::fromStdString(found->get_ref<const std::string&>());
}

// A date key; none when it is absent or null.
std::optional<QDateTime> boardDateKey(const KeyedDecoder& keyed, const char* key)
{
    const Json& object = keyed.json();
    const auto found = object.find(key);
    // Only an absent or null key gives none and lets the caller choose. A key that is there but
    // unreadable gives the epoch, so the caller's own default does not apply to it.
    if (found == object.end() || found->is_null())
        return std::nullopt;
    return TaskBoardJson::decodeDate(*found);
}

QStringList boardTexts(const KeyedDecoder& keyed, const char* key)
{
    QStringList texts;
    for (QString& text : keyed.decode<std::vector<QString>>(key, {}))
        texts.append(std::move(text));
    return texts;
}

Json boardTextArray(const QStringList& texts)
{
    Json array = Json::array();
    for (const QString& text : texts)
        array.push_back(text.toStdString());
    return array;
}

bool sameTexts(const QStringList& a, const QStringList& b)
{
    // The sizes must be compared first: std::equal takes its length from the first list and would
    // run past the end of a shorter second one. Order counts, so the same texts in another order
    // are not the same.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), TaskText::same);
}

QDateTime boardNow()
{
    return QDateTime::currentDateTimeUtc();
}

} // namespace

// ---- Subtask -----------------------------------------------------------------------

QString Subtask::freshID()
{
    // Six hexadecimal digits from the front of a random UUID, giving an identifier such as
    // "S3fa91c". It is not compared here with those already in use.
    return QLatin1Char('S') + QUuid::createUuid().toString(QUuid::WithoutBraces).left(6).toLower();
}

bool Subtask::operator==(const Subtask& other) const
{
    return TaskText::same(id, other.id) && TaskText::same(title, other.title) && done == other.done;
}

Json Subtask::toJson() const
{
    Json object = {{"id", id.toStdString()}, {"title", title.toStdString()}};
    // Written only when true; fromJson() reads an absent key as false.
    if (done)
        object["done"] = true;
    return object;
}

Subtask Subtask::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    Subtask step;
    // A step without an id gets a new one at each decoding, so reading the same text twice gives
    // steps that do not compare equal.
    step.id = keyed.decodeIfPresent<QString>("id").value_or(freshID());
    step.title = boardLenientText(keyed, "title", {});
    step.done = keyed.decode<bool>("done", false);
    return step;
}

// ---- ProjectTask -------------------------------------------------------------------

ProjectTask::ProjectTask(QString id, QString title, QString detail, TaskStatus status, TaskPriority priority)
    : id(std::move(id))
    , title(std::move(title))
    , detail(std::move(detail))
    , status(status)
    , priority(priority)
    , createdAt(boardNow())
    , updatedAt(createdAt)
{
}

int ProjectTask::doneSubtasks() const
{
    return int(std::count_if(subtasks.begin(), subtasks.end(), [](const Subtask& step) { return step.done; }));
}

bool ProjectTask::operator==(const ProjectTask& other) const
{
    // Both dates take part, to the millisecond, so tasks alike in all their content still differ
    // when only `updatedAt` does.
    return TaskText::same(id, other.id) && TaskText::same(title, other.title)
        && TaskText::same(detail, other.detail) && status == other.status && priority == other.priority
        && TaskText::same(estimate, other.estimate) && sameTexts(files, other.files)
        && sameTexts(acceptance, other.acceptance) && sameTexts(dependsOn, other.dependsOn)
        && subtasks == other.subtasks && createdAt == other.createdAt && updatedAt == other.updatedAt;
}

Json ProjectTask::toJson() const
{
    Json object = {
        {"id", id.toStdString()},
        {"title", title.toStdString()},
        {"createdAt", TaskBoardJson::formatDate(createdAt).toStdString()},
        {"updatedAt", TaskBoardJson::formatDate(updatedAt).toStdString()},
    };
    // From here on a key is written only when its value differs from the one fromJson() falls back
    // to. Changing a default on one side alone would make a stored task read back differently.
    if (!detail.isEmpty())
        object["detail"] = detail.toStdString();
    if (status != TaskStatus::todo)
        object["status"] = toString(status).toStdString();
    if (priority != TaskPriority::normal)
        object["priority"] = toString(priority).toStdString();
    if (!estimate.isEmpty())
        object["estimate"] = estimate.toStdString();
    if (!files.isEmpty())
        object["files"] = boardTextArray(files);
    if (!acceptance.isEmpty())
        object["acceptance"] = boardTextArray(acceptance);
    if (!dependsOn.isEmpty())
        object["dependsOn"] = boardTextArray(dependsOn);
    if (!subtasks.empty()) {
        Json steps = Json::array();
        for (const Subtask& step : subtasks)
            steps.push_back(step.toJson());
        object["subtasks"] = std::move(steps);
    }
    return object;
}

ProjectTask ProjectTask::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    // Field by field in declaration order, so the first bad key is the one reported.
    QString id = keyed.decode<QString>("id", QStringLiteral("T?"));
    // Decoded into variables of their own because C++ leaves the order in which constructor
    // arguments are evaluated open, and the order decides which bad key is reported.
    QString title = boardLenientText(keyed, "title", QStringLiteral("Untitled"));
    QString detail = keyed.decode<QString>("detail", {});
    ProjectTask task(std::move(id), std::move(title), std::move(detail),
        keyed.decodeTolerant("status", TaskStatus::todo), keyed.decodeTolerant("priority", TaskPriority::normal));
    task.estimate = keyed.decode<QString>("estimate", {});
    task.files = boardTexts(keyed, "files");
    task.acceptance = boardTexts(keyed, "acceptance");
    task.dependsOn = boardTexts(keyed, "dependsOn");
    task.subtasks = keyed.decode<std::vector<Subtask>>("subtasks", {});
    // The constructor has set `createdAt` to the present, which stays when the key is absent or
    // null.
    task.createdAt = boardDateKey(keyed, "createdAt").value_or(task.createdAt);
    // Has to follow the line above, whose result is the fallback: a task with only "createdAt" of
    // 2024-01-01 gets that day for both dates and does not look freshly updated.
    task.updatedAt = boardDateKey(keyed, "updatedAt").value_or(task.createdAt);
    return task;
}

// ---- TaskPhase ---------------------------------------------------------------------

TaskPhase::TaskPhase(QString id, QString title, QString summary, std::vector<ProjectTask> tasks)
    : id(std::move(id))
    , title(std::move(title))
    , summary(std::move(summary))
    , tasks(std::move(tasks))
{
}

int TaskPhase::doneCount() const
{
    return int(std::count_if(tasks.begin(), tasks.end(), [](const ProjectTask& task) { return isDone(task.status); }));
}

bool TaskPhase::operator==(const TaskPhase& other) const
{
    // Whether the phase is collapsed counts as well, so folding one makes the boards unequal.
    return TaskText::same(id, other.id) && TaskText::same(title, other.title)
        && TaskText::same(summary, other.summary) && isCollapsed == other.isCollapsed && tasks == other.tasks;
}

Json TaskPhase::toJson() const
{
    // Starts as an explicit array because a default Json is null; a phase without tasks is thus
    // stored with "tasks" as [].
    Json taskArray = Json::array();
    for (const ProjectTask& task : tasks)
        taskArray.push_back(task.toJson());
    Json object = {{"id", id.toStdString()}, {"title", title.toStdString()}, {"tasks", std::move(taskArray)}};
    if (!summary.isEmpty())
        object["summary"] = summary.toStdString();
    if (isCollapsed)
        object["isCollapsed"] = true;
    return object;
}

TaskPhase TaskPhase::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    // Phases without an id all become "P?"; unlike for a Subtask, no fresh one is made here.
    QString id = keyed.decode<QString>("id", QStringLiteral("P?"));
    QString title = boardLenientText(keyed, "title", QStringLiteral("Phase"));
    TaskPhase phase(std::move(id), std::move(title), keyed.decode<QString>("summary", {}));
    phase.isCollapsed = keyed.decode<bool>("isCollapsed", false);
    phase.tasks = keyed.decode<std::vector<ProjectTask>>("tasks", {});
    return phase;
}

// ---- TaskPlan ----------------------------------------------------------------------

TaskPlan::TaskPlan()
    : updatedAt(boardNow())
{
}

std::vector<ProjectTask> TaskPlan::allTasks() const
{
    // Copies in board order, phase after phase, so changing the result leaves the plan as it was.
    std::vector<ProjectTask> tasks;
    for (const TaskPhase& phase : phases)
        tasks.insert(tasks.end(), phase.tasks.begin(), phase.tasks.end());
    return tasks;
}

int TaskPlan::totalCount() const
{
    // Adds up sizes instead of asking allTasks(), which would copy each task just to count it.
    int count = 0;
    for (const TaskPhase& phase : phases)
        count += int(phase.tasks.size());
    return count;
}

int TaskPlan::doneCount() const
{
    int count = 0;
    for (const TaskPhase& phase : phases)
        count += phase.doneCount();
    return count;
}

bool TaskPlan::isEmpty() const
{
    // Phases alone do not fill a board: a plan with two titled phases, no task and no goal is
    // still empty.
    return goal.isEmpty() && totalCount() == 0;
}

bool TaskPlan::operator==(const TaskPlan& other) const
{
    // `updatedAt` is part of the comparison, so two plans with the same phases differ when they
    // were stamped at different moments.
    return version == other.version && TaskText::same(goal, other.goal) && updatedAt == other.updatedAt
        && phases == other.phases;
}

Json TaskPlan::toJson() const
{
    Json phaseArray = Json::array();
    for (const TaskPhase& phase : phases)
        phaseArray.push_back(phase.toJson());
    Json object = {
        {"version", version},
        {"updatedAt", TaskBoardJson::formatDate(updatedAt).toStdString()},
        {"phases", std::move(phaseArray)},
    };
    if (!goal.isEmpty())
        object["goal"] = goal.toStdString();
    return object;
}

TaskPlan TaskPlan::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    TaskPlan plan;
    // Kept as read and written back by toJson(); nothing in the decoding here depends on its
    // value.
    plan.version = keyed.decode<qint64>("version", 1);
    plan.goal = keyed.decode<QString>("goal", {});
    // Without the key the time set by the constructor stays, which is the moment of decoding, so
    // the same text read twice can give unequal plans.
    plan.updatedAt = boardDateKey(keyed, "updatedAt").value_or(plan.updatedAt);
    plan.phases = keyed.decode<std::vector<TaskPhase>>("phases", {});
    return plan;
}

} // namespace mirovanti
