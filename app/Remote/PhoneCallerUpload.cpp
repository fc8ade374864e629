/*
 * Builds the day's summary, seals it for each phone and puts it at the call worker. upload()
 * collects one run's state in a shared UploadJob and fetches facts and digest; uploadDigest() adds
 * the call time, quiet days and brief; uploadPhones() then sends to one phone after another.
 * m_lastUploadedRaw is set when a run ends without recorded failures or has nothing to upload, and
 * uploadIfChanged() compares new facts against it to skip needless runs.
 */
#include "app/Remote/PhoneCaller.h"

#include "app/Remote/DailySummaryAccess.h"
#include "app/Store/ProjectStore.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostFutures.h"
#include "core/Phone/CallCrypto.h"

#include <QTextBoundaryFinder>
#include <QtConcurrent>
#include <algorithm>

namespace mirovanti {

namespace {

const char* const weekdayNames[] = { "sun", "mon", "tue", "wed", "thu", "fri", "sat" };

// Empty for a missing key or a value that isn't a string, so callers can read a digest without
// checking its shape.
QString text(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The empty check is needed because all_of is true for an empty range, and uploadDigest() takes
// the first entry afterwards.
bool listsObjects(const Json& digest)
{
    const auto projects = digest.find("projects");
    return projects != digest.end() && projects->is_array() && !projects->empty()
        && std::all_of(projects->begin(), projects->end(), [](const Json& item) { return item.is_object(); });
}

// The first project in store order that matches by id or by name; null when there is no store or
// no match.
const Project* projectOf(const Json& entry)
{
    const ProjectStore* store = ProjectStore::current();
    if (!store)
        return nullptr;
    const QString id = text(entry, "id");
    const QString name = text(entry, "name");
    for (const Project& project : store->projects())
        if (uuidText(project.id) == id || project.name == name)
            return &project;
    return nullptr;
}

QFuture<void> ready() { return QtFuture::makeReadyFuture(); }

} // namespace

// The state of one upload run. Each continuation captures the shared pointer, so the job lives as
// long as the chain. The time in `at` is taken once, so facts, digest and token refer to the same
// moment even when the run crosses midnight.
struct PhoneCaller::UploadJob {
    WorkerAPI worker;
    std::vector<PairedPhone> phones;
    std::shared_ptr<DailySummaryAccess> summaries;
    QDateTime at;
    QString raw;
    Json summary;
    QDateTime deliverAt;
    // Starts as an array because a default Json is null, and with no quiet days null would be
    // sent.
    Json quiet = Json::array();
    QStringList failures;
};

// Cuts between graphemes, so an emoji or a letter with its accents isn't split. The limit counts
// UTF-8 bytes while the positions count UTF-16 units: with a limit of 10, four Georgian letters of
// 3 bytes each add up to 3, 6, 9 and 12, and three are kept.
QString PhoneCaller::cutBrief(const QString& brief)
{
    if (brief.toUtf8().size() <= briefBytes)
        return brief;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, brief);
    qsizetype bytes = 0;
    qsizetype kept = 0;
    // The finder returns -1 after the last boundary, which ends the loop.
    for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
        bytes += brief.mid(kept, next - kept).toUtf8().size();
        if (bytes > briefBytes)
            break;
        kept = next;
    }
    return brief.left(kept);
}

