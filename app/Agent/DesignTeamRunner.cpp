/*
 * Keeps the image jobs of each design root in memory and in a file, and runs at most two of them
 * at a time across all roots. A root is loaded on first use; enqueue() adds a job, drain()
 * launches the oldest queued one, and finish() checks and records what its process reported, then
 * calls drain() for the next. The maps of jobs, files and notices share the form of root that
 * key() gives, and a job and its file must both be loaded before persist() can save. Changes are
 * announced through jobsChanged, whose listeners may call back into the runner.
 */
#include "app/Agent/DesignTeamRunner.h"

#include "app/Agent/AgyDesignJobProcess.h"
#include "app/Agent/CodexDesignJobProcess.h"
#include "app/Design/DesignRole.h"
#include "app/Engines/ProjectEngineRoster.h"
#include "app/Models/AppSettings.h"
#include "core/Design/DesignFiles.h"
#include "core/Design/DesignTeamPrompts.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <sys/stat.h>

namespace mirovanti {

namespace {

const QString jobsUnsavedText = QStringLiteral("Could not save assets/jobs.json.");

// Anything at the path, a link that leads nowhere included.
bool destinationTaken(const QString& root, const QString& path)
{
    struct stat entry;
    return ::lstat(QFile::encodeName(root + u'/' + path).constData(), &entry) == 0;
}

// The pixel size of PNG bytes, none for any other kind of file.
std::optional<QSize> recordedPNGSize(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // The content decides, so a JPEG saved under a .png name is turned away here.
    if (reader.format() != "png")
        return std::nullopt;
    // Taken without decoding the pixels. A size that cannot be read comes back invalid and fails
    // the test below.
    const QSize size = reader.size();
    if (size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    return size;
}

} // namespace

// The default launcher, engine switches and clock. The launcher returns a bare pointer, which
// finish() or interruptAll() later hands to deleteLater(). The clock gives whole seconds in UTC,
// so jobs created within the same second have equal times and drain() needs a second criterion to
// order them.
DesignTeamRunner::DesignTeamRunner()
    : launch([](const DesignJob& job, const QString& root, const ThreadRole& role) -> DesignJobProcess* {
        // Whatever is not gemini goes to Codex; enqueue() has already refused other providers.
        if (role.provider == HarnessProvider::gemini)
            return new AgyDesignJobProcess(job, root, role);
        return new CodexDesignJobProcess(job, root, role);
    })
    , codexEnabled([] { return CodexRoster::enabled(std::nullopt); })
    , geminiEnabled([] { return GeminiRoster::enabled(std::nullopt); })
    , now([] { return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC); })
{
}

DesignTeamRunner& DesignTeamRunner::shared()
{
    static DesignTeamRunner runner;
    return runner;
}

// Makes paths comparable without resolving links: /d/x/../a and /d/a/ both give /d/a, while a link
// to /d/a keeps a key of its own.
QString DesignTeamRunner::key(const QString& root)
{
    return QDir::cleanPath(QFileInfo(root).absoluteFilePath());
}

void DesignTeamRunner::load(const QString& root)
{
    const QString rootKey = key(root);
    if (m_jobs.contains(rootKey))
        return;
    // Kept for as long as the root is loaded, since persist() writes through the same file object.
    KeptRecordFile& file = m_files.insert_or_assign(rootKey, DesignJobs::keptFile(rootKey)).first->second;
    std::vector<DesignJob> stored = DesignJobs::load(file, rootKey);
    const QString aside = file.setAsideAs();
    if (!aside.isEmpty())
        m_notices[rootKey]
            = QStringLiteral("The team jobs could not be read and the list started fresh; the old file was kept as ")
            + aside + QStringLiteral(".");
    else if (const QString notice = file.notice(); !notice.isEmpty())
        m_notices[rootKey] = notice;
    // Only a change is written: merely opening a design leaves its folder as
    // it was. A file set aside is started again at once.
    const bool changed = interruptActive(stored) || !aside.isEmpty();
    // Stored before persist(), which takes the list from the map, and before the signal: a
    // listener that calls job() comes back into load() and must find the root there.
    m_jobs[rootKey] = std::move(stored);
    if (changed)
        persist(rootKey);
    Q_EMIT jobsChanged();
}

// Hands a notice out once; a second call finds none until another is set.
std::optional<QString> DesignTeamRunner::takeNotice(const QString& root)
{
    const auto found = m_notices.find(key(root));
    if (found == m_notices.end())
        return std::nullopt;
    QString notice = std::move(found->second);
    m_notices.erase(found);
    return notice;
}

std::optional<DesignJob> DesignTeamRunner::job(const QUuid& id, const QString& root)
{
    load(root);
    for (const DesignJob& job : m_jobs[key(root)])
        if (job.id == id)
            return job;
    return std::nullopt;
}

DesignJob DesignTeamRunner::enqueue(const QString& root, DesignRole role, const QString& brief,
                                    const std::optional<QString>& name, int count, const QString& size,
                                    const QString& model)
{
    load(root);
    const QString rootKey = key(root);
    std::vector<DesignJob>& list = m_jobs[rootKey];

    DesignJob job;
    job.id = QUuid::createUuid();
    job.role = role;
    job.brief = brief;
    job.size = size;
    job.model = model;
    // Clamped here as well, because retry() does not pass through the route's check.
    job.count = std::clamp(count, 1, 4);
    job.created = now();
    // Without a name the brief supplies the stem.
    const QString stem = DesignTeamPrompts::slug(name.value_or(brief));
    job.name = stem;

    // A queued job has no files on disk yet, so the destinations of all listed jobs are reserved
    // by name. Files that belong to no job are caught by destinationTaken() below.
    QSet<QString> taken;
    for (const DesignJob& other : list)
        for (const QString& destination : other.destinations())
            taken.insert(destination);
    // A kept job's files are its own too, for as long as it is kept.
    for (const Json& kept : m_files.at(rootKey).kept.records) {
        // The name and count are enough to work out the destinations. A record without a text name
        // reserves nothing.
        const auto name = kept.is_object() ? kept.find("name") : kept.end();
        if (name == kept.end() || !name->is_string())
            continue;
        DesignJob other;
        other.name = QString::fromStdString(name->get<std::string>());
        // The bounds keep a huge stored count from producing a huge list of destinations.
        if (const auto count = kept.find("count"); count != kept.end() && count->is_number_integer())
            other.count = int(std::clamp<long long>(count->get<long long>(), 0, 4));
        for (const QString& destination : other.destinations())
            taken.insert(destination);
    }
    // Tries the stem, then stem-2, stem-3 and so on until the whole set is free. If one of three
    // destinations under hero is taken, all three move to hero-2, so the images of a job stay
    // under one name.
    for (int number = 2;; ++number) {
        const QStringList destinations = job.destinations();
        if (std::none_of(destinations.begin(), destinations.end(), [&](const QString& destination) {
                return taken.contains(destination) || destinationTaken(rootKey, destination);
            }))
            break;
        job.name = stem + u'-' + QString::number(number);
    }

    const ThreadRole engine = ThreadRole::fromStored(model);
    // A refused job is still listed and saved with its error, so the caller gets a job to show.
    // drain() passes it over because it is no longer queued.
    const auto refuse = [&](DesignJob::Status status, const QString& error) {
        job.status = status;
        job.error = error;
        job.finished = now();
    };
    if (engine.provider == HarnessProvider::gemini && !geminiEnabled())
        refuse(DesignJob::Status::failed, QStringLiteral("agy is off in Settings"));
    else if (engine.provider == HarnessProvider::codex && !codexEnabled())
        refuse(DesignJob::Status::failed, QStringLiteral("Codex is off in Settings"));
    else if (engine.provider != HarnessProvider::codex && engine.provider != HarnessProvider::gemini)
        refuse(DesignJob::Status::failed, QStringLiteral("Assets require a Codex or agy model in Settings."));
    else if (size != u"landscape" && size != u"square" && size != u"portrait")
        refuse(DesignJob::Status::failed, QStringLiteral("Image size must be landscape, square, or portrait."));
    else if (m_shuttingDown)
        refuse(DesignJob::Status::interrupted, QStringLiteral("Mirovanti is closing."));

    list.push_back(job);
    // A job that could not be saved is failed in memory, so the drain() below does not launch it.
    if (const std::optional<QString> unsaved = persist(rootKey))
        update(job.id, rootKey, [&](DesignJob& stored) {
            stored.status = DesignJob::Status::failed;
            stored.error = *unsaved;
            stored.finished = now();
        });
    Q_EMIT jobsChanged();
    drain();
    // Read again because drain() may have started the job, or even ended it, in the meantime. The
    // local job hides the method of that name, hence this->.
    return this->job(job.id, rootKey).value_or(job);
}

void DesignTeamRunner::stop(const QUuid& id, const QString& root)
{
    const std::optional<DesignJob> found = job(id, root);
    if (!found || !found->isActive())
        return;
    // The status changes before the process is told to end: finish() records a result only for a
    // running job, so the report that follows cannot turn this one into done or failed.
    update(id, root, [&](DesignJob& stored) {
        stored.status = DesignJob::Status::stopped;
        stored.finished = now();
    });
    // A queued job has no process here. A running one stays in m_running, and keeps its slot,
    // until its process reports.
    if (DesignJobProcess* process = m_running.value(id))
        process->terminate();
    persist(root);
    Q_EMIT jobsChanged();
    drain();
}

DesignJob DesignTeamRunner::retry(const QUuid& id, const QString& root)
{
    // Queues a new job with its own id and leaves the earlier one in the list. As that one's
    // destinations remain reserved, the new job gets a numbered name.
    if (const std::optional<DesignJob> earlier = job(id, root))
        return enqueue(root, earlier->role, earlier->brief, earlier->name, earlier->count, earlier->size,
                       earlier->model);
    // This stand-alone answer is neither listed nor saved.
    DesignJob missing;
    missing.id = QUuid::createUuid();
    missing.name = QStringLiteral("asset");
    missing.size = QStringLiteral("square");
    missing.model = designRole(DesignRole::assets, AppSettings::shared()).stored();
    missing.status = DesignJob::Status::failed;
    missing.created = now();
    missing.finished = missing.created;
    missing.error = QStringLiteral("Design job not found: ") + uuidText(id) + u'.';
    return missing;
}

void DesignTeamRunner::interruptAll()
{
    // Set first, so that a drain() called from here on, by a listener for example, returns at
    // once.
    m_shuttingDown = true;
    for (auto& [rootKey, list] : m_jobs)
        if (interruptActive(list))
            persist(rootKey);
    // The map is emptied before the processes are told to end, so a report that still arrives
    // finds nothing to delete a second time. Its job is already interrupted and keeps that status.
    const QHash<QUuid, DesignJobProcess*> processes = std::exchange(m_running, {});
    for (DesignJobProcess* process : processes) {
        process->terminate();
        process->deleteLater();
    }
    Q_EMIT jobsChanged();
}

void DesignTeamRunner::rename(const QString& from, const QString& to)
{
    const auto found = m_jobs.find(key(from));
    // A root that was not loaded has nothing to move; its jobs are read from the new folder on
    // first use.
    if (found == m_jobs.end())
        return;
    std::vector<DesignJob> list = std::move(found->second);
    m_jobs.erase(found);
    m_jobs[key(to)] = std::move(list);
    // The file goes with its jobs: what it keeps, and whether it may be written.
    if (auto file = m_files.extract(key(from)))
        m_files.insert_or_assign(key(to), std::move(file.mapped()));
    if (auto notice = m_notices.extract(key(from)))
        m_notices.insert_or_assign(key(to), std::move(notice.mapped()));
    Q_EMIT jobsChanged();
}

// Ends the queued and running jobs of a list in memory and tells the caller whether there is
// anything to save. A job loaded as running has no process in m_running, so without this nothing
// would end it.
bool DesignTeamRunner::interruptActive(std::vector<DesignJob>& list) const
{
    bool changed = false;
    for (DesignJob& job : list) {
        if (!job.isActive())
            continue;
        job.status = DesignJob::Status::interrupted;
        job.finished = now();
        job.error = closedText;
        changed = true;
    }
    return changed;
}

// Changes the stored job in memory only and does nothing if the root or the id is unknown. Saving
// and signalling are left to the caller, as they are for end().
void DesignTeamRunner::update(const QUuid& id, const QString& root, const std::function<void(DesignJob&)>& change)
{
    const auto list = m_jobs.find(key(root));
    if (list == m_jobs.end())
        return;
    const auto job = std::find_if(list->second.begin(), list->second.end(),
                                  [&](const DesignJob& entry) { return entry.id == id; });
    if (job != list->second.end())
        change(*job);
}

void DesignTeamRunner::end(const QUuid& id, const QString& root, DesignJob::Status status, const QString& error)
{
    update(id, root, [&](DesignJob& job) {
        job.status = status;
        job.error = error;
        job.finished = now();
    });
}

void DesignTeamRunner::drain()
{
    // A listener of jobsChanged, or a launch that fails inside start(), can call back into
    // drain(). The inner call returns, and the outer loop goes on to the next job.
    if (m_draining || m_shuttingDown)
        return;
    m_draining = true;
    while (m_running.size() < 2) {
        const DesignJob* next = nullptr;
        QString nextRoot;
        for (const auto& [rootKey, list] : m_jobs)
            for (const DesignJob& job : list) {
                if (job.status != DesignJob::Status::queued)
                    continue;
                // The oldest job goes first, whichever root it belongs to. Equal times are settled
                // by the text of the id, so the choice does not depend on the order of the lists.
                if (!next || job.created < next->created
                    || (job.created == next->created && uuidText(job.id) < uuidText(next->id))) {
                    next = &job;
                    nextRoot = rootKey;
                }
            }
        if (!next)
            break;
        // Copied out now, because the signals and the launch below can change the list that next
        // points into.
        const QUuid id = next->id;
        const QStringList destinations = next->destinations();
        // The names were free when the job was queued, but a file may have been put there since.
        if (std::any_of(destinations.begin(), destinations.end(),
                        [&](const QString& destination) { return destinationTaken(nextRoot, destination); })) {
            end(id, nextRoot, DesignJob::Status::failed,
                QStringLiteral("An output file appeared while this job was queued; refusing to overwrite it."));
            persist(nextRoot);
            Q_EMIT jobsChanged();
            continue;
        }
        update(id, nextRoot, [&](DesignJob& job) {
            job.status = DesignJob::Status::running;
            job.started = now();
        });
        // The running status is saved before the launch. If that fails, no process is started and
        // the loop moves on.
        if (const std::optional<QString> unsaved = persist(nextRoot)) {
            end(id, nextRoot, DesignJob::Status::failed, *unsaved);
            Q_EMIT jobsChanged();
            continue;
        }
        Q_EMIT jobsChanged();
        // Fetched after the update so that the copy carries its start time, which freshImages()
        // compares with the times of the files.
        const DesignJob launched = *job(id, nextRoot);
        DesignJobProcess* process = launch(launched, nextRoot, ThreadRole::fromStored(launched.model));
        // Entered before start(), because a failed launch calls finish() from inside it, and
        // finish() has to find the process here to free the slot.
        m_running.insert(id, process);
        QPointer<DesignTeamRunner> self(this);
        // The callback may come after the runner is gone, so it holds a guarded pointer and its
        // own copies of the job and root.
        process->onFinish = [self, launched, nextRoot](const DesignJobResult& result) {
            if (self)
                self->finish(launched, nextRoot, result);
        };
        process->start();
    }
    m_draining = false;
}

void DesignTeamRunner::finish(const DesignJob& launched, const QString& root, const DesignJobResult& result)
{
    // Deleted later, not at once, as this runs inside the process's own callback. After
    // interruptAll() there is nothing left to take.
    if (DesignJobProcess* process = m_running.take(launched.id))
        process->deleteLater();
    const std::optional<DesignJob> current = job(launched.id, root);
    // A job that was stopped or interrupted meanwhile keeps that status, and its result is
    // dropped.
    if (current && current->status == DesignJob::Status::running) {
        if (const std::optional<QString> failure = record(*current, root, result)) {
            end(launched.id, root, DesignJob::Status::failed, *failure);
        } else {
            update(launched.id, root, [&](DesignJob& job) {
                job.status = DesignJob::Status::done;
                job.outputs = job.destinations();
                job.finished = now();
            });
        }
        persist(root);
        Q_EMIT jobsChanged();
    }
    // Fills the slot that has just become free; if finish() was called from within drain(), the
    // loop there does it.
    drain();
}

std::optional<QString> DesignTeamRunner::record(const DesignJob& job, const QString& root,
                                                const DesignJobResult& result)
{
    if (result.failure)
        return result.failure;
    const QStringList destinations = job.destinations();
    // The sets ignore order but also hide repeats, hence the test of the size: for two
    // destinations a and b, the paths a, b, b give equal sets but three entries.
    if (QSet<QString>(result.paths.begin(), result.paths.end()) != QSet<QString>(destinations.begin(), destinations.end())
        || result.paths.size() != job.count)
        return incompleteText;
    const DesignFiles files(key(root));
    // Gathered first and appended together, so an invalid third image leaves no record of the
    // first two.
    std::vector<DesignAsset> assets;
    try {
        for (const QString& destination : destinations) {
            const std::optional<QSize> size = recordedPNGSize(files.read(destination));
            if (!size)
                return QStringLiteral("Invalid PNG output: ") + destination + u'.';
            assets.push_back({destination, job.brief, job.model, size->width(), size->height(), now(), job.id});
        }
        DesignAssets::append(assets, key(root));
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

// Returns none on success, otherwise a sentence fit for the job's error field. A root that is not
// loaded counts as a failure, so callers do not take it as saved.
std::optional<QString> DesignTeamRunner::persist(const QString& root)
{
    const QString rootKey = key(root);
    const auto list = m_jobs.find(rootKey);
    const auto file = m_files.find(rootKey);
    if (list == m_jobs.end() || file == m_files.end())
        return jobsUnsavedText;
    const std::optional<QString> problem = DesignJobs::save(file->second, rootKey, list->second);
    if (!problem)
        return std::nullopt;
    qWarning("Mirovanti: cannot save the design jobs of %s: %s", qPrintable(rootKey), qUtf8Printable(*problem));
    // The person sees why on the job: a file left as it is says so.
    return file->second.isReadOnly() ? file->second.refusal() : jobsUnsavedText;
}

} // namespace mirovanti
