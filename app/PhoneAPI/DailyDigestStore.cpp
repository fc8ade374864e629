/*
 * Builds a day's summary of the projects for the phone and caches it as one JSON file per day and
 * selector. digest() answers from that file when it can; otherwise it gathers the facts, has an
 * engine put them into spoken words, stores the result and returns it. The work alternates between
 * two places: project lists and files are handled on the store's own thread, collecting and
 * speaking on the phone server's pool. A failed engine run or a failed write still yields an
 * answer.
 */
#include "app/PhoneAPI/DailyDigestStore.h"

#include "app/Harness/Parts/OneShotEngine.h"
#include "app/Models/Project.h"
#include "app/PhoneAPI/PhoneStatusSummary.h"
#include "app/Remote/PhoneServer.h"
#include "app/Store/ProjectStore.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Models/AppPaths.h"
#include "core/Remote/PhoneLog.h"

#include <QDir>
#include <QLocale>
#include <QThreadPool>
#include <QtConcurrent>

namespace mirovanti {

namespace {

// No selector and an empty one both mean all projects.
bool selects(const std::optional<QString>& selector)
{
    return selector && !selector->isEmpty();
}

// A cache file that cannot be read or holds no JSON object is damaged and
// kept aside; an object of another shape is an older digest and is replaced.
bool isDamagedDigest(const QString& file)
{
    const StoredRead existing = readStoredFile(file);
    if (existing.unopenable)
        return true;
    // Nothing to read and no failure to open means there is no file to keep aside.
    if (!existing.bytes)
        return false;
    try {
        return !parseJson(*existing.bytes).is_object();
    } catch (const DecodeError&) {
        return true;
    }
}

} // namespace

// The keys must match those fromJson reads, or stored digests would no longer load.
Json DailyDigestStore::Cached::toJson() const
{
    return { { "day", day.toStdString() }, { "at", at.toStdString() }, { "spoken", spoken.toStdString() },
        { "raw", raw.toStdString() }, { "projects", Json(projects) } };
}

DailyDigestStore::Cached DailyDigestStore::Cached::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return { keyed.decode<QString>("day"), keyed.decode<QString>("at"), keyed.decode<QString>("spoken"),
        keyed.decode<QString>("raw"), keyed.decode<std::vector<DailyDigest::ProjectFacts>>("projects") };
}