// Failures handled here go to the last error, and the returned future still finishes normally, so
// callers can chain on it without a handler of their own.
QFuture<void> PhoneCaller::upload(bool refresh)
{
    const std::optional<WorkerAPI> worker = api();
    if (!worker) {
        setLastError(notConfiguredText);
        return ready();
    }
    auto job = std::make_shared<UploadJob>(UploadJob { *worker, {}, DailySummaryAccess::installed(), now(), {}, {}, {} });
    for (const PairedPhone& phone : devices())
        if (phone.callKey)
            job->phones.push_back(phone);
    if (job->phones.empty()) {
        setLastResult(QStringLiteral("No paired phone can take the call yet — pair it again."));
        return ready();
    }
    const auto failed = [this](const QString& reason) {
        setLastError(QStringLiteral("Couldn't write today's summary: ") + reason);
    };
    if (!job->summaries) {
        failed(QStringLiteral("the day's digest is not available."));
        return ready();
    }
    return job->summaries->rawFacts(job->at)
        .then(this,
              [this, job, refresh, failed](QFuture<QString> facts) {
                  try {
                      job->raw = awaitHostResult(facts);
                  } catch (...) {
                      failed(describe(std::current_exception()));
                      return ready();
                  }
                  const std::optional<DailySummaryAccess::CachedDay> cached = job->summaries->cachedDay(job->at);
                  // The cached day counts as current only when it was made from these same raw
                  // facts; then the refresh argument alone decides what is passed to digest().
                  const bool stale = !cached || cached->raw != job->raw;
                  return job->summaries->digest(job->at, std::nullopt, stale || refresh)
                      .then(this,
                            [this, job, failed](QFuture<Json> digest) {
                                try {
                                    return uploadDigest(job, awaitHostResult(digest));
                                } catch (...) {
                                    failed(describe(std::current_exception()));
                                    return ready();
                                }
                            })
                      .unwrap();
              })
        .unwrap();
}

QFuture<void> PhoneCaller::uploadDigest(std::shared_ptr<UploadJob> job, const Json& digest)
{
    if (!digest.is_object() || !listsObjects(digest)) {
        setLastResult(QStringLiteral("Nothing happened today — nothing to upload."));
        // Remembered although nothing was sent, so uploadIfChanged() doesn't run again for the
        // same facts.
        m_lastUploadedRaw = job->raw;
        return ready();
    }
    job->summary = digest;
    job->summary["v"] = 1;
    // Cut to whole seconds, as the request body carries them. Without a next call the time is the
    // epoch: deliverAt is sent as 0, and voicePayload() counts no waiting time.
    if (const std::optional<QDateTime> call = nextCall())
        job->deliverAt = QDateTime::fromSecsSinceEpoch(call->toSecsSinceEpoch());
    else
        job->deliverAt = QDateTime::fromSecsSinceEpoch(0);
    QList<int> quiet(m_quietWeekdays.begin(), m_quietWeekdays.end());
    // Sorted so that the same set of days gives the same array.
    std::sort(quiet.begin(), quiet.end());
    // Day 1 gives index 0, sun, and day 7 gives 6, sat. Adding 7 keeps numbers below 1 in range,
    // since % can be negative: day 0 gives -1, then 6.
    for (int day : quiet)
        job->quiet.push_back(weekdayNames[((day - 1) % 7 + 7) % 7]);

    // Only the first project in the digest gets a brief; if it isn't in the store, the summary
    // goes out without one.
    const Project* project = projectOf(digest["projects"].front());
    if (!project)
        return uploadPhones(job, 0);
    return receivedBy(this, job->summaries->brief(*project, job->at))
        .then(this,
              [this, job](QFuture<QString> brief) {
                  try {
                      job->summary["brief"] = cutBrief(awaitHostResult(brief));
                  } catch (...) {
                      // A missing brief doesn't stop the upload; the summary simply has no "brief"
                      // field.
                      qWarning("Phone caller: the call brief could not be made: %s",
                               qPrintable(describe(std::current_exception())));
                  }
                  return uploadPhones(job, 0);
              })
        .unwrap();
}

