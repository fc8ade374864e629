/*
 * Asks the agy command line for its usage document and turns it into quota buckets. probe() runs
 * the command and keeps the answer for a minute per home folder, parse() reads the document,
 * exhausted() finds the used-up bucket that covers a model, and note() words it for the user. The
 * cache is shared between threads behind one mutex, which is not held while the command runs, so
 * two callers at once may both run it. Failures come back as an empty list, just like a document
 * without buckets.
 */
#include "app/Harness/Parts/AgyQuota.h"

#include "core/Agent/ShellEnvironment.h"
#include "core/Brisenta/ExecutableLookup.h"
#include "core/Foundation/Json.h"
#include "core/Host/ProjectHost.h"

#include <QDir>
#include <QLocale>
#include <QMap>
#include <cmath>
#include <mutex>

namespace mirovanti::AgyQuota {

namespace {

struct Cached {
    QDateTime at;
    std::vector<Bucket> buckets;
};

std::mutex& lock()
{
    static std::mutex instance;
    return instance;
}

QMap<QString, Cached>& cache()
{
    static QMap<QString, Cached> instance;
    return instance;
}

std::optional<QDateTime> agyResetTime(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    return parseInternetDate(QString::fromStdString(value.get<std::string>()));
}

QString written(const QDateTime& moment)
{
    // The locale is fixed, so the text does not vary with the system language, while the time is
    // local: "Mar 4, 2030 at 3:05 PM".
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(moment.toLocalTime(), QStringLiteral("MMM d, yyyy 'at' h:mm AP"));
}

} // namespace

std::vector<Bucket> parse(const QByteArray& output)
{
    // The last argument turns exceptions off: malformed JSON gives a discarded value, which is no
    // object and so ends in the empty list below.
    const Json root = Json::parse(output.toStdString(), nullptr, false);
    if (!root.is_object() || !root.contains("command") || !root["command"].is_object())
        return {};
    const Json& command = root["command"];
    if (!command.contains("data") || !command["data"].is_object())
        return {};
    const Json& data = command["data"];
    if (!data.contains("groups") || !data["groups"].is_array())
        return {};
    std::vector<Bucket> out;
    for (const Json& group : data["groups"]) {
        if (!group.is_object() || !group.contains("name") || !group["name"].is_string() || !group.contains("buckets")
            || !group["buckets"].is_array())
            continue;
        const Json& buckets = group["buckets"];
        // One entry that is not an object rejects its whole group, while an object lacking a
        // required field is skipped on its own further down.
        if (std::any_of(buckets.begin(), buckets.end(), [](const Json& bucket) { return !bucket.is_object(); }))
            continue;
        for (const Json& bucket : buckets) {
            const auto id = bucket.find("id");
            const auto window = bucket.find("window");
            const auto remaining = bucket.find("remaining_fraction");
            if (id == bucket.end() || !id->is_string() || window == bucket.end() || !window->is_string()
                || remaining == bucket.end() || !remaining->is_number())
                continue;
            Bucket read;
            read.group = QString::fromStdString(group["name"].get<std::string>());
            read.id = QString::fromStdString(id->get<std::string>());
            read.window = QString::fromStdString(window->get<std::string>());
            read.remaining = remaining->get<double>();
            // The reset time and the description are optional; a bucket without them is still
            // kept.
            if (const auto reset = bucket.find("reset_time"); reset != bucket.end())
                read.reset = agyResetTime(*reset);
            if (const auto description = bucket.find("description"); description != bucket.end() && description->is_string())
                read.description = QString::fromStdString(description->get<std::string>());
            out.push_back(std::move(read));
        }
    }
    return out;
}

QString group(const QString& model)
{
    // The longer prefix has to be tested first, since such a model also starts with "gemini-". The
    // returned names are compared for equality with the group names in the usage document, so they
    // must match it exactly.
    if (model.startsWith(QLatin1String("gemini-4-argon-")))
        return QStringLiteral("Gemini 4 Argon");
    if (model.startsWith(QLatin1String("gemini-")))
        return QStringLiteral("Gemini Models");
    if (model.startsWith(QLatin1String("claude-")) || model.startsWith(QLatin1String("gpt-")))
        return QStringLiteral("Claude and GPT models");
    return QStringLiteral("Model");
}

std::optional<Bucket> exhausted(const std::vector<Bucket>& buckets, const QString& model)
{
    const QString covering = group(model);
    std::vector<Bucket> candidates;
    // One percent or less counts as used up: 0.008 is taken, 0.02 is not.
    for (const Bucket& bucket : buckets)
        if (bucket.group == covering && bucket.remaining <= 0.01)
            candidates.push_back(bucket);
    // A used-up five-hour window is reported before a weekly one, whatever their order in the
    // document; other windows come up only when neither is found.
    for (const char* window : {"5h", "weekly"})
        for (const Bucket& bucket : candidates)
            if (bucket.window == QLatin1String(window))
                return bucket;
    return candidates.empty() ? std::nullopt : std::optional(candidates.front());
}

QString note(const QString& model, const std::optional<Bucket>& bucket, const QDateTime& now)
{
    QString text = group(model) + QStringLiteral(" quota on agy is used up");
    if (!bucket || !bucket->reset)
        return text + QStringLiteral("; agy did not say when it resets");
    if (bucket->window == QLatin1String("weekly"))
        return text + QStringLiteral(" — weekly limit, resets ") + written(*bucket->reset);
    const qint64 seconds = now.secsTo(*bucket->reset);
    // Rounded up to whole minutes, so 61 seconds show as 2 minutes and 7260 seconds as 2 h 1 min.
    // A reset time already past gives 0 h 0 min.
    const qint64 minutes = seconds <= 0 ? 0 : (seconds + 59) / 60;
    return text + QStringLiteral(" — resets in %1 h %2 min (%3)").arg(minutes / 60).arg(minutes % 60).arg(written(*bucket->reset));
}

std::vector<Bucket> probe(const Environment& environment, BlockingProjectHost& host, std::chrono::milliseconds timeLimit)
{
    // Runs with different home folders keep separate entries, so one does not get the other's
    // quota.
    const QString key = environment.value(QStringLiteral("HOME"), QDir::homePath());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    {
        std::lock_guard guard(lock());
        if (const auto entry = cache().constFind(key); entry != cache().cend() && entry->at.msecsTo(now) < 60000)
            return entry->buckets;
    }
    std::vector<Bucket> buckets;
    if (const auto agy = ExecutableLookup::which(QStringLiteral("agy"), std::nullopt, QDir::homePath())) {
        HostProcessSpec spec(*agy);
        spec.arguments = {QStringLiteral("-p"), QStringLiteral("/usage"), QStringLiteral("--output-format"),
                          QStringLiteral("json")};
        spec.timeout = timeLimit;
        spec.environment.insert(QStringLiteral("PATH"), ShellEnvironment::path());
        // Inserted after the shell's PATH, so a PATH in the caller's environment replaces it.
        for (auto variable = environment.cbegin(); variable != environment.cend(); ++variable)
            spec.environment.insert(variable.key(), variable.value());
        try {
            const HostProcessResult result = host.runBlocking(spec);
            // Output is read only after a normal exit with code 0; otherwise the list stays empty.
            if (result.status.reason == HostExitStatus::Reason::Exit && result.status.code == 0)
                buckets = parse(result.stdout);
        } catch (const std::exception&) {
            // No usage document: no buckets, like an agy that is not installed.
        }
    }
    // Stamped when the answer came, so even a run that timed out is not
    // repeated within the minute.
    std::lock_guard guard(lock());
    cache().insert(key, {QDateTime::currentDateTimeUtc(), buckets});
    return buckets;
}

} // namespace mirovanti::AgyQuota