DailyDigestStore::DailyDigestStore(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_directory(m_options.directory.value_or(AppPaths::support(QStringLiteral("daily"), true)))
{
}

DailyDigestStore& DailyDigestStore::shared()
{
    static DailyDigestStore* store = new DailyDigestStore();
    return *store;
}

QString DailyDigestStore::format(const QDateTime& date, const QString& pattern)
{
    // The C locale keeps file names and times the same whatever language the user has set; the
    // date is taken in local time.
    return QLocale::c().toString(date.toLocalTime(), pattern);
}

Json DailyDigestStore::payload(const Cached& cached)
{
    // The raw text stays in the cache file and is not sent.
    return { { "day", cached.day.toStdString() }, { "at", cached.at.toStdString() },
        { "spoken", cached.spoken.toStdString() }, { "projects", Json(cached.projects) } };
}

QString DailyDigestStore::fileSelector(const QString& project)
{
    // Text with a lone surrogate has no UTF-8 form to encode, so all such selectors share one
    // name.
    if (!project.isValidUtf16())
        return QStringLiteral("project");
    QString encoded;
    for (const char32_t code : project.toUcs4()) {
        // Letters, marks and decimal digits stay as they are; anything else becomes the percent
        // codes of its UTF-8 bytes, so "My App/2" gives "My%20App%2F2". A slash thus cannot start
        // another folder, and since "%" itself becomes "%25", an encoded character is never
        // confused with a typed one.
        switch (QChar::category(code)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Number_DecimalDigit:
            encoded += QString::fromUcs4(&code, 1);
            break;
        default:
            for (const char byte : QString::fromUcs4(&code, 1).toUtf8())
                encoded += QStringLiteral("%%1").arg(quint8(byte), 2, 16, QLatin1Char('0')).toUpper();
        }
    }
    return encoded;
}

QString DailyDigestStore::cacheFile(const QDateTime& day, const std::optional<QString>& project) const
{
    QString name = format(day, QStringLiteral("yyyy-MM-dd"));
    // Gives yyyy-MM-dd.json for all projects and yyyy-MM-dd-My%20App.json for the one called "My
    // App".
    if (selects(project))
        name += QLatin1Char('-') + fileSelector(*project);
    return m_directory + QLatin1Char('/') + name + QStringLiteral(".json");
}

std::optional<DailyDigestStore::Cached> DailyDigestStore::cached(
    const QDateTime& day, const std::optional<QString>& project) const
{
    const std::optional<QByteArray> bytes = readRegularFile(cacheFile(day, project));
    if (!bytes)
        return std::nullopt;
    try {
        const Json json = parseJson(*bytes);
        return JsonDecoder(json).decode<Cached>();
    } catch (const DecodeError&) {
        // Damage and an older shape both count as no digest here; digest() tells them apart with
        // isDamagedDigest().
        return std::nullopt;
    }
}

std::vector<Project> DailyDigestStore::projects() const
{
    if (m_options.projects)
        return m_options.projects();
    const ProjectStore* store = ProjectStore::current();
    return store ? store->projects() : std::vector<Project> {};
}

QFuture<std::vector<DailyDigest::ProjectFacts>> DailyDigestStore::facts(
    const QDateTime& day, const std::optional<QString>& project)
{
    // Local midnight of the day asked for. Both times are fixed once, so all projects are measured
    // against the same pair.
    const QDateTime since(day.toLocalTime().date(), QTime(0, 0));
    const QDateTime now = QDateTime::currentDateTime();
    // Filled before the pool takes over, so the worker has its own list and never touches the
    // project store.
    std::vector<std::pair<DailyDigest::FactsSource, std::vector<PhoneStatus::Entry>>> work;
    for (const Project& candidate : projects()) {
        const QString id = uuidText(candidate.id);
        // The selector may be a name or an id; projects sharing a name are all taken.
        if (selects(project) && candidate.name != *project && id != *project)
            continue;
        // A remote project is passed without a path.
        work.emplace_back(DailyDigest::FactsSource { id, candidate.name,
                              candidate.isRemote() ? std::nullopt : std::optional(candidate.path) },
            m_options.entries ? m_options.entries(candidate) : PhoneStatus::entries(candidate));
    }
    return QtConcurrent::run(&PhoneServer::pool(), [work = std::move(work), since, now] {
        std::vector<DailyDigest::ProjectFacts> found;
        for (const auto& [source, entries] : work) {
            DailyDigest::ProjectFacts facts = DailyDigest::collect(source, since, entries, now);
            // Quiet projects are dropped, so an empty result means that nothing was found for the
            // day.
            if (!facts.isEmpty())
                found.push_back(std::move(facts));
        }
        return found;
    });
}

std::shared_ptr<const DailySpeaker> DailyDigestStore::speakerFor(
    const std::vector<DailyDigest::ProjectFacts>& facts, const QString& raw) const
{
    if (m_options.speaker)
        return m_options.speaker;
    // One engine speaks for the whole digest: that of the first project, in list order, that has
    // facts.
    std::optional<Project> lead;
    for (const Project& candidate : projects()) {
        const QString id = uuidText(candidate.id);
        if (std::any_of(facts.begin(), facts.end(), [&](const auto& one) { return one.id == id; })) {
            lead = candidate;
            break;
        }
    }
    const EngineAvailability::Resolution resolution = OneShotEngine::resolve(lead);
    // Without an engine the digest still goes out, with the fallback wording that digest() puts in
    // place.
    if (!resolution.selection) {
        PhoneLog::write(QStringLiteral("daily summary: no engine can speak it: ")
            + resolution.message().value_or(QStringLiteral("none is available")));
        return nullptr;
    }
    const EngineAvailability::Selection& selection = *resolution.selection;
    return std::make_shared<ClaudePrintSpeaker>(90,
        OneShotEngine::command(selection.role.provider, OneShotEngine::model(selection),
            ClaudePrintSpeaker::instruction() + raw,
            OneShotEngine::environment(selection, lead ? std::optional(lead->path) : std::nullopt)));
}

// Decides whether a digest may be stored. Without this check, each unknown text sent as a selector
// would leave another file in the folder.
bool DailyDigestStore::names(const std::optional<QString>& project) const
{
    if (!selects(project))
        return true;
    const std::vector<Project> all = projects();
    return std::any_of(all.begin(), all.end(),
        [&](const Project& candidate) { return candidate.name == *project || uuidText(candidate.id) == *project; });
}

QFuture<Json> DailyDigestStore::digest(const QDateTime& day, const std::optional<QString>& project, bool refresh)
{
    const QString file = cacheFile(day, project);
    // Any text may come from the phone: only a project's gets a file.
    const bool keep = names(project);
    QString keptAs;
    // A refresh goes past the stored digest and rebuilds it even when it is readable.
    if (!refresh) {
        if (const std::optional<Cached> found = cached(day, project))
            return QtFuture::makeReadyFuture(payload(*found));
        // Kept aside before the rebuilt one replaces it; the rebuilt answer says so.
        if (isDamagedDigest(file))
            keptAs = setAsideUnreadable(file, QStringLiteral("daily digest"));
    }
    const QString dayText = format(day, QStringLiteral("yyyy-MM-dd"));
    // Continuations given `this` run on the store's thread and are dropped if the store is
    // destroyed first.
    return receivedBy(this, facts(day, project))
        .then(this,
            [this, dayText](const std::vector<DailyDigest::ProjectFacts>& found) {
                const QString raw = DailyDigest::raw(found, dayText);
                // Chosen here and not inside the pool's task, because the choice reads the project
                // list. With no facts there is nothing to say, so no engine is looked for.
                const std::shared_ptr<const DailySpeaker> speaker = found.empty() ? nullptr : speakerFor(found, raw);
                return receivedBy(this, QtConcurrent::run(&PhoneServer::pool(), [found, raw, speaker] {
                    // Day and time stay empty until the last step fills them in.
                    Cached value { QString(), QString(), QString(), raw, found };
                    if (found.empty())
                        return value;
                    // Set before the engine is tried, so a missing speaker or a failed run leaves
                    // the raw facts with the fallback wording.
                    value.spoken = raw + ClaudePrintSpeaker::fallback();
                    if (speaker)
                        try {
                            value.spoken = speaker->speak(raw);
                        } catch (const std::exception& error) {
                            PhoneLog::write(QStringLiteral("daily summary: the engine run failed: ")
                                + QString::fromUtf8(error.what()));
                        }
                    return value;
                }));
            })
        .unwrap()
        .then(this, [this, dayText, file, keep, keptAs](Cached value) {
            value.day = dayText;
            // The time at which the summary was finished, while the day remains the one asked for,
            // even if midnight passes during the engine's run.
            value.at = format(QDateTime::currentDateTime(), QStringLiteral("HH:mm"));
            if (keep)
                store(value, file);
            Json answer = payload(value);
            // Added to this answer only; the stored file has no notice, so later answers from the
            // cache do not repeat it.
            if (!keptAs.isEmpty())
                answer["notice"] = QStringLiteral("Today's summary could not be read and was rebuilt; the old file "
                                                  "was kept as %1.")
                                       .arg(keptAs);
            return answer;
        });
}

void DailyDigestStore::store(const Cached& value, const QString& file) const
{
    // Checked again, since the file may have changed while the engine ran and a refresh has not
    // checked it at all. A damaged file that cannot be moved aside is left in place and nothing is
    // written over it.
    if (isDamagedDigest(file) && setAsideUnreadable(file, QStringLiteral("daily digest")).isEmpty())
        return;
    if (!makePrivateFolder(m_directory))
        return;
    // A failed write costs only the cache: the caller still gets its answer, and a later request
    // builds the digest again. The file is readable by its owner alone.
    try {
        writeSupportFile(file, dumpJson(value.toJson()), 0600);
    } catch (const std::exception&) {
    }
}

} // namespace mirovanti