// Handles one phone per call and continues with index + 1 when that phone's request has ended, so
// uploads don't overlap. The loop itself only steps over keys that don't decode; callKey is set
// for each phone because upload() filtered them.
QFuture<void> PhoneCaller::uploadPhones(std::shared_ptr<UploadJob> job, std::size_t index)
{
    for (; index < job->phones.size(); ++index) {
        const PairedPhone& phone = job->phones[index];
        const auto key = QByteArray::fromBase64Encoding(phone.callKey->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!key)
            continue;
        const auto next = [this, job, index] { return uploadPhones(job, index + 1); };
        // Asked for once per phone, so each sealed summary gets its own token when a voice key is
        // set.
        return voicePayload(job->summary, job->deliverAt, job->at)
            .then(this,
                  [job, key = *key, id = phone.id](const Json& summary) {
                      const QString blob = CallCrypto::seal(QByteArray::fromStdString(summary.dump()), key);
                      // These fields travel beside the sealed blob. They come from the job's
                      // summary, which doesn't contain the token.
                      const Json body = { { "day", text(job->summary, "day") }, { "at", text(job->summary, "at") },
                          { "blob", blob }, { "deliverAt", job->deliverAt.toSecsSinceEpoch() }, { "quiet", job->quiet } };
                      return job->worker.send("PUT", QStringLiteral("digests/") + uuidText(id), body);
                  })
            .unwrap()
            .then(this,
                  [job, name = phone.name, next](QFuture<QByteArray> sent) {
                      try {
                          // Catches a failed token or payload as well as a failed send; the phones
                          // after this one still get their turn.
                          awaitHostResult(sent);
                      } catch (...) {
                          job->failures.append(name + QStringLiteral(": Could not prepare or upload the summary."));
                      }
                      return next();
                  })
            .unwrap();
    }
    // One failed phone leaves m_lastUploadedRaw as it was, so the next uploadIfChanged() doesn't
    // take this run for a completed one.
    if (!job->failures.isEmpty()) {
        setLastError(QStringLiteral("Upload failed — ") + job->failures.join(QStringLiteral("; ")));
        return ready();
    }
    setLastError(std::nullopt);
    setLastResult(QStringLiteral("Uploaded the ") + text(job->summary, "at") + QStringLiteral(" summary."));
    m_lastUploadedRaw = job->raw;
    return ready();
}

QFuture<Json> PhoneCaller::voicePayload(const Json& summary, const QDateTime& deliverAt, const QDateTime& at)
{
    // The key is read on a pool thread, so a slow read doesn't hold up this one.
    return receivedBy(this, QtConcurrent::run(voiceKey))
        .then(this,
              [this, summary, deliverAt, at](const std::optional<QString>& key) {
                  if (!key || key->isEmpty())
                      return QtFuture::makeReadyFuture(summary);
                  // For a call 30 minutes away until is 1800, and the values passed are 3000 and
                  // 2400 seconds. A call time already past gives 0, so they don't drop below 1200
                  // and 600.
                  const double until = std::max<double>(0, at.msecsTo(deliverAt) / 1000.0);
                  return LiveVoiceToken::mint(*key, LiveVoiceToken::defaultModel, until + 1200, until + 600, 1, tokenTransport, at)
                      .then([summary](const LiveVoiceToken::Minted& minted) {
                          // Added to a copy, so one phone's token doesn't end up in the summary
                          // shared with the next.
                          Json withToken = summary;
                          withToken["liveToken"] = minted.json(LiveVoiceToken::defaultModel);
                          return withToken;
                      });
              })
        .unwrap();
}

QFuture<void> PhoneCaller::uploadIfChanged()
{
    const std::shared_ptr<DailySummaryAccess> summaries = DailySummaryAccess::installed();
    if (!m_eveningEnabled || !isConfigured() || !summaries)
        return ready();
    return summaries->rawFacts(now())
        .then(this,
              [this](QFuture<QString> facts) {
                  try {
                      // With no earlier upload the facts aren't looked at and upload() runs at
                      // once. Facts that failed to load also lead there; upload() reads them again
                      // and reports the error.
                      if (m_lastUploadedRaw && *m_lastUploadedRaw == awaitHostResult(facts))
                          return ready();
                  } catch (...) {
                  }
                  return upload(false);
              })
        .unwrap();
}

} // namespace mirovanti
