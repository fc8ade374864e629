/*
 * Turns a thread's silence into log entries. A knock queued to the target records the time it ran;
 * the monitor compares that time with now and hands a new stall to the capturer. The capturer
 * gathers time, notes and load at once, then samples the stack on its serial queue, so the calling
 * thread does not wait for the sample. An in-flight flag under the lock spans that work, and
 * recovery lines arriving meanwhile are held until the entry is logged.
 */
#include "app/Diagnostics/HangCapturer.h"

#include "app/Diagnostics/SampleReport.h"
#include "core/Foundation/Error.h"
#include "core/Foundation/SerialQueue.h"
#include "core/Foundation/SupportFiles.h"

#include <QMetaObject>
#include <QObject>

namespace mirovanti {

Knocker::Knocker(QObject* target, std::function<double()> clock)
    : m_target(target)
    , m_clock(std::move(clock))
    , m_answered(m_clock())
{
}

void Knocker::knock()
{
    // Posted under the lock, so once `stop` has returned no knock touches the target.
    std::lock_guard guard(m_lock);
    if (m_pending || m_stopped)
        return;
    m_pending = true;
    // Queued rather than run directly, so the time is recorded only when the target's event loop
    // gets to it. While that loop stalls, `m_answered` keeps its old value and its age is the
    // length of the stall.
    QMetaObject::invokeMethod(
        m_target,
        [this] {
            std::lock_guard guard(m_lock);
            m_answered = m_clock();
            m_pending = false;
        },
        Qt::QueuedConnection);
}

void Knocker::stop()
{
    std::lock_guard guard(m_lock);
    m_stopped = true;
}

bool Knocker::stopped() const
{
    std::lock_guard guard(m_lock);
    return m_stopped;
}

double Knocker::answered() const
{
    std::lock_guard guard(m_lock);
    return m_answered;
}

HangCapturer::HangCapturer(Collaborators collaborators, SerialQueue& queue)
    : m_with(std::move(collaborators))
    , m_queue(queue)
{
}

int HangCapturer::captures() const
{
    std::lock_guard guard(m_lock);
    return m_captures;
}

void HangCapturer::capture(double stuckFor, double requestedAt, const HangWatchdog::Evidence& evidence)
{
    enum class Mode { busy, capped, sample } mode;
    {
        std::lock_guard guard(m_lock);
        if (m_inFlight)
            mode = Mode::busy;
        else if (m_captures >= limit)
            mode = Mode::capped;
        else {
            // Counted before the sampler runs, so a sample that fails still uses up one of the 20.
            ++m_captures;
            mode = Mode::sample;
        }
        // Already true when busy; for the other two modes `finish` clears it again.
        m_inFlight = true;
    }
    const QDateTime at = m_with.now();
    const std::map<QString, QString> notes = m_with.notes();
    const QString load = HangWatchdog::loadLabel(evidence);
    const QString cpu = HangWatchdog::cpuLabel(evidence);

    QString heading = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("  hang ")
        + QString::number(stuckFor, 'f', 1) + QLatin1Char('s');
    if (const auto session = notes.find(QStringLiteral("session")); session != notes.end())
        heading += QStringLiteral("  session ") + session->second;
    QStringList lines {heading + QStringLiteral("  ") + load};
    if (const auto panels = notes.find(QStringLiteral("panels")); panels != notes.end())
        lines << indent + QStringLiteral("panels: ") + panels->second;
    lines << indent + cpu;

    switch (mode) {
    case Mode::busy:
        // The running sample's finish ends the in-flight period.
        lines << indent + QStringLiteral("(stack not sampled — previous sample still running)");
        // Logged without `finish`, which would clear the flag of the sample still running and
        // release its held recovery lines too early.
        m_with.log(lines.join(QLatin1Char('\n')));
        break;
    case Mode::capped:
        lines << indent + QStringLiteral("(stack not sampled — %1 captures this launch)").arg(limit);
        finish(lines);
        break;
    case Mode::sample:
        // The job holds a plain `this`, so the capturer must outlive whatever is queued.
        m_queue.post([this, lines, at, requestedAt, stuckFor, load, cpu] {
            sample(lines, at, requestedAt, stuckFor, load, cpu);
        });
        break;
    }
}

void HangCapturer::sample(QStringList lines, const QDateTime& at, double requestedAt, double stuckFor,
                          const QString& load, const QString& cpu)
{
    const double start = m_with.uptime();
    const std::optional<HangWatchdog::SampleResult> result = m_with.sampler(at);
    const double end = m_with.uptime();
    const double answer = m_with.lastAnswer();
    // Only an answer later than the request counts as recovery. With a request at 106, an answer
    // at 100 predates the stall's report and gives none, while one at 109 means the thread came
    // back during or before the sampling.
    const std::optional<double> recovery = answer > requestedAt ? std::optional(answer) : std::nullopt;
    if (!result) {
        // Even without a sample the entry goes through `finish`; otherwise the flag would stay set
        // and every later stall would be taken as busy.
        lines << indent + QStringLiteral("(stack not sampled — `eu-stack` did not run)");
        finish(lines);
        return;
    }
    const SampleReport report(result->text, m_with.appName);
    const std::span<const QStringView> main = report.mainThreadStack();
    const QString timing = HangWatchdog::timingLine(requestedAt, start, end, recovery, report.nominalSamples(3),
        main.empty() ? std::nullopt : SampleReport::count(main.front()), report.idleSamples());
    lines << indent + timing;
    const std::vector<SampleReport::Blame> blame = report.blame(5);
    if (blame.empty())
        lines << indent + QStringLiteral("(no ") + m_with.appName
                + QStringLiteral(" frames on the main thread — see the sample)");
    else {
        lines << indent + QStringLiteral("frames by main-thread samples:");
        for (const SampleReport::Blame& entry : blame)
            lines << indent + QStringLiteral("%1  ").arg(entry.count, 6) + entry.frame;
    }
    lines << indent + QStringLiteral("→ ") + result->file;

    // The header is put on top by reading the file back and writing it whole; if it cannot be
    // read, the entry is still logged.
    if (const std::optional<QByteArray> content = readRegularFile(result->path)) {
        const QString header = QStringLiteral("# Mirovanti hang ") + QString::number(stuckFor, 'f', 1)
            + QStringLiteral("s  ") + load + QStringLiteral("  ") + cpu + QStringLiteral("\n# ") + timing
            + QStringLiteral("\n\n");
        try {
            writeSupportFile(result->path, header.toUtf8() + *content);
        } catch (const Error&) {
            // The sample stays without its header.
        }
    }
    finish(lines);
}

void HangCapturer::finish(const QStringList& lines)
{
    QStringList deferred;
    {
        // Taking the held lines and clearing the flag under one lock leaves no gap: a recovery
        // line is either in this list or finds the flag clear and is logged directly.
        std::lock_guard guard(m_lock);
        deferred.swap(m_deferredRecoveries);
        m_inFlight = false;
    }
    if (!lines.isEmpty())
        m_with.log(lines.join(QLatin1Char('\n')));
    for (const QString& line : deferred)
        m_with.log(line);
}

void HangCapturer::recovered(const QString& line)
{
    {
        std::lock_guard guard(m_lock);
        if (m_inFlight) {
            m_deferredRecoveries << line;
            return;
        }
    }
    m_with.log(line);
}

void StallMonitor::pass(double now, double answered, HangCapturer& capturer,
                        const std::function<HangWatchdog::Evidence(double, double)>& evidence)
{
    // With a last answer at 100, a pass at 105 is not yet stuck, as the comparison is strict; one
    // at 105.5 reports a stall of 5.5 seconds. If the thread next answers at 112, the recovery
    // line gets 112 - 100 = 12 seconds.
    const bool stuck = now - answered > threshold;
    if (stuck && !m_reported) {
        // Kept because `answered` will have moved on by the time the recovery is reported.
        m_stuckSince = answered;
        capturer.capture(now - answered, now, evidence(answered, now));
        m_reported = true;
    } else if (!stuck && m_reported) {
        capturer.recovered(HangWatchdog::recoveryLine(answered - m_stuckSince, answered));
        m_stuckSince = 0;
        m_reported = false;
    }
}

} // namespace mirovanti
