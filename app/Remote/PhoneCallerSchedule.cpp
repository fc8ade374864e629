/*
 * Keeps the evening call supplied with a fresh summary. start() arms two repeating timers, a sleep
 * watch and the single pre-call timer; the pre-call timer uploads shortly before the next call,
 * then waits past the call and runs reschedule() to find the one after. callNow() takes the same
 * upload path on demand, then rings the phones one by one and passes the cached spoken text to
 * fallback() when none of them rings.
 */
#include "app/Remote/PhoneCaller.h"

#include "app/Remote/DailySummaryAccess.h"
#include "app/Remote/PushCenter.h"
#include "core/Host/HostFutures.h"
#include "core/System/SleepWatch.h"

namespace mirovanti {

namespace {

using namespace std::chrono_literals;

constexpr auto uploadPeriod = 1800s;
constexpr auto drainPeriod = 600s;
// A call at 18:00 gets its upload at 17:45. The wait below starts when that upload ends and is 60
// s longer than this lead, so the rearm falls after 18:00.
constexpr qint64 preCallLeadSeconds = 900;
// Carries the schedule past the call, so the next arming finds the day after.
constexpr auto afterCallWait = 960s;

} // namespace

void PhoneCaller::start()
{
    // Runs on a repeated start() too; only what follows the guard happens once.
    m_services.startLinks();
    if (m_started)
        return;
    m_started = true;
    m_timers.resize(2);
    repeat(0, uploadPeriod, [this] { uploadIfChanged(); });
    repeat(1, drainPeriod, [this] { drainQueue(); });
    m_sleep = std::make_unique<SleepWatch>(m_services.sleepBus());
    m_sleep->willSleep = [this] { return uploadIfChanged(); };
    // The delay armed before sleep was computed from the clock at that time, so the pre-call timer
    // is rebuilt once the queue is drained.
    m_sleep->didWake = [this] { drainQueue().then(this, [this] { reschedule(); }); };
    m_sleep->start();
    reschedule();
    drainQueue();
}

// Arms its successor before running the work, so the next tick doesn't depend on how the work
// ends. The slot must already exist in m_timers.
void PhoneCaller::repeat(std::size_t slot, std::chrono::milliseconds period, std::function<void()> work)
{
    m_timers[slot] = m_services.after(period, [this, slot, period, work] {
        repeat(slot, period, work);
        work();
    });
}

void PhoneCaller::reschedule()
{
    // Cleared before the checks, so switching the evening call off or having no next call leaves
    // nothing armed.
    m_preCall.reset();
    m_preCallAt.reset();
    if (!m_started || !m_eveningEnabled)
        return;
    const std::optional<QDateTime> call = nextCall();
    if (!call)
        return;
    const QDateTime current = now();
    // With the call 10 minutes away, the lead would put the upload 5 minutes in the past; it then
    // fires 5 s from now instead.
    const QDateTime fire = std::max(call->addSecs(-preCallLeadSeconds), current.addSecs(5));
    m_preCallAt = fire;
    m_preCall = m_services.after(std::chrono::milliseconds(current.msecsTo(fire)), [this] {
        m_preCallAt.reset();
        upload(false).then(this, [this] {
            m_afterCall = m_services.afterAwakeOrAsleep(afterCallWait, [this] { reschedule(); });
        });
    });
}

QFuture<bool> PhoneCaller::callNow()
{
    const std::optional<WorkerAPI> worker = api();
    if (!worker) {
        setLastError(notConfiguredText);
        return QtFuture::makeReadyFuture(false);
    }
    return upload(false)
        .then(this,
              [this, worker = *worker] {
                  // The devices are read after the upload, so a phone paired or removed meanwhile
                  // is taken into account.
                  std::vector<PairedPhone> phones;
                  for (const PairedPhone& phone : devices())
                      if (phone.callKey)
                          phones.push_back(phone);
                  return ring(phones, 0, worker, false);
              })
        .unwrap()
        .then(this,
              [this](bool rung) {
                  if (rung) {
                      setLastResult(QStringLiteral("Ringing."));
                      return QtFuture::makeReadyFuture(true);
                  }
                  setLastError(QStringLiteral("The call didn't go through."));
                  const std::shared_ptr<DailySummaryAccess> summaries = DailySummaryAccess::installed();
                  const std::optional<DailySummaryAccess::CachedDay> cached
                      = summaries ? summaries->cachedDay(now()) : std::nullopt;
                  if (!cached || cached->spoken.isEmpty())
                      return QtFuture::makeReadyFuture(false);
                  // Still false after the fallback: the result tells whether a phone rang.
                  return fallback(cached->spoken).then([] { return false; });
              })
        .unwrap();
}

// Calls the phones in sequence by recursion, carrying in rung whether one has succeeded so far. A
// call that throws counts as not sent, and the next phone is still tried.
QFuture<bool> PhoneCaller::ring(std::vector<PairedPhone> phones, std::size_t index, const WorkerAPI& worker, bool rung)
{
    if (index >= phones.size())
        return QtFuture::makeReadyFuture(rung);
    return worker.call(phones[index].id)
        .then(this,
              [this, phones, index, worker, rung](QFuture<bool> answered) {
                  bool sent = false;
                  try {
                      sent = awaitHostResult(answered);
                  } catch (...) {
                  }
                  return ring(phones, index + 1, worker, rung || sent);
              })
        .unwrap();
}

QFuture<void> PhoneCaller::notifyByNtfy(const PushCenter& push, const QString& spoken)
{
    // Silent unless ntfy notifications are on with a topic.
    const std::shared_ptr<const Notifier> notifier = push.notifier();
    // The continuation holds the notifier so that it lives until the send has finished.
    return notifier->send(QStringLiteral("Mirovanti — დღის შეჯამება"), spoken, std::nullopt).then([notifier](bool) {});
}

} // namespace mirovanti
